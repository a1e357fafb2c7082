// The menus the main menu opens, the missions of a new game and the
// tutorial's chapter choice; until they are written each reports that it is
// not built yet and fails.
#include "auf.h"
#include "err.h"
#include "ft.h"
#include "menu.h"

// NOT BUILT YET
int menu_LoadGame() {
  err_Message("menu_LoadGame(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_LoadNetworkGame(char*, int) {
  err_Message("menu_LoadNetworkGame(): not built yet");
  return 0;
}
// NOT BUILT YET
void menu_OptionsGame() { err_Message("menu_OptionsGame(): not built yet"); }
// NOT BUILT YET
void menu_OptionsGfx() { err_Message("menu_OptionsGfx(): not built yet"); }
// NOT BUILT YET
void menu_OptionsSfx() { err_Message("menu_OptionsSfx(): not built yet"); }
// NOT BUILT YET
void menu_Credits() { err_Message("menu_Credits(): not built yet"); }
// NOT BUILT YET
int menu_FileSelector(int, const char*, const char*, const char*, char*, int) {
  err_Message("menu_FileSelector(): not built yet");
  return 0;
}
// NOT BUILT YET
int auf_AssignAuftrag(const PlayerRecord*, int) {
  err_Message("auf_AssignAuftrag(): not built yet");
  return -1;
}
// NOT BUILT YET: no mission can be chosen yet, so the choice is "none".
int auf_ChooseHistorie() {
  err_Message("auf_ChooseHistorie(): not built yet");
  return 255;
}
// NOT BUILT YET
int FTChooseMission() {
  err_Message("FTChooseMission(): not built yet");
  return 0;
}
// NOT BUILT YET
void FTSetStartDefaults() { err_Message("FTSetStartDefaults(): not built yet"); }
