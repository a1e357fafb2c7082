// The credits: a text window that scrolls up over its background picture,
// one pixel every few frames so that it moves at about the same speed
// whatever the frame rate.
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "menu.h"
#include "sv_master.h"

namespace {

// Each modal loop is known by its function's address: the bodies differ,
// so that no two loops are folded into one function by the optimiser.
volatile int loop_mark;
void credits_loop() { loop_mark = 1; }

void fade(int duration, int window, int* offset, int* frame) {
  d2_FadeInfo* f = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", duration, D2_FADE_DARKEN);
  // The fade ends by itself; the bound only keeps a fade that is never
  // drawn from holding the screen.
  for (int i = 0; f && !(f->flags & D2_FADE_DONE) && !main_QuitProgram && i < 4 * duration; ++i) {
    MASTER(credits_loop, MF_SET_MENU);
    if (window >= 0) menu_CreditsStep(window, offset, (*frame)++, sv_FramesPerSecond);
  }
  if (f) d2_KillFade(f);
}

}  // namespace

int menu_CreditsFrameStep(int fps) { return fps >= 80 ? 4 : fps >= 30 ? 2 : 1; }

int menu_CreditsStep(int window, int* offset, int frame, int fps) {
  if (frame % menu_CreditsFrameStep(fps) == 0) ++*offset;
  d2_Window& w = d2_Windows[window];
  w.scroll_y = w.drawn_scroll_y = *offset;
  w.pending_y = 0;
  // Over once the text's end has risen through the upper half of the window.
  return w.content_height < w.height + w.height / 2 + *offset ? 0 : 1;
}

void menu_Credits() {
  int none = 0, frame = 0;
  fade(60, -1, &none, &frame);
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, nullptr, 60, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
  d2_ClearScreen();
  const int bg = d2_FindBank("_CREDITS_BACKGROUND");
  if (bg >= 0) d2_SetBackground(bg);
  const int w = d2_OpenWindow(100, 0, 600, d2_ScreenHeight, D2_WIN_TEXT);
  if (w < 0) return;
  d2_AlignWindowScaled(w, 1);
  d2_CurrentWindow = w;
  io_Text(7144);
  int offset = -d2_ScreenHeight;
  d2_CursorHidden = 1;
  frame = 0;
  while (MASTER(credits_loop, MF_SET_MENU)) {
    if (di_Buttons[DI_RCLICK] || di_Key) {
      sv_MasterLeave = 1;
      continue;
    }
    if (!menu_CreditsStep(w, &offset, frame++, sv_FramesPerSecond)) sv_MasterLeave = 1;
  }
  fade(60, w, &offset, &frame);
  d2_CloseWindow(w);
  const int menu_bg = d2_FindBank("_MENUE_BACKGROUND");
  if (menu_bg >= 0) d2_SetBackground(menu_bg);
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, nullptr, 60, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
  d2_CursorHidden = 0;
}
