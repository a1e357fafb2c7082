// The crime and evidence tables, and the entry points of the law and news
// code that comes with the actions module (each of those reports that it is
// not built yet and fails).
#include <cstring>

#include "err.h"
#include "gs.h"
#include "he.h"

Straftat gs_Straftaten[GS_STRAFTATEN];
Beweis gs_Beweise[GS_BEWEISE];
int32_t gs_StraftatCounter;

void gs_ResetStraftaten() {
  memset(gs_Straftaten, 0, sizeof gs_Straftaten);
  for (Beweis& b : gs_Beweise) b = Beweis{-1, -1};
  gs_StraftatCounter = 0;
}

int gs_GetLastStraftatId(int32_t* out) {
  if (!out) return 0;
  *out = gs_StraftatCounter;
  return 1;
}

int gs_FindFreeStraftat() {
  for (int i = 0; i < GS_STRAFTATEN; ++i)
    if (gs_Straftaten[i].st_id == 0) return i;
  return -1;
}

Straftat* gs_FindStraftat(int32_t st_id) {
  if (st_id == 0) return nullptr;
  for (Straftat& s : gs_Straftaten)
    if (s.st_id == st_id) return &s;
  return nullptr;
}

int gs_FindBeweisSlot(int32_t owner, int32_t st_id) {
  int free_slot = -1;
  for (int i = 0; i < GS_BEWEISE; ++i) {
    const Beweis& b = gs_Beweise[i];
    if (b.owner == owner && b.st_id == st_id) return -2;
    // A table never cleared holds zeros; crime ids start at 1, so a pair
    // naming crime 0 is as free as one cleared to -1.
    if (free_slot < 0 && (b.st_id == -1 || b.st_id == 0)) free_slot = i;
  }
  return free_slot;
}

int gs_AddBeweis(int32_t st_id, int32_t owner) {
  int slot = gs_FindBeweisSlot(owner, st_id);
  if (slot < 0) return 0;
  gs_Beweise[slot] = Beweis{owner, st_id};
  return 1;
}

int gs_FindBeweis(int32_t owner, int32_t st_id) {
  if (st_id == -1 || st_id == 0) return -1;
  for (int i = 0; i < GS_BEWEISE; ++i)
    if (gs_Beweise[i].owner == owner && gs_Beweise[i].st_id == st_id) return i;
  return -1;
}

static int not_built(const char* name, int result) {
  err_Messagef("%s(): not built yet", name);
  return result;
}

// NOT BUILT YET
int gs_CloseStraftat(int32_t, int32_t) { return not_built("gs_CloseStraftat", 1); }
// NOT BUILT YET
int gs_SetStraftatenHE(int32_t, int32_t, int32_t, int32_t) { return not_built("gs_SetStraftatenHE", 0); }
// NOT BUILT YET
int gs_SetGesetz(const void*) { return not_built("gs_SetGesetz", 0); }
// NOT BUILT YET
int msg_StraftatNachricht(int32_t, int32_t) { return not_built("msg_StraftatNachricht", -1); }
// NOT BUILT YET
int msg_Text7327(int32_t, int32_t) { return not_built("msg_Text7327", -1); }
// NOT BUILT YET
int he_StammtischResult(int32_t, int32_t, int32_t) { return not_built("he_StammtischResult", -1); }
// NOT BUILT YET
bool he_GetReportLine(int, he_ReportLine*) { return not_built("he_GetReportLine", 0) != 0; }
// NOT BUILT YET
bool he_FindBuildInProgress(int, int32_t, int32_t, int, float*) {
  return not_built("he_FindBuildInProgress", 0) != 0;
}

// NOT BUILT YET
int gs_GetGesetz(int, gs_Gesetz*) { return not_built("gs_GetGesetz", 0); }
// NOT BUILT YET
int gs_CommitStraftat(int, int, int32_t, int32_t, int32_t) { return not_built("gs_CommitStraftat", -1); }
