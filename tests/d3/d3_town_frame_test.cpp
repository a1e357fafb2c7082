// The demo town: its scene file loaded from the demo data tree with its
// stock geometry and textures, drawn headless and compared with its golden
// image; its site dummies and doors are where the world build looks.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3fl.h"
#include "d3s.h"
#include "d3sm.h"
#include "d3ts.h"
#include "d8x.h"
#include "vfs.h"

#include "d3_pixels.h"
#include "sm_golden.h"

namespace {

class D3TownFrame : public D3DemoTreeTest {
 protected:
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    MountDemoTree("d3town", {"objects", "textures", "scenes", "gebaeude"});
    if (HasFatalFailure()) return;
    UseGameView();
    // Shadows of 32 texels and up, as the graphics options give them.
    ASSERT_EQ(d3s_Init(32, 128, 256, 32, 0, 1, 32), 1);
    d3_ShadowsOn = 1;
  }
  void TearDown() override {
    d3_ShadowsOn = 0;
    UnmountDemoTree();
    D3RenderTest::TearDown();
  }
};

TEST_F(D3TownFrame, DemoTownLoadsAndMatchesGolden) {
  srand(1);   // the floor's texture jitter draws from the runtime's generator
  int progress = 0;
  static int* counter;
  counter = &progress;
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, [](int phase, int, int) {
    if (phase == 0) (*counter)++;
  }));
  EXPECT_GT(progress, 20);
  ASSERT_NE(d3_Camera, nullptr);
  EXPECT_STREQ(d3_Camera->Name, "Kamera");
  // What the world build and the figures look up in the town.
  for (const char* name : {"gb_RATHAUS", "gb_MARKTPLATZ", "gb_KIRCHE", "gb_TAVERNE", "gb_KERKER", "gb_KONTORHAUS_1",
                           "gb_SCHMIEDE_1", "gb_BAECKEREI_1", "gb_HUETTE", "gb_WOHNHAUS",
                           "gb_HANDELSKONTOR_NUERNBERG"}) {
    d3_Object* b = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_NE(b->Model, nullptr) << name << " has its geometry";
    if (strcmp(name, "gb_MARKTPLATZ") == 0) continue;   // an open square
    EXPECT_TRUE(b->Flags3 & 4) << name << " blocks the way";
    EXPECT_NE(d3_FindObject(b, D3_MASK_DUMMY, nullptr, "dummy_TUER"), nullptr) << name;
  }
  d3_Object* site = d3_FindObject(nullptr, D3_MASK_HIDDEN, nullptr, "bk_HANDWERK");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->Kind, D3_KIND_HIDDEN);
  EXPECT_NE(site->DrawData, nullptr) << "a site's model gives its size";
  // The town stands on its floor: meadow, roads and a pond.
  ASSERT_NE(d3_CurFloor, nullptr);
  const d3_Floor* floor = static_cast<const d3_Floor*>(d3_CurFloor);
  EXPECT_EQ(floor->Size, 256);
  EXPECT_STREQ(floor->TextureNames[0], "WIESE");
  EXPECT_EQ(floor->WaterRegionCount, 1);
  EXPECT_EQ(d3_CurUniversePtr->SupermapSize, 128) << "a scene with a floor and no stored size";
  EXPECT_EQ(d3sm_ShadowMap, nullptr) << "shadows fall onto the floor";

  d3s_Renders = 0;
  // The world set-up lights the device with the scene's ambient colour, and
  // the floor with the scene's lights.
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  EXPECT_GT(d3_GetPolysDrawn(), 200);
  EXPECT_GT(d3s_Renders, 10) << "the buildings' shadows were rendered";
  d3_Object* hall = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_RATHAUS");
  const d3s_Slot* slot = hall && hall->DrawData ? static_cast<const d3s_Slot*>(hall->DrawData->Shadows[0].Data) : nullptr;
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Heights, floor->Heights) << "the town hall's shadow lies on the floor's grid";
  EXPECT_GT(slot->Triangles, 2);
  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("town.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("town.png").c_str(), &golden), 1) << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);
}

// The town's supermap as the world build makes it (256 cells for a floor
// of 256), cell by cell against the golden map game_ddraw's test checks
// too: paths and walking are game state both programs must share.
TEST_F(D3TownFrame, TheSupermapMatchesTheGoldenMapOfBothPrograms) {
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_CurFloor, nullptr);
  d3_Supermap* m = d3sm_Create(d3_CurFloor, 256, 2);
  ASSERT_NE(m, nullptr);
  SmExpectGolden(std::string(D3_GOLDEN_DIR) + "/town_supermap.pgm", m, getenv("D3_UPDATE_GOLDEN") != nullptr);
  d3sm_Destroy(m);
}

// The mean green of the bottom left corner of the view (meadow).
double MeadowGreen(const std::vector<uint32_t>& px, int w, int h) {
  double g = 0;
  int n = 0;
  for (int y = h * 5 / 6; y < h; y++)
    for (int x = 0; x < w / 8; x++, n++) g += px[(size_t)y * w + x] >> 8 & 255;
  return g / n;
}

TEST_F(D3TownFrame, TheTownAtNoonShowsItsGround) {
  srand(1);
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_CurFloor, nullptr);
  // Noon as the daylight sets it: phase 3, the lights at their keys, the
  // floor shaded anew.
  ASSERT_TRUE(d3_SetDayPhase(3, 0.0f, 1.0f, 1));
  const d3_Floor* floor = static_cast<const d3_Floor*>(d3_CurFloor);
  // The floor's sun is the directional light that lights no mesh; it shines
  // down at (0, -sin 0.9, -cos 0.9) with intensity 420 at noon. A flat point
  // gets level round(0.5 x 420 x (1 - (2 / pi) acos(801 / 1024))) = 120,
  // and its colour 2 x 120 x sun + ambient saturates to white.
  int flat = -1;
  const int n = floor->Size;
  for (int p = n * n / 2 + n / 2; p < n * n - n - 1 && flat < 0; p++) {
    const uint8_t h = floor->Heights[p];
    if (floor->Heights[p - 1] == h && floor->Heights[p + 1] == h && floor->Heights[p - n] == h &&
        floor->Heights[p + n] == h)
      flat = p;
  }
  ASSERT_GE(flat, 0);
  EXPECT_EQ(floor->Light[flat] & 0x7F, 120);
  EXPECT_EQ(d3fl_PointColour(floor, flat, d3_Ambient, d3_SecondColour) & 0xFFFFFF, 0xFFFFFFu);
  d3_RenderFrame(0);
  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("town_noon.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("town_noon.png").c_str(), &golden), 1)
      << "missing golden; run with D3_UPDATE_GOLDEN=1";
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);
  const double noon = MeadowGreen(px, W, H);

  // After dusk (phase 6) the sun is off: the floor keeps the bare ambient
  // colour of the night, (60, 60, 90), and the meadow is much darker.
  ASSERT_TRUE(d3_SetDayPhase(6, 0.0f, 1.0f, 1));
  EXPECT_EQ(floor->Light[flat] & 0x7F, 0);
  const uint32_t night = d3fl_PointColour(floor, flat, d3_Ambient, d3_SecondColour);
  EXPECT_EQ(night & 0xFFFFFF, 0x3C3C5Au);
  d3_RenderFrame(0);
  const double dark = MeadowGreen(Grab(), W, H);
  printf("  meadow green: noon %.1f, night %.1f\n", noon, dark);
  EXPECT_GT(noon, 1.5 * dark) << "the ground is lit by day";
}

TEST_F(D3TownFrame, InteriorHasItsEntranceDummies) {
  ASSERT_TRUE(d3_LoadScene("scenes/*ob_SCHREIBSTUBE.ed3", nullptr, nullptr));
  for (const char* name : {"dummy_EINGANG", "dummy_TRANSPORTER", "dummy_TRANSPORTER_ENTRY"})
    EXPECT_NE(d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, name), nullptr) << name;
  d3_Object* head = d3_LoadObjectGroup("gebaeude/*gb_HUETTE.ogr", nullptr, nullptr);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->Name, "gb_HUETTE");
  EXPECT_NE(d3_FindObject(head, D3_MASK_DUMMY, nullptr, "dummy_TUER"), nullptr);
}

}  // namespace
