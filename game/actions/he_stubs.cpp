// Entry points the game model calls into the actions module, which comes
// with its own module; until then each reports that and fails.
#include "he.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int he_MessageBox(int32_t, int, int32_t, const char*) { return not_built("he_MessageBox"); }
// NOT BUILT YET
int he_SendValue(int32_t, int) { return not_built("he_SendValue"); }
// NOT BUILT YET
int he_StartNow(int32_t) { return not_built("he_StartNow"); }
// NOT BUILT YET
int he_GetGesetz(int) { return not_built("he_GetGesetz"); }
// NOT BUILT YET
int he_ReleaseCrimesOfOffender(int32_t) { return not_built("he_ReleaseCrimesOfOffender"); }
// NOT BUILT YET
int he_IsCrimeVictim(int32_t) { return not_built("he_IsCrimeVictim"); }
// NOT BUILT YET
bool he_FirstOfType(int, he_ActionView*) {
  not_built("he_FirstOfType");
  return false;
}
// NOT BUILT YET
bool he_NextOfType(he_ActionView*) {
  not_built("he_NextOfType");
  return false;
}
// NOT BUILT YET
int he_OnCharacterLeaves(int32_t) { return not_built("he_OnCharacterLeaves"); }
// NOT BUILT YET
int he_OnKreditPartner(int32_t) { return not_built("he_OnKreditPartner"); }
// NOT BUILT YET
int he_CheckOwnersOfPlayer(int32_t) { return not_built("he_CheckOwnersOfPlayer"); }
// NOT BUILT YET
int he_GetActionSend(int32_t, he_ActionSend*) {
  not_built("he_GetActionSend");
  return 0;
}
// NOT BUILT YET
int he_Alloc(const void*, int32_t*) { return not_built("he_Alloc") + 1; }
// NOT BUILT YET
int he_AttachText(int32_t, char*, int32_t) { return not_built("he_AttachText") + 1; }
// NOT BUILT YET
int he_SetFromCommand(int32_t, const uint8_t*, int8_t, const uint8_t*) { return not_built("he_SetFromCommand") + 1; }
// NOT BUILT YET
void he_SetIdCounter(int32_t) { not_built("he_SetIdCounter"); }
// NOT BUILT YET
void he_RunDue() { not_built("he_RunDue"); }
// NOT BUILT YET
int he_MessageBoxText(int32_t, int32_t, const char*, int, int, const char*) { return not_built("he_MessageBoxText"); }
