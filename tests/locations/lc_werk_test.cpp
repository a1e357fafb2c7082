// The work dialogs over the demo tables, headless: the slot grid's bars and
// reserve clicks, the production dialog's row clicks (selecting, starting,
// refusing), the collecting search's request and the build dialog's list
// and request, each request executed by command where it matters.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cm.h"
#include "d3.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_fixture.h"
#include "lc_frames.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "gs.h"
#include "lc_upgrade.h"
#include "main_session.h"
#include "lc_world.h"
#include "main.h"
#include "main_later.h"
#include "nt.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "tb.h"
#include "sv_view.h"

namespace {

enum {
  P_BAKERY = 23, P_BAKERY_2 = 24, P_HUETTE = 4, P_MARKET = 29, P_SMITHY = 41,
  ROOM_BAKERY = 207, STORE = 42, KNOWLEDGE = 255, DEPOSIT = 254, P_PLOT = 30, P_QUARRY = 31, P_MINE = 32,
  P_MASON = 33, ROOM_MASON = 155, TABLE = 65, GRINDSTONE = 70, SHED = 71,
  MEHL = 456, EISEN = 467, GETREIDE = 466, BROT = 371, SPRENGKUGEL = 372, BREZEL = 373,
  P_CART = 308, P_LOAD = 477, P_MARKET_STORE = 475, HOLZ = 458, STEIN = 462, ERZ = 464, LEHM = 463, KOHLE = 465,
};

void Step() { lcfix::Step(); }

class WorkDialogs : public LocationTest {
 protected:
  PlayerRecord* me = nullptr;
  GebaeudeInst* bakery = nullptr;
  ObjektInst* store = nullptr;
  ObjektInst* knowledge = nullptr;
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({1, 10, 0, 0}));
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
    const uint16_t s = me->Slot;
    main_CurPlayer = s;
    bakery = gm_CreateGebaeude(P_BAKERY, s);
    ASSERT_NE(bakery, nullptr);
    bakery->Occupant = s;
    store = gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_PROT, int(STORE), GM_OK_DEEP);
    knowledge = gm_FindFirstObjekt(gm_ListOf(bakery), 2, GM_OK_PROT, int(KNOWLEDGE), GM_OK_DEEP);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(knowledge, nullptr);
    // Only the goods of each case in the store.
    gm_FreeObjektList(gm_ListOf(store));
    gm_FreeObjektList(gm_ListOf(knowledge));
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    lcframes::Install();
    // The frame of the waits runs the commands, its clock going on.
    sv_Duties.pump = [] {
      tb_Ticks += 10;
      return 1;
    };
    sv_Duties.net_exec = [] {
      Step();
      return 1;
    };
    init_ResetHandelListen();
  }
  void TearDown() override {
    lcframes::Uninstall();
    lc_CurRaum = nullptr;
    main_CurPlayer = -1;
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    lcfix::StopGame();
    LocationTest::TearDown();
  }
  // A usable amount in the store (a store counts its slot's marker unit
  // apart).
  void Stock(int prot, int usable) {
    ObjektInst* o = gm_AddObjekt(store->ObjID, prot, usable + 1);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(gm_GetUsableAmount(store, o), usable);
  }
  int32_t GebId() const { return bakery->GebID; }
  int32_t StoreId() const { return store->ObjID; }
  void Knows(int prot, int quantity = 2) { ASSERT_NE(gm_AddObjekt(knowledge->ObjID, prot, quantity), nullptr); }
  PlayerRecord* Worker() {
    uint16_t s = gm_CreatePlayer(0, -1, -1, 25, bakery, 0, 5, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
  }
  int CountActions(int type) {
    int n = 0;
    for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) n += Handlungen[i].Typ == type;
    return n;
  }
};

// ------------------------------------------------------------ slot grid

TEST_F(WorkDialogs, SlotBarsFollowTheRowPattern) {
  struct Case {
    int slots;
    std::vector<int> bars;
  };
  const Case main_cases[] = {
      {0, {2}}, {1, {2}}, {3, {3}}, {5, {3, 2}}, {8, {4, 4}}, {9, {4, 3, 2}}, {13, {4, 4, 3, 2}}, {16, {4, 4, 4, 4}},
      {40, {4, 4, 4, 4}},
  };
  for (const Case& c : main_cases) {
    int out[LC_MAIN_BARS];
    const int n = lc_SlotRows(c.slots, out);
    EXPECT_EQ(std::vector<int>(out, out + n), c.bars) << c.slots << " slots";
  }
  struct Second {
    int slots, first, second;
  };
  const Second second_cases[] = {{0, 0, 2}, {1, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 2, 3}, {7, 3, 4}, {8, 4, 4}, {12, 4, 4}};
  for (const Second& c : second_cases) {
    int out[LC_SECOND_BARS];
    lc_SecondSlotRows(c.slots, out);
    EXPECT_EQ(out[0], c.first) << c.slots;
    EXPECT_EQ(out[1], c.second) << c.slots;
  }
}

TEST_F(WorkDialogs, TheGridGroupsTheStoreAndFollowsItsGoods) {
  store->Werte[0] = 5;
  store->Werte[1] = 3;
  Stock(MEHL, 6);      // kind 37: the main group
  Stock(BROT, 4);      // a product: the second group
  ASSERT_EQ(lc_InitSlotRaster(bakery, store), 0);
  const lc_ListViewsT& v = lc_ListViews;
  EXPECT_EQ(v.bars[0].slots, 3);
  EXPECT_EQ(v.bars[1].slots, 2);
  EXPECT_EQ(v.bars[2].slots, 0);
  EXPECT_EQ(v.bars[LC_MAIN_BARS].slots, 0);
  EXPECT_EQ(v.bars[LC_MAIN_BARS + 1].slots, 3);
  EXPECT_EQ(v.cells[0].prot, MEHL);
  EXPECT_EQ(v.cells[0].amount, 6);
  EXPECT_EQ(v.cells[LC_MAIN_CELLS].prot, BROT);
  // A good that leaves the store empties its cell; the others keep theirs.
  gm_RemoveObjekt(gm_ListOf(store), MEHL);
  ASSERT_EQ(gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, int(MEHL)), nullptr);
  Stock(EISEN, 2);
  lc_InitSlotRaster(bakery, store);
  // The newcomer takes the first cell free before the pass: the old one is
  // emptied only after.
  EXPECT_EQ(v.cells[0].prot, 0);
  EXPECT_EQ(v.cells[1].prot, EISEN);
  lc_InitSlotRaster(bakery, store);
  EXPECT_EQ(v.cells[1].prot, EISEN);
  EXPECT_EQ(v.cells[LC_MAIN_CELLS].prot, BROT);
}

// The trade panels' grids: every good of a cart (or market store) gets a
// cell with what the building's own store holds of it; a market store
// lists only goods the town produces.
TEST_F(WorkDialogs, TradeGridsListTheCartAndCountTheBuildingsStore) {
  ObjektInst* wagon = gm_AddObjekt(bakery->GebID, P_CART, 1);
  ASSERT_NE(wagon, nullptr);
  // A cart's goods ride in its load.
  ObjektInst* cart = gm_FindFirstObjekt(gm_ListOf(wagon), 1, GM_OK_PROT, int(P_LOAD));
  ASSERT_NE(cart, nullptr);
  cart->Werte[0] = 5;
  cart->Werte[1] = 3;
  ASSERT_NE(gm_AddObjekt(cart->ObjID, BROT, 3), nullptr);
  ASSERT_NE(gm_AddObjekt(cart->ObjID, MEHL, 2), nullptr);
  Stock(BROT, 6);
  const lc_ListViewsT& v = lc_ListViews;
  auto cell = [&](int prot) -> const lc_SlotCell* {
    for (const lc_SlotCell& c : v.cells)
      if (c.prot == prot) return &c;
    return nullptr;
  };
  for (int variant : {2, 3}) {
    init_ResetHandelListen();
    ASSERT_EQ(variant == 2 ? lc_InitSlotRaster2(bakery, cart) : lc_InitSlotRaster3(bakery, cart), 0);
    EXPECT_EQ(v.bars[0].slots, 3) << variant;
    EXPECT_EQ(v.bars[1].slots, 2);
    EXPECT_EQ(v.bars[LC_MAIN_BARS + 1].slots, 0) << "no second group";
    const lc_SlotCell* bread = cell(BROT);
    const lc_SlotCell* flour = cell(MEHL);
    ASSERT_TRUE(bread && flour);
    EXPECT_LT(bread - v.cells, LC_MAIN_CELLS) << "a product in the main group too";
    EXPECT_LT(flour - v.cells, LC_MAIN_CELLS);
    EXPECT_EQ(bread->amount, 6) << "the building's own stock";
    EXPECT_EQ(bread->capacity, gm_GetCapacity(store));
    EXPECT_EQ(flour->amount, 0) << "not held by the building";
    // The bread leaves the cart: the trade panel keeps its cell, the
    // others empty it.
    gm_RemoveObjekt(gm_ListOf(cart), BROT);
    variant == 2 ? lc_InitSlotRaster2(bakery, cart) : lc_InitSlotRaster3(bakery, cart);
    EXPECT_EQ(cell(BROT) != nullptr, variant == 2) << variant;
    EXPECT_NE(cell(MEHL), nullptr);
    ASSERT_NE(gm_AddObjekt(cart->ObjID, BROT, 3), nullptr);
  }
  // A full row pattern in these views: 13 slots make four bars.
  cart->Werte[0] = 13;
  lc_InitSlotRaster2(bakery, cart);
  EXPECT_EQ(v.bars[3].slots, 2);
  // A market store: only what the town's market lists as produced here.
  MarktWare* goods[2] = {};
  for (MarktWare& w : gm_Markt[gm_CurrentTown].Goods)
    if (w.ObjProt && !goods[0]) goods[0] = &w;
    else if (w.ObjProt && !goods[1]) goods[1] = &w;
  ASSERT_TRUE(goods[0] && goods[1]) << "the demo market trades goods";
  ObjektInst* market = gm_AddObjekt(bakery->GebID, P_MARKET_STORE, 1);
  ASSERT_NE(market, nullptr);
  market->Werte[0] = 4;
  for (MarktWare* w : goods) ASSERT_NE(gm_AddObjekt(market->ObjID, w->ObjProt, 3), nullptr);
  const int32_t keep[2] = {goods[0]->Available, goods[1]->Available};
  goods[0]->Available = 1;
  goods[1]->Available = 0;
  init_ResetHandelListen();
  lc_InitSlotRaster3(bakery, market);
  EXPECT_NE(cell(goods[0]->ObjProt), nullptr);
  EXPECT_EQ(cell(goods[1]->ObjProt), nullptr) << "not made in the town";
  lc_InitSlotRaster2(bakery, market);
  EXPECT_NE(cell(goods[1]->ObjProt), nullptr) << "the trade panel lists it";
  goods[0]->Available = keep[0], goods[1]->Available = keep[1];
}

TEST_F(WorkDialogs, FiveReserveClicksReturnTheLevelEachByCommand) {
  Stock(MEHL, 6);
  ObjektInst* good = gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, int(MEHL));
  ASSERT_NE(good, nullptr);
  gm_SetI32(good->Werte, 0, 2);
  const int expected[5] = {3, 4, 0, 1, 2};
  for (int k = 0; k < 5; ++k) {
    const int slot = lc_CycleReserve(good);
    ASSERT_GE(slot, 0);
    // Nothing changes before the patch runs.
    EXPECT_EQ(gm_GetI32(good->Werte, 0), k == 0 ? 2 : expected[k - 1]);
    Step();
    EXPECT_EQ(cm_GetRequestState(slot), CM_DONE);
    EXPECT_EQ(gm_GetI32(good->Werte, 0), expected[k]) << "click " << k + 1;
  }
}

TEST_F(WorkDialogs, PricesOfTheMarketPlaceAndElsewhere) {
  gm_Opt.static_prices = 1;   // the prices of the table, not of a market
  GebaeudeInst* market = gm_CreateGebaeude(P_MARKET, GM_NO_SLOT);
  ASSERT_NE(market, nullptr);
  gm_GetMarketPrice(BROT, gm_CurrentTown);   // the chain's prices are worked out on first use
  const float price = gm_GetMarketPrice(BROT, gm_CurrentTown);
  ASSERT_GT(price, 0);
  EXPECT_FLOAT_EQ(lc_SlotSalePrice(market, BROT), price * 1.1f);
  EXPECT_FLOAT_EQ(lc_SlotPurchasePrice(bakery, BROT), price * 0.9f);
  bakery->Preisfaktor = 1.25f;
  EXPECT_FLOAT_EQ(lc_SlotSalePrice(bakery, BROT), price * 1.25f);
  gm_Opt.static_prices = 0;
}

// ------------------------------------------------------------ production

TEST_F(WorkDialogs, ProducibleIsTheSmallestRawReachTimesTheBatch) {
  ObjektProt& op = lpObjektePROT[SPRENGKUGEL];
  const ObjektProt keep = op;
  op.Roh[0] = MEHL, op.RohMenge[0] = 2;
  op.Roh[1] = GETREIDE, op.RohMenge[1] = 1;
  op.Einheiten = 3;
  Stock(MEHL, 7);
  Stock(GETREIDE, 5);
  EXPECT_EQ(lc_Producible(store, SPRENGKUGEL), 9);
  // A raw material needed 0 times does not divide; one not in store stops it.
  op.RohMenge[1] = 0;
  EXPECT_EQ(lc_Producible(store, SPRENGKUGEL), 9);
  op.Roh[2] = BREZEL, op.RohMenge[2] = 1;
  EXPECT_EQ(lc_Producible(store, SPRENGKUGEL), 0);
  op = keep;
  // Without raw materials: as many as wanted.
  EXPECT_EQ(lc_Producible(store, GETREIDE), INT_MAX);
}

TEST_F(WorkDialogs, RowsListKnownProductsOnceAndSkipQuantityOne) {
  Knows(BROT);
  Knows(SPRENGKUGEL);
  Knows(BROT);
  Knows(BREZEL, 1);
  Stock(MEHL, 3);
  Stock(BROT, 5);
  const int n = lc_FillProduktZeilen(bakery, store, knowledge);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(lc_ProduktZeilen[0].product, BROT);
  EXPECT_EQ(lc_ProduktZeilen[0].raw[0], MEHL);
  EXPECT_EQ(lc_ProduktZeilen[0].raw_count[0], 1);
  EXPECT_EQ(lc_ProduktZeilen[0].producible, 3 * 4);   // 3 flour, 4 loaves a batch
  EXPECT_EQ(lc_ProduktZeilen[0].stock, 5);
  EXPECT_EQ(lc_ProduktZeilen[1].product, SPRENGKUGEL);
  EXPECT_EQ(lc_ProduktZeilen[1].producible, 0);       // no grain in store
}

TEST_F(WorkDialogs, TheRequestCarriesTheProductBuildingAndStore) {
  HandlungRequest r = lc_ProduktionRequest(bakery, store, BROT);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
  int32_t v;
  EXPECT_EQ(b[4], 4);
  memcpy(&v, b + 8, 4);
  EXPECT_EQ(v, me->PlayerID);
  memcpy(&v, b + 12, 4);
  EXPECT_EQ(v, GebId());
  EXPECT_EQ(b[54], 1);
  uint16_t p;
  memcpy(&p, b + 88, 2);
  EXPECT_EQ(p, BROT);
  memcpy(&v, b + 88 + 4, 4);
  EXPECT_EQ(v, -1);
  memcpy(&v, b + 88 + 16, 4);
  EXPECT_EQ(v, GebId());
  memcpy(&v, b + 88 + 20, 4);
  EXPECT_EQ(v, StoreId());
  memcpy(&v, b + 16, 4);
  EXPECT_EQ(v, 0);   // parameters 0 and 1
}

TEST_F(WorkDialogs, ARowClickSelectsStartsOrRefuses) {
  Knows(BROT);
  Stock(MEHL, 4);
  PlayerRecord* a = Worker();
  PlayerRecord* b = Worker();
  PlayerRecord* c = Worker();
  ASSERT_TRUE(a && b && c);
  sv_CommandList[0] = a, sv_CommandList[1] = b, sv_CommandList[2] = c;
  lc_CurRaum = gm_FindFirstObjekt(gm_ListOf(bakery), 1, GM_OK_PROT, int(ROOM_BAKERY));
  ASSERT_NE(lc_CurRaum, nullptr);

  // Nobody selected and nobody at work: nothing selected, nothing posted.
  EXPECT_EQ(lc_ProduktClick(bakery, store, BROT), 0);
  EXPECT_FALSE(lc_AnyoneSelected());
  EXPECT_EQ(CountActions(HE_PRODUKTION), 0);

  // Two selected: one production is made and both move onto it.
  sv_CharacterSelection[a->Slot] = sv_CharacterSelection[b->Slot] = 1;
  EXPECT_EQ(lc_ProduktClick(bakery, store, BROT), 1);
  // Who works on it changes by command, alike on every machine: not yet.
  EXPECT_EQ(a->Handlung, 0);
  ASSERT_NE(lc_FindProduktion(bakery, BROT), nullptr);
  EXPECT_EQ(sv_CountHEParticipants(lc_FindProduktion(bakery, BROT)), 0);
  Step();
  ASSERT_EQ(CountActions(HE_PRODUKTION), 1);
  Handlung* h = lc_FindProduktion(bakery, BROT);
  ASSERT_NE(h, nullptr);
  const int32_t target = h->Target, id = h->Id;
  EXPECT_EQ(target, GebId());
  EXPECT_EQ(he_GetI32(h->Data, 16), GebId());
  EXPECT_EQ(he_GetI32(h->Data, 20), StoreId());
  EXPECT_EQ(a->Handlung, id);
  EXPECT_EQ(b->Handlung, id);
  EXPECT_NE(c->Handlung, id);
  EXPECT_FALSE(lc_AnyoneSelected());

  // Nobody selected again: those making bread are selected, nothing posted.
  EXPECT_EQ(lc_ProduktClick(bakery, store, BROT), 0);
  EXPECT_TRUE(sv_CharacterSelection[a->Slot] && sv_CharacterSelection[b->Slot]);
  EXPECT_FALSE(sv_CharacterSelection[c->Slot]);
  EXPECT_EQ(CountActions(HE_PRODUKTION), 1);

  // The third joins the same production: no second one is made.
  memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  sv_CharacterSelection[c->Slot] = 1;
  EXPECT_EQ(lc_ProduktClick(bakery, store, BROT), 1);
  Step();
  EXPECT_EQ(CountActions(HE_PRODUKTION), 1);
  EXPECT_EQ(c->Handlung, id);
}

// The drawing's index of the building's work, made once a frame, follows
// actions made or ended within the frame.
TEST_F(WorkDialogs, TheIndexOfTheWorkFollowsNewAndEndedActions) {
  lc_IndexWork(bakery);
  EXPECT_EQ(lc_IndexedWork(BROT), nullptr);
  HandlungRequest req = lc_ProduktionRequest(bakery, store, BROT);
  const int slot = cm_RequestCreateHE(&req);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  Handlung* h = he_FindById(cm_GetRequestResult(slot));
  ASSERT_NE(h, nullptr);
  lc_IndexWork(bakery);   // the same frame, but a new action
  EXPECT_EQ(lc_IndexedWork(BROT), h);
  EXPECT_EQ(lc_IndexedAction(HE_ABBAU, BROT), nullptr);
  EXPECT_EQ(lc_IndexedWork(MEHL), nullptr);
  he_Free(h);
  EXPECT_EQ(lc_IndexedWork(BROT), nullptr) << "an ended action is not shown";
  lc_IndexWork(nullptr);
  EXPECT_EQ(lc_IndexedWork(BROT), nullptr);
}

TEST_F(WorkDialogs, TheFirstActionOfAGameCanBeJoinedByCommand) {
  // A new game: the action counter starts from nothing.
  he_NextId = 0;
  PlayerRecord* a = Worker();
  ASSERT_NE(a, nullptr);
  HandlungRequest req = lc_ProduktionRequest(bakery, store, BROT);
  const int slot = cm_RequestCreateHE(&req);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  Handlung* h = he_FindById(cm_GetRequestResult(slot));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_GE(id, 1) << "0 is a person's 'no action'";
  const int join = cm_RequestChangePlayerHe(a->PlayerID, 0, id);
  Step();
  Step();   // the activity type's patch that the move posted
  EXPECT_EQ(cm_GetRequestState(join), CM_DONE);
  EXPECT_EQ(a->Handlung, id);
  EXPECT_EQ(sv_CountHEParticipants(h), 1);
  EXPECT_EQ(a->UiState, HE_PRODUKTION) << "the activity type by field patch";
  int icons[SV_ACTIVITY_ICONS];
  EXPECT_GE(sv_GetActivityText(a, icons), 1) << "shown as at work";
  // An action this machine does not know moves nobody.
  const int unknown = cm_RequestChangePlayerHe(a->PlayerID, 0, id + 1000);
  Step();
  EXPECT_EQ(cm_GetRequestState(unknown), CM_FAILED);
  EXPECT_EQ(a->Handlung, id);
  // No action: the person leaves it.
  cm_RequestChangePlayerHe(a->PlayerID, 0, 0);
  Step();
  EXPECT_EQ(a->Handlung, 0);
  EXPECT_EQ(sv_CountHEParticipants(h), 0);
}

TEST_F(WorkDialogs, AFullStoreOrMissingRawMaterialsStartNothing) {
  PlayerRecord* a = Worker();
  ASSERT_NE(a, nullptr);
  sv_CommandList[0] = a;
  // No flour at all: text 189.
  EXPECT_EQ(lc_ProduktionBlocked(store, BROT), 189);
  sv_CharacterSelection[a->Slot] = 1;
  EXPECT_EQ(lc_ProduktClick(bakery, store, BROT), -1);
  Step();
  EXPECT_EQ(CountActions(HE_PRODUKTION), 0);
  EXPECT_EQ(a->Handlung, 0);
  // With flour but a store without room: 188 for goods, 187 for raw kinds.
  Stock(MEHL, 1);
  EXPECT_EQ(lc_ProduktionBlocked(store, BROT), 0);
  store->Werte[0] = store->Werte[1] = 0;
  int full = 0;
  for (int p : {BROT, GETREIDE}) {
    if (gm_GetFreeStorage(store, p, gm_ObjProt(p)->Einheiten)) continue;
    ++full;
    EXPECT_EQ(lc_ProduktionBlocked(store, p), p == BROT ? 188 : 187) << p;
  }
  EXPECT_EQ(full, 2) << "a store without slots has room for nothing new";
}

// ------------------------------------------------------------ sites

// The outside sites' dialogs on the demo mine (its store, goods box and
// deposit object) and quarry.
class SiteDialogs : public WorkDialogs {
 protected:
  GebaeudeInst* mine = nullptr;
  ObjektInst* mstore = nullptr;
  ObjektInst* known = nullptr;
  ObjektInst* deposit = nullptr;
  void SetUp() override {
    WorkDialogs::SetUp();
    if (HasFatalFailure()) return;
    mine = gm_CreateGebaeude(P_MINE, me->Slot);
    ASSERT_NE(mine, nullptr);
    mine->Occupant = me->Slot;
    mstore = gm_FindFirstObjekt(gm_ListOf(mine), 2, GM_OK_PROT, int(STORE), GM_OK_DEEP);
    known = gm_FindFirstObjekt(gm_ListOf(mine), 2, GM_OK_PROT, int(KNOWLEDGE), GM_OK_DEEP);
    deposit = gm_FindFirstObjekt(gm_ListOf(mine), 2, GM_OK_PROT, int(DEPOSIT), GM_OK_DEEP);
    ASSERT_TRUE(mstore && known && deposit) << "the demo mine has a store, a goods box and a deposit object";
    gm_FreeObjektList(gm_ListOf(known));
    gm_FreeObjektList(gm_ListOf(deposit));
  }
  PlayerRecord* Miner() {
    uint16_t s = gm_CreatePlayer(0, -1, -1, 25, mine, 0, 5, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
  }
};

TEST_F(SiteDialogs, MiningRowsAreTheKnownRawMaterialsWithWhatIsLeftInTheGround) {
  ASSERT_NE(gm_AddObjekt(known->ObjID, ERZ, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(known->ObjID, KOHLE, 3), nullptr);
  ASSERT_NE(gm_AddObjekt(known->ObjID, HOLZ, 1), nullptr) << "quantity 1: not known enough";
  ASSERT_NE(gm_AddObjekt(known->ObjID, EISEN, 2), nullptr) << "kind 37: not mined";
  ASSERT_NE(gm_AddObjekt(deposit->ObjID, ERZ, 40), nullptr);
  const int n = lc_FillAbbauZeilen(mine, mstore, known, deposit);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(lc_ProduktZeilen[0].product, ERZ);
  EXPECT_EQ(lc_ProduktZeilen[0].producible, 40);
  EXPECT_EQ(lc_ProduktZeilen[0].raw[0], 0);
  EXPECT_EQ(lc_ProduktZeilen[1].product, KOHLE);
  EXPECT_EQ(lc_ProduktZeilen[1].producible, 0) << "nothing of it found yet";
  // The search always offers the new search first, then the same materials.
  EXPECT_EQ(lc_FillSucheZeilen(nullptr), 1);
  EXPECT_EQ(lc_ProduktZeilen[0].product, 0);
  ASSERT_EQ(lc_FillSucheZeilen(known), 3);
  EXPECT_EQ(lc_ProduktZeilen[0].product, 0);
  EXPECT_EQ(lc_ProduktZeilen[1].product, ERZ);
  EXPECT_EQ(lc_ProduktZeilen[2].product, KOHLE);
}

TEST_F(SiteDialogs, EachRowKindPostsItsOwnRequest) {
  const int32_t geb = mine->GebID, st = mstore->ObjID, dep = deposit->ObjID, kn = known->ObjID, mine_id = me->PlayerID;
  struct Case {
    int mode, product, type;
    std::vector<std::pair<int, int32_t>> fields;   // type data offset, int32 value
  };
  const Case cases[] = {
      {LC_ZEILEN_WERK, ERZ, 4, {{4, -1}, {16, geb}, {20, st}}},
      {LC_ZEILEN_ORT, ERZ, 4, {{4, -1}, {16, geb}, {20, st}}},
      {LC_ZEILEN_ABBAU, ERZ, 3, {{12, geb}, {16, dep}, {20, st}}},
      {LC_ZEILEN_SUCHE, ERZ, 8, {{4, geb}, {8, dep}}},
      {LC_ZEILEN_SUCHE, 0, 9, {{0, geb}, {4, kn}, {8, dep}}},
  };
  for (const Case& c : cases) {
    HandlungRequest r = lc_ZeilenRequest(mine, c.mode, c.product, mstore, known, deposit);
    EXPECT_EQ(r.Typ, c.type) << c.mode;
    EXPECT_EQ(r.Target, geb);
    EXPECT_EQ(r.Owner, mine_id);
    EXPECT_EQ(r.Flags, 1);
    EXPECT_EQ(r.Params[0], 0) << "parameters 0 and 1";
    EXPECT_EQ(r.Params[1], 0);
    if (c.type != 9) {
      uint16_t p;
      memcpy(&p, r.Daten, 2);
      EXPECT_EQ(p, c.product) << c.type;
    }
    for (const auto& [at, v] : c.fields) EXPECT_EQ(he_GetI32(r.Daten, at), v) << "type " << c.type << " +" << at;
  }
  // Mining is the occupant's; a search is the current player's.
  mine->Occupant = GM_NO_SLOT;
  EXPECT_EQ(lc_ZeilenRequest(mine, LC_ZEILEN_ABBAU, ERZ, mstore, known, deposit).Owner, -1);
  EXPECT_EQ(lc_ZeilenRequest(mine, LC_ZEILEN_SUCHE, 0, mstore, known, deposit).Owner, mine_id);
}

TEST_F(SiteDialogs, SearchersAreSentByCommandAndFoundAgainWithNobodySelected) {
  PlayerRecord* a = Miner();
  PlayerRecord* b = Miner();
  ASSERT_TRUE(a && b);
  sv_CommandList[0] = a, sv_CommandList[1] = b;
  sv_CharacterSelection[a->Slot] = 1;
  // The new-search row: one type-9 action, the selected one on it.
  EXPECT_EQ(lc_ZeilenClick(mine, LC_ZEILEN_SUCHE, 0, mstore, known, deposit), 1) << err_LastMessage();
  Step();
  Handlung* h = lc_FindZeilenAction(mine, HE_NEUE_VORKOMMEN_SUCHEN, 0);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  EXPECT_EQ(a->Handlung, id);
  const int32_t state = h->State;
  EXPECT_EQ(state, 1) << "started by command";
  EXPECT_FALSE(lc_AnyoneSelected());
  // Nobody selected: the searcher is shown, nothing is posted.
  EXPECT_EQ(lc_ZeilenClick(mine, LC_ZEILEN_SUCHE, 0, mstore, known, deposit), 0);
  EXPECT_TRUE(sv_CharacterSelection[a->Slot]);
  EXPECT_FALSE(sv_CharacterSelection[b->Slot]);
  EXPECT_EQ(CountActions(HE_NEUE_VORKOMMEN_SUCHEN), 1);
  // The miner's row with b: a mining action of its own.
  memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  sv_CharacterSelection[b->Slot] = 1;
  ASSERT_NE(gm_AddObjekt(deposit->ObjID, ERZ, 40), nullptr);
  EXPECT_EQ(lc_ZeilenClick(mine, LC_ZEILEN_ABBAU, ERZ, mstore, known, deposit), 1) << err_LastMessage();
  Step();
  Handlung* m = lc_FindZeilenAction(mine, HE_ABBAU, ERZ);
  ASSERT_NE(m, nullptr);
  const int32_t mining_id = m->Id;
  EXPECT_EQ(b->Handlung, mining_id);
  EXPECT_EQ(a->Handlung, id) << "the searcher keeps searching";
}

TEST_F(SiteDialogs, ProgressOfEachKindOfWork) {
  Handlung h{};
  EXPECT_EQ(lc_ZeilenProgress(nullptr), 0);
  h.Typ = HE_ABBAU;
  const float total = 120;
  gm_SetI32(h.Data, 4, 30);
  memcpy(h.Data + 8, &total, 4);
  EXPECT_EQ(lc_ZeilenProgress(&h), 0) << "nobody at work";
  gm_SetI32(h.Param, 4, 1);
  EXPECT_EQ(lc_ZeilenWorkers(&h), 1);
  EXPECT_FLOAT_EQ(lc_ZeilenProgress(&h), 0.75f);
  const float none = 0;
  memcpy(h.Data + 8, &none, 4);
  EXPECT_EQ(lc_ZeilenProgress(&h), 0) << "a total of 0 shows 0";
  h.Typ = HE_VORKOMMEN_SUCHEN;
  h.Start = gm_Now;
  h.Next = gm_Now;
  gm_AddTime(&h.Next, 4, 0, 0);
  EXPECT_EQ(lc_ZeilenProgress(&h), 0);
  const GameTime keep = gm_Now;
  gm_AddTime(&gm_Now, 1, 0, 0);
  EXPECT_FLOAT_EQ(lc_ZeilenProgress(&h), 0.25f);
  gm_Now = keep;
}

TEST_F(SiteDialogs, SiteProductsNeedEveryRawMaterialKnownAsTheSiteRequires) {
  // Two products of the quarry's trade made of its stone: one whose stone
  // is known with quantity 2, one whose clay is known with quantity 3.
  GebaeudeInst* quarry = gm_CreateGebaeude(P_QUARRY, me->Slot);
  GebaeudeInst* plot = gm_CreateGebaeude(P_PLOT, me->Slot);
  ASSERT_TRUE(quarry && plot);
  ObjektInst* qk = gm_FindFirstObjekt(gm_ListOf(quarry), 2, GM_OK_PROT, int(KNOWLEDGE), GM_OK_DEEP);
  ObjektInst* pk = gm_FindFirstObjekt(gm_ListOf(plot), 2, GM_OK_PROT, int(KNOWLEDGE), GM_OK_DEEP);
  ASSERT_TRUE(qk && pk);
  gm_FreeObjektList(gm_ListOf(qk));
  gm_FreeObjektList(gm_ListOf(pk));
  ObjektProt& a = lpObjektePROT[SPRENGKUGEL];
  ObjektProt& b = lpObjektePROT[BREZEL];
  const ObjektProt keep_a = a, keep_b = b;
  const int32_t betrieb_a = gm_ObjektBetrieb[SPRENGKUGEL], betrieb_b = gm_ObjektBetrieb[BREZEL];
  a.Roh[0] = STEIN, a.RohMenge[0] = 1, a.Roh[1] = 0xFFFF, a.Roh[2] = 0;
  b.Roh[0] = LEHM, b.RohMenge[0] = 1, b.Roh[1] = 0;
  gm_ObjektBetrieb[SPRENGKUGEL] = gm_ObjektBetrieb[BREZEL] = P_QUARRY;
  ASSERT_NE(gm_AddObjekt(qk->ObjID, STEIN, 2), nullptr);
  ASSERT_NE(gm_AddObjekt(qk->ObjID, LEHM, 3), nullptr);
  std::vector<int> rows;
  for (int i = 0, n = lc_FillOrtZeilen(quarry, nullptr, qk); i < n; ++i) rows.push_back(lc_ProduktZeilen[i].product);
  EXPECT_EQ(rows, std::vector<int>{SPRENGKUGEL}) << "raw materials (kind 23) are no site products; clay known 3 times is not enough";
  // The plot (prototype 30) takes its raw materials in any quantity.
  gm_ObjektBetrieb[SPRENGKUGEL] = gm_ObjektBetrieb[BREZEL] = P_PLOT;
  ASSERT_NE(gm_AddObjekt(pk->ObjID, STEIN, 1), nullptr);
  ASSERT_NE(gm_AddObjekt(pk->ObjID, LEHM, 3), nullptr);
  rows.clear();
  for (int i = 0, n = lc_FillOrtZeilen(plot, nullptr, pk); i < n; ++i) rows.push_back(lc_ProduktZeilen[i].product);
  EXPECT_EQ(rows, (std::vector<int>{SPRENGKUGEL, BREZEL}));
  // A raw material's button chooses it for the caption; again, clears it.
  lc_RohstoffClick(0, 0);
  EXPECT_EQ(lc_GewaehlterRohstoff, STEIN);
  lc_ProduktZeilen[0].selected_raw = 0;
  lc_RohstoffClick(0, 0);
  EXPECT_EQ(lc_GewaehlterRohstoff, 0);
  lc_RohstoffClick(0, 1);
  EXPECT_EQ(lc_GewaehlterRohstoff, 0) << "a skipped place chooses nothing";
  a = keep_a, b = keep_b;
  gm_ObjektBetrieb[SPRENGKUGEL] = betrieb_a, gm_ObjektBetrieb[BREZEL] = betrieb_b;
}

// ------------------------------------------------------------ upgrades

namespace upgrade_answers {
int asked;
int Yes(intptr_t, int) { return ++asked, 1; }
int No(intptr_t, int) { return ++asked, 0; }
}  // namespace upgrade_answers

TEST_F(WorkDialogs, UpgradesCostByDifficultyInMoneyOrInPointsAndInstallInOneGroup) {
  using upgrade_answers::asked;
  GebaeudeInst* mason = gm_CreateGebaeude(P_MASON, me->Slot);
  ASSERT_NE(mason, nullptr);
  mason->Occupant = me->Slot;
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(mason), 1, GM_OK_PROT, int(ROOM_MASON));
  ASSERT_NE(room, nullptr);
  // Half the base price at difficulty 0 up to one and a half at 4.
  const int base = static_cast<int>(eval_ObjektPreis2Credits(SHED, 100));
  ASSERT_GT(base, 0);
  const int prices[5] = {base / 2, base * 3 / 4, base, base * 5 / 4, base * 3 / 2};
  for (int d = 0; d < 5; ++d) EXPECT_EQ(lc_UpgradePrice(SHED, d), prices[d]) << "difficulty " << d;
  main_Difficulty = 2;
  lcframes::g_player = [](int) { return lcframes::AnswerDialog(), 0; };

  // A new object bought for money: the price leaves the occupant's purse and
  // the object-building action comes in the same group.
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, base + 50, false), 0);
  // The family's upgrade spending (the total the computer masters raise).
  Dynastie* family = gm_GetDynasty(me);
  ASSERT_NE(family, nullptr);
  auto spent = [family] { return he_GetI32(reinterpret_cast<const uint8_t*>(family), 18 + 84); };
  const int32_t spent_before = spent();
  asked = 0;
  EXPECT_FALSE(lc_BuyUpgrade(mason, room, SHED, upgrade_answers::No));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(CountActions(HE_OBJEKT_BAUEN), 0) << "a no buys nothing";
  EXPECT_TRUE(lc_BuyUpgrade(mason, room, SHED, upgrade_answers::Yes)) << err_LastMessage();
  Step();
  EXPECT_EQ(gm_GetPlayerCash(me), 50);
  EXPECT_EQ(spent(), spent_before + base) << "the price counts once, by command: " << err_LastMessage();
  ASSERT_EQ(CountActions(HE_OBJEKT_BAUEN), 1);
  const Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, int(HE_OBJEKT_BAUEN));
  ASSERT_NE(h, nullptr);
  const int32_t mason_id = mason->GebID, my_id = me->PlayerID, room_id = room->ObjID;
  EXPECT_EQ(he_GetI32(h->Data, 0), mason_id);
  EXPECT_EQ(he_GetI32(h->Data, 4), my_id);
  EXPECT_EQ(he_GetI32(h->Data, 8), SHED);
  // Lacking the money: the check refuses before the question.
  asked = 0;
  EXPECT_FALSE(lc_BuyUpgrade(mason, room, SHED, upgrade_answers::Yes));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(CountActions(HE_OBJEKT_BAUEN), 1);

  // In action points: no money, the points by command; too few points
  // post nothing.
  ASSERT_EQ(gm_ObjProt(GRINDSTONE)->NoBuy, 2) << "the demo's points upgrade";
  me->APLeft = 1;
  EXPECT_FALSE(lc_BuyUpgrade(mason, room, GRINDSTONE, upgrade_answers::Yes));
  Step();
  EXPECT_EQ(CountActions(HE_OBJEKT_BAUEN), 1);
  EXPECT_EQ(int(me->APLeft), 1);
  me->APLeft = 5;
  EXPECT_TRUE(lc_BuyUpgrade(mason, room, GRINDSTONE, upgrade_answers::Yes)) << err_LastMessage();
  Step();
  EXPECT_EQ(int(me->APLeft), 3);
  EXPECT_EQ(gm_GetPlayerCash(me), 50);
  EXPECT_EQ(spent(), spent_before + base) << "points are no spending";
  EXPECT_EQ(CountActions(HE_OBJEKT_BAUEN), 2);

  // Any other kind installs by an upgrade action bound to the room; while
  // that action has no handlers it is refused before anything is asked.
  HandlungRequest r = lc_UpgradeRequest(mason, room, TABLE, my_id);
  EXPECT_EQ(r.Typ, 2);
  EXPECT_EQ(r.Owner, my_id);
  EXPECT_EQ(r.Target, mason_id);
  uint16_t p;
  memcpy(&p, r.Daten, 2);
  EXPECT_EQ(p, TABLE);
  EXPECT_EQ(he_GetI32(r.Daten, 4), room_id);
  // Bought, it is paid and its delivery is ordered for the room.
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, 100000, false), 0);
  const int32_t cash_before = gm_GetPlayerCash(me);
  asked = 0;
  EXPECT_TRUE(lc_BuyUpgrade(mason, room, TABLE, upgrade_answers::Yes)) << err_LastMessage();
  Step();
  EXPECT_EQ(asked, 1);
  EXPECT_LT(gm_GetPlayerCash(me), cash_before);
  ASSERT_EQ(CountActions(2), 1);
  EXPECT_EQ(he_GetI32(he_ff_Handlung(1, HE_KEY_TYP, 2)->Data, 4), room_id);
  main_Difficulty = 0;
}

// ------------------------------------------------------------ collecting

TEST_F(WorkDialogs, HerbsByLevelAndTypeAnimalsAlwaysThree) {
  int goods[3];
  EXPECT_EQ(lc_SammelGueter(bakery, 20, goods), 2);   // type 8
  GebaeudeInst* smithy2 = gm_CreateGebaeude(P_SMITHY + 1, GM_NO_SLOT);
  GebaeudeInst* smithy1 = gm_CreateGebaeude(P_SMITHY, GM_NO_SLOT);
  ASSERT_TRUE(smithy1 && smithy2);
  EXPECT_EQ(lc_SammelGueter(smithy1, 20, goods), 2);
  EXPECT_EQ(lc_SammelGueter(smithy2, 20, goods), 3);
  EXPECT_EQ(goods[2], 454);
  EXPECT_EQ(lc_SammelGueter(bakery, 21, goods), 3);
  EXPECT_EQ(goods[0], 449);
}

TEST_F(WorkDialogs, EightSelectedSendTheFirstSixInPersonOrder) {
  std::vector<PlayerRecord*> w;
  for (int i = 0; i < 8; ++i) w.push_back(Worker());
  int count = -1;
  HandlungRequest none = lc_SammelRequest(bakery, nullptr, 20, 452, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none.Daten[0], 0);
  // Selected in reverse: the order sent is the person table's.
  for (int i = 7; i >= 0; --i) sv_CharacterSelection[w[i]->Slot] = 1;
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(bakery), 1, GM_OK_PROT, int(ROOM_BAKERY));
  HandlungRequest r = lc_SammelRequest(bakery, room, 20, 453, &count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(r.Typ, 20);
  EXPECT_EQ(r.Target, GebId());
  EXPECT_EQ(r.Owner, me->PlayerID);
  EXPECT_EQ(r.Daten[0], 6);
  uint16_t p;
  memcpy(&p, r.Daten + 2, 2);
  EXPECT_EQ(p, 453);
  int32_t room_id;
  memcpy(&room_id, r.Daten + 4, 4);
  const int32_t room_obj = room->ObjID;
  EXPECT_EQ(room_id, room_obj);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Teilnehmer[i], w[i]->PlayerID) << i;
  EXPECT_EQ(r.Teilnehmer[6], -1);
  EXPECT_EQ(r.Teilnehmer[7], -1);
}

// ------------------------------------------------------------ building

TEST_F(WorkDialogs, CategoriesByOfficeAndProfession) {
  me->Amt = 0;
  EXPECT_FALSE(lc_BauKategorieFrei(me, 3));
  me->Amt = 10;
  EXPECT_TRUE(lc_BauKategorieFrei(me, 3));
  me->Amt = 15;
  EXPECT_TRUE(lc_BauKategorieFrei(me, 3));
  me->Beruf = 51;
  EXPECT_FALSE(lc_BauKategorieFrei(me, 7));
  me->Beruf = 52;
  EXPECT_TRUE(lc_BauKategorieFrei(me, 7));
  me->Beruf = 57;
  EXPECT_TRUE(lc_BauKategorieFrei(me, 7));
  for (int cat : {1, 4, 6, 8}) EXPECT_TRUE(lc_BauKategorieFrei(me, cat)) << cat;
}

TEST_F(WorkDialogs, TheListKeepsOutTownHallsAndTavernsAndGreysRelatedOnes) {
  for (int cat : lc_BauKategorien) {
    lc_BauEintrag e[LC_BAU_ENTRIES];
    const int n = lc_BauListe(me, cat, e);
    int last = 0;
    for (int i = 0; i < n; ++i) {
      const GebaeudeProt* gp = gm_GebProt(e[i].prot);
      ASSERT_NE(gp, nullptr);
      EXPECT_EQ(gm_GetGebaeudeCategory(gp->Typ), cat);
      EXPECT_GT(e[i].prot, last) << "index order";
      last = e[i].prot;
      const int allowed = gm_CheckGebaeudeErlaubnis(e[i].prot, me->Slot);
      if (e[i].greyed) {
        EXPECT_EQ(allowed, 2);
      } else {
        EXPECT_EQ(allowed, 1);
        EXPECT_NE(gp->Typ, 15);
        EXPECT_NE(gp->Typ, 6);
        EXPECT_EQ(e[i].price, gm_GetWeightedGebaeudeValue(me, e[i].prot));
      }
    }
    // Every allowed prototype of the category but types 15 and 6 is there.
    for (int p = 1; p < GM_GEB_PROTS; ++p) {
      const GebaeudeProt* gp = gm_GebProt(p);
      if (!gp || !gp->Name[0] || gm_GetGebaeudeCategory(gp->Typ) != cat) continue;
      const int allowed = gm_CheckGebaeudeErlaubnis(p, me->Slot);
      bool listed = false;
      for (int i = 0; i < n; ++i) listed = listed || e[i].prot == p;
      const bool wanted = allowed == 2 || (allowed == 1 && gp->Typ != 15 && gp->Typ != 6);
      EXPECT_EQ(listed, wanted) << "prototype " << p;
    }
  }
}


// The build request on the demo town: laid out as the construction reads
// it, executed by command, paid by its payer.
class BuildRequest : public DemoTownTest {
 protected:
  void SetUp() override {
    DemoTownTest::SetUp();
    if (HasFatalFailure()) return;
    main_CurPlayer = me->Slot;
    lcframes::Install();
    lcframes::g_player = [](int) {
      lcframes::AnswerDialog();
      return 0;
    };
  }
  void TearDown() override {
    lcframes::Uninstall();
    main_CurPlayer = -1;
    DemoTownTest::TearDown();
  }
  static d3_Object* Site() {
    char kind[LC_BK_NAME];
    if (!lc_GetBKName(P_HUETTE, kind)) return nullptr;
    static lc_SiteList list;
    const int n = lc_CollectBauplaetze(kind, &list);
    for (int i = 0; i < n; ++i)
      if (list.Sites[i]) return list.Sites[i];
    return nullptr;
  }
};

TEST_F(BuildRequest, ItIsLaidOutAsTheConstructionReadsItAndPaidByThePlayer) {
  d3_Object* site = Site();
  ASSERT_NE(site, nullptr);
  const int32_t price = gm_GetWeightedGebaeudeValue(me, P_HUETTE);
  ASSERT_GT(price, 0);
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, price + 100, false), 0);
  HandlungRequest r;
  ASSERT_EQ(lc_BauRequest(&r, me, P_HUETTE, 6, site, "gb_HUETTE"), 1);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
  auto i32 = [&](int at) {
    int32_t v;
    memcpy(&v, b + at, 4);
    return v;
  };
  EXPECT_EQ(b[4], HE_GEBAEUDE_BAUEN);
  EXPECT_EQ(i32(8), me->PlayerID);
  EXPECT_EQ(i32(12), me->PlayerID);
  EXPECT_EQ(b[54], 2);
  EXPECT_EQ(i32(88), me->PlayerID) << "payer";
  EXPECT_EQ(i32(92), P_HUETTE);
  EXPECT_EQ(i32(96), price);
  float at[3], pos[3];
  d3_GetWorldPosition(site, site->Position, at);
  memcpy(pos, b + 88 + LC_BAU_POSITION, sizeof pos);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(pos[k], at[k], 0.01f) << k;
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 88 + LC_BAU_GROUP), "gb_HUETTE");
  // Town mode: the town pays.
  gm_StadtHerr = 4242;
  HandlungRequest town;
  ASSERT_EQ(lc_BauRequest(&town, me, P_HUETTE, 3, site, "gb_HUETTE"), 1);
  EXPECT_EQ(he_GetI32(town.Daten, 0), 4242);
  gm_StadtHerr = -1;

  // Through the command: the construction takes it and the player pays.
  const int32_t cash = gm_GetPlayerCash(me);
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  const int32_t id = cm_GetRequestResult(slot);
  Handlung* h = he_FindById(id);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  EXPECT_EQ(h->Typ, HE_GEBAEUDE_BAUEN);
  EXPECT_EQ(he_GetI32(h->Data, 4), P_HUETTE);
  EXPECT_STREQ(reinterpret_cast<const char*>(h->Data + LC_BAU_GROUP), "gb_HUETTE");
  for (int i = 0; i < 8 && he_FindById(id) && he_FindById(id)->State < 4; ++i) {
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    Step();
    Step();
  }
  EXPECT_EQ(gm_GetPlayerCash(me), cash - price);
}

TEST_F(BuildRequest, ATownBuildingIsPaidFromTheTreasuryNotByThePlayer) {
  // The master builder may order a well for the town.
  enum { P_WELL = 8 };
  ObjektInst* treasury = gm_GetTreasury(1);
  ASSERT_NE(treasury, nullptr) << "the demo town has a town hall with its treasury";
  PlayerRecord* town = lcfix::NewPlayer();
  ASSERT_NE(town, nullptr);
  gm_StadtHerr = town->PlayerID;
  me->Beruf = me->Amt = 10;
  ASSERT_TRUE(lc_BauKategorieFrei(me, 3));
  lc_BauEintrag e[LC_BAU_ENTRIES];
  const int n = lc_BauListe(me, 3, e);
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (e[i].prot == P_WELL) at = i;
  ASSERT_GE(at, 0) << "the well is offered";
  const int32_t price = e[at].price;
  ASSERT_GT(price, 0);
  char kind[LC_BK_NAME];
  ASSERT_TRUE(lc_GetBKName(P_WELL, kind));
  static lc_SiteList list;
  d3_Object* site = nullptr;
  for (int i = 0, c = lc_CollectBauplaetze(kind, &list); i < c && !site; ++i) site = list.Sites[i];
  ASSERT_NE(site, nullptr);

  // The treasury is what the check asks: the player's purse is empty.
  EXPECT_EQ(gm_GetPlayerCash(me), 0);
  const int32_t held = gm_GetListMoney(gm_ListOf(treasury));
  if (held < price) {
    EXPECT_FALSE(lc_BauGeldPruefen(me, 3, price));
    ASSERT_EQ(gm_ExecMoveMoney(treasury->ObjID, -1, gm_CurrentTown, price - held, false), 0);
  }
  const int32_t before = gm_GetListMoney(gm_ListOf(treasury));
  EXPECT_TRUE(lc_BauGeldPruefen(me, 3, price));
  HandlungRequest r;
  ASSERT_EQ(lc_BauRequest(&r, me, P_WELL, 3, site, "gb_BRUNNEN"), 1);
  const int slot = cm_RequestCreateHE(&r);
  Step();
  ASSERT_EQ(cm_GetRequestState(slot), CM_DONE) << err_LastMessage();
  const int32_t id = cm_GetRequestResult(slot);
  for (int i = 0; i < 8 && he_FindById(id) && he_FindById(id)->State < 4; ++i) {
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    Step();
    Step();
  }
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(treasury)), before - price);
  EXPECT_EQ(gm_GetPlayerCash(me), 0);
  gm_StadtHerr = -1;
}

TEST_F(BuildRequest, RefusedSitesGroupsAndMissingMoneyPostNothing) {
  d3_Object* site = Site();
  ASSERT_NE(site, nullptr);
  HandlungRequest r{};
  EXPECT_EQ(lc_BauRequest(&r, me, P_HUETTE, 6, nullptr, "gb_HUETTE"), 0);
  EXPECT_EQ(lc_BauRequest(&r, me, P_HUETTE, 6, site, "../gb_HUETTE"), 0);
  EXPECT_EQ(lc_BauRequest(&r, me, P_HUETTE, 6, site, ""), 0);
  EXPECT_EQ(r.Typ, 0) << "left as it was";
  // No money: the check says so and is false; in town mode the treasury
  // is asked, not the player.
  const int32_t price = gm_GetWeightedGebaeudeValue(me, P_HUETTE);
  EXPECT_EQ(gm_GetPlayerCash(me), 0);
  EXPECT_FALSE(lc_BauGeldPruefen(me, 6, price));
  ASSERT_EQ(gm_ExecMoveMoney(me->PlayerID, -1, gm_CurrentTown, price, false), 0);
  EXPECT_TRUE(lc_BauGeldPruefen(me, 6, price));
  ObjektInst* treasury = gm_GetTreasury(1);
  if (treasury) {
    const int32_t held = gm_GetListMoney(gm_ListOf(treasury));
    EXPECT_EQ(lc_BauGeldPruefen(me, 3, held + 1), false);
  } else {
    EXPECT_FALSE(lc_BauGeldPruefen(me, 3, 1)) << "no town hall, no treasury";
  }
}

}  // namespace
