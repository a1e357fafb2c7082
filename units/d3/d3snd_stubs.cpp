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
// NOT BUILT YET
d3snd_Slot* d3snd_Attach(sb_Voice*, uint32_t, int, float) {
  err_Message("d3snd_Attach(): not built yet");
  return nullptr;
}
// NOT BUILT YET
void d3snd_FreeSlot(d3snd_Slot*) { err_Message("d3snd_FreeSlot(): not built yet"); }
// NOT BUILT YET
int d3snd_Play(d3snd_Slot*, int, int, int) {
  err_Message("d3snd_Play(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3snd_SetActive(d3snd_Slot*, int) { err_Message("d3snd_SetActive(): not built yet"); }
// NOT BUILT YET
void d3snd_SetVolume(d3snd_Slot*, int) {
  static int reported;
  if (!reported++) err_Message("d3snd_SetVolume(): not built yet");
}
// NOT BUILT YET
void d3snd_Stop(d3snd_Slot*, int) { err_Message("d3snd_Stop(): not built yet"); }
