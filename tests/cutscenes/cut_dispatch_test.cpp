// Starting queued cutscenes: readying on the master's machine, the retries
// of a failed ready, the election of a new master, and what a machine does
// with a due entry it takes no part in.
#include <string>

#include "cut_dispatch.h"
#include "cut_play_fixture.h"
#include "he_msgbox.h"
#include "he_pool.h"

namespace {

class CutDispatch : public CutPlayTest {
 protected:
  // A main callback that only counts how often it ran.
  static inline int played;
  static int CountingMain(CutsceneEntry*) {
    ++played;
    return 1;
  }
  static int Refuse(CutsceneEntry*) { return 0; }
  void SetUp() override {
    CutPlayTest::SetUp();
    played = 0;
  }
};

TEST_F(CutDispatch, AFailedReadyRetriesEveryHalfHourAndMovesPastTenToTheNextMorning) {
  // A bound entry whose other human is busy in another cutscene cannot be
  // readied: every try after the hour before its start moves it on.
  int32_t other = Person(7);
  P(other)->v520 = 55;
  CutsceneEntry e = Entry(CUT_DUELL, {me, other}, CUT_F_BOUND);
  StartAt(&e, 2, 20, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  struct Try {
    int hour, minute;       // now
    int round, to_hour, to_minute;  // the start after the try
  } tries[] = {
      {19, 1, 2, 20, 30}, {19, 31, 2, 21, 0}, {20, 1, 2, 21, 30}, {20, 31, 3, 7, 0},
  };
  for (const Try& t : tries) {
    gm_Now = {2, static_cast<uint16_t>(t.hour), t.minute, 0};
    cut_Dispatch();
    ASSERT_EQ(cut_FindCutscene(q->id), q) << t.hour << ":" << t.minute;
    const GameTime s = StartOf(q);
    const int round = s.round, hour = s.hour, minute = s.minute;
    EXPECT_EQ(round, t.round) << t.hour << ":" << t.minute;
    EXPECT_EQ(hour, t.to_hour) << t.hour << ":" << t.minute;
    EXPECT_EQ(minute, t.to_minute) << t.hour << ":" << t.minute;
    EXPECT_EQ(q->readied, 0);
    EXPECT_EQ(q->master, me) << "alone this machine takes the entry over";
  }
  // Before the hour ahead nothing is tried.
  gm_Now = {3, 5, 59, 0};
  cut_Dispatch();
  const GameTime s = StartOf(q);
  const int hour = s.hour, minute = s.minute;
  EXPECT_EQ(hour, 7);
  EXPECT_EQ(minute, 0);
}

TEST_F(CutDispatch, ANewMasterMovesTheStartByFiveMinutesAndTheLastComputerBecomesMaster) {
  // The local player masters an entry he takes no part in; without a human
  // participant the last listed one is elected.
  int32_t a = Person(4), b = Person(4), c = Person(5);
  CutsceneEntry e = Entry(CUT_TEST, {a, b, c});
  e.master = me;
  StartAt(&e, 2, 12, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  gm_Now = {2, 11, 30, 0};
  cut_Dispatch();
  EXPECT_EQ(q->master, c);
  EXPECT_EQ(q->readied, 0);
  const GameTime s = StartOf(q);
  const int hour = s.hour, minute = s.minute;
  EXPECT_EQ(hour, 12);
  EXPECT_EQ(minute, 5);
  // The first human participant wins over any computer listed before him.
  int32_t h = Person(7);
  CutsceneEntry e2 = Entry(CUT_TEST, {a, h, c});
  e2.master = me;
  CutsceneEntry* q2 = Alloc(e2);
  ASSERT_NE(q2, nullptr);
  EXPECT_EQ(cut_CheckMaster(q2), 0);
  EXPECT_EQ(q2->master, h);
  EXPECT_EQ(cut_CheckMaster(q2), 1) << "a master who takes part stays";
}

TEST_F(CutDispatch, ReadyingBindsTheParticipantsAndTheAnnouncementCanCancel) {
  int32_t other = Person(4);
  cut_SetType(CUT_DUELL, CountingMain, nullptr, nullptr, Refuse, 0);
  CutsceneEntry e = Entry(CUT_DUELL, {me, other});
  StartAt(&e, 2, 12, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  const int32_t id = q->id;
  gm_Now = {2, 11, 1, 0};
  cut_Dispatch();
  EXPECT_EQ(P(me)->v520, id);
  EXPECT_EQ(P(other)->v520, id);
  // The refused announcement posted the end of the cutscene, which frees
  // it and unbinds everybody once it has run.
  Step();
  EXPECT_EQ(cut_FindCutscene(id), nullptr);
  EXPECT_EQ(P(me)->v520, -1);
  EXPECT_EQ(played, 0);
}

TEST_F(CutDispatch, AnUnboundEntryLosesItsVanishedAndBusyParticipants) {
  int32_t busy = Person(7), gone = Person(4), stays = Person(4);
  P(busy)->v520 = 77;
  CutsceneEntry e = Entry(CUT_TEST, {me, busy, gone, stays});
  e.master = me;
  StartAt(&e, 2, 12, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  gm_KillPlayer(P(gone)->Slot, 1);
  ASSERT_EQ(cut_CutsceneReady(q), 1);
  EXPECT_EQ(q->count, 4) << "places keep their order";
  EXPECT_EQ(q->participants[0], me);
  EXPECT_EQ(q->participants[1], -1);
  EXPECT_EQ(q->participants[2], -1);
  EXPECT_EQ(q->participants[3], stays);
  EXPECT_EQ(P(busy)->v520, 77);
  EXPECT_EQ(P(stays)->v520, q->id);
}

TEST_F(CutDispatch, ANonParticipantFreesADueEntryAtOnce) {
  // A trial readied by another machine: this one takes no part and drops
  // it the first frame after its start.
  int32_t a = Person(7), b = Person(4);
  cut_SetType(CUT_PROZESS, CountingMain, nullptr, nullptr, Refuse, 0);
  CutsceneEntry e = Entry(CUT_PROZESS, {a, b}, CUT_F_BOUND);
  e.master = a;
  StartAt(&e, 2, 12, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  const int32_t id = q->id;
  gm_Now = {2, 12, 0, 0};
  cut_Dispatch();
  EXPECT_NE(cut_FindCutscene(id), nullptr) << "not yet due at its start minute";
  gm_Now = {2, 12, 1, 0};
  cut_Dispatch();
  EXPECT_EQ(cut_FindCutscene(id), nullptr);
  EXPECT_EQ(played, 0);
}

TEST_F(CutDispatch, ABoundParticipantWaitsForItsBindingAndAnEntryWithoutAnnouncementRunsAtItsStart) {
  int32_t a = Person(7);
  cut_SetType(CUT_PROZESS, CountingMain, nullptr, nullptr, Refuse, 0);
  CutsceneEntry e = Entry(CUT_PROZESS, {a, me}, CUT_F_BOUND);
  e.master = a;
  StartAt(&e, 2, 12, 0);
  CutsceneEntry* q = Alloc(e);
  ASSERT_NE(q, nullptr);
  const int32_t id = q->id;
  gm_Now = {2, 13, 0, 0};
  cut_Dispatch();
  EXPECT_EQ(cut_FindCutscene(id), q) << "never bound: it stays queued";
  EXPECT_EQ(played, 0);
  P(me)->v520 = id;
  cut_Dispatch();
  EXPECT_EQ(played, 1);
  EXPECT_EQ(cut_FindCutscene(id), nullptr);

  // A type without announcement runs whether or not it was readied.
  cut_SetType(CUT_TEST, CountingMain, nullptr, nullptr, nullptr, 0);
  CutsceneEntry t = Entry(CUT_TEST, {a});
  t.master = a;
  StartAt(&t, 2, 12, 30);
  CutsceneEntry* qt = Alloc(t);
  ASSERT_NE(qt, nullptr);
  cut_Dispatch();
  EXPECT_EQ(played, 2);
  EXPECT_EQ(cut_FindCutscene(qt->id), nullptr);
}

TEST_F(CutDispatch, TheRoundTransitionPlaysItsEntriesInIdOrderAndDropsTheOthers) {
  static int order[4];
  static int n;
  n = 0;
  cut_SetType(CUT_TEST, [](CutsceneEntry* e) {
    if (n < 4) order[n++] = e->id;
    return 1;
  }, nullptr, nullptr, nullptr, 0);
  int32_t other = Person(4);
  cut_NextId = 7;
  CutsceneEntry* seven = Alloc(Entry(CUT_TEST, {me}, CUT_F_ROUND_END));
  cut_NextId = 5;
  CutsceneEntry* five = Alloc(Entry(CUT_TEST, {me}, CUT_F_ROUND_END));
  cut_NextId = 6;
  CutsceneEntry* six = Alloc(Entry(CUT_TEST, {other}, CUT_F_ROUND_END));
  ASSERT_TRUE(seven && five && six);
  EXPECT_EQ(cut_RunReadyCutscenes(me_slot), 1);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(order[0], 5);
  EXPECT_EQ(order[1], 7);
  EXPECT_EQ(cut_NextReadyCutscene(), nullptr) << "the one without the player was dropped";
  EXPECT_EQ(P(me)->v520, -1);
}

// The announcement box as command 28 carries it: the request, the text and,
// after its zero, the sample's name.
TEST_F(CutDispatch, TheAnnouncementBoxIsBoundToTheEntryAndJumpsOnlyWhenAsked) {
  GebaeudeInst* g = gm_CreateGebaeude(4, me_slot);
  ASSERT_NE(g, nullptr);
  const ObjektInst* room = gm_GetGebaeudeHauptraum(g);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(gm_ObjKind(room->ObjProt), 2) << "the jump leads into a room of the building";
  cm_ExecTable[28] = RecordingExec;
  struct Case {
    uint8_t flags;
    int32_t target;
    const char* second;
    uint8_t box_flags;
    int32_t room;
  } cases[] = {
      {0, -1, nullptr, HE_MB_CUT | HE_MB_SELECT, -1},
      {CUT_F_QUICK_JUMP, -1, "", HE_MB_CUT | HE_MB_SELECT, -1},
      {0, g->GebID, nullptr, HE_MB_CUT | HE_MB_SELECT, room->ObjID},
      {CUT_F_QUICK_JUMP, g->GebID, "_DUELL_ANKUENDIGUNG", HE_MB_CUT | HE_MB_SELECT | HE_MB_QUICKJUMP | HE_MB_SECOND_TEXT,
       room->ObjID},
  };
  for (const Case& c : cases) {
    g_seen = {};
    CutsceneEntry e = Entry(CUT_DUELL, {me}, c.flags);
    e.target = c.target;
    CutsceneEntry* q = Alloc(e);
    ASSERT_NE(q, nullptr);
    ASSERT_GE(cut_Announce(me, q, "A challenge", c.second), 0);
    Step();
    ASSERT_EQ(g_seen.payloads.size(), 1u);
    const std::vector<uint8_t>& b = g_seen.payloads[0];
    ASSERT_GE(b.size(), sizeof(HandlungRequest));
    HandlungRequest r;
    memcpy(&r, b.data(), sizeof r);
    EXPECT_EQ(r.Typ, HE_MESSAGEBOX);
    EXPECT_EQ(r.Owner, me);
    EXPECT_EQ(r.Target, -1);
    EXPECT_EQ(r.Flags, 9);
    EXPECT_EQ(gm_GetI32(r.Daten, HE_MB_GEB), c.target);
    EXPECT_EQ(gm_GetI32(r.Daten, HE_MB_ROOM), c.room);
    EXPECT_EQ(gm_GetI32(r.Daten, HE_MB_CUTSCENE), q->id);
    EXPECT_EQ(r.Daten[HE_MB_FLAGS], c.box_flags) << int(c.flags) << " " << c.target;
    const char* text = reinterpret_cast<const char*>(b.data() + sizeof r);
    EXPECT_STREQ(text, "A challenge");
    const size_t second = sizeof r + strlen(text) + 1;
    if (c.second && c.second[0]) {
      ASSERT_LT(second, b.size());
      EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + second), c.second);
      EXPECT_EQ(b.size(), second + strlen(c.second) + 1) << "the length counts both texts and both zeros";
    } else {
      EXPECT_EQ(b.size(), second);
    }
    cut_FreeCutscene(q->id);
  }
  // A text and sample name that do not fit one command are not posted.
  std::string longer(CM_PAYLOAD, 'x');
  CutsceneEntry* q = Alloc(Entry(CUT_DUELL, {me}));
  ASSERT_NE(q, nullptr);
  g_seen = {};
  EXPECT_EQ(cut_Announce(me, q, longer.c_str(), nullptr), -1);
  EXPECT_EQ(cut_Announce(me, q, longer.substr(0, 600).c_str(), longer.substr(0, 300).c_str()), -1);
  Step();
  EXPECT_TRUE(g_seen.payloads.empty());
}

}  // namespace
