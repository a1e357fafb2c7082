// Quads per second through the 2D batch and characters per second of bank
// text, beside the same quads drawn with one plain GL draw call per batch on
// the same context; a side-by-side run alternates batch and plain GL frame
// by frame and prints the ratio of their median frame times.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_device.h"
#include "bench_gl.h"
#include "d2.h"
#include "d3d.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "gfxw.h"
#include "mem.h"
#include "pd.h"
#include "shp.h"

namespace {

enum { W = 800, H = 600, QUADS = SHP_MAX_QUADS };
d8_Device* g_dev;
shp_ShapeBank* g_icons;
std::string g_dir;

// The bank folder goes with the process, also when it ends early through
// exit() below.
void RemoveDir() {
  std::error_code ec;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
}

void Setup() {
  if (g_dev) return;
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  d8_PresentParameters pp;
  g_dev = bench_OpenDevice("bench_d2", W, H, nullptr, &pp);
  dd_Device = g_dev;
  dd_PresentParams = pp;
  uint32_t opts[2] = {0, 0};
  d3d_SetDefaultStates(opts);
  // A bank of 16 icons of 24 x 24 in one atlas and the demo's text font.
  char tmpl[] = "/tmp/bench_d2_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("bench_d2: mkdtemp");
    exit(1);
  }
  g_dir = tmpl;
  atexit(RemoveDir);
  std::filesystem::create_directories(g_dir + "/gfx");
  std::vector<gfxw_Image> icons;
  for (int i = 0; i < 16; i++) {
    gfxw_Image im = gfxw_MakeImage(24, 24, 0xFF000000u | (uint32_t)(i * 15) << 16 | 0x8040);
    for (int y = 8; y < 16; y++)
      for (int x = 8; x < 16; x++) im.px[y * 24 + x] = 0;
    icons.push_back(im);
  }
  std::vector<gfxw_Entry> e(2);
  e[0].name = "_ICONS";
  e[0].type = 5;
  e[0].data = gfxw_ShapeBank(icons, 1, 0);
  e[1].name = "_FONT";
  e[1].type = 7;
  e[1].data = gfxw_FontBank("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14, 0xF0E8D0);
  gfxw_WriteBank((g_dir + "/gfx/bench.gfx").c_str(), e);
  if (!d2_Open(nullptr, W, H, (g_dir + "/").c_str(), "bench.gfx")) {
    fprintf(stderr, "bench_d2: %s\n", err_LastMessage());
    exit(1);
  }
  g_icons = (shp_ShapeBank*)d2_GetBank(d2_FindBank("_ICONS"));
}

constexpr int WARM_UP = 5;   // frames drawn before measuring

// One frame of the batch: 1024 icons queued and drawn.
void BatchFrame() {
  for (int i = 0; i < QUADS; i++)
    shp_ShowShapeFromBank((i * 37) % (W - 24), (i * 53) % (H - 24), nullptr, g_icons, i & 15);
  shp_FlushQuads();
  shp_EndQuads();
  glFinish();
}

void BM_QuadBatch(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) BatchFrame();
  int64_t quads = 0;
  for (auto _ : state) {
    BatchFrame();
    quads += QUADS;
  }
  state.counters["quads/s"] = benchmark::Counter((double)quads, benchmark::Counter::kIsRate);
}

void BM_TextDraw(benchmark::State& state) {
  Setup();
  const char* text =
      "The merchant counted his coins twice before he closed the ledger for the night, "
      "and the candle burnt low while the rain kept on falling over the roofs of the town.";
  int len = (int)strlen(text);
  auto frame = [&] {
    for (int line = 0; line < 8; line++) d2_DrawText(10, 10 + line * 70, 760, 70, d2_ScreenSurface, text, 0);
    shp_FlushQuads();
    shp_EndQuads();
    glFinish();
  };
  for (int i = 0; i < WARM_UP; i++) frame();
  int64_t chars = 0;
  for (auto _ : state) {
    frame();
    chars += 8 * len;
  }
  state.counters["chars/s"] = benchmark::Counter((double)chars, benchmark::Counter::kIsRate);
}

// The same 1024 quads as plain GL: each frame writes the six vertices of
// every quad from its place and atlas cell, uploads them into one buffer and
// draws them with one call, with the batch's states (alpha test at 191,
// linear filtering, no blending, no depth test).
struct PlainQuads {
  struct Cell {
    float x, y, u0, v0, u1, v1;
  };
  std::vector<Cell> cells;
  std::vector<shp_Vertex> verts;
  GLuint prog = 0, tex = 0, vao = 0, vbo = 0;
  GLint size_loc = -1, tex_loc = -1;

  void Open() {
    int side = g_icons->shapes[0]->tiles[0]->tex_width;
    for (int i = 0; i < QUADS; i++) {
      const shp_Shape* s = g_icons->shapes[i & 15];
      float x = (float)((i * 37) % (W - 24)), y = (float)((i * 53) % (H - 24));
      float u = s->coords[0].u, v = s->coords[0].v;
      cells.push_back({x, y, u, v, u + s->width / (float)side, v + s->height / (float)side});
    }
    verts.resize((size_t)QUADS * 6);
    const char* vs =
        "#version 330 core\n"
        "layout(location=0) in vec4 p; layout(location=1) in vec4 c; layout(location=2) in vec2 t;\n"
        "out vec4 vc; out vec2 vt; uniform vec2 size;\n"
        "void main() { vc = c; vt = t; gl_Position = vec4((p.x + 0.5) / size.x * 2.0 - 1.0,"
        " 1.0 - (p.y + 0.5) / size.y * 2.0, 0.0, 1.0); }\n";
    const char* fs =
        "#version 330 core\n"
        "in vec4 vc; in vec2 vt; out vec4 o; uniform sampler2D tex;\n"
        "void main() { vec4 c = texture(tex, vt) * vc; if (c.a <= 191.0 / 255.0) discard; o = c; }\n";
    prog = bench_GlProgram(vs, fs);
    size_loc = glGetUniformLocation(prog, "size");
    tex_loc = glGetUniformLocation(prog, "tex");
    // A texture of the atlas's size with the same kind of content.
    std::vector<uint32_t> texels((size_t)side * side, 0xFFC08040u);
    for (size_t i = 0; i < texels.size(); i += 7) texels[i] = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 28, (void*)16);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 28, (void*)20);
  }
  // Takes the context over from the device.
  void Bind() {
    glUseProgram(prog);
    glUniform2f(size_loc, (float)W, (float)H);
    glUniform1i(tex_loc, 0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindSampler(0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(1, 1, 1, 1);
  }
  void Frame() {
    const uint32_t c = 0xFFC8C8C8u;
    for (int i = 0; i < QUADS; i++) {
      const Cell& q = cells[(size_t)i];
      float x0 = q.x - 0.5f, y0 = q.y - 0.5f, x1 = x0 + 24, y1 = y0 + 24;
      shp_Vertex* v = &verts[(size_t)i * 6];
      v[0] = {x0, y0, 0, 1, c, q.u0, q.v0};
      v[1] = {x1, y0, 0, 1, c, q.u1, q.v0};
      v[2] = {x0, y1, 0, 1, c, q.u0, q.v1};
      v[3] = {x1, y0, 0, 1, c, q.u1, q.v0};
      v[4] = {x1, y1, 0, 1, c, q.u1, q.v1};
      v[5] = {x0, y1, 0, 1, c, q.u0, q.v1};
    }
    GLsizeiptr bytes = (GLsizeiptr)(verts.size() * sizeof(shp_Vertex));
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, verts.data());
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)verts.size());
    glFinish();
  }
  void Close() {
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &tex);
    glDeleteProgram(prog);
    pd_ForgetState();
  }
};

void BM_PlainGLQuads(benchmark::State& state) {
  Setup();
  PlainQuads gl;
  gl.Open();
  gl.Bind();
  for (int i = 0; i < WARM_UP; i++) gl.Frame();
  int64_t quads = 0;
  for (auto _ : state) {
    gl.Frame();
    quads += QUADS;
  }
  state.counters["quads/s"] = benchmark::Counter((double)quads, benchmark::Counter::kIsRate);
  gl.Close();
}

double g_side_batch, g_side_gl;

// Batch and plain GL frame by frame in turn, so that both see the same load
// of a shared machine; the ratio compares their median frame times.
void BM_SideBySide(benchmark::State& state) {
  Setup();
  PlainQuads gl;
  gl.Open();
  auto batch = [] {
    pd_ForgetState();
    double t = bench_Now();
    BatchFrame();
    return bench_Now() - t;
  };
  auto plain = [&] {
    gl.Bind();
    double t = bench_Now();
    gl.Frame();
    return bench_Now() - t;
  };
  bench_Alternate(state, WARM_UP, batch, plain, &g_side_batch, &g_side_gl);
  gl.Close();
  state.counters["batch_us"] = g_side_batch * 1e6;
  state.counters["gl_us"] = g_side_gl * 1e6;
  state.counters["batch/gl"] = g_side_gl > 0 ? g_side_batch / g_side_gl : 0;
}

BENCHMARK(BM_QuadBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainGLQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_side_batch > 0 && g_side_gl > 0)
    printf("side by side: batch %.0f us, plain GL %.0f us per frame (medians): the batch takes %.3fx the time\n",
           g_side_batch * 1e6, g_side_gl * 1e6, g_side_batch / g_side_gl);
  benchmark::Shutdown();
  return 0;
}
