// The icons over buildings and scene objects: which action shows which icon
// over which object, the ring they form over one object, and how they go.
#include <cmath>
#include <cstring>
#include <string>

#include "actions_fixture.h"
#include "d3.h"
#include "he_gfx.h"

namespace {

class GfxTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    if (HasFatalFailure()) return;
    d3_ResetUniverses();
    ASSERT_EQ(d3_SelectUniverse(0), 1);
    he_ClearGfxInfos();
    he_GfxSwitch = 1;
    me = &Person(6);
    other = &Person(5);
    smithy = gm_CreateGebaeude(kProt, GM_NO_SLOT);
    bakery = gm_CreateGebaeude(kProt, GM_NO_SLOT);
    bare = gm_CreateGebaeude(kProt, GM_NO_SLOT);
    ASSERT_TRUE(smithy && bakery && bare);
    // The smithy's object is linked by the town's set-up, the bakery's still
    // holds its GebID as a stored scene does; the third building has none.
    smithy_obj = Mesh("gb_SCHMIEDE_1", 100, 0, 200);
    smithy_obj->GameRecord = smithy;
    bakery_obj = Mesh("gb_BAECKEREI_1", -300, 0, 50);
    bakery_obj->GameRecord = reinterpret_cast<void*>(static_cast<uintptr_t>(bakery->GebID));
    board = Mesh("ob_SCHWARZES_BRETT", 0, 0, -40);
    stage = Mesh("ob_TRIBUENE", 40, 0, -40);
  }
  void TearDown() override {
    for (GfxInfo& g : he_GfxInfos) g = GfxInfo{-1, nullptr, nullptr, nullptr};
    d3_ResetUniverses();
    ActionTest::TearDown();
  }
  static d3_Object* Mesh(const char* name, float x, float y, float z) {
    d3_Object* o = SpawnObject(D3_KIND_MESH, name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, x, y, z);
    return o;
  }
  // An action record with the fields the icon table reads (most of these
  // types come with later handlers, so the pool would not make them).
  Handlung* Action(int typ, int32_t owner, int32_t target = -1) {
    Handlung& h = acts[n_acts++ % kActs];
    memset(&h, 0, sizeof h);
    h.Typ = static_cast<uint8_t>(typ);
    h.Id = next_id++;
    h.OwnerId = owner;
    const PlayerRecord* p = gm_GetPlayerById(owner);
    h.OwnerSlot = p ? p->Slot : static_cast<uint16_t>(HE_NO_SLOT);
    h.Target = target;
    return &h;
  }
  // An icon record over a parent with an icon object of its own, as the
  // icon's creation leaves it.
  GfxInfo* Icon(Handlung* h, d3_Object* parent) {
    for (int i = 0; i < HE_GFX_INFOS; ++i) {
      GfxInfo& g = he_GfxInfos[i];
      if (g.action) continue;
      g = GfxInfo{h->Id, h, parent, Mesh("he_icon", 0, 0, 0)};
      h->GfxInfo = static_cast<uint32_t>(i) + 1;
      return &g;
    }
    return nullptr;
  }
  static void Pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }
  static constexpr int kProt = 41, kActs = 32;
  Handlung acts[kActs];
  int n_acts = 0;
  int32_t next_id = 500;
  PlayerRecord* me = nullptr;
  PlayerRecord* other = nullptr;
  GebaeudeInst *smithy = nullptr, *bakery = nullptr, *bare = nullptr;
  d3_Object *smithy_obj = nullptr, *bakery_obj = nullptr, *board = nullptr, *stage = nullptr;
};

TEST_F(GfxTest, ABuildingFindsItsSceneObjectByLinkOrByStoredId) {
  EXPECT_EQ(he_GebaeudeSceneObject(smithy), smithy_obj);
  EXPECT_EQ(he_GebaeudeSceneObject(bakery), bakery_obj);
  EXPECT_EQ(he_GebaeudeSceneObject(bare), nullptr);
  // Only the buildings' own objects are taken by their stored id.
  bakery_obj->GameRecord = nullptr;
  board->GameRecord = reinterpret_cast<void*>(static_cast<uintptr_t>(bakery->GebID));
  EXPECT_EQ(he_GebaeudeSceneObject(bakery), nullptr);
  // The lookup keeps the universe that was current.
  ASSERT_EQ(d3_SelectUniverse(3, 1), 1);
  EXPECT_EQ(he_GebaeudeSceneObject(smithy), smithy_obj);
  EXPECT_EQ(d3_CurrentUniverse(), 3);
}

TEST_F(GfxTest, EachTypeShowsItsIconOverItsObjectWhenItsConditionHolds) {
  enum Parent { NONE, SMITHY, BAKERY, BOARD, STAGE };
  struct Case {
    const char* what;
    int typ;
    bool mine;          // owner is the current player
    int at;             // data offset of a GebID or person (-1 none)
    int32_t value;      // 1 smithy, 2 bakery, 3 the bare building, 6 me, 5 the other
    int8_t shortage;    // +28 of a production
    int state;
    bool bard_today;
    Parent parent;
    const char* icon;
  } cases[] = {
      {"room upgrade by Target", 2, false, -1, 1, 0, 0, false, SMITHY, "he_plus_hammer"},
      {"production short of goods", 4, true, 16, 2, 1, 0, false, BAKERY, "he_ausrufezeichen"},
      {"production with its goods", 4, true, 16, 2, 0, 0, false, NONE, nullptr},
      {"another's production short of goods", 4, false, 16, 2, 1, 0, false, NONE, nullptr},
      {"beating", 26, false, 36, 1, 0, 0, false, SMITHY, "he_schlaege"},
      {"for sale", 27, false, 0, 2, 0, 0, false, BAKERY, "he_muenze"},
      {"for sale without a scene object", 27, false, 0, 3, 0, 0, false, NONE, nullptr},
      {"renovation", 28, false, 0, 1, 0, 0, false, SMITHY, "he_hammer_gold"},
      {"upgrade", 30, false, 0, 1, 0, 0, false, SMITHY, "he_saege_hammer_gold"},
      {"room upgrade", 31, false, 0, 2, 0, 0, false, BAKERY, "he_plus_hammer"},
      {"my espionage", 64, true, 0, 1, 0, 0, false, SMITHY, "he_fernglas"},
      {"another's espionage", 64, false, 0, 1, 0, 0, false, NONE, nullptr},
      {"pamphlet against me", 53, false, 16, 6, 0, 0, false, BOARD, "he_ausrufezeichen"},
      {"pamphlet against another", 53, false, 16, 5, 0, 0, false, NONE, nullptr},
      {"bard waiting", 107, false, -1, 0, 0, 2, false, STAGE, "he_ausrufezeichen"},
      {"bard after my poem today", 107, false, -1, 0, 0, 2, true, NONE, nullptr},
      {"bard not waiting", 107, false, -1, 0, 0, 1, false, NONE, nullptr},
      {"a type without icon", 5, true, 0, 1, 0, 0, false, NONE, nullptr},
  };
  for (const Case& c : cases) {
    const GebaeudeInst* buildings[] = {nullptr, smithy, bakery, bare};
    int32_t value = c.value >= 1 && c.value <= 3 ? buildings[c.value]->GebID
                    : c.value == 6                ? me->PlayerID
                    : c.value == 5                ? other->PlayerID
                                                  : -1;
    Handlung* h = Action(c.typ, c.mine ? me->PlayerID : other->PlayerID, c.at == -1 ? value : -1);
    if (c.at >= 0) he_SetI32(h->Data, c.at, value);
    h->Data[28] = static_cast<uint8_t>(c.shortage);
    h->State = c.state;
    if (c.bard_today) me->Flags456 |= 0x20000;
    const char* icon = nullptr;
    d3_Object* parent = nullptr;
    bool shows = he_GfxInfoOf(h, &icon, &parent);
    d3_Object* want[] = {nullptr, smithy_obj, bakery_obj, board, stage};
    EXPECT_EQ(shows, c.parent != NONE) << c.what;
    if (shows && c.parent != NONE) {
      EXPECT_EQ(parent, want[c.parent]) << c.what;
      EXPECT_STREQ(icon, c.icon) << c.what;
    }
    me->Flags456 &= ~0x20000u;
  }
}

TEST_F(GfxTest, ThePamphletAndTheBardShowNothingOutsideTheTown) {
  Handlung* pamphlet = Action(53, other->PlayerID);
  ASSERT_NE(pamphlet, nullptr);
  he_SetI32(pamphlet->Data, 16, me->PlayerID);
  Handlung* bard = Action(107, other->PlayerID);
  ASSERT_NE(bard, nullptr);
  bard->State = 2;
  ASSERT_EQ(d3_SelectUniverse(2, 1), 1);
  const char* icon;
  d3_Object* parent;
  EXPECT_FALSE(he_GfxInfoOf(pamphlet, &icon, &parent));
  EXPECT_FALSE(he_GfxInfoOf(bard, &icon, &parent));
}

TEST_F(GfxTest, OneIconStandsAboveTheCentreAndMoreFormARing) {
  Handlung* a = Action(28, other->PlayerID);
  Handlung* b = Action(30, other->PlayerID);
  Handlung* c = Action(27, other->PlayerID);
  ASSERT_TRUE(a && b && c);
  GfxInfo* ia = Icon(a, smithy_obj);
  he_ArrangeGfxInfos(smithy_obj);
  float p[3];
  Pos(ia->icon, p);
  EXPECT_FLOAT_EQ(p[0], 100);
  EXPECT_FLOAT_EQ(p[2], 200);
  GfxInfo* ib = Icon(b, smithy_obj);
  he_ArrangeGfxInfos(smithy_obj);
  // Two icons: the first at angle 0 (+z), the second opposite it.
  Pos(ia->icon, p);
  EXPECT_NEAR(p[0], 100, 1e-3);
  EXPECT_NEAR(p[2], 300, 1e-3);
  Pos(ib->icon, p);
  EXPECT_NEAR(p[0], 100, 1e-3);
  EXPECT_NEAR(p[2], 100, 1e-3);
  GfxInfo* ic = Icon(c, smithy_obj);
  he_ArrangeGfxInfos(smithy_obj);
  for (GfxInfo* g : {ia, ib, ic}) {
    Pos(g->icon, p);
    EXPECT_NEAR(std::hypot(p[0] - 100, p[2] - 200), 100, 1e-3) << "every icon on the ring";
  }
  // The bakery's icons are not part of the smithy's ring.
  Handlung* d = Action(31, other->PlayerID);
  GfxInfo* id = Icon(d, bakery_obj);
  he_ArrangeGfxInfos(bakery_obj);
  Pos(id->icon, p);
  EXPECT_FLOAT_EQ(p[0], -300);
  EXPECT_FLOAT_EQ(p[2], 50);
}

TEST_F(GfxTest, TheIconOfAnEndedActionGoesAtTheNextDueRunAndTheRingCloses) {
  Handlung* a = Action(28, other->PlayerID);
  Handlung* b = Action(30, other->PlayerID);
  ASSERT_TRUE(a && b);
  GfxInfo* ia = Icon(a, smithy_obj);
  GfxInfo* ib = Icon(b, smithy_obj);
  he_ArrangeGfxInfos(smithy_obj);
  d3_Object* icon_a = ia->icon;
  // The action ends and its pool slot is taken again by a new one.
  Handlung* again = a;
  memset(again, 0, sizeof *again);
  again->Typ = 5;
  again->Id = next_id++;
  he_CheckGfxInfos();
  EXPECT_EQ(ia->action, nullptr);
  EXPECT_EQ(ia->id, -1);
  EXPECT_EQ(+again->GfxInfo, 0u) << "the new action did not inherit the icon";
  EXPECT_EQ(d3_FindObject(nullptr, D3_MASK_MESH, icon_a, nullptr), nullptr) << "the icon left the scene";
  float p[3];
  Pos(ib->icon, p);
  EXPECT_FLOAT_EQ(p[0], 100);
  EXPECT_FLOAT_EQ(p[2], 200) << "the last icon back over the centre";
  // With the switch off every icon goes.
  he_GfxSwitch = 0;
  he_CheckGfxInfos();
  EXPECT_EQ(ib->action, nullptr);
  EXPECT_EQ(+b->GfxInfo, 0u);
  he_UpdateGfxInfo(b);
  EXPECT_EQ(+b->GfxInfo, 0u) << "none is made while the switch is off";
}

TEST_F(GfxTest, AParentOutsideTheTownSceneAndA65thIconAreRefused) {
  Handlung* a = Action(28, other->PlayerID);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(d3_SelectUniverse(5, 1), 1);
  d3_Object* elsewhere = Mesh("gb_KIRCHE", 0, 0, 0);
  ASSERT_EQ(d3_SelectUniverse(0, 1), 1);
  err_Message("");
  EXPECT_EQ(he_CreateGfxInfo(a, "he_hammer_gold", elsewhere), nullptr);
  EXPECT_STREQ(err_LastMessage(), "he_CreateGfxInfo(): invalid parent :gb_KIRCHE");
  EXPECT_EQ(+a->GfxInfo, 0u);
  // Every record in use: nothing is made.
  for (GfxInfo& g : he_GfxInfos) g = GfxInfo{a->Id, a, smithy_obj, nullptr};
  Handlung* b = Action(30, other->PlayerID);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(he_CreateGfxInfo(b, "he_saege_hammer_gold", smithy_obj), nullptr);
  EXPECT_EQ(+b->GfxInfo, 0u);
}

}  // namespace
