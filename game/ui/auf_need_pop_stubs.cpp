// Until the missions are written, each reports that it is not built yet
// and fails.
#include "auf_need_pop.h"
#include "err.h"

// NOT BUILT YET
int auf_GetModus() {
  err_Message("auf_GetModus(): not built yet");
  return -1;
}
// NOT BUILT YET
int auf_SetModus(int) {
  err_Message("auf_SetModus(): not built yet");
  return 0;
}
// NOT BUILT YET
int auf_AssignRandomAuftrag(int32_t, int, int) {
  err_Message("auf_AssignRandomAuftrag(): not built yet");
  return 0;
}
// NOT BUILT YET
int auf_ShowAuftraege(int32_t) {
  err_Message("auf_ShowAuftraege(): not built yet");
  return 0;
}
