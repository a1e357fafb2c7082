// The building business and a feast on two clients.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace {

TEST(DuoBusiness, ABoughtSaleAndAComputerFeastEndAlikeOnBothMachines) {
  auto r = RunDuoPair("business");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "for sale 1 sales 1 feasts 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "buy 1")) << r[1].raw;
  // The sale ended with the purchase, the feast has been held.
  EXPECT_TRUE(Has(r[0].out, "bought 1 for sale 0 sales 0 starts 0 feasts 0 invitations 0")) << r[0].raw;
  // The host paid for his feast once: the sale's 3000 came in, one feast of
  // food 2 and drink 3 for two guests (530) went out.
  EXPECT_TRUE(Has(r[0].out, "cash buyer 47000 seller 52470")) << r[0].raw;
}

// A ransom demanded by the thief's machine and decided on the captive's:
// paid or refused, both machines end alike.
TEST(DuoBusiness, ARansomDemandedAndDecidedEndsAlikeOnBothMachines) {
  auto r = RunDuoPair("ransom");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
  const bool paid = Has(r[0].out, "ransoms 0 paid 1");
  EXPECT_TRUE(paid || Has(r[0].out, "ransoms 0 paid 0")) << "the demand was decided\n" << r[0].raw;
  // Three rounds left: 0.06 of the captive's wealth.
  if (paid) EXPECT_TRUE(Has(r[0].out, "captive cash 940000 cell 0 thief cash 60000")) << r[0].raw;
  else EXPECT_TRUE(Has(r[0].out, "captive cash 1000000 cell 1 thief cash 0")) << r[0].raw;
  // A paid ransom is the thief's family's income of the round on both machines.
  EXPECT_TRUE(Has(r[0].out, paid ? "family ransoms 60000" : "family ransoms 0")) << r[0].raw;
}

}  // namespace
