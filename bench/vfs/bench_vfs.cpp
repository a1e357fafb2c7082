// The virtual file system against PhysFS on the same generated tree (mount,
// lookup, open-and-read of small files), and its raw read throughput against
// plain fread and zlib's gzread. The two sides of each pair run in turn in
// one benchmark, so that both see the same load of a shared machine; every
// pair prints its ratio at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_side.h"
#include "vfs.h"
#include "vfs_test_util.h"

#ifdef BENCH_WITH_PHYSFS
#include <physfs.h>
#endif

using namespace vfs_test;

namespace {

// The tree holds 20 * 100 = 2000 loose files and 10 * 200 = 2000 archive members, so the lookup
// and open pairs walk lists of equal length for either kind.
enum { kFolders = 20, kFilesPerFolder = 100, kArchives = 10, kMembersPerArchive = 200 };
const size_t kBigSize = 16u << 20;

TempDir* g_tree;
std::vector<std::string> g_loose, g_members;  // exact on-disk case, PhysFS style
std::string g_big_plain, g_big_gz;            // real paths of the throughput files

// Appends whole sentences until the length reaches 1000 + (i % 7) * 400, so sizes vary from about
// 1000 to 3400 bytes. For i = 0 the sentence has 27 characters, and 38 of them give 1026 bytes.
std::string Content(int i) {
  std::string s;
  while (s.size() < 1000 + (size_t)(i % 7) * 400) s += "entry " + std::to_string(i) + " of the bench tree. ";
  return s;
}

void BuildTree() {
  g_tree = new TempDir();
  // Runs on through both loops, so loose files get contents 0 to 1999 and members 2000 to 3999.
  int n = 0;
  for (int d = 0; d < kFolders; d++)
    for (int f = 0; f < kFilesPerFolder; f++, n++) {
      std::string rel = "Dir" + std::to_string(d) + "/file" + std::to_string(f) + ".txt";
      WriteFile(*g_tree / rel, Content(n));
      g_loose.push_back(rel);
    }
  for (int a = 0; a < kArchives; a++) {
    std::vector<Member> members;
    for (int m = 0; m < kMembersPerArchive; m++, n++) {
      std::string name = "sub" + std::to_string(m % 4) + "/member" + std::to_string(m) + ".txt";
      members.push_back({name, Content(n)});
      // The archive's name without .BIN serves as its folder, the same place where PhysMount
      // mounts it.
      g_members.push_back("Pak" + std::to_string(a) + "/" + name);
    }
    WriteZip(*g_tree / ("Pak" + std::to_string(a) + ".BIN"), members);
  }
  // Throughput files: 16 MiB plain, the same gzip-compressed, and one
  // archive member of the same size.
  std::string big(kBigSize, 0);
  // A fixed seed gives the same bytes on every run. The product wraps modulo 2^32, and the upper
  // bits are taken because the low bits of such a generator repeat quickly. The 18 must match the
  // number of characters in the string: the first step gives 2745024, shifted 41, and 41 % 18 = 5
  // picks 'f'.
  uint32_t seed = 1;
  for (size_t i = 0; i < big.size(); i++) {
    seed = seed * 214013u + 2531011u;
    big[i] = (char)("abcdefghij klmnop\n"[(seed >> 16) % 18]);
  }
  g_big_plain = *g_tree / "Big/plain.dat";
  WriteFile(g_big_plain, big);
  g_big_gz = *g_tree / "Big/packed.dat";
  gzFile gz = gzopen(g_big_gz.c_str(), "wb");
  gzwrite(gz, big.data(), (unsigned)big.size());
  // Closing writes out the compressor's remaining data and the gzip trailer; before that the file
  // is incomplete.
  gzclose(gz);
  WriteZip(*g_tree / "Huge.BIN", {{"big.dat", big}});
}

// Does nothing while a tree is mounted, so benchmarks can run in any order or be filtered, even
// after Mount has closed the system.
void MountVfs() {
  if (!vfs_root) vfs_init(g_tree->path.c_str(), 0);
}

// ------------------------------------------------------------ ours

void MountVfsOnce() {
  vfs_init(g_tree->path.c_str(), 0);
  vfs_Close(0);
}

bool LookupVfs(const std::string& path) { return vfs_FindFile(path.c_str(), vfs_root, nullptr) != nullptr; }

size_t OpenReadVfs(const std::string& path) {
  // Larger than any generated small file, so one full read can take the whole content and a second
  // one ends the loop.
  static char buf[8192];
  t_vfs_file* f = vfs_Tfopen(path.c_str(), "R", vfs_root);
  if (!f) return 0;
  size_t bytes = 0;
  int n;
  while ((n = vfs_fread(buf, 1, sizeof(buf), f)) > 0) bytes += (size_t)n;
  vfs_fclose(f);
  return bytes;
}

void ReadWholeVfs(const char* path, const char* mode) {
  // Static, so only the first call pays for allocating it. Every whole-file reader uses the same
  // 64 KiB, which makes 256 full reads for 16 MiB on either side.
  static std::vector<char> buf(64 << 10);
  t_vfs_file* f = vfs_Tfopen(path, mode, vfs_root);
  if (!f) return;
  while (vfs_fread(buf.data(), 1, (int)buf.size(), f) > 0) {
  }
  vfs_fclose(f);
}

// --------------------------------------------------------- references

void ReadWholeFread() {
  static std::vector<char> buf(64 << 10);
  FILE* f = fopen(g_big_plain.c_str(), "rb");
  while (fread(buf.data(), 1, buf.size(), f) > 0) {
  }
  fclose(f);
}

void ReadWholeGzread() {
  static std::vector<char> buf(64 << 10);
  gzFile f = gzopen(g_big_gz.c_str(), "rb");
  // The count returned is of unpacked bytes; 0 at the end and -1 on an error both stop the loop.
  while (gzread(f, buf.data(), (unsigned)buf.size()) > 0) {
  }
  gzclose(f);
}

#ifdef BENCH_WITH_PHYSFS
// As the game mounts its tree: the archives at their folders first, the
// loose tree last, so that a member's lookup does not ask the disk first.
void PhysMount() {
  for (int a = 0; a < kArchives; a++) {
    std::string p = "Pak" + std::to_string(a);
    // The final 1 appends to the search path, so PhysFS asks the mounts in the order of these
    // calls.
    PHYSFS_mount((*g_tree / (p + ".BIN")).c_str(), ("/" + p).c_str(), 1);
  }
  PHYSFS_mount((*g_tree / "Huge.BIN").c_str(), "/Huge", 1);
  PHYSFS_mount(g_tree->path.c_str(), "/", 1);
}

void PhysReady() {
  if (!PHYSFS_isInit()) {
    PHYSFS_init(nullptr);
    PhysMount();
  }
}

void MountPhysOnce() {
  // Set-up and shutdown belong to the timed operation, since deinit is what drops the mounts and
  // lets the next round start afresh.
  PHYSFS_init(nullptr);
  PhysMount();
  PHYSFS_deinit();
}

size_t OpenReadPhys(const std::string& path) {
  static char buf[8192];
  PHYSFS_File* f = PHYSFS_openRead(path.c_str());
  if (!f) return 0;
  size_t bytes = 0;
  PHYSFS_sint64 n;
  while ((n = PHYSFS_readBytes(f, buf, sizeof(buf))) > 0) bytes += (size_t)n;
  PHYSFS_close(f);
  return bytes;
}

void ReadWholePhys(const char* path) {
  static std::vector<char> buf(64 << 10);
  PHYSFS_File* f = PHYSFS_openRead(path);
  if (!f) return;
  while (PHYSFS_readBytes(f, buf.data(), buf.size()) > 0) {
  }
  PHYSFS_close(f);
}
#endif

// ---------------------------------------------------------------- pairs

struct PairResult {
  std::string label;
  double ratio;
};
std::vector<PairResult> g_pairs;

// Times `batch` operations of each side per iteration, the sides in turn,
// and keeps the ratio of their median times.
template <class A, class B>
void Pair(benchmark::State& state, const char* label, int batch, A a, B b) {
  // The returned closure refers to Pair's own parameter a or b, which outlives the bench_Alternate
  // call. Its result is seconds per operation: 1000 lookups in 0.5 ms give 5e-7, shown as 0.5 us.
  auto timed = [batch](auto& op) {
    return [&op, batch] {
      double t0 = bench_Now();
      for (int i = 0; i < batch; i++) op();
      return (bench_Now() - t0) / batch;
    };
  };
  double ours = 0, ref = 0;
  bench_Alternate(state, 2, timed(a), timed(b), &ours, &ref);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["ref_us"] = ref * 1e6;
  state.counters["ratio"] = ref > 0 ? ours / ref : 0;
  // A benchmark that is filtered out adds no row to the closing table, and a repeated one adds a
  // row each time.
  g_pairs.push_back({label, ref > 0 ? ours / ref : 0});
}


// Walks a list of paths, one per operation.
struct Walk {
  // Held by reference, so the list must outlive the walk, and it must not be empty because next()
  // reads an entry before it checks for the end.
  const std::vector<std::string>& list;
  size_t i = 0;
  const std::string& next() {
    const std::string& p = list[i];
    if (++i == list.size()) i = 0;
    return p;
  }
};

void Throughput_Plain(benchmark::State& state) {
  MountVfs();
  // The path is in capitals while the file on disk is Big/plain.dat, so our side depends on a
  // lookup that ignores case.
  Pair(state, "16 MiB plain file vs fread", 1, [] { ReadWholeVfs("BIG/PLAIN.DAT", "RN"); }, ReadWholeFread);
}
void Throughput_Gzip(benchmark::State& state) {
  MountVfs();
  Pair(state, "16 MiB gzip file vs gzread", 1, [] { ReadWholeVfs("BIG/PACKED.DAT", "R"); }, ReadWholeGzread);
}

#ifdef BENCH_WITH_PHYSFS
void Mount(benchmark::State& state) {
  // Both systems must be down first, because each timed operation does its own init and close.
  vfs_Close(0);
  if (PHYSFS_isInit()) PHYSFS_deinit();
  Pair(state, "mount (vfs scans all; PhysFS lists lazily)", 1, MountVfsOnce, MountPhysOnce);
  state.counters["files"] = (double)(g_loose.size() + g_members.size());
}

void Lookup(benchmark::State& state) {
  MountVfs();
  PhysReady();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  // Separate walks make both sides start at the first path and visit the same sequence, whichever
  // side runs first.
  Walk ours{list}, ref{list};
  size_t missed = 0;
  Pair(state, state.range(0) ? "lookup, archive member" : "lookup, loose file", 1000,
       [&] { missed += !LookupVfs(ours.next()); }, [&] { missed += !PHYSFS_exists(ref.next().c_str()); });
  if (missed) state.SkipWithError("lookup missed");
}

void OpenRead(benchmark::State& state) {
  MountVfs();
  PhysReady();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  Walk ours{list}, ref{list};
  size_t a = 0, b = 0;
  Pair(state, state.range(0) ? "open+read+close, archive member" : "open+read+close, loose file", 50,
       [&] { a += OpenReadVfs(ours.next()); }, [&] { b += OpenReadPhys(ref.next()); });
  // Both sides make the same number of calls over the same paths, so their totals must agree; the
  // test for zero catches the case where neither read anything.
  if (a != b || !a) state.SkipWithError("the two sides read different bytes");
}

void Throughput_Member(benchmark::State& state) {
  MountVfs();
  PhysReady();
  Pair(state, "16 MiB archive member", 1, [] { ReadWholeVfs("HUGE/BIG.DAT", "R"); },
       [] { ReadWholePhys("Huge/big.dat"); });
}
#endif

}  // namespace

#ifdef BENCH_WITH_PHYSFS
BENCHMARK(Mount)->Unit(benchmark::kMillisecond)->Iterations(30);
// Arg(0) takes the loose files and Arg(1) the archive members.
BENCHMARK(Lookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(OpenRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(Throughput_Member)->Unit(benchmark::kMillisecond)->Iterations(30);
#endif
BENCHMARK(Throughput_Plain)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Throughput_Gzip)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OpenBaseServices();
  // Must come before the benchmarks run, as they take their paths from the lists and the tree it
  // fills.
  BuildTree();
  benchmark::RunSpecifiedBenchmarks();
  printf("\nRatios (median time of ours / of the reference, run in turn; below 1 is faster):\n");
  for (const PairResult& p : g_pairs) printf("  %-44s %8.3fx\n", p.label.c_str(), p.ratio);
  vfs_Close(0);
#ifdef BENCH_WITH_PHYSFS
  if (PHYSFS_isInit()) PHYSFS_deinit();
#endif
  // Comes after both file systems have closed, so that neither still holds an archive of the tree.
  delete g_tree;
  benchmark::Shutdown();
  return 0;
}
