// The second program's shadows: the frame's shadow lights, the projection
// onto the ground, the floor cell range under a shadow, the receiver grid
// over the height map, and the shadows of the demo town's frame.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_scene.h"
#include "d3d6.h"
#include "d3fl.h"
#include "d3s.h"
#include "dd_engine_fixture.h"
#include "dd_vesa.h"
#include "mem.h"
#include "vfs.h"

namespace {

struct DdShadow : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
  }
  void TearDown() override {
    d3_Shutdown();
    d3s_Close();
  }
};

TEST_F(DdShadow, TheFirstFourFlaggedShadowLightsCast) {
  d3_Object* camera = nullptr;
  DdOpenEngine(&camera, 4096);
  std::vector<d3_Object*> lights;
  for (const char* name : {"sEins", "sOhne", "sZwei", "sDrei", "sVier", "sFuenf"}) {
    d3_Object* l = SpawnObject(D3_KIND_LIGHT, name);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Kind, D3_KIND_SHADOWLIGHT);
    d3_LinkObject(l);
    lights.push_back(l);
  }
  lights[1]->Flags2 &= (uint8_t)~D3F2_CASTSSHADOW;
  d3_Object* lamp = SpawnObject(D3_KIND_LIGHT, "pLampe");   // flagged, but no shadow light
  lamp->Flags2 |= D3F2_CASTSSHADOW;
  d3_LinkObject(lamp);
  d3s_ScanShadowLights();
  ASSERT_EQ(d3s_LightCount, 4);
  std::vector<d3_Object*> got(d3s_Lights, d3s_Lights + 4);
  std::sort(got.begin(), got.end());
  // The walk's order decides which four; the unflagged one and the lamp
  // are never among them, and only one of the five flagged ones is left out.
  EXPECT_EQ(std::count(got.begin(), got.end(), lights[1]), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), lamp), 0);
  int flagged = 0;
  for (int i : {0, 2, 3, 4, 5}) flagged += (int)std::count(got.begin(), got.end(), lights[(size_t)i]);
  EXPECT_EQ(flagged, 4);
  // A removed light leaves the collected ones at once.
  d3_Object* gone = d3s_Lights[1];
  d3s_RemoveShadowLight(gone);
  EXPECT_EQ(d3s_LightCount, 3);
  EXPECT_EQ(std::count(d3s_Lights, d3s_Lights + 4, gone), 0);
}

TEST_F(DdShadow, ProjectionOntoTheGroundPlane) {
  // A sun straight down: every point keeps its x and z, the box is the footprint.
  const float pts[4][3] = {{-3, 10, 2}, {5, 4, -1}, {1, 30, 7}, {0, 0.5f, 0}};
  const float down[3] = {0, -1, 0}, none[3] = {0, 0, 0};
  float flat[4][3], box[4];
  ASSERT_EQ(d3s_ProjectShadow(pts, 4, 1, down, none, 0.5f, flat, box), 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(flat[i][0], pts[i][0]);
    EXPECT_FLOAT_EQ(flat[i][1], 0.5f);
    EXPECT_FLOAT_EQ(flat[i][2], pts[i][2]);
  }
  EXPECT_FLOAT_EQ(box[0], -3);
  EXPECT_FLOAT_EQ(box[1], 5);
  EXPECT_FLOAT_EQ(box[2], -1);
  EXPECT_FLOAT_EQ(box[3], 7);
  // A slanted sun moves a point by its height over the plane.
  const float slant[3] = {1, -1, 0};
  ASSERT_EQ(d3s_ProjectShadow(pts, 1, 1, slant, none, 0, flat, box), 1);
  EXPECT_FLOAT_EQ(flat[0][0], 7);
  // A point light at (0, 100, 0): the ray through (10, 50, 0) meets y = 0 at x = 20.
  const float lamp[3] = {0, 100, 0}, p[1][3] = {{10, 50, 4}};
  ASSERT_EQ(d3s_ProjectShadow(p, 1, 0, none, lamp, 0, flat, box), 1);
  EXPECT_FLOAT_EQ(flat[0][0], 20);
  EXPECT_FLOAT_EQ(flat[0][2], 8);
  // Beyond +-16384 in a value or an extent the shadow is dropped.
  const float far_pt[1][3] = {{20000, 1, 0}};
  EXPECT_EQ(d3s_ProjectShadow(far_pt, 1, 1, down, none, 0, flat, box), 0);
  const float wide[2][3] = {{-9000, 1, 0}, {9000, 1, 0}};
  EXPECT_EQ(d3s_ProjectShadow(wide, 2, 1, down, none, 0, flat, box), 0);
  const float ok[2][3] = {{-8000, 1, 0}, {8000, 1, 0}};
  EXPECT_EQ(d3s_ProjectShadow(ok, 2, 1, down, none, 0, flat, box), 1);
  const float flat_sun[3] = {1, 0, 0};
  EXPECT_EQ(d3s_ProjectShadow(ok, 2, 1, flat_sun, none, 0, flat, box), 0) << "a sun along the ground";
}

TEST_F(DdShadow, TheCellRangeFollowsTheCoarsestTileStep) {
  std::vector<uint8_t> heights(64 * 64, 0);
  d3_Floor f = {};
  f.Size = 64;
  f.TileSize = 8;
  f.Heights = heights.data();
  f.ColumnStep[0] = 1;
  f.RowStep[2] = 1;
  f.HeightStep[1] = 0.5f;
  uint8_t steps[64];
  struct Case {
    const char* what;
    float box[4];
    uint8_t right_step;   // of tile (1, 0)
    float origin_z, row_step;
    int want[4];
  } cases[] = {
      {"steps 1 only", {5.5f, 9.2f, 1.2f, 3.7f}, 1, 0, 1, {5, 10, 1, 4}},
      {"steps 1 and 4 align to 4", {5.5f, 9.2f, 1.2f, 3.7f}, 4, 0, 1, {4, 12, 0, 4}},
      {"steps 1 and 2 align to 2", {5.5f, 9.2f, 1.2f, 3.7f}, 2, 0, 1, {4, 10, 0, 4}},
      {"rows towards -z", {5.5f, 7.5f, 60.5f, 62.5f}, 1, 64, -1, {5, 8, 1, 4}},
      {"clamped to the map", {-10.0f, 3.5f, 60.2f, 80.0f}, 1, 0, 1, {0, 4, 60, 63}},
  };
  for (const Case& c : cases) {
    memset(steps, 1, sizeof steps);
    steps[1] = c.right_step;
    f.Origin[2] = c.origin_z;
    f.RowStep[2] = c.row_step;
    d3s_Slot s = {};
    memcpy(s.Ground, c.box, sizeof s.Ground);
    ASSERT_EQ(d3s_FloorCellRange(&f, steps, &s), 1) << c.what;
    EXPECT_EQ(std::vector<int>(s.Grid, s.Grid + 4), std::vector<int>(c.want, c.want + 4)) << c.what;
    EXPECT_EQ(s.Heights, heights.data());
    EXPECT_FLOAT_EQ(s.Steps[1], 0.5f);
    // The box becomes the range in world coordinates.
    EXPECT_FLOAT_EQ(s.Ground[0], (float)c.want[0]) << c.what;
    EXPECT_FLOAT_EQ(s.Ground[1], (float)c.want[1]) << c.what;
    const float z0 = c.origin_z + c.row_step * (float)c.want[2], z1 = c.origin_z + c.row_step * (float)c.want[3];
    EXPECT_FLOAT_EQ(s.Ground[2], std::min(z0, z1)) << c.what;
    EXPECT_FLOAT_EQ(s.Ground[3], std::max(z0, z1)) << c.what;
  }
  d3s_Slot off = {};
  const float beyond[4] = {70, 80, 1, 2};
  memcpy(off.Ground, beyond, sizeof beyond);
  EXPECT_EQ(d3s_FloorCellRange(&f, steps, &off), 0) << "a box off the map has no cells";
  EXPECT_EQ(off.Heights, nullptr);
}

// A 4 x 4 height map with the slot over its first two cells of rows 0..1.
struct GridSlot {
  uint8_t h[16] = {};
  d3s_Slot s = {};
  explicit GridSlot(float unit) {
    s.Heights = h;
    s.Mask = 4;
    s.Steps[0] = 10;
    s.Steps[1] = unit;
    s.Steps[2] = 10;
    s.Origin[1] = 5;
    s.Colour = 0x7FFFFFFF;
    const int g[4] = {0, 2, 0, 1};
    memcpy(s.Grid, g, sizeof g);
    const float box[4] = {0, 20, 0, 10};
    memcpy(s.Ground, box, sizeof box);
  }
};

TEST_F(DdShadow, TheGridBuilderLaysTrianglesOverTheCells) {
  ASSERT_EQ(d3s_Init(32, 128, 64, 32, 0, 64, 32), 1);
  ASSERT_EQ(d3d_ZBuffer, nullptr);
  GridSlot g(2.0f);
  g.h[0] = g.h[1] = g.h[2] = g.h[4] = g.h[6] = 10;
  g.h[5] = 10 + 15;   // a step of 15 bytes: 30 in height
  ASSERT_EQ(d3s_BuildGridShadow(&g.s), 1);
  ASSERT_EQ(d3s_Geo.PointCount, 6);
  ASSERT_EQ(d3s_Geo.TriangleCount, 4);
  // Lift 1 without a depth buffer: y = origin + 1 + (1 + h) x unit.
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].y, 5 + 1 + 11 * 2.0f);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[4].y, 5 + 1 + 26 * 2.0f);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[4].x, 10);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[4].z, 10);
  EXPECT_EQ(d3s_Geo.Points[4].colour, 0x7FFFFFFFu);
  // (a, b, c) and (b, d, c) of each cell; the raised point d of cell 0 is c of cell 1.
  const int want[4][3] = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
  const bool hidden[4] = {false, true, true, true};
  for (int k = 0; k < 4; k++) {
    const d3s_Triangle& t = d3s_Geo.Triangles[k];
    EXPECT_EQ(std::vector<int>(t.Corner, t.Corner + 3), std::vector<int>(want[k], want[k] + 3)) << k;
    EXPECT_EQ((t.Flags2 & D3_POLY_HIDDEN) != 0, hidden[k]) << k;
    EXPECT_FLOAT_EQ(t.DepthBias, -1.0f) << k;
  }
  const float uv0[6] = {0, 0, 0.5f, 0, 0, 1};
  EXPECT_EQ(std::vector<float>(d3s_Geo.UV[0], d3s_Geo.UV[0] + 6), std::vector<float>(uv0, uv0 + 6));
  // A step of exactly 25 keeps both triangles.
  d3s_ResetFrame();
  GridSlot e(1.0f);
  e.h[5] = 25;
  ASSERT_EQ(d3s_BuildGridShadow(&e.s), 1);
  EXPECT_EQ(d3s_Geo.Triangles[0].Flags2 & D3_POLY_HIDDEN, 0);
  EXPECT_EQ(d3s_Geo.Triangles[1].Flags2 & D3_POLY_HIDDEN, 0);
  e.h[5] = 26;
  d3s_ResetFrame();
  ASSERT_EQ(d3s_BuildGridShadow(&e.s), 1);
  EXPECT_NE(d3s_Geo.Triangles[1].Flags2 & D3_POLY_HIDDEN, 0);
  // A range reaching left of the map starts at column 0 with its texture
  // coordinates shifted by the cut-off part.
  d3s_ResetFrame();
  GridSlot cut(1.0f);
  cut.s.Grid[0] = -2;
  cut.s.Ground[0] = -20;
  ASSERT_EQ(d3s_BuildGridShadow(&cut.s), 1);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].x, 0);
  EXPECT_FLOAT_EQ(d3s_Geo.UV[0][0], 0.5f);
  // Off the map, empty, or past the frame's budgets: nothing is added.
  d3s_ResetFrame();
  GridSlot off(1.0f);
  off.s.Grid[0] = 4;
  off.s.Grid[1] = 6;
  EXPECT_EQ(d3s_BuildGridShadow(&off.s), 0);
  off.s.Grid[0] = 1;
  off.s.Grid[1] = 1;
  EXPECT_EQ(d3s_BuildGridShadow(&off.s), 0);
  EXPECT_EQ(d3s_Geo.PointCount, 0);
  ASSERT_EQ(d3s_Init(32, 128, 64, 32, 0, 4, 32), 1);   // 32 triangles, 25 points
  GridSlot big(1.0f);
  big.s.Grid[1] = 3;
  big.s.Grid[3] = 3;   // 9 cells, 18 triangles, 16 points: fits
  EXPECT_EQ(d3s_BuildGridShadow(&big.s), 1);
  EXPECT_EQ(d3s_BuildGridShadow(&big.s), 0) << "36 triangles reach the 32";
  EXPECT_EQ(d3s_Geo.TriangleCount, 18);
  EXPECT_EQ(d3s_Geo.PointCount, 16);
}

TEST_F(DdShadow, WithADepthBufferTheGridIsLiftedTwo) {
  d3_Object* camera = nullptr;
  DdOpenEngine(&camera, 4096);
  ASSERT_NE(d3d_ZBuffer, nullptr);
  ASSERT_NE(d3s_Geo.Points, nullptr) << "the engine opens the shadow buffers";
  EXPECT_EQ(d3s_Geo.TriangleRoom, 2 * 64 * 64);
  EXPECT_EQ(d3s_Geo.PointRoom, 64 * 64 / 16 * 25);
  GridSlot g(2.0f);
  g.h[0] = 10;
  ASSERT_EQ(d3s_BuildGridShadow(&g.s), 1);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].y, 5 + 2 + 12 * 2.0f);
  // The quad: four corners at the ground height, the two coordinate sets.
  d3s_ResetFrame();
  g.s.GroundY = 3;
  ASSERT_EQ(d3s_BuildQuadShadow(&g.s), 1);
  ASSERT_EQ(d3s_Geo.PointCount, 4);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].x, 0);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].z, 10);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[3].x, 20);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[3].z, 0);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[2].y, 3);
  const float uv1[6] = {1, 1, 1, 0, 0, 0};
  EXPECT_EQ(std::vector<float>(d3s_Geo.UV[1], d3s_Geo.UV[1] + 6), std::vector<float>(uv1, uv1 + 6));
  EXPECT_FLOAT_EQ(d3s_Geo.Triangles[1].DepthBias, -1.0f);
}

TEST_F(DdShadow, TheTileBuilderStepsWithEachTile) {
  ASSERT_EQ(d3s_Init(32, 128, 64, 32, 0, 64, 32), 1);
  std::vector<uint8_t> heights(16 * 16, 4);
  d3_Floor f = {};
  f.Size = 16;
  f.TileSize = 2;
  f.Heights = heights.data();
  d3s_Slot s = {};
  s.Heights = heights.data();
  s.Mask = 16;
  s.Steps[0] = s.Steps[2] = 10;
  s.Steps[1] = 3;
  s.Origin[1] = 5;
  const int g[4] = {0, 4, 0, 2};
  memcpy(s.Grid, g, sizeof g);
  const float box[4] = {0, 40, 0, 20};
  memcpy(s.Ground, box, sizeof box);
  uint8_t steps[64];
  memset(steps, 1, sizeof steps);
  steps[1] = 2;   // the second tile of the first row
  ASSERT_EQ(d3s_BuildTileShadow(&s, &f, steps, nullptr), 1);
  // Tile 0 at step 1: 3 x 3 points, 8 triangles; tile 1 at step 2: 2 x 2, 2.
  EXPECT_EQ(d3s_Geo.PointCount, 9 + 4);
  EXPECT_EQ(d3s_Geo.TriangleCount, 8 + 2);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[9].x, 20);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[10].x, 40);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[12].z, 20);
  EXPECT_FLOAT_EQ(d3s_Geo.Points[0].y, 5 + 1 + 4 * 3.0f) << "lifted 1 over the ground";
  // Without a divide map every quad splits as with bit 7: (bl, tl, tr), (tr, br, bl).
  const int want[2][3] = {{3, 0, 1}, {1, 4, 3}};
  for (int k = 0; k < 2; k++) {
    const d3s_Triangle& t = d3s_Geo.Triangles[k];
    EXPECT_EQ(std::vector<int>(t.Corner, t.Corner + 3), std::vector<int>(want[k], want[k] + 3)) << k;
    EXPECT_FLOAT_EQ(t.DepthBias, -1.0f);
    EXPECT_EQ(t.Flags2, 0);
  }
  const d3s_Triangle& coarse = d3s_Geo.Triangles[8];
  EXPECT_EQ(std::vector<int>(coarse.Corner, coarse.Corner + 3), (std::vector<int>{11, 9, 10}));
  EXPECT_FLOAT_EQ(d3s_Geo.UV[8][0], 0.5f);
  EXPECT_FLOAT_EQ(d3s_Geo.UV[8][1], 1.0f);
  // A divide entry without bit 7 splits along the other diagonal.
  std::vector<uint8_t> d1(16 * 16, 0), d2(8 * 8, 0x80), d4(4 * 4, 0x80);
  const uint8_t* divide[3] = {d1.data(), d2.data(), d4.data()};
  d3s_ResetFrame();
  ASSERT_EQ(d3s_BuildTileShadow(&s, &f, steps, divide), 1);
  EXPECT_EQ(std::vector<int>(d3s_Geo.Triangles[0].Corner, d3s_Geo.Triangles[0].Corner + 3),
            (std::vector<int>{0, 4, 3}));
}

// The demo town's first frame with and without shadows, each on a fresh
// scratch copy of the data tree (loading appends fast-load chunks to
// geometry files) and in an engine of its own: later frames would differ by
// the torches' flicker.
struct DdShadowTown : DdShadow {
  std::vector<std::string> roots;
  void UseFreshTree() {
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::string tmpl = "/tmp/orvek_ddshadow_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    roots.push_back(tmpl + "/");
    for (const char* d : {"objects", "textures", "scenes"})
      std::filesystem::copy(std::string(data) + "/" + d, roots.back() + d, std::filesystem::copy_options::recursive);
    vfs_Close(0);
    ASSERT_EQ(vfs_init(roots.back().c_str(), 0), 1);
  }
  void TearDown() override {
    DdShadow::TearDown();
    vfs_Close(0);
    for (const std::string& r : roots) std::filesystem::remove_all(r);
  }
  // Opens the engine on the town and draws its first frame.
  void DrawTown(bool shadows) {
    UseFreshTree();
    d3_OpenParams p = {};
    p.screen_width = 800;
    p.screen_height = 600;
    p.depth = 16;
    p.display_type = 1;
    p.want_3d = 1;
    p.poly_capacity = 64000;
    p.texture_count = 4096;
    p.texture_option = 4;
    p.z_depth = 32;
    p.texture_fourcc = 0x31545844u;
    p.floor_option_a = 1;
    p.shadow_size = 32;
    p.view_width = 694;
    p.view_height = 600;
    p.near_z = 4.0f;
    p.far_z = 12000.0f;
    p.focal = 512.0f / (640.0f / 800.0f);
    ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
    d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
    ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
    d3_SetViewCamera(d3_Camera);
    ASSERT_NE(d3_CurFloor, nullptr);
    d3d_Options.shadow_mode = (uint8_t)((d3d_Options.shadow_mode & ~7) | (shadows ? 1 : 0));
    d3_RefreshFloorLight(0);
    d3_RenderIfEnabled();
  }
};

std::vector<uint16_t> Grab() {
  std::vector<uint16_t> out((size_t)800 * 600);
  if (!dd_LockScreen()) return {};
  for (int y = 0; y < 600; y++)
    memcpy(&out[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();
  return out;
}

int Brightness(uint16_t c) { return (c >> 11) * 2 + ((c >> 5) & 63) + (c & 31) * 2; }

TEST_F(DdShadowTown, BuildingsAndTreesCastShadowsOnTheFloor) {
  DrawTown(false);
  EXPECT_EQ(d3s_Geo.TriangleCount, 0);
  const std::vector<uint16_t> plain = Grab();
  d3_Shutdown();
  DrawTown(true);
  // The scene's one shadow light casts; the hall's slot lies over the floor.
  ASSERT_EQ(d3s_LightCount, 1);
  EXPECT_STREQ(d3s_Lights[0]->Name, "sSonne");
  EXPECT_GT(d3s_Geo.TriangleCount, 100);
  d3_Object* hall = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_RATHAUS");
  ASSERT_NE(hall, nullptr);
  const d3s_Slot* s = static_cast<const d3s_Slot*>(hall->DrawData->Shadows[0].Data);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Light, d3s_Lights[0]);
  EXPECT_NE(s->Texture, nullptr);
  EXPECT_EQ(s->Heights, ((d3_Floor*)d3_CurFloor)->Heights) << "the hall's shadow follows the terrain";
  EXPECT_LT(s->Grid[0], s->Grid[1]);
  const std::vector<uint16_t> lit = Grab();
  ASSERT_EQ(lit.size(), plain.size());
  int darker = 0, brighter = 0;
  for (size_t i = 0; i < lit.size(); i++) {
    if (lit[i] == plain[i]) continue;
    (Brightness(lit[i]) < Brightness(plain[i]) ? darker : brighter)++;
  }
  EXPECT_GT(darker, 3000) << "shadows darken the floor";
  EXPECT_EQ(brighter, 0) << "a shadow brightens nothing";
  // The hall's roof, in front of the shadows behind it, keeps its pixels.
  int roof_changed = 0;
  for (int y = 205; y < 235; y++)
    for (int x = 310; x < 385; x++) roof_changed += lit[(size_t)y * 800 + x] != plain[(size_t)y * 800 + x];
  EXPECT_EQ(roof_changed, 0);
}

}  // namespace
