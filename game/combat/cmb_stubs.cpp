// Combat entry points the game model calls; combat comes with its own
// module, until then each reports that and fails.
#include "cmb.h"

#include "err.h"

// NOT BUILT YET
int cmb_IsWeapon(int) {
  err_Message("cmb_IsWeapon(): not built yet");
  return -1;
}
// NOT BUILT YET
int cmb_GetUnitPose(int32_t, float*, float*, int32_t*) {
  err_Message("cmb_GetUnitPose(): not built yet");
  return -1;
}
