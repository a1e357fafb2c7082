// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "main_later.h"

#include "err.h"

int update_d3 = 1, update_character = 1, update_panel = 1;
int main_EndSession;
int main_RunAgain;
int main_CurPlayer = -1;
int main_ScreenshotNumber;

// NOT BUILT YET
int main_RunGame(int) {
  err_Message("main_RunGame(): not built yet");
  return 0;
}
// NOT BUILT YET
void main_UpdateSpielzeit() {
  static int reported;
  if (!reported++) err_Message("main_UpdateSpielzeit(): not built yet");
}
// NOT BUILT YET
void main_PlayIntro() {
  err_Message("main_PlayIntro(): not built yet");
}
// NOT BUILT YET
void sv_DrawDebugInfo() {
  static int reported;
  if (!reported++) err_Message("sv_DrawDebugInfo(): not built yet");
}
// NOT BUILT YET
void sv_DeveloperKeys() {
  static int reported;
  if (!reported++) err_Message("sv_DeveloperKeys(): not built yet");
}
// NOT BUILT YET
void sv_TestCombatKeys() {
  static int reported;
  if (!reported++) err_Message("sv_TestCombatKeys(): not built yet");
}
// NOT BUILT YET
void sv_QuickChat() {
  static int reported;
  if (!reported++) err_Message("sv_QuickChat(): not built yet");
}
// NOT BUILT YET
void sv_ChatConsole() {
  err_Message("sv_ChatConsole(): not built yet");
}
// NOT BUILT YET
void sv_AdvanceGame() {
  err_Message("sv_AdvanceGame(): not built yet");
}
// NOT BUILT YET
void sv_UpdateHourWeather(int) {
  static int reported;
  if (!reported++) err_Message("sv_UpdateHourWeather(): not built yet");
}
// NOT BUILT YET
void sv_Thunder() {
  static int reported;
  if (!reported++) err_Message("sv_Thunder(): not built yet");
}
