// The sky of game_ddraw: its screen grid between the frustum's corner rays,
// its layers (order, removal, fades, scrolling), and the town frame, where
// it shows above the horizon behind everything the scene draws.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3sky.h"
#include "d3ts.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "err.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

namespace {

// The engine on a scratch copy of the demo tree (loading a scene appends
// fast-load chunks to its geometry files).
struct DdSky : ::testing::Test {
  std::string root;
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::string tmpl = "/tmp/orvek_ddsky_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl + "/";
    for (const char* d : {"objects", "textures", "scenes"})
      std::filesystem::copy(std::string(data) + "/" + d, root + d, std::filesystem::copy_options::recursive);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    // As the program opens it: the town needs the full texture stock.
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
    p.view_width = 800;
    p.view_height = 600;
    p.near_z = 4;
    p.far_z = 12000;
    p.focal = 640;
    ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
    d3_SelectUniverse(0);
    d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
    tb_Ticks = 1000;
  }
  void TearDown() override {
    d3_Shutdown();   // destroys the current universe's sky
    vfs_Close(0);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};

// The grid's vertices step (right - left) / 7 and (bottom - top) / 5 over
// the viewport; the direction of column j lies between the corner rays
// (-sin h, +-sin w cos h, cos w cos h) and (sin h, ...), so its azimuth is
// atan2(sin h (2j/7 - 1), cos w cos h) in every row.
TEST_F(DdSky, TheResetGridStepsOverTheViewportWithTheAzimuthOfEachRay) {
  struct View {
    float width, height, left, top, focal;
  } views[] = {{800, 600, 0, 0, 640}, {694, 500, 10, 20, 555.2f}, {320, 240, 0, 0, 256}};
  d3_Sky* sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(sky, nullptr);
  d3_CurSky = sky;
  for (const View& v : views) {
    d3_SetViewport(v.width, v.height, v.left, v.top, 4, 12000, v.focal, 800, 600);
    EXPECT_EQ(sky->GridState, -1) << "a viewport change marks the grid";
    d3sky_Reset();
    const float h = atan2f(v.width / 2, v.focal), w = atan2f(v.height / 2, v.focal);
    const float right = v.left + v.width, bottom = v.top + v.height;
    for (int i = 0; i < 6; i++)
      for (int j = 0; j < 8; j++) {
        const int k = i * 8 + j;
        EXPECT_NEAR(sky->ScreenX[k], v.left + j * (right - v.left) / 7, 1e-3) << v.width << " " << i << "," << j;
        EXPECT_NEAR(sky->ScreenY[k], v.top + i * (bottom - v.top) / 5, 1e-3) << v.width << " " << i << "," << j;
        const float az = atan2f(sinf(h) * (2.0f * j / 7 - 1), cosf(w) * cosf(h));
        EXPECT_NEAR(sky->Angle[k], az, 1e-5) << v.width << " " << i << "," << j;
      }
    EXPECT_FLOAT_EQ(sky->ScreenX[7], right);
    EXPECT_FLOAT_EQ(sky->ScreenY[47], bottom);
    EXPECT_LT(sky->Angle[0], 0) << "the left edge looks left";
  }
  // Without the rebuild flag only the marker goes; the next drawing builds
  // the grid for the viewport of then.
  sky->GridState = D3SKY_VERTS;
  d3sky_ResetSky(sky, 0);
  EXPECT_EQ(sky->GridState, -1);
  EXPECT_FLOAT_EQ(sky->ScreenX[7], 320.0f);
  d3_SetViewport(640, 480, 0, 0, 4, 12000, 512, 800, 600);
  d3sky_DrawSky(sky);
  EXPECT_EQ(sky->GridState, D3SKY_VERTS);
  EXPECT_FLOAT_EQ(sky->ScreenX[7], 640.0f);
  EXPECT_FLOAT_EQ(sky->ScreenY[47], 480.0f);
  d3sky_ResetSky(nullptr, 1);   // no sky: nothing
}

// Turning the view camera marks the sky; its next drawing takes the new
// heading and the world directions of its rays.
TEST_F(DdSky, TurningTheCameraRebuildsTheSkyAtItsNextDrawing) {
  d3_Object* cam = SpawnObject(D3_KIND_CAMERA, "cam");
  ASSERT_NE(cam, nullptr);
  d3_LinkObject(cam);
  d3_SetObjectRotation3f(cam, 0, 0, 0);
  d3_SetViewCamera(cam);
  d3_Sky* sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(sky, nullptr);
  d3_CurSky = sky;
  d3sky_DrawSky(sky);
  ASSERT_EQ(sky->GridState, D3SKY_VERTS);
  const float heading = sky->Heading, dx = sky->Direction[0][0];
  d3_SetObjectRotation3f(cam, 0, 1.0f, 0);
  EXPECT_EQ(sky->GridState, -1);
  d3sky_DrawSky(sky);
  EXPECT_EQ(sky->GridState, D3SKY_VERTS);
  EXPECT_GT(fabsf(sky->Heading - heading), 0.1f);
  EXPECT_GT(fabsf(sky->Direction[0][0] - dx), 0.1f);
}

TEST_F(DdSky, LayersAreAddedRemovedFadedAndScrolled) {
  d3_Sky* sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(sky, nullptr);
  d3_CurSky = sky;
  d3_SkyLayer* a = d3sky_CreateLayer(sky, 0, "STOFF_BLAU", 0xFF, 3.0f, 0.0f, 0.8f, -0.25f);
  d3_SkyLayer* b = d3sky_CreateLayer(sky, 0, "STOFF_ROT", 0x80, 3.0f, 0.0f, 0.8f, -0.25f);
  d3_SkyLayer* front = d3sky_CreateLayer(sky, 1, "STOFF_GELB", 0xFF, 3.0f, 0.0f, 0.8f, -0.25f);
  ASSERT_TRUE(a && b && front);
  EXPECT_NE(a->Texture, nullptr);
  // At the front goes first, the others after the last.
  EXPECT_EQ(sky->Layers, front);
  EXPECT_EQ(front->Next, a);
  EXPECT_EQ(a->Next, b);
  EXPECT_EQ(b->Next, nullptr);
  // The drawing starts at the last opaque layer: it hides the ones before.
  EXPECT_EQ(d3sky_StartLayer(sky), a);
  EXPECT_EQ(d3sky_CreateLayer(sky, 0, nullptr, 0xFF, 1, 0, 1, 0), nullptr) << "a layer needs a texture name";
  EXPECT_EQ(d3sky_CreateLayer(nullptr, 0, "STOFF_BLAU", 0xFF, 1, 0, 1, 0), nullptr);

  // A fade of 100 ticks is half done after 50; a fade of time 0 keeps the alpha.
  d3sky_SetLayerFade(sky, a, 0, 100.0f);
  d3sky_SetLayerFade(sky, b, 255, 0.0f);
  // A speed of 1000 scrolls by -0.001 a tick, wrapped into [0, 1).
  d3sky_SetLayerSpeed(sky, front, 1000.0f);
  tb_Ticks += 50;
  d3sky_DrawSky(sky);
  EXPECT_EQ(a->Alpha, 127);
  EXPECT_EQ(b->Alpha, 0x80);
  EXPECT_NEAR(front->UOffset, 0.95f, 1e-5);
  EXPECT_EQ(d3sky_StartLayer(sky), front) << "a half faded layer no longer hides the front";
  tb_Ticks += 100;
  d3sky_DrawSky(sky);
  EXPECT_EQ(a->Alpha, 0) << "the fade ends at its target";
  EXPECT_NEAR(front->UOffset, 0.85f, 1e-5);
  d3sky_SetLayerSpeed(sky, front, 0.0f);
  tb_Ticks += 100;
  d3sky_DrawSky(sky);
  EXPECT_NEAR(front->UOffset, 0.85f, 1e-5) << "speed 0 stops";

  // A texture swapped in; removing the middle layer keeps the others linked.
  d3sky_SetLayerTexture(b, "STOFF_GRUEN");
  ASSERT_NE(b->Texture, nullptr);
  EXPECT_STRCASEEQ(b->Texture->Name, "STOFF_GRUEN");
  d3sky_RemoveLayer(sky, a);
  EXPECT_EQ(front->Next, b);
  d3sky_RemoveLayer(sky, nullptr);   // none: nothing
  d3sky_RemoveLayer(sky, front);
  EXPECT_EQ(sky->Layers, b);
  d3sky_RemoveLayer(sky, b);
  EXPECT_EQ(sky->Layers, nullptr);
  d3sky_DrawSky(sky);   // no layers: nothing drawn, no complaint

  // The day's colours tint the current sky.
  d3sky_SetPhaseColour(0, 3, 0.5f);
  EXPECT_EQ(sky->Red, (0x00 + 0xFF) / 2);
  EXPECT_EQ(sky->Blue, (int)((0x40 + 0xFF) * 0.5f));
  d3sky_Destroy(sky);
  EXPECT_EQ(d3_CurSky, nullptr);
}

// The town frame: where the first frame shows the clear colour above the
// horizon the sky's texture shows now, and every pixel the scene drew is
// the same as without a sky.
TEST_F(DdSky, TheTownFrameShowsTheSkyAboveTheHorizonBehindTheScene) {
  d3_SetViewport(694, 600, 0, 0, 4, 12000, 640, 800, 600);
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_Camera, nullptr);
  d3_SetViewCamera(d3_Camera);
  d3_RefreshFloorLight(0);
  d3_SetFlickerLights(0);   // the two frames are lit alike
  auto grab = [](std::vector<uint16_t>* out) {
    out->assign((size_t)800 * 600, 0);
    ASSERT_TRUE(dd_LockScreen());
    for (int y = 0; y < 600; y++)
      memcpy(&(*out)[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
    dd_UnlockScreen();
  };
  d3_RenderIfEnabled();
  std::vector<uint16_t> bare, with_sky;
  grab(&bare);
  const uint16_t clear = bare[(size_t)10 * 800 + 400];

  d3_Sky* sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(sky, nullptr);
  d3_CurSky = sky;
  // The fair sky the day starts with, as the weather lays it.
  ASSERT_NE(d3sky_CreateLayer(sky, 0, "Sky_Schoen_01", 0xFF, 3.0f, 0.0f, 0.8f, -0.25f), nullptr);
  const unsigned messages = err_MessageCount();
  dd_Flip();
  d3_RenderIfEnabled();
  EXPECT_EQ(err_MessageCount(), messages) << err_LastMessage();
  grab(&with_sky);
  DdWritePng("town_sky.png", with_sky.data(), 800, 600, 800, RS_FMT_565);

  int sky_pixels = 0, clear_pixels = 0, changed_scene = 0, high_clear = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 694; x++) {
      const size_t i = (size_t)y * 800 + x;
      if (bare[i] == clear) {
        clear_pixels++;
        sky_pixels += with_sky[i] != clear;
        high_clear += y < 150 && with_sky[i] == clear;
      } else {
        changed_scene += with_sky[i] != bare[i];
      }
    }
  ASSERT_GT(clear_pixels, 694 * 20) << "the camera sees above the horizon";
  // The sky fills what the scene left clear; toward the horizon it fades
  // into the fog, the clear colour.
  EXPECT_EQ(high_clear, 0) << "high up nothing is left clear";
  EXPECT_GT(sky_pixels, clear_pixels * 9 / 10);
  EXPECT_EQ(changed_scene, 0) << "the scene covers the sky";
  // The demo's fair sky is blue above all.
  uint8_t r, g, b;
  dd_SplitColor(with_sky[(size_t)10 * 800 + 400], &r, &g, &b);
  EXPECT_GT(b, r);
  EXPECT_GT(b, g);
  // The interface's column outside the viewport is left alone.
  for (int y = 0; y < 600; y += 50) EXPECT_EQ(with_sky[(size_t)y * 800 + 750], bare[(size_t)y * 800 + 750]) << y;
}

}  // namespace
