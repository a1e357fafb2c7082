// Until these are written, each reports that it is not built yet and fails.
#include "cut_round.h"

#include "err.h"

// NOT BUILT YET
int cut_RunReadyCutscenes(int) {
  err_Message("cut_RunReadyCutscenes(): not built yet");
  return -1;
}
// NOT BUILT YET
int cut_ExecCutscene(const void*) {
  err_Message("cut_ExecCutscene(): not built yet");
  return 0;
}
