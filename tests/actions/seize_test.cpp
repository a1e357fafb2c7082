// Collecting a debt from a person: cash first, then the goods of his
// workshop's store at half their market price, everything usable when the
// debt is larger, and the rest moved unchecked only when no goods could be
// taken. The collection's commands run on the demo tables.
#include "actions_fixture.h"
#include "gm_market.h"
#include "ob_gebaeude.h"

namespace {

// The report line is a text of the demo tree: each case loads the texts
// itself rather than finding them left loaded by an earlier test.
class SeizeTest : public MoneyActionTest {
 protected:
  static int Coin() { return gm_GetTownCoin(0); }
  // A workshop of the debtor whose store holds the good with one unit
  // standing for its slot.
  ObjektInst* Store(PlayerRecord& debtor, int prot, int32_t usable) {
    GebaeudeInst* g = Building(8, debtor);
    if (!g) return nullptr;
    ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 42, GM_OK_DEEP);
    if (!store) return nullptr;
    gm_FreeObjektList(gm_ListOf(store));
    gm_AddObjekt(store->ObjID, prot, usable + 1);
    return store;
  }
};

TEST_F(SeizeTest, CashFirstThenGoodsAtHalfPriceAndTheRestUnpaid) {
  PlayerRecord& debtor = Person(5);
  PlayerRecord& creditor = Person(5);
  const int good = 371;
  ObjektInst* store = Store(debtor, good, 10);
  ASSERT_NE(store, nullptr) << err_LastMessage();
  ASSERT_NE(gm_AddObjekt(debtor.PlayerID, Coin(), 100), nullptr);

  // A debt within the cash takes nothing else.
  char report[512] = "";
  EXPECT_EQ(ob_SeizeGoodsForDebt(creditor.PlayerID, &debtor, 60, report, sizeof report), 60);
  Drain();
  EXPECT_EQ(gm_GetPlayerCash(&debtor), 40);
  EXPECT_EQ(gm_GetPlayerCash(&creditor), 60);
  EXPECT_EQ(report[0], 0) << "no goods, no line";

  // A debt beyond the cash and all goods: the rest of the cash, every usable
  // unit, and the rest stays unpaid.
  // A price's first evaluation stores its truncated base, which the later
  // ones use.
  gm_GetMarketPrice(good, 0);
  const int32_t half = static_cast<int32_t>(gm_GetMarketPrice(good, 0) * 0.5f);
  ASSERT_GT(half, 0) << "the demo market prices the good";
  const int32_t debt = 40 + 100 * half;
  EXPECT_EQ(ob_SeizeGoodsForDebt(creditor.PlayerID, &debtor, debt, report, sizeof report), 40 + 10 * half);
  Drain();
  EXPECT_EQ(gm_GetPlayerCash(&debtor), 0) << "nothing forced below zero";
  EXPECT_EQ(gm_GetPlayerCash(&creditor), 100 + 10 * half);
  ObjektInst* left = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, good);
  EXPECT_TRUE(left == nullptr || gm_GetUsableAmount(store, left) == 0) << "every usable unit taken";
  EXPECT_NE(report[0], 0) << "the seized goods' line";
}

TEST_F(SeizeTest, ADebtOfFewCoinsTakesOneUnitAndNoGoodsMeansAForcedMove) {
  PlayerRecord& debtor = Person(5);
  PlayerRecord& creditor = Person(5);
  const int good = 371;
  ObjektInst* store = Store(debtor, good, 5);
  ASSERT_NE(store, nullptr);
  EXPECT_GT(ob_SeizeGoodsForDebt(creditor.PlayerID, &debtor, 1, nullptr, 0), 0) << "at least one unit";
  Drain();
  ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, good);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(gm_GetUsableAmount(store, o), 4);

  // Someone with neither cash nor goods: the debt is moved unchecked.
  PlayerRecord& poor = Person(5);
  const int32_t before = gm_GetPlayerCash(&creditor);
  EXPECT_EQ(ob_SeizeGoodsForDebt(creditor.PlayerID, &poor, 300, nullptr, 0), 0) << "nothing collected";
  Drain();
  EXPECT_EQ(gm_GetPlayerCash(&creditor), before + 300) << "the unchecked move pays the creditor";
}

TEST_F(SeizeTest, AGoodInAStoreByCommandCountsItsSlotUnitAndShowsWhatWasMoved) {
  // The store's extra unit is the empty slot's marker: five units moved in
  // by command show as five usable.
  PlayerRecord& p = Person(5);
  ObjektInst* store = Store(p, 371, 0);
  ASSERT_NE(store, nullptr);
  gm_FreeObjektList(gm_ListOf(store));
  cm_RequestSellObjekt(store->ObjID, -1, 421, 5, 0, 0);
  Drain();
  ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, 421);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(gm_GetUsableAmount(store, o), 5);
  EXPECT_EQ(int32_t(o->Menge), 6);
}

}  // namespace
