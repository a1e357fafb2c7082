// The time base driven by hand: every tick is a direct tb_TimerTick call, so
// these tests do not depend on real time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "err.h"
#include "tb.h"

namespace {

void reset_time_base() {
  for (tb_ProcSlot& s : tb_Procs) {
    s.proc.store(nullptr);
    s.divider.store(0);
    s.paused.store(0);
  }
  tb_Ticks = 0;
  tb_RealTicks = 0;
  tb_Ticks3 = 0;
  tb_Paused = 0;
}

class TimeBase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "tb test", 0);
    reset_time_base();
  }
  void TearDown() override { reset_time_base(); }
};

void ticks(int n) {
  for (int i = 0; i < n; i++) tb_TimerTick();
}

// Recorders: each instance logs the tb_Ticks values it was called with.
std::vector<uint32_t> g_seen[8];
template <int N>
void record() {
  g_seen[N].push_back(tb_Ticks);
}
TimeBaseProc const kRecorders[8] = {record<0>, record<1>, record<2>, record<3>,
                                    record<4>, record<5>, record<6>, record<7>};

std::string g_order;
template <char C>
void mark() {
  g_order += C;
}

// ------------------------------------------------------------ dividers

struct DividerCase {
  uint32_t start;
  int count;
};

TEST_F(TimeBase, ProceduresRunOnMultiplesOfTheirDividerAndSeeTheTickBeforeItsAdvance) {
  const uint32_t dividers[] = {1, 2, 3, 7, 70, 71};
  const DividerCase cases[] = {
      {0, 300},           // from start-up
      {1000, 213},        // mid-game, not on a multiple
      {0xFFFFFF00u, 400}, // across the wrap of the counter
  };
  for (const DividerCase& c : cases) {
    SCOPED_TRACE(c.start);
    reset_time_base();
    for (auto& v : g_seen) v.clear();
    for (size_t i = 0; i < std::size(dividers); i++)
      ASSERT_EQ(tb_OpenFunction(kRecorders[i], dividers[i]), 1);
    tb_Ticks = c.start;
    ticks(c.count);
    EXPECT_EQ(tb_Ticks, c.start + static_cast<uint32_t>(c.count));
    EXPECT_EQ(tb_RealTicks, static_cast<uint32_t>(c.count));
    for (size_t i = 0; i < std::size(dividers); i++) {
      std::vector<uint32_t> expect;
      for (int k = 0; k < c.count; k++) {
        uint32_t t = c.start + static_cast<uint32_t>(k);
        if (t % dividers[i] == 0) expect.push_back(t);
      }
      EXPECT_EQ(g_seen[i], expect) << "divider " << dividers[i];
    }
  }
}

TEST_F(TimeBase, ProceduresRunInSlotOrderAndANewOneTakesTheFirstFreeSlot) {
  g_order.clear();
  ASSERT_EQ(tb_OpenFunction(mark<'A'>, 1), 1);
  ASSERT_EQ(tb_OpenFunction(mark<'B'>, 1), 1);
  ASSERT_EQ(tb_OpenFunction(mark<'C'>, 1), 1);
  ticks(2);
  EXPECT_EQ(g_order, "ABCABC");

  ASSERT_EQ(tb_CloseFunction(mark<'B'>), 1);
  ASSERT_EQ(tb_OpenFunction(mark<'D'>, 2), 1);
  EXPECT_EQ(tb_Procs[1].proc.load(), mark<'D'>);
  g_order.clear();
  ticks(2);  // tb_Ticks 2 and 3: D runs only on the even one
  EXPECT_EQ(g_order, "ADCAC");
}

TEST_F(TimeBase, DividerZeroAndNullProcedureAreRefused) {
  EXPECT_EQ(tb_OpenFunction(record<0>, 0), 0);
  EXPECT_EQ(std::strncmp(err_LastMessage(), "tb_OpenFunction", 15), 0) << err_LastMessage();
  EXPECT_EQ(tb_OpenFunction(nullptr, 5), 0);
  EXPECT_EQ(std::strncmp(err_LastMessage(), "tb_OpenFunction", 15), 0) << err_LastMessage();
  for (const tb_ProcSlot& s : tb_Procs) EXPECT_EQ(s.proc.load(), nullptr);
  ticks(3);  // nothing to divide by zero
  EXPECT_EQ(tb_Ticks, 3u);
}

// ------------------------------------------------------------ pausing

TEST_F(TimeBase, PausedSlotDoesNotRunAndResumesOnItsMultiples) {
  g_seen[0].clear();
  ASSERT_EQ(tb_OpenFunction(record<0>, 71), 1);
  EXPECT_EQ(tb_IsFunctionPaused(record<0>), 0);

  ASSERT_EQ(tb_PauseFunction(record<0>, 1), 1);
  EXPECT_EQ(tb_IsFunctionPaused(record<0>), 1);
  ticks(150);  // passes 0, 71 and 142
  EXPECT_TRUE(g_seen[0].empty());
  EXPECT_EQ(tb_Ticks, 150u);  // the game clock itself goes on

  ASSERT_EQ(tb_PauseFunction(record<0>, 0), 1);
  EXPECT_EQ(tb_IsFunctionPaused(record<0>), 0);
  ticks(150);
  EXPECT_EQ(g_seen[0], (std::vector<uint32_t>{213, 284}));
}

TEST_F(TimeBase, PauseQueriesOfUnregisteredProcedureFail) {
  EXPECT_EQ(tb_PauseFunction(record<0>, 1), 0);
  EXPECT_EQ(tb_IsFunctionPaused(record<0>), 0);
  EXPECT_EQ(tb_CloseFunction(record<0>), 0);
  EXPECT_EQ(tb_PauseFunction(nullptr, 1), 0);
}

TEST_F(TimeBase, PauseOfTwiceRegisteredProcedureAffectsOnlyTheFirstSlot) {
  g_seen[0].clear();
  ASSERT_EQ(tb_OpenFunction(record<0>, 1), 1);
  ASSERT_EQ(tb_OpenFunction(record<0>, 1), 1);
  ticks(1);
  EXPECT_EQ(g_seen[0].size(), 2u);  // two slots, two calls per tick

  ASSERT_EQ(tb_PauseFunction(record<0>, 1), 1);
  EXPECT_EQ(tb_Procs[0].paused.load(), 1);
  EXPECT_EQ(tb_Procs[1].paused.load(), 0);
  EXPECT_EQ(tb_IsFunctionPaused(record<0>), 1);
  ticks(1);
  EXPECT_EQ(g_seen[0].size(), 3u);
}

TEST_F(TimeBase, GlobalPauseStopsGameTicksAndProceduresButNotRealTicks) {
  g_seen[0].clear();
  g_seen[1].clear();
  ASSERT_EQ(tb_OpenFunction(record<0>, 1), 1);
  ASSERT_EQ(tb_OpenFunction(record<1>, 71), 1);
  ticks(10);
  ASSERT_EQ(g_seen[0].size(), 10u);

  tb_Paused = 1;
  ticks(71);  // about one second of paused game
  EXPECT_EQ(tb_Ticks, 10u);
  EXPECT_EQ(tb_Ticks3, 4u);
  EXPECT_EQ(tb_RealTicks, 81u);
  EXPECT_EQ(g_seen[0].size(), 10u);
  EXPECT_EQ(g_seen[1].size(), 1u);

  tb_Paused = 0;
  ticks(62);
  EXPECT_EQ(tb_Ticks, 72u);
  EXPECT_EQ(tb_RealTicks, 143u);
  // The game tick sequence carries on where it stood: no value is skipped.
  ASSERT_EQ(g_seen[0].size(), 72u);
  for (uint32_t i = 0; i < 72; i++) EXPECT_EQ(g_seen[0][i], i);
  EXPECT_EQ(g_seen[1], (std::vector<uint32_t>{0, 71}));
}

TEST_F(TimeBase, Ticks3CountsCallsOnMultiplesOfThree) {
  const DividerCase cases[] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {2, 100}, {0xFFFFFFFEu, 5}};
  for (const DividerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
    reset_time_base();
    tb_Ticks = c.start;
    uint32_t expect = 0;
    for (int k = 0; k < c.count; k++) {
      const uint32_t before = tb_Ticks;
      tb_TimerTick();
      if (before % 3 == 0) expect++;
      ASSERT_EQ(tb_Ticks3, expect) << "after tick " << before;
    }
  }
}

// ------------------------------------------------------------ the table

uint32_t g_count_calls;
void count_call() { g_count_calls++; }

TEST_F(TimeBase, ThirtyThirdRegistrationIsRefusedAndLeavesTheTableUntouched) {
  for (uint32_t i = 0; i < TB_MAX_PROCS; i++) ASSERT_EQ(tb_OpenFunction(count_call, i + 1), 1);
  ASSERT_EQ(tb_PauseFunction(count_call, 1), 1);  // slot 0

  EXPECT_EQ(tb_OpenFunction(record<0>, 1), 0);
  EXPECT_STREQ(err_LastMessage(), "tb_OpenFunction: Too many TimeBaseProcs!");
  for (uint32_t i = 0; i < TB_MAX_PROCS; i++) {
    EXPECT_EQ(tb_Procs[i].proc.load(), count_call) << i;
    EXPECT_EQ(tb_Procs[i].divider.load(), i + 1) << i;
    EXPECT_EQ(tb_Procs[i].paused.load(), i == 0 ? 1 : 0) << i;
  }
  // All 32 still run: at tick 0 every unpaused slot does.
  g_count_calls = 0;
  g_seen[0].clear();
  ticks(1);
  EXPECT_EQ(g_count_calls, 31u);
  EXPECT_TRUE(g_seen[0].empty());

  // A freed slot can be taken again.
  ASSERT_EQ(tb_CloseFunction(count_call), 1);
  EXPECT_EQ(tb_OpenFunction(record<0>, 1), 1);
  EXPECT_EQ(tb_Procs[0].proc.load(), record<0>);
}

TEST_F(TimeBase, CloseOfTwiceRegisteredProcedureFreesOnlyTheFirstSlot) {
  g_seen[0].clear();
  ASSERT_EQ(tb_OpenFunction(record<0>, 2), 1);
  ASSERT_EQ(tb_OpenFunction(record<1>, 1), 1);
  ASSERT_EQ(tb_OpenFunction(record<0>, 5), 1);

  ASSERT_EQ(tb_CloseFunction(record<0>), 1);
  EXPECT_EQ(tb_Procs[0].proc.load(), nullptr);
  EXPECT_EQ(tb_Procs[1].proc.load(), record<1>);
  EXPECT_EQ(tb_Procs[2].proc.load(), record<0>);
  EXPECT_EQ(tb_Procs[2].divider.load(), 5u);
  ticks(11);  // only the divider-5 registration is left
  EXPECT_EQ(g_seen[0], (std::vector<uint32_t>{0, 5, 10}));

  EXPECT_EQ(tb_CloseFunction(record<0>), 1);
  EXPECT_EQ(tb_Procs[2].proc.load(), nullptr);
  EXPECT_EQ(tb_CloseFunction(record<0>), 0);
  EXPECT_EQ(tb_Procs[1].proc.load(), record<1>);
}

// ------------------------------------------------------------ re-entry

uint32_t g_reenter_calls;
void reenter() {
  g_reenter_calls++;
  tb_TimerTick();  // dropped: the outer call is still running
}

TEST_F(TimeBase, ProcedureCallingTheTimerItselfIsDropped) {
  g_reenter_calls = 0;
  ASSERT_EQ(tb_OpenFunction(reenter, 1), 1);
  ticks(5);
  EXPECT_EQ(g_reenter_calls, 5u);
  EXPECT_EQ(tb_Ticks, 5u);
  EXPECT_EQ(tb_RealTicks, 5u);
}

std::atomic<int> g_block_entered{0};
std::atomic<int> g_block_release{0};
void block_until_released() {
  g_block_entered = 1;
  while (!g_block_release.load()) std::this_thread::yield();
}

TEST_F(TimeBase, CallFromAnotherThreadWhileAProcedureRunsIsDropped) {
  g_block_entered = 0;
  g_block_release = 0;
  ASSERT_EQ(tb_OpenFunction(block_until_released, 1), 1);
  std::thread first([] { tb_TimerTick(); });
  while (!g_block_entered.load()) std::this_thread::yield();

  std::thread second([] { tb_TimerTick(); });
  second.join();  // returned at once, with nothing counted
  tb_TimerTick();
  EXPECT_EQ(tb_RealTicks, 1u);
  EXPECT_EQ(tb_Ticks, 0u);

  g_block_release = 1;
  first.join();
  EXPECT_EQ(tb_Ticks, 1u);
  // The flag is clear again: the next call runs.
  ASSERT_EQ(tb_CloseFunction(block_until_released), 1);
  tb_TimerTick();
  EXPECT_EQ(tb_RealTicks, 2u);
  EXPECT_EQ(tb_Ticks, 2u);
}

TEST_F(TimeBase, CloseAndPauseWaitForARunningCallToEnd) {
  struct Step {
    const char* what;
    int (*act)();
  };
  const Step steps[] = {
      {"close", [] { return tb_CloseFunction(block_until_released); }},
      {"pause", [] { return tb_PauseFunction(block_until_released, 1); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    reset_time_base();
    g_block_entered = 0;
    g_block_release = 0;
    ASSERT_EQ(tb_OpenFunction(block_until_released, 1), 1);
    std::thread timer([] { tb_TimerTick(); });
    while (!g_block_entered.load()) std::this_thread::yield();

    std::atomic<int> done{0};
    std::thread owner([&] {
      EXPECT_EQ(s.act(), 1);
      done = 1;
    });
    // The owner may not go on while its procedure still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(done.load(), 0);
    g_block_release = 1;
    owner.join();
    timer.join();
    EXPECT_EQ(done.load(), 1);

    g_block_entered = 0;
    tb_TimerTick();
    EXPECT_EQ(g_block_entered.load(), 0);  // not called again
  }
}

uint32_t g_self_close_calls;
void close_self() {
  g_self_close_calls++;
  EXPECT_EQ(tb_CloseFunction(close_self), 1);  // must not wait for its own call
}
void pause_self() {
  g_self_close_calls++;
  EXPECT_EQ(tb_PauseFunction(pause_self, 1), 1);
}

TEST_F(TimeBase, ProcedureMayCloseOrPauseItself) {
  g_self_close_calls = 0;
  ASSERT_EQ(tb_OpenFunction(close_self, 1), 1);
  ASSERT_EQ(tb_OpenFunction(pause_self, 1), 1);
  ticks(4);
  EXPECT_EQ(g_self_close_calls, 2u);
  EXPECT_EQ(tb_Procs[0].proc.load(), nullptr);
  EXPECT_EQ(tb_IsFunctionPaused(pause_self), 1);
}

// The shared words are read and advanced from two threads at once (the timer
// thread and a driver calling tb_TimerTick by hand): no advance may be lost,
// and the operators give what the callers expect of them.
TEST_F(TimeBase, SharedWordsLoseNoAdvanceBetweenThreads) {
  EXPECT_EQ(tb_Ticks += 5, 5u) << "+= gives the new value";
  EXPECT_EQ(tb_Ticks.fetch_add(2), 5u) << "fetch_add gives the value before";
  EXPECT_EQ(tb_Ticks.load(TB_RELAXED), 7u);
  EXPECT_EQ(tb_Ticks = 0xFFFFFFFFu, 0xFFFFFFFFu);
  tb_Ticks += 1;
  EXPECT_EQ((uint32_t)tb_Ticks, 0u) << "an unsigned counter wraps";
  tb_Ticks = 0;

  constexpr int kEach = 20000;
  auto add = [] {
    for (int i = 0; i < kEach; i++) {
      tb_Ticks += 1;
      tb_RealTicks.fetch_add(1, TB_RELAXED);
    }
  };
  std::thread other(add);
  add();
  other.join();
  EXPECT_EQ((uint32_t)tb_Ticks, 2u * kEach);
  EXPECT_EQ(tb_RealTicks.load(), 2u * kEach);
}

// ------------------------------------------------------------ random

TEST(Random, KnownSequenceOfTheRuntimeFormula) {
  // The values the classic runtime's rand() yields from its default seed 1.
  RandomSeed(1);
  const int expect[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expect) EXPECT_EQ(RandomNext(), e);
}

TEST(Random, IntIsTheNextValueModuloTheLow16BitsOfN) {
  struct Case {
    int n;
    int modulus;  // 0: result 0 without a draw
  } const cases[] = {
      {0, 0},       {1, 1},           {6, 6},           {112, 112},          {191, 191},
      {32768, 32768}, {65535, 65535}, {65536, 0},       {65536 + 5, 5},      {-1, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    uint32_t seed = 0xDEADBEEFu;
    RandomSeed(seed);
    for (int i = 0; i < 200; i++) {
      int got = RandomInt(c.n);
      if (c.modulus == 0) {
        EXPECT_EQ(got, 0);
        continue;
      }
      seed = seed * 214013u + 2531011u;
      EXPECT_EQ(got, static_cast<int>((seed >> 16) & 0x7FFF) % c.modulus);
      EXPECT_GE(got, 0);
      EXPECT_LT(got, c.modulus);
    }
    EXPECT_EQ(RandomGetSeed(), seed);  // n = 0 draws nothing
  }
}

TEST(Random, FloatIsTheValueOver32767) {
  RandomSeed(12345);
  uint32_t seed = 12345;
  for (int i = 0; i < 100; i++) {
    seed = seed * 214013u + 2531011u;
    float f = RandomFloat();
    EXPECT_FLOAT_EQ(f, static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
  }
}

TEST(Random, LocalGeneratorDoesNotDisturbTheLockstepOne) {
  RandomSeed(777);
  std::vector<int> plain;
  for (int i = 0; i < 20; i++) plain.push_back(RandomInt(1000));

  RandomSeed(777);
  LocalRandomSeed(777);
  std::vector<int> mixed, local;
  for (int i = 0; i < 20; i++) {
    local.push_back(LocalRandomInt(1000));
    LocalRandomFloat();
    mixed.push_back(RandomInt(1000));
  }
  EXPECT_EQ(mixed, plain);
  // Same formula, own state: the first local draw matches the first shared one.
  EXPECT_EQ(local[0], plain[0]);
  EXPECT_EQ(LocalRandomInt(0), 0);
}

}  // namespace

// One machine working alone draws from a state of its own; the commands it
// executes meanwhile draw the lockstep state exactly as a machine that does
// not work alone draws it.
TEST(Random, AMachineWorkingAloneLeavesTheLockstepSequenceToItsCommands) {
  RandomSeed(77);
  const int a = RandomNext(), b = RandomNext();
  const uint32_t after_two = RandomGetSeed();

  RandomSeed(77);
  RandomBeginAlone(5);
  RandomNext();  // its own draw
  bool entered = RandomEnterShared();
  EXPECT_TRUE(entered);
  EXPECT_EQ(RandomNext(), a);  // a command's draw
  RandomLeaveShared(entered);
  RandomNext();
  RandomNext();
  entered = RandomEnterShared();
  EXPECT_EQ(RandomNext(), b);
  // A nested command takes the state it already has.
  EXPECT_FALSE(RandomEnterShared());
  RandomLeaveShared(false);
  RandomLeaveShared(entered);
  RandomEndAlone();
  EXPECT_EQ(RandomGetSeed(), after_two);
  // Outside the scope a command changes nothing.
  EXPECT_FALSE(RandomEnterShared());
  RandomLeaveShared(false);
}

// Draws that can come from a machine's own frames keep off the lockstep
// state unless a command is executing.
TEST(Random, FrameDrawsOutsideCommandsLeaveTheLockstepStateAlone) {
  RandomSeed(9);
  RandomNextWhereShared();
  EXPECT_EQ(RandomGetSeed(), 9u);
  const bool entered = RandomEnterShared();
  const int in_command = RandomNextWhereShared();
  RandomLeaveShared(entered);
  RandomSeed(9);
  EXPECT_EQ(in_command, RandomNext());
}
