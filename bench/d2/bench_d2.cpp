// Quads per second through the 2D batch and characters per second of bank
// text, beside the same quads drawn with one plain GL draw call per batch on
// the same context.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "d2.h"
#include "d3d.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "gfxw.h"
#include "mem.h"
#include "shp.h"

namespace {

enum { W = 800, H = 600, QUADS = SHP_MAX_QUADS };
d8_Direct3D* g_d3d;
d8_Device* g_dev;
shp_ShapeBank* g_icons;
std::string g_dir;

void Setup() {
  if (g_dev) return;
  setenv("ORVEK_HEADLESS", "1", 0);
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  g_d3d = d8_Create(D8_SDK_VERSION);
  d8_PresentParameters pp = {};
  pp.BackBufferWidth = W;
  pp.BackBufferHeight = H;
  pp.BackBufferFormat = D8FMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.Windowed = 1;
  pp.EnableAutoDepthStencil = 1;
  pp.AutoDepthStencilFormat = D8FMT_D24X8;
  if (!g_d3d || d8_CreateDevice(g_d3d, 0, D8DEVTYPE_HAL, nullptr, D8CREATE_HARDWARE_VERTEXPROCESSING, &pp, &g_dev) != D8_OK) {
    fprintf(stderr, "bench_d2: no display device\n");
    exit(1);
  }
  dd_Device = g_dev;
  dd_PresentParams = pp;
  uint32_t opts[2] = {0, 0};
  d3d_SetDefaultStates(opts);
  // A bank of 16 icons of 24 x 24 in one atlas and the demo's text font.
  char tmpl[] = "/tmp/bench_d2_XXXXXX";
  g_dir = mkdtemp(tmpl);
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

void BM_QuadBatch(benchmark::State& state) {
  Setup();
  int64_t quads = 0;
  for (auto _ : state) {
    for (int i = 0; i < QUADS; i++)
      shp_ShowShapeFromBank((i * 37) % (W - 24), (i * 53) % (H - 24), nullptr, g_icons, i & 15);
    shp_FlushQuads();
    shp_EndQuads();
    glFinish();
    quads += QUADS;
  }
  state.counters["quads/s"] = benchmark::Counter((double)quads, benchmark::Counter::kIsRate);
}

void BM_TextDraw(benchmark::State& state) {
  Setup();
  const char* text =
      "The merchant counted his coins twice before he closed the ledger for the night, "
      "and the candle burnt low while the rain kept on falling over the roofs of the town.";
  int64_t chars = 0;
  int len = (int)strlen(text);
  for (auto _ : state) {
    for (int line = 0; line < 8; line++) {
      d2_DrawText(10, 10 + line * 70, 760, 70, d2_ScreenSurface, text, 0);
      chars += len;
    }
    shp_FlushQuads();
    shp_EndQuads();
    glFinish();
  }
  state.counters["chars/s"] = benchmark::Counter((double)chars, benchmark::Counter::kIsRate);
}

// The same 1024 quads as plain GL: one buffer upload and one draw call.
void BM_PlainGLQuads(benchmark::State& state) {
  Setup();
  for (int i = 0; i < QUADS; i++)
    shp_ShowShapeFromBank((i * 37) % (W - 24), (i * 53) % (H - 24), nullptr, g_icons, i & 15);
  std::vector<shp_Vertex> verts;
  for (int i = 0; i < QUADS; i++) verts.insert(verts.end(), shp_Quads[i].v, shp_Quads[i].v + 6);
  shp_QuadCount = 0;
  shp_EndQuads();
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
  GLuint prog = bench_GlProgram(vs, fs);
  // A texture of the atlas's size with the same kind of content.
  int side = g_icons->shapes[0]->tiles[0]->tex_width;
  std::vector<uint32_t> texels((size_t)side * side, 0xFFC08040u);
  for (size_t i = 0; i < texels.size(); i += 7) texels[i] = 0;
  GLuint tex, vao, vbo;
  glGenTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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
  glUseProgram(prog);
  glUniform2f(glGetUniformLocation(prog, "size"), (float)W, (float)H);
  glUniform1i(glGetUniformLocation(prog, "tex"), 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  int64_t quads = 0;
  GLsizeiptr bytes = (GLsizeiptr)(verts.size() * sizeof(shp_Vertex));
  for (auto _ : state) {
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, verts.data());
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)verts.size());
    glFinish();
    quads += QUADS;
  }
  state.counters["quads/s"] = benchmark::Counter((double)quads, benchmark::Counter::kIsRate);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(1, &tex);
  glDeleteProgram(prog);
}

// The plain GL run comes last: it leaves the device's cached GL state behind.
BENCHMARK(BM_QuadBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainGLQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
