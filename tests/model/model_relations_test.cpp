// Relations: the opinion matrices as command 27 changes them, sympathy,
// the donation ranking, the round report and the upgrade tree layout.
#include <cmath>

#include "gm_relations.h"
#include "model_fixture.h"

namespace {

class RelationsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    for (int i = 0; i < 3; ++i) {
      slot[i] = gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0);
      ASSERT_NE(slot[i], GM_NO_SLOT);
      id[i] = gm_Players[slot[i]].PlayerID;
    }
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    memset(gm_OpinionMemory, 0, sizeof gm_OpinionMemory);
  }
  int8_t& M(int a, int b) { return gm_Opinion[slot[a]][slot[b]]; }
  int8_t& R(int a, int b) { return gm_OpinionMemory[slot[a]][slot[b]]; }
  uint16_t slot[3] = {};
  int32_t id[3] = {};
};

TEST_F(RelationsTest, OpinionModesAddRememberForgetAndClamp) {
  struct Case {
    int mode, before, memory, delta, after, memory_after;
  } cases[] = {
      {GM_OPINION_ADD, 100, 5, 100, 127, 5},
      {GM_OPINION_ADD, -100, 5, -100, -127, 5},
      {GM_OPINION_REMEMBER, 10, 0, 20, 30, 15},      // the new value, halved for a gain
      {GM_OPINION_REMEMBER, 10, 0, -20, -10, -10},   // a loss is remembered whole
      {GM_OPINION_REMEMBER, 120, 120, 20, 127, 127},
      {GM_OPINION_FORGET, 10, 77, 5, 15, 0},
      {9, 10, 7, 50, 10, 7},                          // unknown modes change nothing
  };
  for (const Case& c : cases) {
    M(0, 1) = static_cast<int8_t>(c.before);
    R(0, 1) = static_cast<int8_t>(c.memory);
    EXPECT_EQ(gm_ExecChangeOpinion(id[0], id[1], c.delta, c.mode, 1.0f, 0), 0) << c.mode;
    EXPECT_EQ(M(0, 1), c.after) << "mode " << c.mode << " delta " << c.delta;
    EXPECT_EQ(R(0, 1), c.memory_after) << "mode " << c.mode << " delta " << c.delta;
    EXPECT_EQ(M(1, 0), 0) << "only A's opinion of B changes";
  }
  // A huge delta from the wire still clamps.
  M(0, 1) = 0;
  EXPECT_EQ(gm_ExecChangeOpinion(id[0], id[1], INT32_MIN, GM_OPINION_ADD, 1.0f, 0), 0);
  EXPECT_EQ(M(0, 1), -127);
  // A missing person refuses and changes nothing.
  EXPECT_EQ(gm_ExecChangeOpinion(id[0], 987654, 5, GM_OPINION_ADD, 1.0f, 0), 1);
  EXPECT_EQ(M(0, 1), -127);
}

TEST_F(RelationsTest, ScalingTheMemorySparesThePursuedPerson) {
  R(0, 2) = 100;
  R(1, 2) = 100;
  R(2, 0) = 100;
  gm_Players[slot[2]].Target = id[1];
  EXPECT_EQ(gm_ExecChangeOpinion(id[0], id[2], 0, GM_OPINION_SCALE_MEMORY, 0.5f, 0), 0);
  EXPECT_EQ(R(0, 2), 50);
  EXPECT_EQ(R(1, 2), 100);   // B's target keeps its memory of B
  EXPECT_EQ(R(2, 0), 100);   // memories of others stay
}

TEST_F(RelationsTest, DecayMovesOpinionsOutsideTheLevelsBoundsOneStep) {
  // Level 2: above 70 down by 12, below -95 up by 7.
  M(0, 1) = 71;
  M(0, 2) = -96;
  M(1, 0) = 70;
  M(1, 2) = -95;
  M(2, 0) = 127;
  M(2, 1) = -127;
  gm_Opinion[slot[0]][slot[0]] = 127;
  EXPECT_EQ(gm_ExecChangeOpinion(-1, -1, 0, GM_OPINION_DECAY, 1.0f, 2), 0);
  EXPECT_EQ(M(0, 1), 59);
  EXPECT_EQ(M(0, 2), -89);
  EXPECT_EQ(M(1, 0), 70);
  EXPECT_EQ(M(1, 2), -95);
  EXPECT_EQ(M(2, 0), 115);
  EXPECT_EQ(M(2, 1), -120);
  EXPECT_EQ(gm_Opinion[slot[0]][slot[0]], 127) << "a person's own entry is no pair";
  // The other levels' bounds (just above the upper, just below the lower).
  struct Row {
    int level, high, down, low, up;
  } rows[] = {{0, 100, -4, -75, 11}, {1, 85, -8, -85, 9}, {3, 55, -16, -105, 5}, {4, 40, -20, -115, 3},
              {9, 40, -20, -115, 3}, {-3, 100, -4, -75, 11}};
  for (const Row& r : rows) {
    M(0, 1) = static_cast<int8_t>(r.high + 1);
    M(1, 0) = static_cast<int8_t>(r.low - 1);
    gm_DecayOpinions(r.level);
    EXPECT_EQ(M(0, 1), r.high + 1 + r.down) << r.level;
    EXPECT_EQ(M(1, 0), r.low - 1 + r.up) << r.level;
  }
}

TEST_F(RelationsTest, RelationAndSympathyFollowTheOpinion) {
  M(0, 1) = -40;
  EXPECT_EQ(gm_GetRelation(slot[0], slot[1]), -40);
  EXPECT_EQ(gm_GetRelation(slot[0], slot[0]), 127);
  gm_Opinion[slot[0]][slot[0]] = -100;
  EXPECT_EQ(gm_GetSympathy(slot[0], slot[0], 1), 100.0f) << "whatever the matrix holds";
  struct Case {
    int opinion;
    float sympathy;
  } cases[] = {{0, 49.80392f}, {127, 99.6f}, {-127, 0.0f}, {100, 89.02f}};
  for (const Case& c : cases) {
    M(0, 1) = static_cast<int8_t>(c.opinion);
    EXPECT_NEAR(gm_GetSympathy(slot[0], slot[1], 0), c.sympathy, 0.01) << c.opinion;
  }
  // Illness 8 costs 3 per level, illness 5 only towards the other sex.
  M(0, 1) = 0;
  PlayerRecord& a = gm_Players[slot[0]];
  a.Krankheiten = gm_SetKrankheitLevel(a.Krankheiten, 8, 2);
  EXPECT_NEAR(gm_GetSympathy(slot[0], slot[1], 0), 49.80392f - 6, 0.01);
  a.Krankheiten = gm_SetKrankheitLevel(0, 5, 1);
  gm_Players[slot[1]].Sex = a.Sex;
  EXPECT_NEAR(gm_GetSympathy(slot[0], slot[1], 0), 49.80392f, 0.01);
  gm_Players[slot[1]].Sex = static_cast<uint8_t>(!a.Sex);
  EXPECT_NEAR(gm_GetSympathy(slot[0], slot[1], 0), 49.80392f - 3, 0.01);
}

TEST_F(RelationsTest, AverageSympathyIgnoresEmptyEntries) {
  const int32_t none[3] = {-1, -1, -1};
  EXPECT_FLOAT_EQ(gm_GetAverageSympathy(slot[0], 3, none), 0.5f);
  M(0, 1) = 127;
  M(0, 2) = -127;
  const int32_t ids[4] = {id[1], -1, 987654, id[2]};
  EXPECT_NEAR(gm_GetAverageSympathy(slot[0], 4, ids), (99.6 + 0.0) / 2 / 100, 0.001);
}

TEST_F(RelationsTest, DonationRankCountsThoseWhoGaveAtLeastAsMuch) {
  gm_Players[slot[0]].Spenden = 500;
  gm_Players[slot[1]].Spenden = 500;
  gm_Players[slot[2]].Spenden = 200;
  EXPECT_EQ(gm_GetSpendenRang(slot[0], 0), 2) << "the top donor giving nothing more shares the place";
  EXPECT_EQ(gm_GetSpendenRang(slot[0], 1), 1);
  EXPECT_EQ(gm_GetSpendenRang(slot[2], 100), 3);
  EXPECT_EQ(gm_GetSpendenRang(slot[2], 300), 3);
  EXPECT_EQ(gm_GetSpendenRang(-1, 0), 0);
  EXPECT_EQ(gm_GetSpendenRang(768, 0), 0);
  gm_Players[slot[2]].Kind = 12;   // persons of kinds 10 and above take no place
  EXPECT_EQ(gm_GetSpendenRang(slot[0], 1), 1);
  uint16_t top[5];
  int32_t sums[5];
  gm_GetTopSpender(top, sums);
  EXPECT_EQ(top[0], slot[0]);
  EXPECT_EQ(top[1], slot[1]);
  EXPECT_EQ(sums[0], 500);
  EXPECT_EQ(top[2], GM_NO_SLOT);
  EXPECT_EQ(sums[4], 0);
}

TEST_F(RelationsTest, RoundReportGrantsTheMastersBonus) {
  gm_RoundReport r;
  memset(&r, 0xAB, sizeof r);
  gm_CollectRoundReport(slot[0], &r);
  EXPECT_EQ(int32_t{r.bonus}, 0);
  EXPECT_EQ(int32_t{r.count}, 0);
  EXPECT_EQ(int{r.end}, 0);
  // The master of a workshop it occupies: profession of the workshop's first
  // two codes (the smithy takes 51 and 50).
  GebaeudeInst* g = gm_CreateGebaeude(41, slot[0]);
  ASSERT_NE(g, nullptr);
  PlayerRecord& p = gm_Players[slot[0]];
  p.Beruf = 51;
  p.Arbeitsplatz = gm_GebHandle(g);
  gm_CollectRoundReport(slot[0], &r);
  EXPECT_EQ(int32_t{r.bonus}, 14);
  EXPECT_EQ(int32_t{r.total}, 14);
  EXPECT_EQ(int32_t{r.money}, 0);
  // The person of another slot gets nothing for it.
  gm_CollectRoundReport(slot[1], &r);
  EXPECT_EQ(int32_t{r.bonus}, 0);
}

// The smithy's workshop room 18: anvil 60 (installed), stock 42, goods 255
// (installed), 467, 341, 342 and the forge 61 that needs the anvil.
TEST_F(RelationsTest, UpgradeTreeLaysOutRowsByPrerequisites) {
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 18, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(gm_LayoutTechTree(g, room, 1200, 400), 7);
  EXPECT_EQ(gm_TechRows, 2);
  // Row 0: six nodes, step 1200 / 12 = 100: x = 76, 276, ... ; y = 16.
  const int prots[6] = {60, 42, 255, 467, 341, 342};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(int32_t{gm_TechNodes[i].prot}, prots[i]);
    EXPECT_EQ(int{gm_TechNodes[i].depth}, 0);
    EXPECT_EQ(int32_t{gm_TechNodes[i].x}, 76 + 200 * i) << i;
    EXPECT_EQ(int32_t{gm_TechNodes[i].y}, 16);
  }
  // Row 1: the forge under its prerequisite; y = min(2 x 96, 384) x 1 / 2 + 16.
  EXPECT_EQ(int32_t{gm_TechNodes[6].prot}, 61);
  EXPECT_EQ(int{gm_TechNodes[6].depth}, 1);
  EXPECT_EQ(int32_t{gm_TechNodes[6].x}, 76);
  EXPECT_EQ(int32_t{gm_TechNodes[6].y}, 112);

  uint8_t states[GM_TECH_NODES];
  gm_GetTechTreeStates(g, room, states, nullptr);
  const uint8_t expected[7] = {GM_TECH_INSTALLED, GM_TECH_INSTALLED, GM_TECH_INSTALLED, GM_TECH_AVAILABLE,
                               GM_TECH_AVAILABLE, GM_TECH_AVAILABLE, GM_TECH_AVAILABLE};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(states[i], expected[i]) << int32_t{gm_TechNodes[i].prot};
  // Without the anvil the forge is locked.
  ASSERT_EQ(gm_RemoveObjekt(gm_ListOf(room), 60), 0);
  gm_GetTechTreeStates(g, room, states, nullptr);
  EXPECT_EQ(states[0], GM_TECH_AVAILABLE);
  EXPECT_EQ(states[6], GM_TECH_LOCKED);
}

TEST_F(RelationsTest, UpgradeTreeSpreadsAndScalesCrowdedRows) {
  // A narrow area: the row-0 nodes do not fit, so every x is scaled by
  // w / (largest - smallest + 120) and the smallest lands at 24 x that.
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 18, GM_OK_DEEP);
  ASSERT_EQ(gm_LayoutTechTree(g, room, 600, 400), 7);
  // Row 0 before scaling: t = 50, x = 26, 126, ..., 526; factor 600 / 620.
  float f = 600.0f / 620.0f;
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(int32_t{gm_TechNodes[i].x}, 100 * i * f + 24 * f, 1.0) << i;
  EXPECT_NEAR(int32_t{gm_TechNodes[6].x}, 24 * f, 1.0);
  // A room whose next slot is another room has no tree: the taproom of the
  // tavern comes right after its outer room.
  GebaeudeInst* tavern = gm_CreateGebaeude(53, GM_NO_SLOT);
  ASSERT_NE(tavern, nullptr);
  ObjektInst* outer = gm_FindFirstObjekt(gm_ListOf(tavern), 1, GM_OK_PROT, OBJ_OUTER_ROOM);
  if (outer) {
    EXPECT_GT(gm_LayoutTechTree(tavern, outer, 600, 400), 0) << "side rooms are upgrades of the outer room";
  }
  ObjektInst* workroom = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, OBJ_OUTER_ROOM, GM_OK_DEEP);
  if (workroom) {
    EXPECT_EQ(gm_LayoutTechTree(g, workroom, 600, 400), 0) << "the smithy's outer room is followed by a room";
  }
}

}  // namespace

namespace {

TEST_F(RelationsTest, PersonsSortByTheirDisplayedNames) {
  const char* names[3] = {"Ulrich", "Anna", "\xC4gidius"};  // a byte above 'z' sorts last
  for (int i = 0; i < 3; ++i) {
    snprintf(gm_Players[slot[i]].FirstName, 16, "%s", names[i]);
    snprintf(gm_Players[slot[i]].FamilyName, 16, "Fugger");
  }
  int32_t ids[4] = {id[0], id[1], id[2], 987654};
  gm_SortPlayersByName(4, ids, 1);
  EXPECT_EQ(ids[0], id[0]) << "keep leaves the order";
  gm_SortPlayersByName(4, ids, 0);
  // An unknown id has an empty name and goes first.
  const int32_t expected[4] = {987654, id[1], id[0], id[2]};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ids[i], expected[i]) << i;
  // The interface's name text decides when it is there.
  gm_PlayerNameSource = [](const PlayerRecord* p, char* out, int size) {
    snprintf(out, static_cast<size_t>(size), "%c", p->FirstName[0] == 'U' ? 'a' : 'b');
  };
  gm_SortPlayersByName(3, ids + 1, 0);
  gm_PlayerNameSource = nullptr;
  EXPECT_EQ(ids[1], id[0]);
}

}  // namespace
