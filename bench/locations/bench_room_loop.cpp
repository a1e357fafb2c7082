// Entering the demo smithy through the room loop and leaving it again (the
// entry check, the workshop's scene loaded into a free universe with its
// objects traced to their prototypes, the room set up for the building and
// visited object by object, its handler's first frame, the back step and
// the return to the town) beside loading the same scene file alone into a
// universe and clearing it. The ratio of the pair is printed at the end.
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
#include "lc_frames.h"
#include "lc_gebaeude.h"
#include "lc_room.h"
#include "lc_universe.h"
#include "main_later.h"
#include "mem.h"
#include "vfs.h"
#include "scene_load_alone.h"

namespace {

namespace fs = std::filesystem;
std::string g_root;
GebaeudeInst* g_smithy;
enum { SCHMIEDE_1 = 41, WERKSTATT = 18 };

bool Mount() {
  static bool ok = [] {
    err_Open(nullptr, nullptr, "bench_room_loop", 0);
    m_Open(48000);
    const char* d = getenv("ORVEK_DATA");
    std::string src = d ? d : ORVEK_DATA_DIR_DEFAULT;
    if (gm_LoadTables((src + "/data/").c_str()) != 0) return false;
    // Loading adds fast-load chunks to geometry files: a copy of the tree.
    g_root = (fs::temp_directory_path() / "orvek_bench_room_loop").string() + "/";
    fs::remove_all(g_root);
    fs::create_directories(g_root);
    for (const char* sub : {"objects", "scenes", "textures", "scripts"})
      fs::copy(src + "/" + sub, g_root + sub, fs::copy_options::recursive);
    if (!vfs_init(g_root.c_str(), 0)) return false;
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    d3_ResetUniverses();
    d3_CreateDefaultCameras();
    init_ResetUniverses();
    uint16_t me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    main_CurPlayer = me;
    uint16_t keeper = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
    g_smithy = gm_CreateGebaeude(SCHMIEDE_1, keeper);
    gm_Now.hour = 10;
    // The town holds universe 0, as in a game.
    snprintf(d3_Universes[0].SceneName, 16, "stadt");
    lcframes::Install();
    // The player leaves as soon as the workshop's handler runs.
    lcframes::g_player = [](int) {
      if (lcframes::top() == lcframes::default_room()) {
        lc_LeavePlace();
        sv_MasterLeave = 1;
      }
      return 0;
    };
    return me != GM_NO_SLOT && g_smithy != nullptr;
  }();
  return ok;
}

// Gives the workshop's universe back, so that the next entry loads it.
void ReleaseInterior() {
  int u = init_RoomEntry(WERKSTATT);
  if (u > 0) {
    d3_SelectUniverse(u);
    d3_ClearUniverse();
    memset(d3_CurUniversePtr->SceneName, 0, sizeof d3_CurUniversePtr->SceneName);
  }
  init_UniverseTab[LC_ROOM_BASE + WERKSTATT] = LC_NO_UNIVERSE;
  d3_SelectUniverse(0);
}

void EnterAndLeaveWorkshop(benchmark::State& state) {
  if (!Mount()) {
    state.SkipWithError("no demo data tree");
    return;
  }
  for (auto _ : state) {
    lcframes::g_frame = 0;
    lc_HandleGebaeude(g_smithy, WERKSTATT);
    if (init_RoomEntry(WERKSTATT) <= 0 || lc_CurGebaeude) {
      state.SkipWithError("the workshop was not shown and left");
      return;
    }
    ReleaseInterior();
  }
}
BENCHMARK(EnterAndLeaveWorkshop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

void LoadSceneAlone(benchmark::State& state) {
  bench_LoadSceneAlone(state, Mount(), "SCENES/*OB_WERKSTATT_SCHMIED.ED3", "the workshop does not load");
}
BENCHMARK(LoadSceneAlone)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("enter and leave the workshop vs its scene load", "EnterAndLeaveWorkshop", "LoadSceneAlone");
  benchmark::Shutdown();
  lcframes::Uninstall();
  d3_ResetUniverses();
  d3_FreeAllStockObjects();
  if (!g_root.empty()) fs::remove_all(g_root);
  return 0;
}
