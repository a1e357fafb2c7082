// Drawing through the quad batch on the headless device: shapes, tiles,
// clipping, the alpha test, animations and bank fonts.
#include "d2_test_util.h"

namespace {

uint32_t Argb(int a, int r, int g, int b) { return (uint32_t)a << 24 | r << 16 | g << 8 | b; }

// A 16 x 16 icon: a coloured square with a transparent hole and a notch.
gfxw_Image Icon(int r, int g, int b) {
  gfxw_Image im = gfxw_MakeImage(16, 16, Argb(255, r, g, b));
  for (int y = 5; y < 11; y++)
    for (int x = 5; x < 11; x++) im.px[y * 16 + x] = 0;
  for (int y = 0; y < 3; y++) im.px[y * 16 + 15] = 0;
  return im;
}

// Columns coloured by their index (red = 8 x column), for clipping checks.
gfxw_Image Ramp(int w, int h) {
  gfxw_Image im = gfxw_MakeImage(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) im.px[y * w + x] = Argb(255, (8 * x) & 255, 40 + y * 4, 200);
  return im;
}

// Scaled by the normal colour factor 200 and read back from 5-bit channels.
int Lit5(int v, int factor = 200) { return ((v >> 3) * 255 / 31) * factor / 255; }

class RenderTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    tb_Ticks = 0;
    d2_ResIndex = 0;
  }
  void Frame() {
    shp_FlushQuads();
    shp_EndQuads();
  }
  shp_ShapeBank* Bank(const char* name) { return (shp_ShapeBank*)d2_GetBank(d2_FindBank(name)); }
};

std::vector<gfxw_Entry> ShapeEntries() {
  std::vector<gfxw_Entry> e;
  e.push_back(BankEntry("_ICONS", 5, {Icon(255, 0, 0), Icon(0, 255, 0), Icon(0, 0, 255), Icon(255, 255, 0)}));
  // Very different sizes of at least 128: laid out separately, in tiles.
  e.push_back(BankEntry("_WIDE", 1, {Ramp(600, 40), Ramp(100, 200), Ramp(40, 30)}));
  e.push_back(BankEntry("_RAMP", 1, {Ramp(32, 8)}));
  std::vector<gfxw_Image> frames;
  for (int i = 0; i < 5; i++) frames.push_back(Icon(50 * i, 100, 200));
  e.push_back(BankEntry("_ANIM", 4, frames));
  return e;
}

TEST_F(RenderTest, PackedAndTiledShapesDraw) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  shp_ShapeBank* icons = Bank("_ICONS");
  shp_ShapeBank* wide = Bank("_WIDE");
  ASSERT_NE(icons, nullptr);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(icons->count, 4);
  ASSERT_EQ(wide->count, 3);
  // Packed: all four share one atlas.
  EXPECT_EQ(icons->shapes[0]->tiles[0], icons->shapes[3]->tiles[0]);
  EXPECT_EQ(icons->shapes[0]->tiles[0]->tile_refs, 4);
  EXPECT_EQ(icons->shapes[0]->tiles[0]->format, (uint32_t)D8FMT_A1R5G5B5);
  // Separate: 600 x 40 in 64-pixel cells, ten cells in one 256 atlas.
  shp_Shape* w0 = wide->shapes[0];
  EXPECT_EQ(w0->tile_side, 64);
  EXPECT_EQ(w0->coord_count, 10);
  EXPECT_EQ(w0->tile_count, 1);
  EXPECT_EQ(w0->tiles[0]->tex_width, 256);
  EXPECT_FLOAT_EQ(w0->coords[5].u, 64.0f / 256);
  EXPECT_FLOAT_EQ(w0->coords[5].v, 64.0f / 256);
  // 100 x 200: two 128 cells of a texture each.
  EXPECT_EQ(wide->shapes[1]->tile_side, 128);
  EXPECT_EQ(wide->shapes[1]->tile_count, 2);

  Clear();
  for (int i = 0; i < 4; i++) EXPECT_EQ(shp_ShowShapeFromBank(4 + 20 * i, 4, nullptr, icons, i), 1);
  EXPECT_EQ(shp_ShowShapeFromBankBright(4, 24, nullptr, icons, 0), 1);
  EXPECT_EQ(shp_ShowShapeFromBankDark(24, 24, nullptr, icons, 1), 1);
  shp_SetDrawColour(255, 128, 0);
  EXPECT_EQ(shp_ShowShapeFromBankColour(44, 24, nullptr, icons, 2), 1);
  EXPECT_EQ(shp_ShowShapeFromBankZoom(90, 4, nullptr, icons, 3, 2.0f), 1);
  EXPECT_EQ(shp_ShowShapeFromBankZoomLit(130, 4, nullptr, icons, 0, 1.5f, 1), 1);
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, nullptr, icons, 4), 0);   // past the count
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(shp_ShowShapeFromBank(-100, 60, nullptr, wide, 0), 1);
  EXPECT_EQ(shp_ShowShapeFromBank(180, 40, nullptr, wide, 1), 1);
  EXPECT_EQ(shp_ShowShapeFromBank(140, 150, nullptr, wide, 2), 1);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 5, 5), (uint32_t)(Lit5(255) << 16));          // red icon, factor 200
  EXPECT_EQ(Rgb(px, 4 + 8, 4 + 8), 0x203040u);                      // the hole shows the background
  EXPECT_EQ(Rgb(px, 4 + 15, 4), 0x203040u);                         // the notch too
  EXPECT_EQ(Rgb(px, 5, 25), 0xFF0000u);                             // bright: 255
  EXPECT_EQ(Rgb(px, 25, 25), (uint32_t)(Lit5(255, 128) << 8));      // dark: 128
  // The wide ramp starts 100 pixels left of the screen: column 100 at x = 0.
  uint32_t c0 = Rgb(px, 0, 61);
  EXPECT_NEAR((int)(c0 >> 16), Lit5(std::min(255, (int)((8 * 100 & 255) * 1.25f))), 12);
  ExpectGolden("shapes.png");
}

TEST_F(RenderTest, ClippingCutsQuadsAndShiftsTheirTexture) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  shp_ShapeBank* ramp = Bank("_RAMP");
  ASSERT_NE(ramp, nullptr);
  gfx_SetScreenRect(20, 10, 200, 100);
  EXPECT_EQ(shp_QueueShapeQuad(20 - 32, 20, ramp->shapes[0], 1.0f), nullptr);   // ends at the left edge
  EXPECT_EQ(shp_QueueShapeQuad(200, 20, ramp->shapes[0], 1.0f), nullptr);
  EXPECT_EQ(shp_QueueShapeQuad(40, 10 - 8, ramp->shapes[0], 1.0f), nullptr);
  EXPECT_EQ(shp_QueueShapeQuad(40, 100, ramp->shapes[0], 1.0f), nullptr);
  EXPECT_EQ(shp_QuadCount, 0);
  Clear();
  EXPECT_EQ(shp_ShowShapeFromBankBright(20 - 10, 30, nullptr, ramp, 0), 1);
  EXPECT_EQ(shp_ShowShapeFromBankBright(190, 96, nullptr, ramp, 0), 1);
  Frame();
  std::vector<uint32_t> px = Grab();
  // From the 11th pixel on: red = 8 x 10.
  EXPECT_EQ(Rgb(px, 20, 30) >> 16, (uint32_t)Lit5(80, 255));
  EXPECT_EQ(Rgb(px, 21, 30) >> 16, (uint32_t)Lit5(88, 255));
  EXPECT_EQ(Rgb(px, 19, 30), 0x203040u);
  // Cut at the right and bottom: nothing at x = 200 or y = 100.
  EXPECT_EQ(Rgb(px, 199, 99) >> 16, (uint32_t)Lit5(72, 255));
  EXPECT_EQ(Rgb(px, 200, 97), 0x203040u);
  EXPECT_EQ(Rgb(px, 195, 100), 0x203040u);
}

TEST_F(RenderTest, BatchHoldsQuadsAndDrawsRunsOfOneTexture) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  shp_ShapeBank* icons = Bank("_ICONS");
  shp_ShapeBank* ramp = Bank("_RAMP");
  ASSERT_NE(icons, nullptr);
  d8_Stats a, b;
  d8_GetStats(dev, &a);
  for (int i = 0; i < 1024; i++) ASSERT_EQ(shp_ShowShapeFromBank(i % 200, i % 150, nullptr, icons, i % 4), 1);
  EXPECT_EQ(shp_QuadCount, 1024);
  d8_GetStats(dev, &b);
  EXPECT_EQ(b.draws, a.draws);
  // The 1025th quad flushes the 1024 first: one draw for one atlas.
  ASSERT_EQ(shp_ShowShapeFromBank(0, 0, nullptr, icons, 0), 1);
  EXPECT_EQ(shp_QuadCount, 1);
  EXPECT_EQ(shp_FrameQuads, 1025);
  d8_GetStats(dev, &a);
  EXPECT_EQ(a.draws, b.draws + 1);
  // Alternating textures: one draw per run.
  shp_ShowShapeFromBank(0, 0, nullptr, ramp, 0);
  shp_ShowShapeFromBank(0, 0, nullptr, ramp, 0);
  shp_ShowShapeFromBank(0, 0, nullptr, icons, 1);
  shp_FlushQuads();
  d8_GetStats(dev, &b);
  EXPECT_EQ(b.draws, a.draws + 3);
  EXPECT_EQ(shp_QuadCount, 0);
  // Flushing from a later quad keeps the earlier ones queued.
  shp_ShowShapeFromBank(0, 0, nullptr, ramp, 0);
  shp_ShowShapeFromBank(0, 0, nullptr, icons, 0);
  shp_FlushQuads(1, nullptr, nullptr);
  EXPECT_EQ(shp_QuadCount, 1);
  shp_EndQuads();
  EXPECT_EQ(shp_FrameQuads, 0);
}

TEST_F(RenderTest, AlphaTestKeepsEdgePixelsAndDropsTheRest) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  gfx_Surface t = {};
  t.width = t.height = 4;
  t.bpp = 32;
  gfx_Surface* s = gfx_CreateSurface(&t, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(gfx_LockSurface(s), 1);
  int alphas[4] = {0, 191, 192, 255};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint32_t v = Argb(alphas[x], 255, 255, 255);
      memcpy(s->pixels + y * s->pitch + x * 4, &v, 4);
    }
  gfx_UnlockSurface(s);
  Clear(0xFF000000u);
  d8_Rect size = {0, 0, 4, 4};
  shp_Quad* q = shp_QueueQuad(10, 10, 4, 4, s->texture, &size);
  ASSERT_NE(q, nullptr);
  shp_SetQuadColour(q, 255, 255, 255);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 10, 11), 0u);
  EXPECT_EQ(Rgb(px, 11, 11), 0u);
  EXPECT_EQ(Rgb(px, 12, 11), 0xFFFFFFu);
  EXPECT_EQ(Rgb(px, 13, 11), 0xFFFFFFu);
  gfx_KillSurface(s);
}

TEST_F(RenderTest, NoCompressionListIsMatchedWithoutCase) {
  std::vector<gfxw_Entry> e = ShapeEntries();
  e.push_back(e[1]);
  e.back().name = "_WIDE_RAW";
  ASSERT_EQ(OpenEngine(e, "// exact colours\n\"_wide_raw\"\n\"broken\n"), 1);
  shp_ShapeBank* plain = Bank("_WIDE");
  shp_ShapeBank* listed = Bank("_WIDE_RAW");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(plain->shapes[0]->tiles[0]->format, (uint32_t)D8FMT_A8R8G8B8);
  EXPECT_EQ(listed->shapes[0]->tiles[0]->format, (uint32_t)D8FMT_A1R5G5B5);
  EXPECT_EQ(shp_Compression, 1);   // restored
}

TEST_F(RenderTest, BrokenShapeBanksKeepWhatFits) {
  std::vector<gfxw_Entry> e = ShapeEntries();
  // Shape 2's offset points past the bank.
  gfxw_Entry bad = BankEntry("_BAD", 5, {Icon(1, 2, 3), Icon(4, 5, 6), Icon(7, 8, 9)});
  int32_t off = (int32_t)bad.data.size() + 10;
  memcpy(&bad.data[69 + 8], &off, 4);
  e.push_back(bad);
  // A run in shape 0 that runs past its width.
  gfxw_Entry bad2 = BankEntry("_BAD2", 5, {Icon(1, 2, 3)});
  int32_t n = 40;
  memcpy(&bad2.data[2117 + 50 + 4 + 4], &n, 4);
  e.push_back(bad2);
  ASSERT_EQ(OpenEngine(e), 1);
  err_Message("");
  shp_ShapeBank* b = Bank("_BAD");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 2);
  EXPECT_STREQ(err_LastMessage(), "Invalid shapebank created...");
  err_Message("");
  shp_ShapeBank* b2 = Bank("_BAD2");
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->count, 0);
  EXPECT_STREQ(err_LastMessage(), "Invalid shapebank created...");
  // A bank whose offset table runs past it is refused outright.
  std::vector<uint8_t> shortbank(b->count ? 70 : 0, 0);
  shortbank[42] = 4;
  EXPECT_EQ(shp_CreateShapeBank(shortbank.data(), shortbank.size()), nullptr);
  // So is a bank of the old layout, whatever it holds.
  memcpy(shortbank.data(), "SHPBANK", 7);
  EXPECT_EQ(shp_CreateShapeBank(shortbank.data(), shortbank.size()), nullptr);
}

TEST_F(RenderTest, AnimationsStepEveryTwoThirdTicks) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  shp_ShapeBank* anim = Bank("_ANIM");
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->count, 5);
  int slot = shp_OpenAnimation(10, 10, anim, 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(shp_Anims[slot].shadow, 1);
  std::vector<int> shown;
  for (int t = 1; t <= 12; t++) {
    tb_Ticks = 3 * t;   // one third-tick per step
    shp_UpdateAnimations();
    shown.push_back(shp_Anims[slot].shown);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 1}));
  // End mode 1 stops on frame -1 showing 0; mode 3 closes the slot.
  anim->end_mode = 1;
  for (int t = 13; t <= 30; t++) {
    tb_Ticks = 3 * t;
    shp_UpdateAnimations();
  }
  EXPECT_EQ(shp_Anims[slot].frame, -1);
  EXPECT_EQ(shp_Anims[slot].shown, 0);
  shp_CloseAnimation(slot);
  anim->end_mode = 3;
  slot = shp_OpenAnimation(0, 0, anim, 0);
  for (int t = 31; t <= 50; t++) {
    tb_Ticks = 3 * t;
    shp_UpdateAnimations();
  }
  EXPECT_EQ(shp_Anims[slot].bank, nullptr);
  anim->end_mode = 0;
}

TEST_F(RenderTest, ShapesFromSurfacesAndCopiesIntoRenderTargets) {
  ASSERT_EQ(OpenEngine(ShapeEntries()), 1);
  gfx_Surface t = {};
  t.width = 100;
  t.height = 40;
  t.bpp = 32;
  gfx_Surface* src = gfx_CreateSurface(&t, 0);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(gfx_LockSurface(src), 1);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 100; x++) {
      // Opaque black in the left column of each 40-pixel tile becomes transparent.
      uint32_t v = x % 40 == 0 ? 0xFF000000u : Argb(255, 200 + x % 40, 100, x);
      memcpy(src->pixels + y * src->pitch + x * 4, &v, 4);
    }
  gfx_UnlockSurface(src);
  shp_Shape* s = shp_CreateShapeFromSurface(0, 0, 100, 40, src, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->tile_side, 40);
  EXPECT_EQ(s->tile_count, 3);   // 100 / 40 rounded up
  Clear();
  EXPECT_EQ(shp_ShowShape(10, 20, nullptr, s), 1);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 10, 30), 0x203040u);          // black: the colour key
  EXPECT_EQ(Rgb(px, 50, 30), 0x203040u);
  EXPECT_NE(Rgb(px, 11, 30), 0x203040u);
  EXPECT_NE(Rgb(px, 95, 30), 0x203040u);          // third tile: columns 80..99
  EXPECT_EQ(Rgb(px, 111, 30), 0x203040u);         // past the shape's width
  shp_FreeShape(s);

  // A copy into a render target draws the source as one quad into it.
  gfx_Surface rt_t = {};
  rt_t.width = rt_t.height = 64;
  rt_t.bpp = 32;
  gfx_Surface* rt = gfx_CreateSurface(&rt_t, GFX_RENDER_TARGET);
  ASSERT_NE(rt, nullptr);
  // The copied texture: blue rises with the column; columns 60..69 are red
  // at half alpha.
  gfx_Surface* band = gfx_CreateSurface(&t, 0);
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(band->tex_width, 100);
  ASSERT_EQ(gfx_LockSurface(band), 1);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 100; x++) {
      uint32_t v = x >= 60 && x < 70 ? Argb(128, 255, 0, 0) : Argb(255, 200, 100, 2 * x);
      memcpy(band->pixels + y * band->pitch + x * 4, &v, 4);
    }
  gfx_UnlockSurface(band);
  EXPECT_EQ(gfx_CopyFromTexture(-5, 0, 30, 20, band->texture, 4, -2, rt), 1);
  std::vector<uint32_t> out(64 * 64);
  ASSERT_EQ(d8_SurfaceReadPixels(rt->surface, out.data(), 64, 64), D8_OK);
  // Source x -5 becomes 0 (25 wide); destination y -2 becomes 0 (18 high).
  // The quad covers x 4..28 and y 0..17 and shows the whole texture.
  EXPECT_EQ(out[0] & 0xFFFFFF, 0x0000FFu);        // cleared to blue around the quad
  EXPECT_EQ(out[5 * 64 + 29] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(out[18 * 64 + 10] & 0xFFFFFF, 0x0000FFu);
  auto near = [](uint32_t got, int r, int g, int b) {
    return std::abs((int)(got >> 16 & 255) - r) <= 4 && std::abs((int)(got >> 8 & 255) - g) <= 4 &&
           std::abs((int)(got & 255) - b) <= 4;
  };
  // Pixel x maps to texture column (x - 4 + 0.5) * 100 / 25.
  EXPECT_TRUE(near(out[5 * 64 + 4], 200, 100, 2 * 1)) << std::hex << out[5 * 64 + 4];
  EXPECT_TRUE(near(out[5 * 64 + 16], 200, 100, 2 * 50 - 1)) << std::hex << out[5 * 64 + 16];
  EXPECT_TRUE(near(out[17 * 64 + 28], 200, 100, 2 * 98)) << std::hex << out[17 * 64 + 28];
  // Half-transparent red blended over the blue of the clear.
  EXPECT_TRUE(near(out[9 * 64 + 20], 128, 0, 127)) << std::hex << out[9 * 64 + 20];
  gfx_KillSurface(band);
  EXPECT_EQ(gfx_CopyFromTexture(0, 0, 0, 10, src->texture, 0, 0, rt), 0);
  EXPECT_EQ(gfx_CopyFromTexture(0, 0, 10, 10, nullptr, 0, 0, rt), 0);
  // Blits into it go the same way; the lock is refused.
  EXPECT_EQ(gfx_LockSurface(rt), 0);
  gfx_KillSurface(rt);
  gfx_KillSurface(src);
}

TEST_F(RenderTest, DamagedBanksNeverReadPastTheirBytes) {
  ASSERT_EQ(OpenEngine({}), 1);
  std::vector<uint8_t> good = gfxw_ShapeBank({Icon(255, 0, 0), Icon(0, 255, 0), Ramp(40, 8)}, 1, 0);
  // Every truncation, in a buffer of exactly that many bytes.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    shp_FreeShapeBank(shp_CreateShapeBank(cut.data(), cut.size()));
  }
  // Byte damage anywhere, with a fixed seed.
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 300; i++) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 4; k++) bad[next() % bad.size()] = (uint8_t)next();
    shp_FreeShapeBank(shp_CreateShapeBank(bad.data(), bad.size()));
  }
  // A header claiming huge shapes makes no huge textures: too wide for an
  // atlas, every shape is laid out by its own size.
  std::vector<uint8_t> big = good;
  big[44] = big[45] = big[46] = big[47] = 0xFF;
  shp_ShapeBank* b = shp_CreateShapeBank(big.data(), big.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 3);
  for (int i = 0; i < b->count; i++)
    for (int k = 0; k < b->shapes[i]->tile_count; k++) EXPECT_LE(b->shapes[i]->tiles[k]->tex_width, 64);
  shp_FreeShapeBank(b);
}

void SetHeaderSize(std::vector<uint8_t>& bank, int w, int h) {
  bank[44] = (uint8_t)w; bank[45] = (uint8_t)(w >> 8);
  bank[46] = (uint8_t)h; bank[47] = (uint8_t)(h >> 8);
}

TEST_F(RenderTest, HeaderSizesChooseTheLayoutAndTheCells) {
  ASSERT_EQ(OpenEngine({}), 1);
  std::vector<gfxw_Image> five(5, Icon(255, 0, 0));
  // Cells of the header's 16 x 32 in a 64 atlas: four to a row, so shape 4
  // starts the second row at v = 32 / 64.
  std::vector<uint8_t> tall = gfxw_ShapeBank(five, 1, 0);
  SetHeaderSize(tall, 16, 32);
  shp_ShapeBank* b = shp_CreateShapeBank(tall.data(), tall.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->max_height, 32);
  ASSERT_EQ(b->count, 5);
  EXPECT_EQ(b->shapes[0]->tiles[0]->tex_width, 64);
  EXPECT_FLOAT_EQ(b->shapes[1]->coords[0].u, 16.0f / 64);
  EXPECT_FLOAT_EQ(b->shapes[4]->coords[0].u, 0.0f);
  EXPECT_FLOAT_EQ(b->shapes[4]->coords[0].v, 32.0f / 64);
  shp_FreeShapeBank(b);
  // A header width above 512 means the separate layout, one tile per shape.
  std::vector<uint8_t> wide = gfxw_ShapeBank(five, 1, 0);
  SetHeaderSize(wide, 600, 16);
  b = shp_CreateShapeBank(wide.data(), wide.size());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 5);
  EXPECT_EQ(b->max_width, 600);
  EXPECT_EQ(b->shapes[0]->tile_side, 64);
  EXPECT_NE(b->shapes[0]->tiles[0], b->shapes[1]->tiles[0]);
  shp_FreeShapeBank(b);
  // Cells far larger than any shape in atlases past the texture budget: the
  // shapes' own largest size is taken instead, with a message.
  gfx_MaxTextureSide = 2048;
  // A bank holds at most 255 shapes.
  std::vector<gfxw_Image> many(255, gfxw_MakeImage(8, 8, Argb(255, 9, 200, 9)));
  std::vector<uint8_t> huge = gfxw_ShapeBank(many, 1, 0);
  SetHeaderSize(huge, 512, 512);
  err_Message("");
  b = shp_CreateShapeBank(huge.data(), huge.size());
  ASSERT_NE(b, nullptr);
  EXPECT_NE(strstr(err_LastMessage(), "larger than any shape"), nullptr) << err_LastMessage();
  EXPECT_EQ(b->count, 255);
  EXPECT_EQ(b->max_width, 8);
  // (255, 8, 8): one atlas of 128 holds all 255 cells.
  EXPECT_EQ(b->shapes[0]->tiles[0], b->shapes[254]->tiles[0]);
  EXPECT_EQ(b->shapes[0]->tiles[0]->tex_width, 128);
  EXPECT_EQ(b->shapes[254]->tiles[0]->tex_width, 128);
  // The second atlas of a bank whose cells fill the first: 8 x 8 cells in
  // atlases of at most 64 (64 cells each), 100 shapes, the other 36 in a
  // second atlas of 64.
  shp_FreeShapeBank(b);
  gfx_MaxTextureSide = 64;
  std::vector<uint8_t> split = gfxw_ShapeBank(std::vector<gfxw_Image>(100, many[0]), 1, 0);
  b = shp_CreateShapeBank(split.data(), split.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 100);
  EXPECT_EQ(b->shapes[0]->tiles[0], b->shapes[63]->tiles[0]);
  EXPECT_NE(b->shapes[0]->tiles[0], b->shapes[64]->tiles[0]);
  EXPECT_EQ(b->shapes[99]->tiles[0]->tex_width, 64);
  gfx_MaxTextureSide = 2048;
  shp_FreeShapeBank(b);
}

TEST_F(RenderTest, NearBlackOfCompressedAtlasesIsTransparent) {
  // Opaque pixels of colour 4, 4, 4 pack to opaque black in an atlas.
  gfxw_Image dark = gfxw_MakeImage(16, 16, Argb(255, 4, 4, 4));
  for (int y = 0; y < 16; y++)
    for (int x = 8; x < 16; x++) dark.px[y * 16 + x] = Argb(255, 0, 0, 255);
  std::vector<gfxw_Entry> e;
  e.push_back(BankEntry("_DARK", 5, {dark, dark}, 1));
  e.push_back(BankEntry("_DARK_EXACT", 5, {dark, dark}, 2));   // kind 2: never compressed
  ASSERT_EQ(OpenEngine(e), 1);
  Clear();
  ASSERT_EQ(shp_ShowShapeFromBankBright(10, 10, nullptr, Bank("_DARK"), 0), 1);
  ASSERT_EQ(shp_ShowShapeFromBankBright(40, 10, nullptr, Bank("_DARK_EXACT"), 0), 1);
  Frame();
  std::vector<uint32_t> px = Grab();
  EXPECT_EQ(Rgb(px, 12, 15), 0x203040u);   // keyed out
  EXPECT_EQ(Rgb(px, 20, 15), 0x0000FFu);
  EXPECT_EQ(Rgb(px, 42, 15), 0x000000u);   // stored colour kept
  EXPECT_EQ(Rgb(px, 50, 15), 0x0000FFu);
}

// A font of known metrics: letters 5 wide with advance 5, 'j' kerned by 2.
gfxw_Entry HandFont(const char* name) {
  // A bank holds 255 shapes: character codes 0 to 254.
  std::vector<gfxw_Image> g(255);
  for (int c = 0; c < 255; c++) {
    g[c] = gfxw_MakeImage(0, 10);
    if ((c >= 'a' && c <= 'z') || c == '-') {
      g[c] = gfxw_MakeImage(5, 10);
      for (int y = 2; y < 9; y++)
        for (int x = 0; x < 4; x++) g[c].px[y * 5 + x] = 0xFFFFFFFFu;
      gfxw_SetGlyphMetrics(g[c], c == 'j' ? 2 : 0, 5);
    }
  }
  return BankEntry(name, D2_TYPE_FONT, g);
}

TEST_F(RenderTest, TextWidthAndLayout) {
  std::vector<gfxw_Entry> e = ShapeEntries();
  e.push_back(HandFont("_FONT"));
  e.push_back(HandFont("_FONT_SMALL"));
  ASSERT_EQ(OpenEngine(e), 1);
  int f = d2_FindBank("_FONT");
  ASSERT_NE(d2_SetFont(f + 1), nullptr);
  EXPECT_EQ(d2_SpaceWidth, 4);
  EXPECT_EQ(d2_SetFont(d2_FindBank("_ICONS")), nullptr);   // not a font: unchanged
  EXPECT_EQ(d2_FontEntry, f + 1);
  ASSERT_NE(d2_SetFont(f), nullptr);
  EXPECT_EQ(d2_SpaceWidth, 8);
  EXPECT_EQ(d2_FontHeight, 10);
  struct { const char* text; int width; } widths[] = {
      {"", 2}, {"a", 9}, {"ab", 16}, {"aj", 14}, {"a j", 26}, {"a~b", 16}, {"~", 2}, {"\xE9", 4}};
  for (auto& w : widths) EXPECT_EQ(d2_GetTextWidth(w.text, f), w.width) << w.text;
  EXPECT_EQ(d2_GetTextWidth("a", f + 1), 9);
  EXPECT_EQ(d2_GetTextWidth("a", d2_FindBank("_ICONS")), 0);

  struct Layout {
    const char* what;
    const char* text;
    int x, width, flags;
    int height, max_width, min_x;
  } layouts[] = {
      {"fits", "aa bb", 0, 200, 0, 10, 16 + 8 + 16, 0},
      // A line's width counts the space after each of its words but the text's last.
      {"wraps at words", "aaa bbb ccc", 0, 40, 0, 30, 23 + 8, 0},
      {"a word that reaches the width only with its space moves on", "aaa bbb ccc ddd", 0, 56, 0, 30,
       23 + 8 + 23, 0},
      {"~ ends a line", "aa~ bb", 0, 200, 0, 20, 16 + 8, 0},
      {"centred wrapped lines", "aaa bbb", 10, 40, D2_TEXT_CENTRE, 20, 23 + 8, 10 + (40 - 31) / 2},
      {"cut at a hyphen", "aaaa-bbbb", 0, 50, 0, 20, 37, 0},
      {"cut at a ~ with a hyphen", "aaaa~bbbb", 0, 50, 0, 20, 37, 0},
      {"long word broken inside", "aaaaaaaaaaaa", 0, 30, 0, 30, 86, 0},
      {"right-aligned", "aa", 10, 100, D2_TEXT_RIGHT, 10, 16, 10 + 100 - 16},
      {"centred", "aa", 10, 100, D2_TEXT_CENTRE, 10, 16, 10 + 42},
      {"centred only when it fits", "aaaaaaaaaaaa", 10, 30, D2_TEXT_CENTRE, 30, 86, 10},
  };
  for (auto& l : layouts) {
    EXPECT_EQ(d2_DrawText(l.x, 0, l.width, 100, nullptr, l.text, l.flags), l.height) << l.what;
    EXPECT_EQ(d2_TextHeight, l.height) << l.what;
    EXPECT_EQ(d2_TextMaxWidth, l.max_width) << l.what;
    EXPECT_EQ(d2_TextMinX, l.min_x) << l.what;
  }
  // Measuring queues nothing; drawing does, one quad per glyph ('-' drawn at the cut).
  EXPECT_EQ(shp_QuadCount, 0);
  d2_DrawText(0, 0, 50, 100, d2_ScreenSurface, "aaaa~bbbb", 0);
  EXPECT_EQ(shp_QuadCount, 9);
  shp_FlushQuads();
  // A box that would pass the right edge is moved left to end at it.
  d2_DrawText(W - 10, 20, 100, 100, d2_ScreenSurface, "aa", D2_TEXT_BOX_ONSCREEN);
  EXPECT_EQ(d2_TextMinX + d2_TextMaxWidth, W);
  shp_FlushQuads();
  // One line onto the surface: kerning before every character, '~' silent.
  d2_DrawTextToSurface(5, 5, d2_ScreenSurface, "aj~ a", 0);
  EXPECT_EQ(d2_SurfaceTextWidth, 7 + 5 + 8 + 7);
  EXPECT_EQ(d2_SurfaceTextHeight, 10);
  d2_DrawTextToSurface(W - 8, 5, nullptr, "aaaa", 0);
  EXPECT_EQ(d2_SurfaceTextWidth, 14);   // stops at the screen width
  shp_FlushQuads();
}

TEST_F(RenderTest, DemoBankMatchesGolden) {
  std::string bank = DemoBank();
  ASSERT_TRUE(std::filesystem::exists(bank)) << bank;
  std::string root = std::filesystem::path(bank).parent_path().parent_path().string() + "/";
  ASSERT_EQ(d2_Open(nullptr, W, H, root.c_str(), "orvek.gfx"), 1);
  for (const char* name : {"_FONT", "_MOUSE_CURSOR", "_WIN_BORDER", "_WIN_BORDER_PERGA", "_WIN_ICONS",
                           "_SLIDER_INPUT", "_BUTTON_PULLDOWN", "_MISC", "_EXTRA_SYMBOLS",
                           "_HEADLINE_GOLD_BIG", "_LOADING_PIC", "_MENUE_BACKGROUND", "_CHARACTER_ICONS"})
    EXPECT_GE(d2_FindBank(name), 0) << name;
  EXPECT_EQ(d2_BankFont, d2_FindBank("_FONT"));
  EXPECT_NE(d2_EntryData(d2_BankMouseCursor), nullptr);   // pinned: loaded at open
  EXPECT_EQ(d2_EntryData(d2_FindBank("_LOADING_PIC")), nullptr);
  Clear();
  int f = d2_FindBank("_FONT");
  int y = 2;
  for (int font : {f, f + 1, f + 2, f + 3, d2_FindBank("_HEADLINE_GOLD_BIG")}) {
    ASSERT_NE(d2_SetFont(font), nullptr);
    d2_DrawTextToSurface(4, y, d2_ScreenSurface, "Quill & Ink: 1234 jumps.", 2);
    y += d2_FontHeight + 2;
  }
  shp_ShapeBank* cur = Bank("_MOUSE_CURSOR");
  shp_ShapeBank* icons = Bank("_WIN_ICONS");
  shp_ShapeBank* border = Bank("_WIN_BORDER_PERGA");
  ASSERT_NE(cur, nullptr);
  ASSERT_NE(icons, nullptr);
  ASSERT_NE(border, nullptr);
  for (int i = 0; i < 6; i++) shp_ShowShapeFromBank(4 + 26 * i, 120, nullptr, icons, i);
  for (int i = 0; i < 8; i++) shp_ShowShapeFromBank(4 + 16 * i, 150, nullptr, border, i);
  shp_ShowShapeFromBank(200, 140, nullptr, cur, 0);
  shp_ShowShapeFromBank(140, 150, nullptr, Bank("_BUTTON_PULLDOWN"), 1);
  Frame();
  ExpectGolden("demo.png");
}

}  // namespace
