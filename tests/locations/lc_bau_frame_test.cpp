// The demo town at work drawn on the headless device: a construction's
// scaffold half way (foundation, posts, boards and two walls) and the
// finished house on its site, a cart on the road between two workshops and
// a working smithy's chimney smoke, a sabotage's blast and the workers on
// their way to work on a spring morning, compared with their golden images.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ch.h"
#include "cm.h"
#include "d3_demo_fixture.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3p.h"
#include "d8x.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "gm_sim_later.h"
#include "he_pool.h"
#include "he_sabotage.h"
#include "he_workers.h"
#include "lc.h"
#include "lc_fixture.h"
#include "lc_placement.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_session.h"
#include "lc_sites.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "nt.h"
#include "sv_control.h"
#include "tb.h"

namespace {

enum { P_HUETTE = 4 };

std::string GoldenPath(const char* name) { return std::string(LC_GOLDEN_DIR) + "/" + name; }

class ConstructionFrame : public D3DemoTreeTest {
 protected:
  PlayerRecord* me = nullptr;
  void SetUp() override {
    D3RenderTest::SetUp();
    if (HasFatalFailure()) return;
    const char* data = getenv("ORVEK_DATA");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(gm_LoadTables((std::string(data) + "/data/").c_str()), 0) << err_LastMessage();
    // The figures' action queue, which the program opens at its start.
    ASSERT_EQ(ch_Open(), 1);
    // The figures of carts and workers walk with the animations.
    MountDemoTree("lcbau", {"objects", "textures", "scenes", "scripts", "gamedata", "gebaeude", "animations"});
    if (HasFatalFailure()) return;
    UseGameView();
    init_ResetUniverses();
    init_Opt = init_Options{};
    srand(1);
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({1, 8, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(lcfix::OpenDemoTown());
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
    ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, 20000, false), 0);
  }
  void TearDown() override {
    lcfix::StopGame();
    ch_Close();
    init_FreeUniverses();
    UnmountDemoTree();
    gm_FreeTables();
    gm_ResetPlayers();
    D3RenderTest::TearDown();
  }
  static void Step() { lcfix::Step(); }
  static void Advance(int minutes) { lcfix::Advance(minutes); }
  std::vector<uint32_t> Shot(const float at[3]) {
    // From the south-west, above the site, looking down onto it.
    d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
    d3_SetObjectPosition3f(cam, at[0] - 900, at[1] + 900, at[2] - 1300);
    d3_SetObjectRotation3f(cam, -0.5f, -0.6f, 0);
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
    d3_RefreshFloorLight(0);
    d3_RenderFrame(0);
    for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
    return Grab();
  }
  void Compare(const std::vector<uint32_t>& px, const char* name) {
    ASSERT_EQ(px.size(), (size_t)(W * H)) << name << " was not taken";
    if (getenv("LC_UPDATE_GOLDEN")) {
      ASSERT_EQ(d8x_WritePNG(GoldenPath(name).c_str(), px.data(), W, H), 1);
    }
    d8x_Image golden;
    ASSERT_EQ(d8x_ReadImageFile(GoldenPath(name).c_str(), &golden), 1) << "missing golden; run with LC_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, (uint32_t)W);
    int bad = 0;
    for (int i = 0; i < W * H; i++)
      if (d3test_MaxDiff(golden.pixels[i], px[i]) > 8) bad++;
    d8x_FreeImage(&golden);
    EXPECT_LE(bad, W * H / 200) << name;
  }
};

TEST_F(ConstructionFrame, TheScaffoldHalfWayAndTheFinishedHouse) {
  char kind[LC_BK_NAME];
  ASSERT_EQ(lc_GetBKName(P_HUETTE, kind), 1);
  static lc_SiteList list;
  const int n = lc_CollectBauplaetze(kind, &list);
  d3_Object* site = nullptr;
  for (int i = 0; i < n && !site; ++i) {
    d3_Object* veg[LC_MAX_VEGETATION];
    if (list.Sites[i] && lc_CollectVegetation(list.Sites[i], veg, LC_MAX_VEGETATION) > 0) site = list.Sites[i];
  }
  ASSERT_NE(site, nullptr);
  float at[3];
  d3_GetWorldPosition(site, site->Position, at);
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_GEBAEUDE_BAUEN;
  r.Owner = r.Target = me->PlayerID;
  r.Flags = HE_FLAG_LOCAL;
  r.Start = gm_Now;
  const int32_t payer = me->PlayerID, prot = P_HUETTE, price = 1200;
  memcpy(r.Daten + 0, &payer, 4);
  memcpy(r.Daten + 4, &prot, 4);
  memcpy(r.Daten + 8, &price, 4);
  ASSERT_EQ(lc_SetBauRequestSite(&r, site, "gb_HUETTE"), 1);
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  const int32_t id = cm_GetRequestResult(slot);
  std::vector<uint32_t> middle, done;
  for (int i = 0; i < 600 && he_FindById(id); ++i) {
    Advance(30);
    const Handlung* h = he_FindById(id);
    if (h && h->State == 7 && he_GetI32(h->Data, 28) == 6 && middle.empty()) middle = Shot(at);
  }
  ASSERT_EQ(he_FindById(id), nullptr) << "finished";
  done = Shot(at);
  Compare(middle, "lc_bau_mitte.png");
  Compare(done, "lc_bau_fertig.png");
}


// A construction given up while its scaffold grows (state 7) takes the
// building record and the scaffold away, on the site that stays free.
TEST_F(ConstructionFrame, AConstructionGivenUpWhileItRisesRemovesTheBuildingAndTheScaffold) {
  char kind[LC_BK_NAME];
  ASSERT_EQ(lc_GetBKName(P_HUETTE, kind), 1);
  static lc_SiteList list;
  const int n = lc_CollectBauplaetze(kind, &list);
  d3_Object* site = nullptr;
  for (int i = n - 1; i >= 0 && !site; --i) site = list.Sites[i];
  ASSERT_NE(site, nullptr) << n << " sites";
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_GEBAEUDE_BAUEN;
  r.Owner = r.Target = me->PlayerID;
  r.Flags = HE_FLAG_LOCAL;
  r.Start = gm_Now;
  const int32_t payer = me->PlayerID, prot = P_HUETTE;
  memcpy(r.Daten + 0, &payer, 4);
  memcpy(r.Daten + 4, &prot, 4);
  ASSERT_EQ(lc_SetBauRequestSite(&r, site, "gb_HUETTE"), 1);
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  const int32_t id = cm_GetRequestResult(slot);
  // Up to the second stage: the scaffold stands, the building exists.
  for (int i = 0; i < 600; ++i) {
    const Handlung* h = he_FindById(id);
    ASSERT_NE(h, nullptr) << "ended before it rose: " << err_LastMessage();
    if (h->State == 7 && he_GetI32(h->Data, 28) >= 2) break;
    Advance(30);
  }
  Handlung* h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(+h->State, 7);
  const int32_t geb = he_GetI32(h->Data, 12);
  ASSERT_NE(gm_GetGebaeudeById(geb), nullptr);
  char root[32];
  snprintf(root, sizeof root, "he_%i", id);
  ASSERT_NE(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, root), nullptr) << "the scaffold stands";
  // Given up: its end goes out as state -1 and runs at the next clock step.
  he_RunNow(h);
  Step();
  Advance(1);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(gm_GetGebaeudeById(geb), nullptr) << "the building is removed";
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, root), nullptr) << "the scaffold is removed";
}


// The town at work: the smithy's cart drives through the streets to the
// bakery as a transport of the player. It stops in front of the bakery, at
// the bakery's own transport dummy (not at any of the town's), is drawn on
// the road half way, and the trip ends with the cart in the bakery.
TEST_F(ConstructionFrame, ACartOnTheRoadThroughTheTown) {
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  GebaeudeInst* bakery = gm_FindFirstGebaeude(1, GM_GK_PROT, 23);
  ASSERT_NE(smithy, nullptr);
  ASSERT_NE(bakery, nullptr);
  const int bought = cm_RequestSellObjekt(smithy->GebID, -1, OBJ_CART_MIDDLE, 1, gm_CurrentTown, 0);
  Step();
  ASSERT_EQ(cm_GetRequestState(bought), CM_DONE) << err_LastMessage();
  ObjektInst* cart = gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, (int)OBJ_CART_MIDDLE, GM_OK_DEEP);
  ASSERT_NE(cart, nullptr);
  ch_t* fig = cart->Figur ? ch_FromHandle(cart->Figur) : nullptr;
  ASSERT_NE(fig, nullptr) << "the cart has no figure: " << err_LastMessage();
  ASSERT_NE(fig->Mesh, nullptr);
  // Made in front of the smithy, where its transport dummy stands: the
  // town file puts the smithy at (-12, -30) and the bakery at (10, -32)
  // metres, unturned, and their dummies 2.5 m aside and 6 m in front.
  const float from_pos[3] = {-950, 0, -3600}, to_pos[3] = {1250, 0, -3800};
  float at[3];
  d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
  EXPECT_NEAR(at[0], from_pos[0], 1.0f);
  EXPECT_NEAR(at[2], from_pos[2], 1.0f);

  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_TRANSPORT;
  r.Owner = me->PlayerID;
  r.Target = -1;
  r.Flags = HE_FLAG_LOCAL;
  r.Start = gm_Now;
  const int32_t c = cart->ObjID, from = smithy->GebID, to = bakery->GebID;
  memcpy(r.Daten + 0, &c, 4);
  memcpy(r.Daten + 4, &from, 4);
  memcpy(r.Daten + 8, &to, 4);
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  const int32_t trip_id = cm_GetRequestResult(slot);
  // The trip starts and takes its first step on the road.
  for (int i = 0; i < 3; ++i) Advance(1);
  const Handlung* trip = he_FindById(trip_id);
  ASSERT_NE(trip, nullptr);
  const int state = trip->State;
  EXPECT_EQ(state, 1);
  EXPECT_EQ(he_GetI32(trip->Data, 28), 3) << "from a town building to a town building";
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(smithy), 2, GM_OK_PROT, (int)OBJ_CART_MIDDLE, GM_OK_DEEP), nullptr);
  float target[3];
  memcpy(target, trip->Data + 44, sizeof target);
  EXPECT_NEAR(target[0], to_pos[0], 1.0f) << "the goal is the bakery's dummy, not one of another building";
  EXPECT_NEAR(target[2], to_pos[2], 1.0f);

  // Frames as the program runs them: the meshes animate (the driver's walk
  // carries the figure by its root motion), then the figures update.
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  auto frame = [] {
    tb_Ticks += 50;
    d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
    ch_FoldPivotOffsets();
    ch_Update();
    ch_ApplyPivotOffsets();
    evt_Update();
    Step();
  };
  auto ground = [](const float a[3], const float b[3]) { return std::hypot(a[0] - b[0], a[2] - b[2]); };
  const float way = ground(from_pos, to_pos);
  ASSERT_GT(way, 1500.0f);
  // Under way: visible, off the smithy's front and not yet at the bakery.
  std::vector<uint32_t> px;
  for (int i = 0; i < 400 && px.empty(); ++i) {
    frame();
    d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
    if (ground(at, from_pos) > way * 0.4f && ground(at, to_pos) > 300.0f) {
      EXPECT_TRUE(fig->Mesh->Flags & 1) << "the cart is shown on the road";
      float mid[3];
      for (int k = 0; k < 3; ++k) mid[k] = (from_pos[k] + to_pos[k]) * 0.5f;
      px = Shot(mid);
    }
  }
  ASSERT_FALSE(px.empty()) << "the cart did not drive: it stands at " << at[0] << ", " << at[2];
  Compare(px, "lc_karren.png");
  // It stops in front of the bakery.
  for (int i = 0; i < 400 && fig->Queue; ++i) frame();
  EXPECT_EQ(fig->Queue, nullptr) << "the walk has ended";
  d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
  EXPECT_LT(ground(at, to_pos), 300.0f) << "it stands at " << at[0] << ", " << at[2];
  // The next road step finds it there: the trip ends and the cart is the
  // bakery's.
  for (int i = 0; i < 6 && he_FindById(trip_id); ++i) Advance(5);
  EXPECT_EQ(he_FindById(trip_id), nullptr);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_ID, c, GM_OK_DEEP), cart);
}

// A cart from the forest plot to the quarry, two outside sites: it leaves
// the forest's own scene for the town, drives to the quarry and, at its
// door, goes on into the quarry's own scene, where it stops at the place
// carts stand ("dummy_TRANSPORTER", 4 m aside and 2.5 m towards the
// entrance). The trip ends with the cart and its load in the quarry; a
// quarry whose scene was not loaded yet takes the cart and its load as
// well, only without the walk to that place; so does a cart from a town
// building, which is driven only to the quarry's door.
TEST_F(ConstructionFrame, ACartDrivesFromTheForestIntoTheQuarry) {
  GebaeudeInst* forest = gm_FindFirstGebaeude(1, GM_GK_PROT, 30);
  GebaeudeInst* quarry = gm_FindFirstGebaeude(1, GM_GK_PROT, 31);
  ASSERT_NE(forest, nullptr);
  ASSERT_NE(quarry, nullptr);
  ASSERT_NE(gm_FindFirstGebaeude(1, GM_GK_PROT, 68), nullptr);
  ASSERT_NE(gm_FindFirstGebaeude(1, GM_GK_PROT, 69), nullptr);
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  auto frame = [] {
    tb_Ticks += 50;
    d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
    ch_FoldPivotOffsets();
    ch_Update();
    ch_ApplyPivotOffsets();
    evt_Update();
    Step();
  };
  // A cart from a town building (the smithy) to the quarry is the quarry's
  // once it is at the quarry's door. The forest's
  // carts first while the quarry's scene has never been loaded, then after
  // it was (as after the player's visit).
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  ASSERT_NE(smithy, nullptr);
  struct Case {
    GebaeudeInst* start;
    bool quarry_loaded;
    int kind;
    bool enters;
  };
  for (const Case& k : {Case{forest, false, 4, true}, Case{smithy, false, 1, false}, Case{forest, true, 4, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << (k.quarry_loaded ? ", quarry loaded" : ", quarry not loaded"));
    const int u = init_GetGebaeudeUniverse(quarry);
    ASSERT_GT(u, 0) << err_LastMessage();
    if (k.quarry_loaded) init_LoadGebaeudeScene(quarry->Prot);
    ASSERT_EQ(d3_Universes[u].InUse != 0, k.quarry_loaded);
    d3_SelectUniverse(0);
    ObjektInst* cart = gm_CreateObjekt(k.start->GebID, OBJ_CART_SMALL, 1);
    ASSERT_NE(cart, nullptr) << err_LastMessage();
    ch_t* fig = cart->Figur ? ch_FromHandle(cart->Figur) : nullptr;
    ASSERT_NE(fig, nullptr) << "the cart has no figure: " << err_LastMessage();
    if (k.start == forest) {
      EXPECT_EQ(fig->Universe, &d3_Universes[init_GetGebaeudeUniverse(forest)]) << "made in the forest's scene";
    }
    ObjektInst* load = gm_FindFirstObjekt(gm_ListOf(cart), 2, GM_OK_PROT, (int)OBJ_CARGO, GM_OK_DEEP);
    ASSERT_NE(load, nullptr) << "the cart holds no load";
    const int32_t load_id = load->ObjID;

    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_TRANSPORT;
    r.Owner = me->PlayerID;
    r.Target = -1;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    const int32_t c = cart->ObjID, from = k.start->GebID, to = quarry->GebID;
    memcpy(r.Daten + 0, &c, 4);
    memcpy(r.Daten + 4, &from, 4);
    memcpy(r.Daten + 8, &to, 4);
    const int slot = cm_RequestCreateHE(&r);
    Step();
    ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
    const int32_t trip_id = cm_GetRequestResult(slot);
    for (int i = 0; i < 3; ++i) Advance(1);
    const Handlung* trip = he_FindById(trip_id);
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(he_GetI32(trip->Data, 28), k.kind);
    // The road, five minutes a step, with the figure's frames between.
    for (int i = 0; i < 80 && he_FindById(trip_id); ++i) {
      for (int f = 0; f < 40; ++f) frame();
      Advance(5);
    }
    ASSERT_EQ(he_FindById(trip_id), nullptr) << "the trip has not ended";
    EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(quarry), 2, GM_OK_ID, c, GM_OK_DEEP), cart) << "the cart is the quarry's";
    EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(quarry), 2, GM_OK_ID, load_id, GM_OK_DEEP), load) << "its load came along";
    EXPECT_EQ(cart->b19 & 0x40, 0) << "the cart is free again";
    for (int i = 0; i < 400 && fig->Queue; ++i) frame();
    EXPECT_EQ(fig->Queue, nullptr);
    if (!k.enters) continue;
    EXPECT_EQ(fig->Universe, &d3_Universes[u]) << "the cart is in the quarry's own scene";
    EXPECT_EQ(fig->BuildingId, quarry->GebID);
    if (k.quarry_loaded) {
      // The quarry's scene puts the place at (4, 0, -2.5) m and its
      // entrance at (0, 0, -4) m.
      const int prev = d3_CurUniverse;
      d3_SelectUniverse(u);
      float at[3];
      d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
      EXPECT_LT(std::hypot(at[0] - 400.0f, at[2] + 250.0f), 100.0f) << "it stands at " << at[0] << ", " << at[2];
      d3_Object* cam = d3_FindObject(nullptr, D3_MASK_CAMERA, nullptr, "Kamera");
      if (cam) d3_ActiveCamera = cam;
      for (int c3 = 0; c3 < 3; c3++) d3d_SceneAmbient[c3] = d3_Ambient[c3] / 2;
      d3_RenderFrame(0);
      for (int c3 = 0; c3 < 3; c3++) d3d_SceneAmbient[c3] = 0;
      Compare(Grab(), "lc_karren_steinbruch.png");
      d3_SelectUniverse(prev);
    }
  }
}

// A working smithy smokes: its worker is at the production, the production's
// command 66 starts the chimney's script at the marker "dummy_RAUCH_0", and
// its dark smoke rises above the roof; when nobody works there any more the
// same command stops the script and its smoke goes.
TEST_F(ConstructionFrame, AWorkingSmithySmokes) {
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  ASSERT_NE(smithy, nullptr);
  ASSERT_EQ(int32_t{smithy->Rauch}, -1);
  d3_Object* house = init_SceneObject(smithy->SceneObj);
  ASSERT_NE(house, nullptr);
  d3_Object* marker = d3_FindObjectNoCase(house, D3_MASK_ALL | D3_MASK_SUBTREE, nullptr, "dummy_RAUCH_0");
  ASSERT_NE(marker, nullptr);
  float chimney[3];
  d3_GetWorldPosition(marker, marker->Position, chimney);
  gm_Now.hour = 10;
  PlayerRecord* smith = lcfix::NewPlayer();
  ASSERT_NE(smith, nullptr);
  smith->Arbeitsplatz = gm_GebHandle(smithy);
  smith->UiState = HE_PRODUKTION;

  int slot = cm_RequestStartSmoke(smithy->GebID);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  ASSERT_NE(int32_t{smithy->Rauch}, -1) << err_LastMessage();
  const evt_t* script = evt_GetScript(smithy->Rauch);
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(script->Flags & EVT_RUNNING);
  // Its first step makes the plume on the chimney, in the town, even when
  // another place is shown by then.
  d3_SelectUniverse(1, 1);
  tb_Ticks += 20;
  evt_Update();
  d3_SelectUniverse(0, 1);
  auto* smoke = static_cast<ParticleSystem*>(d3_FirstParticles);
  ASSERT_NE(smoke, nullptr) << "the script made no smoke: " << err_LastMessage();
  EXPECT_EQ(smoke->Next, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(smoke->Transform.Position[k], chimney[k], 1.0f);
  // Set up within that step, before any frame draws it: the first fill
  // gives its puffs the script's life and height, not the defaults.
  EXPECT_EQ(smoke->Params.Lifetime, 320);
  EXPECT_FLOAT_EQ(smoke->Params.Size[2], 700.0f);

  // Frames for two lives of the puffs, then the roof and the plume.
  LocalRandomSeed(7);
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  float at[3] = {chimney[0], chimney[1] + 150, chimney[2]};
  int first_oldest = -1;
  for (int i = 0; i < 40; ++i) {
    tb_Ticks += 20;
    evt_Update();
    d3_RenderFrame(0);
    if (i == 0) {
      // The first frame filled the plume: its puffs are of every age of
      // their life.
      for (int k = 0; k < smoke->Count; k++)
        if (smoke->Particles[k].Flags & D3P_ALIVE)
          first_oldest = std::max(first_oldest, (int)(smoke->LastTick() - smoke->Particles[k].BirthTick));
    }
  }
  EXPECT_GE(first_oldest, 320 * 9 / 10) << "the first fill aged its puffs over part of their life only";
  const std::vector<uint32_t> px = Shot(at);
  EXPECT_GT(d3p_LastDrawn, 20) << "the smoke was drawn";
  Compare(px, "lc_rauch.png");

  // Work ends: the next update stops the script, and the smoke goes with it.
  smith->UiState = 0;
  slot = cm_RequestStartSmoke(smithy->GebID);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE);
  EXPECT_EQ(int32_t{smithy->Rauch}, -1);
  EXPECT_EQ(d3_FirstParticles, nullptr);
}

// A sabotage's blast at the smithy: where the town is on screen, smoke,
// flying chunks and the flash stand over the house, and the house fire is
// posted for every machine.
TEST_F(ConstructionFrame, ASabotageBlastsTheHouse) {
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  GebaeudeInst* smithy = gm_FindFirstGebaeude(1, GM_GK_PROT, 41);
  ASSERT_NE(smithy, nullptr);
  d3_Object* house = init_SceneObject(smithy->SceneObj);
  ASSERT_NE(house, nullptr);
  float at[3];
  d3_GetWorldPosition(house, house->Position, at);
  ASSERT_EQ(d3_FirstParticles, nullptr);
  // The sabotage as its blast finds it: the hand has done his work.
  Handlung* h = nullptr;
  for (int i = 1; i < HE_POOL && !h; ++i)
    if (!Handlungen[i].Typ) {
      h = &Handlungen[i];
      memset(h, 0, sizeof *h);
      h->Typ = 25;
      h->Id = 4321;
      h->Flags = HE_FLAG_LOCAL;
      h->OwnerId = me->PlayerID;
      h->OwnerSlot = me->Slot;
      h->Target = -1;
      h->State = 5;
      h->Next = gm_Now;
      h->PendingRequest = -1;
      for (int32_t& p : h->Participants) p = -1;
      he_SetI32(h->Data, 0, smithy->GebID);
      for (int off : {24, 28, 32}) he_SetI32(h->Data, off, -1);
      if (i > Handlungen_LAST) Handlungen_LAST = i;
      ++he_Count;
    }
  ASSERT_NE(h, nullptr);
  LocalRandomSeed(7);
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  he_RunSabotage(h);
  EXPECT_EQ(h->Data[22], 1) << "one blast";
  int systems = 0;
  for (auto* s = static_cast<ParticleSystem*>(d3_FirstParticles); s; s = s->Next) ++systems;
  EXPECT_EQ(systems, 3) << "smoke, chunks and the flash";
  // Two frames on, while the flash still burns before the wall.
  for (int i = 0; i < 2; ++i) {
    tb_Ticks += 20;
    d3_RenderFrame(0);
  }
  const float over[3] = {at[0], at[1] + 150, at[2]};
  const std::vector<uint32_t> px = Shot(over);
  EXPECT_GT(d3p_LastDrawn, 20) << "the blast was drawn";
  Compare(px, "sabotage_blast.png");
  // The house fire comes by command, on every machine.
  Step();
  int fires = 0;
  for (const Handlung& f : Handlungen) fires += f.Typ == 79 && he_GetI32(f.Data, 0) == smithy->GebID;
  EXPECT_EQ(fires, 1);
}

// The lane of lodgings on the north road on fire: a house fire in each of
// its four houses, and their first flames stand over the roofs.
TEST_F(ConstructionFrame, TheLaneOfLodgingsBurns) {
  ASSERT_EQ(ecmd_ImportObjects(), 1);
  enum { kLodging = 1, kHouseFire = 79, kStrength = 25 };
  std::vector<GebaeudeInst*> lane;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == kLodging) lane.push_back(&lpGebaeudeINST[i]);
  ASSERT_EQ(lane.size(), 4u) << "the lane's four lodgings";
  float mid[3] = {0, 0, 0};
  for (GebaeudeInst* g : lane) {
    d3_Object* house = init_SceneObject(g->SceneObj);
    ASSERT_NE(house, nullptr);
    float at[3];
    d3_GetWorldPosition(house, house->Position, at);
    for (int k = 0; k < 3; ++k) mid[k] += at[k] / 4;
    g->Zustand = 100;
  }
  ASSERT_EQ(d3_FirstParticles, nullptr);
  LocalRandomSeed(7);
  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  gm_Now.hour = 12;
  for (GebaeudeInst* g : lane) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = kHouseFire;
    r.Owner = me->PlayerID;
    r.Target = -1;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    for (int32_t& t : r.Teilnehmer) t = -1;
    const int32_t id = g->GebID, strength = kStrength;
    memcpy(r.Daten + 0, &id, 4);
    memcpy(r.Daten + 4, &strength, 4);
    const int slot = cm_RequestCreateHE(&r);
    Step();
    ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  }
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  int fires = 0;
  for (const Handlung& f : Handlungen) fires += f.Typ == kHouseFire;
  EXPECT_EQ(fires, 4) << "a house fire in each lodging";
  for (int i = 0; i < 40; ++i) {
    tb_Ticks += 20;
    evt_Update();
    d3_RenderFrame(0);
  }
  int systems = 0;
  for (auto* s = static_cast<ParticleSystem*>(d3_FirstParticles); s; s = s->Next) ++systems;
  EXPECT_GE(systems, 4) << "flames over every house: " << err_LastMessage();
  const float over[3] = {mid[0], mid[1] + 150, mid[2]};
  const std::vector<uint32_t> px = Shot(over);
  EXPECT_GT(d3p_LastDrawn, 20) << "the flames were drawn";
  Compare(px, "lc_brand_gasse.png");
}

}  // namespace

// A spring morning of the demo town's workers: ten live in the town's two
// houses, five each, and work in the workshop nearest to their house, both
// within walking reach. From 06:15 the working day sends one of them out
// every five minutes while the day is young; at 06:45 several are on their
// way through the streets at once. Work begins at 08:00 in spring: whoever
// has not walked by 07:00 is placed at work then, and the morning ends
// with every worker at work.
TEST_F(ConstructionFrame, OnASpringMorningTheWorkersWalkToWorkAndAllAreThereAtEight) {
  enum { kRoutine = 58, kPerHouse = 5 };
  auto by_name = [](const char* name) -> GebaeudeInst* {
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      const d3_Object* o = g->Prot && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
      if (o && strcmp(o->Name, name) == 0) return g;
    }
    return nullptr;
  };
  GebaeudeInst* smithy = by_name("gb_SCHMIEDE_1");   // the first of the name: the one in the town
  GebaeudeInst* bakery = gm_FindFirstGebaeude(1, GM_GK_PROT, 23);
  GebaeudeInst* west = by_name("gb_WOHNHAUS");
  GebaeudeInst* east = by_name("gb_HUETTE");
  ASSERT_NE(smithy, nullptr);
  ASSERT_NE(bakery, nullptr);
  ASSERT_NE(west, nullptr);
  ASSERT_NE(east, nullptr);
  // Spring of the first year, before the working day's first run.
  gm_Now = {0, 6, 10, 0};
  PlayerRecord* worker[2 * kPerHouse] = {};
  for (int i = 0; i < 2 * kPerHouse; ++i) {
    const uint16_t s = gm_CreatePlayer(0, -1, -1, 20 + i, nullptr, 0, 1, i & 1);
    ASSERT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = worker[i] = &gm_Players[s];
    GebaeudeInst* home = i < kPerHouse ? west : east;
    p->Wohnung = gm_GebHandle(home);
    p->Arbeitsplatz = gm_GebHandle(i < kPerHouse ? smithy : bakery);
    ASSERT_EQ(sim_SpawnFigureAtGebaeude(p, home, -1), 1) << err_LastMessage();
    const ch_t* f = ch_FromHandle(p->Figur);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(int32_t{f->BuildingId}, int32_t{home->GebID}) << "the figure starts at home";
  }
  // The working day as the session spawns it for the player.
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = kRoutine;
  r.Owner = me->PlayerID;
  r.Target = -1;
  r.Flags = HE_FLAG_PERSONAL;
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();

  d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
  auto frame = [] {
    tb_Ticks += 50;
    d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
    ch_FoldPivotOffsets();
    ch_Update();
    ch_ApplyPivotOffsets();
    evt_Update();
    Step();
  };
  auto sent = [&] {
    int n = 0;
    for (const PlayerRecord* p : worker) n += (p->Flags456 & HE_ROUTINE_AT_WORK) != 0;
    return n;
  };
  auto walking = [&] {
    int n = 0;
    for (const PlayerRecord* p : worker) {
      const ch_t* f = ch_FromHandle(p->Figur);
      n += f && f->BuildingId == -1 && f->Mesh && (f->Mesh->Flags & 1);
    }
    return n;
  };
  // The clock in steps of 12 game seconds, a frame each: five frames a
  // game minute.
  auto until = [&](int hour, int minute) {
    while (gm_Now.hour < hour || (gm_Now.hour == hour && gm_Now.minute < minute)) {
      gm_AddTime(&gm_Now, 0, 0, 12);
      he_RunDue();
      frame();
    }
  };
  until(6, 15);
  EXPECT_EQ(sent(), 0) << "nobody goes before 06:15";
  until(6, 45);
  // A run every five minutes from 06:15, one walker each; the clock's
  // steps of 12 seconds may put the seventh just past 06:45.
  EXPECT_GE(sent(), 6);
  EXPECT_LE(sent(), 7);
  const int on_the_way = walking();
  EXPECT_GE(on_the_way, 3) << "walkers in the street at 06:45";
  // From the south, a little above the street from the west house to the
  // smithy, where the first walkers go.
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  d3_SetObjectPosition3f(cam, -2400, 600, -6000);
  d3_SetObjectRotation3f(cam, -0.2f, 0, 0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = d3_Ambient[c] / 2;
  d3_RefreshFloorLight(0);
  d3_RenderFrame(0);
  for (int c = 0; c < 3; c++) d3d_SceneAmbient[c] = 0;
  const std::vector<uint32_t> px = Grab();
  Compare(px, "lc_arbeitsweg.png");

  until(7, 0);
  EXPECT_EQ(sent(), 9) << "the last walk goes before 07:00";
  until(7, 59);
  EXPECT_EQ(sent(), 9) << "from 07:00 nobody walks, and work has not begun";
  until(8, 1);
  EXPECT_EQ(sent(), 2 * kPerHouse);
  for (int i = 0; i < 2 * kPerHouse; ++i) {
    const ch_t* f = ch_FromHandle(worker[i]->Figur);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(int32_t{f->BuildingId}, int32_t{(i < kPerHouse ? smithy : bakery)->GebID}) << "worker " << i << " is not at work";
  }
}
