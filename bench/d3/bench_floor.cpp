// Frame time of a 256 x 256 floor with three blended textures and a pond,
// drawn by the engine (tile cull, unique and blend meshes in three passes,
// the water rewritten and drawn), beside the same floor triangles drawn by
// plain GL calls with one texture and no blending. The two alternate frame
// by frame; the ratio of their median frame times is printed at the end.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "asw.h"
#include "bench_engine.h"
#include "bench_gl_side.h"
#include "d3.h"
#include "d3_render.h"
#include "d3d.h"
#include "d3fl.h"
#include "d3ts.h"
#include "d8.h"
#include "d8x_mesh.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "pd.h"
#include "vfs.h"

namespace {

// Builds a synthetic floor from formulas, with its textures written to a temporary directory, and
// times the engine drawing it alone and in turn with a single plain GL draw call. Setup does the
// building once and leaves the floor, device and directory in globals. PlainGL::Open merges the
// meshes of the tiles that the engine's last frame found visible, so an engine frame must come
// first. The camera has to stay where Setup puts it, because the plain side computes its matrix
// only once. main prints the ratio and removes the directory.
enum { W = 640, H = 480, N = 256 };
constexpr int WARM_UP = 5;

d8_Direct3D* g_d3d;
d8_Device* g_dev;
d3_Floor* g_floor;
// Temporary directory with a trailing slash; empty until Setup has run.
std::string g_root;
int g_tris;
double g_side_engine, g_side_gl;

// Makes a 64 x 64 checkerboard of 8-texel squares. Texel 8 lies in column square 1 and row square
// 0; the sum is odd, so it is darkened and 100 becomes 85. Texel 520 is in squares 1 and 1, an
// even sum, and keeps the full colour.
asw_Bytes Texture(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px(64 * 64 * 3);
  for (int i = 0; i < 64 * 64; i++) {
    const float k = ((i % 64 / 8 + i / 64 / 8) & 1) ? 0.85f : 1.0f;
    px[3 * i] = (uint8_t)(r * k), px[3 * i + 1] = (uint8_t)(g * k), px[3 * i + 2] = (uint8_t)(b * k);
  }
  return asw_BMP24(64, 64, px);
}

void Setup() {
  if (g_dev) return;
  // The last argument 0 keeps a value that the user has already set.
  setenv("ORVEK_HEADLESS", "1", 0);
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  // Has to be a writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/orvek_bench_floor_XXXXXX";
  if (!mkdtemp(tmpl)) exit(1);
  g_root = std::string(tmpl) + "/";
  std::filesystem::create_directories(g_root + "textures");
  asw_WriteFile(g_root + "textures/GRAS_high.bmp", Texture(70, 150, 50));
  asw_WriteFile(g_root + "textures/ERDE_high.bmp", Texture(150, 100, 60));
  asw_WriteFile(g_root + "textures/SAND_high.bmp", Texture(200, 180, 120));
  asw_WriteFile(g_root + "textures/WASSER_high.bmp", Texture(60, 90, 120));
  asw_WriteFile(g_root + "textures/EF_WASS_06A_2T_W_AN0.bmp", Texture(40, 90, 230));
  if (!vfs_init(g_root.c_str(), 0)) exit(1);
  g_dev = bench_OpenEngineDevice("bench_floor", W, H, &g_d3d);
  bench_InitEngine(W, H, 1, 2000);
  d3ts_SetTexturePath("textures/");
  InitTextures(64, 1);
  std::vector<uint8_t> h((size_t)N * N), t((size_t)N * N);
  for (int z = 0; z < N; z++)
    for (int x = 0; x < N; x++) {
      const size_t i = (size_t)z * N + x;
      float v = 64 + 10 * sinf(x * 0.07f) * cosf(z * 0.05f);
      const float pond = hypotf(x - 128.0f, z - 100.0f);
      // Sinks a bowl of radius 20 around point (128, 100), 24 deep at the centre. Heights start
      // between 54 and 74, so the lowest possible is 30 and the cast to a byte cannot wrap.
      if (pond < 20) v -= (20 - pond) * 1.2f;
      h[i] = (uint8_t)v;
      // The values index TextureNames below. A diagonal band gets 1, every third patch of 16 x 24
      // points gets 2 and the rest 0: point (48, 0) gives 3 + 0, divisible by 3, so 2, while (40,
      // 10) gives 2 + 0 and so 0.
      t[i] = std::abs(x - z) < 6 ? 1 : ((x / 16 + z / 24) % 3 == 0 ? 2 : 0);
      // Comes last so that water replaces whatever was chosen. It is narrower than the bowl, whose
      // ground is already about 7 lower at this radius.
      if (pond < 14) t[i] = 3;
    }
  d3_FloorDesc d = {};
  snprintf(d.Name, sizeof d.Name, "bench");
  d.HeightData = h.data();
  d.TextureData = t.data();
  d.MapSize = N;
  d.Spacing = 4;
  d.HeightScale = 0.5f;
  snprintf(d.TextureNames[0], 64, "GRAS");
  snprintf(d.TextureNames[1], 64, "ERDE");
  snprintf(d.TextureNames[2], 64, "SAND");
  snprintf(d.TextureNames[3], 64, "WASSER");
  g_floor = d3fl_Load(&d);
  // A floor without water is refused as well, since the engine's time is meant to include drawing
  // the pond.
  if (!g_floor || !g_floor->WaterRegionCount) {
    fprintf(stderr, "bench_floor: the floor was not made\n");
    exit(1);
  }
  d3_CurFloor = g_floor;
  d3_SetObjectPosition3f(d3_ActiveCamera, 0, 120, -380);
  d3_SetObjectRotation3f(d3_ActiveCamera, -0.35f, 0, 0);
  // The camera's matrix turns the world into camera space: its third
  // column is the view direction, which must point down at the floor.
  if (d3_ActiveCamera->Matrix[6] > 0) d3_SetObjectRotation3f(d3_ActiveCamera, 0.35f, 0, 0);
}

double EngineFrame() {
  double t = bench_Now();
  d3_UpdateAndRender(D3_MASK_MESH, 0, 0);
  glFinish();
  return bench_Now() - t;
}

// Every triangle of the meshes (unique and blend, all slots) of the tiles
// the engine drew, in one buffer, drawn with one texture, no blending, depth on.
struct PlainGL {
  GLuint prog = 0, vao = 0, vbo = 0, ibo = 0, tex = 0;
  GLint u_m = -1;
  GLsizei count = 0;
  float m[16];

  // Reads the Visible flags and the device's projection, both left by the engine's last frame.
  void Open() {
    static const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 c; layout(location=2) in vec2 uv;\n"
        "uniform mat4 m; out vec4 col; out vec2 t;\n"
        "void main(){ col = c; t = uv; gl_Position = m * vec4(p, 1); }";
    static const char* fs =
        "#version 330 core\nin vec4 col; in vec2 t; uniform sampler2D s; out vec4 o;\n"
        "void main(){ o = vec4(texture(s, t).rgb * col.rgb, 1.0); }";
    prog = bench_GlProgram(vs, fs);
    // The meshes' own vertices and indices, so both sides shade each
    // vertex once.
    std::vector<d3_FloorVertex> verts;
    std::vector<uint32_t> idx;
    for (d3_FloorTile& tile : g_floor->Tiles)
      if (tile.Visible)   // as the engine's last frame culled them
        for (d3_FloorMaterial& mt : tile.Materials)
          for (d8x_Mesh* mesh : {mt.Unique, mt.Blend}) {
            if (!mesh) continue;
            uint8_t* vb = nullptr;
            void* ib = nullptr;
            d8x_MeshLockVertexBuffer(mesh, D8LOCK_READONLY, &vb);
            d8x_MeshLockIndexBuffer(mesh, D8LOCK_READONLY, &ib);
            // Each mesh numbers its vertices from 0, so its indices are shifted by what is already
            // collected: after a first mesh of 100 vertices, index 5 of the second becomes 105.
            const uint32_t base = (uint32_t)verts.size(), nv = d8x_MeshGetNumVertices(mesh);
            verts.insert(verts.end(), (d3_FloorVertex*)vb, (d3_FloorVertex*)vb + nv);
            for (uint32_t i = 0; i < d8x_MeshGetNumFaces(mesh) * 3; i++) idx.push_back(base + ((uint16_t*)ib)[i]);
            d8x_MeshUnlockIndexBuffer(mesh);
            d8x_MeshUnlockVertexBuffer(mesh);
          }
    count = (GLsizei)idx.size();
    g_tris = count / 3;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(d3_FloorVertex)), verts.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The stride of 24 has to match d3_FloorVertex: 12 bytes of position, 4 of colour and 8 of
    // texture coordinates.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, (void*)12);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, (void*)16);
    std::vector<uint32_t> texels(64 * 64, 0xFF468C32u);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    // The texture has only one level, so the default filter, which expects mipmaps, would leave it
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The engine's floor matrix times its projection, as the device drew them.
    float fm[16];
    d3fl_FloorMatrix(g_floor, fm);
    d8_Matrix p;
    d8_GetTransform(g_dev, D8TS_PROJECTION, &p);
    // The floor matrix comes first and the projection second, as for row vectors; uploaded without
    // transposing, the product works with the shader's m * p.
    d3_MatrixMultiply(fm, (const float*)&p, m);
    u_m = glGetUniformLocation(prog, "m");
  }
  // Frame binds nothing itself, so the program, vertex array and texture set here must still be
  // current when it runs.
  void Bind() {
    glUseProgram(prog);
    glBindVertexArray(vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindSampler(0, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(1, 1, 1, 1);
    // With culling off, triangles of either winding are filled.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
  }
  double Frame() {
    double t = bench_Now();
    glClearColor(0.25f, 0.375f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUniformMatrix4fv(u_m, 1, GL_FALSE, m);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    // Waits for the GPU as EngineFrame does, so both times cover the finished drawing.
    glFinish();
    return bench_Now() - t;
  }
  void Close() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &tex);
    glDeleteProgram(prog);
    pd_ForgetState();
  }
};

void BM_FloorFrame(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) EngineFrame();
  for (auto _ : state) EngineFrame();
  state.counters["drawn"] = d3_GetPolysDrawn();
  // A frame with no polygons would give a fine-looking but empty time, so it is reported as an
  // error.
  if (d3_GetPolysDrawn() == 0) state.SkipWithError("the floor is out of view");
}

void BM_FloorSideBySide(benchmark::State& state) {
  Setup();
  // Culls the tiles and sets the projection that PlainGL::Open reads.
  EngineFrame();
  bench_SideBySideGL<PlainGL>(state, WARM_UP, "engine", EngineFrame, &g_side_engine, &g_side_gl);
}

BENCHMARK(BM_FloorFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_side_engine > 0 && g_side_gl > 0)
    printf("floor of %d x %d points, %d triangles in view: engine %.2f ms (blended, with water), plain GL %.2f ms "
           "(one texture, no blending) per frame (medians): engine takes %.3fx the time\n",
           N, N, g_tris, g_side_engine * 1e3, g_side_gl * 1e3, g_side_engine / g_side_gl);
  benchmark::Shutdown();
  // The name is empty when a filter kept Setup from running, and then there is nothing to remove.
  if (!g_root.empty()) std::filesystem::remove_all(g_root);
  return 0;
}
