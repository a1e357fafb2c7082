// One battle step with 2 x 16 fighters on a 128-cell field: both computer
// sides plan, the orders of all 32 slots run, and every fighter searches
// its safe cell within 8 rings and its throw cell within 12. Beside it a
// plain loop scores the same cells in the same order with the same threat
// sums over flat arrays of positions and sides. "x_plain" is the ratio of
// the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_model.h"
#include "bench_ratio.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_frame.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d3sm.h"
#include "gm.h"
#include "main_later.h"
#include "mem.h"
#include "nt.h"
#include "tb.h"

namespace {

// Both benchmarks share one flat map and one table of start positions, built once by setup. The
// engine side puts its figures back on those positions before each step, then plans, runs the
// orders and searches; the plain side copies the positions into arrays and scores cells without
// the engine. Because neither side changes the table, the two work on the same layout in each
// iteration.
enum { SIZE = 128, FIGHTERS = 32 };
// Forty units a cell, as in the guard house: a thrower's 500 units are 12 rings.
constexpr float CELL = 40.0f;
std::vector<d3_SupermapCell> g_cells(SIZE * SIZE, d3_SupermapCell{D3SM_DEFAULT, {}});
std::vector<uint8_t> g_heights(SIZE * SIZE, 0);
d3_Supermap g_map{{0, 0, 0}, CELL, 1.0f, CELL, SIZE, nullptr, nullptr, 0};
// The middle coordinate is never set and stays 0, which matches the all-zero height field and the
// 0 height used in the plain scoring.
float g_start[FIGHTERS][3];

// One round of the command path; the order lets a command posted before the call be sent, received
// and executed within it.
void step_commands() {
  cm_FlushOutgoing();
  cm_ReceiveCommands();
  cm_ExecCommand();
}

// Runs once and remembers the outcome. done is set before the work starts, so after an early
// failure later calls return false without trying again.
bool setup() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!bench_OpenModel("bench_battle_step")) return false;
  nt_Connect(nullptr, 0);
  if (cm_Init() != 1 || cut_InitTypes() != 1) return false;
  cmb_InitTuning();
  g_map.Cells = g_cells.data();
  g_map.Heights = g_heights.data();
  // A border ten cells wide leaves rows and columns 10 to 117 open.
  for (int i = 0; i < SIZE; ++i)
    for (int j = 0; j < SIZE; ++j)
      if (i < 10 || j < 10 || i >= SIZE - 10 || j >= SIZE - 10) g_cells[i * SIZE + j].Type = D3SM_BORDER;
  cmb_Map = &g_map;
  const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t a = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t d = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  if (me == GM_NO_SLOT || a == GM_NO_SLOT || d == GM_NO_SLOT) return false;
  main_CurPlayer = me;
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = 3;
  e.master = gm_Players[me].PlayerID;
  e.target = -1;
  for (int32_t& p : e.participants) p = -1;
  e.participants[0] = gm_Players[a].PlayerID;
  e.participants[1] = gm_Players[d].PlayerID;
  e.count = 2;
  uint8_t* b = reinterpret_cast<uint8_t*>(&e);
  b[CMB_KIND_BITS] = CMB_K_CARTS;
  // Marks all sixteen slots of both lists as empty; the entries are 4 bytes apart.
  for (int i = 0; i < 16; ++i) gm_SetI32(b, CMB_DEFENDERS + 4 * i, -1), gm_SetI32(b, CMB_ATTACKERS + 4 * i, -1);
  // From here on the allocated entry q is the live one, and e was only its template.
  CutsceneEntry* q = cut_AllocCutscene(&e);
  if (!q) return false;
  cut_Current = q;
  cut_ResetCutInfos(q);
  gm_Players[me].v520 = q->id;
  cmb_Cutscene = q;
  cmb_Attacker = &gm_Players[a];
  cmb_Defender = &gm_Players[d];
  // A fixed seed gives the same scattered positions in every run, so results stay comparable.
  RandomSeed(7);
  const int weapons[4] = {342, 344, 374, 350};
  for (int i = 0; i < FIGHTERS; ++i) {
    const uint16_t s = gm_CreatePlayer(4, -1, -1, 30, nullptr, 0, 0, 0);
    if (s == GM_NO_SLOT) return false;
    PlayerRecord& p = gm_Players[s];
    p.VitMax = 100;
    p.VitCrossAge = 0;
    p.Talente[CMB_TALENT_FIGHT] = 168;
    gm_CreateObjekt(p.PlayerID, weapons[i % 4], 1);
    const bool att = i < 16;
    // Fighters 0 to 15 attack and 16 to 31 defend. Fighter 21 lands in defender slot 5, at x =
    // 3600 + 80 = 3680 and z = 1360 plus a random 0 to 79.
    gm_SetI32(q, (att ? CMB_ATTACKERS : CMB_DEFENDERS) + 4 * (i % 16), p.PlayerID);
    g_start[i][0] = (att ? 1200.0f : 3600.0f) + 80.0f * (i % 4);
    g_start[i][2] = 1200.0f + 160.0f * ((i % 16) / 4) + RandomInt(80);
  }
  ok = true;
  return ok;
}

// Walks attackers, then defenders, in the order setup numbered them, so i picks each fighter's own
// start position.
void place() {
  cmb_ResetFigures();
  int i = 0;
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 16; ++k, ++i) {
      const int32_t id = gm_GetI32(cmb_Cutscene, (side ? CMB_DEFENDERS : CMB_ATTACKERS) + 4 * k);
      CombatFigure* f = cmb_CreateFigure(id, nullptr);
      f->side = side ? cmb_Defender : cmb_Attacker;
      memcpy(f->pos, g_start[i], sizeof f->pos);
    }
  cut_ResetCutInfos(cmb_Cutscene);
}

// Sums the results of both searches so that the caller has a value to keep alive; the cells found
// are discarded. Unused figure slots and figures off the map are skipped.
int searches() {
  int found = 0;
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT) continue;
    int x, y, ox, oy;
    if (!cmb_CellOf(f.pos, &x, &y)) continue;
    found += cmb_FindSafeCell(&f, x, y, 8, &ox, &oy);
    found += cmb_FindThrowCell(&f, x, y, 12, &ox, &oy);
  }
  return found;
}

void BM_BattleStep(benchmark::State& st) {
  if (!setup()) {
    st.SkipWithError("no demo data");
    return;
  }
  for (auto _ : st) {
    // Placement here and the eight command rounds below run with the clock stopped, so only
    // planning, the unit orders and the searches are measured.
    st.PauseTiming();
    place();
    st.ResumeTiming();
    cmb_PlanSide(cmb_Attacker);
    cmb_PlanSide(cmb_Defender);
    for (CutInfo& c : cut_Infos)
      if (c.participant != -1 && c.participant != 0) cmb_UpdateUnitAi(&c);
    benchmark::DoNotOptimize(searches());
    st.PauseTiming();
    for (int i = 0; i < 8; ++i) step_commands();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_BattleStep)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The plain scoring: the same rings, the same cells, the same sums.
struct Plain {
  float pos[FIGHTERS][3];
  // 1 for attackers and 0 for defenders; only equality between two entries matters.
  int side[FIGHTERS];
};

// Enemies add 70/d and friends subtract it, within the radius only. An enemy at 140 and a friend
// at 70 give 0.5 - 1 = -0.5. Distances under 1 count as 1, which avoids dividing by zero.
float plain_threat(const Plain& p, int self, const float c[3], float radius) {
  float t = 0;
  for (int o = 0; o < FIGHTERS; ++o) {
    if (o == self) continue;
    const float dx = c[0] - p.pos[o][0], dy = c[1] - p.pos[o][1], dz = c[2] - p.pos[o][2];
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > radius) continue;
    if (d < 1.0f) d = 1.0f;
    t += p.side[o] != p.side[self] ? 70.0f / d : -70.0f / d;
  }
  return t;
}

// Visits diamond-shaped rings from the centre outwards, 4r cells on ring r. Eight rings mean r = 0
// to 7, at most 113 cells, with a threat radius of 8 * 40 * 2 = 640. The safe search seeks the
// lowest sum and the throw search the highest. Strict comparisons let the earlier, inner cell win
// a tie.
int plain_search(const Plain& p, int self, int x, int y, int rings, bool safe) {
  const float radius = rings * CELL * 2;
  float best = safe ? 1e9f : 0.0f;
  int found = 0;
  for (int r = 0; r < rings; ++r) {
    const int top = y - r < 0 ? 0 : y - r, bottom = y + r >= SIZE ? SIZE - 1 : y + r;
    for (int row = top; row <= bottom; ++row) {
      const int span = r - std::abs(row - y);
      // At the ring's top and bottom tips the span is 0 and left and right coincide, so the cell
      // is scored once.
      for (int k = 0; k < (span ? 2 : 1); ++k) {
        const int col = k ? x + span : x - span;
        if (col < 0 || col >= SIZE) continue;
        const int type = g_cells[row * SIZE + col].Type;
        if (type == D3SM_BLOCKED || type == D3SM_BORDER) continue;
        const float c[3] = {col * CELL, 0.0f, row * CELL};
        const float t = plain_threat(p, self, c, radius);
        if (safe ? t < best : t > best) best = t, found = 1;
      }
    }
  }
  // A safe search succeeds with any open cell, a throw search only when the best sum exceeds 5.
  return safe ? found : best > 5.0f;
}

void BM_PlainScoring(benchmark::State& st) {
  if (!setup()) {
    st.SkipWithError("no demo data");
    return;
  }
  Plain p;
  for (int i = 0; i < FIGHTERS; ++i) memcpy(p.pos[i], g_start[i], sizeof p.pos[i]), p.side[i] = i < 16;
  for (auto _ : st) {
    int found = 0;
    for (int i = 0; i < FIGHTERS; ++i) {
      // Rounds to the nearest cell centre, since centres lie at multiples of CELL: 1270 / 40 + 0.5
      // = 32.25 gives cell 32.
      const int x = static_cast<int>(std::floor(p.pos[i][0] / CELL + 0.5f));
      const int y = static_cast<int>(std::floor(p.pos[i][2] / CELL + 0.5f));
      found += plain_search(p, i, x, y, 8, true);
      found += plain_search(p, i, x, y, 12, false);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PlainScoring)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter drops runs that ended in an error, so a failed setup shows up here as n/a.
  reporter.Ratio("battle step vs plain cell scoring", "BM_BattleStep", "BM_PlainScoring");
  benchmark::Shutdown();
  return 0;
}
