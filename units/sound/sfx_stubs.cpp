// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "sfx.h"

#include "err.h"

// NOT BUILT YET
int sfx_Startup() {
  err_Message("sfx_Startup(): not built yet");
  return -1;
}
// NOT BUILT YET
void sfx_Shutdown() {
  err_Message("sfx_Shutdown(): not built yet");
}
// NOT BUILT YET
void sfx_ReleaseAllDigOutputs() {
  err_Message("sfx_ReleaseAllDigOutputs(): not built yet");
}
// NOT BUILT YET
void sfx_ReacquireAllDigOutputs(int) {
  err_Message("sfx_ReacquireAllDigOutputs(): not built yet");
}
// NOT BUILT YET
int sfx_ReacquireDigOutput(int) {
  err_Message("sfx_ReacquireDigOutput(): not built yet");
  return -1;
}
