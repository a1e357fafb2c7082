// The computer players' buying, building, repair and credit methods on the
// demo tables: credit limits by the hour and the offer score, a credit
// taken with its commands, the quarter rule of a credit for an upgrade,
// repairs by condition, a residence bought from its sale offer, objects and
// rooms bought for a building.
#include <cstring>

#include "ai_fixture.h"
#include "ai_meister.h"
#include "am_buy.h"
#include "gm_market.h"
#include "gs.h"
#include "he.h"
#include "he_gebaeude.h"
#include "he_pool.h"
#include "tb.h"

namespace am_buy_test {

enum { BAKERY = 23, LENDER = 14, HUT = 4, PATRICIAN = 7, BAKER_RANK3 = 22, M_CREDIT = 51 };

class BuyTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    he_Init();
    he_FreeAll();
    // The renovation, upgrade and credit actions belong to the actions' own
    // modules; here they only have to exist. The sale offer runs as in the
    // game: its start marks the building for sale, and a purchase ends it.
    for (int t : {+HE_GEB_RENOVIEREN, +HE_GEB_UPGRADEN, +HE_KREDIT}) he_RegisterType(t, he_Nothing, he_Nothing);
    he_RegisterType(HE_GEB_VERKAUFEN, he_AllocGebVerkaufen, he_RunGebVerkaufen);
    gs_ResetGesetze();
    gm_Now = {2, 8, 0, 0};
    ai_SeedRandom(7);
  }
  void TearDown() override {
    gs_ResetGesetze();
    AiTest::TearDown();
  }
  // A family head with the coins given (in the town's coin).
  PlayerRecord* Head(int32_t coins) {
    PlayerRecord* p = Make(5);
    if (coins > 0) gm_CreateObjekt(p->PlayerID, gm_GetTownCoin(gm_CurrentTown), coins);
    return p;
  }
  GebaeudeInst* Building(int prot, PlayerRecord* occupant) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant ? occupant->Slot : static_cast<uint16_t>(GM_NO_SLOT));
    EXPECT_NE(g, nullptr);
    if (g && occupant) gm_SetGebaeudeOwner(g, occupant->Slot, occupant->Slot);
    return g;
  }
  // A lender with money of its own, run by someone else.
  GebaeudeInst* Lender() {
    PlayerRecord* banker = Make(3);
    GebaeudeInst* g = Building(LENDER, banker);
    gm_SetI32(g, 101, 10);
    gm_CreateObjekt(g->GebID, gm_GetTownCoin(gm_CurrentTown), 400000);
    return g;
  }
  static AmParams P(const uint8_t* b) { return am_GetParams(b); }
  static int Count(int type) {
    int n = 0;
    for (const Handlung& h : Handlungen) n += h.Typ == type;
    return n;
  }
  static const Handlung* First(int type) {
    for (const Handlung& h : Handlungen)
      if (h.Typ == type) return &h;
    return nullptr;
  }
  static int32_t Word(const Handlung* h, int i) {
    int32_t v;
    memcpy(&v, h->Data + 4 * i, 4);
    return v;
  }
};

TEST_F(BuyTest, CreditLimitsFollowTheHourAndOffersAreRatedByTheLawsRate) {
  struct Row {
    int hour, l1, l2, l3;
  } rows[] = {{6, 6400, 12800, 25600}, {8, 6400, 12800, 25600}, {12, 2304, 4608, 9216},
              {18, 0, 0, 0},          {22, 0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(am_CreditLimit(1, r.hour), r.l1) << r.hour;
    EXPECT_EQ(am_CreditLimit(2, r.hour), r.l2) << r.hour;
    EXPECT_EQ(am_CreditLimit(3, r.hour), r.l3) << r.hour;
  }
  EXPECT_NEAR(am_CreditOfferScore(10000, 10, 5, 16), 40000.0f, 2.0f);
  EXPECT_LE(am_CreditOfferScore(10000, 10, 5, 2), 0.0f) << "at a law rate of 2 no offer scores";
}

// A master whose workshop has borrowed little takes the best offer of a
// lender; the money moves, the credit runs and the workshop's total grows.
// The plan leaves the shared generator where it was.
TEST_F(BuyTest, AMasterBorrowsForHisWorkshopAndTheCommandsGoOut) {
  gs_Gesetze[13].value = 16;
  PlayerRecord* p = Head(20000);
  GebaeudeInst* shop = Building(BAKERY, p);
  shop->Budget = 0;
  GebaeudeInst* lender = Lender();
  uint8_t b1[24] = {}, b2[24] = {};
  int got = 0;
  const uint32_t shared = RandomGetSeed();
  for (int seed = 1; seed < 40 && !got; ++seed) {
    ai_SeedRandom(static_cast<uint32_t>(seed));
    memset(b1, 0, sizeof b1);
    memset(b2, 0, sizeof b2);
    got = am_PlanKreditNehmen(0, p, nullptr, b1, b2);
  }
  EXPECT_EQ(RandomGetSeed(), shared) << "the offers were drawn from the shared generator";
  ASSERT_EQ(got, M_CREDIT);
  EXPECT_EQ(P(b1).kind, AMK_BUILDING);
  EXPECT_EQ(P(b1).value, +lender->GebID);
  EXPECT_EQ(P(b1).amount, +shop->GebID);
  const AmParams terms = P(b2);
  ASSERT_EQ(terms.kind, AMK_CREDIT);
  ASSERT_GT(terms.value, 0);
  const int32_t before = am_Cash(p);
  EXPECT_EQ(am_ExecKreditNehmen(p, b1, b2), 0) << "the goal plans again";
  Drain();
  EXPECT_EQ(am_Cash(p), before + terms.value);
  EXPECT_EQ(+shop->Budget, terms.value);
  const Handlung* h = First(HE_KREDIT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(+h->Target, +lender->GebID);
  EXPECT_EQ(Word(h, 0), +lender->GebID);
  EXPECT_EQ(Word(h, 1), +p->PlayerID);
  EXPECT_EQ(Word(h, 2), terms.value);
  // The credit reads its term at word 3 and its rate at word 5, as the
  // lender's own credits write them.
  EXPECT_EQ(Word(h, 3), terms.cost) << "the term in rounds";
  EXPECT_EQ(Word(h, 5), terms.amount) << "the rate";
}

TEST_F(BuyTest, NoCreditToInvestFromSixPmOrForAWorkshopOverItsLimit) {
  gs_Gesetze[13].value = 16;
  PlayerRecord* p = Head(20000);
  GebaeudeInst* shop = Building(BAKERY, p);
  Lender();
  uint8_t b1[24], b2[24];
  for (int seed = 1; seed < 30; ++seed) {
    ai_SeedRandom(static_cast<uint32_t>(seed));
    memset(b1, 0, sizeof b1);
    memset(b2, 0, sizeof b2);
    shop->Budget = 0;
    gm_Now = {2, 18, 0, 0};
    EXPECT_EQ(am_PlanKreditNehmen(0, p, nullptr, b1, b2), 0) << "seed " << seed;
    gm_Now = {2, 8, 0, 0};
    shop->Budget = 6400;
    EXPECT_EQ(am_PlanKreditNehmen(0, p, nullptr, b1, b2), 0) << "the limit itself is reached; seed " << seed;
  }
  // A computer personality never borrows.
  p->Kind = 3;
  shop->Budget = 0;
  EXPECT_EQ(am_PlanKreditNehmen(0, p, nullptr, b1, b2), 0);
}

// The upgrade of a level-1 bakery by a master of rank 3: with a fifth of
// the price missing the planner asks for a credit, with three tenths not.
TEST_F(BuyTest, AnUpgradeBorrowsWhenLessThanAQuarterIsMissing) {
  gs_Gesetze[13].value = 16;
  Lender();
  const int32_t price = static_cast<int32_t>(static_cast<double>(gm_GetGebaeudeBaseValue(BAKERY + 1)) * 0.3);
  ASSERT_GT(price, 0);
  struct Row {
    double missing;
    bool credit;
  } rows[] = {{0.0, false}, {0.2, true}, {0.3, false}};
  for (const Row& r : rows) {
    const int32_t cash = static_cast<int32_t>(price * (1.0 - r.missing) / 0.66) + 1;
    PlayerRecord* p = Head(cash);
    p->Beruf = BAKER_RANK3;
    GebaeudeInst* shop = Building(BAKERY, p);
    GebaeudeInst* home = Building(PATRICIAN, p);
    p->Wohnung = gm_GebHandle(home);
    int seen = 0, credits = 0;
    for (int seed = 1; seed <= 20; ++seed) {
      ai_SeedRandom(static_cast<uint32_t>(seed));
      uint8_t b1[24] = {}, b2[24] = {};
      const int got = am_PlanBetriebBauen(0, p, nullptr, b1, b2);
      if (r.missing == 0.0) {
        ASSERT_EQ(got, 19) << "affordable";
        EXPECT_EQ(P(b1).kind, AMK_GEB_PROT);
        EXPECT_EQ(P(b1).value, BAKERY + 1);
        EXPECT_EQ(P(b2).kind, AMK_BUILDING);
        EXPECT_EQ(P(b2).value, +shop->GebID);
        continue;
      }
      seen += got != 0;
      if (got == M_CREDIT) {
        ++credits;
        EXPECT_EQ(P(b1).amount, -1) << "a credit for a shortage names no workshop";
        EXPECT_GT(P(b2).value, price - static_cast<int32_t>(am_Cash(p) * 0.66f)) << "the sum covers the gap";
      }
    }
    if (r.credit) EXPECT_GT(credits, 0) << r.missing;
    else EXPECT_EQ(seen, 0) << r.missing;
    gm_RemoveGebaeude(shop);
    gm_RemoveGebaeude(home);
  }
}

TEST_F(BuyTest, ARepairIsPlannedByConditionWithItsStepAndPaidByCommand) {
  PlayerRecord* p = Head(200000);
  GebaeudeInst* g = Building(BAKERY, p);
  struct Row {
    int condition, step;  // step 0: never planned
  } rows[] = {{20, 50}, {49, 50}, {55, 30}, {71, 0}, {100, 0}};
  for (const Row& r : rows) {
    g->Zustand = static_cast<uint8_t>(r.condition);
    int planned = 0;
    for (int seed = 1; seed <= 60; ++seed) {
      ai_SeedRandom(static_cast<uint32_t>(seed));
      uint8_t b1[24] = {}, b2[24] = {};
      if (am_PlanRepairBuilding(0, p, nullptr, b1, b2) != 15) continue;
      ++planned;
      EXPECT_EQ(P(b1).value, +g->GebID);
      EXPECT_EQ(P(b1).cost, r.step) << r.condition;
      EXPECT_EQ(P(b1).cash_share, static_cast<float>(amt_CalcRepairCost(g, r.step)));
      EXPECT_EQ(P(b2).kind, AMK_PERSON);
      EXPECT_EQ(P(b2).value, +p->PlayerID);
    }
    if (r.step) EXPECT_GT(planned, 0) << r.condition;
    else EXPECT_EQ(planned, 0) << r.condition;
  }
  // The repair cost: 0.5 % of the full value per unit, 1, 2, 4 units.
  const int v = static_cast<int>(gm_GetGebaeudeValue(g, 100) * 0.005);
  EXPECT_EQ(amt_CalcRepairCost(g, 10), v);
  EXPECT_EQ(amt_CalcRepairCost(g, 30), 2 * v);
  EXPECT_EQ(amt_CalcRepairCost(g, 50), 4 * v);
  EXPECT_EQ(amt_CalcRepairCost(g, 20), 0);
  g->Zustand = 20;
  uint8_t b1[24] = {}, b2[24] = {};
  ai_SeedRandom(3);
  ASSERT_EQ(am_PlanRepairBuilding(0, p, nullptr, b1, b2), 15);
  const int32_t before = am_Cash(p);
  EXPECT_EQ(am_ExecRepairBuilding(p, b1, b2), 15);
  Drain();
  EXPECT_EQ(am_Cash(p), before - 4 * v);
  const Handlung* h = First(HE_GEB_RENOVIEREN);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Word(h, 0), +g->GebID);
  EXPECT_EQ(Word(h, 1), 50);
}

// A master without residence buys the first residence offered within his
// budget; one beyond it ends the walk.
TEST_F(BuyTest, AResidenceForSaleIsBoughtFromItsOffer) {
  PlayerRecord* p = Head(100000);
  p->Stand = 5;
  Building(BAKERY, p);
  PlayerRecord* seller = Make(3);
  GebaeudeInst* hut = Building(HUT, seller);
  HandlungRequest r{};
  r.Typ = HE_GEB_VERKAUFEN;
  r.Owner = seller->PlayerID;
  r.Target = hut->GebID;
  r.Flags = HE_FLAG_LOCAL;
  const int32_t words[2] = {hut->GebID, 5000};
  memcpy(r.Daten, words, sizeof words);
  ASSERT_GE(cm_RequestCreateHE(&r), 0);
  Drain();
  ASSERT_EQ(Count(HE_GEB_VERKAUFEN), 1);
  ASSERT_TRUE(hut->Flags & 2) << "the offer marks the hut for sale";
  uint8_t b1[24] = {}, b2[24] = {};
  // A hut needs privilege 1, which title 5 holds as superseded.
  ASSERT_EQ(am_PlanWohnsitzKaufen(0, p, nullptr, b1, b2), 16);
  EXPECT_EQ(P(b1).value, +hut->GebID);
  const int32_t before = am_Cash(p);
  EXPECT_EQ(am_ExecWohnsitzKaufen(p, b1, b2), 16);
  Drain();
  EXPECT_EQ(+hut->Occupant, +p->Slot);
  EXPECT_EQ(gm_GetResidence(p), hut);
  EXPECT_EQ(am_Cash(p), before - 5000);
  EXPECT_FALSE(hut->Flags & 2) << "no longer for sale";
  // The purchase ended the offer: it draws no further buyer.
  const Handlung* offer = First(HE_GEB_VERKAUFEN);
  EXPECT_TRUE(!offer || offer->State < 0) << "the offer has ended";
  // A computer personality buys none.
  memset(b1, 0, sizeof b1);
  p->Kind = 3;
  EXPECT_EQ(am_PlanWohnsitzKaufen(0, p, nullptr, b1, b2), 0);
}

// Objects for a building: only in a sub-search, never a room, never with
// too little money; a room for a building while its limit allows.
TEST_F(BuyTest, ObjectsAndRoomsForABuildingAnswerOnlyTheSubSearch) {
  PlayerRecord* p = Head(500000);
  GebaeudeInst* shop = Building(BAKERY, p);
  // The market prices its goods as in a new game: a raw material the
  // market trades is bought at that price, never for nothing.
  gm_InitMarketGoods(gm_CurrentTown);
  // The first slot the bakery lacks (its prototype lists goods it can make).
  int want = 0;
  int32_t room = -1;
  ASSERT_EQ(amt_FindUpgradeRoom(&want, &room, shop), 1);
  const int32_t acquire = AM_MODE_ACQUIRE, top = AM_MODE_TOP;
  AmParams goal{}, place{};
  goal.kind = AMK_OBJ_PROT;
  goal.value = want;
  goal.amount = 1;
  place.kind = room == -1 ? AMK_BUILDING : AMK_OBJECT;
  place.value = room == -1 ? shop->GebID : room;
  place.amount = 1;
  uint8_t b1[24], b2[24];
  am_PutParams(b1, goal);
  am_PutParams(b2, place);
  if (gm_ObjKind(want) == 2) {
    EXPECT_EQ(am_PlanObjektKaufen(0, p, &acquire, b1, b2), 0) << "rooms go through method 14";
  } else {
    EXPECT_EQ(am_PlanObjektKaufen(0, p, &top, b1, b2), 0) << "not a top-level choice";
    EXPECT_EQ(am_PlanObjektKaufen(0, p, &acquire, b1, b2), 11);
    goal.cash_share = 1e-9f;
    am_PutParams(b1, goal);
    EXPECT_EQ(am_PlanObjektKaufen(0, p, &acquire, b1, b2), 0) << "a tiny share of the cash buys nothing";
  }
}

// A room's store is held by the building itself, so a loaded game lists it in
// the building's own contents instead of its room. The fitting search answers
// alike for both layouts, never with the store, and a head that carries out
// its workshop upgrades keeps the one store the workshop's business finds.
TEST_F(BuyTest, AStoreOutsideItsRoomIsNoMissingFittingAndIsNeverBoughtAgain) {
  enum { WORKING_ROOM = 207, STOCK = 42, M_WORK_UPGRADE = 21 };
  struct Layout {
    const char* what;
    bool loaded;
  } layouts[] = {{"as built", false}, {"as loaded", true}};
  int answer[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const Layout& l = layouts[k];
    PlayerRecord* p = Head(500000);
    GebaeudeInst* shop = Building(BAKERY, p);
    ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(shop), 2, GM_OK_PROT, +WORKING_ROOM, GM_OK_DEEP);
    ASSERT_NE(room, nullptr) << l.what;
    ASSERT_NE(gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_PROT, +STOCK), nullptr) << "built into its room";
    if (l.loaded) {
      ASSERT_EQ(gm_RemoveObjekt(gm_ListOf(room), STOCK), 0);
      ASSERT_NE(gm_CreateObjekt(shop->GebID, STOCK, 2), nullptr);
      gm_InitLagerSlots(shop);
    }
    ObjektInst* store = ai_FindIn(shop, STOCK);
    ASSERT_NE(store, nullptr) << l.what;
    const int32_t store_id = store->ObjID;
    int32_t in_room = -1;
    ASSERT_EQ(amt_FindUpgradeRoom(&answer[k], &in_room, shop), 1) << l.what;
    EXPECT_NE(answer[k], +STOCK) << l.what;
    const int32_t room_id = room->ObjID;
    EXPECT_EQ(in_room, room_id) << l.what << ": the first fitting the working room lacks";
    // The head's upgrades of its workshop: the purchase method the
    // sub-search finds for the fitting that is lacking, carried out, until
    // nothing is left to buy.
    const int32_t acquire = AM_MODE_ACQUIRE;
    for (int turn = 0; turn < 6; ++turn) {
      int want = 0;
      int32_t where = -1;
      if (!amt_FindUpgradeRoom(&want, &where, shop)) break;
      AmParams goal{}, place{};
      goal.kind = AMK_OBJ_PROT;
      goal.value = want;
      goal.amount = 1;
      place.kind = where == -1 ? AMK_BUILDING : AMK_OBJECT;
      place.value = where == -1 ? shop->GebID : where;
      place.amount = 1;
      uint8_t b1[24], b2[24];
      am_PutParams(b1, goal);
      am_PutParams(b2, place);
      const int run = am_EvalSubMethods(M_WORK_UPGRADE, p->Slot, &acquire, b1, b2);
      if (!run) break;
      ASSERT_NE(am_Methods[run].exec, nullptr) << run;
      am_Methods[run].exec(p, b1, b2);
      Drain();
    }
    int stores = 0;
    for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(shop), 2, GM_OK_PROT, +STOCK, GM_OK_DEEP); o;
         o = gm_FindNextObjekt())
      ++stores;
    EXPECT_EQ(stores, 1) << l.what;
    ObjektInst* found = ai_FindIn(shop, STOCK);
    ASSERT_NE(found, nullptr);
    const int32_t found_id = found->ObjID;
    EXPECT_EQ(found_id, store_id) << l.what << ": the store the production finds";
  }
  EXPECT_EQ(answer[0], answer[1]) << "where the store lies does not change the answer";
}

// In a sub-search a person whose class byte is 0 is scored as class 1; the
// record keeps its 0.
TEST_F(BuyTest, AClassByteOfZeroIsScoredAsTheOrdinaryClass) {
  PlayerRecord* p = Make(5, 500.0f);
  const AiMethod saved = am_Methods[11];
  am_Methods[11].shortFx[0] = AiEffect{3, 10.0f};
  for (int i = 1; i < AM_EFFECTS; ++i) am_Methods[11].shortFx[i] = AiEffect{255, 0.0f};
  float s[3], l;
  for (int cls : {0, 1, 2}) {
    p->v532 = static_cast<uint8_t>(cls);
    amt_EvalMethodDefault(&s[cls], &l, 11, p, nullptr, nullptr, nullptr);
  }
  am_Methods[11] = saved;
  EXPECT_FLOAT_EQ(s[1], 10.0f / 50.0f * 500.0f);
  EXPECT_FLOAT_EQ(s[2], 10.0f / 100.0f * 500.0f) << "no class match";
  EXPECT_FLOAT_EQ(s[0], s[1]);
  p->v532 = 0;
  uint8_t b1[24] = {}, b2[24] = {};
  am_EvalSubMethods(11, p->Slot, nullptr, b1, b2);
  EXPECT_EQ(p->v532, 0) << "the shared record is not written";
}

// A master who lives in lodgings and runs a workshop, with a hut for sale
// well within two thirds of his cash: his own turn's choice is the
// purchase, and running it moves him in through the sale. A house of his
// own under construction keeps him from buying meanwhile.
TEST_F(BuyTest, AMasterInLodgingsChoosesTheHutForSaleAndMovesIn) {
  he_RegisterType(HE_GEBAEUDE_BAUEN, he_Nothing, he_Nothing);
  PlayerRecord* p = Head(20600);
  p->Stand = 0;
  Building(BAKERY, p);
  ASSERT_EQ(gm_GetResidence(p), nullptr);
  PlayerRecord* seller = Make(3);
  GebaeudeInst* hut = Building(HUT, seller);
  HandlungRequest r{};
  r.Typ = HE_GEB_VERKAUFEN;
  r.Owner = seller->PlayerID;
  r.Target = hut->GebID;
  r.Flags = HE_FLAG_LOCAL;
  const int32_t words[2] = {hut->GebID, 5000};
  memcpy(r.Daten, words, sizeof words);
  ASSERT_GE(cm_RequestCreateHE(&r), 0);
  Drain();
  ai_Value(p, AI_WOHNUNG) = 500.0f;
  ai_MainDesire(p) = AI_WOHNUNG;
  // His own construction running: neither residence method plans.
  HandlungRequest build{};
  build.Typ = HE_GEBAEUDE_BAUEN;
  build.Owner = p->PlayerID;
  build.Target = -1;
  build.Flags = HE_FLAG_LOCAL;
  ASSERT_GE(cm_RequestCreateHE(&build), 0);
  Drain();
  uint8_t b1[24] = {}, b2[24] = {};
  EXPECT_EQ(am_PlanWohnsitzKaufen(0, p, nullptr, b1, b2), 0) << "a build of his own runs";
  EXPECT_NE(am_ChooseMethod(p->Slot), 16);
  for (Handlung& h : Handlungen)
    if (h.Typ == HE_GEBAEUDE_BAUEN) he_Free(&h);
  ai_MethodToRun(p) = 0;
  ASSERT_EQ(am_ChooseMethod(p->Slot), 16);
  EXPECT_EQ(ai_GoalMethod(p), 16);
  const int32_t before = am_Cash(p);
  ASSERT_EQ(am_ExecuteMethod(p->Slot), 1);
  Drain();
  EXPECT_EQ(gm_GetResidence(p), hut);
  EXPECT_EQ(+hut->Occupant, +p->Slot);
  EXPECT_EQ(am_Cash(p), before - 5000);
  EXPECT_FALSE(hut->Flags & 2) << "no longer for sale";
}

}  // namespace am_buy_test
