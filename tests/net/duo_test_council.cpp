// The council session on two clients: the same votes, the same seats and
// opinions afterwards, the results posted once.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace duo_council_test {

bool has(const DuoRun& r, const std::string& line) {
  return std::find(r.out.begin(), r.out.end(), line) != r.out.end();
}
bool starts(const DuoRun& r, const std::string& start, std::string* line) {
  for (const std::string& l : r.out)
    if (l.compare(0, start.size(), start) == 0) {
      *line = l;
      return true;
    }
  return false;
}

TEST(DuoCouncil, TwoClientsPlayTheSessionAndEndWithTheSameSeats) {
  auto r = RunDuoPair("council_session");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"played 1"}) << r[0].raw;
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"played 1"}) << r[1].raw;
  // The motion passed: seat 17 is open (the validation opened it); the
  // election gave seat 13 to one of its two applicants.
  std::string l;
  ASSERT_TRUE(starts(r[0], "seat 17 ", &l)) << r[0].raw;
  EXPECT_NE(l.find("holder -1 state 3"), std::string::npos) << l;
  ASSERT_TRUE(starts(r[0], "seat 13 ", &l)) << r[0].raw;
  EXPECT_NE(l.find("state 1"), std::string::npos) << l;
  EXPECT_TRUE(has(r[0], "queue entries 0")) << r[0].raw;
}

// The second client receives in batches, as a loaded machine does: the
// session still ends alike on both.
TEST(DuoCouncil, ASlowSecondClientEndsTheSessionAlike) {
  auto r = RunDuoPair("council_session", 25);
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  std::string l;
  ASSERT_TRUE(starts(r[1], "seat 17 ", &l)) << r[1].raw;
  EXPECT_NE(l.find("holder -1 state 3"), std::string::npos) << l;
}

}  // namespace duo_council_test

namespace duo_trial_test {

TEST(DuoCouncil, ATrialWithAHumanJudgeAndAHumanAccusedEndsAlikeOnBothClients) {
  auto r = RunDuoPair("trial_session");
  EXPECT_DUO_AGREE(r);
  ASSERT_TRUE(std::find(r[0].out.begin(), r[0].out.end(), "no persons") == r[0].out.end()) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"played 1"}) << r[0].raw;
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"played 1"}) << r[1].raw;
  // The plea closed the crimes.
  EXPECT_TRUE(std::find(r[0].out.begin(), r[0].out.end(), "crimes still before the court 0") != r[0].out.end())
      << r[0].raw;
}

}  // namespace duo_trial_test
