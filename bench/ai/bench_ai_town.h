// The full town the computer players' benchmarks run on, and the pieces
// their plain reference loops share: 768 persons with random desires, the
// plain desire step, the default score of the best method, and one timed
// pass from the same start.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "nt.h"
#include "tb.h"
#include "vfs.h"

// Opens the demo model and the computer players' data and fills the person
// table: every fourth person of kind 5, the others of kind 3, each desire
// with a random gain, decay and value. False with a message on failure.
inline bool bench_AiOpenTown(const char* name) {
  const std::string root = bench_DemoRoot();
  if (!bench_OpenModel(name)) return false;
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) {
    fprintf(stderr, "%s: no demo data in %s\n", name, root.c_str());
    return false;
  }
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1) return false;
  RandomSeed(5);
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SLOT) {
  }
  for (PlayerRecord& p : gm_Players) {
    p.Kind = static_cast<uint8_t>(p.Slot % 4 == 0 ? 5 : 3);
    for (int d = 0; d < AI_DESIRES; ++d) {
      ai_Gain(&p, d) = 2.0f + RandomInt(100) * 0.01f;
      ai_Decay(&p, d) = ai_Gain(&p, d) * 0.001f;
      ai_Value(&p, d) = static_cast<float>(RandomInt(1000));
    }
  }
  return true;
}

// The desire update of every person with the same arithmetic as the game's.
inline void bench_AiPlainDesires() {
  for (PlayerRecord& p : gm_Players)
    for (int d = 0; d < AI_DESIRES; ++d) {
      float v = ai_Value(&p, d);
      v = ai_Gain(&p, d) + v - v * ai_Decay(&p, d);
      ai_Value(&p, d) = v < 0 ? 0 : v >= 1000 ? 1000 : v;
    }
}

// The best default score among the methods for a person.
inline float bench_AiBestScore(const PlayerRecord& p) {
  float best = -1e30f;
  for (int m = 1; m < AM_METHODS; ++m) {
    float s = 0;
    for (const AiEffect& e : am_Methods[m].shortFx)
      if (e.desire < AI_DESIRES) s += e.change / 50.0f * ai_Value(&p, e.desire);
    best = std::max(best, s);
  }
  return best;
}

// One pass of f from the persons in start, with the command layer and the
// computer players' clock and generator reset; its time in nanoseconds.
template <typename F>
double bench_AiTimePass(const PlayerRecord* start, F&& f) {
  memcpy(gm_Players, start, sizeof gm_Players);
  cm_Reset();
  cm_Init();
  ai_ResetClock();
  ai_SeedRandom(3);
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(gm_Players[1].Desires[2].limit);
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

// Times the game's pass against the plain one from the same start: three
// warm-up rounds of each, then per benchmark iteration one of each,
// interleaved so that both see the same machine; reports the best times and
// their ratio "x_plain".
template <typename Ai, typename Plain>
void bench_AiBestOf(benchmark::State& state, const PlayerRecord* start, Ai&& ai_step, Plain&& plain_step) {
  for (int i = 0; i < 3; ++i) bench_AiTimePass(start, ai_step), bench_AiTimePass(start, plain_step);
  double best_ai = 1e30, best_plain = 1e30;
  for (auto _ : state) {
    best_ai = std::min(best_ai, bench_AiTimePass(start, ai_step));
    best_plain = std::min(best_plain, bench_AiTimePass(start, plain_step));
  }
  state.counters["ai_ns"] = best_ai;
  state.counters["plain_ns"] = best_plain;
  state.counters["x_plain"] = best_ai / best_plain;
}
