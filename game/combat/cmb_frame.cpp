// The combat's step of the view input: the floating damage numbers of a
// fight shown outside the battle loop (a duel or another cutscene with
// blows) rise and fade with the view's frames. The battle loop draws its
// own; its frames run no view input.
#include "cmb_frame.h"
#include "cmb_units.h"
#include "cut_exec.h"

void cmb_AnimationStep() {
  if (!cut_NoDisplay) cmb_DrawDamageNumbers();
}
