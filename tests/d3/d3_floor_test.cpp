// The floor without a device: its making from stored maps and from the
// bitmaps below "objects/boden/", the height query against values worked
// out by hand, the shading, the meshes of the tiles, the water and the
// floor block of scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "d3_asset_fixture.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3fl.h"
#include "err.h"
#include "vfs.h"

namespace {

struct Maps {
  int n;
  std::vector<uint8_t> height, texture, water;
  explicit Maps(int size, uint8_t h = 64) : n(size), height((size_t)size * size, h), texture((size_t)size * size, 0) {}
  uint8_t& H(int x, int z) { return height[(size_t)z * n + x]; }
  uint8_t& T(int x, int z) { return texture[(size_t)z * n + x]; }
};

// A description with stored maps (the way a scene file hands them over).
d3_FloorDesc Desc(Maps& m, float spacing = 2.0f, float scale = 0.5f) {
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "test");
  snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "test_tex");
  d.HeightData = m.height.data();
  d.TextureData = m.texture.data();
  d.MapSize = m.n;
  d.Spacing = spacing;
  d.HeightScale = scale;
  return d;
}

class Floor : public D3Assets {
 protected:
  d3_Floor* floor = nullptr;
  void TearDown() override {
    d3fl_FreeFloor(floor);
    D3Assets::TearDown();
  }
  // The world position of grid coordinates (ex, ez) of a floor made with
  // the default origin: origin (-n s / 2, -64 t, n s / 2), columns +x, rows -z.
  static void World(const d3_Floor* f, float ex, float ez, float out[3]) {
    const float s = f->ColumnStep[0];
    out[0] = -f->Size * s / 2 + ex * s;
    out[1] = 0;
    out[2] = f->Size * s / 2 - ez * s;
  }
  void WriteMap(const std::string& name, int w, int h, const std::vector<uint8_t>& px) {
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; i++) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = (uint8_t)i;
    Write("objects/boden/" + name, asw_BMP8(w, h, px, pal));
  }
};

// Heights worked out by hand on two quads, one of each diagonal, and a ramp
// on which every position lies on one plane (so the far half of a quad,
// answered from the nearest point's corner, must give the same plane).
TEST_F(Floor, HeightQueriesGiveTheHeightsOfTheGridTriangles) {
  Maps m(16);
  // Quad (3, 5): |h(3,5) - h(4,6)| = 8 <= |h(4,5) - h(3,6)| = 16: the
  // triangles share the edge (4,5)-(3,6).
  m.H(3, 5) = 64, m.H(4, 5) = 80, m.H(3, 6) = 64, m.H(4, 6) = 72;
  // Quad (8, 8): |64 - 100| > |70 - 80|: they share (8,8)-(9,9).
  m.H(8, 8) = 64, m.H(9, 8) = 70, m.H(8, 9) = 80, m.H(9, 9) = 100;
  d3_FloorDesc d = Desc(m);
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  EXPECT_TRUE(floor->Divide[5 * 16 + 3] & 0x80);
  EXPECT_FALSE(floor->Divide[8 * 16 + 8] & 0x80);
  struct Case {
    float ex, ez;
    int column, row;
    float height;   // world height = byte height x 0.5 - 32
  } cases[] = {
      // Triangle (3,5),(4,5),(3,6): 64 + 16 x 0.25 + 0 x 0.4 = 68.
      {3.25f, 5.4f, 3, 5, 68 * 0.5f - 32},
      // Triangle (8,8),(9,8),(9,9): 64 + 6 x 0.3 + 30 x 0.1 = 68.8.
      {8.3f, 8.1f, 8, 8, 68.8f * 0.5f - 32},
      // A flat corner of the floor.
      {12.2f, 12.3f, 12, 12, 0},
  };
  for (const Case& k : cases) {
    float p[3], h = -99;
    int col = -1, row = -1;
    World(floor, k.ex, k.ez, p);
    ASSERT_TRUE(d3fl_GetHeight(floor, p, 0, &col, &row, &h)) << k.ex;
    EXPECT_EQ(col, k.column) << k.ex;
    EXPECT_EQ(row, k.row) << k.ex;
    EXPECT_NEAR(h, k.height, 1e-4f) << k.ex << "," << k.ez;
  }
  d3fl_FreeFloor(floor);

  // A ramp: h = 64 + 2 x column, so the height at ex is (64 + 2 ex) x 0.5 - 32 = ex.
  Maps ramp(16);
  for (int z = 0; z < 16; z++)
    for (int x = 0; x < 16; x++) ramp.H(x, z) = (uint8_t)(64 + 2 * x);
  d3_FloorDesc dr = Desc(ramp);
  floor = d3fl_Load(&dr);
  ASSERT_NE(floor, nullptr);
  for (float ex : {1.0f, 2.3f, 5.7f, 9.5f, 12.9f})
    for (float ez : {0.6f, 4.4f, 7.5f, 11.2f}) {
      float p[3], h = -99;
      World(floor, ex, ez, p);
      ASSERT_TRUE(d3fl_GetHeight(floor, p, 1, nullptr, nullptr, &h));
      EXPECT_NEAR(h, ex, 1e-4f) << ex << "," << ez;
    }
}

TEST_F(Floor, HeightQueriesOutsideTheGridAreRefused) {
  Maps m(16);
  d3_FloorDesc d = Desc(m);
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  struct Case {
    float ex, ez;
    bool inside;
    int column;
  } cases[] = {
      {-1.2f, 3, true, 0},   // -0.7 truncates toward zero
      {-1.5f, 3, false, 0},
      {15.4f, 3, true, 15},
      {15.5f, 3, false, 0},
      {3, -2, false, 0},
      {3, 16.2f, false, 0},
  };
  for (const Case& k : cases) {
    float p[3], h = -99;
    int col = -1;
    World(floor, k.ex, k.ez, p);
    EXPECT_EQ(d3fl_GetHeight(floor, p, 0, &col, nullptr, &h), k.inside) << k.ex << "," << k.ez;
    if (k.inside) EXPECT_EQ(col, k.column);
    else EXPECT_EQ(h, -99) << "the height is left alone";
  }
  float p[3];
  World(floor, 4, 4, p);
  EXPECT_TRUE(d3fl_GetHeight(floor, p, 0, nullptr, nullptr, nullptr));
  EXPECT_FALSE(d3fl_GetHeight(nullptr, p, 0, nullptr, nullptr, nullptr));
}

// Maps from the bitmaps below "objects/boden/": what is accepted, what is
// refused, and the texture index normalised to start at slot 0.
TEST_F(Floor, BitmapsMakeTheFloorAndBadOnesAreRefused) {
  std::vector<uint8_t> heights(16 * 16, 64), tex(16 * 16, 3), other(8 * 8, 0), wide(128 * 64, 64);
  tex[5] = 4;
  tex[200] = 5;
  WriteMap("dorf.bmp", 16, 16, heights);
  WriteMap("dorf_tex.bmp", 16, 16, tex);
  WriteMap("dorf_w.bmp", 8, 8, other);
  WriteMap("klein_tex.bmp", 8, 8, other);
  WriteMap("breit.bmp", 128, 64, wide);
  std::vector<uint8_t> odd(24 * 24, 64), spread(16 * 16, 0);
  WriteMap("schief.bmp", 24, 24, odd);
  spread[7] = 9;   // indices 0..9 name more slots than there are
  WriteMap("bunt_tex.bmp", 16, 16, spread);
  Mount();
  auto desc = [](const char* name, const char* tex_name) {
    d3_FloorDesc d = {};
    snprintf(d.Name, sizeof d.Name, "%s", name);
    snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "%s", tex_name);
    d.Spacing = 1;
    d.HeightScale = 1;
    return d;
  };
  d3_FloorWaterRegion region = {};
  region.Alpha = 99;
  d3_FloorDesc ok = desc("dorf", "dorf_tex");
  ok.WaterRegions = &region;
  ok.WaterRegionCount = 1;
  floor = d3fl_Load(&ok);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->Size, 16);
  EXPECT_EQ(floor->TileSize, 2);
  EXPECT_EQ(floor->Mask, 15);
  EXPECT_EQ(floor->TextureIndex[0], 0) << "3..5 are stored as 0..2";
  EXPECT_EQ(floor->TextureIndex[5], 1);
  EXPECT_EQ(floor->TextureIndex[200], 2);
  EXPECT_EQ(floor->Water, nullptr) << "a water map of another size is left out";
  EXPECT_EQ(floor->WaterRegionCount, 0) << "no slot is named for water, so the regions go with it";
  ExpectVec(floor->Origin, -8, -64, 8);
  struct Refused {
    const char* name;
    const char* tex;
  } refused[] = {
      {"breit", "dorf_tex"},   // 128 x 64 is not square
      {"dorf", "klein_tex"},   // texture map of another size
      {"fehlt", "dorf_tex"},   // no height map
      {"dorf", "fehlt"},       // no texture map
      {"schief", "dorf_tex"},  // 24 is no power of two
      {"dorf", "bunt_tex"},    // index 9 names no slot
  };
  for (const Refused& r : refused) {
    d3_FloorDesc d = desc(r.name, r.tex);
    EXPECT_EQ(d3fl_Load(&d), nullptr) << r.name << " " << r.tex;
  }
  // Stored maps with map size 0 fall back to the bitmaps.
  Maps m(16, 100);
  d3_FloorDesc fallback = Desc(m);
  snprintf(fallback.Name, sizeof fallback.Name, "dorf");
  snprintf(fallback.TextureInfoName, sizeof fallback.TextureInfoName, "dorf_tex");
  fallback.MapSize = 0;
  d3_Floor* f2 = d3fl_Load(&fallback);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f2->Heights[0], 64) << "from the bitmap, not the stored 100";
  d3fl_FreeFloor(f2);
  // A stored map of a size no floor may have is refused with a message.
  Maps bad(12);
  d3_FloorDesc bd = Desc(bad);
  EXPECT_EQ(d3fl_Load(&bd), nullptr);
}

TEST_F(Floor, BlockedGroundKeepsItsMarkBesideItsSlot) {
  // Slots 2..3 with bit 7 on some points: the slots normalise to 0..1 and
  // the mark stays, so the supermap still finds blocked ground there.
  Maps m(16);
  for (auto& t : m.texture) t = 2;
  m.T(3, 3) = 0x83;
  m.T(4, 3) = 0x82;
  m.T(5, 3) = 3;
  d3_FloorDesc d = Desc(m);
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr) << "bit 7 is no slot";
  EXPECT_EQ(floor->TextureIndex[0], 0);
  EXPECT_EQ(floor->TextureIndex[3 * 16 + 3], 0x81);
  EXPECT_EQ(floor->TextureIndex[3 * 16 + 4], 0x80);
  EXPECT_EQ(floor->TextureIndex[3 * 16 + 5], 1);
}

TEST_F(Floor, StoredMapsOfAnotherSizeThanTheHeightBitmapAreNotCopied) {
  // The stored height array was skipped (its shape was wrong), so the
  // heights come from the 32 x 32 bitmap; the stored 16 x 16 texture map
  // cannot serve a floor of 32 and the bitmap is read instead.
  std::vector<uint8_t> h(32 * 32, 64), t(32 * 32, 1);
  WriteMap("gross.bmp", 32, 32, h);
  WriteMap("gross_tex.bmp", 32, 32, t);
  Mount();
  std::unique_ptr<uint8_t[]> stored(new uint8_t[16 * 16]);
  memset(stored.get(), 5, 16 * 16);
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "gross");
  snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "gross_tex");
  d.TextureData = stored.get();
  d.MapSize = 16;
  d.Spacing = 1;
  d.HeightScale = 1;
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->Size, 32);
  EXPECT_EQ(floor->TextureIndex[32 * 32 - 1], 0) << "from the bitmap (1 normalised to 0)";
}

TEST_F(Floor, TextureNamesFillTheFirstFreeSlots) {
  Write("textures/ERDE_high.bmp", Square(16, 120, 90, 60));
  Write("textures/SAND_high.bmp", Square(16, 220, 200, 150));
  Mount();
  Maps m(16);
  d3_FloorDesc d = Desc(m);
  snprintf(d.TextureNames[1], 64, "ERDE");
  snprintf(d.TextureNames[3], 64, "SAND");
  snprintf(d.TextureNames[4], 64, "FEHLT");
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  EXPECT_STREQ(floor->TextureNames[0], "ERDE");
  EXPECT_STREQ(floor->TextureNames[1], "SAND");
  EXPECT_STREQ(floor->TextureNames[2], "") << "a texture that is not there leaves its slot free";
  EXPECT_NE(floor->Textures[0], nullptr);
  EXPECT_NE(floor->Textures[1], nullptr);
  EXPECT_EQ(floor->Textures[2], nullptr);
  EXPECT_STREQ(d3fl_LastTrace, "Floor-Texture \"FEHLT_high\" not found!");
  EXPECT_EQ(d3fl_ReplaceTexture(floor, "ERDE", 5), 5);
  EXPECT_EQ(d3fl_LoadFloorTexture(floor, "ERDE", 8), -1);
  uint8_t mode = floor->Mode;
  EXPECT_EQ(d3fl_SetMode(floor, mode, 1), mode) << "the same mode changes nothing";
  EXPECT_EQ(d3fl_SetMode(floor, 0x32, 0) & 15, 2);
}

// One tile of one texture makes only a unique mesh; where two textures
// meet, both make blend meshes over the mixed quads; the quads from n - 4
// on make no triangles at all.
TEST_F(Floor, TilesSplitQuadsIntoUniqueAndBlendMeshes) {
  Write("textures/ERDE_high.bmp", Square(16));
  Write("textures/SAND_high.bmp", Square(16));
  Mount();
  Maps m(32);   // tiles of 4 x 4 points
  for (int z = 0; z < 32; z++)
    for (int x = 0; x < 32; x++) m.T(x, z) = x >= 6 ? 1 : 0;
  d3_FloorDesc d = Desc(m);
  snprintf(d.TextureNames[0], 64, "ERDE");
  snprintf(d.TextureNames[1], 64, "SAND");
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  const d3_FloorTile& first = floor->Tiles[0];   // columns 0..4: all ERDE
  EXPECT_EQ(first.Materials[0].UniqueTriangleCount, 4 * 4 * 2);
  EXPECT_EQ(first.Materials[0].BlendTriangleCount, 0);
  EXPECT_EQ(first.Materials[1].UniqueTriangleCount + first.Materials[1].BlendTriangleCount, 0);
  // Tile column 1 (points 4..8): quads 4 and 5 are ERDE only, quad 5
  // touches column 6 and is mixed, quads 6 and 7 are SAND.
  const d3_FloorTile& seam = floor->Tiles[1];
  EXPECT_EQ(seam.Materials[0].UniqueTriangleCount, 1 * 4 * 2);
  EXPECT_EQ(seam.Materials[0].BlendTriangleCount, 1 * 4 * 2);
  EXPECT_EQ(seam.Materials[1].BlendTriangleCount, 1 * 4 * 2);
  EXPECT_EQ(seam.Materials[1].UniqueTriangleCount, 2 * 4 * 2);
  EXPECT_EQ(seam.Materials[0].LayerMode + seam.Materials[1].LayerMode, 3) << "one first layer is enough";
  // Blend vertices carry alpha 255 only on their own texture.
  const d3_FloorMaterial& b = seam.Materials[1];
  for (int i = 0; i < b.BlendVertexCount; i++) {
    const uint32_t p = b.BlendEntries[i] & 0xFFFFFF, a = b.BlendEntries[i] >> 24;
    EXPECT_EQ(a, floor->TextureIndex[p] == 1 ? 255u : 0u);
  }
  // The last tile row and column stop before quad n - 4 = 28.
  const d3_FloorTile& last = floor->Tiles[63];   // points 28..32
  int tris = 0;
  for (const d3_FloorMaterial& mt : last.Materials) tris += mt.UniqueTriangleCount + mt.BlendTriangleCount;
  EXPECT_EQ(tris, 0);
  const d3_FloorTile& before = floor->Tiles[54];   // row 6, column 6: all quads drawn
  EXPECT_EQ(before.Materials[1].UniqueTriangleCount, 4 * 4 * 2);
  // Texture coordinates: a quarter per point, jittered only inside tiles.
  EXPECT_FLOAT_EQ(floor->TexUV[4 * 32 + 4][0], 1.0f);
  EXPECT_FLOAT_EQ(floor->TexUV[4 * 32 + 4][1], 1.0f);
  EXPECT_NEAR(floor->TexUV[5 * 32 + 5][0], 1.25f, 0.05f + 1e-6f);
}

TEST_F(Floor, QuadsTurnTheirDiagonalToTheTextureSeam) {
  Maps m(16);
  // Heights alone choose the edge (x+1,z)-(x,z+1) for quad (4,4).
  m.H(4, 4) = 10, m.H(5, 5) = 10, m.H(5, 4) = 10, m.H(4, 5) = 20;
  Maps seam = m;
  seam.T(5, 4) = 1;   // (4,4) and (5,5) agree, (5,4) and (4,5) differ
  d3_FloorDesc a = Desc(m), b = Desc(seam);
  floor = d3fl_Load(&a);
  ASSERT_NE(floor, nullptr);
  EXPECT_TRUE(floor->Divide[4 * 16 + 4] & 0x80);
  d3_Floor* g = d3fl_Load(&b);
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->Divide[4 * 16 + 4] & 0x80) << "the seam wins";
  d3fl_FreeFloor(g);
}

// The sun straight from above lights a flat floor evenly; a local light 3
// spacings up with a range of 5 reaches the points less than 4 away.
TEST_F(Floor, ShadingFromTheSunAndLocalLights) {
  ASSERT_EQ(d3l_Init(16, 8), 1);   // the lights' falloff table
  Maps m(16);
  d3_FloorDesc d = Desc(m);
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSonne");
  ASSERT_EQ(sun->Kind, D3_KIND_PLIGHT);
  d3_LinkObject(sun);
  sun->Flags2 |= D3F2_LIGHTOFF;
  sun->LightParams[1] = 200;
  sun->Colour[0] = 255, sun->Colour[1] = 128, sun->Colour[2] = 0;
  // Find the turn that points the light's z axis straight down.
  d3_SetObjectRotation3f(sun, (float)M_PI / 2, 0, 0);
  float dir[3], z[3] = {0, 0, 1};
  d3_RotateToWorld(sun, z, dir);
  if (dir[1] > 0) {
    d3_SetObjectRotation3f(sun, -(float)M_PI / 2, 0, 0);
    d3_RotateToWorld(sun, z, dir);
  }
  ASSERT_NEAR(dir[1], -1.0f, 1e-5f);
  d3_Object* lamp = SpawnObject(D3_KIND_LIGHT, "lampe");
  ASSERT_EQ(lamp->Kind, D3_KIND_LIGHT);
  d3_LinkObject(lamp);
  float at[3];
  World(floor, 8, 8, at);
  d3_SetObjectPosition3f(lamp, at[0], 3 * 2.0f, at[2]);   // the floor lies at height 0
  lamp->LightParams[0] = 5 * 2.0f;
  lamp->LightParams[1] = 1;
  d3fl_CalcLighting(floor);
  // 0.5 x 200 x (1 - 2/pi acos(1023/1024)) = 97.19
  const int level = (int)std::lround(100 * (1 - 2 / M_PI * std::acos(1023.0 / 1024)));
  EXPECT_EQ(floor->Light[3 * 16 + 2] & 0x7F, level);
  EXPECT_EQ(floor->Light[12 * 16 + 13] & 0x7F, level);
  EXPECT_FLOAT_EQ(floor->SunColour[1], 128 / 255.0f);
  struct Point {
    int x, z;
    bool lit;
  } pts[] = {{8, 8, true}, {8, 11, true}, {11, 10, true}, {8, 12, false}, {11, 11, false}, {4, 8, false}};
  for (const Point& p : pts) EXPECT_EQ((floor->Light[p.z * 16 + p.x] & 0x80) != 0, p.lit) << p.x << "," << p.z;
  sun->LightParams[1] = 300;   // 145.8 is more than a level holds
  d3fl_CalcLighting(floor);
  EXPECT_EQ(floor->Light[3 * 16 + 2] & 0x7F, 127);
  d3_DisposeObject(lamp);
  d3_DisposeObject(sun);
  d3l_Done();
}

// Water: the slot named "WASSER" (in any case) marks the wet points; three
// wet areas, two of them touching only at a corner, are three regions
// numbered in scan order; levels are filled from the terrain.
TEST_F(Floor, WetAreasBecomeRegionsAndTheirLevelsAreFilled) {
  Write("textures/ERDE_high.bmp", Square(16));
  Write("textures/Wasser_high.bmp", Square(16, 40, 60, 200));
  Write("textures/EF_WASS_06A_2T_W_AN0.bmp", Square(16, 40, 60, 200));
  Mount();
  Maps m(16);
  auto wet = [&](int x0, int z0, int x1, int z1) {
    for (int z = z0; z <= z1; z++)
      for (int x = x0; x <= x1; x++) m.T(x, z) = 1;
  };
  wet(2, 2, 3, 3);     // A: its quads 1..3 in both directions
  wet(5, 5, 6, 6);     // B: quads 4..6, meeting A at the point (4, 4) only
  wet(10, 2, 11, 3);   // C: right of A in the same rows
  d3_FloorDesc d = Desc(m);
  snprintf(d.TextureNames[0], 64, "ERDE");
  snprintf(d.TextureNames[1], 64, "Wasser");
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->WaterMaterial, 1);
  ASSERT_NE(floor->Water, nullptr);
  EXPECT_EQ(floor->WaterRegionCount, 3);
  struct Probe {
    int x, z, region;
  } probes[] = {{2, 2, 0}, {1, 3, 0}, {10, 2, 1}, {11, 3, 1}, {12, 4, -1}, {6, 6, 2}, {7, 5, 2}, {8, 12, -1}, {0, 2, -1}, {2, 0, -1}};
  // (12, 4) is wet but answered by the tile holding it, which has no strips.
  for (const Probe& p : probes) EXPECT_EQ(d3fl_GetWaterRegion(floor, p.x, p.z), p.region) << p.x << "," << p.z;
  // Without a water map every wet point and its neighbours fill to the
  // terrain (64) less 2; the rest is dry.
  EXPECT_EQ(floor->Water[2 * 16 + 2], 62);
  EXPECT_EQ(floor->Water[1 * 16 + 1], 62);
  EXPECT_EQ(floor->Water[8 * 16 + 8], 0);
  const d3_FloorWaterRegion& r = floor->WaterRegions[0];
  EXPECT_EQ(r.Alpha, 172);
  EXPECT_FLOAT_EQ(r.ViewAlpha, 63.0f);
  EXPECT_FLOAT_EQ(r.Amplitude[3], 31.0f);
  EXPECT_NE(r.Texture, nullptr);
  // Tiles hold the wet quads as triangles of their strips.
  int tris = 0;
  for (const d3_FloorTile& t : floor->Tiles) tris += t.WaterTriangleCount;
  EXPECT_EQ(tris, 2 * (9 + 9 + 9));

  // Animation: 100 ticks move the scroll and the wave phases by their speeds.
  d3_FloorWaterRegion& w0 = floor->WaterRegions[0];
  w0.USpeed = 0.004f;
  w0.LastTick = 5000;
  d3fl_AnimateWater(5100, floor->WaterRegionCount, floor->WaterRegions);
  EXPECT_NEAR(w0.UOffset, 0.4f, 1e-5f);
  EXPECT_NEAR(w0.Phase[0], 2.3f, 1e-5f);
  EXPECT_NEAR(w0.Wave[0][0], sinf(2 * (float)M_PI + 2.3f), 1e-4f) << "x wave of entry 0: sin(0 + 2 pi cos 0 + phase 1)";
  EXPECT_EQ(w0.LastTick, 5100);
  d3fl_AnimateWater(5100, floor->WaterRegionCount, floor->WaterRegions);
  EXPECT_NEAR(w0.UOffset, 0.4f, 1e-5f) << "no time, no step";
  // A region with flag bit 0 is drawn in grey levels, the others with
  // their opacity as alpha over the shaded colour.
  d3_FloorTile* tile = &floor->Tiles[1 * 8 + 1];   // points 2..4 of A
  ASSERT_TRUE(tile->WaterVertices && tile->WaterVertexCount > 0);
  for (uint8_t flags : {0, 1}) {
    w0.Flags = flags;
    d3fl_FillTileWater(floor, tile);
    const uint32_t c = tile->WaterVertices[0].colour;
    if (flags) {
      EXPECT_EQ(c >> 24, 255u);
      EXPECT_EQ(c & 255, (c >> 8) & 255);
      EXPECT_EQ(c & 255, (c >> 16) & 255);
    } else {
      EXPECT_LT(c >> 24, 255u);
      EXPECT_GT(c >> 24, 150u);
    }
  }

  // The fill: a row whose point 0 is dry, points 1..3 are to be filled and
  // point 4 stands at 40, with the terrain at 30 under point 1.
  Maps f(16);
  f.water.assign(16 * 16, 0);
  for (int z = 1; z <= 3; z++) f.T(2, z) = f.T(3, z) = 1;   // wet: mask columns 1..4, rows 0..4
  f.water[2 * 16 + 4] = 40;
  f.H(1, 2) = 30;
  d3_FloorDesc fd = Desc(f);
  d3_FloorWaterRegion stored = {};
  stored.Alpha = 200;
  stored.SoundKind = 2;
  fd.WaterData = f.water.data();
  fd.WaterRegions = &stored;
  fd.WaterRegionCount = 1;
  snprintf(fd.TextureNames[0], 64, "ERDE");
  snprintf(fd.TextureNames[1], 64, "WASSER_x");
  Write("textures/WASSER_x_high.bmp", Square(16));
  vfs_Close(0);
  ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  d3_Floor* g = d3fl_Load(&fd);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Water[2 * 16 + 1], 28);
  EXPECT_EQ(g->Water[2 * 16 + 2], 34);
  EXPECT_EQ(g->Water[2 * 16 + 3], 40);
  EXPECT_EQ(g->Water[2 * 16 + 4], 40);
  EXPECT_EQ(g->Water[2 * 16 + 0], 0);
  ASSERT_EQ(g->WaterRegionCount, 1);
  EXPECT_EQ(g->WaterRegions[0].Alpha, 200) << "the stored region is kept";
  EXPECT_EQ(g->WaterRegions[0].SoundKind, 2);
  d3fl_FreeFloor(g);
}

// The floor block written and read back, and blocks that are refused.
TEST_F(Floor, TheSceneFileBlockReadsBackWhatWasWritten) {
  Write("textures/ERDE_high.bmp", Square(16));
  Write("textures/WASSER_high.bmp", Square(16));
  Write("textures/EF_WASS_06A_2T_W_AN0.bmp", Square(16));
  Mount();
  Maps m(16);
  for (int i = 0; i < 256; i++) m.height[i] = (uint8_t)(60 + i % 7);
  for (int x = 3; x <= 6; x++) m.T(x, 4) = m.T(x, 5) = 1;
  d3_FloorDesc d = Desc(m, 3.0f, 0.25f);
  snprintf(d.TextureNames[0], 64, "ERDE");
  snprintf(d.TextureNames[1], 64, "WASSER");
  d.HasOrigin = 1;
  d.Origin[0] = 10, d.Origin[1] = -5, d.Origin[2] = 7;
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  ASSERT_EQ(floor->WaterRegionCount, 1);
  floor->WaterRegions[0].Alpha = 150;
  floor->WaterRegions[0].Flags = 3;
  floor->WaterRegions[0].USpeed = 0.001f;
  floor->WaterRegions[0].PhaseSpeed[2] = 0.5f;
  floor->WaterRegions[0].SoundKind = 3;
  // An animated region texture (speed 3) that is environment-mapped: the
  // block keeps both, and the reader hands them back to the texture stock
  // in their places (speed in format bits 2..5, environment in bit 0), with
  // the load word 127.
  Write("textures/WELLE.bmp", Square(16));
  d3_Texture* wave = d3ts_Load("WELLE", 255, 3 << 2 | 1, 0);
  ASSERT_NE(wave, nullptr);
  d3ts_Release(floor->WaterRegions[0].Texture);
  floor->WaterRegions[0].Texture = floor->WaterRegions[0].FrameTexture = wave;
  std::vector<char> buf(64 * 1024);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), (uint32_t)buf.size(), "WN");
  ASSERT_EQ(d3_WriteFloor(w, floor), 1);
  const int len = vfs_fclose(w);
  ASSERT_GT(len, 16 * 16 * 3);
  t_vfs_file* r = vfs_OpenMemory(buf.data(), (uint32_t)len, "RN");
  d3_Floor* back = (d3_Floor*)d3_ReadFloor(r, D3FL_FILE_VERSION);
  EXPECT_EQ(vfs_Remaining(r), 0) << "the whole block was read";
  vfs_fclose(r);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(memcmp(back->Heights, floor->Heights, 256), 0);
  EXPECT_EQ(memcmp(back->TextureIndex, floor->TextureIndex, 256), 0);
  EXPECT_EQ(memcmp(back->Water, floor->Water, 256), 0);
  EXPECT_STREQ(back->Name, "test");
  EXPECT_STREQ(back->TextureNames[1], "WASSER");
  EXPECT_FLOAT_EQ(back->ColumnStep[0], 3.0f);
  EXPECT_FLOAT_EQ(back->HeightStep[1], 0.25f);
  ExpectVec(back->Origin, 10, -5, 7);
  ASSERT_EQ(back->WaterRegionCount, 1);
  const d3_FloorWaterRegion& wr = back->WaterRegions[0];
  EXPECT_EQ(wr.Alpha, 150);
  EXPECT_EQ(wr.Flags, 3);
  EXPECT_FLOAT_EQ(wr.USpeed, 0.001f);
  EXPECT_FLOAT_EQ(wr.PhaseSpeed[2], 0.5f);
  EXPECT_EQ(wr.SoundKind, 3);
  ASSERT_NE(wr.Texture, nullptr);
  EXPECT_STREQ(wr.Texture->Name, "WELLE");
  EXPECT_EQ(wr.Texture->AnimSpeed, 3);
  EXPECT_TRUE(wr.Texture->Flags & D3TS_ENVMAP);
  EXPECT_FALSE(wr.Texture->Flags & D3TS_TWOSIDED);
  EXPECT_EQ(wr.Texture->LoadWord & 255, 127u);
  d3fl_FreeFloor(back);

  // Refused: an old floor version, a cut block, a map size that is no
  // power of two, a bad spacing; each with a message and no floor.
  r = vfs_OpenMemory(buf.data(), (uint32_t)len, "RN");
  EXPECT_EQ(d3_ReadFloor(r, 0x3A6C0008), nullptr);
  vfs_fclose(r);
  EXPECT_NE(std::string(err_LastMessage()).find("Incompatible Floor-Versions"), std::string::npos);
  for (int cut : {3, 40, len / 2, len - 5}) {
    r = vfs_OpenMemory(buf.data(), (uint32_t)cut, "RN");
    EXPECT_EQ(d3_ReadFloor(r, D3FL_FILE_VERSION), nullptr) << cut;
    vfs_fclose(r);
  }
  std::vector<char> bad(buf.begin(), buf.begin() + len);
  int32_t twelve = 12;
  memcpy(bad.data() + 5, &twelve, 4);   // the map size after the name "test"
  r = vfs_OpenMemory(bad.data(), (uint32_t)bad.size(), "RN");
  EXPECT_EQ(d3_ReadFloor(r, D3FL_FILE_VERSION), nullptr);
  vfs_fclose(r);
  std::vector<char> nan_spacing(buf.begin(), buf.begin() + len);
  const float nan = std::nanf("");
  memcpy(nan_spacing.data() + len - 20, &nan, 4);   // spacing, height scale, origin x y z
  r = vfs_OpenMemory(nan_spacing.data(), (uint32_t)nan_spacing.size(), "RN");
  EXPECT_EQ(d3_ReadFloor(r, D3FL_FILE_VERSION), nullptr);
  vfs_fclose(r);
}

}  // namespace

// What the supermap, shadows and memory estimate read of a floor, and the
// estimate itself: 32824, n x n per map present (heights, texture index,
// water, light and the divide map), 344 per water region plus each region's
// texture once, and (T x T / 2) x 20 per tile holding data.
TEST_F(Floor, InfoAndMemoryEstimateOfAWetFloor) {
  Write("textures/ERDE_high.bmp", Square(16));
  Write("textures/Wasser_high.bmp", Square(16, 40, 60, 200));
  Write("textures/EF_WASS_06A_2T_W_AN0.bmp", Square(16, 40, 60, 200));
  Mount();
  Maps m(16);
  for (int z = 2; z <= 3; z++)
    for (int x = 2; x <= 3; x++) m.T(x, z) = m.T(x + 3, z + 3) = m.T(x + 8, z) = 1;
  m.H(15, 15) = 90;
  d3_FloorDesc d = Desc(m);
  snprintf(d.TextureNames[0], 64, "ERDE");
  snprintf(d.TextureNames[1], 64, "Wasser");
  floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  ASSERT_EQ(floor->WaterRegionCount, 3);
  d3_FloorInfo fi;
  ASSERT_EQ(d3fl_GetInfo(floor, &fi), 1);
  EXPECT_EQ(fi.Size, 16);
  EXPECT_EQ(fi.TileSize, 2);
  EXPECT_EQ(fi.Heights, floor->Heights);
  EXPECT_EQ(fi.TextureIndex, floor->TextureIndex);
  EXPECT_STREQ(fi.TextureNames[1], "Wasser");
  EXPECT_FLOAT_EQ(fi.ColumnStep[0], 2.0f);
  EXPECT_FLOAT_EQ(fi.RowStep[2], -2.0f);
  EXPECT_FLOAT_EQ(fi.HeightStep[1], 0.5f);
  EXPECT_FLOAT_EQ(fi.Origin[0], -16.0f);
  EXPECT_EQ(fi.LowestTile, 62) << "the water level lies below the ground";
  EXPECT_EQ(fi.HighestTile, 90);
  EXPECT_EQ(fi.MapBits, 0x1Fu);
  EXPECT_EQ(fi.WaterRegions, 3);
  // The meshes cover the quads up to n - 5: on a floor this small the last
  // tile row and column hold none.
  EXPECT_EQ(fi.TilesWithData, 49);
  EXPECT_EQ(d3fl_GetInfo(nullptr, &fi), 0);
  const uint32_t expected = 32824 + 5 * 256 + 3 * 344 + 112 + 49 * (2 * 2 / 2) * 20;
  EXPECT_EQ(d3_FloorSize(floor, 1), expected) << "the three regions share one texture, counted once";
  EXPECT_EQ(d3_FloorSize(floor, 0), expected - 112) << "marks kept: the texture was counted already";
  EXPECT_EQ(d3_FloorSize(nullptr, 1), 0u);
}

namespace {
// The demo data tree's floors: the town (meadow, roads and a pond with its
// water map) and a house interior (boards and a stone hearth).
TEST_F(Floor, TheDemoFloorsLoad) {
  const char* data = getenv("ORVEK_DATA");
  ASSERT_NE(data, nullptr);
  std::filesystem::remove_all(root);
  std::filesystem::copy(data, root, std::filesystem::copy_options::recursive);
  Mount(128);
  d3_FloorWaterRegion region = {};
  d3fl_DefaultWaterRegion(&region);
  d3_FloorDesc town = {};
  snprintf(town.Name, sizeof town.Name, "stadt");
  snprintf(town.TextureInfoName, sizeof town.TextureInfoName, "stadt_tex");
  snprintf(town.TextureNames[0], 64, "WIESE");
  snprintf(town.TextureNames[1], 64, "ERDE");
  snprintf(town.TextureNames[2], 64, "WASSER");
  town.Spacing = 8;
  town.HeightScale = 0.25f;
  town.WaterRegions = &region;
  town.WaterRegionCount = 1;
  floor = d3fl_Load(&town);
  if (region.Texture) d3ts_Release(region.Texture);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->Size, 256);
  for (int i = 0; i < 3; i++) EXPECT_NE(floor->Textures[i], nullptr) << i;
  EXPECT_EQ(floor->WaterMaterial, 2);
  EXPECT_GE(floor->WaterRegionCount, 1);
  // The pond's water map level (62) is kept where it was painted.
  int kept = 0;
  for (int i = 0; i < 256 * 256; i++) kept += floor->TextureIndex[i] == 2 && floor->Water[i] == 62;
  EXPECT_GT(kept, 50);
  float p[3] = {0, 0, 0}, h = -99;
  EXPECT_TRUE(d3fl_GetHeight(floor, p, 0, nullptr, nullptr, &h));
  EXPECT_GT(h, -10);
  EXPECT_LT(h, 10);
  d3fl_FreeFloor(floor);

  d3_FloorDesc room = {};
  snprintf(room.Name, sizeof room.Name, "haus_innen");
  snprintf(room.TextureInfoName, sizeof room.TextureInfoName, "haus_innen_tex");
  snprintf(room.TextureNames[0], 64, "DIELEN");
  snprintf(room.TextureNames[1], 64, "STEINBODEN");
  room.Spacing = 0.5f;
  room.HeightScale = 0.05f;
  floor = d3fl_Load(&room);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->Size, 64);
  EXPECT_EQ(floor->Water, nullptr);
  int hearth = 0;
  for (int i = 0; i < 64 * 64; i++) hearth += floor->TextureIndex[i] == 1;
  EXPECT_GT(hearth, 20);
  EXPECT_LT(hearth, 100);
}
}  // namespace
