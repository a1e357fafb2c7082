// A house fire in the demo town on the headless device: its first flame
// stage starts the fire script at the smithy's pennant marker, whose flames
// and smoke rise over the roof, compared with a golden image.
#include <cstring>
#include <string>
#include <vector>

#include "d3.h"
#include "d3_render.h"
#include "d3p.h"
#include "ecmd.h"
#include "evt.h"
#include "gm.h"
#include "he_fire.h"
#include "he_pool.h"
#include "lc_universe.h"
#include "main_later.h"
#include "tb.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

// Starts a house fire as an action and follows it from its first run to its end. The fixture loads
// the demo game, then the town, then the scripts and the action pool. The test ties a building
// record to a mesh of the town and runs the action on it, which starts a script under a name made
// from the action's id. The test moves the clock by hand, so evt_Update advances that script by
// known steps before the frame is drawn.
enum { kFireSmithy = 41, kStrength = 25 };

class FireScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    town.Open(DataRoot(), "fire", SW, SH,
              {"objects", "textures", "scenes", "gebaeude", "gamedata", "animations", "scripts"});
    if (HasFatalFailure()) return;
    ASSERT_NE(d3_Camera, nullptr);
    ASSERT_EQ(evt_Open(), 1);
    ASSERT_EQ(ecmd_ImportBase(), 1);
    ASSERT_EQ(ecmd_ImportObjects(), 1);
    snprintf(evt_ScriptPath, sizeof evt_ScriptPath, "%s", "scripts/");
    evt_CurLocation = 0;
    ASSERT_EQ(he_Init(), 0);
    tb_Ticks = 1000;
    gm_Now = GameTime{3, 10, 0, 0};
  }
  void BeforeDeviceRelease() override {
    he_FreeAll();
    evt_Close();
    town.Close();
    main_CurPlayer = -1;
    gm_Now = {};
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    // The copy is removed last, after the town is closed and the base fixture has released the
    // device.
    town.RemoveCopy();
  }
  UiDemoTown town;
};

TEST_F(FireScreen, TheFirstFlameStageSetsTheSmithysRoofAlight) {
  const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(me, GM_NO_SLOT);
  main_CurPlayer = me;
  GebaeudeInst* smithy = gm_CreateGebaeude(kFireSmithy, me);
  d3_Object* model = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "gb_SCHMIEDE_1");
  ASSERT_TRUE(smithy && model);
  smithy->SceneObj = init_SceneHandle(model);

  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_EVT_BRAND;
  r.Owner = gm_Players[me].PlayerID;
  r.Target = smithy->GebID;
  r.Start = gm_Now;
  r.Flags = HE_FLAG_LOCAL;
  for (int32_t& t : r.Teilnehmer) t = -1;
  he_SetI32(r.Daten, 0, smithy->GebID);
  he_SetI32(r.Daten, 4, kStrength);
  Handlung* h = he_Alloc(&r);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  he_RunEvtBrand(h);
  char name[64];
  snprintf(name, sizeof name, "brand_he_%i_0", static_cast<int>(h->Id));
  evt_t* flames = evt_GetScriptByName(name);
  ASSERT_NE(flames, nullptr) << "the first stage's flames " << err_LastMessage();
  // Counted after the script has started but before its first update, so the difference of two
  // below is what the 40 updates add.
  const int systems = d3p_CountSystems();
  for (int k = 0; k < 40; ++k) {
    tb_Ticks = tb_Ticks + 1;
    evt_Update();
  }
  EXPECT_EQ(d3p_CountSystems(), systems + 2) << "fire and smoke";
  EXPECT_TRUE(flames->Flags & EVT_RUNNING) << "the flames burn until the fire is out";

  // From the street in front, a little above the eaves, at the roof.
  float at[3];
  ASSERT_TRUE(gm_Svc.scene_pos(smithy->SceneObj, at));
  const float cam[3] = {at[0], at[1] + 600.0f, at[2] - 2600.0f};
  const float look[3] = {-0.12f, 0.0f, 0.0f};
  d3_SetObjectPosition(d3_Camera, cam);
  d3_SetObjectRotation(d3_Camera, look);
  d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
  for (int k = 0; k < 30; ++k) tb_Ticks = tb_Ticks + 3;
  Clear(0xFF000000u);
  // The scene's ambient light is half of d3_Ambient for this one frame and goes back to zero once
  // it is drawn, before the picture is compared.
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
  ui_ExpectGolden(Grab(), SW, SH, "hausbrand.png", 200);

  // Put out, it stops its flames.
  h->State = -1;
  he_RunEvtBrand(h);
  // A script that is gone and one that remains without its running flag both count as stopped.
  EXPECT_FALSE(evt_GetScriptByName(name) && (evt_GetScriptByName(name)->Flags & EVT_RUNNING));
}

}  // namespace
