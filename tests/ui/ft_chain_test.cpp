// The tutorial's chain as the chapters chosen build it, the curve of its
// pointer, the progress of its success wait and the checks and goal tests
// of its first chapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d2.h"
#include "err.h"
#include "ft.h"
#include "ft_steps.h"
#include "gm.h"
#include "gm_records.h"
#include "lc.h"
#include "main_later.h"
#include "mem.h"
#include "tb.h"

namespace {

// Drives the tutorial without a window: it builds chains of steps from the chapter flags, then
// calls the steps' checks, goal tests and pointer choosers directly with made-up event records.
// Those functions take an event as argument but keep their progress in the global FTStateBlock, so
// the tests write the state before a call and read it back after. FtChainTest resets that block
// for each test, and FtStepsTest adds a small town with a player standing in it. Most cases are
// rows of a table, each a single call with its own starting state, so a sequence of events is
// spread over several rows.
std::string TagText(uint32_t t) {
  std::string s(4, ' ');
  // The highest byte is the first letter: 0x63317341 gives 0x63, 0x31, 0x73 and 0x41 at shifts 24,
  // 16, 8 and 0, which reads "c1sA".
  for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
  return s;
}

// Follows the next pointers to the null at the end, so a null chain gives an empty list. Order and
// repeats are kept, which matters for chapter 5, where "c5s2" comes twice in a row.
std::vector<std::string> Tags(const TutorialStep* s) {
  std::vector<std::string> out;
  for (; s; s = s->next) out.push_back(TagText(s->tag));
  return out;
}

class FtChainTest : public ::testing::Test {
 protected:
  // The error log and the memory pool are opened only when they are not open yet, since they
  // outlive a single test and are not closed in TearDown. The tutorial's state, in contrast, is
  // cleared for each test.
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "ft chain test", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    FTStateBlock = FTState{};
    FTRunning = 0;
  }
  // Stops a tutorial that a failed assertion may have left running; otherwise the next start would
  // return -3. Setting the flags back to 1 chooses all chapters again, which the test of times,
  // masks and samples needs, as it starts the tutorial without choosing any.
  void TearDown() override {
    FTStopTutorial();
    for (int32_t& f : FTChapterFlags) f = 1;
  }
};

TEST_F(FtChainTest, TheChaptersChosenMakeTheChain) {
  struct Case {
    std::vector<int> chapters;
    std::vector<std::string> tags;
  } cases[] = {
      {{3},
       {"INTR", "ntr3", "c3s1", "c3s2", "c3s4", "c3s6", "c3s7", "c3s8", "c3s9", "c3sA", "utr3", "OUTR"}},
      {{4}, {"INTR", "ntr4", "c4s4", "c4s2", "c4s5", "utr4", "OUTR"}},
      {{5}, {"INTR", "ntr5", "c5s1", "c5s3", "c5s2", "c5s2", "c5s4", "c5s5", "c5s6", "OUTR"}},
      {{1},
       {"INTR", "ntr1", "c1sA", "c1sC", "c1sD", "c1sE", "c1sF", "c1sG", "c1sH", "c1sI", "c1sJ", "utr1", "OUTR"}},
      {{2, 4},
       {"INTR", "ntr2", "c2sA", "c2sB", "c2sC", "c2sD", "c2sE", "c2sF", "c2sG", "utr2", "ntr4", "c4s4", "c4s2", "c4s5",
        "utr4", "OUTR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chapters));
    // The flags are cleared for each case so that the chapters of the case before don't join the
    // chain. Chapters count from 1 and flags from 0: the case {2, 4} sets flags 1 and 3, and its
    // chain has both chapters between one "INTR" and one "OUTR".
    for (int32_t& f : FTChapterFlags) f = 0;
    for (int ch : c.chapters) FTChapterFlags[ch - 1] = 1;
    ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
    EXPECT_EQ(Tags(FTStateBlock.step), c.tags);
    EXPECT_EQ(FTStateBlock.exec_state, FTStart);
    EXPECT_EQ(FTRunning, 1);
    EXPECT_EQ(FTStartTutorial(), -3) << "a second start while one runs";
    // The stop has to come before the next case starts, because a start is refused with -3 while
    // FTRunning is set. It also has to leave no step behind in the state block.
    FTStopTutorial();
    EXPECT_EQ(FTRunning, 0);
    EXPECT_EQ(FTStateBlock.step, nullptr);
  }
  for (int32_t& f : FTChapterFlags) f = 0;
  // With no flag set the start fails with -2 and must leave FTRunning at 0, so no chain of only
  // intro and outro is ever run.
  EXPECT_EQ(FTStartTutorial(), -2) << "no chapter chosen";
  EXPECT_EQ(FTRunning, 0);
}

// The fields the chain's steps carry where they differ from step to step:
// text steps never remind, the outro allows all but the advance-game
// screen, companions of the main sample are named after it.
TEST_F(FtChainTest, StepsCarryTheirTimesMasksAndSamples) {
  ASSERT_EQ(FTStartTutorial(), 0);
  const TutorialStep* c1sA = nullptr;
  const TutorialStep* outro = nullptr;
  const TutorialStep* c3s4 = nullptr;
  for (const TutorialStep* s = FTStateBlock.step; s; s = s->next) {
    const std::string t = TagText(s->tag);
    // These four kinds carry the largest 32-bit value as their delay, which stands for no
    // reminder. The steps of other kinds are passed over here; c1sA below shows one with a real
    // delay.
    if (s->kind == FT_KIND_CHAPTER_INTRO || s->kind == FT_KIND_CHAPTER_OUTRO || s->kind == FT_KIND_INTRO ||
        s->kind == FT_KIND_OUTRO) {
      EXPECT_EQ(s->reminder_delay, 0xFFFFFFFFu) << t;
    }
    if (t == "c1sA") c1sA = s;
    if (t == "OUTR") outro = s;
    if (t == "c3s4") c3s4 = s;
  }
  ASSERT_TRUE(c1sA && outro && c3s4);
  EXPECT_STREQ(c1sA->main_sample, "CHAPTER_1_A_MAIN");
  EXPECT_STREQ(c1sA->reminder_sample, "CHAPTER_1_A_REMIND");
  EXPECT_STREQ(c1sA->done_sample, "CHAPTER_1_A_DONE");
  EXPECT_EQ(c1sA->goal_event, FT_EVT_KEY_N);
  EXPECT_EQ(c1sA->goal_state, FTSuccsess);
  EXPECT_EQ(c1sA->reminder_delay, 1065u);
  EXPECT_EQ(c1sA->success_time, 355u);
  // 0xFFFFFFF7 has every bit set but bit 3. The next check ties that cleared bit to
  // FT_ACT_ADVANCE_GAME, so a change to the flag's value fails here even if the mask stays the
  // same.
  EXPECT_EQ(outro->action_mask, 0xFFFFFFF7u);
  EXPECT_EQ(outro->action_mask & FT_ACT_ADVANCE_GAME, 0u);
  // The count is asserted, not just expected, because the checks below index parts[2].
  ASSERT_EQ(c3s4->part_count, 3u);
  EXPECT_EQ(c3s4->parts[2].position, FT_POS_LEFT);
  EXPECT_EQ(c3s4->parts[2].text, 7463);
  EXPECT_EQ(c3s4->parts[0].duration, 710u);
  EXPECT_STREQ(c3s4->parts[2].sample, "CHAPTER_3_D_STEP_NEXT_LEFT");
  EXPECT_EQ(c3s4->script_action, &FTScriptTurnPages);
}

TEST_F(FtChainTest, TheFirstMarketCurveAtHalfWayOnTheSmallScreen) {
  // The width is set before the chapter is built, so the curve's expected coordinates hold for a
  // screen 800 wide.
  d2_ScreenWidth = 800;
  // The chapter is built on its own and never put into FTStateBlock. The test therefore holds the
  // only pointer to it and frees the whole chain itself at the end.
  TutorialStep* chapter5 = FTInitChapter(5);
  ASSERT_NE(chapter5, nullptr);
  const TutorialStep* first = nullptr;
  // The search stops at the first match. Without the test of first it would run on to the second
  // "c5s2", which has no pointer animation to measure.
  for (const TutorialStep* s = chapter5; s && !first; s = s->next)
    if (TagText(s->tag) == "c5s2") first = s;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->anim_count, 2);
  EXPECT_EQ(first->chooser, &FTPointerMarketRooms);
  const FTPointerAnim& a = first->anims[0];
  // The point is read here from the return value with a null output pointer; the loop below reads
  // it through the output pointer instead, so both ways of getting the result are covered.
  const FTPoint p = FTBezierPoint(a.p[0], a.p[1], a.p[2], a.p[3], 0.5f, nullptr);
  EXPECT_EQ(p.x, 355.0f);
  EXPECT_EQ(p.y, 276.0f);
  EXPECT_EQ(a.start_delay, 35u);
  EXPECT_EQ(a.duration, 177u);
  EXPECT_EQ(a.end_delay, 106u);
  // The ends of the curve are its end points; t outside 0..1 stays on it.
  struct Case {
    float t, x, y;
  } cases[] = {{0.0f, 140, 170}, {1.0f, 600, 305}, {-2.0f, 140, 170}, {7.0f, 600, 305}};
  for (const Case& c : cases) {
    FTPoint out{};
    FTBezierPoint(a.p[0], a.p[1], a.p[2], a.p[3], c.t, &out);
    EXPECT_EQ(out.x, c.x) << c.t;
    EXPECT_EQ(out.y, c.y) << c.t;
  }
  // The second step of the same tag carries no pointer.
  EXPECT_EQ(first->next->anim_count, 0);
  FTFreeSteps(chapter5);
}

// The slider runs from 400 down to 0 in proportion to the time left: with 1420 to begin and 355
// elapsed, a quarter is gone and 300 remains. Past the begin time it stays at 0 instead of going
// negative, and a begin time of 0 gives 0 rather than a division by zero.
TEST_F(FtChainTest, TheProgressSliderFallsOverTheBeginTime) {
  struct Case {
    uint32_t begin, elapsed;
    int value;
  } cases[] = {{1420, 0, 400}, {1420, 355, 300}, {1420, 710, 200}, {1420, 1420, 0}, {1420, 5000, 0}, {0, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(FTProgressValue(c.begin, c.elapsed), c.value) << c.begin << " " << c.elapsed;
}

// The first chapter's checks and goal tests: no building may be entered,
// the comparison runs through the hint to its success, and the town map
// succeeds only on the market place.
TEST_F(FtChainTest, TheFirstChaptersChecksAndGoalTests) {
  struct Check {
    int event;
    int allowed;
  } checks[] = {{FT_EVT_ENTER_ROOM, 0}, {FT_EVT_ENTER_LOCATION, 0}, {FT_EVT_GOODS_41, 0},
                {FT_EVT_LEAVE_BUILDING, 1}, {FT_EVT_TRADE_38, 1}};
  for (const Check& c : checks) {
    const FTEventRecord r{(uint32_t)c.event, nullptr, 0, 0};
    EXPECT_EQ(FTCheckNoEntry(&r), c.allowed) << c.event;
  }
  // The two people differ only in Kind. The goal test takes the tip on the one of kind 5 as the
  // hint found and leaves the state alone for the one of kind 0.
  PlayerRecord master{}, worker{};
  master.Kind = 5;
  worker.Kind = 0;
  // Read together, the rows trace the comparison: opening it moves idle to partial success, and
  // the master's tip moves that to the begin of success. Closing it, with phase 1, then gives
  // success, but without the tip it falls back to idle. A tip while still idle changes nothing, so
  // the order of the events counts.
  struct Goal {
    int goal_before;
    int event;
    const void* object;
    int phase;
    int handled, goal_after;
  } goals[] = {
      {FTIdle, FT_EVT_COMPARE, nullptr, 0, 1, FTPartialSuccsess},
      {FTPartialSuccsess, FT_EVT_PERSON_TIP, &worker, 0, 3, FTPartialSuccsess},
      {FTPartialSuccsess, FT_EVT_PERSON_TIP, &master, 0, 1, FTBeginSuccsess},
      {FTPartialSuccsess, FT_EVT_COMPARE, nullptr, 1, 1, FTIdle},
      {FTBeginSuccsess, FT_EVT_COMPARE, nullptr, 1, 1, FTSuccsess},
      {FTIdle, FT_EVT_PERSON_TIP, &master, 0, 3, FTIdle},
  };
  for (const Goal& g : goals) {
    FTStateBlock.goal_state = FTStateBlock.exec_state = g.goal_before;
    tb_Ticks = 5000;
    const FTEventRecord r{(uint32_t)g.event, g.object, g.phase, 0};
    EXPECT_EQ(FTGoalCompare(&r), g.handled) << g.goal_before << " " << g.event;
    EXPECT_EQ(FTStateBlock.goal_state, g.goal_after) << g.goal_before << " " << g.event;
    EXPECT_EQ(FTStateBlock.exec_state, g.goal_after);
  }
}


// The checks and goal tests of chapters 2 to 5 on a town of one building of
// each type they name: what each allows, which sub-state it moves to, and
// which state a goal sets. Buildings: 0 residence, 1 market place, 2 mine,
// 3 town hall, 4 the player's workshop, 5 a workshop of another.
class FtStepsTest : public FtChainTest {
 protected:
  void SetUp() override {
    FtChainTest::SetUp();
    saved_prot = lpGebaeudePROT;
    // The global prototype table is replaced by the test's own, so a building's type comes from
    // prots and no game tables need loading. The old pointer is kept for TearDown.
    lpGebaeudePROT = prots;
    const int types[6] = {2, 10, 13, 15, 18, 18};
    for (int i = 0; i < 6; i++) {
      // Building i uses prototype i + 1, leaving entry 0 unused: town[4] has Prot 5, whose type is
      // 18. Both workshops have type 18, so only their occupant tells them apart.
      prots[i + 1].Typ = (uint8_t)types[i];
      town[i] = GebaeudeInst{};
      town[i].Prot = (uint8_t)(i + 1);
      town[i].Occupant = 9;
    }
    // Occupant 3 matches main_CurPlayer below, which makes the residence and the first workshop
    // the player's own. The other buildings keep occupant 9.
    town[0].Occupant = town[4].Occupant = 3;
    saved_player = main_CurPlayer;
    main_CurPlayer = 3;
    lc_CurGebaeude = nullptr;
    lc_CurRaum = nullptr;
  }
  // The building and room pointers may point into this fixture's own members, so they are cleared
  // before it is destroyed. The prototype table and the player go back too, or later tests would
  // run on this town's types.
  void TearDown() override {
    lpGebaeudePROT = saved_prot;
    main_CurPlayer = saved_player;
    lc_CurGebaeude = nullptr;
    lc_CurRaum = nullptr;
    FtChainTest::TearDown();
  }
  // Places the player: a building index (-1 the town) and a room prototype.
  void At(int building, int room) {
    lc_CurGebaeude = building >= 0 ? &town[building] : nullptr;
    // The same room object serves each call, so it is emptied first and carries nothing but the
    // new prototype. Room 0 means no room and leaves lc_CurRaum null.
    here = ObjektInst{};
    here.ObjProt = (uint16_t)room;
    lc_CurRaum = room > 0 ? &here : nullptr;
  }
  static inline GebaeudeProt prots[8];
  GebaeudeInst town[6];
  ObjektInst here{};
  GebaeudeProt* saved_prot = nullptr;
  int saved_player = -1;
};

TEST_F(FtStepsTest, ChecksAllowAndRefuseAsTheirStepsWant) {
  // The names are indexes into town and must keep the order SetUp gives it. NONE is -1, which At
  // turns into no building and the loop into a null object.
  enum { RES, MARKET, MINE, HALL, OWN_FORGE, OTHER_FORGE, NONE = -1 };
  // An event can be judged by its own object and value or by where the player stands. Event 25 on
  // the town hall passes FTCheckTownHall270 with value 270 but not with 272. Event 26 carries no
  // object there, and the same check refuses it in room 270 and allows it in room 272. Rows of one
  // check with rising sub-states form a sequence: the trade round goes from 0 to 1, 2 and 3, and
  // an event that comes too early is refused.
  struct Case {
    FTEventFn check;
    const char* name;
    int event, object, value;
    int at_building, at_room;   // where the player stands
    int phase;                  // the script's phase
    int sub_before;
    int allowed, sub_after;
  } cases[] = {
      {FTCheckTownHall270, "hall270", 25, HALL, 270, NONE, 0, 0, 0, 1, 0},
      {FTCheckTownHall270, "hall270", 25, HALL, 272, NONE, 0, 0, 0, 0, 0},
      {FTCheckTownHall270, "hall270", 25, RES, 270, NONE, 0, 0, 0, 0, 0},
      {FTCheckTownHall270, "hall270", 26, NONE, 0, HALL, 270, 0, 0, 0, 0},
      {FTCheckTownHall270, "hall270", 26, NONE, 0, HALL, 272, 0, 0, 1, 0},
      {FTCheckTownHall270, "hall270", 27, MINE, 0, NONE, 0, 0, 0, 0, 0},
      {FTCheckTownHall270, "hall270", 20, NONE, 0, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnter272, "enter272", 25, HALL, 272, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnter272, "enter272", 25, HALL, 270, NONE, 0, 0, 0, 0, 0},
      {FTCheckEnter272, "enter272", 26, NONE, 0, HALL, 272, 0, 0, 0, 0},
      {FTCheckOnlyLeave, "onlyleave", 26, NONE, 0, HALL, 272, 0, 0, 1, 0},
      {FTCheckOnlyLeave, "onlyleave", 25, HALL, 270, NONE, 0, 0, 0, 0, 0},
      {FTCheckEnterTownHall, "hall", 25, HALL, 0, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnterTownHall, "hall", 25, RES, 0, NONE, 0, 0, 0, 0, 0},
      {FTCheckEnterTownHall, "hall", 27, MINE, 0, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnterHallOrHome, "hallhome", 25, RES, 0, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnterHallOrHome, "hallhome", 25, OWN_FORGE, 0, NONE, 0, 0, 0, 0, 0},
      {FTCheckEnterHallHomeWork, "hallhomework", 25, OWN_FORGE, 0, NONE, 0, 0, 0, 1, 0},
      {FTCheckEnterHallHomeWork, "hallhomework", 25, MARKET, 0, NONE, 0, 0, 0, 0, 0},
      {FTCheckStayInForge, "forge", 26, NONE, 0, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckStayInForge, "forge", 26, NONE, 0, OWN_FORGE, 117, 0, 0, 1, 0},
      {FTCheckStayInForge, "forge", 26, NONE, 0, HALL, 116, 0, 0, 1, 0},
      {FTCheckProduce341, "produce", 32, NONE, 341, OWN_FORGE, 116, FT_PHASE_SCRIPT_ENDED, 0, 1, 0},
      {FTCheckProduce341, "produce", 32, NONE, 341, OWN_FORGE, 116, FT_PHASE_SCRIPT, 0, 0, 0},
      {FTCheckProduce341, "produce", 32, NONE, 342, OWN_FORGE, 116, FT_PHASE_SCRIPT_ENDED, 0, 0, 0},
      {FTCheckProduce341, "produce", 26, NONE, 0, OWN_FORGE, 116, FT_PHASE_SCRIPT_ENDED, 0, 0, 0},
      {FTCheckCartToMarket, "cart", 37, NONE, 341, OWN_FORGE, 116, 0, 0, 1, 1},
      {FTCheckCartToMarket, "cart", 36, MARKET, 0, OWN_FORGE, 116, 0, 1, 1, 2},
      {FTCheckCartToMarket, "cart", 36, MINE, 0, OWN_FORGE, 116, 0, 1, 0, 1},
      {FTCheckCartToMarket, "cart", 26, NONE, 0, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckTradeRound, "trade", 40, NONE, 341, MARKET, 146, 0, 0, 1, 1},
      {FTCheckTradeRound, "trade", 39, NONE, 464, MARKET, 149, 0, 1, 1, 2},
      {FTCheckTradeRound, "trade", 39, NONE, 464, MARKET, 149, 0, 0, 0, 0},
      {FTCheckTradeRound, "trade", 36, OWN_FORGE, 0, MARKET, 146, 0, 2, 1, 3},
      {FTCheckTradeRound, "trade", 36, OTHER_FORGE, 0, MARKET, 146, 0, 2, 0, 2},
      {FTCheckTradeRound, "trade", 28, NONE, 0, MARKET, 146, 0, 0, 1, 0},
      {FTCheckTradeRound, "trade", 25, RES, 0, NONE, 0, 0, 0, 0, 0},
      {FTCheckBuy464, "buy", 38, NONE, 464, MARKET, 146, 0, 0, 1, 1},
      {FTCheckBuy464, "buy", 38, NONE, 341, MARKET, 146, 0, 0, 0, 0},
      {FTCheckBuy464, "buy", 26, NONE, 0, MARKET, 146, 0, 0, 1, 0},
      {FTCheckSell341, "sell", 38, NONE, 464, MARKET, 146, 0, 0, 1, 0},
      {FTCheckSell341, "sell", 41, NONE, 341, MARKET, 146, 0, 1, 1, 1},
      {FTCheckSell341, "sell", 41, NONE, 464, MARKET, 146, 0, 1, 0, 1},
      {FTCheckWorkshopUpgrade, "wupgrade", 43, OWN_FORGE, 479, OWN_FORGE, 116, 0, 0, 1, 0},
      {FTCheckWorkshopUpgrade, "wupgrade", 43, OTHER_FORGE, 12, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckWorkshopUpgrade, "wupgrade", 43, OWN_FORGE, 120, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckWorkshopUpgrade, "wupgrade", 16, OWN_FORGE, 0, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckWorkshopUpgrade, "wupgrade", 28, NONE, 0, OWN_FORGE, 116, 0, 0, 1, 0},
      {FTCheckWorkshopUpgradeDialog, "wdialog", 43, OWN_FORGE, 121, OWN_FORGE, 116, 0, 0, 1, 0},
      {FTCheckWorkshopUpgradeDialog, "wdialog", 43, OWN_FORGE, 12, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckWorkshopUpgradeDialog, "wdialog", 26, NONE, 0, OWN_FORGE, 116, 0, 0, 0, 0},
      {FTCheckHomeUpgrade, "home", 43, RES, 13, RES, 19, 0, 0, 1, 0},
      {FTCheckHomeUpgrade, "home", 43, RES, 12, RES, 19, 0, 0, 0, 0},
      {FTCheckHomeUpgrade, "home", 43, OWN_FORGE, 5, RES, 19, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    At(c.at_building, c.at_room);
    // This is the phase of the running script, which FTCheckProduce341 reads from the state block:
    // the same event is allowed once the script has ended and refused while it runs. The phase
    // inside the record is a separate field and stays 0 here.
    FTStateBlock.phase = c.phase;
    FTStateBlock.sub_state = c.sub_before;
    const FTEventRecord r{(uint32_t)c.event, c.object >= 0 ? &town[c.object] : nullptr, 0, (uint32_t)c.value};
    EXPECT_EQ(c.check(&r), c.allowed) << c.name << " event " << c.event << " value " << c.value;
    // The sub-state is compared for refused events too, since a refusal must not move the step on:
    // the cart sent to the mine leaves it at 1.
    EXPECT_EQ(FTStateBlock.sub_state, c.sub_after) << c.name << " event " << c.event;
  }
}

TEST_F(FtStepsTest, GoalTestsMoveTheStepAsTheirEventsCome) {
  enum { RES, MARKET, MINE, HALL, OWN_FORGE, OTHER_FORGE, NONE = -1 };
  // The value 3 in handled does not mean that nothing happened. Buying value 479 for the player's
  // workshop returns 3 and still moves the goal to FTBeginSuccsess and the sub-state to 1, while a
  // purchase that doesn't count returns 3 and changes neither. That is why the return value and
  // the states are listed and checked separately.
  struct Case {
    FTEventFn goal;
    const char* name;
    int goal_before, sub_before;
    int event, object, phase, value;
    int handled, goal_after, sub_after;
  } cases[] = {
      {FTGoalMapTable, "maptable", FTIdle, 0, 23, NONE, 0, 0, 1, FTBeginSuccsess, 0},
      {FTGoalMapTable, "maptable", FTBeginSuccsess, 0, 24, NONE, 1, 0, 1, FTSuccsess, 0},
      {FTGoalMapTable, "maptable", FTIdle, 0, 25, HALL, 0, 270, 3, FTIdle, 0},
      {FTGoalEnter270, "enter270", FTIdle, 0, 25, HALL, 0, 270, 1, FTSuccsess, 0},
      {FTGoalEnter270, "enter270", FTIdle, 0, 25, HALL, 0, 272, 3, FTIdle, 0},
      {FTGoalEnter272, "enter272", FTIdle, 0, 25, HALL, 0, 272, 1, FTSuccsess, 0},
      {FTGoalLeave272, "leave272", FTIdle, 0, 26, NONE, 0, 272, 1, FTSuccsess, 0},
      {FTGoalLeave272, "leave272", FTIdle, 0, 26, NONE, 0, 270, 3, FTIdle, 0},
      {FTGoalMine, "mine", FTIdle, 0, 27, MINE, 0, 0, 1, FTBeginSuccsess, 0},
      {FTGoalMine, "mine", FTIdle, 0, 27, MARKET, 0, 0, 3, FTIdle, 0},
      {FTGoalMine, "mine", FTBeginSuccsess, 0, 28, MINE, 1, 0, 1, FTSuccsess, 0},
      {FTGoalResidenceRoom, "home", FTIdle, 0, 25, RES, 0, 19, 1, FTBeginSuccsess, 0},
      {FTGoalResidenceRoom, "home", FTBeginSuccsess, 0, 25, RES, 0, 19, 3, FTBeginSuccsess, 0},
      {FTGoalResidenceRoom, "home", FTBeginSuccsess, 0, 26, NONE, 1, 19, 1, FTSuccsess, 0},
      {FTGoalForgeRoom, "forge", FTIdle, 0, 25, OWN_FORGE, 0, 116, 1, FTSuccsess, 0},
      {FTGoalForgeRoom, "forge", FTIdle, 0, 25, OWN_FORGE, 0, 117, 3, FTIdle, 0},
      // Chapter 4: the options opened (the hint), an upgrade bought there,
      // the options closed after it (success) or without it (back to idle).
      {FTGoalWorkshopOptions, "options", FTIdle, 0, 16, OWN_FORGE, 0, 0, 1, FTPartialSuccsess, 0},
      {FTGoalWorkshopOptions, "options", FTPartialSuccsess, 0, 43, OWN_FORGE, 0, 479, 3, FTBeginSuccsess, 1},
      {FTGoalWorkshopOptions, "options", FTBeginSuccsess, 1, 16, OWN_FORGE, 1, 0, 1, FTSuccsess, 1},
      {FTGoalWorkshopOptions, "options", FTPartialSuccsess, 0, 16, OWN_FORGE, 1, 0, 1, FTIdle, 0},
      {FTGoalWorkshopOptions, "options", FTPartialSuccsess, 0, 43, OTHER_FORGE, 0, 479, 3, FTPartialSuccsess, 0},
      {FTGoalWorkshopOptions, "options", FTPartialSuccsess, 0, 43, OWN_FORGE, 0, 121, 3, FTPartialSuccsess, 0},
      {FTGoalWorkshopUpgrade, "upgrade", FTIdle, 0, 17, OWN_FORGE, 0, 0, 1, FTPartialSuccsess, 0},
      {FTGoalWorkshopUpgrade, "upgrade", FTPartialSuccsess, 0, 43, OWN_FORGE, 0, 122, 3, FTBeginSuccsess, 1},
      {FTGoalWorkshopUpgrade, "upgrade", FTPartialSuccsess, 0, 43, OWN_FORGE, 0, 12, 3, FTPartialSuccsess, 0},
      {FTGoalHomeUpgrade, "homeupgrade", FTIdle, 0, 16, RES, 0, 0, 1, FTPartialSuccsess, 0},
      {FTGoalHomeUpgrade, "homeupgrade", FTPartialSuccsess, 0, 43, RES, 0, 8, 3, FTBeginSuccsess, 1},
      {FTGoalHomeUpgrade, "homeupgrade", FTPartialSuccsess, 0, 43, OWN_FORGE, 0, 8, 3, FTPartialSuccsess, 0},
      {FTGoalHomeUpgrade, "homeupgrade", FTBeginSuccsess, 1, 16, RES, 1, 0, 1, FTSuccsess, 1},
  };
  for (const Case& c : cases) {
    // Both states start equal, so the check that exec_state follows goal_state also covers rows
    // where nothing may change. The player is not placed in this test: building and room stay null
    // from SetUp, and the goals are decided from the record and the state block.
    FTStateBlock.goal_state = FTStateBlock.exec_state = c.goal_before;
    FTStateBlock.sub_state = c.sub_before;
    const FTEventRecord r{(uint32_t)c.event, c.object >= 0 ? &town[c.object] : nullptr, c.phase, (uint32_t)c.value};
    EXPECT_EQ(c.goal(&r), c.handled) << c.name << " event " << c.event << " value " << c.value;
    EXPECT_EQ(FTStateBlock.goal_state, c.goal_after) << c.name << " event " << c.event;
    EXPECT_EQ(FTStateBlock.exec_state, c.goal_after) << c.name << " exec follows";
    EXPECT_EQ(FTStateBlock.sub_state, c.sub_after) << c.name;
  }
}

// The pointer of the trade round and of the market's goods follow the room
// and the sub-state; outside the market rooms they hide.
TEST_F(FtStepsTest, PointerChoosersFollowRoomAndSubState) {
  enum { MARKET = 1 };
  // An index of -1 hides the pointer. In the trade round, room and sub-state must fit together:
  // sub-state 0 gives 0 in room 146 and 3 in room 148, sub-state 1 gives 1 in room 149 and 4 in
  // room 150. At sub-state 3 even room 146 gives -1. The last row has no room at all, and its
  // chooser returns 1, the same as its sub-state.
  struct Case {
    FTChooserFn chooser;
    int room, sub;
    int index;
  } cases[] = {
      {FTPointerTradeRound, 146, 0, 0}, {FTPointerTradeRound, 148, 0, 3}, {FTPointerTradeRound, 149, 1, 1},
      {FTPointerTradeRound, 150, 1, 4}, {FTPointerTradeRound, 151, 2, 2}, {FTPointerTradeRound, 146, 3, -1},
      {FTPointerTradeRound, 145, 0, -1}, {FTPointerMarketRooms, 146, 0, 0}, {FTPointerMarketRooms, 151, 0, 1},
      {FTPointerMarketRooms, 146, 1, -1}, {FTPointerMarketRooms, 152, 0, -1}, {FTPointerBySubState, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // The building is the market place in every row, so the results differ only by chooser, room
    // and sub-state.
    At(MARKET, c.room);
    FTStateBlock.sub_state = c.sub;
    EXPECT_EQ(c.chooser(1), c.index) << c.room << " " << c.sub;
  }
}

}  // namespace
