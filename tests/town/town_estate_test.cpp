// Estates at a death, bankruptcy and the family scores.
#include "town_fixture.h"

namespace {

using Estate = TownTest;

TEST_F(Estate, AHumanHeirTakesTheBuildingsMoneyAndWealthAndHearsOfIt) {
  // The buffer is static because the pointer outlives the call; each call overwrites it, so a text
  // must be copied before the next one is fetched. Rendering an id as "<6240>" lets the test
  // recognise texts without a text table.
  gm_TextSource = [](int id) -> const char* {
    static char buf[32];
    snprintf(buf, sizeof buf, "<%d>", id);
    return buf;
  };
  PlayerRecord* town = Person(2, 50);
  gm_StadtHerr = town->PlayerID;
  PlayerRecord* dead = Person(5, 60);
  PlayerRecord* heir = Person(6, 30);
  GebaeudeInst* shop = Building(41, dead);
  GebaeudeInst* site = Building(30, dead);  // an outside site: to the town
  Give(dead, 700);
  heir->Wealth = 10;
  // Read before the estate is settled, while the dead person still holds the money and buildings.
  // The heir starts at 10, so the check below tells adding from overwriting.
  int32_t w = gm_GetPlayerWealth(dead->Slot);
  // The count takes in both buildings, even the site that goes to the town instead of the heir.
  EXPECT_EQ(gm_ExecErbschaft(dead, heir), 2);
  Flush();
  // The unary plus yields a plain value, so the macro's reference parameter does not bind to the
  // record's field itself.
  EXPECT_EQ(+shop->Owner, heir->Slot);
  EXPECT_EQ(+shop->Occupant, heir->Slot);
  EXPECT_EQ(+site->Owner, town->Slot);
  EXPECT_EQ(Cash(heir), 700);
  EXPECT_EQ(heir->Wealth, 10 + w);
  ASSERT_EQ(TownWorld::messages.size(), 1u);
  EXPECT_EQ(TownWorld::messages[0].first, heir->PlayerID);
  const std::string& m = TownWorld::messages[0].second;
  EXPECT_NE(m.find("<6240>"), std::string::npos) << m;
  EXPECT_NE(m.find("<6241>"), std::string::npos) << m;
  EXPECT_NE(m.find("<6242>"), std::string::npos) << m;
}

TEST_F(Estate, WithoutBuildingsAHumanHeirReadsOnlyTheDeathAndTheMoney) {
  gm_TextSource = [](int id) -> const char* {
    static char buf[32];
    snprintf(buf, sizeof buf, "<%d>", id);
    return buf;
  };
  PlayerRecord* dead = Person(5, 60);
  PlayerRecord* heir = Person(6, 30);
  gm_ExecErbschaft(dead, heir);
  ASSERT_EQ(TownWorld::messages.size(), 1u);
  // Comparing the whole string also proves that 6241 is left out when no building is inherited,
  // and that the death comes before the money.
  EXPECT_EQ(TownWorld::messages[0].second, "<6240><6242>");
}

TEST_F(Estate, TheTownAsHeirOffersTheBuildingsForSaleAndDismissesTheirWorkers) {
  PlayerRecord* town = Person(2, 50);
  gm_StadtHerr = town->PlayerID;
  PlayerRecord* dead = Person(3, 60);
  PlayerRecord* worker = Person(0, 30);
  GebaeudeInst* shop = Building(41, dead);
  worker->Arbeitsplatz = gm_GebHandle(shop);
  EXPECT_EQ(gm_ExecErbschaft(dead, town), 1);
  Flush();
  EXPECT_EQ(+shop->Owner, town->Slot);
  // Order matters here: the building's offer comes first, then the worker's dismissal. Both are
  // recorded only once Flush has run the posted commands.
  ASSERT_EQ(TownWorld::actions.size(), 2u);
  EXPECT_EQ(TownWorld::actions[0].Typ, 27);
  EXPECT_EQ(gm_GetI32(TownWorld::actions[0].Daten, 0), +shop->GebID);
  EXPECT_EQ(gm_GetI32(TownWorld::actions[0].Daten, 4), gm_GetGebaeudeValue(shop, shop->Zustand));
  EXPECT_EQ(TownWorld::actions[1].Typ, 49);
  EXPECT_EQ(gm_GetI32(TownWorld::actions[1].Daten, 0), worker->PlayerID);
}

TEST_F(Estate, ABankruptKeepsHisBestWorkshopHisHomeAndHisOutsideSites) {
  PlayerRecord* town = Person(2, 50);
  gm_StadtHerr = town->PlayerID;
  PlayerRecord* p = Person(4, 40);
  GebaeudeInst* small = Building(41, p);
  GebaeudeInst* best = Building(43, p);
  GebaeudeInst* middle = Building(42, p);
  GebaeudeInst* home = Building(4, p);
  GebaeudeInst* second_home = Building(5, p);
  GebaeudeInst* site = Building(31, p);
  // Guards the premise of the test. The best workshop is created between the other two, so picking
  // simply the first or last one would fail.
  ASSERT_GT(gm_GetGebaeudeValue(best, 100), gm_GetGebaeudeValue(middle, 100));
  sim_AssignResidence(p, home);
  Give(p, 999);
  char text[1024];
  // Three buildings are lost: small, middle and second_home.
  EXPECT_EQ(gm_ExecBankrott(p, text, sizeof text, false), 3);
  Flush();
  EXPECT_EQ(+best->Owner, p->Slot);
  EXPECT_EQ(+home->Owner, p->Slot);
  EXPECT_EQ(+site->Owner, p->Slot);
  for (GebaeudeInst* g : {small, middle, second_home}) EXPECT_EQ(+g->Owner, town->Slot);
  // The old 999 goes to the town in full, and the bankrupt restarts with a fixed sum converted to
  // the town's currency.
  EXPECT_EQ(Cash(p), gm_ToTownCurrency(1500, 0));
  EXPECT_EQ(Cash(town), 999);
  // A full reset starts the person anew.
  p->Talente[0] = 50;
  p->VitMod = -40;
  p->Spouse = town->PlayerID;
  // No text buffer is passed this time. The result is 0 because the first call already took the
  // surplus buildings.
  EXPECT_EQ(gm_ExecBankrott(p, nullptr, 0, true), 0);
  Flush();
  EXPECT_EQ(p->Age, 16);
  EXPECT_EQ(p->APLeft, 3);
  EXPECT_EQ(p->Talente[0], 0);
  EXPECT_EQ(p->VitMod, 0);
  EXPECT_EQ(p->Spouse, -1);
  EXPECT_FLOAT_EQ(p->VitCrossAge, 12.0f);
}

TEST_F(Estate, CheckBankrottWeighsTheDebtAgainstTheWealth) {
  PlayerRecord* master = Person(3, 40);
  Give(master, 100);
  EXPECT_FALSE(gm_CheckBankrott(master, -50));  // still above 0
  static int32_t seized;
  // Assigned apart from the declaration, since a static initialiser runs only once and a repeated
  // run would start with the 1000 set below. It is static so that the lambda can read it without a
  // capture.
  seized = 0;
  sim_Svc.seize = [](PlayerRecord*, int32_t, int) { return seized; };
  struct Case {
    int kind;
    int32_t cash, amount;
    bool bankrupt;
  } cases[] = {
      {3, 100, -110, false},  // ratio 10 / 110 below 0.2
      {3, 100, -200, true},   // nothing else: 100 / 100
      {6, 100, -105, false},  // 5 / 105 below 0.07
      {6, 100, -150, true},   // seizure finds nothing
  };
  // Each case gets its own person, so no cash carries over.
  for (const Case& c : cases) {
    PlayerRecord* p = Person(c.kind, 40);
    Give(p, c.cash);
    EXPECT_EQ(gm_CheckBankrott(p, c.amount), c.bankrupt) << c.kind << " " << c.amount;
  }
  // A seizure that covers more than half of the 7 % saves a human player.
  seized = 1000;
  PlayerRecord* h = Person(6, 40);
  Give(h, 100);
  // Same cash and amount as the last case above; only the seizure differs.
  EXPECT_FALSE(gm_CheckBankrott(h, -150));
}

TEST_F(Estate, ScoresRankTheFamilyHeads) {
  // Starts at -1 so that the 0 below proves the count is written even without any family head.
  int n = -1;
  ScoreRecord r[8];
  EXPECT_EQ(gm_CalcPlayerScores(&n, r), 0);
  EXPECT_EQ(n, 0);
  TownWorld::office_level = 4;
  PlayerRecord* a = Person(6, 40);
  PlayerRecord* b = Person(5, 40);
  Give(a, 20000);
  // The trend is relative to the richest head: 5000 / 20000 = 0.25.
  Give(b, 5000);
  a->Stand = 3;
  a->Amt = 7;
  for (int i = 0; i < 5; ++i) a->Talente[i] = 126;
  ASSERT_EQ(gm_CalcPlayerScores(&n, r), 2);
  EXPECT_EQ(r[0].slot, a->Slot);
  EXPECT_EQ(r[0].wealth, 20000);
  EXPECT_FLOAT_EQ(r[0].trend, 1.0f);
  EXPECT_FLOAT_EQ(r[1].trend, 0.25f);
  EXPECT_FLOAT_EQ(r[0].standing, 0.5f);
  EXPECT_FLOAT_EQ(r[0].office, 4.0f / 13.0f);
  EXPECT_FLOAT_EQ(r[0].talents, 0.5f);
  // Taken from the result, so the test checks the weight of the reputation but not its value.
  float rep = r[0].reputation;
  // Standing, office and reputation weigh 0.15 each, the trend of 1.0 weighs 0.3 and the talents
  // 0.25, which makes 1.0 together.
  float sum = (0.5f + 4.0f / 13.0f + rep) * 0.15f + 0.3f + 0.5f * 0.25f;
  EXPECT_NEAR(r[0].sum, sum, 1e-5);
  // For 20000 this is twice the sum, truncated: a sum of 0.6 gives 1.2 and so 1 point.
  EXPECT_EQ(r[0].points, static_cast<int32_t>(static_cast<double>(r[0].sum) * 20000 * 0.0001));
  // Without wealth a head still counts with 1.
  PlayerRecord* c = Person(7, 40);
  ASSERT_EQ(gm_CalcPlayerScores(&n, r), 3);
  EXPECT_EQ(r[2].slot, c->Slot);
  EXPECT_EQ(r[2].wealth, 1);
}

}  // namespace
