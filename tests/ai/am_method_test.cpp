// The method model: the definition file of the demo data and broken copies
// of it, the choice of goal and method, the sub-goal evaluation and its
// cycle guard, and the desire changes of an executed method.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

#include "ai_fixture.h"
#include "gs.h"
#include "nt.h"

namespace {

std::vector<uint8_t> DemoFile() {
  std::ifstream in(DataTree() + "gamedata/ai/ai_data.dfn", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
float F32(const uint8_t* p) {
  float v;
  memcpy(&v, p, 4);
  return v;
}
int ReadFromBytes(std::vector<uint8_t> bytes) {
  if (bytes.empty()) bytes.push_back(0);
  t_vfs_file* f = vfs_OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
  if (!f) return -1;
  int ok = am_ReadMethodFile(f);
  vfs_fclose(f);
  return ok;
}

class MethodTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    for (int id = 1; id <= AM_LAST_METHOD; ++id) saved_[id] = am_GetRegisteredHandlers(id);
  }
  void TearDown() override {
    for (int id = 1; id <= AM_LAST_METHOD; ++id) am_SetHandlers(id, saved_[id]);
    AiTest::TearDown();
  }
  // Every method scores what the test puts in the table.
  static inline float s_short[AM_METHODS], s_long[AM_METHODS];
  static int Scripted(float* s, float* l, int slot, PlayerRecord*, const void*, uint8_t*, uint8_t*) {
    *s = s_short[slot];
    *l = s_long[slot];
    return s_short[slot] != 0.0f || s_long[slot] != 0.0f;
  }
  am_Handlers saved_[AM_METHODS];
};

// A planner that proposes the method it was registered for.
template <int ID>
int PlanSelf(int, PlayerRecord*, const void*, uint8_t*, uint8_t*) {
  return ID;
}
template <size_t... I>
void SetSelfPlanners(std::index_sequence<I...>, am_EvalFn eval) {
  ((am_SetHandlers(int(I) + 1, am_Handlers{eval, &PlanSelf<int(I) + 1>, am_GetRegisteredHandlers(int(I) + 1).exec})),
   ...);
}

// ----------------------------------------------------------- the file

TEST_F(MethodTest, TheDemoFileHoldsEveryMethodWithItsEffects) {
  std::vector<uint8_t> f = DemoFile();
  ASSERT_EQ(f.size(), 61u * 73u);
  for (int i = 0; i < 73; ++i) EXPECT_EQ(f[i], 0) << "slot 0 stays empty";
  for (int slot = 1; slot <= 60; ++slot) {
    const uint8_t* r = &f[slot * 73];
    EXPECT_EQ(r[0], slot);
    EXPECT_EQ(r[32], 0) << "names end inside their field";
    bool any = false;
    for (int e = 0; e < 8; ++e) {
      uint8_t d = r[33 + 5 * e];
      EXPECT_TRUE(d < 14 || d == 255) << slot;
      if (d < 14 && F32(r + 34 + 5 * e) != 0.0f) any = true;
    }
    EXPECT_TRUE(any) << "method " << slot << " has an effect";
    EXPECT_STREQ(am_Methods[slot].name, reinterpret_cast<const char*>(r + 1));
  }
  EXPECT_STREQ(amt_GetMethodName(23), "Sabotieren");
  EXPECT_STREQ(amt_GetMethodName(0), "Keine Methode");
  EXPECT_STREQ(amt_GetMethodName(61), "Keine Methode");
  EXPECT_EQ(am_Methods[24].ClassMask, 0x1C9);
  EXPECT_EQ(amt_GetDesireByName("gemeinheit"), AI_GEMEINHEIT);
  EXPECT_EQ(amt_GetDesireByName("TRAEGHEIT"), AI_TRAEGHEIT);
  EXPECT_EQ(amt_GetDesireByName("HUNGER"), -1);
}

TEST_F(MethodTest, BrokenFilesFailAndLeaveTheTable) {
  std::vector<uint8_t> good = DemoFile();
  ASSERT_EQ(good.size(), 4453u);
  AiMethod before = am_Methods[7];
  std::vector<uint8_t> short_file(good.begin(), good.end() - 1);
  EXPECT_EQ(ReadFromBytes(short_file), 0);
  std::vector<uint8_t> wrong_id = good;
  wrong_id[5 * 73] = 77;
  EXPECT_EQ(ReadFromBytes(wrong_id), 0);
  EXPECT_EQ(memcmp(&am_Methods[7], &before, sizeof before), 0) << "a failed read changes nothing";

  // The name comes from the file, cut at its field; a desire that is none of
  // the fourteen is no desire.
  std::vector<uint8_t> renamed = good;
  memset(&renamed[7 * 73 + 1], 'x', 32);
  renamed[7 * 73 + 33] = 200;
  ASSERT_EQ(ReadFromBytes(renamed), 1);
  EXPECT_EQ(strlen(am_Methods[7].name), 31u);
  EXPECT_EQ(am_Methods[7].shortFx[0].desire, AI_NO_DESIRE);
  EXPECT_EQ(am_Methods[7].workFx[0].desire, AI_NO_DESIRE) << "the working copy follows";
}

TEST_F(MethodTest, TheDeveloperIniWritesTheFileItIsReadFrom) {
  TempDir dir;
  WriteFile(dir / "methods.ini",
            "[Sabotieren]\nShortDesire1=gemeinheit\nShortChange1=12.5\nLongDesire2=Hunger\nLongChange2=3\n"
            "ShortChange2=99\n");
  ASSERT_EQ(am_InitMethods(1, (dir / "methods.ini").c_str()), 1);
  const AiMethod& m = am_Methods[23];
  EXPECT_EQ(m.shortFx[0].desire, AI_GEMEINHEIT);
  EXPECT_FLOAT_EQ(m.shortFx[0].change, 12.5f);
  EXPECT_EQ(m.shortFx[1].desire, AI_NO_DESIRE) << "no desire key: its change is not read";
  EXPECT_EQ(m.shortFx[1].change, 0.0f);
  EXPECT_EQ(m.longFx[1].desire, AI_NO_DESIRE) << "an unknown name keeps the change";
  EXPECT_FLOAT_EQ(m.longFx[1].change, 3.0f);
  EXPECT_FLOAT_EQ(m.workFx[0].change, 12.5f);
  EXPECT_EQ(am_Methods[1].shortFx[0].desire, AI_NO_DESIRE) << "a method without a section has no effect";
  std::string out(AM_METHODS * AM_RECORD, '\0');
  t_vfs_file* f = vfs_OpenMemory(out.data(), static_cast<uint32_t>(out.size()), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(am_WriteMethodFile(f), 1);
  vfs_fclose(f);
  ASSERT_EQ(am_InitMethods(0, nullptr), 1);
  ASSERT_EQ(ReadFromBytes(std::vector<uint8_t>(out.begin(), out.end())), 1);
  EXPECT_FLOAT_EQ(am_Methods[23].shortFx[0].change, 12.5f);
  EXPECT_EQ(am_Methods[23].ClassMask, 0x1C3) << "the mask is the registration's";
}

// ----------------------------------------------------------- the choice

TEST_F(MethodTest, TheChoiceFollowsScoresClassesAndTies) {
  PlayerRecord* p = Make(3, 100.0f);
  SetSelfPlanners(std::make_index_sequence<60>{}, Scripted);
  auto reset = [&] {
    for (int id = 1; id <= 60; ++id) s_short[id] = s_long[id] = 0.0f;
    ai_MethodToRun(p) = 0;
    p->v532 = 1;
  };
  struct Case {
    const char* what;
    std::vector<std::tuple<int, float, float>> scores;  // id, short, long
    uint8_t klass;
    int current;
    int want;
  } cases[] = {
      {"the best short score", {{4, 5, 1}, {5, 3, 2}}, 1, 0, 4},
      {"a tie goes to the later slot", {{4, 5, 0}, {11, 5, 0}}, 1, 0, 11},
      {"short exactly 0 takes the long choice", {{4, 0, 2}, {5, 0, 1}}, 1, 0, 4},
      {"a long score above the short one wins", {{4, 1, 0}, {5, 0.5f, 9}}, 1, 0, 5},
      {"class byte 0: nothing", {{4, 5, 1}}, 0, 0, 0},
      {"the current method is no candidate", {{4, 5, 1}, {5, 3, 1}}, 1, 4, 5},
      {"a hostile class opens only shared masks", {{4, 9, 0}, {43, 2, 0}, {12, 1, 0}}, 0xC2, 0, 43},
  };
  for (const Case& c : cases) {
    reset();
    for (auto [id, s, l] : c.scores) s_short[id] = s, s_long[id] = l;
    p->v532 = c.klass;
    ai_MethodToRun(p) = static_cast<uint8_t>(c.current);
    EXPECT_EQ(am_ChooseMethod(p->Slot), c.want) << c.what;
    EXPECT_EQ(ai_MethodToRun(p), c.want) << c.what;
    EXPECT_EQ(ai_GoalMethod(p), c.want) << c.what;
  }
}

// In a network game the person record is shared: the machine that thinks
// for the person does not write its choice there itself; the choice comes
// to every machine's record by its patch, and meanwhile the method runs
// from the machine's own copy, with what it notes in its blocks sent too.
uint8_t g_ran_with = 0;
int NotingExec(PlayerRecord*, uint8_t* b1, uint8_t*) {
  g_ran_with = b1[10];
  b1[11] = 77;
  return 1;
}
TEST_F(MethodTest, ANetworkChoiceReachesTheRecordOnlyByItsPatch) {
  PlayerRecord* p = Make(3, 100.0f);
  SetSelfPlanners(std::make_index_sequence<60>{}, Scripted);
  for (int id = 1; id <= 60; ++id) s_short[id] = s_long[id] = 0.0f;
  s_short[4] = 5.0f;
  p->v532 = 1;
  ai_GoalMethod(p) = ai_MethodToRun(p) = 0;
  ai_Params1(p)[10] = 42;
  const am_ExecFn saved = am_Methods[4].exec;
  am_Methods[4].exec = NotingExec;
  struct Case {
    const char* what;
    bool network;
  } cases[] = {{"alone", false}, {"network", true}};
  for (const Case& c : cases) {
    ai_GoalMethod(p) = ai_MethodToRun(p) = 0;
    ai_Params1(p)[11] = 0;
    g_ran_with = 0;
    nt_Socket = c.network ? 1000 : -1;  // never used: nothing is sent before it is reset
    ASSERT_EQ(am_ChooseMethod(p->Slot), 4) << c.what;
    EXPECT_EQ(ai_MethodToRun(p), c.network ? 0 : 4) << c.what;
    EXPECT_EQ(ai_GoalMethod(p), c.network ? 0 : 4) << c.what;
    EXPECT_EQ(am_ExecuteMethod(p->Slot), 1) << c.what;
    EXPECT_EQ(g_ran_with, 42) << c.what << ": the chosen method ran with the chosen blocks";
    EXPECT_EQ(ai_Params1(p)[11], c.network ? 0 : 77) << c.what;
    nt_Socket = -1;
    Drain();
    EXPECT_EQ(ai_MethodToRun(p), 4) << c.what << ": after the patch";
    EXPECT_EQ(ai_GoalMethod(p), 4) << c.what;
    EXPECT_EQ(ai_Params1(p)[10], 42) << c.what;
    EXPECT_EQ(ai_Params1(p)[11], 77) << c.what << ": the method's note came by patch";
  }
  am_Methods[4].exec = saved;
}

// Planners ask for sub-goals; a goal under evaluation answers 0 to itself.
int g_inner_result = -1;
int PlanAsksForItself(int, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  g_inner_result = am_EvalSubMethods(9, p->Slot, nullptr, b1, b2);
  return 9;
}
int PlanAsksForSubgoal(int, PlayerRecord* p, const void*, uint8_t* b1, uint8_t* b2) {
  return am_EvalSubMethods(10, p->Slot, nullptr, b1, b2);
}
int EvalOne(float* s, float* l, int slot, PlayerRecord*, const void*, uint8_t* b1, uint8_t*) {
  *s = slot == 4 ? 3.0f : 1.0f;
  *l = 0.0f;
  b1[20] = static_cast<uint8_t>(slot);
  return 1;
}
int PlanNone(int, PlayerRecord*, const void*, uint8_t*, uint8_t*) { return 0; }

TEST_F(MethodTest, SubGoalsReturnTheirBestMethodAndStopCycles) {
  PlayerRecord* p = Make(3, 100.0f);
  for (int id = 1; id <= 60; ++id) am_SetHandlers(id, am_Handlers{EvalOne, PlanNone, saved_[id].exec});
  am_SetHandlers(4, am_Handlers{EvalOne, PlanSelf<4>, saved_[4].exec});
  am_SetHandlers(9, am_Handlers{EvalOne, PlanAsksForItself, saved_[9].exec});
  am_SetHandlers(10, am_Handlers{EvalOne, PlanAsksForSubgoal, saved_[10].exec});
  uint8_t b1[24] = {}, b2[24] = {};
  int got = am_EvalSubMethods(10, p->Slot, nullptr, b1, b2);
  EXPECT_EQ(got, 4) << "the best-scoring sub-method";
  EXPECT_EQ(b1[20], 4) << "its blocks come back";
  EXPECT_EQ(am_StackDepth(), 0);
  am_PushMethod(9);
  g_inner_result = -1;
  uint8_t c1[24] = {}, c2[24] = {};
  EXPECT_EQ(am_EvalSubMethods(9, p->Slot, nullptr, c1, c2), 0) << "9 is on the stack";
  am_PopMethod();
  // Inside a sub-goal evaluation the planner of 9 runs with 9 pushed.
  g_inner_result = -1;
  am_EvalSubMethods(10, p->Slot, nullptr, b1, b2);
  EXPECT_EQ(g_inner_result, 0);
}

// ----------------------------------------------------------- execution

TEST_F(MethodTest, ExecutionLowersTheServedDesiresAndRaisesInertia) {
  PlayerRecord* p = Make(3, 500.0f);
  ai_Value(p, AI_TRAEGHEIT) = 0.0f;
  // Method 1's executor does nothing and succeeds; the demo file gives it
  // UNVERSEHRTHEIT +40 as its first short-term effect.
  const AiMethod* m = am_GetMethod(1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->shortFx[0].desire, AI_UNVERSEHRTHEIT);
  float change = m->shortFx[0].change;
  ai_GoalMethod(p) = 1;
  ai_MethodToRun(p) = 1;
  ASSERT_EQ(am_ExecuteMethod(p->Slot), 1);
  Drain();
  EXPECT_FLOAT_EQ(ai_Value(p, AI_UNVERSEHRTHEIT), 500.0f - change) << "its own goal: the full change";
  EXPECT_FLOAT_EQ(ai_Value(p, AI_TRAEGHEIT), 500.0f);

  // Another goal: half of each and inertia +250.
  PlayerRecord* q = Make(3, 500.0f);
  ai_Value(q, AI_TRAEGHEIT) = 0.0f;
  const AiMethod* goal = am_GetMethod(4);
  ai_GoalMethod(q) = 4;
  ai_MethodToRun(q) = 1;
  ASSERT_EQ(am_ExecuteMethod(q->Slot), 1);
  Drain();
  EXPECT_FLOAT_EQ(ai_Value(q, AI_UNVERSEHRTHEIT), 500.0f - change * 0.5f);
  EXPECT_FLOAT_EQ(ai_Value(q, goal->shortFx[0].desire), 500.0f - goal->shortFx[0].change * 0.5f);
  EXPECT_FLOAT_EQ(ai_Value(q, AI_TRAEGHEIT), 250.0f);

  // A method whose executor refuses its blocks (no talent named) fails and
  // changes nothing.
  PlayerRecord* r = Make(3, 500.0f);
  ai_GoalMethod(r) = 4;
  ai_MethodToRun(r) = 4;
  err_Message("");
  EXPECT_EQ(am_ExecuteMethod(r->Slot), 0);
  Drain();
  EXPECT_FLOAT_EQ(ai_Value(r, AI_BILDUNG), 500.0f);
}

// The wealth evaluator takes the person's open crimes into its risk: each
// gain is divided by (divisor + (severities + w) x (SICHERHEIT gain - 2)).
TEST_F(MethodTest, TheWealthEvaluatorWeighsTheOpenCrimesOfThePerson) {
  gs_ResetGesetze();
  gs_ResetStraftaten();
  PlayerRecord* p = Make(3, 10.0f);
  ai_Gain(p, AI_SICHERHEIT) = 3.0f;
  AiMethod saved = am_Methods[5];
  AiMethod& m = am_Methods[5];
  for (int e = 0; e < AM_EFFECTS; ++e) m.shortFx[e] = m.longFx[e] = AiEffect{255, 0.0f};
  m.shortFx[0] = AiEffect{static_cast<uint8_t>(AI_BILDUNG), 2.0f};  // not the main desire
  m.ClassMask = 1;                                                   // the person's class: divisor 50
  float s = 0, l = 0;
  amt_EvalMethodByWealth(&s, &l, 5, p, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s, 10.0f * 2.0f / (50.0f + 1.0f)) << "no crimes: k = (0 + 1) x 1";
  // Two open crimes of laws 13 (severity 3) and 3 (severity 2); a closed
  // one and one of somebody else do not count.
  struct {
    int law, state;
    int32_t offender;
  } crimes[] = {{13, 1, p->PlayerID}, {3, 1, p->PlayerID}, {13, 2, p->PlayerID}, {13, 1, p->PlayerID + 1}};
  int32_t id = 1;
  for (const auto& c : crimes) {
    Straftat& st = gs_Straftaten[gs_FindFreeStraftat()];
    st = Straftat{};
    st.st_id = id++;
    st.law = static_cast<uint8_t>(c.law);
    st.state = c.state;
    st.offender = c.offender;
  }
  amt_EvalMethodByWealth(&s, &l, 5, p, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s, 10.0f * 2.0f / (50.0f + 6.0f)) << "k = (5 + 1) x 1";
  Gesetz law{};
  law.severity = 4;  // the law record's severity weighs the risk
  amt_EvalMethodByWealth(&s, &l, 5, p, &law, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s, 10.0f * 2.0f / (50.0f + 9.0f)) << "k = (5 + 4) x 1";
  EXPECT_FLOAT_EQ(l, 0.0f);
  am_Methods[5] = saved;
  gs_ResetStraftaten();
}

// The scores of the default evaluator computed from the bytes of the demo
// file: change / 40 x value for the main desire, / 50 for the others.
struct Score {
  float s, l;
};
Score DefaultScore(const std::vector<uint8_t>& f, int id, const PlayerRecord* p) {
  Score sc{0, 0};
  int main = p->AiWork[0];
  for (int e = 0; e < 8; ++e) {
    const uint8_t* x = &f[id * 73 + 33 + 5 * e];
    if (x[0] >= 14) continue;
    float v = F32(x + 1) / (x[0] == main ? 40.0f : 50.0f) * p->Desires[x[0]].limit;
    (e < 4 ? sc.s : sc.l) += v;
  }
  return sc;
}

// With the demo file every method with the shared evaluator competes; those
// with an evaluator of their own or without a planner stay out, and so do
// those that find nothing to act on in a town without buildings.
TEST_F(MethodTest, TheDemoChoiceIsTheBestScoringOpenMethod) {
  std::set<int> waiting = {9, 10, 13, 18, 20, 21, 23, 24, 35, 36, 40, 41, 43, 44, 46, 48, 50, 52, 57, 58,
                           // In a town without buildings a computer person has nothing to
                           // buy, build, repair or borrow for (11, 12 and 14 answer sub-searches
                           // only; 16, 17, 19 and 51 are not for kind 3).
                           11, 12, 14, 15, 16, 17, 19, 51};
  // Nor, without action points, money, items, crimes, offices, taverns or
  // children, anything to train, use, buy, do to others or for the town:
  // only the placeholders and the saving of action points plan, and the
  // training for the person's trade, which hands its goal to the saving of
  // action points (the regulars' table is kept out by its used flag).
  for (int id = 1; id <= 60; ++id)
    if (!(id <= 3 || id == 5 || (id >= 6 && id <= 8) || id == 26)) waiting.insert(id);
  std::vector<uint8_t> f = DemoFile();
  ASSERT_EQ(f.size(), 4453u);
  ai_SeedRandom(99);
  for (int trial = 0; trial < 20; ++trial) {
    PlayerRecord* p = Make(3, 0.0f);
    p->Flags456 |= 0x2000000u;
    for (int d = 0; d < AI_DESIRES; ++d) ai_Value(p, d) = static_cast<float>(ai_Random(1000));
    ai_MainDesire(p) = static_cast<uint8_t>(ai_Random(13));
    ai_MethodToRun(p) = static_cast<uint8_t>(trial % 3 == 0 ? 0 : 1 + ai_Random(60));
    int current = ai_MethodToRun(p);
    float bs = -1e30f, bl = -1e30f;
    int ws = 0, wl = 0;
    for (int id = 1; id <= 60; ++id) {
      if (waiting.count(id) || id == current) continue;
      Score sc = DefaultScore(f, id, p);
      if (sc.s >= bs) bs = sc.s, ws = id;
      if (sc.l >= bl) bl = sc.l, wl = id;
    }
    int want = (bs != 0.0f && bs >= bl) ? ws : wl;
    EXPECT_EQ(am_ChooseMethod(p->Slot), want == 5 ? 26 : want) << "trial " << trial;
    EXPECT_EQ(ai_GoalMethod(p), want);
  }
}

void CommandTest_Step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

// Clock commands update the desires and run the paced turns; the turns
// choose from the demo file. The same start gives the same choices.
std::vector<std::tuple<int, int, int>> PlayMorning(PlayerRecord** persons, int n) {
  std::vector<std::tuple<int, int, int>> seen;
  GameTime now = {2, 8, 0, 0};
  gm_Now = now;
  ai_ResetClock();
  ai_ClockRecord.Last = now;
  int last[16] = {};
  for (int step = 0; step < 40; ++step) {
    gm_AddTime(&now, 0, 5, 0);
    cm_RequestSetTime(&now);
    for (int i = 0; i < 4; ++i) CommandTest_Step();
    for (int i = 0; i < n; ++i) {
      int m = ai_MethodToRun(persons[i]);
      if (m != last[i]) seen.emplace_back(step, i, m);
      last[i] = m;
    }
  }
  // What the last turns posted is carried out here, not in the next run.
  for (int i = 0; i < 8; ++i) CommandTest_Step();
  return seen;
}

TEST_F(MethodTest, ClockCommandsRunTurnsThatChooseFromTheDemoFile) {
  std::vector<std::tuple<int, int, int>> runs[2];
  // The same start: the persons get the same ids too (turns that fall to a
  // person by its id draw only then).
  const int32_t first_id = gm_NextId;
  for (auto& run : runs) {
    gm_ResetPlayers();
    gm_NextId = first_id;
    ai_SeedRandom(7);
    PlayerRecord* persons[6];
    for (int i = 0; i < 6; ++i) {
      persons[i] = Make(i % 2 ? 3 : 5, 300.0f + 100.0f * i);
      for (int d = 0; d < AI_DESIRES; ++d) {
        ai_Gain(persons[i], d) = 2.0f + 0.1f * ((d + i) % 7);
        ai_Decay(persons[i], d) = ai_Gain(persons[i], d) * 0.001f;
      }
      ai_Gain(persons[i], AI_TRAEGHEIT) = 20.0f;
    }
    run = PlayMorning(persons, 6);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Every person chose, and only methods that are open to them now.
  const std::set<int> waiting = {9, 10, 13, 18, 20, 21, 23, 24, 35, 36, 40, 41, 43, 44, 46, 48, 50, 52, 57, 58,
                                 // Built: in a town without buildings a computer person has nothing to
                                 // buy, build, repair or borrow for (11, 12 and 14 answer sub-searches
                                 // only; 16, 17, 19 and 51 are not for kind 3).
                                 11, 12, 14, 15, 16, 17, 19, 51};
  std::set<int> who;
  for (auto [step, i, m] : runs[0]) {
    who.insert(i);
    EXPECT_EQ(waiting.count(m), 0u) << "method " << m;
    EXPECT_GE(m, 1);
  }
  EXPECT_EQ(who.size(), 6u);
  EXPECT_GE(runs[0].size(), 12u) << "a person chooses again on each of its turns";
}

}  // namespace
