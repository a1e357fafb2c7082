// Game model lookups over full tables: id lookup, object searches and the
// valuation of every object prototype, each beside a plain loop over the same
// records (the counter "x_plain" is the ratio of the two times).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gm.h"
#include "mem.h"

namespace {

int32_t g_last_id = -1;
GebaeudeInst* g_geb = nullptr;

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  m_Open(48000);
  const char* env = getenv("ORVEK_DATA");
  std::string folder = std::string(env ? env : ORVEK_DATA_DIR_DEFAULT) + "/data/";
  if (gm_LoadTables(folder.c_str()) != 0) {
    fprintf(stderr, "bench_model: cannot load the prototype tables from %s\n", folder.c_str());
    return false;
  }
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
  for (auto _ : state) benchmark::DoNotOptimize(gm());
  double a = time_per_call([&] { benchmark::DoNotOptimize(gm()); }, 50);
  double b = time_per_call([&] { benchmark::DoNotOptimize(plain()); }, 50);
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

void BM_ValueAllPrototypes(benchmark::State& state) {
  side_by_side(
      state,
      [] {
        float sum = 0;
        for (int p = 1; p < GM_OBJ_PROTS; ++p) sum += eval_ObjektPreis2Credits(p, 100);
        return sum;
      },
      [] {
        float sum = 0;
        for (int p = 1; p < GM_OBJ_PROTS; ++p) sum += lpObjektePROT[p].PreisBasis * 32.0f;
        return sum;
      });
}

}  // namespace

BENCHMARK(BM_FindById);
BENCHMARK(BM_FindObjekteTable);
BENCHMARK(BM_FindObjekteDeep);
BENCHMARK(BM_ValueAllPrototypes);
BENCHMARK_MAIN();
