// Entering and leaving the demo council room (the interior loaded into a
// free universe with its objects traced to their prototypes and lights
// fixed, the room set up for its town hall, left and released) beside
// loading the same scene file alone into a universe and clearing it. The
// ratio of the pair is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "gm.h"
#include "lc.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "mem.h"
#include "vfs.h"
#include "scene_load_alone.h"

namespace {

namespace fs = std::filesystem;
std::string g_root;
GebaeudeInst* g_hall;
ObjektInst* g_room;
enum { RATHAUS = 9, RATSSAAL = 21 };

bool Mount() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_interior", 0);
    m_Open(48000);
    const char* d = getenv("ORVEK_DATA");
    std::string src = d ? d : ORVEK_DATA_DIR_DEFAULT;
    if (gm_LoadTables((src + "/data/").c_str()) != 0) return false;
    // Loading adds fast-load chunks to geometry files: a copy of the tree.
    g_root = (fs::temp_directory_path() / "orvek_bench_interior").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root);
    for (const char* sub : {"objects", "scenes", "textures"})
      fs::copy(src + "/" + sub, g_root + sub, fs::copy_options::recursive);
    if (!vfs_init(g_root.c_str(), 0)) return false;
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    init_ResetUniverses();
    g_hall = gm_CreateGebaeude(RATHAUS, GM_NO_SLOT);
    g_room = g_hall ? gm_FindFirstObjekt(gm_ListOf(g_hall), 2, GM_OK_PROT, RATSSAAL, GM_OK_DEEP) : nullptr;
    // The town holds universe 0, as in a game.
    snprintf(d3_Universes[0].SceneName, 16, "stadt");
    return g_room != nullptr;
  }();
  return ok;
}

void EnterAndLeaveRoom(benchmark::State& state) {
  if (!Mount()) {
    state.SkipWithError("no demo data tree");
    return;
  }
  for (auto _ : state) {
    lc_CurGebaeude = g_hall;
    lc_CurRaum = g_room;
    int u = init_GetObjektUniverse(g_room);
    if (u <= 0 || !d3_SelectUniverse(u)) {
      state.SkipWithError("the council room does not load");
      return;
    }
    benchmark::DoNotOptimize(init_SetupRaumDetails(g_hall, RATSSAAL));
    init_VerlasseRaum();
    lc_CurGebaeude = nullptr;
    lc_CurRaum = nullptr;
    // Release the interior as the end of a session does, keeping the town.
    d3_SelectUniverse(u);
    d3_ClearUniverse();
    memset(d3_CurUniversePtr->SceneName, 0, sizeof d3_CurUniversePtr->SceneName);
    init_UniverseTab[LC_ROOM_BASE + RATSSAAL] = LC_NO_UNIVERSE;
    d3_SelectUniverse(0);
  }
}
BENCHMARK(EnterAndLeaveRoom)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

void LoadSceneAlone(benchmark::State& state) {
  bench_LoadSceneAlone(state, Mount(), "SCENES/*OB_RATSSAAL.ED3", "the council room does not load");
}
BENCHMARK(LoadSceneAlone)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("enter and leave the room vs its scene load", "EnterAndLeaveRoom", "LoadSceneAlone");
  benchmark::Shutdown();
  d3_ResetUniverses();
  d3_FreeAllStockObjects();
  if (!g_root.empty()) fs::remove_all(g_root);
  return 0;
}
