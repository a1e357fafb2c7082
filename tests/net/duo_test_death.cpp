// Deaths of persons without a figure on two clients: the model of both is
// the same after every step of the dying and the estate.
#include <gtest/gtest.h>

#include <string>

#include "duo_harness.h"

namespace {

void ExpectAlikeThroughTheEstate(const std::array<DuoRun, 2>& r) {
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(Has(r[0].out, "no persons")) << r[0].raw;
  ASSERT_FALSE(Has(r[0].out, "no building")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "father's death 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "master's death 1")) << r[0].raw;
  // Every step printed a hash on both, and the lists are compared whole by
  // EXPECT_DUO_AGREE; name the first step where they part for the reader.
  for (size_t i = 0; i < r[0].out.size() && i < r[1].out.size(); ++i)
    if (r[0].out[i] != r[1].out[i]) {
      ADD_FAILURE() << "first difference: " << r[0].out[i] << " / " << r[1].out[i];
      break;
    }
  int steps = 0;
  for (const std::string& l : r[0].out) steps += l.rfind("step ", 0) == 0;
  EXPECT_EQ(steps, 12) << "a hash after every clock step" << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "deaths left 0")) << "the driving machine let both go" << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "father kind 15 house to son 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].out, "master kind 15 shop to town 1")) << r[0].raw;
}

TEST(DuoDeath, APersonWithoutAFigureDiesAlikeOnBothMachinesAtEveryStep) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ExpectAlikeThroughTheEstate(RunDuoPair("death_estate"));
  }
}

TEST(DuoDeath, ASlowSecondClientSeesTheSameModelAtEveryStep) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ExpectAlikeThroughTheEstate(RunDuoPair("death_estate", 30));
  }
}

}  // namespace
