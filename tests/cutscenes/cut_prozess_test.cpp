// The trial played alone on this machine: which phases are held (two
// crimes and a not-guilty plea go straight to the vote, three crimes open
// the torture demand), how the charges weigh, the verdict of the votes and
// the decisions a record may carry.
#include "cut_play_fixture.h"

#include <string>
#include <vector>

#include "cm_queue.h"

#include "ai_decide.h"
#include "cut_sitzung.h"
#include "cut_theatre.h"
#include "gs.h"
#include "tb.h"

namespace {

struct Seen {
  std::vector<int> phases;
  float weight_at_demand = -1;
};
Seen g_trial;

// The computers decide as the game's do; the log keeps the phases asked.
// The log keeps the phases in which a computer decided.
int LoggingAi(CutInfo* info, void* arg) {
  TrialState t;
  memcpy(&t, arg, sizeof t);
  const int r = cut_AiProzess(info, arg);
  int32_t d;
  memcpy(&d, info->data, sizeof d);
  if (d != -1 && (g_trial.phases.empty() || g_trial.phases.back() != t.phase)) g_trial.phases.push_back(t.phase);
  if (t.phase == 1) g_trial.weight_at_demand = t.weight;
  return r;
}

class CutProzess : public CutPlayTest {
 protected:
  void SetUp() override {
    CutPlayTest::SetUp();
    gs_ResetGesetze();
    memset(gs_Straftaten, 0, sizeof gs_Straftaten);
    g_trial = Seen{};
    cut_TypeTable[CUT_PROZESS].computer = LoggingAi;
  }
  void TearDown() override {
    memset(gs_Straftaten, 0, sizeof gs_Straftaten);
    gs_ResetGesetze();
    CutPlayTest::TearDown();
  }
  // A crime of the accused against the law, dealt with by the trial action.
  void Crime(int i, int32_t offender, int32_t victim, int law) {
    Straftat& s = gs_Straftaten[i];
    s.st_id = 500 + i;
    s.offender = offender;
    s.victim = victim;
    s.law = static_cast<uint8_t>(law);
    s.place = -1;
    s.state = kAction;
    s.limitation = 10;
  }
  // The local player is the accused; he pleads by his time bar's default
  // (not guilty); the court and the plaintiff are computers.
  CutsceneEntry Trial(bool torturer) {
    plaintiff = Person(5);
    CutsceneEntry e = Entry(CUT_PROZESS, {plaintiff, me, Person(12), Person(12), Person(3)});
    if (torturer) e.participants[e.count++] = Person(3);
    e.master = me;
    e.seed = 4711;
    memcpy(e.type_data, &kAction, sizeof kAction);
    return e;
  }
  static constexpr int32_t kAction = 777;
  int32_t plaintiff = -1;
};

TEST_F(CutProzess, TwoCrimesAndANotGuiltyPleaGoStraightToTheVote) {
  CutsceneEntry e = Trial(true);
  Crime(0, me, plaintiff, 2);
  Crime(1, me, plaintiff, 3);
  EXPECT_EQ(cut_ExecCutscene(&e), 1);
  // The computers are asked in the vote (and perhaps for the punishment),
  // never for the torture.
  ASSERT_FALSE(g_trial.phases.empty());
  EXPECT_EQ(g_trial.phases.front(), 4);
  for (int ph : g_trial.phases) EXPECT_TRUE(ph == 4 || ph == 5) << ph;
  EXPECT_GE(cut_ChoiceRoundCount, 2);  // the plea and the vote
}

TEST_F(CutProzess, ThreeCrimesOfOneLawWeighThreeTimesAndOpenTheTortureDemand) {
  CutsceneEntry e = Trial(true);
  for (int i = 0; i < 3; ++i) Crime(i, me, plaintiff, 4);
  Gesetz law{}, law0{};
  ASSERT_EQ(gs_GetGesetz(4, &law), 1);
  ASSERT_EQ(gs_GetGesetz(0, &law0), 1);
  const float factors[5] = {1.4f, 1.2f, 1.0f, 0.8f, 0.6f};
  const float expected = 3 * (law.severity * factors[law0.value]);
  // The plea is the player's own (not guilty); the plaintiff is asked
  // first, and sees the weight of the three charges.
  EXPECT_EQ(cut_ExecCutscene(&e), 1);
  ASSERT_FALSE(g_trial.phases.empty());
  EXPECT_EQ(g_trial.phases.front(), 1) << "the plaintiff is asked whether to torture";
  EXPECT_NEAR(g_trial.weight_at_demand, expected, 1e-3);
  EXPECT_GT(expected, 0);
}

TEST_F(CutProzess, TheVotesAndTheDecisionsARecordMayCarry) {
  // Two not-guilty votes acquit; one does not.
  EXPECT_EQ(cut_ProzessVerdict(1, 1, 0), 0);
  EXPECT_EQ(cut_ProzessVerdict(1, 0, 0), 1);
  EXPECT_EQ(cut_ProzessVerdict(0, 0, 0), 1);
  // A decision from the wire counts only within its phase's choices.
  TrialState t{};
  t.weight = 9.5f;  // class 3: the options 3, 4 and 5
  for (int i = 0; i < 6; ++i) t.people[i] = -1;
  t.people[1] = me;
  struct {
    int phase, sent, taken;
  } cases[] = {{0, 1, 1}, {0, 7, 0}, {1, -3, 0}, {2, 6, 6}, {2, 9, 0}, {3, 1, 1},
               {4, 0, 0}, {4, 5, 1}, {5, 3, 3}, {5, 4, 4}, {5, 2, 4}, {5, 5, 4}};
  for (const auto& c : cases) {
    t.phase = c.phase;
    int32_t d = c.sent;
    memcpy(cut_Infos[2].data, &d, sizeof d);
    EXPECT_EQ(cut_ProzessDecision(&t, 2), c.taken) << "phase " << c.phase << " sent " << c.sent;
  }
  // Removal from office (5) is no punishment for an accused without office.
  ASSERT_NE(gs_CheckStrafe(P(me), 5), 0);
}

// The theatre's trial line: the player accused by the next computer master
// before the town's judges, the third place of the court a computer; the
// trial plays on this machine alone.
TEST_F(CutProzess, TheTheatrePutsThePlayerBeforeTheTownsJudges) {
  const int32_t other_master = Person(3);
  const int32_t computer_master = Person(5);
  const int32_t judge1 = Person(12), judge2 = Person(12);
  CutsceneEntry e;
  ASSERT_EQ(cut_TheatreEntry(CUT_PROZESS, &e), 1);
  ASSERT_EQ(e.count, 5);
  EXPECT_EQ(e.participants[0], computer_master);
  EXPECT_EQ(e.participants[1], me);
  EXPECT_EQ(e.participants[2], judge1);
  EXPECT_EQ(e.participants[3], judge2);
  EXPECT_EQ(e.participants[4], other_master);
  EXPECT_EQ(e.id, -1) << "never posted";
  const int32_t seed = cut_getrandseed();
  EXPECT_EQ(cut_PlayTheatre(CUT_PROZESS), 1);
  EXPECT_EQ(cut_getrandseed(), seed) << "the shared generator is given back";
  EXPECT_GE(cut_ChoiceRoundCount, 2) << "the plea and the vote were held";
}

int g_no_display = -1;

// The same trial computed without display, as a machine whose player takes
// no part computes it, from the same state and seed: the same commands go
// out, in the same order, as when it is shown.
TEST_F(CutProzess, TheTrialHiddenPostsWhatTheTrialShownPosts) {
  plaintiff = Person(5);
  const int32_t accused = Person(5);
  CutsceneEntry base = Entry(CUT_PROZESS, {plaintiff, accused, Person(12), Person(12), Person(3), Person(3)});
  base.master = me;
  base.seed = 4711;
  memcpy(base.type_data, &kAction, sizeof kAction);
  for (int i = 0; i < 3; ++i) Crime(i, accused, plaintiff, 4);
  gm_AddObjekt(accused, gm_GetTownCoin(gm_CurrentTown), 40000);
  static PlayerRecord people[GM_PLAYERS];
  static int8_t opinions[GM_PLAYERS][GM_PLAYERS];
  static Straftat crimes[sizeof gs_Straftaten / sizeof gs_Straftaten[0]];
  static std::vector<ObjektInst> objects;
  memcpy(people, gm_Players, sizeof people);
  memcpy(opinions, gm_Opinion, sizeof opinions);
  memcpy(crimes, gs_Straftaten, sizeof crimes);
  objects.assign(lpObjekteINST, lpObjekteINST + GM_OBJ_INST);
  cut_TypeTable[CUT_PROZESS].main = [](CutsceneEntry* q) {
    g_no_display = cut_NoDisplay;
    return cut_MainProzess(q);
  };
  std::vector<std::string> runs[2];
  int rounds[2] = {};
  for (int hidden = 0; hidden < 2; ++hidden) {
    memcpy(gm_Players, people, sizeof people);
    memcpy(gm_Opinion, opinions, sizeof opinions);
    memcpy(gs_Straftaten, crimes, sizeof crimes);
    std::copy(objects.begin(), objects.end(), lpObjekteINST);
    g_trial = Seen{};
    CutsceneEntry e = base;
    e.flags = static_cast<uint8_t>(hidden ? CUT_F_NO_DISPLAY : 0);

    g_no_display = -1;
    // The computers' decisions come from this machine's own sequence,
    // started alike for both runs.
    LocalRandomSeed(2024);
    CommandLog log;
    log.Start();
    EXPECT_EQ(cut_ExecCutscene(&e), 1);
    EXPECT_EQ(g_no_display, hidden);
    for (int i = 0; i < 4; ++i) Step();
    log.Stop();
    runs[hidden] = log.list;
    rounds[hidden] = cut_ChoiceRoundCount;
  }
  EXPECT_GE(rounds[0], 2) << "the plea and the vote at least";
  EXPECT_EQ(rounds[1], rounds[0]);
  EXPECT_FALSE(runs[0].empty()) << "a trial posts its outcome";
  ASSERT_EQ(runs[1].size(), runs[0].size());
  for (size_t i = 0; i < runs[0].size(); ++i)
    EXPECT_EQ(runs[1][i], runs[0][i]) << "command " << i << " of id " << +static_cast<uint8_t>(runs[0][i][0]);
}

}  // namespace
