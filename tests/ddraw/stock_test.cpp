// The texture stock: generated textures recycle their device surfaces by
// size through a cache whose least recently used entry is replaced.
#include <vector>

#include <gtest/gtest.h>

#include "d3ts6.h"
#include "mem.h"

namespace {

struct DdTextureStock : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(65536), 1);
    }
    ASSERT_TRUE(dd_CreateDirectDraw(1, 16, nullptr, nullptr));
    ASSERT_TRUE(d3d_SelectDevice(16, nullptr, nullptr));
    ASSERT_TRUE(dd_OpenDisplay(64, 64, 16, 1, nullptr, nullptr, 0));
    ASSERT_TRUE(d3d_CreateDevice(8, 0x31545844u, 16, 32));
    ASSERT_TRUE(InitTextures(4096, 0, 4, 64));
  }
  void TearDown() override {
    CloseTextures();
    d3d_ReleaseDevice();
    dd_CloseDisplay();
  }
};

}  // namespace

TEST_F(DdTextureStock, CacheReplacesTheLeastRecentlyUsed) {
  std::vector<uint16_t> px(16 * 16, 0xF800);
  std::vector<ts_Texture*> t;
  for (int i = 0; i < 65; i++) {
    ts_Texture* e = LoadTextureSoft("*shadow", 16, 1, 255, 0, 0, 0, px.data(), 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->surface, nullptr);
    t.push_back(e);
  }
  EXPECT_EQ(ts_GeneratedCount, 65);
  // Release 64 of them at frames 10..73: the cache fills.
  for (int i = 0; i < 64; i++) {
    d3_Frame = 10 + i;
    d3ts_Release(t[i]);
  }
  EXPECT_EQ(ts_CacheUsed, 64);
  // Entry 0 (frame 10) is the least recently used: keep a reference to its
  // surface so that its release by the cache can be seen.
  dx6_Surface* oldest = nullptr;
  for (int i = 0; i < 64; i++)
    if (ts_Cache[i].frame == 10) oldest = ts_Cache[i].surface;
  ASSERT_NE(oldest, nullptr);
  dx6_SurfaceAddRef(oldest);
  dx6_Surface* last = t[64]->surface;
  d3_Frame = 100;
  d3ts_Release(t[64]);
  EXPECT_EQ(ts_CacheUsed, 64);
  int found = 0;
  for (int i = 0; i < 64; i++) {
    EXPECT_NE(ts_Cache[i].surface, oldest);
    found += ts_Cache[i].surface == last && ts_Cache[i].frame == 100;
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(dx6_SurfaceRelease(oldest), 0u);   // ours was the last reference
}

TEST_F(DdTextureStock, GeneratedTexturesReuseSurfacesOfTheirSize) {
  std::vector<uint16_t> px(32 * 32, 0x07E0);
  ts_Texture* a = LoadTextureSoft("*tile", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(a, nullptr);
  dx6_Surface* s = a->surface;
  d3ts_Release(a);
  EXPECT_EQ(ts_CacheUsed, 1);
  // Another size gets a surface of its own; the same size takes the cached.
  ts_Texture* b = LoadTextureSoft("*tile", 64, 1, 255, 0, 0, 0, nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->surface, s);
  EXPECT_EQ(ts_CacheUsed, 1);
  ts_Texture* c = LoadTextureSoft("*tile", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->surface, s);
  EXPECT_EQ(ts_CacheUsed, 0);
  // The data went into the surface.
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  ASSERT_EQ(dx6_Lock(c->surface, nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  uint16_t first = ((uint16_t*)d.lpSurface)[0];
  EXPECT_EQ(first, 0x07E0);
  dx6_Unlock(c->surface, nullptr);
  // A texture that is not generated releases its objects instead.
  ts_Texture* f = LoadTextureSoft("shadow_file", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(f, nullptr);
  d3ts_Release(f);
  EXPECT_EQ(f->surface, nullptr);
  EXPECT_EQ(ts_CacheUsed, 0);
}

TEST_F(DdTextureStock, VariantsAreFoundInTheirGroup) {
  ts_Texture* base = LoadTextureSoft("*a", 8, 1, 255, 0, 0, 0, nullptr, 0);
  ts_Texture* v1 = LoadTextureSoft("*b", 8, 1, 255, 0, 0, 0, nullptr, 0);
  ts_Texture* v2 = LoadTextureSoft("*c", 8, 1, 128, 0, 0, 0, nullptr, 0);
  ASSERT_TRUE(base && v1 && v2);
  base->group = v1->group = v2->group = 7;
  v1->variant = 3;
  v2->variant = 3;
  int bi = (int)(base - ts_Textures);
  EXPECT_EQ(d3ts_FindVariant(bi, 0), base);
  EXPECT_EQ(d3ts_FindVariant(bi, 3), v1);   // opaque: searched from the front
  base->transparency = 100;
  EXPECT_EQ(d3ts_FindVariant(bi, 3), v2);   // transparent: from the back
  EXPECT_EQ(d3ts_FindVariant(bi, 4), nullptr);
  EXPECT_EQ(d3ts_FindVariant(-1, 0), nullptr);
}
