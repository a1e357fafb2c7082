// Until the animals are written, their start reports that it is not built
// yet and fails.
#include "ch_session.h"

#include "err.h"

// NOT BUILT YET
int anm_Init() {
  err_Message("anm_Init(): not built yet");
  return 0;
}
