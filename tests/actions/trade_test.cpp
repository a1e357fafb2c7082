// Thieves, robbers and the watch: what their trades take and give, the
// watch's eye on a deed, the actions a leaving person ends, and the
// chronicle's replacements and event words.
#include <map>
#include <set>

#include "actions_fixture.h"
#include "gm.h"
#include "he_crime.h"
#include "he_robber.h"
#include "he_session.h"
#include "he_streife.h"
#include "he_thief.h"
#include "hst.h"
#include "lc_stadt.h"
#include "sim.h"

namespace {

// The kCmd values are the command numbers handed to cm_SetExecutor, so a test can swap the handler
// of one command. kStreife is the action type the tests give to Put for a patrol.
enum { kStreife = 67, kCmdCreateHE = 28, kCmdSetHE = 29, kCmdCrimeState = 60, kCmdMoney = 16, kCmdFields = 22 };

// Holds the two position hooks as they stood when the test object was built, which is before SetUp
// runs, so a test may overwrite them freely and TearDown still has the earlier values.
class UnderworldTest : public ActionTest {
 protected:
  // The clock is set after the base class has prepared the game, and tests move it on from here
  // themselves; nothing falls due unless gm_Now is pushed past an action's Next.
  void SetUp() override {
    ActionTest::SetUp();
    g_seen = {};
    gm_Now = {3, 10, 0, 0};
  }
  // The hooks are globals that outlive the test. They go back before the base class tears down, or
  // a later test would measure distances with the fakes and whatever g_pos still holds.
  void TearDown() override {
    he_FigurePos = saved_pos_;
    gm_Svc.scene_pos = saved_scene_;
    gm_Now = {};
    g_seen = {};
    ActionTest::TearDown();
  }
  // An action put straight into the pool, as command 28 leaves it.
  static Handlung* Put(int type, int32_t id, uint8_t flags, int32_t owner = -1) {
    // The search starts at index 1, so slot 0 is never handed out, and a slot counts as free when
    // its Typ is 0. A full pool gives nullptr, which is why the callers assert on the result.
    for (int i = 1; i < HE_POOL; ++i) {
      Handlung& h = Handlungen[i];
      if (h.Typ) continue;
      // Clearing the slot also sets State, Next and Data to zero. The trial test relies on this
      // when it expects state 0 for an action that was left alone.
      memset(&h, 0, sizeof h);
      h.Typ = static_cast<uint8_t>(type);
      h.Id = id;
      h.Flags = flags;
      h.OwnerId = owner;
      const PlayerRecord* p = gm_GetPlayerById(owner);
      // With the default owner of -1 no player is found, and the action carries HE_NO_SLOT instead
      // of a real slot.
      h.OwnerSlot = p ? p->Slot : static_cast<uint16_t>(HE_NO_SLOT);
      // The zeros from memset will not do here: -1 is the mark for no request and no participant,
      // as in the Teilnehmer list of a request.
      h.PendingRequest = -1;
      for (int k = 0; k < HE_PARTICIPANTS; ++k) h.Participants[k] = -1;
      // Handlungen_LAST is only ever raised here, to the highest index filled, and he_Count goes
      // up with it, so the pool's bookkeeping agrees with a slot that did not come through command
      // 28.
      if (i > Handlungen_LAST) Handlungen_LAST = i;
      ++he_Count;
      return &h;
    }
    return nullptr;
  }
  he_FigurePosFn saved_pos_ = he_FigurePos;
  bool (*saved_scene_)(uint32_t, float*) = gm_Svc.scene_pos;
};

// ------------------------------------------------------ worked values

TEST_F(UnderworldTest, APickpocketOfTalentNoughtAsksFourOrSix) {
  // The fixed seed makes the run repeatable. With 400 draws both sums are sure to turn up in
  // practice, and comparing the whole set also rules out any third value.
  sim_SeedDriverRandom(7);
  std::set<int> seen;
  for (int k = 0; k < 400; ++k) seen.insert(he_PickpocketSum(0));
  EXPECT_EQ(seen, (std::set<int>{4, 6}));
  // At talent 252, m = 7: 28 plus twice a draw of 56.
  for (int k = 0; k < 400; ++k) {
    // A draw of 56 runs from 0 to 55, so the sums lie between 28 and 28 + 110 = 138. Doubling the
    // draw keeps them even.
    const int s = he_PickpocketSum(252);
    EXPECT_GE(s, 28);
    EXPECT_LE(s, 28 + 2 * 55);
    EXPECT_EQ(s % 2, 0);
  }
}

// Pickpockets whose master is gone (the pool's owner check puts them into
// state -2) still close their round: they go home unbound and their takings
// reach the hideout's occupant, rather than the action vanishing with them.
TEST_F(UnderworldTest, PickpocketsWhoseMasterIsGoneStillBringTheirTakingsHome) {
  PlayerRecord& master = Person(6);
  PlayerRecord& keeper = Person(6);
  PlayerRecord& thief = Person(0);
  GebaeudeInst* hideout = Building(4, keeper);
  ASSERT_NE(hideout, nullptr);
  // Somewhere busy for the thief to go, whichever kind he picks.
  for (int type : {10, 5, 7, 22, 15}) ASSERT_NE(Building(type, master), nullptr) << type;
  // Only the first participant is filled; the others are set to -1 so that no zero is taken for a
  // person's id.
  HandlungRequest r = Request(97, master.PlayerID, HE_FLAG_LOCAL);
  r.Target = hideout->GebID;
  r.Start = gm_Now;
  for (int32_t& t : r.Teilnehmer) t = -1;
  r.Teilnehmer[0] = thief.PlayerID;
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  // The clock jumps to the action's own due time and a little beyond, so he_RunDue finds it due.
  // Step then carries out the commands the action posted, and results may be checked only after
  // it.
  gm_Now = h->Next;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  // Looked up again by id, since the pointer from before the run names a pool slot and not the
  // action itself.
  h = he_FindById(id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(thief.Handlung, id) << "the thief is bound while he works";
  const int32_t before = gm_GetPlayerCash(&keeper);
  // State -2 is written by hand in place of the owner check; the master's record stays. Next is
  // set to the present so that this state, and not a later appointment, is what runs.
  h->State = -2;
  h->Next = gm_Now;
  gm_AddTime(&gm_Now, 0, 0, 1);
  he_RunDue();
  Step();
  EXPECT_GT(gm_GetPlayerCash(&keeper), before) << "the takings are paid";
  EXPECT_NE(thief.Handlung, id) << "the thief is free again";
  // The action may need a few more turns to close after paying. The loop allows four and stops as
  // soon as the id is gone.
  for (int k = 0; k < 4 && he_FindById(id); ++k) {
    gm_AddTime(&gm_Now, 0, 1, 0);
    he_RunDue();
    Step();
  }
  EXPECT_EQ(he_FindById(id), nullptr);
}

// The protection demand comes to 6.5 % of the value: 20000 gives 1300.
TEST_F(UnderworldTest, ProtectionAndInspectionFines) {
  EXPECT_EQ(he_ProtectionDemand(20000), 1300);
  EXPECT_EQ(he_ProtectionDemand(0), 0);
  struct {
    int32_t value;
    int condition;
    bool defect;
    int32_t fine;
  } cases[] = {
      {10000, 70, false, 210},  // 30 % worn, 7 % of that
      {10000, 85, false, 0},    // 15 % worn passes
      {10000, 80, false, 0},    // exactly 20 % passes
      {10000, 85, true, 105},   // a worn cart fines even a sound building
      {10000, 100, true, 0},    // nothing worn, nothing to fine
      {0, 10, false, 0},
  };
  // The defect flag adds nothing of its own; it lifts the 20 % allowance. At condition 85 the wear
  // is 1500 of 10000, which costs nothing without the flag and 7 % of 1500 = 105 with it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(he_InspectionFine(c.value, c.condition, c.defect), c.fine);
  }
}

// For four spies of 126 the time grows with the class, 60 minutes for class 1 and 180 for class 3.
// The cap of 2880 minutes is two days.
TEST_F(UnderworldTest, SpiesWatchLongerWhenFewAndWeak) {
  EXPECT_EQ(he_SpyWatchMinutes(3, 126, 4), 180);
  EXPECT_EQ(he_SpyWatchMinutes(3, 1, 1), 2880) << "a lone weak spy is capped";
  EXPECT_EQ(he_SpyWatchMinutes(0, 126, 4), 60) << "class 0 counts as 1";
  // Four spies of 126 on class 3: 42 plus a draw of 0..3 minus 2.
  std::set<int> q;
  // The draw is passed in as an argument, so each result is exact: 42 + 0 - 2 = 40 up to 42 + 3 -
  // 2 = 43.
  for (int d = 0; d < 4; ++d) q.insert(he_SpyQuality(4, 126, 3, d));
  EXPECT_EQ(q, (std::set<int>{40, 41, 42, 43}));
  // Strength 0 with a draw of 0 would fall below nought, so the lower bound of 2 applies. The next
  // case runs into the upper bound of 100.
  EXPECT_EQ(he_SpyQuality(1, 0, 8, 0), 2) << "weak spies still report quality 2";
  EXPECT_EQ(he_SpyQuality(8, 252, 1, 3), 100);
}

TEST_F(UnderworldTest, ABurglaryWithoutAReportFailsOnAnyGuardedHouse) {
  for (float draw : {0.0f, 0.0005f, 0.5f}) {
    EXPECT_FALSE(he_BurglarySucceeds(draw, 0, false, 1)) << draw;
    EXPECT_FALSE(he_BurglarySucceeds(draw, 0, false, 100)) << draw;
  }
  EXPECT_TRUE(he_BurglarySucceeds(0.0f, 0, false, 0)) << "an unguarded house may fall to luck";
  EXPECT_TRUE(he_BurglarySucceeds(0.5f, 100, true, 100)) << "1 - 0.35 is above the draw";
  EXPECT_FALSE(he_BurglarySucceeds(0.7f, 100, true, 100));
}

// ------------------------------------------------ a person leaves the game

int g_crime_resets = 0;
// Stands in for the crime state command: it counts the call and changes no crime. It still has to
// report cm_Done, so that the request is answered.
int CountReset(cm_Command*, cm_RequestState* st) {
  ++g_crime_resets;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// The accused, the judge and the person at offset 20 end the trial and free the crimes when they
// leave. The accuser ends it without freeing them, and a stranger does neither.
TEST_F(UnderworldTest, ATrialEndsWhenAPartyLeavesAndOnlyTheAccusedsSideFreesTheCrimes) {
  PlayerRecord& accused = Person(0);
  PlayerRecord& accuser = Person(0);
  PlayerRecord& judge = Person(0);
  PlayerRecord& other = Person(0);
  PlayerRecord& stranger = Person(0);
  struct {
    const PlayerRecord* leaving;
    bool ends, resets;
  } cases[] = {
      {&accused, true, true}, {&judge, true, true}, {&other, true, true},
      {&accuser, true, false}, {&stranger, false, false},
  };
  cm_SetExecutor(kCmdCrimeState, CountReset);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaving->PlayerID);
    // Each case starts from an empty pool, so id 500 can be used again and the return value counts
    // this one trial only.
    he_FreeAll();
    g_crime_resets = 0;
    Handlung* h = Put(HE_PROZESS, 500, HE_FLAG_LOCAL);
    ASSERT_NE(h, nullptr);
    // The trial keeps its parties as ids in Data: the accused at 0, the accuser at 4, the judge at
    // 8 and a further party at 20.
    he_SetI32(h->Data, 0, accused.PlayerID);
    he_SetI32(h->Data, 4, accuser.PlayerID);
    he_SetI32(h->Data, 8, judge.PlayerID);
    he_SetI32(h->Data, 20, other.PlayerID);
    // Far beyond the fixture's clock, so the trial does not come due by itself and any change of
    // state comes from the person leaving.
    h->Next = {9, 0, 0, 0};
    EXPECT_EQ(he_OnCharacterLeaves(c.leaving->PlayerID), c.ends ? 1 : 0);
    // The reset is posted as a command, so the counter moves only once Step has run it.
    Step();
    EXPECT_EQ(g_crime_resets, c.resets ? 1 : 0);
    h = he_FindById(500);
    ASSERT_NE(h, nullptr);
    const int32_t state = h->State;
    EXPECT_EQ(state, c.ends ? -1 : 0);
  }
}

TEST_F(UnderworldTest, ALeavingPersonEndsOnlyTheActionsDrivenHere) {
  PlayerRecord& a = Person(0);
  PlayerRecord& b = Person(0);
  // The field at is the offset in Data where the leaving person's id is put; the other offset gets
  // a bystander. This shows which role an action type looks at: type 95 with the person at 4 goes
  // on, while HE_WERBUNG with the person at 4 ends.
  struct {
    int type, at;
    uint8_t flags;
    bool ends;
  } cases[] = {
      {HE_WERBUNG, 4, HE_FLAG_LOCAL, true},     {HE_GELIEBTE, 0, HE_FLAG_PERSONAL, true},
      {HE_ERPRESSUNG, 4, HE_FLAG_LOCAL, true},  {HE_BELEIDIGUNG, 0, HE_FLAG_LOCAL, true},
      {94, 0, HE_FLAG_LOCAL, true},             {95, 4, HE_FLAG_LOCAL, false},  // only the pupil counts
      {HE_WERBUNG, 4, HE_FLAG_REPLICA, false},  {HE_PAMPHLET, 0, HE_FLAG_LOCAL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    he_FreeAll();
    // The same type gives different results by its flags: HE_WERBUNG ends when flagged local and
    // is left alone as a replica. HE_PAMPHLET stays even when local and with the person at offset
    // 0.
    Handlung* h = Put(c.type, 600, c.flags);
    ASSERT_NE(h, nullptr);
    he_SetI32(h->Data, 0, c.at == 0 ? a.PlayerID : b.PlayerID);
    he_SetI32(h->Data, 4, c.at == 4 ? a.PlayerID : b.PlayerID);
    EXPECT_EQ(he_OnCharacterLeaves(a.PlayerID), c.ends ? 1 : 0);
  }
  EXPECT_EQ(he_OnCharacterLeaves(-12345), 0) << "an unknown person";
}

// ------------------------------------------------------- the watch's eye

std::map<int32_t, std::array<float, 3>> g_pos;
// Gives the position stored in g_pos. A null person, or one without an entry, has no position and
// yields false with out untouched.
bool FakeFigurePos(const PlayerRecord* p, float out[3]) {
  auto it = p ? g_pos.find(p->PlayerID) : g_pos.end();
  if (it == g_pos.end()) return false;
  memcpy(out, it->second.data(), sizeof(float) * 3);
  return true;
}
// Only object 77 has a place, and it is the origin. A figure with a single coordinate set in g_pos
// is therefore exactly that far from the house.
bool FakeScenePos(uint32_t obj, float out[3]) {
  if (obj != 77) return false;
  out[0] = out[1] = out[2] = 0.0f;
  return true;
}

// Patrol a goes into the pool before patrol b and so is the earlier one. Patrol b is free and
// belongs to someone else in every case, so it takes over whenever a is ruled out and b is near
// enough.
TEST_F(UnderworldTest, TheEarliestFreePatrolNearTheDeedReactsNeverTheDoersOwn) {
  he_FigurePos = FakeFigurePos;
  gm_Svc.scene_pos = FakeScenePos;
  PlayerRecord& thief_master = Person(6);
  PlayerRecord& watch_a = Person(6);
  PlayerRecord& watch_b = Person(6);
  PlayerRecord& g1 = Person(0);
  PlayerRecord& g2 = Person(0);
  PlayerRecord& g3 = Person(0);
  GebaeudeInst* house = Building(8, watch_a);
  ASSERT_NE(house, nullptr);
  house->SceneObj = 77;
  struct {
    const char* what;
    int32_t owner_a, busy_a;
    float dist_a, dist_b;
    int expect;  // 0 none, 1 the first, 2 the second
  } cases[] = {
      {"both near: the earlier", watch_a.PlayerID, -1, 100, 100, 1},
      {"the earlier far", watch_a.PlayerID, -1, 5000, 100, 2},
      {"the earlier busy", watch_a.PlayerID, 42, 100, 100, 2},
      {"the earlier the doer's own", thief_master.PlayerID, -1, 100, 100, 2},
      {"both far", watch_a.PlayerID, -1, 4001, 4000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    he_FreeAll();
    g_pos.clear();
    // The three guards stand on different axes, so all three coordinates take part in the
    // distance. The third is always at least 10100 away, outside the range of 4000.
    g_pos[g1.PlayerID] = {c.dist_a, 0, 0};
    g_pos[g2.PlayerID] = {0, 0, c.dist_b};
    g_pos[g3.PlayerID] = {0, c.dist_b + 10000, 0};
    Handlung* deed = Put(25, 700, HE_FLAG_LOCAL, thief_master.PlayerID);
    Handlung* a = Put(kStreife, 701, HE_FLAG_LOCAL, c.owner_a);
    Handlung* b = Put(kStreife, 702, HE_FLAG_LOCAL, watch_b.PlayerID);
    ASSERT_TRUE(deed && a && b);
    // Offsets 24 to 36 hold the patrol's four members and must be -1 when empty, since the zeros
    // left by Put could be read as an id. Offset 40 holds the id of the deed the patrol is busy
    // with, or -1 when it is free.
    for (Handlung* p : {a, b})
      for (int at = 24; at <= 36; at += 4) he_SetI32(p->Data, at, -1);
    he_SetI32(a->Data, 24, g1.PlayerID);
    he_SetI32(a->Data, 40, c.busy_a);
    he_SetI32(b->Data, 28, g3.PlayerID);  // a far member first: the near one spots
    he_SetI32(b->Data, 32, g2.PlayerID);
    he_SetI32(b->Data, 40, -1);
    // The range of 4000 is exclusive: in the last case patrol b stands at exactly 4000 and is not
    // taken.
    StreifeDetectInfo info{house, 4000.0f, deed, nullptr};
    EXPECT_EQ(he_StreifeDetect(&info), c.expect ? 1 : 0);
    Handlung* want = c.expect == 1 ? a : c.expect == 2 ? b : nullptr;
    EXPECT_EQ(info.patrol, want);
    if (want) {
      // Being chosen changes the patrol itself: offset 40 takes the deed's id, which makes it busy
      // for later deeds, and its Next is set afresh, counted from now.
      EXPECT_EQ(he_GetI32(want->Data, 40), 700) << "the patrol takes up the deed";
      GameTime due = gm_Now;
      gm_AddTime(&due, 0, 8, 0);
      const GameTime next = want->Next;
      EXPECT_EQ(gm_CompareTime(&next, &due), 0);
    }
    // A patrol that was passed over keeps its old mark, be it 42 or -1.
    if (c.expect != 1) {
      EXPECT_EQ(he_GetI32(a->Data, 40), c.busy_a);
    }
  }
  // A call with neither house nor deed is answered with 0.
  StreifeDetectInfo none{nullptr, 4000.0f, nullptr, nullptr};
  EXPECT_EQ(he_StreifeDetect(&none), 0);
}

// ------------------------------------------------ the chronicle's keywords

TEST_F(UnderworldTest, EventWordsAreTheLongestNameTheWordBeginsWith) {
  // The match is anchored at the start of the word and the longest name wins, so GESETZ_REL beats
  // GESETZ. No separator is needed after the name: FESTE still gives FEST.
  struct {
    const char* word;
    const char* keyword;
  } cases[] = {
      {"GESETZ_REL-PLUS_AEMTEREINKOMMEN_2", "GESETZ_REL"},
      {"GESETZ-AEMTEREINKOMMEN_2", "GESETZ"},
      {"VERMOEGEN_STEUER-5", "VERMOEGEN_STEUER"},
      {"VERMOEGEN-PLUS_5", "VERMOEGEN"},
      {"AMTSTRAEGER_INVENTAR_PLUS-xxxBIER", "AMTSTRAEGER_INVENTAR_PLUS"},
      {"INVENTAR_PLUS-xxxBIER", "INVENTAR_PLUS"},
      {"PEST-3", "PEST"},
      {"FESTE", "FEST"},
      {"NICHTS", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int n = -1;
    // The second result is the length of the name found. Event uses it to cut the name off and
    // pass on the rest.
    const int k = hst_FindEvent(c.word, &n);
    if (!c.keyword) {
      EXPECT_EQ(k, -1);
      continue;
    }
    ASSERT_GE(k, 0);
    EXPECT_STREQ(hst_EventKeywords[k], c.keyword);
    EXPECT_EQ(n, (int)strlen(c.keyword));
  }
}

// The action requests the event words posted, from command 28's payloads.
std::vector<HandlungRequest> Posted() {
  // An action request is told from other recorded payloads by its size alone. The order of posting
  // is kept, so index 0 is the first request.
  std::vector<HandlungRequest> out;
  for (const auto& p : g_seen.payloads)
    if (p.size() == sizeof(HandlungRequest)) {
      HandlungRequest r;
      // Copied out byte by byte, because a payload is a plain run of bytes and need not be aligned
      // for the struct.
      memcpy(&r, p.data(), sizeof r);
      out.push_back(r);
    }
  return out;
}

// Finds the keyword and runs it with what follows: PEST-25 matches PEST with n = 4 and hands over
// -25. An unknown word gives 0, the same as an event that refuses, so a misspelt word in a case
// expecting 0 would go unnoticed.
int Event(const char* word, HistorieGruppe* group = nullptr, int slot = HST_NO_SLOT) {
  int n = 0;
  const int k = hst_FindEvent(word, &n);
  return k < 0 ? 0 : hst_RunEvent(k, group, slot, word + n);
}

TEST_F(UnderworldTest, ThePlagueWordKeepsItsStrengthWithinOneToTen) {
  // The recorder takes the place of command 28, so requests end up in g_seen and no action is
  // created from them.
  cm_SetExecutor(kCmdCreateHE, RecordingExec);
  // Small numbers out of range are pulled to the nearest bound, 25 to 10 and 0 to 1. A missing
  // number, a letter or eleven digits that overflow 32 bits make the word fail, and nothing is
  // posted.
  struct {
    const char* word;
    int done;
    int32_t strength;
  } cases[] = {{"PEST-25", 1, 10}, {"PEST-0", 1, 1}, {"PEST-4", 1, 4}, {"PEST", 0, 0}, {"PEST-x", 0, 0},
               {"PEST-99999999999", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    g_seen = {};
    EXPECT_EQ(Event(c.word), c.done);
    Step();
    const auto posted = Posted();
    // Must be an ASSERT, because posted[0] is read below and would not exist if nothing was
    // posted.
    ASSERT_EQ(posted.size(), c.done ? 1u : 0u);
    if (!c.done) continue;
    const int typ = posted[0].Typ, hour = posted[0].Start.hour, flags = posted[0].Flags;
    EXPECT_EQ(typ, 89);
    EXPECT_EQ(hour, 11);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(he_GetI32(posted[0].Daten, 0), c.strength);
  }
}

TEST_F(UnderworldTest, FaithAndFeastWordsOutsideTheirRangeDoNothing) {
  cm_SetExecutor(kCmdCreateHE, RecordingExec);
  // Faith 1 is what the KATHOLISCH word counts. With nobody of the other faith made here, the
  // LUTHERISCH word fails although its numbers are in range.
  for (int k = 0; k < 9; ++k) Person(0).Faith = 1;
  struct {
    const char* word;
    int done;
  } cases[] = {
      {"GLAUBENSWECHSEL-KATHOLISCH_90_2", 0},  // above 80 %
      {"GLAUBENSWECHSEL-KATHOLISCH_50_9", 0},  // more than 8 groups
      {"GLAUBENSWECHSEL-KATHOLISCH_1000_2", 0},
      {"GLAUBENSWECHSEL-KATHOLISCH_80_2", 1},
      {"GLAUBENSWECHSEL-LUTHERISCH_50_2", 0},
      {"FEST-0", 0},
      {"FEST-2", 1},
      {"FEST", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    g_seen = {};
    EXPECT_EQ(Event(c.word), c.done);
    Step();
    EXPECT_EQ(Posted().size(), c.done ? 1u : 0u);
  }
  // 9 Catholics, 80 %: 7 convert, in min(2, 7 / 3) = 2 groups.
  g_seen = {};
  ASSERT_EQ(Event("GLAUBENSWECHSEL-KATHOLISCH_80_2"), 1);
  Step();
  const auto p = Posted();
  ASSERT_EQ(p.size(), 1u);
  // 80 % of 9 is 7.2, cut to 7. The request carries the number of converts at offset 0, the groups
  // at 4 and the faith at 8.
  EXPECT_EQ(he_GetI32(p[0].Daten, 0), 7);
  EXPECT_EQ(he_GetI32(p[0].Daten, 4), 2);
  EXPECT_EQ(he_GetI32(p[0].Daten, 8), 1);
}

TEST_F(UnderworldTest, ThePrisonWordStopsAtTheByteAndNeedsItsPerson) {
  PlayerRecord& p = Person(0);
  HistorieGruppe group{};
  group.Active = 1;
  // Empty slots need an id of -1, which the zero initialisation of the group does not give.
  for (auto& s : group.Slots) s = {-1, HST_NO_KEYWORD, {}};
  group.Slots[2].Id = p.PlayerID;
  p.Kerker = 250;
  // 250 + 999 would not fit in a byte, so the counter stops at 255. The word still counts as done
  // because something was added; at 255 the next one returns 0.
  EXPECT_EQ(Event("STRAFE_KERKER-999", &group, 2), 1);
  // The prison time changes through a command, so the field is read only after Step.
  Step();
  EXPECT_EQ(p.Kerker, 255) << "the counter stops instead of wrapping";
  EXPECT_EQ(Event("STRAFE_KERKER-3", &group, 2), 0) << "nothing is left to add";
  EXPECT_EQ(Event("STRAFE_KERKER-3", &group, HST_NO_SLOT), 0) << "no slot, no person";
  EXPECT_EQ(Event("STRAFE_KERKER3", &group, 2), 0) << "a word without its -";
  p.Kerker = 1;
  EXPECT_EQ(Event("STRAFE_KERKER-3", &group, 2), 1);
  Step();
  EXPECT_EQ(p.Kerker, 4);
}

TEST_F(UnderworldTest, TheTreasuryWordsTakeNoMoreThanTheTreasuryHolds) {
  // With the recorder on the money command, a payment wrongly posted would show up in
  // g_seen.payloads, which must stay empty.
  cm_SetExecutor(kCmdMoney, RecordingExec);
  // Without a treasury nothing moves.
  if (!gm_GetTreasury(1)) {
    EXPECT_EQ(Event("STADTKASSE-MINUS_500"), 0);
    EXPECT_EQ(Event("STADTKASSE-PLUS_5"), 0);
    Step();
    EXPECT_TRUE(g_seen.payloads.empty());
  }
  // These two are refused for their wording, so they hold with or without a treasury.
  EXPECT_EQ(Event("STADTKASSE-500"), 0) << "neither PLUS nor MINUS";
  EXPECT_EQ(Event("STADTKASSE"), 0);
}

TEST_F(UnderworldTest, MoneyReplacementsWorkOnlyAsRelativeToASlot) {
  PlayerRecord& p = Person(0);
  // The person needs money first: the replacement gives a share of the wealth, and the test wants
  // a figure above nought.
  cm_RequestForceMoveWare(p.PlayerID, -1, gm_CurrentTown, 5000);
  Step();
  const int32_t wealth = gm_GetPlayerWealth(p.Slot);
  ASSERT_GT(wealth, 0);
  HistorieGruppe group{};
  group.Active = 1;
  for (auto& s : group.Slots) s = {-1, HST_NO_KEYWORD, {}};
  group.Slots[0].Id = p.PlayerID;
  char out[256];
  const int geld = hst_FindReplacement("GELD");
  ASSERT_GE(geld, 0);
  EXPECT_EQ(hst_RunReplacement(geld, HST_KIND_BARE, nullptr, HST_NO_SLOT, "-%i-10", out, sizeof out), 0);
  // Slot 0 is filled here, so it is the kind NEW that is refused and not a missing person.
  EXPECT_EQ(hst_RunReplacement(geld, HST_KIND_NEW, &group, 0, "-%i-10", out, sizeof out), 0);
  EXPECT_EQ(hst_RunReplacement(geld, HST_KIND_REL, &group, 1, "-%i-10", out, sizeof out), 0) << "an empty slot";
  ASSERT_EQ(hst_RunReplacement(geld, HST_KIND_REL, &group, 0, "-%i-10", out, sizeof out), 1);
  // The number after the second dash is a divisor. The whole-number division comes before the
  // currency conversion; the other order could round differently.
  EXPECT_EQ(std::string(out), std::to_string(gm_FromTownCurrency(wealth / 10, gm_CurrentTown)));
  EXPECT_EQ(hst_RunReplacement(geld, HST_KIND_REL, &group, 0, "-%i-x", out, sizeof out), 0) << "no number";
}

TEST_F(UnderworldTest, TheMayorIsNamedAndKeptForTheUseOfLaterEntries) {
  PlayerRecord& mayor = Person(0);
  // Office 15 is the one the BUERGERMEISTER replacement looks for.
  mayor.Amt = 15;
  HistorieGruppe group{};
  group.Active = 1;
  for (auto& s : group.Slots) s = {-1, HST_NO_KEYWORD, {}};
  char out[256];
  // NEW searches for the person and stores him in slot 0 of the group. The text receives his Slot
  // while the group keeps his PlayerID, so the two checks below compare different numbers.
  ASSERT_EQ(hst_ParseContext("_NEW_0_BUERGERMEISTER-%i-", out, sizeof out, &group), 1);
  EXPECT_EQ(std::string(out), std::to_string(mayor.Slot));
  const int32_t kept = group.Slots[0].Id;
  EXPECT_EQ(kept, mayor.PlayerID);
  ASSERT_EQ(hst_ParseContext("_USE_0-%i-", out, sizeof out, &group), 1);
  EXPECT_EQ(std::string(out), std::to_string(mayor.Slot));
  // USE does not trust the stored id alone: the office is tested again, so losing it makes the
  // entry fail and switches the whole group off.
  mayor.Amt = 0;
  EXPECT_EQ(hst_ParseContext("_USE_0-%i-", out, sizeof out, &group), 0) << "no longer the mayor";
  const int32_t active = group.Active;
  EXPECT_EQ(active, 0) << "a failed replacement stops the group";
}

// The search begins at a random slot and moves by a random stride. A stride sharing a factor with
// the number of slots would skip some, as a stride of 2 over an even number sees only half, and
// some seed would then miss the only human.
TEST_F(UnderworldTest, ThePlayerPickVisitsEverySlotOnce) {
  PlayerRecord& human = Person(6);
  char out[256];
  const int k = hst_FindReplacement("RND_SPIELER");
  ASSERT_GE(k, 0);
  // Whatever start and stride the generator gives, the one human is found.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    RandomSeed(seed);
    ASSERT_EQ(hst_RunReplacement(k, HST_KIND_BARE, nullptr, HST_NO_SLOT, "-%i-", out, sizeof out), 1) << seed;
    EXPECT_EQ(std::string(out), std::to_string(human.Slot));
  }
}

// ------------------------------------------------------ a caught burglary

TEST_F(UnderworldTest, ACaughtBurglaryMakesOneCrimeOneEvidenceAndOneFine) {
  he_FigurePos = FakeFigurePos;
  gm_Svc.scene_pos = FakeScenePos;
  PlayerRecord& master = Person(6);
  PlayerRecord& victim = Person(5);
  PlayerRecord& captain = Person(6);
  PlayerRecord& thief = Person(0);
  PlayerRecord& guard = Person(0);
  GebaeudeInst* hideout = Building(4, master);
  GebaeudeInst* house = Building(8, victim);
  GebaeudeInst* watch = Building(19, captain);
  ASSERT_TRUE(hideout && house && watch);
  house->SceneObj = 77;
  // The master is given money beforehand, because the fine is later taken from his cash.
  cm_RequestForceMoveWare(master.PlayerID, -1, gm_CurrentTown, 5000);
  Step();
  g_pos.clear();
  g_pos[guard.PlayerID] = {100, 0, 0};
  // As a replica the patrol is not driven here, and its Next lies far ahead, so it only stands by
  // to be found by the detection. The test plays its part by freeing offset 40 in the loop.
  Handlung* patrol = Put(kStreife, 900, HE_FLAG_REPLICA, captain.PlayerID);
  ASSERT_NE(patrol, nullptr);
  for (int at = 24; at <= 36; at += 4) he_SetI32(patrol->Data, at, -1);
  // Offset 4 names the patrol's guard house, whose counter is checked at the end.
  he_SetI32(patrol->Data, 4, watch->GebID);
  he_SetI32(patrol->Data, 24, guard.PlayerID);
  he_SetI32(patrol->Data, 40, -1);
  patrol->Next = {99, 0, 0, 0};

  HandlungRequest r = Request(63, master.PlayerID, HE_FLAG_LOCAL);
  r.Target = -1;
  r.Start = gm_Now;
  for (int32_t& t : r.Teilnehmer) t = -1;
  r.Teilnehmer[0] = thief.PlayerID;
  he_SetI32(r.Daten, 0, house->GebID);
  he_SetI32(r.Daten, 4, hideout->GebID);
  Handlung* h = Made(Create(r));
  ASSERT_NE(h, nullptr);
  const int32_t id = h->Id;
  // The balances are read after the burglary was created, so the differences below cover only what
  // happens while it runs.
  const int32_t master_cash = gm_GetPlayerCash(&master), captain_cash = gm_GetPlayerCash(&captain);
  const int32_t fines_before = gm_GetI32(watch->Daten, 0);
  // Each turn fetches the action anew and jumps the clock to just past its next due time. The
  // limit of 200 keeps a burglary that never ends from hanging the test; the check after the loop
  // then reports it.
  for (int k = 0; k < 200 && he_FindById(id); ++k) {
    Handlung* b = he_FindById(id);
    gm_Now = b->Next;
    gm_AddTime(&gm_Now, 0, 0, 1);
    he_RunDue();
    Step();
    // The patrol makes its arrest a while after it came over.
    if (he_GetI32(patrol->Data, 40) == id && b->State == 4) he_SetI32(patrol->Data, 40, -1);
  }
  EXPECT_EQ(he_FindById(id), nullptr) << "the burglary ended";
  int crimes = 0;
  int32_t st = -1;
  for (const Straftat& s : gs_Straftaten)
    if (gs_InUse(s) && s.law == 22) {
      ++crimes;
      st = s.st_id;
      const int32_t offender = s.offender, hurt = s.victim, place = s.place, geb = house->GebID;
      EXPECT_EQ(offender, master.PlayerID);
      EXPECT_EQ(hurt, victim.PlayerID);
      EXPECT_EQ(place, geb);
    }
  EXPECT_EQ(crimes, 1);
  int evidence = 0;
  for (const Beweis& b : gs_Beweise) {
    const int32_t owner = b.owner, id2 = b.st_id;
    // Adds 1 for each piece of evidence that belongs to the captain and points to this very crime.
    evidence += owner == captain.PlayerID && id2 == st;
  }
  EXPECT_EQ(evidence, 1);
  const int32_t fine = captain_cash == 0 ? gm_GetPlayerCash(&captain) : gm_GetPlayerCash(&captain) - captain_cash;
  // The fine is drawn between 550 and 749 and turned into town currency, hence a range. The same
  // sum must then leave the master and be added to the guard house's counter.
  EXPECT_GE(fine, gm_ToTownCurrency(550, gm_CurrentTown));
  EXPECT_LE(fine, gm_ToTownCurrency(749, gm_CurrentTown));
  EXPECT_EQ(master_cash - gm_GetPlayerCash(&master), fine) << "the thieves' master pays it";
  EXPECT_EQ(gm_GetI32(watch->Daten, 0) - fines_before, fine) << "the guard house counts it";
}

// The bounds are exclusive: level 0 takes 101 to 499 but neither 100 nor 500, and level 5 takes
// 701 but not 700.
TEST_F(UnderworldTest, ABandRobsOnlyCartsOfItsLevel) {
  struct {
    int level, cargo;
    bool taken;
  } cases[] = {
      {0, 100, false}, {0, 101, true}, {0, 499, true}, {0, 500, false}, {1, 200, false}, {1, 749, true},
      {2, 999, true},  {3, 1499, true}, {4, 1750, false}, {5, 701, true}, {5, 700, false}, {6, 300, false},
  };
  for (const auto& c : cases) EXPECT_EQ(he_BandTakesCargo(c.level, c.cargo), c.taken) << c.level << " " << c.cargo;
}

TEST_F(UnderworldTest, AnAttackNeedsMoreThanTheDefence) {
  // Defence 1 + slot / 100, times 125, against the draw plus 100 x information.
  EXPECT_FALSE(he_AttackSucceeds(0, 1.0f, 25));
  // Slot 0 defends with 1 x 125. A draw of 25 plus 100 only equals that and fails, while 26 gives
  // 126 and wins. For slot 100 the defence is 250: 74 + 100 falls short, 61 + 190 = 251 is enough.
  EXPECT_TRUE(he_AttackSucceeds(0, 1.0f, 26));
  EXPECT_FALSE(he_AttackSucceeds(100, 1.0f, 74)) << "a defence of 2 holds against any plain band";
  EXPECT_TRUE(he_AttackSucceeds(100, 1.9f, 61)) << "a good spy report tips it";
  EXPECT_TRUE(he_AttackSucceeds(500, 10.0f, 0)) << "god mode's information";
}

// ------------------------------------------------ the demo town's chronicle

int g_laws = 0;
// Counts the calls of command 70 and answers the request with cm_Done, without setting any law.
int CountLaw(cm_Command*, cm_RequestState* st) {
  ++g_laws;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

class DemoChronicleEventsTest : public DemoTreeActionTest {
 protected:
  // The chronicle and the town record are global, so both are put back here; the test overwrites
  // the whole record of town 0.
  void TearDown() override {
    hst_Reset();
    hst_Mode = HST_OFF;
    init_StadtRecords[0] = saved_town_;
    gm_Now = {};
    g_seen = {};
    DemoTreeActionTest::TearDown();
  }
  StadtRecord saved_town_ = init_StadtRecords[0];
};

TEST_F(DemoChronicleEventsTest, RoundTwoShowsTheEntriesOf1401AndStartsTheirEvents) {
  for (const char* language : {"german", "english"}) {
    SCOPED_TRACE(language);
    LoadTexts(language);
    // A fatal failure inside LoadTexts only leaves that helper, so the test has to look for it and
    // stop by itself.
    if (HasFatalFailure()) return;
    memset(&init_StadtRecords[0], 0, sizeof init_StadtRecords[0]);
    // hst_LoadTown takes no argument, so the town's name and gm_CurrentTown have to be in place
    // before it is called.
    strcpy(init_StadtRecords[0].Name, "Augsburg");
    gm_CurrentTown = 0;
    gm_ResetPlayers();
    PlayerRecord& mayor = Person(5);
    snprintf(mayor.FirstName, sizeof mayor.FirstName, "Jakob");
    mayor.Amt = 15;
    PlayerRecord& me = Person(6);
    snprintf(me.FirstName, sizeof me.FirstName, "Ulrich");
    hst_FreeAll();
    hst_Mode = HST_GAME;
    ASSERT_EQ(hst_LoadTown(), 1);
    cm_SetExecutor(kCmdCreateHE, RecordingExec);
    cm_SetExecutor(70, CountLaw);
    g_laws = 0;
    g_seen = {};
    gm_Now = {2, 6, 0, 0};
    // The same seed for both languages gives each pass the same random start.
    RandomSeed(11);
    char date[HST_DATE_SIZE], text[HST_TEXT_SIZE];
    std::vector<std::string> shown;
    while (hst_NextFakeEntry(date, sizeof date, text, sizeof text, 1) == HST_SHOW) shown.push_back(text);
    // The entries' events post their commands while the entries are fetched. Step carries them
    // out, so types and laws are counted only afterwards.
    Step();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_NE(shown[1].find("Jakob"), std::string::npos) << shown[1] << ": the mayor is named";
    EXPECT_NE(shown[2].find("Jakob"), std::string::npos) << shown[2] << ": and used again";
    std::set<int> types;
    for (const HandlungRequest& q : Posted()) types.insert(q.Typ);
    EXPECT_TRUE(types.count(83)) << "the feast";
    EXPECT_TRUE(types.count(84)) << "the donation for the human player";
    EXPECT_TRUE(types.count(89)) << "the plague";
    EXPECT_EQ(g_laws, 1) << "the law is set";
    // Clears the chronicle before the next language loads the town again.
    hst_Reset();
  }
}

}  // namespace
