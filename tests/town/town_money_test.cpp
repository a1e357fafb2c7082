// Taxes by kind, the residence fee, office salaries, the wealth trend, the
// church service and the faith pass.
#include "town_fixture.h"

namespace {

using Money = TownTest;

int32_t TreasuryMoney() {
  ObjektInst* t = gm_GetTreasury(1);
  return t ? gm_GetListCurrency(gm_ListOf(t), 0) : -1;
}

TEST_F(Money, TaxesByKindFollowTheirLawsAndBases) {
  TownHall();
  TownWorld::laws[8].value = 10;
  TownWorld::laws[9].value = 20;
  TownWorld::laws[10].value = 5;
  TownWorld::laws[11].value = 3;
  TownWorld::laws[12].value = 2;
  struct Case {
    int32_t stats1, stats2, stats3, wealth;
    bool hall;
    // kind and amount per slot, 0 for a free slot
    int kinds[4];
    int32_t amounts[4];
  } cases[] = {
      {1000, 0, 0, 0, false, {1, 5, 0, 0}, {100, 50, 0, 0}},
      {1000, 0, 0, 0, true, {2, 5, 0, 0}, {200, 50, 0, 0}},
      {1000, 200, 100, 5000, false, {1, 5, 3, 4}, {100, 50, 100, 9}},
      {0, 0, 0, 0, false, {0, 0, 0, 0}, {0, 0, 0, 0}},        // nothing to tax
      {-500, 100, -300, 0, false, {0, 0, 0, 0}, {0, 0, 0, 0}},  // bases not above 0
      {999, 0, 0, 0, false, {1, 5, 0, 0}, {99, 49, 0, 0}},     // truncated toward zero
  };
  for (const Case& c : cases) {
    PlayerRecord* p = Person(3, 30);
    p->Stats[1] = c.stats1;
    p->Stats[2] = c.stats2;
    p->Stats[3] = c.stats3;
    p->Wealth = c.wealth;
    static bool hall;
    hall = c.hall;
    sim_Svc.has_zunfthaus = [](int) { return hall; };
    TaxRecord r;
    ASSERT_EQ(sim_ComputeTaxes(p->Slot, &r, 0), 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.kind[i], c.kinds[i]) << c.stats1 << " slot " << i;
      EXPECT_EQ(r.amount[i], c.amounts[i]) << c.stats1 << " slot " << i;
    }
  }
  // Free records, the dead and children pay nothing.
  TaxRecord r;
  EXPECT_EQ(sim_ComputeTaxes(GM_PLAYERS - 1, &r, 0), 0);
  PlayerRecord* dead = Person(3, 30);
  dead->Stats[1] = 1000;
  dead->Alive = 0;
  EXPECT_EQ(sim_ComputeTaxes(dead->Slot, &r, 0), 0);
  PlayerRecord* child = Person(3, 8);
  child->Stats[1] = 1000;
  EXPECT_EQ(sim_ComputeTaxes(child->Slot, &r, 0), 0);
  EXPECT_EQ(r.kind[0], 0);
}

TEST_F(Money, TheYearlyPassPaysTheTreasuryCountsTheTotalsAndClearsTheIncome) {
  TownHall();
  TownWorld::laws[8].value = 10;
  TownWorld::laws[10].value = 5;
  TownWorld::laws[12].value = 2;
  PlayerRecord* p = Person(3, 30);
  Give(p, 5000);
  p->Stats[0] = 77;
  p->Stats[1] = 1000;
  p->Wealth = 10000;
  // A second person whose cash cannot pay the wealth tax.
  PlayerRecord* poor = Person(3, 30);
  poor->Wealth = 100000;
  int32_t before = TreasuryMoney();
  sim_TaxStatistics[0][SIM_TAX_YEARS - 1] = 42;
  gm_Now.round = 3;  // no faith pass
  sim_YearlyTaxPass(3);
  Flush();
  EXPECT_EQ(sim_TaxStatistics[0][SIM_TAX_YEARS - 2], 42);
  EXPECT_EQ(sim_TaxStatistics[0][SIM_TAX_YEARS - 1], 100);
  EXPECT_EQ(sim_TaxStatistics[4][SIM_TAX_YEARS - 1], 50);
  EXPECT_EQ(sim_TaxStatistics[2][SIM_TAX_YEARS - 1], 200 + 2000);
  // Law 8 and the wealth tax reach the treasury; law 10 goes to nobody.
  EXPECT_EQ(TreasuryMoney() - before, 100 + 200);
  EXPECT_EQ(Cash(p), 5000 - 100 - 50 - 200);
  EXPECT_EQ(Cash(poor), 0);
  EXPECT_EQ(p->Stats[0], 0);
  EXPECT_EQ(p->Stats[1], 0);
  EXPECT_EQ(p->Wealth, 0);
  EXPECT_EQ(sim_RequestCounter, 0);
  // Another machine only counts.
  sim_YearlyTaxPass(2);
  EXPECT_EQ(cm_OutgoingCount(), 0);
}

TEST_F(Money, TheResidenceFeeAndDebtsOfTownPeople) {
  TownHall();
  TownWorld::laws[5].value = 4;  // fee 10 in the town's currency
  int32_t fee = gm_ToTownCurrency(10, 0);
  PlayerRecord* owner = Person(3, 40);
  GebaeudeInst* home = Building(1, owner);
  GebaeudeInst* work = Building(41, owner);
  PlayerRecord* payer = Person(0, 30);
  PlayerRecord* lonely = Person(0, 30);   // in debt, alone, no work: dies
  PlayerRecord* married = Person(0, 30);  // in debt with a spouse: lives
  PlayerRecord* worker = Person(0, 30);   // in debt with a workplace
  for (PlayerRecord* p : {payer, lonely, married, worker}) sim_AssignResidence(p, home);
  Give(payer, 100);
  for (PlayerRecord* p : {lonely, married, worker}) {
    Give(p, 1);
    gm_ListFirst(gm_ListOf(p))->Menge = -3 * fee;
    ASSERT_EQ(Cash(p), -3 * fee);
  }
  married->Spouse = payer->PlayerID;
  worker->Arbeitsplatz = gm_GebHandle(work);
  sim_CollectTaxes();
  Flush();
  EXPECT_EQ(Cash(payer), 100 - fee);
  EXPECT_EQ(lonely->Alive, 0);
  EXPECT_NE(married->Alive, 0);
  EXPECT_NE(worker->Alive, 0);

}

TEST_F(Money, SalariesFollowTheSalaryLawAndMastersGetABonus) {
  TownHall();
  struct Case {
    int law, pay;
    int32_t salary;
  } cases[] = {{4, 10, 28800}, {0, 10, 35200}, {2, 3, 9600}, {3, 20, 60800}};
  for (const Case& c : cases) {
    TownWorld::laws[14].value = c.law;
    TownWorld::office_pay = c.pay;
    PlayerRecord* p = Person(4, 40);
    p->Amt = 5;
    OfficeSalary r;
    ASSERT_EQ(sim_OfficeSalary(p->Slot, 0, &r), 1);
    EXPECT_EQ(r.office_salary, c.salary) << c.law << " " << c.pay;
    EXPECT_EQ(r.zunft_salary, 0);
  }
  TownWorld::laws[14].value = 2;
  TownWorld::office_pay = 10;
  TownWorld::office_level = 2;
  PlayerRecord* none = Person(3, 40);
  OfficeSalary r;
  EXPECT_EQ(sim_OfficeSalary(none->Slot, 1, &r), 0);
  PlayerRecord* master = Person(3, 40);
  master->Amt = 5;
  master->Zunft = 2;
  int32_t ap = master->APLeft;
  sim_PayAllSalaries();
  Flush();
  // 32000 for the office and the membership each, and (random(4) + 2) x 6400.
  int32_t extra = Cash(master) - 64000;
  EXPECT_EQ(extra % 6400, 0);
  EXPECT_GE(extra, 2 * 6400);
  EXPECT_LE(extra, 5 * 6400);
  EXPECT_EQ(master->APLeft, ap + 2);
  EXPECT_EQ(Cash(none), 0);
}

TEST_F(Money, TheWealthTrendShiftsTheHistoryAndComparesWithTheRichest) {
  PlayerRecord* rich = Person(3, 40);
  PlayerRecord* p = Person(3, 40);
  Give(rich, 4000);
  Give(p, 1000);
  p->WealthHist[1] = 0;
  p->WealthHist[2] = 500;
  p->WealthHist[3] = 1500;
  sim_UpdateWealthTrend();
  Flush();
  EXPECT_EQ(p->WealthHist[0], 0);
  EXPECT_EQ(p->WealthHist[2], 1500);
  EXPECT_EQ(p->WealthHist[3], 1000);
  // A = (1000 + 0 + 500 + 1500) / 3 = 1000, q = 1; 1 - 1000 / 4000.
  EXPECT_NEAR(p->WealthTrend, (1.0 + 0.75) * 0.5, 1e-5);
  EXPECT_NEAR(rich->WealthTrend, (1.0 + 0.0) * 0.5, 1e-5);
  int slot = -1;
  int32_t w = 0;
  EXPECT_EQ(sim_GetRichestPlayer(&slot, &w), 1);
  EXPECT_EQ(slot, rich->Slot);
  EXPECT_EQ(w, 4000);
}

TEST_F(Money, TheFaithPassRunsOnlyInRoundsDivisibleByFour) {
  TownWorld::laws[2].value = 2;
  PlayerRecord* p = Person(3, 30);
  p->PersFactor = -1.0f;  // below every draw
  uint8_t faith = p->Faith;
  gm_Now.round = 5;
  sim_RandomPlayerEvents();
  Flush();
  EXPECT_EQ(p->Faith, faith);
  gm_Now.round = 8;
  sim_RandomPlayerEvents();
  Flush();
  EXPECT_NE(p->Faith, faith);
  EXPECT_GT(p->PersFactor, -1.0f + 0.25f - 1e-6);
}

TEST_F(Money, TheChurchServiceTakesDonationsOfThoseWhoAttend) {
  PlayerRecord* priest = Person(3, 40);
  GebaeudeInst* church = Building(20, priest);
  std::vector<PlayerRecord*> flock;
  for (int i = 0; i < 6; ++i) {
    PlayerRecord* p = Person(3, 30);
    p->Faith = priest->Faith;
    p->Piety = 8;  // l = 2: everybody attends
    Give(p, 5000);
    flock.push_back(p);
  }
  PlayerRecord* human = Person(6, 30);
  human->Piety = 8;
  Give(human, 5000);
  ChurchResult r{0, 0, -1};
  ASSERT_EQ(sim_GottesdienstSpenden(church, &r), 1);
  Flush();
  EXPECT_EQ(r.attendees, 6);
  EXPECT_GT(r.donations, 6 * 320);
  EXPECT_EQ(Cash(human), 5000);
  int32_t paid = 0;
  for (PlayerRecord* p : flock) paid += 5000 - Cash(p);
  EXPECT_EQ(paid, r.donations);
  ChurchResult none{0, 0, -1};
  GebaeudeInst* empty = Building(20, nullptr);
  EXPECT_EQ(sim_GottesdienstSpenden(empty, &none), 0);
}

TEST_F(Money, ThePanelsShowTheTownValuesAndTheTaxHistory) {
  sim_PossiblePopulation = 100.0f;
  for (int i = 0; i < SIM_TAX_YEARS; ++i) sim_TaxStatistics[0][i] = i;
  char lines[40][128];
  int n = sim_StatisticsLines(lines, 40);
  ASSERT_EQ(n, 32);
  EXPECT_STREQ(lines[27], "$AM\xF6gliche Einwohnerzahl: 100.0");  // Latin-1, as the fonts are
  gm_Now.round = 20;
  EXPECT_EQ(sim_TaxHistoryLines(lines, 40), 17);
  EXPECT_EQ(std::string(lines[0]).rfind("Runde 4:   ", 0), 0u) << lines[0];
  EXPECT_EQ(sim_StatisticsPanel(), 0);  // the form needs the interface
}

// A long pass that posts many commands (a church's donations) sends them in
// batches of 64 and runs none: it runs inside an executor (the clock's due
// actions), and the commands behind that executor run after it, on every
// machine at the same place of the order, never in its middle.
bool g_in_long_pass;
int g_ran_inside;
int LongPassExec(cm_Command*, cm_RequestState* st) {
  g_in_long_pass = true;
  for (int i = 0; i < 150; ++i) {
    cm_Command c;
    memset(&c, 0, sizeof c);
    c.Id = 95;
    cm_SetI32(&c, 16, 1000 + i);
    EXPECT_GE(cm_PostCommand(&c), 0) << i;
    sim_CountRequest();
  }
  EXPECT_EQ(cm_OutgoingCount(), 150 - 2 * 65) << "sent in batches";
  g_in_long_pass = false;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}
int InsideCheckingExec(cm_Command* c, cm_RequestState* st) {
  g_ran_inside += g_in_long_pass;
  return RecordingExec(c, st);
}

TEST_F(Money, ALongPassSendsItsCommandsInBatchesAndRunsNoneInsideTheExecutorItRunsIn) {
  cm_SetExecutor(94, LongPassExec);
  cm_SetExecutor(95, InsideCheckingExec);
  g_seen = {};
  g_ran_inside = 0;
  sim_RequestCounter = 0;
  PostTagged(1, 94);
  PostTagged(2);
  PostTagged(3);
  Flush();
  EXPECT_EQ(g_ran_inside, 0);
  std::vector<int32_t> want = {2, 3};
  for (int i = 0; i < 150; ++i) want.push_back(1000 + i);
  EXPECT_EQ(g_seen.tags, want);
  EXPECT_EQ(cm_IncomingCount(), 0);
}

}  // namespace
