// The HUD's parts of the frame: which panel button was clicked, the loading
// bar shown while a scene loads, and the parchment scroll.
#include <cstring>

#include "d2.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "main_device.h"
#include "ob.h"
#include "shp.h"
#include "sv_master.h"
#include "sv_hud.h"
#include "sv_panel.h"
#include "sv_session.h"
#include "sv_view.h"
#include "tt.h"

// Turns clicks on the HUD's objects into button codes and opens the panel behind each code, runs
// the loading bar, and drives the parchment scroll. The loading bar keeps its state in
// sv_Hud.loading_slider: a negative handle makes the next progress call set the screen up, and the
// last step of phase 1 tears it down again. A loader therefore has to reach that last step, or the
// bar and sv_SceneLoading stay set. The scroll lives in s_scroll_form and s_rolls, which are
// filled on show, read once per pass and reset on hide.
int sv_SceneLoading;
int* sv_HudSkipDraw;
void (*sv_HudPresent)();

namespace {

// The range test comes before the address is formed, so a handle of -1 for a missing button simply
// counts as not clicked.
bool Clicked(int h) {
  return h >= 0 && h < D2_MAX_OBJECTS && d2_Clicked >= 0 && d2_ClickedObject == &d2_Objects[h];
}

// The parchment scroll: its form and the two rolls, -1 while closed.
int s_scroll_form = -1;
int s_rolls[2] = {-1, -1};

}  // namespace

int sv_HudButtonClicked() {
  if (sv_Hud.skin < 0) return -1;
  const struct { int h, button; } buttons[] = {
      {sv_Hud.wappen, SV_HUD_WAPPEN}, {sv_Hud.compare, SV_HUD_COMPARE},     {sv_Hud.crest, SV_HUD_CREST},
      {sv_Hud.inventory, SV_HUD_INVENTORY}, {sv_Hud.stats, SV_HUD_STATS}, {sv_Hud.name, SV_HUD_NAME}};
  for (const auto& b : buttons)
    if (Clicked(b.h)) return b.button;
  // Slot 0 means there is no clock area, so it must not be compared with the clicked area.
  if (sv_Hud.advance_area > 0 && d2_HotAreaClicked == sv_Hud.advance_area) return SV_HUD_ADVANCE;
  return -1;
}

void sv_OpenHudPanel(int button) {
  // Without the hook the player is -1. The family tree checks the range here because it indexes
  // gm_Players; the other panels receive the number as it is.
  const int me = tt_CurrentPlayer ? tt_CurrentPlayer() : -1;
  switch (button) {
    case SV_HUD_WAPPEN:
      if (me >= 0 && me < GM_PLAYERS) ob_Stammbaum(gm_Players[me].PlayerID, OB_TREE_CLICK_FAMILY, 0, MF_SET_PANEL);
      break;
    case SV_HUD_COMPARE: ob_PlayerCompare(me); break;
    case SV_HUD_CREST: ob_StatistikStadt(); break;
    case SV_HUD_INVENTORY: ob_Inventar(me); break;
    case SV_HUD_STATS: ob_PlayerStats(me); break;
    case SV_HUD_NAME: ob_Privilegien(me); break;
    case SV_HUD_ADVANCE:
      if (sv_HudAdvanceGame) sv_HudAdvanceGame();
      else err_Message("sv_OpenHudPanel(): the clock cannot advance the game here");
      break;
    default: break;
  }
}

// ------------------------------------------------------------ loading bar

namespace {

void DrawPanelWithButtons() { sv_DrawStatusPanel(1, 0); }

// game_ddraw's loading bar draws over the frame that was on screen when
// loading began: that frame becomes the saved background, and the bar is
// put back over it from there.
void SceneLoadProgressOnBackground(int phase, int index, int count) {
  const int H = d2_ScreenHeight;
  if (sv_Hud.loading_slider < 0) {
    sv_SceneLoading = 1;
    sv_Hud.loading_calls = 0;
    // The full screen is the preset for the viewport; the bar is centred in whatever
    // d3_GetViewport leaves here. With vx 0 and vw 800 it starts at x 195.
    int vx = 0, vy = 0, vw = d2_ScreenWidth, vh = H;
    d3_GetViewport(&vx, &vy, &vw, &vh);
    sv_Hud.loading_slider = d2_CreateSlider(vx + vw / 2 - 205, H - 64, 400, 0, 400, 66, 'r');
    if (sv_Hud.loading_slider >= 0) d2_SetValue(sv_Hud.loading_slider, 0, 400, 0);
    main_KeepScreenAsBackground();
  }
  const int call = ++sv_Hud.loading_calls;
  // Phase 1 restores the background just on the tenth calls, the same ones that draw below; phase
  // 0 restores it on each call.
  if (phase == 0 || call % 10 == 0) main_ScreenFromBackground();
  if (count < 1) count = 1;
  // Each phase covers 200 of the 400 steps: index 50 of 100 gives 100 in phase 0 and 300 in phase
  // 1. The product is formed in 64 bits so that a large index cannot overflow.
  const int value = (int)((int64_t)index * 200 / count) + (phase == 1 ? 200 : 0);
  if (sv_Hud.loading_slider >= 0) d2_SetValue(sv_Hud.loading_slider, 0, 400, value < 0 ? 0 : value > 400 ? 400 : value);
  // An empty phase 1 also ends here: count 0 was raised to 1, so index 0 is already the last step.
  if (phase == 1 && index >= count - 1) {
    if (sv_Hud.loading_slider >= 0) d2_KillSlider(sv_Hud.loading_slider);
    sv_Hud.loading_slider = -1;
    sv_SceneLoading = 0;
    if (sv_Hud.skin >= 0) main_RebuildBackground(DrawPanelWithButtons);
    if (sv_HudSkipDraw) *sv_HudSkipDraw = 1;
    return;
  }
  if (call % 10 == 0 && sv_Hud.loading_slider >= 0) {
    d2_DrawAll(1);
    if (sv_HudPresent) sv_HudPresent();
  }
}

}  // namespace

void sv_SceneLoadProgress(int phase, int index, int count) {
  if (main_DDrawProgram) {
    SceneLoadProgressOnBackground(phase, index, count);
    return;
  }
  const int W = d2_ScreenWidth, H = d2_ScreenHeight;
  if (sv_Hud.loading_slider < 0) {
    sv_SceneLoading = 1;
    // Panels and window objects stay hidden for the whole load; the last step of phase 1 shows
    // them again, so both places must change together.
    sv_ShowPanels(0);
    sv_HideWindowObjects(1);
    main_ClearScreen();
    sv_Hud.loading_slider = d2_CreateSlider(W / 2 - 205, H - 64, 400, 0, 400, 66, 'r');
    sv_Hud.loading_calls = 0;
  }
  if (count < 1) count = 1;
  const int value = (int)((int64_t)index * 200 / count) + (phase == 1 ? 200 : 0);
  if (sv_Hud.loading_slider >= 0) d2_SetValue(sv_Hud.loading_slider, 0, 400, value < 0 ? 0 : value > 400 ? 400 : value);
  if (phase == 1 && index >= count - 1) {
    if (sv_Hud.loading_slider >= 0) d2_KillSlider(sv_Hud.loading_slider);
    sv_Hud.loading_slider = -1;
    d2_OpenFade(0, 0, W, H, "BLACK", 90, 2);
    sv_ShowPanels(1);
    sv_HideWindowObjects(0);
    sv_SceneLoading = 0;
    if (sv_Hud.skin >= 0) sv_DrawStatusPanel(1, 0);
    if (sv_HudSkipDraw) *sv_HudSkipDraw = 1;
    return;
  }
  if (++sv_Hud.loading_calls % 10 == 0 && sv_Hud.loading_slider >= 0) {
    d2_DrawAll(1);
    shp_FlushQuads();
    if (sv_HudPresent) sv_HudPresent();
  }
}

// ------------------------------------------------------------ parchment scroll

int sv_ShowScroll() {
  // An open scroll is reported as -1, just like a form that fails to load.
  if (s_scroll_form >= 0) return -1;
  const int form = d2_LoadForm(0, 0, "misc\\scroll_perga");
  if (form < 0) return -1;
  d2_CenterForm(form);
  const int bank = d2_FindBank("_PERGAMENT_LADEN");
  const int win = d2_GetFormWindow(form, 0);
  s_scroll_form = form;
  // Without window 0 the form still opens, but both rolls stay at -1 and sv_AnimateScroll skips
  // them.
  if (win >= 0) {
    s_rolls[0] = d2_AddObject(0, 0, bank, win);
    s_rolls[1] = d2_AddObject(0, 465, bank, win);
  }
  d2_SetForm(form, 1);
  return form;
}

void sv_AnimateScroll() {
  if (s_scroll_form < 0) return;
  const int text = d2_GetFormWindow(s_scroll_form, 1);
  if (text < 0) return;
  d2_SetForm(s_scroll_form, 1);
  const int frame = sv_ScrollFrame(d2_Windows[text].scroll_y);
  for (int r : s_rolls)
    if (r >= 0 && d2_Objects[r].in_use && d2_Objects[r].kind == D2_KIND_ANIMATION) {
      // The object's number is used as an animation slot here, hence the test of its kind first.
      const int slot = d2_Objects[r].number;
      if (slot >= 0 && slot < SHP_MAX_ANIMS) {
        shp_Anims[slot].frame = -1;   // the text turns the rolls, not the clock
        shp_Anims[slot].shown = (int16_t)frame;
      }
    }
}

int sv_HideScroll() {
  if (s_scroll_form < 0) return 1;
  d2_CloseForm(s_scroll_form);
  s_scroll_form = -1;
  s_rolls[0] = s_rolls[1] = -1;
  return 1;
}
