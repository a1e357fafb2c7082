// The virtual file system against PhysFS on the same generated tree (mount,
// lookup, open-and-read of small files), and its raw read throughput against
// plain fread and zlib's gzread. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "vfs.h"
#include "vfs_test_util.h"

#ifdef BENCH_WITH_PHYSFS
#include <physfs.h>
#endif

using namespace vfs_test;

namespace {

enum { kFolders = 20, kFilesPerFolder = 100, kArchives = 10, kMembersPerArchive = 200 };
const size_t kBigSize = 16u << 20;

TempDir* g_tree;
std::vector<std::string> g_loose, g_members;  // exact on-disk case, PhysFS style
std::string g_big_plain, g_big_gz;            // real paths of the throughput files

std::string Content(int i) {
  std::string s;
  while (s.size() < 1000 + (size_t)(i % 7) * 400) s += "entry " + std::to_string(i) + " of the bench tree. ";
  return s;
}

void BuildTree() {
  g_tree = new TempDir();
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
      g_members.push_back("Pak" + std::to_string(a) + "/" + name);
    }
    WriteZip(*g_tree / ("Pak" + std::to_string(a) + ".BIN"), members);
  }
  // Throughput files: 16 MiB plain, the same gzip-compressed, and one
  // archive member of the same size.
  std::string big(kBigSize, 0);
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
  gzclose(gz);
  WriteZip(*g_tree / "Huge.BIN", {{"big.dat", big}});
}

void MountVfs() {
  if (!vfs_root) vfs_init(g_tree->path.c_str(), 0);
}

// ------------------------------------------------------------ ours

void BM_Mount_Vfs(benchmark::State& state) {
  vfs_Close(0);
  for (auto _ : state) {
    vfs_init(g_tree->path.c_str(), 0);
    vfs_Close(0);
  }
  state.counters["files"] = (double)(g_loose.size() + g_members.size());
}

void BM_Lookup_Vfs(benchmark::State& state) {
  MountVfs();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += vfs_FindFile(list[i].c_str(), vfs_root, nullptr) != nullptr;
    if (++i == list.size()) i = 0;
  }
  if (found != (size_t)state.iterations()) state.SkipWithError("lookup missed");
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenRead_Vfs(benchmark::State& state) {
  MountVfs();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  static char buf[8192];
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    t_vfs_file* f = vfs_Tfopen(list[i].c_str(), "R", vfs_root);
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    int n;
    while ((n = vfs_fread(buf, 1, sizeof(buf), f)) > 0) bytes += (size_t)n;
    vfs_fclose(f);
    if (++i == list.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed((int64_t)bytes);
}

void ReadWhole(benchmark::State& state, const char* path, const char* mode) {
  MountVfs();
  std::vector<char> buf(64 << 10);
  for (auto _ : state) {
    t_vfs_file* f = vfs_Tfopen(path, mode, vfs_root);
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    while (vfs_fread(buf.data(), 1, (int)buf.size(), f) > 0) {
    }
    vfs_fclose(f);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigSize);
}

void BM_Throughput_VfsPlain(benchmark::State& s) { ReadWhole(s, "BIG/PLAIN.DAT", "RN"); }
void BM_Throughput_VfsGzip(benchmark::State& s) { ReadWhole(s, "BIG/PACKED.DAT", "R"); }
void BM_Throughput_VfsMember(benchmark::State& s) { ReadWhole(s, "HUGE/BIG.DAT", "R"); }

// --------------------------------------------------------- references

void BM_Throughput_Fread(benchmark::State& state) {
  std::vector<char> buf(64 << 10);
  for (auto _ : state) {
    FILE* f = fopen(g_big_plain.c_str(), "rb");
    while (fread(buf.data(), 1, buf.size(), f) > 0) {
    }
    fclose(f);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigSize);
}

void BM_Throughput_Gzread(benchmark::State& state) {
  std::vector<char> buf(64 << 10);
  for (auto _ : state) {
    gzFile f = gzopen(g_big_gz.c_str(), "rb");
    while (gzread(f, buf.data(), (unsigned)buf.size()) > 0) {
    }
    gzclose(f);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigSize);
}

#ifdef BENCH_WITH_PHYSFS
void PhysMount() {
  PHYSFS_mount(g_tree->path.c_str(), "/", 1);
  for (int a = 0; a < kArchives; a++) {
    std::string p = "Pak" + std::to_string(a);
    PHYSFS_mount((*g_tree / (p + ".BIN")).c_str(), ("/" + p).c_str(), 1);
  }
  PHYSFS_mount((*g_tree / "Huge.BIN").c_str(), "/Huge", 1);
}

void PhysReady() {
  if (!PHYSFS_isInit()) {
    PHYSFS_init(nullptr);
    PhysMount();
  }
}

void BM_Mount_PhysFS(benchmark::State& state) {
  if (PHYSFS_isInit()) PHYSFS_deinit();
  for (auto _ : state) {
    PHYSFS_init(nullptr);
    PhysMount();
    PHYSFS_deinit();
  }
  state.counters["files"] = (double)(g_loose.size() + g_members.size());
}

void BM_Lookup_PhysFS(benchmark::State& state) {
  PhysReady();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += PHYSFS_exists(list[i].c_str()) != 0;
    if (++i == list.size()) i = 0;
  }
  if (found != (size_t)state.iterations()) state.SkipWithError("lookup missed");
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenRead_PhysFS(benchmark::State& state) {
  PhysReady();
  const std::vector<std::string>& list = state.range(0) ? g_members : g_loose;
  static char buf[8192];
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    PHYSFS_File* f = PHYSFS_openRead(list[i].c_str());
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    PHYSFS_sint64 n;
    while ((n = PHYSFS_readBytes(f, buf, sizeof(buf))) > 0) bytes += (size_t)n;
    PHYSFS_close(f);
    if (++i == list.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed((int64_t)bytes);
}

void BM_Throughput_PhysFSMember(benchmark::State& state) {
  PhysReady();
  std::vector<char> buf(64 << 10);
  for (auto _ : state) {
    PHYSFS_File* f = PHYSFS_openRead("Huge/big.dat");
    if (!f) {
      state.SkipWithError("open failed");
      break;
    }
    while (PHYSFS_readBytes(f, buf.data(), buf.size()) > 0) {
    }
    PHYSFS_close(f);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBigSize);
}
#endif


}  // namespace

// Every benchmark first runs untimed for a while, so that the file cache,
// the allocator and the mounted tables are warm when the timing starts.
const double kWarmUp = 0.3;
BENCHMARK(BM_Mount_Vfs)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Lookup_Vfs)->Arg(0)->Arg(1)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_OpenRead_Vfs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_VfsPlain)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_Fread)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_VfsGzip)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_Gzread)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_VfsMember)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
#ifdef BENCH_WITH_PHYSFS
BENCHMARK(BM_Mount_PhysFS)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Lookup_PhysFS)->Arg(0)->Arg(1)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_OpenRead_PhysFS)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Throughput_PhysFSMember)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
#endif

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OpenBaseServices();
  BuildTree();
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of ours / time of the reference; below 1 is faster):\n");
  rep.Ratio("mount (vfs scans all; PhysFS lists lazily)", "BM_Mount_Vfs", "BM_Mount_PhysFS");
  rep.Ratio("lookup, loose file", "BM_Lookup_Vfs/0", "BM_Lookup_PhysFS/0");
  rep.Ratio("lookup, archive member", "BM_Lookup_Vfs/1", "BM_Lookup_PhysFS/1");
  rep.Ratio("open+read+close, loose file", "BM_OpenRead_Vfs/0", "BM_OpenRead_PhysFS/0");
  rep.Ratio("open+read+close, archive member", "BM_OpenRead_Vfs/1", "BM_OpenRead_PhysFS/1");
  rep.Ratio("16 MiB archive member", "BM_Throughput_VfsMember", "BM_Throughput_PhysFSMember");
  rep.Ratio("16 MiB plain file vs fread", "BM_Throughput_VfsPlain", "BM_Throughput_Fread");
  rep.Ratio("16 MiB gzip file vs gzread", "BM_Throughput_VfsGzip", "BM_Throughput_Gzread");
  vfs_Close(0);
#ifdef BENCH_WITH_PHYSFS
  if (PHYSFS_isInit()) PHYSFS_deinit();
#endif
  delete g_tree;
  benchmark::Shutdown();
  return 0;
}
