// The session: start by the game mode, the round loop, set-up and clean-up,
// the game clock, the movies and the autosave.
#include "main_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cm.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "he_score.h"
#include "di.h"
#include "lc_dialogs.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "mov.h"
#include "nt.h"
#include "os.h"
#include "snd.h"
#include "sv_master.h"
#include "tb.h"
#include "vfs.h"

int main_Round = 1;
int main_TurnCount;
int main_Difficulty;
uint8_t main_PlayerCount = 1;
int main_AutoSave = 1;
void* main_ServerLibrary;
float main_ClockFactor = 0.25f;
char main_NetSaveName[64];
ServerStartRecord main_ServerStart;
char main_SessionError[256];
char main_LoadPath[260] = "Gamedata\\Saves\\Quicksave.SAV";
static int s_loading_open;
static int s_layer_started;   // the command layer runs: the clean-up has work

// Texts of the session's boxes.
enum {
  TXT_NO_SERVER = 6337, TXT_NO_CONNECTION = 6338, TXT_LOAD_FAILED = 6362,
  TXT_PLAYER_LEFT_UNKNOWN = 14467, TXT_PLAYER_LEFT = 14468,
};
enum { KIND_LOCAL = 6, KIND_REMOTE = 7 };
enum { HE_TUTORIAL_MAIN = 135 };

// ------------------------------------------------------------ helpers

int main_NextLocalPlayer(int slot) {
  if (slot < 0) slot = 0;
  for (int i = slot; i < GM_PLAYERS; i++)
    if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].Kind == KIND_LOCAL) return i;
  return GM_NO_SLOT;
}

// Keeps the first failure for the program loop and the box: the step that
// failed, with its own report when it gave one since mark (the message count
// when it began). An older report belongs to something else (a figure the
// town could do without) and is not the reason.
void main_SessionStepFailed(const char* who, const char* what, unsigned mark) {
  if (!main_SessionError[0]) {
    const char* last = err_LastMessage();
    if (err_MessageCount() != mark && last && *last)
      snprintf(main_SessionError, sizeof main_SessionError, "%s: %s failed: %s", who, what, last);
    else
      snprintf(main_SessionError, sizeof main_SessionError, "%s: %s failed", who, what);
  }
  err_Messagef("%s: %s failed; back to the menu", who, what);
  main_EndSession = 1;
}

static void step_failed(const char* what, unsigned mark) { main_SessionStepFailed("main_RunGame()", what, mark); }

// Runs one step; a failure is kept with the step's name.
template <typename F>
static int step(const char* what, F f) {
  unsigned mark = err_MessageCount();
  if (f()) return 1;
  step_failed(what, mark);
  return 0;
}

// Runs the network step until the request is answered. A refused request
// counts as failed; the wait also ends when the connection is gone, the
// program quits or the step cannot run.
static int wait_request(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING) {
    if (main_QuitProgram || nt_Failed) return CM_FAILED;
    if (main_Steps.network_step() < 0) return CM_FAILED;
  }
  return cm_GetRequestState(slot);
}

static int post_set_time(const GameTime& t, int wait) {
  uint8_t body[sizeof(GameTime)];
  memcpy(body, &t, sizeof body);
  int slot = cm_RequestSysMessage(3, body, sizeof body);
  return wait ? wait_request(slot) == CM_DONE : slot >= 0;
}

static int network_game() { return (GameModeFlags & MAIN_MODE_NETWORK) != 0; }

// ------------------------------------------------------------ set-up

void main_LoadSampleBanks() {
  const main_SessionSteps& S = main_Steps;
  step("the actions' set-up", [&] { return S.open_actions(); });
  main_Round = 1;
  gm_Now.round = 2;
  main_EndSession = 0;
  main_RunAgain = 0;
  main_SessionError[0] = 0;
  cm_GameSpeedLevel = 2;
  cm_GameSpeed = cm_GameSpeedValues[2];
  tb_OpenFunction(main_UpdateSpielzeit, 71);
  tb_PauseFunction(main_UpdateSpielzeit, 1);
  step("the town simulation's reset", [&] { return S.reset_simulation(); });
  step("the scene's set-up", [&] { return S.open_scene(); });
  step("the session's sample banks", [&] { return S.load_session_banks(); });
  snd_Reset();
  // The director speaks for the player whose turn it is.
  snd_Svc.current_player = [] { return main_CurPlayer >= 0 && main_CurPlayer < GM_PLAYERS ? main_CurPlayer : -1; };
  step("the interface's set-up", [&] { return S.open_interface(); });
  step("the locations' set-up", [&] { return S.open_locations(); });
  step("the cutscene types", [&] { return S.open_cutscenes(); });
}

void main_CloseSpiel() {
  sv_SkipDraw = 1;
  tb_CloseFunction(main_UpdateSpielzeit);
  snd_FlushQueue();
  snd_FreeCommentBanks();
  main_Steps.close_game();
  cm_Reset();
  nt_Disconnect();
  nt_CloseBroadcast();
}

// ------------------------------------------------------------ game clock

void main_UpdateSpielzeit() {
  int tutorial = (GameModeFlags & MAIN_MODE_TUTORIAL) != 0;
  if (!tutorial && (cm_ClockTarget.hour >= 23 || gm_Now.hour >= 23)) return;
  int base = 100;
  if (main_Hotkeys) {
    if (di_KeyHeld[42]) base = 1500;        // Left Shift
    else if (di_KeyHeld[29]) base = 500;    // Left Ctrl
  }
  int seconds = (int)((cm_GameSpeed * 0.00625 + 0.5) * base);
  gm_AddTime(&cm_ClockTarget, seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

// ------------------------------------------------------------ movies

static void movie_path(const char* name, char* out, size_t size) {
  snprintf(out, size, "%s%s", main_MoviePath, name);
}

static void play_movie(const char* name, int flags) {
  char path[MAIN_PATH + 32];
  movie_path(name, path, sizeof path);
  int id = mov_Open(path, main_Window, nullptr, 0, 0, main_ScreenWidth, main_ScreenHeight, flags);
  if (id < 0) return;  // a missing movie is no reason to stop
  os_Sleep(200);
  mov_Play(id);
  mov_Close(id);
}

void main_PlayIntro() {
  os_Sleep(400);
  static const char* const kMovies[] = {"trubek.mpg", "kelpo.mpg", "intro.mpg"};
  for (const char* m : kMovies) {
    os_Sleep(100);
    play_movie(m, 0);
    os_Sleep(400);
    sv_PumpMessages();
  }
}

void main_PlayOutro() {
  snd_FadeMusic(0.0f, 1000);
  for (int i = 0; i < 200 && sv_MasterDepth >= 0; i++)
    if (!MASTER(nullptr, sv_MasterFlags)) break;
  int ambience = snd_AmbienceOn;
  snd_AmbienceOn = 0;
  sv_PumpMessages();
  os_Sleep(500);
  play_movie("outro.mpg", 138);
  sv_PumpMessages();
  snd_FadeMusic(1.0f, 1000);
  snd_AmbienceOn = ambience;
}

// ------------------------------------------------------------ autosave

int main_CopyFile(const char* from, const char* to) {
  t_vfs_file* in = vfs_Tfopen(from, "rbn", vfs_root);
  if (!in) return 0;
  char tmp[MAIN_PATH + 64];
  snprintf(tmp, sizeof tmp, "%s.part", to);
  t_vfs_file* out = vfs_Tfopen(tmp, "wbn", vfs_root);
  if (!out) {
    vfs_fclose(in);
    err_Messagef("main_CopyFile(): cannot write %s", tmp);
    return 0;
  }
  // Block by block through one buffer, so a large file never needs one
  // large allocation.
  enum { BLOCK = 65536 };
  char* buf = static_cast<char*>(m_alloc_debug(BLOCK, "tmp"));
  int ok = buf != nullptr;
  int n;
  while (ok && (n = vfs_fread(buf, 1, BLOCK, in)) > 0)
    if (vfs_fwrite(buf, 1, n, out) != n) ok = 0;
  if (ok && n < 0) ok = 0;
  if (buf) m_free(buf);
  vfs_fclose(in);
  vfs_fclose(out);
  // The copy replaces the target only when it is whole; a new target is
  // entered in the tree first so that later opens find it.
  char real_tmp[MAIN_PATH * 2], real_to[MAIN_PATH * 2];
  int have_tmp = vfs_GetPath(tmp, vfs_root, nullptr, real_tmp, sizeof real_tmp) != nullptr;
  if (ok && !vfs_FileExists(to)) {
    t_vfs_file* e = vfs_Tfopen(to, "wbn", vfs_root);
    if (e) vfs_fclose(e);
  }
  if (ok) ok = have_tmp && vfs_GetPath(to, vfs_root, nullptr, real_to, sizeof real_to) &&
               os_RenameFile(real_tmp, real_to);
  if (!ok) {
    if (have_tmp) os_RemoveFile(real_tmp);
    err_Messagef("main_CopyFile(): %s could not be copied to %s", from, to);
  }
  return ok;
}

int main_WriteAutoSave() {
  // Below the data root, which is the file system's root.
  const char* sav = "gamedata\\saves\\autosave.sav";
  const char* bak = "gamedata\\saves\\autosave.bak";
  char thumb[MAIN_PATH + 64];
  // A previous autosave that cannot be kept is not written over.
  if (vfs_FileExists(sav) && !main_CopyFile(sav, bak)) return 0;
  snprintf(thumb, sizeof thumb, "gamedata/cities/%s/standard.scr", main_Stadt);
  main_Steps.load_thumbnail(thumb);
  return main_Steps.save_game("Gamedata\\Saves\\Autosave.SAV", "Autosave", 1);
}

static void autosave() {
  if (GameModeFlags & (MAIN_MODE_LOAD | MAIN_MODE_NET_SAVED | MAIN_MODE_TUTORIAL)) return;
  if (!main_AutoSave || main_EndSession) return;
  if (network_game()) {
    if (!(GameModeFlags & MAIN_MODE_HOST)) return;
    uint8_t body[4 + 9] = {};
    memcpy(body + 4, "AUTOSAVE", 8);
    wait_request(cm_RequestSysMessage(15, body, sizeof body));
    return;
  }
  if (!main_WriteAutoSave()) err_Message("main_RunGame(): the autosave was not written");
}

// ------------------------------------------------------------ the day

// The rest of the day in clock commands of 30 game minutes up to 23:00,
// each awaited; the time reached.
static GameTime play_out_day() {
  GameTime t = gm_Now;
  while (t.hour < 23 && !main_QuitProgram) {
    gm_AddTime(&t, 0, 30, 0);
    if (wait_request(cm_RequestSetTime(&t)) == CM_FAILED && gm_CompareTime(&gm_Now, &t) < 0) break;
  }
  return t;
}

// ------------------------------------------------------------ session start

static int start_server() {
  main_ResumeRecord resume{};
  main_ResumeRecord* rp = nullptr;
  if (GameModeFlags & MAIN_MODE_NET_SAVED) {
    // The host reads its saved game first, so its server continues the id
    // counters and the clock of the save.
    if (!main_Steps.read_resume(main_NetSaveName, &resume)) return 0;
    rp = &resume;
  }
  return main_Steps.start_server(&main_ServerStart, rp);
}

// The game model reads the session's settings from its own options: the
// developer switches, the tutorial bit and the difficulty. A savegame may
// replace the difficulty while it loads; the session then follows it.
static void model_options() {
  gm_Opt.god_mode = main_GodMode;
  gm_Opt.static_prices = main_StaticPrices;
  gm_Opt.tutorial = (GameModeFlags & MAIN_MODE_TUTORIAL) != 0;
  gm_Opt.difficulty = main_Difficulty;
  // The score broadcast tells the local network who leads: only when asked.
  he_ScoreBroadcast = os_GetProfileInt("Game", "score_broadcast", 0, main_SettingsPath) != 0;
}

// Builds the world by the mode; 0 when the session cannot go on.
static int build_world() {
  const main_SessionSteps& S = main_Steps;
  uint32_t mode = GameModeFlags;
  model_options();
  // The scroll rows the production dialogs remember are keyed by building
  // ids, which the new world gives anew.
  lc_ForgetWerkScrollRows();
  char path[MAIN_PATH + 96];
  if ((mode & MAIN_MODE_NEW) && (mode & MAIN_MODE_NETWORK)) {
    snprintf(path, sizeof path, "gamedata/cities/%s/%s.net", main_Stadt, main_Stadt);
    unsigned mark = err_MessageCount();
    if (nt_Socket < 0 || !S.receive_network_world(path)) {
      S.message_box(TXT_NO_CONNECTION);
      step_failed("the network world", mark);
      return 0;
    }
    main_Difficulty = 2;
    model_options();
  } else if (mode & MAIN_MODE_NEW) {
    snprintf(path, sizeof path, "gamedata/cities/%s/%s.cty", main_Stadt, main_Stadt);
    // A city that cannot be read ends this session, not the program.
    unsigned mark = err_MessageCount();
    if (!S.load_game(path, 2)) {
      step_failed("the city world file", mark);
      S.message_box(reinterpret_cast<intptr_t>(main_SessionError));
      return 0;
    }
    // The city file carries a difficulty of its own: the chosen one counts.
    model_options();
    if (!step("the player's family", [&] { return S.create_family(); })) return 0;
    if (!step("the city's population", [&] { return S.populate_city(); })) return 0;
    S.loading_progress(100);
    S.loading_progress(100);
    if (main_DebugAi && !step("the debug workshops", [&] { return S.debug_workshops(); })) return 0;
  } else if (mode & MAIN_MODE_NET_SAVED) {
    main_Difficulty = 2;
    model_options();
    unsigned mark = err_MessageCount();
    if (nt_Socket < 0 || !S.load_network_save(main_NetSaveName)) {
      S.message_box(TXT_NO_CONNECTION);
      step_failed("the saved network game", mark);
      return 0;
    }
  } else if (mode & MAIN_MODE_LOAD) {
    main_Difficulty = S.options_difficulty();
    model_options();
    unsigned mark = err_MessageCount();
    if (!S.load_game(main_LoadPath, 1)) {
      sv_MasterFlags = 0x46086;
      step_failed("the savegame", mark);
      S.message_box(TXT_LOAD_FAILED);
      return 0;
    }
    main_Difficulty = gm_Opt.difficulty;
    S.season_daytimes(&gm_Now);
  }
  return 1;
}

static void start_money() {
  int town = gm_CurrentTown;
  int32_t amount = main_MoMoney ? 75000 : (5 - main_Difficulty) * 250;
  for (int i = 0; i < GM_PLAYERS; i++) {
    const PlayerRecord& p = gm_Players[i];
    if (p.Slot == GM_NO_SLOT || !p.Alive || (p.Kind != KIND_LOCAL && p.Kind != KIND_REMOTE)) continue;
    cm_RequestMoveWare(p.PlayerID, -1, town, gm_ToTownCurrency(amount, town));
  }
}

static int session_start(int resume) {
  const main_SessionSteps& S = main_Steps;
  uint32_t mode = GameModeFlags;
  main_SessionError[0] = 0;
  if ((mode & MAIN_MODE_NEW) && !resume && !step("the office seats", [&] { return S.init_offices(); })) {
    return 0;
  }
  if (mode & MAIN_MODE_NETWORK) {
    S.set_chronicle_mode(0);
    if (mode & MAIN_MODE_HOST) {
      unsigned mark = err_MessageCount();
      if (!start_server()) {
        sv_MasterFlags = 0x66087;
        step_failed("the server library", mark);
        S.message_box(TXT_NO_SERVER);
        main_RunAgain = 0;
        return 0;
      }
      S.sleep_ms(5000);
      S.open_broadcast(12345);
    }
    S.connect(main_Host, main_Port);
  } else {
    S.connect(nullptr, 0);
  }
  S.cm_init();
  s_layer_started = 1;
  sv_SkipDraw = 1;
  s_loading_open = S.show_loading();
  S.loading_progress(5);
  S.pump();
  S.loading_progress(5);
  main_LoadSampleBanks();
  if (main_EndSession) return 0;
  if ((mode & MAIN_MODE_NEW) && main_ManualInit && !step("the player's family", [&] { return S.create_family(); })) {
    return 0;
  }
  S.loading_progress(10);
  if (!build_world()) return 0;
  if (!step("the building universe", [&] { return S.prepare_geb_universe(); })) return 0;
  if ((mode & MAIN_MODE_NEW) && !(mode & MAIN_MODE_NETWORK)) {
    GameTime t = gm_Now;
    t.round = 0;
    gm_SetTimeOfDay(&t, 6, 0, 0);
    if (!step("the start time", [&] { return post_set_time(t, 1); })) return 0;
    start_money();
  }
  if ((mode & MAIN_MODE_NEW) && !step("the town chronicle", [&] { return S.load_chronicle(); })) return 0;
  S.pump();
  if (!step("the town map", [&] { return S.load_map(); })) return 0;
  S.pump();
  S.end_loading();
  s_loading_open = 0;
  sv_SkipDraw = 0;
  if (!step("the HUD", [&] { return S.create_hud(); })) return 0;
  S.select_universe(0);
  if ((mode & MAIN_MODE_NEW) && !(mode & MAIN_MODE_NET_SAVED) && !step("the town scene", [&] { return S.prepare_town_scene(); }))
    return 0;
  S.apply_options();
  if (mode & MAIN_MODE_LOAD) {
    S.day_weather();
    if (!step("the saved place", [&] { return S.enter_saved_place(); })) return 0;
  }
  if (!main_EndSession) main_CurPlayer = main_NextLocalPlayer(main_CurPlayer);
  // The tutorial answers 0 when it started; a refused start (no chapter,
  // a step that could not be built) leaves a plain game without it.
  if ((mode & MAIN_MODE_TUTORIAL) && S.start_tutorial() == 0) {
    const PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
    HandlungRequest req{};
    req.Typ = HE_TUTORIAL_MAIN;
    req.Owner = p ? p->PlayerID : -1;
    req.Target = -1;
    req.Flags = 9;
    req.Start = gm_Now;
    cm_RequestCreateHE(&req);
  }
  return !main_EndSession;
}

// ------------------------------------------------------------ round loop

static int first_round_of_load() { return (GameModeFlags & (MAIN_MODE_LOAD | MAIN_MODE_NET_SAVED)) != 0; }

static void local_turn() {
  const main_SessionSteps& S = main_Steps;
  uint32_t mode = GameModeFlags;
  // The last day's end was taken by the last town phase. The new day can
  // start once this machine's barrier is out, and with short days it can
  // end (its round-over arriving) while the round's own work still waits
  // on the network: cleared later, that end would be lost and the town
  // phase would wait for it for ever.
  cm_RoundOver = 0;
  if (!(mode & (MAIN_MODE_LOAD | MAIN_MODE_NETWORK | MAIN_MODE_NET_SAVED))) {
    GameTime t = gm_Now;
    gm_SetTimeOfDay(&t, 6, 0, 0);
    post_set_time(t, 1);
  }
  if (first_round_of_load()) {
    S.update_town_camera();
    S.restore_panels();
    if (network_game()) {
      cm_RequestSysMessage(1, nullptr, 0);
      S.network_sync(MF_SET_TOWN);
    }
  } else {
    main_RundenInfo();
  }
  if (main_EndSession) return;
  if (!(mode & MAIN_MODE_LOAD)) {
    cm_BeginBatch();
    int local = !network_game() || S.round_master();
    unsigned mark = err_MessageCount();
    int ok = S.spawn_round_actions(local);
    cm_EndBatch();
    if (!ok) { step_failed("the round's standing actions", mark); return; }
    while (!cm_CheckBatch() && !main_QuitProgram && !nt_Failed)
      if (S.network_step() < 0) break;
  }
  autosave();
  if (!step("the event bar", [&] { return S.event_bar_show(main_CurPlayer); })) return;
  sv_RoundEndRequest = 0;
  if (!step("the town phase", [&] { return S.town_phase(); })) return;
  if (main_EndSession) return;
  tb_PauseFunction(main_UpdateSpielzeit, 1);
  if (network_game()) play_out_day();
  main_RundenEnde();
  if (!main_EndSession && !main_RunAgain)
    GameModeFlags &= ~(uint32_t)(MAIN_MODE_LOAD | MAIN_MODE_NET_SAVED);
  main_TurnCount++;
}

static void end_of_round() {
  const main_SessionSteps& S = main_Steps;
  int single = !S.network_game();
  if (single) {
    tb_PauseFunction(main_UpdateSpielzeit, 1);
    GameTime t = play_out_day();
    gm_AddTime(&t, 24, 0, 0);
    gm_SetTimeOfDay(&t, 6, 0, 0);
    cm_RequestSetTime(&t);
    tb_PauseFunction(main_UpdateSpielzeit, 0);
  }
  if (single || S.round_master()) {
    unsigned mark = err_MessageCount();
    int due = S.council_session_due();
    if (due < 0) { step_failed("the council agenda", mark); return; }
    if (due) {
      CutsceneEntry e{};
      e.type = 1;
      const PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
      e.master = me ? me->PlayerID : -1;
      e.target = -1;
      memcpy(e.start, &gm_Now, sizeof e.start);
      e.flags = 97;
      for (int i = 0; i < GM_PLAYERS && e.count < 16; i++) {
        const PlayerRecord& p = gm_Players[i];
        if (p.Slot != GM_NO_SLOT && (p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE))
          e.participants[e.count++] = p.PlayerID;
      }
      wait_request(cm_RequestAllocCutscene(&e));
    } else if (!step("the office holders", [&] { return S.validate_offices(); })) {
      return;
    }
  }
  if (S.network_game()) S.network_sync(MF_SET_MENU);
  main_RundenWechsel();
}

static void round_loop() {
  const main_SessionSteps& S = main_Steps;
  while (S.master(MF_SET_ROUND_LOOP) && main_Round < MAIN_MAX_ROUNDS) {
    main_TurnCount = 0;
    if (first_round_of_load()) {
      for (int i = 0; i < main_CurPlayer && i < GM_PLAYERS; i++)
        if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].Kind == KIND_LOCAL) main_TurnCount++;
    } else {
      main_CurPlayer = 0;
      main_RundenBeginn();
    }
    if (!main_EndSession) main_CurPlayer = main_NextLocalPlayer(main_CurPlayer);
    if (!main_EndSession && main_CurPlayer != GM_NO_SLOT) local_turn();
    if (!main_EndSession) end_of_round();
    main_Round++;
    if (main_EndSession) break;
  }
}

static sv_LoopFn loop_id() { return reinterpret_cast<sv_LoopFn>(main_RunGame); }

int main_RunGame(int resume) {
  const main_SessionSteps& S = main_Steps;
  main_ServerLibrary = nullptr;
  main_EndSession = 0;
  // A lost connection ends the session at the next check, from wherever the
  // loops stand.
  cm_OnNetworkFailure = [] {
    main_EndSession = 1;
    sv_UnwindTo(loop_id());
  };
  int started = session_start(resume);
  if (started) round_loop();
  if (started && network_game()) {
    const PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
    if (cm_LeftPlayerId == -1) S.message_box(TXT_PLAYER_LEFT_UNKNOWN);
    else if (!me || cm_LeftPlayerId != me->PlayerID) S.message_box(TXT_PLAYER_LEFT);
  }
  if (GameModeFlags & MAIN_MODE_TUTORIAL) S.stop_tutorial();
  // A session that failed before its command layer ran built nothing.
  if (s_layer_started) main_CloseSpiel();
  s_layer_started = 0;
  if (s_loading_open) S.end_loading();
  s_loading_open = 0;
  cm_OnNetworkFailure = nullptr;
  if (main_SessionError[0]) {
    err_Message(main_SessionError);
    main_RunAgain = 0;
    return 0;
  }
  return 1;
}
