// The demo town in the weather: rain around the camera, a column of smoke
// from an emitter and the sunbeams after the shower, drawn headless with
// the local generator seeded and compared with their golden image.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3_weather.h"
#include "d3fl.h"
#include "d3p.h"
#include "d3t.h"
#include "d3ts.h"
#include "d8x.h"
#include "tb.h"
#include "vfs.h"

namespace {

uint32_t g_now;
uint32_t Now() { return g_now; }

class D3WeatherFrame : public D3DemoTreeTest {
 protected:
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    MountDemoTree("d3weather", {"objects", "textures", "scenes", "gebaeude"});
    if (HasFatalFailure()) return;
    UseGameView();
    ASSERT_EQ(d3t_Init(), 1);
  }
  void TearDown() override {
    d3_Clock = nullptr;
    d3t_Shutdown();
    UnmountDemoTree();
    D3RenderTest::TearDown();
  }
};

TEST_F(D3WeatherFrame, RainSmokeAndSunbeamsMatchGolden) {
  srand(1);   // the floor's texture jitter draws from the runtime's generator
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_ActiveCamera, nullptr);
  LocalRandomSeed(2024);
  g_now = 5000;
  d3_Clock = Now;
  tb_Ticks = 5000;

  // Smoke rising from the market square: a cone pointing up, its sizes
  // and speeds given in metres and placed in the world's centimetres.
  const float m = 100;
  d3p_Params p;
  memset(&p, 0, sizeof p);
  p.Kind = D3P_CONE;
  p.Size[0] = 1.5f * m;
  p.Size[1] = 5.0f * m;
  p.Size[2] = 20.0f * m;
  p.Direction[2] = 0.08f * m;
  p.Velocity[1] = 0.04f * m;
  p.Amplitude[0] = p.Amplitude[2] = 0.6f * m;
  p.PhaseSpeed[0] = p.PhaseSpeed[2] = 0.05f;
  p.TriggerAmount = 1;
  p.Alpha = 200;
  p.FadeIn = 20;
  p.FullUntil = 160;
  p.Lifetime = 180;
  p.Colour[0] = p.Colour[1] = p.Colour[2] = 200;
  p.ColourRandom = 31;
  p.EmitterFlags = D3P_INITFILL;
  const float at[3] = {-12 * m, 0, 10 * m}, up[3] = {0, 1, 0};
  ParticleSystem* smoke = d3p_CreateEmitter(nullptr, at, 300, "Rauch", 0x2007F, 2.5f * m, &p);
  ASSERT_NE(smoke, nullptr);
  d3p_SetDirection(smoke, up, 0);

  d3t_RainInfo* rain = d3t_CreateRain(400);
  ASSERT_NE(rain, nullptr);
  d3_Object* beams = d3t_CreateSunbeams();
  ASSERT_NE(beams, nullptr) << "the town has its light \"pLicht\" and the stock object";
  EXPECT_EQ(d3t_SunbeamFade, 1);
  // Faded in after 500 ticks.
  tb_Ticks = 5600;
  d3t_UpdateSunbeams(beams);
  EXPECT_EQ(d3t_SunbeamFade, 0);
  EXPECT_GT(beams->Model->Transparency & 255, 0u) << "the camera looks away from the sun";

  // Lit as the world set-up lights the town: the device with the scene's
  // ambient colour, the floor with the scene's lights.
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RefreshFloorLight(0);
  g_now = 5001;
  d3_RenderFrame(0);
  tb_Ticks = 5610;
  d3t_DrawRain(rain);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  EXPECT_GT(d3p_LastDrawn, 200) << "the smoke was drawn";

  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  const std::string golden_path = std::string(D3_GOLDEN_DIR) + "/town_weather.png";
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(golden_path.c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(golden_path.c_str(), &golden), 1) << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);

  tb_Ticks = 6000;
  d3t_FadeOutSunbeams(beams, 0);
  tb_Ticks = 6000 + 499;
  d3t_UpdateSunbeams(beams);
  EXPECT_EQ(d3t_Sunbeams, beams) << "still fading out";
  tb_Ticks = 6000 + 500;
  d3t_UpdateSunbeams(beams);
  EXPECT_EQ(d3t_Sunbeams, nullptr) << "removed at the 500th tick";
  d3t_DestroyRain(rain);
}

}  // namespace
