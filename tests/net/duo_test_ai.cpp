// Computer persons think on the machine their PlayerID chooses and post
// their decisions; two clients end the day with the same model.
#include <gtest/gtest.h>

#include <cstdio>

#include "duo_harness.h"

TEST(DuoAi, TwoClientsWithComputerPersonsEndTheDayAlike) {
  auto r = RunDuoPair("ai_day");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  EXPECT_EQ(r[0].out[0].rfind("persons 12 chose 12 goals ", 0), 0u) << r[0].out[0];
  // Every person is thought for on exactly one machine: the one whose
  // player index its PlayerID chooses.
  ASSERT_EQ(r[0].notes.size(), 1u) << r[0].raw;
  ASSERT_EQ(r[1].notes.size(), 1u) << r[1].raw;
  int here[2] = {-1, -1};
  for (int c = 0; c < 2; ++c) sscanf(r[c].notes[0].c_str(), "thinking here %d", &here[c]);
  EXPECT_EQ(here[0] + here[1], 12) << r[0].notes[0] << " | " << r[1].notes[0];
}

// Five days and their changes of round: the traits rolled on the first
// machine and every method the persons ran leave both models alike.
TEST(DuoAi, TwoClientsEndFiveRoundsOfComputerPersonsAlike) {
  auto r = RunDuoPair("ai_rounds");
  EXPECT_DUO_AGREE(r);
  ASSERT_EQ(r[0].out.size(), 1u) << r[0].raw;
  EXPECT_EQ(r[0].out[0].rfind("persons 12 with traits 8 in round ", 0), 0u) << r[0].out[0];
  // Methods were carried out, on whichever machine thinks for a person.
  unsigned here[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(r[c].notes.size(), 1u) << r[c].raw;
    sscanf(r[c].notes[0].c_str(), "executed here %u", &here[c]);
  }
  EXPECT_GT(here[0] + here[1], 0u) << r[0].notes[0] << " | " << r[1].notes[0];
}
