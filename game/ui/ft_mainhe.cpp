// The tutorial's own action in the event bar: bound to the tutorial when it
// is made, it opens the tutorial's entry, steps the tutorial every frame of
// the town phase and, once the chain has ended, closes the entry and ends
// the game. Its states change on this machine only.
#include "ft.h"
#include "he_pool.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "sv_master.h"

namespace {
enum { OPEN = 0, STEPPING = 1, ENDING = 2 };
}

void he_AllocTutorialMain(Handlung* h) {
  if (FTBindMainHE(h) != 0) {
    he_Free(h);
    return;
  }
  h->State = OPEN;
}

void he_RunTutorialMain(Handlung* h) {
  if (!h || !lc_TownPhase) return;
  switch (h->State) {
    case OPEN:
      h->State = FTOpenMainForm() == 0 ? STEPPING : ENDING;
      break;
    case STEPPING:
      if (FTUpdate() != 0) h->State = ENDING;
      break;
    default:
      FTCloseMainForm();
      FTUnbindMainHE();
      he_Free(h);
      main_EndSession = 1;
      sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame));
      break;
  }
}
