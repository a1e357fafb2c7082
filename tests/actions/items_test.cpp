// The usable items' table and their activity on a building, and where a
// cart stands by the chain of its holders.
#include "actions_fixture.h"
#include "ob.h"
#include "ob_items.h"
#include "main_later.h"

namespace {

class ItemsTest : public ActionTest {
 protected:
  void TearDown() override {
    main_CurPlayer = -1;
    ob_SetExpirySlot(0);
    ActionTest::TearDown();
  }
  // An item in the person's inventory, counted last at the given time.
  static ObjektInst* Item(PlayerRecord& p, int prot, int32_t menge, int active, int32_t remaining,
                          GameTime counted) {
    ObjektInst* o = gm_CreateObjekt(p.PlayerID, prot, menge);
    EXPECT_NE(o, nullptr);
    gm_SetI32(o->Werte, 0, remaining);
    gm_SetI32(o->Werte, 5, active);
    memcpy(o->Werte + 17, &counted, 10);
    return o;
  }
  static GameTime Counted(const ObjektInst* o) {
    GameTime t = {};
    memcpy(&t, o->Werte + 17, 10);
    return t;
  }
  // Runs the expiry walk over the batch that holds the person.
  static void Expire(const PlayerRecord& p) {
    ob_SetExpirySlot(p.Slot);
    ob_UpdateItemEffects();
  }
};

TEST_F(ItemsTest, TheExpiryCountsDownByGameMinutesAndEndsBelowZero) {
  PlayerRecord& me = Person(6);
  main_CurPlayer = me.Slot;
  gm_Now = {3, 10, 30, 0};
  struct {
    const char* what;
    int prot, active;
    int32_t remaining;
    GameTime counted;
    int32_t left;
    int still_active;
  } cases[] = {
      {"an instant item is only cleared", 353, 1, 50, {3, 10, 0, 0}, 50, 0},
      {"thirty minutes counted", 341, 1, 100, {3, 10, 0, 0}, 70, 1},
      {"across hours and a round", 343, 1, 4320, {2, 9, 15, 0}, 4320 - (24 * 60 + 75), 1},
      {"exactly zero stays active", 345, 1, 30, {3, 10, 0, 0}, 0, 1},
      {"one minute below zero ends", 346, 1, 0, {3, 10, 29, 0}, -1, 0},
      {"an inactive item is not counted", 347, 0, 100, {3, 10, 0, 0}, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjektInst* o = Item(me, c.prot, 1, c.active, c.remaining, c.counted);
    const int32_t id = o->ObjID;
    Expire(me);
    EXPECT_EQ(gm_GetI32(o->Werte, 0), c.left);
    EXPECT_EQ(gm_GetI32(o->Werte, 5), c.still_active);
    const GameTime t = Counted(o);
    const bool counted = c.active && c.prot != 353;
    const int32_t round = t.round, minute = t.minute;  // packed: copied out before comparing
    const GameTime want = counted ? gm_Now : c.counted;
    EXPECT_EQ(round, int32_t(want.round));
    EXPECT_EQ(minute, int32_t(want.minute));
    Step();
    // Only the item that ran out loses its unit, by command.
    EXPECT_EQ(gm_GetObjektById(id) == nullptr, c.left < 0) << "unit taken";
    if (gm_GetObjektById(id)) {
      cm_RequestRemoveItem(id);
      Step();
    }
  }
}

TEST_F(ItemsTest, ARunOutItemTellsItsHumanAndGivesBackTheBuilding) {
  PlayerRecord& me = Person(6);
  PlayerRecord& other = Person(7);
  PlayerRecord& npc = Person(0);
  main_CurPlayer = me.Slot;
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  g->Flags |= 0x21;
  gm_Now = {3, 10, 30, 0};
  ObjektInst* mine = Item(me, 376, 2, 1, 10, {3, 10, 0, 0});
  gm_SetI32(mine->Werte, 9, g->GebID);
  ObjektInst* theirs = Item(other, 341, 1, 1, 5, {3, 10, 0, 0});
  ObjektInst* its = Item(npc, 341, 1, 1, 5, {3, 10, 0, 0});
  ob_SetExpirySlot(0);
  ob_UpdateItemEffects();
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(gm_GetI32(mine->Werte, 5), 0);
  EXPECT_EQ(int32_t(mine->Menge), 1) << "one unit of two is spent";
  EXPECT_EQ(int(g->Flags & 0x21), 0x01) << "only the cleared area's bit goes";
  EXPECT_EQ(gm_GetI32(theirs->Werte, 5), 0) << "every machine ends the effect";
  EXPECT_EQ(int32_t(theirs->Menge), 1) << "another machine's human gives up the unit there";
  EXPECT_EQ(gm_GetI32(its->Werte, 5), 0);
  EXPECT_EQ(gm_GetObjektById(its->ObjID), nullptr) << "this machine decides for its computer persons";
  Handlung* box = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX);
  ASSERT_NE(box, nullptr) << "the local human is told";
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), box);
  EXPECT_EQ(he_fn_Handlung(), nullptr) << "only this machine's human gets a box";
}

TEST_F(ItemsTest, TheExpiryWalksThirtyTwoSlotsAndWrapsAfterTheLast) {
  PlayerRecord& me = Person(6);
  gm_Now = {3, 10, 30, 0};
  ObjektInst* o = Item(me, 341, 1, 1, 100, {3, 10, 0, 0});
  ob_SetExpirySlot(me.Slot + 1);
  main_CurPlayer = -1;
  ob_UpdateItemEffects();
  EXPECT_EQ(ob_ExpirySlot(), me.Slot + 1) << "no current player: nothing happens";
  main_CurPlayer = me.Slot;
  ob_UpdateItemEffects();
  EXPECT_EQ(ob_ExpirySlot(), me.Slot + 33);
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 100) << "its slot lies before the batch";
  ob_SetExpirySlot(750);
  ob_UpdateItemEffects();
  EXPECT_EQ(ob_ExpirySlot(), 0) << "slot 767 ends the batch";
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 100);
  ob_UpdateItemEffects();
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 70) << "0..31 come next";
  EXPECT_EQ(ob_ExpirySlot(), 32);
}

TEST_F(ItemsTest, RowsAreFoundByPrototypeInTheirFixedOrder) {
  struct {
    int prot, index, minutes, law;
  } cases[] = {{341, 0, 4320, -1}, {360, 16, 0, -1}, {376, 27, 180, 23}, {380, 29, 1400, 17}, {382, 31, 0, 17}};
  for (const auto& c : cases) {
    int index = -1;
    const UsableItemRow* row = ob_FindItemRow(c.prot, &index);
    ASSERT_NE(row, nullptr) << c.prot;
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(row->minutes, c.minutes);
    EXPECT_EQ(row->law, c.law);
  }
  int index = -1;
  EXPECT_EQ(ob_FindItemRow(342, &index), nullptr);
  EXPECT_EQ(index, OB_ITEM_ROWS) << "no row: the row count";
}

TEST_F(ItemsTest, AnItemIsActiveForTheBuildingItIsBoundTo) {
  GebaeudeInst* a = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* b = gm_CreateGebaeude(41, GM_NO_SLOT);
  PlayerRecord& p = Person(6);
  ASSERT_TRUE(a && b);
  ObjektInst* item = gm_CreateObjekt(p.PlayerID, 376, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376)) << "not yet used";
  gm_SetI32(item->Werte, 5, 1);         // active
  gm_SetI32(item->Werte, 9, a->GebID);  // placed on a
  EXPECT_TRUE(ob_IsItemActiveFor(a, 376));
  EXPECT_FALSE(ob_IsItemActiveFor(b, 376));
  EXPECT_TRUE(ob_IsItemActive(&p, 376));
  EXPECT_FALSE(ob_IsItemActive(&p, 375));
  // Only the first object of the prototype counts.
  gm_SetI32(item->Werte, 5, 0);
  ObjektInst* second = gm_CreateObjekt(p.PlayerID, 376, 1);
  gm_SetI32(second->Werte, 5, 1);
  gm_SetI32(second->Werte, 9, a->GebID);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376));
}

}  // namespace
