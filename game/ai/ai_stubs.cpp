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
