// A computer master of the demo town builds a workshop of his trade on a
// free site, or buys the town's large house from its sale offer; two clients
// hold the same construction, and the same owner of the house.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "duo_harness.h"

namespace duo_invest_test {

TEST(DuoInvest, ARichMasterBuildsHisWorkshopOnAFreeSiteOfTheDemoTown) {
  auto r = RunDuoPair("master_builds_workshop");
  EXPECT_DUO_AGREE(r);
  ASSERT_GE(r[0].notes.size(), 3u) << r[0].raw;
  EXPECT_EQ(r[0].notes[0], "plan 19 prot 23 place kind 12") << r[0].raw;
  // The request carries the site's place and heading as the planner saw it.
  char name[64] = {};
  float x, y, z, heading;
  ASSERT_EQ(sscanf(r[0].notes[1].c_str(), "site %63s %f %f %f heading %f", name, &x, &y, &z, &heading), 5)
      << r[0].raw;
  EXPECT_EQ(std::string(name).rfind("bk_HANDWERK", 0), 0u) << name;
  char want[160];
  snprintf(want, sizeof want, "construction owner 1 prot 23 at %.1f %.1f %.1f heading %.3f group gb_BAECKEREI_1", x, y,
           z, heading);
  EXPECT_TRUE(Has(r[0].out, want)) << want << "\n" << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "built-a-workshop bit 1")) << r[0].raw;
}

TEST(DuoInvest, AMasterOfTitleFourBuysTheDemoTownsHouseForSale) {
  auto r = RunDuoPair("master_buys_house_for_sale");
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(Has(r[0].out, "offered 1 for sale 1")) << r[0].raw;
  ASSERT_GE(r[0].notes.size(), 2u) << r[0].raw;
  EXPECT_EQ(r[0].notes[0], "plan 16 house 1") << r[0].raw;
  EXPECT_EQ(r[0].notes[1], "exec 16") << r[0].raw;
  // Bought at the asking price, moved in, and the offer has ended.
  EXPECT_TRUE(Has(r[0].out, "owner 1 occupant 1 home 1 for sale 0 offers 0 paid 1")) << r[0].raw;
}

// The other client receives late: the driver's purchase, posted right after
// a barrier, reaches it in the step that completes it, and it must still
// have read the offer and the cash before.
TEST(DuoInvest, TheHouseIsBoughtAlikeWhenTheOtherClientIsSlow) {
  auto r = RunDuoPair("master_buys_house_for_sale", 25);
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(Has(r[1].out, "offered 1 for sale 1")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].out, "owner 1 occupant 1 home 1 for sale 0 offers 0 paid 1")) << r[1].raw;
}

}  // namespace duo_invest_test
