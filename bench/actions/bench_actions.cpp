// The due run of the clock step over a full pool of 1024 actions, 100 of
// them productions, against a plain loop that does the same work over the
// same records: the flag and time tests and a call of each due action's run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench_model.h"
#include "bench_ratio.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"

namespace {

int g_runs;
void counting_run(Handlung*) { ++g_runs; }

void Fill() {
  static bool once = [] {
    bench_LoadModel();
    err_Open(nullptr, nullptr, "bench_actions", 0);
    he_Init();
    // The empty run of the types without handlers, counted.
    he_RegisterType(HE_HISTORIE, he_Nothing, counting_run);
    he_FreeAll();
    gm_Now = GameTime{2, 8, 0, 0};
    for (int i = 0; i < HE_POOL; ++i) {
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Owner = -1;
      // Every tenth record up to 100 a production waiting for its next step
      // (its handler is not due), the rest due at every clock step. The
      // production handler is not written yet, so the record is made as an
      // empty action and given the production type.
      bool production = i % 10 == 0 && i < 1000;
      r.Typ = HE_HISTORIE;
      Handlung* h = he_Alloc(&r);
      if (!h) break;
      if (production) {
        h->Typ = HE_PRODUKTION;
        h->Next = GameTime{3, 8, 0, 0};
      }
    }
    return true;
  }();
  (void)once;
}

void BM_RunDue_Pool(benchmark::State& state) {
  Fill();
  for (auto _ : state) he_RunDue();
  benchmark::DoNotOptimize(g_runs);
  state.SetItemsProcessed(state.iterations() * HE_POOL);
}

void BM_RunDue_PlainLoop(benchmark::State& state) {
  Fill();
  for (auto _ : state) {
    for (int i = 0; i <= Handlungen_LAST; ++i) {
      Handlung* h = &Handlungen[i];
      if (!h->Typ || (h->Flags & (HE_FLAG_FRAME | HE_FLAG_ROUNDSTART))) continue;
      if (gm_CompareTime(&gm_Now, &h->Next) > 0) he_RunTable[h->Typ](h);
    }
  }
  benchmark::DoNotOptimize(g_runs);
  state.SetItemsProcessed(state.iterations() * HE_POOL);
}

BENCHMARK(BM_RunDue_Pool)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_RunDue_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fill();
  int productions = 0;
  for (const Handlung& h : Handlungen) productions += h.Typ == HE_PRODUKTION;
  if (he_Count != HE_POOL || productions != 100) {
    fprintf(stderr, "bench_actions: the pool holds %i actions, %i productions\n", he_Count, productions);
    return 1;
  }
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("due run of 1024 actions: pool / plain loop", "BM_RunDue_Pool", "BM_RunDue_PlainLoop");
  benchmark::Shutdown();
  return 0;
}
