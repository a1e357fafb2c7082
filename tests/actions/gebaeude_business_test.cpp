// The building business as actions in a local game on the demo tables:
// sale, renovation, upgrade, room, tear-down and purchase offer, with the
// commands they post carried out.
#include "actions_fixture.h"
#include "he_gebaeude.h"
#include "he_msgbox.h"
#include "sim.h"

namespace {

enum {
  kSale = 27, kRenovate = 28, kUpgrade = 30, kRoom = 31, kTearDown = 32, kOffer = 33, kInitBetrieb = 110,
  kBakery = 8, kForest = 11, kTownHall = 15, kResidence = 2, kRoomProt = 69,
};

class BuildingBusiness : public NoonActionTest {
 protected:
  void SetUp() override {
    NoonActionTest::SetUp();
    me_ = &Person(6);
  }
  void TearDown() override {
    gm_Opt.god_mode = 0;
    NoonActionTest::TearDown();
  }
  // Posts the action on the building with the data words and runs its alloc.
  Handlung* Post(int type, const GebaeudeInst* g, std::initializer_list<std::pair<int, int32_t>> data,
                 uint8_t flags = HE_FLAG_PERSONAL, int32_t owner = -2) {
    HandlungRequest r = Request(type, owner == -2 ? me_->PlayerID : owner, flags);
    r.Target = -1;
    r.Start = gm_Now;
    memcpy(r.Daten, &g->GebID, 4);
    for (auto [at, v] : data) memcpy(r.Daten + at, &v, 4);
    Handlung* h = Made(Create(r));
    Step();  // the marks the alloc posts
    return h;
  }
  static void Advance(int hours, int minutes) {
    gm_AddTime(&gm_Now, hours, minutes, 0);
    he_RunDue();
    Step();
  }
  static void Frame() {
    he_RunFrameList();
    Step();
  }
  static int32_t Money(PlayerRecord* p) { return gm_GetListMoney(gm_ListOf(p)); }
  PlayerRecord* me_ = nullptr;
};

// ------------------------------------------------------------------- sale

TEST_F(BuildingBusiness, ABuyerNeverComesEarlyNorAtTwiceTheValue) {
  struct {
    int32_t price, value;
    int check, d;
    bool sells;
  } cases[] = {
      {0, 1000, 0, 99, false},      // first check
      {0, 1000, 1, 99, false},      // second check
      {0, 1000, 2, 1, true},        // third check at any draw above 0
      {2512, 1000, 5, 99, false},   // exactly twice (value + 256): 100 is never below a draw
      {5000, 1000, 9, 99, false},
      {1256, 1000, 2, 51, true},    // half of it: 50 below 51
      {1256, 1000, 2, 50, false},   // but not below 50
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.price << " " << c.check << " " << c.d);
    EXPECT_EQ(he_SaleFindsBuyer(c.price, c.value, c.check, c.d), c.sells);
  }
}

TEST_F(BuildingBusiness, ASaleWaitsTwoChecksThenHandsTheBuildingToTheBusinessStart) {
  he_RegisterType(kInitBetrieb, he_Nothing, he_Nothing);  // the purchase itself is not under test
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  Handlung* h = Post(kSale, g, {{4, 1}}, HE_FLAG_LOCAL);
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  EXPECT_TRUE(g->Flags & HE_GEB_FOR_SALE);
  const int wait = gm_TimeDiffMinutes(&gm_Now, &h->Next);
  EXPECT_GE(wait, 4 * 60);
  EXPECT_LE(wait, 6 * 60) << "the next check comes 4 to 6 hours on";
  // The first two checks never find a buyer.
  for (int i = 0; i < 2; ++i) {
    Advance(6, 1);
    ASSERT_NE(he_FindById(id), nullptr);
    EXPECT_EQ(he_GetI32(h->Data, 12), i + 1);
    EXPECT_EQ(Count(kInitBetrieb), 0);
  }
  // At a price of 1 a buyer comes at once, unless the draw is 0.
  for (int i = 0; i < 6 && he_FindById(id); ++i) Advance(6, 1);
  Step();
  EXPECT_EQ(he_FindById(id), nullptr) << "the sale ends";
  EXPECT_FALSE(g->Flags & HE_GEB_FOR_SALE);
  Handlung* start = he_ff_Handlung(1, HE_KEY_TYP, kInitBetrieb);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(he_GetI32(start->Data, 8), +g->GebID);
  EXPECT_EQ(he_GetI32(start->Data, 16), 1);
  EXPECT_EQ(+start->OwnerId, me_->PlayerID);
}

TEST_F(BuildingBusiness, TooHighAPriceNeverSellsAndAForestNeverGoesOnSale) {
  he_RegisterType(kInitBetrieb, he_Nothing, he_Nothing);
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  const int32_t price = 2 * (gm_GetGebaeudeValue(g, g->Zustand) + 256);
  Handlung* h = Post(kSale, g, {{4, price}}, HE_FLAG_LOCAL);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 12; ++i) Advance(6, 1);
  EXPECT_NE(he_FindById(h->Id), nullptr);
  EXPECT_EQ(Count(kInitBetrieb), 0);
  EXPECT_TRUE(g->Flags & HE_GEB_FOR_SALE);
  // Withdrawn (state -1 from the panel): the mark goes, the sale ends.
  cm_RequestSetHE(-1, h->Id);
  Step();
  Advance(6, 1);
  EXPECT_EQ(Count(kSale), 0);
  EXPECT_FALSE(g->Flags & HE_GEB_FOR_SALE);

  GebaeudeInst* forest = Building(kForest, *me_);
  ASSERT_NE(forest, nullptr);
  EXPECT_EQ(Post(kSale, forest, {{4, 1}}, HE_FLAG_LOCAL), nullptr);
  Step();
  EXPECT_FALSE(forest->Flags & HE_GEB_FOR_SALE);
}

// A building bought from its sale ends the sale: it draws no more buyers
// and never passes on to a business start after the buyer has it.
TEST_F(BuildingBusiness, ABuildingBoughtFromItsSaleIsSoldNoMore) {
  he_RegisterType(kInitBetrieb, he_Nothing, he_Nothing);
  PlayerRecord& seller = Person(2);
  GebaeudeInst* g = Building(kBakery, seller);
  ASSERT_NE(g, nullptr);
  Handlung* h = Post(kSale, g, {{4, 1}}, HE_FLAG_LOCAL, seller.PlayerID);
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  ASSERT_NE(gm_AddObjekt(me_->PlayerID, gm_GetTownCoin(0), 1000), nullptr);
  ASSERT_GE(gm_BuyGebaeude(g->GebID, me_->PlayerID, 1, id, 0), 0);
  Step();
  EXPECT_EQ(+g->Owner, +me_->Slot);
  EXPECT_FALSE(g->Flags & HE_GEB_FOR_SALE);
  for (int i = 0; i < 8; ++i) Advance(6, 1);
  EXPECT_EQ(he_FindById(id), nullptr) << "the sale ended with the purchase";
  EXPECT_EQ(Count(kInitBetrieb), 0);
  EXPECT_EQ(+g->Owner, +me_->Slot);
}

// Every machine holds the sale: the driving one draws its buyers from its
// own generator, so the check times a replica draws from the shared one
// come out the same, and the replica marks and posts nothing itself.
TEST_F(BuildingBusiness, ADrivenSaleAndItsReplicaDrawTheSameCheckTimes) {
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  const int32_t price = 4 * (gm_GetGebaeudeValue(g, g->Zustand) + 256);  // never sells
  std::vector<int> times[2];
  const uint8_t flags[2] = {HE_FLAG_LOCAL, HE_FLAG_REPLICA};
  const GameTime start = gm_Now;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    gm_Now = start;
    g->Flags = 0;
    RandomSeed(4711);
    Handlung* h = Post(kSale, g, {{4, price}}, flags[run]);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ((g->Flags & HE_GEB_FOR_SALE) != 0, run == 0) << "only the driving machine marks it";
    for (int i = 0; i < 6; ++i) {
      times[run].push_back(gm_TimeDiffMinutes(&start, &h->Next));
      Advance(6, 1);
    }
    EXPECT_EQ(he_GetI32(h->Data, 12), 6);
    he_Free(h);
  }
  EXPECT_EQ(times[0], times[1]);
}

// ------------------------------------------------------------- renovation

TEST_F(BuildingBusiness, ARenovationGainsAPointEveryTenMinutesAndTellsTheOwner) {
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  g->Zustand = 50;
  Handlung* h = Post(kRenovate, g, {{4, 20}});
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  EXPECT_EQ(+h->Target, +g->GebID);
  EXPECT_TRUE(g->Flags & HE_GEB_RENOVATING);
  int minutes = 0;
  while (he_FindById(id) && minutes < 600) {
    Advance(0, 11);
    minutes += 11;
    EXPECT_LE(+g->Zustand, 70);
  }
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+g->Zustand, 70);
  EXPECT_FALSE(g->Flags & HE_GEB_RENOVATING);
  EXPECT_GE(minutes, 200) << "twenty points take 200 minutes";
  EXPECT_LE(minutes, 200 + 3 * 11);
  EXPECT_EQ(Count(HE_MESSAGEBOX), 1) << "the human owner hears of the end";
  // A building that is gone frees the renovation at once.
  EXPECT_EQ(Post(kRenovate, g, {{0, 987654}, {4, 5}}), nullptr);
}

// ---------------------------------------------------------------- upgrade

TEST_F(BuildingBusiness, AnUpgradeLastsTheExtraBuildTimeButAtLeastADay) {
  // Bakery 1 and 2 build 3 and 5 days; forest plot and quarry both 1 day.
  EXPECT_EQ(he_UpgradeHours(23, 24), 48);
  EXPECT_EQ(he_UpgradeHours(30, 31), 24);
  EXPECT_EQ(he_UpgradeHours(24, 23), 24) << "never shorter than a day";
}

TEST_F(BuildingBusiness, AnUpgradeRunsOnceAndRaisesThePrototypeWhenDue) {
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  const int prot = g->Prot;
  HandlungRequest r = Request(kUpgrade, me_->PlayerID, HE_FLAG_PERSONAL);
  r.Target = g->GebID;
  r.Start = gm_Now;
  memcpy(r.Daten, &g->GebID, 4);
  Handlung* h = Made(Create(r));
  Step();
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), he_UpgradeHours(prot, prot + 1) * 60);
  EXPECT_TRUE(g->Flags & HE_GEB_UPGRADING);
  EXPECT_EQ(Made(Create(r)), nullptr) << "a second upgrade of the building is refused";
  EXPECT_EQ(Count(kUpgrade), 1);
  Advance(he_UpgradeHours(prot, prot + 1) - 1, 0);
  EXPECT_EQ(+g->Prot, prot) << "not yet";
  Advance(1, 1);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(+g->Prot, prot + 1);
  EXPECT_FALSE(g->Flags & HE_GEB_UPGRADING);
  EXPECT_EQ(Count(HE_MESSAGEBOX), 1) << "the human owner is told";
  // With the developer switch it takes half an hour.
  gm_Opt.god_mode = 1;
  h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gm_TimeDiffMinutes(&gm_Now, &h->Next), 30);
}

// The upgrade's mark on the building goes by command and reaches the record
// when it runs, as on every other machine; a second upgrade posted before
// it runs is refused all the same.
TEST_F(BuildingBusiness, TheUpgradesMarkReachesTheBuildingByItsCommand) {
  GebaeudeInst* g = Building(kBakery, *me_);
  ASSERT_NE(g, nullptr);
  // The action's own record as the pool hands it to the allocation.
  Handlung h;
  memset(&h, 0, sizeof h);
  h.Typ = kUpgrade;
  h.OwnerId = me_->PlayerID;
  he_SetI32(h.Data, 0, g->GebID);
  he_AllocGebUpgraden(&h);
  EXPECT_FALSE(g->Flags & HE_GEB_UPGRADING) << "not written on this machine's copy";
  ASSERT_EQ(cm_OutgoingCount(), 1);
  Handlung second;
  memcpy(&second, &h, sizeof second);
  he_AllocGebUpgraden(&second);
  EXPECT_EQ(cm_OutgoingCount(), 1) << "the second upgrade sends nothing";
  Step();
  EXPECT_TRUE(g->Flags & HE_GEB_UPGRADING);
}

// ------------------------------------------------------------------- room

TEST_F(BuildingBusiness, ARoomIsInstalledAfterFiveHoursAndTheOwnerTold) {
  GebaeudeInst* g = Building(kResidence, *me_);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(kRoomProt), GM_OK_DEEP), nullptr);
  Handlung* h = Post(kRoom, g, {{4, kRoomProt}});
  ASSERT_NE(h, nullptr) << err_LastMessage();
  const int32_t id = h->Id;
  EXPECT_TRUE(g->Flags & HE_GEB_ROOM_BUILDING);
  Advance(4, 59);
  EXPECT_EQ(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(kRoomProt), GM_OK_DEEP), nullptr);
  Advance(0, 2);
  EXPECT_NE(gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(kRoomProt), GM_OK_DEEP), nullptr)
      << err_LastMessage();
  EXPECT_FALSE(g->Flags & HE_GEB_ROOM_BUILDING);
  Advance(0, 1);
  EXPECT_EQ(he_FindById(id), nullptr);
  EXPECT_EQ(Count(HE_MESSAGEBOX), 1);
}

// -------------------------------------------------------------- tear down

TEST_F(BuildingBusiness, ATearDownRemovesTheBuildingButLeavesTheTownHall) {
  GebaeudeInst* g = Building(kBakery, *me_);
  GebaeudeInst* hall = Building(kTownHall, *me_);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(hall, nullptr);
  const int32_t geb = g->GebID, hall_id = hall->GebID;
  PlayerRecord& worker = Person(0);
  worker.Arbeitsplatz = gm_GebHandle(g);
  Handlung* a = Post(kTearDown, g, {});
  Handlung* b = Post(kTearDown, hall, {});
  ASSERT_NE(a, nullptr) << err_LastMessage();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(g->Flags & HE_GEB_TEARING_DOWN);
  Advance(0, 1);
  EXPECT_EQ(+a->State, 1) << "the workers are sent away first";
  EXPECT_NE(gm_GetGebaeudeById(geb), nullptr);
  Advance(0, 6);
  EXPECT_EQ(Count(kTearDown), 0);
  EXPECT_EQ(gm_GetGebaeudeById(geb), nullptr) << "torn down";
  ASSERT_NE(gm_GetGebaeudeById(hall_id), nullptr) << "the town hall stands";
  EXPECT_FALSE(gm_GetGebaeudeById(hall_id)->Flags & HE_GEB_TEARING_DOWN);
  // A tear-down whose building went meanwhile ends.
  GebaeudeInst* other = Building(kBakery, *me_);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(Post(kTearDown, other, {}), nullptr);
  cm_RequestRemoveGebaeude(other->GebID);
  Step();
  Advance(0, 1);
  EXPECT_EQ(Count(kTearDown), 0);
}

// --------------------------------------------------------- purchase offer

TEST_F(BuildingBusiness, AComputerOwnerAsksFiveTimesTheValueOfHisOnlyResidence) {
  PlayerRecord& master = Person(5);
  GebaeudeInst* home = Building(kResidence, master);
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(gm_GetResidence(&master), home);
  EXPECT_FLOAT_EQ(he_OfferFactor(home, master.Slot), 5.0f);
  // Another residence of a higher prototype than the one he lives in.
  int prots[GM_GEB_PROTS];
  ASSERT_GE(gm_GetGebaeudeProtsOfType(kResidence, prots), 2);
  GebaeudeInst* better = gm_CreateGebaeude(prots[1], master.Slot);
  ASSERT_NE(better, nullptr);
  gm_SetGebaeudeOwner(better, master.Slot, GM_NO_SLOT);
  EXPECT_FLOAT_EQ(he_OfferFactor(better, master.Slot), 1.2f);
  // A single workshop of a master: 8; a second of the type: 1.6 each.
  GebaeudeInst* shop = Building(kBakery, master);
  ASSERT_NE(shop, nullptr);
  EXPECT_FLOAT_EQ(he_OfferFactor(shop, master.Slot), 8.0f);
  ASSERT_NE(Building(kBakery, master), nullptr);
  EXPECT_FLOAT_EQ(he_OfferFactor(shop, master.Slot), 1.6f);
}

TEST_F(BuildingBusiness, AComputerOwnerSellsAtAHighOfferAndRefusesALowOne) {
  PlayerRecord& master = Person(5);
  GebaeudeInst* home = Building(kResidence, master);
  ASSERT_NE(home, nullptr);
  const int32_t value = gm_GetGebaeudeValue(home, home->Zustand);
  ASSERT_GT(value, 0);
  ASSERT_NE(gm_AddObjekt(me_->PlayerID, gm_GetTownCoin(0), 20 * value), nullptr) << err_LastMessage();
  struct {
    int32_t price;
    bool sold;
  } cases[] = {{value, false}, {8 * value, true}};  // 0.5..1.5 x 5 x the value
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    const int32_t before = Money(me_);
    Handlung* h = Post(kOffer, home, {{4, c.price}, {8, me_->PlayerID}}, HE_FLAG_PERSONAL | HE_FLAG_FRAME,
                       master.PlayerID);
    ASSERT_NE(h, nullptr) << err_LastMessage();
    const int32_t id = h->Id;
    EXPECT_TRUE(home->Flags & HE_GEB_OFFER);
    Frame();
    EXPECT_NE(he_FindById(id), nullptr) << "the owner thinks it over first";
    gm_AddTime(&gm_Now, 0, 20, 0);
    Frame();
    Step();
    EXPECT_EQ(he_FindById(id), nullptr);
    EXPECT_FALSE(home->Flags & HE_GEB_OFFER);
    EXPECT_EQ(+home->Owner == +me_->Slot, c.sold) << err_LastMessage();
    EXPECT_EQ(Money(me_), c.sold ? before - c.price : before);
    if (c.sold) {
      EXPECT_EQ(+home->Occupant, +me_->Slot) << "the owner lived there: the bidder moves in";
    }
  }
}

TEST_F(BuildingBusiness, AnOfferWithoutItsBidderEndsAndClearsTheMark) {
  PlayerRecord& master = Person(5);
  GebaeudeInst* home = Building(kResidence, master);
  ASSERT_NE(home, nullptr);
  Handlung* h = Post(kOffer, home, {{4, 100}, {8, 424242}}, HE_FLAG_PERSONAL | HE_FLAG_FRAME, master.PlayerID);
  ASSERT_NE(h, nullptr);
  Frame();
  Step();
  EXPECT_EQ(Count(kOffer), 0);
  EXPECT_FALSE(home->Flags & HE_GEB_OFFER);
  EXPECT_EQ(+home->Owner, +master.Slot);
}

}  // namespace
