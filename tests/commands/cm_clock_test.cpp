// The clock step, the system messages, the action commands, the end of a
// game and chat, looped back as in a local game.
#include <algorithm>
#include <string>

#include "cm_fixture.h"
#include "he_pool.h"
#include "lc_stadt.h"
#include "sv_weather.h"
#include "tb.h"

namespace {

std::vector<std::string> g_steps;

class ClockTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    g_steps.clear();
    main_update_he = main_update_sim = main_update_ai = 1;
    cm_Session = {};
  }
  void TearDown() override {
    cm_ResetClockSteps();
    main_update_he = main_update_sim = main_update_ai = 1;
    cm_Session = {};
    cm_LockHolder = -1;
    cm_NetMission = 255;
    for (auto& e : cm_NetSaveChecks) e[0] = e[1] = -1;
    cm_ChatText[0] = 0;
    CommandTest::TearDown();
  }
  // Every step of the clock's work writes its name.
  static void Record() {
    cm_Clock.run_due = [] { g_steps.push_back("actions"); };
    cm_Clock.update_population = [] { g_steps.push_back("population"); };
    cm_Clock.count_buildings = [] { g_steps.push_back("buildings"); };
    cm_Clock.count_age_buckets = [] { g_steps.push_back("ages"); };
    cm_Clock.update_desires = [] { g_steps.push_back("desires"); };
    cm_Clock.clear_step_table = [] { g_steps.push_back("clear"); };
    cm_Clock.evaluate_masters = [] { g_steps.push_back("masters"); };
    cm_Clock.ai_tick = [] { g_steps.push_back("tick"); };
    cm_Clock.update_item_effects = [] { g_steps.push_back("items"); };
    cm_Clock.mark_ai_carts = [] { g_steps.push_back("carts"); };
  }
  int Clock(const GameTime& t) {
    cm_Command c = Blank(30);
    memcpy(c.Body, &t, sizeof t);
    int s = cm_PostCommand(&c);
    Step();
    return cm_GetRequestState(s);
  }
  int SysMsg(int subtype, std::initializer_list<int32_t> values, const char* text = nullptr) {
    uint8_t body[124] = {};
    int at = 0;
    for (int32_t v : values) nt_SetI32(body + at, v), at += 4;
    if (text) snprintf(reinterpret_cast<char*>(body + at), sizeof body - at, "%s", text);
    int s = cm_RequestSysMessage(subtype, body, sizeof body);
    Step();
    return cm_GetRequestState(s);
  }
  static std::string Time() {
    char t[48];
    snprintf(t, sizeof t, "%d %02d:%02d:%02d", gm_Now.round, gm_Now.hour, gm_Now.minute, gm_Now.second);
    return t;
  }
};

// The session plays the rest of a day in 30-minute steps: each step carries
// into the hour, and past midnight into the next round.
TEST_F(ClockTest, ClockStepsCarryIntoHoursAndRounds) {
  Record();
  gm_Now = {5, 22, 45, 0};
  GameTime t = gm_Now;
  const char* expect[] = {"5 23:15:00", "5 23:45:00", "6 00:15:00", "6 00:45:00"};
  for (const char* e : expect) {
    gm_AddTime(&t, 0, 30, 0);
    ASSERT_EQ(Clock(t), CM_DONE);
    EXPECT_EQ(Time(), e);
  }
  // Twenty-four hours on: the next morning of the following round.
  gm_AddTime(&t, 24, 0, 0);
  ASSERT_EQ(Clock(t), CM_DONE);
  EXPECT_EQ(Time(), "7 00:45:00");
  EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "actions"), 5);
}

TEST_F(ClockTest, AClockStepThatIsNotLaterChangesNothingButIsDone) {
  Record();
  gm_Now = {3, 12, 30, 0};
  for (GameTime t : {GameTime{3, 12, 30, 0}, GameTime{3, 11, 59, 59}, GameTime{2, 23, 0, 0}}) {
    EXPECT_EQ(Clock(t), CM_DONE);
    EXPECT_EQ(Time(), "3 12:30:00");
  }
  EXPECT_TRUE(g_steps.empty());
  // The same time from two machines advances the clock once.
  GameTime later{3, 13, 0, 0};
  cm_Command c = Blank(30);
  memcpy(c.Body, &later, sizeof later);
  cm_PostCommand(&c);
  cm_PostCommand(&c);
  Step();
  EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "actions"), 1);
  // A time of day that cannot be is refused.
  EXPECT_EQ(Clock(GameTime{3, 24, 0, 0}), CM_FAILED);
  EXPECT_EQ(Clock(GameTime{3, 14, 60, 0}), CM_FAILED);
  EXPECT_EQ(Time(), "3 13:00:00");
}

// The daily work runs in its order; its three switches leave out their parts.
TEST_F(ClockTest, AClockStepRunsItsWorkInOrder) {
  struct Case {
    int he, sim, ai, minute;
    std::vector<std::string> steps;
  } cases[] = {
      {1, 1, 1, 30, {"actions", "population", "buildings", "ages", "desires", "clear", "masters", "tick", "items", "carts"}},
      {1, 1, 1, 31, {"actions", "population", "buildings", "desires", "clear", "masters", "tick", "items", "carts"}},
      {0, 1, 1, 0, {"population", "buildings", "ages", "desires", "clear", "masters", "tick", "items", "carts"}},
      {1, 0, 1, 0, {"actions", "desires", "clear", "masters", "tick", "items", "carts"}},
      {1, 1, 0, 1, {"actions", "population", "buildings", "clear", "items", "carts"}},
      {0, 0, 0, 0, {"clear", "items", "carts"}},
  };
  Record();
  int round = 10;
  for (const Case& c : cases) {
    main_update_he = c.he, main_update_sim = c.sim, main_update_ai = c.ai;
    g_steps.clear();
    ASSERT_EQ(Clock(GameTime{++round, 9, c.minute, 0}), CM_DONE);
    EXPECT_EQ(g_steps, c.steps) << c.he << c.sim << c.ai << " minute " << c.minute;
  }
}

// The game's own clock work (actions, town, masters, item effects, carts)
// moves the clock and reaches nothing that is not built.
TEST_F(ClockTest, TheGamesClockWorkRunsWholly) {
  gm_Now = {1, 8, 0, 0};
  err_Message("");
  EXPECT_EQ(Clock(GameTime{1, 8, 30, 0}), CM_DONE);
  EXPECT_EQ(Time(), "1 08:30:00");
  EXPECT_EQ(strstr(err_LastMessage(), "not built yet"), nullptr) << err_LastMessage();
}

// ------------------------------------------------------ system messages

TEST_F(ClockTest, TheLockIsTakenOnceAndReleasedOnlyByItsHolder) {
  int32_t a = gm_Players[gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0)].PlayerID;
  int32_t b = gm_Players[gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0)].PlayerID;
  int ended = 0;
  static int* s_ended;
  s_ended = &ended;
  cm_Session.end_session = [] { ++*s_ended; };
  EXPECT_EQ(SysMsg(8, {987654}), CM_FAILED);  // not a person
  EXPECT_EQ(SysMsg(8, {a}), CM_DONE);
  EXPECT_EQ(cm_LockHolder, a);
  EXPECT_EQ(SysMsg(8, {b}), CM_FAILED);
  EXPECT_EQ(SysMsg(10, {b}), CM_FAILED);
  EXPECT_EQ(cm_LockHolder, a);
  // Value 1 at offset 33 (the fifth value) ends the session.
  EXPECT_EQ(SysMsg(10, {a, 0, 0, 0, 1}), CM_DONE);
  EXPECT_EQ(cm_LockHolder, -1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(SysMsg(8, {b}), CM_DONE);
}

TEST_F(ClockTest, SystemMessagesChangeWhatTheyName) {
  // 3: the clock set outright, earlier or not.
  gm_Now = {9, 10, 0, 0};
  uint8_t t[14];
  GameTime set{4, 6, 30, 0};
  memcpy(t, &set, sizeof t);
  int s = cm_RequestSysMessage(3, t, sizeof t);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(Time(), "4 06:30:00");
  EXPECT_EQ(gm_CompareTime(&cm_ClockTarget, &set), 0);
  // 5: the lockstep generator reseeded (the chronicle's part is not built).
  SysMsg(5, {1234});
  EXPECT_EQ(RandomGetSeed(), 1234u);
  // 9: the network mission; a number outside 0..5 and 255 is refused.
  EXPECT_EQ(SysMsg(9, {3, 77}), CM_DONE);
  EXPECT_EQ(cm_NetMission, 3);
  EXPECT_EQ(cm_NetMissionStart, 77);
  EXPECT_EQ(SysMsg(9, {6, 0}), CM_FAILED);
  EXPECT_EQ(cm_NetMission, 3);
  // 16: pairs fill the first free entries of the network save's check.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SysMsg(16, {i, 100 + i}), CM_DONE);
  EXPECT_EQ(cm_NetSaveChecks[7][0], 7);
  EXPECT_EQ(cm_NetSaveChecks[7][1], 107);
  EXPECT_EQ(SysMsg(16, {8, 108}), CM_FAILED);
  // 18: the game speed; level 7 sets level 4, asking for the level there is posts nothing.
  EXPECT_EQ(SysMsg(18, {7}), CM_DONE);
  EXPECT_EQ(cm_GetGameSpeed(), 4);
  EXPECT_EQ(cm_GameSpeed, 385);
  EXPECT_EQ(cm_RequestGameSpeed(9), -1);
  // 19: the player who leaves.
  EXPECT_EQ(SysMsg(19, {4242}), CM_DONE);
  EXPECT_EQ(cm_LeftPlayerId, 4242);
  // An unknown subtype is refused.
  EXPECT_EQ(SysMsg(40, {}), CM_FAILED);
}

// Messages whose work lies in modules that are not built yet report it and
// fail; what they change of the shared state themselves still happens.
// The weather message reseeds the lockstep generator from its value and
// rolls the day of its round from there.
TEST_F(ClockTest, TheWeatherMessageRollsTheDayFromItsSeed) {
  const int town = gm_CurrentTown >= 0 && gm_CurrentTown < LC_TOWNS ? gm_CurrentTown : 0;
  const StadtRecord kept = init_StadtRecords[town];
  for (int32_t& p : init_StadtRecords[town].Regen) p = 100;
  EXPECT_EQ(SysMsg(0, {3, 555}), CM_DONE);
  int32_t first[48];
  memcpy(first, sv_RainPerHour, sizeof first);
  const uint32_t after = RandomGetSeed();
  EXPECT_NE(after, 555u);
  EXPECT_EQ(SysMsg(0, {3, 555}), CM_DONE);
  EXPECT_EQ(RandomGetSeed(), after);
  EXPECT_EQ(memcmp(first, sv_RainPerHour, sizeof first), 0);
  int wet = 0;
  for (int h = 0; h < 24; h++) wet += first[h] != 0;
  EXPECT_GT(wet, 0);
  init_StadtRecords[town] = kept;
}

TEST_F(ClockTest, SystemMessagesOfModulesNotBuiltYetReportAndFail) {
  GebaeudeInst* g = gm_CreateGebaeude(1, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  struct Case {
    int subtype;
    std::vector<int32_t> values;
    const char* callee;
  } cases[] = {
      {12, {}, "ch_RebuildTownSupermap"},
  };
  for (const Case& c : cases) {
    uint8_t body[124] = {};
    for (size_t i = 0; i < c.values.size(); ++i) nt_SetI32(body + 4 * i, c.values[i]);
    err_Message("");
    int s = cm_RequestSysMessage(c.subtype, body, sizeof body);
    Step();
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << c.subtype;
    EXPECT_NE(strstr(err_LastMessage(), c.callee), nullptr) << c.subtype << ": " << err_LastMessage();
  }
  // The recolouring of a person's pennants and carts (13) is built: for a
  // person without buildings or carts it changes nothing and is done.
  EXPECT_EQ(SysMsg(13, {7}), CM_DONE);
  // The room set-up of a building whose interior is not shown changes
  // nothing and is done.
  EXPECT_EQ(SysMsg(4, {g->GebID, -1}), CM_DONE);
  // A building that does not exist is refused before anything is asked.
  err_Message("");
  EXPECT_EQ(SysMsg(4, {987654, -1}), CM_FAILED);
  EXPECT_EQ(strstr(err_LastMessage(), "init_SetupRaumDetails"), nullptr);
}

TEST_F(ClockTest, SavesAndSynchronisationsGoToTheSession) {
  static int s_slot, s_syncs;
  static std::string s_name;
  s_slot = s_syncs = 0;
  s_name.clear();
  // Without a session to take them these fail.
  EXPECT_EQ(SysMsg(15, {1}, "Quick"), CM_FAILED);
  EXPECT_EQ(SysMsg(17, {-1}), CM_FAILED);
  cm_Session.request_save = [](int32_t slot, const char* name) { s_slot = slot, s_name = name; };
  cm_Session.add_sync = [] { ++s_syncs; };
  EXPECT_EQ(SysMsg(15, {3}, "Mein Spiel"), CM_DONE);
  EXPECT_EQ(s_slot, 3);
  EXPECT_EQ(s_name, "Mein Spiel");
  // What the save menus would never send is refused on every machine and
  // reaches no session: a slot outside 0..15, a description of 96
  // characters or more.
  const std::string long_name(96, 'x');
  struct Refused {
    int32_t slot;
    std::string name;
  } refused[] = {{-1, "Minus"}, {16, "Sixteen"}, {3, long_name}};
  for (const Refused& r : refused) {
    s_slot = 99;
    EXPECT_EQ(SysMsg(15, {r.slot}, r.name.c_str()), CM_FAILED) << r.slot << " " << r.name.size();
    EXPECT_EQ(s_slot, 99);
    EXPECT_NE(strstr(err_LastMessage(), "is refused"), nullptr) << err_LastMessage();
  }
  EXPECT_EQ(SysMsg(15, {15}, std::string(95, 'y').c_str()), CM_DONE) << "the last slot, the longest description";
  EXPECT_EQ(s_slot, 15);
  // 17 with -1 makes every machine synchronise once; with the id of the
  // cutscene the local player takes part in, not this machine.
  EXPECT_EQ(SysMsg(17, {-1}), CM_DONE);
  EXPECT_EQ(s_syncs, 1);
  PlayerRecord& me = gm_Players[gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0)];
  me.v520 = 12;
  EXPECT_EQ(SysMsg(17, {12}), CM_DONE);
  EXPECT_EQ(s_syncs, 1);
  EXPECT_EQ(SysMsg(17, {13}), CM_DONE);
  EXPECT_EQ(s_syncs, 2);
}

// ------------------------------------------------------------- actions

TEST_F(ClockTest, ActionCommandsAskTheActionsModule) {
  he_Init();
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = 135;  // the tutorial panel: the shell registers it, the actions module alone has none
  req.Owner = -1;
  int s = cm_RequestCreateHE(&req);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "he_Alloc(): not built yet"), nullptr);
  // Participants 0 became -1 in the caller's record and on the wire.
  EXPECT_EQ(req.Teilnehmer[3], -1);
  // A message box whose second text has no end is refused before anything
  // is made.
  req.Typ = 17;
  req.Daten[68] = 0x10;
  char texts[] = {'H', 'i', 0, 'x', 'y'};
  uint8_t payload[CM_HE_REQUEST + sizeof texts];
  memcpy(payload, &req, CM_HE_REQUEST);
  memcpy(payload + CM_HE_REQUEST, texts, sizeof texts);
  ASSERT_EQ(cm_SetRequestBuffer(sizeof payload, payload), 1);
  cm_Command c = Blank(28);
  s = cm_PostCommand(&c);
  err_Message("");
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_NE(strstr(err_LastMessage(), "has no end"), nullptr);
  // A request that is too short is refused.
  ASSERT_EQ(cm_SetRequestBuffer(100, payload), 1);
  s = cm_PostCommand(&c);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  // The update of an action: the actions module is not built yet.
  cm_Command u = Blank(29);
  cm_SetI32(&u, 16, 5);
  uint8_t data[160] = {};
  ASSERT_EQ(cm_SetRequestBuffer(sizeof data, data), 1);
  s = cm_PostCommand(&u);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  EXPECT_EQ(cm_GetRequestKind(s), CM_RESULT_HANDLUNG);
}

TEST_F(ClockTest, EndingTheGameUnwindsToTheSession) {
  cm_Command c = Blank(31);
  int s = cm_PostCommand(&c);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_FAILED);
  static int s_unwound;
  s_unwound = 0;
  cm_Session.unwind_to_session = [] { ++s_unwound; };
  s = cm_PostCommand(&c);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_EQ(s_unwound, 1);
}

// ----------------------------------------------------------------- chat

TEST_F(ClockTest, ChatLinesReachThePosterAndTheRecipients) {
  PlayerRecord& me = gm_Players[gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0)];
  auto line = [](std::initializer_list<int32_t> to, const char* text) {
    uint8_t rec[128];
    memset(rec, 0, sizeof rec);
    for (int i = 0; i < 8; ++i) nt_SetI32(rec + 4 * i, -1);
    int i = 0;
    for (int32_t id : to) nt_SetI32(rec + 4 * i++, id);
    snprintf(reinterpret_cast<char*>(rec + 32), 96, "%s", text);
    cm_Command c;
    memset(&c, 0, sizeof c);
    c.Id = 75;
    memcpy(c.Body, rec, sizeof rec);
    return c;
  };
  // Posted here: appended.
  int s = cm_RequestChatMessage(line({}, "Hallo$A").Body);
  Step();
  EXPECT_EQ(cm_GetRequestState(s), CM_DONE);
  EXPECT_STREQ(cm_ChatText, "Hallo$A");
  // Another machine's line: only when this machine's player is a recipient.
  cm_Command other = line({4711}, "nicht fuer mich$A");
  EXPECT_EQ(cm_ExecTable[75](&other, nullptr), 0);
  EXPECT_STREQ(cm_ChatText, "Hallo$A");
  cm_Command mine = line({4711, me.PlayerID}, "fuer mich$A");
  cm_ExecTable[75](&mine, nullptr);
  EXPECT_STREQ(cm_ChatText, "Hallo$Afuer mich$A");
  EXPECT_EQ(cm_ChatTime, static_cast<uint32_t>(tb_Ticks));
  // More than five line breaks: the text starts again.
  for (int i = 0; i < 4; ++i) cm_ExecTable[75](&mine, nullptr);
  EXPECT_EQ(std::string(cm_ChatText).size(), strlen("Hallo$A") + 5 * strlen("fuer mich$A"));
  cm_ExecTable[75](&mine, nullptr);
  EXPECT_STREQ(cm_ChatText, "fuer mich$A");
}

// The server closes a client that names a round past the last one (the
// year 1400 + round stays a signed 16-bit value): this machine never posts one.
TEST_F(ClockTest, NoRoundPastTheLastOneIsPosted) {
  struct Case {
    const char* what;
    GameTime t;
    bool posted;
  } cases[] = {
      {"the last hour of the last round", {NT_MAX_ROUND, 23, 59, 59}, true},
      {"midnight after the last round", {NT_MAX_ROUND, 24, 0, 0}, false},
      {"the round after the last", {NT_MAX_ROUND + 1, 6, 0, 0}, false},
      {"a negative round", {-1, 6, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cm_RequestSetTimeTo(&c.t) >= 0, c.posted) << c.what;
    EXPECT_EQ(cm_RequestSysMessage(3, &c.t, sizeof c.t) >= 0, c.posted) << c.what;
  }
  for (int32_t round : {int32_t{NT_MAX_ROUND} + 1, -1}) EXPECT_EQ(cm_RequestSysMessage(0, &round, 4), -1) << round;
  int32_t last = NT_MAX_ROUND;
  EXPECT_GE(cm_RequestSysMessage(0, &last, 4), 0);
}

}  // namespace
