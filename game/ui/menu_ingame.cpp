// The in-game menu behind Escape and the three options menus it and the
// main menu open: sliders over the options record, OK stores, writes the
// settings file and applies; cancel, Escape or a right click change nothing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gfx.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_device.h"
#include "main_later.h"
#include "menu.h"
#include "menu_options.h"
#include "music.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_session.h"
#include "tb.h"
#include "txt.h"
#include "ui_fio.h"

namespace {
// Captions of the form buttons are text numbers for txt_Get. The row layout follows from the
// sizes: a value label starts at 200 + 180 + 16 = 396, just right of its slider.
enum {
  KEY_ESCAPE = 1, TEXT_OK = 6328, TEXT_CANCEL = 6329, TEXT_QUIT_QUESTION = 6330,
  CHOICE_STYLE = 130, VALUE_STYLE = 2178,
  MAX_ROWS = 12, ROW_STEP = 30, SLIDER_X = 200, SLIDER_LEN = 180,
};

// Each modal loop is known by its function's address: the bodies differ,
// so that no two loops are folded into one function by the optimiser.
volatile int loop_mark;
void options_loop() { loop_mark = 1; }
void ingame_loop() { loop_mark = 2; }

// One slider of an options menu: its caption, range and value; choice
// sliders name each step with texts from `choices` on.
struct Row {
  // Text number of the caption; 0 draws none, as in the last three rows of the colour correction
  // menu.
  int caption;
  int lo, hi;
  int value;
  int choices;  // first text of the step names, 0 for a plain value
  // Non-zero leaves the row without slider and label. Its value then stays as the caller set it,
  // so storing it back changes nothing.
  int hidden;
  // Slider handle, set by run_options_form; negative when the row is hidden or no slider could be
  // opened, and the loop then passes over the row.
  int slider;
  int label;
};

// The form loop runs under the flags of whoever opened the menu, less MF_KEYS, so one form serves
// both the main menu and the in-game menu.
uint32_t menu_flags() { return sv_MasterFlags & ~MF_KEYS; }

// Rewrites the label beside a slider from r.value. A choice row shows text number choices + value,
// so a row with choices 6281 and value 2 shows text 6283.
void show_row_value(Row& r) {
  if (r.label < 0) return;
  char text[64];
  if (r.choices) {
    // Two-step choices use the first and the last of the three level texts.
    int id = r.choices + r.value;
    // A two-step row over these texts skips the middle one: value 1 gives 6280, where the plain
    // sum would give 6279.
    if (r.choices == 6278 && r.hi == 1) id = r.value ? 6280 : 6278;
    // The text goes through "%s" so that a percent sign in it is not read as a format; anything
    // past 63 characters is cut off.
    snprintf(text, sizeof text, "%s", txt_Get(id));
  } else {
    snprintf(text, sizeof text, "%d", r.value);
  }
  d2_SetTxt(r.label, text);
}

// What an options form may do besides its sliders: something each frame
// (a preview), and the action of a third button, run with the form hidden.
struct FormHooks {
  // Called once per pass, after the slider positions were copied into the rows, so it sees the
  // current values.
  void (*frame)(const Row* rows, int n) = nullptr;
  const char* third = nullptr;
  void (*third_action)() = nullptr;
};

// Runs an options form: title into window 2, sliders into window 1, OK and
// cancel (and an optional third button) into window 3. 1 for OK, 0 for
// leaving without storing.
int run_options_form(const char* form_name, int title, Row* rows, int n, const FormHooks& hooks = FormHooks()) {
  // The rows are updated in place while the sliders move, even if the player then cancels. The
  // options record is untouched here; callers must copy the rows into it only when the result is
  // 1.
  const char* third = hooks.third;
  const uint32_t flags = menu_flags();
  sv_SetScreenCentre(flags);
  int form = d2_LoadForm(0, 0, form_name);
  // A form that fails to load counts as a cancel, so the callers keep their settings.
  if (form <= 0) {
    err_Messagef("menu_Options(): the form \"%s\" could not be loaded", form_name);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 2);
  io_Text("$Z$[%s$]", txt_Get(title));
  const int w = d2_GetFormWindow(form, 1);
  for (int i = 0; i < n; ++i) {
    Row& r = rows[i];
    // Both handles are reset before the hidden test, because the loop below and show_row_value
    // tell a missing control by its negative handle.
    r.slider = r.label = -1;
    if (r.hidden) continue;
    // The place comes from the row index, hidden rows included, so a hidden row leaves a gap: row
    // 3 stands at 8 + 90 = 98 whether or not row 2 is shown.
    const int y = 8 + ROW_STEP * i;
    if (r.caption) ShowTxt(8, y, txt_Get(r.caption), w);
    r.slider = d2_OpenSlider(SLIDER_X, y + 4, SLIDER_LEN, r.lo, r.hi, 114, 0x42, w);
    if (r.slider >= 0) {
      d2_SetSliderFlags(r.slider, r.choices ? CHOICE_STYLE : VALUE_STYLE);
      d2_SetValue(r.slider, r.lo, r.hi, r.value);
    }
    r.label = ShowTxt(SLIDER_X + SLIDER_LEN + 16, y, "", w);
    show_row_value(r);
  }
  // Slots start at -1 and the click tests ask for clicked >= 0, so a button that does not exist
  // cannot match "nothing clicked".
  int buttons[3] = {-1, -1, -1};
  const char* captions[3] = {txt_Get(TEXT_OK), txt_Get(TEXT_CANCEL), third};
  const int nb = third ? 3 : 2;
  sv_CreateButtonRow(d2_GetFormWindow(form, 3), 8, buttons, nb, captions);
  int result = 0;
  while (MASTER(options_loop, flags)) {
    for (int i = 0; i < n; ++i) {
      Row& r = rows[i];
      if (r.slider < 0) continue;
      const int v = static_cast<int>(d2_GetValue(r.slider));
      // The label is rewritten only when the slider has moved since the last pass.
      if (v != r.value) {
        r.value = v;
        show_row_value(r);
      }
    }
    if (hooks.frame) hooks.frame(rows, n);
    // d2_ClickedObject points into d2_Objects, so the difference is the object's index, comparable
    // with the button handles.
    int clicked = d2_Clicked != -1 && d2_ClickedObject ? static_cast<int>(d2_ClickedObject - d2_Objects) : -1;
    // Leaving is tested before OK, so a right click or Escape in the same pass as a click on OK
    // discards the changes.
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE || (clicked >= 0 && clicked == buttons[1])) {
      result = 0;
      sv_MasterLeave = 1;
    } else if (clicked >= 0 && clicked == buttons[0]) {
      result = 1;
      sv_MasterLeave = 1;
    } else if (clicked >= 0 && third && clicked == buttons[2] && hooks.third_action) {
      // The hidden sliders were never made, so they stay hidden.
      d2_ShowForm(form, 0);
      // The action may run a whole form and loop of its own. This form's slider values wait in the
      // caller's rows meanwhile.
      hooks.third_action();
      d2_ShowForm(form, 1);
    }
  }
  d2_CloseForm(form);
  // Still 0 when the loop ended for a reason other than the buttons, such as the program quitting.
  return result;
}
}  // namespace

// The rows are read back by position, so their order, the count passed to the form and the
// assignments below must change together. The resolution row is hidden while lc_TownPhase is set.
// Settings confirmed in the "Gamma" menu are stored there and survive a cancel here.
void menu_OptionsGfx() {
  GameOptions& o = menu_GameOptions;
  Row rows[] = {
      {6269, 0, 2, menu_CurRes, 6281, lc_TownPhase != 0, -1, -1},
      {6270, 0, 2, o.details, 6278, 0, -1, -1},
      {6271, 0, 2, o.texture_scale, 6278, 0, -1, -1},
      {6272, 0, 2, o.floor_lod, 6278, 1, -1, -1},
      {6273, 0, 1, o.floor_mipmapping, 6289, 0, -1, -1},
      {6274, 0, 1, o.lod_handling, 6278, 0, -1, -1},
      {6275, 0, 2, o.shadow_detail, 6278, 0, -1, -1},
      {6276, 50, 100, 100 - o.fog_plane, 0, 0, -1, -1},
      {6277, 0, 2, o.camera_limits, 6278, 0, -1, -1},
  };
  FormHooks hooks;
  hooks.third = "Gamma";
  hooks.third_action = menu_OptionsAdvancedGfx;
  const int ok = run_options_form("menu\\options_gfx", 6256, rows, 9, hooks);
  if (ok != 1) return;
  o.details = static_cast<uint8_t>(rows[1].value);
  o.texture_scale = static_cast<uint8_t>(rows[2].value);
  // This row is hidden, so the value it was built with goes back unchanged.
  o.floor_lod = static_cast<uint8_t>(rows[3].value);
  o.floor_mipmapping = static_cast<uint8_t>(rows[4].value);
  o.lod_handling = static_cast<uint8_t>(rows[5].value);
  o.shadow_detail = static_cast<uint8_t>(rows[6].value);
  // The slider runs opposite to the stored value: a fog_plane of 30 is shown as 70, and 100 - 70
  // stores 30 again.
  o.fog_plane = static_cast<uint8_t>(100 - rows[7].value);
  o.camera_limits = static_cast<uint8_t>(rows[8].value);
  menu_WriteOptionsIni();
  menu_ApplyGfxOptions();
  // Compared with menu_CurRes before that is overwritten; an unchanged resolution does not end the
  // session.
  if (!rows[0].hidden && rows[0].value != menu_CurRes) {
    // A new resolution takes a restart of the graphics.
    menu_CurRes = static_cast<uint8_t>(rows[0].value);
    main_CurRes = menu_CurRes;
    menu_WriteOptionsIni();
    main_RunAgain = 0;
    main_EndSession = 1;
    main_ReopenGfx = 1;
    menu_ReadOptionsIni();
    // Set again after the settings were read back, so that menu_CurRes and main_CurRes agree
    // whatever the read left in the former.
    menu_CurRes = main_CurRes;
  }
}

namespace {
// The ramp of the colour sliders while one is dragged: the three channels'
// brightness, contrast and gamma, then the three that act on all of them.
enum { ADV_ROWS = 12, ADV_ALL = 9 };
// Combines each channel's row with the common row of the same kind and sets the ramp without
// touching the options record. It relies on the fixed layout of ADV_ROWS rows, so the row count is
// ignored.
void preview_gamma(const Row* rows, int) {
  // With the button up the ramp is left as it is; the last preview stays until
  // menu_ApplyGfxOptions runs on leaving the menu.
  if (!di_Buttons[DI_LHELD]) return;
  float b[3], c[3], g[3];
  for (int i = 0; i < 3; ++i) {
    const Row* r = rows + 3 * i;
    // Both sliders are shifted by 50 and scaled so that the middle is neutral: channel 0 and
    // common 50 give 50 * 100 * 0.0001 - 0.5 = 0.
    b[i] = static_cast<float>(r[0].value + 50) * static_cast<float>(rows[ADV_ALL].value + 50) * 0.0001f - 0.5f;
    // Here 100 stands for a factor of one: 100 * 100 * 0.0001 = 1, while channel 200 with common
    // 50 also gives 1. Gamma works the same way.
    c[i] = static_cast<float>(r[1].value) * static_cast<float>(rows[ADV_ALL + 1].value) * 0.0001f;
    g[i] = static_cast<float>(r[2].value) * static_cast<float>(rows[ADV_ALL + 2].value) * 0.0001f;
  }
  main_SetGamma(b, c, g);
}
// Rounds to the nearest step instead of truncating, since a stored 1.15 times 100 may come out
// just below 115 and would lose a step each time the menu is confirmed.
int hundredths(float v) { return static_cast<int>(std::lround(v * 100.0f)); }
}  // namespace

// Rows 0 to 8 hold brightness, contrast and gamma for channels 0 to 2, rows 9 to 11 the common
// ones, kept at index 3 of the option arrays. Sliders count in hundredths: 115 is stored as 1.15.
void menu_OptionsAdvancedGfx() {
  GameOptions& o = menu_GameOptions;
  Row rows[ADV_ROWS] = {};
  for (int i = 0; i < 3; ++i) {
    rows[3 * i] = {9846 + i, -50, 50, hundredths(o.brightness[i]), 0, 0, -1, -1};
    rows[3 * i + 1] = {9846 + i, 0, 200, hundredths(o.contrast[i]), 0, 0, -1, -1};
    rows[3 * i + 2] = {9846 + i, 50, 600, hundredths(o.gamma[i]), 0, 0, -1, -1};
  }
  rows[ADV_ALL] = {0, 0, 100, hundredths(o.brightness[3]), 0, 0, -1, -1};
  rows[ADV_ALL + 1] = {0, 0, 150, hundredths(o.contrast[3]), 0, 0, -1, -1};
  rows[ADV_ALL + 2] = {0, 0, 150, hundredths(o.gamma[3]), 0, 0, -1, -1};
  FormHooks hooks;
  hooks.frame = preview_gamma;
  if (run_options_form("menu\\options_advance_gfx", 9841, rows, ADV_ROWS, hooks) == 1) {
    for (int i = 0; i < 3; ++i) {
      o.brightness[i] = static_cast<float>(rows[3 * i].value) * 0.01f;
      o.contrast[i] = static_cast<float>(rows[3 * i + 1].value) * 0.01f;
      o.gamma[i] = static_cast<float>(rows[3 * i + 2].value) * 0.01f;
    }
    o.brightness[3] = static_cast<float>(rows[ADV_ALL].value) * 0.01f;
    o.contrast[3] = static_cast<float>(rows[ADV_ALL + 1].value) * 0.01f;
    o.gamma[3] = static_cast<float>(rows[ADV_ALL + 2].value) * 0.01f;
    menu_WriteOptionsIni();
  }
  // The ramp in force is always the stored one once the menu is left.
  menu_ApplyGfxOptions();
}

// The sound options are applied on both ways out; after a cancel the record still holds the old
// values, so those are applied again.
void menu_OptionsSfx() {
  GameOptions& o = menu_GameOptions;
  Row rows[] = {
      {6311, 0, 127, o.master_vol, 0, 0, -1, -1}, {6312, 0, 127, o.sfx_vol, 0, 0, -1, -1},
      {6313, 0, 127, o.msx_vol, 0, 0, -1, -1},    {6314, 0, 127, o.speech_vol, 0, 0, -1, -1},
      {6315, 0, 4, o.msx_freq, 6301, 0, -1, -1},
  };
  if (run_options_form("menu\\options_sfx", 6257, rows, 5) != 1) {
    menu_ApplySoundOptions();
    return;
  }
  o.master_vol = static_cast<uint8_t>(rows[0].value);
  o.sfx_vol = static_cast<uint8_t>(rows[1].value);
  o.msx_vol = static_cast<uint8_t>(rows[2].value);
  o.speech_vol = static_cast<uint8_t>(rows[3].value);
  o.msx_freq = static_cast<uint8_t>(rows[4].value);
  menu_WriteOptionsIni();
  menu_ApplySoundOptions();
}

// As in the graphics menu, rows are read back by position. The panel row is handled last because a
// change there may rebuild the HUD.
void menu_OptionsGame() {
  GameOptions& o = menu_GameOptions;
  Row rows[] = {
      {6316, 0, 160, o.speed, 0, 0, -1, -1},          {6317, 0, 500, o.mouse_speed, 0, 0, -1, -1},
      {6318, 0, 100, o.scroll_speed, 0, 0, -1, -1},   {6319, 0, 100, o.camera_speed, 0, 0, -1, -1},
      {6320, 0, 1, 0, 6289, 1, -1, -1},               {6321, 0, 1, o.show_cursor_txt, 6289, 0, -1, -1},
      {6322, 0, 1, o.show_geb_info, 6289, 0, -1, -1}, {6323, 0, 4, o.panel_mode, 6284, 0, -1, -1},
      {6324, 0, 1, o.help_events, 6289, 0, -1, -1},   {6326, 0, 1, o.hints, 6289, 0, -1, -1},
      {6327, 0, 1, o.panel_help, 6289, 0, -1, -1},
  };
  if (run_options_form("menu\\options_game", 6255, rows, 11) != 1) return;
  o.speed = rows[0].value;
  o.mouse_speed = rows[1].value;
  o.scroll_speed = rows[2].value;
  o.camera_speed = static_cast<uint8_t>(rows[3].value);
  // The row for this option is hidden, and OK clears the option whatever it was before.
  o.invert_mouse = 0;
  o.show_cursor_txt = static_cast<uint8_t>(rows[5].value);
  o.show_geb_info = static_cast<uint8_t>(rows[6].value);
  o.help_events = static_cast<uint8_t>(rows[8].value);
  o.hints = static_cast<uint8_t>(rows[9].value);
  o.panel_help = static_cast<uint8_t>(rows[10].value);
  // Tested before the new value is stored, so the HUD is torn down and rebuilt only on a real
  // change.
  if (rows[7].value != o.panel_mode) {
    o.panel_mode = static_cast<uint8_t>(rows[7].value);
    if (lc_TownPhase) {
      // The new panel graphics, kept hidden behind the menu until it closes.
      sv_FreeHud();
      sv_CreateHud(sv_GetHudSkin());
      sv_ShowPanels(0);
    }
  }
  menu_WriteOptionsIni();
  menu_ApplyGameOptions();
}

// ---------------------------------------------------------------- in-game menu

int menu_OptionsButton(int index, int text, int window) {
  const int b = d2_OpenButton(32, 10 + 46 * index, d2_FindBank("_BUTTON_MENU"), txt_Get(text), window);
  if (b >= 0) d2_SetObjectWidth(b, 300);
  return b;
}

// Runs frames until the fade is done, the program quits or 60 passes have gone by, twice the
// fade's duration. The fade has no auto-free flag, so it is killed here.
static void fade_black(uint32_t flags) {
  d2_FadeInfo* f = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 30, D2_FADE_DARKEN);
  for (int i = 0; f && !(f->flags & D2_FADE_DONE) && !main_QuitProgram && i < 60; ++i) MASTER(nullptr, flags);
  if (f) d2_KillFade(f);
}

// Overwrites sv_MasterFlags, and menu_LeaveFullScreen does not bring the old value back: callers
// save it first and restore it after leaving. The fade to black runs first, under the old flags
// with input off, so the switch of screen area and background happens on a dark screen.
void menu_EnterFullScreen() {
  fade_black((sv_MasterFlags & ~MF_KEYS) | MF_NO_INPUT);
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  sv_MasterFlags = MF_SET_MENU;
  sv_HideWindowObjects(1);
  d2_ClearScreen();
  const int bg = d2_FindBank("_OPTIONEN_PIC");
  if (bg >= 0) d2_SetBackground(bg);
  sv_ShowPanels(0);
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, nullptr, 50, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
}

void menu_LeaveFullScreen() {
  fade_black(MF_SET_MENU);
  d2_ClearScreen();
  // When the session is ending, the game view, panels and window objects are not brought back.
  if (main_EndSession) {
    sv_SkipDraw = 3;
    return;
  }
  gfx_SetScreenRect(main_GameViewRect.left, main_GameViewRect.top, main_GameViewRect.right,
                    main_GameViewRect.bottom);
  sv_ShowPanels(1);
  sv_RestorePanels();
  sv_HideWindowObjects(0);
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, nullptr, 50, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
}

// Captures the view, switches to full screen, then runs the button loop, hiding its form while a
// submenu is open. What is changed on the way in (flags, pause, ambience, weather) is put back
// after the loop, also when the session is about to end.
void menu_Options() {
  enum { LOAD, SAVE, GAME, GFX, SFX, QUIT, UNUSED, BACK, COUNT };
  static uint16_t kept[MENU_THUMB_H][MENU_THUMB_W];
  // Must come before menu_EnterFullScreen, which fades the game view out and clears the screen.
  menu_CaptureThumbnail();
  // A private copy, so that a save made later from this menu shows the game as it was, whatever
  // happened to menu_Thumbnail in between.
  memcpy(kept, menu_Thumbnail, sizeof kept);
  const uint32_t outer_flags = sv_MasterFlags;
  menu_EnterFullScreen();
  sv_SetScreenCentre(0x4087);
  int form = d2_LoadForm(0, 0, "menu\\options");
  if (form <= 0) {
    err_Message("menu_Options(): the form \"menu\\options\" could not be loaded");
    // Nothing has been paused or silenced yet, so leaving full screen and restoring the flags
    // undoes everything done so far.
    menu_LeaveFullScreen();
    sv_MasterFlags = outer_flags;
    return;
  }
  d2_CenterForm(form);
  const int window = d2_GetFormWindow(form, 0);
  // Indexed by the enum above; the UNUSED slot has no text and no button, but keeps its place as a
  // gap above the last button.
  const int texts[COUNT] = {6258, 6259, 6260, 6261, 6262, 6263, 0, 6264};
  int buttons[COUNT];
  const int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < COUNT; ++i) {
    buttons[i] = i == UNUSED ? -1 : menu_OptionsButton(i, texts[i], window);
    if (buttons[i] >= 0 && group >= 0) d2_AddRadioButton(group, buttons[i]);
  }
  const bool network = (GameModeFlags & MAIN_MODE_NETWORK) != 0;
  // In a network game nobody can load from here, and only the host can save.
  if (network) {
    d2_EnableObject(buttons[LOAD], 0);
    if (!(GameModeFlags & MAIN_MODE_HOST)) d2_EnableObject(buttons[SAVE], 0);
  }
  if (GameModeFlags & MAIN_MODE_TUTORIAL) {
    d2_EnableObject(buttons[LOAD], 0);
    d2_EnableObject(buttons[SAVE], 0);
  }
  sv_InGameMenuOpen = 1;
  // A network game runs on behind the menu; the same test guards the release at the end.
  if (!network) tb_Paused = 1;
  music_SetAtmoVolume(0);
  // The town's weather and ambience sounds rest while the menu is open.
  const int town_sounds = main_WeatherOn;
  main_WeatherOn = 0;
  snd_StopMarketAmbience();

  while (MASTER(ingame_loop, MF_SET_MENU)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) {
      sv_MasterLeave = 1;
      continue;
    }
    const int clicked = d2_Clicked != -1 && d2_ClickedObject ? static_cast<int>(d2_ClickedObject - d2_Objects) : -1;
    int which = -1;
    // A disabled button yields no choice, and the -1 of the unused slot cannot match because
    // clicked is at least 0 here.
    for (int i = 0; i < COUNT && clicked >= 0; ++i)
      if (buttons[i] == clicked && !d2_Objects[clicked].disabled) which = i;
    if (which < 0) continue;
    if (which == BACK) {
      sv_MasterLeave = 1;
      continue;
    }
    d2_ShowForm(form, 0);
    switch (which) {
      case LOAD:
        if (menu_LoadGame()) {
          // With a savegame chosen, the session ends with main_RunAgain set, and the nested loops
          // are unwound to main_RunGame.
          main_RunAgain = 1;
          main_EndSession = 1;
          sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame));
        }
        break;
      case SAVE:
        // Puts the picture taken on opening back into the shared buffer before either kind of
        // save.
        memcpy(menu_Thumbnail, kept, sizeof kept);
        if (!network) menu_SaveGame(&kept[0][0]);
        else menu_SaveNetworkGame();
        break;
      case GAME: menu_OptionsGame(); break;
      case GFX: menu_OptionsGfx(); break;
      case SFX: menu_OptionsSfx(); break;
      case QUIT:
        if (sv_QuestionBox(TEXT_QUIT_QUESTION, 0)) {
          const int r = cm_RequestLeaveGame();
          int i = 0;
          // The leave request is carried out through the network steps, so these are driven here
          // while its state is 0, at most 2000 times. A negative slot skips the wait, and the game
          // ends in either case.
          for (; r >= 0 && cm_GetRequestState(r) == 0 && i < 2000 && !main_QuitProgram; ++i) sv_NetworkStep();
          if (r >= 0 && cm_GetRequestState(r) == 0)
            err_Message("menu_Options(): the leave request was not executed in time; the game ends without it");
          main_EndSession = 1;
          sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame));
        }
        break;
      default: break;
    }
    // Once the session is ending the form stays hidden, so it does not flash up again before the
    // loop is left.
    if (!main_EndSession) d2_ShowForm(form, 1);
  }
  // The fade inside still runs frames, so the pause and sv_InGameMenuOpen are released only after
  // it.
  menu_LeaveFullScreen();
  if (!network) tb_Paused = 0;
  sv_InGameMenuOpen = 0;
  if (group >= 0) d2_KillRadioGroup(group);
  d2_CloseForm(form);
  sv_MasterFlags = outer_flags;
  // The ambience at its volume with the master factor, as the sound options set it.
  music_SetAtmoVolume(menu_SampleVolume());
  // Restores the value found on opening instead of setting 1, so weather that was off stays off.
  main_WeatherOn = town_sounds;
  snd_StartMarketAmbience();
}
