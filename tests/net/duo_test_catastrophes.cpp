// A storm, a great fire and a plague on two clients: the first drives them,
// both hold the same model every hour and the same action pool at the end;
// the chronicle's donation and stake boxes are the owner's machine's alone.
#include <gtest/gtest.h>

#include "duo_harness.h"

namespace {

TEST(DuoCatastrophes, StormFireAndPlagueLeaveBothMachinesAlike) {
  auto r = RunDuoPair("catastrophes");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
  ASSERT_FALSE(Has(r[0].out, "no buildings")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "storm made")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "fire made")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "plague made")) << r[0].raw;
  EXPECT_FALSE(Has(r[0].out, "ill 0")) << "the plague infected the workshop's staff" << r[0].raw;
  EXPECT_FALSE(Has(r[0].out, "damaged 0")) << "storm and fire damaged the lane" << r[0].raw;
  EXPECT_EQ(r[0].out.size(), 33u) << "the model is compared every hour" << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "boxes 2")) << "the donation and stake boxes on the owner's machine" << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "boxes 0")) << "and none on the other" << r[1].raw;
}

TEST(DuoCatastrophes, StormFireAndPlagueInTheDemoTownLeaveBothMachinesAlike) {
  auto r = RunDuoPair("catastrophes_town");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no town")) << r[0].raw;
  ASSERT_FALSE(Has(r[0].out, "no buildings")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "storm made")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "fire made")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "plague made")) << r[0].raw;
  // Its figures walk no scripts here, so they reach no workshop's door.
  EXPECT_TRUE(Has(r[0].out, "ill 0")) << r[0].raw;
  EXPECT_FALSE(Has(r[0].out, "damaged 0")) << "storm and fire damaged the town" << r[0].raw;
  EXPECT_EQ(r[0].out.size(), 33u) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "boxes 2")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "boxes 0")) << r[1].raw;
}

}  // namespace
