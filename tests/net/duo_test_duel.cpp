// A duel of two humans on two clients ends with the same vitality on both.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace {

TEST(DuoDuel, TwoHumansOnTwoClientsEndWithEqualVitality) {
  auto r = RunDuoPair("duel_two_humans");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
  ASSERT_FALSE(Has(r[0].out, "no entry")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"played 1"}) << r[0].raw;
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"played 1"}) << r[1].raw;
  // The master's machine alone posts the duel's end: each opinion of the
  // other rises by 15 once, not once per machine.
  EXPECT_TRUE(Has(r[0].out, "opinions rose 15 15")) << r[0].raw;
}

}  // namespace
