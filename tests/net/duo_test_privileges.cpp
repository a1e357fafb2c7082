// A computer master's privileges on two clients: drawn on one machine,
// the same points, money, opinions, marks and laws on both.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "duo_harness.h"

namespace duo_privileges_test {

std::string line_of(const DuoRun& r, const std::string& start) {
  for (const std::string& l : r.out)
    if (l.compare(0, start.size(), start) == 0) return l;
  return "";
}

// What both machines printed after the privileges, against the state
// before: the costs of the three that passed, one outcome of each draw.
void CheckEffects(const DuoRun& r) {
  ASSERT_FALSE(Has(r.out, "no persons")) << r.raw;
  EXPECT_TRUE(Has(r.out, "before: points 20 cash 20000 5000 3000 0")) << r.raw;
  int points = -1, cash[4] = {};
  ASSERT_EQ(sscanf(line_of(r, "after: points").c_str(), "after: points %d cash %d %d %d %d", &points, &cash[0],
                   &cash[1], &cash[2], &cash[3]),
            5)
      << r.raw;
  // Medicus 2, hatred 4, the law 2, divorce 8; a computer's blackmail costs
  // nothing.
  EXPECT_EQ(points, 4) << r.raw;
  // The hatred's 2 % of the two others' 8000 and the divorce's 8 % for the
  // wife, perhaps the medicus' fee: the master paid, the wife got hers.
  EXPECT_LT(cash[0], 20000 - 160) << r.raw;
  EXPECT_GT(cash[3], 0) << r.raw;
  EXPECT_EQ(cash[1], 5000) << r.raw;
  EXPECT_EQ(cash[2], 3000) << r.raw;
  unsigned marks = 0, illnesses = 0;
  int vitality = 0;
  ASSERT_EQ(sscanf(line_of(r, "after: marks").c_str(), "after: marks 0x%x vitality %d illnesses 0x%x", &marks,
                   &vitality, &illnesses),
            3)
      << r.raw;
  EXPECT_TRUE(marks & 0x40) << r.raw;   // the medicus is used, cured or not
  EXPECT_TRUE(marks & 0x80000) << r.raw;  // the first law of his office is used
  // Cured: half the vitality back and the illness gone; in vain: neither.
  EXPECT_TRUE((vitality == -40 && illnesses != 0) || (vitality > -40 && illnesses == 0)) << r.raw;
  int blackmails = -1, opinion_before = 0, opinion_after = 0;
  ASSERT_EQ(sscanf(line_of(r, "before: blackmails").c_str(), "before: blackmails %*d opinion of the offender %d",
                   &opinion_before),
            1);
  ASSERT_EQ(sscanf(line_of(r, "after: blackmails").c_str(), "after: blackmails %d opinion of the offender %d",
                   &blackmails, &opinion_after),
            2)
      << r.raw;
  // Passed: the blackmail runs; failed: the offender thinks 26 worse of him.
  EXPECT_TRUE((blackmails == 1 && opinion_after == opinion_before) ||
              (blackmails == 0 && opinion_after == opinion_before - 26))
      << r.raw;
  int h1 = 0, h2 = 0;
  ASSERT_EQ(sscanf(line_of(r, "after: hatred").c_str(), "after: hatred %d %d", &h1, &h2), 2) << r.raw;
  // Each one's opinion of the other is -124 plus a draw of 0..29.
  for (int h : {h1, h2}) {
    EXPECT_GE(h, -124) << r.raw;
    EXPECT_LE(h, -95) << r.raw;
  }
  EXPECT_TRUE(Has(r.out, "after: spouses -1 -1")) << r.raw;
  // The law stands at the other end of its range.
  int law = -1, before = 0, after = 0, lo = 0, hi = 0;
  ASSERT_EQ(sscanf(line_of(r, "before: law").c_str(), "before: law %d value %d of %d..%d", &law, &before, &lo, &hi), 4)
      << r.raw;
  ASSERT_GE(law, 0) << r.raw;
  ASSERT_EQ(sscanf(line_of(r, "after: law").c_str(), "after: law %*d value %d", &after), 1) << r.raw;
  EXPECT_EQ(after, before == hi ? lo : hi) << r.raw;
}

TEST(DuoPrivileges, DrawnOnOneMachineTheirEffectsEndAlikeOnBoth) {
  auto r = RunDuoPair("privileges");
  EXPECT_DUO_AGREE(r);
  CheckEffects(r[0]);
  // Only the driving machine used them.
  EXPECT_NE(r[0].notes.empty(), r[1].notes.empty()) << r[0].raw << r[1].raw;
}

// The second client receives in batches, as a loaded machine does.
TEST(DuoPrivileges, ASlowSecondClientEndsAlike) {
  auto r = RunDuoPair("privileges", 25);
  EXPECT_DUO_AGREE(r);
  CheckEffects(r[1]);
}

}  // namespace duo_privileges_test
