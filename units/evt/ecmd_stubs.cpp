// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "ecmd.h"

#include "err.h"

// NOT BUILT YET
int ecmd_ImportObjects() {
  err_Message("ecmd_ImportObjects(): not built yet");
  return 0;
}
// NOT BUILT YET
int ecmd_ImportSound() {
  err_Message("ecmd_ImportSound(): not built yet");
  return 0;
}
