// Game model lookups over full tables: id lookup, object searches and the
// valuation of every object prototype, each beside a plain loop doing the
// same work on the same records. Both are warmed up first; the counter
// "x_plain" is the ratio of their best times over interleaved rounds, and
// "gm_ns" and "plain_ns" are those times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_model.h"
#include "gm.h"
#include "mem.h"

namespace {

int32_t g_last_id = -1;
GebaeudeInst* g_geb = nullptr;

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_OpenModel("bench_model")) return false;
  g_geb = gm_CreateGebaeude(10, GM_NO_SLOT);
  // Fill the object table: boxes of goods, so no list grows long.
  while (gm_LiveObjekte < GM_OBJ_INST) {
    ObjektInst* box = gm_CreateObjekt(g_geb->GebID, OBJ_GOODS, 1);
    if (!box) break;
    for (int i = 0; i < 127 && gm_LiveObjekte < GM_OBJ_INST; ++i) {
      ObjektInst* o = gm_CreateObjekt(box->ObjID, 341 + i % 40, 1);
      if (o) g_last_id = o->ObjID;
    }
  }
  ok = gm_LiveObjekte == GM_OBJ_INST;
  return ok;
}

template <typename F>
double time_per_call(F&& f, int n) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

template <typename G, typename P>
void side_by_side(benchmark::State& state, G&& gm, P&& plain) {
  if (!setup()) {
    state.SkipWithError("tables not loaded");
    return;
  }
  // Warm-up: caches, branch predictors and the first-time work of both.
  for (int i = 0; i < 20; ++i) {
    benchmark::DoNotOptimize(gm());
    benchmark::DoNotOptimize(plain());
  }
  for (auto _ : state) benchmark::DoNotOptimize(gm());
  double a = 1e300, b = 1e300;
  for (int round = 0; round < 5; ++round) {
    a = std::min(a, time_per_call([&] { benchmark::DoNotOptimize(gm()); }, 50));
    b = std::min(b, time_per_call([&] { benchmark::DoNotOptimize(plain()); }, 50));
  }
  state.counters["gm_ns"] = a;
  state.counters["plain_ns"] = b;
  state.counters["x_plain"] = b > 0 ? a / b : 0;
}

void BM_FindById(benchmark::State& state) {
  side_by_side(
      state,
      [] {
        GebaeudeInst* g;
        ObjektInst* o;
        PlayerRecord* p;
        return gm_FindById(&g, &o, &p, g_last_id);
      },
      [] {
        for (int i = 0; i < GM_OBJ_INST; ++i)
          if (lpObjekteINST[i].ObjProt && lpObjekteINST[i].ObjID == g_last_id) return i;
        return -1;
      });
}

void BM_FindObjekteTable(benchmark::State& state) {
  side_by_side(
      state,
      [] {
        int n = 0;
        gm_List none = {nullptr};
        for (ObjektInst* o = gm_FindFirstObjekt(none, 2, GM_OK_TABLE, GM_OK_PROT, 345); o; o = gm_FindNextObjekt()) ++n;
        return n;
      },
      [] {
        int n = 0;
        for (int i = 0; i < GM_OBJ_INST; ++i) n += lpObjekteINST[i].ObjProt == 345;
        return n;
      });
}

void BM_FindObjekteDeep(benchmark::State& state) {
  side_by_side(
      state,
      [] {
        int n = 0;
        for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(g_geb), 2, GM_OK_KIND, 32, GM_OK_DEEP); o;
             o = gm_FindNextObjekt())
          ++n;
        return n;
      },
      [] {
        int n = 0;
        for (int i = 0; i < GM_OBJ_INST; ++i) n += lpObjekteINST[i].ObjProt && gm_ObjKind(lpObjekteINST[i].ObjProt) == 32;
        return n;
      });
}

// The plain valuation: the same recursive pricing over the raw materials,
// the same wages, the same stored bases (kept in its own array so that the
// two never share a cache).
std::vector<int32_t> g_plain_base;

float plain_price(int p, int q, int depth) {
  if (p <= 0 || p >= GM_OBJ_PROTS) return 0.0f;
  const ObjektProt& op = lpObjektePROT[p];
  q &= 0xFF;
  if (g_plain_base[p] != 0) {
    float v = g_plain_base[p] * 32.0f * q * 0.01f;
    return op.Gruppe == 3 ? v * 1.5f : v;
  }
  float u = op.Einheiten ? op.Einheiten : 1;
  int b = gm_ObjektBetrieb[p];
  const GebaeudeProt* gp = (b > 0 && b < GM_GEB_PROTS) ? gm_GebProt(b) : nullptr;
  float w = gp ? gp->ArbeiterLohn[0] * 896.0f / 720.0f + gp->ArbeiterLohn[1] * 896.0f / 720.0f : 4;
  float l = op.Zeit / u * w / 2;
  if (op.Kind == 23) return l * 2.2f;
  for (int i = 0; i < 4 && op.Roh[i]; ++i) {
    if (op.Roh[i] == 0xFFFF) continue;
    if (depth >= 16) break;
    l += plain_price(op.Roh[i], q, depth + 1) * op.RohMenge[i] / u;
  }
  g_plain_base[p] = static_cast<int32_t>(l * 0.06875f);
  return q * l * 0.01f * 2.2f;
}

// The stored bases as loaded, before any valuation filled them in.
std::vector<int32_t>& loaded_bases() {
  static std::vector<int32_t> bases;
  if (bases.empty() && lpObjektePROT) {
    bases.resize(GM_OBJ_PROTS);
    for (int p = 0; p < GM_OBJ_PROTS; ++p) bases[p] = lpObjektePROT[p].PreisBasis;
    g_plain_base = bases;
  }
  return bases;
}

float value_all() {
  float sum = 0;
  for (int p = 1; p < GM_OBJ_PROTS; ++p) sum += eval_ObjektPreis2Credits(p, 100);
  return sum;
}
float plain_value_all() {
  float sum = 0;
  for (int p = 1; p < GM_OBJ_PROTS; ++p) sum += plain_price(p, 100, 0);
  return sum;
}

// With the bases that earlier valuations stored: only what stores no base
// (raw materials of kind 23 and what they feed) is priced again.
void BM_ValueAllPrototypes(benchmark::State& state) {
  if (setup()) loaded_bases();
  side_by_side(state, value_all, plain_value_all);
}

// From the bases as loaded, every pass: the whole recursive pricing.
void BM_ValueAllPrototypesFromLoaded(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("tables not loaded");
    return;
  }
  // Both must give the same prices, from the loaded bases and from their own
  // stored ones, or the comparison means nothing.
  const std::vector<int32_t>& loaded = loaded_bases();
  for (int p = 0; p < GM_OBJ_PROTS; ++p) lpObjektePROT[p].PreisBasis = g_plain_base[p] = loaded[p];
  for (int pass = 0; pass < 2; ++pass) {
    float a = value_all(), b = plain_value_all();
    for (int p = 0; p < GM_OBJ_PROTS; ++p)
      if (lpObjektePROT[p].PreisBasis != g_plain_base[p] || a != b) {
        state.SkipWithError("the plain valuation differs from the game's");
        return;
      }
  }
  side_by_side(
      state,
      [] {
        const std::vector<int32_t>& b = loaded_bases();
        for (int p = 0; p < GM_OBJ_PROTS; ++p) lpObjektePROT[p].PreisBasis = b[p];
        return value_all();
      },
      [] {
        const std::vector<int32_t>& b = loaded_bases();
        for (int p = 0; p < GM_OBJ_PROTS; ++p) g_plain_base[p] = b[p];
        return plain_value_all();
      });
}

}  // namespace

BENCHMARK(BM_FindById);
BENCHMARK(BM_FindObjekteTable);
BENCHMARK(BM_FindObjekteDeep);
BENCHMARK(BM_ValueAllPrototypes);
BENCHMARK(BM_ValueAllPrototypesFromLoaded);
BENCHMARK_MAIN();
