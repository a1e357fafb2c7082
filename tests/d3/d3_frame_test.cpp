// A whole frame of a small scene against its golden image, the order of the
// device calls of a frame, and a frame after the device was reset.
#include <cstdlib>
#include <string>

#include "d3_render_fixture.h"

#include "d3_pixels.h"

namespace {

class D3FrameTest : public D3RenderTest {
 protected:
  d3_MeshTexture opaque{}, blue{}, cutout{}, glass{};
  d3_Object *crate = nullptr, *pane = nullptr, *fence = nullptr, *mirror = nullptr, *sun = nullptr, *lamp = nullptr;

  // A floor mirror with an opaque crate, a translucent pane and an
  // alpha-tested fence above it, a sun, a lamp with a short range and fog.
  void BuildScene() {
    d3_SetObjectPosition3f(camera, 0, 40, -110);
    d3_SetObjectRotation3f(camera, -0.3f, 0, 0);
    opaque = {Checker(0xFFE08020u, 0xFFF0F0F0u), 255, 0, 0};
    blue = {Checker(0xFF2040FFu, 0xFF2040FFu), 128, 0, 0};
    cutout = {Checker(0xFF30C030u, 0x00000000u, 16, 2), 255 | D3_LOAD_COLOURKEY, 0, 1};
    glass = {nullptr, 150, 0, 0};
    d3_MeshTexture* t_opaque[1] = {&opaque};
    d3_MeshTexture* t_blue[1] = {&blue};
    d3_MeshTexture* t_cut[1] = {&cutout};
    d3_MeshTexture* t_glass[1] = {&glass};
    mirror = Mesh("mirror", Keep(d3test_Quad(140, 1)), 0, 0, 20, t_glass);
    crate = Mesh("crate", Keep(d3test_Box(24, 24, 24)), -30, 16, 10, t_opaque);
    d3_SetObjectRotation3f(crate, 0, 0.5f, 0);
    pane = Mesh("pane", Keep(d3test_Box(22, 30, 4)), 28, 20, 0, t_blue);
    fence = Mesh("fence", Keep(d3test_Box(40, 20, 2)), 5, 12, 55, t_cut);
    sun = SpawnObject(D3_KIND_LIGHT, "pSun");
    ASSERT_EQ(sun->Kind, D3_KIND_PLIGHT);
    d3_LinkObject(sun);
    d3_SetObjectRotation3f(sun, -0.9f, 0.4f, 0);
    sun->LightParams[1] = 500;
    sun->Colour[0] = sun->Colour[1] = sun->Colour[2] = 255;
    lamp = Light("Lamp", -5, 28, -12, 40, 150, 1, 255, 140, 60);
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 50;
    d3_SetFogRange(150, 320, 0x304060);
  }
  void TearDown() override {
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 0;
    D3RenderTest::TearDown();
  }
};

TEST_F(D3FrameTest, SceneMatchesGolden) {
  BuildScene();
  d3_RenderFrame(0);
  std::vector<uint32_t> px = Grab();
  // What the frame must show, independent of the golden image.
  EXPECT_EQ(At(px, 2, 2), 0x304060u);                          // cleared to the fog colour
  uint32_t crate_px = At(px, 50, 48);
  EXPECT_GT(Channel(crate_px, 16), Channel(crate_px, 0) + 100);  // the orange crate, lit
  uint32_t glass_px = At(px, 80, 85), reflected = At(px, 52, 82);
  EXPECT_GT(Channel(reflected, 16), Channel(glass_px, 16) + 40);  // the crate seen in the mirror
  uint32_t pane_px = At(px, 112, 35);
  EXPECT_GT(Channel(pane_px, 0), Channel(pane_px, 16) + 40);     // blue pane blended over the sky
  EXPECT_NE(pane_px, 0x304060u);
  uint32_t cell = At(px, 74, 38);
  EXPECT_GT(Channel(cell, 8), Channel(cell, 16) + 40);           // a green fence cell
  EXPECT_EQ(At(px, 76, 37), 0x304060u);                         // a fence hole, cut by the alpha test
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("frame.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("frame.png").c_str(), &golden), 1) << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  ASSERT_EQ(golden.height, (uint32_t)H);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (MaxDiff(golden.pixels[i], px[i]) > 6) bad++;
  d8x_FreeImage(&golden);
  EXPECT_EQ(bad, 0);
}

}  // namespace

namespace {

// The device calls of one frame, reduced to what the pass order is about:
// clears, scene begin and end, lighting switches, and each draw with its
// primitive count, the cull mode and whether blending was on.
std::vector<std::string>* g_trace;
uint32_t g_cull = D8CULL_CCW, g_blend = 0;

void Record(const char* call, uint32_t a, uint32_t b) {
  std::string c = call;
  if (c == "SetRenderState") {
    if (a == D8RS_CULLMODE) g_cull = b;
    if (a == D8RS_ALPHABLENDENABLE) g_blend = b;
    if (a == D8RS_LIGHTING) g_trace->push_back(b ? "lighting on" : "lighting off");
    return;
  }
  if (c == "Clear" || c == "BeginScene" || c == "EndScene") {
    g_trace->push_back(c);
    return;
  }
  if (c.rfind("Draw", 0) == 0) {
    const char* cull = g_cull == D8CULL_CW ? "cw" : g_cull == D8CULL_CCW ? "ccw" : "none";
    g_trace->push_back("draw " + std::to_string(b) + " " + cull + (g_blend ? " blended" : " opaque"));
  }
}

class D3PassOrderTest : public D3FrameTest {
 protected:
  std::vector<std::string> trace;
  void Start() {
    g_trace = &trace;
    g_cull = D8CULL_CCW;
    g_blend = 0;
    d8_Trace = Record;
  }
};

TEST_F(D3PassOrderTest, OpaqueThenMirrorThenDeferredSubsets) {
  d3_SetObjectPosition3f(camera, 0, 40, -110);
  d3_SetObjectRotation3f(camera, -0.3f, 0, 0);
  d3_MeshTexture solid = {nullptr, 255, 0, 0}, clear_a = {nullptr, 120, 0, 0}, clear_b = {nullptr, 90, 0, 0};
  d3_MeshTexture* t_solid[1] = {&solid};
  d3_MeshTexture* t_two[2] = {&clear_a, &clear_b};
  d3_MeshTexture* t_glass[1] = {&clear_a};
  // Walk order: crate (12 opaque faces), pane (6 + 8 translucent faces in
  // two materials), mirror (2 translucent faces).
  Mesh("crate", Keep(d3test_Box(24, 24, 24)), -30, 16, 10, t_solid);
  Mesh("pane", Keep(d3test_Box(22, 30, 4, 2, 2)), 28, 20, 0, t_two);
  Mesh("mirror", Keep(d3test_Quad(140, 1)), 0, 0, 20, t_glass);
  Start();
  d3_RenderFrame(0);
  const std::vector<std::string> expected = {
      "Clear", "BeginScene", "lighting on",
      "draw 12 ccw opaque",                                           // opaque subsets as the meshes come
      "draw 12 cw opaque",                                            // the mirror pass, reflected winding
      "draw 2 cw blended", "draw 8 cw blended", "draw 6 cw blended",  // its deferred subsets first
      "draw 8 ccw blended", "draw 6 ccw blended", "draw 2 ccw blended",
      "lighting off", "EndScene"};
  EXPECT_EQ(trace, expected);
  // Both passes count their meshes.
  EXPECT_EQ(d3_GetPolysDrawn(), 2 * (12 + 14 + 2));
}

TEST_F(D3PassOrderTest, AReflectionOutsideTheViewIsNotDrawnButCounted) {
  // Looking level from 50 above the mirror: the crate ahead is seen, its
  // reflection 50 below the mirror lies under the view.
  d3_SetObjectPosition3f(camera, 0, 50, 0);
  d3_MeshTexture solid = {nullptr, 255, 0, 0}, glass = {nullptr, 120, 0, 0};
  d3_MeshTexture* t_solid[1] = {&solid};
  d3_MeshTexture* t_glass[1] = {&glass};
  Mesh("crate", Keep(d3test_Box(10, 10, 10)), 0, 45, 100, t_solid);
  Mesh("mirror", Keep(d3test_Quad(140, 1)), 0, 0, 150, t_glass);
  Start();
  d3_RenderFrame(0);
  const std::vector<std::string> expected = {"Clear",           "BeginScene",        "lighting on",
                                             "draw 12 ccw opaque", "draw 2 cw blended", "draw 2 ccw blended",
                                             "lighting off",    "EndScene"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(d3_GetPolysDrawn(), 2 * (12 + 2));
}

TEST_F(D3PassOrderTest, NoMirrorNoMirrorPass) {
  d3_SetObjectPosition3f(camera, 0, 40, -110);
  d3_SetObjectRotation3f(camera, -0.3f, 0, 0);
  d3_MeshTexture solid = {nullptr, 255, 0, 0}, clear_a = {nullptr, 120, 0, 0};
  d3_MeshTexture* t_solid[1] = {&solid};
  d3_MeshTexture* t_glass[1] = {&clear_a};
  Mesh("crate", Keep(d3test_Box(24, 24, 24)), -30, 16, 10, t_solid);
  Mesh("floor", Keep(d3test_Quad(140, 0)), 0, 0, 20, t_glass);
  Start();
  d3_RenderFrame(0);
  const std::vector<std::string> expected = {"Clear", "BeginScene", "lighting on", "draw 12 ccw opaque",
                                             "draw 2 ccw blended", "lighting off", "EndScene"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(d3_GetPolysDrawn(), 14);
}

TEST_F(D3PassOrderTest, NoViewCameraNeitherDrawsNorAnimates) {
  BuildScene();
  d3_ActiveCamera = nullptr;
  int frame = d3_Stats.Frame;
  Start();
  d3_RenderIfEnabled();
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(d3_Stats.Frame, frame);
  d3_SetViewCamera(camera);
  d3_RenderIfEnabled();
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(d3_Stats.Frame, frame + 1);
}

TEST_F(D3FrameTest, DeviceResetRestoresTheFrame) {
  BuildScene();
  d3_RenderFrame(0);
  std::vector<uint32_t> before = Grab();
  // A reset behind the engine's back gives every device state its default:
  // the frame is wrong until the engine restores its states.
  d8_PresentParameters pp = dd_PresentParams;
  ASSERT_EQ(d8_Reset(dev, &pp), D8_OK);
  d3_RenderFrame(0);
  std::vector<uint32_t> stale = Grab();
  int differ = 0;
  for (int i = 0; i < W * H; i++) differ += MaxDiff(before[i], stale[i]) > 6;
  EXPECT_GT(differ, W * H / 10);
  ASSERT_EQ(d3_HandleDeviceLost(), 1);
  d3_RenderFrame(0);
  std::vector<uint32_t> after = Grab();
  int bad = 0;
  for (int i = 0; i < W * H; i++) bad += MaxDiff(before[i], after[i]) > 2;
  EXPECT_EQ(bad, 0);
}

}  // namespace
