// Entry points of neighbouring model areas that come with their own
// changes; until then each reports that and fails.
#include "gm_later.h"

#include "err.h"

// NOT BUILT YET
void gm_ChooseHead(PlayerRecord*) { err_Message("gm_ChooseHead(): not built yet"); }
// NOT BUILT YET
float gm_GetVitalityRatio(const PlayerRecord*) {
  err_Message("gm_GetVitalityRatio(): not built yet");
  return -1.0f;
}
// NOT BUILT YET
void gm_RemovePersonLinks(PlayerRecord*) { err_Message("gm_RemovePersonLinks(): not built yet"); }
// NOT BUILT YET
bool sim_FindAppearanceRow(int, int, char*, int, int*) {
  err_Message("sim_FindAppearanceRow(): not built yet");
  return false;
}
// NOT BUILT YET
int sim_FindWorkerCandidate(GebaeudeInst*, int, int, PlayerRecord** out) {
  if (out) *out = nullptr;
  err_Message("sim_FindWorkerCandidate(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_FindNearestResidence(int, GebaeudeInst*, GebaeudeInst** out) {
  if (out) *out = nullptr;
  err_Message("sim_FindNearestResidence(): not built yet");
  return 0;
}
