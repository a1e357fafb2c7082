// The cutscene timer runs while its start tick is set and shows the time
// since then in minutes and seconds of 14 ms ticks, across the tick wrap.
#include <gtest/gtest.h>

#include <string>

#include "cut.h"

namespace {

TEST(CutTimer, ShowsMinutesAndSecondsSinceItsStart) {
  char text[16] = "x";
  cut_TimerStart = 0;
  EXPECT_EQ(cut_TimerRuns(), 0);
  EXPECT_EQ(cut_FormatTimer(500, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  struct Case {
    uint32_t start, now;
    const char* text;
  } cases[] = {
      {100, 100, "0:00"},
      {100, 100 + 71, "0:00"},          // 994 ms
      {100, 100 + 72, "0:01"},          // 1008 ms
      {100, 100 + 5000, "1:10"},        // 70 s
      {1, 1 + 257143, "60:00"},         // an hour
      {0xFFFFFF00u, 0x100, "0:07"},     // 512 ticks across the wrap
  };
  for (const Case& c : cases) {
    cut_TimerStart = c.start;
    EXPECT_EQ(cut_TimerRuns(), 1);
    ASSERT_EQ(cut_FormatTimer(c.now, text, sizeof text), 1);
    EXPECT_STREQ(text, c.text) << c.start << " " << c.now;
  }
  cut_TimerStart = 0;
}

}  // namespace
