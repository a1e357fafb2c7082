// The sky without a device: which cells of its grid are drawn, where its
// drawing starts among the layers, and how layers fade and scroll.
#include <gtest/gtest.h>

#include <cmath>

#include "d3_asset_fixture.h"
#include "d3_render.h"
#include "d3sky.h"
#include "tb.h"

namespace {

class Sky : public D3Assets {
 protected:
  d3_Sky* sky = nullptr;
  d3_ViewState saved;
  void SetUp() override {
    D3Assets::SetUp();
    saved = d3_View;
    // A 160 x 120 view with a focal length of 128 pixels: the rays of the
    // top row rise atan(60 / 128) = 25 degrees, those of the bottom row sink as much.
    d3_View.Left = 0, d3_View.Top = 0, d3_View.Width = 160, d3_View.Height = 120;
    d3_View.CentreX = 80, d3_View.CentreY = 60, d3_View.Focal = 128, d3_View.VFocal = -128;
    Write("textures/WOLKEN.bmp", Square(16));
    Write("textures/BLAU.bmp", Square(16, 0, 0, 255));
    Mount();
    tb_Ticks = 1000;
    ASSERT_NE(d3_ActiveCamera, nullptr);
    d3_SetObjectRotation3f(d3_ActiveCamera, 0, 0, 0);
  }
  void TearDown() override {
    d3sky_Destroy(sky);
    d3_View = saved;
    D3Assets::TearDown();
  }
};

TEST_F(Sky, TheGridKeepsTheCellsAboveTheHorizonThatAreNotAllFogged) {
  // Row r of the 6 rises by atan of (60 - 24 r) / 128 in y: 0.42, 0.27,
  // 0.09, -0.09, -0.27, -0.42 (normalised, at the centre column).
  struct Case {
    float horizon, fade_start, fade_scale;
    int cells;   // of the 7 x 5
  } cases[] = {
      {-2, -2, 1000, 35},       // everything
      {0.5f, -2, 1000, 0},      // the horizon above every ray: nothing
      {0.0f, -2, 1000, 14},     // rows 0..2 visible: two rows of cells
      {-2, 0.3f, 1000, 7},      // fade starts above row 1: only row 0's cells keep a fade above 0
  };
  for (const Case& k : cases) {
    d3sky_Destroy(sky);
    sky = d3sky_Create(k.horizon, k.fade_start, k.fade_scale);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(d3sky_CreateLayer(sky, 0, "WOLKEN", 255, 1, 0, 1, 0), nullptr);
    d3sky_DrawSky(sky);
    EXPECT_EQ(sky->GridState, D3SKY_VERTS);
    EXPECT_EQ(sky->IndexCount, k.cells * 6) << k.horizon << " " << k.fade_start;
  }
  // The rays of the top row rise by atan(60/128) at the centre; the fade
  // byte is (y - start) x scale, clamped.
  const float y0 = sky->Direction[3][1];
  EXPECT_NEAR(y0, sinf(atanf(60.0f / 128 / hypotf(1, 0.0f / 128))), 0.05f);
  EXPECT_EQ(sky->Fade[3], (uint8_t)std::min(255, (int)((y0 - 0.3f) * 1000)));
}

TEST_F(Sky, LayersFadeScrollAndHideTheOnesBeforeAnOpaqueOne) {
  sky = d3sky_Create(-2, -2, 1000);
  ASSERT_NE(sky, nullptr);
  d3_SkyLayer* back = d3sky_CreateLayer(sky, 0, "BLAU", 255, 1, 0, 1, 0);
  d3_SkyLayer* clouds = d3sky_CreateLayer(sky, 0, "WOLKEN", 128, 1, 0, 1, 0);
  ASSERT_TRUE(back && clouds);
  EXPECT_EQ(sky->Layers, back);
  EXPECT_EQ(d3sky_StartLayer(sky), back) << "the opaque layer first, the clouds over it";
  d3_SkyLayer* front = d3sky_CreateLayer(sky, 1, "WOLKEN", 255, 1, 0, 1, 0);
  EXPECT_EQ(sky->Layers, front);
  EXPECT_EQ(d3sky_StartLayer(sky), back) << "the last opaque layer hides those before it";
  d3_SkyLayer* additive = d3sky_CreateLayer(sky, 0, "WOLKEN", 255 | 1 << 16, 1, 0, 1, 0);
  EXPECT_EQ(d3sky_StartLayer(sky), back) << "an additive layer hides nothing";
  (void)additive;
  // Fade the clouds from 128 to 0 over 100 ticks.
  d3sky_SetLayerFade(sky, clouds, 0, 100);
  d3sky_SetLayerSpeed(sky, clouds, 1000);   // 0.001 of the texture per tick, backwards
  sky->LastTick = 1000;
  tb_Ticks = 1050;
  d3sky_DrawSky(sky);
  EXPECT_EQ(clouds->Alpha, 64);
  EXPECT_NEAR(clouds->UOffset, 1 - 0.05f, 1e-4f);
  tb_Ticks = 1200;
  d3sky_DrawSky(sky);
  EXPECT_EQ(clouds->Alpha, 0) << "the fade stops at its end";
  EXPECT_FLOAT_EQ(clouds->FadeProgress, 1.0f);
  // A fade of time 0 keeps the alpha where it is.
  d3sky_SetLayerFade(sky, back, 10, 0);
  d3sky_DrawSky(sky);
  EXPECT_EQ(back->Alpha, 255);
  d3sky_RemoveLayer(sky, clouds);
  EXPECT_EQ(d3sky_StartLayer(sky), back);
}

TEST_F(Sky, TurningTheCameraShiftsTheLayerByTheHeading) {
  sky = d3sky_Create(-2, -2, 1000);
  ASSERT_NE(sky, nullptr);
  d3sky_DrawSky(sky);
  EXPECT_NEAR(sky->Heading, 0, 1e-5f);
  d3_SetObjectRotation3f(d3_ActiveCamera, 0, 0.5f, 0);
  d3sky_ResetSky(sky, 0);
  d3sky_DrawSky(sky);
  EXPECT_NEAR(sky->Heading, 0.5f, 1e-4f) << "the angle between the world's z axis and the view";
  // The horizontal angles are the camera's own: they stay as they were.
  EXPECT_NEAR(sky->Angle[0], atan2f(-80.0f / 128, 1), 1e-4f);
}

}  // namespace
