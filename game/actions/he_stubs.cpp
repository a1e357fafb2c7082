// Entry points the game model calls into the actions module, which comes
// with its own module; until then each reports that and fails.
#include "he.h"

#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int he_SendValue(int32_t, int) { return not_built("he_SendValue"); }
// NOT BUILT YET
int he_StartNow(int32_t) { return not_built("he_StartNow"); }
// NOT BUILT YET
int he_ReleaseCrimesOfOffender(int32_t) { return not_built("he_ReleaseCrimesOfOffender"); }
// NOT BUILT YET
int he_IsCrimeVictim(int32_t) { return not_built("he_IsCrimeVictim"); }
// NOT BUILT YET
int he_OnCharacterLeaves(int32_t) { return not_built("he_OnCharacterLeaves"); }
// NOT BUILT YET
int he_MessageBoxText(int32_t, int32_t, const char*, int, int, const char*) { return not_built("he_MessageBoxText"); }
