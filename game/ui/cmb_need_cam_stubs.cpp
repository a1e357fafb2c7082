// The combat's animation step, which the view input runs once a frame;
// until it is written it reports that (once) and fails.
#include "cmb_frame.h"
#include "err.h"

// NOT BUILT YET
void cmb_AnimationStep() {
  static int reported;
  if (!reported++) err_Message("cmb_AnimationStep(): not built yet");
}
