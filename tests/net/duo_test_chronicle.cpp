// The chronicle on two clients: both read the same entries, and the events
// the entries start happen once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return (int)std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(DuoChronicle, BothMachinesReadTheSameEntriesAndTheLawChangesOnce) {
  auto r = RunDuoPair("chronicle");
  EXPECT_DUO_AGREE(r);
  for (const char* fault : {"no texts", "no persons", "no chronicle", "seeded 0"})
    ASSERT_FALSE(has(r[0].out, fault)) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "seeded 1")) << r[0].raw;
  // Exactly one machine leads and posts the seed.
  EXPECT_NE(has(r[0].notes, "leading 1"), has(r[1].notes, "leading 1")) << r[0].raw << r[1].raw;
  EXPECT_EQ(count_prefix(r[0].notes, "seed ") + count_prefix(r[1].notes, "seed "), 1);
  // The entries of 1401 are due at round two; the mayor is named in two.
  EXPECT_GE(count_prefix(r[0].out, "entry "), 3) << r[0].raw;
  // The chronicle sets the harshness of the courts to 2.
  EXPECT_FALSE(has(r[0].out, "law before 2")) << r[0].raw;
  EXPECT_TRUE(has(r[0].out, "law after 2 law commands 1")) << r[0].raw;
  int shown = -1, naming = -1;
  for (const std::string& l : r[0].out) sscanf(l.c_str(), "shown %d naming the mayor %d", &shown, &naming);
  EXPECT_EQ(shown, count_prefix(r[0].out, "entry "));
  EXPECT_GE(naming, 2) << r[0].raw;
}

}  // namespace
