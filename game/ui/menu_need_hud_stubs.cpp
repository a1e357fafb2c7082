// The options the HUD reads; until the options exist each reports once that
// it is not built yet and answers 0 (skin by profession, no tooltips).
#include "err.h"
#include "menu.h"

// NOT BUILT YET
int menu_PanelMode() {
  static int reported;
  if (!reported++) err_Message("menu_PanelMode(): not built yet");
  return 0;
}
// NOT BUILT YET
int menu_PanelHelpOn() {
  static int reported;
  if (!reported++) err_Message("menu_PanelHelpOn(): not built yet");
  return 0;
}
