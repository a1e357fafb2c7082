// The 3D engine of game_ddraw: opened through d3_Open on the headless
// display, its viewport and frustum, and the demo town's meshes drawn lit
// through the software polygon pipeline and compared with their golden
// image.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "asw.h"

#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3_mirror6.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3ts.h"
#include "d3d6.h"
#include "d3fl6.h"
#include "dd_vesa.h"
#include "d3p.h"
#include "main_device.h"
#include "menu.h"
#include "shp.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "ui_fio.h"
#include "tb.h"
#include "dd_test_util.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

d3_OpenParams GameParams(int w, int h) {
  d3_OpenParams p = {};
  p.screen_width = w;
  p.screen_height = h;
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
  p.view_width = (float)w;
  p.view_height = (float)h;
  p.near_z = 4.0f;
  p.far_z = 12000.0f;
  p.focal = 512.0f / (640.0f / (float)w);
  return p;
}

struct DdEngine : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
  }
  void TearDown() override { d3_Shutdown(); }
};

TEST_F(DdEngine, OpensTheDisplayTheDeviceAndTheView) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 900;   // wider than the screen: narrowed at open
  p.view_left = 10;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  EXPECT_EQ(d3_EngineOpen, 1);
  EXPECT_EQ(d3_DeviceCreated, 1);
  EXPECT_EQ(d3_D3DPath, 1);
  EXPECT_EQ(d3l_ColouredLight, 1);
  EXPECT_FLOAT_EQ(d3_View.Width, 790.0f);
  EXPECT_FLOAT_EQ(d3_View.CentreX, 10 + 395.0f);
  EXPECT_FLOAT_EQ(d3_View.Focal, 640.0f);
  int x, y, w, h;
  ASSERT_EQ(d3_GetViewport(&x, &y, &w, &h), 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(w, 790);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(d3_Polys.capacity, 64000);
  EXPECT_EQ(d3ts_Count, 4096);
  EXPECT_NEAR(d3l_AngleTable[512], 1.0f / 3, 1e-6);
  // The noise table is not flat.
  int counts[256] = {};
  for (uint8_t b : d3_NoiseTable) counts[b]++;
  int used = 0;
  for (int c : counts) used += c > 0;
  EXPECT_GT(used, 200);
}

TEST_F(DdEngine, DisplayTypesWithoutADeviceDrawWithoutOne) {
  d3_OpenParams p = GameParams(320, 240);
  p.display_type = 2;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  EXPECT_EQ(d3_DeviceCreated, 0);
  EXPECT_EQ(d3_D3DPath, 0);
  EXPECT_EQ(d3l_ColouredLight, 0);
}

TEST_F(DdEngine, AnUnchangedViewportRebuildsNothing) {
  d3_OpenParams p = GameParams(320, 240);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_FrustumPlanes.planes[0].d = 99.0f;   // would be rebuilt by a change
  d3_SetViewport(320, 240, 0, 0, 4, 12000, 256, 320, 240);
  EXPECT_EQ(d3_FrustumPlanes.planes[0].d, 99.0f);
  d3_SetViewport(320, 240, 0, 0, 4, 11000, 256, 320, 240);
  EXPECT_NE(d3_FrustumPlanes.planes[0].d, 99.0f);
  EXPECT_FLOAT_EQ(d3_FarZ, 11000.0f);
}

// Entering a building releases and restores the universe's device objects;
// a lost device restores the display's surfaces and loads the textures
// again. None of it complains, and the engine stays open.
TEST_F(DdEngine, UniverseSwitchesAndALostDeviceKeepTheEngine) {
  d3_OpenParams p = GameParams(320, 240);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  const unsigned before = err_MessageCount();
  EXPECT_EQ(d3_ReleaseDeviceObjects(3), 1);
  EXPECT_EQ(d3_DeviceFlags, 3);
  EXPECT_EQ(d3_RestoreDeviceObjects(1), 1);
  EXPECT_EQ(d3_DeviceFlags, 2);
  EXPECT_EQ(d3_RestoreDeviceObjects(3), 1);
  EXPECT_EQ(d3_DeviceFlags, 0);
  EXPECT_EQ(d3_HandleDeviceLost(), 1);
  EXPECT_EQ(err_MessageCount(), before) << err_LastMessage();
  EXPECT_EQ(d3_EngineOpen, 1);
  d3_Shutdown();
  EXPECT_EQ(d3_HandleDeviceLost(), 0) << "no engine to restore";
}

// The demo town on a scratch copy of the data tree (loading appends
// fast-load chunks to geometry files).
struct DdTown : DdEngine {
  std::string root;
  void SetUp() override {
    DdEngine::SetUp();
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    std::string tmpl = "/tmp/orvek_ddtown_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl + "/";
    for (const char* d : {"objects", "textures", "scenes"})
      std::filesystem::copy(std::string(data) + "/" + d, root + d, std::filesystem::copy_options::recursive);
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
  }
  void TearDown() override {
    d3_Shutdown();
    vfs_Close(0);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};

TEST_F(DdTown, TheDemoTownDrawsLitThroughThePipeline) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;   // the HUD's column stays clear
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  ASSERT_NE(d3_Camera, nullptr);
  d3_SetViewCamera(d3_Camera);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  d3_Object* hall = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_RATHAUS");
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(hall->Model, nullptr);
  // One building shown half transparent: its textures' variants blend
  // after every opaque polygon.
  d3_Object* tavern = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_TAVERNE");
  ASSERT_NE(tavern, nullptr);
  InflateObject(tavern);
  ChangeObjectTransparency(tavern, tavern->Model, 128);
  ASSERT_GT(tavern->Model->SoftTextureCount, 0);
  const d3_Texture* glass = (const d3_Texture*)tavern->Model->SoftTextures[0];
  EXPECT_EQ(glass->LoadWord & 255, 128u);
  EXPECT_NE((const void*)glass, tavern->Model->Textures[0]) << "a variant, not the base texture";
  d3_RefreshFloorLight(0);
  // A frame of the game begins on a flipped buffer, which the view clears
  // (whatever an earlier test drew last).
  dd_Flip();
  d3_RenderIfEnabled();
  // Back faces are culled: fewer polygons listed than the town has faces.
  EXPECT_GT(d3_PolysListed, 100);
  EXPECT_GE(d3_TrianglesDrawn, d3_PolysListed);
  // The town hall was lit from the scene's lights: its points differ.
  d3_ModelSlot* slot = hall->Model;
  ASSERT_NE(slot->SoftPoints, nullptr);
  EXPECT_EQ(hall->DrawData->LightStamp, d3l_LightStamp);
  uint32_t lo = 0xFFFFFF, hi = 0;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    uint32_t c = slot->SoftPoints[i].lit & 0xFFFFFF;
    lo = c < lo ? c : lo;
    hi = c > hi ? c : hi;
  }
  EXPECT_NE(lo, hi);
  // The terrain: near tiles at step 1, farther ones at 2 and 4, each drawn.
  std::set<int> steps;
  for (int i = 0; i < 64; i++)
    if (d3fl_TileStep(i)) {
      steps.insert(d3fl_TileStep(i));
      EXPECT_GT(d3fl_TileTriangles(i), 0) << i;
    }
  EXPECT_EQ(steps, (std::set<int>{1, 2, 4}));
  ASSERT_TRUE(dd_LockScreen());
  // Closed seams: below the horizon no pixel keeps the clear colour.
  const uint16_t* px = (const uint16_t*)dd_Screen;
  const uint16_t sky = px[10 * dd_PitchPixels + 400];
  int holes = 0;
  for (int y = 300; y < 600; y++)
    for (int x = 0; x < 694; x++) holes += px[y * dd_PitchPixels + x] == sky;
  EXPECT_EQ(holes, 0);
  DdExpectGolden("town.png", px, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
}

// The residence's living room from the data tree: its wall mirror is the
// frame's mirror and shows the room in front of it, cut to its glass.
TEST_F(DdTown, TheLivingRoomShowsItselfInItsWallMirror) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*ob_WOHNSTUBE.ed3", nullptr, nullptr));
  ASSERT_NE(d3_Camera, nullptr);
  d3_SetViewCamera(d3_Camera);
  d3_Object* mirror = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "spiegel");
  ASSERT_NE(mirror, nullptr);
  d3_RefreshFloorLight(0);
  // A frame of the game begins on a flipped buffer, which the view clears
  // to the room's fog colour.
  dd_Flip();
  d3_RenderIfEnabled();
  EXPECT_EQ(d3mir_FrameMirror, mirror);
  ASSERT_NE(d3mir_Mirror.planes, nullptr);
  EXPECT_GE(d3mir_Mirror.planes->count, 4) << "one plane per edge of the glass at least";
  ASSERT_TRUE(dd_LockScreen());
  DdExpectGolden("mirror_living_room.png", (const uint16_t*)dd_Screen, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
}

// The demo house names three texture sets (plaster and roof): a set
// switches the model's textures and the software polygons draw them, as
// they draw the variants of a transparency and a model put in its place.
TEST_F(DdTown, TextureSetsVariantsAndANewModelAreWhatThePolygonsDraw) {
  d3_OpenParams p = GameParams(320, 240);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  d3_SelectUniverse(0);
  d3_Object* o = d3_CreateStockObject(nullptr, nullptr, nullptr, "haus_wohn_01");
  ASSERT_NE(o, nullptr);
  d3_ModelSlot* slot = o->Model;
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->MaterialCount, 2);
  InflateObject(o);
  ASSERT_NE(slot->SoftPolys, nullptr);
  auto drawn = [&](const char* name) {
    int n = 0;
    for (int f = 0; f < slot->SoftPolyCount; f++) {
      const d3_Texture* t = (const d3_Texture*)slot->SoftPolys[f].texture;
      n += t && strcmp(t->Name, name) == 0;
    }
    return n;
  };
  const int plaster = drawn("PUTZ_HELL");
  ASSERT_GT(plaster, 0);
  ASSERT_EQ(drawn("FACHWERK"), 0);
  ASSERT_EQ(SelectTextureSet(o, slot, 2, 1), 1);
  EXPECT_EQ(slot->TextureSet, 2);
  EXPECT_STREQ(((const d3_Texture*)slot->Textures[0])->Name, "FACHWERK");
  EXPECT_STREQ(((const d3_Texture*)slot->Textures[1])->Name, "DACH_STROH");
  EXPECT_EQ(drawn("FACHWERK"), plaster);
  EXPECT_EQ(drawn("PUTZ_HELL"), 0);
  EXPECT_GT(drawn("DACH_STROH"), 0);
  EXPECT_EQ(SelectTextureSet(o, slot, 3, 1), 0) << "the model has three sets";
  EXPECT_EQ(slot->TextureSet, 2);
  // Shown half transparent the polygons draw the variants of that alpha,
  // opaque again their bases.
  d3_SetObjectTextureVariant(o, slot, 128);
  const d3_Texture* seen = (const d3_Texture*)slot->SoftPolys[0].texture;
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->LoadWord & 255, 128u);
  EXPECT_NE(o->Flags2 & D3F2_TRANSPARENT, 0);
  d3_SetObjectTextureVariant(o, slot, 255);
  EXPECT_EQ(o->Flags2 & D3F2_TRANSPARENT, 0);
  EXPECT_EQ(drawn("FACHWERK"), plaster);
  // Before a room is shown its meshes' textures go to the device once.
  d3_PreloadTextures();
  EXPECT_NE(((const d3_Texture*)slot->Textures[0])->Flags & D3TS_PRELOADED, 0);
  // A script gives the object another model: drawn from its own geometry.
  ASSERT_EQ(d3_ReplaceObjectGeometry(o, "haus_wohn_02"), 1);
  ASSERT_NE(o->Model, nullptr);
  EXPECT_STREQ(((const d3_StockObject*)o->Model->Stock)->Name, "haus_wohn_02");
  InflateObject(o);
  EXPECT_NE(o->Model->SoftPolys, nullptr);
  d3_RemoveObject(o);
  EXPECT_EQ(d3ts_FindTexture("FACHWERK"), nullptr) << "the references went with the object";
}

// A model file's materials bring their colour modes: an additive material
// (alpha 200) lights its corners as one grey level grey / 256 x alpha in
// all four bytes (the fast-load chunk carries no tint byte for the
// brightness), a mixed one (alpha 128)
// keeps its colour under that alpha, and a two-sided one makes its polygons
// double-sided. Ambient 100, 50, 20: grey 61.7.
TEST_F(DdTown, AModelFilesMaterialsLightByTheirColourModes) {
  asw_Model model;
  asw_Material add, mix, two;
  add.base = "PUTZ_HELL.bmp";
  add.alpha_type = 2;
  add.alpha_value = 200;
  mix.base = "PUTZ_HELL.bmp";
  mix.alpha_type = 1;
  mix.alpha_value = 128;
  two.base = "PUTZ_HELL.bmp";
  two.colorkey_byte = 2;
  model.materials = {add, mix, two};
  asw_Mesh mesh;
  for (int i = 0; i < 3; i++) {
    const float x = 100.0f * (float)i;
    for (asw_Vec v : {asw_Vec{x, 0, 0}, asw_Vec{x + 50, 0, 0}, asw_Vec{x, 50, 0}}) mesh.points.push_back(v);
    mesh.faces.push_back({{3 * i, 3 * i + 1, 3 * i + 2}, {0, 1, 0}, {0, 0, 1}, i});
  }
  model.meshes = {mesh};
  const asw_Bytes bytes = asw_BGF(model);
  {
    FILE* f = fopen((root + "objects/modes_test.bgf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(fclose(f), 0);
  }
  ASSERT_EQ(vfs_init(root.c_str(), 0), 1);   // the new file in the index
  d3_OpenParams p = GameParams(320, 240);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  d3_SelectUniverse(0);
  d3_Object* o = d3_CreateStockObject(nullptr, nullptr, nullptr, "modes_test");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->Model, nullptr);
  d3_Ambient[0] = 100, d3_Ambient[1] = 50, d3_Ambient[2] = 20;
  ASSERT_TRUE(d3l_RefreshLightCache(o));
  d3_ModelSlot* slot = o->Model;
  ASSERT_EQ(slot->SoftPolyCount, 3);
  const uint32_t grey = (uint32_t)std::lround(61.7 / 256.0 * 200.0);   // 48
  int seen = 0;
  for (int f = 0; f < slot->SoftPolyCount; f++) {
    const d3_Poly& q = slot->SoftPolys[f];
    ASSERT_NE(q.texture, nullptr) << f;
    const uint32_t word = q.texture->LoadWord;
    if (word & TS_GLOW) {
      seen |= 1;
      EXPECT_EQ(word & 0xFFFF, 200u);
      for (const d3_Point* c : {q.p0, q.p1, q.p2}) EXPECT_EQ(c->colour, grey * 0x01010101u);
    } else if ((word & 255) == 128) {
      seen |= 2;
      for (const d3_Point* c : {q.p0, q.p1, q.p2}) EXPECT_EQ(c->colour, 0x80643214u);
    } else {
      seen |= 4;
      EXPECT_NE(q.flags2 & D3_POLY_DOUBLE_SIDED, 0);
      for (const d3_Point* c : {q.p0, q.p1, q.p2}) EXPECT_EQ(c->colour, 0xFF643214u);
    }
  }
  EXPECT_EQ(seen, 7) << "each material drew one polygon";
  d3_RemoveObject(o);
}

// The demo fireplace draws the fire texture, whose three frames the demo
// data plays at speed index 7 (five ticks a frame): the animation step of
// the object moves its polygons through the frames by the clock.
TEST_F(DdTown, TheFireplaceStepsThroughTheFramesOfItsFire) {
  d3_OpenParams p = GameParams(320, 240);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  d3_SelectUniverse(0);
  d3_Object* o = d3_CreateStockObject(nullptr, nullptr, nullptr, "feuerstelle_01");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->Model, nullptr);
  InflateObject(o);
  d3_ModelSlot* slot = o->Model;
  ASSERT_NE(slot->SoftPolys, nullptr);
  const d3_Texture* fire = d3ts_FindTexture("FEUER_A0");
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->FrameCount, 3);
  EXPECT_EQ(fire->AnimSpeed, 7);
  const void* addr = o;
  const uint32_t crc = CalcCrc32(&addr, sizeof addr);
  auto shown = [&](int frames[3]) {
    for (int f = 0; f < slot->SoftPolyCount; f++) {
      const d3_Texture* q = slot->SoftPolys[f].texture;
      if (q && q->Family == fire->Family && q->Frame < 3) frames[q->Frame]++;
    }
  };
  // Until a frame has seen it in the view the object keeps frame 0.
  ASSERT_NE(o->DrawData->Visibility & 0x40, 0);
  for (uint32_t t : {5u, 10u, 15u}) {
    d3_AnimateObject(o, t);
    int frames[3] = {};
    shown(frames);
    EXPECT_GT(frames[0], 0);
    EXPECT_EQ(frames[1] + frames[2], 0) << t;
  }
  o->DrawData->Visibility &= (uint8_t)~0x40;   // as the frame's view test leaves it
  for (uint32_t t : {100u, 105u, 109u, 110u, 200u}) {
    SCOPED_TRACE(t);
    d3_AnimateObject(o, t);
    int frames[3] = {};
    shown(frames);
    const uint32_t want = (t / 5 + crc) % 3;
    EXPECT_GT(frames[want], 0);
    EXPECT_EQ(frames[(want + 1) % 3] + frames[(want + 2) % 3], 0);
  }
  d3_RemoveObject(o);
  EXPECT_EQ(d3ts_FindTexture("FEUER_A1"), nullptr) << "the frames went with the object";
}

// Hills under the town: where a coarse tile meets a finer one the fine
// tile's extra points would leave cracks; the coarse side's midpoints
// close them, so no clear-colour pixel shows below the horizon.
TEST_F(DdTown, HillyTerrainKeepsItsSeamsClosed) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  d3_Floor* f = (d3_Floor*)d3_CurFloor;
  ASSERT_NE(f, nullptr);
  for (int z = 0; z < f->Size; z++)
    for (int x = 0; x < f->Size; x++)
      f->Heights[z * f->Size + x] = (uint8_t)(64 + 12 * sin(x * 0.31) + 12 * cos(z * 0.23));
  d3fl_BuildTiles(f);
  d3_RefreshFloorLight(0);
  d3_RenderIfEnabled();
  std::set<int> steps;
  for (int i = 0; i < 64; i++)
    if (d3fl_TileStep(i)) steps.insert(d3fl_TileStep(i));
  EXPECT_GE(steps.size(), 2u);
  ASSERT_TRUE(dd_LockScreen());
  const uint16_t* px = (const uint16_t*)dd_Screen;
  const uint16_t sky = px[2 * dd_PitchPixels + 400];
  int holes = 0;
  for (int y = 330; y < 600; y++)
    for (int x = 0; x < 694; x++) holes += px[y * dd_PitchPixels + x] == sky;
  DdWritePng("town_hills.png", px, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
  EXPECT_EQ(holes, 0);
}

// A pond in rolling meadow: the floor's wet points become a water region
// whose surface is drawn over the pond's bed, lit ground on the slopes.
TEST_F(DdTown, APondInHillsDrawsItsWaterOverTheFloor) {
  d3_OpenParams p = GameParams(800, 600);
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  d3_SelectUniverse(0);
  d3_Object* camera = SpawnObject(D3_KIND_CAMERA, "cam");
  ASSERT_NE(camera, nullptr);
  d3_LinkObject(camera);
  d3_SetViewCamera(camera);
  const int n = 64;
  std::vector<uint8_t> h((size_t)n * n), t((size_t)n * n);
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      float v = 70 + 12 * sinf(x * 0.21f) * cosf(z * 0.17f);
      const float pond = hypotf(x - 30.0f, z - 34.0f);
      if (pond < 9) v -= (9 - pond) * 2.5f;
      h[(size_t)z * n + x] = (uint8_t)std::clamp((int)v, 0, 255);
      t[(size_t)z * n + x] = pond < 6 ? 2 : std::abs(x - z + 6) < 4 ? 1 : 0;
    }
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "wiese");
  d.HeightData = h.data();
  d.TextureData = t.data();
  d.MapSize = n;
  d.Spacing = 1.0f;
  d.HeightScale = 0.1f;
  snprintf(d.TextureNames[0], 64, "WIESE");
  snprintf(d.TextureNames[1], 64, "ERDE");
  snprintf(d.TextureNames[2], 64, "WASSER");
  d3_Floor* f = d3fl_Load(&d);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->WaterRegionCount, 1);
  d3_CurFloor = f;
  d3_SetObjectPosition3f(camera, 0, 9, -26);
  d3_SetObjectRotation3f(camera, 0.22f, 0, 0);
  if (camera->Matrix[6] > 0) d3_SetObjectRotation3f(camera, -0.22f, 0, 0);   // look down at the floor
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 110;
  d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSonne");
  d3_LinkObject(sun);
  sun->Flags2 |= D3F2_LIGHTOFF;
  sun->LightParams[1] = 160;
  sun->Colour[0] = sun->Colour[1] = 255, sun->Colour[2] = 230;
  d3_SetObjectRotation3f(sun, -1.0f, 0.6f, 0);   // shining down onto the floor
  d3_RefreshFloorLight(0);
  int lit = 0;
  for (int i = 0; i < n * n; i++) lit += (f->Light[i] & 127) != 0;
  EXPECT_GT(lit, n * n / 2) << "the sun shades the ground";
  // The same frame without the water region, then with it.
  f->WaterRegionCount = 0;
  d3_RenderIfEnabled();
  std::vector<uint16_t> dry((size_t)800 * 600);
  ASSERT_TRUE(dd_LockScreen());
  for (int y = 0; y < 600; y++)
    memcpy(&dry[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();
  f->WaterRegionCount = 1;
  d3_RenderIfEnabled();
  ASSERT_TRUE(dd_LockScreen());
  const uint16_t* px = (const uint16_t*)dd_Screen;
  int wet = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) wet += px[y * dd_PitchPixels + x] != dry[(size_t)y * 800 + x];
  EXPECT_GT(wet, 2000) << "the water surface covers the pond";
  int water = 0, shades = 0;
  std::set<uint16_t> greens;
  for (int y = 200; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const uint16_t c = px[y * dd_PitchPixels + x];
      const int r = (c >> 11) << 3, g = ((c >> 5) & 63) << 2, b = (c & 31) << 3;
      if (b > r + 40 && b > g) water++;
      if (g > r + 20 && g > b + 20) greens.insert(c);
    }
  shades = (int)greens.size();
  DdExpectGolden("terrain_pond.png", px, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
  EXPECT_GT(water, 2000) << "the pond's surface";
  EXPECT_GT(shades, 40) << "the slopes are shaded";
  d3_CurFloor = nullptr;
  d3fl_FreeFloor(f);
}

// Entering a scene preloads its textures: the meshes' into the card and the
// floor's quads composed at their tiles' steps, so the first frame composes
// none of them.
TEST_F(DdTown, PreloadingComposesTheFloorQuadsBeforeTheFirstFrame) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  ASSERT_NE(d3_CurFloor, nullptr);
  const unsigned errors = err_MessageCount();
  d3_PreloadTextures();
  EXPECT_EQ(err_MessageCount(), errors) << err_LastMessage();
  int composed = 0, entries = 0;
  for (int i = 0; i < d3fl_CacheCount; i++)
    if (d3fl_TextureCache[i].texture) {
      entries++;
      composed += d3fl_TextureCache[i].composed;
    }
  EXPECT_GT(composed, 0);
  EXPECT_EQ(composed, entries);
  EXPECT_EQ(d3fl_PreloadTileTextures((d3_Floor*)d3_CurFloor), 0) << "nothing left to compose";
}

// A season replaces a floor texture: the quads are composed anew from the
// new texture, the meadow turns from green to earth.
TEST_F(DdTown, AReplacedFloorTextureIsComposedAnew) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  d3_Floor* f = (d3_Floor*)d3_CurFloor;
  ASSERT_NE(f, nullptr);
  ASSERT_STREQ(f->TextureNames[0], "WIESE");
  auto meadow = [&](int* red, int* green) {
    d3_RenderIfEnabled();
    ASSERT_TRUE(dd_LockScreen());
    const uint16_t c = ((const uint16_t*)dd_Screen)[250 * dd_PitchPixels + 250];
    dd_UnlockScreen();
    *red = (c >> 11) << 3;
    *green = ((c >> 5) & 63) << 2;
  };
  int r0 = 0, g0 = 0, r1 = 0, g1 = 0;
  meadow(&r0, &g0);
  EXPECT_GT(g0, r0) << "grass";
  ASSERT_EQ(d3fl_ReplaceTexture(f, "ERDE", 0), 0);
  meadow(&r1, &g1);
  EXPECT_GT(r1, g1) << "earth";
}

TEST_F(DdTown, SmokeOverTheMarketIsDrawnAsSquaresWithTheScene) {
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  ASSERT_NE(d3_ActiveCamera, nullptr);
  d3_RefreshFloorLight(0);
  d3_RenderIfEnabled();
  const int scene = d3_PolysListed;
  std::vector<uint16_t> before((size_t)800 * 600);
  ASSERT_TRUE(dd_LockScreen());
  for (int y = 0; y < 600; y++)
    memcpy(&before[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();
  // Smoke rising from the market square: a cone pointing up, filled at
  // once, sizes in metres placed in the world's centimetres. The first
  // update places every particle from the local generator alone.
  LocalRandomSeed(2024);
  const float m = 100;
  d3p_Params e;
  memset(&e, 0, sizeof e);
  e.Kind = D3P_CONE;
  e.Size[0] = 1.5f * m;
  e.Size[1] = 5.0f * m;
  e.Size[2] = 20.0f * m;
  e.Direction[2] = 0.08f * m;
  e.Velocity[1] = 0.04f * m;
  e.Amplitude[0] = e.Amplitude[2] = 0.6f * m;
  e.PhaseSpeed[0] = e.PhaseSpeed[2] = 0.05f;
  e.TriggerAmount = 1;
  e.Alpha = 200;
  e.FadeIn = 20;
  e.FullUntil = 160;
  e.Lifetime = 180;
  e.Colour[0] = e.Colour[1] = e.Colour[2] = 200;
  e.ColourRandom = 31;
  e.EmitterFlags = D3P_INITFILL;
  const float at[3] = {-12 * m, 0, 10 * m}, up[3] = {0, 1, 0};
  ParticleSystem* smoke = d3p_CreateEmitter(nullptr, at, 300, "Rauch", 0x2007F, 2.5f * m, &e);
  ASSERT_NE(smoke, nullptr);
  d3p_SetDirection(smoke, up, 0);
  d3_RenderIfEnabled();
  EXPECT_GT(d3_PolysListed - scene, 200) << "most of the 300 particles show as two triangles each";
  EXPECT_TRUE(d3p_IsLive(smoke));
  // The smoke changes a column of the picture above the market and leaves
  // the rest as it was; the frame is kept beside the test for a look (the
  // particles' ages follow the clock, so it is no golden image).
  ASSERT_TRUE(dd_LockScreen());
  DdWritePng("town_smoke.png", (const uint16_t*)dd_Screen, 800, 600, dd_PitchPixels, RS_FMT_565);
  int changed = 0, lo = 800, hi = -1;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++)
      if (((const uint16_t*)dd_Screen)[(ptrdiff_t)y * dd_PitchPixels + x] != before[(size_t)y * 800 + x]) {
        changed++;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  dd_UnlockScreen();
  EXPECT_GT(changed, 5000);
  EXPECT_LT(hi - lo, 300) << "one column of smoke, not the whole view";
  // The screenshot and the savegame thumbnail of this frame, as the game
  // takes them; both are kept beside the test for a look.
  ASSERT_EQ(main_SaveScreenBMP("town_shot.bmp"), 1);
  EXPECT_EQ(std::filesystem::file_size("town_shot.bmp"), 1440058u);
  memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
  menu_CaptureThumbnail();
  ASSERT_TRUE(DdWritePng("town_thumb.png", &menu_Thumbnail[0][0], MENU_THUMB_W, MENU_THUMB_H, MENU_THUMB_W,
                         RS_FMT_565));
  // The town fills the view; the interface's column right of x = 694 is
  // still black (from x 694 / 5 on in the thumbnail).
  std::set<uint16_t> colours;
  int column = 0;
  for (int y = 0; y < MENU_THUMB_H; y++)
    for (int x = 0; x < MENU_THUMB_W; x++) {
      colours.insert(menu_Thumbnail[y][x]);
      if (x >= 140) column += menu_Thumbnail[y][x] != 0;
    }
  EXPECT_GT(colours.size(), 100u);
  EXPECT_EQ(column, 0);
  d3par_CloseSystems();
  EXPECT_EQ(d3_FirstParticles, nullptr);
}

// The interface over the drawn 3D view, as a form shows it in the town: a
// translucent window blends the view under it, a fade half done darkens its
// rectangle by half, a text in the demo font and a slider stand over both.
TEST_F(DdTown, AFormOverTheViewBlendsItsTranslucentWindowAndHalfDoneFade) {
  const char* data = getenv("ORVEK_DATA");
  for (const char* d : {"gfx", "forms"})
    std::filesystem::create_directory_symlink(std::string(data) + "/" + d, root + d);
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  ASSERT_EQ(d2_Open(nullptr, 800, 600, root.c_str(), "orvek.gfx"), 1) << err_LastMessage();
  ASSERT_NE(d2_BlackTexture, nullptr) << "the BLACK texture of translucent areas";
  // The interface's open cleared the screen to black; after a flip the 3D
  // view clears itself to its fog colour again, as every frame of the game.
  dd_Flip();
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  d3_RefreshFloorLight(0);
  d3_RenderIfEnabled();
  std::vector<uint16_t> view((size_t)800 * 600);
  ASSERT_TRUE(dd_LockScreen());
  for (int y = 0; y < 600; y++)
    memcpy(&view[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();

  const int win = d2_OpenWindow(60, 60, 300, 180, D2_WIN_TRANSLUCENT | D2_WIN_BORDER);
  ASSERT_GE(win, 0);
  d2_Windows[win].border = d2_BankWinBorder;
  ASSERT_GE(ShowTxt(20, 20, "Augsburg: Markttag", win), 0);
  const int bar = d2_OpenSlider(20, 120, 200, 0, 100, d2_FindBank("_SLIDER"), D2_SL_HORIZONTAL, win);
  ASSERT_GE(bar, 0);
  d2_Objects[bar].slider.value = 60;
  const uint32_t now = 50000;
  tb_RealTicks = now;
  d2_FadeInfo* fade = d2_OpenFade(420, 300, 200, 150, "BLACK", 40, D2_FADE_DARKEN);
  ASSERT_NE(fade, nullptr);
  fade->start = now - 20;   // half of its 40 ticks
  fade->last_drawn = now - 1;
  gfx_LockSurface(d2_ScreenSurface);
  d2_DrawAll(0);
  gfx_UnlockSurface(d2_ScreenSurface);
  ASSERT_TRUE(dd_LockScreen());
  const uint16_t* px = (const uint16_t*)dd_Screen;
  const int pitch = dd_PitchPixels;
  // Inside the fade, away from everything else, each channel is about half
  // of the view's (black at alpha 127 / 255).
  int checked = 0;
  for (int y = 320; y < 430; y += 7)
    for (int x = 440; x < 600; x += 9) {
      uint8_t r0, g0, b0, r1, g1, b1;
      dd_SplitColor(view[(size_t)y * 800 + x], &r0, &g0, &b0);
      dd_SplitColor(px[(ptrdiff_t)y * pitch + x], &r1, &g1, &b1);
      EXPECT_NEAR(g1, g0 * 128 / 255, 5) << x << "," << y;
      checked++;
    }
  EXPECT_GT(checked, 100);
  // Outside the window and the fade the view is untouched.
  for (auto [x, y] : {std::pair{30, 500}, {650, 100}, {400, 30}})
    EXPECT_EQ(px[(ptrdiff_t)y * pitch + x], view[(size_t)y * 800 + x]) << x << "," << y;
  DdExpectGolden("form_over_view.png", px, 800, 600, pitch, RS_FMT_565);
  dd_UnlockScreen();
  d2_KillFade(fade);
  d2_Close();
}

// The town frame as the game shows it: the view, then the HUD skin of the
// traders grabbed as the town's start-up grabs it (one run-length shape of
// the whole screen, black transparent) and drawn over the view as the
// status panel draws it every frame.
TEST_F(DdTown, TheTownFrameShowsTheViewUnderTheHudSkin) {
  const char* data = getenv("ORVEK_DATA");
  for (const char* d : {"gfx", "forms"})
    std::filesystem::create_directory_symlink(std::string(data) + "/" + d, root + d);
  d3_OpenParams p = GameParams(800, 600);
  p.view_width = 800 - 106;
  ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
  ASSERT_EQ(d2_Open(nullptr, 800, 600, root.c_str(), "orvek.gfx"), 1) << err_LastMessage();
  ASSERT_EQ(sv_CreateHud(1241), 1) << err_LastMessage();
  ASSERT_NE(sv_Hud.pieces[0], nullptr);
  dd_Flip();
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  ASSERT_TRUE(d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr));
  d3_SetViewCamera(d3_Camera);
  d3_RefreshFloorLight(0);
  d3_RenderIfEnabled();
  std::vector<uint16_t> view((size_t)800 * 600);
  ASSERT_TRUE(dd_LockScreen());
  for (int y = 0; y < 600; y++)
    memcpy(&view[(size_t)y * 800], (const uint16_t*)dd_Screen + (ptrdiff_t)y * dd_PitchPixels, 800 * 2);
  dd_UnlockScreen();
  gfx_LockSurface(d2_ScreenSurface);
  gfx_SetScreenRect(0, 0, 800, 600);
  shp_ShowShape(0, 0, d2_ScreenSurface, sv_Hud.pieces[0]);
  d2_DrawAll(0);
  gfx_UnlockSurface(d2_ScreenSurface);
  ASSERT_TRUE(dd_LockScreen());
  const uint16_t* px = (const uint16_t*)dd_Screen;
  const int pitch = dd_PitchPixels;
  // The skin covers the right column; the view shows through its middle.
  int covered = 0, through = 0;
  for (int y = 100; y < 500; y += 10) {
    covered += px[(ptrdiff_t)y * pitch + 750] != view[(size_t)y * 800 + 750];
    through += px[(ptrdiff_t)y * pitch + 350] == view[(size_t)y * 800 + 350];
  }
  EXPECT_GT(covered, 30) << "the column at the right is the skin's";
  EXPECT_EQ(through, 40) << "the middle of the view is not covered";
  DdExpectGolden("town_hud.png", px, 800, 600, pitch, RS_FMT_565);
  dd_UnlockScreen();
  sv_FreeHud();
  d2_Close();
}

}  // namespace
