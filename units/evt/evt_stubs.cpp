// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "evt.h"

#include "err.h"

// NOT BUILT YET
int evt_Open() {
  err_Message("evt_Open(): not built yet");
  return 0;
}
// NOT BUILT YET
void evt_Close() {
  err_Message("evt_Close(): not built yet");
}
// NOT BUILT YET
void evt_Update() {
  static int reported;
  if (!reported++) err_Message("evt_Update(): not built yet");
}
// NOT BUILT YET
void evt_InstallObjectHook() {
  err_Message("evt_InstallObjectHook(): not built yet");
}
