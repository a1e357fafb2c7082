// A frame of geometry loaded from the demo data tree: a house from its
// geometry file with its textures from the texture stock, under a sun, seen
// by the camera, against its golden image; and picking that finds the
// loaded house at its place on the screen.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3_demo_fixture.h"
#include "d3sky.h"
#include "asw.h"
#include "d3_anim.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "tb.h"
#include "vfs.h"

#include "d3_pixels.h"

namespace {

const uint32_t kSky = 0x405878;

class D3StockFrameTest : public D3DemoTreeTest {
 protected:
  d3_Object* house = nullptr;

  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    MountDemoTree("d3stockframe", {"objects", "textures", "animations"}, 128);
    if (HasFatalFailure()) return;
    d3_SetAnimPath("animations/");
  }

  void TearDown() override {
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 0;
    UnmountDemoTree();
    D3RenderTest::TearDown();
  }

  // The house from the demo set, turned so that a gable and a long side
  // face the camera, under a sun from behind the camera and a little
  // ambient light; places in metres, in the world's centimetres.
  void BuildScene() {
    const float m = 100;
    UseGameView();
    ASSERT_NE(d3_LoadStockObject("haus_wohn_01", nullptr), nullptr);
    d3ts_UploadAll(nullptr);
    house = SpawnObject(D3_KIND_MESH, "house");
    d3_LinkObject(house);
    AddObjectDrawData(house);
    ASSERT_NE(house->DrawData, nullptr);
    d3io_AttachStockObject(house, &house->DrawData->Models[0], "haus_wohn_01");
    ASSERT_NE(house->Model, nullptr);
    d3_SetObjectPosition3f(house, 0, 0, 16 * m);
    d3_SetObjectRotation3f(house, 0, 0.6f, 0);
    d3_SetObjectPosition3f(camera, 0, 4 * m, 0);
    d3_SetObjectRotation3f(camera, -0.12f, 0, 0);
    d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSun");
    ASSERT_EQ(sun->Kind, D3_KIND_PLIGHT);
    d3_LinkObject(sun);
    d3_SetObjectRotation3f(sun, 0.6f, 0.3f, 0);
    sun->LightParams[1] = 1500;
    sun->Colour[0] = sun->Colour[1] = sun->Colour[2] = 255;
    d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 60;
    d3_SetFogRange(300 * m, 600 * m, kSky);
  }
};

TEST_F(D3StockFrameTest, ResetAndShutdownReleaseWhatTheUniversesShared) {
  // A sky in the current universe and one in another: resetting the
  // universes destroys both, so their layer textures lose every reference.
  d3_CurSky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(d3sky_CreateLayer(static_cast<d3_Sky*>(d3_CurSky), 0, "GOLD", 255, 1, 0, 1, 0), nullptr);
  ASSERT_TRUE(d3_SelectUniverse(2, 1));
  d3_CurSky = d3sky_Create(-0.95f, -0.2f, 600.0f);
  ASSERT_NE(d3sky_CreateLayer(static_cast<d3_Sky*>(d3_CurSky), 0, "HAUT", 255, 1, 0, 1, 0), nullptr);
  ASSERT_TRUE(d3_SelectUniverse(0, 1));
  ASSERT_NE(d3ts_FindTexture("GOLD"), nullptr);
  ASSERT_NE(d3ts_FindTexture("HAUT"), nullptr);
  d3_ResetUniverses();
  EXPECT_EQ(d3_CurSky, nullptr);
  EXPECT_EQ(d3ts_FindTexture("GOLD"), nullptr) << "the current universe's sky was destroyed";
  EXPECT_EQ(d3ts_FindTexture("HAUT"), nullptr) << "another universe's sky was destroyed";

  // Shutdown: no stock object and no animation stream outlives the engine
  // (they point into its texture table and device).
  d3_CreateDefaultCameras();
  ASSERT_NE(d3_LoadStockObject("haus_wohn_01", nullptr), nullptr);
  ASSERT_NE(d3_LoadAnimStream("character/MANN/bewegung/gehen_MANN.baf", "gehen_MANN", 0), nullptr);
  d3_Shutdown();
  EXPECT_EQ(d3_StockList.Next, &d3_StockList);
  EXPECT_EQ(d3_AnimStreams.Next, &d3_AnimStreams);
}

TEST_F(D3StockFrameTest, AnimatedTexturesTurnOnAStaticMesh) {
  // A mesh without keyframe or morph animation whose material is the first
  // frame of a three-frame fire (one frame per tick): the animation step of
  // the frame shows the next frame tick by tick.
  d3_Texture* fire = d3ts_Load("FEUER_A0", 255, 10 << 2, 0);
  ASSERT_NE(fire, nullptr);
  ASSERT_EQ(fire->FrameCount, 3);
  d3_Object* o = SpawnObject(D3_KIND_MESH, "kamin");
  d3_LinkObject(o);
  AddObjectDrawData(o);
  o->DrawData->Visibility = 0;   // in view
  d3_ModelSlot slot = {};
  void* tex[2] = {fire, fire};
  slot.MaterialCount = 1;
  slot.Textures = tex;
  slot.DrawTextures = tex + 1;
  o->Model = &slot;
  // The engine's clock counts ticks (an earlier test of the process may have
  // taken it away).
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  int frames_seen = 0, last = -1;
  for (int i = 0; i < 6; i++) {
    tb_Ticks += 1;
    d3_AnimateAll(D3_MASK_MESH, 1, 0, 0);
    const int shown = static_cast<d3_Texture*>(tex[1])->Frame;
    if (shown != last) frames_seen++;
    last = shown;
  }
  EXPECT_GE(frames_seen, 3) << "the fire turns through its frames";
  o->Model = nullptr;
  d3_RemoveObject(o);
  d3ts_Release(fire);
}

TEST_F(D3StockFrameTest, LoadedHouseMatchesGolden) {
  BuildScene();
  if (HasFatalFailure()) return;
  d3_RenderFrame(0);
  EXPECT_EQ(d3_GetPolysDrawn(), house->Model->FaceCount) << "the whole house and nothing else";
  std::vector<uint32_t> px = Grab();
  // What the frame must show, independent of the golden image.
  EXPECT_EQ(At(px, 2, 2), kSky) << "cleared to the sky colour around the house";
  EXPECT_EQ(At(px, W - 3, H - 3), kSky);
  int32_t rect[4];
  ASSERT_EQ(d3_GetObjectScreenRect(house, rect), 1);
  EXPECT_GT(rect[0], 5);
  EXPECT_LT(rect[2], W - 5);
  EXPECT_GT(rect[2] - rect[0], W / 4) << "the house fills a good part of the view";
  // The gable wall turned towards the sun (light plaster, brightly lit) on
  // the left of the house, the red tiles of the roof above it.
  const int w = rect[2] - rect[0], h = rect[3] - rect[1];
  int wall_lit = 0, roof_red = 0;
  for (int dy = -2; dy <= 2; dy++)
    for (int dx = -2; dx <= 2; dx++) {
      uint32_t wall = At(px, rect[0] + w / 5 + dx, rect[1] + h * 3 / 5 + dy);
      uint32_t roof = At(px, rect[0] + w * 2 / 7 + dx, rect[1] + h / 5 + dy);
      if (Channel(wall, 16) > 150 && Channel(wall, 8) > 140 && Channel(wall, 16) >= Channel(wall, 0)) wall_lit++;
      if (Channel(roof, 16) > Channel(roof, 8) + 40 && Channel(roof, 16) > Channel(roof, 0) + 40) roof_red++;
    }
  EXPECT_GE(wall_lit, 20) << "plaster walls, lit";
  EXPECT_GE(roof_red, 20) << "tiled roof";
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("stock_house.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("stock_house.png").c_str(), &golden), 1)
      << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  ASSERT_EQ(golden.height, (uint32_t)H);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 6) bad++;
  d8x_FreeImage(&golden);
  EXPECT_EQ(bad, 0);
}

TEST_F(D3StockFrameTest, PickingFindsTheLoadedHouse) {
  BuildScene();
  if (HasFatalFailure()) return;
  d3_RenderFrame(0);
  int32_t rect[4];
  ASSERT_EQ(d3_GetObjectScreenRect(house, rect), 1);
  int cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  EXPECT_EQ(d3_PickObject(cx, cy, D3_MASK_MESH, 0), house);
  EXPECT_EQ(d3_PickObject(2, 2, D3_MASK_MESH, 0), nullptr) << "the sky holds nothing";
  // The picking faces agree with the mesh the frame draws: every corner of
  // every face, with its texture coordinates, is a vertex of the stock
  // mesh, and its material is one of the slot's.
  const float(*pts)[3] = nullptr;
  const d3_PickFace* faces = nullptr;
  int np = 0, nf = 0;
  ASSERT_EQ(d3stock_Ops.Faces(house->Model, &pts, &np, &faces, &nf), 1);
  ASSERT_EQ(nf, house->Model->FaceCount);
  ASSERT_EQ(np, house->Model->PointCount);
  d8x_Mesh* mesh = static_cast<d3_StockObject*>(house->Model->Stock)->Mesh;
  ASSERT_NE(mesh, nullptr);
  uint8_t* vb = nullptr;
  ASSERT_EQ(d8x_MeshLockVertexBuffer(mesh, D8LOCK_READONLY, &vb), D8_OK);
  const uint32_t nv = d8x_MeshGetNumVertices(mesh), stride = d8x_MeshGetStride(mesh);
  int missing = 0;
  bool textured_v = false;
  for (int f = 0; f < nf; f++) {
    EXPECT_GE(faces[f].Material, 0);
    EXPECT_LT(faces[f].Material, house->Model->MaterialCount);
    for (int k = 0; k < 3; k++) {
      ASSERT_GE(faces[f].Point[k], 0);
      ASSERT_LT(faces[f].Point[k], np);
      const float* p = pts[faces[f].Point[k]];
      const float* uv = faces[f].UV[k];
      if (uv[1] != uv[0]) textured_v = true;
      bool found = false;
      for (uint32_t i = 0; i < nv && !found; i++) {
        const float* q = reinterpret_cast<const float*>(vb + (size_t)i * stride);
        found = fabsf(q[0] - p[0]) < 1e-4f && fabsf(q[1] - p[1]) < 1e-4f && fabsf(q[2] - p[2]) < 1e-4f &&
                fabsf(q[6] - uv[0]) < 1e-4f && fabsf(q[7] - uv[1]) < 1e-4f;
      }
      if (!found) missing++;
    }
  }
  d8x_MeshUnlockVertexBuffer(mesh);
  EXPECT_EQ(missing, 0) << "face corners the drawn mesh does not have";
  EXPECT_TRUE(textured_v) << "u and v differ somewhere, so a swap would show";
}

// An animated cube whose walk lifts every point by 1 from its first to its
// second frame, drawn at rest and then half way: the frame draws the
// blended mesh, so the whole cube stands higher on the screen by about the
// same rows at its top and bottom edge, and the frame matches its golden image.
TEST_F(D3StockFrameTest, MorphBlendedCubeIsDrawnWhereTheBlendPutsIt) {
  asw_Model m;
  m.animated = true;
  asw_Material mat;
  mat.base = "HOLZ.bmp";
  m.materials.push_back(mat);
  asw_Mesh mesh;
  asw_AddBox(mesh, {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, 0);
  m.meshes.push_back(mesh);
  ASSERT_EQ(asw_WriteFile(root + "objects/hubwuerfel.bgf", asw_BGF(m)), 1);
  asw_Anim lift;
  for (int f = 0; f < 2; f++) {
    asw_AnimFrame fr;
    fr.time = 10 * f;
    for (const asw_Vec& p : mesh.points) fr.points.push_back({p[0], p[1] + (float)f, p[2]});
    lift.frames.push_back(fr);
  }
  std::filesystem::create_directories(root + "animations");
  ASSERT_EQ(asw_WriteFile(root + "animations/hub.baf", asw_BAF(lift)), 1);
  vfs_Close(0);   // the file index is made when the tree is mounted
  ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  ASSERT_NE(d3_LoadStockObject("hubwuerfel", nullptr), nullptr);
  ASSERT_NE(d3_LoadAnimStream("hub.baf", "hub", 0), nullptr);
  d3ts_UploadAll(nullptr);
  d3_Object* cube = SpawnObject(D3_KIND_MESH, "cube");
  d3_LinkObject(cube);
  AddObjectDrawData(cube);
  d3io_AttachStockObject(cube, &cube->DrawData->Models[0], "hubwuerfel");
  ASSERT_NE(cube->Model, nullptr);
  d3_SetObjectPosition3f(cube, 0, -0.5f, 5);
  d3_SetObjectRotation3f(cube, 0.3f, 0.5f, 0);
  d3_SetObjectPosition3f(camera, 0, 0, 0);
  d3_SetObjectRotation3f(camera, 0, 0, 0);
  d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSun");
  d3_LinkObject(sun);
  d3_SetObjectRotation3f(sun, 0.6f, 0.3f, 0);
  sun->LightParams[1] = 1500;
  sun->Colour[0] = sun->Colour[1] = sun->Colour[2] = 255;
  d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 60;
  d3_SetFogRange(300, 600, kSky);

  // Top and bottom rows of everything that is not sky.
  auto rows = [&](const std::vector<uint32_t>& px, int* top, int* bottom) {
    *top = H;
    *bottom = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (At(px, x, y) != kSky) {
          *top = std::min(*top, y);
          *bottom = std::max(*bottom, y);
        }
  };
  d3_RenderFrame(0);
  EXPECT_EQ(d3_GetPolysDrawn(), cube->Model->FaceCount);
  int rest_top, rest_bottom;
  rows(Grab(), &rest_top, &rest_bottom);
  ASSERT_GT(rest_top, 2);
  ASSERT_LT(rest_bottom, H - 3);

  tb_Ticks = 5000;
  d3_MorphSlot* ms = d3_StartMorphAnim(cube->Model, "hub", 0, 0, D3M_RUNNING);
  ASSERT_NE(ms, nullptr);
  ASSERT_EQ(ms->Stream->Frames[0].Duration, 30);
  d3_AnimateObject(cube, 5015);  // half way from frame 0 to frame 1
  float wn, wc;
  d3_MorphBlendWeights(ms, &wn, &wc);
  ASSERT_NEAR(wn, 0.5f, 1e-4);
  const int drawn_before = d3_GetPolysDrawn();   // the counters run on until the frame step clears them
  d3_RenderFrame(0);
  EXPECT_EQ(d3_GetPolysDrawn() - drawn_before, cube->Model->FaceCount);
  std::vector<uint32_t> px = Grab();
  int top, bottom;
  rows(px, &top, &bottom);
  // Lifted by half a unit at 5 units: about a tenth of the focal length.
  EXPECT_GT(rest_top - top, 3) << "the cube stands higher";
  // Its top and bottom edges lie at somewhat different depths, so they move
  // by nearly, not exactly, the same rows.
  EXPECT_NEAR(rest_top - top, rest_bottom - bottom, 3) << "moved as a whole, not stretched";

  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("D3_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("morph_cube.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("morph_cube.png").c_str(), &golden), 1)
      << "missing golden; run with D3_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  ASSERT_EQ(golden.height, (uint32_t)H);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 6) bad++;
  d8x_FreeImage(&golden);
  EXPECT_EQ(bad, 0);
}

}  // namespace
