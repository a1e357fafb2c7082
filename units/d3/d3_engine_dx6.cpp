// The polygon pipeline of the software 3D path: frustum, outcodes, the
// frame's polygon list and its sort, clipping.
#include "d3_engine6.h"

#include <cmath>
#include <cstring>

#include "err.h"
#include "mem.h"

// Collects the frame's polygons with sort keys, orders them by a byte-wise radix sort, and tests
// and clips geometry against the view frustum. d3_BuildFrustum must run first: it fills the planes
// d3_ClipCodes tests and the table of plane subsets for clipping. d3_ClipCodes leaves in each
// polygon's flags the planes its corners lie outside of. d3_ClipPolygon then works on shared
// static buffers, so a caller fills d3_ClipBuffer[0] and d3_ClipInCount, calls it, and uses the
// result before the next call.
d3_PolyList d3_Polys;
d3_ClipPlaneSet d3_FrustumPlanes;
d3_ClipPlaneSet d3_PlaneSubsets[64];
float d3_NearZ = 4.0f, d3_FarZ = 12000.0f;
d3_Point d3_ClipPoints[D3_CLIP_SCRATCH];
d3_Point* d3_ClipBuffer[2][D3_CLIP_SCRATCH];
int d3_ClipInCount, d3_ClipOutCount;

// Closes an open list first, so a second call cannot leak the old arrays. On failure it returns 0
// with neither array left allocated.
int d3_OpenPolyList(int capacity) {
  d3_ClosePolyList();
  if (capacity < 1 || capacity > (1 << 24)) {
    err_Messagef("d3_OpenPolyList(): capacity %d out of range", capacity);
    return 0;
  }
  // The sort scatters entries from one array into the other and back, so both need the full
  // capacity.
  d3_Polys.first = (d3_PolyEntry*)m_alloc_debug(sizeof(d3_PolyEntry) * (size_t)capacity, "d3:PolyList1");
  d3_Polys.second = (d3_PolyEntry*)m_alloc_debug(sizeof(d3_PolyEntry) * (size_t)capacity, "d3:PolyList2");
  if (!d3_Polys.first || !d3_Polys.second) {
    d3_ClosePolyList();
    err_Message("d3_OpenPolyList(): out of memory for the polygon lists");
    return 0;
  }
  d3_Polys.capacity = capacity;
  d3_Polys.write = d3_Polys.count = 0;
  return 1;
}

void d3_ClosePolyList() {
  if (d3_Polys.first) m_free(d3_Polys.first);
  if (d3_Polys.second) m_free(d3_Polys.second);
  d3_Polys = {};
}

// Stores the pointer, not the polygon, which therefore has to outlive the list's use. A closed or
// full list returns 0 and drops the polygon.
int d3_AppendPoly(d3_Poly* poly, uint32_t key) {
  if (!d3_Polys.first || d3_Polys.count >= d3_Polys.capacity) return 0;
  d3_Polys.first[d3_Polys.count++] = d3_PolyEntry{key, poly};
  d3_Polys.write = d3_Polys.count;
  return 1;
}

// A point is inside a plane when its dot product with the normal is at least d. With width 640 and
// focal 320 the half angle is 45 degrees, so plane 0 keeps points with x + z >= 0, apart from the
// tiny bias.
void d3_BuildFrustum(float width, float height, float focal, float near_z, float far_z) {
  double h = std::atan2((double)width / 2, (double)focal), w = std::atan2((double)height / 2, (double)focal);
  float ch = (float)std::cos(h), sh = (float)std::sin(h), cw = (float)std::cos(w), sw = (float)std::sin(w);
  const d3_ClipPlane planes[6] = {
      {ch, 0, sh, -0.000002f}, {-ch, 0, sh, 0.000002f}, {0, cw, sw, 0.000002f},
      {0, -cw, sw, -0.000002f}, {0, 0, 1, near_z},       {0, 0, -1, -far_z},
  };
  d3_NearZ = near_z;
  d3_FarZ = far_z;
  d3_FrustumPlanes.count = 6;
  d3_FrustumPlanes.extra = 0;
  std::memcpy(d3_FrustumPlanes.planes, planes, sizeof planes);
  // Bit k of the index selects plane k, and the chosen planes are packed: index 5 holds planes 0
  // and 2 at places 0 and 1. Index 0 is an empty set, for which d3_ClipPolygon returns no points.
  for (int m = 0; m < 64; m++) {
    d3_ClipPlaneSet& s = d3_PlaneSubsets[m];
    s.count = 0;
    s.extra = 0;
    for (int k = 0; k < 6; k++)
      if (m & (1 << k)) s.planes[s.count++] = planes[k];
  }
}

// Untextured polygons get key 0. The base of 1 keeps texture index 0 apart from them.
uint32_t d3_PolyKeyD3D(const d3_Poly* poly, int texture_index, int transparent) {
  if (!poly || !poly->texture) return 0;
  return (transparent ? (uint32_t)D3_KEY_TRANSPARENT : 1u) + (uint32_t)texture_index;
}

uint32_t d3_PolyKeySoft(const d3_Poly* poly, float far_z) {
  float z = poly->p0->z;
  if (poly->p1->z > z) z = poly->p1->z;
  if (poly->p2->z > z) z = poly->p2->z;
  // The farthest corner decides: z equal to far_z gives 50331648, half of it 25165824. Negative
  // values and NaN end as 0.
  double k = std::nearbyint((double)z * (1.0 / (double)far_z) * 16777216.0 * 3.0);
  // Corners past the far plane are clipped before drawing; the key stays in range.
  if (!(k >= 0)) return 0;
  // Converting a double too large for uint32_t is undefined, so the key saturates, from about 85
  // times far_z on.
  return k > 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)k;
}

namespace {

// Running sums turn the counts into the end of each byte's block. Walking backwards keeps equal
// bytes in their old order, which the later passes rely on: bytes 2, 1, 2 go to places 1, 0, 2.
void RadixPass(const d3_PolyEntry* from, d3_PolyEntry* to, int n, int shift) {
  int end[256] = {};
  for (int i = 0; i < n; i++) end[(from[i].key >> shift) & 255]++;
  for (int b = 1; b < 256; b++) end[b] += end[b - 1];
  for (int i = n - 1; i >= 0; i--) to[--end[(from[i].key >> shift) & 255]] = from[i];
}

inline float Dot(const d3_ClipPlane& p, const d3_Point* q) { return p.nx * q->x + p.ny * q->y + p.nz * q->z; }

}  // namespace

// Sorts ascending from the lowest byte up. The number of passes must stay even so that the result
// ends in d3_Polys.first. With short_keys the upper 16 bits are ignored.
void d3_SortPolys(int count, int short_keys) {
  if (count < 2 || !d3_Polys.first || count > d3_Polys.capacity) return;
  RadixPass(d3_Polys.first, d3_Polys.second, count, 0);
  RadixPass(d3_Polys.second, d3_Polys.first, count, 8);
  if (short_keys) return;
  RadixPass(d3_Polys.first, d3_Polys.second, count, 16);
  RadixPass(d3_Polys.second, d3_Polys.first, count, 24);
}

// Points are coded before polygons, because each polygon combines the codes of its corners. Planes
// absent from mask set no bit.
void d3_ClipCodes(int mask, d3_Point* points, int point_count, d3_Poly* polys, int poly_count) {
  for (int i = 0; i < point_count; i++) {
    d3_Point& p = points[i];
    p.flags = 0;
    for (int k = 0; k < 4; k++)
      if ((mask & (1 << k)) && Dot(d3_FrustumPlanes.planes[k], &p) < d3_FrustumPlanes.planes[k].d)
        p.flags |= (uint8_t)(1 << k);
    if ((mask & D3_PLANE_NEAR) && p.z < d3_NearZ) p.flags |= D3_PLANE_NEAR;
    if ((mask & D3_PLANE_FAR) && p.z > d3_FarZ) p.flags |= D3_PLANE_FAR;
  }
  for (int i = 0; i < poly_count; i++) {
    d3_Poly& q = polys[i];
    q.flags = 0;
    if (q.flags2 & D3_POLY_HIDDEN) continue;
    uint8_t a = q.p0->flags, b = q.p1->flags, c = q.p2->flags;
    // Three corners outside the same plane cannot show anything. Codes 1, 1, 5 share bit 0 and are
    // dropped; 1, 2, 0 share none and are kept with code 3. The mask leaves out the visible bit
    // that an earlier polygon may have set on a shared point.
    if ((a & b & c & D3_PT_CODES) != 0) continue;
    q.flags = (uint8_t)(((a | b | c) & D3_PT_CODES) | D3_POLY_VISIBLE);
    q.p0->flags |= D3_PT_VISIBLE;
    q.p1->flags |= D3_PT_VISIBLE;
    q.p2->flags |= D3_PT_VISIBLE;
  }
}

namespace {

// Blends each byte on its own, so no channel carries into the next: 0 and 255 at t 0.5 give 128.
inline uint32_t LerpBytes(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    float va = (float)((a >> s) & 255), vb = (float)((b >> s) & 255);
    int v = (int)std::lround(va + (vb - va) * t);
    out |= (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v) << s;
  }
  return out;
}

}  // namespace

// Clips against one plane after another, swapping input and output buffer each time, so the
// returned buffer depends on the number of planes. New points live in d3_ClipPoints and are
// overwritten by the next call. On bad input or overflow the count stays 0.
d3_Point** d3_ClipPolygon(const d3_ClipPlaneSet* set) {
  d3_ClipOutCount = 0;
  if (!set || set->count <= 0 || set->count > D3_MAX_CLIP_PLANES || d3_ClipInCount < 1 ||
      d3_ClipInCount > D3_CLIP_SCRATCH)
    return d3_ClipBuffer[1];
  int used = 0, n = d3_ClipInCount, from = 0;
  for (int k = 0; k < set->count && n > 0; k++) {
    const d3_ClipPlane& pl = set->planes[k];
    d3_Point** in = d3_ClipBuffer[from];
    d3_Point** out = d3_ClipBuffer[from ^ 1];
    int m = 0;
    // The edges (previous, current) of the list closed with its first point.
    for (int i = 0; i < n; i++) {
      d3_Point* prev = in[i];
      d3_Point* cur = in[i + 1 < n ? i + 1 : 0];
      float dprev = Dot(pl, prev), dcur = Dot(pl, cur);
      bool pin = dprev >= pl.d, cin = dcur >= pl.d;
      if (pin) {
        if (m >= D3_CLIP_SCRATCH) return d3_ClipBuffer[1];
        out[m++] = prev;
      }
      if (pin != cin) {
        // A set that would run the scratch or the buffers out drops the
        // polygon.
        if (used >= D3_CLIP_SCRATCH || m >= D3_CLIP_SCRATCH) return d3_ClipBuffer[1];
        d3_Point* q = &d3_ClipPoints[used++];
        // One end is inside and the other outside, so the divisor is not zero. Distances 6 and 2
        // against d 4 give t 0.5.
        float t = (pl.d - dprev) / (dcur - dprev);
        q->x = prev->x + (cur->x - prev->x) * t;
        q->y = prev->y + (cur->y - prev->y) * t;
        q->z = prev->z + (cur->z - prev->z) * t;
        q->clip_u = prev->clip_u + (cur->clip_u - prev->clip_u) * t;
        q->clip_v = prev->clip_v + (cur->clip_v - prev->clip_v) * t;
        q->colour = LerpBytes(prev->colour, cur->colour, t);
        float f = (float)prev->fog + ((float)cur->fog - (float)prev->fog) * t;
        q->fog = (uint8_t)std::lround(f < 0 ? 0 : f > 255 ? 255 : f);
        q->flags = 0;   // not projected yet
        q->point_uv = prev->point_uv;
        q->source = nullptr;
        out[m++] = q;
      }
    }
    n = m;
    from ^= 1;
  }
  d3_ClipOutCount = n;
  return d3_ClipBuffer[from];
}
