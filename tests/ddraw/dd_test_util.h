// Helpers of the software display tests: 16-bit pictures as PNG goldens.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rs.h"

// Writes w x h 16-bit pixels (format 565 or 555) as an RGB PNG.
inline bool DdWritePng(const std::string& path, const uint16_t* px, int w, int h, int pitch, int format) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  if (!p || !info || setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    fclose(f);
    return false;
  }
  png_init_io(p, f);
  png_set_IHDR(p, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int r, g, b;
      rs_Unpack(format, px[(size_t)y * pitch + x], &r, &g, &b);
      row[3 * x] = (uint8_t)r;
      row[3 * x + 1] = (uint8_t)g;
      row[3 * x + 2] = (uint8_t)b;
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return fclose(f) == 0;
}

// Reads an RGB PNG into 8-bit triples; false when it cannot.
inline bool DdReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* w, int* h) {
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(img));
  *w = (int)img.width;
  *h = (int)img.height;
  bool ok = png_image_finish_read(&img, nullptr, rgb->data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

// Compares a 16-bit picture exactly with tests/ddraw/golden/<name>;
// DD_UPDATE_GOLDEN=1 writes it. The picture is also kept beside the test
// binary for a look.
inline void DdExpectGolden(const char* name, const uint16_t* px, int w, int h, int pitch, int format) {
  std::string path = std::string(DD_GOLDEN_DIR) + "/" + name;
  DdWritePng(name, px, w, h, pitch, format);
  if (getenv("DD_UPDATE_GOLDEN")) {
    ASSERT_TRUE(DdWritePng(path, px, w, h, pitch, format));
  }
  std::vector<uint8_t> g;
  int gw = 0, gh = 0;
  ASSERT_TRUE(DdReadPng(path, &g, &gw, &gh)) << "missing golden " << name << "; run with DD_UPDATE_GOLDEN=1";
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  int bad = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int r, gg, b;
      rs_Unpack(format, px[(size_t)y * pitch + x], &r, &gg, &b);
      const uint8_t* q = &g[((size_t)y * w + x) * 3];
      if (q[0] != r || q[1] != gg || q[2] != b) bad++;
    }
  EXPECT_EQ(bad, 0) << name;
}
