// The per-frame figure update of 150 visible walking figures in the town,
// side by side in one run with a plain loop that moves 150 points along the
// same thinned paths at the same pace.
//
// Our side is a program frame of the figures: every mesh's motion advances
// (the root motion that carries the walk) and ch_Update runs the queues,
// the turning, the ground following and the re-planning when figures meet;
// a figure that arrives is sent on to its next target, whose path search
// belongs to the frame it starts in. The reference knows the waypoints in
// advance and only steps a position towards the next one and turns to face
// it: the floor of what moving 150 figures can cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "asw.h"
#include "bench_side.h"
#include "ch.h"
#include "ch_path.h"
#include "ch_walk.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

std::string g_root;

namespace {

enum { FIGURES = 150, N = 64, FRAMES = 10, WARM_UP = 20 };
constexpr float kCell = 50.0f, kStep = 3.0f;  // the walk's root motion per tick

std::vector<d3_SupermapCell> g_cells((size_t)N * N);
std::vector<uint8_t> g_heights((size_t)N * N);
d3_Supermap g_map{};

uint32_t g_seed = 12345;
int Next(int n) {
  g_seed = g_seed * 1103515245u + 12345u;
  return (int)((g_seed >> 8) % (uint32_t)n);
}

// A box figure whose walk carries its root 6 forward per motion frame.
asw_Anim Motion(int frames, float step) {
  asw_Anim a;
  asw_Mesh m;
  asw_AddBox(m, {0, 0, 0}, {1, 1, 1}, 0);
  for (int f = 0; f < frames; f++) {
    asw_AnimFrame fr;
    fr.time = f * 2;
    for (const asw_Vec& p : m.points) fr.points.push_back({p[0], p[1], p[2] + step * (float)f});
    fr.root_pos = {0, 0, step * (float)f};
    a.frames.push_back(fr);
  }
  return a;
}

bool Setup() {
  err_Open(nullptr, nullptr, "bench_figures", 0);
  m_Open(48000);
  d3_ResetUniverses();
  if (d3_CreateDefaultCameras() != 1) return false;
  char tmpl[] = "/tmp/bench_figures_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_root = std::string(tmpl) + "/";
  asw_Model model;
  model.animated = true;
  asw_Material mat;
  mat.base = "X.bmp";
  model.materials.push_back(mat);
  model.meshes.emplace_back();
  asw_AddBox(model.meshes[0], {0, 0, 0}, {1, 1, 1}, 0);
  std::filesystem::create_directories(g_root + "objects");
  std::filesystem::create_directories(g_root + "textures");
  asw_WriteFile(g_root + "objects/figur_T.bgf", asw_BGF(model));
  struct { const char* name; int frames; float step; } motions[] = {{"bewegung/gehen", 16, 6.0f}, {"stehen/stehen_newnoise", 8, 0.0f}};
  for (const auto& m : motions) {
    char file[160];
    ch_MotionFileName("T", m.name, file, sizeof file);
    const std::string path = g_root + "animations/" + file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    asw_WriteFile(path, asw_BAF(Motion(m.frames, m.step)));
  }
  d3_SetStockPath("objects/");
  d3ts_SetTexturePath("textures/");
  d3_SetAnimPath("animations/");
  d3_GeometryDetail = 2;
  if (vfs_init(g_root.c_str(), 0) != 1 || InitTextures(64, 1) != 1) return false;
  // The town: a border ring and scattered blocks of wall.
  for (auto& c : g_cells) c.Type = D3SM_DEFAULT;
  g_map.Size = N;
  g_map.StepX = kCell;
  g_map.StepZ = -kCell;
  g_map.Unit = 1.0f;
  g_map.Cells = g_cells.data();
  g_map.Heights = g_heights.data();
  for (int i = 0; i < N; i++)
    for (int k : {0, N - 1}) g_cells[(size_t)i * N + k].Type = g_cells[(size_t)k * N + i].Type = 13;
  for (int b = 0; b < 40; b++) {
    const int c = 4 + Next(N - 10), r = 4 + Next(N - 10);
    for (int i = 0; i < 3; i++) g_cells[(size_t)r * N + c + i].Type = 13;
  }
  d3_Universes[0].Supermap = &g_map;
  d3_Universes[0].SupermapSize = N;
  if (ch_Open() != 1) return false;
  tb_Ticks = 1000;
  return true;
}

bool Free(int c, int r) { return g_cells[(size_t)r * N + c].Type == D3SM_DEFAULT; }
void FreeCell(int* c, int* r) {
  do {
    *c = 2 + Next(N - 4), *r = 2 + Next(N - 4);
  } while (!Free(*c, *r));
}

struct Mover {
  float pos[3];
  float heading;
  std::vector<float> way;  // x, z of the waypoints
  size_t next;
};

void BM_FigureUpdate(benchmark::State& state) {
  static bool ready = Setup();
  if (!ready) {
    state.SkipWithError("the figure world could not be set up");
    return;
  }
  std::vector<ch_t*> figures;
  std::vector<Mover> movers;
  for (int i = 0; i < FIGURES; i++) {
    int c, r, gc, gr;
    FreeCell(&c, &r);
    FreeCell(&gc, &gr);
    float p[3];
    d3sm_GetCellPosition(&g_map, c, r, p);
    ch_t* f = ch_Load("figur_T", p);
    if (!f) {
      state.SkipWithError("a figure could not be loaded");
      return;
    }
    figures.push_back(f);
    ch_AddAction(f, CH_ACT_WALK, gc, gr, 0);
    // The same trip for the reference, as the walk thins it.
    Mover m{{p[0], p[1], p[2]}, 0, {}, 0};
    ch_PathList list;
    uint8_t cells[sizeof list.Cells + 2];
    if (path_Find(&list, &g_map, c, r, gc, gr, 0) >= 0) {
      const int n = ch_ThinPath(f, &list, cells, &g_map);
      for (int k = 0; k < n; k++) {
        float w[3];
        d3sm_GetCellPosition(&g_map, cells[2 * k], cells[2 * k + 1], w);
        m.way.push_back(w[0]);
        m.way.push_back(w[2]);
      }
    }
    if (m.way.empty()) m.way = {p[0], p[2]};
    movers.push_back(m);
  }
  long sent_on = 0;
  auto figures_frames = [&] {
    const double t0 = bench_Now();
    for (int k = 0; k < FRAMES; k++) {
      tb_Ticks = tb_Ticks + 1;
      for (ch_t* f : figures) d3_AnimateObject(f->Mesh, tb_Ticks);
      ch_Update();
      for (ch_t* f : figures)
        if (!f->Queue) {
          int gc, gr;
          FreeCell(&gc, &gr);
          ch_AddAction(f, CH_ACT_WALK, gc, gr, 0);
          sent_on++;
        }
    }
    return bench_Now() - t0;
  };
  double sink = 0;
  auto plain_frames = [&] {
    const double t0 = bench_Now();
    for (int k = 0; k < FRAMES; k++)
      for (Mover& m : movers) {
        if (m.next * 2 >= m.way.size()) m.next = 0;  // round again
        const float dx = m.way[2 * m.next] - m.pos[0], dz = m.way[2 * m.next + 1] - m.pos[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        if (d <= kStep) {
          m.pos[0] += dx, m.pos[2] += dz;
          m.next++;
        } else {
          m.pos[0] += dx / d * kStep, m.pos[2] += dz / d * kStep;
        }
        m.heading = std::atan2(dx, dz);
        sink += m.heading;
      }
    return bench_Now() - t0;
  };
  double ours = 0, plain = 0;
  bench_Alternate(state, WARM_UP, figures_frames, plain_frames, &ours, &plain);
  benchmark::DoNotOptimize(sink);
  // Untimed: how many of them walk in a frame (a figure without a way
  // would stand and make our side cheap).
  std::vector<float> before;
  for (ch_t* f : figures) before.push_back(f->Mesh->Position[0] + 1000.0f * f->Mesh->Position[2]);
  figures_frames();
  int moving = 0;
  for (size_t i = 0; i < figures.size(); i++)
    moving += figures[i]->Mesh->Position[0] + 1000.0f * figures[i]->Mesh->Position[2] != before[i];
  for (ch_t* f : figures) ch_Kill(f);
  state.counters["figures_us_per_frame"] = ours / FRAMES * 1e6;
  state.counters["plain_us_per_frame"] = plain / FRAMES * 1e6;
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["walks_sent_on"] = (double)sent_on;
  state.counters["moving"] = moving;
}
BENCHMARK(BM_FigureUpdate)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_root.empty()) std::filesystem::remove_all(g_root);
  return 0;
}
