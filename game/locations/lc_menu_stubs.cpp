// The create-save tool's world build and the cities' display names; until
// the city set-up is written each reports that it is not built yet and fails.
#include "err.h"
#include "lc.h"

// NOT BUILT YET
int init_CreateStadt(const char*) {
  err_Message("init_CreateStadt(): not built yet");
  return 1;
}
// NOT BUILT YET
int init_GetStadtName(const char*, char* out, int size) {
  if (out && size > 0) out[0] = 0;
  err_Message("init_GetStadtName(): not built yet");
  return 0;
}
