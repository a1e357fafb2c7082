// Frame time of a generated town: a few hundred houses (tens of thousands of
// triangles, an opaque and a translucent material each), a sun and a dozen
// lamps, drawn by the engine's frame (walk, culling, light selection per
// mesh, opaque and deferred subsets) beside the same geometry drawn with
// plain GL calls and no engine work (the matrices of the drawn meshes are
// taken once before timing, lights are set once per frame). Engine and plain
// GL alternate frame by frame; the ratio of their median frame times is
// printed at the end.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "bench_engine.h"
#include "bench_gl_side.h"
#include "d3.h"
#include "d3_mesh.h"
#include "d3_render.h"
#include "d3d.h"
#include "d8.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "pd.h"

namespace {

// ROWS x COLS gives 300 houses. Each has 6 sides of 16 quads, so 192 triangles, which makes 57600
// for the town.
enum { W = 640, H = 480, ROWS = 15, COLS = 20, KINDS = 4, LAMPS = 12 };
// Indices are 16 bits wide, so a house of 6 * (SIDE + 1)^2 vertices must stay within 65536. SIDE 4
// gives 150 vertices, and 103 is the largest value that fits.
constexpr int SIDE = 4;   // quads along each edge of a house side
constexpr int WARM_UP = 5;

d8_Direct3D* g_d3d;
d8_Device* g_dev;
d3_Mesh* g_meshes[KINDS];
// The vertices and indices are kept after the mesh is made, because PlainGL::Open uploads the same
// arrays into its own buffers.
std::vector<d3_MeshVertex> g_verts[KINDS];
std::vector<uint16_t> g_idx[KINDS];   // grouped by material as the mesh holds them
// The glass value 140 reappears as 140 / 255 in the second pass of PlainGL::Frame; change both
// together.
d3_MeshTexture g_wall = {nullptr, 255, 0, 0}, g_glass = {nullptr, 140, 0, 0};
int g_objects, g_tris;
// Median frame times in seconds. They stay 0 when BM_SideBySide does not run, which main tests
// before it divides.
double g_side_engine, g_side_gl;

// A box of SIDE x SIDE quads per side; the four walls take material 0, roof
// and floor material 1 (translucent).
void MakeHouse(int kind, float sx, float sy, float sz) {
  std::vector<d3_MeshVertex>& v = g_verts[kind];
  std::vector<uint16_t> idx;
  std::vector<int> mat;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
  const float h[3] = {sx / 2, sy / 2, sz / 2};
  for (int s = 0; s < 6; s++) {
    // a is the axis the side faces along, b and c the two axes that span it, in cyclic order. For
    // normal (0, 0, 1) that is a = 2, b = 0, c = 1. Each row of n has exactly one non-zero entry,
    // so the search ends.
    int a = 0;
    while (n[s][a] == 0) a++;
    int b = (a + 1) % 3, c = (a + 2) % 3;
    float sign = n[s][a];
    // Each side gets its own 25 vertices, since corners shared between sides would need more than
    // one normal.
    uint16_t base = (uint16_t)v.size();
    for (int j = 0; j <= SIDE; j++)
      for (int i = 0; i <= SIDE; i++) {
        float p[3];
        p[a] = sign * h[a];
        // Steps 0 to 4 become -1, -0.5, 0, 0.5 and 1 times the half size.
        p[b] = (i * 2.0f / (float)SIDE - 1) * h[b];
        p[c] = (j * 2.0f / (float)SIDE - 1) * h[c];
        // Adding h[1] lifts the box so that its floor lies at y = 0, the height at which Setup
        // places the houses.
        v.push_back({p[0] + 0.0f, p[1] + h[1], p[2], n[s][0], n[s][1], n[s][2], (float)i / (float)SIDE, (float)j / (float)SIDE});
      }
    for (int j = 0; j < SIDE; j++)
      for (int i = 0; i < SIDE; i++) {
        // The corners run around the quad: the first one of a side is base + 0, 1, 6, 5, as a row
        // holds five vertices.
        uint16_t q0 = (uint16_t)(base + j * (SIDE + 1) + i), q1 = (uint16_t)(q0 + 1),
                 q2 = (uint16_t)(q0 + SIDE + 2), q3 = (uint16_t)(q0 + SIDE + 1);
        uint16_t t[6] = {q0, q1, q2, q0, q2, q3};
        // Because b and c follow a cyclically, the order q0, q1, q2 winds around +a. Sides facing
        // -a need two corners exchanged to wind around their own normal, or back-face culling
        // would treat them differently from their opposites.
        if (sign < 0) {
          std::swap(t[1], t[2]);
          std::swap(t[4], t[5]);
        }
        idx.insert(idx.end(), t, t + 6);
        // One material entry per triangle, hence two per quad. Sides 0 to 3 face along x and z, 4
        // and 5 along y.
        mat.push_back(s < 4 ? 0 : 1);
        mat.push_back(s < 4 ? 0 : 1);
      }
  }
  // Sorts the triangles by material and keeps their order within each: 128 wall triangles, then 64
  // of roof and floor. PlainGL::Frame applies the mesh's SubsetFirst and SubsetFaces to this
  // array, so the grouping must match the mesh's.
  for (int m = 0; m < 2; m++)
    for (size_t f = 0; f < mat.size(); f++)
      if (mat[f] == m) g_idx[kind].insert(g_idx[kind].end(), idx.begin() + 3 * f, idx.begin() + 3 * f + 3);
  g_meshes[kind] = d3mesh_Create(v.data(), (int)v.size(), idx.data(), mat.data(), (int)mat.size(), 2, -1);
  if (!g_meshes[kind]) {
    fprintf(stderr, "bench_d3: no mesh\n");
    exit(1);
  }
}

void Setup() {
  // The benchmark library may call a benchmark function several times, and both benchmarks share
  // this scene; a second pass would add every house and lamp again.
  if (g_dev) return;
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  g_dev = bench_OpenEngineDevice("bench_d3", W, H, &g_d3d);
  d3_Geometry = &d3mesh_Ops;
  bench_InitEngine(W, H, 4, 12000);
  MakeHouse(0, 30, 24, 30);
  MakeHouse(1, 20, 40, 20);
  MakeHouse(2, 40, 16, 24);
  MakeHouse(3, 16, 60, 16);
  d3_MeshTexture* tex[2] = {&g_wall, &g_glass};
  for (int r = 0; r < ROWS; r++)
    for (int k = 0; k < COLS; k++) {
      // As 3 and 4 have no common factor, neighbours in a row run through all the kinds: row 0
      // starts 0, 3, 2, 1. Each kind occurs 75 times.
      int kind = (r * 7 + k * 3) % KINDS;
      d3_Object* o = SpawnObject(D3_KIND_MESH, "house");
      d3_LinkObject(o);
      // Cells are 60 apart, while the widest footprint, 40 x 24, has a diagonal of about 47, so
      // the houses do not overlap at any of the four angles.
      d3_SetObjectPosition3f(o, (k - COLS / 2) * 60.0f, 0, r * 60.0f);
      d3_SetObjectRotation3f(o, 0, (float)((r + k) % 4) * 0.4f, 0);
      d3mesh_Attach(o, 0, g_meshes[kind], tex);
      g_objects++;
      g_tris += g_meshes[kind]->FaceCount;
    }
  d3_Object* sun = SpawnObject(D3_KIND_LIGHT, "pSun");
  d3_LinkObject(sun);
  d3_SetObjectRotation3f(sun, -0.9f, 0.4f, 0);
  sun->LightParams[1] = 500;
  sun->Colour[0] = sun->Colour[1] = sun->Colour[2] = 255;
  for (int i = 0; i < LAMPS; i++) {
    d3_Object* l = SpawnObject(D3_KIND_LIGHT, "Lamp");
    d3_LinkObject(l);
    // The added 30 puts a lamp at the middle between four cells. Lamp 1 stands at x = (5 - 10) *
    // 60 + 30 = -270, z = 3 * 60 + 30 = 210. The column repeats after 4 lamps and the row after 5,
    // so all 12 places differ.
    d3_SetObjectPosition3f(l, (float)((i * 5) % COLS - COLS / 2) * 60.0f + 30, 30, (float)((i * 3) % ROWS) * 60.0f + 30);
    l->LightParams[0] = 150;
    l->LightParams[1] = 150;
    l->LightParams[2] = 1;
    l->Colour[0] = 255;
    l->Colour[1] = 160;
    l->Colour[2] = 80;
  }
  d3d_SceneAmbient[0] = d3d_SceneAmbient[1] = d3d_SceneAmbient[2] = 60;
  d3_SetObjectPosition3f(d3_ActiveCamera, 0, 300, -300);
  d3_SetObjectRotation3f(d3_ActiveCamera, -0.5f, 0, 0);
  // PlainGL::Frame repeats this range and colour by hand: 0x40, 0x60, 0x80 over 255 are about
  // 0.25, 0.375, 0.5.
  d3_SetFogRange(600, 1400, 0x406080);
}

double EngineFrame() {
  double t = bench_Now();
  // Draw and reset the frame's counters, without animation (nothing moves).
  d3_UpdateAndRender(D3_MASK_MESH, 0, 0);
  // Waits for the GPU, so the returned seconds cover the rendering and not just the queuing of
  // commands.
  glFinish();
  return bench_Now() - t;
}

// The same meshes through plain GL: one program lighting by the sun and the
// first seven lamps, the matrices of the meshes the engine drew, opaque
// subsets first, then the translucent ones blended.
struct PlainGL {
  GLuint prog = 0, vao[KINDS] = {}, vbo[KINDS] = {}, ibo[KINDS] = {};
  GLint u_mv = -1, u_proj = -1, u_alpha = -1;
  struct Draw {
    int kind;
    float mv[16];
  };
  std::vector<Draw> draws;
  float proj[16];

  void Open() {
    // Lighting is done per vertex in eye space. la holds the constant, linear and quadratic
    // attenuation and the range: with 0, 0, 2, 150 a lamp of 1500 at distance 50 gives at most
    // 1500 / 5000 = 0.3. The fog factor f is 1 up to fog.x and 0 from fog.y on, so 0.5 at distance
    // 1000.
    static const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;\n"
        "uniform mat4 mv; uniform mat4 proj; uniform vec3 sunDir; uniform vec3 sunCol; uniform vec3 amb;\n"
        "uniform vec3 lp[7]; uniform vec3 lc[7]; uniform vec4 la[7]; uniform vec4 fog;\n"
        "out vec3 col; out float f;\n"
        "void main(){ vec4 e = mv * vec4(p,1); vec3 nn = normalize(mat3(mv) * n);\n"
        " vec3 c = amb + sunCol * max(dot(nn, -sunDir), 0.0);\n"
        " for (int i = 0; i < 7; i++) { vec3 d = lp[i] - e.xyz; float r = length(d);\n"
        "  if (r <= la[i].w) c += lc[i] * max(dot(nn, d / max(r, 1e-6)), 0.0) / (la[i].x + la[i].y*r + la[i].z*r*r); }\n"
        " col = c; f = clamp((fog.y - length(e.xyz)) / (fog.y - fog.x), 0.0, 1.0); gl_Position = proj * e; }";
    static const char* fs =
        "#version 330 core\nin vec3 col; in float f; uniform float alpha; uniform vec3 fogCol; out vec4 o;\n"
        "void main(){ o = vec4(mix(fogCol, min(col, vec3(1.0)), f), alpha); }";
    prog = bench_GlProgram(vs, fs);
    for (int k = 0; k < KINDS; k++) {
      glGenVertexArrays(1, &vao[k]);
      glBindVertexArray(vao[k]);
      glGenBuffers(1, &vbo[k]);
      glBindBuffer(GL_ARRAY_BUFFER, vbo[k]);
      glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(g_verts[k].size() * sizeof(d3_MeshVertex)), g_verts[k].data(),
                   GL_STATIC_DRAW);
      glGenBuffers(1, &ibo[k]);
      // The vertex array records this binding, so it must be made while vao[k] is bound; Frame
      // then binds only the vertex array.
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo[k]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(g_idx[k].size() * 2), g_idx[k].data(), GL_STATIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(d3_MeshVertex), (void*)0);
      glEnableVertexAttribArray(1);
      // The normal follows the three position floats, at byte 12.
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(d3_MeshVertex), (void*)12);
    }
    u_mv = glGetUniformLocation(prog, "mv");
    u_proj = glGetUniformLocation(prog, "proj");
    u_alpha = glGetUniformLocation(prog, "alpha");
    // What the engine drew, with the matrices it drew them with.
    for (d3_Object* o = d3l_Visible; o; o = o->NextVisible) {
      if (!o->Model || !o->Model->Stock) continue;
      Draw d;
      d.kind = 0;
      for (int k = 0; k < KINDS; k++)
        if (o->Model->Stock == g_meshes[k]) d.kind = k;
      // A copy, so the matrix stays fixed while engine frames run in between.
      memcpy(d.mv, o->DrawData->CameraMatrix, sizeof d.mv);
      draws.push_back(d);
    }
    d8_Matrix p;
    d8_GetTransform(g_dev, D8TS_PROJECTION, &p);
    memcpy(proj, &p, sizeof proj);
  }
  void Bind() {
    glUseProgram(prog);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(1, 1, 1, 1);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
  }
  double Frame() {
    double t = bench_Now();
    glClearColor(0.25f, 0.375f, 0.5f, 1);
    // Clearing depth needs depth writes on; Bind enables them and the end of each Frame turns them
    // on again.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUniformMatrix4fv(u_proj, 1, GL_FALSE, proj);
    glUniform3f(glGetUniformLocation(prog, "sunDir"), 0, -0.7f, 0.7f);
    glUniform3f(glGetUniformLocation(prog, "sunCol"), 0.5f, 0.5f, 0.5f);
    glUniform3f(glGetUniformLocation(prog, "amb"), 0.25f, 0.25f, 0.25f);
    glUniform3f(glGetUniformLocation(prog, "fogCol"), 0.25f, 0.375f, 0.5f);
    glUniform4f(glGetUniformLocation(prog, "fog"), 600, 1400, 0, 0);
    float lp[21], lc[21], la[28];
    for (int i = 0; i < 7; i++) {
      // These positions go to the shader as eye-space values, without any transform.
      lp[3 * i] = (float)(i * 60 - 200);
      lp[3 * i + 1] = 30;
      lp[3 * i + 2] = (float)(i * 80 + 100);
      lc[3 * i] = 1500;
      lc[3 * i + 1] = 900;
      lc[3 * i + 2] = 450;
      la[4 * i] = 0;
      la[4 * i + 1] = 0;
      la[4 * i + 2] = 2;
      la[4 * i + 3] = 150;
    }
    glUniform3fv(glGetUniformLocation(prog, "lp"), 7, lp);
    glUniform3fv(glGetUniformLocation(prog, "lc"), 7, lc);
    glUniform4fv(glGetUniformLocation(prog, "la"), 7, la);
    for (int pass = 0; pass < 2; pass++) {
      if (pass) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Translucent faces are still tested against the opaque depth but do not write their own,
        // so they do not hide other translucent faces drawn later.
        glDepthMask(GL_FALSE);
      }
      glUniform1f(u_alpha, pass ? 140 / 255.0f : 1.0f);
      for (const Draw& d : draws) {
        const d3_Mesh* m = g_meshes[d.kind];
        glBindVertexArray(vao[d.kind]);
        glUniformMatrix4fv(u_mv, 1, GL_FALSE, d.mv);
        // SubsetFirst counts triangles, and one takes three 2-byte indices, so 6 bytes. The second
        // subset, starting at triangle 128, begins at byte 768 and draws 64 * 3 = 192 indices.
        glDrawElements(GL_TRIANGLES, m->SubsetFaces[pass] * 3, GL_UNSIGNED_SHORT,
                       (void*)(uintptr_t)(m->SubsetFirst[pass] * 6));
      }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFinish();
    return bench_Now() - t;
  }
  void Close() {
    for (int k = 0; k < KINDS; k++) {
      glDeleteBuffers(1, &vbo[k]);
      glDeleteBuffers(1, &ibo[k]);
      glDeleteVertexArrays(1, &vao[k]);
    }
    glDeleteProgram(prog);
    pd_ForgetState();
  }
};

void BM_TownFrame(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) EngineFrame();
  for (auto _ : state) EngineFrame();
  state.counters["objects"] = g_objects;
  state.counters["tris"] = g_tris;
  state.counters["drawn"] = d3_GetPolysDrawn();
}


void BM_SideBySide(benchmark::State& state) {
  Setup();
  // PlainGL::Open takes its meshes from the engine's visible list and its projection from the
  // device, so one engine frame must come first, also when this benchmark runs alone.
  EngineFrame();
  // Each recorded mesh costs two draw calls, one per material.
  bench_SideBySideGL<PlainGL>(state, WARM_UP, "engine", EngineFrame, &g_side_engine, &g_side_gl,
                              [&](PlainGL& gl) { state.counters["gl_draws"] = (double)gl.draws.size() * 2; });
}

BENCHMARK(BM_TownFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_side_engine > 0 && g_side_gl > 0)
    printf("town of %d objects, %d triangles (%d drawn): engine %.2f ms, plain GL %.2f ms per frame (medians): "
           "engine takes %.3fx the time\n",
           g_objects, g_tris, d3_GetPolysDrawn(), g_side_engine * 1e3, g_side_gl * 1e3, g_side_engine / g_side_gl);
  benchmark::Shutdown();
  return 0;
}
