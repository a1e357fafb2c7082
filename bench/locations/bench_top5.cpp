// The indulgence room's top-five dialog asks for the five largest
// indulgence totals on every pass and redraws when they changed: that pass
// over a full person table (768 persons) beside a std::partial_sort of the
// same 768 totals for their five largest. The ratio of the pair is printed
// at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_ratio.h"
#include "gm.h"
#include "gm_relations.h"

namespace {

// A full table: every slot a person of a kind below 10 with a total.
void Fill() {
  static bool done = false;
  if (done) return;
  done = true;
  uint32_t seed = 12345;
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord& p = gm_Players[i];
    memset(&p, 0, sizeof p);
    p.Slot = static_cast<uint16_t>(i);
    p.PlayerID = 1000 + i;
    p.Kind = static_cast<uint8_t>(i % 9);
    p.Alive = 1;
    seed = seed * 1103515245u + 12345u;
    p.Spenden = static_cast<int32_t>((seed >> 8) % 320000);
  }
}

void TopFivePass(benchmark::State& state) {
  Fill();
  uint16_t shown_slots[5] = {};
  int32_t shown_sums[5] = {};
  int redraws = 0;
  for (auto _ : state) {
    uint16_t slots[5];
    int32_t sums[5];
    gm_GetTopSpender(slots, sums);
    // The pass redraws only when a name or a sum changed.
    if (memcmp(slots, shown_slots, sizeof slots) || memcmp(sums, shown_sums, sizeof sums)) {
      memcpy(shown_slots, slots, sizeof slots);
      memcpy(shown_sums, sums, sizeof sums);
      ++redraws;
    }
    benchmark::DoNotOptimize(shown_sums);
  }
  benchmark::DoNotOptimize(redraws);
}
BENCHMARK(TopFivePass)->MinWarmUpTime(0.2);

void PartialSortReference(benchmark::State& state) {
  Fill();
  std::vector<int32_t> totals(GM_PLAYERS);
  for (auto _ : state) {
    for (int i = 0; i < GM_PLAYERS; ++i) totals[i] = gm_Players[i].Spenden;
    std::partial_sort(totals.begin(), totals.begin() + 5, totals.end(), std::greater<int32_t>());
    benchmark::DoNotOptimize(totals.data());
  }
}
BENCHMARK(PartialSortReference)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("top-five pass vs partial_sort of 768 totals", "TopFivePass", "PartialSortReference");
  benchmark::Shutdown();
  return 0;
}
