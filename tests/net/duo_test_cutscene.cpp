// Cutscenes on two clients: the same draws, the same decisions in both
// kinds of round, the same model afterwards, shown or computed hidden.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const DuoRun& r, const std::string& line) {
  return std::find(r.out.begin(), r.out.end(), line) != r.out.end();
}
// Each match adds its bool as 0 or 1. A line shorter than the prefix compares unequal, so it isn't
// counted.
int count_start(const DuoRun& r, const std::string& start) {
  int n = 0;
  for (const std::string& l : r.out) n += l.compare(0, start.size(), start) == 0;
  return n;
}
// True only if each line starting with the kind holds both "decided 1" and " chose ". With no such
// line, n stays 0 and the result is false, so a round that printed nothing can't pass as decided.
bool decided_everywhere(const DuoRun& r, const std::string& kind) {
  int n = 0;
  for (const std::string& l : r.out)
    if (l.compare(0, kind.size(), kind) == 0) {
      ++n;
      if (l.find("decided 1") == std::string::npos || l.find(" chose ") == std::string::npos) return false;
    }
  return n > 0;
}

TEST(DuoCutscene, ADispatchedCutsceneDrawsAndDecidesAlikeOnBothMachines) {
  auto r = RunDuoPair("cutscene_rounds");
  // The agreement check compares the out lists of both clients whole, so the checks on out below
  // read client 0 alone. Notes may differ between machines and are checked for each.
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "queued 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "rounds 2")) << r[0].raw;
  // Two rounds of four places each: one decided together, one in turn.
  EXPECT_EQ(count_start(r[0], "together place "), 4) << r[0].raw;
  EXPECT_EQ(count_start(r[0], "in turn place "), 4) << r[0].raw;
  EXPECT_TRUE(decided_everywhere(r[0], "together")) << r[0].raw;
  EXPECT_TRUE(decided_everywhere(r[0], "in turn")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"shown 1"}) << r[0].raw;
  EXPECT_EQ(r[1].notes, std::vector<std::string>{"shown 1"}) << r[1].raw;
  // Played and freed everywhere; the bindings were ended by command.
  EXPECT_TRUE(has(r[0], "queue entries 0")) << r[0].raw;
  // Without this count the loop below would also pass if no person line had been printed.
  EXPECT_EQ(count_start(r[0], "person "), 4);
  for (const std::string& l : r[0].out) {
    if (l.compare(0, 7, "person ") == 0) {
      EXPECT_NE(l.find("bound to -1"), std::string::npos) << l;
    }
  }
}

TEST(DuoCutscene, TheMastersMachineComputesAHiddenCutsceneWithoutStageOrForm) {
  auto r = RunDuoPair("cutscene_hidden");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  EXPECT_TRUE(has(r[0], "rounds 2")) << r[0].raw;
  EXPECT_TRUE(decided_everywhere(r[0], "together")) << r[0].raw;
  EXPECT_TRUE(decided_everywhere(r[0], "in turn")) << r[0].raw;
  EXPECT_EQ(r[0].notes, std::vector<std::string>{"hidden 1 stage 0 form 0"}) << r[0].raw;
  // Must stop the test on failure, since the next line indexes the first note.
  ASSERT_EQ(r[1].notes.size(), 1u) << r[1].raw;
  // Compares just the nine characters of "hidden 0 ", leaving the stage and form values after them
  // open on this client.
  EXPECT_EQ(r[1].notes[0].compare(0, 9, "hidden 0 "), 0) << r[1].notes[0];
}

}  // namespace

namespace {

TEST(DuoCutscene, TheTheatresLocalEntryDecidesAloneInANetworkGame) {
  auto r = RunDuoPair("cutscene_theatre");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0], "no persons")) << r[0].raw;
  ASSERT_EQ(r[0].notes.size(), 2u) << r[0].raw;
  EXPECT_EQ(r[0].notes[0], "played 1 rounds 2 seed kept 1") << r[0].raw;
  // Both rounds were decided here, each from the seed the round began with.
  const std::string& texts = r[0].notes[1];
  const size_t first = texts.find(" chose ");
  ASSERT_NE(first, std::string::npos) << texts;
  // Searching from first + 1 skips the match already found, so a second choice must stand in the
  // same note.
  EXPECT_NE(texts.find(" chose ", first + 1), std::string::npos) << texts;
  EXPECT_TRUE(r[1].notes.empty()) << r[1].raw;
  EXPECT_TRUE(has(r[0], "queue entries 0")) << r[0].raw;
  for (const std::string& l : r[0].out) {
    if (l.compare(0, 7, "person ") == 0) {
      EXPECT_NE(l.find("bound to -1"), std::string::npos) << l;
    }
  }
}

}  // namespace
