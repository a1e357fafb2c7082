// Computer candidates for open offices in a network game: the machine that
// makes them draws their values from its own generator and sends the
// results, so two clients end with the same persons and the same model.
#include <gtest/gtest.h>

#include <cstdio>

#include "duo_harness.h"

namespace duo_offices_test {

int Count(const DuoRun& r, const char* fmt) {
  for (const std::string& l : r.out) {
    int n = -1;
    if (sscanf(l.c_str(), fmt, &n) == 1) return n;
  }
  return -1;
}

TEST(DuoOffices, TwoClientsMakeTheSameCandidatesAtFivePm) {
  auto r = RunDuoPair("office_candidates");
  EXPECT_DUO_AGREE(r);
  const int made = Count(r[0], "candidates %d");
  EXPECT_GE(made, 1) << r[0].raw;
  EXPECT_EQ(Count(r[0], "unequipped %d"), 0) << "every candidate was equipped" << r[0].raw;
}

// The second client as a loaded machine: the candidates' commands reach it
// in batches.
TEST(DuoOffices, TwoClientsMakeTheSameCandidatesWhenOneIsSlow) {
  auto r = RunDuoPair("office_candidates", 25);
  EXPECT_DUO_AGREE(r);
  EXPECT_GE(Count(r[0], "candidates %d"), 1) << r[0].raw;
}

}  // namespace duo_offices_test
