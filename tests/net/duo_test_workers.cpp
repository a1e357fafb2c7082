// A workshop's workers on two clients: the dismiss commands of one player
// take the same workers out of the same production on both machines.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DuoWorkers, DismissedWorkersLeaveTheProductionOnBothMachines) {
  auto r = RunDuoPair("dismiss_workers");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0].out, "no smithy or workers")) << r[0].raw;
  ASSERT_FALSE(has(r[0].out, "no production")) << r[0].raw;
  // Three at work: two of the first worker class, one of the second.
  EXPECT_TRUE(has(r[0].out, "working: participants 3 counts 2 1")) << r[0].raw;
  // The first two dismissed: one of the second class remains, and the two
  // have no activity any more while the third still produces.
  EXPECT_TRUE(has(r[0].out, "dismissed: participants 1 counts 0 1")) << r[0].raw;
  int idle = 0, producing = 0;
  for (const std::string& l : r[0].out) {
    if (l.rfind("dismissed: worker", 0) != 0) continue;
    idle += l.find("activity 0") != std::string::npos;
    producing += l.find("activity 4") != std::string::npos;
  }
  EXPECT_EQ(idle, 2) << r[0].raw;
  EXPECT_EQ(producing, 1) << r[0].raw;
}

}  // namespace
