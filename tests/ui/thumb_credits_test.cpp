// The thumbnail's scaling from the back buffer's 3D view, and the pace of
// the credits at different frame rates.
#include <gtest/gtest.h>

#include <vector>

#include "menu.h"
#include "ui_fio.h"

namespace {

uint16_t Pack(uint32_t rgb) {
  return static_cast<uint16_t>((((rgb >> 19) & 31) << 11) | (((rgb >> 10) & 63) << 5) | ((rgb >> 3) & 31));
}

TEST(Thumbnail, TheViewWithoutTheHudIsScaledInto160By120) {
  // An 800 x 600 frame: HUD bars of red above and below, the panel on the
  // right blue, the view left of it black on its left half, white on its right.
  const int w = 800, h = 600;
  std::vector<uint32_t> px(w * h, 0xFFFF0000u);
  for (int y = 64; y < h - 64; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = x >= w - 160 ? 0xFF0000FFu : x < 320 ? 0xFF000000u : 0xFFFFFFFFu;
  uint16_t out[MENU_THUMB_H][MENU_THUMB_W];
  ASSERT_EQ(menu_ScaleToThumbnail(px.data(), w, h, 0, 64, w - 160, h - 64, out), 1);
  for (int y = 0; y < MENU_THUMB_H; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(out[y][0], 0) << "black at the left edge, no red from the bars";
    EXPECT_EQ(out[y][70], 0);
    EXPECT_EQ(out[y][90], 0xFFFF) << "white right of the middle, no blue from the panel";
    EXPECT_EQ(out[y][159], 0xFFFF);
    for (int x = 1; x < MENU_THUMB_W; ++x) EXPECT_GE(out[y][x] & 31, out[y][x - 1] & 31) << "a ramp, not a step back";
  }
  // Where the halves meet the filter blends them.
  EXPECT_GT(out[60][80] & 31, 0);
  EXPECT_LT(out[60][80] & 31, 31);

  // A plain colour keeps its value in 565; a source smaller than the
  // picture is stretched.
  std::vector<uint32_t> small(40 * 30, 0xFF8040C0u);
  ASSERT_EQ(menu_ScaleToThumbnail(small.data(), 40, 30, 0, 0, 40, 30, out), 1);
  EXPECT_EQ(out[0][0], Pack(0x8040C0));
  EXPECT_EQ(out[119][159], Pack(0x8040C0));
  // An empty rectangle draws nothing.
  out[5][5] = 1234;
  EXPECT_EQ(menu_ScaleToThumbnail(small.data(), 40, 30, 10, 10, 10, 20, out), 0);
  EXPECT_EQ(out[5][5], 1234);
}

TEST(Credits, TheTextRisesAtAboutTheSameSpeedAtAnyFrameRate) {
  struct Case {
    int fps, pixels_per_second;
  } cases[] = {{100, 25}, {80, 20}, {50, 25}, {30, 15}, {29, 29}, {20, 20}};
  for (const Case& c : cases) EXPECT_EQ(c.fps / menu_CreditsFrameStep(c.fps), c.pixels_per_second) << c.fps;
}

}  // namespace
