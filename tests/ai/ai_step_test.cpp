// The desires and the pacing of the computer players' turns: the desire
// update, the main desire, the number of persons visited per clock step,
// the hours in which persons decide, the vitality decay and the machine
// that thinks for a person.
#include "ai_fixture.h"

namespace {

using AiStepTest = AiTest;

TEST_F(AiStepTest, TheStandardStepAndItsClamp) {
  PlayerRecord* p = Make(3);
  // A frozen main desire that stays the strongest, so that nothing switches.
  ai_MainDesire(p) = AI_GEMEINHEIT;
  ai_Value(p, AI_GEMEINHEIT) = 999.0f;
  struct Case {
    int desire;
    float gain, decay, value, want;
  } cases[] = {
      {AI_BERUF, 2.0f, 0.002f, 500.0f, 501.0f},        // 2 + 500 - 1
      {AI_BILDUNG, 0.0f, 0.5f, 10.0f, 5.0f},           // decays
      {AI_AMT, 30.0f, 0.0f, 990.0f, 1000.0f},          // capped at 1000
      {AI_ANSEHEN, -50.0f, 0.0f, 20.0f, 0.0f},         // never below 0
      {AI_TRAEGHEIT, 20.0f, 0.02f, 100.0f, 118.0f},    // inertia takes the step too
  };
  for (const Case& c : cases) {
    ai_Gain(p, c.desire) = c.gain;
    ai_Decay(p, c.desire) = c.decay;
    ai_Value(p, c.desire) = c.value;
  }
  ai_UpdateDesires(p);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ai_Value(p, c.desire), c.want) << c.desire;
}

TEST_F(AiStepTest, SpecialDesiresOutsideTheMainDesire) {
  PlayerRecord* p = Make(2, 100.0f);
  for (int d = 0; d < AI_DESIRES; ++d) ai_Gain(p, d) = 10.0f;
  ai_MainDesire(p) = AI_BERUF;
  p->APLeft = 7;
  p->WealthTrend = 0.5f;
  ai_UpdateDesires(p);
  EXPECT_EQ(ai_Value(p, AI_UNVERSEHRTHEIT), 0.0f);
  EXPECT_EQ(ai_Value(p, AI_APS), 0.0f) << "more than 6 action points";
  EXPECT_FLOAT_EQ(ai_Value(p, AI_WOHNUNG), 110.0f) << "no residence, not kind 3";
  EXPECT_FLOAT_EQ(ai_Value(p, AI_GELD), 105.0f) << "the gain weighed by the wealth trend";
  EXPECT_FLOAT_EQ(ai_Value(p, AI_BERUF), 100.0f) << "the main desire is frozen";

  PlayerRecord* q = Make(3, 100.0f);
  for (int d = 0; d < AI_DESIRES; ++d) ai_Gain(q, d) = 10.0f;
  q->APLeft = 6;
  ai_MainDesire(q) = AI_BERUF;
  ai_UpdateDesires(q);
  EXPECT_FLOAT_EQ(ai_Value(q, AI_APS), 110.0f) << "6 action points still count";
  EXPECT_EQ(ai_Value(q, AI_WOHNUNG), 0.0f) << "kind 3 wants no residence";
}

TEST_F(AiStepTest, TheMainDesireChoice) {
  // All zero: the last desire visited wins the ties.
  PlayerRecord* p = Make(3, 0.0f);
  ai_UpdateDesires(p);
  EXPECT_EQ(ai_MainDesire(p), 12);

  // The main desire counts double at inertia 0 and is held against a
  // stronger one.
  PlayerRecord* q = Make(3, 0.0f);
  ai_MainDesire(q) = AI_BERUF;
  ai_Value(q, AI_BERUF) = 400.0f;
  ai_Value(q, AI_GELD) = 700.0f;
  ai_UpdateDesires(q);
  EXPECT_EQ(ai_MainDesire(q), AI_BERUF);
  // At inertia 500 the advantage is gone; given up at 1000 it drops to 950.
  ai_Value(q, AI_BERUF) = 1000.0f;
  ai_Value(q, AI_GELD) = 1000.0f;
  ai_Value(q, AI_TRAEGHEIT) = 600.0f;
  ai_UpdateDesires(q);
  EXPECT_EQ(ai_MainDesire(q), AI_GELD);
  EXPECT_EQ(ai_Value(q, AI_BERUF), 950.0f);
  EXPECT_EQ(ai_Value(q, AI_TRAEGHEIT), 0.0f) << "a switch resets the inertia";

  // Bodily integrity is zeroed before it is weighed, so it never takes over.
  PlayerRecord* r = Make(3, 0.0f);
  ai_MainDesire(r) = AI_BILDUNG;
  ai_Value(r, AI_UNVERSEHRTHEIT) = 1000.0f;
  ai_Value(r, AI_BILDUNG) = 10.0f;
  ai_UpdateDesires(r);
  EXPECT_EQ(ai_MainDesire(r), AI_BILDUNG);
}

// ----------------------------------------------------------- pacing

struct TickCase {
  const char* what;
  GameTime last, now;
  float fraction;
  int visits;
  uint16_t last_hour_after;
};

TEST_F(AiStepTest, PersonsVisitedPerClockStep) {
  const TickCase cases[] = {
      {"5 minutes", {2, 8, 0, 0}, {2, 8, 5, 0}, 0.0f, 64, 8},
      {"1 minute carries 0.8", {2, 8, 0, 0}, {2, 8, 1, 0}, 0.0f, 12, 8},
      {"the fifth minute adds the carried person", {2, 8, 0, 0}, {2, 8, 1, 0}, 0.8f, 13, 8},
      {"no time passed", {2, 8, 0, 0}, {2, 8, 0, 0}, 0.0f, 0, 8},
      {"before 6:00", {2, 5, 50, 0}, {2, 5, 59, 0}, 0.0f, 0, 5},
      {"at 23:00", {2, 22, 50, 0}, {2, 23, 0, 0}, 0.0f, 0, 22},
      {"a gap of 90 minutes works off one hour", {2, 8, 0, 0}, {2, 9, 30, 0}, 0.0f, 768, 9},
      {"the first step of a round", {1, 20, 0, 0}, {2, 6, 10, 0}, 0.0f, 0, 6},
  };
  for (const TickCase& c : cases) {
    ai_ResetClock();
    ai_ClockRecord.Last = c.last;
    ai_ClockRecord.Fraction = c.fraction;
    ai_ClockRecord.NextPlayer = 700;
    gm_Now = c.now;
    ai_Tick();
    EXPECT_EQ((ai_ClockRecord.NextPlayer - 700 + 768) % 768, c.visits % 768) << c.what;
    EXPECT_EQ(+ai_ClockRecord.Last.hour, c.last_hour_after) << c.what;
  }
  // The one-minute steps carry 0.8 each: 12, then 13 while the carried
  // part reaches 1 (12.8 per minute, 64 in five minutes).
  ai_ResetClock();
  ai_ClockRecord.Last = {2, 8, 0, 0};
  gm_Now = {2, 8, 0, 0};
  int seen[5];
  for (int i = 0; i < 5; ++i) {
    int before = ai_ClockRecord.NextPlayer;
    gm_Now.minute++;
    ai_Tick();
    seen[i] = ai_ClockRecord.NextPlayer - before;
  }
  EXPECT_EQ(std::vector<int>(seen, seen + 5), (std::vector<int>{12, 13, 13, 13, 13}));
  // After a long gap every step works off one more hour.
  ai_ResetClock();
  ai_ClockRecord.Last = {2, 7, 0, 0};
  gm_Now = {2, 12, 0, 0};
  ai_Tick();
  ai_Tick();
  EXPECT_EQ(+ai_ClockRecord.Last.hour, 9);
  EXPECT_EQ(+ai_ClockRecord.NextPlayer, 0) << "twice all 768";
}

// A person decides only from 7 to 21 o'clock; carts and vitality are
// handled from 6:00 to 22:59.
TEST_F(AiStepTest, DecisionsOnlyInTheirHoursVitalityWhenTheStepRuns) {
  struct Case {
    uint16_t hour;
    bool decides, decays;
  } cases[] = {{6, false, true}, {7, true, true}, {21, true, true}, {22, false, true}, {23, false, false}};
  for (const Case& c : cases) {
    gm_ResetPlayers();
    PlayerRecord* p = Make(3, 500.0f);
    ASSERT_LT(p->Slot, 700) << "inside the slots the step visits";
    p->Alive = 100;
    p->VitMod = 100;
    ai_ResetClock();
    ai_ClockRecord.Last = {2, c.hour, 0, 0};
    gm_Now = {2, c.hour, 59, 0};
    ai_Tick();
    Drain();
    EXPECT_EQ(ai_MethodToRun(p) != 0, c.decides) << c.hour;
    EXPECT_EQ(p->VitMod, c.decays ? 88 : 100) << c.hour;
  }
}

TEST_F(AiStepTest, VitalityModifierShrinksTowardZero) {
  struct Case {
    int32_t from, to;
  } cases[] = {{100, 88}, {1, 0}, {-100, -88}, {0, 0}};
  for (const Case& c : cases) {
    gm_ResetPlayers();
    PlayerRecord* p = Make(10);
    p->VitMod = c.from;
    ai_ResetClock();
    ai_ClockRecord.Last = {2, 8, 0, 0};
    gm_Now = {2, 9, 0, 0};  // 60 minutes: everybody once
    ai_Tick();
    Drain();
    EXPECT_EQ(p->VitMod, c.to) << c.from;
  }
}

// ----------------------------------------------------------- locality

TEST_F(AiStepTest, TheMachineThatThinksForAPerson) {
  PlayerRecord* even = Make(5);
  PlayerRecord* odd = Make(5);
  if (even->PlayerID % 2) std::swap(even, odd);
  PlayerRecord* human = Make(6);
  PlayerRecord* worker = Make(0);
  // Nobody plays: every computer person thinks here, without a modulo.
  cm_HumanPlayers = 0;
  EXPECT_TRUE(ai_IsLocalAIMeister(even) && ai_IsLocalAIMeister(odd));
  // Two players take turns on this machine: the PlayerID chooses the turn.
  cm_HumanPlayers = 2;
  ai_TurnPlayer = 0;
  EXPECT_TRUE(ai_IsLocalAIMeister(even));
  EXPECT_FALSE(ai_IsLocalAIMeister(odd));
  ai_TurnPlayer = 1;
  EXPECT_FALSE(ai_IsLocalAIMeister(even));
  EXPECT_TRUE(ai_IsLocalAIMeister(odd));
  EXPECT_FALSE(ai_IsLocalAIMeister(human)) << "kind 6 is no computer person";
  EXPECT_TRUE(ai_IsLocalObject(odd)) << "a local game handles every object";
  EXPECT_TRUE(ai_IsLocalWorker(worker));
  EXPECT_FALSE(ai_IsLocalWorker(even));
}

TEST_F(AiStepTest, AMasterOfAPlayerAtAnotherMachineIsNeverEvaluatedHere) {
  GebaeudeInst* g = gm_CreateGebaeude(23, GM_NO_SLOT);
  ASSERT_NE(g, nullptr);
  PlayerRecord* owner = Make(7);
  PlayerRecord* master = Make(2);
  master->Beruf = 6;
  master->Arbeitsplatz = gm_GebHandle(g);
  g->Occupant = owner->Slot;
  ai_ResetMeisterState(master);
  EXPECT_EQ(master->MeisterState[0], 1);
  EXPECT_EQ(master->MeisterState[3], -1);
  gm_Now = {2, 9, 0, 0};
  EXPECT_FALSE(ai_IsLocalMeister(master));
  EXPECT_EQ(ai_EvaluateMeister(master), 0);
  owner->Kind = 6;
  EXPECT_TRUE(ai_IsLocalMeister(master));
  gm_Now = {2, 6, 29, 0};
  EXPECT_EQ(ai_EvaluateMeister(master), 0) << "not before 6:30";
}

// ----------------------------------------------------------- clock record

TEST_F(AiStepTest, TheClockRecordIsCheckedWhenItComesFromOutside) {
  ai_ResetClock();
  ai_ClockRecord.NextPlayer = 321;
  ai_ClockRecord.Last = {7, 14, 30, 5};
  ai_ClockRecord.Fraction = 0.4f;
  uint8_t bytes[24];
  ai_StoreClock(bytes);
  int32_t next;
  memcpy(&next, bytes, 4);
  EXPECT_EQ(next, 321);
  uint16_t hour;
  memcpy(&hour, bytes + 8, 2);
  EXPECT_EQ(hour, 14);
  ai_ResetClock();
  ASSERT_EQ(ai_LoadClock(bytes), 1);
  EXPECT_EQ(+ai_ClockRecord.NextPlayer, 321);
  EXPECT_EQ(+ai_ClockRecord.Last.minute, 30);

  struct Bad {
    const char* what;
    int offset;
    int32_t value;
  } bad[] = {{"slot 768", 0, 768}, {"slot -1", 0, -1}, {"minute 60", 10, 60}};
  for (const Bad& b : bad) {
    uint8_t copy[24];
    memcpy(copy, bytes, 24);
    memcpy(copy + b.offset, &b.value, 4);
    EXPECT_EQ(ai_LoadClock(copy), 0) << b.what;
    EXPECT_EQ(+ai_ClockRecord.NextPlayer, 321) << b.what << ": the record is kept";
  }
  uint8_t copy[24];
  memcpy(copy, bytes, 24);
  float one = 1.0f;
  memcpy(copy + 20, &one, 4);
  EXPECT_EQ(ai_LoadClock(copy), 0) << "a whole carried person";
}

}  // namespace
