// The universe table: names of scene objects traced to their prototypes,
// interiors reserved and loaded on demand into free universes and released
// again, the light fix-up and the lighting presets.
#include <string>

#include "d3_scene.h"
#include "lc.h"
#include "lc_fixture.h"

namespace {

// 36 is the demo town's "Rathaus", the first of the town hall's three levels; 4 the
// cottage, to which its owner adds the writing room 21.
enum { SCHREIBSTUBE = 21, HOUSE = 4, TOWN_HALL = 36, WALDSTUECK = 30 };

// A demo cottage with the writing room its owner adds, whose scene the
// tests load.
GebaeudeInst* WithWritingRoom(GebaeudeInst* g) {
  if (g) gm_CreateObjekt(g->GebID, SCHREIBSTUBE, 1);
  return g;
}

class Universes : public LocationTest {
 protected:
  d3_Object* Named(const char* name, int kind = D3_KIND_MESH) {
    d3_Object* o = SpawnObject(kind, name);
    d3_LinkObject(o);
    return o;
  }
};

TEST_F(Universes, SceneObjectNamesGiveTheOwnerTagOfTheirPrototype) {
  struct Case {
    const char* name;
    int matched;
    uint32_t tag;
  } cases[] = {
      {"ob_SCHREIBSTUBE", 1, 0x01000000u + SCHREIBSTUBE},
      {"ob_schreibstube_C", 1, 0x01000000u + SCHREIBSTUBE},
      {"xob_SCHREIBSTUBE", 1, 0x01000000u + SCHREIBSTUBE},        // a marked room object
      {"xyob_SCHREIBSTUBE", 0, 0},
      {"gb_Rathaus", 1, 0x02000000u + TOWN_HALL},
      {"gb_Rathaus_B", 1, 0x02000000u + TOWN_HALL},        // a variant of the object group
      {"gb_Rathaus_BB", 0, 0},
      {"gb_Rathaus_I", 0, 0},
      {"gb_Schmiede_1", 1, 0x02000000u + 41},              // "_1" is no variant
      {"gb_Schmiede_1_H", 1, 0x02000000u + 41},
      {"xgb_Rathaus", 0, 0},                               // marks are for rooms only
      {"gb_Kontorhaus_1", 1, 0x02000000u + 26},            // a prototype beats the trading-post rule
      {"gb_HANDELSKONTOR_NUERNBERG", 1, 0x02000047u},
      {"gb_", 0, 0},
      {"ob_", 0, 0},
      {"Rathaus", 0, 0},
      {"sp_12", 0, 0},
  };
  for (const Case& c : cases) {
    d3_Object* o = Named(c.name);
    o->OwnerTag = 0;
    EXPECT_EQ(init_ParseObjectName(o), c.matched) << c.name;
    EXPECT_EQ(o->OwnerTag, c.tag) << c.name;
  }
  EXPECT_EQ(init_TagRoomType(0x01000000u + SCHREIBSTUBE), SCHREIBSTUBE);
  EXPECT_EQ(init_TagRoomType(0x02000000u + SCHREIBSTUBE), -1);
  EXPECT_EQ(init_TagRoomType(0x01000000u + 5000), -1) << "outside the prototype table";
  EXPECT_EQ(init_TagBuildingType(0x02000047u), 71);
}

TEST_F(Universes, NamingAnObjectLinksItWithItsRecord) {
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  d3_Object* o = Named("irgendwas", D3_KIND_HIDDEN);
  o->Kind = D3_KIND_HIDDEN;
  EXPECT_EQ(init_NameSceneObject(o, g, 2), 1);
  EXPECT_STREQ(o->Name, "gb_Huette");
  EXPECT_EQ(o->OwnerTag, 0x02000000u + HOUSE);
  EXPECT_EQ(o->GameRecord, g);
  EXPECT_EQ(o->Group, 3);
  EXPECT_EQ(init_SceneObject(g->SceneObj), o) << "the building's 3D object";
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  d3_Object* r = Named("x");
  EXPECT_EQ(init_NameSceneObject(r, room, 1), 1);
  EXPECT_STREQ(r->Name, "ob_SCHREIBSTUBE");
  EXPECT_EQ(r->Group, 4);
  EXPECT_EQ(init_NameSceneObject(r, room, 3), 0) << "an unknown kind";
}

TEST_F(Universes, ResetAndFreeLeaveTheGapAndTheScenelessKindsAlone) {
  memset(init_UniverseTab, 77, sizeof init_UniverseTab);
  init_ResetUniverses();
  for (int i = 0; i < LC_UNIVERSE_TAB; ++i) EXPECT_EQ(init_UniverseTab[i], i >= 72 && i < 96 ? 77 : -1) << i;
  init_UniverseTab[5] = LC_NO_INTERIOR;
  init_UniverseTab[96 + 300] = LC_NO_INTERIOR;
  init_UniverseTab[7] = 0;
  init_UniverseTab[96 + 22] = 3;
  snprintf(d3_Universes[3].SceneName, 8, "SAAL");
  init_FreeUniverses();
  EXPECT_EQ(init_UniverseTab[5], LC_NO_INTERIOR);
  EXPECT_EQ(init_UniverseTab[96 + 300], LC_NO_INTERIOR);
  EXPECT_EQ(init_UniverseTab[7], 0);
  EXPECT_EQ(init_UniverseTab[96 + 22], -1);
  EXPECT_EQ(d3_Universes[3].SceneName[0], 0);
  EXPECT_EQ(d3_Universes[3].SceneName[1], 0) << "the universe is free again";
  EXPECT_EQ(init_UniverseTab[80], 77);
  EXPECT_EQ(d3_CurUniverse, 0);
}

TEST_F(Universes, AnInteriorIsReservedLoadedOnDemandAndReleased) {
  CopyDemo({"scenes", "objects", "textures", "scripts"});
  Mount();
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
  EXPECT_FALSE(init_LoadStadtScene("Nirgendwo"));

  // Not the room shown: a universe is only reserved, under the room's name.
  lc_CurRaum = nullptr;
  int u = init_GetObjektUniverse(room);
  ASSERT_EQ(u, 1) << "universe 0 holds the town";
  EXPECT_STREQ(d3_Universes[1].SceneName, "SCHREIBSTUBE");
  EXPECT_EQ(d3_Universes[1].Reserved, 1);
  EXPECT_EQ(d3_Universes[1].InUse, 0);
  EXPECT_EQ(init_GetObjektUniverse(room), 1) << "asked again, the same";
  EXPECT_EQ(d3_CurUniverse, 0);

  // Entering it loads the scene into the reserved universe.
  init_LoadObjektScene(SCHREIBSTUBE);
  EXPECT_EQ(init_UniverseTab[96 + SCHREIBSTUBE], 1);
  EXPECT_EQ(d3_Universes[1].Reserved, 0);
  EXPECT_EQ(d3_Universes[1].InUse, 1);
  EXPECT_EQ(d3_CurUniverse, 0) << "the town stays current";
  d3_SelectUniverse(1);
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "dummy_EINGANG"), nullptr);
  d3_Object* candle = d3_FindObject(nullptr, D3_MASK_FLICKER, nullptr, "rKerze");
  ASSERT_NE(candle, nullptr);
  ASSERT_NE(candle->LightInfo, nullptr);
  EXPECT_NE(candle->LightInfo->Keys[0].Spare, 0.0f) << "the torch fix-up ran";
  d3_SelectUniverse(0);
  // The town's own torch got the fix-up too.
  d3_Object* torch = d3_FindObject(nullptr, D3_MASK_FLICKER, nullptr, "rFackel");
  ASSERT_NE(torch, nullptr);
  EXPECT_NE(torch->LightInfo->Keys[0].Spare, 0.0f);

  // The forestry's location is loaded at once into the next free universe.
  GebaeudeInst* forst = gm_CreateGebaeude(WALDSTUECK, GM_NO_SLOT);
  ASSERT_NE(forst, nullptr);
  err_Message("");
  EXPECT_EQ(init_GetGebaeudeUniverse(forst), 2) << err_LastMessage();
  EXPECT_EQ(init_UniverseTab[WALDSTUECK], 2);
  EXPECT_EQ(d3_Universes[2].Reserved, 0) << "loaded, not set aside";
  EXPECT_NE(d3_Universes[2].SceneName[0], 0);

  // Releasing empties the table and the universes.
  init_FreeUniverses();
  EXPECT_EQ(init_UniverseTab[96 + SCHREIBSTUBE], -1);
  EXPECT_EQ(d3_Universes[1].InUse, 0);
  EXPECT_EQ(d3_Universes[1].SceneName[0], 0);
  EXPECT_EQ(init_UniverseTab[WALDSTUECK], -1);
  lc_CurRaum = nullptr;
}

// A town read from a saved game or a world file is a scene without a name:
// its universe still is no free one for an interior, else the figures sent
// into the room would stand in the street.
TEST_F(Universes, AnInteriorNeverTakesTheTownsUniverse) {
  CopyDemo({"scenes", "objects", "textures", "scripts"});
  Mount();
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(init_LoadStadtScene("Augsburg"));
  memset(d3_Universes[0].SceneName, 0, sizeof d3_Universes[0].SceneName);
  lc_CurRaum = nullptr;
  EXPECT_EQ(init_GetObjektUniverse(room), 1);
  EXPECT_EQ(d3_Universes[0].Reserved, 0);
  lc_CurRaum = room;
  init_LoadObjektScene(SCHREIBSTUBE);
  EXPECT_EQ(init_UniverseTab[96 + SCHREIBSTUBE], 1);
  d3_SelectUniverse(0);
  EXPECT_NE(d3_FindObject(nullptr, D3_MASK_FLICKER, nullptr, "rFackel"), nullptr) << "the town is still there";
  init_FreeUniverses();
  lc_CurRaum = nullptr;
}

TEST_F(Universes, WithEveryUniverseUsedAnInteriorGetsNone) {
  Mount();
  GebaeudeInst* g = WithWritingRoom(gm_CreateGebaeude(HOUSE, GM_NO_SLOT));
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, SCHREIBSTUBE, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  for (d3_Universe& u : d3_Universes) snprintf(u.SceneName, sizeof u.SceneName, "voll");
  EXPECT_EQ(init_GetObjektUniverse(room), -1);
  EXPECT_EQ(init_UniverseTab[96 + SCHREIBSTUBE], -1);
  err_Message("");
  init_LoadObjektScene(SCHREIBSTUBE);
  EXPECT_STREQ(err_LastMessage(), "init_LoadObjektScene:Could not find a free universe...");
  init_LoadGebaeudeScene(HOUSE);
  EXPECT_STREQ(err_LastMessage(), "init_LoadGebaeudeScene:Could not find a free universe...");
  EXPECT_EQ(init_UniverseTab[HOUSE], -1);
  // Types outside the table are refused before they index it.
  init_LoadObjektScene(GM_OBJ_PROTS);
  EXPECT_NE(strstr(err_LastMessage(), "outside the table"), nullptr);
  EXPECT_EQ(init_RoomEntry(-1), -1);
  EXPECT_EQ(init_BuildingEntry(GM_GEB_PROTS), -1);
  for (d3_Universe& u : d3_Universes) memset(u.SceneName, 0, sizeof u.SceneName);
}

TEST_F(Universes, TorchLightsAreDimmedOnce) {
  d3_Object* torch = Named("rFackel", D3_KIND_FLICKER);
  ASSERT_NE(torch->LightInfo, nullptr);
  for (d3_LightKey& k : torch->LightInfo->Keys) {
    k.Range = 10;
    k.Range2 = 30;
    k.Spare = 0;
    k.Intensity = 200;
  }
  torch->LightInfo->Keys[6].Spare = 4;   // one phase already set
  torch->LightParams[1] = 100;
  torch->LightParams[2] = 50;
  init_AdjustSceneLights(torch);
  init_AdjustSceneLights(torch);
  EXPECT_FLOAT_EQ(torch->LightInfo->Keys[0].Spare, 2.0f);
  EXPECT_FLOAT_EQ(torch->LightInfo->Keys[0].Range2, 24.0f);
  EXPECT_FLOAT_EQ(torch->LightInfo->Keys[0].Intensity, 100.0f);
  EXPECT_FLOAT_EQ(torch->LightInfo->Keys[6].Range2, 30.0f) << "a set phase is left alone";
  EXPECT_FLOAT_EQ(torch->LightInfo->Keys[6].Intensity, 200.0f);
  EXPECT_FLOAT_EQ(torch->LightParams[1], 50.0f);
  EXPECT_FLOAT_EQ(torch->LightParams[2], 40.0f);
  d3_Object* lamp = Named("pLicht", D3_KIND_LIGHT);
  lamp->LightInfo->Keys[0].Spare = 0;
  lamp->LightInfo->Keys[0].Range2 = 30;
  init_AdjustSceneLights(lamp);
  EXPECT_FLOAT_EQ(lamp->LightInfo->Keys[0].Range2, 30.0f) << "only the flickering kind";
}

TEST_F(Universes, LightingPresetsWriteTheLightModel) {
  init_LightPresetA();
  const float a[11] = {1.5f, 1.2f, 1.6f, 0.0f, 0.001f, 0.504f, 0.001f, 0.001f, 0.906f, 0.000012f, 0.05505f};
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(init_LightModel[i], a[i]) << i;
  init_LightPresetB();
  const float b[11] = {1.2f, 1.3f, 1.3f, 0.0f, 0.001f, 0.193f, 0.001f, 0.001f, 0.906f, 0.000011f, 0.008f};
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(init_LightModel[i], b[i]) << i;
}

}  // namespace
