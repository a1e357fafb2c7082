// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "sb.h"

#include "err.h"

// NOT BUILT YET
int sb_Init(int, int, int, int, int) {
  err_Message("sb_Init(): not built yet");
  return 0;
}
// NOT BUILT YET
void sb_Close() {
  err_Message("sb_Close(): not built yet");
}
// NOT BUILT YET
void sb_Update() {
  static int reported;
  if (!reported++) err_Message("sb_Update(): not built yet");
}
// NOT BUILT YET
void sb_SetFolder(const char*) {
  err_Message("sb_SetFolder(): not built yet");
}
// NOT BUILT YET
int sb_LoadBank(const char*, int) {
  err_Message("sb_LoadBank(): not built yet");
  return 0;
}
// NOT BUILT YET
void sb_SetMasterVolume(int) {
  err_Message("sb_SetMasterVolume(): not built yet");
}
