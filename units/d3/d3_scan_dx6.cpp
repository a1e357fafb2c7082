// The triangle scan writer of the shadow mask: screen triangles filled in
// 16.16 fixed point into a square byte or 16-bit map, rows sampled at
// whole pixel rows and spans from ceil(left) to ceil(right) - 1.
#include <cstdint>
#include <cstring>

#include "d3_engine6.h"

uint8_t* d3_ShadowMask;
uint16_t* d3_ShadowMask16;

namespace {

inline int64_t Ceil16(int64_t v) { return (v + 65535) >> 16; }

struct Edge {
  int64_t x0, y0, y1, slope;
};

}  // namespace

int d3_ScanTriangleMask(const d3_Poly* poly, int mode, int size) {
  if (!poly || size <= 0 || (mode > 8 ? !d3_ShadowMask16 : !d3_ShadowMask)) return 0;
  const d3_Point* c[3] = {poly->p0, poly->p1, poly->p2};
  double s = ((double)c[1]->sx - c[0]->sx) * ((double)c[2]->sy - c[0]->sy) -
             ((double)c[2]->sx - c[0]->sx) * ((double)c[1]->sy - c[0]->sy);
  if (s < 0) {
    if (!(poly->flags2 & D3_POLY_DOUBLE_SIDED)) return 0;
    const d3_Point* t = c[0];
    c[0] = c[2];
    c[2] = t;
  }
  int64_t x[3], y[3];
  const int64_t limit = (int64_t)size * 65536 - 1;
  for (int k = 0; k < 3; k++) {
    double fx = (double)c[k]->sx * 65536.0, fy = (double)c[k]->sy * 65536.0;
    // Corners outside the map (or not finite) write nothing.
    if (!(fx >= 0 && fx <= (double)limit && fy >= 0 && fy <= (double)limit)) return 0;
    x[k] = (int64_t)fx;
    y[k] = (int64_t)fy;
  }
  Edge edges[3];
  int n = 0;
  for (int k = 0; k < 3; k++) {
    int a = k, b = (k + 1) % 3;
    if (y[a] == y[b]) continue;   // no height: it bounds no row
    if (y[a] > y[b]) {
      int t = a;
      a = b;
      b = t;
    }
    edges[n++] = Edge{x[a], y[a], y[b], ((x[b] - x[a]) * 65536) / (y[b] - y[a])};
  }
  if (n < 2) return 0;
  int64_t top = y[0] < y[1] ? (y[0] < y[2] ? y[0] : y[2]) : (y[1] < y[2] ? y[1] : y[2]);
  int64_t bottom = y[0] > y[1] ? (y[0] > y[2] ? y[0] : y[2]) : (y[1] > y[2] ? y[1] : y[2]);
  int written = 0;
  for (int64_t row = Ceil16(top); row < Ceil16(bottom); row++) {
    const int64_t r = row << 16;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int e = 0; e < n; e++) {
      if (r < edges[e].y0 || r >= edges[e].y1) continue;
      int64_t xe = edges[e].x0 + ((edges[e].slope * (r - edges[e].y0)) >> 16);
      lo = xe < lo ? xe : lo;
      hi = xe > hi ? xe : hi;
    }
    if (lo > hi) continue;
    int64_t from = Ceil16(lo), to = Ceil16(hi);
    if (from < 0) from = 0;
    if (to > size) to = size;
    if (from >= to || row >= size) continue;
    if (mode > 8) {
      uint16_t* line = d3_ShadowMask16 + (size_t)row * (size_t)size;
      for (int64_t i = from; i < to; i++) line[i] = 0xFFFF;
    } else {
      memset(d3_ShadowMask + (size_t)row * (size_t)size + from, 1, (size_t)(to - from));
    }
    written += (int)(to - from);
  }
  return written > 0;
}
