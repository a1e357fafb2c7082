// Feuds between office holders and the target list and searches of a
// thinking person.
#include <map>
#include <set>

#include "ai_fixture.h"
#include "gm_relations.h"

namespace {

// Fixture that writes seats, opinions and feud fields straight into the global tables. Changes
// made by the code under test arrive through queued commands, so the tests call Drain() before
// they check the fields.
class RivalTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // Seat() reads the type of a slot, so the office table has to be set up before any test body
    // runs.
    amt_InitAemter();
  }
  // Puts a person on a seat directly (the office commands are tested apart).
  void Seat(PlayerRecord* p, int seat) {
    amt_Slots[seat].holder = p->PlayerID;
    amt_Slots[seat].state = AMT_HELD;
    // A type of 28 or more goes into Zunft and a smaller one into Amt; the other field keeps its
    // value.
    if (amt_Slots[seat].type >= 28) p->Zunft = amt_Slots[seat].type;
    else p->Amt = amt_Slots[seat].type;
  }
  // The first index is the person who holds the opinion, the second the one it is about. Both
  // values must fit a signed byte.
  void Grudge(PlayerRecord* from, PlayerRecord* about, int opinion, int memory) {
    gm_Opinion[from->Slot][about->Slot] = static_cast<int8_t>(opinion);
    gm_OpinionMemory[from->Slot][about->Slot] = static_cast<int8_t>(memory);
  }
};

TEST_F(RivalTest, AFeudStartsAgainstWhoBearsTheGrudgeWithALimitByDifficulty) {
  struct Case {
    int difficulty, memory;
    // The limit is no plain sum of the two inputs: difficulty 4 adds 8 at memory -30 (15 to 23)
    // and at -127 (35 to 43), but nothing at -90.
    int limit;
  } cases[] = {{0, -90, 31}, {4, -90, 31}, {0, -30, 15}, {4, -30, 23}, {0, -127, 35}, {4, -127, 43}};
  for (const Case& c : cases) {
    gm_ResetPlayers();
    gm_Opt.difficulty = c.difficulty;
    PlayerRecord* p = Make(5);
    PlayerRecord* d = Make(6);
    // The grudge runs from d to p, yet p is the one updated: the target is whoever dislikes p, not
    // whom p dislikes.
    Grudge(d, p, -127, c.memory);
    EXPECT_EQ(ai_UpdateRivalry(p), nullptr) << "starting a feud returns nobody yet";
    Drain();
    EXPECT_EQ(p->Target, d->PlayerID) << c.memory;
    EXPECT_EQ(p->AiStatus2, c.limit) << c.difficulty << " " << c.memory;
    EXPECT_EQ(p->AiStatus1, 0);
    // The memory is kept as a raw byte, so -90 is stored as 166 and needs the cast to compare as
    // negative.
    EXPECT_EQ(static_cast<int8_t>(p->v528), c.memory) << "the grudge remembered";
    EXPECT_EQ(gm_OpinionMemory[d->Slot][p->Slot], 0) << "the opinion command clears the memory";
  }
}

TEST_F(RivalTest, NoFeudWithoutOfficeOrAgainstAFriend) {
  PlayerRecord* p = Make(3);
  PlayerRecord* d = Make(6);
  Grudge(d, p, -127, -127);
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->Target, -1) << "no office, not kind 5";
  // With a seat the office no longer stands in the way, so the second half tests sympathy alone.
  // The memory stays at -127 to show that it starts no feud by itself.
  Seat(p, 12);
  Grudge(d, p, 0, -127);  // sympathy about 50
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->Target, -1) << "a candidate with sympathy 34 or more is never chosen";
}

// AiStatus1 is the feud's counter and AiStatus2 its limit, here 20. One pair goes through all
// phases, and the counter is set by hand before most of them.
TEST_F(RivalTest, TheFeudsPhases) {
  PlayerRecord* p = Make(5);
  PlayerRecord* r = Make(6);
  p->Appearance = 0xC2;
  p->Target = r->PlayerID;
  p->AiStatus2 = 20;
  Grudge(r, p, -100, -100);
  p->v528 = static_cast<uint8_t>(-100);
  // Passing 3 turns hostile and already returns the rival.
  p->AiStatus1 = 3;
  EXPECT_EQ(ai_UpdateRivalry(p), r);
  Drain();
  EXPECT_GE(p->AiStatus1, 4);
  // Turning hostile copies Appearance into v532; cooling later sets it to 1.
  EXPECT_EQ(p->v532, 0xC2);
  // Active: the rival each turn, nothing changes.
  EXPECT_EQ(ai_UpdateRivalry(p), r);
  // Cooling: +1 a turn in the ordinary class.
  p->AiStatus1 = 20;
  // A counter equal to the limit already counts as cooling, so no rival is returned.
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->AiStatus1, 21);
  EXPECT_EQ(p->v532, 1);
  // Reconciled: the counter jumps to limit + 1.
  p->AiStatus1 = 2;
  // The rival's memory turns from -100 to 120, which sends the counter from 2 straight to 20 + 1 =
  // 21 and skips the active phase.
  gm_OpinionMemory[r->Slot][p->Slot] = 120;
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->AiStatus1, 21);
  // Past limit + 5: the end, the rival's opinion raised by 60 and capped.
  p->AiStatus1 = 26;
  // The end needs more than 20 + 5 = 25, hence 26. 100 + 60 = 160 does not fit a signed byte and
  // would wrap to -96 without the cap at 127.
  gm_Opinion[r->Slot][p->Slot] = 100;
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->Target, -1);
  EXPECT_EQ(p->AiStatus1, 0);
  EXPECT_EQ(p->AiStatus2, 0);
  EXPECT_EQ(gm_Opinion[r->Slot][p->Slot], 127);
}

TEST_F(RivalTest, AFeudEndsWhenThePersonLosesItsOffice) {
  PlayerRecord* p = Make(3);
  PlayerRecord* r = Make(6);
  p->Target = r->PlayerID;
  // 5 of 20 lies in the active phase, so the feud has not run out by itself; kind 3 without a seat
  // is what ends it.
  p->AiStatus1 = 5;
  p->AiStatus2 = 20;
  EXPECT_EQ(ai_UpdateRivalry(p), nullptr);
  Drain();
  EXPECT_EQ(p->Target, -1);
}

TEST_F(RivalTest, AnExecutedOrFailedMethodAdvancesTheFeud) {
  PlayerRecord* p = Make(5);
  PlayerRecord* r = Make(6);
  p->Target = r->PlayerID;
  // Set by hand because ai_UpdateRivalry() is not called here.
  g_CurRival = r;
  ai_GoalMethod(p) = 1;
  ai_MethodToRun(p) = 1;
  ASSERT_EQ(am_ExecuteMethod(p->Slot), 1);
  Drain();
  EXPECT_EQ(p->AiStatus1, 2) << "its own goal";
  // The counter runs on from the first half: the failed method takes it from 2 to 5.
  ai_MethodToRun(p) = 4;  // its blocks name no talent: fails
  EXPECT_EQ(am_ExecuteMethod(p->Slot), 0);
  Drain();
  EXPECT_EQ(p->AiStatus1, 5);
}

// ----------------------------------------------------------- targets

std::map<int32_t, int32_t> Categories() {
  // Keyed by PlayerID, so the comparison does not depend on the order of the list.
  std::map<int32_t, int32_t> out;
  for (int i = 0; i < am_TargetList.count; ++i)
    out[am_TargetList.entries[i].person->PlayerID] = am_TargetList.entries[i].category;
  return out;
}

TEST_F(RivalTest, TheTargetListByTheOwnersOffice) {
  PlayerRecord* holder[AMT_COUNCIL];
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    // holder[k] sits on seat k, which lets the expected lists be written in seat numbers.
    holder[k] = Make(3);
    Seat(holder[k], k);
  }
  struct Case {
    int owner_seat;
    std::map<int, int32_t> want;  // seat -> category
  } cases[] = {
      // Group 4, level 6 (seat 17): group 4, group 5, group 6 within 5..7.
      {17, {{12, 16}, {13, 16}, {14, 16}, {15, 16}, {16, 16}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 1},
            {23, 1}, {24, 64}, {25, 64}, {26, 64}}},
      // Group 2, level 3 (seat 7): group 2, groups 1 and 3, level 4 of groups 4 and 5.
      {7, {{4, 16}, {5, 16}, {6, 16}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
           {12, 64}, {13, 64}, {14, 64}, {18, 64}, {19, 64}, {20, 64}}},
  };
  for (const Case& c : cases) {
    am_BuildTargetList(holder[c.owner_seat]);
    std::map<int32_t, int32_t> want;
    for (auto [seat, cat] : c.want) want[holder[seat]->PlayerID] = cat;
    // Whole maps are compared, so a surplus person fails as well as a missing one. The owner's own
    // seat is in neither expected list.
    EXPECT_EQ(Categories(), want) << "owner on seat " << c.owner_seat;
  }
}

TEST_F(RivalTest, HumansGainSympathyByDifficultyAndTheStrideNeverDividesTheList) {
  PlayerRecord* owner = Make(5);
  PlayerRecord* human = Make(6);
  PlayerRecord* others[4];
  for (PlayerRecord*& o : others) o = Make(5);
  for (int d : {0, 4}) {
    gm_Opt.difficulty = d;
    am_BuildTargetList(owner);
    // One human and four others; the owner is not listed.
    ASSERT_EQ(am_TargetList.count, 5);
    // The human's sympathy for the owner, not the reverse. The list entry must exceed it by 20 at
    // difficulty 0 and equal it at 4.
    float base = gm_GetSympathy(human->Slot, owner->Slot, 1);
    for (int i = 0; i < 5; ++i)
      if (am_TargetList.entries[i].person == human) {
        EXPECT_FLOAT_EQ(am_TargetList.entries[i].sympathy, base + (d == 0 ? 20.0f : 0.0f)) << d;
      }
  }
  // Six entries: a stride of 3 (or 2 dividing 6) never stays.
  Make(5);
  std::set<int> strides;
  // Seeding before each build makes the drawn stride repeatable, and 199 seeds give the values
  // checked below ample chance to turn up.
  for (uint32_t seed = 1; seed < 200; ++seed) {
    ai_SeedRandom(seed);
    am_BuildTargetList(owner);
    ASSERT_EQ(am_TargetList.count, 6);
    strides.insert(am_TargetList.stride);
  }
  EXPECT_EQ(strides.count(3), 0u) << "3 divides 6 and is moved to 2 or 4";
  EXPECT_TRUE(strides.count(4));
  for (int s : strides) EXPECT_TRUE(s == 1 || s == 2 || s == 4 || s == 5) << s;
}

TEST_F(RivalTest, SearchesTakeTheRivalFirstAndVisitEverySlot) {
  PlayerRecord* p = Make(5);
  PlayerRecord* rival = Make(6);
  PlayerRecord* other = Make(5);
  // Must come before the list is built, because the entries store the sympathy.
  Grudge(rival, p, 127, 0);  // sympathy 100 and more
  am_BuildTargetList(p);
  g_CurRival = rival;
  uint32_t cond[2] = {0, 0};
  int16_t out[2] = {-1, -1};
  // Two are wanted and only two persons are available, so the second place has to go to the other
  // one.
  ASSERT_EQ(amt_FindTargetFromList(p, 2, cond, 0.0f, 100.0f, out), 1);
  EXPECT_EQ(out[0], rival->Slot) << "the rival first, whatever its sympathy";
  EXPECT_NE(out[1], rival->Slot);
  EXPECT_EQ(amt_FindTargetFromList(p, 4, cond, 0.0f, 100.0f, out), 0) << "at most 3";
  g_CurRival = nullptr;
  // The table search finds the one person that qualifies from any start.
  gm_Opinion[other->Slot][p->Slot] = -127;  // sympathy 0
  // The seed varies where the search starts. Only one person lies within 0 to 30, so each start
  // must end at the same slot.
  for (uint32_t seed = 1; seed < 30; ++seed) {
    ai_SeedRandom(seed);
    int16_t slot = -1;
    ASSERT_EQ(amt_FindTarget(p, 0, 0, 0, 0.0f, 30.0f, &slot), 1) << seed;
    EXPECT_EQ(slot, other->Slot);
  }
  // min 50 above max 40: the range is off, anybody qualifies.
  int16_t any = -1;
  EXPECT_EQ(amt_FindTarget(p, 0, 0, 0, 50.0f, 40.0f, &any), 1);
}

}  // namespace
