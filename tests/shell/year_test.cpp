// A person's year in the round transition, on the demo tables with every
// posted command executed: the wages and what they do to the workers'
// income and their owner's opinion, the income counters and flag 0x800,
// the spy reports, the bank's amounts and grant, the buildings that fall
// back to the town, the takings of a church's boxes, and the service year
// of the person upkeep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cm.h"
#include "gm.h"
#include "gm_relations.h"
#include "cm_queue.h"
#include "main.h"
#include "main_session.h"
#include "model_fixture.h"
#include "nt.h"
#include "sv_master.h"

namespace {

// The action requests that reached the executor of command 28; the actions
// module decides later what becomes of them.
std::vector<HandlungRequest> g_actions;
// Stands in for the executor of command 28 while a test runs. A message shorter than the request
// is still recorded, but as all zeros, so it counts as an action without matching any type the
// tests look for. The request is then finished through cm_Done without doing anything, so
// buildings and people stay as the round transition left them.
int RecordAction(cm_Command*, cm_RequestState* st) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  if (cm_RecvLength >= (int)sizeof r) memcpy(&r, cm_RecvBuffer, sizeof r);
  g_actions.push_back(r);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Each test builds its own people and buildings, runs one step of the year for one person, calls
// Drain and only then checks. Before Drain the posted commands have not been carried out, so a
// check placed earlier would see the old state.
class PersonYearTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    LoadDemo();
    // The demo's own buildings, objects and players are cleared, so sums and counts come only from
    // what a test creates.
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ResetPlayers();
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    // The table is copied after cm_Init and before entry 28 is replaced; TearDown writes this copy
    // back, so the recorder does not leak into other tests.
    memcpy(saved_, cm_ExecTable, sizeof saved_);
    cm_ExecTable[28] = RecordAction;
    g_actions.clear();
    main_Steps = main_DefaultSteps;
    main_Steps.sleep_ms = [](uint32_t) {};
    // The town is a person too. Its slot is kept in town, while gm_StadtHerr takes its PlayerID;
    // the two are different numbers and the checks use both.
    town = gm_CreatePlayer(10, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(town, GM_NO_SLOT);
    gm_StadtHerr = gm_Players[town].PlayerID;
    coin = gm_GetTownCoin(0);
  }
  void TearDown() override {
    memcpy(cm_ExecTable, saved_, sizeof saved_);
    cm_Reset();
    main_Steps = main_DefaultSteps;
    gm_StadtHerr = -1;
    ModelTest::TearDown();
  }
  // Executing one command can post another, so both queues are looked at again after each step. A
  // negative result ends the loop early, which keeps a failed step from hanging the test.
  static void Drain() {
    while (cm_OutgoingCount() || cm_IncomingCount())
      if (sv_NetworkStep() < 0) break;
  }
  // The first building prototype of a building type.
  static int ProtOfType(int type) {
    // The list has room for every prototype there is. A type without any gives -1, which the tests
    // catch with their check for a value above 0.
    int list[GM_GEB_PROTS];
    int n = gm_GetGebaeudeProtsOfType(type, list);
    return n > 0 ? list[0] : -1;
  }
  // Returns a slot for indexing gm_Players, not a PlayerID. Without a workplace the person is
  // unemployed, which matters for kind 3.
  uint16_t Person(int kind, GebaeudeInst* work = nullptr, int klasse = 0) {
    return gm_CreatePlayer(kind, -1, -1, 30, work, 0, klasse, 0);
  }
  void Give(uint16_t slot, int32_t amount) { gm_CreateObjekt(gm_Players[slot].PlayerID, coin, amount); }
  // The requested actions of a type with a target; the sales also carry
  // the building and its price in their data.
  static int CountActions(int type, int32_t target) {
    int n = 0;
    for (const HandlungRequest& r : g_actions)
      if (r.Typ == type && r.Target == target) n++;
    return n;
  }
  // The pointer leads into g_actions and is good only until another request is recorded, so use it
  // after Drain. The first match is returned, or null.
  static const HandlungRequest* FindAction(int type, int32_t target) {
    for (const HandlungRequest& r : g_actions)
      if (r.Typ == type && r.Target == target) return &r;
    return nullptr;
  }
  cm_ExecFn saved_[CM_EXEC_TABLE];
  uint16_t town = GM_NO_SLOT;
  int coin = 0;
};

TEST_F(PersonYearTest, WagesPayTheWorkersAndMoveTheOwnersOpinionByTheWageLevel) {
  int prot = ProtOfType(8);
  ASSERT_GT(prot, 0);
  const GebaeudeProt* gp = gm_GebProt(prot);
  ASSERT_GT(gp->ArbeiterLohn[0], 0);
  struct Case {
    int level, pace, opinion_change;
  } cases[] = {
      {70, 2, -9},    // -(30 / 3), and +1 for a pace below 100
      {130, 2, 11},   // 30 / 3 + 1
      {100, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    uint16_t owner = Person(1);
    GebaeudeInst* g = gm_CreateGebaeude(prot, owner);
    ASSERT_NE(g, nullptr);
    g->Lohnniveau = c.level;
    g->Arbeitstempo = c.pace;
    // The class is that of the first worker kind, because the expected wage is worked out from
    // ArbeiterLohn[0].
    uint16_t w = Person(3, g, gp->ArbeiterKlasse[0]);
    ASSERT_NE(w, GM_NO_SLOT);
    Give(owner, 500000);
    // Read after hiring and after the gift of money, so the difference holds only what the year
    // itself does.
    int before = gm_GetRelation(owner, w);
    main_AiRunde(owner);
    Drain();
    // The wage of the first worker kind at the building's wage level.
    int32_t wage = (int32_t)(gp->ArbeiterLohn[0] * 896.0 * c.level * 0.01);
    EXPECT_EQ(gm_GetPlayerCash(&gm_Players[w]), wage);
    EXPECT_EQ(gm_GetPlayerCash(&gm_Players[owner]), 500000 - wage);
    // The unary plus hands the macro a plain value instead of a reference to the record's field.
    EXPECT_EQ(+gm_Players[w].Stats[1], wage) << "the year's income";
    EXPECT_EQ(gm_GetRelation(owner, w), before + c.opinion_change);
  }
}

TEST_F(PersonYearTest, TheIncomeCountersStartAgainAndFlag800IsClearedEverywhere) {
  int prot = ProtOfType(8);
  ASSERT_GT(prot, 0);
  uint16_t owner = Person(1);
  GebaeudeInst* g = gm_CreateGebaeude(prot, owner);
  ASSERT_NE(g, nullptr);
  g->Einnahmen = 500;
  // Filled with nonzero bytes so that the zero read at byte 81 afterwards must have been written
  // by the year.
  memset(g->v81, 7, sizeof g->v81);
  g->Einnahmen2 = 900;
  // 0x10 is a neighbour that has to survive. The mask 0x810 below catches both mistakes: 0x810 if
  // the flag stayed, 0 if the whole field was wiped.
  g->Flags |= 0x800 | 0x10;
  main_AiRunde(owner);
  Drain();
  EXPECT_EQ(+g->Einnahmen, 0);
  EXPECT_EQ(gm_GetI32(g, 81), 0);
  EXPECT_EQ(+g->Einnahmen2, 0);
  EXPECT_EQ(+g->Flags & 0x810, 0x10) << "only the bit 0x800 goes";
}

TEST_F(PersonYearTest, SpyReportsFadeByTheWatchedBuildingsClassAndGoWhenUseless) {
  int hideout = ProtOfType(4), shop = ProtOfType(8);
  ASSERT_GT(hideout, 0);
  ASSERT_GT(shop, 0);
  uint16_t thief = Person(1), other = Person(1);
  GebaeudeInst* base = gm_CreateGebaeude(hideout, thief);
  GebaeudeInst* watched = gm_CreateGebaeude(shop, other);
  GebaeudeInst* gone = gm_CreateGebaeude(shop, other);
  ASSERT_TRUE(base && watched && gone);
  int32_t gone_id = gone->GebID;
  int cls = gm_GetGebaeudeClass(watched);
  ASSERT_GT(cls, 0);
  // Puts a report into the hideout, with the watched building's id at byte 42 and the knowledge at
  // byte 55. It returns the id, not the pointer, since the year may delete the object. EXPECT is
  // used because an ASSERT cannot return from a function that yields a value.
  auto report = [&](int32_t spied, uint8_t knows) {
    ObjektInst* o = gm_CreateObjekt(base->GebID, 202, 1);
    EXPECT_NE(o, nullptr);
    gm_SetI32(o, 42, spied);
    reinterpret_cast<uint8_t*>(o)[55] = knows;
    return o->ObjID;
  };
  int32_t fading = report(watched->GebID, 40);
  int32_t low = report(watched->GebID, 6);  // just above the limit: lowered, not below 0
  int32_t useless = report(watched->GebID, 5);
  int32_t orphan = report(gone_id, 60);
  // Removed only after its report exists, leaving that report with an id that leads nowhere. Its
  // knowledge of 60 is far above the limit, so it can only go because the building is missing.
  ASSERT_EQ(gm_RemoveGebaeude(gone), 0);
  main_AiRunde(thief);
  Drain();
  ObjektInst* f = gm_GetObjektById(fading);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(f)[55], 40 - 2 * cls);
  EXPECT_EQ(gm_GetObjektById(useless), nullptr);
  EXPECT_EQ(gm_GetObjektById(orphan), nullptr);
  ObjektInst* l = gm_GetObjektById(low);
  ASSERT_NE(l, nullptr);
  // With class 2 the loss is 4 and 6 becomes 2; with class 4 the loss is 8 and the result stops at
  // 0 instead of wrapping round in the unsigned byte.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(l)[55], 6 > 2 * cls ? 6 - 2 * cls : 0);
}

TEST_F(PersonYearTest, ABankClearsItsAmountsAndAPoorComputerBankerIsHelped) {
  int bank = ProtOfType(5);
  ASSERT_GT(bank, 0);
  int level = gm_GebProt(bank)->Level;
  struct Case {
    int kind;
    int32_t cash, grant;
  } cases[] = {
      {1, 100000, 16000 * level},
      {1, 160000, 0},  // at the limit: nothing
      {6, 0, 0},       // never a human player
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.cash);
    uint16_t banker = Person(c.kind);
    ASSERT_NE(banker, GM_NO_SLOT);
    GebaeudeInst* g = gm_CreateGebaeude(bank, banker);
    ASSERT_NE(g, nullptr);
    g->Einnahmen2 = 1234;
    // The human case gets no coins at all, so the missing grant is due to the kind of player and
    // not to wealth.
    if (c.cash) Give(banker, c.cash);
    main_AiRunde(banker);
    Drain();
    EXPECT_EQ(+g->Einnahmen2, 0);
    EXPECT_EQ(gm_GetPlayerCash(&gm_Players[banker]), c.cash + c.grant);
    gm_KillPlayer(banker, 1);
  }
}

TEST_F(PersonYearTest, ABuildingOfATownPersonFallsBackToTheTownWhichSellsIt) {
  int prot = ProtOfType(8);
  ASSERT_GT(prot, 0);
  const GebaeudeProt* gp = gm_GebProt(prot);
  uint16_t plain = Person(0);
  GebaeudeInst* g = gm_CreateGebaeude(prot, plain);
  ASSERT_NE(g, nullptr);
  uint16_t w = Person(3, g, gp->ArbeiterKlasse[0]);
  ASSERT_NE(w, GM_NO_SLOT);
  int32_t price = gm_GetGebaeudeValue(g, g->Zustand);  // before the year's wear
  main_AiRunde(plain);
  Drain();
  // Owner and Occupant hold slots, whereas the Owner of the sale request below is a PlayerID.
  EXPECT_EQ(+g->Owner, town);
  EXPECT_EQ(+g->Occupant, town);
  EXPECT_EQ(CountActions(27, g->GebID), 1) << "offered for sale once";
  // An if instead of an assertion, so that a missing sale, already reported by the count, does not
  // skip the worker's check.
  if (const HandlungRequest* sale = FindAction(27, g->GebID)) {
    EXPECT_EQ(+sale->Owner, gm_StadtHerr);
    EXPECT_EQ(+sale->Flags, 2);
    EXPECT_EQ(gm_GetI32(sale->Daten, 0), +g->GebID);
    EXPECT_EQ(gm_GetI32(sale->Daten, 4), price) << "its value at its condition";
  }
  EXPECT_EQ(CountActions(49, gm_Players[w].PlayerID), 1) << "its worker is let go";
}

TEST_F(PersonYearTest, TheTownSellsWhatItOwnsButItsOwnBuildingsAndBuildingSites) {
  int hall = ProtOfType(15), shop = ProtOfType(8);
  ASSERT_GT(hall, 0);
  GebaeudeInst* h = gm_CreateGebaeude(hall, town);
  GebaeudeInst* building_site = gm_CreateGebaeude(shop, town);
  GebaeudeInst* for_sale = gm_CreateGebaeude(shop, town);
  ASSERT_TRUE(h && building_site && for_sale);
  // Bit 1 marks a building site. Otherwise this building equals for_sale in type and owner, so the
  // bit alone explains the different result.
  building_site->Flags |= 1;
  main_AiRunde(town);
  Drain();
  EXPECT_EQ(CountActions(27, h->GebID), 0);
  EXPECT_EQ(CountActions(27, building_site->GebID), 0);
  EXPECT_EQ(CountActions(27, for_sale->GebID), 1);
}

TEST_F(PersonYearTest, TheChurchBoxesTakingsGoToWhoRunsIt) {
  int church = ProtOfType(7);
  ASSERT_GT(church, 0);
  uint16_t priest = Person(1);
  GebaeudeInst* g = gm_CreateGebaeude(church, priest);
  ASSERT_NE(g, nullptr);
  // A new church may already contain a box, at any depth; a second one is made only if the search
  // finds none.
  ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 232, GM_OK_DEEP);
  if (!box) box = gm_CreateObjekt(g->GebID, 232, 1);
  ASSERT_NE(box, nullptr);
  // The coins lie inside the box and the priest has none of his own, so his whole cash afterwards
  // is the takings. The empty box checked at the end shows they were moved, not copied.
  gm_CreateObjekt(box->ObjID, coin, 777);
  main_AiRunde(priest);
  Drain();
  EXPECT_EQ(gm_GetPlayerCash(&gm_Players[priest]), 777);
  EXPECT_EQ(gm_GetListMoney(gm_ListOf(box)), 0);
}

TEST_F(PersonYearTest, EveryoneWhoServesCountsTheYearHumansToo) {
  int prot = ProtOfType(8);
  ASSERT_GT(prot, 0);
  GebaeudeInst* g = gm_CreateGebaeude(prot, Person(1));
  ASSERT_NE(g, nullptr);
  struct Case {
    int kind;
    bool work;
    // Kind 3 appears twice, with and without a workplace: the same kind counts the year only when
    // employed. Kind 10, the town's kind, does not count it.
    int32_t want;
  } cases[] = {{6, false, 1}, {1, false, 1}, {3, true, 1}, {3, false, 0}, {10, false, 0}};
  for (const Case& c : cases) {
    uint16_t s = Person(c.kind, c.work ? g : nullptr, c.work ? gm_GebProt(prot)->ArbeiterKlasse[0] : 0);
    ASSERT_NE(s, GM_NO_SLOT);
    // Set to 0 by hand, so the expected 1 or 0 is exactly what this one call adds, whatever a new
    // person starts with.
    gm_Players[s].Dienstzeit = 0;
    main_MeisterPruefung(s);
    Drain();
    EXPECT_EQ(+gm_Players[s].Dienstzeit, c.want) << c.kind << " " << c.work;
  }
}

}  // namespace
