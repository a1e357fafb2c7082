// Loading the demo town (the scene file, its stock geometry and the
// supermap built over it), and the supermap's span rasterizer beside a
// naive fill of the same triangles that tests every cell of each
// triangle's bounding box against its three edges. The ratio of the pair
// is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3sm.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
std::string g_root;

bool Mount() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_scene", 0);
    m_Open(48000);
    const char* d = getenv("ORVEK_DATA");
    std::string src = d ? d : ORVEK_DATA_DIR_DEFAULT;
    // Loading adds fast-load chunks to geometry files: a copy of the tree.
    g_root = (fs::temp_directory_path() / "orvek_bench_scene").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root);
    for (const char* sub : {"objects", "scenes"}) fs::copy(src + "/" + sub, g_root + sub, fs::copy_options::recursive);
    if (!vfs_init(g_root.c_str(), 0)) return false;
    d3_SetStockPath("objects/");
    return true;
  }();
  return ok;
}

void LoadTown(benchmark::State& state) {
  if (!Mount()) {
    state.SkipWithError("no demo data tree");
    return;
  }
  int objects = 0;
  for (auto _ : state) {
    d3_ResetUniverses();
    d3_FreeAllStockObjects();
    d3_CreateDefaultCameras();
    if (!d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr)) {
      state.SkipWithError("the demo town does not load");
      return;
    }
    d3_Supermap* m = d3sm_Create(nullptr, 128, 2);
    benchmark::DoNotOptimize(m->Cells);
    d3sm_Destroy(m);
    objects = 0;
    d3_StoreWorkingLists();
    for (d3_Object* o = d3_CurUniversePtr->FirstObject; o && o != &d3_ListTail; o = o->Next) objects++;
  }
  state.counters["roots"] = objects;
  d3_ResetUniverses();
  d3_FreeAllStockObjects();
}
BENCHMARK(LoadTown)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The town's mesh triangles in cell coordinates of a 256-cell map, as the
// build hands them to the rasterizer.
struct Tri {
  float p[3][2];
  uint8_t h[3];
};
std::vector<Tri> g_tris;
const int N = 256;

bool Triangles() {
  if (!g_tris.empty()) return true;
  if (!Mount()) return false;
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  if (!d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr)) return false;
  d3_Supermap* m = d3sm_Create(nullptr, N, 2);
  struct Arg {
    d3_Supermap* m;
  } a{m};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o, void* v) -> signed char {
    d3_Supermap* m = static_cast<Arg*>(v)->m;
    const float(*pts)[3] = nullptr;
    const d3_PickFace* faces = nullptr;
    int np = 0, nf = 0;
    if (!o->Model || !o->DrawData || !d3_Geometry->Faces(o->Model, &pts, &np, &faces, &nf)) return 1;
    for (int f = 0; f < nf; f++) {
      Tri t;
      bool inside = true;
      for (int k = 0; k < 3; k++) {
        float w[3];
        d3_TransformPoint(pts[faces[f].Point[k]], o->DrawData->WorldMatrix, w);
        t.p[k][0] = (w[0] - m->Origin[0]) / m->StepX + 0.875f;
        t.p[k][1] = (w[2] - m->Origin[2]) / m->StepZ + 0.875f;
        t.h[k] = (uint8_t)std::max(1, std::min(254, (int)((w[1] - m->Origin[1]) / m->Unit)));
        inside = inside && t.p[k][0] >= 0 && t.p[k][0] < N - 1 && t.p[k][1] >= 0 && t.p[k][1] < N - 1;
      }
      if (inside) g_tris.push_back(t);
    }
    return 1;
  }, &a);
  d3sm_Destroy(m);
  d3_ResetUniverses();
  return !g_tris.empty();
}

void Rasterizer(benchmark::State& state) {
  if (!Triangles()) {
    state.SkipWithError("no demo town");
    return;
  }
  std::vector<uint8_t> grid((size_t)N * N);
  for (auto _ : state) {
    std::fill(grid.begin(), grid.end(), 0);
    for (const Tri& t : g_tris) d3sm_RasterTriangle(t.p, t.h, grid.data(), N, D3SM_MODE_HEIGHTS, nullptr, 1);
    benchmark::DoNotOptimize(grid.data());
  }
  state.counters["triangles"] = (double)g_tris.size();
}
BENCHMARK(Rasterizer)->MinWarmUpTime(0.2);

// The same triangles, each cell of the bounding box tested against the
// three edges at its corner (the sample point the spans use), the height of
// the plane there written where it is higher.
void NaiveFill(benchmark::State& state) {
  if (!Triangles()) {
    state.SkipWithError("no demo town");
    return;
  }
  std::vector<uint8_t> grid((size_t)N * N);
  for (auto _ : state) {
    std::fill(grid.begin(), grid.end(), 0);
    for (const Tri& t : g_tris) {
      const float(*p)[2] = t.p;
      float x0 = std::min({p[0][0], p[1][0], p[2][0]}), x1 = std::max({p[0][0], p[1][0], p[2][0]});
      float y0 = std::min({p[0][1], p[1][1], p[2][1]}), y1 = std::max({p[0][1], p[1][1], p[2][1]});
      float area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
      if (area == 0) continue;
      for (int y = (int)ceilf(y0); y < (int)ceilf(y1); y++)
        for (int x = (int)ceilf(x0); x < (int)ceilf(x1); x++) {
          float w0 = ((p[1][0] - x) * (p[2][1] - y) - (p[2][0] - x) * (p[1][1] - y)) / area;
          float w1 = ((p[2][0] - x) * (p[0][1] - y) - (p[0][0] - x) * (p[2][1] - y)) / area;
          float w2 = 1 - w0 - w1;
          if (w0 < 0 || w1 < 0 || w2 < 0) continue;
          float h = w0 * t.h[0] + w1 * t.h[1] + w2 * t.h[2];
          uint8_t v = (uint8_t)std::min(255.0f, h);
          uint8_t& g = grid[(size_t)y * N + x];
          if (g <= v) g = v;
        }
    }
    benchmark::DoNotOptimize(grid.data());
  }
}
BENCHMARK(NaiveFill)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("span rasterizer vs naive box fill", "Rasterizer", "NaiveFill");
  benchmark::Shutdown();
  if (!g_root.empty()) fs::remove_all(g_root);
  return 0;
}
