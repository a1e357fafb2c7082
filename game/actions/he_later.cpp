// The entry points of the actions, events and chronicle that are not built
// yet: each reports through err_Message that it is not built yet and fails.

#include "err.h"
#include "he.h"
#include "he_need_pop.h"
#include "he_session.h"
#include "hst.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int he_OnCharacterLeaves(int32_t) { return not_built("he_OnCharacterLeaves"); }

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
