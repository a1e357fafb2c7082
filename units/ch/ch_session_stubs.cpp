// Until these are written, each reports that it is not built yet and fails.
#include "ch_session.h"

#include "err.h"

// NOT BUILT YET
int anm_Init() {
  err_Message("anm_Init(): not built yet");
  return 0;
}
// NOT BUILT YET
int ch_ResetLocation() {
  err_Message("ch_ResetLocation(): not built yet");
  return 0;
}
// NOT BUILT YET
int ch_KillAll() {
  err_Message("ch_KillAll(): not built yet");
  return 0;
}
