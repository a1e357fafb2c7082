// The yearly town passes on two clients through the server: both end with
// the same model and the same town values.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

TEST(DuoTown, TheYearlyPassesOfTheDrivingMachineReachBothClientsAlike) {
  auto r = RunDuoPair("town_year");
  EXPECT_DUO_AGREE(r);
  const auto& out = r[0].out;
  // Law 8 at 10 % of the town people's incomes 1000..2100; the master's
  // profession group has a craft hall: law 9 (0 %) for his 40000; law 10 at
  // 5 % of every income.
  EXPECT_TRUE(Has(out, "tax kind 1 total 1860")) << r[0].raw;
  EXPECT_TRUE(Has(out, "tax kind 2 total 0")) << r[0].raw;
  EXPECT_TRUE(Has(out, "tax kind 5 total 2930")) << r[0].raw;
  EXPECT_TRUE(Has(out, "births 1 old alive 0")) << r[0].raw;
  EXPECT_TRUE(Has(out, "bankrupt keeps best 1 lost 1 1")) << r[0].raw;
  EXPECT_TRUE(Has(out, "smithy workers 5")) << r[0].raw;
  EXPECT_TRUE(Has(out, "catastrophes enabled 1 threshold 5.00")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "employ 1")) << r[0].raw;
  // Alone, the same passes run the same way.
  DuoRun alone = RunDuoAlone("town_year");
  EXPECT_EQ(alone.rc, 0) << alone.raw;
  EXPECT_EQ(alone.out, out);
}

// The other client as a loaded machine: the driver's tax commands reach it
// in one batch with the marker before them, and its own count still sees
// the incomes they clear.
TEST(DuoTown, TheYearlyPassesReachASlowClientAlike) {
  auto r = RunDuoPair("town_year", 25);
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(Has(r[1].out, "tax kind 1 total 1860")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].out, "tax kind 5 total 2930")) << r[1].raw;
}

}  // namespace
