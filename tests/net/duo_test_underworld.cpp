// The watch on two clients: a fine driven by one machine is paid once, and
// the fined player's box stands on his machine only.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DuoUnderworld, AnInspectionFinesTheWornBusinessOnceOnBothMachines) {
  auto r = RunDuoPair("inspection");
  EXPECT_DUO_AGREE(r);
  for (const char* fault : {"no persons", "no building"}) ASSERT_FALSE(has(r[0].out, fault)) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "inspection 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "expected fine positive 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "paid the expected fine 1 received 1")) << r[0].raw;
  EXPECT_FALSE(has(r[0].out, "paid 0")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "inspections left 0")) << r[0].raw;
  // The occupant plays on the second machine.
  EXPECT_TRUE(has(r[0].notes, "boxes 0")) << r[0].raw;
  EXPECT_TRUE(has(r[1].notes, "boxes 1")) << r[1].raw;
}

}  // namespace

namespace {

TEST(DuoUnderworld, ACaughtBurglaryMakesOneCrimeOneEvidenceAndOneFine) {
  auto r = RunDuoPair("burglary");
  EXPECT_DUO_AGREE(r);
  for (const char* fault : {"no persons", "no building", "no patrol"}) ASSERT_FALSE(has(r[0].out, fault)) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "burglary 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "ended 1 arrested 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "crimes 1 evidence 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "crime by the master 1 against the victim 1 at the house 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "fine in range 1 paid by the master 1 counted by the house 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "burglaries left 0")) << r[0].raw;
}

}  // namespace
