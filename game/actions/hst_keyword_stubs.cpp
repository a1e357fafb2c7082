// The replacements' picks and the event keywords of the command lines come
// with their own module; until then each reports that and fails, so a
// replacement deactivates its group and a command word does nothing.
#include "err.h"
#include "hst.h"

// NOT BUILT YET
int hst_RunReplacement(int, int, HistorieGruppe*, int, const char*, char* out, size_t out_size) {
  if (out && out_size) out[0] = 0;
  err_Message("hst_RunReplacement(): not built yet");
  return 0;
}
// NOT BUILT YET
int hst_FindEvent(const char*, int* length) {
  if (length) *length = 0;
  err_Message("hst_FindEvent(): not built yet");
  return -1;
}
// NOT BUILT YET
int hst_RunEvent(int, HistorieGruppe*, int, const char*) {
  err_Message("hst_RunEvent(): not built yet");
  return 0;
}
