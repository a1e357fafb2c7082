// The create-save tool's world build; until the city set-up is written it
// reports that it is not built yet and fails.
#include "err.h"
#include "lc.h"

// NOT BUILT YET
int init_CreateStadt(const char*) {
  err_Message("init_CreateStadt(): not built yet");
  return 1;
}
