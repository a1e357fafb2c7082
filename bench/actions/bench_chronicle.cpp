// The replacements of one chronicle entry at the round start: a token
// naming the wealthiest inhabitant and one drawing from the five richest,
// over a full-size world (768 persons, 256 buildings), against a plain loop
// that counts each person's wealth the same way and keeps the top five.
// The goal: within 1.5 times the plain loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench_model.h"
#include "bench_ratio.h"
#include "err.h"
#include "gm.h"
#include "hst.h"
#include "tb.h"

namespace {

// The static's initialiser runs the lambda on the first call only, so main and both benchmarks can
// call this and share one world.
void Fill() {
  static bool once = [] {
    bench_LoadModel();
    err_Open(nullptr, nullptr, "bench_chronicle", 0);
    gm_ResetPlayers();
    gm_ClearGebaeude();
    for (int s = 0; s < GM_PLAYERS; s++) gm_CreatePlayer(s % 5, -1, -1, 30, nullptr, 0, 0, s & 1);
    int prots[GM_GEB_PROTS];
    const int n = gm_GetGebaeudeProtsOfType(8, prots);
    // With no prototype of the type, n > 0 ends the loop before i % n could divide by zero, and
    // the count in main then stops the program.
    for (int i = 0; n > 0 && i < GM_GEB_INST; i++) {
      // Steps of three spread the buildings over different persons: the last, i = 255, goes to
      // slot 765, so the modulo never wraps at 768 persons.
      const uint16_t owner = static_cast<uint16_t>((i * 3) % GM_PLAYERS);
      if (GebaeudeInst* g = gm_CreateGebaeude(prots[i % n], owner)) gm_SetGebaeudeOwner(g, owner, owner);
    }
    for (HistorieGruppe& g : hst_Gruppen) {
      g.Active = 1;
      for (HistorieSlot& s : g.Slots) s = {-1, HST_NO_KEYWORD, {0, 0, 0}};
    }
    return true;
  }();
  (void)once;
}

// One entry: both tokens, each picking and formatting its person.
void BM_Entry_Replacements(benchmark::State& state) {
  Fill();
  const int richest = hst_FindReplacement("REICHSTER_EINWOHNER");
  const int rich = hst_FindReplacement("RND_REICH");
  char out[256];
  // Seeded once before the loop, so the draws go on from one iteration to the next, yet start
  // alike in each run.
  RandomSeed(3);
  for (auto _ : state) {
    // Once per iteration and ahead of both tokens, so no iteration starts from the wealth the one
    // before it counted.
    hst_ForgetWealth();
    benchmark::DoNotOptimize(hst_RunReplacement(richest, HST_KIND_BARE, nullptr, HST_NO_SLOT, "-%i-0", out, sizeof out));
    benchmark::DoNotOptimize(hst_RunReplacement(rich, HST_KIND_BARE, nullptr, HST_NO_SLOT, "-%i-0", out, sizeof out));
  }
  state.SetItemsProcessed(state.iterations() * GM_PLAYERS);
}

void BM_Entry_PlainLoop(benchmark::State& state) {
  Fill();
  for (auto _ : state) {
    int32_t top[5] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    int best = -1;
    for (int s = 0; s < GM_PLAYERS; s++) {
      const PlayerRecord& p = gm_Players[s];
      if (p.Slot == GM_NO_SLOT || !p.Alive || p.Kind >= 10) continue;
      const int32_t w = gm_GetPlayerWealth(s);
      // Must come before the insertion, while top[0] still holds the previous maximum. On a tie
      // the lower slot stays best.
      if (best < 0 || w > top[0]) best = s;
      int at = 5;
      while (at > 0 && top[at - 1] < w) --at;
      // With 90, 70, 50, 30, 10 and w = 60, at stops at 2: 50 and 30 move down, 10 drops out and
      // 60 takes its place. At 5 the value is not among the top five.
      if (at < 5) {
        memmove(top + at + 1, top + at, sizeof(int32_t) * (4 - at));
        top[at] = w;
      }
    }
    benchmark::DoNotOptimize(best);
    benchmark::DoNotOptimize(top);
  }
  state.SetItemsProcessed(state.iterations() * GM_PLAYERS);
}

BENCHMARK(BM_Entry_Replacements)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Entry_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fill();
  int persons = 0, buildings = 0;
  for (const PlayerRecord& p : gm_Players) persons += p.Slot != GM_NO_SLOT;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; i++) buildings += lpGebaeudeINST[i].Prot != 0;
  // A world only partly filled would make both sides measure less work than the ratio claims, so
  // nothing is timed.
  if (persons != GM_PLAYERS || buildings != GM_GEB_INST) {
    fprintf(stderr, "bench_chronicle: the world holds %i persons and %i buildings\n", persons, buildings);
    return 1;
  }
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("one entry's replacements: entry / plain loop", "BM_Entry_Replacements", "BM_Entry_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
