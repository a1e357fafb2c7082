// Computer persons think on the machine their PlayerID chooses and post
// their decisions; two clients end the day with the same model.
#include <gtest/gtest.h>

#include "duo_harness.h"

TEST(DuoAi, TwoClientsWithComputerPersonsEndTheDayAlike) {
  auto r = RunDuoPair("ai_day");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  EXPECT_EQ(r[0].out[0].rfind("persons 12 chose 12 goals ", 0), 0u) << r[0].out[0];
  // Each machine thinks for its share of the persons.
  ASSERT_EQ(r[0].notes.size(), 1u) << r[0].raw;
  EXPECT_NE(r[0].notes[0], "thinking here 12 of 12") << r[0].raw;
  EXPECT_NE(r[0].notes[0], "thinking here 0 of 12") << r[0].raw;
}
