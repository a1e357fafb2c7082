// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "tt.h"

#include "err.h"

// NOT BUILT YET
void tt_UpdateToolTip() {
  static int reported;
  if (!reported++) err_Message("tt_UpdateToolTip(): not built yet");
}
// NOT BUILT YET
int tt_IsShown() {
  static int reported;
  if (!reported++) err_Message("tt_IsShown(): not built yet");
  return 0;
}
