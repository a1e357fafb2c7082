// The ceremonies: the day phase by the hour, the execution's manner and
// its death, the wedding's bits, the naming of a child, and that a
// ceremony changes the game alike whether it is shown or computed hidden.
#include "cut_play_fixture.h"

#include <cstring>
#include <string>

#include "cut_zeremonie.h"
#include "gm_later.h"
#include "gm_relations.h"

namespace {

class CutCeremony : public CutPlayTest {
 protected:
  // Runs the entry shown (the local player takes part) or hidden (nobody
  // of this machine does) and lets the posted commands run.
  void Play(CutsceneEntry e, bool hidden) {
    if (hidden) e.flags |= CUT_F_NO_DISPLAY;
    ASSERT_EQ(cut_ExecCutscene(&e), 1);
    for (int i = 0; i < 20; ++i) Step();
  }
};

TEST_F(CutCeremony, TheDayPhaseFollowsTheHour) {
  struct Case {
    int hour, phase;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {9, 1}, {10, 2}, {11, 2}, {12, 3}, {14, 3},
               {15, 4}, {17, 4}, {18, 5}, {19, 5}, {20, 6}, {23, 6}};
  for (const Case& c : cases) EXPECT_EQ(cut_CeremonyDayPhase(c.hour), c.phase) << c.hour;
}

TEST_F(CutCeremony, DeathAtHalfPastSevenInTheEveningAndAtEight) {
  struct Case {
    int hour, minute, phase;
  } cases[] = {{19, 30, 5}, {20, 0, 6}};
  for (const Case& c : cases) {
    const int32_t dead = Person(5);
    gm_Now.hour = static_cast<uint16_t>(c.hour);
    gm_Now.minute = static_cast<uint16_t>(c.minute);
    CutsceneEntry e = Entry(CUT_TOD, {dead});
    e.master = -1;  // nobody's game ends here
    cut_DayPhaseUsed = -1;
    Play(e, true);
    EXPECT_EQ(cut_DayPhaseUsed, c.phase) << c.hour << ":" << c.minute;
  }
}

// Each manner waits its own scene time; the condemned dies on the master's
// machine before it starts, and nowhere else.
TEST_F(CutCeremony, TheExecutionWaitsItsMannersTime) {
  struct Case {
    int manner, ms;
  } cases[] = {{0, 14000}, {1, 12000}, {2, 12000}, {3, 15000}, {4, 10000}};
  for (const Case& c : cases) {
    const int32_t condemned = Person(5);
    CutsceneEntry e = Entry(CUT_HINRICHTUNG, {condemned, me});
    e.master = me;
    e.type_data[0] = static_cast<uint8_t>(c.manner);
    cut_Waited = 0;
    Play(e, false);
    EXPECT_EQ(cut_Waited, c.ms) << "manner " << c.manner;
    EXPECT_LE(sim_GetVitality(P(condemned)), 0.0f) << "manner " << c.manner;
  }
  EXPECT_EQ(cut_ExecutionMs(5), 0) << "no sixth manner";
  const int32_t spared = Person(5);
  CutsceneEntry e = Entry(CUT_HINRICHTUNG, {spared, me});
  e.master = Person(5);
  Play(e, false);
  EXPECT_GT(sim_GetVitality(P(spared)), 0.0f) << "not the master's machine";
}

TEST_F(CutCeremony, AnEmptyNameAsksAgain) {
  struct Case {
    const char* text;
    int enter, lost, done;
  } cases[] = {{"", 1, 0, 0}, {"", 0, 1, 0}, {nullptr, 1, 1, 0}, {"Anna", 1, 0, 1},
               {"Anna", 0, 1, 1}, {"Anna", 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(cut_BirthNameDone(c.text, c.enter, c.lost), c.done) << (c.text ? c.text : "null") << c.enter << c.lost;
  char name[16];
  memset(name, 'x', sizeof name);
  cut_SetBirthName(name, "Bartholomaeus-Maximilian");
  EXPECT_EQ(strlen(name), 15u);
  EXPECT_EQ(std::string(name), "Bartholomaeus-M");
  cut_SetBirthName(name, "Eva");
  EXPECT_EQ(std::string(name), "Eva");
  EXPECT_EQ(name[15], 0);
}

// The birth's speech: a variant pair for each of the four sexes of parent
// and child.
TEST_F(CutCeremony, TheBirthSpeechFollowsTheSexes) {
  struct Case {
    int parent, child, lo;
  } cases[] = {{0, 0, 0}, {0, 1, 2}, {1, 0, 4}, {1, 1, 6}};
  for (const Case& c : cases)
    for (int32_t seed = 1; seed < 20; ++seed) {
      cut_randseed(seed);
      const int v = cut_BirthSpeechVariant(c.parent, c.child);
      EXPECT_GE(v, c.lo);
      EXPECT_LE(v, c.lo + 1);
    }
}

// Shown or hidden, a ceremony changes the game alike: the wedding's bits,
// the condemned's death, the child's kind and the salon's opinions.
TEST_F(CutCeremony, ShownAndHiddenChangeTheSame) {
  struct Result {
    uint32_t bits0, bits1;
    bool dead;
    int kind;
    int opinion_host, opinion_guest;
  };
  auto run = [&](bool hidden) {
    Result r{};
    // Shown: the local player leads; hidden: a computer leads and the
    // local player, whose machine is the master, takes no part.
    const int32_t lead = hidden ? Person(5) : me;
    const int32_t partner = Person(5);
    P(lead)->Sex = 0;
    P(partner)->Sex = 1;
    CutsceneEntry w = Entry(CUT_HOCHZEIT, {lead, partner});
    w.master = me;
    Play(w, hidden);
    r.bits0 = P(lead)->Flags456 & 0x40000;
    r.bits1 = P(partner)->Flags456 & 0x40000;
    const int32_t condemned = Person(5);
    CutsceneEntry x = Entry(CUT_HINRICHTUNG, {condemned, lead});
    x.master = me;
    Play(x, hidden);
    r.dead = sim_GetVitality(P(condemned)) <= 0.0f;
    const int32_t child = Person(0);
    P(lead)->Spouse = partner;
    CutsceneEntry b = Entry(CUT_GEBURT, {lead, child});
    b.master = me;
    Play(b, hidden);
    r.kind = P(child)->Kind;
    const int32_t guest = Person(5);
    CutsceneEntry s = Entry(CUT_SALON, {lead, guest});
    s.master = me;
    const int host0 = gm_GetRelation(P(lead)->Slot, P(guest)->Slot);
    const int guest0 = gm_GetRelation(P(guest)->Slot, P(lead)->Slot);
    Play(s, hidden);
    r.opinion_host = gm_GetRelation(P(lead)->Slot, P(guest)->Slot) - host0;
    r.opinion_guest = gm_GetRelation(P(guest)->Slot, P(lead)->Slot) - guest0;
    return r;
  };
  const Result shown = run(false), hidden = run(true);
  for (const Result* r : {&shown, &hidden}) {
    EXPECT_EQ(r->bits0, 0x40000u);
    EXPECT_EQ(r->bits1, 0x40000u);
    EXPECT_TRUE(r->dead);
    EXPECT_EQ(r->kind, 8);
    EXPECT_EQ(r->opinion_host, 10) << "the salon adds 10 once";
    EXPECT_EQ(r->opinion_guest, 10);
  }
}

}  // namespace
