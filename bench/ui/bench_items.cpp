// One expiry cycle of the item effects (ob_UpdateItemEffects over all 768
// person slots, 32 a clock command, six running items each) beside a plain
// loop that does the same work on the same records: find each item's row,
// count the minutes since its last count down from its remaining time and
// stamp the count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_side.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "main_later.h"
#include "mem.h"
#include "ob.h"
#include "ob_items.h"
#include "tb.h"

namespace {

const int kItems[6] = {341, 343, 345, 346, 347, 349};

bool Setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  m_Open(48000);
  const char* env = getenv("ORVEK_DATA");
  const std::string root = std::string(env ? env : ORVEK_DATA_DIR_DEFAULT) + "/";
  if (gm_LoadTables((root + "data/").c_str()) != 0) {
    fprintf(stderr, "bench_items: no demo data in %s\n", root.c_str());
    return false;
  }
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(0, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SLOT) {
  }
  gm_Now = {5, 10, 0, 0};
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    for (int prot : kItems) {
      ObjektInst* o = gm_CreateObjekt(p.PlayerID, prot, 1);
      if (!o) {
        fprintf(stderr, "bench_items: %s\n", err_LastMessage());
        return false;
      }
      // Running for years: nothing runs out while the cycles are timed.
      gm_SetI32(o->Werte, 0, 1 << 30);
      gm_SetI32(o->Werte, 5, 1);
      memcpy(o->Werte + 17, &gm_Now, 10);
    }
  }
  main_CurPlayer = 0;
  ok = gm_LivePlayers == GM_PLAYERS;
  if (!ok) fprintf(stderr, "bench_items: only %i persons\n", gm_LivePlayers);
  return ok;
}

double Cycle() {
  const double t0 = bench_Now();
  ob_SetExpirySlot(0);
  for (int i = 0; i < GM_PLAYERS / 32; i++) ob_UpdateItemEffects();
  return bench_Now() - t0;
}

double Plain() {
  const double t0 = bench_Now();
  int64_t sum = 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(&p)); o; o = gm_NextObjekt(o)) {
      const UsableItemRow* row = ob_FindItemRow(o->ObjProt, nullptr);
      if (!row || row->minutes < 1 || !gm_GetI32(o->Werte, 5)) continue;
      GameTime since = {};
      memcpy(&since, o->Werte + 17, 10);
      const int32_t left = gm_GetI32(o->Werte, 0) - static_cast<int32_t>(gm_TimeDiffMinutes(&since, &gm_Now));
      gm_SetI32(o->Werte, 0, left);
      memcpy(o->Werte + 17, &gm_Now, 10);
      sum += left;
    }
  }
  benchmark::DoNotOptimize(sum);
  return bench_Now() - t0;
}

void BM_ItemExpiryCycleBesideAPlainLoop(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double a = 0, b = 0;
  bench_Alternate(state, 20, Cycle, Plain, &a, &b);
  state.counters["cycle_us"] = a * 1e6;
  state.counters["plain_us"] = b * 1e6;
  state.counters["ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_ItemExpiryCycleBesideAPlainLoop)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
