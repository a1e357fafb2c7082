// Surfaces and shapes without drawing: the run-length decoders, atlas sizes,
// clipped copies, locks and BMP loading.
#include "d2_test_util.h"

namespace {

// These tests build records, images and BMP files in memory and check the results pixel by pixel.
// Most of them follow one path: a record or surface is made by a helper, the surface is locked and
// filled with a marker byte, a decoder or copy runs, and Px32 or Px16 reads the outcome back. The
// marker tells a pixel that was written from one left alone. Reading needs a locked surface,
// because pixels is null after an unlock. Runs are the input for the hand-made run-length records;
// the last tests need a device and load files or create textures.
struct Run {
  int skip_px, n;
  std::vector<uint8_t> rgb;   // 3 x n bytes
};
// A run-length record made by hand: rows of runs.
std::vector<uint8_t> RleRecord(int w, const std::vector<std::vector<Run>>& rows) {
  // The header is 50 bytes, zero except for the width at byte 6 and the height at byte 10. Both
  // are stored here as single bytes, so a test record must stay below 256 in each direction.
  std::vector<uint8_t> r(50, 0);
  auto put32 = [&](int32_t v) { r.insert(r.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
  r[6] = (uint8_t)w;
  r[10] = (uint8_t)rows.size();
  for (auto& row : rows) {
    // Each row begins with its number of runs. A run is then two 32-bit values followed by its
    // colour bytes.
    put32((int32_t)row.size());
    for (auto& run : row) {
      // The skip is stored in bytes and the count in pixels: skipping 2 pixels writes 6, while a
      // run of 3 writes 3. Nothing compares n with the size of rgb, which lets a test write a
      // count of -1 with no colours.
      put32(run.skip_px * 3);
      put32(run.n);
      r.insert(r.end(), run.rgb.begin(), run.rgb.end());
    }
  }
  return r;
}

std::vector<uint8_t> Grey(int n, uint8_t v) { return std::vector<uint8_t>(3 * n, v); }

// Makes an image surface that the caller must lock before touching its pixels and must kill
// afterwards. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
// value, so a failed creation is reported and null is still returned.
gfx_Surface* Image(int w, int h, int bpp, uint32_t fmt = 0) {
  gfx_Surface t = {};
  t.width = w;
  t.height = h;
  t.bpp = (uint8_t)bpp;
  t.format = fmt;
  gfx_Surface* s = gfx_CreateSurface(&t, GFX_IMAGE);
  EXPECT_NE(s, nullptr);
  return s;
}

// Reads one pixel as 0xAARRGGBB. The row offset uses the pitch, which is in bytes, and memcpy
// avoids an unaligned or wrongly typed read. The surface must be locked.
uint32_t Px32(gfx_Surface* s, int x, int y) {
  uint32_t v;
  memcpy(&v, s->pixels + y * s->pitch + x * 4, 4);
  return v;
}
uint16_t Px16(gfx_Surface* s, int x, int y) {
  uint16_t v;
  memcpy(&v, s->pixels + y * s->pitch + x * 2, 2);
  return v;
}

using ShapeTest = MemFixture;

// The expected colours fit a gain of a quarter, held between 16 and 255: 100 gives 125, 10 would
// give 12 but is raised to 16, and 255 stays 255.
TEST_F(ShapeTest, RunLengthDecoderGivesEdgeAlphaAndBrightenedColours) {
  // Row 0: a 1-pixel run, skip 2, a 3-pixel run. Row 1: a 4-pixel run.
  // Row 2: colours 10, 100, 204, 255 on red, green, blue.
  std::vector<uint8_t> rec = RleRecord(
      6, {{{0, 1, Grey(1, 100)}, {2, 3, Grey(3, 100)}},
          {{1, 4, Grey(4, 100)}},
          {{0, 4, {10, 100, 204, 100, 204, 10, 204, 10, 100, 255, 16, 13}}}});
  gfx_Surface* s = Image(6, 3, 32);
  ASSERT_EQ(gfx_LockSurface(s), 1);
  // With 0x77 in every byte, a pixel the decoder never reaches still shows alpha 0x77, as (5, 1)
  // does after the run that ends at x = 4.
  memset(s->pixels, 0x77, 6 * 3 * 4);
  ASSERT_EQ(shp_DecodeRleShape(0, 0, rec.data(), rec.size(), s), 1);
  // Alpha is 192 where a row's first run begins and where its last run ends, and 255 between.
  // Pixel 3 of row 0 starts the second run yet is expected at 255, so a start after a gap is not
  // softened. Skipped pixels get alpha 0.
  struct { int x, y, alpha; } alpha[] = {{0, 0, 192}, {1, 0, 0}, {2, 0, 0}, {3, 0, 255}, {4, 0, 255},
                                         {5, 0, 192}, {0, 1, 0}, {1, 1, 192}, {2, 1, 255}, {3, 1, 255},
                                         {4, 1, 192}, {5, 1, 0x77}};
  for (auto& a : alpha) EXPECT_EQ((int)(Px32(s, a.x, a.y) >> 24), a.alpha) << a.x << "," << a.y;
  // A skipped pixel keeps its colour bytes.
  EXPECT_EQ(Px32(s, 1, 0) & 0xFFFFFF, 0x777777u);
  // 100 becomes 125 in every channel of a grey run.
  EXPECT_EQ(Px32(s, 3, 0) & 0xFFFFFF, 0x7D7D7Du);
  // 10 -> 16, 100 -> 125, 204 -> 255, 255 -> 255, 16 -> 20, 13 -> 16; red, green, blue in place.
  EXPECT_EQ(Px32(s, 0, 2) & 0xFFFFFF, 0x107DFFu);
  // The same three values rotate through the channels, so a decoder that swapped red and blue
  // would fail: 100, 204, 10 must become 7D, FF, 10.
  EXPECT_EQ(Px32(s, 1, 2) & 0xFFFFFF, 0x7DFF10u);
  EXPECT_EQ(Px32(s, 2, 2) & 0xFFFFFF, 0xFF107Du);
  EXPECT_EQ(Px32(s, 3, 2) & 0xFFFFFF, 0xFF1410u);
  gfx_KillSurface(s);
}

// Each channel keeps its upper five bits under a set alpha bit: 255 >> 3 is 31, and 8, 16, 24
// become 1, 2, 3. Unlike the 32-bit decoder, this one clears a skipped pixel completely.
TEST_F(ShapeTest, SixteenBitDecoderPacksStoredColours) {
  std::vector<uint8_t> rec = RleRecord(4, {{{1, 2, {255, 0, 0, 8, 16, 24}}}});
  gfx_Surface* s = Image(4, 1, 16, D8FMT_A1R5G5B5);
  ASSERT_EQ(gfx_LockSurface(s), 1);
  memset(s->pixels, 0xAB, 8);
  ASSERT_EQ(shp_DecodeShape16(0, 0, rec.data(), rec.size(), s), 1);
  EXPECT_EQ(Px16(s, 0, 0), 0);                                   // skipped: 0
  EXPECT_EQ(Px16(s, 1, 0), 0x8000 | 31 << 10);                   // no brightening
  EXPECT_EQ(Px16(s, 2, 0), 0x8000 | 1 << 10 | 2 << 5 | 3);
  EXPECT_EQ(Px16(s, 3, 0), 0xABAB);                               // past the last run: untouched
  gfx_KillSurface(s);
}

// Both decoders return 1 for a raw record, but they treat it differently. The 32-bit one writes
// nothing, and the 16-bit one writes only the pixels that have red or green in them.
TEST_F(ShapeTest, RawShapesDecode) {
  gfxw_Image img = gfxw_MakeImage(3, 1);
  img.px = {0xFF000005u, 0xFF400000u, 0xFF004000u};   // blue only, red, green
  std::vector<uint8_t> rec = gfxw_ShapeRecord(img, 0);
  gfx_Surface* s32 = Image(3, 1, 32);
  ASSERT_EQ(gfx_LockSurface(s32), 1);
  memset(s32->pixels, 0x11, 12);
  // The 32-bit decoder leaves a raw shape's cell alone.
  EXPECT_EQ(shp_DecodeRleShape(0, 0, rec.data(), rec.size(), s32), 1);
  for (int x = 0; x < 3; x++) EXPECT_EQ(Px32(s32, x, 0), 0x11111111u);
  gfx_Surface* s16 = Image(3, 1, 16, D8FMT_A1R5G5B5);
  ASSERT_EQ(gfx_LockSurface(s16), 1);
  memset(s16->pixels, 0x22, 6);
  EXPECT_EQ(shp_DecodeShape16(0, 0, rec.data(), rec.size(), s16), 1);
  EXPECT_EQ(Px16(s16, 0, 0), 0x2222);   // neither red nor green: not written
  // 0x40 is 64, and 64 >> 3 is 8, placed in the red field here and in the green field for the next
  // pixel.
  EXPECT_EQ(Px16(s16, 1, 0), 0x8000 | 8 << 10);
  EXPECT_EQ(Px16(s16, 2, 0), 0x8000 | 8 << 5);
  gfx_KillSurface(s32);
  gfx_KillSurface(s16);
}

// Each bad record goes through both decoders, which must return 0, leave a matching message and
// not change a single byte of the surface.
TEST_F(ShapeTest, BrokenRecordsAreRejectedAndWriteNothing) {
  // This record is 71 bytes long: 50 of header, 4 for the run count, 8 for the run's two values
  // and 9 of colour. Cutting 2 bytes leaves the last pixel incomplete, and cutting at 56 ends
  // inside the skip value.
  std::vector<uint8_t> good = RleRecord(4, {{{1, 3, Grey(3, 50)}}});
  struct Case {
    const char* what;
    std::vector<uint8_t> rec;
    // 0 stands for the full length of the record; any other value is the shortened length passed
    // to the decoder.
    size_t avail;
    const char* message;
  } cases[] = {
      {"run past the width", RleRecord(4, {{{2, 3, Grey(3, 50)}}}), 0, "runs past its shape"},
      {"skip past the width", RleRecord(4, {{{5, 0, {}}}}), 0, "runs past its shape"},
      {"negative pixel count", RleRecord(4, {{{0, -1, {}}}}), 0, "runs past its shape"},
      {"pixels cut short", good, good.size() - 2, "runs past its bank"},
      {"run header cut short", good, 50 + 6, "runs past its bank"},
      {"record header cut short", good, 40, "runs past its bank"},
  };
  for (auto& c : cases) {
    for (int bits : {32, 16}) {
      gfx_Surface* s = bits == 32 ? Image(4, 1, 32) : Image(4, 1, 16, D8FMT_A1R5G5B5);
      ASSERT_EQ(gfx_LockSurface(s), 1);
      memset(s->pixels, 0x33, (size_t)4 * bits / 8);
      // Clearing the message first keeps one from an earlier case from satisfying the search
      // below.
      err_Message("");
      size_t avail = c.avail ? c.avail : c.rec.size();
      int r = bits == 32 ? shp_DecodeRleShape(0, 0, c.rec.data(), avail, s)
                         : shp_DecodeShape16(0, 0, c.rec.data(), avail, s);
      EXPECT_EQ(r, 0) << c.what;
      EXPECT_NE(strstr(err_LastMessage(), c.message), nullptr) << c.what << ": " << err_LastMessage();
      // In the case with pixels cut short, the first two pixels of the run are complete, and even
      // they must not appear. A decoder therefore has to check a run before it writes any of it.
      for (int i = 0; i < 4 * bits / 8; i++) EXPECT_EQ(s->pixels[i], 0x33) << c.what;
      gfx_KillSurface(s);
    }
  }
}

TEST_F(ShapeTest, DecodingNearTheEdgesWritesOnlyInsideTheSurface) {
  // The image surface is exactly its pixels: a write outside is caught by the
  // address checker.
  std::vector<uint8_t> rec = RleRecord(4, {{{0, 4, Grey(4, 100)}}, {{0, 4, Grey(4, 100)}}});
  // The record is 4 x 2 and the surface 3 x 2, so it sticks out at every position tried. Lying
  // wholly outside, as at (-4, 0) or (3, 2), still counts as success and returns 1.
  for (int bits : {32, 16}) {
    gfx_Surface* s = bits == 32 ? Image(3, 2, 32) : Image(3, 2, 16, D8FMT_A1R5G5B5);
    ASSERT_EQ(gfx_LockSurface(s), 1);
    for (auto [x, y] : {std::pair{-2, -1}, {1, 1}, {-4, 0}, {3, 2}, {-1, 1}}) {
      memset(s->pixels, 0, (size_t)6 * bits / 8);
      int r = bits == 32 ? shp_DecodeRleShape(x, y, rec.data(), rec.size(), s)
                         : shp_DecodeShape16(x, y, rec.data(), rec.size(), s);
      EXPECT_EQ(r, 1);
      // The pixel at (x + 1, y) is the run's second pixel where it is inside.
      if (x + 1 >= 0 && x + 1 < 3 && y >= 0 && y < 2) {
        // Only (1, 1) and (-1, 1) reach this check, at x = 2 and x = 0. The second pixel is inside
        // the run, so its alpha is 255; in 16 bits 100 >> 3 gives 12, without brightening.
        if (bits == 32) EXPECT_EQ(Px32(s, x + 1, y), 0xFF7D7D7Du);
        else EXPECT_EQ(Px16(s, x + 1, y), 0x8000 | 12 << 10 | 12 << 5 | 12);
      }
    }
    gfx_KillSurface(s);
  }
}

TEST_F(ShapeTest, AtlasSizes) {
  // The limit is set here so that the capped case, 3000 cut to 2048, does not depend on a device.
  gfx_MaxTextureSide = 2048;
  struct Case {
    // The first two cases differ only in extra: with 1 the shapes may be split over 256 and 512,
    // with 0 they go into a single 512.
    int n, w, h, extra;
    std::vector<int> sides;
  } cases[] = {
      {40, 60, 40, 1, {256, 512}},   // halved first atlas, the rest on a second computation
      {40, 60, 40, 0, {512}},
      {1, 30, 20, 1, {32}},          // 30 / 32 is not below 0.9: no halving
      {100, 16, 16, 1, {128, 128}},
      {256, 16, 18, 1, {256, 128}},
      {1, 1, 1, 1, {2}},             // at least 2
      {4, 3000, 3000, 0, {2048, 2048, 2048, 2048}},   // capped at the largest side
      {0, 16, 16, 1, {}},
      {4, 0, 16, 1, {}},
  };
  for (auto& c : cases) {
    // The array has room for 16 sides, and the return value says how many were filled. With no
    // shapes or a zero width it is 0 and the list is empty.
    int sides[16];
    int n = shp_ComputeAtlasSizes(c.n, c.w, c.h, c.extra, sides, 16);
    EXPECT_EQ(std::vector<int>(sides, sides + n), c.sides) << c.n << " of " << c.w << "x" << c.h;
  }
}

TEST_F(ShapeTest, BlitsAreClippedAgainstBothSurfaces) {
  gfx_Surface* src = Image(20, 20, 32);
  gfx_Surface* dst = Image(20, 20, 32);
  ASSERT_EQ(gfx_LockSurface(src), 1);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      // Every source pixel holds its own coordinates, so a copied pixel tells where it came from.
      // The alpha byte keeps even (0, 0) from being zero, which the count below relies on.
      uint32_t v = 0xFF000000u | y << 8 | x;
      memcpy(src->pixels + y * src->pitch + x * 4, &v, 4);
    }
  gfx_UnlockSurface(src);
  struct Case {
    const char* what;
    int sx, sy, w, h, dx, dy;
    // Clip rectangles are listed as left, top, right, bottom. gfx_SetClipRect takes a width and
    // height instead, hence the subtractions in the loop.
    int dclip[4], sclip[4];
    int result;
    // In the first case the destination moves from -8 to its clip edge at 2, so the source moves
    // by the same 10 and 5 of the 15 columns remain. In the second the source loses 5 of its 8
    // rows, but the destination stays at (3, 3) and is not moved down.
    int first_x, first_y;   // destination of the first copied pixel
    int from_x, from_y;     // its source
    int copied_w, copied_h;
  } cases[] = {
      {"destination 10 left of its clip", 0, 0, 15, 4, -8, 0, {2, 0, 20, 20}, {0, 0, 20, 20}, 1, 2, 0, 10, 0, 5, 4},
      {"source 5 above its clip top", 0, 0, 4, 8, 3, 3, {0, 0, 20, 20}, {0, 5, 20, 20}, 1, 3, 3, 0, 5, 4, 3},
      {"cut at the right and bottom", 0, 0, 10, 10, 15, 16, {0, 0, 20, 20}, {0, 0, 20, 20}, 1, 15, 16, 0, 0, 5, 4},
      {"nothing left", 0, 0, 5, 5, 30, 0, {0, 0, 20, 20}, {0, 0, 20, 20}, 0, 0, 0, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    gfx_SetClipRect(c.dclip[0], c.dclip[1], c.dclip[2] - c.dclip[0], c.dclip[3] - c.dclip[1], dst);
    gfx_SetClipRect(c.sclip[0], c.sclip[1], c.sclip[2] - c.sclip[0], c.sclip[3] - c.sclip[1], src);
    gfx_ClearSurface(dst);
    EXPECT_EQ(gfx_BlitSurface(c.sx, c.sy, c.w, c.h, src, c.dx, c.dy, dst), c.result) << c.what;
    // Both surfaces went in unlocked and must come out unlocked, whether or not anything was
    // copied.
    EXPECT_EQ(dst->locked, 0);
    EXPECT_EQ(src->locked, 0);
    gfx_LockSurface(dst);
    int count = 0;
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 20; x++) count += Px32(dst, x, y) != 0;
    // Counting every non-zero pixel also notices pixels copied outside the expected rectangle,
    // which the single comparison below would miss.
    EXPECT_EQ(count, c.copied_w * c.copied_h) << c.what;
    if (c.result) {
      EXPECT_EQ(Px32(dst, c.first_x, c.first_y), 0xFF000000u | c.from_y << 8 | c.from_x) << c.what;
    }
    gfx_UnlockSurface(dst);
  }
  gfx_KillSurface(src);
  gfx_KillSurface(dst);
}

TEST_F(ShapeTest, KeyedCopyLeavesColourZeroOfTheSourceOut) {
  gfx_Surface* src = Image(4, 1, 32);
  gfx_Surface* dst = Image(4, 1, 32);
  gfx_Surface* dst16 = Image(4, 1, 16);
  ASSERT_EQ(gfx_LockSurface(src), 1);
  ASSERT_EQ(gfx_LockSurface(dst), 1);
  // The last value has alpha 0 but is not zero as a whole, and it must be copied: the key is the
  // full 32-bit value, not the alpha.
  const uint32_t from[4] = {0, 0xFF112233u, 0, 0x00000001u};
  for (int x = 0; x < 4; x++) {
    memcpy(src->pixels + x * 4, &from[x], 4);
    uint32_t under = 0xFFAAAAAAu;
    memcpy(dst->pixels + x * 4, &under, 4);
  }
  EXPECT_EQ(gfx_BlitSurfaceEx(0, 0, 4, 1, src, 0, 0, dst, GFX_BLT_KEYED), 1);
  EXPECT_EQ(Px32(dst, 0, 0), 0xFFAAAAAAu);
  EXPECT_EQ(Px32(dst, 1, 0), 0xFF112233u);
  EXPECT_EQ(Px32(dst, 2, 0), 0xFFAAAAAAu);
  EXPECT_EQ(Px32(dst, 3, 0), 0x00000001u);
  // Colour 0 means nothing across pixel formats: refused.
  EXPECT_EQ(gfx_BlitSurfaceEx(0, 0, 4, 1, src, 0, 0, dst16, GFX_BLT_KEYED), 0);
  gfx_KillSurface(src);
  gfx_KillSurface(dst);
  gfx_KillSurface(dst16);
}

// Two locks are undone by a single unlock, which also sets pixels to null; a second unlock returns
// 0. Code that locks inside another lock must not unlock and then go on using pixels.
TEST_F(ShapeTest, LocksAreNotCounted) {
  gfx_Surface* s = Image(4, 4, 32);
  EXPECT_EQ(gfx_LockSurface(s), 1);
  EXPECT_EQ(gfx_LockSurface(s), 1);
  EXPECT_EQ(gfx_UnlockSurface(s), 1);
  EXPECT_EQ(s->locked, 0);
  EXPECT_EQ(s->pixels, nullptr);
  EXPECT_EQ(gfx_UnlockSurface(s), 0);
  // Plotting honours the clip rectangle; clearing restores the lock state.
  gfx_SetClipRect(1, 1, 2, 2, s);
  gfx_LockSurface(s);
  EXPECT_EQ(gfx_PlotPixel(0, 0, 1, 2, 3, s), 0);
  EXPECT_EQ(gfx_PlotPixel(1, 1, 10, 20, 30, s), 1);
  uint8_t rgb[3];
  EXPECT_EQ(gfx_GetPixelRGB(1, 1, s, rgb), 1);
  EXPECT_EQ(rgb[0], 10);
  EXPECT_EQ(rgb[2], 30);
  gfx_UnlockSurface(s);
  EXPECT_EQ(gfx_ClearSurface(s), 1);
  EXPECT_EQ(s->locked, 0);
  EXPECT_EQ(gfx_KillSurface(nullptr), 0);
  EXPECT_EQ(gfx_LockSurface(nullptr), 0);
  gfx_KillSurface(s);
}

// Writes a 14-byte file header and a 40-byte info header, followed by the rows exactly as given.
// The caller supplies the padding and the blue, green, red order. A negative h marks the rows as
// stored from the top down.
std::string Bmp(int w, int h, int bits, int comp, const std::vector<uint8_t>& rows) {
  std::string f(54, '\0');
  auto p32 = [&](int at, int32_t v) { memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  p32(10, 54);
  p32(14, 40);
  p32(18, w);
  p32(22, h);
  f[26] = 1;
  f[28] = (char)bits;
  p32(30, comp);
  f.append(rows.begin(), rows.end());
  // The file size goes in last because it depends on the rows just appended.
  p32(2, (int32_t)f.size());
  return f;
}

using SurfaceDeviceTest = DeviceFixture;

TEST_F(SurfaceDeviceTest, BmpLoading) {
  // 2 x 2, bottom-up: bottom row blue, black; top row red, white; rows padded to 8.
  std::vector<uint8_t> rows = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  WriteFile(dir / "ok.bmp", Bmp(2, 2, 24, 0, rows));
  WriteFile(dir / "top_down.bmp", Bmp(2, -2, 24, 0, rows));
  // Of the files the loader must refuse, this one has 8 bits per pixel, the next declares
  // compression 1, and the third holds 3 of the 16 bytes its size calls for.
  WriteFile(dir / "eight.bmp", Bmp(2, 2, 8, 0, rows));
  WriteFile(dir / "rle.bmp", Bmp(2, 2, 24, 1, rows));
  WriteFile(dir / "short.bmp", Bmp(2, 2, 24, 0, {1, 2, 3}));
  gfx_Surface* s = gfx_LoadBmpSurface((dir / "ok.bmp").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bpp, 32);
  ASSERT_EQ(gfx_LockSurface(s), 1);
  EXPECT_EQ(Px32(s, 0, 0), 0xFFFF0000u);   // red, top left
  EXPECT_EQ(Px32(s, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px32(s, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(Px32(s, 1, 1), 0x00000000u);   // black is transparent
  gfx_KillSurface(s);
  s = gfx_LoadBmpSurface((dir / "top_down.bmp").c_str());
  ASSERT_NE(s, nullptr);
  gfx_LockSurface(s);
  // The same bytes are now read from the top, so the blue pixel that was at the bottom left
  // appears at the top left.
  EXPECT_EQ(Px32(s, 0, 0), 0xFF0000FFu);
  gfx_KillSurface(s);
  for (const char* bad : {"eight.bmp", "rle.bmp", "short.bmp", "missing.bmp"})
    EXPECT_EQ(gfx_LoadBmpSurface((dir / bad).c_str()), nullptr) << bad;
}

// Only the texture's own size is rounded; the clip rectangle stays at the requested 100 x 60. A
// render target becomes square even with both restrictions off, and it cannot be locked.
TEST_F(SurfaceDeviceTest, TexturesAreRoundedAsTheDeviceNeeds) {
  struct Case {
    int pow2, square;
    uint32_t flags;
    int tw, th;
  } cases[] = {{0, 0, 0, 100, 60}, {1, 0, 0, 128, 64}, {1, 1, 0, 128, 128}, {0, 0, GFX_RENDER_TARGET, 100, 100}};
  for (auto& c : cases) {
    gfx_Pow2Only = c.pow2;
    gfx_SquareOnly = c.square;
    gfx_Surface t = {};
    t.width = 100;
    t.height = 60;
    t.bpp = 16;
    gfx_Surface* s = gfx_CreateSurface(&t, c.flags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tex_width, c.tw);
    EXPECT_EQ(s->tex_height, c.th);
    EXPECT_EQ(s->clip_right, 100);
    EXPECT_EQ(s->clip_bottom, 60);
    EXPECT_EQ(s->format, (uint32_t)D8FMT_R5G6B5);
    // Two bytes per pixel of the rounded size plus 92: a 128 x 64 texture counts as 16384 + 92 =
    // 16476.
    EXPECT_EQ(s->memory_size, c.tw * c.th * 2 + 92);
    EXPECT_EQ(s->lockable, c.flags ? 0 : 1);
    gfx_KillSurface(s);
  }
  // Both settings are global, so they are put back for the tests that follow.
  gfx_Pow2Only = gfx_SquareOnly = 0;
}

}  // namespace
