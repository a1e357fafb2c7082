// The supermap in game_ddraw: the border of blocking stamps, the height
// bytes, the outer ring, the grids that are not built, and the demo town's
// map cell by cell against the golden map game_d3d8's test checks too.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "mem.h"
#include "sm_golden.h"
#include "vfs.h"

namespace {

// Start-up values shared by the tests that open the engine. The struct is zeroed first, so a field
// not set here is 0; the view is 800 - 106 = 694 wide.
d3_OpenParams Params() {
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
  p.floor_option_a = 1;
  p.shadow_size = 32;
  p.view_width = 800 - 106;
  p.view_height = 600;
  p.near_z = 4.0f;
  p.far_z = 12000.0f;
  p.focal = 640.0f;
  return p;
}

struct DdSupermap : ::testing::Test {
  std::string root;
  // Opens the memory module only when it is not open yet: TearDown leaves it open, so later tests
  // in the same process find it ready.
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
  }
  void MountTown() {
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    // mkdtemp replaces the X's in place, so the template has to be a writable string.
    std::string tmpl = "/tmp/orvek_ddsm_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The trailing slash lets folder names be appended directly. A non-empty root also tells
    // TearDown that there is a folder to unmount and delete.
    root = tmpl + "/";
    for (const char* d : {"objects", "textures", "scenes"})
      std::filesystem::copy(std::string(data) + "/" + d, root + d, std::filesystem::copy_options::recursive);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  }
  // Runs after each test, including the one that never calls d3_Open. The engine shuts down before
  // its data root is closed and removed.
  void TearDown() override {
    d3_Shutdown();
    if (!root.empty()) {
      vfs_Close(0);
      std::filesystem::remove_all(root);
    }
  }
};

}  // namespace

TEST_F(DdSupermap, TheBorderAndTheHeightBytesFollowTheGrid) {
  // Small cells need more stamps: one at sizes 8 and above, two at 6, and four at 3, 2 and 0.5,
  // where the count stops growing.
  struct Border {
    float cell;
    int border;
  } borders[] = {{10, 1}, {2, 4}, {50, 1}, {100, 1}, {8, 1}, {6, 2}, {3, 4}, {0.5f, 4}};
  for (const Border& b : borders) EXPECT_EQ(d3sm_Border(b.cell), b.border) << "cell size " << b.cell;
  // The byte is (y - Origin[1]) / Unit, truncated and held to 1..254: y 60 gives 50 / 0.5 = 100, y
  // 136.9 gives 253.8 and so 253, y 10 gives 0 and so 1.
  d3_Supermap m = {};
  m.Origin[1] = 10.0f;
  m.Unit = 0.5f;
  struct Height {
    float y;
    int byte;
  } heights[] = {{-1e9f, 1}, {9.0f, 1}, {10.0f, 1}, {10.9f, 1}, {11.0f, 2}, {60.0f, 100},
                 {136.9f, 253}, {137.0f, 254}, {1e9f, 254}};
  for (const Height& h : heights) EXPECT_EQ(d3sm_HeightByte(&m, h.y), h.byte) << "y " << h.y;
}

TEST_F(DdSupermap, AnEmptySceneGetsAUnitGridAndATinyGridNothing) {
  d3_OpenParams p = Params();
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_CreateDefaultCameras();
  d3_Supermap* m = d3sm_Create(nullptr, 16, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->StepX, 1.0f);
  EXPECT_EQ(m->StepZ, -1.0f);
  EXPECT_EQ(m->Unit, 1.0f);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(m->Cells[i].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[15 * 16 + i].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[i * 16].Type, D3SM_BORDER);
    EXPECT_EQ(m->Cells[i * 16 + 15].Type, D3SM_BORDER);
  }
  EXPECT_EQ(m->Cells[5 * 16 + 5].Type, D3SM_DEFAULT);
  m->Size = 1;   // a grid of one cell has no cell size
  // A marker value: if it survives, the refused build wrote nothing to this cell.
  m->Cells[0].Type = 77;
  EXPECT_EQ(d3sm_Build(m, nullptr), 0);
  EXPECT_EQ(m->Cells[0].Type, 77);
  // Puts back the size the grid was created with before it is destroyed.
  m->Size = 16;
  d3sm_Destroy(m);
}

TEST_F(DdSupermap, TheDemoTownMatchesTheGoldenMapOfBothPrograms) {
  MountTown();
  d3_OpenParams p = Params();
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_Camera, nullptr);
  d3_SetViewCamera(d3_Camera);
  ASSERT_NE(d3_CurFloor, nullptr);
  float before[3];
  memcpy(before, d3_ActiveCamera->Position, sizeof before);
  // The size and layer mask the town's world build uses.
  d3_Supermap* m = d3sm_Create(d3_CurFloor, 256, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(memcmp(before, d3_ActiveCamera->Position, sizeof before), 0) << "the camera is left as it was";
  const int n = m->Size;
  int ring = 0, blocked = 0;
  // Walks all four edges at once, so each corner is counted twice and a full ring gives 4 * n, not
  // 4 * n - 4.
  for (int i = 0; i < n; i++)
    for (int k : {i, (n - 1) * n + i, i * n, i * n + n - 1}) ring += m->Cells[k].Type == D3SM_BORDER;
  EXPECT_EQ(ring, 4 * n);
  for (int i = 0; i < n * n; i++) {
    blocked += m->Cells[i].Type == D3SM_BLOCKED;
  }
  EXPECT_GT(blocked, 100) << "the buildings block their ground";
  // The last argument is true whenever the variable is set, even to an empty value.
  SmExpectGolden(std::string(SM_GOLDEN_DIR) + "/town_supermap.pgm", m, getenv("DD_UPDATE_GOLDEN") != nullptr);
  d3sm_Destroy(m);
}
