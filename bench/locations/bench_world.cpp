// Building the demo town's world (the scene with its buildings and sites,
// the town person, the first stock, the markets and the supermap), as a
// whole and step by step, beside reading the finished world file that the
// build writes. The ratio says what building the world costs over loading
// it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "cm.h"
#include "d3.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "lc.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "ls.h"
#include "mem.h"
#include "nt.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
std::string g_root;
const char* const kCty = "gamedata/cities/Augsburg/Augsburg.cty";

bool Mount() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_world", 0);
    m_Open(1 << 16);
    const char* d = getenv("ORVEK_DATA");
    std::string src = d ? d : ORVEK_DATA_DIR_DEFAULT;
    if (gm_LoadTables((src + "/data/").c_str()) != 0) return false;
    // Loading adds fast-load chunks to geometry files: a copy of the tree.
    g_root = (fs::temp_directory_path() / "orvek_bench_world").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root);
    for (const char* sub : {"objects", "scenes", "textures", "scripts", "gamedata"})
      fs::copy(src + "/" + sub, g_root + sub, fs::copy_options::recursive);
    if (!vfs_init(g_root.c_str(), 0) || InitTextures(256, 1) != 1) return false;
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    ls_ResetSections();
    return fs::exists(g_root + kCty);
  }();
  return ok;
}

void Reset();

// One build and one read before anything is timed: the geometry files get
// their fast-load chunks and the file cache is warm.
bool WarmUp() {
  static bool ok = [] {
    if (!Mount()) return false;
    Reset();
    if (init_CreateStadt("Augsburg") != 0) return false;
    Reset();
    return ls_LoadGame(kCty, 2) == 1;
  }();
  return ok;
}

// Everything a world build or a world load fills, emptied again.
void Reset() {
  init_FreeUniverses();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  gm_ResetPlayers();
  rd_BKSizeCount = 0;
  memset(rd_BKSizes, 0, sizeof rd_BKSizes);
  d3_ResetUniverses();
  d3_CreateDefaultCameras();
  init_ResetUniverses();
  cm_Reset();
  nt_Connect(nullptr, 0);
  cm_Init();
  gm_InitMarkets();
}

void BuildWorld(benchmark::State& state) {
  if (!WarmUp()) return state.SkipWithError("no demo data tree with its world file");
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    if (init_CreateStadt("Augsburg") != 0) return state.SkipWithError(err_LastMessage());
  }
}
// Every iteration rebuilds the world from nothing, untimed: a fixed count.
BENCHMARK(BuildWorld)->Unit(benchmark::kMillisecond)->Iterations(5);

// One step of the build, timed with the steps before it done untimed.
template <int Step>
void BuildStep(benchmark::State& state) {
  if (!WarmUp()) return state.SkipWithError("no demo data tree with its world file");
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    bool ok = true;
    if (Step > 0) ok = ok && init_StadtSzene("Augsburg");
    if (Step > 1) ok = ok && init_StadtPerson();
    if (Step > 2) ok = ok && init_StadtAusstattung();
    if (Step > 3) ok = ok && init_StadtMaerkte();
    if (!ok) return state.SkipWithError(err_LastMessage());
    state.ResumeTiming();
    switch (Step) {
      case 0: ok = init_StadtSzene("Augsburg"); break;
      case 1: ok = init_StadtPerson(); break;
      case 2: ok = init_StadtAusstattung(); break;
      case 3: ok = init_StadtMaerkte(); break;
      default: init_StadtSupermap(); break;
    }
    if (!ok) return state.SkipWithError(err_LastMessage());
  }
}
BENCHMARK(BuildStep<0>)->Name("Step1_SceneBuildingsSites")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildStep<1>)->Name("Step2_TownPersonMoney")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildStep<2>)->Name("Step3_FirstStock")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildStep<3>)->Name("Step4_Markets")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildStep<4>)->Name("Step5_Supermap")->Unit(benchmark::kMillisecond)->Iterations(5);

void ReadWorldFile(benchmark::State& state) {
  if (!WarmUp()) return state.SkipWithError("no demo data tree with its world file");
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    if (ls_LoadGame(kCty, 2) != 1) return state.SkipWithError(err_LastMessage());
  }
}
BENCHMARK(ReadWorldFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter(48);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Runs with a fixed count carry it in their names.
  reporter.Ratio("building the world vs reading its .cty", "BuildWorld/iterations:5", "ReadWorldFile/iterations:5");
  reporter.Ratio("scene, buildings and sites vs reading", "Step1_SceneBuildingsSites/iterations:5",
                 "ReadWorldFile/iterations:5");
  benchmark::Shutdown();
  Reset();
  cm_Reset();
  d3_FreeAllStockObjects();
  if (!g_root.empty()) fs::remove_all(g_root);
  return 0;
}
