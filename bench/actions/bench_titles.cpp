// The title check of the round transition over all 768 persons of a
// full-size world (256 buildings, 16384 objects), against a plain loop that
// computes the same persons' wealth and compares it with the thresholds.
// The goal: within 1.2 times the plain loop, the pass under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_model.h"
#include "bench_ratio.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"

namespace {

const int32_t kThresholds[8] = {0, 160000, 320000, 640000, 1600000, 3200000, 6400000, 6400000};

void Fill() {
  static bool once = [] {
    bench_LoadModel();
    err_Open(nullptr, nullptr, "bench_titles", 0);
    he_Init();
    gm_ResetPlayers();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    for (int s = 0; s < GM_PLAYERS; s++) {
      const uint16_t slot = gm_CreatePlayer(1 + s % 4, -1, -1, 30, nullptr, 0, 0, s & 1);
      // The highest title: every person's wealth is counted and compared,
      // and none passes, so the pass posts nothing.
      if (slot != GM_NO_SLOT) gm_Players[slot].Stand = 6;
    }
    int prots[GM_GEB_PROTS];
    const int n = gm_GetGebaeudeProtsOfType(8, prots);
    for (int i = 0; n > 0 && i < GM_GEB_INST; i++) {
      GebaeudeInst* g = gm_CreateGebaeude(prots[i % n], static_cast<uint16_t>((i * 3) % GM_PLAYERS));
      if (g) gm_SetGebaeudeOwner(g, static_cast<uint16_t>((i * 3) % GM_PLAYERS), static_cast<uint16_t>((i * 3) % GM_PLAYERS));
    }
    // The rest of the object table as goods in the buildings.
    for (int i = 0; gm_LiveObjekte < GM_OBJ_INST && i < 4 * GM_OBJ_INST; i++) {
      const GebaeudeInst& g = lpGebaeudeINST[i % GM_GEB_INST];
      if (!g.Prot || !gm_CreateObjekt(g.GebID, 1 + i % 200, 1)) break;
    }
    return true;
  }();
  (void)once;
}

void BM_UpdateTitelAll(benchmark::State& state) {
  Fill();
  for (auto _ : state) benchmark::DoNotOptimize(gs_UpdateTitelAll());
  state.SetItemsProcessed(state.iterations() * GM_PLAYERS);
}

void BM_Titles_PlainLoop(benchmark::State& state) {
  Fill();
  for (auto _ : state) {
    int n = 0;
    for (int s = 0; s < GM_PLAYERS; s++) {
      const PlayerRecord& p = gm_Players[s];
      if (p.Slot == GM_NO_SLOT || p.Kind >= 10 || p.Kind == 0 || !p.Alive) continue;
      const int t = p.Stand > 6 ? 6 : p.Stand;
      n += gm_GetPlayerWealth(s) > kThresholds[t + 1];
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * GM_PLAYERS);
}

BENCHMARK(BM_UpdateTitelAll)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_Titles_PlainLoop)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fill();
  int buildings = 0, persons = 0;
  for (int i = 0; i < GM_GEB_INST; i++) buildings += lpGebaeudeINST[i].Prot != 0;
  for (const PlayerRecord& p : gm_Players) persons += p.Slot != GM_NO_SLOT;
  printf("world: %i persons, %i buildings, %i objects\n", persons, buildings, (int)gm_LiveObjekte);
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("title check of 768 persons: pass / plain loop", "BM_UpdateTitelAll", "BM_Titles_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
