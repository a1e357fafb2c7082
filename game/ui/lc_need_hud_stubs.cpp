// The room switch of the town loop, which the ground plan asks for.
#include "err.h"
#include "lc.h"

// NOT BUILT YET
int lc_PlayRaumWechselSound(int, int) {
  err_Message("lc_PlayRaumWechselSound(): not built yet");
  return 0;
}
