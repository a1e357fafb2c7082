// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "hst.h"

#include "err.h"

// NOT BUILT YET
void hst_FreeAll() {
  err_Message("hst_FreeAll(): not built yet");
}
// NOT BUILT YET
void hst_SetMode(int) {
  err_Message("hst_SetMode(): not built yet");
}
// NOT BUILT YET
void hst_ClearSeedWait() {
  err_Message("hst_ClearSeedWait(): not built yet");
}
