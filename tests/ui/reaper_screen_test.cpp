// The grim reaper over the demo town on the headless device: it rises over
// the church (the plague house), flies towards the smithy above the roofs,
// keeps its place in its type data, and its picture halfway is compared
// with a golden image.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "d3.h"
#include "d3_render.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "he_reaper.h"
#include "lc_universe.h"
#include "main_later.h"
#include "tb.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { PROT_CHURCH = 20, PROT_SMITHY = 41, kFromAt = 4, kToAt = 8, kVisitsAt = 20, kValidAt = 24, kPosAt = 36 };

class ReaperScreen : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    town.Open(DataRoot(), "reaper", SW, SH, {"objects", "textures", "scenes", "gebaeude", "gamedata", "animations"});
    if (HasFatalFailure()) return;
    ASSERT_NE(d3_Camera, nullptr);
    ASSERT_EQ(he_Init(), 0);
    tb_Ticks = 1000;
    gm_Now = GameTime{3, 10, 0, 0};
  }
  void BeforeDeviceRelease() override {
    he_FreeAll();
    town.Close();
    main_CurPlayer = -1;
    gm_Now = {};
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  // A building of the prototype standing as the named object of the town.
  GebaeudeInst* Standing(int prot, uint16_t occupant, const char* object) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, object);
    EXPECT_TRUE(g && o) << object;
    if (!g || !o) return nullptr;
    g->Occupant = occupant;
    g->SceneObj = init_SceneHandle(o);
    return g;
  }
  static float Horizontal(const float a[3], const float b[3]) {
    return std::hypot(a[0] - b[0], a[2] - b[2]);
  }
  UiDemoTown town;
};

TEST_F(ReaperScreen, TheReaperRisesOverThePlagueHouseAndFliesToTheWorkshopAboveTheRoofs) {
  const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(me, GM_NO_SLOT);
  main_CurPlayer = me;
  GebaeudeInst* church = Standing(PROT_CHURCH, me, "gb_KIRCHE");
  GebaeudeInst* smithy = Standing(PROT_SMITHY, me, "gb_SCHMIEDE_1");
  ASSERT_TRUE(church && smithy);

  HandlungRequest r;
  he_PersonalRequest(&r, HE_EVT_SENSENMANN, gm_Players[me].PlayerID, gm_Now);
  he_SetI32(r.Daten, 0, church->GebID);
  he_SetI32(r.Daten, kFromAt, church->GebID);
  he_SetI32(r.Daten, kToAt, -1);
  he_SetI32(r.Daten, 12, 0);
  he_SetI32(r.Daten, 16, 1);
  he_SetI32(r.Daten, kVisitsAt, 1);
  Handlung* h = he_Alloc(&r);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t smithy_id = smithy->GebID;
  EXPECT_EQ(he_GetI32(h->Data, kToAt), smithy_id) << "the church is no workshop: the smithy is the target";
  d3_Object* reaper = he_SensenmannObject(h);
  ASSERT_NE(reaper, nullptr);
  EXPECT_FALSE(reaper->Flags & D3F_PERSISTENT) << "never written to a scene file";

  float church_at[3], smithy_at[3];
  ASSERT_TRUE(gm_Svc.scene_pos(church->SceneObj, church_at));
  ASSERT_TRUE(gm_Svc.scene_pos(smithy->SceneObj, smithy_at));
  EXPECT_LT(Horizontal(reaper->Position, church_at), 1.0f) << "it starts over the plague house";
  EXPECT_GT(reaper->Position[1], church_at[1] + 800.0f) << "above the church's roof";

  // Half the way at game speed 2: one unit a tick.
  const float way = Horizontal(reaper->Position, smithy_at);
  float last = way;
  for (int k = 0; k < 40; ++k) {
    tb_Ticks = tb_Ticks + static_cast<uint32_t>(way / 80.0f);
    he_RunEvtSensenmann(h);
    ASSERT_EQ(he_FindById(h->Id), h);
    const float d = Horizontal(reaper->Position, smithy_at);
    EXPECT_LT(d, last) << "step " << k;
    last = d;
    if (d < way * 0.5f) break;
  }
  EXPECT_LT(last, way * 0.55f);
  EXPECT_EQ(he_GetI32(h->Data, kValidAt), 1);
  float saved[3];
  memcpy(saved, h->Data + kPosAt, sizeof saved);
  EXPECT_FLOAT_EQ(saved[0], reaper->Position[0]) << "its place is kept for a reload";

  // The camera behind it on the town's side, a little above it, looking at it and the
  // roofs below.
  const float off[3] = {0.0f, 150.0f, -1100.0f};
  float cam[3], look[3];
  for (int k = 0; k < 3; ++k) cam[k] = reaper->Position[k] + off[k];
  look[0] = -std::atan2(off[1], std::hypot(off[0], off[2])) - 0.1f;
  look[1] = 0;  // along +z, as the town's camera
  look[2] = 0;
  d3_SetObjectPosition(d3_Camera, cam);
  d3_SetObjectRotation(d3_Camera, look);
  d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
  Clear(0xFF000000u);
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
  ui_ExpectGolden(Grab(), SW, SH, "sensenmann.png", 200);

  // Arrived over the smithy with a visit left: it turns to the next target
  // (none here but the smithy itself, which the walk finds again).
  for (int k = 0; k < 400 && h->State == 0; ++k) {
    tb_Ticks = tb_Ticks + 30;
    he_RunEvtSensenmann(h);
  }
  EXPECT_LT(Horizontal(reaper->Position, smithy_at), 45.0f + 30.0f);
  const int32_t id = h->Id;
  h->State = -1;
  he_RunEvtSensenmann(h);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_FALSE(he_SensenmannMusic);
}

}  // namespace
