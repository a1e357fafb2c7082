// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "cmb_frame.h"

#include "err.h"

// NOT BUILT YET
int cmb_InitTuning() {
  err_Message("cmb_InitTuning(): not built yet");
  return 0;
}
// NOT BUILT YET
void cmb_UpdateCamera() {
  static int reported;
  if (!reported++) err_Message("cmb_UpdateCamera(): not built yet");
}
