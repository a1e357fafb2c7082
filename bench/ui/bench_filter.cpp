// The choosers' person test over all 768 slots with a full filter, as a
// computer player's target search calls it, beside a plain loop that reads
// the same fields and makes the same model calls (child test, spouse
// lookup, sympathy, office levels) without the filter record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai.h"
#include "bench_side.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "gm_relations.h"
#include "mem.h"
#include "ob_filter.h"
#include "sim.h"
#include "tb.h"

namespace {

PersonFilter g_filter;
int g_viewer;

bool Setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  m_Open(48000);
  const char* env = getenv("ORVEK_DATA");
  const std::string root = std::string(env ? env : ORVEK_DATA_DIR_DEFAULT) + "/";
  if (gm_LoadTables((root + "data/").c_str()) != 0) {
    fprintf(stderr, "bench_filter: no demo data in %s\n", root.c_str());
    return false;
  }
  RandomSeed(3);
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(4, -1, -1, 20 + RandomInt(40), nullptr, 0, 0, RandomInt(2)) != GM_NO_SLOT) {
  }
  for (PlayerRecord& p : gm_Players) {
    p.Kind = (uint8_t)(p.Slot % 9);
    p.Family = (uint16_t)(p.Slot % 40);
    p.Wohnung = p.Slot % 3 ? 1 : 0;
    p.Amt = (uint8_t)(p.Slot % 7 == 0 ? 1 + p.Slot % 20 : 0);
    gm_Opinion[0][p.Slot] = (int8_t)(RandomInt(255) - 127);
  }
  g_viewer = 0;
  gm_Players[0].Kind = 5;
  memset(&g_filter, 0, sizeof g_filter);
  // Every condition that a live person can meet in one word, the roles of
  // towns folk and computer masters, a sympathy range and a level distance.
  g_filter.Conditions = OB_F_OTHER_FAMILY | OB_F_NO_FLAG30 | OB_F_ADULT | OB_F_UNMARRIED | OB_F_NO_FIGURE |
                        OB_F_NOT_PLAYER | OB_F_RESIDENCE | OB_F_NO_FLAG23 | OB_F_ROLE_TOWNSFOLK | OB_F_ROLE_AI_MASTER |
                        ob_GetPersonFilterMask(nullptr, 0, 4);
  g_filter.Options = OB_FO_EXCLUDED_PERSONS;
  for (uint16_t& e : g_filter.Excluded) e = 0xFFFF;
  g_filter.SympathyOn = 1;
  g_filter.SympathyMin = 10.0f;
  g_filter.SympathyMax = 90.0f;
  ok = true;
  return ok;
}

double Filtered() {
  const double t0 = bench_Now();
  int n = 0;
  for (int s = 0; s < GM_PLAYERS; s++) n += ob_IsPersonSelectable(g_viewer, s, &g_filter);
  benchmark::DoNotOptimize(n);
  return bench_Now() - t0;
}

// The same tests written out for this one filter.
double Plain() {
  const double t0 = bench_Now();
  const PlayerRecord& v = gm_Players[g_viewer];
  int n = 0;
  for (int s = 0; s < GM_PLAYERS; s++) {
    const PlayerRecord& p = gm_Players[s];
    if (s == g_viewer || p.Slot == GM_NO_SLOT || p.Kerker || (gm_StadtHerr != -1 && p.PlayerID == gm_StadtHerr)) continue;
    if (p.Kind >= 10 || p.Family == v.Family || p.Spouse == v.PlayerID) continue;
    if ((p.Flags456 & (1u << 30)) || sim_IsChild(s)) continue;
    if (p.Spouse != -1) {
      const PlayerRecord* sp = gm_GetPlayerById(p.Spouse);
      if (sp && sp->Alive) continue;
    }
    if (p.Figur || (p.Kind >= 5 && p.Kind <= 7) || !p.Wohnung || (p.Flags456 & (1u << 23))) continue;
    if (!(p.Kind == 0 || (p.Kind != 5 && ai_IsAIMeister(&p)))) continue;
    const float sym = gm_GetSympathy(g_viewer, s, 1);
    if (sym < 10.0f || sym > 90.0f) continue;
    const int d = gm_GetAmtLevel(g_viewer, false) - gm_GetAmtLevel(s, false);
    if (d < -4 || d > 4) continue;
    n++;
  }
  benchmark::DoNotOptimize(n);
  return bench_Now() - t0;
}

void BM_PersonFilterBesideAPlainLoop(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double a = 0, b = 0;
  bench_Alternate(state, 50, Filtered, Plain, &a, &b);
  state.counters["filter_us"] = a * 1e6;
  state.counters["plain_us"] = b * 1e6;
  state.counters["ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_PersonFilterBesideAPlainLoop)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
