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
  P_BAKERY = 23, P_BAKERY_2 = 24, P_HUETTE = 4, P_MARKET = 8, P_SMITHY = 41,
  ROOM_BAKERY = 207, STORE = 42, KNOWLEDGE = 255,
  MEHL = 422, EISEN = 416, GETREIDE = 421, BROT = 371, SPRENGKUGEL = 372, BREZEL = 373,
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
