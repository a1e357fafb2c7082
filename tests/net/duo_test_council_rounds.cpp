// Three round ends of a council on two clients: the leading machine decides
// and posts, both end with the same seats and model.
#include <gtest/gtest.h>

#include <string>

#include "duo_harness.h"

namespace duo_council_rounds_test {

TEST(DuoCouncil, TwoClientsEndThreeRoundsOfCouncilBusinessAlike) {
  auto r = RunDuoPair("council_rounds");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 6u) << r[0].raw;
  // The business changed seats: every round's "after" differs from its
  // "before", and every seat is held or open afterwards.
  for (int round = 0; round < 3; ++round) {
    const std::string& before = r[0].out[2 * round];
    const std::string& after = r[0].out[2 * round + 1];
    EXPECT_NE(before.substr(before.find(' ', 7)), after.substr(after.find(' ', 6))) << round;
    EXPECT_EQ(after.find("/2/"), std::string::npos) << "no motion is left: " << after;
    EXPECT_EQ(after.find("/4/"), std::string::npos) << "no seat is left closed: " << after;
  }
}

}  // namespace duo_council_rounds_test
