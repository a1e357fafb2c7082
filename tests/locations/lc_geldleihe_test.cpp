// The money lender's credits over the demo tables, headless: what the
// overview allows by the credits held, the offers drawn on this machine
// alone and kept by command, taking an offer (payout, credit and the taken
// mark together) and repaying (checked, the credit ended by command).
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_fixture.h"
#include "lc_frames.h"
#include "sv_master.h"
#include "lc_geldleihe.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "lc_wirtshaus.h"
#include "main.h"
#include "main_later.h"
#include "tb.h"

namespace {

enum { P_LENDER = 14, HE_KREDIT_TYPE = 35, HE_GELDBOTE_TYPE = 39, RATE = 20, TALER = 469, DUKATEN = 470 };

void stand_in(Handlung*) {}

#define EQ(a, b) EXPECT_EQ(static_cast<int64_t>(a), static_cast<int64_t>(b))

TEST(LenderRules, TheOverviewAllowsANewCreditByTheCreditsHeldHere) {
  struct Case {
    int here, text;
    bool neu;
  } cases[] = {
      {0, 5349, true},  {1, 5346, true},  {2, 5346, true},   {3, 5348, false},
      {8, 5348, false}, {9, 5347, false}, {12, 5347, false},
  };
  for (const Case& c : cases) {
    const lc_KreditStand s = lc_KreditUebersicht(c.here);
    EQ(s.text, c.text) << c.here << " credits";
    EQ(s.neu, c.neu) << c.here << " credits";
  }
}

class Lender : public LocationTest {
 protected:
  PlayerRecord* me = nullptr;
  PlayerRecord* lord = nullptr;
  GebaeudeInst* bank = nullptr;
  void SetUp() override {
    LocationTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(lcfix::StartGame({10, 10, 0, 0}));
    me = lcfix::NewPlayer();
    ASSERT_NE(me, nullptr);
    main_CurPlayer = me->Slot;
    // A box that opens (the check of a poor payer) is closed by its frames.
    lcframes::Install();
    lcframes::g_player = [](int) {
      sv_MasterLeave = 1;
      return 1;
    };
    // The credit's own running is not the lender's business: a stand-in.
    ASSERT_EQ(he_RegisterType(HE_KREDIT_TYPE, stand_in, stand_in), 0);
    // A human lender at another machine.
    const uint16_t s = gm_CreatePlayer(7, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    lord = &gm_Players[s];
    bank = gm_CreateGebaeude(P_LENDER, lord->Slot);
    ASSERT_NE(bank, nullptr);
    bank->Occupant = lord->Slot;
    gm_SetI32(bank, 101, RATE);
    ASSERT_NO_FATAL_FAILURE(Give(bank->GebID, 40000));
    ASSERT_NO_FATAL_FAILURE(Give(me->PlayerID, 100000));
  }
  void TearDown() override {
    lcframes::Uninstall();
    sv_MasterLeave = 0;
    main_CurPlayer = -1;
    lcfix::StopGame();
    LocationTest::TearDown();
  }
  void Give(int32_t to, int32_t amount) {
    const int slot = cm_RequestForceMoveWare(to, -1, gm_CurrentTown, amount);
    ASSERT_GE(slot, 0);
    Settle(slot);
  }
  void Settle(int slot) {
    for (int i = 0; i < 6 && cm_GetRequestState(slot) == CM_PENDING; ++i) lcfix::Step();
  }
  int32_t BankCash() { return gm_GetListCurrency(gm_ListOf(bank), gm_CurrentTown); }
  const uint8_t* Store() { return reinterpret_cast<const uint8_t*>(bank) + GM_KREDIT_STORE; }
  int Credits() {
    int n = 0;
    for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) n += Handlungen[i].Typ == HE_KREDIT_TYPE;
    return n;
  }
  // The offers as the dialog asks for them, with their patch run.
  int Offers(gm_KreditAngebot* out) {
    const int n = gm_GetKreditAngebote(bank, me, GM_KREDIT_OFFERS, out);
    for (int i = 0; i < 4; ++i) lcfix::Step();
    return n;
  }
};

TEST_F(Lender, OffersAreDrawnHereAloneAndReachTheLenderByCommand) {
  const uint32_t shared = RandomGetSeed();
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  const int before = cm_OutgoingCount();
  ASSERT_EQ(gm_GetKreditAngebote(bank, me, GM_KREDIT_OFFERS, offers), 3);
  EQ(RandomGetSeed(), shared) << "the shared generator did not move";
  static const uint8_t zero[12 * GM_KREDIT_OFFERS] = {};
  EXPECT_EQ(memcmp(Store(), zero, sizeof zero), 0) << "nothing written past the commands";
  EXPECT_GT(cm_OutgoingCount(), before);
  for (int i = 0; i < 4; ++i) lcfix::Step();
  EXPECT_EQ(memcmp(Store(), offers, sizeof offers), 0) << "kept by every machine";
  // A human lender at rate 20: 0.7 x 20 plus 0.8 x 20 x duration / 6.
  for (const gm_KreditAngebot& o : offers) {
    EXPECT_GE(o.duration, 2);
    EXPECT_LE(o.duration, 7);
    EQ(o.interest, int(14 + 16.0 * o.duration / 6.0)) << "duration " << o.duration;
    EXPECT_GT(o.amount, 0);
  }
  gm_KreditAngebot again[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(again), 3);
  EXPECT_EQ(memcmp(offers, again, sizeof offers), 0) << "asked again, the same offers";
}

TEST_F(Lender, ATakenOfferPaysOutMakesTheCreditAndIsNotListedAgain) {
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(offers), 3);
  const gm_KreditAngebot o = offers[1];
  const int32_t mine = gm_GetPlayerCash(me), banks = BankCash();
  const int slot = lc_KreditNehmen(bank, me, 1, o);
  ASSERT_GE(slot, 0);
  Settle(slot);
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(gm_GetPlayerCash(me), mine + o.amount);
  EQ(BankCash(), banks - o.amount);
  ASSERT_EQ(Credits(), 1);
  int32_t ids[GM_KREDIT_MAX];
  ASSERT_EQ(lc_KrediteBei(bank, me, ids), 1);
  const Handlung* h = he_FindById(ids[0]);
  ASSERT_NE(h, nullptr);
  EQ(h->OwnerId, lord->PlayerID);
  EQ(h->Target, bank->GebID);
  EQ(gm_GetI32(h->Data, 4), me->PlayerID);
  EQ(gm_GetI32(h->Data, 8), o.amount);
  EQ(gm_GetI32(h->Data, 12), o.duration);
  EQ(gm_GetI32(h->Data, 20), o.interest);

  gm_KreditAngebot now[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(now), 3);
  EQ(now[1].amount, -1) << "taken";
  EQ(now[0].amount, offers[0].amount);
  const int out = cm_OutgoingCount();
  EQ(lc_KreditNehmen(bank, me, 1, o), -1) << "a taken offer cannot be taken twice";
  EQ(cm_OutgoingCount(), out);
  EQ(Credits(), 1);
}

TEST_F(Lender, AllOffersTakenTheLenderMakesNewOnes) {
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(offers), 3);
  for (int i = 0; i < 3; ++i) Settle(lc_KreditNehmen(bank, me, i, offers[i]));
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(Credits(), 3);
  gm_KreditAngebot fresh[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(fresh), 3);
  int open = 0;
  for (const gm_KreditAngebot& o : fresh) open += o.amount > 0;
  EXPECT_GT(open, 0) << "the lender still lends";
}

TEST_F(Lender, RepayingMovesTheMoneyAndEndsTheCreditOnlyWithTheMoney) {
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(offers), 3);
  Settle(lc_KreditNehmen(bank, me, 0, offers[0]));
  for (int i = 0; i < 3; ++i) lcfix::Step();
  int32_t ids[GM_KREDIT_MAX];
  ASSERT_EQ(lc_KrediteBei(bank, me, ids), 1);
  const int32_t amount = offers[0].amount;
  Dynastie* family = gm_GetDynasty(me);
  ASSERT_NE(family, nullptr);
  auto repaid = [family] { return gm_GetI32(family, LC_DYN_REPAID); };
  const int32_t repaid_before = repaid();

  // Poor: nothing is posted, the credit runs on.
  const int32_t cash = gm_GetPlayerCash(me);
  ASSERT_EQ(gm_ExecMoveMoney(-1, me->PlayerID, gm_CurrentTown, cash - (amount - 1), false), 0);
  const int out = cm_OutgoingCount();
  EQ(lc_KreditZurueckzahlen(bank, me, ids[0]), -1);
  EQ(cm_OutgoingCount(), out);
  EQ(Credits(), 1);
  // Another's credit is not his to repay.
  ASSERT_NO_FATAL_FAILURE(Give(me->PlayerID, 1));
  EQ(lc_KreditZurueckzahlen(bank, lord, ids[0]), -1);

  const int32_t banks = BankCash();
  const int slot = lc_KreditZurueckzahlen(bank, me, ids[0]);
  ASSERT_GE(slot, 0);
  Settle(slot);
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(gm_GetPlayerCash(me), 0);
  EQ(BankCash(), banks + amount);
  EQ(repaid(), repaid_before + amount);
  // Command 29 ends the credit: the pool lets it go at its next run.
  const int32_t id = ids[0];
  const Handlung* h = he_FindById(id);
  EXPECT_TRUE(!h || h->State == -1) << "the credit ended";
}

// The exchange fee: percent of the value, at least one unit of the
// currency, nothing for the house's occupant, never more than the value.
TEST(LenderRules, TheExchangeFeeIsAPercentWithAFloorOfOneUnit) {
  struct Case {
    int32_t value, percent, unit;
    bool occupant;
    int32_t fee;
  } cases[] = {
      {10000, 5, 10, false, 500}, {10000, 3, 10, false, 300}, {100, 5, 10, false, 10}, {100, 15, 1, false, 15},
      {10000, 5, 10, true, 0},    {7, 5, 10, false, 7},       {0, 5, 10, false, 0},    {199, 3, 0, false, 5},
  };
  for (const Case& c : cases)
    EQ(lc_WechselGebuehr(c.value, c.percent, c.unit, c.occupant), c.fee)
        << c.value << " at " << c.percent << "% unit " << c.unit << (c.occupant ? " occupant" : "");
}

TEST_F(Lender, TheOwnerSetsTheHousesMoneyAndRateInOneGroup) {
  // The lender plays here and holds the house.
  lord->Kind = 6;
  ASSERT_NO_FATAL_FAILURE(Give(lord->PlayerID, 10000));
  const int32_t held = BankCash(), own = gm_GetPlayerCash(lord);
  struct Case {
    int32_t money, rate;
    bool posted;
  } cases[] = {
      {held + 4000, 12, true}, {held - 1000, 30, true}, {held, 4, false}, {held, 41, false}, {-1, 20, false},
      {held + own + 1, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money * 100 + c.rate);
    const int32_t bank0 = BankCash(), lord0 = gm_GetPlayerCash(lord);
    const int out = cm_OutgoingCount();
    const int slot = lc_KreditFreigeben(bank, lord, c.money, c.rate);
    if (!c.posted) {
      EQ(slot, -1);
      EQ(cm_OutgoingCount(), out);
      continue;
    }
    ASSERT_GE(slot, 0);
    Settle(slot);
    for (int i = 0; i < 3; ++i) lcfix::Step();
    EQ(BankCash(), c.money);
    EQ(gm_GetPlayerCash(lord), lord0 - (c.money - bank0));
    EQ(gm_GetI32(bank, 101), c.rate);
  }
  EQ(lc_KreditFreigeben(bank, me, held, 20), -1) << "only the house's occupant";
  // The fees go into the building by patch, each 3..15.
  EQ(lc_GebuehrenSetzen(bank, 2, 5), -1);
  EQ(lc_GebuehrenSetzen(bank, 5, 16), -1);
  Settle(lc_GebuehrenSetzen(bank, 7, 11));
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(gm_GetI32(bank, 105), 7);
  EQ(gm_GetI32(bank, 109), 11);
}

TEST_F(Lender, TheOwnersDebtorsAreOneRowEachWithTheirCreditsSummed) {
  gm_KreditAngebot offers[GM_KREDIT_OFFERS];
  ASSERT_EQ(Offers(offers), 3);
  Settle(lc_KreditNehmen(bank, me, 0, offers[0]));
  Settle(lc_KreditNehmen(bank, me, 2, offers[2]));
  for (int i = 0; i < 3; ++i) lcfix::Step();
  ASSERT_EQ(Credits(), 2);
  lc_Schuldner rows[LC_SCHULDNER_MAX];
  ASSERT_EQ(lc_KreditSchuldner(bank, rows), 1);
  EQ(rows[0].slot, me->Slot);
  EQ(rows[0].credits, 2);
  EQ(rows[0].sum, offers[0].amount + offers[2].amount);
}

// The money rows follow the coins a list holds: the town's own coin first,
// a coin no longer held frees its row, which sorts last.
TEST_F(Lender, MoneyRowsFollowTheCoinsHeldTownCoinFirst) {
  const int own = gm_GetTownCoin(gm_CurrentTown);
  const int other = own == TALER ? DUKATEN : TALER;
  ASSERT_NE(gm_AddObjekt(me->PlayerID, other, 300), nullptr);
  lc_GeldZeile rows[LC_ZEILEN];
  for (lc_GeldZeile& r : rows) r = {0, -1, -1, 0, 0};
  EXPECT_TRUE(lc_AbgleichKreditListe(gm_ListOf(me), rows));
  EQ(lc_ZaehleZeilen(rows), 2);
  lc_SortKreditListe(rows);
  EQ(rows[0].coin, own);
  EQ(rows[1].coin, other);
  EQ(rows[1].maximum, 300 / gm_ToCoinUnits(1, other));
  EXPECT_FALSE(lc_AbgleichKreditListe(gm_ListOf(me), rows)) << "nothing came or went";
  // The other coin goes: its row is free and sorts behind the rest.
  ObjektInst* coins = gm_FindFirstObjekt(gm_ListOf(me), 1, GM_OK_PROT, other);
  ASSERT_NE(coins, nullptr);
  coins->Menge = 0;
  EXPECT_TRUE(lc_AbgleichKreditListe(gm_ListOf(me), rows));
  lc_SortKreditListe(rows);
  EQ(lc_ZaehleZeilen(rows), 1);
  EQ(rows[0].coin, own);
  EQ(rows[1].coin, 0);
}

// An exchange is two checked moves in one group: the visitor's coin to the
// house, the house's other coin less the fee back.
TEST_F(Lender, AnExchangeMovesBothCoinsOrNothing) {
  const int own = gm_GetTownCoin(gm_CurrentTown);
  const int other = own == TALER ? DUKATEN : TALER;
  ASSERT_NE(gm_AddObjekt(me->PlayerID, other, 1000), nullptr);
  auto coins = [](gm_List l, int coin) {
    int32_t n = 0;
    for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o)) n += o->ObjProt == coin ? o->Menge : 0;
    return n;
  };
  const int32_t mine = gm_GetPlayerCash(me), banks = BankCash();
  const int32_t fee = lc_WechselGebuehr(500, 5, gm_ToCoinUnits(1, own), false);
  const int out = cm_OutgoingCount();
  EQ(lc_Wechseln(bank, me, other, other, 500, fee), -1) << "the same coin";
  EQ(lc_Wechseln(bank, me, other, own, 1001, fee), -1) << "more than he holds";
  EQ(lc_Wechseln(bank, me, other, own, 500, 500), -1) << "a fee that eats the value";
  EQ(lc_Wechseln(bank, me, own, other, 500, 0), -1) << "the house holds none of that coin";
  EQ(cm_OutgoingCount(), out) << "nothing posted";
  const int slot = lc_Wechseln(bank, me, other, own, 500, fee);
  ASSERT_GE(slot, 0);
  Settle(slot);
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(coins(gm_ListOf(me), other), 500);
  EQ(gm_GetPlayerCash(me), mine + 500 - fee);
  EQ(coins(gm_ListOf(bank), other), 500);
  EQ(BankCash(), banks - 500 + fee);
}

// A messenger takes the house's money: the value leaves the house and he
// carries it less 3 %. His own run is stood in for, so that only the
// lender's side is seen here.
TEST_F(Lender, AMessengerCarriesTheMoneyLessHisFee) {
  EQ(lc_GeldboteGebuehr(10000, 1), 300);
  EQ(lc_GeldboteGebuehr(10, 1), 1);
  EQ(lc_GeldboteGebuehr(10, 5), 5);
  const int own = gm_GetTownCoin(gm_CurrentTown);
  const StadtRecord keep = init_StadtRecords[1];
  snprintf(init_StadtRecords[1].Name, sizeof init_StadtRecords[1].Name, "Nachbarn");
  const int32_t banks = BankCash();
  ASSERT_EQ(he_RegisterType(HE_GELDBOTE_TYPE, stand_in, stand_in), 0);
  const int out = cm_OutgoingCount();
  EXPECT_FALSE(lc_Geldbote(bank, own, 1000, 2)) << "no such neighbour";
  EXPECT_FALSE(lc_Geldbote(bank, own, banks + 1, 1)) << "more than the house holds";
  EQ(cm_OutgoingCount(), out) << "a refused messenger posts nothing";
  const int32_t value = 1000 * gm_ToCoinUnits(1, own);
  EXPECT_TRUE(lc_Geldbote(bank, own, 1000, 1));
  for (int i = 0; i < 3; ++i) lcfix::Step();
  EQ(BankCash(), banks - value);
  const Handlung* h = nullptr;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ == HE_GELDBOTE_TYPE) h = &Handlungen[i];
  ASSERT_NE(h, nullptr);
  EQ(h->OwnerId, lord->PlayerID);
  EQ(gm_GetI32(h->Data, 0), bank->GebID);
  EQ(h->Data[4], 1);
  EQ(gm_GetI32(h->Data, 8), value - lc_GeldboteGebuehr(value, gm_ToCoinUnits(1, own)));
  init_StadtRecords[1] = keep;
  he_Init();
}

// The demo town's type-5 house is the lender: its room 165 has an
// interior of its own, which the room dispatch hands to the lender.
TEST_F(DemoTownTest, TheDemoTownsLenderHoldsItsRoomWithAnInterior) {
  GebaeudeInst* lender = nullptr;
  for (int i = 0; i < GM_GEB_INST && !lender; ++i)
    if (lpGebaeudeINST[i].Prot && gm_GebTyp(&lpGebaeudeINST[i]) == 5) lender = &lpGebaeudeINST[i];
  ASSERT_NE(lender, nullptr) << "a lender stands in the town";
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(lender), 2, GM_OK_PROT, 165, GM_OK_DEEP), nullptr);
  init_LoadObjektScene(165);
  EXPECT_GT(init_RoomEntry(165), 0) << "room 165 has its scene";
  init_FreeUniverses();
}

}  // namespace
