// Combat entry points the game model calls; combat comes with its own
// module, until then each reports that and fails.
#include "cmb.h"

#include "err.h"

// NOT BUILT YET
int cmb_IsWeapon(int) {
  err_Message("cmb_IsWeapon(): not built yet");
  return -1;
}
