// A computer master of the demo town builds a workshop of his trade on a
// free site; two clients hold the same construction.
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

}  // namespace duo_invest_test
