// The questions every panel asks the tutorial and the reports it gets:
// allowed without a tutorial, and while one runs, what the current step
// and the script state say.
#include <gtest/gtest.h>

#include "err.h"
#include "ft.h"
#include "tb.h"

namespace {

// The tests set the tutorial's globals by hand, ask the FT query functions and compare the
// answers. The check callback of the fixture's step copies each record it receives here, so a test
// can read it after the call has returned.
FTEventRecord g_last;
int g_checks;
int CheckOnlyGoods38(const FTEventRecord* r) {
  g_last = *r;
  g_checks++;
  return r->event == FT_EVT_TRADE_38 && r->value == 7;
}

// Clears the tutorial globals and the pause flag on both sides of each test. The step permits two
// actions and one contact, so privileges and transport stand for what it refuses.
class FtQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "ft test", 0);
    FTRunning = 0;
    FTStateBlock = FTState{};
    tb_Paused = 0;
    g_checks = 0;
  }
  // FTStateBlock.step may point into this fixture or at a test's local, so it must not outlive the
  // test.
  void TearDown() override {
    FTRunning = 0;
    FTStateBlock = FTState{};
    tb_Paused = 0;
  }
  TutorialStep step{CheckOnlyGoods38, FT_ACT_INVENTORY | FT_ACT_TOWN_MAP, FT_CON_STORAGE};
};

TEST_F(FtQueryTest, EveryQuestionByState) {
  enum { NONE, NO_STEP, STEP, PAUSED, SCRIPT, BEGIN_SCRIPT };
  struct Case {
    int state;
    int action_inventory, action_privileges, contact_storage, contact_transport, input, check_38_7, check_38_8;
    int not_running;
  } cases[] = {
      //              inv priv stor trans input c38/7 c38/8 notrun
      {NONE,          1,  1,   1,   1,    1,    1,    1,    1},
      {NO_STEP,       1,  1,   1,   1,    1,    1,    1,    0},
      {STEP,          1,  0,   1,   0,    1,    1,    0,    0},
      {PAUSED,        0,  0,   0,   0,    1,    0,    0,    0},
      {SCRIPT,        0,  0,   0,   0,    0,    1,    0,    0},
      {BEGIN_SCRIPT,  0,  0,   0,   0,    0,    1,    0,    0},
  };
  for (const Case& c : cases) {
    // Run again for each row, so nothing carries over from the previous state.
    SetUp();
    FTRunning = c.state != NONE;
    // Paused and script rows keep the step: inventory, which it permits, is then refused because
    // of the pause or script.
    FTStateBlock.step = c.state == NONE || c.state == NO_STEP ? nullptr : &step;
    // A script shows in either of two fields: BEGIN_SCRIPT sets only exec_state, SCRIPT only the
    // phase, and both rows expect the same answers.
    FTStateBlock.exec_state = c.state == BEGIN_SCRIPT ? FTBeginScript : FTIdle;
    FTStateBlock.phase = c.state == SCRIPT ? FT_PHASE_SCRIPT : FT_PHASE_NONE;
    tb_Paused = c.state == PAUSED;
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    EXPECT_EQ(FTIsActionAllowed(FT_ACT_INVENTORY), c.action_inventory);
    EXPECT_EQ(FTIsActionAllowed(FT_ACT_PRIVILEGES), c.action_privileges);
    EXPECT_EQ(FTIsContactAllowed(FT_CON_STORAGE), c.contact_storage);
    EXPECT_EQ(FTIsContactAllowed(FT_CON_TRANSPORT), c.contact_transport);
    EXPECT_EQ(FTIsInputAllowed(), c.input);
    EXPECT_EQ(FTCheckAction(FT_EVT_TRADE_38, nullptr, 0, 7), c.check_38_7);
    EXPECT_EQ(FTCheckAction(FT_EVT_TRADE_38, nullptr, 0, 8), c.check_38_8);
    // The one answer that separates NONE from NO_STEP.
    EXPECT_EQ(FTIsNotRunning(), c.not_running);
  }
}

TEST_F(FtQueryTest, TheActionCheckGetsTheWholeRecordAndAStepWithoutOneAllowsAll) {
  FTRunning = 1;
  FTStateBlock.step = &step;
  int building = 0;
  // Refused because the event is no trade, yet recorded, since the callback copies before it
  // decides.
  EXPECT_EQ(FTCheckAction(FT_EVT_ENTER_ROOM, &building, 1, 288), 0);
  EXPECT_EQ(g_last.event, (uint32_t)FT_EVT_ENTER_ROOM);
  EXPECT_EQ(g_last.object, &building);
  EXPECT_EQ(g_last.phase, 1);
  EXPECT_EQ(g_last.value, 288u);
  TutorialStep open{nullptr, 0, 0};
  FTStateBlock.step = &open;
  EXPECT_EQ(FTCheckAction(FT_EVT_ENTER_ROOM, &building, 0, 288), 1);
  // A paused game refuses even then only for a step with a check.
  tb_Paused = 1;
  EXPECT_EQ(FTCheckAction(FT_EVT_ENTER_ROOM, &building, 0, 288), 1);
  EXPECT_EQ(FTIsActionAllowed(FT_ACT_INVENTORY), 0);
}

TEST_F(FtQueryTest, ReportsGoNowhereWithoutATutorial) {
  // Sets a known message, so the comparisons below show that FTOnEvent left it alone.
  err_Message("");
  EXPECT_EQ(FTOnEvent(FT_EVT_INVENTORY, nullptr, 0, 0), nullptr);
  EXPECT_STREQ(err_LastMessage(), "");
  // Running without a step: only the exec state comes back.
  FTRunning = 1;
  FTStateBlock.exec_state = FTViewing;
  const int32_t* s = FTOnEvent(FT_EVT_INVENTORY, nullptr, 0, 0);
  // Must stop the test on null, as the next line dereferences it.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, FTViewing);
  EXPECT_STREQ(err_LastMessage(), "");
}

}  // namespace
