// What a won fight brings in: the faction of a building, the plunder of a
// beaten building's cash and stock, and the cargo taken from carts.
#include "cmb.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut_play_fixture.h"

namespace {

// Tests how the spoils of a won fight are worked out and handed over. The pure formulas are
// checked with fixed rolls. The payouts run against real game objects: a test creates buildings,
// people, cash and stock, calls the booty function, and lets Run carry out the queued commands
// before it reads cash and goods again. Whether the winner's base holds a loot store decides if
// goods move there, so tests without one strip it first and those with one add it through Store.
class CmbBooty : public CutPlayTest {
 protected:
  GebaeudeInst* Building(int prot) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, me_slot);
    EXPECT_NE(g, nullptr);
    return g;
  }
  static ObjektInst* StoreOf(GebaeudeInst* g, int prot) {
    return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
  }
  // Takes the stores a building was made with out of it (the demo's
  // hideout keeps one in its thieves' chamber).
  static void NoLootStore(GebaeudeInst* g) {
    // The bound keeps a store that cannot be removed from looping forever. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    for (int guard = 0; guard < 8; ++guard) {
      ObjektInst* s = StoreOf(g, OBJ_GENERAL_STORE);
      if (!s) return;
      GebaeudeInst* hg = nullptr;
      ObjektInst* ho = nullptr;
      PlayerRecord* hp = nullptr;
      // The search goes deep, but removal needs the list that directly holds the store: that of
      // the enclosing object if there is one, else the building's own.
      const int found = gm_FindById(&hg, &ho, &hp, s->HolderID);
      const gm_List holder = found == GM_FOUND_OBJEKT ? gm_ListOf(ho) : gm_ListOf(g);
      ASSERT_EQ(gm_RemoveObjektById(holder, s->ObjID), 0);
    }
  }
  // A loot store of four slots and twenty units each.
  static ObjektInst* Store(GebaeudeInst* g) {
    ObjektInst* s = gm_CreateObjekt(g->GebID, OBJ_GENERAL_STORE, 1);
    EXPECT_NE(s, nullptr);
    if (s) s->Werte[0] = 4;
    return s;
  }
  static int32_t CashOf(int32_t id) { return gm_GetPlayerCash(gm_GetPlayerById(id)); }
  static void GiveCash(int32_t id, int32_t amount) {
    ASSERT_NE(gm_AddObjekt(id, gm_GetTownCoin(gm_CurrentTown), amount), nullptr);
  }
  // Reads only direct children and stops at the first stack of the prototype; a second stack would
  // not be added.
  static int32_t Amount(ObjektInst* store, int prot) {
    for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o))
      if (o->ObjProt == prot) return o->Menge;
    return 0;
  }
  static void Run() {
    for (int i = 0; i < 8; ++i) Step();
  }
};

TEST_F(CmbBooty, TheFactionFollowsTheBuildingType) {
  struct Case {
    int prot, faction;
  } cases[] = {{44, 0}, {39, 1}, {11, 2}, {23, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prot);
    EXPECT_EQ(cmb_GetFaction(Building(c.prot)), c.faction);
  }
  // A missing building gives the same 0 as an ordinary one, so 0 does not prove that a building
  // exists.
  EXPECT_EQ(cmb_GetFaction(nullptr), 0);
}

TEST_F(CmbBooty, MoneyIsSevenToTwelvePercentOfCashCappedAt640000) {
  // Each step of the roll adds a tenth of a percent to a base of seven: roll 10 takes 8 %, so
  // 10000 gives 800. Roll 49 is the highest that cut_rnd(50) can draw.
  EXPECT_EQ(cmb_RaidMoney(1000000, 49), 76160) << "at most 0.119 x 640000";
  EXPECT_EQ(cmb_RaidMoney(1000000, 0), 44800);
  EXPECT_EQ(cmb_RaidMoney(-5000, 49), 0) << "debts count as nothing";
  EXPECT_EQ(cmb_RaidMoney(10000, 10), 800);
  EXPECT_EQ(cmb_GoodsShare(1, 0), 1) << "a share of 0.8 of one still moves one";
  // Roll 19 gives a share of 0.99, and 9.9 is cut down to 9.
  EXPECT_EQ(cmb_GoodsShare(10, 19), 9);
  EXPECT_EQ(cmb_GoodsShare(10, 0), 8);
}

TEST_F(CmbBooty, PayBootyTakesCashAndStockIntoTheLootStore) {
  GebaeudeInst* target = Building(44);
  GebaeudeInst* base = Building(11);
  ObjektInst* victim = StoreOf(target, OBJ_STOCK);
  ASSERT_NE(victim, nullptr);
  ObjektInst* loot = Store(base);
  ASSERT_NE(gm_CreateObjekt(victim->ObjID, 344, 11), nullptr) << "ten to take, one kept";
  const int32_t attacker = Person(5), defender = Person(5);
  GiveCash(defender, 1000000);
  const int32_t before = CashOf(attacker);
  // The seed is fixed so that the end of the test can repeat the money draw.
  cut_randseed(7);
  const int value = cmb_PayBooty(target, base, P(attacker), P(defender));
  Run();
  const int32_t gained = CashOf(attacker) - before;
  EXPECT_GE(gained, 44800);
  EXPECT_LE(gained, 76160);
  EXPECT_EQ(CashOf(defender), 1000000 - gained);
  const int32_t moved = 11 - Amount(victim, 344);
  EXPECT_GE(moved, 8) << "80 to 99 % of the ten";
  EXPECT_LE(moved, 9);
  EXPECT_GE(Amount(loot, 344), moved);
  // Goods count at full market price, and the sum is truncated once, after adding.
  EXPECT_EQ(value, static_cast<int>(gained + gm_GetMarketPrice(344, gm_CurrentTown) * moved));
  // The same draws on another machine give the same booty.
  cut_randseed(7);
  // Holds only while the money roll is the first shared draw in cmb_PayBooty; a draw placed before
  // it would break this check.
  EXPECT_EQ(cmb_RaidMoney(1000000, cut_rnd(50)), gained);
}

// The booty counters rise by command, so that every machine adds alike:
// nothing changes before the commands are carried out.
TEST_F(CmbBooty, TheBootyTotalsRiseByCommand) {
  GebaeudeInst* base = Building(11);
  Dynastie* d = gm_GetDynasty(P(me));
  ASSERT_NE(d, nullptr) << "the player heads a family";
  const int32_t family = gm_GetI32(d, 28), building = gm_GetI32(base, 77);
  cmb_AddBootyTotals(P(me), base, 500);
  EXPECT_EQ(gm_GetI32(d, 28), family) << "not changed in place";
  Run();
  EXPECT_EQ(gm_GetI32(d, 28), family + 500);
  EXPECT_EQ(gm_GetI32(base, 77), building + 500);
  cmb_AddBootyTotals(P(me), nullptr, 250);
  Run();
  EXPECT_EQ(gm_GetI32(d, 28), family + 750) << "without a base only the family's";
  EXPECT_EQ(gm_GetI32(base, 77), building + 500);
}

TEST_F(CmbBooty, WithoutALootStoreOnlyTheMoneyMoves) {
  GebaeudeInst* target = Building(44);
  GebaeudeInst* base = Building(11);
  // Must come before the payout, since a store left in the base could receive the goods.
  NoLootStore(base);
  ObjektInst* victim = StoreOf(target, OBJ_STOCK);
  ASSERT_NE(victim, nullptr);
  ASSERT_NE(gm_CreateObjekt(victim->ObjID, 344, 11), nullptr);
  const int32_t attacker = Person(5), defender = Person(5);
  GiveCash(defender, 20000);
  const int value = cmb_PayBooty(target, base, P(attacker), P(defender));
  Run();
  EXPECT_EQ(Amount(victim, 344), 11);
  // Compares with the whole purse, not a difference, so the attacker must start without cash.
  EXPECT_EQ(value, CashOf(attacker));
  // 7 % and 11.9 % of 20000.
  EXPECT_GE(value, 1400);
  EXPECT_LE(value, 2380);
}

TEST_F(CmbBooty, CartsLootedWithoutAStoreBringHalfTheirWorthInMoney) {
  GebaeudeInst* base = Building(11);
  NoLootStore(base);
  const int32_t attacker = Person(5), defender = Person(5);
  ObjektInst* cart = gm_CreateObjekt(defender, OBJ_CART_SMALL, 1);
  ASSERT_NE(cart, nullptr);
  // A cart comes with its cargo.
  ObjektInst* cargo = gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, OBJ_CARGO);
  ASSERT_NE(cargo, nullptr);
  ASSERT_NE(gm_CreateObjekt(cargo->ObjID, 344, 4), nullptr);
  CutsceneEntry e = Entry(3, {attacker, defender});
  // Marks all three cart places as empty before the first gets the real cart.
  for (int i = 0; i < 3; ++i) gm_SetI32(&e, CMB_CARTS + 4 * i, -1);
  gm_SetI32(&e, CMB_CARTS, cart->ObjID);
  const float price = gm_GetMarketPrice(344, gm_CurrentTown);
  const int value = cmb_LootCarts(&e, base, P(attacker), P(defender), 0.5f);
  Run();
  // Half of the four units are taken. Their worth is truncated, halved and truncated again: at a
  // price of 10.75, 21.5 becomes 21, then 10.
  EXPECT_EQ(value, static_cast<int>(static_cast<int>(2 * price) * 0.5));
  EXPECT_EQ(Amount(cargo, 344), 2);
  EXPECT_EQ(CashOf(attacker), value);
  // With a loot store the goods themselves go there and count in full.
  ObjektInst* loot = Store(base);
  // The same entry is looted again, so a share of 1.0 finds only the two units left by the first
  // call.
  const int all = cmb_LootCarts(&e, base, P(attacker), P(defender), 1.0f);
  Run();
  EXPECT_GE(Amount(loot, 344), 2);
  EXPECT_EQ(Amount(cargo, 344), 0) << "the whole rest of the cargo";
  EXPECT_EQ(all, static_cast<int>(2 * price));
}

}  // namespace
