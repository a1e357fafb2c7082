// The status line after a change of the game speed: the speed caption of
// the options menu with the level as the player counts it (1 to 5).
#include <cstdio>

#include "io.h"
#include "sv_game.h"
#include "sv_labels.h"

namespace {
enum { kSpeedCaption = 6316, kLevels = 5 };
}

int sv_ShowGameSpeed(int level) {
  if (level < 0) level = 0;
  if (level >= kLevels) level = kLevels - 1;
  char caption[96] = "";
  io_TextToBufferN(caption, sizeof caption, (TextId)kSpeedCaption);
  char line[128];
  snprintf(line, sizeof line, "%s %d/%d", caption, level + 1, kLevels);
  sv_SetStatusLinePlain(line);
  return 1;
}
