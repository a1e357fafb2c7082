// The town click on a building site, which the view input runs once a
// frame; until it is written it reports that (once) and fails.
#include "err.h"
#include "lc_later.h"

// NOT BUILT YET
void lc_HandleBauplatzKlick() {
  static int reported;
  if (!reported++) err_Message("lc_HandleBauplatzKlick(): not built yet");
}
