// The names over a room's contents (Alt) and over its gates (Ctrl) on the
// headless device with the demo bank, tables and texts.
#include <string>
#include <vector>

#include "d3.h"
#include "d3_mesh.h"
#include "d3_render.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_universe.h"
#include "sv_labels.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_frame.h"
#include "ui_test_util.h"

namespace {

// Draws labels over a flat background and counts the changed pixels near an object to tell whether
// it was named. SetUp starts the 3D engine with a camera at the origin and one cube mesh that
// gives objects a size on screen. The test places goods and a gate, then switches the lc_Cur
// pointers between a room, a visited location and the town, clearing and drawing anew each time.
// The objects themselves are never rendered, so any ink comes from text.
uint16_t g_me;

class RoomLabelsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    if (!m_IsOpen()) m_Open(48000);
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_ConnectFormatter();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    d3_EngineConfig c{};
    c.ScreenWidth = c.ViewWidth = SW;
    c.ScreenHeight = c.ViewHeight = SH;
    c.TextureSlots = 64;
    c.TextureParam = 8;
    c.Near = 1.0f;
    c.Far = 1000.0f;
    c.Focal = 0.8f * (float)SW;
    saved_geometry = d3_Geometry;
    // The geometry functions are set before d3_Init and stay in place until the engine is down and
    // the cube is freed.
    d3_Geometry = &d3mesh_Ops;
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1) << err_LastMessage();
    d3_MeshVertex v[8];
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5, binary 101, is (10,
    // -10, 10).
    for (int i = 0; i < 8; i++)
      v[i] = {(i & 1) ? 10.f : -10.f, (i & 2) ? 10.f : -10.f, (i & 4) ? 10.f : -10.f, 0, 1, 0, 0, 0};
    const uint16_t idx[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                              2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    // One entry for each of the twelve triangles, whose 36 indices stand above.
    int mat[12] = {};
    cube = d3mesh_Create(v, 8, idx, mat, 12, 1, -1);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    // Objects at z 400 are then in front of the camera.
    d3_SetObjectPosition3f(d3_ActiveCamera, 0, 0, 0);
    saved_svc = he_Svc;
    g_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 51, 0, 0);
    he_Svc.current_player = [] { return (int)g_me; };
    ui_Frame.flags = nullptr;
    d2_CursorHidden = 1;
  }
  // The current places are cleared before the game data behind them is released, and the engine
  // shuts down before the cube its objects share is freed.
  void BeforeDeviceRelease() override {
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    he_Svc = saved_svc;
    d3_Shutdown();
    d3_ResetUniverses();
    if (cube) d3mesh_Free(cube);
    d3_Geometry = saved_geometry;
    txt_CloseText();
    io_Game = {};
    gm_FreeTables();
    gm_ResetPlayers();
    UiFixture::BeforeDeviceRelease();
  }
  d3_Object* Thing(const char* name, float x, float y, float z, uint32_t kind = D3_KIND_MESH) {
    d3_Object* o = SpawnObject((int)kind, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x, y, z);
    EXPECT_EQ(d3mesh_Attach(o, 0, cube, nullptr), 1);
    // No frame is rendered here, so the object is tested by hand, after its place and mesh are
    // set, before its screen rectangle is asked for.
    d3_TestObject(o);
    return o;
  }
  // Looks at a strip 160 pixels wide around the middle of the rectangle, from 64 rows above its
  // top edge to 32 below: a top of 200 covers rows 136 to 231. Pixels off the screen are skipped
  // and alpha is ignored. The colour compared must be the one passed to Clear.
  static int Ink(const std::vector<uint32_t>& px, const int32_t r[4]) {
    const int cx = (r[0] + r[2]) / 2;
    int n = 0;
    for (int y = r[1] - 64; y < r[1] + 32; y++)
      for (int x = cx - 80; x < cx + 80; x++)
        if (x >= 0 && y >= 0 && x < SW && y < SH) n += (px[y * SW + x] & 0xFFFFFF) != 0x304830u;
    return n;
  }
  const d3_GeometryOps* saved_geometry = nullptr;
  d3_Mesh* cube = nullptr;
  he_Services saved_svc;
};

TEST_F(RoomLabelsTest, ContentsAndGatesOfTheShownRoomAreNamed) {
  GebaeudeInst* home = gm_CreateGebaeude(4, g_me);
  ASSERT_NE(home, nullptr);
  GebaeudeInst* market = gm_CreateGebaeude(29, gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0));
  ASSERT_NE(market, nullptr);
  std::vector<ObjektInst*> rooms;
  // Collects the residence's rooms by kind, so the test does not depend on their order among other
  // objects.
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(home)); o; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == 2) rooms.push_back(o);
  ASSERT_GE(rooms.size(), 2u) << "the demo residence has two rooms";
  ObjektInst* room = rooms[0];
  ObjektInst* other_room = rooms[1];
  ObjektInst* goods = gm_CreateObjekt(room->ObjID, 341, 4);
  // Lies in the same room but gets no scene handle, so it has no place on screen for a name.
  ObjektInst* unseen = gm_CreateObjekt(room->ObjID, 342, 1);
  ASSERT_TRUE(goods && unseen);
  ASSERT_NE(txt_Get(2151 + 2 * 341)[0], 0) << "the goods have a name";
  d3_Object* shown = Thing("ware", -150, 0, 400);
  // This handle ties the goods to the cube; the label's position comes from it.
  init_SetObjektSceneHandle(goods, init_SceneHandle(shown));
  // Gates: in the building one that names no room of it; in a visited
  // location the same gate leads to the main room, named by the building.
  // Markers hang below the scene's objects, as a loaded scene has them.
  d3_Object* gate = SpawnObject(D3_KIND_POINT, "contact_gate_01_Nirgendwo");
  d3_AttachObject(shown, gate);
  // Counted from its parent at x -150, so the gate stands at x 150, opposite the goods and at the
  // same depth. That keeps the two strips Ink reads apart.
  d3_SetObjectPosition3f(gate, 300, 0, 0);
  ASSERT_EQ(d3mesh_Attach(gate, 0, cube, nullptr), 1);
  d3_TestObject(gate);
  int32_t gr[4], sr[4];
  ASSERT_EQ(d3_GetObjectScreenRect(shown, sr), 1);
  ASSERT_EQ(d3_GetObjectScreenRect(gate, gr), 1);
  (void)other_room;

  lc_CurGebaeude = home;
  lc_CurRaum = room;
  Clear(0xFF304830u);
  sv_DrawRoomObjectLabels();
  // The text quads must reach the target before Grab reads it, after every drawing call below too.
  shp_FlushQuads();
  std::vector<uint32_t> px = Grab();
  EXPECT_GT(Ink(px, sr), 30) << "the goods are named";
  EXPECT_EQ(Ink(px, gr), 0) << "the Alt key names no gates";

  Clear(0xFF304830u);
  sv_DrawStatusTexts();
  shp_FlushQuads();
  px = Grab();
  EXPECT_EQ(Ink(px, gr), 0) << "a gate to no room of the building is not named";

  EXPECT_EQ(Ink(px, sr), 0);

  // The location case relies on this room: without it the gate would have no main room to lead to.
  ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(market), 2, GM_OK_PROT, (int)OBJ_OUTER_ROOM, GM_OK_DEEP), nullptr);
  // A visited location is shown by lc_CurObjektGebaeude alone, with the other two null. The gate
  // and its name stay the same, so only the place decides the result.
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  lc_CurObjektGebaeude = market;
  Clear(0xFF304830u);
  sv_DrawStatusTexts();
  shp_FlushQuads();
  px = Grab();
  EXPECT_GT(Ink(px, gr), 30) << "in a location the main room stands in";
  EXPECT_EQ(Ink(px, sr), 0) << "only gates";

  // In the town nothing is named.
  lc_CurObjektGebaeude = nullptr;
  Clear(0xFF304830u);
  sv_DrawRoomObjectLabels();
  sv_DrawStatusTexts();
  shp_FlushQuads();
  px = Grab();
  EXPECT_EQ(Ink(px, sr) + Ink(px, gr), 0);
  // The goods let go of the handle and the handle is forgotten before the object is disposed, so
  // nothing still refers to it.
  init_SetObjektSceneHandle(goods, 0);
  init_ForgetSceneHandle(shown);
  d3_DisposeObject(shown);
}

}  // namespace
