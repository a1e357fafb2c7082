// The staging helpers: what they do on a machine that computes the
// cutscene hidden, the waits in ticks and the countdown bar.
#include "cut_play_fixture.h"
#include "d3_weather.h"

namespace {

using CutHelpers = CutPlayTest;

// The expected counts fit a tick of 14 ms rounded up: 71 ticks make 994 ms, so 1000 ms need 72,
// and 15 ms already need a second tick.
TEST_F(CutHelpers, WaitMsEndsAtTheFirstTickPastTheTime) {
  struct Case {
    int ms, ticks;
  } cases[] = {{1000, 72}, {14, 1}, {15, 2}, {0, 0}};
  for (const Case& c : cases) {
    // The fixture's frame advances tb_Ticks by one, so frames and elapsed ticks must agree. A wait
    // of 0 ms returns 1 without running a frame.
    frames = 0;
    const uint32_t from = tb_Ticks;
    EXPECT_EQ(cut_WaitMs(c.ms), 1) << c.ms;
    EXPECT_EQ(static_cast<int>(tb_Ticks - from), c.ticks) << c.ms;
    EXPECT_EQ(frames, c.ticks) << c.ms;
  }
}

TEST_F(CutHelpers, WaitSecondsCountsTheDecisionClock) {
  // The clock is the timer thread's; here every frame advances it.
  cut_Loops.frame = [](uint32_t) {
    // This frame leaves tb_Ticks alone, so only the timer procedure's calls can end the wait: five
    // calls for five seconds.
    ++frames;
    cut_DecisionTimerProc();
    return 1;
  };
  frames = 0;
  EXPECT_EQ(cut_WaitSeconds(5), 1);
  EXPECT_EQ(frames, 5);
}

TEST_F(CutHelpers, AWaitEndsWhenTheGameIsLeft) {
  cut_Loops.frame = [](uint32_t) {
    ++frames;
    // The third frame reports that the game is left. The ticks stand still here, so the 0 can only
    // come from that report, not from the time running out.
    return frames < 3 ? 1 : 0;
  };
  frames = 0;
  EXPECT_EQ(cut_WaitMs(100000), 0);
  EXPECT_EQ(frames, 3);
}

TEST_F(CutHelpers, TheTimeBarCountsDownToZeroAndNeverBelow) {
  tb_Ticks = 5000;
  // The last argument 1 starts the bar at the current tick; the calls with 0 read it against that
  // start.
  EXPECT_EQ(cut_TimeBar(-1, 1500, 1), 100);
  struct Case {
    uint32_t after;
    int shows;
  } cases[] = {{0, 100}, {750, 50}, {1499, 0}, {1500, 0}, {2000, 0}, {15, 99}};
  // The percentage is cut off, not rounded: after 1499 of 1500 ticks the rest is below one percent
  // and shows 0. The last case steps back from 2000 to 15 and gets 99, so reaching zero is not
  // remembered.
  for (const Case& c : cases) {
    tb_Ticks = 5000 + c.after;
    EXPECT_EQ(cut_TimeBar(-1, 1500, 0), c.shows) << c.after;
  }
  // A bar without duration has nothing left.
  EXPECT_EQ(cut_TimeBar(-1, 0, 1), 100);
  EXPECT_EQ(cut_TimeBar(-1, 0, 0), 0);
}

TEST_F(CutHelpers, HiddenTheHelpersDoNothing) {
  cut_NoDisplay = 1;
  frames = 0;
  EXPECT_EQ(cut_RunScript("cutscenes\\duell\\enter_DUELL.esc"), 0);
  cut_WaitScript(0);
  cut_WaitScript(12345);
  EXPECT_EQ(cut_WaitScriptOrClick(12345, nullptr, 0), 0);
  EXPECT_EQ(cut_LoadScene("cutscene_jotu.ed3"), 0);
  EXPECT_EQ(cut_SceneDepth, 0);
  // A hidden wait returns 0, the same value as a wait broken off by leaving the game, so the
  // result alone does not tell a caller which of the two happened.
  EXPECT_EQ(cut_WaitMs(1000), 0);
  EXPECT_EQ(cut_WaitSeconds(3), 0);
  EXPECT_EQ(cut_WaitMsOrClick(1000, nullptr, 0), 0);
  cut_FadeBlack();
  EXPECT_EQ(cut_LoadCharacter("Mann_Buerger", nullptr), nullptr);
  EXPECT_EQ(cut_KillCharacter(nullptr), 1) << "hidden, a figure always ends";
  EXPECT_EQ(cut_LoadVoiceBank("duell.sbf", 0), nullptr);
  EXPECT_EQ(cut_UnloadBank(nullptr), 0);
  EXPECT_EQ(cut_QueueVoice(-7, nullptr, "_DUELL_INTRO_BEGRUESSUNG_RUECKEN", 0, 0), 0);
  cut_StartRain(200);
  EXPECT_EQ(d3t_ScriptRain, nullptr);
  EXPECT_EQ(frames, 0) << "no wait ran a frame";
  for (d2_FadeInfo* f : d2_Fades) EXPECT_EQ(f, nullptr);
  cut_NoDisplay = 0;
}

TEST_F(CutHelpers, TheStagesRainComesAndGoesWithItsHelpers) {
  cut_NoDisplay = 0;
  ASSERT_EQ(d3t_ScriptRain, nullptr);
  cut_StartRain(300);
  d3t_RainInfo* first = d3t_ScriptRain;
  ASSERT_NE(first, nullptr) << "the frame draws the stage's rain while it exists";
  // A second start replaces the rain instead of leaving the first behind.
  cut_StartRain(100);
  EXPECT_NE(d3t_ScriptRain, nullptr);
  cut_StopRain();
  EXPECT_EQ(d3t_ScriptRain, nullptr);
  // Stopping twice is allowed, so a caller need not know whether rain is still falling.
  cut_StopRain();
  EXPECT_EQ(d3t_ScriptRain, nullptr);
}

TEST_F(CutHelpers, ClosingWithoutAStageChangesNothing) {
  // With no scene open, closing must neither take the depth below 0 nor switch the universe.
  const int universe = d3_CurUniverse;
  frames = 0;
  cut_CloseScene();
  EXPECT_EQ(cut_SceneDepth, 0);
  EXPECT_EQ(d3_CurUniverse, universe);
  EXPECT_EQ(frames, 0);
  // A script that cannot be found waits for nothing.
  EXPECT_EQ(cut_RunScript("cutscenes\\no_such_script.esc"), 0);
  // 0 is also what the failed start above returned, so a caller can pass that result straight on
  // to the wait.
  cut_WaitScript(0);
  EXPECT_EQ(frames, 0);
}

}  // namespace
