// The rules behind the courting, training, crime and law-book panels: the
// courting's step count and its terms, the partner check, the gift's steps,
// the training's cost, the commissions' prices, the espionage limit and the
// law-book volumes, and the requests the dialogs post.
#include <gtest/gtest.h>

#include <cstring>

#include "cm.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "ob_briefe.h"
#include "ob_gesetzbuch.h"
#include "ob_meisterbrief.h"
#include "ob_talente.h"
#include "ob_training.h"
#include "ob_werbung.h"

namespace {

// The expected wealth values fit 6 - 5 x wealth / W with 1 as the floor: 2000 of 4000 gives 6 -
// 2.5 = 3.5, nothing gives 6, and 5000 of 4000 would be below 1 and stays there. A larger term
// means more courting steps, because the terms are summed.
TEST(WerbungRules, TermsAsWorked) {
  // A suitor richer than W needs the least; half of W gives 3.5.
  EXPECT_FLOAT_EQ(ob_WerbungWealthTerm(5000, 4000), 1.0f);
  EXPECT_FLOAT_EQ(ob_WerbungWealthTerm(2000, 4000), 3.5f);
  EXPECT_FLOAT_EQ(ob_WerbungWealthTerm(0, 4000), 6.0f);
  // Nobody to compare with: no division by zero, the smallest term.
  EXPECT_FLOAT_EQ(ob_WerbungWealthTerm(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(ob_WerbungWealthTerm(-50, 0), 1.0f);
  // Sympathy runs the other way from 0 to 100: full sympathy costs the least, 1, and none costs 6.
  // The step table below uses 50, which lies halfway at 3.5.
  EXPECT_FLOAT_EQ(ob_WerbungSympathyTerm(100.0f), 1.0f);
  EXPECT_FLOAT_EQ(ob_WerbungSympathyTerm(0.0f), 6.0f);
  // The age term can go negative and so shorten the courting. It is the same at 30 and 55 (-3) and
  // at 9 and 15 (1), so ages outside the span must not push it further.
  EXPECT_NEAR(ob_WerbungAgeTerm(30.0f), -3.0f, 1e-4f);
  EXPECT_NEAR(ob_WerbungAgeTerm(55.0f), -3.0f, 1e-4f);
  EXPECT_NEAR(ob_WerbungAgeTerm(15.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(ob_WerbungAgeTerm(9.0f), 1.0f, 1e-4f);
}

// The order of halving, cutting and limiting matters. A sum of 18 with the privilege gives 18 / 2
// = 9; limiting to 15 first would give 7.5, cut to 7, and the fifth case would fail.
TEST(WerbungRules, StepsStayWithinLimitsAndThePrivilegeHalvesFirst) {
  struct Case {
    int32_t suitor, W;
    float sympathy, age;
    int talents, privilege, steps;
  } cases[] = {
      // 6 + 6 + 1 = 13, plus nothing from the talents.
      {0, 1000, 0.0f, 15.0f, 0, 0, 13},
      // The same halved: 6.5 cuts to 6.
      {0, 1000, 0.0f, 15.0f, 0, 1, 6},
      // 1 + 1 - 3 = -1: the lower limit.
      {9000, 1000, 100.0f, 40.0f, 0, 0, 2},
      // 6 + 6 + 1 + 5 x 252 / 252 = 18: the upper limit; halved 9.
      {0, 1000, 0.0f, 15.0f, 252, 0, 15},
      {0, 1000, 0.0f, 15.0f, 252, 1, 9},
      // 3.5 + 3.5 + 1 = 8.
      {500, 1000, 50.0f, 15.0f, 0, 0, 8},
  };
  for (const Case& c : cases) {
    ob_WerbungTerms t{};
    t.suitor_wealth = c.suitor;
    t.W = c.W;
    t.sympathy = c.sympathy;
    t.age = c.age;
    // The one byte value goes into all five talents, so 252 makes a total of 1260, and 1260 / 252
    // takes 5 off or adds 5 by sign; the expected 18 shows that it is added.
    memset(t.talents, c.talents, 5);
    t.privilege = c.privilege;
    EXPECT_EQ(ob_WerbungSteps(ob_WerbungSum(&t)), c.steps) << c.suitor << " " << c.sympathy << " " << c.talents;
  }
  // The sum is cut, not rounded: 14.99 stays at 14. Both limits, 2 and 15, are themselves allowed
  // results.
  EXPECT_EQ(ob_WerbungSteps(2.0f), 2);
  EXPECT_EQ(ob_WerbungSteps(14.99f), 14);
  EXPECT_EQ(ob_WerbungSteps(15.0f), 15);
}

TEST(WerbungRules, GiftStepsFollowTheGiftAboveTheTitle) {
  // d / 9 x 3 rounded: 0 while the gift does not exceed the title.
  const int cases[][3] = {{3, 3, 0}, {2, 5, 0}, {4, 3, 0}, {5, 3, 1}, {7, 3, 1}, {8, 3, 2}, {11, 3, 3}, {30, 0, 3}};
  // Worked through: 4 over 3 is 1 / 9 x 3 = 0.33, so 0; 5 over 3 is 0.67, so 1; 8 over 3 is 1.67,
  // so 2. 30 over 0 would be 10 but stops at 3.
  for (const auto& c : cases) EXPECT_EQ(ob_WerbungGiftSteps(c[0], c[1]), c[2]) << c[0] << " over " << c[1];
}

// Gives each test two fresh persons, a with sex 0 and b with sex 1. The player table is global, so
// it is reset before and after each test; the pointers lead into that table and hold only until
// the reset.
class WerbungPersons : public ::testing::Test {
 protected:
  void SetUp() override {
    gm_ResetPlayers();
    a = make(0);
    b = make(1);
  }
  void TearDown() override { gm_ResetPlayers(); }
  // Returns null when no slot is to be had, which is why the tests assert a and b before they use
  // them.
  PlayerRecord* make(int sex) {
    const uint16_t s = gm_CreatePlayer(6, -1, -1, 25, nullptr, 0, 0, sex);
    return s == GM_NO_SLOT ? nullptr : &gm_Players[s];
  }
  PlayerRecord *a = nullptr, *b = nullptr;
};

// One obstacle is set at a time and taken back before the next, because the check returns a single
// code. An id that belongs to nobody gives -1024 on either side.
TEST_F(WerbungPersons, PartnerCheckCodes) {
  ASSERT_TRUE(a && b);
  a->Spouse = b->Spouse = -1;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), 1);
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, 999999), -1024);
  EXPECT_EQ(ob_CheckWerbungPartners(999999, b->PlayerID), -1024);
  // Promised to each other is no obstacle; to a third person it is.
  a->Spouse = b->PlayerID;
  b->Spouse = a->PlayerID;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), 1);
  // a is still promised to b here, so -1027 can only come from b's tie to a third person. The
  // mirrored case below gives -1028 for a.
  b->Spouse = 12345;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), -1027);
  b->Spouse = -1;
  a->Spouse = 12345;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), -1028);
  a->Spouse = -1;
  b->Alive = 0;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), -1026);
  // b is still dead at this point, so both are, and the answer -1025 shows that the first person's
  // death is reported ahead of the second's.
  a->Alive = 0;
  EXPECT_EQ(ob_CheckWerbungPartners(a->PlayerID, b->PlayerID), -1025);
}

// An unknown person gives 0, which is not a step count. For two real persons only the limits are
// checked, since the exact number depends on the values the new records start with.
TEST_F(WerbungPersons, ChanceNeedsBothPersonsAndStaysInRange) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ob_WerbungChance(a->PlayerID, 999999), 0);
  EXPECT_EQ(ob_WerbungChance(999999, b->PlayerID), 0);
  const int n = ob_WerbungChance(a->PlayerID, b->PlayerID);
  EXPECT_GE(n, OB_WERBUNG_MIN_STEPS);
  EXPECT_LE(n, OB_WERBUNG_MAX_STEPS);
}

// The price goes up at every multiple of 42 in the talent's value: 1, 2, 3, 5, 7, then 10 from 210
// on. The matching privilege takes one off, so 210 costs 9 instead of 10, and a value below 42
// costs nothing.
TEST(TalentRules, CostByValueAndPrivilege) {
  const int cases[][4] = {
      // value, talent, privilege held, cost
      {0, 1, 0, 1},   {41, 1, 0, 1},  {42, 1, 0, 2},   {83, 2, 0, 2},  {84, 2, 0, 3},  {125, 3, 0, 3},
      {126, 3, 0, 5}, {167, 4, 0, 5}, {168, 4, 0, 7},  {209, 1, 0, 7}, {210, 1, 0, 10}, {252, 1, 0, 10},
      {210, 1, 1, 9}, {42, 4, 1, 1},  {0, 2, 1, 0},
      // Talent 0 has no cheaper training, held or not.
      {210, 0, 1, 10}, {41, 0, 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ob_TalentCost(c[0], c[1], c[2]), c[3]) << c[0] << " talent " << c[1];
  EXPECT_EQ(ob_TalentPrivilege(0), -1);
  // The privileges do not follow the order of the talents: talent 1 has 26, while 2 to 4 have 23
  // to 25. Numbers outside 1 to 4 give -1.
  const int privileges[] = {26, 23, 24, 25};
  for (int t = 1; t < 5; t++) EXPECT_EQ(ob_TalentPrivilege(t), privileges[t - 1]);
  EXPECT_EQ(ob_TalentPrivilege(5), -1);
}

TEST(CrimeRules, Prices) {
  // 0.02 x 100000 + 0.05 x 20000 = 3000; halved 1500.
  EXPECT_EQ(ob_SabotagePrice(100000, 20000, 0), 3000);
  EXPECT_EQ(ob_SabotagePrice(100000, 20000, 1), 1500);
  EXPECT_EQ(ob_SabotagePrice(1049, 0, 0), 20);   // 20.98 cut
  EXPECT_EQ(ob_SpionagePrice(100000, 40000), 700);
  // The last argument halves the price as it does for sabotage: 850 becomes 425.
  EXPECT_EQ(ob_BeatUpPrice(100000, 0), 850);
  EXPECT_EQ(ob_BeatUpPrice(100000, 1), 425);
}

// Adds an empty table of actions to the two persons. The table and its last index are global as
// well, so both are cleared on the way in and out to keep one test's actions from being counted in
// the next.
class CrimeActions : public WerbungPersons {
 protected:
  void SetUp() override {
    WerbungPersons::SetUp();
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
  }
  void TearDown() override {
    memset(Handlungen, 0, sizeof Handlungen);
    Handlungen_LAST = 0;
    WerbungPersons::TearDown();
  }
  // Appends an action and returns a reference into the global table, so it stays valid while more
  // are added. The zeroed State counts as running, and the ids go up from 100. An owner who is not
  // found gets HE_NO_SLOT.
  Handlung& add(int type, int32_t owner) {
    Handlung& h = Handlungen[used];
    memset(&h, 0, sizeof h);
    h.Typ = static_cast<uint8_t>(type);
    h.Id = 100 + used;
    h.OwnerId = owner;
    const PlayerRecord* o = gm_GetPlayerById(owner);
    h.OwnerSlot = o ? o->Slot : uint16_t(HE_NO_SLOT);
    // Handlungen_LAST is the index of the last filled entry, not a count: after the first add it
    // is 0 and used is 1.
    Handlungen_LAST = used++;
    return h;
  }
  int used = 0;
};

// The watched person's id lies at offset 24 of the data. The count takes in all of a's running
// espionage, whoever is watched, while the out value gives the id of the action aimed at b, or -1.
// The targets 5000 to 5003 must therefore not be b's id.
TEST_F(CrimeActions, TheSixthEspionageIsRefusedAndAWatchIsFound) {
  ASSERT_TRUE(a && b);
  int32_t watching = 0;
  for (int k = 0; k < 4; k++) he_SetI32(add(HE_SPIONAGE, a->PlayerID).Data, 24, 5000 + k);
  he_SetI32(add(HE_SPIONAGE, b->PlayerID).Data, 24, a->PlayerID);   // another's watch does not count
  EXPECT_EQ(ob_CountSpionage(a, b->PlayerID, &watching), 4);
  EXPECT_EQ(watching, -1);
  EXPECT_LT(ob_CountSpionage(a, b->PlayerID, nullptr), OB_SPIONAGE_MAX);   // a fifth is allowed
  Handlung& fifth = add(HE_SPIONAGE, a->PlayerID);
  he_SetI32(fifth.Data, 24, b->PlayerID);
  EXPECT_EQ(ob_CountSpionage(a, b->PlayerID, &watching), OB_SPIONAGE_MAX);   // a sixth is not
  const int32_t fifth_id = fifth.Id;
  EXPECT_EQ(watching, fifth_id);
  fifth.State = -1;   // an ended one no longer counts
  EXPECT_EQ(ob_CountSpionage(a, b->PlayerID, &watching), 4);
}

// Both queries answer 1 when there is no such action and 0 when there is one. The threat has a
// direction: a threatening b says nothing about b threatening a.
TEST_F(CrimeActions, ThreatAndPamphletQueries) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(he_CheckNoDrohen(a->PlayerID, b->PlayerID), 1);
  Handlung& t = add(46, b->PlayerID);
  he_SetI32(t.Data, 0, b->PlayerID);   // the threatened
  he_SetI32(t.Data, 4, a->PlayerID);   // the one who threatens
  EXPECT_EQ(he_CheckNoDrohen(a->PlayerID, b->PlayerID), 0);
  EXPECT_EQ(he_CheckNoDrohen(b->PlayerID, a->PlayerID), 1);
  // The -7 is a marker that no count can produce, so it shows whether the query wrote to the
  // variable. Without a hit it is overwritten with the number of a's pamphlets against others.
  int count = -7;
  EXPECT_EQ(he_CheckNoPamphlet(a->PlayerID, b->PlayerID, &count), 1);
  EXPECT_EQ(count, 0);
  he_SetI32(add(HE_PAMPHLET, a->PlayerID).Data, 16, 4711);
  EXPECT_EQ(he_CheckNoPamphlet(a->PlayerID, b->PlayerID, &count), 1);
  EXPECT_EQ(count, 1);
  he_SetI32(add(HE_PAMPHLET, a->PlayerID).Data, 16, b->PlayerID);
  count = -7;
  EXPECT_EQ(he_CheckNoPamphlet(a->PlayerID, b->PlayerID, &count), 0);
  EXPECT_EQ(count, -7);   // left alone on a hit
  EXPECT_EQ(he_CheckNoPamphlet(a->PlayerID, b->PlayerID, nullptr), 0);
}

// The same request is filled by three builders in turn and is never cleared here, so each builder
// has to set every field checked after it. Target, for instance, must change from a's id to -1.
TEST_F(CrimeActions, RequestsCarryTheirFields) {
  ASSERT_TRUE(a && b);
  HandlungRequest r;
  ob_TalentRequest(a, 3, &r);
  EXPECT_EQ(r.Typ, 96);
  EXPECT_EQ(r.Owner, a->PlayerID);
  EXPECT_EQ(r.Target, a->PlayerID);
  EXPECT_EQ(r.Flags, 1);
  EXPECT_EQ(r.Daten[2], 3);
  EXPECT_EQ(r.Start.round, 0);
  ob_SpionageRequest(a, b, 700, &r);
  EXPECT_EQ(r.Typ, HE_SPIONAGE);
  EXPECT_EQ(r.Target, -1);
  EXPECT_EQ(r.Flags, 2);
  EXPECT_EQ(he_GetI32(r.Daten, 0), -1);   // no residence
  EXPECT_EQ(he_GetI32(r.Daten, 24), b->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 56), 700);
  ob_BeatUpRequest(a, nullptr, b, 77, 850, &r);
  EXPECT_EQ(r.Typ, HE_PRUEGEL);
  EXPECT_EQ(r.Target, -1);
  EXPECT_EQ(he_GetI32(r.Daten, 0), 77);
  EXPECT_EQ(he_GetI32(r.Daten, 8), b->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 44), 850);
}

// The volume numbers fall while the laws rise: 275 holds 0 to 7, 274 holds 8 to 15 and 273 holds
// 16 to 25, without gap or overlap. The left page takes half of the lines, 4 of 8 or 5 of 10.
// Numbers next to the range are refused with 0.
TEST(GesetzbuchRules, Volumes) {
  ob_GesetzbuchBand v;
  EXPECT_EQ(ob_GesetzbuchVolume(272, &v), 0);
  EXPECT_EQ(ob_GesetzbuchVolume(276, &v), 0);
  EXPECT_EQ(ob_GesetzbuchVolume(0, &v), 0);
  struct Case {
    int volume, first, last, left, title;
    const char* object;
  } cases[] = {{275, 0, 7, 4, 4147, "ob_GESETZBUCH_VERFASSUNG"},
               {274, 8, 15, 4, 4148, "ob_GESETZBUCH_STEUERN"},
               {273, 16, 25, 5, 4149, "ob_GESETZBUCH_STRAFRECHT"}};
  for (const Case& c : cases) {
    ASSERT_EQ(ob_GesetzbuchVolume(c.volume, &v), 1);
    EXPECT_EQ(v.first, c.first);
    EXPECT_EQ(v.last, c.last);
    EXPECT_EQ(v.left_lines, c.left);
    EXPECT_EQ(v.title, c.title);
    EXPECT_STREQ(v.object, c.object);
  }
  Gesetz g{};
  g.kind = 0;
  g.value = 4;
  EXPECT_EQ(ob_GesetzValueText(&g), -1);
  // Entry 0 only fills the place so that the kind can be the index; kind 0 has no text and gives
  // -1. For kind 2 and value 4 the text is 4131 + 4 = 4135.
  const int bases[] = {0, 4122, 4131, 4137};
  for (int kind = 1; kind <= 3; kind++) {
    g.kind = static_cast<uint8_t>(kind);
    EXPECT_EQ(ob_GesetzValueText(&g), bases[kind] + 4);
  }
}

// A result of 4 means that somebody was refused. The count does not go on past it: three running
// and two chosen give 4, not 5. With two running, the first chosen makes 3 and is sent, the second
// makes 4 and is not. Someone already training is sent without being counted again.
TEST(TrainingRules, AtMostThreeAtABuilding) {
  struct Case {
    int row, running, selected;
    bool training[4];
    int final_count, sent[4];
  } cases[] = {
      // Three running: every further one is refused.
      {0, 3, 2, {false, false}, 4, {0, 0}},
      {2, 3, 1, {false}, 4, {0}},
      // Two running: one more goes, the next is refused.
      {1, 2, 2, {false, false}, 4, {1, 0}},
      // One who trains already only changes his row.
      {0, 3, 1, {true}, 3, {1}},
      // Nothing runs and nobody is chosen.
      {0, 0, 0, {}, 0, {}},
      {2, 0, 3, {false, false, false}, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that an answer is written for each person chosen, a 0 for the refused
    // too.
    int sent[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ob_TrainingSend(c.row, c.running, c.training, c.selected, sent), c.final_count)
        << "row " << c.row << " running " << c.running;
    for (int i = 0; i < c.selected; i++) EXPECT_EQ(sent[i], c.sent[i]) << i;
  }
}

// The counts go by building, type and, for training, the talent in the first data byte. The
// healing at building 901 is left out, so each count is 1.
TEST_F(CrimeActions, TrainingCountsAndRequests) {
  ASSERT_TRUE(a && b);
  GebaeudeInst g{};
  g.GebID = 900;
  g.Occupant = b->Slot;
  Handlung& t2 = add(HE_SPIELER_TRAINIEREN, a->PlayerID);
  t2.Target = 900;
  t2.Data[0] = 2;
  Handlung& t3 = add(HE_SPIELER_TRAINIEREN, a->PlayerID);
  t3.Target = 900;
  t3.Data[0] = 3;
  add(108, a->PlayerID).Target = 900;
  add(108, a->PlayerID).Target = 901;   // another building
  const ob_TrainingCounts c = ob_CountTraining(&g);
  EXPECT_EQ(c.talent2, 1);
  EXPECT_EQ(c.talent3, 1);
  EXPECT_EQ(c.healing, 1);
  HandlungRequest r;
  // Row 1 asks for talent 3 and keeps a as the owner, while row 2 below becomes an action of type
  // 108. A null person is stored as -1.
  ob_TrainingRequest(&g, a, 1, b, nullptr, &r);
  EXPECT_EQ(r.Typ, HE_SPIELER_TRAINIEREN);
  EXPECT_EQ(r.Owner, a->PlayerID);
  EXPECT_EQ(r.Target, 900);
  EXPECT_EQ(r.Flags, 1);
  EXPECT_EQ(r.Daten[0], 3);
  EXPECT_EQ(he_GetI32(r.Daten, 4), b->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 8), -1);
  ob_TrainingRequest(&g, a, 2, a, nullptr, &r);
  EXPECT_EQ(r.Typ, 108);
  EXPECT_EQ(r.Owner, b->PlayerID) << "the healing belongs to the building's occupant";
  EXPECT_EQ(he_GetI32(r.Daten, 0), a->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 24), -1);
}

TEST(BriefeRules, BribeAmounts) {
  // The joint wealth, taken as a positive number, times 0.0007843137 (just
  // under 1/1275), cut: 1275000 gives 999.99997, so 999.
  EXPECT_EQ(ob_BestechungMinimum(1000000, 275000), 999);
  EXPECT_EQ(ob_BestechungMinimum(-1000000, -275000), 999);
  EXPECT_EQ(ob_BestechungMinimum(2000000, 550000), 1999);
  EXPECT_EQ(ob_BestechungMinimum(0, 0), 0);
  // The opinion is the bribe x 1275 / joint wealth: 51000 x 1275 / 1275000 = 51. With a joint
  // wealth of 0 the divisor becomes 1, hence 10 x 1275 = 12750.
  EXPECT_EQ(ob_BestechungOpinion(1000, 1000000, 275000), 1);
  EXPECT_EQ(ob_BestechungOpinion(51000, 1000000, 275000), 51);
  // Nobody owns anything: no division by zero.
  EXPECT_EQ(ob_BestechungOpinion(10, 0, 0), 12750);
  // The two fortunes are added before the sign is dropped, so 500 and -500 cancel out and count as
  // owning nothing.
  EXPECT_EQ(ob_BestechungOpinion(10, 500, -500), 12750);
}

TEST_F(CrimeActions, PamphletLimitsAndRequests) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ob_PamphletRefusal(a, b), 0);
  for (int k = 0; k < 3; k++) he_SetI32(add(HE_PAMPHLET, a->PlayerID).Data, 16, 7000 + k);
  EXPECT_EQ(ob_PamphletRefusal(a, b), 0) << "a fourth is allowed";
  he_SetI32(add(HE_PAMPHLET, a->PlayerID).Data, 16, 7100);
  EXPECT_EQ(ob_PamphletRefusal(a, b), 5414) << "a fifth is not";
  // Now a has five pamphlets out and one of them is against b, so both refusals apply; 5415 has to
  // win over 5414.
  he_SetI32(add(HE_PAMPHLET, a->PlayerID).Data, 16, b->PlayerID);
  EXPECT_EQ(ob_PamphletRefusal(a, b), 5415) << "a second against the same person";
  HandlungRequest r;
  ob_PamphletRequest(a, b, 28, &r);
  EXPECT_EQ(r.Typ, HE_PAMPHLET);
  EXPECT_EQ(r.Owner, a->PlayerID);
  EXPECT_EQ(r.Target, a->PlayerID);
  EXPECT_EQ(r.Flags, 2);
  EXPECT_EQ(he_GetI32(r.Daten, 16), b->PlayerID);
  EXPECT_EQ(r.Daten[21], 28);
  // The action belongs to the threatened person, with b at offset 0 and a at 4. That is the layout
  // in which he_CheckNoDrohen finds a threat, so the two must change together.
  ob_DrohbriefRequest(a, b, &r);
  EXPECT_EQ(r.Typ, 46);
  EXPECT_EQ(r.Owner, b->PlayerID);
  EXPECT_EQ(r.Target, -1);
  EXPECT_EQ(r.Flags, 2);
  EXPECT_EQ(he_GetI32(r.Daten, 0), b->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 4), a->PlayerID);
  EXPECT_EQ(r.Start.round, 0);
  PlayerRecord* c = make(0);
  ASSERT_TRUE(c);
  ob_AnschwaerzenRequest(a, b, c, &r);
  EXPECT_EQ(r.Typ, 47);
  EXPECT_EQ(r.Owner, c->PlayerID);
  EXPECT_EQ(r.Target, c->PlayerID);
  EXPECT_EQ(r.Flags, 9);
  EXPECT_EQ(he_GetI32(r.Daten, 0), b->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 4), a->PlayerID);
  EXPECT_EQ(he_GetI32(r.Daten, 8), c->PlayerID);
}

// Both ends, 1000 and 9000, are allowed; anything below or above, negative or huge, is moved to
// the nearer end.
TEST(MeisterbriefRules, PayFieldStaysWithinItsRange) {
  const int32_t cases[][2] = {{-5, 1000}, {0, 1000}, {999, 1000}, {1000, 1000}, {4500, 4500}, {9000, 9000}, {9001, 9000},
                              {2000000000, 9000}};
  for (const auto& c : cases) EXPECT_EQ(ob_MeisterPayClamp(c[0]), c[1]) << c[0];
}

// A null building gives the closed page even though a person is passed. The second call has no
// result to compare, so the test only shows that it returns.
TEST_F(WerbungPersons, CertificateOfNoBuildingIsClosed) {
  EXPECT_EQ(ob_MeisterbriefPage(nullptr, a), OB_MB_CLOSED);
  ob_Meisterbrief(nullptr);   // nothing opens, nothing fails
}

}  // namespace
