// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "mov.h"

#include "err.h"

// NOT BUILT YET
void mov_Close() {
  err_Message("mov_Close(): not built yet");
}
