// Time base: the real tick rate of the 14 ms timer with its interval jitter,
// and the cost of one timer call with a full procedure table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

#include "os.h"
#include "tb.h"

namespace {

void clear_procs() {
  for (tb_ProcSlot& s : tb_Procs) s.proc.store(nullptr);
  tb_Paused = 0;
}

// Time stamps of the timer calls, written by the timer thread only.
constexpr int kMaxStamps = 4096;
uint64_t g_stamps[kMaxStamps];
std::atomic<int> g_stamp_count{0};

void stamp_proc() {
  int n = g_stamp_count.load(std::memory_order_relaxed);
  if (n < kMaxStamps) {
    g_stamps[n] = os_PerfCounter();
    g_stamp_count.store(n + 1, std::memory_order_release);
  }
}

void BM_RealTickRate(benchmark::State& state) {
  const uint32_t period = 14;
  const double seconds = 3.0;
  for (auto _ : state) {
    clear_procs();
    g_stamp_count = 0;
    tb_OpenFunction(stamp_proc, 1);
    const uint32_t real0 = tb_RealTicks;
    const uint64_t t0 = os_PerfCounter();
    if (!tb_Open(period, 0)) {
      state.SkipWithError("tb_Open(14, 0) failed");
      return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    tb_Close();
    const uint64_t t1 = os_PerfCounter();
    const uint32_t real1 = tb_RealTicks;
    tb_CloseFunction(stamp_proc);

    const double freq = static_cast<double>(os_PerfFrequency());
    const int n = g_stamp_count.load(std::memory_order_acquire);
    double sum_dev = 0, max_dev = 0, sum_iv = 0;
    for (int i = 1; i < n; i++) {
      const double iv = static_cast<double>(g_stamps[i] - g_stamps[i - 1]) * 1000.0 / freq;
      const double dev = std::fabs(iv - period);
      sum_iv += iv;
      sum_dev += dev;
      max_dev = std::max(max_dev, dev);
    }
    const double elapsed = static_cast<double>(t1 - t0) / freq;
    state.counters["ticks_per_s"] = (real1 - real0) / elapsed;
    state.counters["target_per_s"] = 1000.0 / period;
    state.counters["mean_interval_ms"] = n > 1 ? sum_iv / (n - 1) : 0;
    state.counters["mean_jitter_ms"] = n > 1 ? sum_dev / (n - 1) : 0;
    state.counters["max_jitter_ms"] = max_dev;
    // Drift: the last call against where a drift-free clock would put it.
    state.counters["drift_ms"] =
        n > 1 ? static_cast<double>(g_stamps[n - 1] - g_stamps[0]) * 1000.0 / freq -
                    static_cast<double>(n - 1) * period
              : 0;
  }
}
BENCHMARK(BM_RealTickRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

uint32_t g_sink;
template <int N>
void tiny_proc() {
  g_sink += N;
}
template <int... I>
constexpr auto make_procs(std::integer_sequence<int, I...>) {
  return std::array<TimeBaseProc, sizeof...(I)>{tiny_proc<I>...};
}
const auto kProcs = make_procs(std::make_integer_sequence<int, TB_MAX_PROCS>{});

// Arg: the divider of all 32 procedures (1 = every one runs every call,
// 71 = the usual once-a-second procedures, mostly skipped).
void BM_TimerTick32(benchmark::State& state) {
  clear_procs();
  for (TimeBaseProc p : kProcs) tb_OpenFunction(p, static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    tb_TimerTick();
    benchmark::DoNotOptimize(g_sink);
  }
  clear_procs();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimerTick32)->Arg(1)->Arg(71);

}  // namespace

BENCHMARK_MAIN();
