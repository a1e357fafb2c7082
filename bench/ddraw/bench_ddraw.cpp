// Triangles per second at 800 x 600 (textured, lit, depth-tested, bilinear)
// through the software rasteriser, through game_d3d8's device on llvmpipe
// with one thread, and through a plain loop that tests every pixel of each
// triangle's box by barycentrics with the same features; and the demo banks
// drawn as run-length shapes beside a per-pixel keyed copy of the same
// pictures. The ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_ratio.h"
#include "d3_engine6.h"
#include "d8.h"
#include "dd_vesa.h"
#include "mem.h"
#include "rs.h"
#include "shp_dx6.h"

namespace {

// Times three drawing paths on one random scene, then two ways of showing shapes, then two sorts.
// MakeScene fills the triangles and texture that RasterFrame, D8Frame and BarycentricFrame share;
// Run prepares them and times the chosen frame. OpenBanks loads the shapes for ShapesFrame and
// draws each one once to capture the plain pictures that KeyedCopyFrame copies. The scene, device,
// bank and entry setups return early once filled, so a run can start any benchmark first. main
// finds the finished runs by name to print the ratios.
constexpr int W = 800, H = 600, TRIS = 3000, TEX = 64;

// Three consecutive vertices make one triangle, with no index list, so 3000 triangles take 9000
// entries.
std::vector<rs_Vertex> g_tris;
std::vector<uint32_t> g_tex;
std::vector<uint16_t> g_px(W * H);
std::vector<float> g_z(W * H);

void MakeScene() {
  if (!g_tris.empty()) return;
  // The fixed seed gives the same triangles on every run with the same C library.
  srand(7);
  auto rnd = [](float a, float b) { return a + (b - a) * (float)rand() / (float)RAND_MAX; };
  // All three corners share z and rhw, so each triangle faces the screen flat. z 0.1 gives rhw
  // 1/1.9 = 0.526, z 0.9 gives 1/9.1 = 0.110.
  for (int i = 0; i < TRIS; i++) {
    // Town-sized triangles: about 60 x 40 pixels at a random place and depth.
    float cx = rnd(20, W - 20), cy = rnd(20, H - 20), z = rnd(0.1f, 0.9f), rhw = 1.0f / (1 + 9 * z);
    // With cx as low as 20, a corner can land at x = -10, and likewise 10 pixels past the right
    // side, so the fills must clip. Vertically the corners stay within 0 to H.
    for (int k = 0; k < 3; k++) {
      // Red, green and blue get the same value, which lets BarycentricFrame interpolate the low
      // byte alone.
      uint8_t l = (uint8_t)rnd(96, 255);
      g_tris.push_back(rs_Vertex{cx + rnd(-30, 30), cy + rnd(-20, 20), z, rhw,
                                 0xFF000000u | (uint32_t)l << 16 | (uint32_t)l << 8 | l, 0xFF000000u, rnd(0, 2),
                                 rnd(0, 2)});
    }
  }
  g_tex.resize(TEX * TEX);
  // The largest channel value is 63 * 4 = 252, so none spills into its neighbour. Texel (3, 5)
  // gets red 12, green 20 and blue (3 ^ 5) * 4 = 24.
  for (int y = 0; y < TEX; y++)
    for (int x = 0; x < TEX; x++)
      g_tex[y * TEX + x] = 0xFF000000u | (uint32_t)(x * 4) << 16 | (uint32_t)(y * 4) << 8 | (uint32_t)((x ^ y) * 4);
}

// Points into g_tex without copying it, so MakeScene must have run first.
rs_Texture Texture() {
  rs_Texture t = {};
  t.levels = 1;
  t.width[0] = t.height[0] = TEX;
  t.texels[0] = g_tex.data();
  return t;
}

rs_State State() {
  rs_State s;
  s.min_filter = s.mag_filter = RS_FILTER_LINEAR;
  return s;
}

void RasterFrame() {
  rs_Target t = {g_px.data(), W, H, W, RS_FMT_565, g_z.data(), W};
  rs_Clear(&t, 0, 0, W, H, 1, 0, 1, 1.0f);
  rs_State s = State();
  rs_Texture tex = Texture();
  // 2046 is 682 * 3, so no triangle is split between two calls. The 9000 vertices go out as four
  // full batches and one of 816.
  for (size_t i = 0; i < g_tris.size(); i += 2046) {
    int n = (int)std::min<size_t>(2046, g_tris.size() - i);
    rs_DrawTriangles(&t, &s, &tex, g_tris.data() + i, n);
  }
}

// The reference: each pixel of the box tested by its barycentrics.
inline uint32_t Bilinear(float u, float v) {
  // The half shift puts whole numbers on texel centres: u = 0.5 gives 31.5, an even mix of texels
  // 31 and 32.
  float fu = u * TEX - 0.5f, fv = v * TEX - 0.5f;
  // floor, not a cast, keeps the fractions in 0 to 1 below zero: u = 0 gives -0.5, so x = -1 and
  // ax = 0.5.
  int x = (int)std::floor(fu), y = (int)std::floor(fv);
  float ax = fu - (float)x, ay = fv - (float)y;
  float c[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; k++) {
    // Bit 0 of k picks the right neighbour, bit 1 the lower one. The mask wraps -1 to 63 and 64 to
    // 0, which works only while TEX is a power of two.
    int tx = (x + (k & 1)) & (TEX - 1), ty = (y + (k >> 1)) & (TEX - 1);
    float w = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
    uint32_t p = g_tex[ty * TEX + tx];
    for (int ch = 0; ch < 3; ch++) c[ch] += w * (float)((p >> (16 - 8 * ch)) & 255);
  }
  return (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | (uint32_t)c[2];
}

void BarycentricFrame() {
  // Clearing belongs to the timed frame here, as it does in RasterFrame.
  for (int i = 0; i < W * H; i++) { g_px[i] = 0; g_z[i] = 1.0f; }
  for (size_t i = 0; i + 2 < g_tris.size(); i += 3) {
    const rs_Vertex *a = &g_tris[i], *b = &g_tris[i + 1], *c = &g_tris[i + 2];
    // Twice the signed area; zero would make the divisions below fail.
    float area = (b->x - a->x) * (c->y - a->y) - (c->x - a->x) * (b->y - a->y);
    if (area == 0) continue;
    // The box is cut to the target, since corners may lie outside the screen and the buffers are
    // indexed without further checks.
    int x0 = std::max(0, (int)std::floor(std::min({a->x, b->x, c->x})));
    int x1 = std::min(W - 1, (int)std::ceil(std::max({a->x, b->x, c->x})));
    int y0 = std::max(0, (int)std::floor(std::min({a->y, b->y, c->y})));
    int y1 = std::min(H - 1, (int)std::ceil(std::max({a->y, b->y, c->y})));
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        float px = x + 0.5f, py = y + 0.5f;
        // Dividing by the signed area makes inside weights positive for either winding, so nothing
        // is culled. For corners (0,0), (4,0), (0,4) the area is 16, and the centre of pixel (0,0)
        // gets w0 = 12 / 16 = 0.75 and w1 = w2 = 0.125.
        float w0 = ((b->x - px) * (c->y - py) - (c->x - px) * (b->y - py)) / area;
        float w1 = ((c->x - px) * (a->y - py) - (a->x - px) * (c->y - py)) / area;
        float w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        float z = w0 * a->z + w1 * b->z + w2 * c->z;
        float& zp = g_z[y * W + x];
        // Equal depth passes, so the later of two triangles at the same depth wins.
        if (z > zp) continue;
        float rhw = w0 * a->rhw + w1 * b->rhw + w2 * c->rhw;
        // u * rhw is linear across the screen while u itself is not, so the products are
        // interpolated and then divided by the interpolated rhw.
        float u = (w0 * a->u * a->rhw + w1 * b->u * b->rhw + w2 * c->u * c->rhw) / rhw;
        float v = (w0 * a->v * a->rhw + w1 * b->v * b->rhw + w2 * c->v * c->rhw) / rhw;
        float l = w0 * (a->diffuse & 255) + w1 * (b->diffuse & 255) + w2 * (c->diffuse & 255);
        // Coordinates run up to 2; dropping the whole part repeats the texture, 1.25 reading as
        // 0.25.
        uint32_t t = Bilinear(u - std::floor(u), v - std::floor(v));
        int r = (int)(((t >> 16) & 255) * l / 255), g = (int)(((t >> 8) & 255) * l / 255), bb = (int)((t & 255) * l / 255);
        g_px[y * W + x] = rs_Pack(RS_FMT_565, r, g, bb);
        zp = z;
      }
  }
}

// game_d3d8's device: the same pre-transformed triangles.
d8_Device* g_dev;
d8_Texture* g_d8tex;
// The member order has to follow the vertex format set in OpenD8: position with rhw, diffuse, one
// texture pair, 28 bytes in all.
struct D8Vertex {
  float x, y, z, rhw;
  uint32_t c;
  float u, v;
};
std::vector<D8Vertex> g_d8;

void OpenD8() {
  if (g_dev) return;
  // llvmpipe reads this when it starts, so it must be set before the device is opened.
  setenv("LP_NUM_THREADS", "1", 1);
  g_dev = bench_OpenDevice("bench_ddraw", W, H);
  d8_CreateTexture(g_dev, TEX, TEX, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &g_d8tex);
  d8_LockedRect lr;
  if (d8_TexLockRect(g_d8tex, 0, &lr, nullptr, 0) == D8_OK) {
    // Copied by rows because Pitch may be larger than the 256 bytes of a texel row.
    for (int y = 0; y < TEX; y++) memcpy((uint8_t*)lr.pBits + (size_t)y * lr.Pitch, &g_tex[y * TEX], TEX * 4);
    d8_TexUnlockRect(g_d8tex, 0);
  }
  // Copies the scene, so MakeScene has to come before; Run calls them in that order.
  for (const rs_Vertex& v : g_tris) g_d8.push_back(D8Vertex{v.x, v.y, v.z, v.rhw, v.diffuse, v.u, v.v});
  d8_SetTexture(g_dev, 0, g_d8tex);
  d8_SetTextureStageState(g_dev, 0, D8TSS_MAGFILTER, D8TEXF_LINEAR);
  d8_SetTextureStageState(g_dev, 0, D8TSS_MINFILTER, D8TEXF_LINEAR);
  d8_SetRenderState(g_dev, D8RS_ZENABLE, 1);
  d8_SetRenderState(g_dev, D8RS_ZWRITEENABLE, 1);
  d8_SetRenderState(g_dev, D8RS_LIGHTING, 0);
  d8_SetVertexShader(g_dev, D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1);
}

void D8Frame() {
  d8_Clear(g_dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
  d8_BeginScene(g_dev);
  d8_DrawPrimitiveUP(g_dev, D8PT_TRIANGLELIST, (uint32_t)g_d8.size() / 3, g_d8.data(), sizeof(D8Vertex));
  d8_EndScene(g_dev);
  // GL may only queue the draws; without waiting, the time would leave out the rasterising.
  glFinish();
}

template <void (*Frame)()>
void Run(benchmark::State& st, int which) {
  MakeScene();
  if (which == 1) OpenD8();
  for (int i = 0; i < 3; i++) Frame();   // warm up
  for (auto _ : st) Frame();
  // Items are triangles, so the reported items per second are triangles per second.
  st.SetItemsProcessed(st.iterations() * TRIS);
}

void BM_Raster(benchmark::State& st) { Run<RasterFrame>(st, 0); }
void BM_D8Llvmpipe(benchmark::State& st) { Run<D8Frame>(st, 1); }
void BM_Barycentric(benchmark::State& st) { Run<BarycentricFrame>(st, 2); }

// ------------------------------------------------------------ shapes

std::vector<uint8_t*> g_banks;
struct Plain {
  int w, h;
  std::vector<uint16_t> px;
};
std::vector<Plain> g_plain;
std::vector<uint16_t> g_screen(W * H);
gfx_Surface g_surf;

void OpenBanks() {
  if (!g_banks.empty()) return;
  m_Open(1 << 16);
  // Describes 5-6-5 pixels: red 255 loses 3 bits to 31 and shifts by 11 to 0xF800, the red mask
  // below. Set before NewBank is asked for the display format.
  rShift = 11; gShift = 5; bShift = 0; rLoss = 3; gLoss = 2; bLoss = 3;
  dd_RedMask = 0xF800; dd_GreenMask = 0x07E0; dd_BlueMask = 0x001F; dd_FormatCode = 565;
  shp_SetHighBitMask(0, 1);
  const char* root = getenv("ORVEK_DATA");
  std::ifstream f(std::string(root ? root : ".") + "/gfx/orvek.gfx", std::ios::binary);
  // Stays 0 when the file cannot be opened; then no bank is loaded and the benchmarks report an
  // error instead of timing.
  int32_t n = 0;
  f.read((char*)&n, 4);
  std::vector<uint8_t> index((size_t)n * 84);
  f.read((char*)index.data(), (std::streamsize)index.size());
  for (int i = 0; i < n; i++) {
    // Each index entry is 84 bytes, with the offset at 48 and the size at 56; entry 2 has its
    // offset at byte 216.
    int32_t off, size;
    memcpy(&off, &index[i * 84 + 48], 4);
    memcpy(&size, &index[i * 84 + 56], 4);
    if (size < SHP_BANK_HEADER) continue;
    uint8_t* raw = (uint8_t*)m_alloc_debug((size_t)size, "bench bank");
    f.seekg(off);
    f.read((char*)raw, size);
    if (memcmp(raw, "SHAPBANK", 8) != 0 || !shp_CheckBank(raw, (size_t)size, "bench")) { m_free(raw); continue; }
    uint8_t* b = NewBank(raw, SHP_FMT_DISPLAY, 0);
    if (b) g_banks.push_back(b);
  }
  g_surf = {};
  // pitch counts bytes, 1600 a row, while row_length counts pixels.
  g_surf.width = W; g_surf.height = H; g_surf.pitch = W * 2; g_surf.row_length = W; g_surf.bpp = 16;
  g_surf.pixels = (uint8_t*)g_screen.data();
  gfx_SetScreenRect(0, 0, W, H);
  // The same shapes as plain pictures with 0 for transparent.
  for (uint8_t* b : g_banks) {
    // A 16-bit count, low byte first: bytes 0x2C, 0x01 mean 300.
    int count = b[42] | b[43] << 8;
    // At most eight shapes are taken from a bank. ShapesFrame repeats this limit and the size
    // test, so both sides handle the same pictures.
    for (int k = 0; k < count && k < 8; k++) {
      uint8_t* s = shp_GetShape(b, k);
      int w = s[6] | s[7] << 8, h = s[10] | s[11] << 8;
      // A larger shape would not fit the screen it is captured from.
      if (w > W || h > H) continue;
      // Wiped before each shape, or pixels of the previous one would be captured in its gaps.
      std::fill(g_screen.begin(), g_screen.end(), 0);
      shp_ShowShape(0, 0, &g_surf, s);
      Plain p{w, h, std::vector<uint16_t>((size_t)w * h)};
      // Packs the rows from the screen's W pixels down to the shape's own width.
      for (int y = 0; y < h; y++) memcpy(&p.px[(size_t)y * w], &g_screen[(size_t)y * W], (size_t)w * 2);
      g_plain.push_back(p);
    }
  }
}

void ShapesFrame() {
  for (uint8_t* b : g_banks) {
    int count = b[42] | b[43] << 8;
    for (int k = 0; k < count && k < 8; k++) {
      uint8_t* s = shp_GetShape(b, k);
      int w = s[6] | s[7] << 8, h = s[10] | s[11] << 8;
      if (w > W || h > H) continue;
      shp_ShowShape(0, 0, &g_surf, s);
    }
  }
}

// Needs no clipping, as OpenBanks kept only pictures that fit the screen.
void KeyedCopyFrame() {
  for (const Plain& p : g_plain)
    for (int y = 0; y < p.h; y++) {
      const uint16_t* s = &p.px[(size_t)y * p.w];
      uint16_t* d = &g_screen[(size_t)y * W];
      for (int x = 0; x < p.w; x++)
        if (s[x]) d[x] = s[x];
    }
}

void BM_Shapes(benchmark::State& st) {
  OpenBanks();
  // Without the data tree's banks both sides would time empty loops.
  if (g_banks.empty() || g_plain.empty()) {
    st.SkipWithError("no demo banks under ORVEK_DATA/gfx/orvek.gfx");
    return;
  }
  // One untimed pass before measuring.
  ShapesFrame();
  for (auto _ : st) ShapesFrame();
}
void BM_KeyedCopy(benchmark::State& st) {
  OpenBanks();
  if (g_plain.empty()) {
    st.SkipWithError("no demo banks under ORVEK_DATA/gfx/orvek.gfx");
    return;
  }
  KeyedCopyFrame();
  for (auto _ : st) KeyedCopyFrame();
}

// The frame's polygon list: 64000 entries of full keys (far-first depths as
// the path without a device makes them), sorted by the radix sort and, for
// reference, the same entries by std::stable_sort. Each iteration sorts a
// fresh copy of the collected order.
constexpr int SORT_N = 64000;
std::vector<d3_PolyEntry> g_collected;

void MakeEntries() {
  if (!g_collected.empty()) return;
  srand(11);
  // Static, because the collected entries keep pointers to these after the function returns.
  static d3_Poly polys[SORT_N];
  // Keys stay below 50331648 = 3 * 2^24, so they use up to 26 bits.
  for (int i = 0; i < SORT_N; i++)
    g_collected.push_back(d3_PolyEntry{(uint32_t)(((unsigned)rand() << 8) ^ (unsigned)rand()) % 50331648u, &polys[i]});
}

void BM_RadixSort(benchmark::State& st) {
  MakeEntries();
  if (!m_IsOpen()) m_Open(4096);
  // The list is opened once with room for all entries and reused on later calls.
  if (!d3_Polys.first && !d3_OpenPolyList(SORT_N)) {
    st.SkipWithError("no polygon list");
    return;
  }
  for (auto _ : st) {
    // The copy is timed here and in BM_StableSort alike, so its cost is on both sides of the
    // ratio.
    std::copy(g_collected.begin(), g_collected.end(), d3_Polys.first);
    d3_SortPolys(SORT_N, 0);
    benchmark::DoNotOptimize(d3_Polys.first[0]);
  }
}
void BM_StableSort(benchmark::State& st) {
  MakeEntries();
  std::vector<d3_PolyEntry> work(SORT_N);
  for (auto _ : st) {
    std::copy(g_collected.begin(), g_collected.end(), work.begin());
    // Compares keys only; entries with equal keys keep their collected order.
    std::stable_sort(work.begin(), work.end(), [](const d3_PolyEntry& a, const d3_PolyEntry& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(work[0]);
  }
}

}  // namespace

// UseRealTime measures wall time, which includes waiting on other threads, and appends
// "/real_time" to the run's name, which the lookups in main rely on.
BENCHMARK(BM_RadixSort)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StableSort)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Raster)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_D8Llvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Barycentric)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shapes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeyedCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_RatioReporter rep(52);
  benchmark::RunSpecifiedBenchmarks(&rep);
  printf("\nRatios (time of the first / time of the second):\n");
  // The names must match the registered runs exactly. A ratio below 1 means the first is faster.
  rep.Ratio("3000 textured triangles: ours / the plain loop", "BM_Raster/real_time", "BM_Barycentric/real_time");
  rep.Ratio("3000 textured triangles: ours / llvmpipe", "BM_Raster/real_time", "BM_D8Llvmpipe/real_time");
  rep.Ratio("demo banks: run-length shapes / keyed copy", "BM_Shapes/real_time", "BM_KeyedCopy/real_time");
  rep.Ratio("64000 polygon entries: radix sort / std::stable_sort", "BM_RadixSort/real_time", "BM_StableSort/real_time");
  benchmark::Shutdown();
  return 0;
}
