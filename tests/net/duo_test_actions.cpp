// Actions on two clients: the same commands leave the same pool on both.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DuoActions, ThePoolEndsAlikeAndPersonalBoxesStayWithTheirAddressee) {
  auto r = RunDuoPair("actions");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0].out, "no person")) << r[0].raw;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(has(r[i].notes, "create 1")) << r[i].raw;
    EXPECT_TRUE(has(r[i].notes, "mine driven 1 replica 0")) << r[i].raw;
    EXPECT_TRUE(has(r[i].notes, "theirs driven 0 replica 1")) << r[i].raw;
  }
  EXPECT_TRUE(has(r[0].notes, "box here")) << r[0].raw;
  EXPECT_TRUE(has(r[1].notes, "box not here")) << r[1].raw;
  // The regulars' message ran at the clock step and is gone; the other
  // action carries the state and data of command 29.
  bool found = false;
  for (const std::string& l : r[0].out) found |= l.find("type 1 target 10 state 5 data 42") != std::string::npos;
  EXPECT_TRUE(found) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "shared actions 1")) << r[0].raw;
}

// The machine that drives an action holds the same record as the other at
// every clock step: what its run changed waits for its own command 29.
TEST(DuoActions, ADrivenActionsRecordIsAlikeOnBothMachinesAtEveryClockStep) {
  auto r = RunDuoPair("driven");
  EXPECT_DUO_AGREE(r);
  int steps = 0;
  for (const std::string& l : r[0].out) steps += l.rfind("step ", 0) == 0;
  EXPECT_EQ(steps, 6) << r[0].raw;
  // Runs at 0, 10 and 20 minutes in: three changes, all come round.
  bool ran = false;
  for (const std::string& l : r[0].out) ran |= l == "driven action data 3" || l == "driven action data 2";
  EXPECT_TRUE(ran) << r[0].raw;
}

}  // namespace
