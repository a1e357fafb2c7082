// Random events and deaths on two clients: the same model on both, the
// event's box only where its person plays.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool seen_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DuoEvents, AnEventAndADeathWithItsEstateEndAlike) {
  auto r = RunDuoPair("events");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(seen_line(r[0].out, "no persons")) << r[0].raw;
  EXPECT_TRUE(seen_line(r[0].notes, "event 0")) << r[0].raw;
  EXPECT_TRUE(seen_line(r[0].notes, "boxes 1")) << r[0].raw;
  EXPECT_TRUE(seen_line(r[1].notes, "boxes 0")) << r[1].raw;
  EXPECT_TRUE(seen_line(r[0].out, "deaths left 0")) << r[0].raw;
  EXPECT_TRUE(seen_line(r[0].out, "building owner 1 dying kind 15")) << r[0].raw;
  EXPECT_FALSE(seen_line(r[0].out, "cash 100000")) << "the windfall was paid" << r[0].raw;
}

}  // namespace
