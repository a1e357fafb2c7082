// The title-bar buttons come with the window module's scrolling; until then
// the call reports that and creates nothing.
#include "d2_ui.h"
#include "err.h"

// NOT BUILT YET
int d2_CreateTitleButtons(int, int, int, int, int, int out[2]) {
  if (out) out[0] = out[1] = -1;
  err_Message("d2_CreateTitleButtons(): not built yet");
  return 0;
}
