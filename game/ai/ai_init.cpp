// Start-up of the computer players: the clock record, the method table and
// the weapon lists.
#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "amt.h"
#include "av.h"

int ai_Init() {
  ai_ResetClock();
  ai_SeedRandom(1);
  amt_InitAemter();
  av_ResetAvatars();
  if (!am_LoadMethods()) return 0;
  return 1;
}
