// Commands with values no builder posts, through the server to two clients:
// refused alike on both, with nothing changed. And the seats that only the
// driving machine may set without their checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "duo_harness.h"

namespace {

TEST(DuoAbuse, CommandsThatWouldTakeFromAnotherPlayerAreRefusedOnEveryMachine) {
  auto r = RunDuoPair("abuse");
  EXPECT_DUO_AGREE(r);
  // The scene as set up: the victim's 10000, the attacker's purse and the
  // smithy's iron 2000 and 5 below the top of a quantity, the box in the
  // attacker's inventory with the iron inside, four free places.
  std::vector<std::string> before, after;
  for (const std::string& l : r[0].out) {
    if (l.rfind("before: ", 0) == 0) before.push_back(l.substr(8));
    if (l.rfind("after: ", 0) == 0) after.push_back(l.substr(7));
  }
  ASSERT_EQ(before.size(), 4u) << r[0].raw;
  EXPECT_EQ(before[0], "victim 10000 attacker " + std::to_string(INT32_MAX - 2000));
  EXPECT_EQ(before[1], "smithy iron " + std::to_string(INT32_MAX - 5));
  EXPECT_EQ(before[3], "table -1 -1 -1 -1");
  EXPECT_EQ(after, before) << r[0].raw;
  const char* cases[] = {"15 negative",        "16 negative",       "15 past the receiver's range",
                         "16 past the receiver's range", "17 negative amount", "17 negative price",
                         "17 past the goods' range",     "19 into itself",     "19 into its own content",
                         "84 join of nobody",  "group 15",          "group 16",
                         "group 17",           "group 84"};
  for (const char* c : cases) EXPECT_TRUE(Has(r[1].notes, std::string(c) + ": failed")) << c << "\n" << r[1].raw;
}

TEST(DuoAbuse, OnlyTheDrivingMachineSetsASeatWithoutItsChecks) {
  auto r = RunDuoPair("office_seats");
  EXPECT_DUO_AGREE(r);
  int driver = Has(r[0].notes, "drives, driver sender known") ? 0 : 1;
  EXPECT_TRUE(Has(r[driver].notes, "drives, driver sender known")) << r[0].raw << r[1].raw;
  EXPECT_TRUE(Has(r[1 - driver].notes, "does not drive, driver sender known")) << r[1 - driver].raw;
  EXPECT_TRUE(Has(r[driver].notes, "seat 12: done")) << r[driver].raw;
  EXPECT_TRUE(Has(r[1 - driver].notes, "seat 13: failed")) << r[1 - driver].raw;
  ASSERT_EQ(r[0].out.size(), 2u) << r[0].raw;
  EXPECT_NE(r[0].out[0], "seat 12 holder -1");
  EXPECT_EQ(r[0].out[1], "seat 13 holder -1");
  // Alone, the machine drives its own game.
  DuoRun alone = RunDuoAlone("office_seats");
  EXPECT_EQ(alone.rc, 0) << alone.raw;
  EXPECT_TRUE(Has(alone.notes, "seat 12: done")) << alone.raw;
}

}  // namespace
