// The real timers. Waits are generous and nothing is asserted about the rate:
// only that calls arrive, stop, and that a stop waits for a running call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "err.h"
#include "os.h"
#include "tb.h"

namespace {

using std::chrono::milliseconds;

// Polls cond for up to 10 seconds.
template <class F>
bool eventually(F cond) {
  for (int i = 0; i < 1000; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  // One last check, so a condition that came true during the final sleep still counts.
  return cond();
}

// The timers run this while the test thread reads the count, hence the atomic behind user.
void count_fn(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

TEST(OsTimer, SeveralPeriodicTimersRunAtOnceAndStop) {
  std::atomic<int> counts[3] = {};
  uint32_t ids[3];
  const uint32_t periods[3] = {1, 5, 14};
  for (int i = 0; i < 3; i++) {
    ids[i] = os_TimerStart(periods[i], count_fn, &counts[i], 0);
    ASSERT_NE(ids[i], 0u);
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_TRUE(eventually([&] { return counts[0] >= 5 && counts[1] >= 5 && counts[2] >= 5; }));
  // Timers are stopped one at a time, so each count must stand still while the later timers keep
  // running.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(os_TimerStop(ids[i]), 1);
    int after = counts[i].load();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(counts[i].load(), after) << "called after its stop returned";
    EXPECT_EQ(os_TimerStop(ids[i]), 0);
  }
}

TEST(OsTimer, OneShotFiresOnce) {
  std::atomic<int> count{0};
  uint32_t id = os_TimerStart(5, count_fn, &count, 1);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(eventually([&] { return count.load() == 1; }));
  // Ten periods of 5 ms: a timer that repeated would have raised the count by now.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(count.load(), 1);
  EXPECT_EQ(os_TimerStop(id), 0);  // already over
}

TEST(OsTimer, RefusesBadArgumentsAndUnknownIds) {
  std::atomic<int> count{0};
  EXPECT_GE(os_TimerMinPeriod(), 1u);
  EXPECT_EQ(os_TimerStart(0, count_fn, &count, 0), 0u);
  EXPECT_EQ(os_TimerStart(10, nullptr, nullptr, 0), 0u);
  // A refused start returns 0, so 0 can't name a running timer.
  EXPECT_EQ(os_TimerStop(0), 0);
  EXPECT_EQ(os_TimerStop(0xFFFFFFF0u), 0);
}

struct SlowCall {
  std::atomic<int> entered{0};
  std::atomic<int> left{0};
};
void slow_fn(void* user) {
  SlowCall* s = static_cast<SlowCall*>(user);
  s->entered = 1;
  // Much longer than the 10 ms poll step, so the stop is requested while the callback is still in
  // here.
  std::this_thread::sleep_for(milliseconds(100));
  s->left = 1;
}

TEST(OsTimer, StopDuringTheCallbackWaitsUntilItHasLeft) {
  SlowCall s;
  uint32_t id = os_TimerStart(1, slow_fn, &s, 0);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(eventually([&] { return s.entered.load() == 1; }));
  EXPECT_EQ(os_TimerStop(id), 1);
  // left is set only at the callback's end; a stop that didn't wait would find 0 here, and the
  // callback would go on writing to s on this stack.
  EXPECT_EQ(s.left.load(), 1);
}

struct SelfStop {
  std::atomic<uint32_t> id{0};
  std::atomic<int> calls{0};
  // -1 means the stop has not returned yet; os_TimerStop gives 0 or 1.
  std::atomic<int> result{-1};
};
// The first call can come before the test has stored the id that os_TimerStart returned, so it
// yields until the id is there. Only the first call stops the timer, so a later one could not
// overwrite result.
void self_stop_fn(void* user) {
  SelfStop* s = static_cast<SelfStop*>(user);
  while (s->id.load() == 0) std::this_thread::yield();
  if (s->calls.fetch_add(1) == 0) s->result = os_TimerStop(s->id.load());
}

TEST(OsTimer, TimerMayStopItselfFromItsCallback) {
  SelfStop s;
  uint32_t id = os_TimerStart(2, self_stop_fn, &s, 0);
  ASSERT_NE(id, 0u);
  s.id = id;
  ASSERT_TRUE(eventually([&] { return s.result.load() != -1; }));
  EXPECT_EQ(s.result.load(), 1);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(s.calls.load(), 1);
  EXPECT_EQ(os_TimerStop(id), 0);
}

// ------------------------------------------------------------ tb_Open

void tb_reset() {
  for (tb_ProcSlot& s : tb_Procs) s.proc.store(nullptr);
  tb_Ticks = 0;
  tb_RealTicks = 0;
  tb_Ticks3 = 0;
  tb_Paused = 0;
}

std::atomic<int> g_proc_calls{0};
void tb_proc() { g_proc_calls.fetch_add(1); }

TEST(TimeBaseTimer, OpenAdvancesTheTicksUntilClose) {
  const struct {
    int one_shot;
  } modes[] = {{0}, {1}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.one_shot);
    tb_reset();
    g_proc_calls = 0;
    ASSERT_EQ(tb_OpenFunction(tb_proc, 1), 1);
    ASSERT_EQ(tb_Open(14, m.one_shot), 1);
    EXPECT_EQ(tb_IsOpen(), 1);
    EXPECT_EQ(tb_Open(14, m.one_shot), 0);  // already running
    EXPECT_TRUE(eventually([] { return tb_Ticks >= 5; }));
    // The procedure has divider 1 and runs before the tick advances, so tb_Ticks at 5 means it has
    // already run for ticks 0 to 4. Both modes must get this far, which a single timer call could
    // not do.
    EXPECT_GE(g_proc_calls.load(), 5);
    tb_Close();
    EXPECT_EQ(tb_IsOpen(), 0);
    // tb_RealTicks moves with every accepted timer call, even under a global pause, so it shows a
    // late call best.
    const uint32_t stood = tb_RealTicks;
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(tb_RealTicks, stood) << "timer call after tb_Close";
    tb_Close();  // a second close does nothing
    ASSERT_EQ(tb_CloseFunction(tb_proc), 1);
  }
}

TEST(TimeBaseTimer, PeriodBelowTheMinimumIsRefused) {
  // The minimum is at least 1, so the subtraction can't wrap.
  EXPECT_EQ(tb_Open(os_TimerMinPeriod() - 1, 0), 0);
  EXPECT_EQ(tb_IsOpen(), 0);
}

TEST(TimeBaseTimer, OpenSeedsTheRandomGeneratorFromTheClock) {
  tb_reset();
  RandomSeed(0);
  const uint32_t before = os_TimeMs();
  ASSERT_EQ(tb_Open(14, 0), 1);
  const uint32_t after = os_TimeMs();
  const uint32_t seed = RandomGetSeed();
  tb_Close();
  // Unsigned differences survive a clock wrap: before 0xFFFFFFF0, after 0x10 and seed 5 give 21 <=
  // 32. A seed one below before gives 0xFFFFFFFF and fails.
  EXPECT_LE(seed - before, after - before);  // within [before, after], wrap-safe
}

}  // namespace
