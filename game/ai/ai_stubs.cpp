// Entry points the game model calls into the computer players and offices,
// which come with their own module; until then each reports that and fails.
#include "ai.h"

#include "err.h"

// NOT BUILT YET
int ai_TakeAvatar(PlayerRecord*) {
  err_Message("ai_TakeAvatar(): not built yet");
  return 0;
}
// NOT BUILT YET
int ai_GetDesireRange(int, int, float*, float*) {
  err_Message("ai_GetDesireRange(): not built yet");
  return 0;
}
// NOT BUILT YET
void ai_ResetMeisterState(PlayerRecord*) { err_Message("ai_ResetMeisterState(): not built yet"); }
// NOT BUILT YET
int ai_GetAmtLevel(int) {
  err_Message("ai_GetAmtLevel(): not built yet");
  return -1;
}
// NOT BUILT YET
int ai_HasPrivileg(const PlayerRecord*, int) {
  err_Message("ai_HasPrivileg(): not built yet");
  return 0;
}
// NOT BUILT YET
int ai_GetOpinionScale(float*, float*) {
  err_Message("ai_GetOpinionScale(): not built yet");
  return 0;
}
// NOT BUILT YET
int amt_CheckApplication(const void*) {
  err_Message("amt_CheckApplication(): not built yet");
  return 0;
}
// NOT BUILT YET
int amt_CheckOfficeCommand(const void*) {
  err_Message("amt_CheckOfficeCommand(): not built yet");
  return 0;
}
// NOT BUILT YET
void ai_UpdateAllDesires() { err_Message("ai_UpdateAllDesires(): not built yet"); }
// NOT BUILT YET
void ai_ClearStepTable() { err_Message("ai_ClearStepTable(): not built yet"); }
// NOT BUILT YET
void ai_ResetEvaluatedCount() { err_Message("ai_ResetEvaluatedCount(): not built yet"); }
// NOT BUILT YET
int ai_EvaluateMeister(PlayerRecord*) {
  err_Message("ai_EvaluateMeister(): not built yet");
  return 0;
}
// NOT BUILT YET
void ai_Tick() { err_Message("ai_Tick(): not built yet"); }
