// Frame time of d2_DrawAll on the main-menu form of the demo data tree,
// loaded and filled as the main menu does (the form, its first window placed
// scaled, nine text buttons in a radio group, the menu background and the
// pointer over an entry), side by side in one run with the same quads drawn
// directly through the 2D batch.
//
// The reference is recorded from one frame of d2_DrawAll: every flush of the
// batch (its quads, vertices and textures) and every texture drawn at once,
// in order. Its frame clears the screen as d2_DrawAll does, copies each
// recorded flush into the batch and flushes it, and draws the same textures:
// the batch's uploads and draw calls without the walk over the objects, the
// clipping, the text layout and the building of the quads. Both frames are
// read back once and must give the same picture.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_gl.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3d.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "mem.h"
#include "shp.h"
#include "vfs.h"

// The batch's entry points as d2 calls them, routed through the recorder
// below by the linker (--wrap), and the real ones behind them.
void real_FlushQuads(int first, gfx_RenderToSurface* rts, gfx_Surface* target) asm(
    "__real__Z14shp_FlushQuadsiP19gfx_RenderToSurfaceP11gfx_Surface");
int real_DrawTextureNow(int x, int y, int w, int h, d8_Texture* tex, float alpha) asm(
    "__real__Z18shp_DrawTextureNowiiiiP10d8_Texturef");
int real_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha) asm(
    "__real__Z24shp_DrawTextureStretchediiiiP10d8_Texturef");

namespace {

enum { W = 800, H = 600, WARM_UP = 20 };

// One step of a recorded frame: a flush of the batch, or one texture drawn
// at once.
struct Step {
  bool flush = false;
  std::vector<shp_Quad> quads;  // a flush: the quads it drew
  gfx_RenderToSurface* rts = nullptr;
  gfx_Surface* target = nullptr;
  int x = 0, y = 0, w = 0, h = 0;  // a texture
  d8_Texture* tex = nullptr;
  float alpha = 0;
  bool stretched = false;
};
bool g_recording;
std::vector<Step> g_frame;

}  // namespace

void wrap_FlushQuads(int first, gfx_RenderToSurface* rts, gfx_Surface* target) asm(
    "__wrap__Z14shp_FlushQuadsiP19gfx_RenderToSurfaceP11gfx_Surface");
void wrap_FlushQuads(int first, gfx_RenderToSurface* rts, gfx_Surface* target) {
  if (g_recording) {
    Step s;
    s.flush = true;
    int from = first < 0 || first > shp_QuadCount ? shp_QuadCount : first;
    s.quads.assign(shp_Quads + from, shp_Quads + shp_QuadCount);
    s.rts = rts;
    s.target = target;
    g_frame.push_back(std::move(s));
  }
  real_FlushQuads(first, rts, target);
}

static int record_texture(int x, int y, int w, int h, d8_Texture* tex, float alpha, bool stretched) {
  if (g_recording) {
    Step s;
    s.x = x, s.y = y, s.w = w, s.h = h, s.tex = tex, s.alpha = alpha, s.stretched = stretched;
    g_frame.push_back(s);
  }
  return stretched ? real_DrawTextureStretched(x, y, w, h, tex, alpha) : real_DrawTextureNow(x, y, w, h, tex, alpha);
}
int wrap_DrawTextureNow(int x, int y, int w, int h, d8_Texture* tex, float alpha) asm(
    "__wrap__Z18shp_DrawTextureNowiiiiP10d8_Texturef");
int wrap_DrawTextureNow(int x, int y, int w, int h, d8_Texture* tex, float alpha) {
  return record_texture(x, y, w, h, tex, alpha, false);
}
int wrap_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha) asm(
    "__wrap__Z24shp_DrawTextureStretchediiiiP10d8_Texturef");
int wrap_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha) {
  return record_texture(x, y, w, h, tex, alpha, true);
}

namespace {

d8_Device* g_dev;
int g_form;
int g_quads;  // quads in the recorded frame

void Fail(const char* what) {
  fprintf(stderr, "bench_d2_menu: %s: %s\n", what, err_LastMessage());
  exit(1);
}

void Setup() {
  if (g_dev) return;
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  d8_PresentParameters pp;
  g_dev = bench_OpenDevice("bench_d2_menu", W, H, nullptr, &pp);
  dd_Device = g_dev;
  dd_PresentParams = pp;
  uint32_t opts[2] = {0, 0};
  d3d_SetDefaultStates(opts);
  if (!gfx_ReadDeviceLimits()) Fail("no device limits");
  const char* d = getenv("ORVEK_DATA");
  std::string root = std::string(d ? d : ORVEK_DATA_DIR_DEFAULT) + "/";
  if (!d2_Open(nullptr, W, H, root.c_str(), "orvek.gfx")) Fail("no interface engine");
  if (!vfs_init(root.c_str(), 0)) Fail("no data tree");

  // What the main menu sets up before its loop.
  d2_SetBackground(d2_FindBank("_MENUE_BACKGROUND"));
  g_form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
  if (g_form < 1) Fail("no main-menu form");
  d2_AlignFormScaled(g_form, 3);
  int window = d2_GetFormWindow(g_form, 0);
  const char* entries[] = {"New game",         "Load game",     "Tutorial", "Network game", "Game options",
                           "Graphics options", "Sound options", "Credits",  "Quit"};
  int group = d2_CreateRadioGroup(0);
  int lit = -1;
  for (int place = 0; place < 9; place++) {
    int b = d2_OpenButton(32, 43 * place + 10, d2_FindBank("_BUTTON_MENU"), entries[place], window);
    if (b < 0) Fail("no menu entry");
    d2_SetObjectWidth(b, 300);
    d2_AddRadioButton(group, b);
    if (place == 2) lit = b;
  }
  d2_SetRadioGroup(group, 2);
  d2_CursorHidden = 0;
  d2_PointerX = d2_Objects[lit].x + 150;
  d2_PointerY = d2_Objects[lit].y + 12;
}

void MenuFrame() {
  d2_DrawAll(1);
  glFinish();
}

// The recorded frame through the batch.
void BatchFrame() {
  d8_Viewport vp = {0, 0, W, H, 0, 1};
  d8_SetViewport(g_dev, &vp);
  d8_Clear(g_dev, 0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1, 0);
  for (const Step& s : g_frame) {
    if (s.flush) {
      memcpy(shp_Quads, s.quads.data(), s.quads.size() * sizeof(shp_Quad));
      shp_QuadCount = (int)s.quads.size();
      real_FlushQuads(0, s.rts, s.target);
    } else if (s.stretched) {
      real_DrawTextureStretched(s.x, s.y, s.w, s.h, s.tex, s.alpha);
    } else {
      real_DrawTextureNow(s.x, s.y, s.w, s.h, s.tex, s.alpha);
    }
  }
  shp_EndQuads();
  glFinish();
}

std::vector<uint32_t> Grab() {
  std::vector<uint32_t> px(W * H);
  d8_Surface* bb = nullptr;
  d8_GetBackBuffer(g_dev, 0, &bb);
  if (d8_SurfaceReadPixels(bb, px.data(), W, H) != D8_OK) px.clear();
  return px;
}

// Records the frame once, and checks that the batch alone draws the same
// picture.
const char* Record() {
  if (!g_frame.empty()) return nullptr;
  for (int i = 0; i < WARM_UP; i++) MenuFrame();
  g_recording = true;
  MenuFrame();
  g_recording = false;
  std::vector<uint32_t> menu = Grab();
  BatchFrame();
  std::vector<uint32_t> batch = Grab();
  g_quads = 0;
  for (const Step& s : g_frame) g_quads += s.flush ? (int)s.quads.size() : 1;
  if (menu.empty() || menu != batch) return "the recorded quads do not draw the menu's picture";
  if (g_quads < 50) return "the menu frame drew almost nothing";
  return nullptr;
}

void BM_MenuFrame(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) MenuFrame();
  for (auto _ : state) MenuFrame();
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_BatchFrame(benchmark::State& state) {
  Setup();
  if (const char* err = Record()) {
    state.SkipWithError(err);
    return;
  }
  for (int i = 0; i < WARM_UP; i++) BatchFrame();
  for (auto _ : state) BatchFrame();
  state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// Seconds of processor time this thread has used: the work of the caller
// and of the driver's front end, without the driver's rendering threads.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

double g_side_menu, g_side_batch, g_cpu_menu, g_cpu_batch;

// Both frames in turn, so that both see the same load of a shared machine:
// the medians of the frame times, and of the processor time the drawing
// thread spent on each frame.
void BM_SideBySide(benchmark::State& state) {
  Setup();
  if (const char* err = Record()) {
    state.SkipWithError(err);
    return;
  }
  std::vector<double> cpu_menu, cpu_batch;
  auto timed = [](void (*frame)(), std::vector<double>* cpu) {
    double c = ThreadSeconds(), t = bench_Now();
    frame();
    t = bench_Now() - t;
    cpu->push_back(ThreadSeconds() - c);
    return t;
  };
  bench_Alternate(
      state, WARM_UP, [&] { return timed(MenuFrame, &cpu_menu); }, [&] { return timed(BatchFrame, &cpu_batch); },
      &g_side_menu, &g_side_batch);
  g_cpu_menu = bench_Median(cpu_menu);
  g_cpu_batch = bench_Median(cpu_batch);
  state.counters["menu_us"] = g_side_menu * 1e6;
  state.counters["batch_us"] = g_side_batch * 1e6;
  state.counters["menu/batch"] = g_side_batch > 0 ? g_side_menu / g_side_batch : 0;
  state.counters["menu_cpu_us"] = g_cpu_menu * 1e6;
  state.counters["batch_cpu_us"] = g_cpu_batch * 1e6;
  state.counters["quads"] = g_quads;
  state.counters["steps"] = (double)g_frame.size();
}

BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_side_menu > 0 && g_side_batch > 0)
    printf("side by side: d2_DrawAll %.0f us, the same quads through the batch %.0f us per frame (medians): "
           "d2_DrawAll takes %.3fx the time\n",
           g_side_menu * 1e6, g_side_batch * 1e6, g_side_menu / g_side_batch);
  if (g_cpu_menu > 0 && g_cpu_batch > 0)
    printf("processor time of the drawing thread: d2_DrawAll %.0f us, the batch %.0f us per frame (medians): %.3fx\n",
           g_cpu_menu * 1e6, g_cpu_batch * 1e6, g_cpu_menu / g_cpu_batch);
  d2_CloseForm(g_form);
  benchmark::Shutdown();
  return 0;
}
