// The floor tile texture cache: blend weights, shared entries by corner
// pattern and universe, texture and cell sizes, a full frame, the
// composers (plain and SIMD alike) and the source levels of the demo
// tree's floor textures.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3d6.h"
#include "d3fl6.h"
#include "d3ts.h"
#include "mem.h"
#include "vfs.h"

namespace {

struct DdFloorCache : ::testing::Test {
  d3fl_Sources src = {};
  std::vector<uint32_t> images[3][3];
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
    d3_OpenParams p = {};
    p.screen_width = 320;
    p.screen_height = 240;
    p.depth = 16;
    p.display_type = 1;
    p.want_3d = 1;
    p.poly_capacity = 16;
    p.texture_count = 2048;
    p.z_depth = 32;
    p.view_width = 320;
    p.view_height = 240;
    p.near_z = 4;
    p.far_z = 12000;
    p.focal = 256;
    ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
    // Three flat test textures, each level its own colour.
    for (int t = 0; t < 3; t++)
      for (int l = 0; l < 3; l++) {
        images[t][l].assign(64 * 64, 0);
        for (int i = 0; i < 64 * 64; i++)
          images[t][l][i] = (uint32_t)(((t * 80 + l * 10 + i % 64) & 255) | ((i / 64 * 4) & 255) << 8 | (t * 100) << 16);
        src.image[t][l] = images[t][l].data();
      }
  }
  void TearDown() override { d3_Shutdown(); }
  static uint16_t Pack565(uint32_t bgrx) {
    return (uint16_t)((((bgrx >> 16) & 255) >> 3) << 11 | (((bgrx >> 8) & 255) >> 2) << 5 | ((bgrx & 255) >> 3));
  }
};

TEST_F(DdFloorCache, BlendWeights) {
  EXPECT_EQ(std::vector<int>(d3fl_Weights64[0], d3fl_Weights64[0] + 4), (std::vector<int>{255, 0, 0, 0}));
  const uint8_t* w = d3fl_Weights64[32 * 64 + 32];
  EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{64, 63, 64, 64}));
  for (auto* t : {&d3fl_Weights64[0], &d3fl_Weights32[0], &d3fl_Weights16[0]}) {
    int n = t == &d3fl_Weights64[0] ? 64 * 64 : t == &d3fl_Weights32[0] ? 32 * 32 : 16 * 16;
    for (int i = 0; i < n; i++) {
      int sum = t[i][0] + t[i][1] + t[i][2] + t[i][3];
      ASSERT_TRUE(sum == 254 || sum == 255) << i << ": " << sum;
    }
  }
}

TEST_F(DdFloorCache, TextureAndCellSizes) {
  struct Case {
    int tile, step, size, cell;
  } cases[] = {
      {64, 1, 64, 64}, {64, 4, 64, 16}, {128, 2, 128, 64}, {128, 4, 128, 32}, {32, 4, 32, 8}, {48, 1, 16, 16},
  };
  const uint8_t map[16 * 16] = {};
  for (const Case& c : cases) {
    d3fl_SetTextureSize(c.tile);
    d3_Texture* t = d3fl_GetTileTexture(map, 16, 0, 0, c.step, &src);
    ASSERT_NE(t, nullptr) << c.tile;
    EXPECT_EQ(t->Size, c.size) << c.tile << " step " << c.step;
    d3fl_CacheEntry* e = d3fl_EntryOf(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size / e->step, c.cell) << c.tile << " step " << c.step;
    EXPECT_STREQ(t->Name, c.step == 1 ? "*fltx1" : c.step == 2 ? "*fltx2" : "*fltx4");
  }
  // Sizes outside 4..256 change nothing.
  d3fl_SetTextureSize(64);
  d3fl_SetTextureSize(512);
  d3fl_SetTextureSize(2);
  EXPECT_EQ(d3fl_TileTextureSize, 64);
  EXPECT_EQ(d3fl_TileLevelShift, 0);
}

TEST_F(DdFloorCache, EqualPatternsShareAnEntryPerUniverse) {
  uint8_t map[16 * 16] = {};
  map[16 * 5 + 5] = 1;   // one point of texture 1 at (5, 5)
  d3_Texture* a = d3fl_GetTileTexture(map, 16, 0, 0, 1, &src);
  d3_Texture* b = d3fl_GetTileTexture(map, 16, 8, 8, 1, &src);   // same all-0 corners elsewhere
  d3_Texture* c = d3fl_GetTileTexture(map, 16, 4, 4, 1, &src);   // corner (1, 1) is texture 1
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The map wraps: the corners of (15, 15) are (15..0, 15..0).
  map[0] = 1;
  d3_Texture* wrap = d3fl_GetTileTexture(map, 16, 15, 15, 1, &src);
  EXPECT_NE(wrap, a);
  ASSERT_EQ(d3_SelectUniverse(1), 1);
  d3_Texture* other = d3fl_GetTileTexture(map, 16, 8, 8, 1, &src);
  EXPECT_NE(other, a) << "another universe gets its own entry";
  d3_SelectUniverse(0);
}

TEST_F(DdFloorCache, AFullFrameGivesNoTexture) {
  d3fl_InitTextureCache(2);
  uint8_t map[16 * 16] = {};
  for (int i = 0; i < 16 * 16; i++) map[i] = (uint8_t)(i % 3);
  d3_Frame = 7;
  ASSERT_NE(d3fl_GetTileTexture(map, 16, 0, 0, 1, &src), nullptr);
  ASSERT_NE(d3fl_GetTileTexture(map, 16, 1, 0, 1, &src), nullptr);
  EXPECT_EQ(d3fl_GetTileTexture(map, 16, 2, 0, 1, &src), nullptr);
  // Next frame the least recently used entry is taken.
  d3_Frame = 8;
  EXPECT_NE(d3fl_GetTileTexture(map, 16, 2, 0, 1, &src), nullptr);
}

TEST_F(DdFloorCache, ComposersAgreeAndAUniformQuadCopiesItsTexture) {
  uint8_t map[16 * 16] = {};
  d3fl_SetTextureSize(64);
  d3_Texture* t = d3fl_GetTileTexture(map, 16, 0, 0, 1, &src);
  d3fl_CacheEntry* e = d3fl_EntryOf(t);
  ASSERT_NE(e, nullptr);
  std::vector<uint16_t> out(64 * 64), simd(64 * 64);
  d3fl_ComposePlain(e, out.data(), 64);
  for (int i = 0; i < 64 * 64; i++) ASSERT_EQ(out[i], Pack565(images[0][0][i])) << i;
  // Mixed corners at steps 1, 2 and 4 and tile sizes 64, 128 and 32.
  for (int i = 0; i < 16 * 16; i++) map[i] = (uint8_t)((i * 7 + i / 16) % 3);
  for (int tile : {64, 128, 32})
    for (int step : {1, 2, 4}) {
      d3fl_SetTextureSize(tile);
      e = d3fl_EntryOf(d3fl_GetTileTexture(map, 16, 3, 5, step, &src));
      ASSERT_NE(e, nullptr);
      const int n = e->size;
      out.assign((size_t)n * n, 0);
      simd.assign((size_t)n * n, 1);
      d3fl_ComposePlain(e, out.data(), n);
      d3fl_ComposeSimd(e, simd.data(), n);
      EXPECT_EQ(out, simd) << tile << " step " << step;
    }
}

// The source level a cell reads follows its pixel count: 64-pixel cells the
// texture's own image, 32 its "_high_1" level, 16 and fewer its "_high_2"
// level, a cell of 8 taking every second pixel. Each level of the fixture
// has its own colours, so the composed pixels show which level was read and
// where in it.
TEST_F(DdFloorCache, CellSizesChooseTheSourceLevel) {
  struct Case {
    int tile, step, size, cell, level, stride;
  } cases[] = {
      {128, 2, 128, 64, 0, 1}, {128, 4, 128, 32, 1, 1}, {32, 4, 32, 8, 2, 2},
      {64, 1, 64, 64, 0, 1},   {64, 2, 64, 32, 1, 1},   {64, 4, 64, 16, 2, 1},
  };
  for (int l = 0; l < 3; l++)   // red tells the levels apart
    for (uint32_t& px : images[2][l]) px = (px & 0xFFFFu) | (uint32_t)(l * 100) << 16;
  uint8_t map[16 * 16];
  memset(map, 2, sizeof map);   // every corner texture 2: composed without weights
  const int qx = 3, qy = 5;
  for (const Case& c : cases) {
    d3fl_SetTextureSize(c.tile);
    d3fl_CacheEntry* e = d3fl_EntryOf(d3fl_GetTileTexture(map, 16, qx, qy, c.step, &src));
    ASSERT_NE(e, nullptr) << c.tile << " step " << c.step;
    ASSERT_EQ(e->size, c.size) << c.tile << " step " << c.step;
    std::vector<uint16_t> out((size_t)c.size * c.size);
    d3fl_ComposePlain(e, out.data(), c.size);
    const int s = c.cell * c.stride;   // the level's cell width in source pixels
    int wrong = 0;
    for (int y = 0; y < c.size; y++)
      for (int x = 0; x < c.size; x++) {
        const int m = y / c.cell, i = x / c.cell;
        const int sy = (s * (qy + m)) % 64 + (y % c.cell) * c.stride;
        const int sx = (s * (qx + i)) % 64 + (x % c.cell) * c.stride;
        wrong += out[(size_t)y * c.size + x] != Pack565(images[2][c.level][sy * 64 + sx]);
      }
    EXPECT_EQ(wrong, 0) << c.tile << " step " << c.step;
  }
  d3fl_SetTextureSize(64);
}

TEST_F(DdFloorCache, ATakenEntryKeepsItsTextureSize) {
  d3fl_SetTextureSize(128);
  d3fl_InitTextureCache(1);
  uint8_t map[16 * 16] = {};
  map[1] = 2;
  d3_Frame = 1;
  d3_Texture* big = d3fl_GetTileTexture(map, 16, 0, 0, 2, &src);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Size, 128);
  d3_Frame = 2;
  d3_Texture* again = d3fl_GetTileTexture(map, 16, 4, 4, 1, &src);
  EXPECT_EQ(again, big);
  EXPECT_STREQ(again->Name, "*fltx1");
  d3fl_CacheEntry* e = d3fl_EntryOf(again);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 128);
  // One 128-pixel cell from the 64-pixel level: composed without reading
  // past it, every source pixel twice.
  std::vector<uint16_t> out(128 * 128), simd(128 * 128);
  d3fl_ComposePlain(e, out.data(), 128);
  d3fl_ComposeSimd(e, simd.data(), 128);
  EXPECT_EQ(out, simd);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[0], Pack565(images[0][0][0]));
}

TEST_F(DdFloorCache, SourceLevelsOfTheDemoTree) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(vfs_init((std::string(data) + "/").c_str(), 0), 1);
  d3ts_SetTexturePath("textures/");
  d3fl_Sources s = {};
  EXPECT_EQ(d3fl_LoadSources(&s, 8, "WIESE"), -1);
  EXPECT_EQ(d3fl_LoadSources(&s, 0, "NO_SUCH_FLOOR"), -1);
  ASSERT_EQ(d3fl_LoadSources(&s, 0, "WIESE"), 0);
  for (int l = 0; l < 3; l++) ASSERT_NE(s.image[0][l], nullptr) << l;
  // Level 1 holds the picture at 32 pixels tiled 2 x 2.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(s.image[0][1][y * 64 + x], s.image[0][1][(y + 32) * 64 + x + 32]);
  // Every floor texture of the demo tree has its two finer levels as files
  // of their own: the picture at 32 pixels (means of 2 x 2) tiled 2 x 2, and
  // at 16 pixels (means of 4 x 4) tiled 4 x 4.
  for (const char* name : {"WIESE", "ERDE", "WASSER", "DIELEN", "STEINBODEN"}) {
    for (const char* suffix : {"", "_high_1", "_high_2"})
      EXPECT_TRUE(vfs_FileExists((std::string("textures/") + name + suffix + ".BMP").c_str())) << name << suffix;
    d3fl_Sources f = {};
    ASSERT_EQ(d3fl_LoadSources(&f, 2, name), 2) << name;
    for (int level = 1; level <= 2; level++) {
      const int k = 1 << level, small = 64 / k;
      int wrong = 0;
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
          for (int ch = 0; ch < 24; ch += 8) {
            int sum = 0;
            for (int j = 0; j < k; j++)
              for (int i = 0; i < k; i++)
                sum += (int)(f.image[2][0][((y % small) * k + j) * 64 + (x % small) * k + i] >> ch & 255);
            wrong += (int)(f.image[2][level][y * 64 + x] >> ch & 255) != (sum + k * k / 2) / (k * k);
          }
      EXPECT_EQ(wrong, 0) << name << " level " << level;
    }
    d3fl_FreeSources(&f);
  }
  // A floor texture whose finer levels are missing gets them halved:
  // the level-0 texture of the demo tree that has no "_high_1" file.
  ASSERT_EQ(d3fl_LoadSources(&s, 1, "WIESE_high"), 1);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(s.image[1][2][y * 64 + x], s.image[1][2][(y + 16) * 64 + x + 48]);
  d3fl_FreeSources(&s);
  vfs_Close(0);
}

}  // namespace
