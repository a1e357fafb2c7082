/*
 * Checks the BMP reader and the colour quantizer against pictures built in memory, whose decoded
 * bytes are known beforehand. The file cases write their pictures into the fixture's scratch tree,
 * mount it and read them back by name through bmp_GetInfo and bmp_LoadBMP. RlePicture supplies
 * run-length files with a hand-written stream, for valid and broken streams alike. The quantizer
 * cases use neither files nor the fixture, and so call m_Open themselves if needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "bmp.h"
#include "d3_asset_fixture.h"

namespace {

using Bmp = D3Assets;

TEST_F(Bmp, RowOrderFollowsTheSignOfTheHeight) {
  // 4 x 3 picture, row y has red = 10 y + x.
  std::vector<uint8_t> px(4 * 3 * 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) px[(y * 4 + x) * 3] = (uint8_t)(10 * y + x);
  Write("up.bmp", asw_BMP24(4, 3, px, false));
  Write("down.bmp", asw_BMP24(4, 3, px, true));
  Mount();
  for (const char* f : {"up.bmp", "down.bmp"}) {
    int w, h, bits;
    ASSERT_TRUE(bmp_GetInfo(f, &w, &h, &bits)) << f;
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bits, 24);
    std::vector<uint8_t> out(4 * 3 * 3);
    ASSERT_TRUE(bmp_LoadBMP(f, out.data(), nullptr, BMP_PIXELS | BMP_RGB)) << f;
    EXPECT_EQ(out, px) << f << ": rows are delivered top-down either way";
  }
  // The stored file of the bottom-up picture begins with the last row.
  std::vector<uint8_t> raw = Read("up.bmp");
  // The pixels start after the 14-byte file header and the 40-byte info header, at 54. Each is
  // stored blue, green, red, so + 2 is the red byte: 10 * 2 + 0 = 20.
  EXPECT_EQ(raw[54 + 2], 20) << "first stored pixel is row 2, column 0 (BGR order)";
}

TEST_F(Bmp, RowsArePaddedToWholeWords) {
  // Width 3 at 24 bits: rows of 9 bytes stored in 12.
  std::vector<uint8_t> px(3 * 2 * 3);
  // The 18 bytes run from 0 to 119 without a repeat, so a reader that took the 3 padding bytes for
  // pixels would shift row 1 and fail the comparison.
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 7);
  Write("odd.bmp", asw_BMP24(3, 2, px, true));
  Mount();
  std::vector<uint8_t> out(px.size());
  ASSERT_TRUE(bmp_LoadBMP("odd.bmp", out.data(), nullptr, BMP_PIXELS | BMP_RGB));
  EXPECT_EQ(out, px);
}

// 8-bit run-length picture, 8 x 4, top-down, hand-made stream.
asw_Bytes RlePicture(const std::vector<uint8_t>& stream, int w = 8, int h = 4) {
  std::vector<uint8_t> idx((size_t)w * h, 0), pal = {0, 0, 0, 255, 0, 0, 0, 255, 0};
  asw_Bytes b = asw_BMP8(w, h, idx, pal, true, true);
  // Keeps the 54 header bytes and the three 4-byte palette entries and drops the pixels the writer
  // encoded, so the caller's stream takes their place.
  b.resize(54 + 4 * 3);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

TEST_F(Bmp, RunLengthDeltaSkipsColumnsAndRows) {
  // Two pixels of 1, a move of 3 columns and 1 row, three pixels of 2 (a
  // literal run), end of picture.
  Write("rle.bmp", RlePicture({2, 1, 0, 2, 3, 1, 0, 3, 2, 2, 2, 0, 0, 1}));
  Mount();
  // 99 is no index of this picture, so it shows whether the loader sets the skipped pixels to 0.
  std::vector<uint8_t> out(8 * 4, 99);
  ASSERT_TRUE(bmp_LoadBMP("rle.bmp", out.data(), nullptr, BMP_PIXELS));
  std::vector<uint8_t> want(8 * 4, 0);
  want[0] = want[1] = 1;
  // The run ends at column 2, and the move of 3 columns and 1 row leads to column 5 of row 1. The
  // 0 after the three literal bytes pads them to an even length and is no pixel.
  want[8 + 5] = want[8 + 6] = want[8 + 7] = 2;
  EXPECT_EQ(out, want);
  // Expanded through the palette.
  std::vector<uint8_t> rgb(8 * 4 * 3);
  ASSERT_TRUE(bmp_LoadBMP("rle.bmp", rgb.data(), nullptr, BMP_PIXELS | BMP_RGB));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[3 * 13 + 1], 255);
}

TEST_F(Bmp, WidePixelsAndPaletteOutput) {
  std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  Write("p.bmp", asw_BMP24(2, 2, px, true));
  std::vector<uint8_t> idx = {0, 1, 1, 0}, pal = {1, 2, 3, 4, 5, 6};
  Write("i.bmp", asw_BMP8(2, 2, idx, pal));
  Mount();
  std::vector<uint8_t> out(16);
  ASSERT_TRUE(bmp_LoadBMP("p.bmp", out.data(), nullptr, BMP_PIXELS | BMP_RGBX));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
  ASSERT_TRUE(bmp_LoadBMP("p.bmp", out.data(), nullptr, BMP_PIXELS | BMP_RGBX | BMP_BGRX));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{30, 20, 10, 0, 60, 50, 40, 0}));
  // The loader fills this with red, green, blue triples, unlike bmp_Quantize, whose palette holds
  // 256 reds, then 256 greens, then 256 blues.
  uint8_t palette[768] = {};
  std::vector<uint8_t> ind(4);
  ASSERT_TRUE(bmp_LoadBMP("i.bmp", ind.data(), palette, BMP_PIXELS | BMP_PALETTE));
  EXPECT_EQ(ind, idx);
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 6), pal);
}

TEST(BmpQuantize, TenColoursInTenCellsKeepTheirCellCentres) {
  // Ten colours, each in a 5-bit cell of its own, repeated over 20 x 10 pixels.
  const uint8_t cols[10][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                               {9, 130, 200}, {77, 77, 77},  {200, 40, 90}, {120, 250, 3},  {33, 66, 99}};
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 200; i++) rgb.insert(rgb.end(), cols[i % 10], cols[i % 10] + 3);
  if (!m_IsOpen()) m_Open(48000);
  std::vector<uint8_t> out(200);
  uint8_t pal[768];
  ASSERT_TRUE(bmp_Quantize(rgb.data(), out.data(), 20, 10, 256, 0, pal));
  std::set<std::vector<int>> want, got;
  // Integer division drops the low three bits and + 4 moves to the middle of the cell: 9 gives 12,
  // 130 gives 132, 255 gives 252.
  for (auto& c : cols) want.insert({c[0] / 8 * 8 + 4, c[1] / 8 * 8 + 4, c[2] / 8 * 8 + 4});
  std::set<int> used(out.begin(), out.end());
  EXPECT_EQ(used.size(), 10u);
  for (int i : used) got.insert({pal[i], pal[256 + i], pal[512 + i]});
  EXPECT_EQ(got, want);
  // Each pixel maps to its own cell's centre.
  for (int i = 0; i < 200; i++) {
    const uint8_t* c = cols[i % 10];
    EXPECT_EQ(pal[out[i]], c[0] / 8 * 8 + 4);
    EXPECT_EQ(pal[512 + out[i]], c[2] / 8 * 8 + 4);
  }
}

TEST(BmpQuantize, ManyColoursReduceToTheLimitAndDitherStaysClose) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) rgb.insert(rgb.end(), {(uint8_t)(x * 4), (uint8_t)(y * 4), (uint8_t)((x + y) * 2)});
  if (!m_IsOpen()) m_Open(48000);
  std::vector<uint8_t> out(64 * 64);
  uint8_t pal[768];
  for (int dither : {0, 1}) {
    ASSERT_TRUE(bmp_Quantize(rgb.data(), out.data(), 64, 64, 16, dither, pal));
    std::set<int> used(out.begin(), out.end());
    EXPECT_LE(used.size(), 16u);
    // The mean colour of the picture is kept within a few steps.
    double mean_in = 0, mean_out = 0;
    // pal[out[i]] reads the red plane, so only red is compared; its input mean is 126, the average
    // of 0 to 252 in steps of 4.
    for (int i = 0; i < 64 * 64; i++) mean_in += rgb[3 * i], mean_out += pal[out[i]];
    EXPECT_NEAR(mean_in / 4096, mean_out / 4096, 12.0) << "dither " << dither;
  }
}

TEST_F(Bmp, BrokenFilesAreRefused) {
  std::vector<uint8_t> px(4 * 4 * 3, 7);
  asw_Bytes good = asw_BMP24(4, 4, px);
  auto with = [&](size_t at, std::vector<uint8_t> v) {
    asw_Bytes b = good;
    std::copy(v.begin(), v.end(), b.begin() + at);
    return b;
  };
  // info_ok parts header faults, which bmp_GetInfo already refuses, from faults in the pixel data,
  // which show up in bmp_LoadBMP. The patched fields are little-endian: width at 18, height at 22,
  // planes at 26, bits at 28, compression at 30. The height 0x80000000 is the one negative 32-bit
  // value without a positive counterpart.
  struct Case {
    const char* name;
    asw_Bytes bytes;
    bool info_ok;
  } cases[] = {
      {"truncated_header.bmp", asw_Bytes(good.begin(), good.begin() + 40), false},
      {"truncated_pixels.bmp", asw_Bytes(good.begin(), good.end() - 10), true},
      {"planes2.bmp", with(26, {2, 0}), false},
      {"bits16.bmp", with(28, {16, 0}), false},
      {"rle24.bmp", with(30, {1, 0, 0, 0}), false},
      {"width0.bmp", with(18, {0, 0, 0, 0}), false},
      {"huge.bmp", with(22, {0, 0, 0, 0x40}), false},
      {"min_height.bmp", with(22, {0, 0, 0, 0x80}), false},
      {"not_bmp.bmp", with(0, {'X', 'Y'}), false},
      {"run_past_row.bmp", RlePicture({9, 1, 0, 1}), true},
      {"no_end_marker.bmp", RlePicture({2, 1, 0, 0}), true},
      {"literal_past_end.bmp", RlePicture({0, 8, 1, 2, 3}), true},
      {"delta_past_picture.bmp", RlePicture({0, 2, 0, 9, 0, 1}), true},
  };
  {
    asw_Bytes b = RlePicture({0, 1});
    // Offset 46 holds the number of palette colours; 257 is one more than 8-bit pixels can
    // address.
    memcpy(&b[46], "\x01\x01\0\0", 4);  // 257 colours
    Write("colours.bmp", b);
  }
  for (auto& c : cases) Write(c.name, c.bytes);
  Mount();
  std::vector<uint8_t> out(8 * 4 * 4);
  for (auto& c : cases) {
    int w, h, bits;
    EXPECT_EQ(bmp_GetInfo(c.name, &w, &h, &bits), c.info_ok) << c.name;
    EXPECT_FALSE(bmp_LoadBMP(c.name, out.data(), nullptr, BMP_PIXELS | BMP_RGB)) << c.name;
  }
  EXPECT_FALSE(bmp_LoadBMP("colours.bmp", out.data(), nullptr, BMP_PIXELS));
  EXPECT_FALSE(bmp_LoadBMP("missing.bmp", out.data(), nullptr, BMP_PIXELS));
}

}  // namespace
