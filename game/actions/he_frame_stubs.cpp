// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "he_frame.h"

#include "err.h"

// NOT BUILT YET
void he_ClearGameTable() {
  err_Message("he_ClearGameTable(): not built yet");
}
// NOT BUILT YET
int he_EventBarDragging() {
  static int reported;
  if (!reported++) err_Message("he_EventBarDragging(): not built yet");
  return 0;
}
