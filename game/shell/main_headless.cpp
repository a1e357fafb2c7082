// Without a display nobody can play the town phase: the program keeps a
// screenshot of the town as it first stood, and ends once no input has
// come for a while, saying why, as the menu does.
#include <cstdio>

#include "d2_ui.h"
#include "di.h"
#include "hk.h"
#include "lc.h"
#include "lc_town.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "main_rounds.h"
#include "os.h"
#include "pw.h"
#include "sv_master.h"

// Off until the program turns them on: the frame tests run headless too.
int main_TownIdleMs;
int main_HeadlessShotFrame;

namespace {
int s_town_frames;
uint32_t s_last_input;
int s_last_x, s_last_y;
}  // namespace

void main_WatchHeadlessTown() {
  if (!lc_TownPhase || !pw_IsHeadless()) {
    s_town_frames = 0;
    return;
  }
  const uint32_t now = os_TimeMs();
  if (s_town_frames == 0 || di_Key || d2_Clicked != -1 || di_CursorX != s_last_x || di_CursorY != s_last_y)
    s_last_input = now;
  s_last_x = di_CursorX;
  s_last_y = di_CursorY;
  // The first frames still carry the fade from the loading screen.
  if (++s_town_frames == main_HeadlessShotFrame && main_HeadlessShotFrame > 0) hk_Screenshot();
  main_ScriptNetFrame();
  if (main_TownIdleMs <= 0 || now - s_last_input <= (uint32_t)main_TownIdleMs) return;
  // A slow machine still keeps its picture before it ends.
  if (s_town_frames <= main_HeadlessShotFrame) return;
  snprintf(main_StopReason, sizeof main_StopReason, "%s", "lc_HandleStadt(): no input came without a display");
  main_EndSession = 1;
  main_QuitProgram = 1;
  // Every loop down to the town phase ends, and the town phase with them.
  sv_UnwindTo(lc_HandleStadt);
  sv_MasterLeave++;
  s_town_frames = 0;
}
