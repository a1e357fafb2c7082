// The computer masters' businesses: the plans of a workshop, the share of
// the workers, the purchases and sales at the market, the cart trips and
// repairs, the investments in the building and the bank master.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai_fixture.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "d3fl.h"
#include "lc_plants.h"
#include "gm_market.h"

namespace {

enum {
  BAKERY = 23, MARKET_PLACE = 29, FLOUR = 456, BREAD = 371, GRAIN = 466, BAKER = 24,
  CMD_SELL = 17, CMD_CREATE_HE = 28, CMD_MOVE_WARE = 21,
};

struct Posted {
  std::vector<HandlungRequest> actions;
};
Posted g_posted;

int RecordAction(cm_Command*, cm_RequestState* st) {
  HandlungRequest r;
  memcpy(&r, cm_RecvBuffer, sizeof r);
  g_posted.actions.push_back(r);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

class MeisterTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    g_posted = {};
    ai_ResetMeisterTables();
    ai_SeedRandom(7);
    gm_Now = {2, 9, 0, 0};
    gm_InitMarkets();
    market_ = gm_CreateGebaeude(MARKET_PLACE, GM_NO_SLOT);
    ASSERT_NE(market_, nullptr);
    gm_MarktplatzOf[0] = market_;
    cm_ExecTable[CMD_CREATE_HE] = RecordAction;
  }
  void TearDown() override {
    gm_MarktplatzOf[0] = nullptr;
    AiTest::TearDown();
  }
  // A bakery held by a computer head of family, run by a master, with a
  // production list of flour and bread and a stock of two slots a group.
  void MakeBakery() {
    holder_ = Make(5);
    bakery_ = gm_CreateGebaeude(BAKERY, holder_->Slot);
    ASSERT_NE(bakery_, nullptr);
    gm_InitLagerSlots(bakery_);
    uint16_t ms = gm_CreatePlayer(2, -1, -1, 30, bakery_, BAKER, 0, 0);
    ASSERT_NE(ms, GM_NO_SLOT);
    master_ = &gm_Players[ms];
    master_->Kind = 2;
    master_->Arbeitsplatz = gm_GebHandle(bakery_);
    ASSERT_NE(gm_CreateObjekt(holder_->PlayerID, gm_GetTownCoin(0), 200000), nullptr);
    list_ = ai_FindIn(bakery_, OBJ_GOODS);
    stock_ = ai_FindIn(bakery_, OBJ_STOCK);
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(stock_, nullptr);
    stock_->Menge = 1;  // 20 units a slot
    for (ObjektInst* o = gm_FirstChild(list_); o; o = gm_NextObjekt(o)) o->Menge = 1;
    gm_CreateObjekt(list_->ObjID, FLOUR, 2);
    gm_CreateObjekt(list_->ObjID, BREAD, 2);
  }
  void SetPrice(int proto, float price) {
    MarktWare* w = gm_FindMarketGood(0, proto);
    // The demo town trades all 62 goods it has room for: the last entries
    // give way to the goods of the test.
    if (!w && spare_ > 0) w = &gm_Markt[0].Goods[--spare_];
    ASSERT_NE(w, nullptr) << proto;
    w->ObjProt = static_cast<uint16_t>(proto);
    w->Available = 1;
    w->Price = price;
  }
  ObjektInst* AddCart(int condition) {
    ObjektInst* cart = gm_CreateObjekt(bakery_->GebID, OBJ_CART_SMALL, 1);
    EXPECT_NE(cart, nullptr);
    int32_t owner = cart->OwnerID;
    EXPECT_EQ(owner, +holder_->PlayerID);
    EXPECT_EQ(gm_GetI32(cart->Werte, 0), +bakery_->GebID);
    EXPECT_NE(ai_FindChild(cart, OBJ_CARGO), nullptr);
    cart->Zustand = static_cast<uint8_t>(condition);
    return cart;
  }
  int spare_ = GM_MARKET_GOODS;
  GebaeudeInst* market_ = nullptr;
  GebaeudeInst* bakery_ = nullptr;
  PlayerRecord* holder_ = nullptr;
  PlayerRecord* master_ = nullptr;
  ObjektInst* list_ = nullptr;
  ObjektInst* stock_ = nullptr;
};

// ------------------------------------------------------------------- bank

TEST_F(MeisterTest, TheBankRateMovesTowardTheLaw) {
  EXPECT_EQ(ai_NextBankRate(10, 16, 0), 11) << "a distance of 6 moves one step";
  EXPECT_EQ(ai_NextBankRate(22, 16, 3), 21);
  bool seen[40] = {};
  for (int i = 0; i < 300; ++i) {
    int r = ai_NextBankRate(15, 16, 5);
    EXPECT_GE(r, 16);
    EXPECT_LE(r, 18);
    seen[r] = true;
    int s = ai_NextBankRate(17, 16, 0);
    EXPECT_GE(s, 14) << "never below law - 2";
    EXPECT_LE(s, 16);
    seen[s] = true;
  }
  for (int r = 14; r <= 18; ++r) EXPECT_TRUE(seen[r]) << r;
  EXPECT_EQ(ai_NextBankRate(15, 16, 3), 15) << "fewer than four loans keep the rate";
  EXPECT_EQ(ai_NextBankRate(13, 16, 0), 13) << "at law - 3 without loans nothing changes";
  EXPECT_GE(ai_NextBankRate(5, 5, 0), 4) << "never below 4";
}

TEST_F(MeisterTest, TheBankKeepsItsForeignCoinsInABand) {
  ai_CoinMove up = ai_BalanceCoins(10000, 1000);
  EXPECT_EQ(up.bank_coins, 1500) << "topped up to 2500";
  EXPECT_EQ(up.holder_coins, 1545);
  ai_CoinMove down = ai_BalanceCoins(10000, 4000);
  EXPECT_EQ(down.bank_coins, -2060);
  EXPECT_EQ(down.holder_coins, -2000);
  ai_CoinMove keep = ai_BalanceCoins(10000, 2000);
  EXPECT_EQ(keep.bank_coins, 0);
  EXPECT_EQ(keep.holder_coins, 0);
  // A budget near the top of the range does not overflow.
  ai_CoinMove big = ai_BalanceCoins(INT32_MAX, 0);
  EXPECT_GT(big.bank_coins, 0);
  EXPECT_GT(big.holder_coins, 0);
}

// ---------------------------------------------------------------- workers

TEST_F(MeisterTest, WorkersAreSharedOverTheJobs) {
  ai_WorkJob one{};
  one.jobs = 1;
  one.workers = 5;
  EXPECT_EQ(ai_WorkShare(one), 5);
  ai_WorkJob two{};
  two.jobs = 2;
  two.workers = 5;
  EXPECT_EQ(ai_WorkShare(two), 3) << "the first job takes the remainder";
  two.done = 1;
  two.assigned = 3;
  EXPECT_EQ(ai_WorkShare(two) - two.assigned, 2);
}

// ---------------------------------------------------------------- planning

TEST_F(MeisterTest, ARawMaterialTheWorkshopMakesCostsNineTenths) {
  MakeBakery();
  SetPrice(FLOUR, 100.0f);
  SetPrice(BREAD, 400.0f);
  ai_PlanProduction(master_, list_, stock_);
  ASSERT_EQ(ai_ProductPlan.count, 2);
  int flour_raw = ai_FindRaw(FLOUR);
  ASSERT_GE(flour_raw, 0);
  const RawPlanEntry& raw = ai_RawPlan.e[flour_raw];
  EXPECT_FLOAT_EQ(raw.unitPrice, 90.0f);
  EXPECT_TRUE(raw.flags & AI_PF_ALSO);
  ASSERT_GE(raw.product, 0);
  EXPECT_EQ(ai_ProductPlan.e[raw.product].proto, FLOUR) << "the index follows the sort";
  EXPECT_TRUE(ai_ProductPlan.e[raw.product].flags & AI_PF_ALSO);
  // Best margin first, priority = position.
  for (int i = 0; i < ai_ProductPlan.count; ++i) EXPECT_EQ(ai_ProductPlan.e[i].priority, i);
  EXPECT_GE(ai_ProductPlan.e[0].margin, ai_ProductPlan.e[1].margin);
  int bread = ai_FindProduct(BREAD);
  ASSERT_GE(bread, 0);
  // One flour per batch of four breads at 90.
  EXPECT_FLOAT_EQ(ai_ProductPlan.e[bread].rawCost, 90.0f / 4.0f);
}

TEST_F(MeisterTest, AListEntryOfQuantityOneIsNotPlanned) {
  MakeBakery();
  for (ObjektInst* o = gm_FirstChild(list_); o; o = gm_NextObjekt(o))
    if (o->ObjProt == BREAD) o->Menge = 1;
  ai_PlanProduction(master_, list_, stock_);
  EXPECT_EQ(ai_FindProduct(BREAD), -1);
  EXPECT_GE(ai_FindProduct(FLOUR), 0);
}

TEST_F(MeisterTest, ACheapRawMaterialIsBoughtUpToTheGap) {
  MakeBakery();
  ai_PlanProduction(master_, list_, stock_);
  int g = ai_FindRaw(GRAIN);
  ASSERT_GE(g, 0);
  RawPlanEntry& e = ai_RawPlan.e[g];
  float base = ai_BasePrice(GRAIN);
  ASSERT_GT(base, 0.0f);
  SetPrice(GRAIN, base * 0.79f);
  // A storage a fifth full: 4 of 20 units, 16 free.
  e.stock = 4;
  e.free = 16;
  e.inTransit = 0;
  ai_PlanBargainPurchases(master_, stock_);
  EXPECT_EQ(e.buyAmount, static_cast<int>(0.21f * 16.0f));
  // At 80 % nothing is bought.
  e.buyAmount = 0;
  SetPrice(GRAIN, base * 0.8f);
  ai_PlanBargainPurchases(master_, stock_);
  EXPECT_EQ(e.buyAmount, 0);
}

TEST_F(MeisterTest, TheEmergencySaleStopsAt32000) {
  MakeBakery();
  SetPrice(FLOUR, 100.0f);
  SetPrice(BREAD, 0.5f);
  ai_PlanProduction(master_, list_, stock_);
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    ai_ProductPlan.e[i].stock = 50;
    ai_ProductPlan.e[i].flags &= ~(AI_PF_NEEDED | AI_PF_GATHERED);
  }
  ai_MarkEmergencySale(1000);
  EXPECT_EQ(ai_ProductPlan.e[ai_FindProduct(FLOUR)].sellAmount, 50) << "min(320 wanted, 50 held)";
  EXPECT_EQ(ai_ProductPlan.e[ai_FindProduct(BREAD)].sellAmount, 0) << "a good priced below 1 is passed over";
  for (int i = 0; i < ai_ProductPlan.count; ++i) ai_ProductPlan.e[i].sellAmount = 0;
  ai_MarkEmergencySale(32000);
  for (int i = 0; i < ai_ProductPlan.count; ++i) EXPECT_EQ(ai_ProductPlan.e[i].sellAmount, 0);
}

TEST(EmergencySale, ABudgetOrCashJustBelowItsMarkSells) {
  struct {
    int32_t budget, cash;
    int due;
  } cases[] = {{3199, 8000, 1}, {3200, 8000, 0}, {3200, 7999, 1}, {-5, 100000, 1}, {100000, 100000, 0}};
  for (const auto& c : cases) EXPECT_EQ(ai_EmergencySaleDue(c.budget, c.cash), c.due) << c.budget << " " << c.cash;
}

// ------------------------------------------------------- carts and trips

TEST_F(MeisterTest, AWornCartGoesToRepairAnotherOnATrip) {
  MakeBakery();
  SetPrice(FLOUR, 100.0f);
  SetPrice(BREAD, 400.0f);
  ObjektInst* worn = AddCart(32);
  ObjektInst* fit = AddCart(33);
  ai_SetBudget(master_, 50000);
  // Bread in store to sell; an even hour decides no sales of its own.
  gm_CreateObjekt(stock_->ObjID, BREAD, 11);
  gm_Now.hour = 10;
  ai_PlanProduction(master_, list_, stock_);
  int bread = ai_FindProduct(BREAD);
  ASSERT_GE(bread, 0);
  ai_ProductPlan.e[bread].sellAmount = 6;
  ai_MeisterTrade(master_, stock_);
  Drain();
  ASSERT_EQ(g_posted.actions.size(), 2u);
  const HandlungRequest& repair = g_posted.actions[0];
  EXPECT_EQ(+repair.Typ, 16);
  EXPECT_EQ(+repair.Owner, +holder_->PlayerID);
  EXPECT_EQ(+repair.Target, +bakery_->GebID);
  int32_t v;
  memcpy(&v, repair.Daten, 4);
  EXPECT_EQ(v, worn->ObjID);
  memcpy(&v, repair.Daten + 4, 4);
  EXPECT_EQ(v, 68);
  memcpy(&v, repair.Daten + 12, 4);
  EXPECT_EQ(v, 5);
  // The trip, byte for byte.
  const HandlungRequest& trip = g_posted.actions[1];
  EXPECT_EQ(+trip.Typ, 11);
  EXPECT_EQ(+trip.Owner, +holder_->PlayerID);
  EXPECT_EQ(+trip.Target, +bakery_->GebID);
  EXPECT_EQ(+trip.Flags, 1);
  uint8_t want[160] = {};
  auto put = [&](int off, int32_t x) { memcpy(want + off, &x, 4); };
  put(0, fit->ObjID);
  put(4, market_->GebID);
  put(8, master_->PlayerID);
  put(12, market_->GebID);
  put(16, -1);
  put(20, -1);
  put(24, -1);
  put(28, -1);
  put(32, -1);
  uint16_t good = BREAD;
  memcpy(want + 36, &good, 2);
  EXPECT_EQ(memcmp(trip.Daten, want, 160), 0);
  EXPECT_EQ(ai_TradeCount, 1);
}

TEST_F(MeisterTest, ATripWithNothingToCarryIsNotPosted) {
  MakeBakery();
  AddCart(80);
  ai_PlanProduction(master_, list_, stock_);
  for (int i = 0; i < ai_ProductPlan.count; ++i) ai_ProductPlan.e[i].sellAmount = 0;
  gm_Now.hour = 10;  // an even hour decides no sales
  ai_MeisterTrade(master_, stock_);
  Drain();
  EXPECT_TRUE(g_posted.actions.empty());
}

// ------------------------------------------------------------ investments

TEST_F(MeisterTest, RenovationCostsAtLeast128) {
  EXPECT_EQ(ai_RenovationCost(0), 128);
  EXPECT_EQ(ai_RenovationCost(5119999), 128);
  EXPECT_EQ(ai_RenovationCost(10000000), 250);
}

TEST_F(MeisterTest, AStorageAtLevelThreeIsNotExtended) {
  MakeBakery();
  ai_SetBudget(master_, 100000);
  stock_->Menge = 3;
  ai_BuyCapacity(stock_, master_, 0);
  Drain();
  EXPECT_TRUE(g_posted.actions.empty());
  EXPECT_FALSE(ai_PurchaseMade(master_));
  stock_->Menge = 2;
  ai_BuyCapacity(stock_, master_, 0);
  Drain();
  ASSERT_EQ(g_posted.actions.size(), 1u);
  EXPECT_EQ(+g_posted.actions[0].Typ, 19);
  EXPECT_EQ(ai_Budget(master_), 100000 - 12800);
  EXPECT_TRUE(ai_PurchaseMade(master_));
  EXPECT_TRUE(+master_->Flags456 & 8) << "the bit reached the record by command";
  // Blocked until the round transition clears the bit.
  ai_BuyCapacity(stock_, master_, 0);
  Drain();
  EXPECT_EQ(g_posted.actions.size(), 1u);
}

TEST_F(MeisterTest, BothSlotGroupsForOnePayment) {
  MakeBakery();
  ai_SetBudget(master_, 30000);
  const GebaeudeProt* gp = gm_GebProt(BAKERY);
  stock_->Werte[0] = static_cast<uint8_t>(gp->LagerRohMax - 1);
  stock_->Werte[1] = static_cast<uint8_t>(gp->LagerProdMax - 1);
  ai_BuySlots(stock_, master_, 0);
  Drain();
  ASSERT_EQ(g_posted.actions.size(), 1u);
  const HandlungRequest& r = g_posted.actions[0];
  EXPECT_EQ(+r.Typ, 18);
  int32_t a, b;
  memcpy(&a, r.Daten + 4, 4);
  memcpy(&b, r.Daten + 8, 4);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(ai_Budget(master_), 30000 - 16000) << "the budget drops by count x 8000";
}

// ---------------------------------------------------------- trading posts

TEST_F(MeisterTest, CurrencyIsChangedOnlyOutsideItsBand) {
  ai_CoinMove buy = ai_PlanExchange(800, 100);
  EXPECT_EQ(buy.bank_coins, 900) << "need x 9 / 8";
  EXPECT_EQ(buy.holder_coins, 927);
  ai_CoinMove at_twice = ai_PlanExchange(800, 1600);
  EXPECT_EQ(at_twice.bank_coins, 0) << "exactly twice the need changes nothing";
  EXPECT_EQ(at_twice.holder_coins, 0);
  ai_CoinMove back = ai_PlanExchange(800, 1601);
  EXPECT_EQ(back.bank_coins, -701) << "what lies beyond need x 9 / 8 goes back";
  EXPECT_EQ(back.holder_coins, -680);
  EXPECT_EQ(ai_PlanExchange(0, 0).bank_coins, 0);
}

TEST_F(MeisterTest, TheWeightOfPurchasesFollowsTheBudget) {
  EXPECT_FLOAT_EQ(ai_TransportWeight(64000, 1), 0.75f);
  EXPECT_FLOAT_EQ(ai_TransportWeight(64000, 2), 0.5f);
  EXPECT_FLOAT_EQ(ai_TransportWeight(64000, 3), 0.375f);
  EXPECT_FLOAT_EQ(ai_TransportWeight(64000, 0), 0.75f) << "a level outside 1..3 counts as the nearest";
  EXPECT_FLOAT_EQ(ai_TransportWeight(64000, 9), 0.375f);
}

class PostTest : public MeisterTest {
 protected:
  enum { POST = 26, FOREIGN_POST = 71, HUT = 4, NAILS = 341, IRON = 467 };
  void MakePosts() {
    holder_ = Make(5);
    post_ = gm_CreateGebaeude(POST, holder_->Slot);
    ASSERT_NE(post_, nullptr);
    uint16_t ms = gm_CreatePlayer(2, -1, -1, 30, post_, 30, 0, 0);
    ASSERT_NE(ms, GM_NO_SLOT);
    master_ = &gm_Players[ms];
    master_->Arbeitsplatz = gm_GebHandle(post_);
    // The town's post keeps its goods in the general store it is built with.
    store_ = ai_FindIn(post_, OBJ_GENERAL_STORE);
    ASSERT_NE(store_, nullptr);
    store_->Werte[0] = 8;
    // The neighbour's post in town 1 offers nails from its second store
    // and takes them into its first, where the good is registered (one
    // reserve unit, as a new game registers the posts' goods); the town
    // trades them.
    foreign_ = gm_CreateGebaeude(FOREIGN_POST, GM_NO_SLOT);
    ASSERT_NE(foreign_, nullptr);
    gm_SetI32(foreign_, 101, 1);
    ObjektInst* fs = ai_FindIn(foreign_, OBJ_POST_STORE1);
    ObjektInst* fo = ai_FindIn(foreign_, OBJ_POST_STORE2);
    ASSERT_NE(fs, nullptr);
    ASSERT_NE(fo, nullptr);
    fs->Werte[0] = fo->Werte[0] = 8;
    ASSERT_NE(gm_CreateObjekt(fs->ObjID, NAILS, 1), nullptr);
    ASSERT_NE(gm_CreateObjekt(fo->ObjID, NAILS, 21), nullptr);
    // The first valuation of a good fixes its price base.
    ai_BasePrice(NAILS);
    ai_BasePrice(IRON);
    MarktWare& w = gm_Markt[1].Goods[0];
    memset(&w, 0, sizeof w);
    w.ObjProt = NAILS;
    w.Available = 1;
    w.Price = ai_BasePrice(NAILS) * 0.5f;
    // A resident offers iron at the played town's market.
    home_ = gm_CreateGebaeude(HUT, Make(3)->Slot);
    ASSERT_NE(home_, nullptr);
    ObjektInst* hs = gm_CreateObjekt(home_->GebID, OBJ_STOCK, 1);
    ASSERT_NE(hs, nullptr);
    hs->Werte[0] = hs->Werte[1] = 4;
    ASSERT_NE(gm_CreateObjekt(hs->ObjID, IRON, 9), nullptr);
    SetPrice(IRON, ai_BasePrice(IRON));
    ai_SetBudget(master_, 64000);
  }
  GebaeudeInst* post_ = nullptr;
  GebaeudeInst* foreign_ = nullptr;
  GebaeudeInst* home_ = nullptr;
  ObjektInst* store_ = nullptr;
};

TEST_F(PostTest, ALongDistanceCartOpensTheNeighboursPost) {
  MakePosts();
  ai_PlanTransportRoutes(master_, store_, 0);
  int nails = ai_FindRaw(NAILS);
  ASSERT_GE(nails, 0);
  const RawPlanEntry& n = ai_RawPlan.e[nails];
  EXPECT_EQ(n.supplier, foreign_);
  EXPECT_EQ(n.supplierStore, ai_FindIn(foreign_, OBJ_POST_STORE2)) << "bought from what the post offers";
  EXPECT_EQ(n.flags, AI_PF_POST_BUY);
  EXPECT_EQ(n.sourceAmount, 20) << "the usable amount of the post's store";
  EXPECT_FLOAT_EQ(n.unitProfit, ai_BasePrice(NAILS) * 0.5f);
  int sale = ai_FindProduct(NAILS);
  ASSERT_GE(sale, 0);
  EXPECT_EQ(ai_ProductPlan.e[sale].flags, AI_PF_POST_SALE);
  EXPECT_EQ(ai_ProductPlan.e[sale].destStore, ai_FindIn(foreign_, OBJ_POST_STORE1)) << "sold into what it takes";
  int iron = ai_FindRaw(IRON);
  ASSERT_GE(iron, 0);
  EXPECT_EQ(ai_RawPlan.e[iron].supplier, home_);
  EXPECT_EQ(ai_RawPlan.e[iron].flags, 0u);
}

// What the neighbour's town only takes in is a sale there, never a
// purchase: its first store empties every hour into the town.
TEST_F(PostTest, WhatTheNeighbourOnlyTakesIsNoPurchase) {
  MakePosts();
  ObjektInst* fo = ai_FindIn(foreign_, OBJ_POST_STORE2);
  ASSERT_NE(fo, nullptr);
  ASSERT_EQ(gm_RemoveObjekt(gm_ListOf(fo), NAILS), 0);
  ai_PlanTransportRoutes(master_, store_, 0);
  EXPECT_EQ(ai_FindRaw(NAILS), -1);
  const int sale = ai_FindProduct(NAILS);
  ASSERT_GE(sale, 0);
  EXPECT_EQ(ai_ProductPlan.e[sale].destBuilding, foreign_);
}

// With its long-distance cart idle at home in its hour, the post sends it
// to buy the nails the neighbour's post sells at half their worth.
TEST_F(PostTest, ItsLongDistanceCartDrivesToTheNeighboursPost) {
  MakePosts();
  // A purchase is bounded by the room where the good sells: the
  // neighbour's store, one level up, takes twenty more.
  ObjektInst* fs = ai_FindIn(foreign_, OBJ_POST_STORE1);
  ASSERT_NE(fs, nullptr);
  fs->Menge = 2;
  ObjektInst* cart = gm_CreateObjekt(post_->GebID, OBJ_CART_BIG, 1);
  ASSERT_NE(cart, nullptr);
  gm_Now.hour = static_cast<uint8_t>(9 + (3 - (9 + master_->PlayerID) % 3) % 3);
  const int trades = ai_TradeCount;
  ai_CalcMeisterTransport(master_);
  Drain();
  const HandlungRequest* trip = nullptr;
  for (const HandlungRequest& r : g_posted.actions)
    if (r.Typ == 11) trip = &r;
  ASSERT_NE(trip, nullptr) << g_posted.actions.size() << " actions posted";
  int32_t v;
  memcpy(&v, trip->Daten, 4);
  EXPECT_EQ(v, +cart->ObjID);
  memcpy(&v, trip->Daten + 4, 4);
  EXPECT_EQ(v, +foreign_->GebID) << "the first stop is the neighbour's post";
  EXPECT_EQ(ai_TradeCount, trades + 1);
  // Within the same hour the post's work is done.
  g_posted = {};
  ai_CalcMeisterTransport(master_);
  Drain();
  for (const HandlungRequest& r : g_posted.actions) EXPECT_NE(+r.Typ, 11);
}

// A second good bought at the same post, at a loss there (it is wanted for
// its sale), is paid in that town's coin: the holder has none, so the trip
// changes the need and an eighth more, at three per cent, into it.
TEST_F(PostTest, ATripChangesMoneyForTheFurtherPurchasesAtTheNeighboursPost) {
  enum { SWORD = 342 };
  MakePosts();
  const float base = ai_BasePrice(SWORD);
  ASSERT_GT(base, 0.0f);
  MarktWare& w = gm_Markt[1].Goods[1];
  memset(&w, 0, sizeof w);
  w.ObjProt = SWORD;
  w.Available = 1;
  w.Price = base * 1.5f;
  // The neighbour offers swords and takes them in again (a registered good).
  ASSERT_NE(gm_CreateObjekt(ai_FindIn(foreign_, OBJ_POST_STORE2)->ObjID, SWORD, 11), nullptr);
  ASSERT_NE(gm_CreateObjekt(ai_FindIn(foreign_, OBJ_POST_STORE1)->ObjID, SWORD, 1), nullptr);
  ai_FindIn(foreign_, OBJ_POST_STORE1)->Menge = 2;
  // The neighbour town pays in a coin of its own.
  const int coin1 = gm_GetTownCoin(1);
  gm_SetTownCoin(1, gm_GetTownCoin(0) + 1);
  struct Restore {
    int coin;
    ~Restore() { gm_SetTownCoin(1, coin); }
  } restore{coin1};
  ASSERT_NE(gm_CreateObjekt(holder_->PlayerID, gm_GetTownCoin(0), 100000), nullptr);
  ASSERT_EQ(gm_GetPlayerCurrency(holder_, 1), 0);
  ASSERT_NE(gm_CreateObjekt(post_->GebID, OBJ_CART_BIG, 1), nullptr);
  gm_Now.hour = static_cast<uint8_t>(9 + (3 - (9 + master_->PlayerID) % 3) % 3);
  ai_CalcMeisterTransport(master_);
  Drain();
  const HandlungRequest* trip = nullptr;
  for (const HandlungRequest& r : g_posted.actions)
    if (r.Typ == 11) trip = &r;
  ASSERT_NE(trip, nullptr);
  int32_t sword_units = 0, nail_units = 0;
  for (int i = 0; i < 3; ++i) {
    uint16_t good;
    int32_t units, at;
    memcpy(&good, trip->Daten + 42 + 2 * i, 2);
    memcpy(&units, trip->Daten + 48 + 4 * i, 4);
    memcpy(&at, trip->Daten + 24 + 4 * i, 4);
    if (good != NAILS && good != SWORD) continue;
    EXPECT_EQ(at, +foreign_->GebID) << good;
    (good == NAILS ? nail_units : sword_units) = units;
  }
  EXPECT_GT(nail_units, 0) << "the profitable purchase comes first";
  ASSERT_GT(sword_units, 0) << "the second purchase at the same post";
  // Only the further purchase counts toward the coins needed there.
  const int64_t need = static_cast<int64_t>(static_cast<double>(sword_units) * gm_GetMarketPrice(SWORD, 1));
  EXPECT_EQ(gm_GetPlayerCurrency(holder_, 1), need * 9 / 8);
  EXPECT_EQ(gm_GetPlayerCurrency(holder_, 0),
            100000 - static_cast<int64_t>(static_cast<double>(need * 9 / 8) * 1.03));
}

TEST_F(PostTest, WithoutOneOnlyResidencesAndTheLocalMarket) {
  MakePosts();
  ai_PlanTransportRoutes(master_, store_, 1);
  EXPECT_EQ(ai_FindRaw(NAILS), -1);
  EXPECT_EQ(ai_FindProduct(NAILS), -1);
  int iron = ai_FindRaw(IRON);
  ASSERT_GE(iron, 0);
  EXPECT_EQ(ai_RawPlan.e[iron].supplier, home_);
  // Iron has no stand at the market: it can be sold nowhere and sinks.
  EXPECT_FLOAT_EQ(ai_RawPlan.e[iron].unitProfit, -1000000.0f);
  EXPECT_EQ(ai_RawPlan.e[iron].tripAmount, 0);
  for (int p = 0; p < ai_ProductPlan.count; ++p) EXPECT_EQ(ai_ProductPlan.e[p].destBuilding, market_);
}

// --------------------------------------------------------------- weapons

TEST_F(MeisterTest, WeaponsArePlannedOnePerWorker) {
  MakeBakery();
  // The market's first stand sells the first weapons of both lists.
  ObjektInst* stand = ai_FindIn(market_, OBJ_STAND_FIRST);
  ASSERT_NE(stand, nullptr);
  ObjektInst* stall = ai_FindChild(stand, OBJ_GENERAL_STORE);
  ASSERT_NE(stall, nullptr);
  stall->Menge = 3;
  stall->Werte[0] = 16;
  for (int w : {342, 340, 372}) ASSERT_NE(gm_CreateObjekt(stall->ObjID, w, 10), nullptr);
  const GebaeudeProt* gp = gm_GebProt(BAKERY);
  auto worker = [&]() {
    uint16_t s = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    gm_Players[s].ArbeiterKlasse = gp->ArbeiterKlasse[0];
    gm_Players[s].Arbeitsplatz = gm_GebHandle(bakery_);
    return &gm_Players[s];
  };
  PlayerRecord* unarmed = worker();
  PlayerRecord* best = worker();
  ASSERT_NE(gm_CreateObjekt(best->PlayerID, 366, 1), nullptr) << "the last weapon of the first list";
  (void)unarmed;
  for (int w : {342, 340, 344, 370, 366, 372, 374, 350, 352}) SetPrice(w, 50.0f);
  ai_ProductPlan.count = 0;
  ai_RawPlan.count = 0;
  ai_CollectPlanItems(master_, stock_);
  ASSERT_EQ(ai_RawPlan.count, 9);
  int32_t spent = ai_CalcStock(master_, stock_, 1000000);
  int first = ai_FindRaw(342);
  ASSERT_GE(first, 0);
  EXPECT_EQ(ai_RawPlan.e[first].buyAmount, 1) << "only the unarmed worker wants a weapon";
  EXPECT_EQ(ai_RawPlan.e[first].supplier, market_);
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    if (ai_RawPlan.e[r].proto != 342) {
      EXPECT_EQ(ai_RawPlan.e[r].buyAmount, 0) << ai_RawPlan.e[r].proto;
    }
  }
  EXPECT_EQ(spent, 50);
  // Below the price of one weapon nothing is planned.
  ai_RawPlan.count = 0;
  ai_CollectPlanItems(master_, stock_);
  EXPECT_EQ(ai_CalcStock(master_, stock_, 1), 0);
  EXPECT_EQ(ai_RawPlan.e[ai_FindRaw(342)].buyAmount, 0);
}


// Arming hands the next weapon of its list from the storage to each armed
// man in table order, one unit each while the stock lasts, and only one the
// master may use by his building's trade; a man with the last weapon of his
// list gets nothing, and an unarmed man ends the round for those after him.
TEST_F(MeisterTest, ArmedMenTakeTheNextWeaponFromTheStorage) {
  MakeBakery();
  // The storage holds two daggers (340, after the short sword 342) and two
  // long swords (344, after the dagger, a guard house's weapon).
  ASSERT_NE(gm_CreateObjekt(stock_->ObjID, 340, 3), nullptr);
  ASSERT_NE(gm_CreateObjekt(stock_->ObjID, 344, 3), nullptr);
  const GebaeudeProt* gp = gm_GebProt(BAKERY);
  auto worker = [&](int weapon) {
    uint16_t s = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    gm_Players[s].ArbeiterKlasse = gp->ArbeiterKlasse[0];
    gm_Players[s].Arbeitsplatz = gm_GebHandle(bakery_);
    if (weapon) {
      EXPECT_NE(gm_CreateObjekt(gm_Players[s].PlayerID, weapon, 1), nullptr);
    }
    return &gm_Players[s];
  };
  auto carries = [](PlayerRecord* p, int proto) {
    int n = 0;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o)) n += o->ObjProt == proto ? o->Menge : 0;
    return n;
  };
  PlayerRecord* first = worker(342);
  PlayerRecord* dagger = worker(340);    // the long sword is not a bakery's to hand out
  PlayerRecord* last = worker(366);      // the last of the first list
  PlayerRecord* second = worker(342);
  PlayerRecord* third = worker(342);     // the stock of daggers is spent by then
  PlayerRecord* unarmed = worker(0);
  PlayerRecord* after = worker(342);     // comes after the unarmed man
  for (int w : {342, 340, 344, 370, 366, 372, 374, 350, 352}) SetPrice(w, 50.0f);
  ai_ProductPlan.count = 0;
  ai_RawPlan.count = 0;
  ai_CollectPlanItems(master_, stock_);
  const int daggers = ai_FindRaw(340);
  ASSERT_GE(daggers, 0);
  ai_RawPlan.e[daggers].stock = 2;
  const int swords = gm_GetObjektAmountIn(stock_, 344);
  ASSERT_GT(swords, 0);
  ai_ArmWorkers(master_, stock_);
  Drain();
  EXPECT_EQ(carries(first, 340), 1);
  EXPECT_EQ(carries(dagger, 344), 0);
  EXPECT_EQ(carries(dagger, 340), 1) << "keeps his own";
  EXPECT_EQ(carries(last, 340) + carries(last, 344) + carries(last, 370), 0);
  EXPECT_EQ(carries(second, 340), 1);
  EXPECT_EQ(carries(third, 340), 0);
  EXPECT_EQ(carries(unarmed, 342) + carries(unarmed, 340), 0);
  EXPECT_EQ(carries(after, 340), 0);
  EXPECT_EQ(ai_RawPlan.e[daggers].stock, 0);
  EXPECT_EQ(gm_GetObjektAmountIn(stock_, 344), swords) << "no long sword left the storage";
}

// A workshop chooses its product among the goods whose market stand can
// take a batch more: bread with a full stand is never started, however
// much it would bring, while the same bakery with room at the stand starts
// it within a few evaluations (each visits a random part of the plan).
TEST_F(MeisterTest, AProductWhoseStandIsFullIsNotChosen) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "stand full" : "stand with room");
    TearDown();
    SetUp();
    MakeBakery();
    // Bread is the one good made; its flour is in store.
    for (ObjektInst* o = gm_FirstChild(list_); o; o = gm_NextObjekt(o)) o->Menge = o->ObjProt == BREAD ? 2 : 1;
    SetPrice(FLOUR, 10.0f);
    SetPrice(BREAD, 400.0f);
    ASSERT_NE(gm_CreateObjekt(stock_->ObjID, FLOUR, 10), nullptr);
    ObjektInst* stand = ai_FindIn(market_, OBJ_STAND_FIRST);
    ASSERT_NE(stand, nullptr);
    ObjektInst* stall = ai_FindChild(stand, OBJ_GENERAL_STORE);
    ASSERT_NE(stall, nullptr);
    stall->Menge = 3;
    stall->Werte[0] = 16;
    ObjektInst* loaves = gm_CreateObjekt(stall->ObjID, BREAD, 1);
    ASSERT_NE(loaves, nullptr);
    ASSERT_EQ(gm_FindInMarket(BREAD), stall);
    if (full) {
      loaves->Menge += gm_GetFreeStorage(stall, BREAD, 1000000);
      ASSERT_EQ(gm_GetFreeStorage(stall, BREAD, 1000000), 0);
    }
    gm_Now.hour = 9;
    int started = 0;
    for (int i = 0; i < 200 && !started; ++i) {
      ai_SetBudget(master_, 50000);
      ai_CalcProduction(master_);
      Drain();
      started = ai_RunningProduct(master_) == BREAD;
    }
    EXPECT_EQ(started, full ? 0 : 1);
  }
}

// ------------------------------------------------------------ outside sites

// A mine's master mines the ore its deposit holds: the mining action takes
// from the deposit (i32 16) into the mine's store (i32 20), the site's GebID
// at 12. With the two swapped the action finds no ore and ends at once.
TEST_F(MeisterTest, AMineMinesFromItsDepositIntoItsStore) {
  enum { MINE = 32, ORE = 464, DEPOSIT = 254, MINER = 33 };
  PlayerRecord* holder = Make(5);
  GebaeudeInst* mine = gm_CreateGebaeude(MINE, holder->Slot);
  ASSERT_NE(mine, nullptr);
  gm_InitLagerSlots(mine);
  const GebaeudeProt* gp = gm_GebProt(MINE);
  ASSERT_NE(gp, nullptr);
  uint16_t ms = gm_CreatePlayer(2, -1, -1, 30, mine, MINER, 0, 0);
  ASSERT_NE(ms, GM_NO_SLOT);
  PlayerRecord* master = &gm_Players[ms];
  master->Kind = 2;
  master->Arbeitsplatz = gm_GebHandle(mine);
  for (int i = 0; i < 2; ++i) {
    uint16_t s = gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    gm_Players[s].ArbeiterKlasse = gp->ArbeiterKlasse[0];
    gm_Players[s].Arbeitsplatz = gm_GebHandle(mine);
  }
  ObjektInst* list = ai_FindIn(mine, OBJ_GOODS);
  ObjektInst* store = ai_FindIn(mine, OBJ_STOCK);
  ObjektInst* deposit = ai_FindIn(mine, DEPOSIT);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(deposit, nullptr);
  store->Menge = 1;
  // Ore is the one good the list makes (a quantity of 2 plans it).
  for (ObjektInst* o = gm_FirstChild(list); o; o = gm_NextObjekt(o)) o->Menge = o->ObjProt == ORE ? 2 : 0;
  if (!ai_FindChild(list, ORE)) {
    ASSERT_NE(gm_CreateObjekt(list->ObjID, ORE, 2), nullptr);
  }
  ASSERT_NE(gm_CreateObjekt(deposit->ObjID, ORE, 60), nullptr);
  // The market's first stand takes ore.
  ObjektInst* stand = ai_FindIn(market_, OBJ_STAND_FIRST);
  ASSERT_NE(stand, nullptr);
  ObjektInst* stall = ai_FindChild(stand, OBJ_GENERAL_STORE);
  ASSERT_NE(stall, nullptr);
  stall->Menge = 3;
  stall->Werte[0] = 16;
  ASSERT_NE(gm_CreateObjekt(stall->ObjID, ORE, 1), nullptr);
  SetPrice(ORE, 90.0f);
  ai_SetBudget(master, 0);
  gm_Now.hour = 10;
  ai_CalcFarming(master);
  Drain();
  const HandlungRequest* mining = nullptr;
  for (const HandlungRequest& r : g_posted.actions) {
    if (r.Typ == 3) mining = &r;
  }
  ASSERT_NE(mining, nullptr) << g_posted.actions.size() << " actions posted";
  EXPECT_EQ(+mining->Owner, +holder->PlayerID);
  EXPECT_EQ(+mining->Target, +mine->GebID);
  uint16_t good;
  memcpy(&good, mining->Daten, 2);
  EXPECT_EQ(good, ORE);
  int32_t v;
  memcpy(&v, mining->Daten + 12, 4);
  EXPECT_EQ(v, +mine->GebID);
  memcpy(&v, mining->Daten + 16, 4);
  EXPECT_EQ(v, +deposit->ObjID) << "the deposit the ore is taken from";
  memcpy(&v, mining->Daten + 20, 4);
  EXPECT_EQ(v, +store->ObjID) << "the store that receives it";
}


// A forest master plants in odd hours, once an hour, at most four trees of
// a good of its plan into free cells of the floor's plantable layer (the
// last layer whose name holds "PFLANZBAR"); no tree's square meets
// another's, and even hours plant nothing and free the next odd hour.
TEST_F(MeisterTest, AForestPlantsFourTreesAnOddHour) {
  enum { FORESTRY = 30, FIR = 439, SIZE = 16 };
  PlayerRecord* holder = Make(5);
  GebaeudeInst* forest = gm_CreateGebaeude(FORESTRY, holder->Slot);
  ASSERT_NE(forest, nullptr);
  PlantRecord* map = gm_GetPlantMap(forest);
  if (!map) map = gm_NewPlantMap(forest);
  ASSERT_NE(map, nullptr);
  uint16_t ms = gm_CreatePlayer(2, -1, -1, 30, forest, 31, 0, 0);
  ASSERT_NE(ms, GM_NO_SLOT);
  PlayerRecord* master = &gm_Players[ms];
  // A floor of 16 x 16 cells: a meadow, and rows 4 to 9 of a plantable
  // layer; an earlier layer also named plantable does not count.
  d3_Floor floor;
  memset(&floor, 0, sizeof floor);
  std::vector<uint8_t> cells(SIZE * SIZE, 0);
  floor.Size = SIZE;
  floor.TextureIndex = cells.data();
  snprintf(floor.TextureNames[0], sizeof floor.TextureNames[0], "WIESE");
  snprintf(floor.TextureNames[1], sizeof floor.TextureNames[1], "ALT_PFLANZBAR");
  snprintf(floor.TextureNames[3], sizeof floor.TextureNames[3], "WALD_PFLANZBAR");
  for (int y = 4; y <= 9; ++y)
    for (int x = 0; x < SIZE; ++x) cells[y * SIZE + x] = 3;
  cells[0] = 1;
  EXPECT_EQ(ai_PlantableLayer(&floor), 3);
  ASSERT_EQ(gm_ObjKind(FIR), 23);
  ai_ProductPlan.count = 1;
  memset(&ai_ProductPlan.e[0], 0, sizeof ai_ProductPlan.e[0]);
  ai_ProductPlan.e[0].proto = FIR;
  struct Step {
    int hour, planted;
  };
  const Step steps[] = {{9, 4}, {9, 0}, {10, 0}, {11, 4}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.hour);
    gm_Now.hour = st.hour;
    EXPECT_EQ(ai_PlantForest(master, forest, &floor), st.planted);
    Drain();
  }
  // Eight firs stand, each on the plantable layer, no two squares meeting.
  std::vector<const PlantRecord*> firs;
  for (int i = 0; i < GM_PLANT_RECORDS; ++i)
    if (map[i].stage != PFL_EMPTY) firs.push_back(&map[i]);
  ASSERT_EQ(firs.size(), 8u);
  for (size_t i = 0; i < firs.size(); ++i) {
    EXPECT_EQ(+firs[i]->type, +FIR);
    EXPECT_EQ(cells[firs[i]->y * SIZE + firs[i]->x], 3) << int(firs[i]->x) << "," << int(firs[i]->y);
    for (size_t j = 0; j < i; ++j)
      EXPECT_TRUE(std::abs(firs[i]->x - firs[j]->x) >= 3 || std::abs(firs[i]->y - firs[j]->y) >= 3)
          << int(firs[i]->x) << "," << int(firs[i]->y) << " meets " << int(firs[j]->x) << "," << int(firs[j]->y);
  }
  // Without a plantable layer nothing is planted.
  snprintf(floor.TextureNames[1], sizeof floor.TextureNames[1], "ALT");
  snprintf(floor.TextureNames[3], sizeof floor.TextureNames[3], "WALD");
  gm_Now.hour = 13;
  EXPECT_EQ(ai_PlantForest(master, forest, &floor), 0);
}

}  // namespace
