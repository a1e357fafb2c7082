// The cutscene queue comes with the cutscenes module; until then each entry
// reports that it is not built yet and fails.
#include "cut_queue.h"

#include "err.h"

static void not_built(const char* name) { err_Messagef("%s(): not built yet", name); }

// NOT BUILT YET
CutsceneEntry* cut_AllocCutscene(const CutsceneEntry*) {
  not_built("cut_AllocCutscene");
  return nullptr;
}
// NOT BUILT YET
CutsceneEntry* cut_FindCutscene(int32_t) {
  not_built("cut_FindCutscene");
  return nullptr;
}
// NOT BUILT YET
int cut_AddParticipant(int32_t, int32_t) {
  not_built("cut_AddParticipant");
  return 0;
}
// NOT BUILT YET
int cut_RemoveParticipant(int32_t, int32_t) {
  not_built("cut_RemoveParticipant");
  return 0;
}
// NOT BUILT YET
int cut_FreeCutscene(int32_t) {
  not_built("cut_FreeCutscene");
  return 0;
}
// NOT BUILT YET
int cut_SetCutsceneCounter(int32_t) {
  not_built("cut_SetCutsceneCounter");
  return 0;
}
// NOT BUILT YET
uint8_t* cut_FindCutInfo(int32_t, int*) {
  not_built("cut_FindCutInfo");
  return nullptr;
}
