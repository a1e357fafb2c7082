// The main menu: a column of text buttons over the menu background, run as a
// modal loop on the frame step; it chooses what the next session does and
// reaches the load, network, option and developer menus.
#include "main_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d2.h"
#include "d3.h"
#include "d3_render.h"
#include "di.h"
#include "err.h"
#include "io.h"
#include "main_later.h"
#include "menu.h"
#include "ft.h"
#include "gfx.h"
#include "gm.h"
#include "ls.h"
#include "lc.h"
#include "music.h"
#include "os.h"
#include "pw.h"
#include "sv_box.h"
#include "sv_master.h"
#include "tb.h"
#include "txt.h"

// Works as a modal loop around MASTER: main_Menue loads the backdrops, turns the list from
// MakeEntries into buttons, and each frame lets EntryOfClick translate a click into an action for
// RunAction. The choice itself travels in shared globals such as GameModeFlags and
// main_QuitProgram, since the return value of main_Menue does not tell a new game from quitting. A
// loop here is ended by raising sv_MasterLeave, which the next MASTER call answers. Everything the
// menu opens is closed after its loop, before the session takes over.
main_MenuEntry main_MenuEntries[MAIN_MENU_PLACES + 3];
int main_MenuEntryCount;
int main_MenuForm;
int main_MenuGroup = -1;
int (*main_LoadSceneFile)(const char* pattern);
int main_MenuIdleMs = 4000;
char main_SessionFailure[256];
music_Track* main_MenuTrack;
const char* const main_MenuTracks[3] = {"cd1\\Rittersleut.mp3", "cd1\\MauerUndTor.mp3",
                                        "cd2\\KraeuterUndPhiolen.mp3"};

namespace {

// MASTER is handed these functions to tell its loops apart. Storing different values in a volatile
// keeps their bodies different, so a linker that merges identical functions cannot give both the
// same address.
volatile int g_sink;
void menu_loop() { g_sink = 1; }
void text_loop() { g_sink = 2; }

const char* TextOf(intptr_t text) {
  // One parameter carries either a text number or a string pointer: 6265 is below 18432 and goes
  // to txt_Get, while the address of a literal lies above. A negative number becomes huge through
  // the unsigned cast and would be read as a pointer.
  if ((uintptr_t)text < 18432) return txt_Get((int)text);
  return reinterpret_cast<const char*>(text);
}

void SetMenuBackground() {
  int bg = d2_FindBank("_MENUE_BACKGROUND");
  if (bg >= 0) d2_SetBackground(bg);
}

void StartMenuMusic() {
  // Without music main_MenuTrack keeps its value; main_Menue tests it for null before fading
  // anything out.
  if (!main_MusicOn || !music_IsOpen()) return;
  main_MenuTrack = music_PlayTrack(main_MenuTracks[rand() % 3], 0);
}

// The backdrop scenes of the city choice (universe 0) and of the descent
// dialog (universe 1).
int LoadBackdrops() {
  if (!main_LoadSceneFile) return 0;
  d3_SelectUniverse(0);
  d3_ClearUniverse();
  int ok = main_LoadSceneFile("scenes/*ChooseCity.ed3");
  sv_PumpMessages();
  d3_SelectUniverse(1);
  d3_ClearUniverse();
  // The loader call stands left of "&& ok" so that the second scene is loaded even when the first
  // one failed; the other way round it would be skipped.
  ok = main_LoadSceneFile("scenes/*spielerauswahl.ed3") && ok;
  d3_SelectUniverse(0);
  return ok;
}

// The text is a text number or a string literal's address, told apart by TextOf.
struct Place {
  int action;
  intptr_t text;
};

// The entries top to bottom; the tutorial only with its speech, the option
// entries replaced by the developer tools with CREATE_SAVES.
int MakeEntries(Place* out) {
  // n is both the count and the next place, so leaving out the tutorial moves the later entries up
  // by one. At most 9 are written, within the 12 places the caller provides.
  int n = 0;
  int tutorial = main_HasTutorialSprache();
  out[n++] = {MAIN_ACT_NEW, MAIN_TX_NEW_GAME};
  out[n++] = {MAIN_ACT_LOAD, MAIN_TX_LOAD};
  if (tutorial) out[n++] = {MAIN_ACT_TUTORIAL, MAIN_TX_TUTORIAL};
  out[n++] = {MAIN_ACT_NETWORK, MAIN_TX_NETWORK};
  if (main_CreateSaves) {
    out[n++] = {MAIN_ACT_CREATE_SAVE, (intptr_t) "Create Save with INI"};
    out[n++] = {MAIN_ACT_CREATE_NET_SAVE, (intptr_t) "Create Save for Network"};
    out[n++] = {MAIN_ACT_CHECK_TEXT, (intptr_t) "Check Textfile"};
  } else {
    out[n++] = {MAIN_ACT_GAME_OPTIONS, MAIN_TX_GAME_OPTIONS};
    out[n++] = {MAIN_ACT_GFX_OPTIONS, MAIN_TX_GFX_OPTIONS};
    out[n++] = {MAIN_ACT_SFX_OPTIONS, MAIN_TX_SFX_OPTIONS};
  }
  out[n++] = {MAIN_ACT_CREDITS, MAIN_TX_CREDITS};
  out[n++] = {MAIN_ACT_QUIT, MAIN_TX_QUIT};
  return n;
}

int EntryOfClick() {
  if (d2_Clicked == -1 || !d2_ClickedObject) return -1;
  // The distance from the start of d2_Objects is the object index that d2_OpenButton returned. A
  // click on something other than a menu button matches no entry and yields -1.
  int o = (int)(d2_ClickedObject - d2_Objects);
  for (int i = 0; i < main_MenuEntryCount; i++)
    if (main_MenuEntries[i].object == o) return main_MenuEntries[i].action;
  return -1;
}

void CreateSaveFromIni(int network) {
  char name[MAIN_PATH] = "";
  if (!menu_FileSelector(0, "$Z$[Load INI$]", "gamedata/cities", ".INI", name, sizeof name)) return;
  char city[96];
  main_CityOfIni(name, city, sizeof city);
  main_CreateSave(city, network);
}

// Runs one entry's action; 1 when the menu is to end.
int RunAction(int action) {
  switch (action) {
    case MAIN_ACT_NEW:
      // The mode is cleared before the dialogs and gets MAIN_MODE_NEW only after a city was
      // chosen, so a cancelled choice does not leave a new game pending.
      GameModeFlags = 0;
      d2_SetMouseCursor(0, 0);
      main_PlayerCount = 1;
      if (main_ChooseStadt(0)) {
        GameModeFlags |= MAIN_MODE_NEW;
        return 1;
      }
      d2_ClearScreen();
      SetMenuBackground();
      return 0;
    case MAIN_ACT_TUTORIAL:
      if (FTChooseMission()) {
        FTSetStartDefaults();
        snprintf(main_Stadt, sizeof main_Stadt, "%s", "Tutorial");
        main_PlayerCount = 1;
        GameModeFlags = 0x89;
        return 1;
      }
      return 0;
    case MAIN_ACT_LOAD:
      return menu_LoadGame() ? 1 : 0;
    case MAIN_ACT_NETWORK:
      if (main_NetworkMenu()) return 1;
      GameModeFlags = 0;
      return 0;
    case MAIN_ACT_GFX_OPTIONS:
      menu_OptionsGfx();
      SetMenuBackground();
      // A requested reopening of the graphics also ends the menu, although no game was chosen.
      return main_ReopenGfx ? 1 : 0;
    case MAIN_ACT_SFX_OPTIONS:
      menu_OptionsSfx();
      return 0;
    case MAIN_ACT_GAME_OPTIONS:
      menu_OptionsGame();
      return 0;
    case MAIN_ACT_CREDITS:
      if (main_MusicOn && music_IsOpen()) {
        music_SetFadeTime(1000);
        main_MenuTrack = music_PlayTrack("cd2\\ZumGutenEnd.mp3", 0);
      }
      menu_Credits();
      // The credits replaced the menu track, so a new random one is started and remembered in
      // main_MenuTrack for the fade at the end.
      if (main_MusicOn && music_IsOpen()) {
        music_SetFadeTime(1000);
        StartMenuMusic();
      }
      return 0;
    case MAIN_ACT_QUIT:
      main_EndSession = 1;
      // Besides ending the program, this flag cuts short the waiting loops of this menu, including
      // the music fade.
      main_QuitProgram = 1;
      return 1;
    case MAIN_ACT_CREATE_SAVE:
    case MAIN_ACT_CREATE_NET_SAVE:
      CreateSaveFromIni(action == MAIN_ACT_CREATE_NET_SAVE);
      return 0;
    case MAIN_ACT_CHECK_TEXT:
      main_CheckTextfile();
      return 0;
  }
  return 0;
}

}  // namespace

void main_CityOfIni(const char* chosen, char* city, int size) {
  if (!city || size <= 0) return;
  snprintf(city, static_cast<size_t>(size), "%s", "Unknown");
  char ini[MAIN_PATH * 2];
  // City already holds "Unknown" here, so a null name or a path too long for the buffer leaves a
  // usable string. snprintf returns the length it needed, which makes a result of sizeof ini or
  // more a truncation.
  if (!chosen || snprintf(ini, sizeof ini, "%s%s", main_GfxPath, chosen) >= (int)sizeof ini) return;
  os_GetProfileString("A - ALLGEMEIN", "Stadtname", "Unknown", city, static_cast<uint32_t>(size), ini);
}

int main_AddMenuButton(int place, intptr_t text, int window) {
  int b = d2_OpenButton(MAIN_MENU_X, MAIN_MENU_STEP * place + 10, d2_FindBank("_BUTTON_MENU"), TextOf(text), window);
  if (b < 0) return -1;
  d2_SetObjectWidth(b, MAIN_MENU_WIDTH);
  return b;
}

// Frames while nothing else is to be done: the window stays alive.
static void frames_for(uint32_t ms) {
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
  // gives 512 ms.
  const uint32_t t0 = os_TimeMs();
  while (os_TimeMs() - t0 < ms && !main_QuitProgram) MASTER(nullptr, MAIN_MENU_LOOP_FLAGS);
}

int main_Menue() {
  sv_PumpMessages();
  di_NextInputEvent();
  di_Key = 0;
  // The screen goes black at once while the backdrops load. A frame that is
  // not drawn ends no fade: a few frames at most.
  d2_FadeInfo* black = d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 1, D2_FADE_DARKEN);
  for (int i = 0; black && !(black->flags & D2_FADE_DONE) && !main_QuitProgram && i < 30; i++)
    MASTER(nullptr, MAIN_MENU_LOOP_FLAGS);

  sv_SkipDraw = 1;
  int scenes = LoadBackdrops();
  if (!scenes) err_Message("main_Menue:Could not load 3D-scene...");
  d3_SetViewport((float)d2_ScreenWidth, (float)d2_ScreenHeight, 0, 0, d3_ViewProjection[0], d3_ViewProjection[1],
                 d3_ViewProjection[2], (float)d2_ScreenWidth, (float)d2_ScreenHeight);

  GameModeFlags = 0;
  sv_MainViewLevel = sv_MasterDepth + 1;
  memset(&main_StartRecord, 0, sizeof main_StartRecord);
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  sv_SkipDraw = 0;
  d2_ClearScreen();
  SetMenuBackground();

  main_MenuForm = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  // 0 counts as a failure too, because main_MenuForm uses 0 for "no form". The black fade must be
  // removed on this path as well, or it would outlive the menu.
  if (main_MenuForm <= 0) {
    err_Message("main_Menue(): the menu form \"MENU\\MAIN_MENU\" could not be loaded");
    main_MenuForm = 0;
    if (black) d2_KillFade(black);
    return 0;
  }
  d2_AlignFormScaled(main_MenuForm, 3);
  int window = d2_GetFormWindow(main_MenuForm, 0);
  Place places[MAIN_MENU_PLACES + 3];
  int n = MakeEntries(places);
  main_MenuGroup = d2_CreateRadioGroup(0);
  main_MenuEntryCount = 0;
  for (int i = 0; i < n; i++) {
    int b = main_AddMenuButton(i, places[i].text, window);
    // An entry is recorded even when its button failed, with object -1, so the index in
    // main_MenuEntries remains the place in the column.
    main_MenuEntries[main_MenuEntryCount++] = {places[i].action, b};
    if (b >= 0 && places[i].action != MAIN_ACT_CHECK_TEXT && main_MenuGroup >= 0) d2_AddRadioButton(main_MenuGroup, b);
  }
  StartMenuMusic();
  // The black fade goes only once the menu is complete; the lightening one frees itself, so its
  // handle is not kept.
  if (black) d2_KillFade(black);
  d2_OpenFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, nullptr, 90, D2_FADE_LIGHTEN | D2_FADE_AUTO_FREE);
  di_Key = 0;
  music_SetFadeTime(2000);

  // A session that failed comes back here with what stopped it.
  if (main_SessionFailure[0]) {
    char text[sizeof main_SessionFailure];
    // The copy allows the global to be emptied before the box runs, so the same failure is shown
    // only once.
    snprintf(text, sizeof text, "%s", main_SessionFailure);
    main_SessionFailure[0] = 0;
    sv_MessageBox((intptr_t)text, SV_BOX_TIMEOUT);
  }

  int window_object = window >= 0 ? d2_Windows[window].object : -1;
  uint32_t last_input = os_TimeMs();
  int last_x = di_CursorX, last_y = di_CursorY;
  while (MASTER(menu_loop, MAIN_MENU_LOOP_FLAGS)) {
    if (main_MenuGroup >= 0) d2_UpdateRadioGroup(main_MenuGroup);
    if (di_Key || d2_Clicked != -1 || di_CursorX != last_x || di_CursorY != last_y) last_input = os_TimeMs();
    last_x = di_CursorX;
    last_y = di_CursorY;
    int leave = 0;
    int action = EntryOfClick();
    if (action >= 0) {
      if (window_object >= 0) d2_ShowObject(window_object, 0);
      leave = RunAction(action);
      if (!leave && window_object >= 0) d2_ShowObject(window_object, 1);
      // Time spent inside an action does not count as idle: ten seconds in an option menu would
      // otherwise exceed the 4000 ms limit at once in a headless run.
      last_input = os_TimeMs();
    } else if (di_Key == MAIN_KEY_ESCAPE) {
      main_QuitProgram = 1;
      leave = 1;
    } else if (main_MenuIdleMs > 0 && pw_IsHeadless() && os_TimeMs() - last_input > (uint32_t)main_MenuIdleMs) {
      // Nobody can answer a menu without a display: end the program rather
      // than wait for ever, and say why.
      snprintf(main_StopReason, sizeof main_StopReason, "%s",
               "main_Menue(): no input came without a display");
      main_QuitProgram = 1;
      leave = 1;
    }
    // Only a zero is raised to 1; a larger count, set to leave several nested loops, must not be
    // lowered.
    if (leave && sv_MasterLeave == 0) sv_MasterLeave = 1;
  }

  if (main_MenuGroup >= 0) d2_KillRadioGroup(main_MenuGroup);
  main_MenuGroup = -1;
  d2_CloseForm(main_MenuForm);
  main_MenuForm = 0;
  main_MenuEntryCount = 0;
  d2_ClearScreen();
  if (main_LoadSceneFile) {
    d3_SelectUniverse(0);
    d3_ClearUniverse();
    d3_SelectUniverse(1);
    d3_ClearUniverse();
    d3_SelectUniverse(0);
  }
  if (main_MenuTrack) {
    // The track fades out, then a second's pause: frames run meanwhile.
    music_SetFadeTime(1000);
    music_Track* track = main_MenuTrack;
    music_StopTrack(track, 1);
    main_MenuTrack = nullptr;
    const uint32_t t0 = os_TimeMs();
    for (;;) {
      music_TrackState st;
      music_ReadTrack(track, &st);
      // Waits for the one-second fade to finish, but no longer than five seconds, so a track that
      // remains active cannot hold up the session.
      if (!st.active || main_QuitProgram || os_TimeMs() - t0 > 5000) break;
      MASTER(nullptr, MAIN_MENU_LOOP_FLAGS);
    }
    frames_for(1000);
  }
  music_SetFadeTime(5000);
  return 1;
}

void main_CheckTextfile() {
  int w = d2_OpenWindow(32, 96, 620, 400, 21);
  if (w < 0) return;
  // Set before the text is appended, since io_TextAppend is given no window of its own.
  d2_CurrentWindow = w;
  io_TextAppend(5585);
  while (MASTER(text_loop, MAIN_MENU_LOOP_FLAGS))
    if (di_Key == MAIN_KEY_ESCAPE && sv_MasterLeave == 0) sv_MasterLeave = 1;
  d2_CloseWindow(w);
}

int main_CreateSave(const char* city, int network) {
  if (main_LoadSceneFile) {
    d3_SelectUniverse(0);
    d3_ClearUniverse();
  }
  int written = 0;
  // The check comes before the world is built because the name goes unchanged into a path: city
  // "Abc" with the network flag gives "gamedata/cities/Abc.NET", without it "Abc.CTY".
  if (!main_IsPlainFileName(city, 31)) {
    // The name becomes the file's name in the cities folder.
    err_Messagef("main_CreateSave(): \"%s\" is not a city file name", city ? city : "");
  } else if (init_CreateStadt(city) != 0) {
    err_Messagef("main_CreateSave(): the city world \"%s\" could not be built", city ? city : "");
  } else {
    // A city world starts at 06:00 before the first round.
    gm_Now = GameTime{0, 6, 0, 0};
    char path[MAIN_PATH];
    snprintf(path, sizeof path, "%s/%s.%s", "gamedata/cities", city ? city : "", network ? "NET" : "CTY");
    written = ls_SaveGame(path, "city", 2);
    if (!written) err_Messagef("main_CreateSave(): \"%s\" could not be written", path);
  }
  // This clearing runs after success and failure alike, so no part of the built world remains
  // behind when the menu continues.
  gm_ResetPlayers();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  init_FreeUniverses();
  if (!main_LoadSceneFile) return 0;
  d3_SelectUniverse(0);
  d3_ClearUniverse();
  // The loader is called first, so the backdrop returns even when nothing was written; the result
  // is 1 only if both succeeded.
  return main_LoadSceneFile("scenes/*ChooseCity.ed3") && written;
}
