// The quick save and the speed option, which the town phase's keys use;
// until they are written each reports that and fails.
#include "err.h"
#include "menu.h"

// NOT BUILT YET
int menu_QuickSave() {
  err_Message("menu_QuickSave(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_GetSpeedOption() {
  err_Message("menu_GetSpeedOption(): not built yet");
  return -1;
}
// NOT BUILT YET
void menu_SetSpeedOption(int) { err_Message("menu_SetSpeedOption(): not built yet"); }
