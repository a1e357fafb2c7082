// The painting helpers of the demo pictures: an opaque colour, a filled
// rectangle (clipped to the picture) and a filled disc.
#pragma once

#include <cstdint>

#include "gfxw.h"

inline uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

inline void Rect(gfxw_Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (x >= 0 && y >= 0 && x < im.w && y < im.h) im.px[(size_t)y * im.w + x] = c;
}

inline void Disc(gfxw_Image& im, float cx, float cy, float r, uint32_t c) {
  for (int y = 0; y < im.h; y++)
    for (int x = 0; x < im.w; x++)
      if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r)
        im.px[(size_t)y * im.w + x] = c;
}
