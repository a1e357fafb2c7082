// A frame of the demo town with 4096 particles (four smoke emitters) and
// full rain (1000 drops), side by side in one run with the same frame
// without the effects; the ratio is what the effects cost a frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_device.h"
#include "bench_side.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3_weather.h"
#include "d3p.h"
#include "d3p_fixture.h"
#include "d3t.h"
#include "d3ts.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
enum { W = 640, H = 480 };
d3t_RainInfo* g_rain;
ParticleSystem* g_smoke[4];
uint32_t g_tick = 10000;
uint32_t Clock() { return g_tick; }
void MakeEffects();

void Open() {
  err_Open(nullptr, nullptr, "bench_effects", 0);
  m_Open(1 << 16);
  d8_PresentParameters pp;
  d8_Device* dev = bench_OpenDevice("bench_effects", W, H, nullptr, &pp);
  dd_Device = dev;
  dd_PresentParams = pp;
  d8_GetDeviceCapsOf(dev, &dd_Caps);
  const char* d = getenv("ORVEK_DATA");
  const std::string src = d ? d : ORVEK_DATA_DIR_DEFAULT;
  // Loading adds fast-load chunks to geometry files: a copy of the tree.
  const std::string root = (fs::temp_directory_path() / "orvek_bench_effects").string() + "/";
  fs::remove_all(root);
  fs::create_directories(root);
  for (const char* sub : {"objects", "scenes", "textures", "gebaeude"})
    fs::copy(src + "/" + sub, root + sub, fs::copy_options::recursive);
  if (!vfs_init(root.c_str(), 0)) exit(1);
  d3_EngineConfig c;
  memset(&c, 0, sizeof c);
  c.ScreenWidth = W;
  c.ScreenHeight = H;
  c.TextureSlots = 256;
  c.ViewWidth = W;
  c.ViewHeight = H;
  c.Near = 1;
  c.Far = 1000;
  c.Focal = 0.8f * (float)W;
  if (!d3_Init(&c, nullptr, nullptr) || !d3_CreateDefaultCameras()) exit(1);
  d3_SetStockPath("objects/");
  d3ts_SetTexturePath("textures/");
  InitTextures(256, 1);
  d3_Geometry = &d3stock_Ops;
  if (!d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr) || !d3t_Init()) {
    fprintf(stderr, "bench_effects: the demo town does not load\n");
    exit(1);
  }
  d3_Clock = Clock;
  LocalRandomSeed(1);
  MakeEffects();
}

// The effects are made once; the frame without them takes the particle
// list away for its draw and leaves the rain out, so that both sides draw
// the same town and the particles age as in a running game.
void MakeEffects() {
  d3p_Params p = d3ptest_Params(D3P_CONE, 1.5f, 5, 20, 200, 200);
  p.Direction[2] = 0.08f;
  p.EmitterFlags = D3P_INITFILL;
  const float up[3] = {0, 1, 0};
  for (int i = 0; i < 4; i++) {
    const float at[3] = {-30.0f + 20.0f * (float)i, 0, 10};
    g_smoke[i] = d3p_CreateEmitter(nullptr, at, D3P_BUFFER_POINTS / 4, "Rauch", 0x2007F, 2.5f, &p);
    if (!g_smoke[i]) exit(1);
    d3p_SetDirection(g_smoke[i], up, 0);
  }
  g_rain = d3t_CreateRain(1000);
  if (!g_rain) exit(1);
}

double Frame(bool effects) {
  g_tick += 2;
  tb_Ticks = g_tick;
  void* first = d3_FirstParticles;
  void* last = d3_LastParticles;
  if (!effects) d3_FirstParticles = d3_LastParticles = nullptr;
  const double t = bench_Now();
  d3_RenderFrame(0);
  if (effects) d3t_DrawRain(g_rain);
  glFinish();
  const double took = bench_Now() - t;
  d3_FirstParticles = first;
  d3_LastParticles = last;
  return took;
}

void TownFrames(benchmark::State& state) {
  double with = 0, without = 0;
  int drawn = 0;
  bench_Alternate(state, 20, [] { return Frame(true); }, [] { return Frame(false); }, &with, &without);
  state.counters["with_effects_ms"] = with * 1e3;
  state.counters["without_ms"] = without * 1e3;
  state.counters["ratio"] = without > 0 ? with / without : 0;
  // Points the last frame with effects drew (the smoke at full flow).
  Frame(true);
  drawn = d3p_LastDrawn;
  state.counters["points"] = drawn;
}
BENCHMARK(TownFrames)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  Open();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
