// The on-screen cutscene timer: while it runs, the frame writes the time
// since its start at the top of the screen.
#include <cstdio>

#include "cut.h"
#include "d2.h"
#include "tb.h"

uint32_t cut_TimerStart;

namespace {
constexpr uint32_t kTickMs = 14;
constexpr int kTop = 8;
}  // namespace

int cut_TimerRuns() { return cut_TimerStart != 0; }

int cut_FormatTimer(uint32_t now, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!cut_TimerStart) return 0;
  const unsigned long long seconds = static_cast<unsigned long long>(now - cut_TimerStart) * kTickMs / 1000;
  snprintf(out, size, "%llu:%02llu", seconds / 60, seconds % 60);
  return 1;
}

void cut_DrawTimer() {
  char text[16];
  if (!cut_FormatTimer(tb_Ticks, text, sizeof text) || !d2_ScreenSurface) return;
  d2_DrawText(0, kTop, d2_ScreenWidth, d2_FontHeight + 4, d2_ScreenSurface, text, D2_TEXT_CENTRE | D2_TEXT_BOX);
}
