// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "ai_open.h"

#include "err.h"

// NOT BUILT YET
int ai_Init() {
  err_Message("ai_Init(): not built yet");
  return 0;
}
