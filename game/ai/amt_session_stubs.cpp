// Until these are written, each reports that it is not built yet and fails.
#include "amt_session.h"

#include "err.h"

// NOT BUILT YET
int amt_CheckSessionAgenda() {
  err_Message("amt_CheckSessionAgenda(): not built yet");
  return -1;
}
// NOT BUILT YET
int amt_ValidateAemter() {
  err_Message("amt_ValidateAemter(): not built yet");
  return 0;
}
// NOT BUILT YET
int amt_UpdateZuenfte() {
  err_Message("amt_UpdateZuenfte(): not built yet");
  return 0;
}
// NOT BUILT YET
int amt_ShowOfficeList(int) {
  err_Message("amt_ShowOfficeList(): not built yet");
  return 0;
}
