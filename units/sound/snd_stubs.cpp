// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "snd.h"

#include "err.h"

// NOT BUILT YET
void snd_UpdateWeather() {
  static int reported;
  if (!reported++) err_Message("snd_UpdateWeather(): not built yet");
}
// NOT BUILT YET
void snd_UpdateAmbience() {
  static int reported;
  if (!reported++) err_Message("snd_UpdateAmbience(): not built yet");
}
// NOT BUILT YET
void snd_UpdateQueue() {
  static int reported;
  if (!reported++) err_Message("snd_UpdateQueue(): not built yet");
}
// NOT BUILT YET
void snd_UpdateMusic() {
  static int reported;
  if (!reported++) err_Message("snd_UpdateMusic(): not built yet");
}
