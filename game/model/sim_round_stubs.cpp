// Until these are written, each reports that it is not built yet and fails.
#include "sim_round.h"

#include "err.h"

// NOT BUILT YET
int sim_Reset() {
  err_Message("sim_Reset(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_CountWealth() {
  err_Message("sim_CountWealth(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_StoreHistory() {
  err_Message("sim_StoreHistory(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_RoundUpdateAll() {
  err_Message("sim_RoundUpdateAll(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_UpdateWealthTrend() {
  err_Message("sim_UpdateWealthTrend(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_YearlyTaxPass(int) {
  err_Message("sim_YearlyTaxPass(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_CollectTaxes() {
  err_Message("sim_CollectTaxes(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_PayAllSalaries() {
  err_Message("sim_PayAllSalaries(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_Update() {
  err_Message("sim_Update(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_HasCatastropheSettings() {
  err_Message("sim_HasCatastropheSettings(): not built yet");
  return -1;
}
// NOT BUILT YET
int sim_SendCatastropheInit(int, float, float, float) {
  err_Message("sim_SendCatastropheInit(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_UpdateCatastrophes() {
  err_Message("sim_UpdateCatastrophes(): not built yet");
  return 0;
}
// NOT BUILT YET
int sim_GetRichestPlayer() {
  err_Message("sim_GetRichestPlayer(): not built yet");
  return -1;
}
// NOT BUILT YET
int gm_CheckBankrott(int, int) {
  err_Message("gm_CheckBankrott(): not built yet");
  return -1;
}
