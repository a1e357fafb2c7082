// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d2.h"

#include "err.h"

// NOT BUILT YET
void d2_SetWindowHandle(void*) {
  err_Message("d2_SetWindowHandle(): not built yet");
}
