// The chronicle's town talk, which the persons' remarks quote; until it is
// written it reports that and gives none.
#include "err.h"
#include "hst.h"

// NOT BUILT YET
int hst_TownTalkText() {
  err_Message("hst_TownTalkText(): not built yet");
  return -1;
}
