// Frames of a floor on the headless device: grass and earth blended where
// they meet, a pond with its water surface, and a sky above; compared with
// the golden image. Floor picking seen straight from above, where the
// screen position of every grid point is known by hand.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "asw.h"
#include "d3_render_fixture.h"
#include "d3_stock.h"
#include "d3fl.h"
#include "d3sky.h"
#include "d3ts.h"
#include "tb.h"
#include "vfs.h"

#include "d3_pixels.h"

namespace {

int Ch(uint32_t c, int shift) { return (int)((c >> shift) & 255); }

// A square texture: a fine two-tone checker of one hue, so blends show.
asw_Bytes Texture(uint8_t r, uint8_t g, uint8_t b) {
  const int n = 16;
  std::vector<uint8_t> px((size_t)n * n * 3);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      const float k = ((x / 4 + y / 4) & 1) ? 0.85f : 1.0f;
      uint8_t* p = &px[(size_t)(y * n + x) * 3];
      p[0] = (uint8_t)(r * k), p[1] = (uint8_t)(g * k), p[2] = (uint8_t)(b * k);
    }
  return asw_BMP24(n, n, px);
}

class D3FloorFrameTest : public D3RenderTest {
 protected:
  std::string root;
  d3_Floor* floor = nullptr;
  d3_Sky* sky = nullptr;

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/orvek_d3floorframe_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    std::filesystem::create_directories(root + "textures");
    std::filesystem::create_directories(root + "objects/boden");
    ASSERT_EQ(asw_WriteFile(root + "textures/GRAS_high.bmp", Texture(70, 150, 50)), 1);
    ASSERT_EQ(asw_WriteFile(root + "textures/ERDE_high.bmp", Texture(150, 100, 60)), 1);
    ASSERT_EQ(asw_WriteFile(root + "textures/WASSER_high.bmp", Texture(60, 90, 120)), 1);
    ASSERT_EQ(asw_WriteFile(root + "textures/EF_WASS_06A_2T_W_AN0.bmp", Texture(40, 90, 230)), 1);
    ASSERT_EQ(asw_WriteFile(root + "textures/HIMMEL.bmp", Texture(120, 170, 240)), 1);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    ASSERT_EQ(InitTextures(64, 1), 1);
    tb_Ticks = 1000;
  }

  void TearDown() override {
    if (sky) d3sky_Destroy(sky);
    if (floor) d3fl_FreeFloor(floor);
    d3_CurFloor = d3_CurSky = nullptr;
    d3_Shutdown();
    d3_ResetUniverses();
    d3ts_Shutdown();
    vfs_Close(0);
    if (!root.empty()) std::filesystem::remove_all(root);
    D3RenderTest::TearDown();
  }

  // 64 x 64 points a unit apart, height unit 0.1 (byte 64 at height 0):
  // grass, a band of earth running across, and a pond in the middle.
  void MakeFloor(bool hills) {
    const int n = 64;
    std::vector<uint8_t> h((size_t)n * n), t((size_t)n * n);
    for (int z = 0; z < n; z++)
      for (int x = 0; x < n; x++) {
        float v = 64;
        if (hills) v += 12 * sinf(x * 0.21f) * cosf(z * 0.17f) + 6;
        const float pond = hypotf(x - 30.0f, z - 34.0f);
        if (hills && pond < 9) v -= (9 - pond) * 2.5f;
        h[(size_t)z * n + x] = (uint8_t)std::clamp((int)v, 0, 255);
        uint8_t slot = std::abs(x - z + 6) < 4 ? 1 : 0;
        if (hills && pond < 6) slot = 2;
        t[(size_t)z * n + x] = slot;
      }
    d3_FloorDesc d = {};
    snprintf(d.Name, sizeof d.Name, "wiese");
    snprintf(d.TextureInfoName, sizeof d.TextureInfoName, "wiese_tex");
    d.HeightData = h.data();
    d.TextureData = t.data();
    d.MapSize = n;
    d.Spacing = 1.0f;
    d.HeightScale = 0.1f;
    snprintf(d.TextureNames[0], 64, "GRAS");
    snprintf(d.TextureNames[1], 64, "ERDE");
    snprintf(d.TextureNames[2], 64, "WASSER");
    floor = d3fl_Load(&d);
    ASSERT_NE(floor, nullptr);
    d3_CurFloor = floor;
  }

  void PitchCamera(float pitch) { d3_SetObjectRotation3f(camera, pitch, 0, 0); }
  // The camera's matrix turns world directions into camera space, so its
  // columns are the camera's axes in the world.
  void Axis(int k, float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = camera->Matrix[4 * i + k];
  }
};

TEST_F(D3FloorFrameTest, BlendedFloorWithWaterAndSkyMatchesGolden) {
  srand(1);   // the texture jitter draws from the runtime's generator
  MakeFloor(true);
  if (HasFatalFailure()) return;
  ASSERT_EQ(floor->WaterRegionCount, 1);
  floor->WaterRegions[0].Alpha = 150;
  sky = d3sky_Create(-0.3f, -0.1f, 600.0f);
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(d3sky_CreateLayer(sky, 0, "HIMMEL", 255, 2.0f, 0, 1.0f, 0), nullptr);
  d3_CurSky = sky;
  d3sky_SetPhaseColour(3, 3, 0);
  d3_SetObjectPosition3f(camera, 0, 9, -26);   // the rows from n - 4 on (z below -27) carry no mesh
  PitchCamera(0.22f);
  float fwd[3];
  Axis(2, fwd);
  if (fwd[1] > 0) PitchCamera(-0.22f);   // the view looks down at the floor
  d3_SetFogRange(50, 110, 0xA0B8D0);
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 110;
  d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSonne");
  d3_LinkObject(sun);
  sun->Flags2 |= D3F2_LIGHTOFF;
  sun->LightParams[1] = 160;
  sun->Colour[0] = sun->Colour[1] = 255, sun->Colour[2] = 230;
  d3_SetObjectRotation3f(sun, 1.0f, 0.6f, 0);
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  std::vector<uint32_t> px = Grab();
  // The sky fills the top rows with its layer, the floor the bottom rows.
  const uint32_t top = At(px, W / 2, 2), bottom = At(px, W / 2, H - 3);
  EXPECT_GT(Ch(top, 0), Ch(top, 16) + 40) << std::hex << top << ": the sky is blue";
  EXPECT_GT(Ch(bottom, 8), Ch(bottom, 16)) << std::hex << bottom << ": grass in front";
  // Somewhere a water pixel (blue over green and red) and an earth pixel
  // (red over blue), and pixels between earth and grass where they blend.
  int water = 0, earth = 0, mixed = 0;
  for (int y = H / 3; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint32_t c = At(px, x, y);
      int r = Ch(c, 16), g = Ch(c, 8), b = Ch(c, 0);
      if (b > r + 40 && b > g) water++;
      if (r > g + 10 && r > b + 30) earth++;
      // Grass has red at half its green, earth at one and a half times.
      if (g > 20 && r * 10 > g * 7 && r * 10 < g * 12 && b * 10 < r * 8) mixed++;
    }
  EXPECT_GT(water, 50) << "the pond";
  EXPECT_GT(earth, 50) << "the band of earth";
  EXPECT_GT(mixed, 20) << "grass and earth blended at the band's edges";
  EXPECT_GT(d3_GetPolysDrawn(), 1000);

  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("floor_water_sky.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr),
              D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("floor_water_sky.png").c_str(), &golden), 1)
      << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  ASSERT_EQ(golden.height, (uint32_t)H);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200) << "pixels off the golden image";
}

// Straight down from 16 units over a flat floor, a focal length of 128
// pixels puts neighbouring points 8 pixels apart around the screen centre,
// which lies over the point (32, 32) at world (0, 0, 0).
TEST_F(D3FloorFrameTest, PickingFindsTheGridPointUnderTheCursor) {
  MakeFloor(false);
  if (HasFatalFailure()) return;
  d3_SetObjectPosition3f(camera, 0, 16, 0);
  PitchCamera((float)M_PI / 2);
  float fwd[3];
  Axis(2, fwd);
  if (fwd[1] > 0) PitchCamera(-(float)M_PI / 2);
  Axis(2, fwd);
  ASSERT_NEAR(fwd[1], -1, 1e-5f);
  d3_RenderFrame(0);
  // Which screen direction a world step of +x takes: the camera's x axis.
  float xa[3], ya[3];
  Axis(0, xa);
  Axis(1, ya);
  struct Case {
    int dx, dz;   // grid steps from (32, 32)
  } cases[] = {{0, 0}, {3, 0}, {-2, 1}, {1, -4}};
  for (const Case& k : cases) {
    // World offset (dx, 0, -dz): columns run +x, rows -z. Screen offset:
    // focal x (offset . camera x) / 16 across, -focal x (offset . camera y) / 16 down.
    const float wx = (float)k.dx, wz = -(float)k.dz;
    const float sx = W / 2 + 128 * (wx * xa[0] + wz * xa[2]) / 16;
    const float sy = H / 2 - 128 * (wx * ya[0] + wz * ya[2]) / 16;
    float out[3];
    int32_t got = d3fl_PickPoint(floor, (int)lroundf(sx), (int)lroundf(sy), 5, out);
    EXPECT_EQ(got, (32 + k.dz) * 65536 + 32 + k.dx) << k.dx << "," << k.dz;
    EXPECT_NEAR(out[0], sx, 0.5f);
    EXPECT_NEAR(out[1], sy, 0.5f);
    // Under the cursor the floor stands at height 0.
    float p[3] = {wx, 0, wz}, h = -1;
    int col, row;
    ASSERT_TRUE(d3fl_GetHeight(floor, p, 0, &col, &row, &h));
    EXPECT_EQ(col, 32 + k.dx);
    EXPECT_EQ(row, 32 + k.dz);
    EXPECT_NEAR(h, 0, 1e-5f);
  }
  EXPECT_EQ(d3fl_PickPoint(floor, W / 2 + 4, H / 2 + 4, 3, nullptr), -1) << "nothing within 3 pixels";
  EXPECT_EQ(d3fl_PickPoint(nullptr, W / 2, H / 2, 5, nullptr), -1);
}

}  // namespace
