// The savegame thumbnail: the 3D view of the back buffer scaled down into
// 160 x 120 pixels of R5G6B5 before a save.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "d2.h"
#include "err.h"
#include "main_device.h"
#include "menu.h"
#include "ui_fio.h"

uint16_t menu_Thumbnail[MENU_THUMB_H][MENU_THUMB_W];

namespace {

// The weights of a tent filter as wide as two source pixels per target
// pixel: for each target pixel the first source pixel and its weights.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weights;  // count[i] per target pixel, in order
};

Taps tent(int source, int target) {
  Taps t;
  const float scale = static_cast<float>(source) / static_cast<float>(target);
  const float radius = scale > 1.0f ? scale : 1.0f;
  for (int i = 0; i < target; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * scale;
    int lo = static_cast<int>(std::floor(centre - radius));
    int hi = static_cast<int>(std::ceil(centre + radius));
    if (lo < 0) lo = 0;
    if (hi > source) hi = source;
    float sum = 0;
    const size_t start = t.weights.size();
    for (int s = lo; s < hi; ++s) {
      float w = 1.0f - std::fabs(static_cast<float>(s) + 0.5f - centre) / radius;
      if (w < 0) w = 0;
      t.weights.push_back(w);
      sum += w;
    }
    if (sum <= 0) {
      // A target pixel between source pixels takes the nearest one.
      t.weights.resize(start);
      int s = static_cast<int>(centre);
      if (s >= source) s = source - 1;
      lo = s;
      hi = s + 1;
      t.weights.push_back(1.0f);
      sum = 1.0f;
    }
    for (size_t k = start; k < t.weights.size(); ++k) t.weights[k] /= sum;
    t.first.push_back(lo);
    t.count.push_back(hi - lo);
  }
  return t;
}

}  // namespace

int menu_ScaleToThumbnail(const uint32_t* argb, int width, int height, int x0, int y0, int x1, int y1,
                          uint16_t out[MENU_THUMB_H][MENU_THUMB_W]) {
  if (!argb || !out || width <= 0 || height <= 0) return 0;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  const int sw = x1 - x0, sh = y1 - y0;
  if (sw <= 0 || sh <= 0) return 0;
  const Taps tx = tent(sw, MENU_THUMB_W), ty = tent(sh, MENU_THUMB_H);
  // Rows first: every source row of the rectangle to 160 pixels of three
  // channels, then the columns to 120 rows.
  std::vector<float> rows(static_cast<size_t>(sh) * MENU_THUMB_W * 3);
  for (int y = 0; y < sh; ++y) {
    const uint32_t* src = argb + static_cast<size_t>(y0 + y) * width + x0;
    float* dst = &rows[static_cast<size_t>(y) * MENU_THUMB_W * 3];
    size_t k = 0;
    for (int x = 0; x < MENU_THUMB_W; ++x) {
      float r = 0, g = 0, b = 0;
      for (int i = 0; i < tx.count[x]; ++i, ++k) {
        const uint32_t p = src[tx.first[x] + i];
        const float w = tx.weights[k];
        r += w * static_cast<float>((p >> 16) & 255);
        g += w * static_cast<float>((p >> 8) & 255);
        b += w * static_cast<float>(p & 255);
      }
      dst[3 * x] = r;
      dst[3 * x + 1] = g;
      dst[3 * x + 2] = b;
    }
  }
  size_t k = 0;
  for (int y = 0; y < MENU_THUMB_H; ++y) {
    float acc[MENU_THUMB_W * 3] = {};
    for (int i = 0; i < ty.count[y]; ++i, ++k) {
      const float w = ty.weights[k];
      const float* src = &rows[static_cast<size_t>(ty.first[y] + i) * MENU_THUMB_W * 3];
      for (int c = 0; c < MENU_THUMB_W * 3; ++c) acc[c] += w * src[c];
    }
    for (int x = 0; x < MENU_THUMB_W; ++x) {
      auto level = [](float v, int bits) {
        int i = static_cast<int>(v + 0.5f);
        if (i > 255) i = 255;
        if (i < 0) i = 0;
        return i >> (8 - bits);
      };
      out[y][x] = static_cast<uint16_t>((level(acc[3 * x], 5) << 11) | (level(acc[3 * x + 1], 6) << 5) |
                                        level(acc[3 * x + 2], 5));
    }
  }
  return 1;
}

void menu_CaptureThumbnail() {
  if (main_DDrawProgram) {
    // The whole 16-bit screen, sampled by the display itself.
    if (!main_CaptureThumbnail(&menu_Thumbnail[0][0]))
      err_Message("menu_CaptureThumbnail(): the screen could not be locked");
    return;
  }
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!main_ReadScreen(&pixels, &w, &h)) {
    err_Message("menu_CaptureThumbnail(): the back buffer could not be read");
    return;
  }
  // The 3D view without the HUD: the bars above and below and the panel on the right.
  menu_ScaleToThumbnail(pixels.data(), w, h, 0, 64, w - 160, h - 64, menu_Thumbnail);
}
