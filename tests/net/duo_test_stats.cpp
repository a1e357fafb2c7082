// The player statistics' master pay on two clients.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace {

TEST(DuoStats, AMastersPayChangedTwiceEndsAtTheLastPayOnBothMachines) {
  auto r = RunDuoPair("master_pay");
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(Has(r[0].out, "last pay 1, raised once 1")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"posted 1 1"}) << r[0].raw;
}

}  // namespace
