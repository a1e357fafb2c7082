// One round transition on a full-size world (768 persons, every building
// record a workshop with its master and workers), headless and alone, side
// by side in one run with the town passes of that transition called
// directly: the town values, every person's year (wages, opinions of the
// wage level, wear of the buildings), the person upkeep and the opinions'
// scaling and decay, with every command they post executed. The ratio is
// the round cycle's own cost: its passes over the persons, its steps and
// checks, and the network step after each evaluation. The passes of modules
// that are not built yet cost nothing on either side, and the pauses of
// 100 ms after each evaluation step (which let the other machines of a
// network game keep up) are left out of both.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_model.h"
#include "bench_side.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "gm_relations.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "nt.h"
#include "sv_master.h"

namespace {

int ok0() { return 1; }
int ok1(int) { return 1; }

// The command layer runs alone: everything posted is executed here.
void drain() {
  while (cm_OutgoingCount() || cm_IncomingCount())
    if (sv_NetworkStep() < 0) break;
}

int scale_opinions() {
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT) gm_ExecChangeOpinion(-1, p.PlayerID, 0, 3, 1.0f, 2);
  return 1;
}
int decay_opinions() {
  gm_DecayOpinions(2);
  return 1;
}

bool BuildWorld() {
  bench_LoadModel();
  nt_Connect(nullptr, 0);
  cm_Init();
  gm_Now = {3, 23, 0, 0};
  int coin = gm_GetTownCoin(0);
  static const int k_prots[] = {41, 44, 47, 23, 26, 33};
  for (int i = 0; gm_AllocGebaeudeSlot() && gm_LivePlayers < GM_PLAYERS - 8; i++) {
    uint16_t master = gm_CreatePlayer(1, -1, -1, 35, nullptr, 0, 0, i & 1);
    if (master == GM_NO_SLOT) break;
    gm_Players[master].Flags484 |= 1;
    GebaeudeInst* g = gm_CreateGebaeude(k_prots[i % 6], master);
    if (!g) break;
    g->Lohnniveau = 60 + i % 80;
    g->Arbeitstempo = 80 + i % 40;
    const GebaeudeProt* gp = gm_GebProt(g->Prot);
    for (int k = 0; k < 2 && gp && gm_LivePlayers < GM_PLAYERS - 8; k++)
      gm_CreatePlayer(3, -1, -1, 25, g, 0, gp->ArbeiterKlasse[0], 2);
    gm_CreateObjekt(gm_Players[master].PlayerID, coin, 500000);
  }
  while (gm_LivePlayers < GM_PLAYERS && gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 2) != GM_NO_SLOT) {
  }
  uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  (void)me;
  drain();
  return gm_LivePlayers >= GM_PLAYERS - 8;
}

void InstallSteps() {
  main_Steps = main_DefaultSteps;
  main_SessionSteps& s = main_Steps;
  // Modules that are not built yet: nothing to do.
  for (int (**f)() : {&s.count_wealth, &s.run_round_start_actions, &s.ready_cutscenes, &s.age_reports,
                      &s.grow_gardens, &s.store_history, &s.crimes, &s.persons_year, &s.wealth_trend,
                      &s.collect_taxes, &s.pay_salaries, &s.craft_halls, &s.round_start_spawns,
                      &s.titles, &s.npc_traits, &s.town_simulation, &s.city_economy})
    *f = ok0;
  for (int (**f)(int) : {&s.tax_pass, &s.catastrophes, &s.chronicle}) *f = ok1;
  // The opinion commands take their scale from the computer players, which
  // are not built yet; both sides run the executors' model pass instead.
  s.scale_opinions = scale_opinions;
  s.decay_opinions = decay_opinions;
  s.sleep_ms = [](uint32_t) {};
  s.network_game = [] { return 0; };
}

double Transition() {
  double t0 = bench_Now();
  main_EndSession = 0;
  main_RundenWechsel();
  drain();
  return bench_Now() - t0;
}

double PassesAlone() {
  double t0 = bench_Now();
  gm_UpdateAllTownValues();
  for (int i = 0; i < GM_PLAYERS; i++)
    if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].Alive) main_AiRunde(i);
  drain();
  main_PersonenRunde();
  drain();
  scale_opinions();
  decay_opinions();
  return bench_Now() - t0;
}

void BM_RoundTransition(benchmark::State& state) {
  static bool ready = BuildWorld();
  if (!ready) {
    state.SkipWithError("the world could not be built");
    return;
  }
  InstallSteps();
  main_RoundInfo = 0;
  double a = 0, b = 0;
  bench_Alternate(state, 3, Transition, PassesAlone, &a, &b);
  if (main_SessionError[0]) {
    state.SkipWithError(main_SessionError);
    return;
  }
  state.counters["transition_ms"] = a * 1e3;
  state.counters["passes_ms"] = b * 1e3;
  state.counters["x_passes"] = b > 0 ? a / b : 0;
}

}  // namespace

BENCHMARK(BM_RoundTransition)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printf("world: %d persons; x_passes = transition / its town passes alone (median of each)\n",
         gm_LivePlayers);
  benchmark::Shutdown();
  return 0;
}
