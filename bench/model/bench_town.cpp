// One round's town passes on a full-size world (768 persons, 256 buildings,
// 16384 object records, all but 1024 in use):
// the yearly person update, the wealth trend, the tax pass,
// the residence fee, the salaries and the town statistics, each with the
// execution of the commands it posts (a local game loops them back). Beside
// them a plain loop touches the same records once (every person, building
// and object). Before every timed pass the world is put back from a copy,
// untimed, so every iteration meets the same town. The ratio lines at the
// end give each pass's time over the plain loop's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_model.h"
#include "bench_ratio.h"
#include "cm.h"
#include "gm.h"
#include "nt.h"
#include "sim.h"
#include "tb.h"

namespace {

enum { HALL = 9, HOME = 1, SMITHY = 41, NAILS = 341 };

sim_Law g_laws[SIM_LAWS];

void step() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

struct Snapshot {
  std::vector<PlayerRecord> players;
  std::vector<GebaeudeInst> geb;
  std::vector<ObjektInst> obj;
  int32_t live_players, live_objects, next_id;
  uint32_t seed;
  TownStats stats;
  float actual, possible, growth;
  int32_t taxes[5][SIM_TAX_YEARS];
} g_snap;

void take() {
  g_snap.players.assign(gm_Players, gm_Players + GM_PLAYERS);
  g_snap.geb.assign(lpGebaeudeINST, lpGebaeudeINST + GM_GEB_INST);
  g_snap.obj.assign(lpObjekteINST, lpObjekteINST + GM_OBJ_INST);
  g_snap.live_players = gm_LivePlayers;
  g_snap.live_objects = gm_LiveObjekte;
  g_snap.next_id = gm_NextId;
  g_snap.seed = RandomGetSeed();
  g_snap.stats = sim_Stats;
  g_snap.actual = sim_ActualPopulation;
  g_snap.possible = sim_PossiblePopulation;
  g_snap.growth = sim_GrowthRate;
  memcpy(g_snap.taxes, sim_TaxStatistics, sizeof g_snap.taxes);
}

void restore() {
  memcpy(gm_Players, g_snap.players.data(), sizeof(PlayerRecord) * GM_PLAYERS);
  memcpy(lpGebaeudeINST, g_snap.geb.data(), sizeof(GebaeudeInst) * GM_GEB_INST);
  memcpy(lpObjekteINST, g_snap.obj.data(), sizeof(ObjektInst) * GM_OBJ_INST);
  gm_LivePlayers = g_snap.live_players;
  gm_LiveObjekte = g_snap.live_objects;
  gm_NextId = g_snap.next_id;
  RandomSeed(g_snap.seed);
  sim_Stats = g_snap.stats;
  sim_ActualPopulation = g_snap.actual;
  sim_PossiblePopulation = g_snap.possible;
  sim_GrowthRate = g_snap.growth;
  memcpy(sim_TaxStatistics, g_snap.taxes, sizeof g_snap.taxes);
}

bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  bench_LoadModel();
  gm_Now = {12, 8, 0, 0};
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1) return false;
  for (auto& l : g_laws) l = sim_Law{0, 100, 10, 4, 0};
  g_laws[5].value = 4;
  g_laws[8].value = 10;
  g_laws[10].value = 5;
  g_laws[11].value = 3;
  g_laws[12].value = 2;
  sim_Svc.law = [](int i, sim_Law* out) {
    if (i < 0 || i >= SIM_LAWS) return false;
    *out = g_laws[i];
    return true;
  };
  sim_Svc.has_zunfthaus = [](int) { return false; };
  sim_Svc.office = [](int code, int* pay, int* level) {
    if (!code) return false;
    *pay = 10;
    *level = 2;
    return true;
  };
  sim_Svc.message = [](int32_t, const char*, int, const char*) { return 0; };
  sim_Svc.network_step = step;
  sim_Svc.supermap_size = [] { return 0; };
  gm_Svc.first_action = [](int, he_ActionView*) { return false; };
  // Actions would need the actions module: their command is taken and dropped.
  cm_ExecTable[28] = [](cm_Command*, cm_RequestState* st) {
    cm_Done(st, CM_RESULT_HANDLUNG, 1);
    return 0;
  };
  sim_Reset();
  uint16_t town = gm_CreatePlayer(2, -1, -1, 50, nullptr, 0, 0, 0);
  gm_StadtHerr = gm_Players[town].PlayerID;
  gm_CreateGebaeude(HALL, town);
  std::vector<GebaeudeInst*> homes, shops;
  for (int i = 1; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = gm_CreateGebaeude(i % 2 ? HOME : SMITHY, town);
    if (!g) break;
    (i % 2 ? homes : shops).push_back(g);
  }
  for (int i = 1; i < GM_PLAYERS; ++i) {
    int kind = i % 10 == 0 ? 3 : i % 50 == 1 ? 15 : 0;
    uint16_t s = gm_CreatePlayer(kind, -1, -1, 14 + i % 60, nullptr, 0, 0, i % 2);
    if (s == GM_NO_SLOT) break;
    PlayerRecord& p = gm_Players[s];
    p.VitInit = 300;
    p.VitMax = 900;
    p.VitLoss = 30;
    p.Stats[1] = 500 + i;
    p.Stats[2] = i % 7 * 100;
    p.Wealth = i % 3 ? 0 : 10000;
    if (kind == 3) p.Amt = 5;
    if (!homes.empty()) p.Wohnung = gm_GebHandle(homes[i % homes.size()]);
    if (!shops.empty() && i % 3) p.Arbeitsplatz = gm_GebHandle(shops[i % shops.size()]);
    gm_ExecMoveMoney(p.PlayerID, -1, 0, 1000 + i, false);
  }
  // Goods in the persons' hands until the object table is nearly full; the
  // passes' payments need a few records for new coin objects.
  for (int i = 0; gm_LiveObjekte < GM_OBJ_INST - 1024; ++i) {
    PlayerRecord& p = gm_Players[1 + i % (GM_PLAYERS - 1)];
    if (p.Slot == GM_NO_SLOT || !gm_CreateObjekt(p.PlayerID, NAILS + i % 5, 1)) break;
  }
  step();
  take();
  fprintf(stderr, "bench_town: %d persons, %d objects\n", gm_LivePlayers, gm_LiveObjekte);
  ok = true;
  return ok;
}

template <class Pass>
void run_pass(benchmark::State& state, Pass pass) {
  if (!setup()) {
    state.SkipWithError("the world could not be built");
    return;
  }
  for (int i = 0; i < 2; ++i) {  // warm-up
    restore();
    pass();
    step();
  }
  for (auto _ : state) {
    state.PauseTiming();
    restore();
    state.ResumeTiming();
    pass();
    step();
  }
}

void BM_RoundUpdateAll(benchmark::State& s) { run_pass(s, [] { sim_RoundUpdateAll(); }); }
void BM_WealthTrend(benchmark::State& s) { run_pass(s, [] { sim_UpdateWealthTrend(); }); }
void BM_YearlyTaxPass(benchmark::State& s) { run_pass(s, [] { sim_YearlyTaxPass(3); }); }
void BM_CollectTaxes(benchmark::State& s) { run_pass(s, [] { sim_CollectTaxes(); }); }
void BM_PayAllSalaries(benchmark::State& s) { run_pass(s, [] { sim_PayAllSalaries(); }); }
void BM_TownUpdate(benchmark::State& s) {
  run_pass(s, [] {
    sim_CountWealth();
    sim_Update();
  });
}

// The same records touched once each: every person, building and object.
void BM_PlainTouch(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("the world could not be built");
    return;
  }
  restore();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const PlayerRecord& p : gm_Players)
      if (p.Slot != GM_NO_SLOT) sum += p.Age + p.Stats[1] + p.Wealth + static_cast<int64_t>(p.VitMax);
    for (int i = 0; i < GM_GEB_INST; ++i) sum += lpGebaeudeINST[i].Prot + lpGebaeudeINST[i].Einnahmen;
    for (int i = 0; i < GM_OBJ_INST; ++i) sum += lpObjekteINST[i].Menge;
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_PlainTouch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundUpdateAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WealthTrend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YearlyTaxPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectTaxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PayAllSalaries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TownUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (const char* b : {"BM_RoundUpdateAll", "BM_WealthTrend", "BM_YearlyTaxPass", "BM_CollectTaxes",
                        "BM_PayAllSalaries", "BM_TownUpdate"})
    rep.Ratio(b, b, "BM_PlainTouch");
  benchmark::Shutdown();
  return 0;
}
