// Writing and reading a full-size world as a savegame, side by side with
// zlib's gzwrite and gzread of the same uncompressed bytes at the same
// level: the ratio is the cost of writing and reading field by field
// through the virtual file system, with the reader's checks and staging.
// The two sides of each pair run in turn in one benchmark, so that both see
// the same load of a shared machine; each pair prints its ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_model.h"
#include "bench_side.h"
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
int g_persons = 0;

// The ratio of each pair in every repetition, for the lines at the end.
std::vector<double> g_save_ratios, g_load_ratios;

// Persons, buildings and objects up to the size of their tables. Workers
// and masters found no family, so the person table fills to the last slot.
bool BuildFullWorld() {
  bench_LoadModel();
  cm_Reset();
  lsw::InstallStandIns();
  lsw::World w = lsw::BuildWorld();
  (void)w;
  while (gm_CreatePlayer(1 + gm_LivePlayers % 2, -1, -1, 20, nullptr, 0, 0, gm_LivePlayers & 1) != GM_NO_SLOT) {
  }
  g_persons = 0;
  for (const PlayerRecord& p : gm_Players) g_persons += p.Slot != GM_NO_SLOT;
  static const int k_prots[] = {4, 14, 23, 26, 33, 41, 44, 47};
  for (int i = 0; gm_AllocGebaeudeSlot() && i < 1000; ++i)
    gm_CreateGebaeude(k_prots[i % 8], static_cast<uint16_t>(i % 40));
  for (int i = 0; gm_LiveObjekte < GM_OBJ_INST - 64; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i % GM_GEB_INST];
    if (!g.Prot || !gm_CreateObjekt(g.GebID, 341 + i % 40, 1 + i % 17)) break;
  }
  for (int a = 0; a < GM_PLAYERS; ++a)
    for (int b = 0; b < GM_PLAYERS; ++b) gm_Opinion[a][b] = static_cast<int8_t>((a * 31 + b) % 100);
  return g_persons == GM_PLAYERS;
}

bool Setup() {
  static bool ok = [] {
    g_root = new TempDir();
    if (!BuildFullWorld()) {
      fprintf(stderr, "bench_savegames: the world holds %d of %d persons\n", g_persons, GM_PLAYERS);
      return false;
    }
    vfs_init(g_root->path.c_str(), 0);
    t_vfs_file* f = vfs_Tfopen("plain.dat", "wbn", vfs_root);
    ls_WriteGame(f, LS_FLAG_FULL);
    vfs_fclose(f);
    g_plain = ReadFile(*g_root / "plain.dat");
    if (!ls_SaveGame("Gamedata/saves/bench.sav", "bench", LS_FLAG_FULL)) return false;
    g_save = *g_root / "Gamedata/saves/bench.sav";
    return true;
  }();
  return ok;
}

void Sync(const char* path, int flags) {
  int fd = open(path, flags | O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The reference does what the save does around its writes: a temporary file
// flushed to the disk, renamed over the target, the folder flushed.
double GzwriteOnce() {
  const std::string part = *g_root / "ref.gz.part", path = *g_root / "ref.gz";
  double t0 = bench_Now();
  gzFile gz = gzopen(part.c_str(), "wb");
  gzwrite(gz, g_plain.data(), static_cast<unsigned>(g_plain.size()));
  gzclose(gz);
  Sync(part.c_str(), 0);
  rename(part.c_str(), path.c_str());
  Sync(g_root->path.c_str(), O_DIRECTORY);
  return bench_Now() - t0;
}

double SaveOnce(benchmark::State& state) {
  double t0 = bench_Now();
  if (!ls_SaveGame("Gamedata/saves/bench.sav", "bench", LS_FLAG_FULL)) state.SkipWithError("save failed");
  return bench_Now() - t0;
}

double GzreadOnce(benchmark::State& state, std::vector<char>& buf) {
  double t0 = bench_Now();
  gzFile gz = gzopen(g_save.c_str(), "rb");
  int n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()));
  gzclose(gz);
  double t = bench_Now() - t0;
  if (n != static_cast<int>(buf.size())) state.SkipWithError("short gzread");
  benchmark::DoNotOptimize(buf.data());
  return t;
}

double LoadOnce(benchmark::State& state) {
  double t0 = bench_Now();
  if (!ls_LoadGame("Gamedata/saves/bench.sav", 1)) state.SkipWithError("load failed");
  return bench_Now() - t0;
}

void Report(benchmark::State& state, double ours, double ref, std::vector<double>* ratios) {
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ref_ms"] = ref * 1e3;
  const double ratio = ref > 0 ? ours / ref : 0;
  if (ref > 0) ratios->push_back(ratio);
  state.counters["ratio"] = ratio;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_plain.size()));
}

void SaveVsGzwrite(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("no full-size world");
  double ours = 0, ref = 0;
  bench_Alternate(state, 3, [&] { return SaveOnce(state); }, GzwriteOnce, &ours, &ref);
  Report(state, ours, ref, &g_save_ratios);
}

void LoadVsGzread(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("no full-size world");
  std::vector<char> buf(g_plain.size());
  double ours = 0, ref = 0;
  bench_Alternate(state, 3, [&] { return LoadOnce(state); }, [&] { return GzreadOnce(state, buf); }, &ours,
                  &ref);
  Report(state, ours, ref, &g_load_ratios);
}

}  // namespace

BENCHMARK(SaveVsGzwrite)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(LoadVsGzread)->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Setup())
    printf("world: %d persons, %d objects, stream of %zu bytes\n", g_persons, gm_LiveObjekte, g_plain.size());
  benchmark::RunSpecifiedBenchmarks();
  printf("\nRatios (median time of ours / of the reference, run in turn; below 1 is faster;\n"
         "with repetitions the median of theirs, lowest..highest):\n");
  auto line = [](const char* what, std::vector<double> r, const char* goal) {
    if (r.empty()) return;
    std::sort(r.begin(), r.end());
    printf("  %-36s %7.2fx  (%s; %zu runs, %.2f..%.2f)\n", what, bench_Median(r), goal, r.size(), r.front(),
           r.back());
  };
  line("save vs gzwrite of the same bytes", g_save_ratios, "goal: within its range 0.83-1.15");
  line("load vs gzread of the same bytes", g_load_ratios, "goal: at most 1.15");
  vfs_Close(0);
  // The benchmark's folder goes with it.
  delete g_root;
  benchmark::Shutdown();
  return 0;
}
