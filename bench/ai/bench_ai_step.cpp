// One computer players' clock step over a full town: the desires of 768
// persons, then the catch-up after a long gap, in which all 768 take their
// turn (rivalry scan, target list, the choice among the 60 methods of the
// demo file) with 256 buildings in use. Beside it a plain loop touches the
// same records with the same arithmetic: the 14 desire steps of every
// person, a scan of all persons and all buildings per person, and the
// default scores of the 60 methods. Both are warmed up; "x_plain" is the
// ratio of their best times over interleaved rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "bench_ai_town.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "mem.h"
#include "nt.h"
#include "tb.h"
#include "vfs.h"

namespace {

PlayerRecord g_start[GM_PLAYERS];

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_AiOpenTown("bench_ai_step")) return false;
  for (int i = 0; i < GM_GEB_INST && gm_CreateGebaeude(1 + i % 20, static_cast<uint16_t>(i)); ++i) {
  }
  memcpy(g_start, gm_Players, sizeof g_start);
  ok = true;
  return ok;
}

void ai_step() {
  ai_UpdateAllDesires();
  ai_ClockRecord.Last = {2, 8, 0, 0};
  gm_Now = {2, 12, 0, 0};  // four hours behind: all 768 persons
  ai_Tick();
}

float g_sink;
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
    acc += bench_AiBestScore(p);
    benchmark::DoNotOptimize(acc);
  }
  g_sink = acc;
}

template <typename F>
double time_pass(F&& f) {
  return bench_AiTimePass(g_start, f);
}

void BM_AiStepCatchUp(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no town");
    return;
  }
  time_pass(ai_step);
  if (ai_ClockRecord.NextPlayer != 0 || ai_ClockRecord.Last.hour != 9) {
    state.SkipWithError("the step did not visit all persons");
    return;
  }
  bench_AiBestOf(state, g_start, ai_step, plain_step);
}
BENCHMARK(BM_AiStepCatchUp)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
