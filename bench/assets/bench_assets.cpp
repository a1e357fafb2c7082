// Scene assets: loading the demo geometry with and without its fast-load
// chunk (what the chunk buys), and morph blending of 100 walking figures
// per frame beside a plain float vertex-blend loop over the same frames.
// Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "d3.h"
#include "d3_anim.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "d8x_mesh.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

namespace fs = std::filesystem;
// Four globals carry the data between the steps. Prepare fills the geometry bytes and the kept
// stock objects, SetupFigures needs the file system and textures that Prepare opened, and
// PrepareReference decodes the animation and figure that SetupFigures loaded. The benchmarks then
// only read the byte sets, while the figures on both sides keep advancing from one run to the
// next. main holds this order and releases everything at the end.
std::string g_root;
std::vector<std::vector<uint8_t>> g_plain, g_chunked;
std::vector<d3_StockObject*> g_keep;

std::vector<uint8_t> ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A private copy of the demo tree; each geometry file without its chunk
// (the stream block alone) and with the chunk the loader writes.
bool Prepare() {
  // The process id keeps parallel runs apart, and the trailing slash lets later code append
  // relative paths directly.
  g_root = (fs::temp_directory_path() / ("orvek_bench_assets_" + std::to_string(getpid()))).string() + "/";
  // The recursive copy fails on files that already exist, so a leftover tree has to go first.
  fs::remove_all(g_root);
  fs::copy(ORVEK_DATA_DIR, g_root, fs::copy_options::recursive);
  // Names are collected once and drive both loops below, so g_plain[i] and g_chunked[i] hold the
  // same geometry whatever order the directory gives.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(g_root + "objects"))
    if (e.path().extension() == ".bgf") names.push_back(e.path().filename().string());
  for (const auto& n : names) {
    std::vector<uint8_t> b = ReadAll(g_root + "objects/" + n);
    if (b.size() < 9) return false;
    // A 32-bit length sits at byte 5, behind which the block starts at byte 9. A length of 1000
    // therefore keeps 1009 bytes and drops whatever follows. memcpy is used because offset 5 is
    // not aligned for a uint32_t.
    uint32_t len;
    memcpy(&len, &b[5], 4);
    if (9 + (size_t)len > b.size()) return false;
    b.resize(9 + len);
    // The temporary stream closes at the end of this statement, so the shortened file is complete
    // on disk before AddFLChunk works on it.
    std::ofstream(g_root + "objects/" + n, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
    g_plain.push_back(b);
  }
  if (!vfs_init(g_root.c_str(), 0) || !InitTextures(512, 1)) return false;
  for (const auto& n : names) {
    std::string v = "OBJECTS/" + n;
    for (char& c : v) c = (char)toupper((unsigned char)c);
    if (!AddFLChunk(v.c_str(), 1)) return false;
    g_chunked.push_back(ReadAll(g_root + "objects/" + n));
  }
  // The scene keeps its textures while geometry loads: one object of each
  // kind stays, so that both paths find their textures in the stock and the
  // timings compare the geometry work alone.
  for (const auto& b : g_plain)
    if (d3_StockObject* so = d3_StockFromMemory(b.data(), b.size(), "keep")) g_keep.push_back(so);
  // An object that fails to load is not kept, so the equal sizes prove that each geometry loaded;
  // an empty demo set also counts as failure.
  return !g_plain.empty() && g_keep.size() == g_plain.size();
}

// Times loading and freeing together, one item per geometry, so both sets report comparable item
// rates.
void LoadSet(benchmark::State& state, const std::vector<std::vector<uint8_t>>& set) {
  for (auto _ : state) {
    for (const auto& b : set) {
      d3_StockObject* so = d3_StockFromMemory(b.data(), b.size(), "bench");
      if (!so) {
        // SkipWithError does not leave a range-based loop by itself, hence the return.
        state.SkipWithError("a demo geometry did not load");
        return;
      }
      benchmark::DoNotOptimize(so->Mesh);
      d3_FreeStockObject(so);
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)set.size());
}
void BM_LoadDemo_Parsed(benchmark::State& state) { LoadSet(state, g_plain); }
void BM_LoadDemo_FastChunk(benchmark::State& state) { LoadSet(state, g_chunked); }

// ------------------------------------------------------------ blending

enum { kFigures = 100 };
std::vector<d3_Object*> g_figs;
// Global because the library calls a benchmark function several times; the animation clock goes on
// from the last run instead of jumping back.
uint32_t g_time = 1;

bool SetupFigures() {
  d3_ResetUniverses();
  if (!d3_CreateDefaultCameras()) return false;
  if (!d3_GetStockObject("figur_mann", nullptr)) return false;
  if (!d3_LoadAnimStream("figur_mann_gehen.baf", "gehen", 1)) return false;
  for (int i = 0; i < kFigures; i++) {
    d3_Object* o = SpawnObject(D3_KIND_MESH, ("sp_" + std::to_string(i)).c_str());
    AddObjectDrawData(o);
    d3io_AttachStockObject(o, &o->DrawData->Models[0], "figur_mann");
    d3_SetObjectRotation3f(o, 0, 0, 0);
    o->FlickerStart = 0;
    d3_MorphSlot* ms = d3_StartMorphAnim(o->Model, "gehen", 0, D3M_ROOTPOS, D3M_RUNNING);
    if (!ms) return false;
    // Figure 20 starts at tick 2 between frames 5 and 6. The pair of remainders repeats after 30
    // figures, so there are 30 different starting phases. Next reaches 15, which needs at least 16
    // frames in the stream.
    ms->Tick = i % 6;  // figures at different points of their step
    ms->Current = i % 15;
    ms->Next = ms->Current + 1;
    g_figs.push_back(o);
  }
  return true;
}

void BM_MorphBlend_Engine(benchmark::State& state) {
  for (auto _ : state) {
    g_time += 1;
    for (d3_Object* o : g_figs) {
      d3_AnimateObject(o, g_time);
      benchmark::DoNotOptimize(d3_GetMorphMesh(o->Model));
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFigures);
}

// The reference: the same frames decoded once into floats, blended per
// point with the same two frame weights and written to the same expanded
// vertices.
struct RefFigure {
  // Blends frame current with weight 1 - w and frame next with weight w; w stays in [0, 1) between
  // iterations.
  int current, next;
  float w;
};
std::vector<std::vector<float>> g_ref_off, g_ref_nrm;
std::vector<RefFigure> g_ref;
std::vector<float> g_ref_out;

// Must run after SetupFigures, which loads the stream and the stock object looked up here by name.
void PrepareReference() {
  tp_veranimstream* s = d3_FindAnimStream("gehen");
  const d3_StockObject* so = d3_FindStockObject("figur_mann");
  for (int f = 0; f < s->FrameCount; f++) {
    const d3_MorphFrame& fr = s->Frames[f];
    std::vector<float> off(3 * s->PointCount), nrm(3 * s->PointCount);
    for (int i = 0; i < 3 * s->PointCount; i++) {
      // Offsets are stored quantized per axis, and i % 3 picks the axis whose step and minimum
      // restore the value.
      off[i] = fr.Offsets[i] * fr.Step[i % 3] + fr.Min[i % 3];
      // Maps a byte to about -1..1: 128 gives 0, 255 gives about 0.996 and 0 about -1.004.
      nrm[i] = (fr.Normals[i] - 128) * 0.007843138f;
    }
    g_ref_off.push_back(off);
    g_ref_nrm.push_back(nrm);
  }
  // The same starting phases as in SetupFigures: figure 20 gets frames 5 and 6 with w = 2/6.
  for (int i = 0; i < kFigures; i++) g_ref.push_back({i % 15, i % 15 + 1, (i % 6) / 6.0f});
  // Eight floats per expanded vertex: position, normal, texture coordinates. All figures write to
  // this one buffer in turn.
  g_ref_out.resize((size_t)so->ExpandedCount * 8);
}

void BM_MorphBlend_PlainFloatLoop(benchmark::State& state) {
  const d3_StockObject* so = d3_FindStockObject("figur_mann");
  const int np = so->PointCount;
  const int frames = (int)g_ref_off.size();
  for (auto _ : state) {
    for (RefFigure& r : g_ref) {
      // Six iterations carry a figure across one frame pair.
      r.w += 1.0f / 6.0f;
      if (r.w >= 1) {
        r.w -= 1;
        // The modulus is one less than the frame count so that next stays a valid index: with 16
        // frames, current goes from 14 back to 0 and next never passes 15.
        r.current = (r.current + 1) % (frames - 1);
        r.next = r.current + 1;
      }
      const float* a = g_ref_off[r.current].data();
      const float* b = g_ref_off[r.next].data();
      const float* na = g_ref_nrm[r.current].data();
      const float* nb = g_ref_nrm[r.next].data();
      float wa = 1 - r.w, wb = r.w;
      int v = 0;
      for (int i = 0; i < np; i++) {
        float p[3], n[3];
        for (int k = 0; k < 3; k++) {
          // Offsets are added to the figure's base position, whereas the normals are complete in
          // each frame and need no base. The blended normal is not renormalized.
          p[k] = so->Positions[i][k] + wa * a[3 * i + k] + wb * b[3 * i + k];
          n[k] = wa * na[3 * i + k] + wb * nb[3 * i + k];
        }
        // A point is written once for each expanded vertex that shares it. v runs on across all
        // points, because texture coordinates belong to the expanded vertex and not to the point.
        for (int rep = 0; rep < so->Repeat[i]; rep++, v++) {
          float* out = &g_ref_out[(size_t)v * 8];
          memcpy(out, p, 12);
          memcpy(out + 3, n, 12);
          out[6] = so->ExpandedUV[v][0];
          out[7] = so->ExpandedUV[v][1];
        }
      }
      benchmark::DoNotOptimize(g_ref_out.data());
    }
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kFigures);
}


}  // namespace

// Seconds of untimed running before measurement. The setting adds a part to each benchmark's name,
// which the reporter strips again, so the plain names given to Ratio still match.
const double kWarmUp = 0.3;
BENCHMARK(BM_LoadDemo_Parsed)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_LoadDemo_FastChunk)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_MorphBlend_Engine)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_MorphBlend_PlainFloatLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  m_Open(48000);
  err_Open(nullptr, nullptr, "bench_assets", 0);
  // The short circuit matters: SetupFigures loads through what Prepare has opened.
  if (!Prepare() || !SetupFigures()) {
    fprintf(stderr, "bench_assets: the demo assets in %s could not be prepared\n", ORVEK_DATA_DIR);
    return 1;
  }
  PrepareReference();
  bench_RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  rep.Ratio("demo geometry: parsed / from the fast chunk", "BM_LoadDemo_Parsed", "BM_LoadDemo_FastChunk");
  rep.Ratio("100 figures: engine blend / plain float loop", "BM_MorphBlend_Engine", "BM_MorphBlend_PlainFloatLoop");
  // Teardown goes from users to what they use: figures before the stock objects attached to them,
  // and the file system closed before its tree is deleted.
  for (d3_Object* o : g_figs) d3_DisposeObject(o);
  for (d3_StockObject* so : g_keep) d3_FreeStockObject(so);
  d3_FreeAllStockObjects();
  d3_FreeAllAnimStreams();
  d3ts_Shutdown();
  vfs_Close(0);
  fs::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
