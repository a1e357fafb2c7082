// Persons and families, professions, talents and illnesses.
#include <algorithm>
#include <set>

#include "ai.h"
#include "gm_hash.h"
#include "model_fixture.h"
#include "tb.h"

// ------------------------------------------------------------ professions

TEST(Professions, CodesGroupsAndLevels) {
  for (int g = 1; g <= 12; ++g)
    for (int l = 1; l <= 6; ++l) {
      int c = gm_GetRankCode(g, l);
      EXPECT_EQ(gm_GetProfessionGroup(c), g) << c;
      EXPECT_EQ(gm_GetRankInGroup(c), l) << c;
    }
  struct Case {
    int code, group, rank, zunft;
  } cases[] = {{34, 5, 6, 0},  {35, 5, 5, 2},  {51, 1, 1, 3}, {46, 1, 6, 3}, {6, 11, 1, 7},
               {1, 11, 6, 7},  {32, 13, 0, 0}, {0, 0, 0, 0},  {76, 0, 0, 0}, {13, 7, 6, 6},
               {60, 2, 4, 4},  {66, 3, 4, 5},  {42, 12, 4, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(gm_GetProfessionGroup(c.code), +c.group) << c.code;
    EXPECT_EQ(gm_GetRankInGroup(c.code), +c.rank) << c.code;
    EXPECT_EQ(gm_GetZunftOfBeruf(c.code), +c.zunft) << c.code;
  }
  EXPECT_EQ(gm_GetRankCode(5, 6), 34);
  EXPECT_EQ(gm_GetRankCode(13, 1), 0);
  for (int g = 1; g <= 12; ++g) EXPECT_EQ(gm_GetTypeGroup(gm_GetBetriebTypeOfGroup(g)), g);
  EXPECT_EQ(gm_GetBetriebProtOfBeruf(47), 41);
  EXPECT_EQ(gm_GetBetriebTypeOfBeruf(15), 7);
  EXPECT_EQ(gm_GetArbeiterKind(18), 1);
  EXPECT_EQ(gm_GetArbeiterKind(9), 0);
  EXPECT_EQ(gm_SexOfBeruf(55), 0);
  EXPECT_EQ(gm_SexOfBeruf(58), 2);
  EXPECT_EQ(gm_SexOfArbeiterKlasse(13), 2);
  EXPECT_EQ(gm_SexOfArbeiterKlasse(24), 0);
}

TEST(Professions, TalentTables) {
  struct Case {
    int code;
    uint8_t row[6];
  } cases[] = {{51, {63, 84, 21, 21, 21, 1}},    {70, {189, 147, 105, 105, 105, 4}},
               {15, {63, 42, 84, 63, 105, 2}},   {32, {84, 105, 63, 84, 42, 2}},
               {3, {63, 63, 105, 84, 42, 2}},    {76, {0, 0, 0, 0, 0, 0}},
               {0, {0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(memcmp(gm_GetBerufTalente(c.code), c.row, 6), 0) << c.code;
  const uint8_t w3[6] = {84, 84, 0, 0, 84, 0}, w26[6] = {42, 42, 0, 0, 21, 0};
  EXPECT_EQ(memcmp(gm_GetArbeiterTalente(3), w3, 6), 0);
  EXPECT_EQ(memcmp(gm_GetArbeiterTalente(26), w26, 6), 0);
  int t, a;
  struct Train {
    int group, talent, amount;
  } train[] = {{4, 1, 2}, {6, 0, 1}, {7, 4, 1}, {8, 0, 3}, {9, 0, 4}, {10, 3, 2}, {12, 3, 2}, {11, 2, 3}, {1, 1, 0}};
  for (const Train& c : train) {
    EXPECT_EQ(gm_GetAusbildungTalent(c.group, &t, &a), 1);
    EXPECT_EQ(t, +c.talent) << c.group;
    EXPECT_EQ(a, +c.amount) << c.group;
  }
}

TEST(Illnesses, PackingKeepsEachCounterInItsBits) {
  const int max[10] = {0, 15, 15, 15, 3, 7, 7, 7, 3, 15};
  for (int n = 1; n <= 9; ++n) {
    uint32_t w = 0xFFFFFFFFu;
    w = gm_SetKrankheitLevel(w, n, 0);
    EXPECT_EQ(gm_GetKrankheitLevel(w, n), 0);
    for (int k = 1; k <= 9; ++k) {
      if (k == n) continue;
      EXPECT_EQ(gm_GetKrankheitLevel(w, k), max[k]) << n << " " << k;
    }
    uint32_t z = gm_SetKrankheitLevel(0, n, max[n] + 1);  // too large: cut to the field
    for (int k = 1; k <= 9; ++k) {
      if (k == n) continue;
      EXPECT_EQ(gm_GetKrankheitLevel(z, k), 0);
    }
    gm_KrankheitRow row;
    EXPECT_TRUE(gm_GetKrankheit(n, &row));
    EXPECT_EQ(+row.levels, static_cast<uint32_t>(max[n] + 1));
  }
  EXPECT_EQ(gm_SetKrankheitLevel(5, 10, 3), 5u);
  gm_KrankheitRow row;
  EXPECT_FALSE(gm_GetKrankheit(10, &row));
  EXPECT_EQ(+row.number, 0u);
  EXPECT_EQ(+row.levels, 1u);
  EXPECT_TRUE(gm_GetKrankheit(1, &row));
  EXPECT_FLOAT_EQ(+row.loss, 40.0f);
}

TEST(Illnesses, TalentsStayInsideZeroToOne) {
  PlayerRecord p = {};
  for (int t = 0; t < 5; ++t) {
    p.Talente[t] = 252;
    p.Krankheiten = 0;
    EXPECT_FLOAT_EQ(gm_GetPlayerTalent(&p, t), 1.0f);
    p.Talente[t] = 255;
    EXPECT_FLOAT_EQ(gm_GetPlayerTalent(&p, t), 1.0f);
    p.Talente[t] = 10;
    for (int n = 1; n <= 9; ++n) p.Krankheiten = gm_SetKrankheitLevel(p.Krankheiten, n, 15);
    EXPECT_FLOAT_EQ(gm_GetPlayerTalent(&p, t), 0.0f);
  }
  p.Krankheiten = gm_SetKrankheitLevel(0, 2, 3);
  p.Talente[0] = 126;
  EXPECT_NEAR(gm_GetPlayerTalent(&p, 0), 0.5f - 3 * 0.0333f, 1e-5);
  EXPECT_FLOAT_EQ(gm_GetPlayerTalent(&p, 5), -1.0f);
  EXPECT_FLOAT_EQ(gm_GetPlayerTalent(nullptr, 0), -1.0f);
  EXPECT_FLOAT_EQ(gm_GetPamphletFactor(1, 0), ((1 - 0) * 0.6f + 0.4f + (1 * 0.4f + 0.6f)) * 0.5f);
}

TEST(RandomHelpers, ShufflesAndTalents) {
  int32_t one[1] = {7};
  gm_ShuffleIndices(1, one);
  EXPECT_EQ(one[0], 0);
  RandomSeed(99);
  int32_t a[10];
  gm_ShuffleIndices(10, a);
  std::set<int> seen(a, a + 10);
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 9);
  RandomSeed(99);
  int32_t b[10];
  gm_ShuffleIndices(10, b);
  EXPECT_TRUE(std::equal(a, a + 10, b));  // the same seed shuffles alike on every machine
  int32_t v[5] = {5, 5, 9, 1, 3};
  gm_ShuffleArray(5, v);
  std::sort(v, v + 5);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[4], 9);
  uint8_t bytes[300];
  gm_ShuffleByteIndices(258, bytes);  // n is taken as its low byte: 2
  EXPECT_EQ(std::set<int>(bytes, bytes + 2).size(), 2u);
  for (int i = 0; i < 200; ++i) {
    int t63 = gm_RandomTalent(63), t10 = gm_RandomTalent(10), t0 = gm_RandomTalent(0);
    EXPECT_TRUE(t63 >= 63 && t63 <= 73);
    EXPECT_TRUE(t10 >= 10 && t10 <= 15);
    EXPECT_TRUE(t0 >= 21 && t0 <= 62);
    float s = gm_RandSignedSquare();
    EXPECT_TRUE(s >= -1 && s <= 1);
  }
}

// ---------------------------------------------------------------- persons

static const char* Hans(int) { return "Hans"; }

TEST_F(ModelTest, CreationDefaultsAndFamilies) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(1, -1, -1, 12, nullptr, 55, 0, 2);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord& p = gm_Players[s];
  EXPECT_EQ(+p.Slot, s);
  EXPECT_EQ(+p.Alive, 100);
  EXPECT_EQ(+p.Spouse, -1);
  EXPECT_EQ(+p.Children[4], -1);
  EXPECT_EQ(+p.APGranted, 4);
  // The head is one of the four of profession 55's appearance row.
  EXPECT_TRUE(p.Portrait == 85 || p.Portrait == 86 || p.Portrait == 69 || p.Portrait == 70) << p.Portrait;
  EXPECT_EQ(+p.Wappen, 1342);
  EXPECT_FLOAT_EQ(+p.VitMax, 1000.0f);  // age 12: not aged yet
  EXPECT_FLOAT_EQ(+p.WealthTrend, 1.0f);
  EXPECT_EQ(+p.Sex, 0);  // profession 55 forces male for kinds below 4
  EXPECT_EQ(+p.Stand, 2);  // the standing of the profession's row
  EXPECT_EQ(+p.Family, 0);
  EXPECT_EQ(+gm_Players[gm_CreatePlayer(1, -1, -1, 20, nullptr, 0, 0, 0)].Family, 1);
  EXPECT_EQ(+gm_Players[gm_CreatePlayer(12, -1, -1, 20, nullptr, 0, 0, 0)].Family, 0x7FFF);
  uint16_t old = gm_CreatePlayer(1, -1, -1, 14, nullptr, 51, 0, 0);
  float k = gm_Players[old].VitLoss;
  float x = 1000;
  for (int i = 0; i < 2; ++i) x = k / x + (x - k);
  EXPECT_FLOAT_EQ(+gm_Players[old].VitMax, x);
  EXPECT_EQ(gm_GetDynasty(&p), nullptr);
  // Families of human style: numbers, coats of arms, the sixteenth is the last.
  int before = gm_LivePlayers;
  for (int i = 0; i < GM_DYNASTIES; ++i) {
    uint16_t f = gm_CreatePlayer(i == 0 ? 6 : 5, -1, -1, 20, nullptr, 0, 0, 0);
    ASSERT_NE(f, GM_NO_SLOT) << i;
    EXPECT_EQ(+gm_Players[f].Family, 0x8000 + i);
    EXPECT_EQ(gm_GetDynasty(&gm_Players[f]), &gm_Dynastien[i]);
    EXPECT_FLOAT_EQ(+gm_Dynastien[i].v128, -1.0f);
    int want = i == 0 ? 1342 : (i <= 7 ? 1342 + i : 1342);
    EXPECT_EQ(+gm_Players[f].Wappen, want) << i;
  }
  EXPECT_EQ(gm_CreatePlayer(5, -1, -1, 20, nullptr, 0, 0, 0), GM_NO_SLOT);
  EXPECT_NE(strstr(err_LastMessage(), "Too many families"), nullptr);
  EXPECT_EQ(gm_LivePlayers, before + GM_DYNASTIES);
}

// Without parents each desire's gain lies in the range of the profession
// group: 2.0..3.0, a thief's meanness 2.6..3.0 and his righteousness 2.0..2.3.
TEST_F(ModelTest, NewPersonsDrawTheirDesiresFromTheirGroupsRanges) {
  LoadDemo();
  for (int i = 0; i < 20; ++i) {
    uint16_t s = gm_CreatePlayer(1, -1, -1, 20, nullptr, 3, 0, 0);  // code 3: group 11
    ASSERT_NE(s, GM_NO_SLOT);
    const PlayerRecord& p = gm_Players[s];
    for (int d = 0; d < 13; ++d) {
      float lo = d == AI_GEMEINHEIT ? 2.6f : 2.0f, hi = d == AI_RECHTSCHAFFENHEIT ? 2.3f : 3.0f;
      EXPECT_GE(p.Desires[d].value, lo) << d;
      EXPECT_LE(p.Desires[d].value, hi) << d;
      EXPECT_FLOAT_EQ(p.Desires[d].step, p.Desires[d].value * 0.001f) << d;
    }
  }
  float lo = -1, hi = -1;
  EXPECT_EQ(ai_GetDesireRange(14, 0, &lo, &hi), 0);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(ai_GetDesireRange(0, AI_DESIRES, &lo, &hi), 0);
  EXPECT_EQ(ai_GetDesireRange(7, AI_RECHTSCHAFFENHEIT, &lo, &hi), 1);
  EXPECT_FLOAT_EQ(lo, 2.6f);
}

TEST_F(ModelTest, ChildrenInheritAndAreEntered) {
  LoadDemo();
  uint16_t f = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t m = gm_CreatePlayer(1, -1, -1, 28, nullptr, 0, 0, 1);
  PlayerRecord& fa = gm_Players[f];
  PlayerRecord& mo = gm_Players[m];
  snprintf(fa.FamilyName, sizeof fa.FamilyName, "Fugger");
  fa.Talente[3] = 200;
  mo.Talente[0] = 250;
  uint16_t c = gm_CreatePlayer(8, fa.PlayerID, mo.PlayerID, 0, nullptr, 0, 0, 2);
  ASSERT_NE(c, GM_NO_SLOT);
  PlayerRecord& ch = gm_Players[c];
  EXPECT_EQ(+ch.Father, +fa.PlayerID);
  EXPECT_EQ(+ch.Mother, +mo.PlayerID);
  EXPECT_EQ(+fa.Children[0], +ch.PlayerID);
  EXPECT_EQ(+mo.Children[0], +ch.PlayerID);
  EXPECT_EQ(+ch.Family, +fa.Family);  // the mother is no family head: the father's line
  EXPECT_EQ(+ch.Generation, fa.Generation + 1);
  EXPECT_STREQ(+ch.FamilyName, "Fugger");
  EXPECT_EQ(+ch.Talente[3], 100);  // half the father's best talent
  EXPECT_EQ(+ch.Faith, +fa.Faith);
  EXPECT_GE(gm_Opinion[c][f], 96);
  int n;
  EXPECT_FALSE(gm_CountChildren(&fa, &n));
  EXPECT_EQ(n, 1);
  for (int i = 1; i < 5; ++i) gm_CreatePlayer(8, fa.PlayerID, mo.PlayerID, 13, nullptr, 0, 0, 2);
  EXPECT_TRUE(gm_CountChildren(&fa, &n));
  EXPECT_EQ(n, 5);
  uint16_t sixth = gm_CreatePlayer(8, fa.PlayerID, mo.PlayerID, 0, nullptr, 0, 0, 2);
  ASSERT_NE(sixth, GM_NO_SLOT);  // created, entered nowhere
  for (int32_t id : fa.Children) EXPECT_NE(id, +gm_Players[sixth].PlayerID);
  // A dead child frees its place for the next one.
  gm_KillPlayer(c, 0);
  EXPECT_EQ(+gm_Players[c].Kind, 15);
  uint16_t next = gm_CreatePlayer(8, fa.PlayerID, mo.PlayerID, 0, nullptr, 0, 0, 2);
  EXPECT_EQ(+fa.Children[0], +gm_Players[next].PlayerID);
}

// The lookup by id answers from the table as it stands, whatever rewrote
// it since the last lookup: a freed and retaken slot, two ids alike in
// their low bits, a record moved to another slot, a reset.
TEST_F(ModelTest, TheLookupByIdFollowsEveryChangeOfThePersonTable) {
  LoadDemo();
  const uint16_t a = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  const int32_t aid = gm_Players[a].PlayerID;
  ASSERT_EQ(gm_GetPlayerById(aid), &gm_Players[a]);
  gm_KillPlayer(a, 1);
  EXPECT_EQ(gm_GetPlayerById(aid), nullptr) << "a freed slot";
  const uint16_t b = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 1);
  ASSERT_EQ(b, a) << "the freed slot is taken again";
  EXPECT_EQ(gm_GetPlayerById(aid), nullptr) << "the slot's new person has another id";
  EXPECT_EQ(gm_GetPlayerById(gm_Players[b].PlayerID), &gm_Players[b]);
  // Ids 4096 apart, looked up in turn.
  gm_NextId = 50000;
  const uint16_t c = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  gm_NextId = 50000 + 4096;
  const uint16_t d = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(gm_GetPlayerById(50000), &gm_Players[c]);
    EXPECT_EQ(gm_GetPlayerById(50000 + 4096), &gm_Players[d]);
  }
  EXPECT_EQ(gm_GetPlayerById(50000 + 2 * 4096), nullptr);
  // The record moved to a free slot, as a load may place it.
  const int moved = GM_PLAYERS - 1;
  ASSERT_EQ(+gm_Players[moved].Slot, GM_NO_SLOT);
  gm_Players[moved] = gm_Players[c];
  gm_Players[moved].Slot = static_cast<uint16_t>(moved);
  gm_Players[c].Slot = GM_NO_SLOT;
  gm_Players[c].PlayerID = -1;
  EXPECT_EQ(gm_GetPlayerById(50000), &gm_Players[moved]);
  gm_ResetPlayers();
  EXPECT_EQ(gm_GetPlayerById(50000), nullptr);
  EXPECT_EQ(gm_GetPlayerById(50000 + 4096), nullptr);
}

TEST_F(ModelTest, KillingClearsLinksAndAFullTableReusesTheDead) {
  LoadDemo();
  uint16_t a = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 1);
  gm_Players[a].Spouse = gm_Players[b].PlayerID;
  int32_t bid = gm_Players[b].PlayerID;
  gm_AddObjekt(bid, 350, 2);
  int objects = gm_LiveObjekte;
  gm_KillPlayer(b, 1);
  EXPECT_EQ(+gm_Players[a].Spouse, -1);
  EXPECT_EQ(gm_GetPlayerById(bid), nullptr);
  EXPECT_EQ(gm_LiveObjekte, objects - 1);
  EXPECT_EQ(+gm_Players[b].Slot, GM_NO_SLOT);
  while (gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0) != GM_NO_SLOT) {
  }
  EXPECT_EQ(gm_LivePlayers, GM_PLAYERS);
  gm_KillPlayer(300, 0);
  int32_t dead = gm_Players[300].PlayerID;
  EXPECT_EQ(gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0), 300);
  EXPECT_NE(+gm_Players[300].PlayerID, dead);
  EXPECT_EQ(gm_LivePlayers, GM_PLAYERS);
  EXPECT_EQ(gm_CreatePlayer(0, -1, -1, 20, nullptr, 0, 0, 0), GM_NO_SLOT);
  EXPECT_TRUE(gm_HasNoHumanRelatives(&gm_Players[5]));  // fewer than 32 free slots
}

TEST_F(ModelTest, BirthDatesDependOnNameAgeAndRound) {
  LoadDemo();
  gm_TextSource = Hans;
  uint16_t a = gm_CreatePlayer(1, -1, -1, 25, nullptr, 0, 0, 0);
  uint16_t b = gm_CreatePlayer(1, -1, -1, 25, nullptr, 0, 0, 0);
  gm_TextSource = nullptr;
  EXPECT_STREQ(+gm_Players[a].FirstName, "Hans");
  GameDate da, db;
  ASSERT_TRUE(gm_GetBirthDate(&gm_Players[a], &da));
  ASSERT_TRUE(gm_GetBirthDate(&gm_Players[b], &db));
  EXPECT_EQ(memcmp(&da, &db, sizeof da), 0);
  EXPECT_EQ(+da.year, 1400 + gm_Now.round - 25);
  EXPECT_TRUE(da.month >= 1 && da.month <= 12);
  EXPECT_TRUE(da.day >= 1 && da.day <= 28);
  EXPECT_FALSE(gm_GetDeathDate(&gm_Players[a], &da));
  gm_Now.round = 10;
  gm_KillPlayer(a, 0);
  ASSERT_TRUE(gm_GetDeathDate(&gm_Players[a], &da));
  EXPECT_EQ(+da.year, 1410);
}

// Dates worked by hand from the rule. "Hans" read as a little-endian word
// is 0x736E6148.
// Born in round 2 - 25 = -23, year 1377: k = 0x736E6148 ^ 1377 = 0x736E6429;
// (k >> 3) mod 13 = 9, -23 rem 11 = -1, month (9 - 1) mod 12 + 1 = 9;
// (k >> 5) mod 28 = 1, day 2.
// Dead in round 10: the birth counts from the round of death, 10 - 25 =
// -15, year 1385: k = 0x736E6148 ^ 1385, (k >> 3) mod 13 = 8, -15 rem 11 =
// -4, month 5, day 2. The death: year 1410, k = 0x736E64CA, (k >> 3) mod 7
// = 4, 10 mod 19 = 10, month (4 + 10) mod 12 + 1 = 3; (k >> 5) mod 28 = 6,
// day 7.
// "Grit" (0x74697247), born 1377: k = 0x74697726, (k >> 3) mod 13 = 0, so
// the sum 0 + (-1) is taken as the unsigned 0xFFFFFFFF: mod 12 = 3, month
// 4; (k >> 5) mod 28 = 9, day 10.
// "Anna" aged 8 in round 30, born round 22, year 1422: (k >> 3) mod 13 = 7,
// 22 rem 11 = 0, month 8; day 27.
TEST_F(ModelTest, BirthAndDeathDatesFollowTheirFormula) {
  LoadDemo();
  struct Case {
    const char* name;
    int round, age, death_round;  // -1 alive
    int year, month, day;
    int death_month, death_day;
  } cases[] = {
      {"Hans", 2, 25, -1, 1377, 9, 2, 0, 0},
      {"Hans", 10, 25, 10, 1385, 5, 2, 3, 7},
      {"Grit", 2, 25, -1, 1377, 4, 10, 0, 0},
      {"Anna", 30, 8, -1, 1422, 8, 27, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t s = gm_CreatePlayer(1, -1, -1, c.age, nullptr, 0, 0, 0);
    ASSERT_NE(s, GM_NO_SLOT);
    PlayerRecord& p = gm_Players[s];
    memset(p.FirstName, 0, sizeof p.FirstName);
    memcpy(p.FirstName, c.name, strlen(c.name));
    gm_Now.round = c.death_round >= 0 ? c.death_round : c.round;
    if (c.death_round >= 0) gm_KillPlayer(s, 0);
    gm_Now.round = c.round + 7;  // a dead person's dates do not move on
    if (c.death_round < 0) gm_Now.round = c.round;
    GameDate d;
    ASSERT_TRUE(gm_GetBirthDate(&p, &d)) << c.name;
    EXPECT_EQ(+d.year, c.year) << c.name;
    EXPECT_EQ(+d.month, c.month) << c.name;
    EXPECT_EQ(+d.day, c.day) << c.name;
    EXPECT_EQ(gm_GetDeathDate(&p, &d), c.death_round >= 0) << c.name;
    if (c.death_round >= 0) {
      EXPECT_EQ(+d.year, 1400 + c.death_round) << c.name;
      EXPECT_EQ(+d.month, c.death_month) << c.name;
      EXPECT_EQ(+d.day, c.death_day) << c.name;
    }
  }
}

// Persons made without parents take the social standing of their
// profession's row, whatever came before; human players keep theirs.
TEST_F(ModelTest, StandingComesFromTheProfessionRow) {
  LoadDemo();
  struct Case {
    int kind, beruf, klasse, want;
  } cases[] = {
      {1, 0, 0, 0},   // row 0 is all zero
      {1, 0, 5, 0},   // a worker class alone: still the profession row
      {1, 51, 0, 1},  {1, 49, 0, 2}, {1, 46, 0, 4}, {1, 32, 0, 2},
      {3, 51, 0, 1},  // a computer master's 2 gives way to the row
      {3, 0, 0, 0},   {2, 47, 0, 3}, {5, 46, 0, 4},
      {6, 46, 0, 1},  {7, 0, 0, 1},  {6, 51, 0, 1},
  };
  for (const Case& c : cases) {
    uint16_t s = gm_CreatePlayer(c.kind, -1, -1, 30, nullptr, c.beruf, c.klasse, 0);
    ASSERT_NE(s, GM_NO_SLOT) << c.kind << " " << c.beruf;
    EXPECT_EQ(+gm_Players[s].Stand, c.want) << "kind " << c.kind << " profession " << c.beruf
                                            << " class " << c.klasse;
  }
}

TEST_F(ModelTest, ProfessionsOfFamiliesAndTraining) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  gm_SetPlayerBeruf(s, 51);
  gm_SetPlayerBeruf(s, 63);
  Dynastie* d = gm_GetDynasty(&gm_Players[s]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(+d->Berufe[1], 51);
  EXPECT_EQ(+d->Berufe[2], 63);
  EXPECT_EQ(gm_GetPlayerCodeInGroup(s, 1), 51);  // through the family
  EXPECT_EQ(gm_GetPlayerCodeInGroup(s, 2), 63);  // its own
  EXPECT_EQ(gm_GetPlayerCodeInGroup(s, 3), 0);
  PlayerRecord& p = gm_Players[s];
  p.Beruf = 46;  // level 6: nothing left to learn
  EXPECT_FLOAT_EQ(gm_GetMeisterPruefungProgress(s, nullptr), 0.0f);
  p.Beruf = 51;
  p.Talente[1] = 0;
  p.Dienstzeit = 1;
  gm_Now = {5, 8, 0, 0};
  GameTime when;
  // 88 / 1.25 = 70 hours: round 2, hour 22, moved to round 3 at 8.
  EXPECT_FLOAT_EQ(gm_GetMeisterPruefungProgress(s, &when), 1920.0f / 4800.0f);
  EXPECT_EQ(+when.round, 7);
  EXPECT_EQ(+when.hour, 8);
  p.Dienstzeit = 3;
  EXPECT_FLOAT_EQ(gm_GetMeisterPruefungProgress(s, nullptr), 1.0f);
  // Every illness present: no new one.
  p.Krankheiten = 0;
  for (int n = 2; n <= 9; ++n) p.Krankheiten = gm_SetKrankheitLevel(p.Krankheiten, n, 1);
  int ill = -1;
  float vit = 1;
  EXPECT_FALSE(gm_InfectRandomKrankheit(&p, &ill, &vit));
  EXPECT_EQ(ill, 0);
  EXPECT_EQ(gm_InfectKrankheitA(&p), 0);
}

TEST_F(ModelTest, TakeOverMovesRecordsMoneyAndLinks) {
  LoadDemo();
  uint16_t pl = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  uint16_t ch = gm_CreatePlayer(1, -1, -1, 25, nullptr, 51, 0, 0);
  uint16_t kid = gm_CreatePlayer(8, -1, gm_Players[pl].PlayerID, 2, nullptr, 0, 0, 2);
  int32_t pid = gm_Players[pl].PlayerID, cid = gm_Players[ch].PlayerID;
  gm_AddObjekt(pid, 468, 500);
  gm_AddObjekt(cid, 468, 200);
  gm_AddObjekt(cid, 350, 1);
  EXPECT_EQ(gm_TakeOverPerson(pid, 424242), -2);
  EXPECT_EQ(gm_TakeOverPerson(424242, cid), -1);
  EXPECT_EQ(gm_TakeOverPerson(pid, cid), pl);
  PlayerRecord& p = gm_Players[pl];
  EXPECT_EQ(+p.PlayerID, pid);
  EXPECT_EQ(+p.Kind, 6);
  EXPECT_EQ(+p.Beruf, 51);
  EXPECT_EQ(+p.Age, 25);
  EXPECT_EQ(gm_GetPersonMoney(&p), 700);
  ObjektInst* item = gm_FindFirstObjekt(gm_ListOf(&p), 1, GM_OK_PROT, 350);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(+item->HolderID, pid);
  EXPECT_EQ(+gm_Players[ch].Kind, 15);  // the old body
  EXPECT_EQ(+gm_Players[kid].Mother, cid);
}

// The town camera's pose that a family record keeps (zoom at 128, position
// at 132, rotation at 148) is where this machine's camera left the town:
// two machines of one game differ there and are still in step. Every other
// byte of the record is shared and must show in the hash.
TEST_F(ModelTest, TheFamilyHashLeavesOutOnlyTheTownCamera) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(6, -1, -1, 20, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  Dynastie* d = gm_GetDynasty(&gm_Players[s]);
  ASSERT_NE(d, nullptr);
  struct Case {
    int offset;
    bool shared;
  };
  const Case cases[] = {
      {128, false}, {132, false}, {140, false}, {148, false}, {156, false},  // the camera
      {24, true},   {36, true},   {108, true},  {124, true},  {144, true},  {160, true},
  };
  for (const Case& c : cases) {
    uint8_t* b = reinterpret_cast<uint8_t*>(d);
    const uint64_t persons = gm_HashPersons(), model = gm_HashModel();
    float old;
    memcpy(&old, b + c.offset, sizeof old);
    const float moved = old + 123.5f;
    memcpy(b + c.offset, &moved, sizeof moved);
    EXPECT_EQ(gm_HashPersons() != persons, c.shared) << c.offset;
    EXPECT_EQ(gm_HashModel() != model, c.shared) << c.offset;
    memcpy(b + c.offset, &old, sizeof old);
  }
}

// A figure handle (a person's, a cart's) is the slot of this machine's
// figure table, which each machine fills in the order its scene makes and
// drops figures, and a building's scene object handle is where this
// machine's scene put its object: two machines of one game may give one
// person or building different slots. Whether there is a figure or an
// object is shared and shows.
TEST_F(ModelTest, TheHashesTakeWhetherAFigureIsThereNotItsSlot) {
  LoadDemo();
  uint16_t s = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
  ASSERT_NE(s, GM_NO_SLOT);
  PlayerRecord& p = gm_Players[s];
  ObjektInst* cart = gm_AddObjekt(p.PlayerID, 350, 1);
  ASSERT_NE(cart, nullptr);
  struct Case {
    uint32_t from, to;
    bool shows;
  };
  const Case cases[] = {{0, 7, true}, {7, 0, true}, {7, 8, false}, {1, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    p.Figur = c.from;
    cart->Figur = c.from;
    const uint64_t persons = gm_HashPersons(), objects = gm_HashObjects(), model = gm_HashModel();
    p.Figur = c.to;
    EXPECT_EQ(gm_HashPersons() != persons, c.shows);
    EXPECT_EQ(gm_HashModel() != model, c.shows);
    cart->Figur = c.to;
    EXPECT_EQ(gm_HashObjects() != objects, c.shows);
    // The bytes beside the handle still show.
    const uint64_t before = gm_HashPersons();
    p.Work392[0] ^= 1;
    EXPECT_NE(gm_HashPersons(), before);
    p.Work392[0] ^= 1;
    const uint64_t objects_before = gm_HashObjects();
    cart->Next += 1;
    EXPECT_NE(gm_HashObjects(), objects_before);
    cart->Next -= 1;
  }
  p.Figur = 0;
  cart->Figur = 0;
  GebaeudeInst* g = gm_CreateGebaeude(1, s);
  ASSERT_NE(g, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scene object " << c.from << " -> " << c.to);
    g->SceneObj = c.from;
    const uint64_t buildings = gm_HashBuildings(), model = gm_HashModel();
    g->SceneObj = c.to;
    EXPECT_EQ(gm_HashBuildings() != buildings, c.shows);
    EXPECT_EQ(gm_HashModel() != model, c.shows);
  }
  const uint64_t before = gm_HashBuildings();
  g->Zustand ^= 1;
  EXPECT_NE(gm_HashBuildings(), before) << "the bytes beside it still show";
}
