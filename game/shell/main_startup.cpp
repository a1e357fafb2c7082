// Start-up in four groups (window, base services, graphics, game services),
// the one shutdown routine that closes what was opened in reverse order, the
// main window and its window procedure.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai_open.h"
#include "ch.h"
#include "cm.h"
#include "cm_queue.h"
#include "cmb_frame.h"
#include "d2.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3snd.h"
#include "d3t.h"
#include "di.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gfx.h"
#include "he_frame.h"
#include "he_help.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "hst.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_display.h"
#include "main_rounds.h"
#include "main_startup.h"
#include "main_later.h"
#include "main_menu.h"
#include "mem.h"
#include "menu.h"
#include "menu_options.h"
#include "mov.h"
#include "music.h"
#include "nt.h"
#include "os.h"
#include "pi.h"
#include "main_device.h"
#include "pw.h"
#include "sb.h"
#include "sfx.h"
#include "shp.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_hud.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "tt.h"
#include "txt.h"
#include "vfs.h"
#ifdef ORVEK_HAVE_GAME_MODEL
#include "gm.h"
#endif

// Brings the program up in steps and takes it down from any point reached. Each opening step
// records its success in main_Opened, and the closing routines read those flags, so a start that
// stopped halfway closes only what it had opened. A step calls main_StepBegins first and
// main_NoteStop on failure, which puts the error reported in between into main_StopReason.
// main_CloseEngine runs the closing routines from the game services down to the window. Once
// main_GameServices is set, the window procedure also releases and regains input, sound and the
// display device as the program loses and gains the focus.
main_Rect main_GameViewRect;
void* main_Window;
int main_Inactive;
// Nonzero lets activate and deactivate touch the input, sound and display devices. It is set near
// the end of main_OpenGame and cleared at the start of main_CloseGfx, so a focus change during
// start-up or closing only updates main_Inactive.
uint8_t main_GameServices;
int main_ForcedFailure;
// Holds the names of the closed parts in the order they were closed. Only the pointers are kept,
// so each name must outlive the table, as string literals do; names past MAIN_CLOSE_TRACE are
// dropped.
const char* main_CloseTrace[MAIN_CLOSE_TRACE];
int main_CloseTraceCount;

// A flag here means that the matching close call is still owed. The closing routines clear the
// flags they have dealt with, which makes a second call harmless.
main_OpenState main_Opened;

// A test makes one step fail before it opens anything.
int main_StepForced(int id) {
  // Callers test this before the real open call in the same condition, so a forced step never
  // opens its service. The message is reported after main_StepBegins, so main_NoteStop quotes it
  // like a genuine error.
  if (main_ForcedFailure != id) return 0;
  err_Messagef("main_Startup(): step %d forced to fail", id);
  return 1;
}

static void trace(const char* name) {
  if (main_CloseTraceCount < MAIN_CLOSE_TRACE) main_CloseTrace[main_CloseTraceCount++] = name;
}

// The message count when the current step began. It lets main_NoteStop tell an error of this step
// from an older one.
static unsigned s_step_mark;
void main_StepBegins() { s_step_mark = err_MessageCount(); }
int main_OpenInterfaceLayer(void* window, int w, int h) {
  // The menus' backdrop scenes go into the current universe.
  main_LoadSceneFile = [](const char* pattern) -> int { return d3_LoadScene(pattern, nullptr, nullptr) ? 1 : 0; };
  d2_SetFormsFolder("forms\\");
  // Captions and texts of forms named by a label come from the texts.
  d2_TextLabelLookup = main_LookupTextLabel;
  menu_ApplyGfxOptions();

  // A bank for the current language is preferred; if gfx under the game path has no such file, the
  // common orvek.gfx is used. The probe needs the full path, while d2_Open gets the folder and the
  // bare bank name separately.
  char bank[MAIN_PATH + 64], probe[MAIN_PATH * 2 + 80];
  snprintf(bank, sizeof(bank), "orvek_%s.gfx", main_Language);
  snprintf(probe, sizeof(probe), "%sgfx\\%s", main_GamePath, bank);
  if (!os_FileExists(probe)) snprintf(bank, sizeof(bank), "%s", "orvek.gfx");
  main_StepBegins();
  main_Opened.d2 = !main_StepForced(MAIN_STEP_D2) && d2_Open(window, w, h, main_GamePath, bank);
  if (!main_Opened.d2) {
    main_NoteStop("main_OpenGfx(): the interface engine");
    return 0;
  }
  d2_SetWindowHandle(main_Window);
  di_SetCursorArea(0, 0, w, h - 8);
  // A cursor that does not open is no failure: the flag only decides whether main_CloseGfx closes
  // it.
  main_Opened.cursor = d2_OpenCursor();
  return 1;
}

// The first reason wins. An inner step notes the precise cause, and an outer caller such as
// main_ReopenGraphics can then add its general one without overwriting it.
void main_NoteStop(const char* step) {
  if (main_StopReason[0]) return;
  // Without a new message since main_StepBegins, the last message belongs to something else and
  // must not be quoted as the cause.
  if (err_MessageCount() != s_step_mark)
    snprintf(main_StopReason, sizeof(main_StopReason), "%s failed: %s", step, err_LastMessage());
  else
    snprintf(main_StopReason, sizeof(main_StopReason), "%s failed", step);
}

// Answers 0 when this process got the lock and 1 when it did not. The value put in out is only a
// non-null mark, never a pointer to follow.
int main_CreateInstanceMutex(void** out) {
  if (out) *out = nullptr;
  if (!os_AcquireInstanceLock("Die Orvek")) return 1;
  if (out) *out = (void*)1;
  return 0;
}

// Builds the title from a date in the form of __DATE__. For "Mar  5 2024" the month index is 2,
// the day "5" and the year "24", so the title ends in "1.02524". The month counts from 0 and the
// day is not padded.
void main_FormatVersion(int language, const char* date, char* out, int size) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char mon[4] = {0}, day[4] = {0}, year[8] = {0};
  sscanf(date ? date : "", "%3s %3s %7s", mon, day, year);
  // 12 stays when the month is not recognised, which includes a null or empty date.
  int m = 12;
  for (int i = 0; i < 12; i++)
    if (strcmp(mon, kMonths[i]) == 0) m = i;
  const char* yy = strlen(year) >= 2 ? year + strlen(year) - 2 : year;
  switch (language) {
    // game_ddraw's titles end after the version number.
    case 0:
      if (main_DDrawProgram) snprintf(out, (size_t)size, "Die Orvek - Version 1.05");
      else snprintf(out, (size_t)size, "Die Orvek - Version 1.05 - 1.%02i%s%s", m, day, yy);
      break;
    case 1:
      if (main_DDrawProgram) snprintf(out, (size_t)size, "Halvane - The Orvek Version 1.05");
      else snprintf(out, (size_t)size, "Halvane - The Orvek Version 1.05 - 1.%02i%s%s", m, day, yy);
      break;
    case 2:
      if (main_DDrawProgram) snprintf(out, (size_t)size, "Halvane - Les Tessarine 1.05b");
      else snprintf(out, (size_t)size, "Halvane - Les Tessarine 1.05b - 1.%02i%s%s", m, day, yy);
      break;
    // Callers therefore fill the buffer first: main_CreateWindow with a plain title, main_OpenGame
    // with an empty string.
    default: break;  // the buffer stays as it is
  }
}

void main_GetVersionString(char* out, int size) { main_FormatVersion(io_GetLanguageIndex(), __DATE__, out, size); }

int main_CreateWindow(void*, int, int windowed) {
  char title[256] = "Die Orvek";
  main_GetVersionString(title, sizeof(title));
  main_StepBegins();
  // game_ddraw draws on the processor: its window has no GL context.
  if (main_DDrawProgram) pw_SetWindowGL(0);
  if (main_StepForced(MAIN_STEP_WINDOW) || !pw_Init()) {
    main_NoteStop("main_CreateWindow(): the window system");
    return 0;
  }
  int wx, wy, ww, wh;
  pw_GetWorkArea(&wx, &wy, &ww, &wh);
  int ok;
  if (windowed) {
    ok = pw_CreateWindow(title, 1, wx, wy, main_ScreenWidth, main_ScreenHeight);
    // Half of the spare room goes on each side: a 1024 by 768 window in a 1920 by 1040 work area
    // is moved 448 right and 136 down from the area's corner.
    if (ok) pw_SetPosition(wx + abs(ww - main_ScreenWidth) / 2, wy + abs(wh - main_ScreenHeight) / 2);
  } else {
    ok = pw_CreateWindow(title, 0, 0, 0, main_ScreenWidth, main_ScreenHeight);
  }
  if (!ok) {
    main_NoteStop("main_CreateWindow(): the main window");
    // The window flag is not set yet, so main_DestroyWindow would return early; the window system
    // has to be shut down here.
    pw_Shutdown();
    return 0;
  }
  pw_SetWndProc(main_WndProc);
  main_Window = pw_NativeWindow();
  main_Inactive = 0;
  main_Opened.window = 1;
  return 1;
}

// Opens the services in a fixed order and stops at the first that fails. Nothing is undone here:
// the flags already set tell main_CloseBaseServices what to close.
int main_OpenBaseServices() {
  // The movie player needs no opening; every movie shown from here on (the
  // intro, the closing movie of a game) is closed with the base services.
  main_Opened.base = 1;
  main_StepBegins();
  // The reported errors go to "_error.log" beside the program (and the
  // other categories to theirs), so that a failed step of a game can be
  // read afterwards, in a window as well as headless. ORVEK_LOG_DIR puts
  // the logs elsewhere (a test's own folder).
  if (const char* dir = getenv("ORVEK_LOG_DIR"); dir && dir[0]) err_SetDirectory(dir);
  main_Opened.err = (!main_StepForced(MAIN_STEP_ERR) &&
                     (err_Open(main_CloseEngine, nullptr, "game_d3d8", ERR_LOGFILES | ERR_CRASH_ALL)));
  if (!main_Opened.err) {
    main_NoteStop("main_OpenBaseServices(): the error handler");
    return 0;
  }
  main_StepBegins();
  main_Opened.mem = (!main_StepForced(MAIN_STEP_MEM) && (m_Open(48000)));
  if (!main_Opened.mem) {
    main_NoteStop("main_OpenBaseServices(): the memory table");
    return 0;
  }
  main_StepBegins();
  // Unlike its neighbours, tr_startup answers 0 for success.
  main_Opened.tr = (!main_StepForced(MAIN_STEP_TR) && (tr_startup(128) == 0));
  if (!main_Opened.tr) {
    main_NoteStop("main_OpenBaseServices(): the guard block");
    return 0;
  }
  char shots[MAIN_PATH + 32];
  snprintf(shots, sizeof(shots), "%sgamedata\\Screenshots", main_GfxPath);
  char real[1024];
  os_ResolvePath(shots, real, sizeof(real));
  os_MakeDirs(real);
  main_StepBegins();
  main_Opened.vfs = (!main_StepForced(MAIN_STEP_VFS) && (vfs_init(main_GfxPath, 0)));
  if (!main_Opened.vfs) {
    main_NoteStop("main_OpenBaseServices(): the file system");
    return 0;
  }
  main_StepBegins();
  main_Opened.tb = (!main_StepForced(MAIN_STEP_TB) && (tb_Open(14, 0)));
  // This last step does not return early, so the movie sound switch is set either way and the flag
  // itself becomes the result.
  if (!main_Opened.tb) main_NoteStop("main_OpenBaseServices(): the time base");
  // The intro plays before the sound services open; it follows the switch.
  mov_SetSound(main_SfxOn);
  return main_Opened.tb;
}

// Opens the game services behind a loading form. Only the command log can make it fail; later
// services just record whether they opened, and the game goes on without those that did not.
int main_OpenGame() {
  sv_SkipDraw = 1;
  hst_FreeAll();
  d2_ClearScreen();
  int form = d2_LoadForm(0, 0, "Misc\\Loading_main");
  if (form >= 0) {
    d2_AlignWindow(d2_GetFormWindow(form, 0), 3);
    int w1 = d2_GetFormWindow(form, 1);
    if (w1 >= 0) {
      // Leaves 48 rows free below the window: on a screen 768 high, a window 100 high is placed at
      // 768 - 100 - 48 = 620.
      d2_SetObjectPos(0, main_ScreenHeight - d2_Windows[w1].height - 48, d2_Windows[w1].object);
      d2_AlignWindow(w1, 1);
    }
    char title[256] = "";
    main_GetVersionString(title, sizeof(title));
    if (d2_SetForm(form, 1)) io_Text(115, title);
  }
  if (!main_OpenCommandLog()) return 0;
  nt_Connect(nullptr, 0);
  main_Opened.cm = cm_Init();
  // What the end, save and synchronisation commands ask of the session and
  // the frame.
  cm_Session.unwind_to_session = [] { sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame)); };
  cm_Session.pause_clock = [](int paused) { tb_PauseFunction(main_UpdateSpielzeit, paused); };
  cm_Session.end_session = [] { main_EndSession = 1; };
  cm_Session.request_save = [](int32_t slot, const char* name) {
    // The save is not made inside the command. The slot and a copy of the name are put aside for
    // the frame loop, so the caller's string need not last.
    sv_PendingSaveSlot = slot;
    snprintf(sv_PendingSaveName, sizeof sv_PendingSaveName, "%s", name);
  };
  cm_Session.add_sync = [] { ++sv_SyncCountdown; };
  // The first network step may run 7 ticks after the command layer starts.
  sv_NextNetStep = (uint32_t)tb_Ticks + SV_NET_STEP_TICKS;
  he_ClearGameTable();
  sv_ConnectInterfaceFrame();
  char data[MAIN_PATH + 16];
  snprintf(data, sizeof(data), "%sdata\\", main_GamePath);
#ifdef ORVEK_HAVE_GAME_MODEL
  gm_LoadTables(data);
  gm_ConnectFormatter();
  tt_CurrentPlayer = [] { return main_CurPlayer; };
  snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s", main_GamePath);
  sv_HudAdvanceGame = sv_AdvanceGame;
  sv_HudSkipDraw = &sv_SkipDraw;
  sv_HudPresent = main_DisplayPresent;
  static const int kCoins[] = {469, 471, 468, 474, 473, 470, 472};
  for (int c : kCoins) eval_ObjektPreis2Credits(c, 100);
#endif
  if (main_SfxOn) {
    main_Opened.sfx = sfx_Startup() == 0;
    main_Opened.sb = sb_Init(10000000, 48, 2, 16, 44100) == 0;
    // Without the sample player both switches go off, so the music block below is skipped as well.
    // An sfx layer that did open keeps its own flag and is still closed later.
    if (!main_Opened.sb) {
      main_SfxOn = 0;
      main_MusicOn = 0;
    } else {
      main_Opened.d3snd = d3snd_Open(64);
      main_Opened.d3sndw = d3sndw_Open(48);
      char sfx[MAIN_PATH + 8];
      snprintf(sfx, sizeof(sfx), "%ssfx\\", main_GamePath);
      // The directory has to be set before the first bank is loaded, because the banks are named
      // without a path.
      sb_SetDirectory(sfx);
      sb_LoadSampleBank("system.sbf", 0);
      char list[MAIN_PATH + 32];
      snprintf(list, sizeof(list), "%s/include_sfx.ini", main_ProgramDirNoSep);
      // A missing list shows a warning box and loads nothing; the result is not used, so the start
      // goes on.
      main_PreloadSound(list);
    }
  }
  if (main_MusicOn) {
    main_Opened.music = music_Open(2, 16, 44100) == 0;
    char msx[MAIN_PATH + 8];
    snprintf(msx, sizeof(msx), "%smsx\\", main_GamePath);
    music_SetDirectory(msx);
  }
  // The director speaks the settings' language and favours towards this
  // machine's player.
  snd_SetLanguage(main_Language);
  // These small functions read main_CurPlayer at each call, so a later change of player is seen
  // without connecting them again.
  snd_Svc.current_player = [] { return main_CurPlayer; };
  he_Svc.current_player = [] { return main_CurPlayer; };
  he_Svc.game_mode = [] { return GameModeFlags; };
  snprintf(he_GamePath, sizeof he_GamePath, "%s", main_GamePath);
  he_AutoTest = [] { return main_AutoTest; };
  main_ConnectBoxServices();
  main_ConnectWorldSetup();
  menu_ApplySoundOptions();
  main_Opened.fps = sv_OpenFpsCounter();
  init_ResetUniverses();
  main_Opened.chars = ch_Open();
  main_Opened.d3t = d3t_Init();
  ai_UseAiIni = main_UseAiIni;
  main_Opened.ai = ai_Init();
  cmb_InitTuning();
  if (form >= 0) d2_CloseForm(form);
  d2_FadeInfo* fade = d2_OpenFade(0, 0, main_ScreenWidth, main_ScreenHeight, "BLACK", 90, D2_FADE_DARKEN);
  if (fade) {
    while (!(fade->flags & D2_FADE_DONE) && !main_QuitProgram) MASTER(nullptr, 0x24087);
    d2_KillFade(fade);
  }
  memset(&main_StartRecord, 0, sizeof(main_StartRecord));
  main_GameServices = 1;
  main_Opened.game = 1;
  main_Opened.evt = evt_Open();
  ecmd_ImportBase();
  ecmd_ImportObjects();
  ecmd_ImportCharacter();
  ecmd_ImportSound();
  evt_InstallObjectHook();
  d3_AnimStreamBudget(0x400000);
  menu_ApplyGameOptions();
  sv_PumpMessages();
  return 1;
}

// Closes the game services that main_OpenGame recorded, sound users before the sound layers
// beneath them.
void main_CloseGame() {
  // cm and fps are set before game, so an exit through the error handler halfway through
  // main_OpenGame still gets its services closed.
  if (!main_Opened.game && !main_Opened.cm && !main_Opened.fps) return;
  trace("main_CloseGame");
  if (main_Opened.game) {
    menu_WriteOptionsIni();
    // The preloaded banks go back while the sample player is still open; sb_Close follows below.
    main_UnloadSound();
  }
  if (main_Opened.evt) { evt_Close(); trace("evt_Close"); }
  if (main_Opened.fps) { sv_CloseFpsCounter(); trace("sv_CloseFpsCounter"); }
  if (main_Opened.sb) { sb_Close(); trace("sb_Close"); }
  if (main_Opened.d3snd) { d3snd_Close(); trace("d3snd_Close"); }
  if (main_Opened.music) { music_Close(); trace("music_Close"); }
  if (main_Opened.sfx) { sfx_Shutdown(); trace("sfx_Shutdown"); }
  if (main_Opened.d3sndw) { d3sndw_Close(); trace("d3sndw_Close"); }
  if (main_Opened.game) {
    txt_CloseText();
#ifdef ORVEK_HAVE_GAME_MODEL
    gm_FreeTables();
#endif
  }
  if (main_Opened.chars) { ch_Close(); trace("ch_Close"); }
  if (main_Opened.cm) { cm_Reset(); trace("cm_Reset"); }
  main_Opened.game = main_Opened.evt = main_Opened.fps = main_Opened.sb = main_Opened.d3snd = main_Opened.music = 0;
  main_Opened.sfx = main_Opened.d3sndw = main_Opened.chars = main_Opened.cm = main_Opened.ai = 0;
}

void main_CloseGfx() {
  // Cleared before anything is closed, so that a focus change arriving meanwhile cannot reach
  // devices that are going away.
  main_GameServices = 0;
  sv_SkipDraw = 1;
  if (!main_Opened.gfx) return;
  trace("main_CloseGfx");
  if (main_Opened.cursor) { d2_CloseCursor(); trace("d2_CloseCursor"); }
  if (main_Opened.d2) { menu_WriteOptionsIni(); d2_Close(); trace("d2_Close"); }
  if (main_Opened.d3) d3_SelectUniverse(0);
  // The hook calls d3_LoadScene and must not outlive the 3D engine; main_OpenInterfaceLayer sets
  // it again.
  main_LoadSceneFile = nullptr;
  if (main_Opened.d3t) { d3t_Shutdown(); trace("d3t_Shutdown"); }
  if (main_Opened.d3) { d3_Shutdown(); trace("d3_Shutdown"); }
  if (main_Opened.display) { main_DisplayClose(); trace("dd_Shutdown"); }
  if (main_Opened.input) { di_Shutdown(); trace("di_Shutdown"); }
  main_Opened.cursor = main_Opened.d2 = main_Opened.d3t = main_Opened.d3 = main_Opened.display = main_Opened.input = main_Opened.gfx = 0;
}

// Closes and opens the graphics while the game services stay up. main_CloseGfx clears both
// main_GameServices and the effects flag, so they are read first and put back after a successful
// reopening.
int main_ReopenGraphics() {
  int services = main_GameServices;
  int effects = main_Opened.d3t;
  main_CloseGfx();
  sv_PumpMessages();
  if (!main_OpenGfx(main_Windowed)) {
    // The fresh mark keeps an unrelated last message out of the reason. If main_OpenGfx has
    // already noted a cause, that one stays.
    main_StepBegins();
    main_NoteStop("main_ReopenGraphics(): the graphics");
    return 0;
  }
  // The game services stayed open: their effect buffers belong to the new
  // device, and the window procedure handles the devices again.
  if (effects) main_Opened.d3t = d3t_Init();
  main_GameServices = (uint8_t)services;
  // The request is dropped only once the graphics are open again.
  main_ReopenGfx = 0;
  sv_PumpMessages();
  return 1;
}

// The error handler closes after the other services it was opened before, so they can still report
// while closing.
void main_CloseBaseServices() {
  if (main_Opened.tb) { tb_Close(); trace("tb_Close"); }
  if (main_Opened.vfs) { vfs_Close(1); trace("vfs_Close"); }
  if (main_Opened.tr) { tr_shutdown(); trace("tr_shutdown"); }
  if (main_Opened.mem) { m_Close(); trace("m_Close"); }
  if (main_Opened.err) { err_Close(); trace("err_Close"); }
  if (main_Opened.base) { mov_Close(); trace("mov_Close"); }
  main_Opened.base = main_Opened.tb = main_Opened.vfs = main_Opened.tr = main_Opened.mem = main_Opened.err = 0;
}

void main_DestroyWindow() {
  if (!main_Opened.window) return;
  // Detached first, so that destroying the window does not reach main_WndProc, which answers
  // PW_MSG_DESTROY by posting a quit.
  pw_SetWndProc(nullptr);
  pw_DestroyWindow();
  pw_Shutdown();
  main_Window = nullptr;
  main_Opened.window = 0;
  trace("main_DestroyWindow");
}

// Closes everything from any state of the start. The trace begins anew on each run and so
// describes the latest one.
void main_CloseEngine() {
  static int running;
  if (running) return;  // the error handler's exit function may land here again
  running = 1;
  main_CloseTraceCount = 0;
  main_CloseGame();
  // The text definition loads before the graphics start; when they fail the
  // game never opened, and its close left the texts in memory.
  txt_CloseText();
  main_CloseGfx();
  main_CloseBaseServices();
  main_DestroyWindow();
  if (pw_ScreenSaverInhibited()) pw_InhibitScreenSaver(0);
  running = 0;
}

// Gives both the text and its number. A null label, an unknown label and a label whose text is
// null all answer -1 with *text set to null; text itself must point to a variable.
int main_LookupTextLabel(const char* label, const char** text) {
  int id = label ? txt_GetLabelIndex(label) : -1;
  *text = id >= 0 ? txt_Texts[id] : nullptr;
  return *text ? id : -1;
}

void main_ConnectBoxServices() {
  // Boxes open and count down only while the town phase runs (2 while the
  // boxes of a loaded game are rebuilt, which opens them silently).
  he_Svc.town_phase = [] { return lc_TownPhase; };
#ifdef ORVEK_HAVE_GAME_MODEL
  he_BoxSvc.shown_building = []() -> int32_t {
    // The entered building comes first, then the building of the current object; -1 means neither
    // is shown.
    if (sv_CurGebaeude >= 0) return sv_CurGebaeude;
    return lc_CurObjektGebaeude ? lc_CurObjektGebaeude->GebID : -1;
  };
  he_BoxSvc.shown_room = []() -> int32_t { return sv_CurRaum; };
  he_BoxSvc.enter_building = [](int32_t geb, int32_t room, const char* contact) -> int {
    GebaeudeInst* g = gm_GetGebaeudeById(geb);
    // An id without a building answers 0, and a null contact is passed on as an empty string.
    return g ? sv_EnterGebaeude(g, room, contact ? contact : "") : 0;
  };
#endif
  he_BoxSvc.modal_box = [](const char* text, int flags) { return sv_MessageBox(reinterpret_cast<intptr_t>(text), flags); };
  he_BoxSvc.new_message_sound = [] {
    // With the sound closed or interface.sbf not loaded, the message simply arrives silently.
    if (!sb_IsOpen()) return;
    if (sb_Bank* bank = sb_FindSampleBank("interface.sbf")) sb_PlaySample(bank, "NeueMessage_s_01", 1, 63, 127, 0, 0);
  };
}

// The format order outweighs the list order: if mode 0 is A1R5G5B5 and mode 1 is R5G6B5, both of
// the screen's size, the answer is 1. Failing these formats, the first mode of the right size is
// taken, and -1 means that no mode has that size.
int main_ChooseDisplayMode(int count, const main_DisplayMode* modes) {
  static const int kFormats[] = {MAIN_FMT_R5G6B5, MAIN_FMT_X1R5G5B5, MAIN_FMT_A1R5G5B5, MAIN_FMT_A4R4G4B4};
  auto fits = [&](int i) { return modes[i].width == main_ScreenWidth && modes[i].height == main_ScreenHeight; };
  for (int f : kFormats)
    for (int i = 0; i < count; i++)
      if (fits(i) && modes[i].format == f) return i;
  for (int i = 0; i < count; i++)
    if (fits(i)) return i;
  return -1;
}

// Takes the devices back when the program regains the focus. A lost display is waited for and
// rebuilt before the clock runs again.
static void activate() {
  if (!main_Inactive) return;
  if (main_GameServices) {
    int r = main_DisplayTest();
    if (r != MAIN_DEV_OK && r != MAIN_DEV_FAIL) {
      // Waits in quarter-second pauses while the device is lost. A device that already asks for a
      // reset skips the loop; one that answers OK or FAIL ends it without a rebuild.
      while (r != MAIN_DEV_NOTRESET && r != MAIN_DEV_OK && r != MAIN_DEV_FAIL) {
        os_Sleep(250);
        r = main_DisplayTest();
      }
      if (r == MAIN_DEV_NOTRESET) {
        // Everything that lives in the device's default pool goes before
        // the reset and is made again after it.
        d3t_Shutdown();
        d2_ReleaseScreenSurface();
        gfx_ReleaseRenderToSurface();
        shp_ReleaseVertexBuffer();
        d3_HandleDeviceLost();
        // The restoring calls run in the exact reverse of the releasing ones: vertex buffer,
        // render surface, screen surface, effects.
        shp_RestoreVertexBuffer();
        gfx_CreateRenderToSurface();
        d2_RestoreScreenSurface();
        d3t_Init();
      }
    }
    tb_Paused = 0;
    if (main_SfxOn) sfx_ReacquireAllDigOutputs(PW_MSG_USER);
    di_AcquireMouse(1);
    di_AcquireKeyboard(1);
  }
  main_Inactive = 0;
}

// The counterpart of activate: it gives up mouse, keyboard and sound outputs and stops the clock,
// so no game time passes in the background. The check on main_Inactive makes a repeated message
// harmless.
static void deactivate() {
  if (main_Inactive) return;
  main_Inactive = 1;
  if (main_GameServices) {
    di_AcquireMouse(0);
    di_AcquireKeyboard(0);
    if (main_SfxOn) sfx_ReleaseAllDigOutputs();
    tb_Paused = 1;
  }
  pw_Lower();
}

intptr_t main_WndProc(int msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case PW_MSG_DESTROY:
    // Closing only posts a quit; the window itself stays until main_DestroyWindow, after the
    // services that use it are closed.
    case PW_MSG_CLOSE: pw_PostQuit(); return 0;
    case PW_MSG_PAINT: return 0;
    case PW_MSG_ERASEBKGND: return 1;
    case PW_MSG_ACTIVATEAPP:
      if (wparam) activate();
      else deactivate();
      return 0;
    case PW_MSG_MOUSEWHEEL: return 1;
    case PW_MSG_POWER:
      if (wparam == 0) return 0x424D5144;  // refuse a suspend while the program runs
      return 0;
    case PW_MSG_USER:
      // wparam carries the one output to take back, and the message number handed on is the one
      // handled here.
      if (main_SfxOn) sfx_ReacquireDigOutput((sfx_DigOutput*)wparam, PW_MSG_USER);
      return 0;
    default: return pw_DefWindowProc(msg, wparam, lparam);
  }
}
