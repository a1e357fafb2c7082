// Frame time of the demo town ("scenes/stadt_Augsburg.ed3") seen from its
// scene camera at noon in an 800 x 600 view, as the quick start shows it:
// the engine's frame (walk, culling, level of detail, light selection per
// mesh, the floor's tiles and layers, opaque and deferred subsets, fog)
// beside the same geometry drawn with plain GL calls: the meshes the engine
// drew with their matrices, textures and blending, each lit only by the
// lights that reach it (as the engine's selection does), and the floor's
// tile meshes in the engine's three layers. Shadows are off on both sides
// (the plain side has no shadow pass). The two sides alternate frame by
// frame; the ratio of their median frame times is printed at the end.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "bench_gl_side.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_stock.h"
#include "d3d.h"
#include "d3fl.h"
#include "d3sm.h"
#include "d3_view.h"
#include "d3ts.h"
#include "d8.h"
#include "d8x.h"
#include "d8x_mesh.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "pd.h"
#include "vfs.h"

namespace {

// Loads one town scene once per process and times several views of it: the whole frame, the meshes
// without the floor, the terrain alone, the build of a supermap, and the engine against plain GL.
// Setup leaves the device, scene and floor in globals that the benchmarks share, so a benchmark
// that alters one must put it back. For the comparison, PlainGL::Open takes a snapshot of what the
// engine's latest frame left behind (visible objects, tile flags, projection, fog) and
// PlainGL::Frame replays it. An engine frame therefore has to run before Open. The median times
// end up in two globals that main prints.
enum { W = 800, H = 600, MAX_LIGHTS = 8 };
// Frames run before timing starts, so that work done only on first use does not count in the
// measured frames.
constexpr int WARM_UP = 5;

d8_Direct3D* g_d3d;
d8_Device* g_dev;
// Median frame times in seconds. They stay 0 when the side-by-side benchmark is filtered out,
// which main tests before it prints.
double g_side_engine, g_side_gl;
int g_meshes_drawn, g_lights_per_mesh_total;

// Called at the head of every benchmark; the device pointer doubles as the "already done" flag, so
// the scene is loaded once whichever benchmarks are selected. A failed step ends the process, so
// callers can count on a non-null d3_CurFloor afterwards.
void Setup() {
  if (g_dev) return;
  m_Open(1 << 16);
  err_Open(nullptr, nullptr, "bench", 0);
  // The environment variable wins over the directory compiled in.
  const char* data = getenv("ORVEK_DATA");
  if (!data) data = ORVEK_DATA_DIR_DEFAULT;
  if (!vfs_init(data, 0)) {
    fprintf(stderr, "bench_demo_town: no data tree at %s\n", data);
    exit(1);
  }
  g_dev = bench_OpenEngineDevice("bench_demo_town", W, H, &g_d3d);
  // The game's start-up record: a texture stock of 4096, no shadows.
  d3_EngineConfig c;
  // Options not set below stay 0, among them ShadowSize, which is what keeps shadows off by
  // default.
  memset(&c, 0, sizeof c);
  c.ScreenWidth = W;
  c.ScreenHeight = H;
  c.TextureSlots = 4096;
  c.TextureParam = 8;
  c.FloorOption = 1;
  c.ViewWidth = W;
  c.ViewHeight = H;
  c.Near = 4.0f;
  c.Far = 12000.0f;
  c.Focal = 0.8f * (float)W;
  // The town frame compared with game_ddraw's draws the shadows too.
  if (getenv("ORVEK_BENCH_SHADOWS")) c.ShadowSize = 32;
  if (!d3_Init(&c, nullptr, nullptr) || !d3_CreateDefaultCameras()) exit(1);
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  // Pins the sequence that rand gives, so code drawing from it gets the same numbers in each run.
  srand(1);
  if (!d3_LoadScene("scenes/*stadt_Augsburg.ed3", nullptr, nullptr) || !d3_CurFloor) {
    fprintf(stderr, "bench_demo_town: the demo town did not load\n");
    exit(1);
  }
  d3ts_UploadAll(nullptr);
  d3_SetDayPhase(3, 0.0f, 1.0f, 1);
}

// Returns seconds. glFinish waits until the GPU has completed the frame; without it the clock
// would cover only the issuing of the commands. PlainGL::Frame ends the same way, which keeps the
// two times comparable.
double EngineFrame() {
  double t = bench_Now();
  d3_UpdateAndRender(D3_MASK_MESH, 0, 0);
  glFinish();
  return bench_Now() - t;
}

// A device texture read back into a GL texture of the plain side.
GLuint CopyTexture(d8_Texture* tex) {
  // Returns 0, GL's "no texture" name, for a null texture and for one that cannot be described or
  // locked.
  if (!tex) return 0;
  d8_SurfaceDesc desc;
  d8_LockedRect lr;
  if (d8_TexGetLevelDesc(tex, 0, &desc) != D8_OK || d8_TexLockRect(tex, 0, &lr, nullptr, D8LOCK_READONLY) != D8_OK)
    return 0;
  const uint32_t w = desc.Width, h = desc.Height;
  // All source formats are widened to four bytes per texel, so one upload call serves them all.
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      // Rows are stepped by the pitch, which may be larger than the width times the texel size.
      const uint8_t* row = (const uint8_t*)lr.pBits + (size_t)y * lr.Pitch;
      uint8_t* o = &rgba[((size_t)y * w + x) * 4];
      // Opaque white is the starting value, so a format without alpha keeps a = 255 and a format
      // not handled below gives white texels.
      uint32_t r = 255, g = 255, b = 255, a = 255;
      if (desc.Format == D8FMT_A8R8G8B8 || desc.Format == D8FMT_X8R8G8B8) {
        const uint32_t v = ((const uint32_t*)row)[x];
        r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255, a = desc.Format == D8FMT_A8R8G8B8 ? v >> 24 : 255;
      } else if (desc.Format == D8FMT_A1R5G5B5 || desc.Format == D8FMT_X1R5G5B5) {
        const uint16_t v = ((const uint16_t*)row)[x];
        // Five bits are stretched to eight by n * 255 / 31: 31 gives 255 and 16 gives 131.
        r = (v >> 10 & 31) * 255 / 31, g = (v >> 5 & 31) * 255 / 31, b = (v & 31) * 255 / 31;
        // The single alpha bit becomes 0 or 255; the X format ignores it and stays opaque.
        a = desc.Format == D8FMT_A1R5G5B5 && !(v & 0x8000) ? 0 : 255;
      } else if (desc.Format == D8FMT_A4R4G4B4) {
        const uint16_t v = ((const uint16_t*)row)[x];
        // Multiplying by 17 repeats the four bits in both halves of the byte: 15 becomes 255 and 8
        // becomes 136.
        r = (v >> 8 & 15) * 17, g = (v >> 4 & 15) * 17, b = (v & 15) * 17, a = (v >> 12) * 17;
      } else if (desc.Format == D8FMT_R5G6B5) {
        const uint16_t v = ((const uint16_t*)row)[x];
        // Green has six bits here, hence the divisor 63 where red and blue use 31.
        r = (v >> 11) * 255 / 31, g = (v >> 5 & 63) * 255 / 63, b = (v & 31) * 255 / 31;
      }
      o[0] = (uint8_t)r, o[1] = (uint8_t)g, o[2] = (uint8_t)b, o[3] = (uint8_t)a;
    }
  d8_TexUnlockRect(tex, 0);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Only level 0 was read back, so the smaller levels that the minifying filter needs are made
  // here.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return id;
}

// One mesh in GL buffers: the vertices and indices of a D3DX-style mesh and
// its subsets.
struct GlMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  // A run of indices drawn with one material. first and count are in indices, not faces: a subset
  // starting at face 10 with 4 faces is stored as first 30, count 12.
  struct Range {
    uint32_t attrib, first, count;
  };
  std::vector<Range> ranges;
};

// Copies a mesh into static GL buffers and records its vertex layout in a vertex array. Returns
// false with nothing left locked if either buffer cannot be locked. On success there is at least
// one range, which Frame relies on when it indexes the ranges.
bool Upload(d8x_Mesh* m, GlMesh* out, bool floor_format) {
  uint8_t* vb = nullptr;
  void* ib = nullptr;
  if (!m || d8x_MeshLockVertexBuffer(m, D8LOCK_READONLY, &vb) != D8_OK) return false;
  if (d8x_MeshLockIndexBuffer(m, D8LOCK_READONLY, &ib) != D8_OK) {
    // The vertex buffer is already locked at this point and has to be released before giving up.
    d8x_MeshUnlockVertexBuffer(m);
    return false;
  }
  const uint32_t nv = d8x_MeshGetNumVertices(m), nf = d8x_MeshGetNumFaces(m), stride = d8x_MeshGetStride(m);
  const bool wide = (d8x_MeshGetOptions(m) & D8XMESH_32BIT) != 0;
  glGenVertexArrays(1, &out->vao);
  glBindVertexArray(out->vao);
  glGenBuffers(1, &out->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, out->vbo);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)nv * stride, vb, GL_STATIC_DRAW);
  std::vector<uint32_t> idx(3 * (size_t)nf);
  // Indices of 16 bits are widened to 32, so DrawRange can use GL_UNSIGNED_INT for every mesh.
  for (size_t i = 0; i < idx.size(); i++) idx[i] = wide ? ((const uint32_t*)ib)[i] : ((const uint16_t*)ib)[i];
  glGenBuffers(1, &out->ibo);
  // The vertex array remembers this binding, so binding the array later brings the indices with
  // it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, out->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (void*)0);
  if (floor_format) {
    // position, ARGB, u, v
    glEnableVertexAttribArray(2);
    // An ARGB word lies in memory as B, G, R, A on a little-endian machine, which is the order
    // GL_BGRA reads. The 4 bytes at offset 12 put u and v at 16.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (void*)12);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride, (void*)16);
  } else {
    // position, normal, u, v
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (void*)12);
    glEnableVertexAttribArray(3);
    // Three floats of position and three of normal come first, so u and v start at byte 24.
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride, (void*)24);
  }
  uint32_t count = 0;
  // The first call asks only for the number of entries; the second fills a table of that size.
  d8x_MeshGetAttributeTable(m, nullptr, &count);
  std::vector<d8x_AttributeRange> table(count);
  if (count) d8x_MeshGetAttributeTable(m, table.data(), &count);
  for (const d8x_AttributeRange& r : table) out->ranges.push_back({r.AttribId, r.FaceStart * 3, r.FaceCount * 3});
  // A mesh without an attribute table is drawn whole, as material 0.
  if (!count) out->ranges.push_back({0, 0, 3 * nf});
  d8x_MeshUnlockIndexBuffer(m);
  d8x_MeshUnlockVertexBuffer(m);
  return true;
}

// The plain GL side. Open builds the draw lists and uploads the resources, Bind sets the fixed
// state, Frame draws the lists and Close frees the GL objects. The lists point into the meshes
// map, so its entries must stay until the last Frame.
struct PlainGL {
  GLuint mesh_prog = 0, floor_prog = 0;
  // Both caches are keyed by the engine's pointers, so objects sharing a mesh or texture share one
  // GL copy.
  std::map<d8x_Mesh*, GlMesh> meshes;
  std::map<d8_Texture*, GLuint> textures;
  struct Light {
    float pos[4];     // camera space; w = 0 for a direction
    float colour[4];  // rgb, range in w
  };
  // One material range of a mesh with its blending already decided, so that Frame only has to
  // compare flags.
  struct Subset {
    const GlMesh::Range* range;
    GLuint tex;
    float alpha;
    bool additive, translucent, two_sided;
  };
  // One visible object: its camera-space matrix, its material ranges and the lights that were
  // picked for it.
  struct Draw {
    const GlMesh* mesh;
    float mv[16];
    std::vector<Subset> subsets;
    std::vector<Light> lights;
  };
  std::vector<Draw> draws;
  struct FloorDraw {
    const GlMesh* mesh;
    GLuint tex;
    // Entries are stored in rising order of this value; Frame changes its blend state when the
    // value changes.
    int layer;   // 0 unique, 1 first blend layer, 2 added blend layers
    bool second_subset;
  };
  std::vector<FloorDraw> floor_draws;
  float floor_mv[16], proj[16];
  float fog_start = 0, fog_end = 0, fog_colour[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
  GLint m_mv, m_proj, m_count, m_pos, m_col, m_amb, m_alpha, m_fog, m_fogc, f_mv, f_proj, f_fog, f_fogc;

  // A result of 0 is cached too, so a texture that could not be read is not tried again.
  GLuint Tex(d8_Texture* t) {
    if (!t) return 0;
    auto it = textures.find(t);
    if (it != textures.end()) return it->second;
    return textures[t] = CopyTexture(t);
  }
  // The returned pointer stays valid while other meshes are added, because std::map does not move
  // its elements. The format flag counts only on the first request for a mesh; later ones get the
  // stored copy. A failed upload returns null and is not stored.
  const GlMesh* MeshOf(d8x_Mesh* m, bool floor_format) {
    auto it = meshes.find(m);
    if (it != meshes.end()) return &it->second;
    GlMesh g;
    if (!Upload(m, &g, floor_format)) return nullptr;
    return &(meshes[m] = g);
  }

  // Must follow an engine frame on the same scene: the visible list, tile flags, matrices and
  // projection read here are what that frame left. Nothing is refreshed later, so each plain frame
  // draws the same picture.
  void Open() {
    // Lighting is done per vertex in camera space. A light with w = 0 is a direction; others fade
    // linearly to nothing at their range, so a vertex at distance 50 from a light of range 200
    // gets 0.75 of it. f is 1 before the fog start and 0 past its end: with fog from 100 to 300,
    // depth 200 gives 0.5. The 1e-6 floors prevent division by zero.
    static const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n; layout(location=3) in vec2 uv;\n"
        "uniform mat4 mv; uniform mat4 proj; uniform int count; uniform vec4 lpos[8]; uniform vec4 lcol[8];\n"
        "uniform vec3 amb; uniform vec2 fog; out vec3 col; out vec2 t; out float f;\n"
        "void main(){ vec4 e = mv * vec4(p,1); vec3 nn = normalize(mat3(mv) * n); vec3 c = amb;\n"
        " for (int i = 0; i < count; i++) {\n"
        "  if (lpos[i].w == 0.0) { c += lcol[i].rgb * max(dot(nn, -lpos[i].xyz), 0.0); continue; }\n"
        "  vec3 d = lpos[i].xyz - e.xyz; float r = length(d);\n"
        "  if (r <= lcol[i].w) c += lcol[i].rgb * max(dot(nn, d / max(r, 1e-6)), 0.0) * (1.0 - r / lcol[i].w); }\n"
        " col = c; t = uv; f = clamp((fog.y - e.z) / max(fog.y - fog.x, 1e-6), 0.0, 1.0); gl_Position = proj * e; }";
    static const char* fs =
        "#version 330 core\nin vec3 col; in vec2 t; in float f; uniform sampler2D s; uniform float alpha;\n"
        "uniform vec3 fogc; out vec4 o;\n"
        "void main(){ vec4 x = texture(s, t); o = vec4(mix(fogc, min(col, vec3(1.0)) * x.rgb, f), alpha * x.a); }";
    // The floor takes its light from the vertex colours and has no light loop; its fog term is the
    // same as that of the meshes.
    static const char* fvs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=2) in vec4 c; layout(location=3) in vec2 uv;\n"
        "uniform mat4 mv; uniform mat4 proj; uniform vec2 fog; out vec4 col; out vec2 t; out float f;\n"
        "void main(){ vec4 e = mv * vec4(p,1); col = c; t = uv;\n"
        " f = clamp((fog.y - e.z) / max(fog.y - fog.x, 1e-6), 0.0, 1.0); gl_Position = proj * e; }";
    static const char* ffs =
        "#version 330 core\nin vec4 col; in vec2 t; in float f; uniform sampler2D s; uniform vec3 fogc; out vec4 o;\n"
        "void main(){ vec4 x = texture(s, t) * col; o = vec4(mix(fogc, x.rgb, f), x.a); }";
    mesh_prog = bench_GlProgram(vs, fs);
    floor_prog = bench_GlProgram(fvs, ffs);
    m_mv = glGetUniformLocation(mesh_prog, "mv");
    m_proj = glGetUniformLocation(mesh_prog, "proj");
    m_count = glGetUniformLocation(mesh_prog, "count");
    m_pos = glGetUniformLocation(mesh_prog, "lpos");
    m_col = glGetUniformLocation(mesh_prog, "lcol");
    m_amb = glGetUniformLocation(mesh_prog, "amb");
    m_alpha = glGetUniformLocation(mesh_prog, "alpha");
    m_fog = glGetUniformLocation(mesh_prog, "fog");
    m_fogc = glGetUniformLocation(mesh_prog, "fogc");
    f_mv = glGetUniformLocation(floor_prog, "mv");
    f_proj = glGetUniformLocation(floor_prog, "proj");
    f_fog = glGetUniformLocation(floor_prog, "fog");
    f_fogc = glGetUniformLocation(floor_prog, "fogc");

    d3_Object* cam = d3_ActiveCamera;
    // The scene's lights in camera space: directional ones light every mesh,
    // point lights the meshes their reach touches.
    std::vector<d3_Object*> lights;
    // A local struct gives the walk a plain function to call; the vector travels through the void
    // pointer. Lights switched off or with no strength are left out.
    struct Collect {
      static signed char Cb(d3_Object* o, void* a) {
        if (!(o->Flags2 & D3F2_LIGHTOFF) && o->LightParams[1] > 0) static_cast<std::vector<d3_Object*>*>(a)->push_back(o);
        return 1;
      }
    };
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER | D3_MASK_PLIGHT, Collect::Cb, &lights);
    // What the engine drew, with the matrices and textures it drew them with.
    for (d3_Object* o = d3l_Visible; o; o = o->NextVisible) {
      d3_ModelSlot* slot = o->Model;
      const d3_StockObject* so = slot ? static_cast<const d3_StockObject*>(slot->Stock) : nullptr;
      // Objects without a stock mesh or without draw data from the last frame have nothing to
      // replay.
      if (!so || !so->Mesh || !o->DrawData) continue;
      Draw d;
      d.mesh = MeshOf(so->Mesh, false);
      if (!d.mesh) continue;
      memcpy(d.mv, o->DrawData->CameraMatrix, sizeof d.mv);
      for (const GlMesh::Range& r : d.mesh->ranges) {
        // A range whose number lies beyond the object's materials gets no texture entry, and so
        // counts as opaque and one-sided.
        const d3_Texture* t = r.attrib < (uint32_t)slot->MaterialCount && slot->DrawTextures
                                  ? static_cast<const d3_Texture*>(slot->DrawTextures[r.attrib])
                                  : nullptr;
        Subset s;
        // Points into the mesh's stored ranges, which is why the loop variable has to be a
        // reference and not a copy.
        s.range = &r;
        s.tex = t ? Tex(t->Device) : 0;
        // The low byte of the load word is the opacity: 255 gives 1.0 and an opaque subset, while
        // 128 gives about 0.5 and moves the subset to the second pass.
        s.alpha = t ? (float)(t->LoadWord & 255) / 255.0f : 1.0f;
        s.additive = t && (t->LoadWord & D3TS_ADDITIVE);
        s.translucent = s.alpha < 1.0f || s.additive;
        s.two_sided = t && (t->Flags & D3TS_TWOSIDED);
        d.subsets.push_back(s);
      }
      float centre[3] = {0, 0, 0}, radius = 0;
      d3_GetObjectBounds(o, cam, centre, &radius);
      for (d3_Object* l : lights) {
        // The limit equals the size of the shader's light arrays. The first eight that pass are
        // kept, in the order of the walk, not the nearest or brightest.
        if ((int)d.lights.size() >= MAX_LIGHTS) break;
        Light pl;
        const float k = l->LightParams[1] / 255.0f;
        // Strength 255 is full brightness and higher values are cut to it. A colour part of 255 at
        // strength 51 becomes 0.2.
        for (int c = 0; c < 3; c++) pl.colour[c] = l->Colour[c] / 255.0f * (k > 1 ? 1 : k);
        if (l->Kind == D3_KIND_PLIGHT) {
          const float z[3] = {0, 0, 1};
          // Lights of this kind are the directional ones: their own z axis, turned into camera
          // space, is the way the light travels. The shader negates it to get the direction
          // towards the light.
          d3_RotateToView(l, cam, z, pl.pos);
          pl.pos[3] = 0;
          pl.colour[3] = 0;
        } else {
          const float zero[3] = {0, 0, 0};
          d3_GetViewPosition(l, cam, zero, pl.pos);
          const float dx = pl.pos[0] - centre[0], dy = pl.pos[1] - centre[1], dz = pl.pos[2] - centre[2];
          // Compares the light's reach with the mesh's bounding sphere. With range 100 and radius
          // 20, a light 115 away is kept and one 130 away is skipped.
          if (sqrtf(dx * dx + dy * dy + dz * dz) > l->LightParams[0] + radius) continue;
          pl.pos[3] = 1;
          pl.colour[3] = l->LightParams[0];
        }
        d.lights.push_back(pl);
      }
      g_lights_per_mesh_total += (int)d.lights.size();
      draws.push_back(d);
    }
    g_meshes_drawn = (int)draws.size();
    // The floor's visible tiles in the engine's three layers.
    d3_Floor* f = static_cast<d3_Floor*>(d3_CurFloor);
    d3fl_FloorMatrix(f, floor_mv);
    // The layer is the outer loop, so every tile's lower layer is in the list before a higher one
    // starts. Within a layer the entries are grouped by texture slot.
    for (int layer = 0; layer < 3; layer++)
      for (int l = 0; l < D3FL_SLOTS; l++) {
        if (!f->Textures[l]) continue;
        const GLuint tex = Tex(f->Textures[l]->Device);
        for (d3_FloorTile& t : f->Tiles) {
          if (!t.Visible) continue;
          d3_FloorMaterial& mt = t.Materials[l];
          if (layer == 0 && mt.Unique) floor_draws.push_back({MeshOf(mt.Unique, true), tex, 0, false});
          if (layer == 1 && mt.Blend && mt.LayerMode == 1) floor_draws.push_back({MeshOf(mt.Blend, true), tex, 1, false});
          // A blend mesh can appear twice. With LayerMode 1 and HasAttributes its first range is
          // drawn in layer 1 and its second here; with another mode both ranges are drawn here.
          if (layer == 2 && mt.Blend) {
            if (mt.LayerMode != 1) floor_draws.push_back({MeshOf(mt.Blend, true), tex, 2, false});
            if (mt.HasAttributes) floor_draws.push_back({MeshOf(mt.Blend, true), tex, 2, true});
          }
        }
      }
    d8_Matrix p;
    // The device still holds the projection set for the engine's last frame, so both sides project
    // alike.
    d8_GetTransform(g_dev, D8TS_PROJECTION, &p);
    memcpy(proj, &p, sizeof proj);
    fog_start = d3_FogStart, fog_end = d3_FogEnd;
    // The clear colour is packed with red in bits 16 to 23; it serves as the fog colour too, so
    // distant geometry fades into the background.
    fog_colour[0] = (float)(d3_ClearColour >> 16 & 255) / 255.0f;
    fog_colour[1] = (float)(d3_ClearColour >> 8 & 255) / 255.0f;
    fog_colour[2] = (float)(d3_ClearColour & 255) / 255.0f;
    for (int c = 0; c < 3; c++) ambient[c] = d3d_SceneAmbient[c] / 255.0f;
  }
  // Frame counts on this state when it starts: blending off and depth writes on for the first
  // floor layer, and LEQUAL so that a later layer at the same depth still passes.
  void Bind() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(1, 1, 1, 1);
    // One-sided faces are culled as the device culls them (counter-clockwise
    // on the screen).
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_FRONT);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, 0);
  }
  void DrawRange(const GlMesh::Range& r) {
    // With an element buffer bound, the last argument is a byte offset: index 30 of 4 bytes each
    // is at 120.
    glDrawElements(GL_TRIANGLES, (GLsizei)r.count, GL_UNSIGNED_INT, (void*)(uintptr_t)(r.first * 4));
  }
  double Frame() {
    double t = bench_Now();
    glClearColor(fog_colour[0], fog_colour[1], fog_colour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Floor: unique meshes, the first blend layer replacing, the others added.
    glUseProgram(floor_prog);
    glUniformMatrix4fv(f_mv, 1, GL_FALSE, floor_mv);
    glUniformMatrix4fv(f_proj, 1, GL_FALSE, proj);
    glUniform2f(f_fog, fog_start, fog_end);
    glUniform3fv(f_fogc, 1, fog_colour);
    // No layer has this number, so the first entry always counts as a change.
    int layer = -1;
    for (const FloorDraw& fd : floor_draws) {
      if (!fd.mesh) continue;
      if (fd.layer != layer) {
        layer = fd.layer;
        if (layer == 1) {
          glEnable(GL_BLEND);
          // The factor GL_ZERO discards what was there: a colour of 0.8 with alpha 0.5 leaves 0.4,
          // whatever the unique mesh had drawn.
          glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        } else if (layer == 2) {
          glDepthMask(GL_FALSE);
          // Adds to the frame: 0.6 at alpha 0.5 on top of 0.4 gives 0.7.
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        }
      }
      glBindTexture(GL_TEXTURE_2D, fd.tex);
      glBindVertexArray(fd.mesh->vao);
      // The second range is used only if the mesh has one; otherwise the index stays at 0, which
      // Upload guarantees to exist.
      const size_t k = fd.second_subset && fd.mesh->ranges.size() > 1 ? 1 : 0;
      DrawRange(fd.mesh->ranges[k]);
    }
    // The opaque meshes that follow must overwrite the colour and write depth, or they would not
    // hide each other properly.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Meshes: opaque subsets at once, translucent ones after them.
    glUseProgram(mesh_prog);
    glUniformMatrix4fv(m_proj, 1, GL_FALSE, proj);
    glUniform3fv(m_amb, 1, ambient);
    glUniform2f(m_fog, fog_start, fog_end);
    glUniform3fv(m_fogc, 1, fog_colour);
    for (int pass = 0; pass < 2; pass++) {
      if (pass) {
        glEnable(GL_BLEND);
        // Translucent subsets are tested against the opaque depth but do not write their own, so
        // one does not cut out another behind it. They are drawn in list order, without sorting.
        glDepthMask(GL_FALSE);
      }
      for (const Draw& d : draws) {
        bool bound = false;
        for (const Subset& s : d.subsets) {
          if (s.translucent != (pass == 1)) continue;
          // The mesh is bound at its first subset that belongs to this pass, so an object with
          // none costs no GL calls.
          if (!bound) {
            glBindVertexArray(d.mesh->vao);
            glUniformMatrix4fv(m_mv, 1, GL_FALSE, d.mv);
            glUniform1i(m_count, (GLint)d.lights.size());
            if (!d.lights.empty()) {
              glUniform4fv(m_pos, (GLsizei)d.lights.size(), d.lights[0].pos);
              glUniform4fv(m_col, (GLsizei)d.lights.size(), d.lights[0].colour);
            }
            bound = true;
          }
          // Additive subsets leave the background at full strength; the others cover it in
          // proportion to their alpha.
          if (pass) glBlendFunc(GL_SRC_ALPHA, s.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
          if (s.two_sided) glDisable(GL_CULL_FACE);
          else glEnable(GL_CULL_FACE);
          glUniform1f(m_alpha, s.alpha);
          glBindTexture(GL_TEXTURE_2D, s.tex);
          DrawRange(*s.range);
        }
      }
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFinish();
    return bench_Now() - t;
  }
  void Close() {
    for (auto& [m, g] : meshes) {
      glDeleteBuffers(1, &g.vbo);
      glDeleteBuffers(1, &g.ibo);
      glDeleteVertexArrays(1, &g.vao);
    }
    for (auto& [t, id] : textures) glDeleteTextures(1, &id);
    glDeleteProgram(mesh_prog);
    glDeleteProgram(floor_prog);
    // Comes after the deletes, since deleting an object that is still bound changes GL's bindings
    // as well.
    pd_ForgetState();
  }
};

void BM_DemoTownFrame(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) EngineFrame();
  for (auto _ : state) EngineFrame();
  state.counters["drawn"] = d3_GetPolysDrawn();
}

// The town's meshes alone, as game_ddraw draws it until it has a floor:
// triangles per second, read by bench_ddraw_town_pair beside game_ddraw's
// engine on the same town.
void BM_DemoTownMeshes(benchmark::State& state) {
  Setup();
  // The floor is taken away only for this benchmark and put back after the loop, because the later
  // ones and PlainGL::Open need it.
  void* floor = d3_CurFloor;
  d3_CurFloor = nullptr;
  for (int i = 0; i < WARM_UP; i++) EngineFrame();
  long tris = 0;
  for (auto _ : state) {
    EngineFrame();
    tris += d3_GetPolysDrawn();
  }
  d3_CurFloor = floor;
  // kIsRate divides the sum by the measured time, so the counter reads as triangles per second.
  state.counters["triangles/s"] = benchmark::Counter((double)tris, benchmark::Counter::kIsRate);
}

// The town's terrain alone, as the frame draws it: the tiles culled, the
// floor's layers and its water.
double FloorFrame() {
  double t = bench_Now();
  d8_Rect r = {d3_ViewRect[0], d3_ViewRect[1], d3_ViewRect[2], d3_ViewRect[3]};
  d8_Clear(dd_Device, 1, &r, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, d3_View.ClearColour, 1.0f, 0);
  d3fl_CullTiles();
  d3d_BeginScene(d3_View.FogOn, d3_View.ClearColour, 1);
  d3fl_Draw();
  d3fl_DrawWater();
  d3d_EndScene();
  glFinish();
  return bench_Now() - t;
}

void BM_DemoTownFloor(benchmark::State& state) {
  Setup();
  for (int i = 0; i < WARM_UP; i++) FloorFrame();
  for (auto _ : state) FloorFrame();
}

// The town's supermap as the world build makes it: 256 cells, layer mask 2.
void BM_DemoTownSupermap(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    // Each turn creates and destroys a map, so the time covers both and the maps do not pile up.
    d3_Supermap* m = d3sm_Create(d3_CurFloor, 256, 2);
    if (!m) {
      state.SkipWithError("no supermap");
      return;
    }
    d3sm_Destroy(m);
  }
}

void BM_DemoTownSideBySide(benchmark::State& state) {
  Setup();
  // Gives PlainGL::Open a finished engine frame to copy from, even when this is the only benchmark
  // selected.
  EngineFrame();
  bench_SideBySideGL<PlainGL>(state, WARM_UP, "engine", EngineFrame, &g_side_engine, &g_side_gl, [&](PlainGL& gl) {
    state.counters["meshes"] = (double)gl.draws.size();
    state.counters["floor_draws"] = (double)gl.floor_draws.size();
  });
}

BENCHMARK(BM_DemoTownFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoTownMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoTownFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoTownSupermap)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs for at least four seconds, to give the medians enough frames.
BENCHMARK(BM_DemoTownSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_side_engine > 0 && g_side_gl > 0)
    printf("demo town at noon, %d meshes drawn (%.1f lights each on average): engine %.2f ms, plain GL %.2f ms per "
           "frame (medians): engine takes %.3fx the time\n",
           g_meshes_drawn, g_meshes_drawn ? (double)g_lights_per_mesh_total / g_meshes_drawn : 0.0,
           g_side_engine * 1e3, g_side_gl * 1e3, g_side_engine / g_side_gl);
  benchmark::Shutdown();
  return 0;
}
