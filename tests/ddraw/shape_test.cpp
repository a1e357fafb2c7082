// Run-length shapes: grabbing, banks and their checks, conversion, drawing
// modes, clipping, reduction and animation.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dd_test_util.h"
#include "dd_vesa.h"
#include "mem.h"
#include "shp.h"
#include "shp_bank.h"
#include "shp_dx6.h"
#include "err.h"
#include "tb.h"

namespace {

struct DdShape : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
    // The packing of a 5-6-5 display.
    rShift = 11; gShift = 5; bShift = 0;
    rLoss = 3; gLoss = 2; bLoss = 3;
    dd_RedMask = 0xF800; dd_GreenMask = 0x07E0; dd_BlueMask = 0x001F;
    dd_FormatCode = 565;
    shp_SetHighBitMask(0, 1);
    gfx_SetScreenRect(0, 0, 800, 600);
    shp_TransparentRGB[0] = shp_TransparentRGB[1] = shp_TransparentRGB[2] = 0;
  }
  void TearDown() override {
    shp_FreeLightTable();
    for (int i = 0; i < SHP_ANIM_SLOTS; i++) shp_CloseAnimation(i);
  }
  // A 16-bit memory surface.
  static gfx_Surface* Surface(int w, int h, uint16_t fill) {
    gfx_Surface t = {};
    t.width = w;
    t.height = h;
    t.bpp = 16;
    gfx_Surface* s = gfx_CreateSurface(&t, 0);
    for (int i = 0; i < w * h; i++) ((uint16_t*)s->pixels)[i] = fill;
    return s;
  }
  static uint16_t At(gfx_Surface* s, int x, int y) { return ((uint16_t*)s->pixels)[y * s->row_length + x]; }
  // A 24-bit picture from rows of 'K' (transparent black), 'A'..'Z' colours.
  static std::vector<uint8_t> Rgb(const std::vector<std::string>& rows) {
    std::vector<uint8_t> px;
    for (auto& r : rows)
      for (char c : r) {
        uint8_t v[3] = {0, 0, 0};
        if (c == 'R') { v[0] = 255; }
        else if (c == 'B') { v[2] = 255; }
        else if (c == 'W') { v[0] = v[1] = v[2] = 255; }
        else if (c == 'Z') { v[0] = 1; }   // visible, packs to black
        else if (c != '.') { v[0] = (uint8_t)(c * 3); v[1] = (uint8_t)(c * 5); v[2] = (uint8_t)(c * 7); }
        px.insert(px.end(), v, v + 3);
      }
    return px;
  }
  static uint32_t U32(const uint8_t* p) { uint32_t v; memcpy(&v, p, 4); return v; }
  static uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
};

}  // namespace

TEST_F(DdShape, GrabStoresRunsSkipsAndAnchors) {
  // Row 0 "clear, A, B, clear", row 1 wider; markers: red and blue.
  std::vector<uint8_t> px = Rgb({".AD..", "CDEFG", "R...B"});
  shp_Picture pic = {5, 3, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 5, 3, &pic, 0, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[12], SHP_FMT_RGB);
  EXPECT_EQ(s[6] | s[7] << 8, 5);    // width: last visible column + 1
  EXPECT_EQ(s[10] | s[11] << 8, 3);
  const uint8_t* row0 = s + U32(s + U32(s + 42));
  ASSERT_NE(row0, nullptr);
  EXPECT_EQ(U32(row0), 2u);          // two runs: the pixels, then the clear end
  EXPECT_EQ(U32(row0 + 4), 3u);      // skip one pixel of three bytes
  EXPECT_EQ(U32(row0 + 8), 2u);      // two pixels
  const uint8_t* end_run = row0 + 12 + 6;
  EXPECT_EQ(U32(end_run), 6u);       // the two clear pixels at the end
  EXPECT_EQ(U32(end_run + 4), 0u);   // a run of 0
  // Anchors from the markers, which became transparent in the picture.
  EXPECT_EQ(s[22] | s[23] << 8, 0);
  EXPECT_EQ(s[24] | s[25] << 8, 2);
  EXPECT_EQ(s[26] | s[27] << 8, 4);
  EXPECT_EQ(s[28] | s[29] << 8, 2);
  EXPECT_EQ(px[(2 * 5 + 0) * 3], 0);
  // Converted to the 16-bit display the same row skips one pixel of two
  // bytes, copies two, and ends in the clear pixels' skip with a run of 0.
  uint8_t* c = NewShape(s);
  ASSERT_NE(c, nullptr);
  const uint8_t* crow = c + U32(c + U32(c + 42));
  EXPECT_EQ(U32(crow), 2u);
  EXPECT_EQ(U32(crow + 4), 2u);
  EXPECT_EQ(U32(crow + 8), 2u);
  EXPECT_EQ(U32(crow + 12 + 4), 4u);
  EXPECT_EQ(U32(crow + 12 + 4 + 4), 0u);
  m_free(c);
  m_free(s);
  // No visible pixel: a 1 x 1 shape with one row of one run.
  std::vector<uint8_t> clear = Rgb({"...", "..."});
  shp_Picture pc = {3, 2, 24, clear.data(), nullptr};
  uint8_t* e = shp_GrabShape(0, 0, 3, 2, &pc, 0, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[6] | e[7] << 8, 1);
  EXPECT_EQ(e[10] | e[11] << 8, 1);
  EXPECT_EQ(U32(e + 38), 1u);
  m_free(e);
  // Areas outside the picture and unknown depths are refused.
  EXPECT_EQ(shp_GrabShape(1, 0, 5, 3, &pic, 0, 1), nullptr);
  shp_Picture p32 = {5, 3, 32, px.data(), nullptr};
  EXPECT_EQ(shp_GrabShape(0, 0, 5, 3, &p32, 0, 1), nullptr);
}

TEST_F(DdShape, ConversionKeepsBlackVisibleAndModesWorkOnPixels) {
  std::vector<uint8_t> px = Rgb({"ZR", "BW"});
  shp_Picture pic = {2, 2, 24, px.data(), nullptr};
  // Markers would eat red and blue: grab them as plain colours instead.
  uint8_t* s = shp_GrabShape(0, 0, 2, 2, &pic, 0, 1);
  ASSERT_NE(s, nullptr);
  // (1, 0, 0) packs to 0 on 5-6-5 and becomes the darkest grey.
  uint8_t* c = NewShape(s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[12], SHP_FMT_DISPLAY);
  gfx_Surface* t = Surface(4, 4, 0x001F);
  EXPECT_EQ(shp_ShowShape(0, 0, t, c), 1);
  EXPECT_EQ(At(t, 0, 0), 0x0020);
  m_free(c);
  m_free(s);
  // Darkening, the pre-halved blend and brightening.
  EXPECT_EQ(shp_HighBitMask, 0x7BEF);
  gfx_Surface* d = Surface(4, 1, 0xF800);
  shp_DarkenRect(0, 0, 4, 1, d);   // one row above the clip bottom is kept
  EXPECT_EQ(At(d, 0, 0), 0x7800);
  EXPECT_EQ(shp_LightTable[0], 0x3186);
  std::vector<uint8_t> red = Rgb({"WW"});
  for (size_t i = 0; i < red.size(); i += 3) { red[i] = 255; red[i + 1] = 0; red[i + 2] = 1; }
  shp_Picture rp = {2, 1, 24, red.data(), nullptr};
  uint8_t* rs = shp_GrabShape(0, 0, 2, 1, &rp, SHP_MODE_BLEND, 1);
  uint8_t* r16 = NewShape(rs);
  gfx_Surface* blue = Surface(2, 1, 0x001F);
  shp_ShowShape(0, 0, blue, r16);
  EXPECT_EQ(At(blue, 0, 0), 0x780F);
  // Brightening works on what lies under the shape: black becomes 0x3186
  // under each of its pixels, whatever their colour, and nothing beside it.
  r16[13] = 3;
  gfx_Surface* black = Surface(3, 1, 0);
  EXPECT_EQ(shp_ShowShape(0, 0, black, r16), 1);
  EXPECT_EQ(At(black, 0, 0), 0x3186);
  EXPECT_EQ(At(black, 1, 0), 0x3186);
  EXPECT_EQ(At(black, 2, 0), 0);
  gfx_KillSurface(black);
  m_free(rs);
  m_free(r16);
  gfx_KillSurface(t);
  gfx_KillSurface(d);
  gfx_KillSurface(blue);
}

TEST_F(DdShape, BanksTakeTwoHundredFiftyFiveShapesOfOneFormat) {
  std::vector<uint8_t> px = Rgb({"AB"});
  shp_Picture pic = {2, 1, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 2, 1, &pic, 0, 1);
  uint8_t* s16 = NewShape(s);
  uint8_t* bank = shp_CreateBank(SHP_BANK_HEADER + 256 * (size_t)U32(s));
  ASSERT_NE(bank, nullptr);
  for (int i = 0; i < 255; i++) ASSERT_EQ(shp_AddShapeToBank(s, bank), 1) << i;
  EXPECT_EQ(shp_AddShapeToBank(s, bank), 0);   // the 256th
  EXPECT_TRUE(shp_CheckBank(bank, SHP_BANK_HEADER + 255 * (size_t)U32(s), "test"));
  uint8_t* b16 = shp_CreateBank(SHP_BANK_HEADER + 4 * (size_t)U32(s16));
  EXPECT_EQ(shp_AddShapeToBank(s16, b16), 1);
  EXPECT_EQ(shp_AddShapeToBank(s, b16), 0);    // format 2 into a format-1 bank
  m_free(bank);
  m_free(b16);
  m_free(s);
  m_free(s16);
}

TEST_F(DdShape, BrokenBanksAreRefusedNamingThem) {
  std::vector<uint8_t> px = Rgb({".AB.", "CDEF"});
  shp_Picture pic = {4, 2, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 4, 2, &pic, 0, 1);
  size_t rec = U32(s);
  uint8_t* bank = shp_CreateBank(SHP_BANK_HEADER + 2 * rec);
  shp_AddShapeToBank(s, bank);
  shp_AddShapeToBank(s, bank);
  memcpy(bank + 10, "_GOOD", 6);
  size_t size = SHP_BANK_HEADER + 2 * rec;
  ASSERT_TRUE(shp_CheckBank(bank, size, "test"));
  const size_t r1 = SHP_BANK_HEADER + rec;   // the second record
  struct Breakage {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  } cases[] = {
      {"magic", 0, 'X', 1},
      {"version", 8, 2, 1},
      {"count above 255", 42, 256, 2},
      {"format", 52, 7, 1},
      {"data end past the bank", 48, (uint32_t)size + 1, 4},
      {"offset into the header", 69 + 4, 100, 4},
      {"offset past the data", 69 + 4, (uint32_t)size, 4},
      {"record size past the bank", r1, (uint32_t)rec + 1, 4},
      {"record of another format", r1 + 12, 1, 1},
      {"row without runs", r1 + 50, 0, 4},
      {"skip past the width", r1 + 54, 5 * 3, 4},
      {"skip of half a pixel", r1 + 54, 2, 4},
      {"run past the width", r1 + 58, 4, 4},
      {"run count past the rows", r1 + 50, 1000, 4},
      {"row table past the record", r1 + 42, (uint32_t)rec, 4},
      {"row table off its rows", r1 + U32(s + 42), 60, 4},
      {"frame table past the bank", 62, (uint32_t)size - 4, 4},
  };
  for (const Breakage& b : cases) {
    std::vector<uint8_t> copy(bank, bank + size);
    if (b.at == 62) copy[67] = 2;
    memcpy(&copy[b.at], &b.value, (size_t)b.bytes);
    err_Message("");
    EXPECT_FALSE(shp_CheckBank(copy.data(), copy.size(), "test")) << b.what;
    EXPECT_NE(strstr(err_LastMessage(), "_GOOD"), nullptr) << b.what;
  }
  EXPECT_FALSE(shp_CheckBank(bank, SHP_BANK_HEADER - 1, "short"));
  EXPECT_FALSE(shp_CheckBank(nullptr, 0, "none"));
  m_free(bank);
  m_free(s);
}

// One-byte shapes draw into the 16-bit screen through a table of display
// colours made from the palette of the bank they are drawn from: two banks
// of the same indices but other palettes draw other colours, index 0 stays
// transparent, and darkening halves what lies under the shape's pixels.
TEST_F(DdShape, OneByteBanksDrawThroughTheirOwnPalette) {
  uint8_t idx[3] = {1, 0, 2};
  uint8_t pal[256 * 3] = {};
  // Grey and brown in the picture (pure red and blue would be anchor markers).
  pal[3] = pal[4] = pal[5] = 90;
  pal[6] = 120, pal[7] = 60, pal[8] = 30;
  shp_Picture pic = {3, 1, 8, idx, pal};
  uint8_t* s = shp_GrabShape(0, 0, 3, 1, &pic, 0, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s[12], SHP_FMT_INDEX);
  const size_t cap = SHP_BANK_HEADER + 2 * (size_t)U32(s);
  uint8_t* banks[2] = {shp_CreateBank(cap), shp_CreateBank(cap)};
  const uint8_t colours[2][2][3] = {{{200, 100, 50}, {0, 255, 0}}, {{255, 255, 255}, {8, 4, 248}}};
  for (int b = 0; b < 2; b++) {
    ASSERT_EQ(shp_AddShapeToBank(s, banks[b]), 1);
    for (int k = 0; k < 2; k++) memcpy(banks[b] + 1093 + 4 * (k + 1), colours[b][k], 3);
    ASSERT_TRUE(shp_CheckBank(banks[b], U32(banks[b] + 48), "one-byte"));
  }
  gfx_Surface* t = Surface(4, 1, 0x1234);
  for (int b : {0, 1, 0}) {
    EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, banks[b], 0), 1);
    EXPECT_EQ(At(t, 0, 0), dd_MakeColor(colours[b][0][0], colours[b][0][1], colours[b][0][2])) << b;
    EXPECT_EQ(At(t, 1, 0), 0x1234) << "index 0 is transparent";
    EXPECT_EQ(At(t, 2, 0), dd_MakeColor(colours[b][1][0], colours[b][1][1], colours[b][1][2])) << b;
  }
  // A palette changed in place, and another display format, are followed.
  banks[0][1093 + 4] = 10;
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, banks[0], 0), 1);
  EXPECT_EQ(At(t, 0, 0), dd_MakeColor(10, 100, 50));
  rShift = 10; gLoss = 3; dd_GreenMask = 0x03E0; dd_RedMask = 0x7C00; dd_FormatCode = 555;
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, banks[0], 0), 1);
  EXPECT_EQ(At(t, 0, 0), (10 >> 3) << 10 | (100 >> 3) << 5 | (50 >> 3));
  rShift = 11; gLoss = 2; dd_GreenMask = 0x07E0; dd_RedMask = 0xF800; dd_FormatCode = 565;
  banks[0][1093 + 4] = 200;
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, banks[0], 0), 1);
  EXPECT_EQ(shp_ShowShapeFromBankMode2(0, 0, t, banks[1], 0), 1);
  EXPECT_EQ(At(t, 0, 0), (dd_MakeColor(200, 100, 50) >> 1) & shp_HighBitMask);
  EXPECT_EQ(At(t, 1, 0), 0x1234);
  for (uint8_t* b : banks) m_free(b);
  m_free(s);
  gfx_KillSurface(t);
}

TEST_F(DdShape, FrameDurationsDriveTheAnimation) {
  std::vector<uint8_t> px = Rgb({"A"});
  shp_Picture pic = {1, 1, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 1, 1, &pic, 0, 1);
  size_t rec = U32(s);
  uint8_t* bank = shp_CreateBank(SHP_BANK_HEADER + 2 * rec + 16);
  shp_AddShapeToBank(s, bank);
  shp_AddShapeToBank(s, bank);
  uint32_t ft = U32(bank + 48);
  memcpy(bank + 62, &ft, 4);
  bank[67] = 2;
  bank[ft] = 0; bank[ft + 1] = 2;
  bank[ft + 8] = 1; bank[ft + 9] = 1;
  ASSERT_TRUE(shp_CheckBank(bank, ft + 16, "anim"));
  tb_Ticks3 = 100;
  shp_AnimateBanks();
  int slot = shp_OpenAnimation(10, 20, bank, 0);
  ASSERT_GE(slot, 0);
  std::vector<int> shown;
  for (int i = 0; i < 5; i++) {
    tb_Ticks3 = tb_Ticks3 + 1;
    shp_AnimateBanks();
    shown.push_back(shp_AnimSlots[slot].shape);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 0}));
  // Sixteen slots; the seventeenth opening fails.
  for (int i = 0; i < SHP_ANIM_SLOTS - 1; i++) EXPECT_GE(shp_OpenAnimation(0, 0, bank, 0), 0);
  EXPECT_EQ(shp_OpenAnimation(0, 0, bank, 0), -1);
  m_free(bank);
  m_free(s);
}

TEST_F(DdShape, ClippingCutsExactlyTheColumnsPastTheEdge) {
  std::vector<uint8_t> px = Rgb({"AAAA", "AAAA"});
  shp_Picture pic = {4, 2, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 4, 2, &pic, 0, 1);
  uint8_t* c = NewShape(s);
  gfx_Surface* t = Surface(16, 8, 0);
  gfx_SetScreenRect(5, 0, 16, 8);
  EXPECT_EQ(shp_ShowShape(3, 1, t, c), 1);
  EXPECT_EQ(At(t, 4, 1), 0);        // left of the edge
  EXPECT_NE(At(t, 5, 1), 0);
  EXPECT_NE(At(t, 6, 2), 0);
  EXPECT_EQ(At(t, 7, 1), 0);
  // Wholly outside: not drawn, 0.
  EXPECT_EQ(shp_ShowShape(-100, 1, t, c), 0);
  // Far off the surface but inside a clip rectangle larger than it: the
  // surface bounds hold.
  gfx_SetScreenRect(-50, -50, 5000, 5000);
  EXPECT_EQ(shp_ShowShape(14, 7, t, c), 1);
  EXPECT_NE(At(t, 15, 7), 0);
  // The grey drawer and the darkened rectangle keep to the surface too.
  uint8_t* bank = shp_CreateBank(SHP_BANK_HEADER + U32(c));
  ASSERT_EQ(shp_AddShapeToBank(c, bank), 1);
  for (int i = 0; i < 16 * 8; i++) ((uint16_t*)t->pixels)[i] = 0x1234;
  for (auto [x, y] : {std::pair{-3, -1}, {14, 7}, {-100, 3}, {3, 100}}) EXPECT_EQ(shp_ShowShapeFromBankFast(x, y, t, bank, 0), 1);
  const uint16_t grey = At(t, 0, 0);
  EXPECT_NE(grey, 0x1234);
  EXPECT_EQ(At(t, 15, 7), grey);
  EXPECT_EQ(At(t, 1, 0), 0x1234);   // the shape's last column lands at x 0
  shp_DarkenRect(-10, -10, 100, 100, t);
  EXPECT_EQ(At(t, 8, 4), 0x1234 >> 1 & shp_HighBitMask);
  EXPECT_EQ(At(t, 15, 7), grey >> 1 & shp_HighBitMask);
  shp_DarkenRect(15, 7, 1000, 1000, t);
  EXPECT_EQ(At(t, 15, 7), grey >> 2 & (shp_HighBitMask >> 1 & shp_HighBitMask));
  m_free(bank);
  m_free(s);
  m_free(c);
  gfx_KillSurface(t);
}

namespace {

struct DemoEntry {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<DemoEntry> ShapeDemoEntries(const std::vector<std::string>& names) {
  const char* root = getenv("ORVEK_DATA");
  std::ifstream f(std::string(root ? root : ".") + "/gfx/orvek.gfx", std::ios::binary);
  std::vector<DemoEntry> out;
  if (!f) return out;
  int32_t n = 0;
  f.read((char*)&n, 4);
  std::vector<uint8_t> index((size_t)n * 84);
  f.read((char*)index.data(), (std::streamsize)index.size());
  for (const std::string& want : names)
    for (int i = 0; i < n; i++) {
      const uint8_t* e = &index[(size_t)i * 84];
      if (want != std::string((const char*)e, strnlen((const char*)e, 48))) continue;
      int32_t off, size;
      memcpy(&off, e + 48, 4);
      memcpy(&size, e + 56, 4);
      DemoEntry d{want, std::vector<uint8_t>((size_t)size)};
      f.seekg(off);
      f.read((char*)d.data.data(), size);
      out.push_back(d);
    }
  return out;
}

}  // namespace

// The demo banks in all six modes, clipped, reduced and grey, on a
// gradient; exact golden.
TEST_F(DdShape, DemoBanksInEveryMode) {
  std::vector<DemoEntry> demo = ShapeDemoEntries({"_WIN_ICONS", "_BUTTON_MENU", "_MISC", "_CHARACTER_ICONS"});
  ASSERT_EQ(demo.size(), 4u) << "demo data tree missing";
  std::vector<uint8_t*> banks;
  for (auto& d : demo) {
    ASSERT_TRUE(shp_CheckBank(d.data.data(), d.data.size(), d.name.c_str())) << d.name;
    uint8_t* raw = (uint8_t*)m_alloc_debug(d.data.size(), "test bank");
    memcpy(raw, d.data.data(), d.data.size());
    uint8_t* b = NewBank(raw, SHP_FMT_DISPLAY, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(shp_CheckBank(b, U32(b + 48), d.name.c_str()));
    banks.push_back(b);
  }
  const int W = 320, H = 240;
  gfx_Surface* t = Surface(W, H, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      ((uint16_t*)t->pixels)[y * W + x] = (uint16_t)dd_MakeColor(x * 255 / W, 80, y * 255 / H);
  shp_FillColour = dd_MakeColor(255, 220, 0);
  for (int mode = 0; mode < 6; mode++) {
    for (int b = 0; b < 4; b++) {
      uint8_t* shape = shp_GetShape(banks[b], 1);
      ASSERT_NE(shape, nullptr);
      uint8_t saved = shape[13];
      shape[13] = (uint8_t)mode;
      int x = 4 + b * 52, y = 4 + mode * 34;
      if (mode == 1 || mode == 4) {
        // The blend modes draw pre-halved pixels, as a converted bank of
        // that mode stores them.
        std::vector<uint8_t> copy(shape, shape + U32(shape));
        uint8_t* h = copy.data();
        uint32_t table = U32(h + 42);
        int rows = h[10] | h[11] << 8;
        for (int r = 0; r < rows; r++) {
          uint8_t* p = h + U32(h + table + 4 * r);
          uint32_t runs = U32(p);
          p += 4;
          for (uint32_t k = 0; k < runs; k++) {
            uint32_t cnt = U32(p + 4);
            p += 8;
            for (uint32_t i = 0; i < cnt; i++, p += 2) {
              uint16_t v;
              memcpy(&v, p, 2);
              v = (uint16_t)((v >> 1) & shp_HighBitMask);
              memcpy(p, &v, 2);
            }
          }
        }
        shp_ShowShape(x, y, t, h);
      } else {
        shp_ShowShape(x, y, t, shape);
      }
      shape[13] = saved;
    }
  }
  // Clipped against a rectangle, reduced by 2 and 3, and grey.
  gfx_SetScreenRect(230, 10, 300, 60);
  shp_ShowShapeFromBank(210, 0, t, banks[3], 2);
  gfx_SetScreenRect(0, 0, W, H);
  shp_ShowShapeFromBankScaled(230, 80, t, banks[3], 2, -2, 0);
  shp_ShowShapeFromBankScaled(260, 80, t, banks[3], 2, -3, 1);
  shp_ShowShapeFromBankFast(230, 130, t, banks[3], 2);
  shp_DarkenRect(230, 190, 60, 30, t);
  DdExpectGolden("shapes_demo_modes.png", (uint16_t*)t->pixels, W, H, W, RS_FMT_565);
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, banks[0], 255), 0);
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, t, (uint8_t*)nullptr, 0), 0);
  for (uint8_t* b : banks) m_free(b);
  gfx_KillSurface(t);
}

// The bank record the game holds: made from the raw bank file, converted to
// the display format, and drawn by the names both programs share, pixel for
// pixel as the raw bank's own modes.
TEST_F(DdShape, BankRecordsDrawAsTheirRawBanks) {
  std::vector<DemoEntry> demo = ShapeDemoEntries({"_WIN_ICONS", "_CHARACTER_ICONS"});
  ASSERT_EQ(demo.size(), 2u) << "demo data tree missing";
  const int W = 96, H = 64;
  gfx_Surface* a = Surface(W, H, 0);
  gfx_Surface* b = Surface(W, H, 0);
  shp_FillColour = dd_MakeColor(10, 200, 30);
  for (auto& d : demo) {
    shp_ShapeBank* rec = shp_CreateShapeBank(d.data.data(), d.data.size());
    ASSERT_NE(rec, nullptr) << d.name;
    uint8_t* raw = (uint8_t*)m_alloc_debug(d.data.size(), "test bank");
    memcpy(raw, d.data.data(), d.data.size());
    uint8_t* conv = NewBank(raw, SHP_FMT_DISPLAY, 0);
    ASSERT_NE(conv, nullptr);
    ASSERT_EQ(rec->count, U16(conv + 42)) << d.name;
    ASSERT_GT(rec->count, 1);
    const uint8_t* first = shp_GetShape(conv, 1);
    shp_Shape* sh = shp_GetBankShape(rec, 1);
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->width, U16(first + 6));
    EXPECT_EQ(sh->height, U16(first + 10));
    EXPECT_EQ(memcmp(sh->refpoints, first + 14, 24), 0);
    EXPECT_EQ(shp_GetBankShape(rec, rec->count), nullptr);
    using Raw = int (*)(int, int, gfx_Surface*, uint8_t*, int);
    using Record = int (*)(int, int, gfx_Surface*, shp_ShapeBank*, int);
    struct Pair { Raw raw; Record record; const char* what; } pairs[] = {
        {shp_ShowShapeFromBank, shp_ShowShapeFromBank, "as stored"},
        {shp_ShowShapeFromBankMode2, shp_ShowShapeFromBankDark, "darkened"},
        {shp_ShowShapeFromBankMode3, shp_ShowShapeFromBankBright, "brightened"},
        {shp_ShowShapeFromBankMode5, shp_ShowShapeFromBankColour, "in the draw colour"},
    };
    for (const Pair& p : pairs) {
      for (gfx_Surface* s : {a, b})
        for (int i = 0; i < W * H; i++) ((uint16_t*)s->pixels)[i] = (uint16_t)(0x1234 + i);
      EXPECT_EQ(p.raw(-3, 2, a, conv, 1), 1);
      EXPECT_EQ(p.record(-3, 2, b, rec, 1), 1);
      EXPECT_EQ(memcmp(a->pixels, b->pixels, (size_t)W * H * 2), 0) << d.name << " " << p.what;
      EXPECT_EQ(p.record(0, 0, b, nullptr, 1), 0);
    }
    int slot = shp_OpenAnimation(5, 5, rec, 0);
    EXPECT_GE(slot, 0);
    shp_CloseAnimation(slot);
    EXPECT_EQ(shp_OpenAnimation(5, 5, (shp_ShapeBank*)nullptr, 0), -1);
    m_free(conv);
    shp_FreeShapeBank(rec);
  }
  // A broken bank is refused whole, naming it.
  std::vector<uint8_t> broken = demo[0].data;
  broken[42] = 0xFF;
  broken[43] = 0xFF;
  EXPECT_EQ(shp_CreateShapeBank(broken.data(), broken.size()), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "shp_CreateShapeBank()"), nullptr) << err_LastMessage();
  EXPECT_EQ(shp_CreateShapeBank(nullptr, 0), nullptr);
  gfx_KillSurface(a);
  gfx_KillSurface(b);
}

// The HUD skin's path: a picture drawn on a surface is grabbed back as one
// shape, black transparent; drawn elsewhere it leaves what is under its
// black pixels and copies the others exactly.
TEST_F(DdShape, AShapeGrabbedFromASurfaceDrawsItsPixelsOverTheOld) {
  gfx_Surface* src = Surface(40, 30, 0);
  for (int y = 5; y < 25; y++)
    for (int x = 30; x < 40; x++) ((uint16_t*)src->pixels)[y * src->row_length + x] = (uint16_t)(0x1234 + x + y);
  ((uint16_t*)src->pixels)[2 * src->row_length + 3] = 0xF800;   // one stray pixel at the top left
  shp_Shape* sh = shp_CreateShapeFromSurface(0, 0, 40, 30, src, 64);
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->width, 40);
  EXPECT_EQ(sh->height, 25);   // up to the last row with a visible pixel
  gfx_Surface* dst = Surface(40, 30, 0x07E0);
  ASSERT_EQ(shp_ShowShape(0, 0, dst, sh), 1);
  int differ = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      const uint16_t s = At(src, x, y), d = At(dst, x, y);
      differ += s ? d != s : d != 0x07E0;
    }
  EXPECT_EQ(differ, 0);
  // Outside the surface or of another depth: nothing.
  EXPECT_EQ(shp_CreateShapeFromSurface(30, 0, 20, 10, src, 64), nullptr);
  shp_FreeShape(sh);
  gfx_KillSurface(src);
  gfx_KillSurface(dst);
}

namespace {

// A memory surface of any depth, every byte set from its index so that a
// pixel that is written shows.
gfx_Surface* Patterned(int w, int h, int bpp) {
  gfx_Surface t = {};
  t.width = w;
  t.height = h;
  t.bpp = (uint8_t)bpp;
  gfx_Surface* s = gfx_CreateSurface(&t, 0);
  for (int i = 0; s && i < s->pitch * h; i++) s->pixels[i] = (uint8_t)(i * 7 + 3);
  return s;
}

}  // namespace

// The raw form of the shared game code (the HUD skin): a bank entry's bytes
// as read, checked whole before a shape is handed out, and one record drawn
// as stored. On the demo banks the decoded picture is the one the loaded,
// converted bank draws.
TEST_F(DdShape, RawBankShapesDecodeAsTheConvertedBankDraws) {
  std::vector<DemoEntry> demo = ShapeDemoEntries({"_HUD_SKIN_1", "_WIN_ICONS", "_CHARACTER_ICONS"});
  ASSERT_EQ(demo.size(), 3u) << "demo data tree missing";
  for (auto& d : demo) {
    SCOPED_TRACE(d.name);
    const uint8_t* raw = d.data.data();
    const size_t size = d.data.size();
    const int count = U16(raw + 42);
    ASSERT_GT(count, 0);
    const int n = count > 1 ? 1 : 0;
    const uint8_t* rec = shp_GetShape(raw, size, n);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec, raw + U32(raw + 69 + 4 * n));
    EXPECT_EQ(shp_GetShape(raw, size, count), nullptr);
    EXPECT_EQ(shp_GetShape(raw, size, -1), nullptr);
    // The same shape from the bank converted as a load converts it.
    uint8_t* copy = (uint8_t*)m_alloc_debug(size, "test bank");
    memcpy(copy, raw, size);
    uint8_t* conv = NewBank(copy, SHP_FMT_DISPLAY, 0);
    ASSERT_NE(conv, nullptr);
    uint8_t* shape = shp_GetShape(conv, n);
    shape[13] = SHP_MODE_COPY;
    const int w = U16(rec + 6), h = U16(rec + 10);
    // Placed over the top left corner of a smaller surface: what falls off
    // is never written.
    const int sw = w > 8 ? w - 5 : w + 4, sh = h > 8 ? h - 3 : h + 4;
    gfx_Surface* a = Patterned(sw, sh, 16);
    gfx_Surface* b = Patterned(sw, sh, 16);
    gfx_SetScreenRect(0, 0, sw, sh);
    ASSERT_EQ(shp_DecodeRleShape(-2, -3, rec, size - (size_t)(rec - raw), a), 1) << err_LastMessage();
    shp_ShowShape(-2, -3, b, shape);
    EXPECT_EQ(memcmp(a->pixels, b->pixels, (size_t)a->pitch * sh), 0);
    if (d.name == "_HUD_SKIN_1") {
      // The skin paints the column on the right and leaves the view.
      gfx_Surface* c = Patterned(800, 600, 16);
      ASSERT_EQ(shp_DecodeRleShape(0, 0, rec, size - (size_t)(rec - raw), c), 1);
      gfx_Surface* before = Patterned(800, 600, 16);
      EXPECT_EQ(At(c, 300, 300), At(before, 300, 300));
      EXPECT_NE(At(c, 790, 300), At(before, 790, 300));
      gfx_KillSurface(c);
      gfx_KillSurface(before);
    }
    gfx_SetScreenRect(0, 0, 800, 600);
    m_free(conv);
    gfx_KillSurface(a);
    gfx_KillSurface(b);
  }
  // A bank that fails the check gives no shape, naming it.
  std::vector<uint8_t> broken = demo[1].data;
  broken[42] = 0xFF;
  err_Message("");
  EXPECT_EQ(shp_GetShape(broken.data(), broken.size(), 0), nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "_WIN_ICONS"), nullptr) << err_LastMessage();
  EXPECT_EQ(shp_GetShape(demo[1].data.data(), SHP_BANK_HEADER - 1, 0), nullptr);
  EXPECT_EQ(shp_GetShape(nullptr, 0, 0), nullptr);
}

// Every pixel format into every depth the surfaces have: visible pixels in
// the target's own form, the transparent ones left.
TEST_F(DdShape, DecodingWritesEachFormatIntoEachDepth) {
  // Grabbed with white transparent, so that black is a visible pixel.
  shp_TransparentRGB[0] = shp_TransparentRGB[1] = shp_TransparentRGB[2] = 255;
  std::vector<uint8_t> px = Rgb({"WA.W", "CWWD"});   // '.' black
  shp_Picture pic = {4, 2, 24, px.data(), nullptr};
  uint8_t* runs = shp_GrabShape(0, 0, 4, 2, &pic, 0, 1);
  uint8_t* plain = shp_GrabShape(0, 0, 4, 2, &pic, 0, 0);
  ASSERT_TRUE(runs && plain);
  ASSERT_EQ(runs[12], SHP_FMT_RGB);
  ASSERT_EQ(plain[12], SHP_FMT_RGB);
  ASSERT_EQ((int32_t)U32(plain + 38), -1);
  // A one-byte shape: index 9 through the current palette.
  uint8_t idx[4] = {0, 9, 9, 0};
  uint8_t pal[256 * 3] = {};
  pal[27] = 30; pal[28] = 60; pal[29] = 90;
  shp_Picture pic8 = {4, 1, 8, idx, pal};
  shp_TransparentRGB[0] = shp_TransparentRGB[1] = shp_TransparentRGB[2] = 0;
  uint8_t* one = shp_GrabShape(0, 0, 4, 1, &pic8, 0, 1);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one[12], SHP_FMT_INDEX);
  memcpy(shp_Palette, pal, sizeof pal);

  auto rgb_at = [](const std::vector<uint8_t>& p, int x, int y) { return &p[(size_t)(y * 4 + x) * 3]; };
  const uint8_t* a = rgb_at(px, 1, 0);
  const uint16_t a16 = (uint16_t)dd_MakeColor(a[0], a[1], a[2]);
  for (int bpp : {16, 24, 32}) {
    SCOPED_TRACE(bpp);
    const int bytes = bpp / 8;
    gfx_Surface* s = Patterned(6, 3, bpp);
    gfx_Surface* keep = Patterned(6, 3, bpp);
    auto pixel = [&](gfx_Surface* t, int x, int y) { return t->pixels + (size_t)y * t->pitch + (size_t)x * bytes; };
    auto same = [&](int x, int y) { return memcmp(pixel(s, x, y), pixel(keep, x, y), (size_t)bytes) == 0; };
    auto is = [&](int x, int y, const uint8_t rgb[3], uint16_t v16) {
      const uint8_t* d = pixel(s, x, y);
      if (bpp == 16) return U16(d) == v16;
      if (bpp == 24) return d[0] == rgb[0] && d[1] == rgb[1] && d[2] == rgb[2];
      return d[0] == rgb[2] && d[1] == rgb[1] && d[2] == rgb[0] && d[3] == 255;
    };
    // Runs at (1, 1): the colour, black visible (the darkest grey on 16
    // bits), the transparent white left.
    ASSERT_EQ(shp_DecodeRleShape(1, 1, runs, U32(runs), s), 1) << err_LastMessage();
    static const uint8_t black[3] = {0, 0, 0};
    EXPECT_TRUE(same(1, 1));
    EXPECT_TRUE(is(2, 1, a, a16));
    EXPECT_TRUE(is(3, 1, black, 0x0020));
    EXPECT_TRUE(same(4, 1));
    EXPECT_TRUE(same(2, 2) && same(3, 2));
    // Plain rows: black is transparent there.
    gfx_Surface* p2 = Patterned(6, 3, bpp);
    std::swap(s, p2);
    ASSERT_EQ(shp_DecodeRleShape(1, 1, plain, U32(plain), s), 1) << err_LastMessage();
    EXPECT_TRUE(is(2, 1, a, a16));
    EXPECT_TRUE(same(3, 1)) << "black of a plain shape";
    std::swap(s, p2);
    gfx_KillSurface(p2);
    // One byte a pixel, at the last column: the rest falls off the surface.
    ASSERT_EQ(shp_DecodeRleShape(4, 0, one, U32(one), s), 1) << err_LastMessage();
    EXPECT_TRUE(same(4, 0));
    EXPECT_TRUE(is(5, 0, pal + 27, (uint16_t)dd_MakeColor(30, 60, 90)));
    gfx_KillSurface(s);
    gfx_KillSurface(keep);
  }
  m_free(runs);
  m_free(plain);
  m_free(one);
}

// A record that is not whole, or a target it cannot draw into, is refused
// with its reason and leaves the surface as it was.
TEST_F(DdShape, BrokenRecordsAreRefusedBeforeAnyPixelIsWritten) {
  std::vector<uint8_t> px = Rgb({".AB.", "CDEF"});
  shp_Picture pic = {4, 2, 24, px.data(), nullptr};
  uint8_t* s = shp_GrabShape(0, 0, 4, 2, &pic, 0, 1);
  ASSERT_NE(s, nullptr);
  const size_t rec = U32(s);
  const uint32_t table = U32(s + 42);
  struct Breakage {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
    size_t avail;   // 0: the whole record
  } cases[] = {
      {"cut short", 0, 0, 0, rec - 1},
      {"shorter than a header", 0, 0, 0, 20},
      {"unknown format", 12, 7, 1, 0},
      {"plain one-byte shape", 12, 0, 1, 0},   // with the run count below
      {"row without runs", 50, 0, 4, 0},
      {"skip past the width", 54, 5 * 3, 4, 0},
      {"skip of half a pixel", 54, 2, 4, 0},
      {"run past the width", 58, 5, 4, 0},
      {"rows into the row table", 50, 1000, 4, 0},
      {"row table off its rows", table + 4, 60, 4, 0},
  };
  for (const Breakage& b : cases) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> copy(s, s + rec);
    if (b.bytes) memcpy(&copy[b.at], &b.value, (size_t)b.bytes);
    if (!strcmp(b.what, "plain one-byte shape")) memset(&copy[38], 0xFF, 4);
    gfx_Surface* t = Patterned(8, 4, 16);
    gfx_Surface* keep = Patterned(8, 4, 16);
    err_Message("");
    EXPECT_EQ(shp_DecodeRleShape(0, 0, copy.data(), b.avail ? b.avail : copy.size(), t), 0);
    EXPECT_NE(strstr(err_LastMessage(), "shp_DecodeRleShape()"), nullptr) << err_LastMessage();
    EXPECT_EQ(memcmp(t->pixels, keep->pixels, (size_t)t->pitch * 4), 0);
    gfx_KillSurface(t);
    gfx_KillSurface(keep);
  }
  // No record, and targets without pixels or of 8 bits.
  gfx_Surface* t8 = Patterned(8, 4, 8);
  EXPECT_EQ(shp_DecodeRleShape(0, 0, nullptr, 0, t8), 0);
  EXPECT_EQ(shp_DecodeRleShape(0, 0, s, rec, t8), 0);
  EXPECT_EQ(shp_DecodeRleShape(0, 0, s, rec, nullptr), 0);
  gfx_KillSurface(t8);
  m_free(s);
}
