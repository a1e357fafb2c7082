// Picture tests of the interface: a frame compared with its golden image.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "d8x.h"

// The frame against UI_GOLDEN_DIR/name: a pixel is bad when one channel is
// more than 8 off (the 3D view's rounding); at most w * h / bad_divisor may
// be. The frame is always written beside the test binary for a look;
// UI_UPDATE_GOLDEN=1 writes the golden as well.
inline void ui_ExpectGolden(const std::vector<uint32_t>& px, int w, int h, const char* name, int bad_divisor) {
  ASSERT_EQ(px.size(), (size_t)w * h) << name << " was not taken";
  const std::string path = std::string(UI_GOLDEN_DIR) + "/" + name;
  d8x_WritePNG(name, px.data(), w, h);
  if (getenv("UI_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_WritePNG(path.c_str(), px.data(), w, h), 1);
  }
  d8x_Image g;
  ASSERT_EQ(d8x_ReadImageFile(path.c_str(), &g), 1) << "missing golden " << name << "; run with UI_UPDATE_GOLDEN=1";
  if (g.width != (uint32_t)w || g.height != (uint32_t)h) {
    d8x_FreeImage(&g);
    FAIL() << name << ": the golden is not " << w << " x " << h;
  }
  int bad = 0;
  for (int i = 0; i < w * h; i++) {
    int d = 0;
    for (int sh = 0; sh < 24; sh += 8)
      d = std::max(d, std::abs((int)((g.pixels[i] >> sh) & 255) - (int)((px[i] >> sh) & 255)));
    if (d > 8) bad++;
  }
  d8x_FreeImage(&g);
  EXPECT_LE(bad, w * h / bad_divisor) << name;
}
