// A room set up for its building and drawn on the headless device: the
// writing room of a demo residence, entered from the town, with the
// furniture its contents call for, compared with its golden image.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "d3_demo_fixture.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8x.h"
#include "gm.h"
#include "lc.h"
#include "evt.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "vfs.h"

namespace {

enum { HOUSE = 4, SCHREIBSTUBE = 21, AMBOSS = 60, ESSE = 61 };

// A demo cottage with the writing room its owner adds, whose scene the
// tests load.
GebaeudeInst* WithWritingRoom(GebaeudeInst* g) {
  if (g) gm_CreateObjekt(g->GebID, SCHREIBSTUBE, 1);
  return g;
}

std::string GoldenPath(const char* name) { return std::string(LC_GOLDEN_DIR) + "/" + name; }

class RoomFrame : public D3DemoTreeTest {
 protected:
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    MountDemoTree("lcroom", {"objects", "textures", "scenes", "scripts"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
  }
  void TearDown() override {
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    init_FreeUniverses();
    UnmountDemoTree();
    gm_FreeTables();
    gm_ResetPlayers();
    D3RenderTest::TearDown();
  }
};

TEST_F(RoomFrame, WritingRoomIsSetUpForItsResidenceAndMatchesGolden) {
  srand(1);   // the floor's texture jitter draws from the runtime's generator
  ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ASSERT_NE(gm_CreateObjekt(room->ObjID, AMBOSS, 1), nullptr);
  ASSERT_NE(gm_CreateObjekt(room->ObjID, ESSE, 1), nullptr);

  // Entering the room: its interior is loaded at once into a free universe.
  lc_CurGebaeude = g;
  lc_CurRaum = room;
  int u = init_GetObjektUniverse(room);
  ASSERT_EQ(u, 1);
  ASSERT_EQ(d3_SelectUniverse(u), 1);
  init_Opt = init_Options{};
  ASSERT_EQ(init_SetupRaumDetails(g, SCHREIBSTUBE), 1);
  ASSERT_EQ(init_SetupRaumKontakte(g, room), 1);
  EXPECT_EQ(evt_CurLocation, int32_t{room->ObjID}) << "a room's scripts see the room";

  auto shown = [](const char* name) {
    d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, nullptr, name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->Kind != D3_KIND_HIDDEN;
  };
  EXPECT_TRUE(shown("ob_ESSE"));
  EXPECT_FALSE(shown("ob_AMBOSS")) << "the forge replaces the anvil";
  EXPECT_FALSE(shown("no_ob_ESSE")) << "the room has its forge";
  EXPECT_TRUE(shown("ordner_DETAILS"));

  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RenderFrame(0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  EXPECT_GT(d3_GetPolysDrawn(), 20);
  std::vector<uint32_t> px = Grab();
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(dev, 0, &bb);
  if (getenv("LC_UPDATE_GOLDEN")) {
    ASSERT_EQ(d8x_SaveSurfaceToFile(GoldenPath("schreibstube.png").c_str(), D8XIFF_PNG, bb, nullptr, nullptr), D8_OK);
  }
  d8x_Image golden;
  ASSERT_EQ(d8x_ReadImageFile(GoldenPath("schreibstube.png").c_str(), &golden), 1)
      << "missing golden; run with LC_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden.width, (uint32_t)W);
  int bad = 0;
  for (int i = 0; i < W * H; i++)
    if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
  d8x_FreeImage(&golden);
  EXPECT_LE(bad, W * H / 200);

  // Leaving the room.
  init_VerlasseRaum();
  d3_SelectUniverse(0);
  EXPECT_EQ(init_UpdateStadtCamera(), 1);
}

}  // namespace
