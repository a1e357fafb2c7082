// The vitality curve, the yearly person update with births and deaths, the
// looks of persons, and the search for workers, homes and walk targets.
#include "gm_later.h"
#include "gm_relations.h"
#include "tb.h"
#include "town_fixture.h"

namespace {

using Persons = TownTest;

TEST_F(Persons, TheVitalityCurveRisesToTheCrossoverAgeAndThenStands) {
  struct Case {
    float s, e, l;
    int age, mod;
    float curve, vitality;
  } cases[] = {
      {300, 900, 12, 0, 0, 300, 300},
      {300, 900, 12, 6, 0, 600, 600},
      {300, 900, 12, 12, 0, 900, 900},   // exactly at the crossover age: still the line
      {300, 900, 12, 13, 0, 900, 900},
      {300, 900, 12, 40, -200, 900, 700},
      {300, 900, 12, 40, -2000, 900, 0},  // never below 0
      {500, 1000, 20, 10, 50, 750, 800},
  };
  for (const Case& c : cases) {
    PlayerRecord* p = Person(3, c.age);
    p->VitInit = c.s;
    p->VitMax = c.e;
    p->VitCrossAge = c.l;
    p->VitMod = c.mod;
    EXPECT_FLOAT_EQ(sim_GetAgeCurveValue(p), c.curve) << c.age;
    EXPECT_FLOAT_EQ(sim_GetVitality(p), c.vitality) << c.age;
    EXPECT_EQ(sim_IsChild(p->Slot), c.age < c.l) << c.age;
  }
  PlayerRecord* dead = Person(3, 30);
  dead->Alive = 0;
  EXPECT_FLOAT_EQ(sim_GetVitality(dead), -1.0f);
  EXPECT_FLOAT_EQ(sim_GetVitalityRatio(dead), 0.0f);
}

TEST_F(Persons, TheYearAgesDecaysTheMaximumAndHalvesTheIllnesses) {
  PlayerRecord* p = Person(3, 30);
  p->VitMax = 900;
  p->VitLoss = 30;
  p->Krankheiten = 0x11 | (6u << 25);
  float v = sim_UpdatePlayerRound(p);
  Flush();
  float e2 = 30.0f / 900.0f + (900.0f - 30.0f);
  EXPECT_FLOAT_EQ(v, e2);
  EXPECT_NEAR(p->VitMax, e2, 1e-3);
  EXPECT_EQ(p->Age, 31);
  EXPECT_EQ(p->Krankheiten, 3u << 25);  // 1 and 1 become 0, 6 becomes 3
  // A child's curve only rises; its maximum does not decay.
  PlayerRecord* c = Person(3, 6);
  sim_UpdatePlayerRound(c);
  Flush();
  EXPECT_FLOAT_EQ(c->VitMax, 900);
  EXPECT_EQ(c->Age, 7);
}

TEST_F(Persons, AVitalityUsedUpKillsThePersonAndRequestsItsDeath) {
  PlayerRecord* p = Person(3, 70);
  p->VitMod = -900;
  EXPECT_FLOAT_EQ(sim_UpdatePlayerRound(p), 0.0f);
  Flush();
  EXPECT_EQ(p->Alive, 0);
  EXPECT_EQ(p->Age, 70);
  ASSERT_EQ(TownWorld::actions.size(), 1u);
  EXPECT_EQ(TownWorld::actions[0].Typ, 114);
  EXPECT_EQ(TownWorld::actions[0].Teilnehmer[0], p->PlayerID);
}

TEST_F(Persons, SetAgeAndLifeEstimateFollowTheYearlyDecay) {
  PlayerRecord* p = Person(3, 12);
  p->VitMaxCross = 1000;
  p->VitMax = 1000;
  p->VitLoss = 100;
  sim_SetPlayerAge(p, 14);
  Flush();
  float e = 1000;
  for (int i = 0; i < 2; ++i) e = 100 / e + (e - 100);
  EXPECT_NEAR(p->VitMax, e, 1e-3);
  EXPECT_EQ(p->Age, 14);
  // From 800.2: 700.3, 600.5, 500.6, 400.8, 301.1, 201.4, 101.9, 2.9, then
  // below 1: nine more years.
  EXPECT_EQ(sim_EstimateLifeYears(p), 14 + 9);
  p->VitLoss = 0;  // never falls: bounded
  EXPECT_EQ(sim_EstimateLifeYears(p), 14 + 1000);
}

TEST_F(Persons, AWomanReadyToGiveBirthGetsAChildWithHerSpouse) {
  PlayerRecord* man = Person(3, 30, 0);
  PlayerRecord* woman = Person(3, 28, 1);
  GebaeudeInst* home = Building(1, man);
  sim_AssignResidence(woman, home);
  man->Spouse = woman->PlayerID;
  woman->Spouse = man->PlayerID;
  woman->BirthProgress = 1.5f;
  int before = gm_LivePlayers;
  sim_UpdateBirths(woman);
  Flush();
  EXPECT_EQ(gm_LivePlayers, before + 1);
  EXPECT_LE(woman->BirthProgress, 0.0f);
  EXPECT_GE(woman->BirthProgress, -0.5f);
  PlayerRecord* child = nullptr;
  for (PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Mother == woman->PlayerID) child = &q;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Kind, 8);
  EXPECT_EQ(child->Father, man->PlayerID);
  EXPECT_EQ(child->Age, 0);
  EXPECT_EQ(gm_GetResidence(child), home);
}

TEST_F(Persons, FertilityGrowsByTheTableAndStopsWithFourChildren) {
  PlayerRecord* man = Person(3, 30, 0);
  PlayerRecord* woman = Person(3, 28, 1);
  man->Spouse = woman->PlayerID;
  woman->Spouse = man->PlayerID;
  woman->BirthProgress = 0;
  sim_UpdateBirths(woman);
  Flush();
  EXPECT_GE(woman->BirthProgress, 0.2400154f - 1e-6);
  EXPECT_LE(woman->BirthProgress, 2 * 0.2400154f + 1e-6);
  for (int i = 0; i < 4; ++i) woman->Children[i] = Person(3, 5)->PlayerID;
  float f = woman->BirthProgress;
  sim_UpdateBirths(woman);
  Flush();
  EXPECT_EQ(woman->BirthProgress, f);
  // Past 38 she has no more children either.
  PlayerRecord* old = Person(3, 39, 1);
  old->Spouse = man->PlayerID;
  sim_UpdateBirths(old);
  Flush();
  EXPECT_EQ(old->BirthProgress, 0.0f);
}

TEST_F(Persons, OldMastersWithoutOfficesDieAndNewMastersComeWhileTheTownHasRoom) {
  PlayerRecord* young = Person(3, 43);
  PlayerRecord* old = Person(3, 47);
  PlayerRecord* official = Person(3, 60);
  official->Amt = 4;
  PlayerRecord* human = Person(6, 30);
  PlayerRecord* father = Person(3, 60);
  human->Father = father->PlayerID;
  int masters_before = 0;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind >= 2 && p.Kind <= 5) ++masters_before;
  sim_UpdatePopulationRound();
  Flush();
  EXPECT_NE(young->Alive, 0);
  EXPECT_EQ(old->Alive, 0);
  EXPECT_NE(official->Alive, 0);
  EXPECT_NE(father->Alive, 0);  // tied to a human player
  int created = 0, avatar = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || p.Kind != 3) continue;
    created += p.Age == 20;
    avatar += p.Age >= 16 && p.Age <= 19;
  }
  // The masters counted (the dying one is still alive while the pass
  // counts) and the avatar master, when one was drawn, leave room for
  // (40 - M) / 2 new ones.
  EXPECT_LE(avatar, 1);
  EXPECT_EQ(created, (40 - masters_before - avatar) / 2);
}

TEST_F(Persons, APersonWhoseFatherCannotBeFoundIsNotMade) {
  int before = gm_LivePlayers;
  EXPECT_EQ(sim_PickRandomPlayer(20), GM_NO_SLOT);
  EXPECT_EQ(gm_LivePlayers, before);
  for (int i = 0; i < 300; ++i) Person(3, 30, i % 2);
  // Each parent gets 16 draws; some seeds find both.
  uint16_t s = GM_NO_SLOT;
  for (uint32_t seed = 1; seed < 64 && s == GM_NO_SLOT; ++seed) {
    RandomSeed(seed);
    s = sim_PickRandomPlayer(20);
  }
  ASSERT_NE(s, GM_NO_SLOT);
  EXPECT_EQ(gm_Players[s].Kind, 0);
  EXPECT_NE(gm_Players[s].Father, -1);
  EXPECT_NE(gm_Players[s].Mother, -1);
}

TEST_F(Persons, TheAgeStatisticsCountBucketsChildrenAndVitality) {
  Person(3, 5);
  Person(3, 15);
  Person(3, 17)->VitMod = -450;
  Person(3, 95);
  sim_CountAgeBuckets();
  EXPECT_EQ(sim_AgeStats.living, 4);
  EXPECT_EQ(sim_AgeStats.buckets[0], 1);
  EXPECT_EQ(sim_AgeStats.buckets[1], 2);
  EXPECT_EQ(sim_AgeStats.buckets[7], 1);
  EXPECT_FLOAT_EQ(sim_AgeStats.children, 25.0f);
  EXPECT_FLOAT_EQ(sim_AgeStats.vitality[1], 1350.0f / 1800.0f * 100.0f);
  EXPECT_FLOAT_EQ(sim_AgeStats.curve[1], 900.0f);
}

TEST_F(Persons, AppearanceRowsByProfessionClassAndChildhood) {
  struct Case {
    int sex, beruf, klasse, age;
    const char* model;
  } cases[] = {
      {0, 32, 0, 30, "feldarbeiter_SOLDAT"}, {0, 60, 0, 30, "arbeiter_MANN"},
      {0, 28, 0, 30, "buerger3_DICKER"},     {1, 31, 0, 30, "holzfaellerin_FRAU"},
      {1, 15, 0, 30, "minerin_FRAU"},        // not listed for women: the last row
      {0, 0, 10, 30, "bergmann2_MANN"},      {0, 0, 19, 30, "fechter_SOLDAT"},
      {0, 0, 27, 30, "bettler3_MANN2"},      {1, 0, 6, 30, "arbeiterin_FRAU"},
      {0, 0, 0, 5, "holzfaeller_SOLDAT"},    {1, 0, 0, 5, "Magd_FRAU"},
      {0, 0, 0, 30, "bergmann3_MANN"},       // neither: the first class row
  };
  for (const Case& c : cases) {
    PlayerRecord* p = Person(3, c.age, c.sex);
    p->Beruf = static_cast<uint8_t>(c.beruf);
    p->ArbeiterKlasse = static_cast<uint8_t>(c.klasse);
    EXPECT_STREQ(sim_GetAppearanceRow(p->Slot)->model, c.model) << c.beruf << " " << c.klasse;
  }
  EXPECT_EQ(sim_FindFigureRow(0, 0), nullptr);
  EXPECT_EQ(sim_FindFigureRow(0, 76), nullptr);
  EXPECT_EQ(sim_FindFigureRow(2, 5), nullptr);
  EXPECT_EQ(sim_FindFigureRow(1, 15), nullptr);
  EXPECT_STREQ(sim_FindFigureRow(1, 70)->model, "magd_FRAU");
  EXPECT_STREQ(sim_HeadNames[122], "maedchen2_kopf");
  EXPECT_STREQ(sim_HeadNames[123], "");
  // The head follows the PlayerID among the row's heads.
  PlayerRecord* p = Person(3, 30, 0);
  p->Beruf = 14;  // abt_KUTTE: heads 3, 1, 2, 0
  sim_SelectHead(p);
  static const int kHeads[4] = {3, 1, 2, 0};
  EXPECT_EQ(p->Portrait, kHeads[p->PlayerID % 4]);
}

// --------------------------------------------------------------- workers

using Workers = TownTest;

TEST_F(Workers, AResidenceUnderConstructionIsNeverChosenHoweverNear) {
  PlayerRecord* owner = Person(3, 40);
  GebaeudeInst* work = Building(41, owner, 10, 10);
  GebaeudeInst* near = Building(1, owner, 10, 11);
  GebaeudeInst* far = Building(1, owner, 50, 50);
  near->Flags |= 1;
  EXPECT_EQ(sim_FindResidenceFor(work), far);
  near->Flags &= ~1;
  EXPECT_EQ(sim_FindResidenceFor(work), near);
  // Full houses offer no place.
  near->Daten[0] = 8;
  far->Daten[0] = 8;
  EXPECT_EQ(sim_FindResidenceFor(work), nullptr);
  GebaeudeInst* shelter = Building(53, owner);
  EXPECT_EQ(sim_FindResidenceFor(work), shelter);
}

TEST_F(Workers, ClassZeroFitsEveryClassAndADislikedCandidateIsSkipped) {
  PlayerRecord* boss = Person(3, 40);
  GebaeudeInst* work = Building(41, boss);
  PlayerRecord* disliked = Person(0, 25);
  PlayerRecord* any = Person(0, 25);
  gm_Opinion[boss->Slot][disliked->Slot] = -30;
  // New persons start with a random opinion that may itself lie below the
  // limit; the other candidate must be neutral for the test to mean anything.
  gm_Opinion[boss->Slot][any->Slot] = 0;
  PlayerRecord* got = nullptr;
  ASSERT_EQ(sim_FindWorkerCandidate(work, 17, 0, &got), 1);
  EXPECT_EQ(got, any);
  // The search runs on the machine that asks for the hire: the person
  // record, every machine's, stays as it is until the hire's command runs.
  EXPECT_FALSE(any->Flags456 & 0x2000);
  // Reserved on this machine now: the next search finds nobody.
  ASSERT_EQ(sim_FindWorkerCandidate(work, 17, 0, &got), 1);
  EXPECT_EQ(got, nullptr);
  gm_Opinion[boss->Slot][disliked->Slot] = -29;
  EXPECT_EQ(sim_FindCandidate(work, 17, 0), disliked);
}

TEST_F(Workers, ResidencesCountTheirOccupants) {
  PlayerRecord* owner = Person(3, 40);
  GebaeudeInst* a = Building(1, owner);
  GebaeudeInst* b = Building(1, owner);
  PlayerRecord* p = Person(0, 20);
  ASSERT_EQ(sim_AssignResidence(p, a), 1);
  EXPECT_EQ(+a->Daten[0], 1);
  ASSERT_EQ(sim_AssignResidence(p, b), 1);
  EXPECT_EQ(+a->Daten[0], 0);
  EXPECT_EQ(+b->Daten[0], 1);
  b->Daten[0] = 8;
  PlayerRecord* q = Person(0, 20);
  EXPECT_EQ(sim_AssignResidence(q, b), 0);
  EXPECT_EQ(gm_GetResidence(q), nullptr);
}

TEST_F(Workers, TwoHomelessPersonsWalkToTwoDifferentBuildings) {
  PlayerRecord* owner = Person(3, 40);
  GebaeudeInst* a = Building(36, owner);  // type 15
  GebaeudeInst* b = Building(53, owner);  // type 22
  int32_t ga = 0, gb = 0, obj = 0;
  GebaeudeInst* first = sim_GetWalkTargetGebaeude(Person(0, 20), &ga, &obj);
  GebaeudeInst* second = sim_GetWalkTargetGebaeude(Person(0, 20), &gb, &obj);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == a && second == b) || (first == b && second == a));
  EXPECT_EQ(obj, -1);
  // With a residence: the residence and its entry object.
  PlayerRecord* housed = Person(0, 20);
  GebaeudeInst* home = Building(4, owner);  // family residence: entry prototype 19
  sim_AssignResidence(housed, home);
  int32_t g = 0;
  EXPECT_EQ(sim_GetWalkTargetGebaeude(housed, &g, &obj), home);
  const int32_t home_id = home->GebID;
  EXPECT_EQ(g, home_id);
  ObjektInst* entry = sim_GetEntryObjekt(home);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(+entry->ObjProt, 19);
  const int32_t entry_id = entry->ObjID;
  EXPECT_EQ(obj, entry_id);
}

TEST_F(Workers, AnEmployCommandPlacesACandidateInTheNearestHome) {
  PlayerRecord* boss = Person(3, 40);
  GebaeudeInst* work = Building(41, boss, 10, 10);
  GebaeudeInst* home = Building(1, boss, 11, 10);
  PlayerRecord* w = Person(0, 25);
  // New persons draw their opinions of each other; an occupant who dislikes
  // the candidate (below -29) passes him over for a newcomer, so the run
  // would depend on the draw.
  gm_Opinion[boss->Slot][w->Slot] = 0;
  int slot = cm_RequestEmployChr(work->GebID, 0, 17, 0);
  ASSERT_GE(slot, 0) << err_LastMessage();
  Flush();
  EXPECT_EQ(cm_GetRequestState(slot), CM_DONE);
  EXPECT_EQ(gm_GetWorkplace(w), work);
  EXPECT_EQ(gm_GetResidence(w), home);
  EXPECT_EQ(+home->Daten[0], 1);
  EXPECT_FALSE(w->Flags456 & 0x2000);
}

}  // namespace
