// A combat over the network: fought on the deciding machine, applied on
// the other, the same fighters, booty and model on both afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool starts(const DuoRun& r, const std::string& start, std::string* line = nullptr) {
  for (const std::string& l : r.out)
    if (l.compare(0, start.size(), start) == 0) {
      if (line) *line = l;
      return true;
    }
  return false;
}

TEST(DuoCombat, AHumanAgainstAComputerSideEndsAlikeOnBothMachines) {
  auto r = RunDuoPair("combat_against_computer");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(starts(r[0], "no persons")) << r[0].raw;
  EXPECT_TRUE(starts(r[0], "queued 1")) << r[0].raw;
  EXPECT_TRUE(starts(r[0], "queue entries 0")) << r[0].raw;
  // The battle was fought on client 0 and decided there.
  ASSERT_EQ(r[0].notes.size(), 2u) << r[0].raw;
  EXPECT_NE(r[0].notes[0], "loser -1") << r[0].raw;
  EXPECT_EQ(r[0].notes[1], "refused 0 stuck 0") << r[0].raw;
  // Somebody was hurt, on both machines alike: wounded (a modifier) or
  // below full health, which a fighter who fell is too.
  int hurt = 0;
  for (const std::string& l : r[0].out)
    hurt += l.compare(0, 8, "fighter ") == 0 &&
            (l.find("modifier 0 ") == std::string::npos || l.find(" alive 100 ") == std::string::npos);
  EXPECT_GT(hurt, 0) << r[0].raw;
}

// Both players fight, each ordering his own side; the deciding machine is
// the attacker's. The defender's machine also sends a blow of its own
// making, which neither machine takes: both end alike.
TEST(DuoCombat, AHumanAgainstAHumanEndsAlikeAndOnlyTheDeciderStrikes) {
  auto r = RunDuoPair("combat_human_against_human");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(starts(r[0], "no persons")) << r[0].raw;
  EXPECT_TRUE(starts(r[0], "queued 1")) << r[0].raw;
  EXPECT_TRUE(starts(r[0], "queue entries 0")) << r[0].raw;
  ASSERT_EQ(r[0].notes.size(), 2u) << r[0].raw;
  ASSERT_EQ(r[1].notes.size(), 2u) << r[1].raw;
  EXPECT_NE(r[0].notes[0], "loser -1") << r[0].raw;
  EXPECT_EQ(r[0].notes[0], r[1].notes[0]) << "both saw the same loser";
  EXPECT_EQ(r[0].notes[1], "refused 0 stuck 0") << r[0].raw;
  EXPECT_EQ(r[1].notes[1], "refused 1 stuck 0") << r[1].raw;
  // The forged blow of 1000 would have felled the first attacker at once;
  // whoever fell, fell in the fight, on both machines alike (agreed above).
}

}  // namespace
