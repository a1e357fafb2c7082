// The light cache of game_ddraw: meshes lit on the processor once, in the
// active camera's frame, and their colours kept in their points until the
// scene's lights or the mesh change (the light stamp says when).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "d3.h"
#include "d3_anim.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "err.h"
#include "mem.h"
#include "os.h"

float d3l_FalloffTable[1024];
float d3l_AngleTable[1024];
int32_t d3l_LightStamp;
uint8_t d3l_ForceRelight;
int d3l_RelightBudget, d3l_HiddenRelightBudget, d3l_RelightCount, d3l_HiddenRelightCount;
int d3l_ColouredLight;
int d3_BusyCount;
float d3l_RadiusMargin;

namespace {

struct Selected {
  d3_Object* light;
  float pos[3];   // camera frame
  float dir[3];   // directional lights: the light's z axis in the camera frame
};

inline float Angle(float w) {
  long i = lroundf(-1023.0f * w);
  if (i < 0) i = 0;
  if (i > 1023) i = 1023;
  return d3l_AngleTable[i];
}

signed char Collect(d3_Object* o, void* arg) {
  auto* list = static_cast<std::vector<d3_Object*>*>(arg);
  if (o->Kind == D3_KIND_LIGHT || o->Kind == D3_KIND_PLIGHT) list->push_back(o);
  return 1;
}

// The same with the flickering lights, which count as steady ones here.
signed char CollectWithFlicker(d3_Object* o, void* arg) {
  if (o->Kind == D3_KIND_FLICKER) static_cast<std::vector<d3_Object*>*>(arg)->push_back(o);
  return Collect(o, arg);
}

// Whether the geometry's points carry normals: a model made without them
// is lit by distance alone.
bool HasNormals(const d3_ModelSlot* slot) {
  const d3_StockObject* so = static_cast<const d3_StockObject*>(slot->Stock);
  if (!so || !so->Points) return false;
  for (int i = 0; i < so->PointCount; i++) {
    const float* n = so->Points[i].Normal;
    if (n[0] != 0 || n[1] != 0 || n[2] != 0) return true;
  }
  return false;
}

// Sums of the selected lights into the points' light: point lights by
// distance (and angle, with normals); directional lights per polygon by its
// face normal, or for a mesh of class 1 by a normal about the model's
// upright axis, so that round things (trees, towers) shade like cylinders.
void Accumulate(d3_Object* mesh, d3_ModelSlot* slot, float scale, const Selected* lights, int n, bool normals) {
  d3_Point* pts = slot->SoftPoints;
  for (int l = 0; l < n; l++) {
    d3_Object* L = lights[l].light;
    if (L->Kind == D3_KIND_PLIGHT) continue;
    const float range = L->LightParams[0], k0 = scale * L->LightParams[1] * 10.0f;
    const float falloff = L->LightParams[2] > 1e-6f ? L->LightParams[2] : 1e-6f;
    for (int i = 0; i < slot->SoftPointCount; i++) {
      d3_Point& p = pts[i];
      float d[3] = {p.x - lights[l].pos[0], p.y - lights[l].pos[1], p.z - lights[l].pos[2]};
      float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (!(q < range * range) || q <= 0) continue;
      float k;
      if (normals) {
        float inv = 1.0f / sqrtf(q);
        float w = (d[0] * p.normal[0] + d[1] * p.normal[1] + d[2] * p.normal[2]) * inv;
        if (!(w < 0)) continue;
        k = (1.0f / (q * falloff)) * k0 * Angle(w);
      } else {
        k = k0 / (q * falloff);
      }
      for (int c = 0; c < 3; c++) p.light[c] += k * L->Colour[c];
    }
  }
  int first = -1;
  for (int l = 0; l < n && first < 0; l++)
    if (lights[l].light->Kind == D3_KIND_PLIGHT) first = l;
  if (first < 0) return;
  const d3_StockObject* so = static_cast<const d3_StockObject*>(slot->Stock);
  if (mesh->Group == D3_CLASS_CYLINDER && so && so->Radius > 0) {
    const float* m = mesh->DrawData->CameraMatrix;   // its rotation part only
    const float h = 20.0f / so->Radius, y0 = so->Centre[1];
    for (int l = first; l < n; l++) {
      d3_Object* L = lights[l].light;
      if (L->Kind != D3_KIND_PLIGHT) continue;
      const float k0 = scale * L->LightParams[1] * 0.01f;
      const float* dir = lights[l].dir;
      for (int i = 0; i < slot->SoftPointCount; i++) {
        const d3_StockPoint* src = static_cast<const d3_StockPoint*>(pts[i].source);
        if (!src) continue;
        const float v[3] = {src->Pos[0], (src->Pos[1] - y0) * h, src->Pos[2]};
        float nv[3] = {v[0] * m[0] + v[1] * m[4] + v[2] * m[8], v[0] * m[1] + v[1] * m[5] + v[2] * m[9],
                       v[0] * m[2] + v[1] * m[6] + v[2] * m[10]};
        const float len = sqrtf(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        if (!(len > 0)) continue;
        const float w = (dir[0] * nv[0] + dir[1] * nv[1] + dir[2] * nv[2]) / len;
        if (!(w < 0)) continue;
        const float k = k0 * Angle(w);
        for (int c = 0; c < 3; c++) pts[i].light[c] += k * L->Colour[c];
      }
    }
    return;
  }
  for (int f = 0; f < slot->SoftPolyCount; f++) {
    d3_Poly& q = slot->SoftPolys[f];
    if (q.flags2 & D3_POLY_HIDDEN) continue;
    float e1[3] = {q.p1->x - q.p0->x, q.p1->y - q.p0->y, q.p1->z - q.p0->z};
    float e2[3] = {q.p2->x - q.p0->x, q.p2->y - q.p0->y, q.p2->z - q.p0->z};
    float nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float len = sqrtf(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (!(len > 0)) continue;
    for (float& c : nrm) c /= len;
    float total[3] = {0, 0, 0};
    for (int l = first; l < n; l++) {
      d3_Object* L = lights[l].light;
      if (L->Kind != D3_KIND_PLIGHT) continue;
      float k0 = scale * L->LightParams[1] * 0.001f;
      float w = nrm[0] * lights[l].dir[0] + nrm[1] * lights[l].dir[1] + nrm[2] * lights[l].dir[2];
      if (!(w < 0)) continue;
      float k = k0 * Angle(w);
      for (int c = 0; c < 3; c++) total[c] += k * L->Colour[c];
    }
    for (d3_Point* p : {q.p0, q.p1, q.p2})
      for (int c = 0; c < 3; c++) p->light[c] += total[c];
  }
}

// The sums into the lit and working colours: scaled down as a whole when a
// channel passes 255 (colour mode), or one grey level in the red byte.
void Convert(d3_ModelSlot* slot) {
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point& p = slot->SoftPoints[i];
    float r = p.light[0], g = p.light[1], b = p.light[2];
    if (d3l_ColouredLight) {
      float m = fmaxf(r, fmaxf(g, b));
      if (m > 255) {
        float s = 255.0f / m;
        r *= s;
        g *= s;
        b *= s;
      }
      auto byte = [](float v) { return (uint32_t)(v < 0 ? 0 : lroundf(v)); };
      p.lit = (p.lit & 0xFF000000u) | byte(r) << 16 | byte(g) << 8 | byte(b);
    } else {
      long v = lroundf(0.3f * r + 0.59f * g + 0.11f * b);
      uint32_t level = (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      p.lit = (p.lit & 0xFF00FFFFu) | level << 16;
    }
    p.colour = p.lit;
  }
}

// The materials' colour modes. The mode word is the texture's transparency
// word (or, for a mesh flagged for it, its detail level's): byte 0 an alpha
// or scale a, byte 1 a brightness b, bit 16 the grey-out that additive
// textures use, whose corner colour is one grey level in all four bytes.
// The texture's two-sided bit becomes the polygon's unless the mesh keeps
// its own polygon flags.
void ApplyMaterialModes(d3_Object* mesh, d3_ModelSlot* slot) {
  if (mesh->Flags2 & D3F2_LIGHTOFF) return;
  const bool keep = mesh->Flags4 & D3F4_KEEPPOLYFLAGS, model_wide = mesh->Flags4 & D3F4_MODELCOLOUR;
  for (int f = 0; f < slot->SoftPolyCount; f++) {
    d3_Poly& q = slot->SoftPolys[f];
    if (!q.texture) continue;
    if (!keep)
      q.flags2 = (uint8_t)((q.flags2 & ~D3_POLY_DOUBLE_SIDED) |
                           ((q.texture->Flags & D3TS_TWOSIDED) ? D3_POLY_DOUBLE_SIDED : 0));
    const uint32_t mode = model_wide ? slot->Transparency : q.texture->LoadWord;
    const uint32_t a = mode & 255, b = (mode >> 8) & 255;
    if (mode & D3L_MODE_GREY) {
      for (d3_Point* p : {q.p0, q.p1, q.p2}) {
        float v = (0.3f * p->light[0] + 0.59f * p->light[1] + 0.11f * p->light[2] + (float)b) * (1.0f / 256.0f) *
                  (float)a;
        long g = lroundf(v > 255 ? 255.0f : v < 0 ? 0.0f : v);
        p->lit = p->colour = (uint32_t)g * 0x01010101u;
      }
    } else if (a < 255) {
      for (d3_Point* p : {q.p0, q.p1, q.p2}) {
        p->lit = (p->lit & 0xFFFFFFu) | a << 24;
        p->colour = p->lit;
      }
    }
  }
}

// A flickering light's share of one lit mesh: the points it reaches (by
// index, so that a re-inflated mesh cannot leave a stale pointer) with the
// packed share (blue byte 0, green 1, red 2; grey mode: the grey in byte 2).
struct FlickerEntry {
  int32_t point;
  uint32_t share;
};
struct FlickerNode {
  int32_t count;
  d3_Object* mesh;
  d3_Object* light;
  FlickerNode* next;
  FlickerEntry entries[1];
};

FlickerNode* s_FlickerHead;
uint32_t s_FlickerSeed = 1;

// The flicker draws from the renderer's own generator: the program-wide one
// is drawn alike on every machine, the flicker only on this one.
float FlickerRand() {
  s_FlickerSeed = s_FlickerSeed * 1103515245u + 12345u;
  return (float)((s_FlickerSeed >> 16) & 0x7FFF) / 32767.0f;
}

void DropNode(d3_Object* light, d3_Object* mesh) {
  for (FlickerNode** link = &s_FlickerHead; *link;) {
    FlickerNode* n = *link;
    if ((!light || n->light == light) && (!mesh || n->mesh == mesh)) {
      *link = n->next;
      m_free(n);
    } else {
      link = &n->next;
    }
  }
}

// False when the node could not be had.
bool AttachFlickerLight(d3_Object* L, d3_Object* mesh, d3_ModelSlot* slot, const float centre[3], float radius,
                        bool normals) {
  DropNode(L, mesh);
  if (!(L->LightParams[1] != 0)) return true;
  float lp[3];
  d3_GetViewPosition(L, d3_ActiveCamera, L->Position, lp);
  const float range = L->LightParams[0];
  float dc[3] = {lp[0] - centre[0], lp[1] - centre[1], lp[2] - centre[2]};
  if (!(sqrtf(dc[0] * dc[0] + dc[1] * dc[1] + dc[2] * dc[2]) < range + radius)) return true;
  const float k0 = mesh->DrawData->LightFactor * L->LightParams[1];
  const float falloff = L->LightParams[2] > 1e-6f ? L->LightParams[2] : 1e-6f;
  int marked = 0;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point& p = slot->SoftPoints[i];
    p.flags &= (uint8_t)~D3_PT_VISIBLE;
    float d[3] = {p.x - lp[0], p.y - lp[1], p.z - lp[2]};
    float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(q < range * range) || q <= 0) continue;
    float k = k0 * 10.0f / (q * falloff);
    if (normals) {
      float w = (d[0] * p.normal[0] + d[1] * p.normal[1] + d[2] * p.normal[2]) / sqrtf(q);
      if (!(w < 0)) continue;
      k = (1.0f / (q * falloff)) * k0 * 10.0f * Angle(w);
    }
    for (int c = 0; c < 3; c++) p.light[c] = k * L->Colour[c];
    p.flags |= D3_PT_VISIBLE;
    marked++;
  }
  bool ok = true;
  if (marked) {
    // The node takes the points in point order.
    FlickerNode* n = (FlickerNode*)m_alloc_debug(sizeof(FlickerNode) + sizeof(FlickerEntry) * (size_t)(marked - 1),
                                                 "d3_light:rlight_object");
    if (n) {
      n->count = marked;
      n->mesh = mesh;
      n->light = L;
      n->next = nullptr;
      int e = 0;
      for (int i = 0; i < slot->SoftPointCount; i++) {
        d3_Point& p = slot->SoftPoints[i];
        if (!(p.flags & D3_PT_VISIBLE)) continue;
        float r = p.light[0], g = p.light[1], b = p.light[2], m = fmaxf(r, fmaxf(g, b));
        if (m > 255) {
          r *= 255 / m;
          g *= 255 / m;
          b *= 255 / m;
        }
        uint32_t share = d3l_ColouredLight ? (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b
                                           : (uint32_t)(0.3f * r + 0.59f * g + 0.11f * b) << 16;
        n->entries[e++] = FlickerEntry{i, share};
      }
      FlickerNode** end = &s_FlickerHead;
      while (*end) end = &(*end)->next;
      *end = n;
    } else {
      ok = false;
    }
  }
  // The visible bits are the projection's again once the mesh moves.
  mesh->Flags |= D3F_DIRTY;
  return ok;
}

signed char CollectKind(d3_Object* o, void* arg) {
  static_cast<std::vector<d3_Object*>*>(arg)->push_back(o);
  return 1;
}

// The lights of the mask that reach the mesh (a sphere of the radius about
// its centre, in the camera frame), summed into its points' light on top of
// what is there; false when the temporary array finds no memory.
bool SelectAndAccumulate(d3_Object* mesh, d3_ModelSlot* slot, const float centre[3], float radius, uint32_t mask,
                         bool normals) {
  std::vector<d3_Object*> all;
  d3_WalkObjects(mesh->Universe ? mesh->Universe : d3_CurUniversePtr, nullptr, mask,
                 (mask & D3_MASK_FLICKER) ? CollectWithFlicker : Collect, &all);
  // The selected lights in a temporary array of the engine's allocator;
  // without it the mesh keeps its colours and stamp and is lit again later.
  Selected* sel = all.empty() ? nullptr
                              : (Selected*)m_alloc_debug(sizeof(Selected) * all.size(), "d3_light:cache");
  if (!all.empty() && !sel) return false;
  int count = 0;
  for (d3_Object* L : all) {
    if (!(L->LightParams[1] != 0)) continue;
    Selected s = {};
    s.light = L;
    d3_GetViewPosition(L, d3_ActiveCamera, L->Position, s.pos);
    if (L->Kind == D3_KIND_PLIGHT) {
      if (L->Flags2 & D3F2_LIGHTOFF) continue;   // the sun shades the floor only
      const float z[3] = {0, 0, 1};
      d3_RotateToView(L, d3_ActiveCamera, z, s.dir);
    } else {
      float d[3] = {s.pos[0] - centre[0], s.pos[1] - centre[1], s.pos[2] - centre[2]};
      if (!(sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < L->LightParams[0] + radius)) continue;
    }
    sel[count++] = s;
  }
  if (count) Accumulate(mesh, slot, mesh->DrawData->LightFactor, sel, count, normals);
  m_free(sel);
  return true;
}

}  // namespace

void d3l_ApplyMaterialModes(d3_Object* mesh, d3_ModelSlot* slot) {
  if (mesh && slot && slot->SoftPolys) ApplyMaterialModes(mesh, slot);
}

int d3l_Init(int visible_budget, int hidden_budget) {
  for (int i = 0; i < 1024; i++)
    d3l_AngleTable[i] = (float)(1.0 - std::acos((double)i / 1024.0) * 2.0 / 3.14159265358979323846);
  // The floor's sun shading (shared with the other program) reads the same
  // angle table under its own name.
  memcpy(d3l_FalloffTable, d3l_AngleTable, sizeof d3l_FalloffTable);
  s_FlickerSeed = 1;   // each engine open flickers the same way
  d3l_RelightBudget = visible_budget;
  d3l_HiddenRelightBudget = hidden_budget;
  d3l_RelightCount = d3l_HiddenRelightCount = 0;
  d3l_LightStamp = 0;
  return 1;
}

void d3l_Close() {
  DropNode(nullptr, nullptr);
  d3l_RelightBudget = d3l_HiddenRelightBudget = 0;
  d3l_RelightCount = d3l_HiddenRelightCount = 0;
  d3l_LightStamp = 0;
}

int d3l_RefreshLightCache(d3_Object* mesh) {
  if (!mesh || !mesh->DrawData || (mesh->Flags2 & ((int)D3F2_LIGHTOFF | (int)D3F2_TINTED))) return 0;
  d3_ModelSlot* slot = mesh->Model ? mesh->Model : &mesh->DrawData->Models[0];
  if (!slot->Stock) return 0;
  if (!slot->SoftPoints) InflateObject(mesh);
  if (!slot->SoftPoints) return 0;
  d3_BusyCount++;
  d3_DrawData* dd = mesh->DrawData;
  const d3_StockObject* so = static_cast<const d3_StockObject*>(slot->Stock);
  d3_UpdateObjectMatrix(mesh, d3_ActiveCamera, 0);
  float centre[3];
  d3_TransformPoint(so->Centre, dd->CameraMatrix, centre);
  const float radius = so->Radius;
  d3_BlendMorphSlots(mesh, slot, dd->CameraMatrix);
  const bool normals = HasNormals(slot);
  if (normals) d3_RotateNormals(mesh, slot);
  for (int i = 0; i < slot->SoftPointCount; i++) memcpy(slot->SoftPoints[i].light, d3_Ambient, sizeof d3_Ambient);
  if (!SelectAndAccumulate(mesh, slot, centre, radius, D3_MASK_LIGHT | D3_MASK_PLIGHT, normals)) {
    d3_BusyCount--;
    return 0;
  }
  Convert(slot);
  ApplyMaterialModes(mesh, slot);
  std::vector<d3_Object*> flickering;
  d3_WalkObjects(mesh->Universe ? mesh->Universe : d3_CurUniversePtr, nullptr, D3_MASK_FLICKER, CollectKind,
                 &flickering);
  bool nodes = true;
  for (d3_Object* L : flickering) nodes = AttachFlickerLight(L, mesh, slot, centre, radius, normals) && nodes;
  // The lighting needed the normals; reflecting points hold their u, v there.
  d3_EnvironmentMapCoords(mesh, slot);
  mesh->Flags |= D3F_DIRTY;
  // A share that found no memory leaves the mesh stale: it is lit again.
  if (nodes) dd->LightStamp = d3l_LightStamp;
  d3_BusyCount--;
  return 1;
}

void d3l_DetachLight(d3_Object* light, d3_Object* mesh) { DropNode(light, mesh); }

int d3l_FlickerNodes(const d3_Object* light, const d3_Object* mesh) {
  int n = 0;
  for (const FlickerNode* f = s_FlickerHead; f; f = f->next)
    if ((!light || f->light == light) && (!mesh || f->mesh == mesh)) n++;
  return n;
}

void d3l_UpdateFlicker(uint32_t now) {
  if (!s_FlickerHead) return;
  // Only nodes whose light and mesh are in the universe now count; the
  // others belong to objects that are gone and are dropped.
  std::vector<d3_Object*> lights, meshes;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_FLICKER, CollectKind, &lights);
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, CollectKind, &meshes);
  auto live = [](const std::vector<d3_Object*>& v, const d3_Object* o) {
    for (const d3_Object* x : v)
      if (x == o) return true;
    return false;
  };
  for (FlickerNode** link = &s_FlickerHead; *link;) {
    FlickerNode* n = *link;
    if (!live(lights, n->light) || !live(meshes, n->mesh)) {
      *link = n->next;
      m_free(n);
    } else {
      link = &n->next;
    }
  }
  auto usable = [](const FlickerNode* n) -> d3_ModelSlot* {
    d3_DrawData* dd = n->mesh->DrawData;
    d3_ModelSlot* slot = dd ? n->mesh->Model : nullptr;
    if (!slot || !slot->SoftPoints || (dd->Visibility & 0x40) || slot->SoftPointCount < n->count) return nullptr;
    return slot;
  };
  for (FlickerNode* n = s_FlickerHead; n; n = n->next)
    if (d3_ModelSlot* slot = usable(n))
      for (int e = 0; e < n->count; e++) {
        d3_Point& p = slot->SoftPoints[n->entries[e].point];
        p.colour = d3l_ColouredLight ? p.lit : (p.lit & 0xFF00FFFFu) | ((((p.lit >> 16) & 255) / 4) << 16);
      }
  for (d3_Object* L : lights) {
    d3_LightInfo* info = L->LightInfo;
    if (!info) continue;
    uint32_t elapsed = now - info->FlickerTick;
    const uint32_t period = info->FlickerPeriod > 0 ? (uint32_t)info->FlickerPeriod : 0;
    // A period of 0 takes a new factor every frame instead of dividing by it.
    if (elapsed >= period || !info->FlickerTick) {
      float top = L->LightParams[1];
      for (const d3_LightKey& k : info->Keys) top = fmaxf(top, k.Intensity);
      const float a = top > 0 ? info->FlickerDepth * L->LightParams[1] / top : 0.0f;
      L->Radius = info->FlickerTick ? L->FlickerNext : 1 + a * (2 * FlickerRand() - 1);
      L->FlickerNext = 1 + a * (2 * FlickerRand() - 1);
      info->FlickerTick = now ? now : 1;
      elapsed = 0;
    }
    const float t = period ? (float)elapsed / (float)period : 0.0f;
    const float f = (1 - t) * L->Radius + t * L->FlickerNext;
    info->FlickerFactor = f;
    for (FlickerNode* n = s_FlickerHead; n; n = n->next) {
      d3_ModelSlot* slot = n->light == L ? usable(n) : nullptr;
      if (!slot) continue;
      for (int e = 0; e < n->count; e++) {
        d3_Point& p = slot->SoftPoints[n->entries[e].point];
        const uint32_t sh = n->entries[e].share;
        if (d3l_ColouredLight) {
          if ((p.colour & 0xFFFFFF) == 0xFFFFFF) continue;
          float ch[3];
          for (int c = 0; c < 3; c++) ch[c] = f * (float)((sh >> (16 - 8 * c)) & 255) + (float)((p.colour >> (16 - 8 * c)) & 255);
          float m = fmaxf(ch[0], fmaxf(ch[1], ch[2]));
          float k = m > 255 ? 255 / m : 1.0f;
          uint32_t out = p.colour & 0xFF000000u;
          for (int c = 0; c < 3; c++) out |= (uint32_t)lroundf(ch[c] * k) << (16 - 8 * c);
          p.colour = out;
        } else {
          // Grey mode: the flicker's level in place of the working level.
          uint32_t level = (p.colour >> 16) & 255;
          if (level >= 63) continue;
          long v = lroundf(f * 0.25f * (float)((sh >> 16) & 255));
          p.colour = (p.colour & 0xFF00FFFFu) | (uint32_t)(v > 63 ? 63 : v < 0 ? 0 : v) << 16;
        }
      }
    }
  }
}


int d3l_BuildLightCache(d3_Object* mesh, const d3_MorphFrame* frame) {
  if (!mesh || !mesh->DrawData || (mesh->Flags2 & ((int)D3F2_LIGHTOFF | (int)D3F2_TINTED))) return 0;
  d3_ModelSlot* slot = mesh->Model ? mesh->Model : &mesh->DrawData->Models[0];
  if (!slot->Stock) return 0;
  if (!slot->SoftPoints) InflateObject(mesh);
  if (!slot->SoftPoints) return 0;
  // The frame is read only as far as the stream of one of the mesh's own
  // slots holds points; another frame counts as none.
  int frame_points = 0;
  for (void* m : slot->Morph) {
    const tp_veranimstream* st = m ? static_cast<const d3_MorphSlot*>(m)->Stream : nullptr;
    if (frame && st && st->Frames && frame >= st->Frames && frame < st->Frames + st->FrameCount)
      frame_points = st->PointCount < slot->SoftPointCount ? st->PointCount : slot->SoftPointCount;
  }
  if (!frame_points) frame = nullptr;
  d3_BusyCount++;
  d3_DrawData* dd = mesh->DrawData;
  const d3_StockObject* so = static_cast<const d3_StockObject*>(slot->Stock);
  d3_UpdateObjectMatrix(mesh, d3_ActiveCamera, 0);
  float centre[3];
  d3_TransformPoint(so->Centre, dd->CameraMatrix, centre);
  d3l_RadiusMargin = frame ? frame->RadiusDiff : 0.0f;
  const float radius = so->Radius + d3l_RadiusMargin;
  d3_BlendMorphSlots(mesh, slot, dd->CameraMatrix);
  if (frame && frame->Normals) {
    // The frame's packed normals, turned into the camera frame.
    const float* m = dd->CameraMatrix;
    for (int i = 0; i < frame_points; i++) {
      const uint8_t* b = frame->Normals + 3 * i;
      const float n[3] = {(b[0] - 128) / 127.5f, (b[1] - 128) / 127.5f, (b[2] - 128) / 127.5f};
      float* out = slot->SoftPoints[i].normal;
      out[0] = n[0] * m[0] + n[1] * m[4] + n[2] * m[8];
      out[1] = n[0] * m[1] + n[1] * m[5] + n[2] * m[9];
      out[2] = n[0] * m[2] + n[1] * m[6] + n[2] * m[10];
    }
  } else {
    d3_RotateNormals(mesh, slot);
  }
  for (int i = 0; i < slot->SoftPointCount; i++) memcpy(slot->SoftPoints[i].light, d3_Ambient, sizeof d3_Ambient);
  const bool ok =
      SelectAndAccumulate(mesh, slot, centre, radius, D3_MASK_LIGHT | D3_MASK_PLIGHT | D3_MASK_FLICKER, true);
  d3l_RadiusMargin = 0;
  if (!ok) {
    d3_BusyCount--;
    return 0;
  }
  // The working colours follow the lit ones, as after every other lighting,
  // so that a morphing figure shows its new light at once.
  Convert(slot);
  mesh->Flags |= D3F_DIRTY;
  dd->LightStamp = d3l_LightStamp;
  d3_BusyCount--;
  return 1;
}

void d3l_RefreshLightCacheTree(d3_Object* object) {
  struct R {
    static signed char One(d3_Object* o, void*) {
      if (o->Kind == D3_KIND_MESH) d3l_RefreshLightCache(o);
      return 1;
    }
  };
  if (object) d3_WalkObjects(object->Universe, object, D3_MASK_MESH | D3_MASK_SUBTREE, R::One, nullptr);
}

void d3_RelightObject(d3_Object* object, int tree) {
  if (!object || !d3_EngineOpen) return;
  if (tree == D3_RELIGHT_MORPH) {
    if (object->Kind != D3_KIND_MESH || !object->Model) return;
    const d3_MorphSlot* ms = d3_DominantMorphSlot(object->Model);
    const tp_veranimstream* st = ms ? ms->Stream : nullptr;
    d3l_BuildLightCache(object, st && ms->Current >= 0 && ms->Current < st->FrameCount ? &st->Frames[ms->Current] : nullptr);
  } else if (tree) {
    d3l_RefreshLightCacheTree(object);
  } else if (object->Kind == D3_KIND_MESH) {
    d3l_RefreshLightCache(object);
  }
}

uint32_t d3_Now() { return os_TimeMs(); }

void d3_RefreshFloorLight(int mode) {
  d3_BusyCount++;
  d3l_LightStamp++;
  if (d3_CurFloor) d3fl_ComputeLight(mode);
  if (mode == 1) {
    // The steady lights' shares go; the next lighting makes them anew.
    std::vector<d3_Object*> steady;
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT, CollectKind, &steady);
    for (d3_Object* L : steady) DropNode(L, nullptr);
    d3l_ForceRelight = 1;
  }
  if (mode >= 2) {
    struct R {
      static signed char One(d3_Object* o, void*) {
        d3l_RefreshLightCache(o);
        return 1;
      }
    };
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, R::One, nullptr);
  }
  d3_BusyCount--;
}
