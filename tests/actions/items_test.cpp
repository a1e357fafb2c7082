// The usable items' table and their activity on a building, and where a
// cart stands by the chain of its holders.
#include "actions_fixture.h"
#include "ob.h"
#include "ob_items.h"
#include "main_later.h"

namespace {

// Fixture for the item tests. Its helpers write the state bytes in Werte directly: the remaining
// minutes at 0, the active flag at 5 and the time of the last count at 17. The tests add the bound
// building's id at 9.
class ItemsTest : public ActionTest {
 protected:
  // The current player and the expiry slot are globals that outlive a test, so both are reset
  // here. Otherwise the next test's walk would start in the middle of the slots, with a player
  // already set.
  void TearDown() override {
    main_CurPlayer = -1;
    ob_SetExpirySlot(0);
    ActionTest::TearDown();
  }
  // An item in the person's inventory, counted last at the given time.
  static ObjektInst* Item(PlayerRecord& p, int prot, int32_t menge, int active, int32_t remaining,
                          GameTime counted) {
    ObjektInst* o = gm_CreateObjekt(p.PlayerID, prot, menge);
    EXPECT_NE(o, nullptr);
    gm_SetI32(o->Werte, 0, remaining);
    gm_SetI32(o->Werte, 5, active);
    // The stamp fills the ten bytes from offset 17, which is not an aligned address, so it is
    // copied bytewise and not written through a GameTime pointer.
    memcpy(o->Werte + 17, &counted, 10);
    return o;
  }
  static GameTime Counted(const ObjektInst* o) {
    GameTime t = {};
    memcpy(&t, o->Werte + 17, 10);
    return t;
  }
  // Runs the expiry walk over the batch that holds the person.
  static void Expire(const PlayerRecord& p) {
    // The walk starts at the slot set here and takes 32 slots, so other persons just behind this
    // one are counted too. It does nothing while main_CurPlayer is -1, so a test must set that
    // first.
    ob_SetExpirySlot(p.Slot);
    ob_UpdateItemEffects();
  }
};

TEST_F(ItemsTest, TheExpiryCountsDownByGameMinutesAndEndsBelowZero) {
  PlayerRecord& me = Person(6);
  main_CurPlayer = me.Slot;
  gm_Now = {3, 10, 30, 0};
  // Each row gives the state before the walk and what must be left after it, with the clock at
  // round 3, 10:30. A round counts as 24 hours: from round 2, 9:15 it is 1440 + 75 = 1515 minutes,
  // so 4320 becomes 2805.
  struct {
    const char* what;
    int prot, active;
    int32_t remaining;
    GameTime counted;
    int32_t left;
    int still_active;
  } cases[] = {
      {"an instant item is only cleared", 353, 1, 50, {3, 10, 0, 0}, 50, 0},
      {"thirty minutes counted", 341, 1, 100, {3, 10, 0, 0}, 70, 1},
      {"across hours and a round", 343, 1, 4320, {2, 9, 15, 0}, 4320 - (24 * 60 + 75), 1},
      {"exactly zero stays active", 345, 1, 30, {3, 10, 0, 0}, 0, 1},
      {"one minute below zero ends", 346, 1, 0, {3, 10, 29, 0}, -1, 0},
      {"an inactive item is not counted", 347, 0, 100, {3, 10, 0, 0}, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjektInst* o = Item(me, c.prot, 1, c.active, c.remaining, c.counted);
    // The id is kept because the step below may delete the object, after which only a lookup by id
    // can tell whether it still exists.
    const int32_t id = o->ObjID;
    Expire(me);
    EXPECT_EQ(gm_GetI32(o->Werte, 0), c.left);
    EXPECT_EQ(gm_GetI32(o->Werte, 5), c.still_active);
    const GameTime t = Counted(o);
    // Prototype 353 is active but has its flag cleared without any counting, so both its remaining
    // value and its old stamp must stay as they were.
    const bool counted = c.active && c.prot != 353;
    const int32_t round = t.round, minute = t.minute;  // packed: copied out before comparing
    // A counted item is stamped with the present time, so the next walk takes off only the minutes
    // passed since this one.
    const GameTime want = counted ? gm_Now : c.counted;
    EXPECT_EQ(round, int32_t(want.round));
    EXPECT_EQ(minute, int32_t(want.minute));
    Step();
    // Only the item that ran out loses its unit, by command.
    EXPECT_EQ(gm_GetObjektById(id) == nullptr, c.left < 0) << "unit taken";
    // Survivors are removed by command as well, so the next walk meets no item left over from an
    // earlier case.
    if (gm_GetObjektById(id)) {
      cm_RequestRemoveItem(id);
      Step();
    }
  }
}

TEST_F(ItemsTest, ARunOutItemTellsItsHumanAndGivesBackTheBuilding) {
  PlayerRecord& me = Person(6);
  PlayerRecord& other = Person(7);
  PlayerRecord& npc = Person(0);
  main_CurPlayer = me.Slot;
  GebaeudeInst* g = gm_CreateGebaeude(41, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  // Two bits are set so that the check below can tell clearing the one bit 0x20 from wiping the
  // whole flag field.
  g->Flags |= 0x21;
  gm_Now = {3, 10, 30, 0};
  // Thirty minutes have passed since the last count, so the 10 left become -20 and the effect
  // ends. With a quantity of two the object outlives the loss of one unit and can still be
  // inspected.
  ObjektInst* mine = Item(me, 376, 2, 1, 10, {3, 10, 0, 0});
  gm_SetI32(mine->Werte, 9, g->GebID);
  ObjektInst* theirs = Item(other, 341, 1, 1, 5, {3, 10, 0, 0});
  ObjektInst* its = Item(npc, 341, 1, 1, 5, {3, 10, 0, 0});
  // A single walk from slot 0 covers slots 0 to 31, which must hold all three persons for their
  // items to be handled together.
  ob_SetExpirySlot(0);
  ob_UpdateItemEffects();
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(gm_GetI32(mine->Werte, 5), 0);
  EXPECT_EQ(int32_t(mine->Menge), 1) << "one unit of two is spent";
  EXPECT_EQ(int(g->Flags & 0x21), 0x01) << "only the cleared area's bit goes";
  EXPECT_EQ(gm_GetI32(theirs->Werte, 5), 0) << "every machine ends the effect";
  EXPECT_EQ(int32_t(theirs->Menge), 1) << "another machine's human gives up the unit there";
  EXPECT_EQ(gm_GetI32(its->Werte, 5), 0);
  EXPECT_EQ(gm_GetObjektById(its->ObjID), nullptr) << "this machine decides for its computer persons";
  Handlung* box = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX);
  ASSERT_NE(box, nullptr) << "the local human is told";
  // Asking again with he_ff_Handlung restarts the search at the first box, so the he_fn_Handlung
  // that follows would return a second one if it existed.
  EXPECT_EQ(he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX), box);
  EXPECT_EQ(he_fn_Handlung(), nullptr) << "only this machine's human gets a box";
}

TEST_F(ItemsTest, TheExpiryWalksThirtyTwoSlotsAndWrapsAfterTheLast) {
  PlayerRecord& me = Person(6);
  gm_Now = {3, 10, 30, 0};
  ObjektInst* o = Item(me, 341, 1, 1, 100, {3, 10, 0, 0});
  // The batch starts one slot behind the person, so the item must stay uncounted until the walk
  // has wrapped round.
  ob_SetExpirySlot(me.Slot + 1);
  main_CurPlayer = -1;
  ob_UpdateItemEffects();
  EXPECT_EQ(ob_ExpirySlot(), me.Slot + 1) << "no current player: nothing happens";
  main_CurPlayer = me.Slot;
  ob_UpdateItemEffects();
  // The start was me.Slot + 1 and a batch is 32 slots long, which gives me.Slot + 33.
  EXPECT_EQ(ob_ExpirySlot(), me.Slot + 33);
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 100) << "its slot lies before the batch";
  // From 750 a full batch would reach past the last slot, 767. The walk stops there and sets the
  // next start to 0, so this batch is shorter and does not run on into the low slots.
  ob_SetExpirySlot(750);
  ob_UpdateItemEffects();
  EXPECT_EQ(ob_ExpirySlot(), 0) << "slot 767 ends the batch";
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 100);
  // The third batch covers 0 to 31 and at last reaches the person: 100 less the 30 minutes since
  // 10:00 leaves 70.
  ob_UpdateItemEffects();
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 70) << "0..31 come next";
  EXPECT_EQ(ob_ExpirySlot(), 32);
}

TEST_F(ItemsTest, RowsAreFoundByPrototypeInTheirFixedOrder) {
  // The row index is not the prototype less 341, because the numbers have gaps: 360 is row 16, not
  // 19. Code that needs a row has to search for it by prototype.
  struct {
    int prot, index, minutes, law;
  } cases[] = {{341, 0, 4320, -1}, {360, 16, 0, -1}, {376, 27, 180, 23}, {380, 29, 1400, 17}, {382, 31, 0, 17}};
  for (const auto& c : cases) {
    int index = -1;
    const UsableItemRow* row = ob_FindItemRow(c.prot, &index);
    ASSERT_NE(row, nullptr) << c.prot;
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(row->minutes, c.minutes);
    EXPECT_EQ(row->law, c.law);
  }
  int index = -1;
  // 342 falls in such a gap between valid prototypes. The index then equals the row count, one
  // past the last row, so it must not be used to read the table.
  EXPECT_EQ(ob_FindItemRow(342, &index), nullptr);
  EXPECT_EQ(index, OB_ITEM_ROWS) << "no row: the row count";
}

TEST_F(ItemsTest, AnItemIsActiveForTheBuildingItIsBoundTo) {
  // Both buildings are of the same type, so only the id stored in the item can tell them apart.
  GebaeudeInst* a = gm_CreateGebaeude(41, GM_NO_SLOT);
  GebaeudeInst* b = gm_CreateGebaeude(41, GM_NO_SLOT);
  PlayerRecord& p = Person(6);
  ASSERT_TRUE(a && b);
  ObjektInst* item = gm_CreateObjekt(p.PlayerID, 376, 1);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376)) << "not yet used";
  gm_SetI32(item->Werte, 5, 1);         // active
  gm_SetI32(item->Werte, 9, a->GebID);  // placed on a
  EXPECT_TRUE(ob_IsItemActiveFor(a, 376));
  EXPECT_FALSE(ob_IsItemActiveFor(b, 376));
  EXPECT_TRUE(ob_IsItemActive(&p, 376));
  EXPECT_FALSE(ob_IsItemActive(&p, 375));
  // Only the first object of the prototype counts.
  gm_SetI32(item->Werte, 5, 0);
  // The second object meets both conditions, active and bound to a, yet the answer stays false
  // because the search stops at the first, inactive one.
  ObjektInst* second = gm_CreateObjekt(p.PlayerID, 376, 1);
  gm_SetI32(second->Werte, 5, 1);
  gm_SetI32(second->Werte, 9, a->GebID);
  EXPECT_FALSE(ob_IsItemActiveFor(a, 376));
}


// ------------------------------------------------------------ using items

// Uses by a computer person: the targets come from the use record and every
// change goes out as a command that the next step carries out.
class ItemUseTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    gm_Now = {4, 9, 20, 5};
  }
  // Runs the posted commands until none is left.
  void Drain() {
    // Several steps are run because a command carried out in one step may post others that need a
    // later one.
    for (int i = 0; i < 8; ++i) Step();
  }
  // Returns the answer of ob_UseItem itself. The record is copied out before the commands run, so
  // it shows what the call decided, while the person and the item show the state after the
  // commands.
  int Use(PlayerRecord& p, ObjektInst* item, int32_t t1 = -1, int32_t t2 = -1, ItemUse* out = nullptr) {
    ItemUse u = {item, t1, t2, 0, 0};
    const int r = ob_UseItem(&p, &u);
    if (out) *out = u;
    Drain();
    return r;
  }
};

TEST_F(ItemUseTest, TheChecksAnswerInTheirOrderAndASecondUseOfAnEffectIsRefused) {
  PlayerRecord& p = Person(5);
  ObjektInst* points = gm_CreateObjekt(p.PlayerID, 371, 2);
  ObjektInst* plain = gm_CreateObjekt(p.PlayerID, 42, 1);
  ASSERT_TRUE(points && plain);
  // The last field starts at 1 so that its clearing can be seen. The record also lacks an item, so
  // the NO_USER answer below proves that the user is checked before the item.
  ItemUse none = {nullptr, -1, -1, 0, 1};
  ItemUse bad = {plain, -1, -1, 0, 0};
  EXPECT_EQ(ob_UseItem(nullptr, &none), OB_USE_NO_USER);
  EXPECT_EQ(ob_UseItem(&p, nullptr), OB_USE_NO_RECORD);
  EXPECT_EQ(ob_UseItem(&p, &none), OB_USE_NO_ITEM);
  EXPECT_EQ(none.reported, 0) << "the reported flag is cleared before the item is checked";
  EXPECT_EQ(ob_UseItem(&p, &bad), OB_USE_NOT_USABLE);

  const int32_t ap = p.APLeft, id = p.PlayerID;
  ItemUse u;
  EXPECT_EQ(Use(p, points, -1, -1, &u), 1);
  EXPECT_EQ(u.success, 1);
  EXPECT_EQ(uint32_t(p.UiState2) & 0x800u, 0x800u) << "the effect bit is marked by command";
  EXPECT_EQ(p.APLeft, ap + 2);
  EXPECT_EQ(int32_t(points->Menge), 1) << "an instant item is consumed";
  EXPECT_EQ(p.PlayerID, id);
  // Long after, the same effect again: refused, nothing consumed.
  gm_Now.round += 5;
  EXPECT_EQ(Use(p, points), OB_USE_USED_BEFORE);
  EXPECT_EQ(int32_t(points->Menge), 1);
  EXPECT_EQ(p.APLeft, ap + 2);
}

TEST_F(ItemUseTest, ALastingItemStartsRunningAndStaysInTheInventory) {
  PlayerRecord& p = Person(5);
  ObjektInst* o = gm_CreateObjekt(p.PlayerID, 349, 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Use(p, o), 1);
  ASSERT_NE(gm_GetObjektById(o->ObjID), nullptr) << "kept while it runs";
  // Minutes again: 5 * 24 * 60 = 7200.
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 7200) << "five days";
  EXPECT_EQ(o->Werte[4], 1) << "its use byte";
  EXPECT_EQ(gm_GetI32(o->Werte, 5), 1) << "active";
  const GameTime t = Counted(o);
  const int32_t round = t.round, minute = t.minute;
  const uint16_t hour = t.hour;
  EXPECT_EQ(round, 4);
  EXPECT_EQ(hour, 9);
  EXPECT_EQ(minute, 20);
  EXPECT_TRUE(ob_IsItemActive(&p, 349));
  EXPECT_EQ(p.UiState2, 0) << "no effect bit for this row";
}

TEST_F(ItemUseTest, TheCureClearsTheFirstPresentGroupOnly) {
  // The mask depends on the first group found, counted from the low bits, and need not contain the
  // bit that chose it: 0x8 selects 0x7, so that illness stays. 0x13 also selects 0x7, which leaves
  // 0x10 for another cure.
  struct {
    uint32_t illness, clears;
  } cases[] = {{0x0, 0x0},           {0x8, 0x7},           {0x13, 0x7},         {0x20, 0x30},
               {0x400, 0x300},       {0x2000, 0x1000},     {0x10000, 0xC000},   {0x40000, 0x20000},
               {0x400000, 0x100000}, {0x1000000, 0x800000}, {0x10000000, 0x6000000}};
  for (const auto& c : cases) EXPECT_EQ(ob_CureMask(c.illness), c.clears) << std::hex << c.illness;
  struct {
    uint32_t before, after;
  } uses[] = {{0x8, 0x8}, {0x13, 0x10}, {0x120, 0x100}, {0x6000000, 0x0}};
  for (const auto& c : uses) {
    PlayerRecord& p = Person(0);
    p.Krankheiten = c.before;
    ObjektInst* o = gm_CreateObjekt(p.PlayerID, 382, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Use(p, o), 1);
    EXPECT_EQ(uint32_t(p.Krankheiten), c.after) << std::hex << c.before;
    EXPECT_EQ(gm_GetObjektById(o->ObjID), nullptr) << "consumed";
  }
}

TEST_F(ItemUseTest, TheVitalityPotionTakesInAboutOneUseOfThreeAndIsSpentEitherWay) {
  int took = 0;
  const int n = 60;
  for (int i = 0; i < n; ++i) {
    // Each pass takes a new person, since a use leaves the 0x1000 mark and may raise VitMax, and
    // either would spoil the next trial.
    PlayerRecord& p = Person(0);
    p.VitMax = 1000.0f;
    ObjektInst* o = gm_CreateObjekt(p.PlayerID, 373, 1);
    ASSERT_NE(o, nullptr);
    const uint32_t seed = RandomGetSeed();
    ItemUse u;
    EXPECT_EQ(Use(p, o, -1, -1, &u), 1);
    EXPECT_EQ(RandomGetSeed(), seed) << "the draw leaves the shared generator alone";
    took += u.success;
    EXPECT_FLOAT_EQ(p.VitMax, u.success ? 1100.0f : 1000.0f);
    EXPECT_EQ(uint32_t(p.UiState2) & 0x1000u, 0x1000u) << "marked even when it failed";
    EXPECT_EQ(gm_GetObjektById(o->ObjID), nullptr) << "spent even when it failed";
  }
  // With 60 trials the count must lie between 8 and 39. One in three would give about 20, and the
  // wide margin allows for chance.
  EXPECT_GT(took, n / 8);
  EXPECT_LT(took, n * 2 / 3);
}

TEST_F(ItemUseTest, ClearingABuildingBindsTheItemMarksTheBuildingAndStartsItsActions) {
  PlayerRecord& user = Person(5);
  PlayerRecord& victim = Person(5);
  GebaeudeInst* g = Building(8, victim);
  ASSERT_NE(g, nullptr);
  ObjektInst* o = gm_CreateObjekt(user.PlayerID, 376, 1);
  ASSERT_NE(o, nullptr);
  // The effect's and the clearing's own runs are not this test's business.
  he_RegisterType(118, he_Nothing, he_Nothing);
  he_RegisterType(119, he_Nothing, he_Nothing);
  EXPECT_EQ(Use(user, o, -1), 0) << "no target: refused";
  EXPECT_EQ(int(g->Flags & 0x20), 0);
  EXPECT_EQ(gm_GetI32(o->Werte, 5), 0) << "nothing started";
  // Calls ob_UseItem directly because Use would drain the queue, and the posted commands could no
  // longer be counted.
  ItemUse u = {o, g->GebID, -1, 0, 0};
  EXPECT_EQ(ob_UseItem(&user, &u), 1);
  // The effect and the clearing go out as two action requests (their runs
  // come with the item effects' actions).
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  int requests = 0;
  // Only commands with id 28 are counted, as the flag and the item's binding travel as commands in
  // the same queue.
  for (const cm_Command* c = cm_FirstIncoming(); c; c = cm_NextIncoming(c)) requests += c->Id == 28;
  EXPECT_EQ(requests, 2) << "nobody human is told, so only the two actions";
  EXPECT_EQ(Count(118) + Count(119), 0) << "not yet run";
  Drain();
  EXPECT_EQ(int(g->Flags & 0x20), 0x20);
  const int32_t bound = gm_GetI32(o->Werte, 9), geb = g->GebID;
  EXPECT_EQ(bound, geb) << "bound to the building";
  EXPECT_EQ(gm_GetI32(o->Werte, 0), 180);
  EXPECT_TRUE(ob_IsItemActiveFor(g, 376));
}

TEST_F(ItemUseTest, DiscordTurnsTwoPersonsAgainstEachOtherAndNeedsTwoTargets) {
  PlayerRecord& user = Person(5);
  PlayerRecord& a = Person(0);
  PlayerRecord& b = Person(0);
  ObjektInst* o = gm_CreateObjekt(user.PlayerID, 361, 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Use(user, o, a.PlayerID, -1), 0) << "the second target is missing";
  EXPECT_EQ(user.UiState2, 0);
  // Read after the refused attempt, so the comparison below measures the successful use alone. The
  // first index is the one who holds the opinion, the second the one it is about.
  const int ab = gm_Opinion[a.Slot][b.Slot], ba = gm_Opinion[b.Slot][a.Slot];
  EXPECT_EQ(Use(user, o, a.PlayerID, b.PlayerID), 1);
  EXPECT_LT(gm_Opinion[a.Slot][b.Slot], ab) << "a thinks less of b";
  EXPECT_LT(gm_Opinion[b.Slot][a.Slot], ba);
  EXPECT_EQ(uint32_t(user.UiState2) & 0x40u, 0x40u);
}

TEST_F(ItemUseTest, ThreePicksFollowTheirRulesAndFindNobodyWhenNoneQualifies) {
  PlayerRecord& user = Person(5);
  user.Sex = 0;
  int three[3];
  ob_PickThree(&user, nullptr, true, three);
  EXPECT_EQ(three[0], -1) << "no woman holds an office";
  PlayerRecord& target = Person(0);
  PlayerRecord* officers[4];
  // Four office holders of alternating sex: enough for three different slander picks, but only two
  // women among them for the admirers.
  for (int i = 0; i < 4; ++i) {
    officers[i] = &Person(0);
    officers[i]->Sex = i % 2;
    officers[i]->Amt = 3;
  }
  // A woman without an office may be an admirer but must never turn up among the slander picks.
  PlayerRecord& woman = Person(0);
  woman.Sex = 1;
  ob_PickThree(&user, &target, false, three);
  for (int s : three) {
    ASSERT_GE(s, 0);
    EXPECT_NE(gm_Players[s].Amt, 0) << "slander picks office holders";
    EXPECT_NE(s, target.Slot);
    EXPECT_NE(s, user.Slot);
  }
  EXPECT_TRUE(three[0] != three[1] && three[1] != three[2] && three[0] != three[2]);
  ob_PickThree(&user, nullptr, true, three);
  for (int k = 0; k < 3; ++k) {
    // A place may stay empty at -1, which must not be used as an index. Only the first place is
    // required to be filled, as checked after the loop.
    if (three[k] < 0) continue;
    EXPECT_EQ(gm_Players[three[k]].Sex, 1) << k;
  }
  ASSERT_GE(three[0], 0);
  EXPECT_NE(gm_Players[three[0]].Amt, 0) << "the first admirer holds an office";
}

TEST_F(ItemUseTest, ItemsOfTheGuardThievesAndRobbersNeedTheirWorkplace) {
  PlayerRecord& p = Person(5);
  EXPECT_EQ(ob_CanUseItem(&p, 341), 0) << "without a workplace";
  EXPECT_EQ(ob_CanUseItem(nullptr, 341), 0);
  GebaeudeInst* hideout = Building(4, p);
  ASSERT_NE(hideout, nullptr);
  // The workplace is stored as a handle from gm_GebHandle, not as the building's id or pointer.
  p.Arbeitsplatz = gm_GebHandle(hideout);
  // With a workplace of type 4 the items 370 and 372 are allowed, while 344, 352, 366 and 374 stay
  // refused. 341 was refused without a workplace and is now allowed.
  struct {
    int prot, allowed;
  } cases[] = {{370, 1}, {372, 1}, {344, 0}, {352, 0}, {366, 0}, {374, 0}, {341, 1}, {382, 1}};
  for (const auto& c : cases) EXPECT_EQ(ob_CanUseItem(&p, c.prot), c.allowed) << c.prot;
}
}  // namespace
