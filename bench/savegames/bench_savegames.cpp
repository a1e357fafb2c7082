// Writing and reading a full-size world as a savegame, side by side with
// zlib's gzwrite and gzread of the same uncompressed bytes at the same
// level: the ratio is the cost of writing and reading field by field
// through the virtual file system, with the reader's checks and staging.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_model.h"
#include "cm.h"
#include "gm.h"
#include "ls.h"
#include "ls_world.h"
#include "test_util.h"
#include "vfs.h"

namespace {

TempDir* g_root;
std::string g_plain;  // the uncompressed stream of the world
std::string g_save;   // real path of the savegame

// Persons, buildings and objects up to nearly the size of their tables.
void BuildFullWorld() {
  bench_LoadModel();
  cm_Reset();
  lsw::InstallStandIns();
  lsw::World w = lsw::BuildWorld();
  while (gm_LivePlayers < GM_PLAYERS - 8)
    if (gm_CreatePlayer(1 + gm_LivePlayers % 2 * 4, -1, -1, 20, nullptr, 0, 0, gm_LivePlayers & 1) ==
        GM_NO_SLOT)
      break;
  static const int k_prots[] = {4, 14, 23, 26, 33, 41, 44, 47};
  for (int i = 0; gm_AllocGebaeudeSlot() && i < 1000; ++i)
    gm_CreateGebaeude(k_prots[i % 8], static_cast<uint16_t>(i % 40));
  for (int i = 0; gm_LiveObjekte < GM_OBJ_INST - 64; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i % GM_GEB_INST];
    if (!g.Prot || !gm_CreateObjekt(g.GebID, 341 + i % 40, 1 + i % 17)) break;
  }
  for (int a = 0; a < GM_PLAYERS; ++a)
    for (int b = 0; b < GM_PLAYERS; ++b) gm_Opinion[a][b] = static_cast<int8_t>((a * 31 + b) % 100);
  (void)w;
}

void Setup() {
  static bool once = [] {
    g_root = new TempDir();
    BuildFullWorld();
    vfs_init(g_root->path.c_str(), 0);
    t_vfs_file* f = vfs_Tfopen("plain.dat", "wbn", vfs_root);
    ls_WriteGame(f, LS_FLAG_FULL);
    vfs_fclose(f);
    g_plain = ReadFile(*g_root / "plain.dat");
    ls_SaveGame("Gamedata/saves/bench.sav", "bench", LS_FLAG_FULL);
    g_save = *g_root / "Gamedata/saves/bench.sav";
    return true;
  }();
  (void)once;
}

void BM_SaveGame(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (!ls_SaveGame("Gamedata/saves/bench.sav", "bench", LS_FLAG_FULL)) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_plain.size()));
}

void BM_Gzwrite(benchmark::State& state) {
  Setup();
  std::string path = *g_root / "ref.gz";
  for (auto _ : state) {
    // The level the virtual file system writes with ("wb": zlib's default).
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, g_plain.data(), static_cast<unsigned>(g_plain.size()));
    gzclose(gz);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_plain.size()));
}

void BM_LoadGame(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (!ls_LoadGame("Gamedata/saves/bench.sav", 1)) state.SkipWithError("load failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_plain.size()));
}

void BM_Gzread(benchmark::State& state) {
  Setup();
  std::vector<char> buf(g_plain.size());
  for (auto _ : state) {
    gzFile gz = gzopen(g_save.c_str(), "rb");
    int n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()));
    gzclose(gz);
    if (n != static_cast<int>(buf.size())) state.SkipWithError("short gzread");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_plain.size()));
}


}  // namespace

const double kWarmUp = 0.5;
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Gzwrite)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Gzread)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  printf("world: %d persons, %d objects, stream of %zu bytes\n", gm_LivePlayers, gm_LiveObjekte,
         g_plain.size());
  bench_RatioReporter rep(36);
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of ours / time of the reference; below 1 is faster):\n");
  rep.Ratio("save vs gzwrite of the same bytes", "BM_SaveGame", "BM_Gzwrite");
  rep.Ratio("load vs gzread of the same bytes", "BM_LoadGame", "BM_Gzread");
  vfs_Close(0);
  benchmark::Shutdown();
  return 0;
}
