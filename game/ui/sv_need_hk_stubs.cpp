// The main view's building entry and focus, which the hotkeys use; until
// they are written each reports that and fails.
#include "err.h"
#include "sv_view.h"

// NOT BUILT YET
int sv_EnterGebaeude(GebaeudeInst*, int32_t, const char*) {
  err_Message("sv_EnterGebaeude(): not built yet");
  return 0;
}
// NOT BUILT YET
int sv_EntryPending() {
  static int reported;
  if (!reported++) err_Message("sv_EntryPending(): not built yet");
  return 0;
}
// NOT BUILT YET
GebaeudeInst* sv_GetFocusedGebaeude() {
  err_Message("sv_GetFocusedGebaeude(): not built yet");
  return nullptr;
}
// NOT BUILT YET
PlayerRecord* sv_GetClickedPerson() {
  static int reported;
  if (!reported++) err_Message("sv_GetClickedPerson(): not built yet");
  return nullptr;
}
