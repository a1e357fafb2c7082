// Until the markets' production marks are written, this entry reports that
// it is not built yet and fails.
#include "gm_sim_later.h"

#include "err.h"

// NOT BUILT YET
int gm_MarkProducedMarketGoods(int) {
  err_Message("gm_MarkProducedMarketGoods(): not built yet");
  return 0;
}
