// The entry points of the actions, events and chronicle that are not built
// yet: each reports through err_Message that it is not built yet and fails.

#include "err.h"
#include "he.h"
#include "he_need_pop.h"
#include "he_sim.h"
#include "he_session.h"
#include "hst.h"
#include "he_workplace.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return -1;
}

// NOT BUILT YET
int he_CheckWorkplace(const PlayerRecord*, int32_t*, int32_t*) {
  not_built("he_CheckWorkplace");
  return 0;
}

// NOT BUILT YET
int he_UnfallResultText(Handlung*, PlayerRecord*, PlayerRecord*, GebaeudeInst*, int, float) {
  return not_built("he_UnfallResultText");
}
