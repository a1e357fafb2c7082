// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "menu.h"

#include "err.h"

// NOT BUILT YET
void menu_ReadOptionsIni() {
  err_Message("menu_ReadOptionsIni(): not built yet");
}
// NOT BUILT YET
void menu_WriteOptionsIni() {
  err_Message("menu_WriteOptionsIni(): not built yet");
}
// NOT BUILT YET
void menu_ApplyGameOptions() {
  err_Message("menu_ApplyGameOptions(): not built yet");
}
// NOT BUILT YET
void menu_ApplyGfxOptions() {
  err_Message("menu_ApplyGfxOptions(): not built yet");
}
// NOT BUILT YET
void menu_ApplySoundOptions() {
  err_Message("menu_ApplySoundOptions(): not built yet");
}
// NOT BUILT YET
int menu_MusicVolume() {
  err_Message("menu_MusicVolume(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_SampleVolume() {
  err_Message("menu_SampleVolume(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_InfoTextsOn() {
  static int reported;
  if (!reported++) err_Message("menu_InfoTextsOn(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_OptionsOpen() {
  static int reported;
  if (!reported++) err_Message("menu_OptionsOpen(): not built yet");
  return 0;
}
// NOT BUILT YET
void menu_Options() {
  err_Message("menu_Options(): not built yet");
}
// NOT BUILT YET
void menu_Pause() {
  err_Message("menu_Pause(): not built yet");
}
// NOT BUILT YET
int menu_NetworkSave(const char*, const char*) {
  err_Message("menu_NetworkSave(): not built yet");
  return 0;
}
