// The session and the round cycle on a game loaded from a savegame of our
// own writer: the rounds of a loaded game, the round start's action points,
// the round screens and what "NO_ROUNDINFO" skips, the clock commands of
// the day, the round-end totals, the order of the round transition, the
// autosave and its backup, the round limit, and the ways a session fails
// back to the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "amt.h"
#include "cm.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "ft.h"
#include "he_bar.h"
#include "he_pool.h"
#include "hst.h"
#include "ls.h"
#include "ls_world.h"
#include "main.h"
#include "main_devkeys.h"
#include "main_later.h"
#include "main_session.h"
#include "model_fixture.h"
#include "nt.h"
#include "os.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "test_util.h"
#include "vfs.h"

namespace {

std::vector<std::string> g_calls;
std::vector<std::string> g_clock;     // "round hh:mm" of every executed clock command
std::vector<intptr_t> g_boxes;
int g_rounds_wanted;                  // the loop runs while main_Round is at most this
int g_ap_delta = 2;
int g_granted_shown = -1;            // the points the round information showed
int g_start_round = 1;                // main_Round once the set-up has run
std::string g_autosave_before_copy;   // autosave.sav as it was when the next one began
std::string g_root;

// A file below the data root, found as the game finds it (any case).
std::string Read(const std::string& rel) {
  char real[1024];
  if (!os_ResolvePath((g_root + "/" + rel).c_str(), real, sizeof real)) return "";
  return ReadFile(real);
}

void rec(const char* name) { g_calls.push_back(name); }
int count(const char* name) { return (int)std::count(g_calls.begin(), g_calls.end(), std::string(name)); }

#define STEP0(name) main_Steps.name = []() -> int { rec(#name); return 1; }
#define STEP1(name, T) main_Steps.name = [](T) -> int { rec(#name); return 1; }

void install_steps() {
  main_Steps = main_DefaultSteps;
  STEP0(init_offices);
  STEP1(set_chronicle_mode, int);
  main_Steps.start_server = [](const ServerStartRecord*, const main_ResumeRecord*) -> int { return 0; };
  main_Steps.sleep_ms = [](uint32_t) {};
  main_Steps.show_loading = []() -> int { rec("show_loading"); return 1; };
  main_Steps.loading_progress = [](int) {};
  main_Steps.end_loading = [] { rec("end_loading"); };
  main_Steps.pump = []() -> int { return 1; };
  STEP0(create_family);
  main_Steps.load_game = [](const char* path, int flags) -> int {
    rec("load_game");
    return ls_LoadGame(path, flags) == 1;
  };
  STEP0(populate_city);
  main_Steps.options_difficulty = []() -> int { return 1; };
  main_Steps.season_daytimes = [](const GameTime*) -> int { rec("season_daytimes"); return 1; };
  STEP0(prepare_geb_universe);
  STEP0(load_chronicle);
  STEP0(load_map);
  STEP0(create_hud);
  STEP1(select_universe, int);
  STEP0(prepare_town_scene);
  STEP0(apply_options);
  STEP0(day_weather);
  STEP0(enter_saved_place);
  STEP0(start_tutorial);
  STEP0(stop_tutorial);
  main_Steps.message_box = [](intptr_t text) -> int {
    g_boxes.push_back(text);
    return 1;
  };
  STEP0(open_actions);
  STEP0(open_scene);
  STEP0(open_interface);
  STEP0(open_locations);
  main_Steps.open_cutscenes = []() -> int {
    main_Round = g_start_round;
    return 1;
  };
  STEP0(reset_simulation);
  STEP0(load_session_banks);
  STEP0(close_game);
  STEP1(spawn_round_actions, int);
  STEP1(event_bar_show, int);
  main_Steps.town_phase = []() -> int {
    rec("town_phase");
    return 1;
  };
  STEP0(update_town_camera);
  STEP0(restore_panels);
  main_Steps.council_session_due = []() -> int { return 0; };
  STEP0(validate_offices);
  main_Steps.load_thumbnail = [](const char*) -> int {
    // The backup is made before the thumbnail of the new autosave.
    g_autosave_before_copy = Read("gamedata/saves/autosave.bak");
    return 1;
  };
  main_Steps.save_game = [](const char* path, const char* desc, int flags) -> int {
    rec("save_game");
    return ls_SaveGame(path, desc, flags) == 1;
  };
  main_Steps.register_ap_event = [](int, int, int, int, const char*) -> int { return 1; };
  main_Steps.ap_delta = [](int, int* out) -> int {
    *out = g_ap_delta;
    return 1;
  };
  main_Steps.ap_money_delta = [](int, int* out) -> int {
    *out = 0;
    return 1;
  };
  STEP1(age_ap_events, int);
  main_Steps.round_info_screen = [](int, int granted) -> int {
    rec("round_info_screen");
    g_granted_shown = granted;
    return 1;
  };
  STEP1(round_end_screen, int);
  STEP1(random_events, int);
  main_Steps.bankrupt = [](int, int) -> int { return 0; };
  STEP1(bankruptcy_cutscene, int);
  STEP0(refresh_richest);
  STEP1(weather_seed, int);
  STEP0(count_wealth);
  STEP0(run_round_start_actions);
  STEP0(ready_cutscenes);
  STEP0(age_reports);
  STEP0(grow_gardens);
  STEP0(town_values);
  STEP0(store_history);
  STEP0(crimes);
  main_Steps.ai_year = [](int) -> int { return 1; };
  STEP0(persons_year);
  STEP0(wealth_trend);
  main_Steps.tax_pass = [](int mode) -> int {
    rec(mode == 3 ? "tax_pass(3)" : "tax_pass(2)");
    return 1;
  };
  STEP0(collect_taxes);
  STEP0(pay_salaries);
  STEP0(craft_halls);
  STEP0(round_start_spawns);
  STEP0(titles);
  STEP0(npc_traits);
  STEP0(town_simulation);
  STEP1(catastrophes, int);
  STEP0(city_economy);
  STEP0(scale_opinions);
  STEP0(decay_opinions);
  STEP1(chronicle, int);
  STEP0(person_upkeep);
  main_Steps.master = [](uint32_t) -> int { return main_Round <= g_rounds_wanted; };
}

// Only the clock's own time keeping runs on each clock command.
void install_clock() {
  for (void (**f)() : {&cm_Clock.run_due, &cm_Clock.update_population, &cm_Clock.count_buildings,
                       &cm_Clock.count_age_buckets, &cm_Clock.update_desires, &cm_Clock.clear_step_table,
                       &cm_Clock.evaluate_masters, &cm_Clock.ai_tick, &cm_Clock.update_item_effects,
                       &cm_Clock.mark_ai_carts})
    *f = [] {};
  cm_Clock.run_due = [] {
    char t[32];
    snprintf(t, sizeof t, "%d %02d:%02d", gm_Now.round, gm_Now.hour, gm_Now.minute);
    g_clock.push_back(t);
  };
}

class SessionTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    g_root = root.path;
    ASSERT_EQ(vfs_init(root.path.c_str(), 0), 1);
    snprintf(main_GfxPath, sizeof main_GfxPath, "%s", root.path.c_str());
    cm_Reset();
    nt_Connect(nullptr, 0);
    cm_Init();
    ls_ResetSections();
    lsw::InstallStandIns();
    ls_Session = {GM_NO_SLOT, 1, 0, {}, 0};
    SaveWorld();
    g_calls.clear();
    g_clock.clear();
    g_boxes.clear();
    g_autosave_before_copy.clear();
    g_ap_delta = 2;
    g_start_round = 1;
    g_rounds_wanted = 3;
    install_steps();
    install_clock();
    snprintf(main_LoadPath, sizeof main_LoadPath, "%s", "Gamedata\\Saves\\Quicksave.SAV");
    GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE;
    main_RoundInfo = 1;
    main_AutoSave = 1;
    main_CurPlayer = 0;
    main_QuitProgram = 0;
    sv_ResetMasterStack();
  }
  void TearDown() override {
    main_Steps = main_DefaultSteps;
    cm_ResetClockSteps();
    ls_ResetSections();
    cm_Reset();
    vfs_Close(0);
    GameModeFlags = 0;
    main_RoundInfo = 1;
    main_Difficulty = 0;
    gm_Opt = {};
    ModelTest::TearDown();
  }
  // Writes the test world as the quick save and clears the running game,
  // which the session must then load.
  void SaveWorld() {
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ResetPlayers();
    gm_NextId = 1000;
    world = lsw::BuildWorld();
    // A person of kind 1 without any building: his year starts with 4 points.
    plain = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
    gm_Now = {7, 14, 0, 0};
    ASSERT_EQ(ls_SaveGame("Gamedata\\Saves\\Quicksave.SAV", "Test", 1), 1) << err_LastMessage();
    gm_ResetPlayers();
  }
  // The calls between the n-th occurrence of from and the next to.
  std::vector<std::string> Between(const char* from, const char* to, int n = 0) {
    std::vector<std::string> out;
    int seen = -1;
    bool in = false;
    for (const std::string& c : g_calls) {
      if (c == from && ++seen == n) {
        in = true;
        continue;
      }
      if (in && c == to) break;
      if (in) out.push_back(c);
    }
    return out;
  }
  TempDir root;
  lsw::World world;
  uint16_t plain = GM_NO_SLOT;
};

TEST_F(SessionTest, ALoadedGameRunsRoundsWithItsFirstRoundShortened) {
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  EXPECT_EQ(main_Round, 4);
  // The savegame's world came back.
  PlayerRecord* owner = gm_GetPlayerById(world.owner_id);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->Kind, 6);
  // Round 1 of the loaded game: no round start, no round information, no
  // batch of standing actions and no autosave; the panels come back.
  std::vector<std::string> first = Between("load_game", "count_wealth");
  EXPECT_EQ(std::count(first.begin(), first.end(), "round_info_screen"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), "spawn_round_actions"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), "save_game"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), "restore_panels"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "town_phase"), 1);
  // Rounds 2 and 3 run everything.
  EXPECT_EQ(count("round_info_screen"), 2);
  EXPECT_EQ(count("spawn_round_actions"), 2);
  EXPECT_EQ(count("save_game"), 2);
  EXPECT_EQ(count("town_phase"), 3);
  EXPECT_EQ(count("count_wealth"), 3);
  EXPECT_EQ(count("close_game"), 1);
  EXPECT_EQ(GameModeFlags & MAIN_MODE_LOAD, 0u) << "cleared after the first round";
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SessionTest, TheRoundStartGrantsFourPointsAndTheModifiers) {
  g_rounds_wanted = 2;
  g_ap_delta = 3;
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  // One round start (round 2): 4 + 3 for a person without a workshop.
  EXPECT_EQ(gm_Players[plain].APLeft, 7);
  // Kind 8 and above 8 get nothing; kind 12 (a judge) stays at 0.
  for (int i = 0; i < GM_PLAYERS; i++) {
    const PlayerRecord& p = gm_Players[i];
    if (p.Slot == GM_NO_SLOT || p.Kind < 9) continue;
    EXPECT_EQ(p.APLeft, 0) << "kind " << int(p.Kind);
  }
  // The owner is the master of the workshop he occupies: 4 + 14 + 3.
  PlayerRecord* owner = gm_GetPlayerById(world.owner_id);
  ASSERT_NE(owner, nullptr);
  GebaeudeInst* shop = gm_GetWorkplace(owner);
  ASSERT_NE(shop, nullptr);
  gm_Personal staff;
  ASSERT_TRUE(gm_GetGebaeudePersonal(shop, &staff));
  int want = staff.master == owner->Slot ? 21 : 7;
  EXPECT_EQ(owner->APLeft, want);
  EXPECT_EQ(g_granted_shown, want) << "the round information shows the points granted";
}

// The end of the round information: town people of kind 13 who stand about
// with a figure and without work are released (command 33), the others
// stay; the chronicle waits for the next seed.
TEST_F(SessionTest, TheRoundInformationReleasesIdleTownPeopleAndTheChronicleWaitsForItsSeed) {
  main_CurPlayer = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(main_CurPlayer, GM_NO_SLOT) << err_LastMessage();
  GameModeFlags = MAIN_MODE_SINGLE;
  struct Case {
    bool figure;
    int32_t work;
    bool released;
  } cases[] = {{true, 0, true}, {true, 77, false}, {false, 0, false}};
  uint16_t slot[3];
  for (int i = 0; i < 3; i++) {
    slot[i] = gm_CreatePlayer(13, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot[i], GM_NO_SLOT) << err_LastMessage();
    gm_Players[slot[i]].Kind = 13;
    // A handle no figure has: only its being there counts here.
    gm_Players[slot[i]].Figur = cases[i].figure ? 0x7fff0000u + i : 0;
    gm_Players[slot[i]].Handlung = cases[i].work;
  }
  hst_ClearSeedWait();
  main_RundenInfo();
  for (int k = 0; k < 8; k++) main_Steps.network_step();
  for (int i = 0; i < 3; i++) {
    const bool dead = gm_Players[slot[i]].Kind == 15;
    EXPECT_EQ(dead, cases[i].released) << "figure " << cases[i].figure << " work " << cases[i].work;
  }
  EXPECT_EQ(hst_WaitForSeed, 1);
}

// The persons' marks of the round are cleared at the round change. In a
// network game a machine's own clearing would fall among the commands still
// on their way at another place on each machine: the evaluating machine
// sends the clearing as commands, which every machine runs alike, and the
// others leave their records to those commands.
TEST_F(SessionTest, TheRoundChangeClearsTheRoundsMarksAtOnceAloneAndByTheEvaluatingMachinesCommandsInANetworkGame) {
  const uint32_t kept = 0x1u | 0x4000u | 0x20000000u;       // bits the round change keeps
  const uint32_t round_marks = 0x800u | 0x1000u | 0x02000000u;  // the day's routine, a used privilege
  struct Case {
    bool net, evaluates;
    bool cleared_at_once, sends;
  } cases[] = {{false, false, true, false}, {true, true, false, true}, {true, false, false, false}};
  static bool s_net, s_master;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "network " << c.net << " evaluates " << c.evaluates);
    s_net = c.net;
    s_master = c.evaluates;
    main_Steps.network_game = [] { return s_net ? 1 : 0; };
    main_Steps.round_master = [] { return s_master ? 1 : 0; };
    main_Steps.network_sync = [](uint32_t) {};
    main_Steps.network_step = [] { return 0; };
    const uint16_t slot = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(slot, GM_NO_SLOT) << err_LastMessage();
    PlayerRecord& p = gm_Players[slot];
    p.Flags456 = kept | round_marks;
    p.UiState2 = 0x840;
    const int before = cm_OutgoingCount();
    main_RundenWechsel();
    if (c.cleared_at_once) {
      EXPECT_EQ(p.Flags456, kept);
      EXPECT_EQ(p.UiState2, 0);
    } else {
      EXPECT_EQ(p.Flags456, kept | round_marks) << "no machine writes its own copy";
      EXPECT_EQ(p.UiState2, 0x840);
    }
    EXPECT_EQ(cm_OutgoingCount() > before, c.sends);
    for (int k = 0; k < 8; ++k) {
      cm_FlushOutgoing();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    if (c.cleared_at_once || c.sends) {
      EXPECT_EQ(p.Flags456, kept) << "by the commands";
      EXPECT_EQ(p.UiState2, 0);
    } else {
      EXPECT_EQ(p.Flags456, kept | round_marks) << "left to the evaluating machine's commands";
    }
    gm_ResetPlayers();
  }
  main_Steps = main_DefaultSteps;
  install_steps();
}

// The developers' test keys: the keys of each mode's table are its own;
// their changes of the game go out as commands.
TEST_F(SessionTest, TheTestKeysOfModesOneAndTwo) {
  for (int key = 1; key < 128; key++) {
    const bool mode1 = key == 18 || key == 32 || key == 34 || key == 35 || key == 20 || key == 44;
    const bool mode2 = key == 17 || key == 22 || key == 23 || key == 25 || key == 30 || key == 31 || key == 32 ||
                       key == 33 || key == 34 || key == 35 || key == 36 || key == 37 || key == 38 || key == 46 ||
                       key == 48;
    // Without a current player, selection or building the keys post nothing.
    main_CurPlayer = -1;
    EXPECT_EQ(sv_TestKey(key), mode1 ? 1 : 0) << key;
    EXPECT_EQ(sv_FigureTestKey(key), mode2 ? 1 : 0) << key;
  }
  main_CurPlayer = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(main_CurPlayer, GM_NO_SLOT);
  const uint16_t other = gm_CreatePlayer(7, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t noble = gm_CreatePlayer(7, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(other, GM_NO_SLOT);
  ASSERT_NE(noble, GM_NO_SLOT);
  gm_Players[main_CurPlayer].Stand = 0;
  gm_Players[other].Stand = 1;
  gm_Players[noble].Stand = 3;
  gm_Players[main_CurPlayer].Kerker = 0;
  // Mode 1, G: the human players below standing 2 rise to it.
  sv_TestKey(34);
  // Mode 2, J: the current player goes to the dungeon.
  sv_FigureTestKey(36);
  for (int k = 0; k < 8; k++) main_Steps.network_step();
  EXPECT_EQ(gm_Players[main_CurPlayer].Stand, 2);
  EXPECT_EQ(gm_Players[other].Stand, 2);
  EXPECT_EQ(gm_Players[noble].Stand, 3) << "a higher standing stays";
  EXPECT_EQ(gm_Players[main_CurPlayer].Kerker, 2);
}

TEST_F(SessionTest, NoRoundInfoSkipsTheScreensButNotTheWork) {
  struct Case {
    int round_info;
    int info_screens, end_screens, chronicles;
  } cases[] = {{1, 2, 3, 3}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round_info);
    g_calls.clear();
    SaveWorld();
    GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE;
    main_RoundInfo = c.round_info;
    ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
    EXPECT_EQ(count("round_info_screen"), c.info_screens);
    EXPECT_EQ(count("round_end_screen"), c.end_screens);
    EXPECT_EQ(count("chronicle"), c.chronicles);
    // Every computation still runs.
    EXPECT_EQ(count("weather_seed"), 2);
    EXPECT_EQ(count("random_events"), 2);
    EXPECT_EQ(count("decay_opinions"), 3);
    EXPECT_EQ(count("person_upkeep"), 3);
  }
}

TEST_F(SessionTest, TheDayIsPlayedOutInHalfHoursTo2300ThenTheNextMorning) {
  g_rounds_wanted = 2;
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  // Round 1 continues the saved 14:00; round 2 starts at 06:00 of the next
  // year (the morning command of round 1 was posted without waiting).
  std::vector<std::string> want;
  for (int m = 14 * 60 + 30; m <= 23 * 60; m += 30) {
    char t[32];
    snprintf(t, sizeof t, "7 %02d:%02d", m / 60, m % 60);
    want.push_back(t);
  }
  want.push_back("8 06:00");
  for (int m = 6 * 60 + 30; m <= 23 * 60; m += 30) {
    char t[32];
    snprintf(t, sizeof t, "8 %02d:%02d", m / 60, m % 60);
    want.push_back(t);
  }
  ASSERT_GE(g_clock.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(g_clock.begin(), g_clock.begin() + want.size()), want);
}

TEST_F(SessionTest, TheRoundTransitionRunsItsEvaluationsInTheirOrder) {
  g_rounds_wanted = 2;
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  std::vector<std::string> want = {
      "run_round_start_actions", "ready_cutscenes", "age_reports", "grow_gardens", "town_values",
      "store_history", "crimes", "persons_year", "wealth_trend", "tax_pass(3)", "collect_taxes",
      "pay_salaries", "craft_halls", "round_start_spawns", "titles", "npc_traits", "town_simulation",
      "catastrophes", "city_economy", "scale_opinions", "decay_opinions", "chronicle", "person_upkeep"};
  EXPECT_EQ(Between("count_wealth", "close_game", 1), want);
}

TEST_F(SessionTest, TheRoundEndMovesTheYearTotalsIntoTheFamilyTotal) {
  g_rounds_wanted = 1;
  // The session loads the game first; the totals are set once it is there.
  main_Steps.town_phase = []() -> int {
    PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
    Dynastie* d = p ? gm_GetDynasty(p) : nullptr;
    if (!d) return 0;
    p->Stats[2] = 100;
    p->Stats[3] = 20;
    int32_t v[] = {1000, 300, 50, 70, 5};  // at 20, 32, 40, 76 and the total at 108
    const int offs[] = {20, 32, 40, 76, 108};
    for (int i = 0; i < 5; i++) memcpy(reinterpret_cast<uint8_t*>(d) + offs[i], &v[i], 4);
    return 1;
  };
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  PlayerRecord* owner = gm_GetPlayerById(world.owner_id);
  ASSERT_NE(owner, nullptr);
  Dynastie* d = gm_GetDynasty(owner);
  ASSERT_NE(d, nullptr);
  auto at = [d](int off) {
    int32_t v;
    memcpy(&v, reinterpret_cast<uint8_t*>(d) + off, 4);
    return v;
  };
  EXPECT_EQ(at(108), 5 + 100 + 20 + 1000 + 300 - 50 - 70);
  for (int off : {20, 32, 40, 76}) EXPECT_EQ(at(off), 0) << off;
}

// A master's purchase mark (status bit 3) and training mark (bit 2) last the
// round: the transition clears them, so that he buys again the next day,
// and keeps the marks that outlast a round.
TEST_F(SessionTest, TheRoundTransitionClearsTheMastersPurchaseAndTrainingMarks) {
  g_rounds_wanted = 1;
  main_Steps.town_phase = []() -> int {
    PlayerRecord* p = gm_GetPlayerBySlot(main_CurPlayer);
    if (!p) return 0;
    p->Flags456 = 0xFFFFFFFFu;
    return 1;
  };
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  PlayerRecord* owner = gm_GetPlayerById(world.owner_id);
  ASSERT_NE(owner, nullptr);
  const uint32_t flags = owner->Flags456;
  EXPECT_EQ(flags & 8u, 0u) << "the purchase mark";
  EXPECT_EQ(flags & 4u, 0u) << "the training mark";
  EXPECT_EQ(flags & 3u, 3u) << "bits 0 and 1 outlast the round";
}

TEST_F(SessionTest, TheAutosaveKeepsThePreviousOneAsBackup) {
  g_rounds_wanted = 3;
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  std::string bak = Read("gamedata/saves/autosave.bak");
  std::string now = Read("gamedata/saves/autosave.sav");
  ASSERT_FALSE(now.empty());
  ASSERT_FALSE(bak.empty()) << "round 3 copied round 2's autosave";
  EXPECT_EQ(bak, g_autosave_before_copy);
  // The backup is a whole savegame of its own.
  EXPECT_EQ(ls_LoadGame("gamedata/saves/autosave.bak", 1), 1) << err_LastMessage();
}

TEST_F(SessionTest, NoAutosaveInTheTutorialOrWithoutTheSwitch) {
  struct Case {
    uint32_t extra;
    int autosave;
  } cases[] = {{MAIN_MODE_TUTORIAL, 1}, {0, 0}};
  for (const Case& c : cases) {
    g_calls.clear();
    GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE | c.extra;
    main_AutoSave = c.autosave;
    ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
    EXPECT_EQ(count("save_game"), 0);
  }
}

// The tutorial answers 0 when it started: the session goes on with it. A
// refused start (no chapter chosen, a step that could not be built) goes on
// as a plain game.
TEST_F(SessionTest, ATutorialStartedOrRefusedLeavesTheSessionRunning) {
  struct Case {
    int answer;
  } cases[] = {{-2}, {-1}, {0}};  // the stubbed close leaves actions behind: start last
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    static int answer;
    answer = c.answer;
    main_Steps.start_tutorial = [] {
      rec("start_tutorial");
      return answer;
    };
    // The real action set-up registers the tutorial's action; here it is a
    // record that does nothing.
    main_Steps.open_actions = []() -> int {
      rec("open_actions");
      he_RegisterType(HE_TUTORIAL_MAIN, [](Handlung*) {}, [](Handlung*) {});
      return 1;
    };
    // The town phases see whether the tutorial's own action came up.
    static int seen;
    seen = 0;
    main_Steps.town_phase = []() -> int {
      he_ActionView v;
      if (he_FirstOfType(HE_TUTORIAL_MAIN, &v)) seen = 1;
      return 1;
    };
    g_calls.clear();
    GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE | MAIN_MODE_TUTORIAL;
    main_AutoSave = 0;
    ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
    EXPECT_EQ(count("start_tutorial"), 1);
    EXPECT_EQ(count("stop_tutorial"), 1);
    EXPECT_EQ(seen, c.answer == 0 ? 1 : 0);
  }
}

TEST_F(SessionTest, TheRoundCounterStopsBefore800) {
  main_AutoSave = 0;
  g_start_round = 796;
  g_rounds_wanted = 100000;
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  EXPECT_EQ(main_Round, MAIN_MAX_ROUNDS);
  EXPECT_EQ(count("town_phase"), 4) << "rounds 796 to 799";
}

// A game saved inside a building comes back inside it: the saved room is
// the pending entry when the town phase starts, which enters it on its
// first pass; a game saved in the town starts in the town.
TEST_F(SessionTest, ALoadedSavegameReentersTheBuildingThePlayerWasIn) {
  struct Case {
    bool inside;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inside);
    // The save records the place shown: the home and its main room.
    sv_CurGebaeude = sv_CurRaum = -1;
    SaveWorld();
    ASSERT_NE(world.home, nullptr);
    int32_t home = world.home->GebID;
    ObjektInst* room = gm_GetGebaeudeHauptraum(world.home);
    ASSERT_NE(room, nullptr);
    int32_t room_id = room->ObjID;
    if (c.inside) {
      sv_CurGebaeude = home;
      sv_CurRaum = room_id;
    }
    SaveWorld();
    sv_CurGebaeude = sv_CurRaum = -1;
    memset(&QuickJump, 0, sizeof QuickJump);
    static int32_t s_geb, s_room, s_active;
    s_geb = s_room = -2;
    s_active = -1;
    main_Steps.enter_saved_place = main_DefaultSteps.enter_saved_place;
    main_Steps.town_phase = []() -> int {
      if (s_active < 0) {
        s_active = QuickJump.Active;
        s_geb = QuickJump.Gebaeude ? QuickJump.Gebaeude->GebID : -1;
        s_room = QuickJump.Raum ? QuickJump.Raum->ObjID : -1;
      }
      return 1;
    };
    g_rounds_wanted = 1;
    GameModeFlags = MAIN_MODE_LOAD | MAIN_MODE_SINGLE;
    ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
    if (c.inside) {
      EXPECT_EQ(s_active, 1);
      EXPECT_EQ(s_geb, home);
      EXPECT_EQ(s_room, room_id);
    } else {
      EXPECT_EQ(s_active, 0) << "saved in the town, the game starts there";
    }
    memset(&QuickJump, 0, sizeof QuickJump);
  }
}

TEST_F(SessionTest, AFailedStepEndsTheSessionWithItsMessage) {
  main_Steps.town_phase = []() -> int {
    err_Message("lc_HandleStadt(): not built yet");
    return 0;
  };
  EXPECT_EQ(main_RunGame(0), 0);
  EXPECT_NE(std::string(main_SessionError).find("lc_HandleStadt(): not built yet"), std::string::npos);
  EXPECT_EQ(count("count_wealth"), 0) << "nothing after the failed step";
  EXPECT_EQ(count("close_game"), 1);
  EXPECT_EQ(main_QuitProgram, 0);
}

// The session's error names the step that failed, with the step's own
// report when it gave one; a report from before the step (a figure the town
// went on without) is not the reason, though it is the last message.
TEST_F(SessionTest, TheSessionErrorNamesTheFailedStepNotAnOlderReport) {
  static int s_own;
  struct Case {
    const char* step;
    int own;
    const char* expected;
  } cases[] = {
      {"town", 0, "main_RunGame(): the town phase failed"},
      {"town", 1, "main_RunGame(): the town phase failed: lc_HandleStadt(): not built yet"},
      {"balance", 0, "main_RundenWechsel(): the balance sheet failed"},
      {"balance", 1, "main_RundenWechsel(): the balance sheet failed: main_BalanceScreen(): no scroll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.own ? " with its own report" : " silently"));
    TearDown();
    SetUp();
    s_own = c.own;
    main_Steps.town_phase = [] {
      err_Message("ch_CreateMesh(): Could not load 3D-Character: hund_HUND");
      return 1;
    };
    if (!strcmp(c.step, "town")) {
      main_Steps.town_phase = []() -> int {
        if (s_own) err_Message("lc_HandleStadt(): not built yet");
        return 0;
      };
    } else {
      main_Steps.round_end_screen = [](int) -> int {
        if (s_own) err_Message("main_BalanceScreen(): no scroll");
        return 0;
      };
    }
    // The older report comes from inside the town phase for the balance
    // sheet, and for the town phase from before it.
    if (!strcmp(c.step, "town")) {
      main_Steps.event_bar_show = [](int) {
        err_Message("ch_CreatePersonFigure(): the figure spion_MEDIUM could not be made");
        return 1;
      };
    }
    EXPECT_EQ(main_RunGame(0), 0);
    EXPECT_STREQ(main_SessionError, c.expected);
    EXPECT_EQ(strstr(main_SessionError, "hund_HUND"), nullptr);
    EXPECT_EQ(strstr(main_SessionError, "spion_MEDIUM"), nullptr);
  }
}

TEST_F(SessionTest, TheProgramsOwnWiringEndsAFailedSessionCleanly) {
  // The program's own wiring on this bare fixture (no interface bank): the
  // session goes as far as its modules and data carry it and then ends with
  // the failing step's message, back to the menu. Neither the loading
  // screen's fade nor the town phase, which runs until the player ends the
  // day, has a clock or a player here.
  main_Steps = main_DefaultSteps;
  main_Steps.message_box = [](intptr_t text) -> int {
    g_boxes.push_back(text);
    return 1;
  };
  main_Steps.end_loading = [] {};
  main_Steps.town_phase = [] { return 1; };
  EXPECT_EQ(main_RunGame(0), 0);
  EXPECT_NE(main_SessionError[0], 0);
  EXPECT_EQ(main_QuitProgram, 0);
}

TEST_F(SessionTest, TheProgramsActionSetUpRegistersTheTutorialsAction) {
  // The registry answers 0 for success; the set-up once read that as a
  // failure and stopped before the tutorial's action, the laws and the event
  // bar, a failure the session's start then wiped.
  ASSERT_EQ(main_DefaultSteps.open_actions(), 1);
  EXPECT_FALSE(he_TypeNotBuilt(HE_TUTORIAL_MAIN));
  EXPECT_EQ(he_AllocTable[HE_TUTORIAL_MAIN], he_AllocTutorialMain);
  EXPECT_EQ(he_RunTable[HE_TUTORIAL_MAIN], he_RunTutorialMain);
  he_EventBarDestroy();
}

TEST_F(SessionTest, AnUnreadableCityReturnsToTheMenu) {
  GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_SINGLE;
  snprintf(main_Stadt, sizeof main_Stadt, "%s", "Nirgendwo");
  EXPECT_EQ(main_RunGame(0), 0);
  EXPECT_NE(std::string(main_SessionError).find("Nirgendwo"), std::string::npos) << main_SessionError;
  EXPECT_EQ(g_boxes.size(), 1u) << "the player sees why";
  EXPECT_EQ(count("create_family"), 0);
  EXPECT_EQ(main_QuitProgram, 0) << "the program goes on";
  EXPECT_EQ(count("close_game"), 1);
}

TEST_F(SessionTest, ANewGameGivesStartMoneyByDifficulty) {
  struct Case {
    int difficulty, mo_money, credits;
  } cases[] = {{0, 0, 1250}, {4, 0, 250}, {2, 0, 750}, {4, 1, 75000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.mo_money);
    g_calls.clear();
    // The city world file: the test world, world only.
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ResetPlayers();
    lsw::World w = lsw::BuildWorld();
    ASSERT_EQ(ls_SaveGame("gamedata/cities/Testburg/Testburg.cty", "", LS_FLAG_WORLD), 1) << err_LastMessage();
    gm_ResetPlayers();
    snprintf(main_Stadt, sizeof main_Stadt, "%s", "Testburg");
    GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_SINGLE;
    main_Difficulty = c.difficulty;
    main_MoMoney = c.mo_money;
    g_rounds_wanted = 1;
    // The money as the first town phase finds it.
    static int32_t s_owner, s_money, s_model_difficulty;
    s_owner = w.owner_id;
    s_money = -1;
    s_model_difficulty = -1;
    gm_Opt.difficulty = 9;
    main_Steps.town_phase = []() -> int {
      PlayerRecord* p = gm_GetPlayerById(s_owner);
      s_money = p ? gm_GetPlayerCurrency(p, 0) : -1;
      s_model_difficulty = gm_Opt.difficulty;
      return 1;
    };
    ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
    // 250 of the town's coin were his in the world file.
    EXPECT_EQ(s_money, 250 + gm_ToTownCurrency(c.credits, 0));
    // The round start's economy reads the chosen difficulty from the model.
    EXPECT_EQ(s_model_difficulty, c.difficulty);
    EXPECT_EQ(count("create_family"), 1);
    EXPECT_EQ(count("populate_city"), 1);
  }
  main_MoMoney = 0;
}

TEST_F(SessionTest, ALoadedGameTakesTheDifficultyOfItsSave) {
  // Saved at difficulty 3; the options say 1.
  gm_Opt.difficulty = 3;
  SaveWorld();
  gm_Opt.difficulty = 0;
  main_Difficulty = 0;
  static int s_model, s_session;
  s_model = s_session = -1;
  g_rounds_wanted = 1;
  main_Steps.town_phase = []() -> int {
    s_model = gm_Opt.difficulty;
    s_session = main_Difficulty;
    return 1;
  };
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  EXPECT_EQ(s_model, 3);
  EXPECT_EQ(s_session, 3);
}

TEST_F(SessionTest, AnUnreadableSavegameShowsItsBox) {
  snprintf(main_LoadPath, sizeof main_LoadPath, "%s", "Gamedata\\Saves\\missing.SAV");
  EXPECT_EQ(main_RunGame(0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], 6362);
  EXPECT_EQ(count("town_phase"), 0);
}

TEST_F(SessionTest, AHostWithoutServerLibraryShowsItsBoxAndBuildsNothing) {
  main_Steps.start_server = main_DefaultSteps.start_server;
  snprintf(main_ServerPath, sizeof main_ServerPath, "%s", "Server\\NoSuchServer.dll");
  GameModeFlags = MAIN_MODE_NEW | MAIN_MODE_NETWORK | MAIN_MODE_HOST;
  EXPECT_EQ(main_RunGame(0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], 6337);
  EXPECT_EQ(count("open_actions"), 0);
  EXPECT_EQ(main_RunAgain, 0);
}

}  // namespace

namespace {

// The host of a saved network game reads its save first and hands the saved
// id counters to the server library it loads, so no id of the save is given
// again.
TEST_F(SessionTest, AHostOfASavedGameHandsItsIdsToTheServer) {
  gm_ClearGebaeude();
  gm_ClearObjekte();
  gm_ResetPlayers();
  lsw::World w = lsw::BuildWorld();
  gm_NextId = 0x00300000;
  gm_Now = {7, 14, 0, 0};
  ASSERT_EQ(ls_SaveGame("Gamedata\\network\\Spiel.SAV", "Spiel", 5), 1) << err_LastMessage();
  main_ResumeRecord resume{};
  ASSERT_EQ(main_DefaultSteps.read_resume("Spiel", &resume), 1) << err_LastMessage();
  EXPECT_EQ(resume.ids[0], 0x00300000);
  EXPECT_EQ(resume.round, 7);
  EXPECT_EQ(resume.second, 14 * 3600);

  snprintf(main_ServerPath, sizeof main_ServerPath, "%s", SERVER_LIB);
  ServerStartRecord rec{};
  rec.one = 1;
  rec.start_mode = 4;
  rec.size = sizeof rec;
  snprintf(rec.city, sizeof rec.city, "Testburg");
  rec.humans = 1;
  rec.port = static_cast<uint16_t>(41000 + getpid() % 2000);
  snprintf(rec.save_name, sizeof rec.save_name, "Spiel");
  ASSERT_EQ(main_DefaultSteps.start_server(&rec, &resume), 1) << err_LastMessage();
  ASSERT_NE(main_ServerLibrary, nullptr);
  int sock = -1;
  for (uint32_t t0 = os_TimeMs(); sock < 0 && os_TimeMs() - t0 < 5000; os_Sleep(20))
    sock = nt_Connect("127.0.0.1", rec.port);
  ASSERT_GE(sock, 0);
  cm_Init();
  int slot = cm_RequestCreateGebaeude(41, w.owner_id, nullptr, 0);
  ASSERT_GE(slot, 0);
  for (uint32_t t0 = os_TimeMs(); cm_GetRequestState(slot) == CM_PENDING && os_TimeMs() - t0 < 10000;) {
    sv_NetworkStep();
    os_Sleep(1);
  }
  nt_Disconnect();
  os_FreeLibrary(main_ServerLibrary);  // its server stops with it
  main_ServerLibrary = nullptr;
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  EXPECT_GE(cm_GetRequestResult(slot), 0x00300000) << "a new id above every id of the save";
}

}  // namespace

// The round end with the real council and Zunft business on the loaded
// world: three days are played to their end and their round transitions run; a
// computer applicant of the first day is elected at its end, every council
// seat is held or open afterwards and no application carries over.
int32_t g_applicant = -1;
TEST_F(SessionTest, TheCouncilDecidesAtTheRoundEndAndTheGameGoesOn) {
  main_Steps.council_session_due = main_DefaultSteps.council_session_due;
  main_Steps.validate_offices = main_DefaultSteps.validate_offices;
  main_Steps.craft_halls = []() -> int {
    rec("craft_halls");
    return main_DefaultSteps.craft_halls();
  };
  g_rounds_wanted = 3;
  g_applicant = -1;
  main_Steps.town_phase = []() -> int {
    rec("town_phase");
    if (g_applicant != -1) return 1;
    // The test world's savegame has no seats of its own: a new game's.
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots)
      if (s.index < AMT_COUNCIL) s.state = AMT_OPEN;
    uint16_t slot = gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0);
    PlayerRecord* p = gm_GetPlayerBySlot(slot);
    if (!p) return 0;
    g_applicant = p->PlayerID;
    return amt_Amtsbewerbung(p, 2) >= 0;
  };
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  EXPECT_EQ(main_Round, 4) << "both days ended and the game went on";
  EXPECT_EQ(count("town_phase"), 3);
  EXPECT_EQ(count("craft_halls"), 3) << "every round transition ran its Zunft update";
  EXPECT_EQ(count("close_game"), 1);
  EXPECT_EQ(+amt_Slots[2].holder, g_applicant) << "the only applicant took the seat of type 2";
  EXPECT_EQ(amt_Slots[2].state, AMT_HELD);
  for (int k = 0; k < AMT_COUNCIL; ++k)
    EXPECT_TRUE(amt_Slots[k].state == AMT_HELD || amt_Slots[k].state == AMT_OPEN) << k;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT) {
      EXPECT_EQ(p.Amt3, 0) << p.PlayerID;
    }
}

// A human applicant sends the round end to the council session: the round
// loop posts the session (type 1) with the human as participant, and the
// round transition plays it. Alone for the seat, he is elected unopposed;
// the next round end has no business left and posts no session.
TEST_F(SessionTest, AHumanApplicantPostsTheCouncilSessionWhichElectsHim) {
  main_Steps.council_session_due = main_DefaultSteps.council_session_due;
  main_Steps.validate_offices = main_DefaultSteps.validate_offices;
  main_Steps.ready_cutscenes = []() -> int {
    rec("ready_cutscenes");
    for (const CutsceneEntry& e : cut_Queue)
      if (e.id != -1 && e.type == 1) rec("council_session_queued");
    return main_DefaultSteps.ready_cutscenes();
  };
  main_Steps.open_cutscenes = []() -> int {
    main_Round = g_start_round;
    return cut_InitTypes();
  };
  // No display here: each frame of the cutscene's fades ends its loop.
  cut_Loops.frame = [](uint32_t) -> int { return 0; };
  g_rounds_wanted = 2;
  g_applicant = -1;
  main_Steps.town_phase = []() -> int {
    rec("town_phase");
    if (g_applicant != -1) return 1;
    // The test world's savegame has no seats of its own: a new game's.
    amt_InitAemter();
    for (OfficeSlot& s : amt_Slots)
      if (s.index < AMT_COUNCIL) s.state = AMT_OPEN;
    PlayerRecord* me = gm_GetPlayerBySlot(main_CurPlayer);
    if (!me) return 0;
    g_applicant = me->PlayerID;
    return amt_Amtsbewerbung(me, 2) >= 0;
  };
  ASSERT_EQ(main_RunGame(0), 1) << main_SessionError;
  EXPECT_EQ(main_Round, 3);
  cut_ResetLoopHooks();
  EXPECT_EQ(count("council_session_queued"), 1) << "posted at the first round end only";
  EXPECT_EQ(count("town_phase"), 2) << "the second day was played";
  EXPECT_EQ(+amt_Slots[2].holder, g_applicant);
  EXPECT_EQ(amt_Slots[2].state, AMT_HELD);
  const PlayerRecord* me = gm_GetPlayerById(g_applicant);
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->Amt, 2);
  EXPECT_EQ(me->Amt3, 0) << "the application is over";
}

// The title check answers how many titles it changed; a round end in which
// nobody's title changes must not end the session.
TEST(SessionSteps, ARoundEndInWhichNoTitleChangesGoesOn) {
  gm_ResetPlayers();
  EXPECT_EQ(gs_UpdateTitelAll(), 0) << "nobody here whose title could change";
  EXPECT_EQ(main_DefaultSteps.titles(), 1);
}
