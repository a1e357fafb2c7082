// A construction on the demo town, headless: the request is paid and the
// building made by command, the scaffold stands on the free site, a
// builder clears its tree, the stages grow with the working minutes, and
// the finished house is shown and handed over; given up in the working
// time, both the scaffold and the building go.
#include <cmath>
#include <cstring>
#include <string>

#include "cm.h"
#include "d3.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "he_bau.h"
#include "he_pool.h"
#include "lc_fixture.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "lc_world.h"
#include "amt.h"
#include "amt_session.h"
#include "nt.h"
#include "tb.h"

namespace {

enum { P_HUETTE = 4 };

class Construction : public DemoTownTest {
 protected:
  void SetUp() override {
    DemoTownTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, 20000, false), 0);
  }
  static void Step() { lcfix::Step(); }
  static void Advance(int minutes) { lcfix::Advance(minutes); }
  // The free small-residence site with the tree.
  static d3_Object* FreeSite() {
    char kind[LC_BK_NAME];
    if (!lc_GetBKName(P_HUETTE, kind)) return nullptr;
    static lc_SiteList list;
    const int n = lc_CollectBauplaetze(kind, &list);
    for (int i = 0; i < n; ++i) {
      d3_Object* s = list.Sites[i];
      if (!s) continue;
      d3_Object* veg[LC_MAX_VEGETATION];
      if (lc_CollectVegetation(s, veg, LC_MAX_VEGETATION) > 0) return s;
    }
    return nullptr;
  }
  // The request as a sender might fill it: payer and price are his claim.
  Handlung* Post(d3_Object* site, const char* group = "gb_HUETTE", int prot = P_HUETTE, int32_t payer = -2,
                 int32_t price = 1200) {
    if (payer == -2) payer = me->PlayerID;
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_GEBAEUDE_BAUEN;
    r.Owner = me->PlayerID;
    r.Target = me->PlayerID;
    r.Flags = HE_FLAG_LOCAL;
    r.Start = gm_Now;
    memcpy(r.Daten + 0, &payer, 4);
    memcpy(r.Daten + 4, &prot, 4);
    memcpy(r.Daten + 8, &price, 4);
    if (!lc_SetBauRequestSite(&r, site, "gb_HUETTE")) return nullptr;
    memset(r.Daten + 68, 0, 64);
    memcpy(r.Daten + 68, group, strlen(group));
    const int slot = cm_RequestCreateHE(&r);
    Step();
    return cm_GetRequestState(slot) == CM_DONE ? he_FindById(cm_GetRequestResult(slot)) : nullptr;
  }
  static d3_Object* Scaffold(int32_t id) {
    char name[32];
    snprintf(name, sizeof name, "he_%i", id);
    return d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name);
  }
  static bool Shown(d3_Object* root, const char* name) {
    d3_Object* o = root ? d3_FindObject(root, D3_MASK_ALL | D3_MASK_SUBTREE, nullptr, name) : nullptr;
    return o && o->Kind != D3_KIND_HIDDEN;
  }
};

TEST_F(Construction, AHouseRisesStageByStageAndIsHandedOver) {
  d3_Object* site = FreeSite();
  ASSERT_NE(site, nullptr) << "the demo town has a free site with a tree";
  const int32_t cash = gm_GetPlayerCash(me);
  const int32_t price = gm_GetWeightedGebaeudeValue(me, P_HUETTE);
  ASSERT_GT(price, 1);
  ASSERT_LE(price, cash);
  // The sender claims a price of 1: the model's price is paid.
  Handlung* h = Post(site, "gb_HUETTE", P_HUETTE, -2, 1);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  // States 0 to 3: paid, the building made.
  for (int i = 0; i < 8 && he_FindById(id) && he_FindById(id)->State < 4; ++i) Advance(1);
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gm_GetPlayerCash(me), cash - price);
  GebaeudeInst* g = gm_GetGebaeudeById(he_GetI32(h->Data, 12));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(+h->Target, +g->GebID);
  EXPECT_TRUE(g->Flags & 1) << "under construction";
  // State 4: the scaffold of twelve stages at 255 minutes each.
  Advance(1);
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->State, 5);
  EXPECT_EQ(he_GetI32(h->Data, 24), 12);
  EXPECT_EQ(he_GetI32(h->Data, 20), 255);
  d3_Object* root = Scaffold(id);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(Shown(root, "fundament_00")) << "hidden until the working time";
  // States 5 and 6: a builder fells the tree, then the working time starts.
  for (int i = 0; i < 12 && he_FindById(id) && he_FindById(id)->State < 7; ++i) Advance(10);
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(+h->State, 7);
  d3_Object* veg[LC_MAX_VEGETATION];
  EXPECT_EQ(lc_CollectVegetation(site, veg, LC_MAX_VEGETATION), 0) << "the tree is gone";
  // Before six nothing counts; then the stages follow the working minutes.
  const int stage0 = he_GetI32(h->Data, 28);
  int last = stage0;
  bool middle_seen = false;
  for (int i = 0; i < 400 && he_FindById(id); ++i) {
    Advance(30);
    h = he_FindById(id);
    if (!h) break;
    const int stage = he_GetI32(h->Data, 28);
    EXPECT_GE(stage, last);
    last = stage;
    if (stage == 1) {
      EXPECT_TRUE(Shown(root, "fundament_00"));
      EXPECT_TRUE(Shown(root, "pfahl_a_01"));
      EXPECT_FALSE(Shown(root, "pfahl_c_02"));
    }
    if (stage == 5 && !middle_seen) {
      middle_seen = true;
      EXPECT_TRUE(Shown(root, "wand_vorn_04"));
      EXPECT_TRUE(Shown(root, "brett_vorn_unten_03_10"));
      EXPECT_FALSE(Shown(root, "dach_09"));
    }
  }
  EXPECT_TRUE(middle_seen);
  EXPECT_EQ(he_FindById(id), nullptr) << "finished";
  EXPECT_EQ(Scaffold(id), nullptr) << "the scaffold is gone";
  d3_Object* house = init_SceneObject(g->SceneObj);
  ASSERT_NE(house, nullptr);
  EXPECT_NE(house->Kind, D3_KIND_HIDDEN);
  Step();
  EXPECT_FALSE(g->Flags & 1) << "no longer under construction";
  // The builder lives in his new hut.
  EXPECT_EQ(gm_GetResidence(me), g);
}

TEST_F(Construction, ABetterHomeIsKeptAndADwellingLeftLosesItsInhabitant) {
  // Living in a larger house already: the hut does not become the home.
  GebaeudeInst* big = gm_CreateGebaeude(6, me->Slot);
  ASSERT_NE(big, nullptr);
  me->Wohnung = gm_GebHandle(big);
  d3_Object* site = FreeSite();
  ASSERT_NE(site, nullptr);
  Handlung* h = Post(site);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  int32_t geb = -1;
  for (int i = 0; i < 800 && he_FindById(id); ++i) {
    Advance(30);
    if (const Handlung* now = he_FindById(id); now && now->State >= 4) geb = he_GetI32(now->Data, 12);
  }
  ASSERT_EQ(he_FindById(id), nullptr);
  Step();
  GebaeudeInst* hut = gm_GetGebaeudeById(geb);
  ASSERT_NE(hut, nullptr) << "the hut was finished";
  EXPECT_FALSE(hut->Flags & 1);
  EXPECT_EQ(gm_GetResidence(me), big);
}

TEST_F(Construction, APayerOtherThanTheOwnerIsRefused) {
  d3_Object* site = FreeSite();
  ASSERT_NE(site, nullptr);
  PlayerRecord* other = lcfix::NewPlayer();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(gm_ExecMoveMoney(other->PlayerID, -1, gm_CurrentTown, 5000, false), 0);
  const int32_t cash = gm_GetPlayerCash(other);
  EXPECT_EQ(Post(site, "gb_HUETTE", P_HUETTE, other->PlayerID), nullptr);
  // The town pays only for a town building of an office holder who may
  // order one: not for a hut, and not for a player without the office.
  gm_StadtHerr = other->PlayerID;
  EXPECT_EQ(Post(site, "gb_HUETTE", P_HUETTE, gm_StadtHerr), nullptr);
  me->Amt = 10;
  EXPECT_EQ(Post(site, "gb_HUETTE", P_HUETTE, gm_StadtHerr), nullptr) << "a hut is no town building";
  gm_StadtHerr = -1;
  for (int i = 0; i < 8; ++i) Advance(1);
  EXPECT_EQ(gm_GetPlayerCash(other), cash);
  EXPECT_EQ(he_Count, 0);
}

TEST_F(Construction, GivenUpInTheWorkingTimeTheScaffoldAndTheBuildingGo) {
  d3_Object* site = FreeSite();
  ASSERT_NE(site, nullptr);
  Handlung* h = Post(site);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  for (int i = 0; i < 40 && he_FindById(id) && he_FindById(id)->State < 7; ++i) Advance(10);
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(+h->State, 7);
  const int32_t geb = he_GetI32(h->Data, 12);
  ASSERT_NE(gm_GetGebaeudeById(geb), nullptr);
  ASSERT_NE(Scaffold(id), nullptr);
  cm_RequestSetHE(-1, id);
  Step();
  Advance(30);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(Scaffold(id), nullptr);
  EXPECT_EQ(gm_GetGebaeudeById(geb), nullptr);
}

TEST_F(Construction, ARequestOfAnUnknownPrototypeOrAGroupWithAPathIsRefused) {
  d3_Object* site = FreeSite();
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(Post(site, "gb_HUETTE", 99), nullptr);
  EXPECT_EQ(Post(site, "../gb_HUETTE"), nullptr);
  EXPECT_EQ(Post(site, "gebaeude/gb_HUETTE"), nullptr);
  EXPECT_EQ(Handlungen_LAST, 0);
  EXPECT_EQ(he_Count, 0);
}

// ------------------------------------------------------------ Zunft houses

enum { P_ALCHEMIST = 47, P_ZUNFT_ALCHEMISTS_1 = 62, P_ZUNFT_SMITHS_3 = 61, T_SMITHY = 18, T_ALCHEMIST = 20,
       T_ZUNFT_ALCHEMISTS = 25, OFFICE_ALCHEMISTS = 32 };

class ZunftHouse : public DemoTownTest {
 protected:
  PlayerRecord* Person(int kind, int beruf, int32_t money) {
    const uint16_t s = gm_CreatePlayer(kind, -1, -1, 40, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return nullptr;
    PlayerRecord* p = &gm_Players[s];
    p->Beruf = static_cast<uint8_t>(beruf);
    if (money > 0) gm_AddObjekt(p->PlayerID, gm_GetTownCoin(gm_CurrentTown), money);
    return p;
  }
  static int Count(int type) {
    int n = 0;
    for (int i = 0; i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == type;
    return n;
  }
  static int SeatOf(int type) {
    for (int k = AMT_SEATS - 1; k >= AMT_COUNCIL; --k)
      if (amt_Slots[k].type == type) return k;
    return -1;
  }
};

// The demo town has what the smiths' contest needs: three smithies and
// their Zunft house of level 3 (on a site of its own); and free Zunft house
// sites, where the town puts up the house of a trade that has none.
TEST_F(ZunftHouse, TheDemoTownHasThreeSmithiesTheirHouseAndAFreeSite) {
  EXPECT_EQ(Count(T_SMITHY), 3);
  int houses = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) houses += lpGebaeudeINST[i].Prot == P_ZUNFT_SMITHS_3;
  EXPECT_EQ(houses, 1);
  EXPECT_EQ(Count(T_ZUNFT_ALCHEMISTS), 0);
  char kind[LC_BK_NAME];
  ASSERT_EQ(lc_GetBKName(P_ZUNFT_ALCHEMISTS_1, kind), 1);
  static lc_SiteList list;
  const int n = lc_CollectBauplaetze(kind, &list);
  int free_sites = 0;
  for (int i = 0; i < n; ++i) free_sites += list.Sites[i] != nullptr;
  EXPECT_EQ(free_sites, 2) << "by the trading post and on the meadow; " << n << " sites of kind " << kind;
}

// Three alchemists' workshops and no Zunft house of theirs: the first
// contest for office 32 has the town's owner build the house on the free
// site instead of naming a master; once it stands, the richest alchemist
// becomes master.
TEST_F(ZunftHouse, WithoutItsHouseTheAlchemistsContestBuildsIt) {
  PlayerRecord* owner = Person(3, 0, 0);
  ASSERT_NE(owner, nullptr);
  gm_StadtHerr = owner->PlayerID;
  amt_InitAemter();
  for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
  PlayerRecord* poor = Person(5, 58, 2000);
  PlayerRecord* rich = Person(5, 60, 80000);
  PlayerRecord* middle = Person(5, 63, 30000);
  for (PlayerRecord* p : {poor, rich, middle}) {
    ASSERT_NE(p, nullptr);
    GebaeudeInst* g = gm_CreateGebaeude(P_ALCHEMIST, p->Slot);
    ASSERT_NE(g, nullptr);
    g->Flags &= ~1u;
  }
  const int seat = SeatOf(OFFICE_ALCHEMISTS);
  ASSERT_GE(seat, 0);
  const int before = he_Count;
  EXPECT_EQ(amt_calc_zuenfte(OFFICE_ALCHEMISTS), 0);
  lcfix::Step();
  lcfix::Step();
  ASSERT_EQ(he_Count, before + 1) << err_LastMessage();
  const Handlung* build = he_ff_Handlung(1, HE_KEY_TYP, HE_GEBAEUDE_BAUEN);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(+build->OwnerId, +owner->PlayerID);
  EXPECT_EQ(he_GetI32(build->Data, 4), P_ZUNFT_ALCHEMISTS_1);
  EXPECT_STREQ(reinterpret_cast<const char*>(build->Data + LC_BAU_GROUP), "gb_ZUNFTHAUS_ALCHEMISTEN_1");
  float at[3];
  memcpy(at, build->Data + LC_BAU_POSITION, sizeof at);
  char kind[LC_BK_NAME];
  ASSERT_EQ(lc_GetBKName(P_ZUNFT_ALCHEMISTS_1, kind), 1);
  static lc_SiteList list;
  bool on_free_site = false;
  for (int i = 0, n = lc_CollectBauplaetze(kind, &list); i < n; ++i) {
    if (!list.Sites[i]) continue;
    float w[3];
    d3_GetWorldPosition(list.Sites[i], list.Sites[i]->Position, w);
    on_free_site = on_free_site || (fabsf(w[0] - at[0]) < 1.0f && fabsf(w[2] - at[2]) < 1.0f);
  }
  EXPECT_TRUE(on_free_site) << at[0] << "," << at[2];
  EXPECT_EQ(+amt_Slots[seat].holder, -1) << "the contest waits for the house";
  // The house finished: the next contest names the richest.
  GebaeudeInst* house = gm_CreateGebaeude(P_ZUNFT_ALCHEMISTS_1, owner->Slot);
  ASSERT_NE(house, nullptr);
  house->Flags |= 1;
  EXPECT_EQ(amt_calc_zuenfte(OFFICE_ALCHEMISTS), 0) << "still under construction";
  house->Flags &= ~1u;
  EXPECT_EQ(amt_calc_zuenfte(OFFICE_ALCHEMISTS), 1);
  for (int i = 0; i < 4; ++i) lcfix::Step();
  EXPECT_EQ(+amt_Slots[seat].holder, +rich->PlayerID);
  EXPECT_EQ(rich->Zunft, OFFICE_ALCHEMISTS);
}

}  // namespace
