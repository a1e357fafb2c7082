// One computer players' catch-up step over a full town with every method's
// own handlers bound: all 768 persons take their turn, and each method's
// planner runs its target searches, sub-goal passes and table walks. Beside
// it a plain loop makes the same table walks a turn makes with the same
// arithmetic: the desire steps, a scan of the persons and the buildings
// per person for the target list, the default scores of the 60 methods for
// the choice and for two sub-goal passes, and the walks of the building
// table (taverns, churches, craft halls, lodgings and wells, the person's
// own buildings), of the action pool and of the persons (workers of a
// building) that the planners make. "x_plain" is the ratio of the best
// times over interleaved rounds, both warmed up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "bench_ai_town.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "he_pool.h"
#include "nt.h"
#include "tb.h"
#include "vfs.h"

namespace {

PlayerRecord g_start[GM_PLAYERS];

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_AiOpenTown("bench_ai_methods")) return false;
  for (PlayerRecord& p : gm_Players) {
    p.APLeft = 4 + RandomInt(8);
    p.Flags484 = 0x1F;
  }
  // Every building prototype of the demo table in turn, a full table.
  int built = 0;
  for (int k = 0; built < GM_GEB_INST && k < 8 * GM_GEB_INST; ++k)
    if (gm_GebProt(1 + k % 71) && gm_CreateGebaeude(1 + k % 71, static_cast<uint16_t>(built * 3 % GM_PLAYERS))) ++built;
  if (built < GM_GEB_INST) {
    fprintf(stderr, "bench_ai_methods: only %i buildings\n", built);
    return false;
  }
  memcpy(g_start, gm_Players, sizeof g_start);
  ok = true;
  return ok;
}

void ai_step() {
  ai_UpdateAllDesires();
  ai_ClockRecord.Last = {2, 8, 0, 0};
  gm_Now = {2, 21, 0, 0};  // far behind: all 768 persons, in the evening
  ai_Tick();
}

float g_sink;
float scores(const PlayerRecord& p) { return bench_AiBestScore(p); }
void plain_step() {
  bench_AiPlainDesires();
  float acc = 0;
  for (PlayerRecord& p : gm_Players) {
    for (const PlayerRecord& q : gm_Players) {
      acc += gm_OpinionMemory[q.Slot % GM_PLAYERS][p.Slot % GM_PLAYERS] + q.Amt;
      benchmark::DoNotOptimize(acc);
    }
    for (int g = 0; g < GM_GEB_INST; ++g) {
      acc += lpGebaeudeINST[g].Occupant == p.Slot;
      benchmark::DoNotOptimize(acc);
    }
    for (int pass = 0; pass < 3; ++pass) acc += scores(p);
    for (int walk = 0; walk < 6; ++walk)
      for (int g = 0; g < GM_GEB_INST; ++g) {
        const GebaeudeInst& b = lpGebaeudeINST[g];
        acc += b.Prot && gm_GebTyp(&b) == 22 + walk && b.Occupant != p.Slot;
        benchmark::DoNotOptimize(acc);
      }
    for (int walk = 0; walk < 4; ++walk)
      for (const Handlung& h : Handlungen) {
        acc += h.Typ == 24 + walk && h.OwnerId == p.PlayerID;
        benchmark::DoNotOptimize(acc);
      }
    for (const PlayerRecord& q : gm_Players) {
      acc += q.Arbeitsplatz == p.Wohnung;
      benchmark::DoNotOptimize(acc);
    }
  }
  g_sink = acc;
}

template <typename F>
double time_pass(F&& f) {
  return bench_AiTimePass(g_start, f);
}

void BM_AiMethodsCatchUp(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no town");
    return;
  }
  time_pass(ai_step);
  if (ai_ClockRecord.NextPlayer != 0) {
    state.SkipWithError("the step did not visit all persons");
    return;
  }
  bench_AiBestOf(state, g_start, ai_step, plain_step);
}
BENCHMARK(BM_AiMethodsCatchUp)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
