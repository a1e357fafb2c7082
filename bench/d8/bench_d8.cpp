// Triangles per second through the device, beside the same triangles drawn
// with plain GL calls on the same context; a side-by-side run alternates the
// two frame by frame and prints the ratio of their median frame times.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_device.h"
#include "bench_gl_side.h"
#include "d8.h"
#include "d8x.h"
#include "mem.h"
#include "pd.h"

namespace {

struct Vertex {
  float x, y, z, nx, ny, nz;
  uint32_t c;
};
constexpr uint32_t FVF = D8FVF_XYZ | D8FVF_NORMAL | D8FVF_DIFFUSE;
constexpr int GRID = 128;   // 2 * 127 * 127 triangles
constexpr int WARM_UP = 5;  // frames drawn before measuring

d8_Device* g_dev;
d8_VertexBuffer* g_vb;
d8_IndexBuffer* g_ib;
std::vector<Vertex> g_verts;
std::vector<uint16_t> g_idx;
uint32_t g_tris;
double g_device_rate, g_gl_rate;   // triangles per second of wall time
double g_side_device, g_side_gl;   // median frame times of the side-by-side run

void Setup() {
  if (g_dev) return;
  m_Open(1 << 16);
  g_dev = bench_OpenDevice("bench_d8", 256, 192, nullptr);
  for (int y = 0; y < GRID; y++)
    for (int x = 0; x < GRID; x++) {
      float fx = x / (GRID - 1.0f) * 8 - 4, fy = y / (GRID - 1.0f) * 6 - 3;
      g_verts.push_back({fx, fy, 0.3f * sinf(fx * 2) * cosf(fy * 2), 0, 0, -1, 0xFF8080FFu});
    }
  for (int y = 0; y + 1 < GRID; y++)
    for (int x = 0; x + 1 < GRID; x++) {
      uint16_t a = (uint16_t)(y * GRID + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + GRID), d = (uint16_t)(c + 1);
      uint16_t q[6] = {a, c, b, b, c, d};
      g_idx.insert(g_idx.end(), q, q + 6);
    }
  g_tris = (uint32_t)g_idx.size() / 3;
  uint32_t vbytes = (uint32_t)(g_verts.size() * sizeof(Vertex)), ibytes = (uint32_t)(g_idx.size() * 2);
  d8_CreateVertexBuffer(g_dev, vbytes, D8USAGE_WRITEONLY, FVF, D8POOL_MANAGED, &g_vb);
  d8_CreateIndexBuffer(g_dev, ibytes, D8USAGE_WRITEONLY, D8FMT_INDEX16, D8POOL_MANAGED, &g_ib);
  uint8_t* p;
  d8_VBLock(g_vb, 0, 0, &p, 0);
  memcpy(p, g_verts.data(), vbytes);
  d8_VBUnlock(g_vb);
  d8_IBLock(g_ib, 0, 0, &p, 0);
  memcpy(p, g_idx.data(), ibytes);
  d8_IBUnlock(g_ib);
  d8_Matrix view, proj;
  d8_Vector eye = {0, 0, -8}, at = {0, 0, 0}, up = {0, 1, 0};
  d8x_MatrixLookAtLH(&view, &eye, &at, &up);
  d8x_MatrixPerspectiveFovLH(&proj, 1.0f, 4.0f / 3, 1, 100);
  d8_SetTransform(g_dev, D8TS_VIEW, &view);
  d8_SetTransform(g_dev, D8TS_PROJECTION, &proj);
  d8_Material m = {};
  m.Diffuse = {1, 1, 1, 1};
  d8_SetMaterial(g_dev, &m);
  d8_Light l = {};
  l.Type = D8LIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 1};
  l.Direction = {0.3f, -0.2f, 1};
  d8_SetLight(g_dev, 0, &l);
  d8_LightEnable(g_dev, 0, 1);
  d8_SetRenderState(g_dev, D8RS_CULLMODE, D8CULL_NONE);
}

// One frame through the device: four draws of the mesh, each with its own
// world rotation, as a frame of many objects would have.
void DeviceBind() {
  d8_SetVertexShader(g_dev, FVF);
  d8_SetStreamSource(g_dev, 0, g_vb, sizeof(Vertex));
  d8_SetIndices(g_dev, g_ib, 0);
}

void DeviceFrame() {
  d8_Clear(g_dev, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0, 1, 0);
  for (int i = 0; i < 4; i++) {
    d8_Matrix w;
    d8x_MatrixRotationZ(&w, 0.01f * i);
    d8_SetTransform(g_dev, D8TS_WORLD, &w);
    d8_DrawIndexedPrimitive(g_dev, D8PT_TRIANGLELIST, 0, (uint32_t)g_verts.size(), 0, g_tris);
  }
  glFinish();
}

// The same frame as plain GL: the mesh in its own buffers, a shader that
// lights it by the same directional light, one matrix upload per draw.
struct PlainGL {
  GLuint prog = 0, vao = 0, vbo = 0, ibo = 0;
  GLint loc = -1;
  d8_Matrix vp;

  void Open() {
    static const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;"
        "layout(location=2) in vec4 c; uniform mat4 m; out vec4 col;"
        "void main(){ gl_Position = m * vec4(p,1); col = c * max(dot(n, vec3(-0.3,0.2,-1)),0.0); }";
    static const char* fs = "#version 330 core\nin vec4 col; out vec4 o; void main(){ o = col; }";
    prog = bench_GlProgram(vs, fs);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(g_verts.size() * sizeof(Vertex)), g_verts.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(g_idx.size() * 2), g_idx.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)12);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void*)24);
    loc = glGetUniformLocation(prog, "m");
    d8_Matrix view, proj;
    d8_Vector eye = {0, 0, -8}, at = {0, 0, 0}, up = {0, 1, 0};
    d8x_MatrixLookAtLH(&view, &eye, &at, &up);
    d8x_MatrixPerspectiveFovLH(&proj, 1.0f, 4.0f / 3, 1, 100);
    d8x_MatrixMultiply(&vp, &view, &proj);
  }
  // Takes the context over from the device.
  void Bind() {
    glUseProgram(prog);
    glBindVertexArray(vao);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(1, 1, 1, 1);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
  }
  // Returns its seconds, the setting of the context by Bind left out.
  double Frame() {
    double t = bench_Now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < 4; i++) {
      d8_Matrix w, m;
      d8x_MatrixRotationZ(&w, 0.01f * i);
      d8x_MatrixMultiply(&m, &w, &vp);
      glUniformMatrix4fv(loc, 1, GL_FALSE, &m.m[0][0]);
      glDrawElements(GL_TRIANGLES, (GLsizei)g_idx.size(), GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
    return bench_Now() - t;
  }
  void Close() {
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(prog);
    pd_ForgetState();
  }
};

void BM_DeviceTriangles(benchmark::State& state) {
  Setup();
  DeviceBind();
  // Warm-up: the first frames build the program and fault in the buffers.
  for (int i = 0; i < WARM_UP; i++) DeviceFrame();
  double t0 = bench_Now();
  for (auto _ : state) DeviceFrame();
  double tris = (double)state.iterations() * 4 * g_tris;
  g_device_rate = tris / (bench_Now() - t0);
  state.counters["tris/s"] = benchmark::Counter(tris, benchmark::Counter::kIsRate);
}

void BM_PlainGLTriangles(benchmark::State& state) {
  Setup();
  PlainGL gl;
  gl.Open();
  gl.Bind();
  for (int i = 0; i < WARM_UP; i++) gl.Frame();
  double t0 = bench_Now();
  for (auto _ : state) gl.Frame();
  double tris = (double)state.iterations() * 4 * g_tris;
  g_gl_rate = tris / (bench_Now() - t0);
  state.counters["tris/s"] = benchmark::Counter(tris, benchmark::Counter::kIsRate);
  gl.Close();
}

// Device and plain GL frame by frame in turn, so that both see the same
// load of a shared machine; the ratio compares their median frame times.
void BM_SideBySide(benchmark::State& state) {
  Setup();
  auto device = [] {
    DeviceBind();
    double t = bench_Now();
    DeviceFrame();
    return bench_Now() - t;
  };
  bench_SideBySideGL<PlainGL>(state, WARM_UP, "device", device, &g_side_device, &g_side_gl);
}

BENCHMARK(BM_DeviceTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGLTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_device_rate > 0 && g_gl_rate > 0)
    printf("device %.0f tris/s, plain GL %.0f tris/s, device/GL rate ratio %.3f\n", g_device_rate, g_gl_rate,
           g_device_rate / g_gl_rate);
  if (g_side_device > 0 && g_side_gl > 0)
    printf("side by side: device %.2f ms, plain GL %.2f ms per frame (medians): device takes %.3fx the time\n",
           g_side_device * 1e3, g_side_gl * 1e3, g_side_device / g_side_gl);
  benchmark::Shutdown();
  return 0;
}
