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
#include "mem.h"
#include "tb.h"

namespace {

std::string TagText(uint32_t t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
  return s;
}

std::vector<std::string> Tags(const TutorialStep* s) {
  std::vector<std::string> out;
  for (; s; s = s->next) out.push_back(TagText(s->tag));
  return out;
}

class FtChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "ft chain test", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    FTStateBlock = FTState{};
    FTRunning = 0;
  }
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
    for (int32_t& f : FTChapterFlags) f = 0;
    for (int ch : c.chapters) FTChapterFlags[ch - 1] = 1;
    ASSERT_EQ(FTStartTutorial(), 0) << err_LastMessage();
    EXPECT_EQ(Tags(FTStateBlock.step), c.tags);
    EXPECT_EQ(FTStateBlock.exec_state, FTStart);
    EXPECT_EQ(FTRunning, 1);
    EXPECT_EQ(FTStartTutorial(), -3) << "a second start while one runs";
    FTStopTutorial();
    EXPECT_EQ(FTRunning, 0);
    EXPECT_EQ(FTStateBlock.step, nullptr);
  }
  for (int32_t& f : FTChapterFlags) f = 0;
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
  EXPECT_EQ(outro->action_mask, 0xFFFFFFF7u);
  EXPECT_EQ(outro->action_mask & FT_ACT_ADVANCE_GAME, 0u);
  ASSERT_EQ(c3s4->part_count, 3u);
  EXPECT_EQ(c3s4->parts[2].position, FT_POS_LEFT);
  EXPECT_EQ(c3s4->parts[2].text, 7463);
  EXPECT_EQ(c3s4->parts[0].duration, 710u);
  EXPECT_STREQ(c3s4->parts[2].sample, "CHAPTER_3_D_STEP_NEXT_LEFT");
  EXPECT_EQ(c3s4->script_action, &FTScriptTurnPages);
}

TEST_F(FtChainTest, TheFirstMarketCurveAtHalfWayOnTheSmallScreen) {
  d2_ScreenWidth = 800;
  TutorialStep* chapter5 = FTInitChapter(5);
  ASSERT_NE(chapter5, nullptr);
  const TutorialStep* first = nullptr;
  for (const TutorialStep* s = chapter5; s && !first; s = s->next)
    if (TagText(s->tag) == "c5s2") first = s;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->anim_count, 2);
  EXPECT_EQ(first->chooser, &FTPointerMarketRooms);
  const FTPointerAnim& a = first->anims[0];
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
  PlayerRecord master{}, worker{};
  master.Kind = 5;
  worker.Kind = 0;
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

}  // namespace
