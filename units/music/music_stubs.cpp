// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "music.h"

#include "err.h"

// NOT BUILT YET
int music_Open(int, int, int) {
  err_Message("music_Open(): not built yet");
  return 0;
}
// NOT BUILT YET
void music_Close() {
  err_Message("music_Close(): not built yet");
}
// NOT BUILT YET
void music_SetFolder(const char*) {
  err_Message("music_SetFolder(): not built yet");
}
// NOT BUILT YET
void music_SetMasterVolume(int) {
  err_Message("music_SetMasterVolume(): not built yet");
}
