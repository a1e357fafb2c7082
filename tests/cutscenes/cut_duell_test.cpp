// The duel: the computer's choices, the damage of a hit, the exchanges and
// when they end, the cheaters' early shots, who posts the effects and the
// rule a duel follows when nobody watches it.
#include "cut_play_fixture.h"

#include "cut_duell.h"
#include "gm_later.h"

namespace {

uint8_t g_first = CUT_DUEL_FAIR, g_later = CUT_DUEL_FIRE;

// Both duellists decide alike: the cheat round by g_first, the exchanges
// by g_later.
int Fixed(CutInfo* info, void*) {
  info->data[0] = cut_ChoiceRoundCount == 0 ? g_first : g_later;
  return 1;
}

class CutDuell : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    g_first = CUT_DUEL_FAIR;
    g_later = CUT_DUEL_FIRE;
    cut_TypeTable[CUT_DUELL].human = Fixed;
    cut_TypeTable[CUT_DUELL].computer = Fixed;
  }
  // The local player challenges a computer.
  CutsceneEntry Duel(int32_t* other, uint32_t seed) {
    *other = Person(5);
    CutsceneEntry e = Entry(CUT_DUELL, {me, *other});
    e.master = me;
    e.seed = static_cast<int32_t>(seed);
    return e;
  }
  // A ratio of the person's vitality to its curve.
  static void SetRatio(int32_t id, float ratio) {
    PlayerRecord* p = P(id);
    const float curve = sim_GetAgeCurveValue(p);
    p->VitMod = static_cast<int32_t>(curve * ratio - curve);
  }
};

TEST_F(CutDuell, TheComputersChoiceFollowsItsDraw) {
  CutInfo info{};
  for (int32_t seed = 1; seed <= 200; ++seed) {
    cut_randseed(seed);
    const int r10 = cut_rnd(10);
    cut_randseed(seed);
    cut_ChoiceRoundCount = 0;
    cut_AiDuell(&info, nullptr);
    EXPECT_EQ(info.data[0], r10 < 8 ? CUT_DUEL_FAIR : CUT_DUEL_CHEAT) << "draw " << r10;
    cut_randseed(seed);
    const int r100 = cut_rnd(100);
    cut_randseed(seed);
    cut_ChoiceRoundCount = 2;
    cut_AiDuell(&info, nullptr);
    const int want = r100 > 50 ? CUT_DUEL_FIRE : r100 < 16 ? CUT_DUEL_COVER : CUT_DUEL_INSULT;
    EXPECT_EQ(info.data[0], want) << "draw " << r100;
  }
  cut_ChoiceRoundCount = 0;
}

TEST_F(CutDuell, CoverKeepsAHitBetweenFiveAndNineteen) {
  struct Case {
    bool cover;
    int lo, hi;
  } cases[] = {{true, 5, 19}, {false, 15, 44}};
  for (const Case& c : cases) {
    int seen_lo = 1000, seen_hi = -1;
    for (int32_t seed = 1; seed <= 3000; ++seed) {
      cut_randseed(seed);
      const int d = cut_DuelShotDamage(c.cover);
      seen_lo = d < seen_lo ? d : seen_lo;
      seen_hi = d > seen_hi ? d : seen_hi;
    }
    EXPECT_EQ(seen_lo, c.lo) << c.cover;
    EXPECT_EQ(seen_hi, c.hi) << c.cover;
  }
}

// A duellist already weak falls at the first hit: the exchange in which
// he falls is the last one played.
TEST_F(CutDuell, ACollapseEndsTheExchanges) {
  bool first_exchange = false;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    int32_t other;
    CutsceneEntry e = Duel(&other, seed);
    P(me)->Talente[3] = 252;
    P(other)->Talente[3] = 0;
    SetRatio(other, 0.1f);
    ASSERT_EQ(cut_ExecCutscene(&e), 1);
    EXPECT_EQ(cut_Duel.shots_before, 0) << "nobody cheated";
    ASSERT_TRUE(cut_Duel.over) << "a sure shot of 0.8 a exchange, three exchanges, seed " << seed;
    EXPECT_EQ(cut_Duel.exchanges, cut_Duel.over_at) << "no exchange after the collapse, seed " << seed;
    EXPECT_EQ(cut_Duel.loser, other);
    first_exchange |= cut_Duel.over_at == 1;
  }
  EXPECT_TRUE(first_exchange) << "a collapse in the first exchange ends the duel there";
}

// Two cheaters both fire before the first exchange; a duellist felled by
// an early shot still goes through the exchanges.
TEST_F(CutDuell, TwoCheatersBothFireFirst) {
  g_first = CUT_DUEL_CHEAT;
  g_later = CUT_DUEL_INSULT;
  int32_t other;
  CutsceneEntry e = Duel(&other, 5);
  P(me)->Talente[3] = 252;
  SetRatio(other, 0.1f);
  ASSERT_EQ(cut_ExecCutscene(&e), 1);
  EXPECT_EQ(cut_Duel.cheats, 2);
  EXPECT_EQ(cut_Duel.shots_before, 2);
  EXPECT_EQ(cut_Duel.exchanges, 3) << "insults only: the three exchanges are played";
  EXPECT_EQ(cut_Duel.shots, 2);
}

// Only the master's machine posts the hits and the aftermath: a duel
// played by a machine that does not lead it leaves both vitalities alone.
TEST_F(CutDuell, OnlyTheMasterPostsTheHits) {
  for (bool master : {true, false}) {
    int32_t other;
    CutsceneEntry e = Duel(&other, 9);
    if (!master) e.master = Person(5);
    P(me)->Talente[3] = 252;
    P(other)->Talente[3] = 252;
    P(me)->Talente[2] = 0;
    P(other)->Talente[2] = 0;
    const int32_t before_me = P(me)->VitMod, before_other = P(other)->VitMod;
    ASSERT_EQ(cut_ExecCutscene(&e), 1);
    for (int i = 0; i < 20; ++i) Step();
    ASSERT_GT(cut_Duel.damage[0] + cut_Duel.damage[1], 0) << "sure shots hit";
    const bool changed = P(me)->VitMod != before_me || P(other)->VitMod != before_other;
    EXPECT_EQ(changed, master) << (master ? "the master" : "another machine");
  }
}

// Without display the lower shooting talent loses, A on a tie.
TEST_F(CutDuell, HiddenTheLowerShotLoses) {
  struct Case {
    int a, b;
    bool a_loses;
  } cases[] = {{100, 200, true}, {200, 100, false}, {150, 150, true}};
  for (const Case& c : cases) {
    const int32_t a = Person(5), b = Person(5);
    P(a)->Talente[3] = static_cast<uint8_t>(c.a);
    P(b)->Talente[3] = static_cast<uint8_t>(c.b);
    CutsceneEntry e = Entry(CUT_DUELL, {a, b}, CUT_F_NO_DISPLAY);
    e.seed = 3;
    ASSERT_EQ(cut_ExecCutscene(&e), 1);
    EXPECT_EQ(cut_Duel.loser, c.a_loses ? a : b) << c.a << " against " << c.b;
    EXPECT_EQ(cut_Duel.exchanges, 0) << "no exchange is fought hidden";
  }
}

// A duel between two computers is called off at its announcement, as is
// one with a captive duellist; a human challenger's duel is announced.
TEST_F(CutDuell, AComputerOnlyDuelIsNeverPlayed) {
  const int32_t a = Person(5), b = Person(5);
  CutsceneEntry both = Entry(CUT_DUELL, {a, b});
  EXPECT_EQ(cut_AnnounceDuell(&both), 0);
  CutsceneEntry with_me = Entry(CUT_DUELL, {me, b});
  EXPECT_EQ(cut_AnnounceDuell(&with_me), 1);
  P(b)->Kerker = 1;
  EXPECT_EQ(cut_AnnounceDuell(&with_me), 0) << "a captive cannot duel";
}

}  // namespace
