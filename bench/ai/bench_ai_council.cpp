// Two passes of the offices and of the buying, building and credit methods
// over a full town, each beside a plain loop doing the same scans:
//  - the round-end business of a full council: 30 seats, 768 persons, every
//    other seat open with four applicants and a motion in each group, the
//    computer members' votes and every seat change posted and awaited;
//    the loop scans the persons for each seat's applicants, scores every
//    voter against the candidates and writes the results in place;
//  - a catch-up step in which 768 family heads, each with a workshop and
//    money, choose among the buying, building, repair, credit and office
//    methods only, with their sub-goal searches; the loop scans the persons
//    once per person and once per seat (the target list), scores the
//    methods, walks the building table as often as the planners do and
//    scores the sixty methods once per sub-search.
// Both are warmed up; "x_plain" is the ratio of the best times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai.h"
#include "ai_open.h"
#include "am.h"
#include "amt.h"
#include "amt_session.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_pool.h"
#include "nt.h"
#include "sim.h"
#include "tb.h"
#include "vfs.h"

namespace {

PlayerRecord g_start[GM_PLAYERS];
OfficeSlot g_seats[AMT_SEATS];
AiMethod g_methods[AM_METHODS];
constexpr int k_issue[] = {11, 12, 14, 15, 16, 17, 18, 19, 21, 39, 45, 51};

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  const std::string root = bench_DemoRoot();
  if (!bench_OpenModel("bench_ai_council")) return false;
  if (vfs_init(root.c_str(), 0) != 1 || ai_Init() != 1) {
    fprintf(stderr, "bench_ai_council: no demo data in %s\n", root.c_str());
    return false;
  }
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1) return false;
  he_Init();
  gs_ResetGesetze();
  RandomSeed(5);
  // Made as computer persons (family heads would each need a family of
  // their own), then made heads.
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(3, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SLOT) {
  }
  for (PlayerRecord& p : gm_Players) {
    p.Kind = 5;
    p.v532 = 3;
    p.Stand = static_cast<uint8_t>(2 + p.Slot % 4);
    p.Beruf = 24;
    p.Talente[4] = static_cast<uint8_t>(RandomInt(100));
    for (int d = 0; d < AI_DESIRES; ++d) {
      ai_Gain(&p, d) = 2.0f + RandomInt(100) * 0.01f;
      ai_Decay(&p, d) = ai_Gain(&p, d) * 0.001f;
      ai_Value(&p, d) = static_cast<float>(RandomInt(1000));
    }
    gm_CreateObjekt(p.PlayerID, gm_GetTownCoin(gm_CurrentTown), 20000 + RandomInt(30000));
  }
  // 256 workshops, the first 256 persons their occupants and owners.
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = gm_CreateGebaeude(23, static_cast<uint16_t>(i));
    if (!g) break;
    gm_SetGebaeudeOwner(g, static_cast<uint16_t>(i), static_cast<uint16_t>(i));
    g->Zustand = static_cast<uint8_t>(40 + RandomInt(60));
  }
  for (int i = 0; i < GM_PLAYERS; ++i)
    for (int j = 0; j < GM_PLAYERS; j += 7) gm_Opinion[i][j] = static_cast<int8_t>(RandomInt(100));
  // The council: even seats held, odd seats open with four applicants; a
  // motion against the first seat of each group.
  amt_InitAemter();
  int next = 0;
  for (int k = 0; k < AMT_COUNCIL; ++k) {
    OfficeSlot& s = amt_Slots[k];
    if (k % 2 == 0) {
      PlayerRecord& h = gm_Players[next++];
      s.holder = h.PlayerID;
      s.state = AMT_HELD;
      h.Amt = h.Amt2 = s.type;
    } else {
      s.holder = -1;
      s.state = AMT_OPEN;
      s.applicants = 4;
      for (int a = 0; a < 4; ++a) gm_Players[300 + 4 * k + a].Amt3 = s.type;
    }
  }
  for (int g = 1; g <= 6; ++g) {
    OfficeSlot list[6];
    const int n = amt_ListSlotsByGroup(g, 6, list);
    if (n >= 2 && amt_Slots[list[0].index].state == AMT_HELD && amt_Slots[list[1].index].holder != -1) {
      amt_Slots[list[0].index].state = AMT_MOVED;
      amt_Slots[list[0].index].accuser = amt_Slots[list[1].index].holder;
    }
  }
  memcpy(g_start, gm_Players, sizeof g_start);
  memcpy(g_seats, amt_Slots, sizeof g_seats);
  memcpy(g_methods, am_Methods, sizeof g_methods);
  ok = true;
  return ok;
}

void restore() {
  memcpy(gm_Players, g_start, sizeof g_start);
  memcpy(amt_Slots, g_seats, sizeof g_seats);
  memcpy(am_Methods, g_methods, sizeof g_methods);
  cm_Reset();
  cm_Init();
  he_FreeAll();
  ai_ResetClock();
  ai_SeedRandom(3);
  sim_SeedDriverRandom(9);
}

// ------------------------------------------------------------ council

void council_pass() { amt_CheckSessionAgenda(); }

float g_sink;
void council_plain() {
  float acc = 0;
  for (int g = 6; g >= 1; --g) {
    OfficeSlot list[6];
    const int n = amt_ListSlotsByGroup(g, 6, list);
    for (int i = 0; i < n; ++i) {
      OfficeSlot& s = amt_Slots[list[i].index];
      // The applicants of the seat, then each voter's score of each.
      int32_t cand[4];
      int c = 0;
      for (const PlayerRecord& p : gm_Players)
        if (c < 4 && p.Slot != GM_NO_SLOT && p.Amt3 == s.type) cand[c++] = p.PlayerID;
      int votes[4] = {};
      for (int v = 0; v < n; ++v) {
        const PlayerRecord* m = gm_GetPlayerById(amt_Slots[list[v].index].holder);
        if (!m) continue;
        int best = -1;
        float top = -1e30f;
        for (int j = 0; j < c; ++j) {
          const PlayerRecord* q = gm_GetPlayerById(cand[j]);
          const float score = gm_GetSympathy(q->Slot, m->Slot, 1) + q->Stand;
          if (score > top) top = score, best = j;
        }
        if (best >= 0) ++votes[best];
      }
      int won = 0;
      for (int j = 1; j < c; ++j) won = votes[j] > votes[won] ? j : won;
      if (c) s.holder = cand[won], s.state = AMT_HELD;
      acc += static_cast<float>(s.holder);
      benchmark::DoNotOptimize(acc);
    }
  }
  g_sink = acc;
}

// ------------------------------------------------------------ methods

void only_issue_methods() {
  for (int id = 1; id <= AM_LAST_METHOD; ++id) {
    bool keep = false;
    for (int k : k_issue) keep |= k == id;
    if (!keep) am_Methods[id].id = 0;
  }
}

void methods_pass() {
  only_issue_methods();
  ai_ClockRecord.Last = {2, 8, 0, 0};
  gm_Now = {2, 12, 0, 0};  // four hours behind: all 768 persons
  ai_Tick();
}

void methods_plain() {
  float acc = 0;
  for (PlayerRecord& p : gm_Players) {
    for (const PlayerRecord& q : gm_Players) {
      acc += gm_OpinionMemory[q.Slot % GM_PLAYERS][p.Slot % GM_PLAYERS] + q.Amt;
      benchmark::DoNotOptimize(acc);
    }
    for (int k : k_issue) {
      float s = 0;
      for (const AiEffect& e : am_Methods[k].shortFx)
        if (e.desire < AI_DESIRES) s += e.change / 50.0f * ai_Value(&p, e.desire);
      acc += s;
      benchmark::DoNotOptimize(acc);
    }
    // The target list looks up every seat's holder by id.
    for (int k = 0; k < AMT_SEATS; ++k)
      for (const PlayerRecord& q : gm_Players)
        if (q.Slot != GM_NO_SLOT && q.PlayerID == amt_Slots[k].holder) {
          acc += q.Stand;
          break;
        }
    benchmark::DoNotOptimize(acc);
    // The building walks of the planners: the repair, both residence
    // planners, the workshop's survey and upgrades, the fitting target and
    // the credit's two walks.
    for (int walk = 0; walk < 8; ++walk)
      for (int g = 0; g < GM_GEB_INST; ++g) {
        const GebaeudeInst& b = lpGebaeudeINST[g];
        acc += b.Occupant == p.Slot ? b.Zustand : 0;
        benchmark::DoNotOptimize(acc);
      }
    // The sub-searches of the fittings' methods score all sixty methods.
    for (int sub = 0; sub < 2; ++sub)
      for (int m = 1; m < AM_METHODS; ++m) {
        float s = 0;
        for (const AiEffect& e : am_Methods[m].shortFx)
          if (e.desire < AI_DESIRES) s += e.change / 40.0f * ai_Value(&p, e.desire);
        acc += s;
        benchmark::DoNotOptimize(acc);
      }
  }
  g_sink = acc;
}

template <typename F>
double time_pass(F&& f) {
  restore();
  auto t0 = std::chrono::steady_clock::now();
  f();
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(amt_Slots[1].holder);
  return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

template <typename A, typename B>
void side_by_side(benchmark::State& state, A&& a, B&& b) {
  for (int i = 0; i < 3; ++i) time_pass(a), time_pass(b);
  double best_a = 1e30, best_b = 1e30;
  for (auto _ : state) {
    best_a = std::min(best_a, time_pass(a));
    best_b = std::min(best_b, time_pass(b));
  }
  state.counters["game_ns"] = best_a;
  state.counters["plain_ns"] = best_b;
  state.counters["x_plain"] = best_a / best_b;
}

void BM_CouncilRoundEnd(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no town");
    return;
  }
  time_pass(council_pass);
  int held = 0;
  for (int k = 0; k < AMT_COUNCIL; ++k) held += amt_Slots[k].state == AMT_HELD;
  if (held < AMT_COUNCIL / 2 + 6) {
    state.SkipWithError("the open seats were not filled");
    return;
  }
  side_by_side(state, council_pass, council_plain);
}
BENCHMARK(BM_CouncilRoundEnd)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_BuyingMethodsCatchUp(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no town");
    return;
  }
  time_pass(methods_pass);
  if (ai_ClockRecord.NextPlayer != 0 || ai_ClockRecord.Last.hour != 9) {
    state.SkipWithError("the step did not visit all persons");
    return;
  }
  side_by_side(state, methods_pass, methods_plain);
}
BENCHMARK(BM_BuyingMethodsCatchUp)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
