// Group checks of the tavern, office and cutscene commands: each decides
// from the shared state alone, and one refusal fails the whole group.
#include <initializer_list>
#include <string>

#include "cm_fixture.h"

namespace {

constexpr int32_t kClear = 0x636C6572, kBuy = 0x62757920, kJoin = 0x6A6F696E, kLeave = 0x6C656176;

// Indexed by command ID, so it covers the IDs 0 to 95.
int g_ran[96];
// Stands in for the real executors: it counts the call and reports done but leaves the model
// alone, so a count above 0 means that the checks let the command through.
int CountingExec(cm_Command* c, cm_RequestState* st) {
  g_ran[c->Id]++;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Most tests here call a check directly, without posting anything. They use one tavern with both
// objects in its top list and one building without them.
class CheckTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    memset(g_ran, 0, sizeof g_ran);
    tavern = gm_CreateGebaeude(23, GM_NO_SLOT);
    ASSERT_NE(tavern, nullptr);
    corner = gm_CreateObjekt(tavern->GebID, OBJ_DARK_CORNER, 1);
    table = gm_CreateObjekt(tavern->GebID, OBJ_REGULARS, 1);
    ASSERT_TRUE(corner && table);
    bare = gm_CreateGebaeude(23, GM_NO_SLOT);
    ASSERT_NE(bare, nullptr);
    // The cases that need a building without a table rely on this, so it is verified rather than
    // assumed.
    ASSERT_EQ(gm_FindFirstObjekt(gm_ListOf(bare), 1, GM_OK_PROT, OBJ_REGULARS), nullptr);
    for (int i = 0; i < 4; ++i) SetTable(i, -1);
  }
  void TearDown() override {
    // The executor table outlives the test, so the counting executors have to be taken out again
    // before the base class tears down.
    for (int id : {68, 69, 83, 84, 89}) cm_SetExecutor(id, nullptr);
    CommandTest::TearDown();
  }
  // The offsets count from the start of the object: three pieces of information, -1 for a free
  // place, then the round of the last clearing.
  void SetCorner(int32_t a, int32_t b, int32_t c, int32_t round) {
    gm_SetI32(corner, 28, a);
    gm_SetI32(corner, 32, b);
    gm_SetI32(corner, 36, c);
    gm_SetI32(corner, 40, round);
  }
  void SetTable(int place, int32_t id) { gm_SetI32(table, 28 + 4 * place, id); }
  // The checks sit in the table 96 entries behind the executors, so command 83 is checked by entry
  // 179. A result of 0 lets the command pass and 1 refuses it. The copy is needed because the
  // entry takes a pointer it could write through.
  static int Check(const cm_Command& cmd) {
    cm_Command c = cmd;
    return cm_ExecTable[96 + c.Id](&c, nullptr);
  }
  // Only fills in a command and does not post it. The value behind info stays as Blank left it.
  static cm_Command Tavern(int id, int32_t code, int32_t who, int32_t geb, int32_t info = 0) {
    cm_Command c = Blank(id);
    cm_SetI32(&c, 16, code);
    cm_SetI32(&c, 20, who);
    cm_SetI32(&c, 24, geb);
    cm_SetI32(&c, 28, info);
    return c;
  }
  int32_t Person(int kind) {
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 30, nullptr, 0, 0, 0);
    // A fatal assertion cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_NE(s, GM_NO_SLOT);
    return gm_Players[s].PlayerID;
  }
  GebaeudeInst* tavern = nullptr;
  GebaeudeInst* bare = nullptr;
  ObjektInst* corner = nullptr;
  ObjektInst* table = nullptr;
};

}  // namespace

TEST_F(CheckTest, DarkCornerClearsOncePerRoundAndSellsOnlyWhatItHolds) {
  struct Case {
    const char* what;
    // The columns stored and now are the round of the last clearing and the current one. Clearing
    // passes from a distance of two rounds: 5 and 7 pass, 6 and 7 do not.
    int32_t code, info, stored, now;
    bool use_bare;
    int refused;
  } cases[] = {
      {"cleared two rounds ago", kClear, 0, 5, 7, false, 0},
      {"cleared last round", kClear, 0, 6, 7, false, 1},
      {"cleared this round", kClear, 0, 7, 7, false, 1},
      {"never cleared", kClear, 0, 0, 2, false, 0},
      {"no corner in the building", kClear, 0, 0, 9, true, 1},
      {"buy the first information", kBuy, 11, 0, 3, false, 0},
      {"buy the third information", kBuy, 33, 0, 3, false, 0},
      {"buy one it does not hold", kBuy, 44, 0, 3, false, 1},
      {"buy a free place", kBuy, -1, 0, 3, false, 1},
      {"buy without a corner", kBuy, 11, 0, 3, true, 1},
      {"an unknown code", 0x12345678, 11, 0, 3, false, 1},
  };
  for (const Case& c : cases) {
    // The corner holds the same 11, -1 and 33 in each case, so 44 is never there and -1 matches a
    // free place without being for sale.
    SetCorner(11, -1, 33, c.stored);
    gm_Now.round = c.now;
    int32_t geb = c.use_bare ? bare->GebID : tavern->GebID;
    EXPECT_EQ(Check(Tavern(83, c.code, 1, geb, c.info)), c.refused) << c.what;
  }
  EXPECT_EQ(Check(Tavern(83, kBuy, 1, 555555, 11)), 1) << "unknown building";
}

TEST_F(CheckTest, RegularsTableTakesFourOnceEachAndClearsOnlyWithoutAHost) {
  int32_t a = Person(1), b = Person(1), host = Person(1);
  struct Case {
    const char* what;
    int32_t code, who;
    // Apart from a and b, the numbers in the places are no created people; the check only compares
    // IDs and looks for -1.
    std::vector<int32_t> places;
    bool use_bare;
    int refused;
  } cases[] = {
      {"join an empty table", kJoin, a, {-1, -1, -1, -1}, false, 0},
      {"join the last place", kJoin, a, {b, 7, 8, -1}, false, 0},
      {"join a full table", kJoin, a, {b, 7, 8, 9}, false, 1},
      {"join twice", kJoin, a, {-1, a, -1, -1}, false, 1},
      {"join where there is no table", kJoin, a, {-1, -1, -1, -1}, true, 1},
      {"leave as a member", kLeave, a, {b, -1, a, -1}, false, 0},
      {"leave as a stranger", kLeave, a, {b, -1, -1, -1}, false, 1},
      {"clear without an occupant", kClear, a, {a, b, -1, -1}, false, 0},
      {"clear where there is no table", kClear, a, {-1, -1, -1, -1}, true, 1},
      {"an unknown code", 0x41414141, a, {-1, -1, -1, -1}, false, 1},
  };
  for (const Case& c : cases) {
    // Each case lays the table anew and so does not depend on the one before.
    for (int i = 0; i < 4; ++i) SetTable(i, c.places[i]);
    int32_t geb = c.use_bare ? bare->GebID : tavern->GebID;
    EXPECT_EQ(Check(Tavern(84, c.code, c.who, geb)), c.refused) << c.what;
  }
  // Clearing waits for the house to have no living host but the town.
  struct Host {
    const char* what;
    int32_t occupant;
    bool dead;
    int refused;
  } hosts[] = {
      {"a living host", host, false, 1},
      {"the town itself", host, false, 0},
      {"a dead host", host, true, 0},
  };
  for (const Host& h : hosts) {
    PlayerRecord* p = gm_GetPlayerById(h.occupant);
    ASSERT_NE(p, nullptr);
    // The building names its occupant by slot, while gm_StadtHerr holds a person's ID, so the same
    // host is entered in two different forms.
    tavern->Occupant = p->Slot;
    gm_StadtHerr = std::string(h.what) == "the town itself" ? h.occupant : -1;
    // All three cases share one host and his death is not undone, so the dead host has to come
    // last.
    if (h.dead) gm_KillPlayer(p->Slot, 1);
    EXPECT_EQ(Check(Tavern(84, kClear, a, tavern->GebID)), h.refused) << h.what;
  }
  // This global would otherwise carry over into later tests.
  gm_StadtHerr = -1;
}

TEST_F(CheckTest, ReadyRefusesAHumanBoundToAnotherCutscene) {
  // The kinds 6, 7 and 1 stand for a human here, a human on another machine and a computer person.
  // Only the first two can be refused for their binding.
  int32_t human = Person(6), remote = Person(7), npc = Person(1);
  struct Case {
    const char* what;
    int32_t cut;
    int32_t who;
    int32_t bound;  // the participant's binding
    int refused;
  } cases[] = {
      {"a free human", 40, human, -1, 0},
      {"a human bound to this one", 40, human, 40, 0},
      {"a human bound to another", 40, human, 39, 1},
      {"another machine's human bound elsewhere", 40, remote, 12, 1},
      {"a computer person bound elsewhere", 40, npc, 12, 0},
      {"an unknown person", 40, 888888, -1, 0},
      {"no cutscene", -1, human, -1, 1},
  };
  for (const Case& c : cases) {
    // The unknown person has no record to bind, so the lookup may come back empty.
    if (PlayerRecord* p = gm_GetPlayerById(c.who)) p->v520 = c.bound;
    cm_Command cmd = Blank(89);
    cm_SetI32(&cmd, 16, c.cut);
    for (int i = 0; i < 16; ++i) cm_SetI32(&cmd, 20 + 4 * i, -1);
    // The sixteen participants start at offset 20 and -1 marks an empty entry. The person goes
    // into entry 9, at offset 56, so a check that looked only at the first entries would miss the
    // binding.
    cm_SetI32(&cmd, 20 + 4 * 9, c.who);
    EXPECT_EQ(Check(cmd), c.refused) << c.what;
    // Unbinds the person again, as the same people serve in several cases.
    if (PlayerRecord* p = gm_GetPlayerById(c.who)) p->v520 = -1;
  }
}

// One member that its check refuses fails the whole group on every machine:
// no member runs and every request reads failed.
TEST_F(CheckTest, AGroupWithOneRefusedMemberRunsNothing) {
  for (int id : {83, 84}) cm_SetExecutor(id, CountingExec);
  int32_t a = Person(1);
  // With a last clearing in round 0 and the current round 5, the clear command always passes its
  // own check. Whether the group runs depends on the join alone.
  SetCorner(1, 2, 3, 0);
  gm_Now.round = 5;
  uint8_t clear[20], join[12];
  // Zeroes the record and writes the values one after another; n must be at least four bytes for
  // each value.
  auto record = [](uint8_t* out, int n, std::initializer_list<int32_t> v) {
    memset(out, 0, static_cast<size_t>(n));
    int at = 0;
    for (int32_t x : v) nt_SetI32(out + at, x), at += 4;
  };
  record(clear, 20, {kClear, a, tavern->GebID, 0, 0});
  record(join, 12, {kJoin, a, tavern->GebID});
  // The refused group comes first, then the same two records pass at an empty table. The counting
  // executors change nothing, so the corner is equally clearable both times.
  for (bool full : {true, false}) {
    for (int i = 0; i < 4; ++i) SetTable(i, full ? 100 + i : -1);
    memset(g_ran, 0, sizeof g_ran);
    cm_RequestGroupBegin("tavern");
    int s1 = cm_RequestDunkleEcke(clear);
    int s2 = cm_RequestJoinLeave(join);
    cm_RequestGroupEnd("tavern");
    Step();
    int want = full ? 0 : 1;
    EXPECT_EQ(g_ran[83], want) << full;
    EXPECT_EQ(g_ran[84], want) << full;
    // The clear command would have passed alone, yet it reads failed with the refused join.
    EXPECT_EQ(cm_GetRequestState(s1), full ? CM_FAILED : CM_DONE);
    EXPECT_EQ(cm_GetRequestState(s2), full ? CM_FAILED : CM_DONE);
  }
  // The office checks ask the office code: an empty application (no
  // applicant, no office) and a tested seat command on a seat that nobody
  // holds are refused, and their groups with them.
  for (int id : {68, 69}) {
    cm_SetExecutor(id, CountingExec);
    // A record of zeros names neither an applicant nor an office, and it is long enough for both
    // builders.
    uint8_t rec[15] = {};
    cm_RequestGroupBegin("office");
    int s = id == 68 ? cm_RequestAmtsbewerbung(rec) : cm_RequestSetAmt(rec);
    cm_RequestGroupEnd("office");
    Step();
    EXPECT_EQ(g_ran[id], 0) << id;
    EXPECT_EQ(cm_GetRequestState(s), CM_FAILED) << id;
  }
}

// The tavern of the demo world keeps its dark corner and regulars' table in
// its taproom, one list below the building: the checks find them there.
TEST_F(CheckTest, TheDemoTavernsObjectsAreFoundInsideItsTaproom) {
  GebaeudeInst* demo = gm_CreateGebaeude(53, GM_NO_SLOT);
  ASSERT_NE(demo, nullptr);
  gm_List top = gm_ListOf(demo);
  ObjektInst* room = gm_FindFirstObjekt(top, 1, GM_OK_PROT, 288);
  ASSERT_NE(room, nullptr);
  // A depth of 1 searches this one list only, so this proves that the checks below have to look
  // deeper.
  ASSERT_EQ(gm_FindFirstObjekt(top, 1, GM_OK_PROT, OBJ_REGULARS), nullptr) << "not at the top level";
  ObjektInst* demo_table = gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_PROT, OBJ_REGULARS);
  ObjektInst* demo_corner = gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_PROT, OBJ_DARK_CORNER);
  ASSERT_TRUE(demo_table && demo_corner);
  int32_t a = Person(1), b = Person(1);
  // Person b sits at the second place and the others are free. A check leaves the table as it is,
  // so the next four can share this state.
  for (int i = 0; i < 4; ++i) gm_SetI32(demo_table, 28 + 4 * i, i == 1 ? b : -1);
  EXPECT_EQ(Check(Tavern(84, kJoin, a, demo->GebID)), 0) << "a free place";
  EXPECT_EQ(Check(Tavern(84, kJoin, b, demo->GebID)), 1) << "already a member";
  EXPECT_EQ(Check(Tavern(84, kLeave, b, demo->GebID)), 0);
  EXPECT_EQ(Check(Tavern(84, kClear, a, demo->GebID)), 0) << "no occupant";
  for (int i = 0; i < 4; ++i) gm_SetI32(demo_table, 28 + 4 * i, 100 + i);
  EXPECT_EQ(Check(Tavern(84, kJoin, a, demo->GebID)), 1) << "all four taken";

  gm_SetI32(demo_corner, 28, 11);
  gm_SetI32(demo_corner, 32, -1);
  gm_SetI32(demo_corner, 36, -1);
  gm_SetI32(demo_corner, 40, 3);
  gm_Now.round = 5;
  EXPECT_EQ(Check(Tavern(83, kClear, a, demo->GebID)), 0) << "cleared two rounds ago";
  EXPECT_EQ(Check(Tavern(83, kBuy, a, demo->GebID, 11)), 0);
  EXPECT_EQ(Check(Tavern(83, kBuy, a, demo->GebID, 12)), 1);
  // In round 5 a clearing in round 4 is only one round old, one too few.
  gm_SetI32(demo_corner, 40, 4);
  EXPECT_EQ(Check(Tavern(83, kClear, a, demo->GebID)), 1) << "cleared last round";
}

// The owner change of a purchase passes only while the building is offered
// for sale (flag 0x2); the purchase itself clears that flag, so a second
// buyer's group in the same round is refused whole.
TEST_F(CheckTest, OwnerChangeNeedsTheBuildingOnSale) {
  struct Case {
    const char* what;
    uint16_t flags;
    int refused;
  } cases[] = {
      {"on sale", 0x2, 0},
      {"on sale and under construction", 0x3, 0},
      {"no flags", 0x0, 1},
      {"under construction only", 0x1, 1},
      {"being renovated, not on sale", 0x4, 1},
      {"purchase offer pending, not on sale", 0x200, 1},
  };
  for (const Case& c : cases) {
    // The flag is tested as a single bit and not by comparing the whole value: 0x3 contains 0x2
    // and passes, 0x4 and 0x200 do not.
    tavern->Flags = c.flags;
    cm_Command cmd = Blank(56);
    cm_SetI32(&cmd, 16, tavern->GebID);
    // Both people are given as -1, so the result depends on the building alone.
    cm_SetI32(&cmd, 20, -1);
    cm_SetI32(&cmd, 24, -1);
    EXPECT_EQ(Check(cmd), c.refused) << c.what;
  }
  cm_Command unknown = Blank(56);
  cm_SetI32(&unknown, 16, 777777);
  EXPECT_EQ(Check(unknown), 1) << "unknown building";

  // Two buyers in one round: the first purchase takes the building off the
  // market, the second finds it no longer on sale.
  int32_t first = Person(1), second = Person(1);
  tavern->Flags = 0x2;
  gm_BuyGebaeude(tavern->GebID, first, 0, 0, 0);
  // Both purchases are requested before the step, while the building is still on sale. The second
  // can therefore be refused only when its group is checked, after the first has run.
  gm_BuyGebaeude(tavern->GebID, second, 0, 0, 0);
  Step();
  PlayerRecord* p1 = gm_GetPlayerById(first);
  ASSERT_NE(p1, nullptr);
  // Had the second purchase gone through as well, the slot of the second buyer would stand here.
  EXPECT_EQ(+tavern->Owner, +p1->Slot);
  EXPECT_EQ(+tavern->Occupant, +p1->Slot);
  EXPECT_EQ(tavern->Flags & 0x2, 0);
}
