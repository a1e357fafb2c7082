// Until these are written, each reports that it is not built yet and fails.
#include "sim_round.h"

#include "err.h"

// NOT BUILT YET
int sim_HasCatastropheSettings() {
  err_Message("sim_HasCatastropheSettings(): not built yet");
  return -1;
}
// NOT BUILT YET
int gm_CheckBankrott(int, int) {
  err_Message("gm_CheckBankrott(): not built yet");
  return -1;
}
