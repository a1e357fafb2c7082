// The demo town's world file and a whole game begun from it, through every
// real owner's section: loaded, saved and loaded again, each building linked
// to the scene object whose name gives its type, and the model the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ch.h"
#include "ch_session.h"
#include "cm.h"
#include "cut_round.h"
#include "d3.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "lc_fixture.h"
#include "lc_population.h"
#include "lc_session.h"
#include "lc_stadt.h"
#include "lc_world.h"
#include "ls.h"
#include "nt.h"
#include "auf.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "sv_control.h"
#include "ui_fio.h"

namespace {

const char* const kWorld = "gamedata/cities/Augsburg/Augsburg.cty";

class WorldFileTest : public LocationTest {
 protected:
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    cm_Reset();
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    gm_InitMarkets();
    rd_BKSizeCount = 0;
    gm_StadtHerr = -1;
    ls_ResetSections();
    ls_Session = {GM_NO_SLOT, 1, 0, {}, 0};
    // What the session opens before a game: the figures' shared action
    // queue, the action types and the empty cutscene queue.
    ASSERT_EQ(ch_Open(), 1);
    ASSERT_EQ(he_Init(), 0);
    ASSERT_EQ(cut_InitTypes(), 1);
    CopyDemo({"scenes", "objects", "textures", "scripts", "gamedata"});
    Mount();
  }
  void TearDown() override {
    // The figures go before the universes their meshes stand in.
    ch_KillAll();
    ch_Close();
    ls_ResetSections();
    cm_Reset();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    LocationTest::TearDown();
  }

  struct Links {
    int buildings = 0;      // buildings in use
    int linked = 0;         // with a scene object that links back and whose name gives the type
    int stray = 0;          // scene objects whose link is none of the game's records
    int tagged = 0;         // linked objects whose owner tag names their building (what picking reads)
  };
  // A link into one of the game's record tables: a building, or the person
  // or cart that a figure's mesh stands for (the figures' loader sets those).
  static bool is_record(const void* p) {
    for (int i = 0; i < GM_GEB_INST; ++i)
      if (p == &lpGebaeudeINST[i]) return lpGebaeudeINST[i].Prot != 0;
    for (const PlayerRecord& r : gm_Players)
      if (p == &r) return r.Slot != GM_NO_SLOT;
    for (int i = 0; i < GM_OBJ_INST; ++i)
      if (p == &lpObjekteINST[i]) return lpObjekteINST[i].ObjProt != 0;
    return false;
  }
  static Links CountLinks() {
    Links l;
    d3_SelectUniverse(0);
    for (int i = 0; i < GM_GEB_INST; ++i) {
      GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->Prot) continue;
      l.buildings++;
      d3_Object* o = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
      if (!o || o->GameRecord != g) continue;
      if (o->OwnerTag == LC_TAG_BUILDING + g->Prot) l.tagged++;
      // The type as the object's own name gives it, not as the table says.
      d3_Object probe;
      memcpy(&probe, o, sizeof probe);
      if (init_ParseObjectName(&probe) && init_TagBuildingType(probe.OwnerTag) == g->Prot) l.linked++;
    }
    struct Ctx {
      int stray = 0;
    } c;
    d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL,
                   [](d3_Object* o, void* a) -> signed char {
                     if (o->GameRecord && !is_record(o->GameRecord)) static_cast<Ctx*>(a)->stray++;
                     return 1;
                   },
                   &c);
    l.stray = c.stray;
    return l;
  }
};

// The demo town: twenty-eight buildings stand in the scene (the guard house,
// the robbers' nest, the thieves' hideout, the three outside sites, the
// bank, three smithies, the large house for sale, the smiths' Zunft house,
// two wells and the four lodgings of the north lane among them), the two
// the town keeps without a scene object (its treasury and its fields)
// stand nowhere.
enum { DEMO_BUILDINGS = 30, DEMO_IN_SCENE = 28 };

TEST_F(WorldFileTest, TheDemoWorldFileLinksEveryBuildingAndRoundTrips) {
  ASSERT_EQ(ls_LoadGame(kWorld, 2), 1) << err_LastMessage();
  Links first = CountLinks();
  EXPECT_EQ(first.buildings, DEMO_BUILDINGS);
  EXPECT_EQ(first.linked, DEMO_IN_SCENE) << "every building of the scene has its object back";
  EXPECT_EQ(first.stray, 0) << "no scene object keeps a word of the file as its link";
  EXPECT_EQ(first.tagged, DEMO_IN_SCENE) << "a pointer over a building finds what it stands for";
  const uint64_t loaded = gm_HashModel();

  ASSERT_EQ(ls_SaveGame("gamedata/cities/Augsburg/Again.cty", "city", LS_FLAG_WORLD), 1) << err_LastMessage();
  // The save leaves the links as they were.
  Links kept = CountLinks();
  EXPECT_EQ(kept.linked, DEMO_IN_SCENE);
  EXPECT_EQ(kept.stray, 0);
  EXPECT_EQ(gm_HashModel(), loaded);

  ASSERT_EQ(ls_LoadGame("gamedata/cities/Augsburg/Again.cty", 2), 1) << err_LastMessage();
  Links again = CountLinks();
  EXPECT_EQ(again.buildings, DEMO_BUILDINGS);
  EXPECT_EQ(again.linked, DEMO_IN_SCENE);
  EXPECT_EQ(again.stray, 0);
  EXPECT_EQ(again.tagged, DEMO_IN_SCENE);
  EXPECT_EQ(gm_HashModel(), loaded) << "load, save, load gives the same model";
}

TEST_F(WorldFileTest, AWholeGameBegunFromTheWorldRoundTripsThroughEveryOwner) {
  // The quick start's world: the city's world file, the player's person made
  // by command, then the town's population.
  ASSERT_EQ(ls_LoadGame(kWorld, 2), 1) << err_LastMessage();
  cm_BeginBatch();
  int ps = cm_RequestCreatePlayerChr(-1, -1, 16, 24, 1342 + 3, 0, 0, "Jakob", "Fugger");
  cm_EndBatch();
  ASSERT_GE(ps, 0);
  ASSERT_EQ(init_WaitBatch(), 1) << err_LastMessage();
  PlayerRecord* player = gm_GetPlayerById(cm_GetRequestResult(ps));
  ASSERT_NE(player, nullptr);
  ls_Session.local_slot = player->Slot;
  ASSERT_EQ(init_NeuesSpiel(), 1) << err_LastMessage();
  ASSERT_EQ(init_GebaeudeNamen(), 1) << err_LastMessage();
  ASSERT_EQ(init_SetMarktBestand(), 1) << err_LastMessage();
  int persons = 0;
  for (const PlayerRecord& p : gm_Players) persons += p.Slot != GM_NO_SLOT;
  ASSERT_GT(persons, 20) << "the town is populated";
  int buildings = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) buildings += lpGebaeudeINST[i].Prot != 0;

  // Every section by its real owner; the player holds a mission that has
  // begun to count, so the missions section carries more than its defaults.
  auf_InitAuftraege();
  ASSERT_EQ(auf_SetModus(1), 1);
  const int entry = auf_AssignAuftrag(player, 11);
  ASSERT_GE(entry, 0);
  auf_CountAuftragEvent(player, 11);
  const char* path = "Gamedata\\Saves\\Quicksave.SAV";
  ASSERT_EQ(ls_SaveGame(path, "Quicksave", LS_FLAG_FULL), 1) << err_LastMessage();
  ASSERT_EQ(ls_LoadGame(path, 1), 1) << err_LastMessage();
  Links first = CountLinks();
  EXPECT_EQ(first.buildings, buildings);
  EXPECT_EQ(first.linked, DEMO_IN_SCENE);
  EXPECT_EQ(first.stray, 0);
  const uint64_t loaded = gm_HashModel();
  const int32_t next_action = he_NextId;

  ASSERT_EQ(ls_SaveGame(path, "Quicksave", LS_FLAG_FULL), 1) << err_LastMessage();
  ASSERT_EQ(ls_LoadGame(path, 1), 1) << err_LastMessage();
  Links again = CountLinks();
  EXPECT_EQ(again.linked, DEMO_IN_SCENE);
  EXPECT_EQ(again.stray, 0);
  EXPECT_EQ(gm_HashModel(), loaded) << "load, save, load gives the same model";
  EXPECT_EQ(he_NextId, next_action);
  PlayerRecord* back = gm_GetPlayerBySlot(ls_Session.local_slot);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->FirstName, "Jakob");
  EXPECT_EQ(auf_GetModus(), 1);
  EXPECT_EQ(auf_FindActiveAuftrag(back->PlayerID), entry);
  EXPECT_EQ(auf_Aktive[entry].events, 1);
  auf_InitAuftraege();
  auf_SetModus(255);
}

}  // namespace
