// A credit on two clients: the same round starts, interest and repayments.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace duo_credit_test {

TEST(DuoCredit, InterestAndRepaymentsEndAlikeOnBothMachines) {
  auto r = RunDuoPair("credit_interest_and_repayment");
  EXPECT_DUO_AGREE(r);
  // 2000 at 10 % for 2 rounds and 1000 at 20 % for 5: 200 + 200 a round,
  // the first repaid at the third round start.
  EXPECT_TRUE(Has(r[0].out, "credits 2 debtor 6000 house 47000")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "credit 0: principal 2000 term 2 rate 10")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "credit 1: principal 1000 term 5 rate 20")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "round start 1: credits 2 debtor 5600 house 47400")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "round start 3: credits 1 debtor 2800 house 50200")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "after repaying: credits 0 debtor 1800 house 51200")) << r[0].raw;
}

}  // namespace duo_credit_test
