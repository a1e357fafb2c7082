// The town grid, the shared statistics, the population and the catastrophes.
#include <cmath>

#include "gs.h"
#include "sim_fio.h"
#include "vfs.h"
#include "tb.h"
#include "town_fixture.h"

namespace {

using Stats = TownTest;

// The loop covers all 64 cells in row-major order (index 8 is row 1, column 0), so a neighbour
// taken past the grid's edge shows up too. Row 1, column -1 would land on index 7, where 0 is
// expected.
TEST_F(Stats, ACrimeInACornerCellCountsThereAndInTheTwoByTwoBlockInsideTheGrid) {
  PlayerRecord* p = Person(2, 30);
  // Cell (0, 0): the supermap has 64 cells, 8 per town cell.
  GebaeudeInst* g = Building(1, p, 3, 5);
  TownWorld::laws[7].severity = 12;
  // Both start at -1, so the zeros checked below must have been written by the call.
  int r = -1, c = -1;
  ASSERT_EQ(sim_AddCrimeById(g->GebID, 7, &r, &c), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  for (int i = 0; i < 64; ++i) {
    int row = i / 8, col = i % 8;
    EXPECT_EQ(sim_Grid[i].crime, i == 0 ? 12 : 0) << i;
    EXPECT_EQ(sim_Grid[i].nb_crime, row <= 1 && col <= 1 ? 12 : 0) << i;
  }
  // The removal gets just the building and the law, so it has to take the same 12 back from the
  // cell and from its neighbours.
  sim_RemoveCrime(g->GebID, 7);
  for (const TownCell& t : sim_Grid) {
    EXPECT_EQ(t.crime, 0);
    EXPECT_EQ(t.nb_crime, 0);
  }
}

TEST_F(Stats, ACellWithTwoBuildingsHoldsTheMeanOfTheirValues) {
  PlayerRecord* p = Person(2, 30);
  // At 8 supermap cells per town cell, (20, 20) and (21, 22) both divide down to town cell (2, 2),
  // which is index 2 * 8 + 2 = 18.
  GebaeudeInst* a = Building(1, p, 20, 20);
  GebaeudeInst* b = Building(41, p, 21, 22);
  Building(1, p);  // no scene object: not counted
  int32_t va = gm_GetGebaeudeValue(a, a->Zustand), vb = gm_GetGebaeudeValue(b, b->Zustand);
  // With equal values the mean would match either building alone, and the check could not tell a
  // mean from the last value written.
  ASSERT_NE(va, vb);
  sim_CountWealth();
  EXPECT_EQ(sim_Grid[2 * 8 + 2].count, 2);
  EXPECT_EQ(sim_Grid[2 * 8 + 2].mean_value, (va + vb) / 2);
  EXPECT_EQ(sim_Grid[0].count, 0);
  // A cell without buildings has a count of 0 and must keep a mean of 0 instead of dividing by
  // that count.
  EXPECT_EQ(sim_Grid[0].mean_value, 0);
}

TEST_F(Stats, TheFirstUpdateSetsNinetyFivePercentAndTheStateReachesTheModelByCommand) {
  PlayerRecord* owner = Person(2, 30);
  GebaeudeInst* home = Building(1, owner, 10, 10);
  Building(41, owner, 12, 10);
  // Six people are made, the first four get a home and the first three a workplace. That leaves 2
  // of 6 homeless (0.333) and 3 of 6 without work (0.5). The owner is not among the six counted.
  for (int i = 0; i < 6; ++i) {
    PlayerRecord* t = Person(0, 25);
    if (i < 4) sim_AssignResidence(t, home);
    if (i < 3) t->Arbeitsplatz = gm_GebHandle(gm_FindFirstGebaeude(1, GM_GK_PROT, 41));
  }
  TownStats s;
  sim_ComputeStats(&s);
  EXPECT_EQ(s.town_people, 6);
  EXPECT_NEAR(s.homelessness, 1 - 4.0 / 6, 1e-6);
  EXPECT_NEAR(s.unemployment, 1 - 3.0 / 6, 1e-6);
  // Housing of both occupied buildings (8 + 0) raised to twice prototype 1.
  EXPECT_EQ(s.housing, 16);
  // Prototype 1 (weight 50, level 1 of 3) and 41 (weight 30, flag 20, level 1 of 3).
  double possible = (2.0 / 6 * 1.0 / 3 + 0.5) * 6 / 16 * 80;
  EXPECT_EQ(s.points, 3);
  // Worked out: (0.111 + 0.5) * 6 / 16 * 80 = 18.33.
  EXPECT_NEAR(s.possible, possible, 1e-3);
  sim_Update();
  // The update hands its result over as a command, so the globals are checked after the flush has
  // run it. The actual population then is 18.33 * 0.95 = 17.42.
  Flush();
  EXPECT_NEAR(sim_PossiblePopulation, possible, 1e-3);
  EXPECT_NEAR(sim_ActualPopulation, possible * 0.95, 1e-3);
  EXPECT_EQ(sim_Stats.town_people, 6);
  TownStats got;
  sim_GetStats(&got);
  EXPECT_FLOAT_EQ(got.actual, sim_ActualPopulation);
}

TEST_F(Stats, AnEmptyTownGivesZerosInsteadOfDividingByZero) {
  TownStats s;
  sim_ComputeStats(&s);
  EXPECT_EQ(s.town_people, 0);
  EXPECT_EQ(s.possible, 0.0f);
  EXPECT_EQ(s.homelessness, 0.0f);
  EXPECT_EQ(s.unemployment, 0.0f);
  // An empty town is the 0 / 0 case. The satisfaction is not pinned to a value here, it just has
  // to be a number.
  EXPECT_FALSE(std::isnan(s.satisfaction));
  // -1 means that there is no building to go to, both without a person and for a person in a town
  // without houses.
  EXPECT_EQ(sim_PickRandomBuilding(nullptr), -1);
  EXPECT_EQ(sim_PickRandomBuilding(Person(0, 20)), -1);
}

// The place a person is sent to is decided on one machine (a computer
// master's plan, the player's order): it draws from that machine's own
// generator and leaves the shared one where every machine has it.
TEST_F(Stats, ARandomBuildingForAPersonIsDrawnFromTheDecidingMachinesOwnGenerator) {
  PlayerRecord* owner = Person(3, 40);
  GebaeudeInst* houses[3];
  for (GebaeudeInst*& h : houses) {
    h = Building(1, owner);  // type 1, one of the types a walk may lead to
    ASSERT_NE(h, nullptr);
  }
  PlayerRecord* p = Person(0, 20);
  // A workplace with its scene object is always on the list.
  houses[0]->SceneObj = 1;
  p->Arbeitsplatz = gm_GebHandle(houses[0]);
  gm_SeedRandom(4242);
  // The seed is read after seeding and before the draws. A single draw from the shared generator
  // among the 20 calls would move it and fail the last check.
  const uint32_t shared = RandomGetSeed();
  for (int i = 0; i < 20; ++i) {
    const int32_t id = sim_PickRandomBuilding(p);
    EXPECT_TRUE(id == houses[0]->GebID || id == houses[1]->GebID || id == houses[2]->GebID) << id;
  }
  EXPECT_EQ(RandomGetSeed(), shared);
}

TEST_F(Stats, ThePopulationGrowsOnlyByDayAndNeverBelowAQuarterOfThePossible) {
  sim_PossiblePopulation = 400;
  sim_ActualPopulation = 150;
  sim_GrowthRate = -1.0f;
  sim_LastUpdate = {2, 6, 0, 0};
  // Half an hour has passed at a rate of -1 a minute, yet the population stays at 150 because 6:30
  // does not count as day.
  gm_Now = {2, 6, 30, 0};
  sim_UpdatePopulation();
  EXPECT_FLOAT_EQ(sim_ActualPopulation, 150);
  gm_Now = {2, 7, 0, 0};
  sim_UpdatePopulation();
  // The 6:30 call must leave the time of the last update at 6:00. The full hour then gives 150 -
  // 60 = 90, which is raised to 100. Counted from 6:30 it would be 120 and the lower limit would
  // not be reached.
  EXPECT_FLOAT_EQ(sim_ActualPopulation, 100);  // 60 minutes, then held at 400 / 4
  EXPECT_EQ(sim_LastUpdate.hour, 7);
  sim_GrowthRate = 0.5f;
  gm_Now = {2, 7, 10, 0};
  sim_UpdatePopulation();
  // Ten minutes at 0.5 add 5 to the held value of 100, not to the 90 from before the limit.
  EXPECT_FLOAT_EQ(sim_ActualPopulation, 105);
}

TEST_F(Stats, TheTaxFactorWeighsTheRatesAgainstTheirRanges) {
  struct Case {
    int values[7];
    float expected;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, 1.1f},  // every law at its minimum; law 14 counts twice
      {{100, 100, 100, 100, 100, 100, 100}, 0.0f},
      {{50, 0, 0, 0, 0, 0, 0}, 1.1f - 0.15f},
      {{0, 0, 0, 0, 0, 0, 50}, 1.1f - 0.1f},
  };
  for (const Case& c : cases) {
    // The seven values go to laws 8 to 14, so the last column of the table is law 14.
    for (int i = 0; i < 7; ++i) TownWorld::laws[8 + i].value = c.values[i];
    EXPECT_NEAR(sim_GetTaxFactor(), c.expected, 1e-5) << c.values[0] << " " << c.values[6];
  }
  // A law whose range is empty adds its full weight.
  TownWorld::laws[8] = sim_Law{5, 5, 0, 0, 5};
  // Law 14 still stands at 50 from the last case, and that accounts for the 0.1 taken off. Law 8
  // with its empty range takes nothing off, just as if it stood at its minimum.
  EXPECT_NEAR(sim_GetTaxFactor(), 1.1f - 0.1f, 1e-5);
  TownWorld::laws[0].value = 2;
  TownWorld::laws[1].value = 1;
  EXPECT_NEAR(sim_GetConstitutionFactor(), 2 * 0.25 * 0.75, 1e-6);
  // Laws 16 to 24 stand at 1 and law 25 at 2. The call returns the weighted result, 1.15, and also
  // fills the caller's array with one factor per law.
  for (int i = 0; i < 10; ++i) TownWorld::laws[16 + i].value = i == 9 ? 2 : 1;
  float ten[10];
  EXPECT_NEAR(sim_GetLawWeightedFactor(ten), 1.0 + 0.15, 1e-5);
  EXPECT_EQ(ten[9], 2.0f);
}

TEST_F(Stats, TheHistoryKeepsTheNewestSixteenRounds) {
  for (int i = 0; i < 20; ++i) {
    sim_Stats.unemployment = static_cast<float>(i);
    // The fraction .7 tells cutting off from rounding: the last round stores 119.7, which must
    // become 119 and not 120.
    sim_ActualPopulation = 100.7f + i;
    sim_StoreHistory();
  }
  // Twenty rounds go into sixteen entries, so rounds 0 to 3 drop out. Entry 0 is the oldest one
  // kept and entry 15 the newest.
  EXPECT_EQ(sim_History[0].unemployment, 4.0f);
  EXPECT_EQ(sim_History[15].unemployment, 19.0f);
  EXPECT_EQ(sim_History[15].population, 119);
}

TEST_F(Stats, TheTownReportComesEveryFourthRoundFromRoundEight) {
  gm_TextSource = [](int) -> const char* { return "text"; };
  Person(6, 30);
  for (SimHistoryEntry& e : sim_History) e = {0.6f, 0.1f, 0.1f, 0.7f, 100};
  SimStateRecord rec{};
  for (int round : {4, 5, 8, 12}) {
    // The list is emptied for each round, so that the count below belongs to this round alone.
    TownWorld::messages.clear();
    gm_Now.round = round;
    ASSERT_EQ(sim_SetState(&rec), 1);
    // Round 4 is a multiple of four but comes before round 8, and round 5 is neither, so both stay
    // silent.
    EXPECT_EQ(TownWorld::messages.size(), round == 4 || round == 5 ? 0u : 2u) << round;
  }
}

TEST_F(Stats, TheHouseCapacityRowsAndTheBuildingScores) {
  uint16_t row[4];
  ASSERT_EQ(sim_GetHouseCapacity(3, row), 1);
  EXPECT_EQ(row[0], 20);
  EXPECT_EQ(row[1], 125);
  ASSERT_EQ(sim_GetHouseCapacity(22, row), 1);
  EXPECT_EQ(row[2], 9);
  EXPECT_EQ(row[3], 120);
  // A prototype without a capacity row is reported by the return value 0.
  EXPECT_EQ(sim_GetHouseCapacity(68, row), 0);
  PlayerRecord* p = Person(2, 30);
  Building(1, p);                                  // type 1, level 1: 2 x 1 - 1
  GebaeudeInst* empty = Building(20, p);           // church type 7: 3 x 1 - 1, unoccupied half
  // The occupant is removed before the count runs. The church's score of 3 x 1 - 1 = 2 is then
  // halved to 1.
  empty->Occupant = GM_NO_SLOT;
  Building(8, p);                                  // a well, type 3: 1.5
  sim_CountBuildings();
  EXPECT_FLOAT_EQ(sim_KindTable[1].count, 1.0f);
  EXPECT_FLOAT_EQ(sim_KindTable[7].count, 1.0f);
  EXPECT_FLOAT_EQ(sim_KindTable[3].count, 1.5f);
  EXPECT_FLOAT_EQ(sim_Residential, 100.0f);
  EXPECT_FLOAT_EQ(sim_Industry, 20 * 1.0f + 5 * 1.5f);
}

// ------------------------------------------------------------- catastrophes

struct Catastrophes : TownTest {
  // It is static because the hook set in SetUp is a lambda without captures and cannot reach the
  // fixture object. It therefore outlives a test and SetUp has to reset it.
  static inline int live_type = -1;
  void SetUp() override {
    TownTest::SetUp();
    live_type = -1;
    gm_Svc.first_action = [](int type, he_ActionView*) { return type == live_type; };
  }
  static int sent() {
    int n = 0;
    for (cm_Command* c = cm_FirstIncoming(); c; c = cm_NextIncoming(c)) n += c->Id == 86;
    return n + cm_OutgoingCount();
  }
};

TEST_F(Catastrophes, AtDifficultyZeroTheFirstDecisionStartsAWhirlwindAndALiveOneBlocksTheNext) {
  // The first call just sets up the state, and the start follows with the call in round 3.
  sim_RoundCatastrophes(0);
  Flush();
  EXPECT_EQ(sim_Catastrophes.enabled, 1);
  EXPECT_EQ(sim_Catastrophes.threshold, 0.0f);
  EXPECT_EQ(sim_Catastrophes.last_round, 2);
  gm_Now.round = 3;
  sim_RoundCatastrophes(0);
  Flush();
  ASSERT_EQ(TownWorld::actions.size(), 1u);
  EXPECT_EQ(TownWorld::actions[0].Typ, 80);
  EXPECT_EQ(gm_GetI32(TownWorld::actions[0].Daten, 68), 1000);
  EXPECT_EQ(sim_Catastrophes.running, 3);
  // Catastrophe type 3 is the whirlwind, and it runs as an action of type 80. The two numberings
  // are separate.
  EXPECT_EQ(sim_Catastrophes.last_type, 3);
  EXPECT_EQ(sim_Catastrophes.started, 1);
  // While its action lives nothing is sent.
  live_type = 80;
  gm_Now.round = 4;
  sim_UpdateCatastrophes();
  // The count is taken without a flush before it, since a flush would send the queue off and hide
  // a wrongly posted command.
  EXPECT_EQ(cm_OutgoingCount(), 0);
  // Its end is noticed, and the round after starts the next one.
  live_type = -1;
  // Still in round 4, this call just clears the running type. A new catastrophe has to wait until
  // round 5.
  sim_UpdateCatastrophes();
  Flush();
  EXPECT_EQ(sim_Catastrophes.running, 0);
  EXPECT_EQ(sim_Catastrophes.accumulator, 0.0f);
  gm_Now.round = 5;
  sim_UpdateCatastrophes();
  Flush();
  EXPECT_EQ(TownWorld::actions.size(), 2u);
  // Which type comes second is left to the draw, so the test asks just for a running one.
  EXPECT_NE(sim_Catastrophes.running, 0);
}

TEST_F(Catastrophes, ADisableStopsEveryDecisionUntilAnEnableAndUnknownCodesAreRefused) {
  sim_SendCatastropheInit(1, 1.0f, 0.5f, 100.0f);
  Flush();
  CatastropheCommand c{};
  c.code = SIM_CAT_DISABLE;
  EXPECT_EQ(sim_ApplyCatastropheCommand(&c), 1);
  sim_UpdateCatastrophes();
  // While disabled, not even a change of the accumulator is posted.
  EXPECT_EQ(cm_OutgoingCount(), 0);
  c.code = SIM_CAT_ENABLE;
  EXPECT_EQ(sim_ApplyCatastropheCommand(&c), 1);
  sim_UpdateCatastrophes();
  Flush();
  EXPECT_GE(sim_Catastrophes.accumulator, 1.0f);
  c.code = 0x12345678;
  EXPECT_EQ(sim_ApplyCatastropheCommand(&c), 0);
}

TEST_F(Catastrophes, TheTypeAfterAPlagueFollowsTheSixteenEntryTable) {
  int seen[4] = {};
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    // Each seed starts from the same state, with nothing running and type 1, the plague, as the
    // last one. Otherwise the catastrophe of the previous pass would block or shift the draw.
    sim_Catastrophes = CatastropheSettings{1, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f, 0, 1};
    RandomSeed(seed);
    sim_UpdateCatastrophes();
    Flush();
    ASSERT_GE(sim_Catastrophes.running, 1);
    ++seen[sim_Catastrophes.running];
  }
  // Two plague entries against seven fire and seven whirlwind ones.
  EXPECT_LT(seen[1], seen[2]);
  // Over 64 seeds the table's shares come to about 64 * 2 / 16 = 8 plagues against 28 each for the
  // other two. The seeds are fixed, so the counts repeat from run to run.
  EXPECT_LT(seen[1], seen[3]);
}

}  // namespace

namespace {

TEST_F(Stats, TheSavegameSectionKeepsTheSharedStateAndAShortOneChangesNothing) {
  sim_Stats.satisfaction = 0.625f;
  sim_ActualPopulation = 321.5f;
  sim_Catastrophes.threshold = 7.5f;
  sim_History[15].population = 99;
  sim_TaxStatistics[3][16] = 1234;
  sim_Grid[9] = TownCell{5, -3, 2, 4711, 1, 2, 3};
  std::vector<uint8_t> buf(4096);
  t_vfs_file* w = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(buf.size()), "WN");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(sim_SaveState(w), 1);
  // The position is the number of bytes written and has to be read before the file is closed.
  long size = vfs_ftell(w);
  vfs_fclose(w);
  // Widths of the section: 40 + 4 + 14 + 4 + 4 + 36 + 320 + 340 + 576.
  EXPECT_EQ(size, 1338);
  // After the reset, the values checked below can come just from the buffer.
  sim_Reset();
  t_vfs_file* r = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(size), "RN");
  ASSERT_EQ(sim_LoadState(r), 1);
  vfs_fclose(r);
  EXPECT_EQ(sim_ActualPopulation, 0.0f);  // staged until the whole game is read
  sim_CommitState();
  EXPECT_EQ(sim_Stats.satisfaction, 0.625f);
  EXPECT_EQ(sim_ActualPopulation, 321.5f);
  EXPECT_EQ(sim_Catastrophes.threshold, 7.5f);
  EXPECT_EQ(sim_History[15].population, 99);
  EXPECT_EQ(sim_TaxStatistics[3][16], 1234);
  EXPECT_EQ(sim_Grid[9].mean_value, 4711);
  EXPECT_EQ(sim_Grid[9].crime, -3);
  EXPECT_EQ(sim_Grid[9].weight, 0.0f);  // rebuilt, not stored
  sim_Reset();
  // One byte short, 1337 of 1338, is enough for the load to fail.
  t_vfs_file* cut = vfs_OpenMemory(buf.data(), static_cast<uint32_t>(size - 1), "RN");
  EXPECT_EQ(sim_LoadState(cut), 0);
  vfs_fclose(cut);
  // A commit after the failed load must bring in neither the partly read data nor the 321.5 staged
  // by the earlier good load.
  sim_CommitState();
  EXPECT_EQ(sim_ActualPopulation, 0.0f);
}

}  // namespace
