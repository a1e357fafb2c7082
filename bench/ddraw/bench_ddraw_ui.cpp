// game_ddraw's 2D interface frame on the demo data, drawn by restoring
// only the dirty rectangles against the same frame restoring the whole
// screen from the background first: the town's HUD (the skin grabbed into
// one run-length shape of the screen, drawn every frame as the status panel
// draws it) with the pointer moving over the view and the right column and
// the money text beside the view changing every frame; and the main menu
// over its background, whose windows cover most of the screen, the same
// way. The town's frame keeps its 3D view (the screen less the right
// column) as the exclusion rectangle, as the frame step does when it draws
// the view; the view itself is drawn in neither form of the frame, so both
// measure the interface alone. The ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "shp.h"
#include "vfs.h"

namespace {

int g_Text = -1;
int g_Form = -1;
shp_Shape* g_Skin;

bool Open() {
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
  state = 1;
  return true;
}

bool OpenMenu() {
  if (!Open()) return false;
  if (g_Skin) return false;
  if (g_Form > 0) return true;
  g_Form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  if (g_Form <= 0) return false;
  d2_AlignFormScaled(g_Form, 3);
  return true;
}

// The HUD skin of the traders (bank entry 1241) grabbed as the status panel
// grabs it: drawn onto the cleared screen and taken back whole, black
// transparent.
bool OpenHud() {
  if (!Open()) return false;
  if (g_Skin) return true;
  if (g_Form > 0) d2_CloseForm(g_Form);
  g_Form = -1;
  shp_Shape* shape = d2_ValidEntry(1241) ? d2_EntryShape(1241, 0) : nullptr;
  if (!shape) return false;
  gfx_ClearRect(0, 0, 800, 600, d2_ScreenSurface);
  shp_ShowShape(0, 0, d2_ScreenSurface, shape);
  g_Skin = shp_CreateShapeFromSurface(0, 0, 800, 600, d2_ScreenSurface, 128);
  gfx_ClearRect(0, 0, 800, 600, d2_ScreenSurface);
  d2_ResetDirtyRects();
  return g_Skin != nullptr;
}

// The frame's changes: the pointer one step further, the counter text new
// where the HUD shows the money.
void NextFrame(int i) {
  d2_SetPointerPos(100 + (i * 7) % 700, 80 + (i * 5) % 440);
  if (g_Text >= 0) d2_KillObject(g_Text);
  char t[32];
  snprintf(t, sizeof t, "Frame %d", i);
  g_Text = ShowTxtEx(800 - 106, 600 - 126, t);
}

// The town's 3D view: the screen less the HUD's right column.
const int32_t kTownView[4] = {0, 0, 800 - 106, 600};

void Frame(benchmark::State& state, bool whole, bool hud, bool flip = true) {
  if (hud ? !OpenHud() : !OpenMenu()) {
    state.SkipWithError(hud ? "the demo HUD skin does not open" : "the demo main menu does not open");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    if (hud) memcpy(d2_ExcludeRect, kTownView, sizeof d2_ExcludeRect);
    else memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
    NextFrame(i++);
    if (whole) gfx_BlitSurface(0, 0, 800, 600, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
    else d2_RedrawDirtyRects();
    gfx_LockSurface(d2_ScreenSurface);
    if (hud) shp_ShowShape(0, 0, d2_ScreenSurface, g_Skin);
    d2_DrawAll(0);
    d2_FlushNoted();
    gfx_UnlockSurface(d2_ScreenSurface);
    if (flip) dd_Flip();
    d2_SwapDirtyLists();
  }
}

void BM_InterfaceDirtyRects(benchmark::State& state) { Frame(state, false, false); }
void BM_InterfaceWholeScreen(benchmark::State& state) { Frame(state, true, false); }
void BM_HudDirtyRects(benchmark::State& state) { Frame(state, false, true); }
void BM_HudWholeScreen(benchmark::State& state) { Frame(state, true, true); }
// The same frames without the flip, which copies the back buffer to the
// window and presents it whichever way the frame was restored.
void BM_HudDirtyRectsNoFlip(benchmark::State& state) { Frame(state, false, true, false); }
void BM_HudWholeScreenNoFlip(benchmark::State& state) { Frame(state, true, true, false); }

}  // namespace

BENCHMARK(BM_InterfaceDirtyRects)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_InterfaceWholeScreen)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_HudDirtyRects)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_HudWholeScreen)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_HudDirtyRectsNoFlip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);
BENCHMARK(BM_HudWholeScreenNoFlip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinWarmUpTime(0.2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter rep(52);
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("a HUD frame: dirty rectangles / whole screen", "BM_HudDirtyRects/real_time",
            "BM_HudWholeScreen/real_time");
  rep.Ratio("the same without the flip: dirty rectangles / whole screen", "BM_HudDirtyRectsNoFlip/real_time",
            "BM_HudWholeScreenNoFlip/real_time");
  rep.Ratio("the main menu: dirty rectangles / whole screen", "BM_InterfaceDirtyRects/real_time",
            "BM_InterfaceWholeScreen/real_time");
  d2_Close();
  d3_Shutdown();
  benchmark::Shutdown();
  return 0;
}
