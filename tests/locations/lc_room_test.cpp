// Room set-up without a device: the floor's season textures, its level of
// detail, which interior a set-up acts on, the objects a room shows for the
// building's contents, and the town camera's return.
#include <string>
#include <vector>

#include "d3fl.h"
#include "evt.h"
#include "lc.h"
#include "lc_fixture.h"
#include "lc_room.h"
#include "ch_room.h"

namespace {

enum { HOUSE = 4, SCHREIBSTUBE = 21, AMBOSS = 60, ESSE = 61 };

// A demo cottage with the writing room its owner adds, whose scene the
// tests load.
GebaeudeInst* WithWritingRoom(GebaeudeInst* g) {
  if (g) gm_CreateObjekt(g->GebID, SCHREIBSTUBE, 1);
  return g;
}

class Room : public LocationTest {
 protected:
  std::vector<uint8_t> heights, tex;
  void SetUp() override {
    LocationTest::SetUp();
    init_Opt = init_Options{};
    gm_Now = {1, 10, 0, 0};
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
  }
  void TearDown() override {
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    init_CurRaumObjekt = nullptr;
    LocationTest::TearDown();
  }
  d3_Floor* Floor(int n, std::initializer_list<const char*> textures) {
    heights.assign((size_t)n * n, 64);
    tex.assign((size_t)n * n, 0);
    for (int i = 0; i < n * n; ++i) tex[i] = (uint8_t)(i % textures.size());
    d3_FloorDesc d = {};
    snprintf(d.Name, sizeof d.Name, "boden");
    d.HeightData = heights.data();
    d.TextureData = tex.data();
    d.MapSize = n;
    d.Spacing = 1.0f;
    d.HeightScale = 0.1f;
    int slot = 0;
    for (const char* t : textures) snprintf(d.TextureNames[slot++], 64, "%s", t);
    d3_Floor* f = d3fl_Load(&d);
    d3_CurFloor = f;
    return f;
  }
  d3_Object* Mesh(const char* name, d3_Object* parent = nullptr) {
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    if (parent) {
      d3_AttachObject(parent, o);
    } else {
      d3_LinkObject(o);
    }
    init_ParseObjectName(o);
    return o;
  }
  static bool Shown(const d3_Object* o) { return o->Kind != D3_KIND_HIDDEN; }
};

TEST_F(Room, SeasonsSwitchTheFloorTexturesAndSummerStripsThem) {
  CopyDemo({"textures"});
  Mount();
  d3_Floor* f = Floor(16, {"DIELEN", "STEINBODEN"});
  ASSERT_NE(f, nullptr);
  ASSERT_STREQ(f->TextureNames[0], "DIELEN");
  struct Step {
    int season;
    const char* slot0;
    const char* slot1;
  } steps[] = {
      {3, "DIELEN_SNOW", "STEINBODEN"},    // no snow boards of stone: its base again
      {3, "DIELEN_SNOW", "STEINBODEN"},    // already in winter: left as it is
      {2, "DIELEN_HERBST", "STEINBODEN"},  // from winter straight to autumn
      {1, "DIELEN", "STEINBODEN"},         // summer strips every suffix
      {0, "DIELEN", "STEINBODEN"},         // no spring textures in the demo
      {1, "DIELEN", "STEINBODEN"},
  };
  for (const Step& s : steps) {
    init_SetFloorSeason(f, s.season);
    EXPECT_STREQ(f->TextureNames[0], s.slot0) << "season " << s.season;
    EXPECT_STREQ(f->TextureNames[1], s.slot1) << "season " << s.season;
    EXPECT_NE(f->Textures[0], nullptr) << "season " << s.season;
  }
  // The current season comes from the game time: round 3 is winter.
  gm_Now.round = 7;
  init_SetJahreszeit();
  EXPECT_STREQ(f->TextureNames[0], "DIELEN_SNOW");
}

TEST_F(Room, FloorDetailFollowsTheOptionInTownAndIndoors) {
  Mount();
  d3_Floor* f = Floor(32, {"WIESE"});
  ASSERT_NE(f, nullptr);
  struct Case {
    int universe, lod, mode;
  } cases[] = {{0, 0, 4}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 1, 2}, {1, 2, 1}};
  for (const Case& c : cases) {
    d3_CurUniverse = c.universe;
    init_Opt.floor_lod = c.lod;
    init_SetSceneDetail(f, 0);
    EXPECT_EQ(init_FloorDetail(f), c.mode) << c.universe << " " << c.lod;
    EXPECT_EQ(f->Mode & 15, c.mode / 2) << "display mode";
  }
  d3_CurUniverse = 0;
  init_Opt.floor_lod = 7;
  init_SetSceneDetail(f, 0);
  EXPECT_EQ(init_FloorDetail(f), 1) << "an unknown option changes nothing";
  d3_Floor* small = Floor(64, {"WIESE"});
  init_Opt.floor_lod = 0;
  init_SetSceneDetail(small, 0);
  EXPECT_EQ(init_FloorDetail(small), 1) << "a town floor of size 64 is always coarse";
  EXPECT_EQ(init_Scene.town_floor_detail, 1);
  d3fl_FreeFloor(f);
}

TEST_F(Room, ARoomShowsWhatTheBuildingHoldsAndTheHigherUpgrade) {
  Mount();
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ObjektInst* amboss = gm_CreateObjekt(room->ObjID, AMBOSS, 1);
  ASSERT_NE(amboss, nullptr);

  // The room's universe, filled by hand.
  ASSERT_EQ(d3_SelectUniverse(1), 1);
  snprintf(d3_CurUniversePtr->SceneName, 16, "SCHREIBSTUBE");
  init_UniverseTab[LC_ROOM_BASE + (int)SCHREIBSTUBE] = 1;
  d3_Object* o_amboss = Mesh("ob_AMBOSS");
  d3_Object* o_esse = Mesh("ob_ESSE");
  d3_Object* no_amboss = Mesh("no_ob_AMBOSS");
  d3_Object* details = Mesh("ordner_DETAILS");
  // Points stand under a root object.
  d3_Object* boden = Mesh("boden");
  d3_Object* gate = SpawnObject(D3_KIND_POINT, "gate_ob_SCHREIBSTUBE");
  d3_AttachObject(boden, gate);
  d3_Object* point = SpawnObject(D3_KIND_POINT, "licht_punkt");
  d3_AttachObject(boden, point);
  point->PickMask = 1;

  // Not the current universe: nothing happens.
  d3_SelectUniverse(0);
  EXPECT_EQ(init_SetupRaumDetails(g, SCHREIBSTUBE), 0);
  d3_SelectUniverse(1);
  EXPECT_EQ(o_amboss->GameRecord, nullptr);
  // Another building is being visited: nothing happens either.
  GebaeudeInst* other = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  lc_CurGebaeude = other;
  EXPECT_EQ(init_SetupRaumDetails(g, SCHREIBSTUBE), 0);
  lc_CurGebaeude = g;

  init_Opt.details = 0;
  EXPECT_EQ(init_SetupRaumDetails(g, SCHREIBSTUBE), 1);
  EXPECT_EQ(init_CurRaumObjekt, room);
  EXPECT_EQ(ch_ShownBuilding, int32_t{g->GebID});
  EXPECT_EQ(evt_CurLocation, int32_t{g->GebID});
  EXPECT_FLOAT_EQ(d3_FogFactor, 1.0f);
  EXPECT_EQ(init_Scene.outdoor, 0);
  EXPECT_EQ(init_Scene.tuning[0], 2048);
  EXPECT_EQ(init_Scene.season_set, 1);
  EXPECT_FLOAT_EQ(init_LightModel[0], 1.5f) << "a room is lit with preset A";
  EXPECT_FALSE(Shown(details)) << "details are off";
  EXPECT_TRUE(Shown(o_amboss));
  EXPECT_EQ(o_amboss->GameRecord, amboss) << "linked both ways";
  EXPECT_EQ(init_SceneObject(init_GetObjektSceneHandle(amboss)), o_amboss);
  EXPECT_EQ(o_esse->GameRecord, nullptr) << "the room holds no forge";
  EXPECT_FALSE(Shown(no_amboss)) << "shown only while the room lacks an anvil";
  EXPECT_NE(gate->PickMask, 0u) << "gates are clickable";
  EXPECT_EQ(point->PickMask, 0u) << "other points are not";

  // A higher object of the same kind replaces the lower one.
  ObjektInst* esse = gm_CreateObjekt(room->ObjID, ESSE, 1);
  ASSERT_NE(esse, nullptr);
  init_Opt.details = 1;
  EXPECT_EQ(init_SetupRaumDetails(g, SCHREIBSTUBE), 1);
  EXPECT_TRUE(Shown(details));
  EXPECT_TRUE(Shown(o_esse));
  EXPECT_EQ(o_esse->GameRecord, esse);
  EXPECT_FALSE(Shown(o_amboss)) << "the anvil gives way to the forge";
  EXPECT_EQ(o_amboss->GameRecord, nullptr);

  init_VerlasseRaum();
  EXPECT_EQ(ch_ShownBuilding, -1);
  EXPECT_EQ(init_Scene.tuning[0], 1024);
  EXPECT_EQ(init_Scene.tuning[1], 64);
  EXPECT_EQ(init_CurRaumObjekt, nullptr);
  d3_SelectUniverse(0);
}

TEST_F(Room, TheTownCameraRestoresTheOutdoorView) {
  CopyDemo({"scenes", "objects", "textures", "scripts"});
  Mount();
  ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
  init_Opt.fog_plane = 40;
  init_Scene.outdoor = 0;
  init_Scene.zoom = 2;
  evt_CurLocation = 55;
  gm_Now.round = 2;
  d3_SelectUniverse(1);
  EXPECT_EQ(init_UpdateStadtCamera(), 0) << "only while the town is current";
  EXPECT_EQ(init_Scene.outdoor, 0);
  d3_SelectUniverse(0);
  EXPECT_EQ(init_UpdateStadtCamera(), 1);
  EXPECT_EQ(init_Scene.outdoor, 1);
  EXPECT_FLOAT_EQ(init_Scene.zoom, 0.35f);
  EXPECT_EQ(evt_CurLocation, 0);
  EXPECT_FLOAT_EQ(d3_FogFactor, 0.6f);
  EXPECT_EQ(init_Scene.season_set, 2) << "autumn";
  EXPECT_FLOAT_EQ(init_LightModel[0], 1.2f) << "preset B";
}

}  // namespace

namespace {

// The residence room being shown shows the decorations of its occupant's
// talents: talent i at value t stands for the prototype round(t / 42 - 0.5)
// + 6 i + 383 (0 none); every other decoration of the room is hidden.
TEST_F(Room, TheShownResidenceRoomShowsTheDecorationsOfTheTalents) {
  GebaeudeInst* home = gm_CreateGebaeude(5, GM_NO_SLOT);
  ASSERT_NE(home, nullptr);
  ObjektInst* room = gm_GetGebaeudeHauptraum(home);
  ASSERT_NE(room, nullptr);
  uint16_t s = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord& p = gm_Players[s];
  const uint8_t talents[5] = {50, 100, 0, 0, 0};  // 384 (DEKO_0_2) and 391 (DEKO_1_3)
  memcpy(p.Talente, talents, sizeof talents);
  ASSERT_EQ(d3_SelectUniverse(1), 1);
  d3_Object* d01 = Mesh("ob_DEKO_0_1");
  d3_Object* d02 = Mesh("ob_DEKO_0_2");
  d3_Object* d13 = Mesh("ob_DEKO_1_3");
  d3_Object* d14 = Mesh("ob_DEKO_1_4");
  d3_Object* amboss = Mesh("ob_AMBOSS");  // no decoration
  d3_ShowObject(d13, 0);
  d3_ShowObject(amboss, 0);
  // Another room is shown: nothing changes.
  lc_CurGebaeude = home;
  ObjektInst other{};
  other.ObjID = room->ObjID + 1000;
  lc_CurRaum = &other;
  gm_ShowTalentObjekte(home, room, s);
  EXPECT_TRUE(Shown(d01));
  EXPECT_FALSE(Shown(d13));
  lc_CurRaum = room;
  gm_ShowTalentObjekte(home, room, s);
  EXPECT_FALSE(Shown(d01));
  EXPECT_TRUE(Shown(d02));
  EXPECT_TRUE(Shown(d13));
  EXPECT_FALSE(Shown(d14));
  EXPECT_FALSE(Shown(amboss)) << "only decorations change";
  // Better at the second talent: the next decoration of its row.
  p.Talente[1] = 130;  // round(3.10 - 0.5) = 3: 392, DEKO_1_4
  gm_ShowTalentObjekte(home, room, s);
  EXPECT_FALSE(Shown(d13));
  EXPECT_TRUE(Shown(d14));
  EXPECT_TRUE(Shown(d02));
  lc_CurRaum = nullptr;
  lc_CurGebaeude = nullptr;
}

}  // namespace

namespace {

// A removed building's scene object leaves the town: it is no longer in the
// scene and its handle is gone; a building without one changes nothing.
TEST_F(Room, ARemovedBuildingLeavesTheTownScene) {
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(d3_SelectUniverse(0), 1);
  d3_Object* o = Mesh("gb_HUETTE");
  init_NameSceneObject(o, g, 2);
  ASSERT_NE(+g->SceneObj, 0u);
  ASSERT_EQ(init_SceneObject(g->SceneObj), o);
  const uint32_t handle = g->SceneObj;
  d3_SelectUniverse(1);  // the removal works in the town whatever is shown
  EXPECT_EQ(init_RemoveGebaeudeScene(g), 1);
  EXPECT_EQ(d3_CurUniverse, 1);
  EXPECT_EQ(+g->SceneObj, 0u);
  EXPECT_EQ(init_SceneObject(handle), nullptr);
  d3_SelectUniverse(0);
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "gb_HUETTE"), nullptr);
  EXPECT_EQ(init_RemoveGebaeudeScene(g), 0) << "nothing left to remove";
  EXPECT_EQ(+g->Rauch, -1);
}

}  // namespace
