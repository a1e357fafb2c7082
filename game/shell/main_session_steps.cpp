// The session's outside steps as the program wires them: each calls the
// owning module and turns its answer into done (1) or failed (0).
#include <cstdio>
#include <cstring>

#include "ft.h"
#include "amt_session.h"
#include "anm.h"
#include "ch_session.h"
#include "ch_walk.h"
#include "cm.h"
#include "cut.h"
#include "cut_round.h"
#include "d3.h"
#include "d3_weather.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "gm_relations.h"
#include "he.h"
#include "he_session.h"
#include "hst.h"
#include "lc.h"
#include "lc_session.h"
#include "ls.h"
#include "main.h"
#include "main_later.h"
#include "main_rounds.h"
#include "ob_landkarte.h"
#include "main_session.h"
#include "menu.h"
#include "nt.h"
#include "os.h"
#include "sb.h"
#include "gm_estate.h"
#include "sim.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_game.h"
#include "sv_master.h"
#include "sv_session.h"
#include "sv_weather.h"
#include "tb.h"

// A function without a result failed when it reported, while it ran, that
// it (or something it needs) is not built yet; other reports are its own
// business.
template <typename F>
static int quiet(F f) {
  unsigned before = err_MessageCount();
  f();
  return err_MessageCount() == before || !strstr(err_LastMessage(), "not built yet");
}

// ------------------------------------------------------------ server

static int start_server(const ServerStartRecord* rec, const main_ResumeRecord* resume) {
  void* lib = os_LoadLibrary(main_ServerPath);
  if (!lib) {
    err_Messagef("main_RunGame(): the server library %s cannot be loaded: %s", main_ServerPath,
                 os_LibraryError());
    return 0;
  }
  auto init = reinterpret_cast<main_ServerInitFn>(os_GetProcAddress(lib, "Init"));
  if (!init) {
    err_Messagef("main_RunGame(): the server library %s has no \"Init\"", main_ServerPath);
    os_FreeLibrary(lib);
    return 0;
  }
  if (resume) {
    // A server that cannot continue the saved ids would give them again.
    auto set = reinterpret_cast<main_ServerResumeFn>(os_GetProcAddress(lib, "SetResume"));
    if (!set || !set(resume)) {
      err_Messagef("main_RunGame(): the server library %s cannot continue a saved game", main_ServerPath);
      os_FreeLibrary(lib);
      return 0;
    }
  }
  if (!init(rec)) {
    err_Message("main_RunGame(): the server did not start");
    os_FreeLibrary(lib);
    return 0;
  }
  main_ServerLibrary = lib;  // stays loaded until the process ends
  return 1;
}

static int read_resume(const char* name, main_ResumeRecord* out) {
  char path[MAIN_PATH];
  snprintf(path, sizeof path, "Gamedata\\network\\%s.SAV", name);
  if (ls_LoadGame(path, 1) != 1) return 0;
  ls_ResumeValues rv;
  ls_GetResumeValues(&rv);
  memcpy(out->ids, rv.next_ids, sizeof out->ids);
  out->round = rv.time.round;
  out->second = rv.time.hour * 3600 + rv.time.minute * 60 + rv.time.second;
  return 1;
}

// ------------------------------------------------------------ set-up

static int open_actions() {
  // The registry answers 0 when every type is registered.
  if (he_Init() != 0) return 0;
  // The tutorial's action belongs to the interface, which the action
  // registry does not reach.
  he_RegisterType(HE_TUTORIAL_MAIN, he_AllocTutorialMain, he_RunTutorialMain);
  he_TickRundenBericht();
  gs_Init();
  he_EventBarCreate();
  return 1;
}
static int open_scene() { return anm_Init() && ch_ResetLocation(); }
static int open_interface() { return sv_ClearStatusTexts() && hk_Init(); }
static int open_locations() {
  lc_CurGebaeude = nullptr;
  lc_CurObjektGebaeude = nullptr;
  lc_CurRaum = nullptr;
  return quiet(init_ResetUniverses);
}

enum { SESSION_BANKS = 7 };
static sb_Bank* s_banks[SESSION_BANKS];
static int load_session_banks() {
  if (!main_SfxOn) return 1;
  static const char* const kBanks[SESSION_BANKS] = {
      "natur\\regen.sbf",          "natur\\wind.sbf",           "natur\\blitzunddonner.sbf",
      "objekte\\buecher.sbf",      "objekte\\TuerenUndRaeume.sbf", "objekte\\Transporter.sbf",
      "Lebewesen\\schritte.sbf"};
  // A missing bank only silences its sounds.
  for (int i = 0; i < SESSION_BANKS; i++) s_banks[i] = sb_LoadSampleBank(kBanks[i], i == 6);
  ch_StepSampleBank = s_banks[6];
  return 1;
}

static int close_game() {
  int ok = sv_ClearStatusTexts();
  evt_FreeScripts();
  ch_StepSampleBank = nullptr;
  for (sb_Bank*& b : s_banks)
    if (b) {
      sb_UnloadSampleBank(b);
      b = nullptr;
    }
  ok = hst_Reset() && ok;
  ok = auf_InitAuftraege() && ok;
  he_FreeAll();
  he_EventBarDestroy();
  ok = he_Done() && ok;
  ok = sv_FreeHud() && ok;
  ob_FreeLandkarteBitmap();
  gm_ResetPlayers();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  ok = ch_KillAll() && ok;
  // The day's rain and snow and the animals' table belong to the session's
  // scene: a new session makes its own.
  if (sv_Rain) d3t_DestroyRain(sv_Rain);
  sv_Rain = nullptr;
  if (sv_Snow) d3t_DestroySnow(sv_Snow);
  sv_Snow = nullptr;
  anm_Free();
  ok = init_FreeUniverses() && ok;
  // The sky and its layers went with the town's universe.
  sv_Sky = nullptr;
  for (d3_SkyLayer*& l : sv_SkyLayers) l = nullptr;
  return ok;
}

// ------------------------------------------------------------ world

static int populate_city() {
  return init_NeuesSpiel() && init_GebaeudeNamen() && init_SetMarktBestand();
}
static int prepare_town_scene() {
  return init_PrepareStadtScene() && init_RefreshSceneObjects() && hk_SetDefaults();
}
static int enter_saved_place() {
  // Pennants are decorations of the scene, not of the savegame.
  sv_RefreshAllWimpel();
  if (ls_Header.gebaeude == -1 || !gm_GetGebaeudeById(ls_Header.gebaeude)) return 1;
  if (!init_EnterSavedPlace(ls_Header.gebaeude, ls_Header.raum)) return 0;
  // Inside a building its workers' comments are heard.
  snd_LoadCommentBanks(gm_GetGebaeudeById(ls_Header.gebaeude));
  return 1;
}
static int options_difficulty() {
  int d = menu_GetDifficulty();
  return d < 0 ? 2 : d > 4 ? 4 : d;
}

// ------------------------------------------------------------ rounds

static int spawn_round_actions(int) {
  // Every machine holds its own player's working day: each moves only the
  // workers it simulates, so without one here they would stay at home. The
  // market supervisor is one per human player as well: the action lives on
  // its owner's machine alone and draws from that machine's own generator.
  if (!he_SpawnSimPersonal()) return 0;
  if (!he_SpawnMarktSupervisor()) return 0;
  return he_SpawnNachtwaechter();
}
static int town_phase() {
  if (main_RoundDriverOn()) return main_DriveRound();
  if (main_NetRoundDriverOn()) return main_DriveNetRound();
  return quiet(lc_HandleStadt);
}
static int save_game(const char* path, const char* description, int flags) {
  return ls_SaveGame(path, description, flags) == 1;
}
// The seed is drawn on this machine and sent, so every machine takes the same
// one; ORVEK_SEED fixes it for a repeatable headless run.
static int weather_seed(int round) {
  int32_t body[2] = {round, (int32_t)gm_ClockSeed()};
  int slot = cm_RequestSysMessage(0, body, sizeof body);
  if (slot < 0) return 0;
  while (cm_GetRequestState(slot) == CM_PENDING && !main_QuitProgram && !nt_Failed)
    if (main_Steps.network_step() < 0) break;
  return cm_GetRequestState(slot) == CM_DONE;
}
// With costs the test asks whether the person can pay the taxes his year
// owes; without them whether he is bankrupt as he stands.
static int bankrupt(int slot, int with_costs) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return -1;
  int64_t dues = 0;
  if (with_costs) {
    TaxRecord rec;
    if (sim_ComputeTaxes(slot, &rec, 0))
      for (int32_t a : rec.amount) dues += a > 0 ? a : 0;
  }
  int32_t amount = dues > INT32_MAX ? INT32_MIN + 1 : static_cast<int32_t>(-dues);
  return gm_CheckBankrott(p, amount) ? 1 : 0;
}
static int bankruptcy_cutscene(int slot) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 0;
  CutsceneEntry e{};
  e.type = 9;
  e.master = p->PlayerID;
  e.target = -1;
  e.flags = 96;
  e.count = 1;
  e.participants[0] = p->PlayerID;
  memcpy(e.start, &gm_Now, sizeof e.start);
  return cut_ExecCutscene(&e);
}
static int refresh_richest() {
  int slot;
  int32_t wealth;
  return sim_GetRichestPlayer(&slot, &wealth) >= 0;
}

static int catastrophes(int difficulty) {
  CatastropheSettings s;
  sim_GetCatastropheSettings(&s);
  // Settings that were never initialised (-1) are sent first; the first
  // decision follows a round later.
  if (s.enabled == -1)
    return sim_SendCatastropheInit(1, 1.0f, 0.5f, (float)(10 - (4 - difficulty) * 2.5)) >= 0;
  sim_UpdateCatastrophes();
  return 1;
}
static int scale_opinions() {
  for (int i = 0; i < GM_PLAYERS; i++) {
    const PlayerRecord& p = gm_Players[i];
    if (p.Slot == GM_NO_SLOT) continue;
    if (cm_RequestChangeOpinion(-1, p.PlayerID, 0, 3) < 0) return 0;
  }
  return 1;
}
static int decay_opinions() { return cm_RequestChangeOpinion(-1, -1, 0, 4) >= 0; }
static int ready_cutscenes() {
  if (!cut_ResetCutInfos()) return 0;
  return cut_RunReadyCutscenes(main_CurPlayer) >= 0;
}
static int age_reports() {
  he_TickRundenBericht();
  he_TickApEvents();
  return 1;
}
// In a network game the evaluating machine decides the round's market
// entries and sends them; every machine's own update read its stores
// wherever its round change fell among the commands still on their way.
static int round_master();
static int town_values() {
  if (nt_Socket < 0) {
    gm_UpdateAllTownValues();
    return 1;
  }
  return gm_SendAllTownPrices(round_master() != 0);
}
static int ai_year(int slot) {
  main_AiRunde(slot);
  return 1;
}
static int person_upkeep() {
  main_PersonenRunde();
  return 1;
}
static int network_game() { return nt_Socket >= 0; }
static int round_master() { return (cm_NetGameFlags & 8) != 0; }
static int master(uint32_t flags) { return MASTER(reinterpret_cast<sv_LoopFn>(main_RunGame), flags); }
static int message_box(intptr_t text) { return sv_MessageBox(text, 0) >= 0; }
static int show_loading() {
  main_ShowLoading();
  return main_LoadingForm >= 0;
}
static void loading_progress(int percent) { main_SetLoadingProgress(nullptr, percent); }

const main_SessionSteps main_DefaultSteps = {
    .init_offices = [] { amt_InitAemter(); return 1; },
    .set_chronicle_mode = [](int mode) -> int { hst_SetMode(mode); return 1; },
    .start_server = start_server,
    .connect = nt_Connect,
    .open_broadcast = [](int port) -> int { nt_OpenBroadcast(port); return nt_BroadcastSocket >= 0; },
    .sleep_ms = os_Sleep,
    .cm_init = cm_Init,
    .show_loading = show_loading,
    .loading_progress = loading_progress,
    .end_loading = main_EndLoading,
    .pump = sv_PumpMessages,
    .create_family = main_CreateSpieler,
    .receive_network_world = init_NetworkGame,
    .load_game = [](const char* path, int flags) -> int { return ls_LoadGame(path, flags) == 1; },
    .read_resume = read_resume,
    .populate_city = populate_city,
    .debug_workshops = init_DebugBetriebeFuerSpieler,
    .load_network_save = [](const char* name) -> int { return init_LoadNetworkSave(name) && main_DrivenNetLoaded(); },
    .options_difficulty = options_difficulty,
    .season_daytimes = sv_SetSeasonDayTimes,
    .prepare_geb_universe = init_PrepareGebaeudeUniverse,
    .load_chronicle = hst_LoadTown,
    .load_map = ob_LoadLandkarteBitmap,
    .create_hud = sv_CreateHud,
    .select_universe = [](int u) -> int { return d3_SelectUniverse(u) >= 0; },
    .prepare_town_scene = prepare_town_scene,
    .apply_options = []() -> int { return quiet(menu_ApplyGameOptions); },
    // A loaded game keeps the weather it saved: rebuild, draw nothing.
    .day_weather = []() -> int { return sv_InitDayWeather(gm_Now.round, 0) >= 0; },
    .enter_saved_place = enter_saved_place,
    .start_tutorial = FTStartTutorial,
    .stop_tutorial = FTStopTutorial,
    .message_box = message_box,
    .open_actions = open_actions,
    .open_scene = open_scene,
    .open_interface = open_interface,
    .open_locations = open_locations,
    .open_cutscenes = cut_InitTypes,
    .reset_simulation = [] { sim_Reset(); return 1; },
    .load_session_banks = load_session_banks,
    .close_game = close_game,
    .spawn_round_actions = spawn_round_actions,
    .event_bar_show = [](int slot) { he_EventBarShow(slot); return 1; },
    .town_phase = town_phase,
    .update_town_camera = init_UpdateStadtCamera,
    .restore_panels = []() -> int { return sv_ShowPanels() && sv_RestorePanels(); },
    .council_session_due = amt_CheckSessionAgenda,
    .validate_offices = amt_ValidateAemter,
    .load_thumbnail = menu_LoadThumbnail,
    .save_game = save_game,
    .register_ap_event = he_RegisterApEvent,
    .ap_delta = he_GetApDelta,
    .ap_money_delta = he_GetApGeldDelta,
    .age_ap_events = he_AgeNewApEvents,
    .round_info_screen = main_RoundInfoScreen,
    .round_end_screen = main_BalanceScreen,
    .random_events = [](int slot) -> int {
      const PlayerRecord* p = gm_GetPlayerBySlot(slot);
      // No event this round is as good as three.
      if (!p) return 0;
      randev_Generate(3, p->PlayerID);
      return 1;
    },
    .bankrupt = bankrupt,
    .bankruptcy_cutscene = bankruptcy_cutscene,
    .refresh_richest = refresh_richest,
    .weather_seed = weather_seed,
    .count_wealth = [] { sim_CountWealth(); return 1; },
    .run_round_start_actions = [] { he_RunRoundStart(); return 1; },
    .ready_cutscenes = ready_cutscenes,
    .age_reports = age_reports,
    .grow_gardens = pfl_GrowAllGardens,
    .town_values = town_values,
    .store_history = [] { sim_StoreHistory(); return 1; },
    .crimes = [] { gs_UpdateStraftaten(); return 1; },
    .persons_year = sim_RoundUpdateAll,
    .wealth_trend = [] { sim_UpdateWealthTrend(); return 1; },
    .tax_pass = [](int flags) { sim_YearlyTaxPass(flags); return 1; },
    .collect_taxes = [] { sim_CollectTaxes(); return 1; },
    .pay_salaries = [] { sim_PayAllSalaries(); return 1; },
    .craft_halls = amt_UpdateZuenfte,
    .round_start_spawns = he_RoundStartSpawns,
    // The title check answers how many titles changed; none is no failure.
    .titles = [] { gs_UpdateTitelAll(); return 1; },
    .npc_traits = [] { am_RollNpcTraits(); return 1; },
    .town_simulation = [] { sim_Update(); return 1; },
    .catastrophes = catastrophes,
    .city_economy = he_SimCityEconomy,
    .scale_opinions = scale_opinions,
    .decay_opinions = decay_opinions,
    // The chronicle answers with what it showed or its mode (0 when off);
    // only a network that failed during its seed wait ends the session.
    .chronicle = [](int evaluating) {
      hst_RoundStart(evaluating);
      return nt_Failed ? 0 : 1;
    },
    .ai_year = ai_year,
    .person_upkeep = person_upkeep,
    .network_game = network_game,
    .round_master = round_master,
    .network_step = sv_NetworkStep,
    .network_sync = sv_NetworkSync,
    .master = master,
};
main_SessionSteps main_Steps = main_DefaultSteps;
