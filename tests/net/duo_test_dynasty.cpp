// A hire, a bonus, a threat letter and a gift on two clients: both end with
// the same model, and the amounts are those the dialogs promise.
#include <gtest/gtest.h>

#include "duo_harness.h"

TEST(DuoDynasty, HireBonusThreatAndGiftAgree) {
  auto r = RunDuoPair("dynasty");
  EXPECT_DUO_AGREE(r);
  const std::vector<std::string>& out = r[0].out;
  ASSERT_FALSE(Has(out, "no persons")) << r[0].raw;
  // A bonus of 100 for three: 33 each and a third of that as opinion; the
  // master pays the whole 100.
  for (const char* l : {"master: cash -100", "staff 1: cash +33", "staff 2: cash +33", "staff 3: cash +33",
                        "opinion of the master for staff 1: +11", "opinion of the master for staff 2: +11",
                        "opinion of the master for staff 3: +11",
                        // The gift moves 1600 and marks the giver; the letter
                        // costs two points.
                        "receiver: cash +1600", "writer: cash -1600", "writer: points -2 gift mark 1"})
    EXPECT_TRUE(Has(out, l)) << l << "\n" << r[0].raw;
  // The hire's row flag stands in the master's own action.
  EXPECT_TRUE(Has(r[0].notes, "hire 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "bonus 1")) << r[0].raw;
  EXPECT_TRUE(Has(r[0].notes, "hire: the master's row 0 1 room -1")) << r[0].raw;
  EXPECT_TRUE(Has(r[1].notes, "threat 1")) << r[1].raw;
  EXPECT_TRUE(Has(r[1].notes, "gift 1")) << r[1].raw;
  EXPECT_TRUE(Has(out, "threat: the writer's against the receiver")) << r[0].raw;
}

TEST(DuoDynasty, ASlowSecondClientEndsAlike) {
  auto r = RunDuoPair("dynasty", 30);
  EXPECT_DUO_AGREE(r);
  EXPECT_TRUE(Has(r[0].out, "writer: points -2 gift mark 1")) << r[0].raw;
}
