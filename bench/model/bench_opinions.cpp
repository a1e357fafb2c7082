// One opinion decay over all 768 x 768 pairs (command 27, mode 4, the
// model's own pass over the persons in use) beside a plain loop doing the
// same work on the same matrix: every pair of different persons, the same
// bounds and steps of the level, the same clamp. Both are warmed up first;
// the counter "x_plain" is the ratio of their best times over interleaved
// rounds, and "gm_ns" and "plain_ns" are those times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_model.h"
#include "gm.h"
#include "gm_relations.h"
#include "mem.h"
#include "tb.h"

namespace {

enum { LEVEL = 2, HIGH = 70, DOWN = -12, LOW = -95, UP = 7 };

int8_t g_start[GM_PLAYERS][GM_PLAYERS];

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_OpenModel("bench_opinions")) return false;
  // Every one of the 768 person records in use.
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(1, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SLOT) {
  }
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot == GM_NO_SLOT) {
      fprintf(stderr, "bench_opinions: only %d persons\n", gm_LivePlayers);
      return false;
    }
  // Opinions spread over the whole range, so that every branch is taken.
  RandomSeed(99);
  for (auto& row : g_start)
    for (int8_t& v : row) v = static_cast<int8_t>(RandomInt(255) - 127);
  ok = true;
  return ok;
}

void plain_decay() {
  for (int a = 0; a < GM_PLAYERS; ++a) {
    int8_t* row = gm_Opinion[a];
    for (int b = 0; b < GM_PLAYERS; ++b) {
      if (a == b) continue;
      int v = row[b];
      if (v > HIGH) v += DOWN;
      else if (v < LOW) v += UP;
      else continue;
      row[b] = static_cast<int8_t>(std::clamp(v, -127, 127));
    }
  }
}

void model_decay() { gm_ExecChangeOpinion(-1, -1, 0, GM_OPINION_DECAY, 1.0f, LEVEL); }

template <typename F>
double time_pass(F&& f) {
  memcpy(gm_Opinion, g_start, sizeof g_start);
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(gm_Opinion[1][2]);
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

void BM_OpinionDecay(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("persons not made");
    return;
  }
  // Both passes give the same matrix.
  memcpy(gm_Opinion, g_start, sizeof g_start);
  model_decay();
  static int8_t model_result[GM_PLAYERS][GM_PLAYERS];
  memcpy(model_result, gm_Opinion, sizeof model_result);
  memcpy(gm_Opinion, g_start, sizeof g_start);
  plain_decay();
  if (memcmp(model_result, gm_Opinion, sizeof model_result) != 0) {
    state.SkipWithError("the two passes disagree");
    return;
  }
  for (int i = 0; i < 3; ++i) time_pass(model_decay), time_pass(plain_decay);
  double best_gm = 1e30, best_plain = 1e30;
  for (auto _ : state) {
    best_gm = std::min(best_gm, time_pass(model_decay));
    best_plain = std::min(best_plain, time_pass(plain_decay));
  }
  state.counters["gm_ns"] = best_gm;
  state.counters["plain_ns"] = best_plain;
  state.counters["x_plain"] = best_gm / best_plain;
}
BENCHMARK(BM_OpinionDecay)->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
