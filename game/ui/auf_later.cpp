// The active missions as the mission watch reads them; they come with the
// missions module.
#include "auf.h"
#include "err.h"

// NOT BUILT YET
int auf_GetAuftragMode() {
  err_Message("auf_GetAuftragMode(): not built yet");
  return -1;
}
// NOT BUILT YET
int auf_FindActiveAuftrag(int32_t) {
  err_Message("auf_FindActiveAuftrag(): not built yet");
  return -1;
}
// NOT BUILT YET
int auf_GetAuftragDone(int) {
  err_Message("auf_GetAuftragDone(): not built yet");
  return -1;
}
// NOT BUILT YET
int auf_SetAuftragDone(int, int) {
  err_Message("auf_SetAuftragDone(): not built yet");
  return -1;
}
// NOT BUILT YET
int auf_CheckAuftrag(int) {
  err_Message("auf_CheckAuftrag(): not built yet");
  return 0;
}
