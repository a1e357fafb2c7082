// The town's own economy: the round start's standing actions and tavern
// upkeep, the cash floor and new masters, and the hourly market supervisor,
// in a local game whose commands loop back.
#include <set>
#include <string>

#include "actions_fixture.h"
#include "gm_market.h"
#include "he_economy.h"
#include "he_msgbox.h"
#include "he_need_pop.h"
#include "he_session.h"
#include "sim.h"
#include "txt.h"

namespace {

// The fixture fixes the random seed, swaps the two tavern report texts for short words and offers
// helpers to place buildings and count people and actions. The text table and gm_StadtHerr are
// global, so TearDown puts the texts back and sets the latter to -1 for the next test.
class EconomyTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    sim_SeedDriverRandom(7);
    for (int id : {5305, 5306}) {
      // The old pointer is saved before it is overwritten, as TearDown needs it to restore the
      // table.
      saved_.push_back({id, txt_Texts[id]});
      txt_Texts[id] = id == 5305 ? "few" : "many";
    }
  }
  void TearDown() override {
    for (auto& [id, t] : saved_) txt_Texts[id] = t;
    gm_StadtHerr = -1;
    ActionTest::TearDown();
  }
  // A building of the first prototype of a type.
  static GebaeudeInst* Building(int type, uint16_t occupant = GM_NO_SLOT) {
    // The occupant's slot is used as owner too. A type without a prototype fails the test and
    // gives null, so callers check the result.
    int prots[GM_GEB_PROTS];
    int n = gm_GetGebaeudeProtsOfType(type, prots);
    EXPECT_GT(n, 0) << type;
    if (n <= 0) return nullptr;
    GebaeudeInst* g = gm_CreateGebaeude(prots[0], occupant);
    EXPECT_NE(g, nullptr);
    if (g) gm_SetGebaeudeOwner(g, occupant, occupant);
    return g;
  }
  static int CountKind(int kind) {
    int n = 0;
    for (int s = 0; s < GM_PLAYERS; ++s)
      if (const PlayerRecord* p = gm_GetPlayerBySlot(s); p && p->Kind == kind) n++;
    return n;
  }
  // Every action of a type that command 28 made.
  static std::vector<Handlung*> All(int type) {
    // The search is started with one call and continued by another that takes no arguments, so its
    // position is kept outside this function. Gathering the hits first lets a caller do other work
    // while it walks through them.
    std::vector<Handlung*> out;
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, type); h; h = he_fn_Handlung()) out.push_back(h);
    return out;
  }
  std::vector<std::pair<int, const char*>> saved_;
};

TEST_F(EconomyTest, TheGrowthChanceFollowsTheCycleAndTheDifficulty) {
  // The rows fit p = y / (y + K) with K = 4 - 0.75 * difficulty, the difficulty first held within
  // 0 to 4. Difficulty 2 gives K = 2.5. The 7 / 4 is a whole-number division, so round 7 has y = 2
  // and p = 2 / 4.5.
  struct {
    int round, difficulty;
    float p;
  } cases[] = {
      {0, 4, 1.0f / (1 + 1.0f)},   // y = 1, K = 1
      {0, 0, 1.0f / (1 + 4.0f)},
      {0, -3, 1.0f / (1 + 4.0f)},  // below 1 counts as 0
      {7, 2, 2.0f / (2 + 2.5f)},   // y = 7 / 4 + 1
      {12, 9, 4.0f / (4 + 1.0f)},  // above 4 counts as 4
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(he_GrowthChance(c.round, c.difficulty), c.p) << c.round << " " << c.difficulty;
  }
}

TEST_F(EconomyTest, TheCashFloorRunsInRoundsThatDivideByTheDecade) {
  gm_Opt.difficulty = 1;  // floor 40000
  struct {
    int round;
    int32_t expect;
  } cases[] = {{3, 40000}, {11, 10000}, {12, 40000}, {22, 10000}, {21, 40000}, {0, 40000}};
  // The rows fit a divisor of round / 10 + 1. Round 11 has divisor 2 and gets no floor, 12 does;
  // round 22 has divisor 3 and gets none, 21 does. Below round 10 the divisor is 1, so the floor
  // holds in each of those rounds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.round);
    // Each row needs new people, as a master raised to 40000 in one row would hide a missing floor
    // in the next.
    gm_ResetPlayers();
    PlayerRecord& master = Person(4);
    PlayerRecord& rich = Person(5);
    PlayerRecord& human = Person(6);
    // The master starts below the floor and is raised to exactly 40000, not by 40000; the rich one
    // starts above it and must keep his 50000.
    ASSERT_EQ(gm_ExecMoveMoney(master.PlayerID, -1, gm_CurrentTown, 10000, false), 0);
    ASSERT_EQ(gm_ExecMoveMoney(rich.PlayerID, -1, gm_CurrentTown, 50000, false), 0);
    gm_Now.round = c.round;
    he_SimCityPlayers();
    Step();
    EXPECT_EQ(gm_GetPlayerCash(&master), c.expect);
    EXPECT_EQ(gm_GetPlayerCash(&rich), 50000);
    EXPECT_EQ(gm_GetPlayerCash(&human), 0) << "humans get no floor";
  }
}

TEST_F(EconomyTest, RoundOneWithoutPrivateBuildingsBringsOneMaster) {
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  // The town holds one house of each type; nobody else owns any.
  for (int t : {4, 19, 16}) ASSERT_NE(Building(t, lord.Slot), nullptr);
  // Several seeds, because the new master's type is drawn. People stay from pass to pass, so the
  // count is compared with the one taken just before.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    sim_SeedDriverRandom(seed);
    const int before = CountKind(4);
    gm_Now.round = 1;
    he_SimCityEconomy();
    Step();
    ASSERT_EQ(CountKind(4), before + 1);
    const PlayerRecord* made = nullptr;
    // The search goes down from the highest slot to find the newest master. It relies on a new
    // person getting a higher slot than the masters of earlier passes.
    for (int s = GM_PLAYERS - 1; s >= 0 && !made; --s)
      if (const PlayerRecord* p = gm_GetPlayerBySlot(s); p && p->Kind == 4) made = p;
    ASSERT_NE(made, nullptr);
    // A new master of the thieves (6), the guard (57) or type 16 (45).
    EXPECT_TRUE(made->Beruf == 6 || made->Beruf == 57 || made->Beruf == 45) << +made->Beruf;
    EXPECT_EQ(+made->Stand, 2);
    EXPECT_EQ(made->Sex, 0) << "round 1 masters are men";
    EXPECT_GT(gm_GetPlayerCash(const_cast<PlayerRecord*>(made)), 0);
  }
}

TEST_F(EconomyTest, AnEmptyTypeOfTheSeasonGetsItsMasterWithoutADraw) {
  // Round 2: no building of the four types exists, so each gets one.
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  const int before = CountKind(4);
  gm_Now.round = 2;
  he_SimCityEconomy();
  Step();
  EXPECT_EQ(CountKind(4), before + 4);
  std::set<int> groups;
  for (int s = 0; s < GM_PLAYERS; ++s)
    if (const PlayerRecord* p = gm_GetPlayerBySlot(s); p && p->Kind == 4) groups.insert(gm_GetProfessionGroup(p->Beruf));
  // Four new masters in four different groups means exactly one for each group; a second master in
  // one group would leave another out of the set.
  EXPECT_EQ(groups, (std::set<int>{1, 2, 3, 5}));
}

TEST_F(EconomyTest, ChurchesWithoutAServiceGetOne) {
  // The type is registered with empty handlers, so services can be created and counted without
  // anything running in them.
  he_RegisterType(43, he_Nothing, he_Nothing);
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  GebaeudeInst* churches[3];
  for (auto& c : churches) ASSERT_NE(c = Building(7, lord.Slot), nullptr);
  HandlungRequest r = Request(43, lord.PlayerID);
  // The middle church has its service already, so two of the three are left for the call below.
  r.Target = churches[1]->GebID;
  ASSERT_NE(Made(Create(r)), nullptr);
  EXPECT_EQ(he_SpawnGottesdienste(), 2);
  Step();
  std::set<int32_t> served;
  for (Handlung* h : All(43)) served.insert(int32_t{h->Target});
  EXPECT_EQ(served, (std::set<int32_t>{churches[0]->GebID, churches[1]->GebID, churches[2]->GebID}));
  // The set above shows that each church is served, but it would hide a second service for the
  // same one; the plain count rules that out.
  EXPECT_EQ(All(43).size(), 3u);
  EXPECT_EQ(he_SpawnGottesdienste(), 0) << "every church is served";
}

TEST_F(EconomyTest, TheSingletonsAreSpawnedOnce) {
  for (int t : {107, 109, 122, 134}) he_RegisterType(t, he_Nothing, he_Nothing);
  PlayerRecord& me = Person(6);
  (void)me;
  // The second pass must find the actions of the first and add none. Step stands inside the loop
  // so that they exist by then.
  for (int pass = 0; pass < 2; ++pass) {
    he_SpawnSimEinwanderung();
    he_SpawnBarde();
    he_SpawnSimPolitiker();
    he_SpawnAmtTagesevent();
    Step();
  }
  for (int t : {107, 109, 122, 134}) EXPECT_EQ(All(t).size(), 1u) << t;
}

TEST_F(EconomyTest, NoLeaseBeforeRoundEight) {
  he_RegisterType(103, he_Nothing, he_Nothing);
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  GebaeudeInst* g = gm_CreateGebaeude(32, lord.Slot);
  ASSERT_NE(g, nullptr);
  gm_SetGebaeudeOwner(g, lord.Slot, lord.Slot);
  int offered = 0;
  for (int round : {7, 8}) {
    for (int i = 0; i < 200; ++i) {
      // An offer left from the try before would be counted again or stand in the way of a new one.
      he_FreeAll();
      gm_Now.round = round;
      he_SpawnPacht();
      Step();
      if (!All(103).empty()) {
        EXPECT_EQ(round, 8);
        offered++;
        Handlung* h = All(103)[0];
        EXPECT_EQ(he_GetI32(h->Data, 0), +g->GebID);
        EXPECT_GE(he_GetI32(h->Data, 4), 1) << "a rent of nothing is valued instead";
      }
    }
  }
  // One in four on average.
  EXPECT_GT(offered, 25);
  // At one in four, 200 tries in round 8 give about 50 offers with a spread of about 6. The limits
  // lie four spreads or more away, so a changed order of random draws should not break the test.
  EXPECT_LT(offered, 80);
}

TEST_F(EconomyTest, TheTavernReportSaysHowManyGuestsCameAndClearsTheRound) {
  PlayerRecord& me = Person(6);
  struct {
    int16_t guests, counted;
    const char* text;
  } cases[] = {{10, 4, "few"}, {10, 5, "many"}, {0, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counted);
    he_FreeAll();
    GebaeudeInst* g = Building(22, me.Slot);
    ASSERT_NE(g, nullptr);
    gm_SetI32(g->Daten, 0, 777);
    // Two 16-bit counters lie side by side at offsets 4 and 6, behind the 32-bit takings at 0.
    // That is why a single 32-bit read at 4 checks both of them at the end.
    memcpy(g->Daten + 4, &c.guests, 2);
    memcpy(g->Daten + 6, &c.counted, 2);
    he_WirtshausReport();
    Step();
    std::vector<Handlung*> boxes = All(HE_MESSAGEBOX);
    if (c.text) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(std::string(he_GetText(boxes[0])), c.text);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(gm_GetI32(g->Daten, 8), 777) << "last round's takings";
    EXPECT_EQ(gm_GetI32(g->Daten, 0), 0);
    EXPECT_EQ(gm_GetI32(g->Daten, 4), 0) << "both guest counters";
    // Otherwise the next row would report on two taverns, and its message count would be off.
    gm_RemoveGebaeude(g);
  }
}

// ------------------------------------------------------------ market supervisor

MarktWare Ware(int prot, float q, float r, int32_t target) {
  MarktWare w;
  // The whole struct is cleared, not just the fields set below, because a later test compares two
  // of these byte by byte.
  memset(&w, 0, sizeof w);
  w.ObjProt = static_cast<uint16_t>(prot);
  w.Available = 1;
  w.Stock = q;
  w.Reference = r;
  w.ProdTown = target;
  return w;
}

TEST_F(EconomyTest, AProducedGoodMovesOnlyOutsideItsStockBand) {
  // Target 140 a day: 10 an hour. Norm 50, demand 50 (inside the snap band).
  struct {
    // With a target of 140 the band runs from 70 to 105, both ends included. At 69 goods are
    // supplied, at 106 they are used up, and in between nothing changes.
    int stock;
    bool supplied, consumed;
  } cases[] = {{60, true, false}, {70, false, false}, {90, false, false}, {105, false, false},
               {69, true, false},  {106, false, true}, {0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stock);
    MarktWare w = Ware(341, 50, 50, 140);
    const MarktWare before = w;
    const int sent = cm_OutgoingCount();
    he_MarktProduced(w, c.stock, 1.0f, 0, nullptr);
    EXPECT_EQ(cm_OutgoingCount(), sent) << "no stand: no goods move";
    if (c.supplied) {
      // The amount supplied hangs on a random draw, so only its sign is checked. The reference
      // moves by the hourly rate of 10 in any case, here by 10 * 0.8.
      EXPECT_GT(w.Trade[0], 0);
      EXPECT_FLOAT_EQ(w.Reference, 50 + 10 * 0.8f);
    } else if (c.consumed) {
      EXPECT_EQ(w.Trade[1], 10);
      EXPECT_FLOAT_EQ(w.Reference, 50 - 10 * 0.6f);
    } else {
      EXPECT_EQ(memcmp(&w, &before, sizeof w), 0) << "untouched between half and three quarters";
    }
  }
  // The supply of an hour at a draw of 0..99: (B + 80) % of the rate, at least one.
  EXPECT_FLOAT_EQ(he_MarktSupply(20, 140, 1.0f), 10.0f);
  // The rate is 140 / 14 = 10 an hour, and a draw of 20 gives 100 % of it. For a target of 7 the
  // rate is 0.5, a draw of 0 gives 80 % or 0.4, and that is raised to 1.
  EXPECT_FLOAT_EQ(he_MarktSupply(0, 7, 1.0f), 1.0f);
  // The minimum of one does not apply to a target of 0, which supplies nothing.
  EXPECT_FLOAT_EQ(he_MarktSupply(0, 0, 1.0f), 0.0f);
}

TEST_F(EconomyTest, ATutorialUsesGoodsUpWithoutRemovingThem) {
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  ObjektInst* stand = gm_CreateObjekt(lord.PlayerID, OBJ_GENERAL_STORE, 1);
  ASSERT_NE(stand, nullptr);
  for (bool tutorial : {true, false}) {
    SCOPED_TRACE(tutorial);
    // Norm 28: two units an hour are used.
    MarktWare w = Ware(347, 28, 28, 0);
    const int sent = cm_OutgoingCount();
    he_MarktConsumed(w, 10, 1.0f, 0, stand, tutorial);
    EXPECT_EQ(w.Trade[1], 2);
    EXPECT_FLOAT_EQ(w.TradeValue, 0.0f);
    EXPECT_FLOAT_EQ(w.Reference, 28 - 2 * 0.6f);
    // Trade and reference change alike in both passes. The one difference is the command sent
    // outside the tutorial, so the number of outgoing commands is what tells them apart.
    EXPECT_EQ(cm_OutgoingCount(), sent + (tutorial ? 0 : 1));
  }
}

TEST_F(EconomyTest, TheSupervisorRunsHourlyFromSixAndFillsTheTownPurse) {
  PlayerRecord& lord = Person(3);
  gm_StadtHerr = lord.PlayerID;
  ASSERT_NE(gm_CreateGebaeude(29, lord.Slot), nullptr);  // the market place
  gm_Now = {2, 4, 10, 0};
  HandlungRequest r = Request(HE_MARKT_SUPERVISOR, lord.PlayerID, HE_FLAG_PERSONAL);
  r.Start = gm_Now;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  // Created at 4:10, before trade begins, so the first run is put off to 6:00 sharp.
  EXPECT_EQ(+h->Next.hour, 6);
  EXPECT_EQ(+h->Next.minute, 0);
  EXPECT_EQ(+h->Extra.hour, 5);
  gm_Now = {2, 6, 30, 0};
  he_RunDue();
  Step();
  EXPECT_GE(gm_GetPlayerCurrency(&lord, gm_CurrentTown), 5120000);
  ASSERT_EQ(he_FindById(h->Id), h);
  EXPECT_EQ(+h->Next.hour, 7);
  // The next run is an hour after the time of this one, 6:30, and not after the planned 6:00.
  EXPECT_EQ(+h->Next.minute, 30);
  // After 20:00 the day's trade is over.
  gm_Now = {2, 21, 0, 0};
  // At 21:00 the due run ends the supervisor instead of setting another hour, so no action of this
  // type is left.
  he_RunDue();
  EXPECT_TRUE(All(HE_MARKT_SUPERVISOR).empty());
}

}  // namespace
