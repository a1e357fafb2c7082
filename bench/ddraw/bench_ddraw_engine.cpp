// game_ddraw's 3D engine: the whole software path (transform, light, cull,
// clip, sort, batches, rasteriser) drawing the demo town's meshes at 800 x 600
// with every mesh moved and re-lit each frame, the town's terrain alone through
// its floor tiles, and the floor tile composer, SIMD
// beside plain. The ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3fl6.h"
#include "d3sm.h"
#include "mem.h"
#include "vfs.h"

namespace {

std::string g_root;

bool OpenTown() {
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  m_Open(1 << 20);
  const char* data = getenv("ORVEK_DATA");
  if (!data) {
    fprintf(stderr, "bench_ddraw_engine: ORVEK_DATA is not set\n");
    return false;
  }
  g_root = (std::filesystem::temp_directory_path() / "orvek_bench_ddtown").string() + "/";
  std::filesystem::remove_all(g_root);
  std::filesystem::create_directories(g_root);
  for (const char* d : {"objects", "textures", "scenes"})
    std::filesystem::copy(std::string(data) + "/" + d, g_root + d, std::filesystem::copy_options::recursive);
  if (vfs_init(g_root.c_str(), 0) != 1) return false;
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
  p.view_width = 800 - 106;
  p.view_height = 600;
  p.near_z = 4;
  p.far_z = 12000;
  p.focal = 640;
  // The town frame compared with game_d3d8's draws the shadows too.
  if (getenv("ORVEK_BENCH_SHADOWS")) p.shadow_size = 32;
  if (!d3_Open(&p, nullptr, nullptr)) return false;
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  if (!d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr) || !d3_Camera) return false;
  d3_SetViewCamera(d3_Camera);
  state = 1;
  return true;
}

// The meshes alone, as the other engine's benchmark draws the town: the
// floor is hidden for the run (its tiles are timed on their own below).
struct FloorHidden {
  void* floor = d3_CurFloor;
  FloorHidden() { d3_CurFloor = nullptr; }
  ~FloorHidden() { d3_CurFloor = floor; }
};

// Triangles drawn per second and per frame.
void Count(benchmark::State& state, long tris) {
  state.counters["triangles/s"] = benchmark::Counter((double)tris, benchmark::Counter::kIsRate);
  state.counters["triangles/frame"] = state.iterations() ? (double)tris / (double)state.iterations() : 0.0;
}

void BM_TownWholePath(benchmark::State& state) {
  if (!OpenTown()) {
    state.SkipWithError("the demo town does not open");
    return;
  }
  d3l_RelightBudget = 1 << 30;
  FloorHidden hidden;
  long tris = 0;
  for (auto _ : state) {
    d3_MarkAllDirty(1);
    d3_RefreshFloorLight(0);
    d3_RenderPass(D3_MASK_MESH, 1);
    d3_BeginFrame(1);
    tris += d3_TrianglesDrawn;
  }
  Count(state, tris);
}

// The town's terrain alone: every frame the camera counts as moved, so the
// tiles choose their steps and rebuild their points, then their triangles
// are clipped, projected, sorted and rasterised.
void BM_TownFloorTiles(benchmark::State& state) {
  if (!OpenTown() || !d3_CurFloor) {
    state.SkipWithError("the demo town does not open");
    return;
  }
  d3_Floor* f = (d3_Floor*)d3_CurFloor;
  auto frame = [f]() {
    f->Flags |= 1;
    d3_FrameNearest = 1e10f;
    d3_FrameFarthest = 0;
    d3_PolysListed = d3_TrianglesDrawn = 0;
    d3fl_DrawTiles(1);
    d3_FlushPolys();
    d3_BeginFrame(1);
  };
  for (int i = 0; i < 5; i++) frame();   // the tile textures are composed before timing
  long tris = 0;
  for (auto _ : state) {
    f->Flags |= 1;
    d3_FrameNearest = 1e10f;
    d3_FrameFarthest = 0;
    d3_PolysListed = d3_TrianglesDrawn = 0;
    d3fl_DrawTiles(1);
    d3_FlushPolys();
    d3_BeginFrame(1);
    tris += d3_TrianglesDrawn;
  }
  state.counters["triangles/s"] = benchmark::Counter((double)tris, benchmark::Counter::kIsRate);
  if (tris == 0) state.SkipWithError("the floor is out of view");
}

struct Tile {
  d3fl_Sources src = {};
  std::vector<uint32_t> img[3][3];
  d3fl_CacheEntry entry = {};
  std::vector<uint16_t> out;
  Tile() {
    for (int t = 0; t < 3; t++)
      for (int l = 0; l < 3; l++) {
        img[t][l].resize(64 * 64);
        for (int i = 0; i < 64 * 64; i++) img[t][l][i] = (uint32_t)(i * 2654435761u) >> (t + l);
        src.image[t][l] = img[t][l].data();
      }
    entry.step = 4;
    entry.size = 64;
    entry.sources = &src;
    for (int i = 0; i < 25; i++) entry.pattern[i] = (uint8_t)(i * 7 % 3);
    out.resize(64 * 64);
  }
};

// A frame where nothing moved, as most of the game's frames are: the light
// cache and the transformed points stay, the rest of the path runs.
void BM_TownFrame(benchmark::State& state) {
  if (!OpenTown()) {
    state.SkipWithError("the demo town does not open");
    return;
  }
  d3l_RelightBudget = 1 << 30;
  FloorHidden hidden;
  for (int i = 0; i < 3; i++) {
    d3_RenderPass(D3_MASK_MESH, 1);
    d3_BeginFrame(1);
  }
  long tris = 0;
  for (auto _ : state) {
    d3_RenderPass(D3_MASK_MESH, 1);
    d3_BeginFrame(1);
    tris += d3_TrianglesDrawn;
  }
  Count(state, tris);
}

// The town's supermap as the world build makes it: 256 cells, layer mask 2,
// rasterised from above.
void BM_TownSupermap(benchmark::State& state) {
  if (!OpenTown() || !d3_CurFloor) {
    state.SkipWithError("the demo town does not open");
    return;
  }
  for (auto _ : state) {
    d3_Supermap* m = d3sm_Create(d3_CurFloor, 256, 2);
    if (!m) {
      state.SkipWithError("no supermap");
      return;
    }
    d3sm_Destroy(m);
  }
}

void BM_ComposePlain(benchmark::State& state) {
  Tile t;
  d3fl_InitTextureCache(1);   // the weight tables
  for (auto _ : state) {
    d3fl_ComposePlain(&t.entry, t.out.data(), 64);
    benchmark::DoNotOptimize(t.out.data());
  }
}

void BM_ComposeSimd(benchmark::State& state) {
  Tile t;
  d3fl_InitTextureCache(1);
  for (auto _ : state) {
    d3fl_ComposeSimd(&t.entry, t.out.data(), 64);
    benchmark::DoNotOptimize(t.out.data());
  }
}

}  // namespace

BENCHMARK(BM_TownWholePath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TownFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TownFloorTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TownSupermap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposePlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ComposeSimd)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter rep(52);
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("a 64-pixel step-4 floor tile: SIMD / plain composer", "BM_ComposeSimd/real_time",
            "BM_ComposePlain/real_time");
  d3_Shutdown();
  if (!g_root.empty()) std::filesystem::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
