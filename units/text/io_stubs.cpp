// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "io.h"

#include "err.h"

// NOT BUILT YET
int io_Text(int, int, intptr_t, const char*) {
  err_Message("io_Text(): not built yet");
  return 0;
}
