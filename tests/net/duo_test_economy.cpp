// The town's economy on two clients: the same commands leave the same model.
#include <gtest/gtest.h>

#include <algorithm>

#include "duo_harness.h"

namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DuoEconomy, AWorkshopAMarketHourAndRefusedBuildsEndAlike) {
  auto r = RunDuoPair("economy");
  EXPECT_DUO_AGREE(r);
  ASSERT_FALSE(has(r[0].out, "no town")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "production 1")) << r[0].raw;
  EXPECT_TRUE(has(r[0].notes, "supervisor 1")) << r[0].raw;
  // Both construction requests are refused by their alloc on every machine:
  // no machine keeps one.
  EXPECT_TRUE(has(r[0].out, "constructions 0")) << r[0].raw;
  EXPECT_TRUE(has(r[1].out, "constructions 0")) << r[1].raw;
}

}  // namespace
