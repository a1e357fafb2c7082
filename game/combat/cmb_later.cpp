// The entry points of combat, which is not built yet: each reports through
// err_Message that it is not built yet and fails.

#include "cmb.h"
#include "cmb_cut.h"
#include "cmb_frame.h"
#include "cmb_units.h"
#include "err.h"


// NOT BUILT YET
void cmb_UpdateCamera() {
  static int reported;
  if (!reported++) err_Message("cmb_UpdateCamera(): not built yet");
}

