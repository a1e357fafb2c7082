// Constructions without a scene: the stages that the scaffold's object
// names give, the scaffold group of each prototype, the working minutes of
// a stage and how counted minutes advance the stages.
#include "actions_fixture.h"
#include "he_bau.h"

namespace {

TEST(BauStages, ObjectNamesGiveTheirStages) {
  struct {
    const char* name;
    int from, to;   // -1: no stages
    int at1, at3, at5;
  } cases[] = {
      {"wand_03", 3, 3, 0, 1, 1},        // from stage 3 on
      {"geruest_02_04", 2, 4, 0, 1, 0},  // from 2 to 4
      {"dach_00", 0, 0, 1, 1, 1},
      {"pfahl_12", 12, 12, 0, 0, 0},
      {"fundament", -1, -1, -1, -1, -1},
      {"wand_3", -1, -1, -1, -1, -1},    // one digit is no stage
      {"_03", 3, 3, 0, 1, 1},
      {"x03_04", 4, 4, 0, 0, 1},         // the first part lacks its underscore
      {"", -1, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int from = -9, to = -9;
    const bool has = he_BauStageRange(c.name, &from, &to);
    EXPECT_EQ(has, c.from >= 0);
    if (has) {
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
    EXPECT_EQ(he_BauStageVisible(c.name, 1), c.at1);
    EXPECT_EQ(he_BauStageVisible(c.name, 3), c.at3);
    EXPECT_EQ(he_BauStageVisible(c.name, 5), c.at5);
  }
  EXPECT_FALSE(he_BauStageRange(nullptr, nullptr, nullptr));
}

TEST(BauStages, EachPrototypeHasItsScaffold) {
  EXPECT_STREQ(he_BauScaffoldGroup(0), "*bau_BRUNNEN_a.ogr") << "a 0 among the keys counts";
  EXPECT_STREQ(he_BauScaffoldGroup(4), "*bau_HAUS_a.ogr");
  EXPECT_STREQ(he_BauScaffoldGroup(41), "*bau_WIRTSHAUS_a.ogr");
  EXPECT_STREQ(he_BauScaffoldGroup(22), "*bau_KIRCHE_GROSS_a.ogr");
  EXPECT_STREQ(he_BauScaffoldGroup(64), "*bau_ZUNFTHAUS_a.ogr");
  EXPECT_STREQ(he_BauScaffoldGroup(71), "*bau_HAUS_a.ogr") << "the closing row";
}

TEST(BauStages, WorkingMinutesAdvanceTheStages) {
  // Three days of 1020 working minutes over 12 stages.
  EXPECT_EQ(he_BauMinutesPerStage(3, 12, false), 255);
  EXPECT_EQ(he_BauMinutesPerStage(3, 12, true), 10);
  EXPECT_EQ(he_BauMinutesPerStage(3, 0, false), 3060) << "a scaffold without numbers is one stage";
  EXPECT_EQ(he_BauMinutesPerStage(0, 12, false), 1) << "never a stage of no time";
  struct {
    int counted, carry, stage;
    int stages_after, carry_after, advanced;
  } cases[] = {
      {600, 0, 3, 5, 90, 2},   // two stages, 90 carried
      {254, 0, 3, 3, 254, 0},  // not yet one
      {200, 55, 0, 1, 0, 1},   // the carry counts
      {0, 0, 7, 7, 0, 0},
  };
  for (const auto& c : cases) {
    int carry = c.carry, stage = c.stage;
    const int n = he_BauAdvance(c.counted, &carry, 255, &stage);
    EXPECT_EQ(n, c.advanced) << c.counted;
    EXPECT_EQ(stage, c.stages_after) << c.counted;
    if (n) {
      EXPECT_EQ(carry, c.carry_after) << c.counted;
    }
  }
  int carry = 0, stage = 0;
  EXPECT_EQ(he_BauAdvance(5, &carry, 0, &stage), 5) << "a stage of at least a minute";
}

// A new family house is its builder's home unless he lives in a better
// family house; a tavern or town house he lodged in is no better home.
class BauHome : public ActionTest {};

TEST_F(BauHome, ANewFamilyHouseBecomesHomeUnlessABetterOneIs) {
  GebaeudeInst* hut = gm_CreateGebaeude(4, GM_NO_SLOT);
  GebaeudeInst* house = gm_CreateGebaeude(5, GM_NO_SLOT);
  GebaeudeInst* court = gm_CreateGebaeude(6, GM_NO_SLOT);
  GebaeudeInst* tavern = gm_CreateGebaeude(53, GM_NO_SLOT);
  GebaeudeInst* smithy = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_TRUE(hut && house && court && tavern && smithy);
  struct {
    const GebaeudeInst *home, *built;
    bool moves;
    const char* what;
  } cases[] = {
      {nullptr, hut, true, "no home yet"},
      {hut, house, true, "a hut left for a house"},
      {court, hut, false, "a better house kept"},
      {house, house, false, "the house itself"},
      {tavern, hut, true, "the tavern is no family house"},
      {nullptr, smithy, false, "a workshop is no home"},
  };
  for (const auto& c : cases) EXPECT_EQ(he_BauBecomesHome(c.home, c.built, c.built->Prot), c.moves) << c.what;
}

}  // namespace
