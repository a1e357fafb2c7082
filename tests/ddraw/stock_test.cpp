// The texture stock: generated textures recycle their device surfaces by
// size through a cache whose least recently used entry is replaced; texture
// files load with their mip levels at the texture quality; the frames of an
// animated texture form one family that objects step through.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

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
    if (mounted) vfs_Close(0);
  }
  // A folder of the test's own holding the named 16 x 16 pictures (each
  // of another red) below "textures/", mounted as the data root.
  void Mount(const std::vector<std::string>& names);
  static int Live(const char* name) {
    int n = 0;
    for (int i = 0; i < d3ts_Count; i++)
      n += d3ts_Table[i].RefCount > 0 && strcmp(d3ts_Table[i].Name, name) == 0;
    return n;
  }
  bool mounted = false;
};

}  // namespace

TEST_F(DdTextureStock, CacheReplacesTheLeastRecentlyUsed) {
  std::vector<uint16_t> px(16 * 16, 0xF800);
  std::vector<d3_Texture*> t;
  for (int i = 0; i < 65; i++) {
    d3_Texture* e = LoadTextureSoft("*shadow", 16, 1, 255, 0, 0, 0, px.data(), 0);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->DdSurface, nullptr);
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
  dx6_Surface* last = t[64]->DdSurface;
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
  d3_Texture* a = LoadTextureSoft("*tile", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(a, nullptr);
  dx6_Surface* s = a->DdSurface;
  d3ts_Release(a);
  EXPECT_EQ(ts_CacheUsed, 1);
  // Another size gets a surface of its own; the same size takes the cached.
  d3_Texture* b = LoadTextureSoft("*tile", 64, 1, 255, 0, 0, 0, nullptr, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->DdSurface, s);
  EXPECT_EQ(ts_CacheUsed, 1);
  d3_Texture* c = LoadTextureSoft("*tile", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->DdSurface, s);
  EXPECT_EQ(ts_CacheUsed, 0);
  // The data went into the surface.
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  ASSERT_EQ(dx6_Lock(c->DdSurface, nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  uint16_t first = ((uint16_t*)d.lpSurface)[0];
  EXPECT_EQ(first, 0x07E0);
  dx6_Unlock(c->DdSurface, nullptr);
  // A texture that is not generated releases its objects instead.
  d3_Texture* f = LoadTextureSoft("shadow_file", 32, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(f, nullptr);
  d3ts_Release(f);
  EXPECT_EQ(f->DdSurface, nullptr);
  EXPECT_EQ(ts_CacheUsed, 0);
}

TEST_F(DdTextureStock, VariantsAreFoundInTheirGroup) {
  d3_Texture* base = LoadTextureSoft("*a", 8, 1, 255, 0, 0, 0, nullptr, 0);
  d3_Texture* v1 = LoadTextureSoft("*b", 8, 1, 255, 0, 0, 0, nullptr, 0);
  d3_Texture* v2 = LoadTextureSoft("*c", 8, 1, 128, 0, 0, 0, nullptr, 0);
  ASSERT_TRUE(base && v1 && v2);
  base->Family = v1->Family = v2->Family = 7;
  v1->Frame = 3;
  v2->Frame = 3;
  int bi = (int)(base - d3ts_Table);
  EXPECT_EQ(d3ts_FindVariant(bi, 0), base);
  EXPECT_EQ(d3ts_FindVariant(bi, 3), v1);   // opaque: searched from the front
  base->LoadWord = 100;
  EXPECT_EQ(d3ts_FindVariant(bi, 3), v2);   // transparent: from the back
  EXPECT_EQ(d3ts_FindVariant(bi, 4), nullptr);
  EXPECT_EQ(d3ts_FindVariant(-1, 0), nullptr);
}

// The game opens the stock by the form both programs share: the same table
// the slot lookups read, the engine's surface cache, the mip levels as the
// stock option; opening again closes the stock that is open first.
TEST_F(DdTextureStock, SharedOpenFillsTheSharedTable) {
  std::vector<uint16_t> px(8 * 8, 0x07E0);
  ASSERT_NE(LoadTextureSoft("*before", 8, 1, 255, 0, 0, 0, px.data(), 0), nullptr);
  ASSERT_EQ(InitTextures(16, 2), 1);
  EXPECT_EQ(d3ts_Count, 16);
  EXPECT_EQ(ts_CacheSize, 64);
  EXPECT_EQ(ts_CacheUsed, 0);   // the earlier stock's texture went with it
  EXPECT_EQ(ts_StockOption, 2);
  for (int i = 0; i < d3ts_Count; i++) {
    EXPECT_EQ(d3ts_Table[i].RefCount, 0);
    EXPECT_EQ(d3ts_Table[i].Family, -1);
    EXPECT_EQ(d3ts_Table[i].Base, -1);
  }
  d3_Texture* t = LoadTextureSoft("*after", 8, 1, 255, 0, 0, 0, px.data(), 0);
  ASSERT_NE(t, nullptr);
  int slot = d3ts_Index(t);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(d3ts_At(slot), t);
  EXPECT_EQ(d3ts_FindVariant(slot, 0), t);
  EXPECT_EQ(InitTextures(0, 2), 0);   // no table for no entries
  EXPECT_EQ(d3ts_Table, nullptr);
}

namespace {

// The top-left pixel of a bottom-up 24-bit demo bitmap, read straight from
// its file bytes.
bool FirstPixel(const char* file, int* r, int* g, int* b) {
  std::string path = std::string(getenv("ORVEK_DATA") ? getenv("ORVEK_DATA") : ".") + "/textures/" + file;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t head[54];
  bool ok = fread(head, 1, 54, f) == 54;
  int32_t w, h;
  uint32_t off;
  memcpy(&off, head + 10, 4);
  memcpy(&w, head + 18, 4);
  memcpy(&h, head + 22, 4);
  uint8_t px[3];
  ok = ok && fseek(f, (long)off + (long)(h - 1) * ((w * 3 + 3) & ~3), SEEK_SET) == 0 && fread(px, 1, 3, f) == 3;
  fclose(f);
  *b = px[0];
  *g = px[1];
  *r = px[2];
  return ok;
}

}  // namespace

TEST_F(DdTextureStock, TextureFilesLoadWithTheirLevelsAndQuality) {
  const char* root = getenv("ORVEK_DATA");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(vfs_init(root, 1), 1);
  int r, g, b;
  ASSERT_TRUE(FirstPixel("DACH_ZIEGEL.BMP", &r, &g, &b));
  const dx6_PixelFormat& wide = d3d_UsedTexFormat.b;
  ASSERT_EQ(wide.dwRBitMask, 0xF800u);
  struct Case {
    int shift, extra, side, levels;
  } cases[] = {{0, 3, 64, 4}, {0, 10, 64, 5}, {1, 0, 32, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra * 10 + c.shift);
    d3d_TextureShift = c.shift;
    dx6_Surface *s = nullptr, *t = nullptr;
    ASSERT_EQ(LoadTexture("textures/DACH_ZIEGEL.BMP", &wide, &s, &t, c.extra, 64, 64), 1);
    ASSERT_NE(t, nullptr);
    int levels = 0, side = 0;
    dx6_Surface* level = s;
    dx6_SurfaceAddRef(level);
    while (level) {
      dx6_SurfaceDesc d = {};
      d.dwSize = sizeof d;
      ASSERT_EQ(dx6_GetSurfaceDesc(level, &d), DD_OK);
      if (!levels) side = (int)d.dwWidth;
      levels++;
      uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
      dx6_Surface* next = nullptr;
      dx6_GetAttachedSurface(level, &caps, &next);
      dx6_SurfaceRelease(level);
      level = next;
    }
    EXPECT_EQ(side, c.side);
    EXPECT_EQ(levels, c.levels);
    if (c.shift == 0) {
      // The file's top row is the texture's first row, packed to 5-6-5.
      dx6_SurfaceDesc d = {};
      d.dwSize = sizeof d;
      ASSERT_EQ(dx6_Lock(s, nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      uint16_t px = *(const uint16_t*)d.lpSurface;
      dx6_Unlock(s, nullptr);
      EXPECT_EQ(px, (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
    }
    dx6_SurfaceRelease(t);
    dx6_SurfaceRelease(s);
  }
  d3d_TextureShift = 0;
  // A picture of another size than named, or none, loads nothing and says so.
  dx6_Surface *s = nullptr, *t = nullptr;
  unsigned before = err_MessageCount();
  EXPECT_EQ(LoadTexture("textures/DACH_ZIEGEL.BMP", &wide, &s, &t, 0, 128, 128), 0);
  EXPECT_EQ(LoadTexture("textures/NONE.BMP", &wide, &s, &t, 0, 64, 64), 0);
  EXPECT_EQ(err_MessageCount(), before + 2);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(t, nullptr);
  vfs_Close(0);

  // A file that claims far more pixels than it holds is refused before its
  // pixels are allocated.
  std::string dir = std::string(testing::TempDir()) + "dd_cut_tex";
  std::string cmd = "mkdir -p " + dir;
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::vector<uint8_t> bmp(1000, 0);
  bmp[0] = 'B'; bmp[1] = 'M';
  bmp[14] = 40;
  bmp[19] = 0x20;   // 8192 x 8192
  bmp[23] = 0x20;
  bmp[26] = 1;
  bmp[28] = 24;
  FILE* f = fopen((dir + "/CUT.BMP").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bmp.data(), 1, bmp.size(), f);
  fclose(f);
  ASSERT_EQ(vfs_init(dir.c_str(), 1), 1);
  EXPECT_EQ(LoadTexture("CUT.BMP", &wide, &s, &t, 0, 8192, 8192), 0);
  EXPECT_NE(strstr(err_LastMessage(), "too short"), nullptr);
  vfs_Close(0);
}

// ------------------------------------------------------------ animated textures

namespace {

// A square 24-bit bitmap of one colour.
std::vector<uint8_t> SquareBmp(int side, uint8_t red) {
  const int row = (side * 3 + 3) & ~3;
  std::vector<uint8_t> b(54 + (size_t)row * side, 0);
  auto put32 = [&](int at, uint32_t v) { memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, (uint32_t)b.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)side);
  put32(22, (uint32_t)side);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) b[54 + (size_t)y * row + 3 * x + 2] = red;
  return b;
}

void DdTextureStock::Mount(const std::vector<std::string>& names) {
  const std::string dir = std::string(testing::TempDir()) + "dd_anim_tex";
  const std::string cmd = "rm -rf " + dir + " && mkdir -p " + dir + "/textures";
  ASSERT_EQ(system(cmd.c_str()), 0);
  uint8_t red = 10;
  for (const std::string& n : names) {
    const std::vector<uint8_t> bmp = SquareBmp(16, red += 40);
    FILE* f = fopen((dir + "/textures/" + n + ".BMP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bmp.data(), 1, bmp.size(), f);
    ASSERT_EQ(fclose(f), 0);
  }
  ASSERT_EQ(vfs_init(dir.c_str(), 1), 1);
  mounted = true;
  d3ts_SetTexturePath("textures/");
}

// Speed index 7 (five ticks a frame) in bits 2..5 of the format byte.
constexpr uint8_t kSpeed7 = 7 << 2;

}  // namespace

// Frame 0 brings the frames after it into one family, up to the first
// missing picture: a picture after the gap is never looked at.
TEST_F(DdTextureStock, FramesJoinOneFamilyUpToTheFirstMissingPicture) {
  Mount({"FEUER_A0", "FEUER_A1", "FEUER_A2", "FEUER_A4", "PLAIN", "_A0"});
  d3_Texture* f0 = d3ts_Load("FEUER_A0", 255, kSpeed7, 0);
  ASSERT_NE(f0, nullptr);
  ASSERT_GE(f0->Family, 0);
  EXPECT_EQ(f0->Frame, 0);
  EXPECT_EQ(f0->FrameCount, 3);
  for (int k = 1; k <= 2; k++) {
    const std::string name = "FEUER_A" + std::to_string(k);
    d3_Texture* m = d3ts_FindTexture(name.c_str());
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->Family, f0->Family);
    EXPECT_EQ(m->Frame, k);
    EXPECT_EQ(m->FrameCount, 3);
    EXPECT_EQ(m->AnimSpeed, 7) << "the frames are drawn as frame 0 is";
    EXPECT_EQ(d3ts_FindVariant(d3ts_Index(f0), k), m);
  }
  EXPECT_EQ(d3ts_FindTexture("FEUER_A4"), nullptr) << "frame 3 is missing: the family ends before it";
  EXPECT_EQ(d3ts_FindVariant(d3ts_Index(f0), 3), nullptr);
  // Frame 0 uploads its family with it.
  ASSERT_EQ(d3ts_Upload(f0), 1);
  EXPECT_NE(d3ts_FindTexture("FEUER_A2")->DdSurface, nullptr);

  // A later frame loaded by name, a name without "_A<n>", and an "_A0"
  // whose underscore is the first character are plain pictures.
  for (const char* name : {"FEUER_A4", "PLAIN", "_A0"}) {
    d3_Texture* t = d3ts_Load(name, 255, kSpeed7, 0);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Family, -1) << name;
    EXPECT_EQ(t->FrameCount, 0) << name;
    d3ts_Release(t);
  }
  // Shown half transparent the frames are another family of that alpha.
  d3_Texture* h0 = d3ts_Load("FEUER_A0", 128, kSpeed7, 0);
  ASSERT_NE(h0, nullptr);
  ASSERT_NE(h0, f0);
  EXPECT_NE(h0->Family, f0->Family);
  EXPECT_EQ(h0->FrameCount, 3);
  d3_Texture* h2 = d3ts_FindVariant(d3ts_Index(h0), 2);
  ASSERT_NE(h2, nullptr);
  EXPECT_EQ(h2->LoadWord & 255, 128u);
  EXPECT_EQ(Live("FEUER_A2"), 2);

  // Loaded again frame 0 is shared; its frames go with its last reference.
  EXPECT_EQ(d3ts_Load("FEUER_A0", 255, kSpeed7, 0), f0);
  d3ts_Release(f0);
  EXPECT_EQ(Live("FEUER_A1"), 2);
  d3ts_Release(f0);
  d3ts_Release(h0);
  EXPECT_EQ(Live("FEUER_A1"), 0);
  EXPECT_EQ(Live("FEUER_A2"), 0);

  // A table too small for every frame ends the family at the last one it took.
  ASSERT_EQ(InitTextures(2, 0, 4, 0), 1);
  d3_Texture* t0 = d3ts_Load("FEUER_A0", 255, kSpeed7, 0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->FrameCount, 2);
  ASSERT_NE(d3ts_FindTexture("FEUER_A1"), nullptr);
  EXPECT_EQ(d3ts_FindTexture("FEUER_A1")->FrameCount, 2);
  d3ts_Release(t0);
  EXPECT_EQ(Live("FEUER_A1"), 0);
}

// An object shows frame (time / divisor + CRC of its address) mod count of
// each animated texture: its materials and the polygons of its level that
// draw the family. Other textures are left.
TEST_F(DdTextureStock, AnObjectShowsTheFrameItsClockChooses) {
  Mount({"FEUER_A0", "FEUER_A1", "FEUER_A2", "PLAIN"});
  d3_Texture* fire = d3ts_Load("FEUER_A0", 255, kSpeed7, 0);
  d3_Texture* plain = d3ts_Load("PLAIN", 255, kSpeed7, 0);
  d3_Texture* still = d3ts_Load("FEUER_A0", 255, 0, 0);   // speed index 0: not animated
  ASSERT_TRUE(fire && plain && still);
  ASSERT_NE(still, fire);

  static d3_Object o;
  d3_ModelSlot slot = {};
  void* textures[6] = {fire, plain, still, fire, plain, still};
  slot.MaterialCount = 3;
  slot.Textures = textures;
  slot.DrawTextures = textures + 3;
  d3_Poly polys[4] = {};
  polys[0].texture = fire;
  polys[1].texture = plain;
  polys[2].texture = fire;
  polys[3].texture = still;
  void* list[3] = {fire, plain, still};
  slot.SoftPolys = polys;
  slot.SoftPolyCount = 4;
  slot.SoftTextures = list;
  slot.SoftTextureCount = 3;
  o.Model = &slot;
  const void* addr = &o;
  const uint32_t crc = CalcCrc32(&addr, sizeof addr);
  std::vector<int> seen;
  for (uint32_t t : {0u, 4u, 5u, 12u, 15u, 1000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(t);
    d3ts_AnimateObjectTextures(&o, t);
    const uint32_t frame = (t / 5 + crc) % 3;
    const d3_Texture* shown = (const d3_Texture*)textures[3];
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Family, fire->Family);
    EXPECT_EQ(shown->Frame, frame);
    EXPECT_EQ(polys[0].texture, shown);
    EXPECT_EQ(polys[2].texture, shown);
    EXPECT_EQ(polys[1].texture, plain);
    EXPECT_EQ(polys[3].texture, still);
    EXPECT_EQ(textures[4], plain);
    EXPECT_EQ(textures[5], still);
    EXPECT_EQ(textures[0], fire) << "the chosen texture stays frame 0";
    seen.push_back((int)frame);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 2) << "the frames change with the clock";
  // An object without a model, and none, are left alone.
  o.Model = nullptr;
  d3ts_AnimateObjectTextures(&o, 5);
  d3ts_AnimateObjectTextures(nullptr, 5);
  for (d3_Texture* t : {fire, plain, still}) d3ts_Release(t);
}
