// The supermap: cells of a small scene worked out by hand, the rasterizer
// on its own, the ground keywords and the lookups.
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "d3_asset_fixture.h"
#include "d3fl.h"
#include "d3sm.h"

namespace {

using Cell = std::pair<int, int>;   // column, row

// A horizontal quad (x0, z0) - (x1, z1) at height y, wound so that both
// triangles face the supermap's rasterizer; extra points widen the box.
asw_Model Quad(float x0, float z0, float x1, float z1, float y, std::vector<asw_Vec> extra = {}) {
  asw_Model m;
  asw_Material mat;
  mat.base = "WAND.bmp";
  m.materials.push_back(mat);
  asw_Mesh mesh;
  // A (x0, z0), B (x1, z0), C (x1, z1), D (x0, z1); faces A C B and A D C.
  mesh.points = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  for (auto& p : extra) mesh.points.push_back(p);
  mesh.faces.push_back({{0, 2, 1}, {0, 1, 1}, {0, 1, 0}, 0});
  mesh.faces.push_back({{0, 3, 2}, {0, 0, 1}, {0, 1, 1}, 0});
  m.meshes.push_back(mesh);
  return m;
}

class D3Supermap : public D3Assets {
 protected:
  void SetUp() override {
    D3Assets::SetUp();
    Write("textures/WAND.bmp", Square(8));
    // The house's box reaches from the origin to (142.5, 31.625, 142.5): on
    // 16 cells that is 10 world units a column and 0.125 a height step.
    Write("objects/sm_haus.bgf", asw_BGF(Quad(50, 50, 70, 70, 31.625f, {{0, 0, 0}, {142.5f, 0, 142.5f}})));
    Write("objects/sm_weg.bgf", asw_BGF(Quad(10, 100, 50, 140, 0)));
    Write("objects/sm_rahmen.bgf", asw_BGF(Quad(0, 0, 142.5f, 142.5f, 0, {{0, 31.625f, 0}})));
    Mount();
  }
  void TearDown() override {
    d3_ResetUniverses();
    D3Assets::TearDown();
  }
  d3_Object* Place(const char* name, const char* stock, uint8_t flags3) {
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    d3_LinkObject(o);
    EXPECT_NE(d3_PreloadStockObject(stock, stock), nullptr);
    d3_AttachStockLods(o, nullptr, stock);
    EXPECT_NE(o->Model, nullptr);
    o->Flags3 = (uint8_t)((o->Flags3 & ~0x1F) | flags3);
    return o;
  }
};

std::set<Cell> CellsOfType(const d3_Supermap* m, int type) {
  std::set<Cell> out;
  for (int r = 1; r < m->Size - 1; r++)
    for (int c = 1; c < m->Size - 1; c++)
      if (m->Cells[r * m->Size + c].Type == type) out.insert({c, r});
  return out;
}

TEST_F(D3Supermap, CellsOfASmallSceneMatchTheHandWorkedOnes) {
  Place("haus", "sm_haus", D3SM_F3_BLOCKING | D3SM_F3_NOWIDEN);
  Place("weg", "sm_weg", D3SM_F3_PATH | D3SM_F3_NOWIDEN);
  d3_Supermap* m = d3sm_Create(nullptr, 16, 2);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->Cells, nullptr);
  EXPECT_FLOAT_EQ(m->StepX, 10);
  EXPECT_FLOAT_EQ(m->StepZ, -10);
  EXPECT_FLOAT_EQ(m->Unit, 0.125f);
  ExpectVec(m->Origin, 0, 1, 142.5f);

  // The roof: cells (6..7, 9..10) at (31.625 - 1) / 0.125 = 245; the path
  // at the lowest height byte 1 over (2..5, 2..5); the rest 0.
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      int want = (c >= 6 && c <= 7 && r >= 9 && r <= 10) ? 245 : (c >= 2 && c <= 5 && r >= 2 && r <= 5) ? 1 : 0;
      EXPECT_EQ(m->Heights[r * 16 + c], want) << c << "," << r;
    }
  // Blocked: a diamond of radius 1 around the first cell of every span of
  // the roof's two triangles: (7, 9) and (6, 10), and (6, 9).
  std::set<Cell> blocked = {{5, 9}, {6, 9}, {7, 9}, {8, 9}, {6, 8}, {7, 8}, {5, 10}, {6, 10}, {7, 10}, {6, 11}};
  EXPECT_EQ(CellsOfType(m, D3SM_BLOCKED), blocked);
  // The path's spans start at (5, 2), (4, 3), (3, 4), (2, 5) and (2, 2),
  // (2, 3), (2, 4); cells whose four neighbours are path become inside.
  std::set<Cell> inside = {{2, 2}, {5, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {2, 5}};
  std::set<Cell> path = {{5, 1}, {2, 1}, {1, 2}, {3, 2}, {4, 2}, {6, 2}, {1, 3}, {5, 3},
                         {1, 4}, {4, 4}, {1, 5}, {3, 5}, {2, 6}};
  EXPECT_EQ(CellsOfType(m, D3SM_INSIDE_PATH), inside);
  EXPECT_EQ(CellsOfType(m, D3SM_PATH), path);
  EXPECT_EQ(CellsOfType(m, D3SM_DEFAULT).size(), 14u * 14u - blocked.size() - inside.size() - path.size());
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(m->Cells[i].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[15 * 16 + i].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[i * 16].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[i * 16 + 15].Type, D3SM_BORDER);
  }

  // The nearest free cell of the blocked (6, 9) lies on the top row of the
  // diamond of radius 2.
  int c = -1, r = -1;
  ASSERT_TRUE(d3sm_FindFreeCell(m, 6, 9, &c, &r));
  EXPECT_EQ(c, 6);
  EXPECT_EQ(r, 7);
  ASSERT_TRUE(d3sm_FindFreeCell(m, 3, 3, &c, &r));
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 3);

  // World position to cell and back.
  float h = 0;
  const float roof[3] = {65, 0, 50.5f};
  ASSERT_TRUE(d3sm_3D2SuperMap(m, roof, &c, &r, &h));
  EXPECT_EQ(c, 6);
  EXPECT_EQ(r, 9);
  float pos[3];
  ASSERT_TRUE(d3sm_GetCellPosition(m, 6, 9, pos));
  ExpectVec(pos, 60, 1 + 245 * 0.125f, 52.5f);
  const float off[3] = {-20, 0, 50};
  EXPECT_FALSE(d3sm_3D2SuperMap(m, off, &c, &r, nullptr));
  EXPECT_FALSE(d3sm_GetCellPosition(m, 16, 0, pos));
  d3sm_Destroy(m);
}

// A scene of a floor alone: the supermap spans the floor, takes its cells'
// ground from the floor's texture names (ERDE 3, WIESE 4)
// and its heights from the floor's; one cell per floor point at this size.
TEST_F(D3Supermap, CellsAndHeightsComeFromTheFloor) {
  Write("textures/ERDE_high.bmp", Square(8));
  Write("textures/WIESE_high.bmp", Square(8));
  vfs_Close(0);
  d3ts_Shutdown();
  Mount();
  const int n = 16;
  std::vector<uint8_t> h((size_t)n * n, 64), t((size_t)n * n, 0);
  for (int z = 0; z < n; z++)
    for (int x = 8; x < n; x++) t[(size_t)z * n + x] = 1;
  h[5 * n + 5] = 120;
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "feld");
  snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "feld_tex");
  d.HeightData = h.data();
  d.TextureData = t.data();
  d.MapSize = n;
  d.Spacing = 10;
  d.HeightScale = 0.25f;
  snprintf(d.TextureNames[0], 64, "ERDE");
  snprintf(d.TextureNames[1], 64, "WIESE");
  d3_Floor* floor = d3fl_Load(&d);
  ASSERT_NE(floor, nullptr);
  d3_Supermap* m = d3sm_Create(floor, n, 2);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->Cells, nullptr);
  EXPECT_FLOAT_EQ(m->Origin[0], -80) << "from the floor's first column";
  EXPECT_FLOAT_EQ(m->Origin[2], 80);
  auto cell = [&](int c, int r) { return m->Cells[r * n + c].Type; };
  EXPECT_EQ(cell(2, 2), 3);
  EXPECT_EQ(cell(7, 10), 3);
  EXPECT_EQ(cell(8, 10), 4);
  EXPECT_EQ(cell(14, 1), 4);
  EXPECT_GT(m->Heights[5 * n + 5], m->Heights[2 * n + 2] + 100) << "the raised point";
  EXPECT_EQ(m->Heights[2 * n + 2], m->Heights[9 * n + 12]) << "flat elsewhere";
  d3sm_Destroy(m);
  d3fl_FreeFloor(floor);
}

TEST_F(D3Supermap, LayeredMeshesAreLeftOutUnlessTheyBlock) {
  // Layered meshes give no bounds: the frame spans the same grid as before.
  Place("rahmen", "sm_rahmen", 0);
  Place("haus", "sm_haus", D3SM_F3_NOWIDEN | 2);   // layer 2 meets the mask
  d3_Supermap* m = d3sm_Create(nullptr, 16, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->Unit, 0.125f);
  EXPECT_EQ(m->Heights[9 * 16 + 6], 1);
  EXPECT_EQ(CellsOfType(m, D3SM_BLOCKED).size(), 0u);
  // A heights-only map of layer mask 1 takes the same house.
  d3_Supermap* h = d3sm_Create(nullptr, -16, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Cells, nullptr);
  EXPECT_EQ(h->Heights[9 * 16 + 6], 245);
  d3sm_Destroy(m);
  d3sm_Destroy(h);
  EXPECT_EQ(d3sm_Create(nullptr, 0, 2), nullptr);
  EXPECT_EQ(d3sm_Create(nullptr, 24, 2), nullptr);   // no power of two
}

TEST(D3SupermapRaster, SpansCoverTheCellsTheirRowsCross) {
  // (0, 0), (4, 0), (0, 4): rows 0..3 cover columns 0 .. 3 - row.
  const float tri[3][2] = {{0, 0}, {4, 0}, {0, 4}};
  const uint8_t hb[3] = {100, 100, 100};
  for (int reversed = 0; reversed < 2; reversed++) {
    std::vector<uint8_t> grid(64, 0);
    float t[3][2];
    memcpy(t, tri, sizeof t);
    if (reversed) std::swap(t[1], t[2]);
    d3sm_RasterTriangle(t, hb, grid.data(), 8, D3SM_MODE_HEIGHTS, nullptr, 1);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) EXPECT_EQ(grid[r * 8 + c], (r < 4 && c < 4 - r) ? 100 : 0) << c << "," << r;
  }
}

TEST(D3SupermapRaster, SpanBelowTheGridStampsNothing) {
  const float tri[3][2] = {{1, 1}, {5, 1}, {1, 5}};
  const uint8_t hb[3] = {50, 50, 50};
  for (int mode : {int(D3SM_MODE_HEIGHTS | D3SM_MODE_BLOCK), int(D3SM_MODE_BLOCK), int(D3SM_MODE_PATH)}) {
    std::vector<uint8_t> grid(64, 200);
    std::vector<d3_SupermapCell> cells(64);
    for (auto& c : cells) c.Type = 1;
    d3sm_RasterTriangle(tri, hb, grid.data(), 8, mode, cells.data(), 1);
    for (int i = 0; i < 64; i++) {
      EXPECT_EQ(grid[i], 200);
      EXPECT_EQ(cells[i].Type, 1);
    }
    // A grid lower than the span is stamped (blocked, or path without the block bit).
    std::fill(grid.begin(), grid.end(), 10);
    d3sm_RasterTriangle(tri, hb, grid.data(), 8, mode, cells.data(), 1);
    EXPECT_EQ(cells[1 * 8 + 1].Type, (mode & D3SM_MODE_BLOCK) ? D3SM_BLOCKED : D3SM_PATH);
    EXPECT_EQ(grid[1 * 8 + 1], (mode & D3SM_MODE_HEIGHTS) ? 50 : 10);
  }
}

TEST(D3SupermapRaster, HeightFollowsThePlaneAtTheFirstColumnOfEachSpan) {
  // Heights fall along x by 10 per column: every span takes the height at
  // its first column for all of its cells.
  const float tri[3][2] = {{0, 0}, {6, 0}, {0, 6}};
  const uint8_t hb[3] = {60, 0, 60};
  std::vector<uint8_t> grid(64, 0);
  d3sm_RasterTriangle(tri, hb, grid.data(), 8, D3SM_MODE_HEIGHTS, nullptr, 1);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) EXPECT_EQ(grid[r * 8 + c], (r < 6 && c < 6 - r) ? 60 : 0) << c << "," << r;
  // Starting at column 2 the span takes the plane's 40.
  const float right[3][2] = {{2, 0}, {6, 0}, {2, 4}};
  const uint8_t hr[3] = {40, 0, 40};
  std::vector<uint8_t> g3(64, 0);
  d3sm_RasterTriangle(right, hr, g3.data(), 8, D3SM_MODE_HEIGHTS, nullptr, 1);
  EXPECT_EQ(g3[0 * 8 + 2], 40);
  EXPECT_EQ(g3[0 * 8 + 5], 40);
  EXPECT_EQ(g3[0 * 8 + 1], 0);
  // A triangle entirely below the grid draws nothing.
  const float low[3][2] = {{0, 9}, {4, 9}, {0, 12}};
  std::vector<uint8_t> g2(64, 0);
  d3sm_RasterTriangle(low, hb, g2.data(), 8, D3SM_MODE_HEIGHTS, nullptr, 1);
  for (uint8_t b : g2) EXPECT_EQ(b, 0);
}

TEST(D3SupermapGround, FirstKeywordInTableOrderNamesTheGround) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"", 1},           {"wiese_weg", 4}, {"PFLASTER_WEG", 6}, {"grasland", 14}, {"weg_01", 11},
               {"Sand", 2},       {"kiesel", 7},    {"FELSEIS", 8},       {"wasser", 10},   {"erde_moor", 3},
               {"_ill_stein", 14}};
  for (const auto& c : cases) EXPECT_EQ(d3sm_NameGroundType(c.name), c.type) << c.name;
}

}  // namespace
