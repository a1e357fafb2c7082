// Starting queued cutscenes: readying on the master's machine, the retries
// of a failed ready, the election of a new master, and what a machine does
// with a due entry it takes no part in.
#include "cut_dispatch.h"
#include "cut_play_fixture.h"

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

}  // namespace
