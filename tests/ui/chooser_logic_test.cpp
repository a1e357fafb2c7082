// The choosers' person and building tests, the relations chooser's tabs,
// the panel helpers' arithmetic, the statistics chart's values from the
// town's history and the masters' pay, over the demo tables with commands
// looped back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai.h"
#include "amt.h"
#include "cm.h"
#include "cm_fixture.h"
#include "gm.h"
#include "gm_records.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "ob_amt.h"
#include "ob_card.h"
#include "ob_filter.h"
#include "ob_person.h"
#include "ob_playerstats.h"
#include "ob_stats.h"
#include "sim.h"

namespace {

// Fixture that gives each test a kind 6 viewer, a blank opinion table and no town owner. The state
// it touches is global, so whatever SetUp changes has to be put back in TearDown or it leaks into
// the next test.
class ChooserLogicTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    amt_InitAemter();
    memset(gm_Opinion, 0, sizeof gm_Opinion);
    // Saved after the base SetUp and restored before the base TearDown, so the base class gets
    // back exactly the services that were in place when it finished its own setup.
    saved_svc = he_Svc;
    gm_StadtHerr = -1;
    viewer = Make(6, 0);
    // The lambda captures nothing, so it can't reach the viewer member and reads the slot from a
    // static instead. The slot is filled in on the next line; nothing may ask for the current
    // player in between.
    he_Svc.current_player = [] { return s_viewer; };
    s_viewer = viewer->Slot;
  }
  void TearDown() override {
    he_Svc = saved_svc;
    he_FreeAll();
    gm_StadtHerr = -1;
    memset(sim_History, 0, sizeof sim_History);
    CommandTest::TearDown();
  }
  // Creates a player through the game's own routine, then writes kind and sex again so that the
  // record holds exactly what the test asked for. The returned pointer goes straight into
  // gm_Players, so changes to it are changes to the table.
  PlayerRecord* Make(int kind, int sex, int age = 30) {
    const uint16_t s = gm_CreatePlayer(kind, -1, -1, age, nullptr, 0, 0, sex);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[s];
    p->Kind = (uint8_t)kind;
    p->Sex = (uint8_t)sex;
    return p;
  }
  // An action of a type with its two person ids as type data.
  Handlung* Action(int type, const PlayerRecord* a, const PlayerRecord* b) {
    // Takes the first pool entry whose Typ is 0, which marks it as free. The result is nullptr
    // when the pool is full.
    for (int i = 0; i < HE_POOL; i++)
      if (!Handlungen[i].Typ) {
        Handlung& h = Handlungen[i];
        memset(&h, 0, sizeof h);
        h.Typ = (uint8_t)type;
        // The id is derived from the index, so two actions made by this helper in different
        // entries can't share one: entry 5 gets 90005.
        h.Id = 90000 + i;
        h.OwnerSlot = a->Slot;
        h.OwnerId = a->PlayerID;
        h.Target = b ? b->PlayerID : -1;
        // Two 32-bit ids, at byte offsets 0 and 4 of the type data. Without a second person the
        // second id is -1, the same mark that Target gets.
        he_SetI32(h.Data, 0, a->PlayerID);
        he_SetI32(h.Data, 4, b ? b->PlayerID : -1);
        // Raises the highest used index when needed and never lowers it, so a scan that stops at
        // Handlungen_LAST still reaches the new entry.
        if (i > Handlungen_LAST) Handlungen_LAST = i;
        return &h;
      }
    return nullptr;
  }
  // Static for the sake of the service lambda in SetUp; it holds the slot of the viewer of the
  // test now running.
  static inline int s_viewer = -1;
  PlayerRecord* viewer = nullptr;
  he_Services saved_svc;
};

// Builds a filter that tests nothing but the given condition bits. Zeroing switches off the
// sympathy range, the options and the type mask, but an excluded entry of 0 would name slot 0, so
// those entries get 0xFFFF instead.
PersonFilter Filter(uint32_t conditions) {
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.Conditions = conditions;
  for (uint16_t& e : f.Excluded) e = 0xFFFF;
  return f;
}

// Runs one condition bit at a time against a person who meets it and, for each bit, one who
// doesn't. A new condition needs both rows, since a filter that let everyone through would satisfy
// the first kind alone.
TEST_F(ChooserLogicTest, EachConditionBitAdmitsOnlyWhoMeetsIt) {
  PlayerRecord* man = Make(4, 0);
  PlayerRecord* woman = Make(4, 1);
  PlayerRecord* child = Make(8, 0, 5);
  PlayerRecord* worker = Make(0, 0);
  // The worker and the idle person are both of kind 0; this class is what separates them for the
  // townsfolk worker condition.
  worker->ArbeiterKlasse = 3;
  PlayerRecord* idle = Make(0, 1);
  PlayerRecord* master = Make(1, 0);
  PlayerRecord* head = Make(5, 0);
  PlayerRecord* councillor = Make(4, 1);
  councillor->Amt = 3;
  PlayerRecord* flagged = Make(4, 0);
  // One person carries the marks for four conditions: bits 30 and 23 of the first flag word, a
  // nonzero second flag word and a figure.
  flagged->Flags456 = (1u << 30) | (1u << 23);
  flagged->Flags484 = 4;
  flagged->Figur = 7;
  PlayerRecord* kin = Make(8, 1);
  kin->Family = viewer->Family;
  PlayerRecord* spouse = Make(4, 1);
  // The marriage is entered on both records. The spouse must count as family through this link,
  // while the kin row covers a shared family number.
  spouse->Spouse = viewer->PlayerID;
  viewer->Spouse = spouse->PlayerID;
  PlayerRecord* widow = Make(4, 1);
  PlayerRecord* dead = Make(4, 0);
  // The widow's link still names her partner, who is then marked as not alive. She must pass as
  // unmarried, so a test of the link for "set" would not be enough; the partner's state matters
  // too.
  widow->Spouse = dead->PlayerID;
  dead->Alive = 0;
  man->Wohnung = 1;
  // Ages 5 and 30 must fall on opposite sides of the child test, otherwise the child and adult
  // rows below would prove nothing.
  ASSERT_TRUE(sim_IsChild(child->Slot));
  ASSERT_FALSE(sim_IsChild(man->Slot));
  struct Case {
    const char* what;
    uint32_t bit;
    PlayerRecord* who;
    int expect;
  } cases[] = {
      {"not sex 1: a man", OB_F_NOT_SEX1, man, 1},        {"not sex 1: a woman", OB_F_NOT_SEX1, woman, 0},
      {"not sex 0: a woman", OB_F_NOT_SEX0, woman, 1},    {"not sex 0: a man", OB_F_NOT_SEX0, man, 0},
      {"family: same number", OB_F_FAMILY, kin, 1},       {"family: the spouse", OB_F_FAMILY, spouse, 1},
      {"family: a stranger", OB_F_FAMILY, man, 0},        {"other family: a stranger", OB_F_OTHER_FAMILY, man, 1},
      {"other family: kin", OB_F_OTHER_FAMILY, kin, 0},   {"other family: spouse", OB_F_OTHER_FAMILY, spouse, 0},
      {"worker of kind 0", OB_F_TOWNSFOLK_WORKER, worker, 1}, {"kind 0 without class", OB_F_TOWNSFOLK_WORKER, idle, 0},
      {"bit 30 clear", OB_F_NO_FLAG30, man, 1},           {"bit 30 set", OB_F_NO_FLAG30, flagged, 0},
      {"town master", OB_F_MASTER_NPC, master, 1},        {"not a town master", OB_F_MASTER_NPC, man, 0},
      {"second flag word set", OB_F_FIELD, flagged, 1},   {"second flag word clear", OB_F_FIELD, man, 0},
      {"player or office: head", OB_F_PLAYER_OR_OFFICE, head, 1},
      {"player or office: councillor", OB_F_PLAYER_OR_OFFICE, councillor, 1},
      {"player or office: neither", OB_F_PLAYER_OR_OFFICE, man, 0},
      {"child", OB_F_CHILD, child, 1},                    {"child: an adult", OB_F_CHILD, man, 0},
      {"adult", OB_F_ADULT, man, 1},                      {"adult: a child", OB_F_ADULT, child, 0},
      {"office", OB_F_OFFICE, councillor, 1},             {"office: none", OB_F_OFFICE, head, 0},
      {"unmarried", OB_F_UNMARRIED, man, 1},              {"unmarried: married", OB_F_UNMARRIED, spouse, 0},
      {"unmarried: widowed", OB_F_UNMARRIED, widow, 1},   {"no figure", OB_F_NO_FIGURE, man, 1},
      {"no figure: has one", OB_F_NO_FIGURE, flagged, 0}, {"not a player", OB_F_NOT_PLAYER, man, 1},
      {"not a player: head", OB_F_NOT_PLAYER, head, 0},   {"player", OB_F_PLAYER, head, 1},
      {"player: no", OB_F_PLAYER, man, 0},                {"residence", OB_F_RESIDENCE, man, 1},
      {"residence: none", OB_F_RESIDENCE, woman, 0},      {"bit 23 clear", OB_F_NO_FLAG23, man, 1},
      {"bit 23 set", OB_F_NO_FLAG23, flagged, 0},
  };
  // The filter is built afresh for each row, so no bit carries over from the row before.
  for (const Case& c : cases) {
    const PersonFilter f = Filter(c.bit);
    EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, c.who->Slot, &f), c.expect) << c.what;
  }
}

// The role bits form a group of alternatives: one match is enough. With the human and townsfolk
// bits both set, a kind 0 person passes although he is not human-played, while a kind 4 person,
// matching neither, is refused.
TEST_F(ChooserLogicTest, TheRoleGroupAdmitsAnyOfItsSetRoles) {
  PlayerRecord* remote = Make(7, 0);
  PlayerRecord* head = Make(5, 0);
  PlayerRecord* ai = Make(3, 0);
  PlayerRecord* folk = Make(0, 0);
  PlayerRecord* other = Make(4, 0);
  ASSERT_TRUE(ai_IsAIMeister(head)) << "kind 5 is a computer master too, and still not of this role";
  struct Case {
    uint32_t roles;
    PlayerRecord* who;
    int expect;
  } cases[] = {
      {OB_F_ROLE_HUMAN, remote, 1},     {OB_F_ROLE_HUMAN, head, 0},          {OB_F_ROLE_FAMILY_HEAD, head, 1},
      {OB_F_ROLE_FAMILY_HEAD, ai, 0},   {OB_F_ROLE_AI_MASTER, ai, 1},        {OB_F_ROLE_AI_MASTER, head, 0},
      {OB_F_ROLE_TOWNSFOLK, folk, 1},   {OB_F_ROLE_TOWNSFOLK, other, 0},
      {OB_F_ROLE_HUMAN | OB_F_ROLE_TOWNSFOLK, folk, 1}, {OB_F_ROLE_HUMAN | OB_F_ROLE_TOWNSFOLK, other, 0},
  };
  for (const Case& c : cases) {
    const PersonFilter f = Filter(c.roles);
    EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, c.who->Slot, &f), c.expect) << std::hex << c.roles << " kind "
                                                                               << (int)c.who->Kind;
  }
}

// Checks that both ends of the sympathy range are inclusive and that the range counts only while
// it is switched on.
TEST_F(ChooserLogicTest, SympathyAtEitherEndOfTheRangePasses) {
  PlayerRecord* p = Make(4, 0);
  gm_Opinion[viewer->Slot][p->Slot] = 20;
  // The score is asked of gm_GetSympathy instead of being taken as the 20 just entered, so the
  // bounds below fit whatever else goes into the result.
  const float s = gm_GetSympathy(viewer->Slot, p->Slot, 1);
  PersonFilter f = Filter(OB_F_ADULT);
  f.SympathyOn = 1;
  struct Case {
    float lo, hi;
    int expect;
  } cases[] = {{s, 100.0f, 1}, {0.0f, s, 1}, {s, s, 1}, {s + 0.01f, 100.0f, 0}, {0.0f, s - 0.01f, 0}};
  // The five ranges have the score at the lower end, at the upper end, at both, and then a
  // hundredth outside either end. Widening the step would let an off-by-a-little comparison slip
  // through.
  for (const Case& c : cases) {
    f.SympathyMin = c.lo;
    f.SympathyMax = c.hi;
    EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, p->Slot, &f), c.expect) << c.lo << ".." << c.hi << " at " << s;
  }
  // The bounds are set to a single value far up the scale and left there, so a pass here comes
  // from the switch and not from the range.
  f.SympathyOn = 0;
  f.SympathyMin = f.SympathyMax = 200.0f;
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, p->Slot, &f), 1) << "a range switched off is not tested";
}

// The level condition limits how far apart two persons' office levels may be. Pairs made of kinds
// 5 to 7 are exempt: the viewer is kind 6, the others tried are 7 and 5. A kind 5 head facing a
// kind 3 master is not exempt.
TEST_F(ChooserLogicTest, TheLevelDistanceSparesOnlyPairsOfPlayers) {
  PlayerRecord* remote = Make(7, 0);
  PlayerRecord* head = Make(5, 0);
  PlayerRecord* ai = Make(3, 0);
  ai->Amt = 20;
  remote->Amt = 20;
  // Both distances must be above 0. With equal levels the pairs would pass a limit of 0 anyway,
  // and the exemption would go untested.
  ASSERT_GT(gm_GetAmtLevel(ai->Slot, false) - gm_GetAmtLevel(head->Slot, false), 0);
  ASSERT_GT(gm_GetAmtLevel(remote->Slot, false) - gm_GetAmtLevel(viewer->Slot, false), 0);
  PersonFilter f = Filter(OB_F_ADULT | ob_GetPersonFilterMask(nullptr, 0, 0));
  EXPECT_EQ(f.Conditions & OB_F_LEVEL, OB_F_LEVEL);
  // A nonzero second argument drops the level condition altogether, whatever distance is given.
  // With 0 the distance is packed from bit 22 upwards next to a marker bit: distance 3 gives (3 |
  // 32) << 22, or 0x08C00000.
  EXPECT_EQ(ob_GetPersonFilterMask(nullptr, 1, 3), 0u);
  EXPECT_EQ(ob_GetPersonFilterMask(nullptr, 0, 3), (3u | 0x20u) << 22);
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, remote->Slot, &f), 1) << "two players, any distance";
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, head->Slot, &f), 1) << "a player and a family head";
  EXPECT_EQ(ob_IsPersonSelectable(head->Slot, ai->Slot, &f), 0) << "a family head and a computer master";
  // The limit is set to the exact distance of the pair refused just above, so this also shows that
  // the limit itself is still allowed.
  const int d = gm_GetAmtLevel(ai->Slot, false) - gm_GetAmtLevel(head->Slot, false);
  PersonFilter wide = Filter(OB_F_ADULT | ob_GetPersonFilterMask(nullptr, 0, d));
  EXPECT_EQ(ob_IsPersonSelectable(head->Slot, ai->Slot, &wide), 1) << "within the distance";
}

// Some slots are refused even without any filter, and a null filter must behave like one whose
// condition word is 0. The same table is therefore run through both.
TEST_F(ChooserLogicTest, WhoIsNeverChosenAndWhatAZeroConditionWordLetsThrough) {
  PlayerRecord* p = Make(4, 0);
  PlayerRecord* townsman = Make(12, 0);
  PlayerRecord* prisoner = Make(4, 0);
  prisoner->Kerker = 3;
  PlayerRecord* lord = Make(4, 0);
  gm_StadtHerr = lord->PlayerID;
  // The test creates only a handful of players, so the last slot should be unused; the assertion
  // guards that assumption.
  const int free_slot = GM_PLAYERS - 1;
  ASSERT_EQ(gm_Players[free_slot].Slot, GM_NO_SLOT);
  const PersonFilter zero = Filter(0);
  const PersonFilter adult = Filter(OB_F_ADULT);
  const struct {
    int slot, expect;
    const char* what;
  } cases[] = {{p->Slot, 1, "a grown person"},    {townsman->Slot, 1, "kind 10 and above pass too"},
               {viewer->Slot, 0, "the viewer"},   {free_slot, 0, "a free slot"},
               {prisoner->Slot, 0, "a prisoner"}, {lord->Slot, 0, "the town's owner"},
               {-1, 0, "slot -1"},                {GM_PLAYERS, 0, "a slot past the table"}};
  // The rows for slot -1 and for GM_PLAYERS lie just outside the table at either end, so the range
  // check has to come before any look at a record.
  for (const PersonFilter* f : {(const PersonFilter*)nullptr, &zero})
    for (const auto& c : cases)
      EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, c.slot, f), c.expect) << c.what << (f ? ", zero word" : ", no filter");
  // The kind 12 townsman passed with a zero word, yet one condition bit is enough to shut him out,
  // although he is an adult.
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, townsman->Slot, &adult), 0) << "with conditions: below kind 10 only";
  PersonFilter ex = Filter(OB_F_ADULT);
  // The slot goes into the third entry, with 0xFFFF before it, so a search that looked at the
  // first entry only, or stopped at an empty one, would miss it.
  ex.Excluded[2] = p->Slot;
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, p->Slot, &ex), 1) << "excluded slots count only with option 2";
  ex.Options = OB_FO_EXCLUDED_PERSONS;
  EXPECT_EQ(ob_IsPersonSelectable(viewer->Slot, p->Slot, &ex), 0);
}

// Two filters answer the same occupant question, one for the map and one for 3D objects. They must
// agree in all eight modes and differ only where the object filter asks for a scene object.
TEST_F(ChooserLogicTest, OccupantModesOfTheBuildingFilters) {
  PlayerRecord* other = Make(4, 0);
  PlayerRecord* lord = Make(4, 0);
  gm_StadtHerr = lord->PlayerID;
  GebaeudeInst* none = gm_CreateGebaeude(23, GM_NO_SLOT);
  GebaeudeInst* mine = gm_CreateGebaeude(23, viewer->Slot);
  GebaeudeInst* theirs = gm_CreateGebaeude(23, other->Slot);
  GebaeudeInst* lords = gm_CreateGebaeude(23, lord->Slot);
  ASSERT_TRUE(none && mine && theirs && lords);
  // Set by hand so that the first column is unoccupied whatever the creation left there. The scene
  // object given to all four next keeps a missing one from being the reason for a refusal.
  none->Occupant = GM_NO_SLOT;
  for (GebaeudeInst* g : {none, mine, theirs, lords}) g->SceneObj = 1;
  // Columns: no occupant, the viewer, someone else, the town's owner.
  const int expect[8][4] = {{1, 1, 1, 1}, {1, 0, 0, 0}, {0, 1, 1, 1}, {1, 1, 0, 0},
                            {0, 1, 0, 0}, {1, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 0}};
  GebaeudeInst* const col[4] = {none, mine, theirs, lords};
  // Each mode is one row of the table. Mode 3, for instance, takes empty buildings and the
  // viewer's own, mode 5 takes everything but the viewer's, and mode 7 takes someone else's unless
  // that is the town's owner.
  for (int mode = 0; mode < 8; mode++) {
    PersonFilter f = Filter(0);
    f.OccupantMode = (uint8_t)mode;
    // Mode 0 is run with a type mask and the other modes without one. The four buildings come from
    // the same prototype, so the bit of one building's type covers them all.
    f.TypeMask = mode == 0 ? (1u << gm_GebTyp(mine)) : 0;
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(ob_FilterMapBuilding(viewer->Slot, &f, col[c]), expect[mode][c]) << "mode " << mode << " col " << c;
      EXPECT_EQ(ob_FilterObject(viewer, &f, col[c]), expect[mode][c]) << "mode " << mode << " col " << c;
    }
  }
  PersonFilter f = Filter(0);
  // Mode 2 by itself admits both the viewer's building and the other person's, as the table shows,
  // so the refusal below can only come from the excluded slot.
  f.OccupantMode = 2;
  f.Options = OB_FO_EXCLUDED_OCCUPANTS;
  f.Excluded[0] = other->Slot;
  EXPECT_EQ(ob_FilterObject(viewer, &f, theirs), 0) << "an excluded occupant";
  EXPECT_EQ(ob_FilterObject(viewer, &f, mine), 1);
  f = Filter(0);
  f.TypeMask = OB_MASK_NOT_HIDDEN;
  mine->SceneObj = 0;
  EXPECT_EQ(ob_FilterObject(viewer, &f, mine), 0) << "bit 31: a building without a 3D object";
  EXPECT_EQ(ob_FilterMapBuilding(viewer->Slot, &f, mine), 1) << "the map test does not ask for one";
  // The two null cases differ: a missing filter lets the building through, a missing player
  // refuses it.
  EXPECT_EQ(ob_FilterObject(viewer, nullptr, mine), 1);
  EXPECT_EQ(ob_FilterObject(nullptr, &f, mine), 0);
}

// The amount is held between the first argument and that argument plus 10000 times the third. With
// 100 and 2 the ceiling is 100 + 20000 = 20100: 500000 is cut to it, 15000 stays, and an amount of
// 50 is raised to 100.
TEST_F(ChooserLogicTest, ClampAmountAndTheCardLayouts) {
  int32_t out = -7;
  EXPECT_EQ(ob_ClampAmount(100, 50, 1, &out), 1);
  EXPECT_EQ(out, 100);
  EXPECT_EQ(ob_ClampAmount(100, 500000, 2, &out), 1);
  EXPECT_EQ(out, 20100);
  EXPECT_EQ(ob_ClampAmount(100, 15000, 2, &out), 1);
  EXPECT_EQ(out, 15000);
  // The marker value returns here so that a refused call, with a zero base or a zero factor, can
  // be seen to leave the output alone.
  out = -7;
  EXPECT_EQ(ob_ClampAmount(0, 50, 1, &out), 0);
  EXPECT_EQ(ob_ClampAmount(100, 50, 0, &out), 0);
  EXPECT_EQ(out, -7) << "the output stays as it was";
  // The ceiling here would be 2000000000 + 900000 * 10000, about 11 thousand million, so the sum
  // has to be formed in more than 32 bits and then cut.
  EXPECT_EQ(ob_ClampAmount(2000000000, INT32_MAX, 900000, &out), 1);
  EXPECT_EQ(out, INT32_MAX) << "no overflow past the int32 range";
  // Grid rows by count: (x, y) of each card.
  struct Row {
    int count;
    int xy[8][2];
  } rows[] = {
      {1, {{202, 128}}},
      {2, {{101, 128}, {303, 128}}},
      {3, {{0, 128}, {202, 128}, {404, 128}}},
      {4, {{101, 64}, {303, 64}, {101, 192}, {303, 192}}},
      {5, {{0, 64}, {202, 64}, {404, 64}, {101, 192}, {303, 192}}},
      {6, {{0, 64}, {202, 64}, {404, 64}, {0, 192}, {202, 192}, {404, 192}}},
      {7, {{0, 0}, {202, 0}, {404, 0}, {101, 128}, {303, 128}, {101, 256}, {303, 256}}},
      {8, {{0, 0}, {202, 0}, {404, 0}, {0, 128}, {202, 128}, {404, 128}, {101, 256}, {303, 256}}},
  };
  // Cards sit 202 apart across and 128 down. A row of two starts half a step in, at 101, and the
  // rows are centred as a block: one row at y 128, two from 64, three from 0. Four cards make two
  // rows of two, not three and one.
  for (const Row& r : rows)
    for (int i = 0; i < r.count; i++) {
      // Starting at -1, a value no card has, exposes a call that reports success without writing
      // both coordinates.
      int x = -1, y = -1;
      ASSERT_EQ(ob_GridPosition(r.count, i, &x, &y), 1);
      EXPECT_EQ(x, r.xy[i][0]) << r.count << " cards, card " << i;
      EXPECT_EQ(y, r.xy[i][1]) << r.count << " cards, card " << i;
    }
  int x, y;
  // Valid counts run from 1 to 8 and the index must lie below the count; anything else returns 0.
  EXPECT_EQ(ob_GridPosition(0, 0, &x, &y), 0);
  EXPECT_EQ(ob_GridPosition(9, 0, &x, &y), 0);
  EXPECT_EQ(ob_GridPosition(3, 3, &x, &y), 0);
  // Seats use the same grid steps: 303 is the second place of a centred pair and 256 the third
  // row. Group 5 is shown to have a sixth seat, and in group 6 index 6 is already out of range.
  ASSERT_EQ(ob_SeatPosition(2, 3, &x, &y), 1);
  EXPECT_EQ(x, 303);
  EXPECT_EQ(y, 256);
  EXPECT_EQ(ob_SeatPosition(2, 4, &x, &y), 0) << "groups 1 to 3 have four seats";
  ASSERT_EQ(ob_SeatPosition(5, 5, &x, &y), 1);
  EXPECT_EQ(x, 404);
  EXPECT_EQ(ob_SeatPosition(6, 6, &x, &y), 0);
}

// Four buildings are made but only prototypes 23 and 41 count. Number 26 is hidden by its flag
// below and 69 falls out by its prototype number.
TEST_F(ChooserLogicTest, ABuildingListOfNoCapacityStillCountsAndSkipsSites) {
  gm_CreateGebaeude(23, viewer->Slot);
  gm_CreateGebaeude(41, viewer->Slot);
  GebaeudeInst* building = gm_CreateGebaeude(26, viewer->Slot);
  GebaeudeInst* big = gm_CreateGebaeude(69, viewer->Slot);
  ASSERT_TRUE(building && big);
  building->Flags |= 1;
  // Makes the viewer owner of every building the search yields, so ownership can't be what keeps
  // one out of the count.
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g; g = gm_FindNextGebaeude()) g->Owner = viewer->Slot;
  EXPECT_EQ(ob_DrawBuildingList(viewer, 0, nullptr), 2) << "prototype 68 and above and hidden ones are skipped";
  // Seeded with a value that is neither -1 nor cleared, so the clearing shows. A caller must not
  // use the returned count as the number of filled entries: here it is 2 for a list of one.
  int list[1] = {5};
  EXPECT_EQ(ob_DrawBuildingList(viewer, 1, list), 2) << "the count goes past the capacity";
  EXPECT_EQ(list[0], -1) << "no window: nothing drawn, the list cleared";
}

// Sixteen rounds of history: population 100 per round and fractions that
// grow, one negative.
void FillHistory(int rounds) {
  memset(sim_History, 0, sizeof sim_History);
  // Rounds are filled from the back, because the newest sits in the last entry. A town of three
  // rounds uses entries 13 to 15 and leaves the earlier ones at population 0.
  for (int k = SIM_HISTORY - rounds; k < SIM_HISTORY; k++) {
    SimHistoryEntry& e = sim_History[k];
    e.population = 100 * (k + 1);
    // The mood alternates in sign and crime stays negative on purpose: the chart treats the two
    // differently below zero.
    e.satisfaction = k % 2 ? -0.5f : 0.5f;
    e.unemployment = 0.05f * (float)k;
    e.crime = -0.25f;
    e.homelessness = 0.5f;
  }
}

TEST_F(ChooserLogicTest, TheChartScaleAndItsPointsComeFromTheHistory) {
  struct {
    int largest, scale;
  } scales[] = {{0, 500}, {499, 500}, {500, 1000}, {1999, 2000}, {9999, 10000}, {49999, 50000}, {50000, 50000},
                {73210, 73210}};
  // The scale is the first step strictly above the largest value, so 499 gives 500 but 500 gives
  // 1000. From 50000 on there are no more steps and the value itself becomes the scale.
  for (const auto& s : scales) EXPECT_EQ(ob_ChartScale(s.largest), s.scale) << s.largest;
  FillHistory(16);
  TownStats st{};
  st.actual = 1900.0f;
  st.satisfaction = 1.0f;
  st.crime = 0.4f;
  st.unemployment = -0.2f;
  st.homelessness = 0.1f;
  const int w = 461, h = 330;  // a = (461 - 1 - 105) / 16 = 22
  int xs[OB_CHART_POINTS], ys[OB_CHART_POINTS];
  // Sixteen rounds and the current value make 17 points. They start at x 45, 22 apart, and y
  // counts up from a zero line at 308 over a height of 300: population 100 on a scale of 2000 lies
  // 15 above it, at 293.
  ASSERT_EQ(ob_ChartLine(1, &st, w, h, xs, ys), 17);
  EXPECT_EQ(xs[0], 45);
  EXPECT_EQ(xs[15], 45 + 15 * 22);
  EXPECT_EQ(xs[16], 45 + 16 * 22);
  // The largest is the history's 1600 and the current 1900: scale 2000.
  EXPECT_EQ(ys[0], (int)(308 - 100.0f * 300 / 2000));
  EXPECT_EQ(ys[15], (int)(308 - 1600.0f * 300 / 2000));
  EXPECT_EQ(ys[16], (int)(308 - 1900.0f * 300 / 2000));
  ASSERT_EQ(ob_ChartLine(2, &st, w, h, xs, ys), 17);
  EXPECT_EQ(ys[1], (int)(308 + 0.5f * 300)) << "the mood may fall below the zero line";
  EXPECT_EQ(ys[16], 8) << "the current mood, 1, at the top";
  ASSERT_EQ(ob_ChartLine(3, &st, w, h, xs, ys), 17);
  EXPECT_EQ(ys[0], 308) << "a negative fraction lies on the zero line";
  EXPECT_EQ(ys[16], (int)(308 - 0.4f * 300));
  ASSERT_EQ(ob_ChartLine(4, &st, w, h, xs, ys), 17);
  EXPECT_EQ(ys[10], (int)(308 - 0.5f * 300)) << "round 10's jobless fraction";
  EXPECT_EQ(ys[16], 308);
  ASSERT_EQ(ob_ChartLine(5, &st, w, h, xs, ys), 17);
  EXPECT_EQ(ys[16], (int)(308 - 0.1f * 300));
  // A young town: only its three rounds and the current value.
  FillHistory(3);
  // The rounds of a young town keep their places at the right end of the chart. The first one is
  // entry 13, at x 45 + 13 * 22 = 331, and the current value makes the fourth point.
  ASSERT_EQ(ob_ChartLine(1, &st, w, h, xs, ys), 4);
  EXPECT_EQ(xs[0], 45 + 13 * 22);
  // Lines are numbered from 1 to 5; a number outside that range gives no points.
  EXPECT_EQ(ob_ChartLine(0, &st, w, h, xs, ys), 0);
  EXPECT_EQ(ob_ChartLine(6, &st, w, h, xs, ys), 0);
}

// Relatives come from the viewer's own links or from a shared family and generation, and each
// card's sort code tells the relation.
TEST_F(ChooserLogicTest, TheFamilyTabListsRelativesAndTheCourtedPartnerWhenThereIsRoom) {
  PlayerRecord* father = Make(4, 0);
  PlayerRecord* mother = Make(4, 1);
  PlayerRecord* spouse = Make(4, 1);
  PlayerRecord* son = Make(8, 0, 4);
  PlayerRecord* cousin = Make(8, 1);
  PlayerRecord* stranger = Make(4, 1);
  viewer->Father = father->PlayerID;
  viewer->Mother = mother->PlayerID;
  viewer->Spouse = spouse->PlayerID;
  viewer->Children[0] = son->PlayerID;
  cousin->Family = viewer->Family;
  cousin->Generation = viewer->Generation;
  // A foreign family number makes sure that the son is found through the viewer's list of children
  // and not through the family.
  son->Family = 0x7000;
  PortraitCard cards[OB_TAB_CARDS];
  int n = ob_ChooserTabs[0].collect(viewer, OB_TAB_CARDS, cards, nullptr);
  ASSERT_EQ(n, 5);
  struct {
    const PlayerRecord* who;
    int code;
  } expect[] = {{father, 0}, {mother, 1}, {spouse, 5}, {son, 6}, {cousin, 3}};
  // The cards are searched by person, so the test doesn't depend on the order of the relatives,
  // only on their codes.
  for (const auto& e : expect) {
    bool found = false;
    for (int i = 0; i < n; i++)
      if (cards[i].person == e.who) {
        found = true;
        EXPECT_EQ(cards[i].sort, e.code);
      }
    EXPECT_TRUE(found) << e.code;
  }
  // Courting the spouse adds to the count, not to the list.
  Action(HE_WERBUNG, viewer, spouse);
  // The count and the list are made differently. The courtship adds one to the count even though
  // the spouse already has a card, so the count can be one more than the cards collected.
  EXPECT_EQ(ob_CountTab(0, viewer), 6);
  EXPECT_EQ(ob_ChooserTabs[0].collect(viewer, OB_TAB_CARDS, cards, nullptr), 5);
  // Ends the courtship of the spouse first, so that the stranger is the only one courted.
  he_FreeAll();
  Action(HE_WERBUNG, viewer, stranger);
  ASSERT_EQ(ob_ChooserTabs[0].collect(viewer, OB_TAB_CARDS, cards, nullptr), 6);
  EXPECT_EQ(cards[5].person, stranger);
  EXPECT_EQ(cards[5].sort, 9);
  // The capacity of 5 is used up by the relatives, who come before the courted partner.
  EXPECT_EQ(ob_ChooserTabs[0].collect(viewer, 5, cards, nullptr), 5) << "no room left for the courted partner";
}

TEST_F(ChooserLogicTest, FriendsAreTheSixteenBestAndTheEnemyLinkMakesAnEnemy) {
  PlayerRecord* people[20];
  for (int i = 0; i < 20; i++) {
    people[i] = Make(4, i % 2);
    // Opinions rise with the index from 80 to 118, which still fits an int8_t, so the expected
    // ranking is known in advance.
    gm_Opinion[viewer->Slot][people[i]->Slot] = (int8_t)(80 + 2 * i);  // all friendly
  }
  people[19]->Target = viewer->PlayerID;  // the warmest, yet an enemy
  PortraitCard cards[OB_TAB_CARDS];
  // The count is not cut at sixteen: of 20 friendly people one is an enemy by his link, which
  // leaves 19. The cards then run from number 18 down to number 3.
  EXPECT_EQ(ob_CountTab(1, viewer), 19);
  ASSERT_EQ(ob_ChooserTabs[1].collect(viewer, OB_TAB_CARDS, cards, nullptr), 16);
  EXPECT_EQ(cards[0].person, people[18]) << "highest sympathy first";
  EXPECT_EQ(cards[15].person, people[3]);
  for (const PortraitCard& c : cards) EXPECT_NE(c.person, people[19]);
  ASSERT_EQ(ob_ChooserTabs[2].collect(viewer, OB_TAB_CARDS, cards, nullptr), 1);
  EXPECT_EQ(cards[0].person, people[19]);
  EXPECT_EQ(cards[0].sort, 0);
  // A filter doesn't shorten the tab. Men keep their cards and merely lose the clickable mark.
  const PersonFilter women = Filter(OB_F_NOT_SEX0);
  ob_ChooserTabs[1].collect(viewer, OB_TAB_CARDS, cards, &women);
  for (const PortraitCard& c : cards) EXPECT_EQ(c.clickable, c.person->Sex == 1 ? 1 : 0);
}

TEST_F(ChooserLogicTest, TheAgendaListsAtMostFourCandidatesPerOpenOffice) {
  OfficeSlot seats[6];
  // The test needs two seats of the group, one open for candidates and one whose holder is
  // challenged.
  ASSERT_GE(amt_ListSlotsByGroup(1, 6, seats), 2);
  const int open = seats[0].index, challenged = seats[1].index;
  amt_Slots[open].state = AMT_OPEN;
  amt_Slots[open].holder = -1;
  for (int i = 0; i < 6; i++) {
    // Six persons stand for the open seat's office type, more than the agenda lists.
    PlayerRecord* c = Make(4, 0);
    c->Amt3 = amt_Slots[open].type;
  }
  PlayerRecord* holder = Make(4, 1);
  PlayerRecord* rival = Make(4, 0);
  amt_Slots[challenged].state = AMT_MOVED;
  amt_Slots[challenged].holder = holder->PlayerID;
  amt_Slots[challenged].accuser = rival->PlayerID;
  static char ch[4096], el[4096];
  ob_TagesordnungText(1, ch, sizeof ch, el, sizeof el);
  int lines = 0;
  // Each candidate's line is counted by its "$A$Z" marker. Stepping on by the marker's four
  // characters keeps strstr from finding the same one again.
  for (const char* p = el; (p = strstr(p, "$A$Z")); p += 4) lines++;
  EXPECT_EQ(lines, OB_AGENDA_CANDIDATES) << el;
  EXPECT_NE(std::string(ch).find(rival->FirstName), std::string::npos) << ch;
}

TEST_F(ChooserLogicTest, AMastersPayChangedTwiceEndsAtTheLastPay) {
  GebaeudeInst* g = gm_CreateGebaeude(41, viewer->Slot);
  ASSERT_NE(g, nullptr);
  g->Owner = viewer->Slot;
  // The building's budget is in town currency, as is the posted value in the row, while the row's
  // last pay and the amounts handed to ob_PostMasterPay are unconverted.
  g->Budget = gm_ToTownCurrency(2000, gm_CurrentTown);
  PlayerRecord* master = Make(1, 0);
  master->Beruf = 1;
  master->Arbeitsplatz = gm_GebHandle(g);
  // A balance of 500 that is not the pay itself, so the test can tell an adjustment by the
  // difference from an overwriting.
  master->MeisterState[1] = 500;
  ASSERT_EQ(gm_FindPlayerByGebaeude(g), master);
  ob_MasterRow r{};
  r.building = g;
  r.field = -1;
  r.last = 2000;
  r.posted = g->Budget;
  // Two changes before either is executed.
  EXPECT_EQ(ob_PostMasterPay(&r, 3000), 1);
  EXPECT_EQ(ob_PostMasterPay(&r, 5000), 1);
  // Both values are read anew at each call, since the commands change them behind the test's back.
  auto budget = [g] { return (int32_t)g->Budget; };
  auto pay = [master] { return (int32_t)master->MeisterState[1]; };
  EXPECT_EQ(budget(), gm_ToTownCurrency(2000, gm_CurrentTown)) << "nothing changes before the commands run";
  for (int i = 0; i < 8; i++) Step();
  EXPECT_EQ(budget(), gm_ToTownCurrency(5000, gm_CurrentTown));
  EXPECT_EQ(pay(), 500 + gm_ToTownCurrency(5000, gm_CurrentTown) - gm_ToTownCurrency(2000, gm_CurrentTown));
  // The field's range holds; the same pay posts nothing.
  EXPECT_EQ(ob_PostMasterPay(&r, 20000), 1);
  for (int i = 0; i < 8; i++) Step();
  EXPECT_EQ(budget(), gm_ToTownCurrency(OB_PAY_MAX, gm_CurrentTown));
  EXPECT_EQ(ob_PostMasterPay(&r, 9000), 0);
}

}  // namespace
