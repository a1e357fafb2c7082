// The movie player on the software display's screen: a window without GL
// shows every picture through the presenter, scaled into the movie's
// rectangle over black.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "movie_maker.h"
#include "pmv.h"
#include "pp.h"
#include "pw.h"

namespace {

class MovieSoft : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    setenv("ORVEK_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(pw_Init(), 1);
    char tmpl[] = "/tmp/movie_soft_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (pw_HasWindow()) pw_DestroyWindow();
    pw_SetWindowGL(1);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)system(cmd.c_str());
  }
};

TEST_F(MovieSoft, ShowsEveryPictureInItsRectangleWithoutGl) {
  pw_SetWindowGL(0);
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  movie_Desc d;
  d.frames = 6;
  d.solid = 1;
  d.r = 255;  // pure red pictures
  std::string p = dir + "/red.mpg";
  ASSERT_EQ(movie_Make(p.c_str(), d), 1);
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  const int before = pp_FrameCount();
  EXPECT_EQ(pmv_Run(v, 1, 80, 60, 160, 120), PMV_ENDED);
  EXPECT_EQ(pmv_FramesShown(v), 6);
  EXPECT_EQ(pp_FrameCount() - before, 6);
  int w = 0, h = 0;
  const uint16_t* px = pp_LastFrame(&w, &h);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  // Red (within the coder's rounding) inside, black around it.
  auto red = [](uint16_t c) { return (c >> 11) >= 28 && ((c >> 5) & 63) <= 6 && (c & 31) <= 3; };
  EXPECT_TRUE(red(px[150 * 320 + 160])) << std::hex << px[150 * 320 + 160];
  EXPECT_TRUE(red(px[60 * 320 + 80]));
  EXPECT_TRUE(red(px[179 * 320 + 239]));
  EXPECT_EQ(px[59 * 320 + 160], 0);
  EXPECT_EQ(px[180 * 320 + 160], 0);
  EXPECT_EQ(px[120 * 320 + 79], 0);
  EXPECT_EQ(px[120 * 320 + 240], 0);
  pmv_Close(v);
}

// Without a window there is nowhere to show: the movie still runs to its end.
TEST_F(MovieSoft, WithoutAWindowNothingIsShown) {
  std::string p = dir + "/grad.mpg";
  ASSERT_EQ(movie_Make(p.c_str(), 4, 25, 64, 48), 1);
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  const int before = pp_FrameCount();
  EXPECT_EQ(pmv_Run(v, 1, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_EQ(pmv_FramesShown(v), 0);
  EXPECT_EQ(pp_FrameCount(), before);
  pmv_Close(v);
}

}  // namespace
