// Mirrors of game_ddraw without render targets: the frame's first visible
// mirror becomes a set of clipping planes (one through the eye and each
// edge of its outline as seen from the camera, then the frustum planes it
// touches); every mesh that can show in it is reflected about the mirror's
// plane into a copy of its points and polygons, and the copies go into the
// frame's polygon list with the mirror's planes, so that the clipper cuts
// them to the mirror's outline.
#include "d3_mirror6.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"

d3mir_Record d3mir_Mirror;
d3_Object* d3mir_FrameMirror;

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The normal of the plane through the eye (the origin) and two points.
void EyeNormal(const float a[3], const float b[3], float n[3]) {
  const float o[3] = {0, 0, 0};
  d3_TriangleNormal(o, a, b, n);
}

bool IsMirror(const d3_Texture* t) { return t && (t->Flags & D3TS_MIRROR) != 0; }

d3_ModelSlot* Geometry(d3_Object* o) {
  if (!o || !o->DrawData || o->DrawData->ModelCount <= 0) return nullptr;
  d3_ModelSlot* s = o->Model;
  return s && s->SoftPoints && s->SoftPolys ? s : nullptr;
}

bool SameDirection(const float a[3], const float b[3]) {
  bool same = true, opposite = true;
  for (int k = 0; k < 3; k++) {
    same = same && fabsf(a[k] - b[k]) <= 0.001f;
    opposite = opposite && fabsf(a[k] + b[k]) <= 0.001f;
  }
  return same || opposite;
}

void Direction(const float a[3], const float b[3], float d[3]) {
  for (int k = 0; k < 3; k++) d[k] = b[k] - a[k];
  d3_VecNormalize(d);
}

// The mirror copies of a mesh, kept in its draw data.
void FreeCopies(d3_DrawData* dd) {
  m_free(dd->MirrorPoints);
  m_free(dd->MirrorPolys);
  dd->MirrorPoints = nullptr;
  dd->MirrorPolys = nullptr;
  dd->MirrorGeometry = nullptr;
}

}  // namespace

int d3mir_FindOutlineEdges(int count, uint8_t* visited, const float (*points)[3], int* out_count, int (*out)[2]) {
  int n = 0;
  for (int i = 0; i < count; i++)
    for (int j = 0; j < count; j++) {
      if (i == j || visited[i * count + j]) continue;
      float nrm[3];
      EyeNormal(points[i], points[j], nrm);
      bool edge = true;
      for (int k = 0; k < count && edge; k++)
        if (k != i && k != j && Dot(nrm, points[k]) < -0.01f) edge = false;
      if (!edge) continue;
      visited[i * count + j] = visited[j * count + i] = 1;
      out[n][0] = i;
      out[n][1] = j;
      n++;
    }
  *out_count = n;
  return n;
}

int d3mir_CreateOutline(const float (*points)[3], int count, int (*out)[2], int* out_count) {
  *out_count = 0;
  if (count < 2) return 1;
  std::vector<uint8_t> visited((size_t)count * count, 0);
  std::vector<int> raw((size_t)count * count * 2);
  int edges = 0;
  d3mir_FindOutlineEdges(count, visited.data(), points, &edges, reinterpret_cast<int(*)[2]>(raw.data()));
  auto E = [&](int e, int end) { return raw[(size_t)e * 2 + end]; };
  std::vector<uint8_t> taken((size_t)edges, 0);
  int written = 0;
  auto write = [&](int a, int b) {
    for (int k = 0; k < written; k++)
      if ((out[k][0] == a && out[k][1] == b) || (out[k][0] == b && out[k][1] == a)) return;
    out[written][0] = a;
    out[written][1] = b;
    written++;
  };
  for (int first = 0; first < edges; first++) {
    if (taken[(size_t)first]) continue;
    taken[(size_t)first] = 1;
    int start = E(first, 0), end = E(first, 1);
    float dir[3];
    Direction(points[start], points[end], dir);
    for (;;) {
      int next = -1, far = -1;
      for (int e = 0; e < edges && next < 0; e++) {
        if (taken[(size_t)e]) continue;
        if (E(e, 0) == end) next = e, far = E(e, 1);
        else if (E(e, 1) == end) next = e, far = E(e, 0);
      }
      if (next < 0) break;
      taken[(size_t)next] = 1;
      float d[3];
      Direction(points[end], points[far], d);
      if (SameDirection(d, dir)) {
        // The same line: the segment grows; an edge back along it adds
        // nothing the segment does not cover.
        if (Dot(d, dir) > 0) end = far;
        continue;
      }
      write(start, end);
      start = end;
      end = far;
      memcpy(dir, d, sizeof dir);
    }
    write(start, end);
  }
  *out_count = written;
  return 1;
}

d3_ClipPlaneSet* d3mir_PlanesOfPoints(const float (*points)[3], int count, int codes) {
  std::vector<float> unique;
  for (int i = 0; i < count; i++) {
    bool dup = false;
    for (size_t k = 0; k < unique.size() && !dup; k += 3) dup = d3_VecEqual(&unique[k], points[i], 0.001f) != 0;
    if (!dup) unique.insert(unique.end(), points[i], points[i] + 3);
  }
  const int n = (int)unique.size() / 3;
  if (n <= 2) return nullptr;
  const auto* pts = reinterpret_cast<const float(*)[3]>(unique.data());
  std::vector<int> seg((size_t)n * n * 2);
  int segments = 0;
  d3mir_CreateOutline(pts, n, reinterpret_cast<int(*)[2]>(seg.data()), &segments);
  if (segments <= 2) return nullptr;
  // Seen edge-on every point lies in the plane of a segment and the eye:
  // the outline encloses nothing.
  for (int sgm = 0; sgm < segments; sgm++) {
    float nrm[3];
    EyeNormal(pts[seg[(size_t)sgm * 2]], pts[seg[(size_t)sgm * 2 + 1]], nrm);
    bool flat = true;
    for (int k = 0; k < n && flat; k++) flat = fabsf(Dot(nrm, pts[k])) <= 0.01f;
    if (flat) return nullptr;
  }
  const d3_ClipPlaneSet& frustum = d3_PlaneSubsets[codes & 0x3F];
  // The clipper takes a fixed number of planes: a mirror whose outline
  // needs more is not shown rather than clipped too loosely.
  if (segments + frustum.count > D3_MAX_CLIP_PLANES) return nullptr;
  auto* set = (d3_ClipPlaneSet*)m_alloc_debug(sizeof(d3_ClipPlaneSet), "d3_mir:CrClippingPlanesFinal");
  if (!set) return nullptr;
  memset(set, 0, sizeof *set);
  set->extra = 1;
  for (int s = 0; s < segments; s++) {
    const float* a = pts[seg[(size_t)s * 2]];
    const float* b = pts[seg[(size_t)s * 2 + 1]];
    float nrm[3];
    EyeNormal(a, b, nrm);
    // The outline's inside is where its other points lie.
    float side = 0;
    for (int k = 0; k < n; k++) side += Dot(nrm, pts[k]);
    if (side < 0)
      for (float& c : nrm) c = -c;
    set->planes[set->count++] = d3_ClipPlane{nrm[0], nrm[1], nrm[2], Dot(nrm, a)};
  }
  for (int p = 0; p < frustum.count; p++) set->planes[set->count++] = frustum.planes[p];
  return set;
}

d3_ClipPlaneSet* d3mir_CreateClipping(d3_Object* o, const d3_Texture* material) {
  d3_ModelSlot* slot = Geometry(o);
  if (!slot || !material) return nullptr;
  std::vector<float> pts;
  int codes = 0;
  for (int i = 0; i < slot->SoftPolyCount; i++) {
    const d3_Poly& q = slot->SoftPolys[i];
    if (q.texture != material || !(q.flags & D3_POLY_VISIBLE)) continue;
    const d3_Point* c[3] = {q.p0, q.p1, q.p2};
    if ((c[0]->flags & c[1]->flags & c[2]->flags & D3_PT_CODES) != 0) continue;
    for (const d3_Point* p : c) {
      codes |= p->flags & D3_PT_CODES;
      pts.insert(pts.end(), {p->x, p->y, p->z});
    }
  }
  return d3mir_PlanesOfPoints(reinterpret_cast<const float(*)[3]>(pts.data()), (int)pts.size() / 3, codes);
}

void d3mir_ReflectPoints(d3_Point* points, int count, const float n[3], float d) {
  const d3_ViewState& v = d3_View;
  for (int i = 0; i < count; i++) {
    d3_Point& p = points[i];
    const float t = -2.0f * (n[0] * p.x + n[1] * p.y + n[2] * p.z - d);
    p.x += t * n[0];
    p.y += t * n[1];
    p.z += t * n[2];
    p.light[0] = t;   // the reflection factor: below 0 in front of the mirror
    if (p.z > 0) {
      p.rhw = 1.0f / p.z;
      p.sx = v.Focal * p.x * p.rhw + v.CentreX;
      p.sy = -v.Focal * p.y * p.rhw + v.CentreY;
    }
  }
}

void d3mir_BeginFrame() { d3mir_FrameMirror = nullptr; }

d3_Object* d3mir_FindMirror(d3_Object* o, d3mir_Record* rec) {
  if (d3mir_FrameMirror) return nullptr;
  d3_ModelSlot* slot = Geometry(o);
  if (!slot || !slot->Stock) return nullptr;
  d3_Texture* material = nullptr;
  for (int i = 0; i < slot->SoftTextureCount && !material; i++) {
    auto* t = static_cast<d3_Texture*>(slot->SoftTextures[i]);
    if (IsMirror(t)) material = t;
  }
  if (!material) return nullptr;
  rec->flags &= (uint8_t)~2;
  if (rec->geometry != slot || rec->object != o) {
    rec->object = o;
    rec->geometry = slot;
    rec->material = material;
    rec->first = nullptr;
    for (int i = 0; i < slot->SoftPolyCount && !rec->first; i++)
      if (slot->SoftPolys[i].texture == material) rec->first = &slot->SoftPolys[i];
    rec->flags |= 2;
  }
  if (!rec->first) return nullptr;
  // The camera moves with the frame, so the planes in its space are made
  // again for every frame the mirror is seen.
  bool visible = false;
  for (int i = 0; i < slot->SoftPolyCount && !visible; i++)
    visible = slot->SoftPolys[i].texture == material && (slot->SoftPolys[i].flags & D3_POLY_VISIBLE);
  rec->flags = (uint8_t)((rec->flags & ~1) | (visible ? 1 : 0));
  m_free(rec->planes);
  rec->planes = nullptr;
  if (!visible) return nullptr;
  const d3_Poly* q = rec->first;
  float a[3] = {q->p0->x, q->p0->y, q->p0->z}, b[3] = {q->p1->x, q->p1->y, q->p1->z},
        c[3] = {q->p2->x, q->p2->y, q->p2->z};
  d3_TriangleNormal(a, b, c, rec->normal);
  rec->distance = Dot(rec->normal, a);
  // The normal faces the eye, so that what lies before the mirror has a
  // reflection factor below 0 whichever way the polygon was wound.
  if (rec->distance > 0) {
    for (float& k : rec->normal) k = -k;
    rec->distance = -rec->distance;
  }
  // Seen from within its own plane a mirror shows nothing.
  if (fabsf(rec->distance) < 1e-3f) return nullptr;
  rec->planes = d3mir_CreateClipping(o, material);
  if (!rec->planes) return nullptr;
  d3mir_FrameMirror = o;
  return o;
}

int d3mir_TestMirroredBox(d3_Object* o, const d3mir_Record* rec) {
  d3_ModelSlot* slot = Geometry(o);
  if (!slot || !rec->planes) return 0;
  d3_Point box[8];
  memcpy(box, slot->SoftPoints + slot->SoftPointCount, sizeof box);
  d3mir_ReflectPoints(box, 8, rec->normal, rec->distance);
  for (int p = 0; p < rec->planes->count; p++) {
    const d3_ClipPlane& pl = rec->planes->planes[p];
    int outside = 0;
    for (const d3_Point& b : box) outside += pl.nx * b.x + pl.ny * b.y + pl.nz * b.z < pl.d;
    if (outside == 8) return 0;
  }
  for (const d3_Point& b : box) {
    if (b.z < d3_FrameNearest) d3_FrameNearest = b.z;
    if (b.z > d3_FrameFarthest) d3_FrameFarthest = b.z;
  }
  return 1;
}

signed char d3mir_MirrorPolys(d3_Object* o, void* arg) {
  auto* rec = static_cast<d3mir_Record*>(arg);
  d3_ModelSlot* slot = o->Model;
  if (!slot || !o->DrawData || !slot->Stock) return 1;
  if (!slot->SoftPoints) InflateObject(o);
  slot = Geometry(o);
  if (!slot) return 1;
  d3_DrawData* dd = o->DrawData;
  // Culled meshes were not transformed this frame; the mirror may show them.
  if (dd->Visibility & 0x40) {
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    d3_BlendMorphSlots(o, slot, dd->CameraMatrix);
    d3_TransformBoxPoints(o, slot, dd->CameraMatrix);
  }
  if (!d3mir_TestMirroredBox(o, rec)) return 1;
  if (dd->MirrorGeometry != slot) {
    FreeCopies(dd);
    dd->MirrorPoints = (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)slot->SoftPointCount, "d3_mir:MirroredPoints");
    dd->MirrorPolys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)slot->SoftPolyCount, "d3_mir:MirroredPolys");
    if (!dd->MirrorPoints || !dd->MirrorPolys) {
      FreeCopies(dd);
      return 1;
    }
    dd->MirrorGeometry = slot;
  }
  auto* mp = static_cast<d3_Point*>(dd->MirrorPoints);
  auto* mq = static_cast<d3_Poly*>(dd->MirrorPolys);
  memcpy(mp, slot->SoftPoints, sizeof(d3_Point) * (size_t)slot->SoftPointCount);
  const bool fog = d3_View.FogOn != 0;
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point& p = mp[i];
    p.colour = d3_D3DPath ? p.lit : (p.lit & 0xFF00FFFFu) | ((((p.lit >> 16) & 255) / 4) << 16);
  }
  d3mir_ReflectPoints(mp, slot->SoftPointCount, rec->normal, rec->distance);
  for (int i = 0; i < slot->SoftPointCount; i++) {
    d3_Point& p = mp[i];
    p.fog = d3_D3DPath && fog ? d3_FogByte(&p) : 255;
    p.flags = D3_PT_VISIBLE;
  }
  for (int i = 0; i < slot->SoftPolyCount; i++) {
    if (d3_Polys.count >= d3_Polys.capacity) return 0;
    const d3_Poly& src = slot->SoftPolys[i];
    d3_Poly& q = mq[i];
    q = src;
    q.p0 = mp + (src.p0 - slot->SoftPoints);
    q.p1 = mp + (src.p1 - slot->SoftPoints);
    q.p2 = mp + (src.p2 - slot->SoftPoints);
    if (q.texture == rec->material) continue;
    const d3_Point *a = q.p0, *b = q.p1, *c = q.p2;
    if (!(a->light[0] < 1e-7f || b->light[0] < 1e-7f || c->light[0] < 1e-7f)) continue;
    // Reflection turns the winding: a front face now winds the other way.
    if (!(q.flags2 & D3_POLY_DOUBLE_SIDED) && !((a->sy - b->sy) * (a->sx - c->sx) > (a->sx - b->sx) * (a->sy - c->sy)))
      continue;
    q.flags = D3_POLY_VISIBLE;
    q.planes = rec->planes;
    const uint32_t key = d3_D3DPath ? (q.texture ? (uint32_t)d3ts_Index(q.texture) + 1 : 0u)
                                    : d3_PolyKeySoft(&q, d3_View.Far);
    if (!d3_AppendPoly(&q, key)) return 0;
    if (q.texture) q.texture->LastFrame = d3_Frame;
    d3_PolysListed++;
  }
  return 1;
}

void d3mir_DrawMirrored() {
  d3mir_Record* rec = &d3mir_Mirror;
  if (!d3mir_FrameMirror || !rec->planes || !(rec->flags & 1)) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, d3mir_MirrorPolys, rec);
}

void d3mir_Release() {
  m_free(d3mir_Mirror.planes);
  memset(&d3mir_Mirror, 0, sizeof d3mir_Mirror);
  d3mir_FrameMirror = nullptr;
}
