// The harness on its own scenarios: two clients agree, and a change that
// only one of them makes shows in the hash.
#include <gtest/gtest.h>

#include "duo_harness.h"

TEST(Duo, TwoClientsOfAnEmptyGameAgree) {
  auto r = RunDuoPair("empty");
  EXPECT_DUO_AGREE(r);
}

TEST(Duo, BuildingsPostedByBothClientsExistOnBoth) {
  auto r = RunDuoPair("buildings");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  EXPECT_EQ(r[0].out[0], "buildings 2");
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"create 1"});
  DuoRun alone = RunDuoAlone("buildings");
  EXPECT_EQ(alone.rc, 0) << alone.raw;
  EXPECT_EQ(alone.out, std::vector<std::string>{"buildings 1"});
  // The building of the second client is missing alone.
  EXPECT_NE(alone.hash, r[0].hash);
}
