// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "cut.h"

#include "err.h"

// NOT BUILT YET
void cut_Dispatch() {
  static int reported;
  if (!reported++) err_Message("cut_Dispatch(): not built yet");
}
// NOT BUILT YET
int cut_GetRunningId(int32_t*) {
  err_Message("cut_GetRunningId(): not built yet");
  return 0;
}
