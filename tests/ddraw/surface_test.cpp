// Picture records over memory and DirectDraw surfaces: creating, copying
// with clipping (Blt and row copies), fills, pixels, frames, BMP reading and
// the RGB conversions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dd_vesa.h"
#include "err.h"
#include "gfx.h"
#include "gfx_dx6.h"
#include "mem.h"

namespace {

struct DdSurface : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
    ASSERT_TRUE(dd_CreateDirectDraw(1, 16, nullptr, nullptr));
    ASSERT_TRUE(dd_OpenDisplay(800, 600, 16, 1, nullptr, nullptr, 0));
  }
  void TearDown() override {
    for (gfx_Surface* s : made) gfx_KillSurface(s);
    dd_CloseDisplay();
  }
  gfx_Surface* Make(int w, int h, int depth, int flags) {
    gfx_Surface t = {};
    t.width = w;
    t.height = h;
    t.bpp = (uint8_t)depth;
    gfx_Surface* s = gfx_CreateSurface(&t, flags);
    if (s) made.push_back(s);
    return s;
  }
  // A 16-bit record whose pixel (x, y) holds 1 + x + 100 * y.
  gfx_Surface* Numbered(int w, int h, int flags) {
    gfx_Surface* s = Make(w, h, 16, flags);
    if (!s) return nullptr;
    gfx_LockSurface(s);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) gfx_PutPixel(x, y, (uint16_t)(1 + x + 100 * y), s);
    gfx_UnlockSurface(s);
    return s;
  }
  static uint16_t At(gfx_Surface* s, int x, int y) {
    int was = s->locked;
    gfx_LockSurface(s);
    uint16_t v = ((const uint16_t*)s->pixels)[(size_t)y * s->row_length + x];
    if (!was) gfx_UnlockSurface(s);
    return v;
  }
  std::vector<gfx_Surface*> made;
};

// Writes a BMP file: 24 bits unless told otherwise, rows bottom-up for a
// positive height, each padded to 4 bytes.
std::string WriteBmp(const char* name, int w, int h, int bits, const std::vector<uint8_t>& bgr_rows_top_down,
                     int cut = 0) {
  std::string path = std::string(testing::TempDir()) + name;
  int rows = h < 0 ? -h : h;
  int row_bytes = w * 3, pad = (4 - row_bytes % 4) % 4;
  std::vector<uint8_t> f(54, 0);
  auto put16 = [&](int at, uint32_t v) { f[at] = (uint8_t)v; f[at + 1] = (uint8_t)(v >> 8); };
  auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  f[0] = 'B'; f[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  put16(26, 1);
  put16(28, (uint32_t)bits);
  for (int i = 0; i < rows; i++) {
    int src = h > 0 ? rows - 1 - i : i;   // file row i
    f.insert(f.end(), bgr_rows_top_down.begin() + (size_t)src * row_bytes,
             bgr_rows_top_down.begin() + (size_t)(src + 1) * row_bytes);
    f.insert(f.end(), (size_t)pad, 0xEE);
  }
  f.resize(f.size() - (size_t)cut);
  FILE* out = fopen(path.c_str(), "wb");
  EXPECT_NE(out, nullptr);
  fwrite(f.data(), 1, f.size(), out);
  fclose(out);
  return path;
}

}  // namespace

TEST_F(DdSurface, CreatesMemoryAndDirectDrawRecords) {
  gfx_Surface* m = Make(10, 4, 16, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->pitch, 20);
  EXPECT_EQ(m->row_length, 10);
  EXPECT_NE(m->pixels, nullptr);
  EXPECT_EQ(m->dds, nullptr);
  EXPECT_EQ(m->clip_right, 10);
  EXPECT_EQ(m->clip_bottom, 4);
  dx6_SurfaceDesc d;
  EXPECT_FALSE(gfx_GetSurfaceDesc(m, &d));

  gfx_Surface* dd = Make(33, 7, 8, GFX_DDSURFACE | GFX_DISPLAY_FORMAT);
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->bpp, 16);   // the display's depth wins over the template's
  EXPECT_EQ(dd->pixels, nullptr);
  ASSERT_TRUE(gfx_GetSurfaceDesc(dd, &d));
  EXPECT_EQ(d.dwWidth, 33u);
  EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
  EXPECT_EQ(dd->row_length, dd->pitch / 2);
  EXPECT_EQ(gfx_LockSurface(dd), 1);
  EXPECT_NE(dd->pixels, nullptr);
  EXPECT_EQ(gfx_LockSurface(dd), 1);   // already locked
  EXPECT_EQ(gfx_UnlockSurface(dd), 1);
  EXPECT_EQ(dd->pixels, nullptr);
  EXPECT_EQ(gfx_UnlockSurface(dd), 0);

  gfx_Surface* f15 = Make(4, 4, 15, GFX_DDSURFACE | GFX_SYSTEMMEMORY);
  ASSERT_NE(f15, nullptr);
  EXPECT_EQ(f15->bpp, 15);

  // A borrowed surface outlives the record that borrowed it.
  gfx_Surface t = {};
  t.dds = dd->dds;
  gfx_Surface* b = gfx_CreateSurface(&t, GFX_BORROW);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 33);
  EXPECT_EQ(b->height, 7);
  EXPECT_EQ(gfx_KillSurface(b), 1);
  EXPECT_TRUE(gfx_GetSurfaceDesc(dd, &d));
  EXPECT_EQ(gfx_KillSurface(nullptr), 0);
}

TEST_F(DdSurface, CopiesClipAgainstBothRecordsOnBothPaths) {
  // Memory records copy rows; DirectDraw records Blt: the same rectangles.
  for (int flags : {0, (int)GFX_DDSURFACE}) {
    SCOPED_TRACE(flags);
    gfx_Surface* src = Numbered(20, 10, flags);
    gfx_Surface* dst = Make(20, 10, 16, flags);
    ASSERT_TRUE(src && dst);
    // Destination origin 3 left of its clip: the source starts 3 further right.
    gfx_ClearSurface(dst);
    gfx_SetClipRect(5, 0, 15, 10, dst);
    EXPECT_EQ(gfx_BlitSurface(0, 0, 6, 1, src, 2, 0, dst), 1);
    EXPECT_EQ(At(dst, 4, 0), 0);
    EXPECT_EQ(At(dst, 5, 0), 1 + 3);
    EXPECT_EQ(At(dst, 7, 0), 1 + 5);
    EXPECT_EQ(At(dst, 8, 0), 0);
    // Source origin 2 left of its clip: the source starts at the edge, the
    // destination origin stays and the copy is 2 narrower.
    gfx_ClearSurface(dst);
    gfx_SetClipRect(0, 0, 20, 10, dst);
    gfx_SetClipRect(4, 0, 16, 10, src);
    EXPECT_EQ(gfx_BlitSurface(2, 1, 5, 1, src, 10, 3, dst), 1);
    EXPECT_EQ(At(dst, 10, 3), 1 + 4 + 100);
    EXPECT_EQ(At(dst, 12, 3), 1 + 6 + 100);
    EXPECT_EQ(At(dst, 13, 3), 0);
    // Bottom and right: the smaller room of the two records.
    gfx_ClearSurface(dst);
    gfx_SetClipRect(0, 0, 20, 10, src);
    EXPECT_EQ(gfx_BlitSurface(0, 0, 20, 20, src, 17, 8, dst), 1);
    EXPECT_EQ(At(dst, 19, 9), 1 + 2 + 100);
    EXPECT_EQ(At(dst, 16, 9), 0);
    // Nothing left to copy.
    EXPECT_EQ(gfx_BlitSurface(0, 0, 5, 5, src, 20, 0, dst), 0);
    EXPECT_EQ(gfx_BlitSurface(0, 0, 0, 5, src, 0, 0, dst), 0);
    // A clip rectangle set past the record never lets the copy past its edge.
    gfx_SetClipRect(0, 0, 400, 400, dst);
    EXPECT_EQ(gfx_BlitSurface(0, 0, 20, 10, src, 15, 5, dst), 1);
    EXPECT_EQ(At(dst, 19, 9), 1 + 4 + 400);
  }
}

TEST_F(DdSurface, CopiesWithinOneRecordKeepTheirSource) {
  // Scrolling a picture down by one row, on both paths.
  for (int flags : {0, (int)GFX_DDSURFACE}) {
    SCOPED_TRACE(flags);
    gfx_Surface* s = Numbered(4, 5, flags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(gfx_BlitSurface(0, 0, 4, 4, s, 0, 1, s), 1);
    for (int y = 1; y < 5; y++) EXPECT_EQ(At(s, 2, y), 1 + 2 + 100 * (y - 1)) << y;
    EXPECT_EQ(gfx_BlitSurface(0, 1, 4, 4, s, 0, 0, s), 1);
    for (int y = 0; y < 4; y++) EXPECT_EQ(At(s, 2, y), 1 + 2 + 100 * y) << y;
  }
}

TEST_F(DdSurface, KeyedBltKeepsColourZeroAndLockStatesReturn) {
  gfx_Surface* src = Make(4, 1, 16, GFX_DDSURFACE);
  gfx_Surface* dst = Make(4, 1, 16, GFX_DDSURFACE);
  ASSERT_TRUE(src && dst);
  gfx_LockSurface(src);
  gfx_PutPixel(0, 0, 0x1234, src);
  gfx_PutPixel(1, 0, 0, src);
  gfx_PutPixel(2, 0, 0x4321, src);
  gfx_PutPixel(3, 0, 0, src);
  gfx_LockSurface(dst);
  for (int x = 0; x < 4; x++) gfx_PutPixel(x, 0, 0x7777, dst);
  gfx_UnlockSurface(dst);
  // The source was locked before the call and is again after it.
  EXPECT_EQ(gfx_BlitSurfaceEx(0, 0, 4, 1, src, 0, 0, dst, GFX_BLT_KEYED), 1);
  EXPECT_EQ(src->locked, 1);
  EXPECT_NE(src->pixels, nullptr);
  EXPECT_EQ(dst->locked, 0);
  EXPECT_EQ(At(dst, 0, 0), 0x1234);
  EXPECT_EQ(At(dst, 1, 0), 0x7777);
  EXPECT_EQ(At(dst, 2, 0), 0x4321);
  EXPECT_EQ(At(dst, 3, 0), 0x7777);
  EXPECT_EQ(gfx_BlitSurface(0, 0, 4, 1, src, 0, 0, dst), 1);
  EXPECT_EQ(At(dst, 1, 0), 0);
}

TEST_F(DdSurface, PairsThatCannotBltCopyRowsForGood) {
  // A paletted source cannot Blt into a 16-bit surface: the rows go through
  // memory with the source's one byte per pixel, now and later.
  gfx_Surface* a = Make(6, 3, 8, GFX_DDSURFACE);
  gfx_Surface* b = Make(6, 3, 16, GFX_DDSURFACE);
  ASSERT_TRUE(a && b);
  gfx_LockSurface(a);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 6; x++) a->pixels[(size_t)y * a->pitch + x] = (uint8_t)(10 * y + x);
  gfx_UnlockSurface(a);
  gfx_ClearSurface(b);
  EXPECT_EQ(gfx_BlitSurface(1, 1, 4, 2, a, 0, 0, b), 1);
  EXPECT_EQ(a->no_blt, 1);
  EXPECT_EQ(b->no_blt, 1);
  gfx_LockSurface(b);
  EXPECT_EQ(b->pixels[0], 11);
  EXPECT_EQ(b->pixels[3], 14);
  EXPECT_EQ(b->pixels[4], 0);
  EXPECT_EQ(b->pixels[b->pitch + 3], 24);
  gfx_UnlockSurface(b);
  EXPECT_EQ(a->locked, 0);
  EXPECT_EQ(b->locked, 0);
}

TEST_F(DdSurface, BltToAndFromDirectDrawSurfaces) {
  gfx_Surface* src = Numbered(8, 8, GFX_DDSURFACE);
  gfx_Surface* dst = Make(8, 8, 16, GFX_DDSURFACE);
  ASSERT_TRUE(src && dst);
  gfx_ClearSurface(dst);
  // Negative source coordinates shift the destination.
  EXPECT_EQ(gfx_BltRect(-2, 0, 4, 1, src, 3, 0, dst->dds), 1);
  EXPECT_EQ(At(dst, 4, 0), 0);
  EXPECT_EQ(At(dst, 5, 0), 1);
  EXPECT_EQ(At(dst, 6, 0), 2);
  EXPECT_EQ(At(dst, 7, 0), 0);
  // The source's clip right bounds the width; an empty rectangle copies nothing.
  gfx_SetClipRect(0, 0, 3, 8, src);
  EXPECT_EQ(gfx_BltRect(1, 2, 6, 1, src, 0, 2, dst->dds), 1);
  EXPECT_EQ(At(dst, 1, 2), 1 + 2 + 200);
  EXPECT_EQ(At(dst, 2, 2), 0);
  EXPECT_EQ(gfx_BltRect(0, 0, 0, 1, src, 0, 0, dst->dds), 0);
  // A memory record has nothing to Blt.
  gfx_Surface* mem = Numbered(8, 8, 0);
  EXPECT_EQ(gfx_BltRect(0, 5, 8, 1, mem, 0, 5, dst->dds), 1);
  EXPECT_EQ(At(dst, 0, 5), 0);
  // From a DirectDraw surface into a record; negative destination shifts the source.
  EXPECT_EQ(gfx_BltFromDDSurface(0, 0, 4, 1, src->dds, -1, 7, dst), 1);
  EXPECT_EQ(At(dst, 0, 7), 2);
  EXPECT_EQ(At(dst, 2, 7), 4);
  EXPECT_EQ(At(dst, 3, 7), 0);
  EXPECT_EQ(gfx_BltFromDDSurface(0, 0, 0, 0, src->dds, 0, 0, dst), 0);
  EXPECT_EQ(gfx_BltFromDDSurface(0, 0, 4, 4, nullptr, 0, 0, dst), 1);
}

TEST_F(DdSurface, ClearsAndFillsWithZero) {
  for (int flags : {0, (int)GFX_DDSURFACE}) {
    SCOPED_TRACE(flags);
    gfx_Surface* s = Numbered(10, 6, flags);
    ASSERT_NE(s, nullptr);
    // Left starts at the clip's left; top is taken as given.
    gfx_SetClipRect(3, 0, 7, 6, s);
    EXPECT_EQ(gfx_FillRect(1, 2, 4, 2, s), 1);
    EXPECT_EQ(At(s, 2, 2), 1 + 2 + 200);
    EXPECT_EQ(At(s, 3, 2), 0);
    EXPECT_EQ(At(s, 6, 3), 0);
    EXPECT_EQ(At(s, 7, 3), 1 + 7 + 300);
    EXPECT_EQ(At(s, 3, 1), 1 + 3 + 100);
    EXPECT_EQ(At(s, 3, 4), 1 + 3 + 400);
    // A top outside the record fills nothing; right and bottom stop at its edge.
    EXPECT_EQ(gfx_FillRect(3, -1, 4, 3, s), 1);
    EXPECT_EQ(At(s, 3, 0), 1 + 3);
    EXPECT_EQ(gfx_FillRect(8, 5, 10, 10, s), 1);
    EXPECT_EQ(At(s, 9, 5), 0);
    EXPECT_EQ(At(s, 9, 4), 1 + 9 + 400);
    gfx_LockSurface(s);
    EXPECT_EQ(gfx_ClearSurface(s), 1);
    EXPECT_EQ(s->locked, 1);
    EXPECT_EQ(At(s, 0, 0), 0);
    EXPECT_EQ(At(s, 9, 5), 0);
  }
  EXPECT_EQ(gfx_ClearSurface(nullptr), 0);
  EXPECT_EQ(gfx_FillRect(0, 0, 1, 1, nullptr), 0);
}

TEST_F(DdSurface, PixelsFramesAndColours) {
  gfx_Surface* s16 = Make(8, 8, 16, 0);
  gfx_Surface* s8 = Make(2, 1, 8, 0);
  gfx_Surface* s24 = Make(2, 1, 24, 0);
  ASSERT_TRUE(s16 && s8 && s24);
  gfx_ClearSurface(s16);
  EXPECT_EQ(gfx_PutPixelRGB(1, 0, 30, 60, 90, s8), 1);
  EXPECT_EQ(s8->pixels[1], 60);
  EXPECT_EQ(gfx_PutPixelRGB(1, 0, 200, 100, 50, s24), 1);
  EXPECT_EQ(s24->pixels[3], 200);
  EXPECT_EQ(s24->pixels[5], 50);
  uint8_t rgb[3] = {1, 2, 3};
  gfx_GetPixelRGB(1, 0, s24, rgb);
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[2], 50);
  rgb[0] = 7;
  gfx_GetPixelRGB(0, 0, s8, rgb);   // 8 bits: left as it was
  EXPECT_EQ(rgb[0], 7);

  EXPECT_EQ(gfx_PutPixelRGB(2, 3, 200, 100, 50, s16), 1);
  EXPECT_EQ(At(s16, 2, 3), 0xCB26);
  gfx_GetPixelRGB(2, 3, s16, rgb);
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[1], 100);
  EXPECT_EQ(rgb[2], 48);

  gfx_SetClipRect(1, 1, 6, 6, s16);
  EXPECT_EQ(gfx_PutPixelClipped(0, 1, 5, s16), 0);
  EXPECT_EQ(gfx_PutPixelClipped(7, 7, 5, s16), 0);
  EXPECT_EQ(gfx_PutPixelClipped(-1, 2, 5, s16), 0);
  EXPECT_EQ(gfx_PutPixelClipped(6, 6, 5, s16), 1);
  EXPECT_EQ(At(s16, 6, 6), 5);
  EXPECT_EQ(gfx_PutPixelRGB(0, 0, 255, 255, 255, s16), 0);

  // Frames: the four sides; 1 x 1 is one pixel; height 0 draws nothing.
  gfx_ClearSurface(s16);
  gfx_SetClipRect(0, 0, 8, 8, s16);
  gfx_DrawFrame(1, 1, 4, 3, 255, 255, 255, s16);
  int lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) lit += At(s16, x, y) == 0xFFFF;
  EXPECT_EQ(lit, 10);
  EXPECT_EQ(At(s16, 4, 3), 0xFFFF);
  EXPECT_EQ(At(s16, 2, 2), 0);
  gfx_ClearSurface(s16);
  gfx_DrawFrame(6, 6, 1, 1, 255, 0, 0, s16);
  gfx_DrawFrame(0, 0, 5, 0, 255, 0, 0, s16);
  lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) lit += At(s16, x, y) != 0;
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(At(s16, 6, 6), 0xF800);

  uint8_t c[3];
  EXPECT_EQ(gfx_SetRGB(c, 1, 2, 3), c);
  EXPECT_EQ(c[2], 3);
}

TEST_F(DdSurface, LoadsTwentyFourBitBitmapsAndRefusesTheRest) {
  // 3 pixels wide: 9 bytes a row and 3 bytes of padding in the file.
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) bgr.insert(bgr.end(), {(uint8_t)(10 * x), (uint8_t)y, (uint8_t)(100 + x)});
  uint8_t out[18];
  for (int h : {2, -2}) {
    SCOPED_TRACE(h);
    std::string path = WriteBmp("bmp24.bmp", 3, h, 24, bgr);
    memset(out, 0xAA, sizeof out);
    ASSERT_EQ(gfx_LoadBMP24(path.c_str(), out, sizeof out), 1);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) {
        const uint8_t* p = out + (y * 3 + x) * 3;
        EXPECT_EQ(p[0], 100 + x);   // red first
        EXPECT_EQ(p[1], y);
        EXPECT_EQ(p[2], 10 * x);
      }
  }
  unsigned before = err_MessageCount();
  EXPECT_EQ(gfx_LoadBMP24(WriteBmp("small.bmp", 3, 2, 24, bgr).c_str(), out, 17), 0);
  EXPECT_EQ(err_MessageCount(), before + 1);
  EXPECT_NE(strstr(err_LastMessage(), "does not fit"), nullptr);
  EXPECT_EQ(gfx_LoadBMP24(WriteBmp("cut.bmp", 3, 2, 24, bgr, 4).c_str(), out, sizeof out), 0);
  EXPECT_NE(strstr(err_LastMessage(), "ends before"), nullptr);
  EXPECT_EQ(gfx_LoadBMP24(WriteBmp("bmp8.bmp", 3, 2, 8, bgr).c_str(), out, sizeof out), 0);
  EXPECT_EQ(gfx_LoadBMP24("/nonexistent/none.bmp", out, sizeof out), 0);
}

// The pictures the interface shows from files (the building plans, the
// town map): in the display's format, top row first, whatever the file's
// row order; nothing for a missing file, nothing and a reason for a file
// of another kind.
TEST_F(DdSurface, BitmapFilesBecomeSixteenBitRecords) {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) bgr.insert(bgr.end(), {(uint8_t)(80 * x), (uint8_t)(200 * y), (uint8_t)(255 - 100 * x)});
  for (int h : {2, -2}) {
    SCOPED_TRACE(h);
    gfx_Surface* s = gfx_LoadBmpSurface(WriteBmp("plan.bmp", 3, h, 24, bgr).c_str());
    ASSERT_NE(s, nullptr) << err_LastMessage();
    made.push_back(s);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->bpp, 16);
    EXPECT_EQ(s->locked, 0);
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 3; x++) EXPECT_EQ(At(s, x, y), dd_MakeColor(255 - 100 * x, 200 * y, 80 * x)) << x << "," << y;
  }
  unsigned before = err_MessageCount();
  EXPECT_EQ(gfx_LoadBmpSurface("/nonexistent/none.bmp"), nullptr);
  EXPECT_EQ(gfx_LoadBmpSurface(nullptr), nullptr);
  EXPECT_EQ(err_MessageCount(), before) << "a missing plan is no fault";
  EXPECT_EQ(gfx_LoadBmpSurface(WriteBmp("plan8.bmp", 3, 2, 8, bgr).c_str()), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "gfx_LoadBmpSurface()"), nullptr);
  EXPECT_EQ(gfx_LoadBmpSurface(WriteBmp("plancut.bmp", 3, 2, 24, bgr, 4).c_str()), nullptr);
  EXPECT_EQ(err_MessageCount(), before + 3) << err_LastMessage();
}

TEST_F(DdSurface, RgbBuffersConvertBothWays) {
  const uint8_t rgb[2 * 3 * 3] = {255, 255, 255, 200, 100, 50, 0, 0, 0, 8, 4, 8, 255, 0, 0, 0, 0, 255};
  gfx_Surface* s = Make(3, 2, 16, 0);
  ASSERT_NE(s, nullptr);
  gfx_RGB24ToSurface(0, 0, 3, 2, rgb, 0, 0, s);
  EXPECT_EQ(At(s, 0, 0), 0xFFFF);
  EXPECT_EQ(At(s, 1, 0), 0xCB26);
  EXPECT_EQ(At(s, 1, 1), 0xF800);
  EXPECT_EQ(At(s, 2, 1), 0x001F);
  // Back through the screen's pitch.
  ASSERT_TRUE(dd_LockScreen());
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) ((uint16_t*)dd_Screen)[(size_t)y * dd_PitchPixels + x] = At(s, x, y);
  uint8_t back[18];
  gfx_SurfaceToRGB24(0, 0, 3, 2, (const uint16_t*)dd_Screen, 0, 0, back);
  dd_UnlockScreen();
  EXPECT_EQ(back[3], 200);
  EXPECT_EQ(back[4], 100);
  EXPECT_EQ(back[5], 48);
  EXPECT_EQ(back[12], 248);
  EXPECT_EQ(back[17], 248);
}
