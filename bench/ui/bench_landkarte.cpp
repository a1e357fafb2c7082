// The town map chooser's per-frame figure step (ob_StepLandkarteFigures)
// with 768 figures in the demo town, beside a plain projection of the
// positions of the figures it shows onto the plan that moves as many marks.
// A window holds 384 objects, so 360 of the figures work for a player's
// workshop and show; the others are looked at and passed over. The pair
// runs in turn in one benchmark; the ratio is a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_engine.h"
#include "bench_side.h"
#include "bench_town.h"
#include "ch.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3d.h"
#include "d3sm.h"
#include "d3t.h"
#include "d3ts.h"
#include "err.h"
#include "gfx.h"
#include "gm.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "main.h"
#include "main_later.h"
#include "mem.h"
#include "ob_landkarte.h"
#include "sv_session.h"
#include "txt.h"
#include "vfs.h"

namespace {

enum { W = 800, H = 600, SHOWN = 360 };
d8_Device* g_dev;
int g_map = -1, g_plain_map = -1;
int g_marks[CH_MAX_CHARACTERS];
int g_plain[CH_MAX_CHARACTERS];
std::vector<d3_Object*> g_meshes;

bool Setup() {
  static bool ok = [] {
    if (!bench_OpenDemoTown("bench_landkarte", W, H,
                            {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "gfx", "textbin_english",
                             "animations", "bmp"},
                            &g_dev))
      return false;
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_MESH, init_OnSceneObject);
    ob_LoadLandkarteBitmap();
    // The town's meshes: the figures stand at their places, so that they
    // spread over the whole plan.
    d3_VisitObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o) {
      if (o->Position[0] != 0 || o->Position[2] != 0) g_meshes.push_back(o);
    });
    if (g_meshes.empty()) return false;

    // A player whose workshop every figure works for, with a coat of arms
    // that has its small form in the bank.
    const uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    if (me == GM_NO_SLOT) return false;
    main_CurPlayer = me;
    gm_Players[me].Wappen = 1342;
    GebaeudeInst* workshop = gm_CreateGebaeude(41, me);
    if (!workshop) return false;
    workshop->Occupant = me;
    if (!ch_Open()) return false;
    for (int i = 0; i < GM_PLAYERS; i++) {
      PlayerRecord& p = gm_Players[i];
      if (p.Slot == GM_NO_SLOT) {
        memset(&p, 0, sizeof p);
        p.Slot = static_cast<uint16_t>(i);
        p.PlayerID = 1000 + i;
        p.Kind = 0;
        p.Alive = 2;
      }
      float at[3];
      d3_GetWorldPosition(g_meshes[i % g_meshes.size()], g_meshes[i % g_meshes.size()]->Position, at);
      at[0] += (float)(i % 7) * 40.0f;
      at[2] += (float)(i % 5) * 40.0f;
      ch_t* f = ch_Load("arbeiter_MANN", at);
      if (!f) return false;
      p.Figur = ch_Handle(f);
      p.Arbeitsplatz = i < SHOWN ? gm_GebHandle(workshop) : 0;
    }
    g_map = d2_OpenWindow(OB_LK_WINDOW_X, OB_LK_WINDOW_Y, OB_LK_WINDOW_W, OB_LK_WINDOW_H, 0);
    g_plain_map = d2_OpenWindow(OB_LK_WINDOW_X, OB_LK_WINDOW_Y, OB_LK_WINDOW_W, OB_LK_WINDOW_H, 0);
    if (g_map < 0 || g_plain_map < 0) return false;
    for (int& m : g_marks) m = -1;
    // The plain side moves marks of its own, made once, in its own window.
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
      g_plain[i] = i < SHOWN ? d2_AddWindowObject(0, 0, 1342 - 82, g_plain_map, 0) : -1;
      if (i < SHOWN && g_plain[i] < 0) return false;
    }
    return true;
  }();
  return ok;
}

double Step() {
  const double t0 = bench_Now();
  ob_StepLandkarteFigures(g_map, g_marks);
  return bench_Now() - t0;
}

// The shown figures' positions through the supermap onto the plan, and a
// mark moved to each.
double Plain() {
  const double t0 = bench_Now();
  const d3_Supermap* sm = static_cast<const d3_Supermap*>(d3_Universes[0].Supermap);
  const d2_Window& w = d2_Windows[g_plain_map];
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    const ch_t* f = ch_Characters[i];
    const int o = g_plain[i];
    if (!f || !f->Mesh || o < 0) continue;
    float p[3], x, y;
    int col = 0, row = 0;
    d3_GetWorldPosition(f->Mesh, f->Mesh->Position, p);
    if (!d3sm_3D2SuperMap(sm, p, &col, &row, nullptr)) continue;
    ob_LandkartePosition((float)col, (float)row, &x, &y);
    // Rounded to the nearest pixel, as the plan's marks are.
    d2_SetObjectPos(w.x - w.scroll_x + (int)std::lround(x) - d2_Objects[o].width / 2,
                    w.y - w.scroll_y + (int)std::lround(y) - d2_Objects[o].height / 2, o);
  }
  return bench_Now() - t0;
}

void BM_LandkarteFiguresBesidePlainProjection(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError(err_LastMessage());
    return;
  }
  double step_s = 0, plain_s = 0;
  bench_Alternate(state, 50, Step, Plain, &step_s, &plain_s);
  int shown = 0;
  for (int m : g_marks) shown += m >= 0;
  state.counters["figures_shown"] = shown;
  state.counters["step_us"] = step_s * 1e6;
  state.counters["plain_us"] = plain_s * 1e6;
  state.counters["ratio"] = plain_s > 0 ? step_s / plain_s : 0;
}
BENCHMARK(BM_LandkarteFiguresBesidePlainProjection)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
