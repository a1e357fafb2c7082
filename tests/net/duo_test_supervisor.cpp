// The market day on two clients, each with its own player's supervisor:
// both run, and the day ends with the same model on both machines.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "duo_harness.h"

namespace {

int value_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return atoi(l.c_str() + prefix.size());
  return -1;
}

void check_supervisor_day(const std::array<DuoRun, 2>& r) {
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no town")) << r[0].raw;
  ASSERT_FALSE(Has(r[0].out, "no market")) << r[0].raw;
  for (const DuoRun& c : r) {
    EXPECT_TRUE(Has(c.notes, "supervisor posted 1")) << c.raw;
    // The action lives on its owner's machine alone.
    EXPECT_TRUE(Has(c.notes, "supervisors here 1")) << c.raw;
    // Past eight in the evening it ends itself.
    EXPECT_TRUE(Has(c.notes, "supervisors left 0")) << c.raw;
  }
  EXPECT_GT(value_after(r[0].out, "market goods "), 0) << r[0].raw;
  const std::string* summary = nullptr;
  for (const std::string& l : r[0].out)
    if (l.rfind("market goods ", 0) == 0) summary = &l;
  ASSERT_NE(summary, nullptr) << r[0].raw;
  EXPECT_EQ(summary->find("prices moved 0 "), std::string::npos) << *summary;
}

TEST(DuoSupervisor, EveryMachinesOwnSupervisorRunsTheMarketDayAlike) { check_supervisor_day(RunDuoPair("market_supervisors")); }

// The second machine receives late, in batches: its supervisor runs at the
// same clock commands all the same.
TEST(DuoSupervisor, TheMarketDayEndsAlikeWhenOneMachineLags) { check_supervisor_day(RunDuoPair("market_supervisors", 25)); }

}  // namespace
