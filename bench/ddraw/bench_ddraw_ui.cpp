// game_ddraw's 2D interface frame on the demo data: the main menu over its
// background, the pointer moving and one text changing every frame, drawn
// by restoring only the dirty rectangles against the same frame restoring
// the whole screen from the background first. The ratio is printed after
// the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "d2.h"
#include "d2_dirty_dx6.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_engine6.h"
#include "dd_vesa.h"
#include "gfx_dx6.h"
#include "mem.h"
#include "vfs.h"

namespace {

int g_Text = -1;

bool OpenMenu() {
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  m_Open(1 << 20);
  const char* data = getenv("ORVEK_DATA");
  if (!data) {
    fprintf(stderr, "bench_ddraw_ui: ORVEK_DATA is not set\n");
    return false;
  }
  static std::string root = std::string(data) + "/";
  if (!vfs_init(root.c_str(), 0)) return false;
  d3_OpenParams p = {};
  p.screen_width = 800;
  p.screen_height = 600;
  p.depth = 16;
  p.display_type = 1;
  p.want_3d = 1;
  p.poly_capacity = 64000;
  p.texture_count = 4096;
  p.texture_option = 4;
  p.z_depth = 32;
  p.view_width = 800;
  p.view_height = 600;
  p.near_z = 4.0f;
  p.far_z = 12000.0f;
  p.focal = 640.0f;
  if (!d3_Open(&p, nullptr, nullptr) || !d2_Open(nullptr, 800, 600, root.c_str(), "orvek.gfx")) return false;
  d2_SetFormsFolder("forms\\");
  const int bg = d2_FindBank("_MENUE_BACKGROUND");
  if (bg < 0) return false;
  d2_SetBackground(bg);
  const int form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  if (form <= 0) return false;
  d2_AlignFormScaled(form, 3);
  state = 1;
  return true;
}

// The frame's changes: the pointer one step further, the counter text new.
void NextFrame(int i) {
  d2_SetPointerPos(100 + (i * 7) % 600, 80 + (i * 5) % 440);
  if (g_Text >= 0) d2_KillObject(g_Text);
  char t[32];
  snprintf(t, sizeof t, "Frame %d", i);
  g_Text = ShowTxtEx(40, 560, t);
}

void Frame(benchmark::State& state, bool whole) {
  if (!OpenMenu()) {
    state.SkipWithError("the demo main menu does not open");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    NextFrame(i++);
    if (whole) gfx_BlitSurface(0, 0, 800, 600, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
    else d2_RedrawDirtyRects();
    gfx_LockSurface(d2_ScreenSurface);
    d2_DrawAll(0);
    d2_FlushNoted();
    gfx_UnlockSurface(d2_ScreenSurface);
    dd_Flip();
    d2_SwapDirtyLists();
  }
}

void BM_InterfaceDirtyRects(benchmark::State& state) { Frame(state, false); }
void BM_InterfaceWholeScreen(benchmark::State& state) { Frame(state, true); }

}  // namespace

BENCHMARK(BM_InterfaceDirtyRects)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_InterfaceWholeScreen)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter rep(52);
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("an interface frame: dirty rectangles / whole screen", "BM_InterfaceDirtyRects/real_time",
            "BM_InterfaceWholeScreen/real_time");
  d2_Close();
  d3_Shutdown();
  benchmark::Shutdown();
  return 0;
}
