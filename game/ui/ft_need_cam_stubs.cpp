// The tutorial's step, which the view input runs when the player answers
// the tutorial's message; until it is written it reports that and fails.
#include "err.h"
#include "ft.h"

// NOT BUILT YET
int FTUpdate() {
  err_Message("FTUpdate(): not built yet");
  return 0;
}
