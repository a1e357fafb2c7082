// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d3snd.h"

#include "err.h"

// NOT BUILT YET
int d3snd_Open(int) {
  err_Message("d3snd_Open(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3snd_Close() {
  err_Message("d3snd_Close(): not built yet");
}
// NOT BUILT YET
void d3snd_Update() {
  static int reported;
  if (!reported++) err_Message("d3snd_Update(): not built yet");
}
// NOT BUILT YET
int d3sndw_Open(int) {
  err_Message("d3sndw_Open(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3sndw_Close() {
  err_Message("d3sndw_Close(): not built yet");
}
// NOT BUILT YET
void d3sndw_Update() {
  static int reported;
  if (!reported++) err_Message("d3sndw_Update(): not built yet");
}
