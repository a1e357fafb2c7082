// The supermap and its rasterizer: heights and ground types from the floor,
// then every mesh's triangles rasterized into the height grid in 16.16
// fixed point with one value per span, stamping blocked and path cells
// around the objects that ask for it.
#include "d3sm.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "err.h"
#include "mem.h"

// Builds a square grid of height bytes, optionally with a ground type per cell, and answers
// position and picking queries from it. d3sm_Build measures the scene to fix origin and steps,
// lays down the floor, lets meshes raise heights and stamp types over it, then marks path
// interiors and the outer border. The lookups reuse that origin and those steps, so they need a
// built map. In scenes without a floor a heights-only map serves as the shadow map. A keyword's
// index in the table below is the ground type it yields.
const char d3sm_GroundKeywords[15][9] = {"_ill*", "_unk*", "SAND", "ERDE", "WIESE", "MOOR", "PFLASTER", "KIESEL",
                                         "FELS", "EIS", "WASSER", "WEG", "WEG", "_ill*", ""};

d3_Supermap* d3sm_ShadowMap;
// Cells per side of the shadow map, a power of two; zero or less keeps it from being created.
int d3sm_ShadowMapSize = 32;

namespace {

// Clearing the lowest set bit leaves zero only if there was just one. Zero and negatives are ruled
// out first.
bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The shift rounds towards minus infinity, so a value just below zero gives -1, where a division
// would give 0.
int FloorDiv16(int64_t v) { return (int)(v >> 16); }
// ceil of a 16.16 value as an integer
int Ceil16(int64_t v) { return (int)((v + 0xFFFF) >> 16); }

}  // namespace

// Compares an upper-cased copy of the first 63 characters, so the table's lower-case entries hold
// their index without matching. The lowest matching index wins: "wiese_weg" gives 4 for WIESE, not
// 11 for WEG.
int d3sm_NameGroundType(const char* name) {
  if (!name || !*name) return D3SM_DEFAULT;
  char up[64];
  size_t n = strnlen(name, 63);
  for (size_t i = 0; i < n; i++) up[i] = (char)toupper((unsigned char)name[i]);
  up[n] = 0;
  for (int k = 0; k < 15; k++)
    if (strstr(up, d3sm_GroundKeywords[k])) return k;
  return D3SM_OTHER;
}

int d3sm_GetGroundType(int x, int z, void* floor) {
  d3_FloorInfo fi;
  if (!floor || !d3fl_GetInfo(floor, &fi) || !fi.TextureIndex || fi.Size <= 0) return D3SM_DEFAULT;
  // The mask wraps coordinates around the floor, so with a size of 64 x = -1 reads column 63. It
  // works only for sizes that are powers of two.
  const int m = fi.Size - 1;
  uint8_t t = fi.TextureIndex[(z & m) * fi.Size + (x & m)];
  // The top bit marks a blocked point and is tested before the value is used as a texture slot;
  // only slots 0 to 7 have names.
  if (t & 0x80) return D3SM_BLOCKED;
  if (t >= 8 || !fi.TextureNames) return D3SM_DEFAULT;
  return d3sm_NameGroundType(fi.TextureNames[t]);
}

// The sign of size picks the kind: 64 gives heights and cells, -32 a 32 x 32 map of heights alone,
// 0 nothing. The caller frees the map with d3sm_Destroy. The build's result is not checked, so
// without a camera the map comes back zeroed and has to be built later.
d3_Supermap* d3sm_Create(void* floor, int size, int layer_mask) {
  if (size == 0) return nullptr;
  const bool heights_only = size < 0;
  const int n = heights_only ? -size : size;
  if (!PowerOfTwo(n) || n > 4096) {
    err_Messagef("d3sm_Create(): size %d is no power of two up to 4096", n);
    return nullptr;
  }
  auto* map = static_cast<d3_Supermap*>(m_alloc_debug(sizeof(d3_Supermap), "d3_sm:Create"));
  if (!map) return nullptr;
  // Zeroing the record first leaves Cells null for a heights-only map and lets d3sm_Destroy run on
  // one that is half allocated.
  memset(map, 0, sizeof *map);
  map->Size = n;
  map->LayerMask = layer_mask;
  map->Heights = static_cast<uint8_t*>(m_alloc_debug((size_t)n * n, "d3_sm:CreateHeight"));
  if (!heights_only)
    map->Cells = static_cast<d3_SupermapCell*>(m_alloc_debug(sizeof(d3_SupermapCell) * n * n, "d3_sm:CreateEntries"));
  if (!map->Heights || (!heights_only && !map->Cells)) {
    err_Message("d3sm_Create(): out of memory");
    d3sm_Destroy(map);
    return nullptr;
  }
  memset(map->Heights, 0, (size_t)n * n);
  if (map->Cells) memset(map->Cells, 0, sizeof(d3_SupermapCell) * n * n);
  d3sm_Build(map, floor);
  return map;
}

// The grids are freed before the record that holds their pointers.
void d3sm_Destroy(d3_Supermap* map) {
  if (!map) return;
  m_free(map->Cells);
  m_free(map->Heights);
  m_free(map);
}

// ------------------------------------------------------------ rasterizer

void d3sm_WriteMax(uint8_t* span, int count, uint8_t value) {
  for (int i = 0; i < count; i++)
    if (span[i] <= value) span[i] = value;
}

namespace {
// Sets the type in a diamond of cells with |dx| + |dy| up to radius, clipped to the grid: radius 1
// covers 5 cells, radius 2 covers 13. Earlier types are overwritten.
void Stamp(d3_SupermapCell* cells, int width, int x0, int y, int radius, int type) {
  for (int dy = -radius; dy <= radius; dy++) {
    int yy = y + dy;
    if (yy < 0 || yy >= width) continue;
    int reach = radius - abs(dy);
    for (int dx = -reach; dx <= reach; dx++) {
      int xx = x0 + dx;
      if (xx >= 0 && xx < width) cells[yy * width + xx].Type = type;
    }
  }
}
}  // namespace

// Raises the span like d3sm_WriteMax and places one stamp, centred on x0, if at least one cell
// took the value. A span hidden under higher ground leaves the types alone; equal height counts as
// written.
void d3sm_WriteMaxStamp(uint8_t* span, int count, uint8_t value, d3_SupermapCell* cells, int width, int x0, int y,
                        int radius, int type) {
  bool wrote = false;
  for (int i = 0; i < count; i++)
    if (span[i] <= value) {
      span[i] = value;
      wrote = true;
    }
  if (wrote) Stamp(cells, width, x0, y, radius, type);
}

// The same test without touching the heights, for objects that mark cells but must not raise them.
// Without a height span there is nothing to be hidden under, so a non-empty span stamps.
void d3sm_WriteStamp(const uint8_t* span, int count, uint8_t value, d3_SupermapCell* cells, int width, int x0, int y,
                     int radius, int type) {
  bool below = !span;
  for (int i = 0; span && i < count && !below; i++) below = span[i] <= value;
  if (below && count > 0) Stamp(cells, width, x0, y, radius, type);
}

namespace {

struct Edge {
  int64_t x, z;          // 16.16 at the current row
  int64_t dxdy, dzdy;    // 16.16 per row
  int end;               // first row no longer covered
};

// Returns d / dy in 16.16. Edges shorter than one row go through a reciprocal: d = 65536 and dy =
// 32768 give inv = 32768 and a result of 131072, which is 2.0. Flat or upward edges give 0.
int64_t Slope(int64_t d, int64_t dy) {
  if (dy <= 0) return 0;
  if (dy >= 65536) return (d * 65536) / dy;
  int64_t inv = ((int64_t)1 << 30) / dy;
  return (d * inv) >> 14;
}

// Starts the edge at the first whole row at or below a. With a at row 1.25 that is row 2, so x and
// z are moved on by 0.75 of a row. The end row is exclusive: b at row 4.0 ends coverage with row
// 3, so stacked edges don't cover a row twice.
Edge MakeEdge(const int64_t a[3], const int64_t b[3]) {
  Edge e;
  int64_t dy = b[1] - a[1];
  e.dxdy = Slope(b[0] - a[0], dy);
  e.dzdy = Slope(b[2] - a[2], dy);
  int first = Ceil16(a[1]);
  int64_t sub = ((int64_t)first << 16) - a[1];
  e.x = a[0] + ((sub * e.dxdy) >> 16);
  e.z = a[2] + ((sub * e.dzdy) >> 16);
  e.end = Ceil16(b[1]);
  return e;
}

}  // namespace

// Takes corners in cell units with a height byte each, and clips rows and columns to the grid.
// Either grid may be null; the mode then loses the parts that need it, and with nothing left the
// call returns.
void d3sm_RasterTriangle(const float pf[3][2], const uint8_t hb[3], uint8_t* heights, int width, int mode,
                         d3_SupermapCell* cells, int radius) {
  if (width <= 0) return;
  int64_t p[3][3];
  for (int i = 0; i < 3; i++) {
    p[i][0] = (int64_t)(pf[i][0] * 65536.0f);
    p[i][1] = (int64_t)(pf[i][1] * 65536.0f);
    p[i][2] = (int64_t)hb[i] << 16;
  }
  // Twice the signed area. At the largest grid of 4096 cells a coordinate difference is at most 28
  // bits, so the products stay well within 64.
  int64_t cross = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
  // The chains below are chosen by vertex order, which puts the next vertex after the top on the
  // right only for a positive winding.
  if (cross < 0)
    for (int c = 0; c < 3; c++) std::swap(p[1][c], p[2][c]);
  int top = 0;
  for (int i = 1; i < 3; i++)
    if (p[i][1] <= p[top][1]) top = i;
  if (p[top][1] >= ((int64_t)width << 16)) return;
  if (!cells) mode &= D3SM_MODE_HEIGHTS;
  if (!heights) mode &= D3SM_MODE_BLOCK | D3SM_MODE_PATH;
  if (mode == 0) return;
  // An object that asks for both blocking and path is stamped as blocked.
  const int type = (mode & D3SM_MODE_BLOCK) ? D3SM_BLOCKED : D3SM_PATH;

  // The plane's height gradient along x.
  double det = (double)cross;
  int64_t dzdx = 0;
  // A triangle without area would divide by zero; it keeps a gradient of 0.
  if (det != 0) {
    double num = (double)(p[1][2] - p[0][2]) * (double)(p[2][1] - p[0][1]) -
                 (double)(p[2][2] - p[0][2]) * (double)(p[1][1] - p[0][1]);
    dzdx = (int64_t)llround(num / det * 65536.0);
  }
  // From the top, the next vertex lies on the right chain, the one after
  // it on the left chain.
  const int r1 = (top + 1) % 3, l1 = (top + 2) % 3;
  Edge left = MakeEdge(p[top], p[l1]);
  Edge right = MakeEdge(p[top], p[r1]);
  bool left_second = false, right_second = false;
  int row = Ceil16(p[top][1]);
  const int bottom = std::max(Ceil16(p[l1][1]), Ceil16(p[r1][1]));
  for (; row < bottom; row++) {
    // When a chain's first edge ends, it goes on from its middle vertex to the other one. A flat
    // top edge ends on its first row and is replaced at once. Each chain has only two edges, so
    // once the second has ended too the loop stops.
    if (row >= left.end && !left_second) {
      left = MakeEdge(p[l1], p[r1]);
      left_second = true;
    }
    if (row >= right.end && !right_second) {
      right = MakeEdge(p[r1], p[l1]);
      right_second = true;
    }
    if (row >= left.end || row >= right.end) break;
    // Rows above the grid are not drawn, but the edges must still be stepped through them to be
    // right on row 0.
    if (row >= 0 && row < width) {
      // A span covers whole columns from the left edge up to but not including the right: edges at
      // 2.25 and 5.0 fill columns 3 and 4, so neighbouring triangles don't share a column.
      int cl = Ceil16(left.x), cr = Ceil16(right.x);
      int x0 = std::max(cl, 0), x1 = std::min(cr, width);
      if (x0 < x1) {
        // The one height for the span is taken at its unclipped first column, even if drawing
        // starts at column 0.
        int64_t value = left.z + ((((int64_t)cl << 16) - left.x) * dzdx >> 16);
        int vb = FloorDiv16(value);
        uint8_t v = (uint8_t)(vb < 0 ? 0 : vb > 255 ? 255 : vb);
        uint8_t* span = heights ? heights + (size_t)row * width + x0 : nullptr;
        if (mode == D3SM_MODE_HEIGHTS)
          d3sm_WriteMax(span, x1 - x0, v);
        else if (mode & D3SM_MODE_HEIGHTS)
          d3sm_WriteMaxStamp(span, x1 - x0, v, cells, width, x0, row, radius, type);
        else
          d3sm_WriteStamp(span, x1 - x0, v, cells, width, x0, row, radius, type);
      }
    }
    left.x += left.dxdy, left.z += left.dzdy;
    right.x += right.dxdy, right.z += right.dzdy;
  }
}

// ------------------------------------------------------------ building

namespace {

struct Bounds {
  // The limits start reversed, so the first point sets both. If no point is added lo stays above
  // hi, which d3sm_Build uses to recognize an empty scene.
  float lo[3] = {1e10f, 1e10f, 1e10f}, hi[3] = {-1e10f, -1e10f, -1e10f};
  void Add(const float p[3]) {
    for (int c = 0; c < 3; c++) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
  }
};

// Left out: layered meshes unless they block or mark a path.
bool Counts(const d3_Object* o) {
  if (!o->Model || !o->DrawData) return false;
  return !((o->Flags3 & D3SM_F3_LAYER) && !(o->Flags3 & (D3SM_F3_BLOCKING | D3SM_F3_PATH)));
}

// Adds the eight transformed box corners, because under a rotation the box's own extremes need not
// be the world's. The world matrix has to be brought up to date before it is read.
signed char BoundsCb(d3_Object* o, void* a) {
  if (!Counts(o) || !d3_Geometry || !d3_Geometry->Box) return 1;
  d3_ValidateWorldMatrix(o);
  float box[8][3];
  if (!d3_Geometry->Box(o->Model, box)) return 1;
  for (auto& c : box) {
    float w[3];
    d3_TransformPoint(c, o->DrawData->WorldMatrix, w);
    static_cast<Bounds*>(a)->Add(w);
  }
  return 1;
}

struct RasterArg {
  d3_Supermap* map;
};

signed char RasterCb(d3_Object* o, void* a) {
  d3_Supermap* map = static_cast<RasterArg*>(a)->map;
  if (!o->Model || !o->DrawData || !d3_Geometry || !d3_Geometry->Faces) return 1;
  const int layer = o->Flags3 & D3SM_F3_LAYER;
  const bool blocking = (o->Flags3 & D3SM_F3_BLOCKING) != 0;
  // An object on a masked layer takes part only if it blocks, and then it stamps without raising
  // heights. With LayerMask 1, an object outside layer 1 does raise them.
  if ((layer & map->LayerMask) && !blocking) return 1;
  int mode = 0;
  if (!(layer & map->LayerMask)) mode |= D3SM_MODE_HEIGHTS;
  if (blocking) mode |= D3SM_MODE_BLOCK;
  if (o->Flags3 & D3SM_F3_PATH) mode |= D3SM_MODE_PATH;
  const int radius = d3sm_Border(map->StepX);
  const float(*pts)[3] = nullptr;
  const d3_PickFace* faces = nullptr;
  int np = 0, nf = 0;
  if (!d3_Geometry->Faces(o->Model, &pts, &np, &faces, &nf) || np <= 0) return 1;
  d3_ValidateWorldMatrix(o);
  const int n = map->Size;
  struct P {
    float w[3];
    float cx, cz;
    uint8_t h;
  };
  std::vector<P> pt((size_t)np);
  for (int i = 0; i < np; i++) {
    P& q = pt[(size_t)i];
    d3_TransformPoint(pts[i], o->DrawData->WorldMatrix, q.w);
    // d3sm_Build spreads the scene over n - 1.75 cells, so adding 0.875 leaves the same margin on
    // both sides: for n = 32 the corners lie between 0.875 and 31.125. Walls use this margin when
    // they are thickened.
    q.cx = (q.w[0] - map->Origin[0]) / map->StepX + 0.875f;
    q.cz = (q.w[2] - map->Origin[2]) / map->StepZ + 0.875f;
    q.h = d3sm_HeightByte(map, q.w[1]);
  }
  for (int f = 0; f < nf; f++) {
    const int* ix = faces[f].Point;
    if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= np || ix[1] >= np || ix[2] >= np) continue;
    const P* v[3] = {&pt[(size_t)ix[0]], &pt[(size_t)ix[1]], &pt[(size_t)ix[2]]};
    float normal[3];
    d3_TriangleNormal(v[0]->w, v[1]->w, v[2]->w, normal);
    bool outside = false;
    // A triangle with one corner off the grid is dropped as a whole, not clipped.
    for (const P* q : v) outside = outside || q->cx < 0 || q->cx >= n || q->cz < 0 || q->cz >= n;
    if (outside) continue;
    float c[3][2] = {{v[0]->cx, v[0]->cz}, {v[1]->cx, v[1]->cz}, {v[2]->cx, v[2]->cz}};
    // A nearly upright face projects to a line and would fill no cells, so it is given thickness
    // below unless the object opts out.
    const bool wall = fabsf(normal[1]) < 0.05f && !(o->Flags3 & D3SM_F3_NOWIDEN);
    if (wall) {
      int hi = 0, lo = 0;
      for (int k = 1; k < 3; k++) {
        if (v[k]->w[1] > v[hi]->w[1]) hi = k;
        if (v[k]->w[1] < v[lo]->w[1]) lo = k;
      }
      auto spread = [&](int k) {
        return fabsf(v[(k + 1) % 3]->w[1] + v[(k + 2) % 3]->w[1] - 2 * v[k]->w[1]);
      };
      // The apex is whichever of the highest and lowest corners stands farther from the other two.
      // For heights 0, 0, 10 the spreads are 20 for the top and 10 for the bottom, so the top is
      // taken.
      int apex = spread(hi) > spread(lo) ? hi : lo;
      const float dx = 0.875f * normal[0], dz = 0.875f * normal[2];
      for (int k = 0; k < 3; k++) {
        // Moving the apex against the normal and the other two along it opens the line into a
        // triangle up to 1.75 cells thick.
        float s = k == apex ? -1.0f : 1.0f;
        c[k][0] += s * dx;
        c[k][1] += s * dz;
      }
    } else {
      float cr = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1]);
      // Other faces count only with a positive winding seen in the grid, which drops those turned
      // the other way and those without area. The negated test drops not-a-number as well.
      if (!(cr > 0)) continue;
    }
    // Thickened corners can leave the grid, so they are pulled back to its first and last cell.
    for (auto& q : c)
      for (float& x : q) x = std::max(0.0f, std::min((float)(n - 1), x));
    const uint8_t h[3] = {v[0]->h, v[1]->h, v[2]->h};
    d3sm_RasterTriangle(c, h, map->Heights, n, mode, map->Cells, radius);
  }
  return 1;
}

// The ground type of a floor point from one reading of the floor: the
// per-point form (d3sm_GetGroundType) reads the floor's record and matches
// the texture's name every time, which for a whole map is most of its cost.
struct GroundTypes {
  const uint8_t* index = nullptr;
  int size = 0;
  // Names are matched once per texture slot here, and At then only reads the result. It must give
  // the same answers as d3sm_GetGroundType.
  int by_slot[8] = {};
  GroundTypes(const d3_FloorInfo& fi) {
    if (!fi.TextureIndex || fi.Size <= 0) return;
    index = fi.TextureIndex;
    size = fi.Size;
    for (int t = 0; t < 8; t++) by_slot[t] = fi.TextureNames ? d3sm_NameGroundType(fi.TextureNames[t]) : D3SM_DEFAULT;
  }
  int At(int x, int z) const {
    if (!index) return D3SM_DEFAULT;
    const int m = size - 1;
    const uint8_t t = index[(z & m) * size + (x & m)];
    if (t & 0x80) return D3SM_BLOCKED;
    return t >= 8 ? D3SM_DEFAULT : by_slot[t];
  }
};

void RasterFloor(d3_Supermap* map, const d3_FloorInfo& fi) {
  const int n = map->Size, fs = fi.Size;
  // With n = 256 and a floor of 64, k is 4 and the gaps between floor points are interpolated.
  // With the sizes swapped k is 0, and blocks of floor points are averaged instead.
  const int k = n / fs;
  const GroundTypes ground(fi);
  auto conv = [&](int x, int z) {
    int h = fi.Heights[(z & (fs - 1)) * fs + (x & (fs - 1))];
    float y = (float)h * fi.HeightStep[1] + fi.Origin[1] - map->Origin[1];
    int b = (int)(y / map->Unit);
    // Heights outside the byte are held at its ends.
    return std::max(0, std::min(255, b));
  };
  uint8_t* H = map->Heights;
  d3_SupermapCell* C = map->Cells;
  if (k >= 1) {
    for (int z = 0; z < fs; z++)
      for (int x = 0; x < fs; x++) {
        H[(z * k) * n + x * k] = (uint8_t)conv(x, z);
        if (C) C[(z * k) * n + x * k].Type = ground.At(x, z);
      }
    // Each pass halves the spacing, using points set by the one before: for k = 4, spacing 4 fills
    // the midpoints and spacing 2 the rest. Neighbours past the last column or row wrap to the
    // first.
    for (int s = k; s >= 2; s /= 2) {
      int h = s / 2;
      for (int by = 0; by < n; by += s)
        for (int bx = 0; bx < n; bx += s) {
          int a = H[by * n + bx], b = H[by * n + ((bx + s) & (n - 1))];
          int c = H[((by + s) & (n - 1)) * n + bx], d = H[((by + s) & (n - 1)) * n + ((bx + s) & (n - 1))];
          // Corners 10, 20, 30 and 40 give a centre of 25, an upper midpoint of (25 + 20 + 40) / 5
          // = 17 and a left one of 21. The right and lower midpoints are set by the neighbouring
          // blocks.
          int centre = (a + b + c + d) / 4;
          H[(by + h) * n + bx + h] = (uint8_t)centre;
          H[by * n + bx + h] = (uint8_t)((centre + 2 * a + 2 * b) / 5);
          H[(by + h) * n + bx] = (uint8_t)((centre + 2 * a + 2 * c) / 5);
          if (C) {
            // Types can't be averaged, so the new cells copy the block's first corner.
            int t = C[by * n + bx].Type;
            C[(by + h) * n + bx + h].Type = t;
            C[by * n + bx + h].Type = t;
            C[(by + h) * n + bx].Type = t;
          }
        }
    }
  } else {
    const int m = fs / n;
    for (int cz = 0; cz < n; cz++)
      for (int cx = 0; cx < n; cx++) {
        // Each cell takes the mean height of its m x m floor points and their most frequent type;
        // on a tie the lower type number stays.
        int sum = 0, count[16] = {};
        for (int z = 0; z < m; z++)
          for (int x = 0; x < m; x++) {
            sum += conv(cx * m + x, cz * m + z);
            if (C) count[ground.At(cx * m + x, cz * m + z) & 15]++;
          }
        H[cz * n + cx] = (uint8_t)(sum / (m * m));
        if (C) {
          int best = 0;
          for (int t = 1; t < 16; t++)
            if (count[t] > count[best]) best = t;
          C[cz * n + cx].Type = best;
        }
      }
  }
}

}  // namespace

int d3sm_Border(float cell_size) {
  // The stamp radius is a quarter of the cells that fit in 50 units, held to 1 to 4. Cells of 5
  // units give 10 / 4 = 2, cells of 50 give 0 and are raised to 1.
  const int b = (int)(50.0f / cell_size + 0.5f) / 4;
  return std::max(1, std::min(4, b));
}

// Vertex heights stay within 1 to 254, apart from the 0 that the grid is cleared to. The limits
// are tested before the conversion because an out-of-range float has no defined integer value.
uint8_t d3sm_HeightByte(const d3_Supermap* map, float y) {
  const float h = (y - map->Origin[1]) / map->Unit;
  // Far outside the byte (or not a number) is held at its ends too.
  if (!(h >= 1.0f)) return 1;
  if (h >= 254.0f) return 254;
  return (uint8_t)(int)h;
}

// Fills an existing map again from the current scene. Returns 1 only for a map with cells, so 0
// from a heights-only map does not mean that the build failed. Bounds must be known before the
// steps, and the floor goes in before the meshes because it overwrites heights while they only
// raise them.
int d3sm_Build(d3_Supermap* map, void* floor) {
  // One cell has no cell size: a grid of fewer than 2 is not built.
  if (!map || !map->Heights || map->Size < 2) return 0;
  if (!d3_ActiveCamera && !d3_Camera) return 0;
  const int n = map->Size;
  Bounds b;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, BoundsCb, &b);
  if (map->Cells) {
    memset(map->Cells, 0, sizeof(d3_SupermapCell) * n * n);
    for (int i = 0; i < n * n; i++) map->Cells[i].Type = D3SM_DEFAULT;
  }
  d3_FloorInfo fi;
  const bool has_floor = floor && d3fl_GetInfo(floor, &fi) && fi.Heights && PowerOfTwo(fi.Size);
  if (has_floor) {
    // Adds the floor's four corners at its lowest and highest tile, so the grid covers the floor
    // even where no mesh stands.
    for (int corner = 0; corner < 4; corner++)
      for (int level = 0; level < 2; level++) {
        float p[3];
        float hb = level ? fi.HighestTile : fi.LowestTile;
        for (int c = 0; c < 3; c++)
          p[c] = fi.Origin[c] + ((corner & 1) ? fi.Size * fi.ColumnStep[c] : 0) +
                 ((corner & 2) ? fi.Size * fi.RowStep[c] : 0) + hb * fi.HeightStep[c];
        b.Add(p);
      }
  }
  // An empty scene gets a unit grid around the origin rather than steps of 0.
  if (b.lo[0] > b.hi[0]) {
    for (int c = 0; c < 3; c++) b.lo[c] = 0, b.hi[c] = 0;
  }
  map->Origin[0] = b.lo[0];
  map->Origin[1] = b.lo[1] + 1;
  // Row 0 lies at the largest z and StepZ is negative, so rows run towards smaller z.
  map->Origin[2] = b.hi[2];
  map->StepX = (b.hi[0] - b.lo[0]) / ((float)n - 1.75f);
  map->StepZ = (b.lo[2] - b.hi[2]) / ((float)n - 1.75f);
  // The height range is divided into 253 steps, the distance between the bytes 1 and 254.
  map->Unit = (b.hi[1] - b.lo[1]) / 253.0f;
  // A scene that is flat along an axis gives a step of 0, by which the raster and the lookups
  // would divide.
  if (map->StepX == 0) map->StepX = 1;
  if (map->StepZ == 0) map->StepZ = -1;
  if (map->Unit == 0) map->Unit = 1;
  // Meshes only raise heights, so without this a rebuild would keep the old scene's peaks.
  memset(map->Heights, 0, (size_t)n * n);
  if (has_floor) RasterFloor(map, fi);
  RasterArg ra{map};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, RasterCb, &ra);
  if (map->Cells) {
    d3_SupermapCell* C = map->Cells;
    // A path cell with path on its four sides becomes inside path; in a 3 x 3 patch only the
    // middle one does. Cells already converted still count as path, so scan order does not matter.
    // The outermost cells are left out because they lack a neighbour.
    for (int r = 1; r < n - 1; r++)
      for (int c = 1; c < n - 1; c++) {
        if (C[r * n + c].Type != D3SM_PATH) continue;
        auto in = [&](int i) { return C[i].Type == D3SM_PATH || C[i].Type == D3SM_INSIDE_PATH; };
        if (in((r - 1) * n + c) && in((r + 1) * n + c) && in(r * n + c - 1) && in(r * n + c + 1))
          C[r * n + c].Type = D3SM_INSIDE_PATH;
      }
    // The border comes last so that no stamp or floor type survives on it; d3sm_FindFreeCell
    // relies on that to stay off the edge.
    for (int i = 0; i < n; i++) {
      C[i].Type = C[(n - 1) * n + i].Type = D3SM_BORDER;
      C[i * n].Type = C[i * n + n - 1].Type = D3SM_BORDER;
    }
  }
  return map->Cells != nullptr;
}

// ------------------------------------------------------------ lookups

bool d3sm_3D2SuperMap(const d3_Supermap* map, const float pos[3], int* column, int* row, float* height) {
  if (!map || !pos || !column || !row) return false;
  float fx = (pos[0] - map->Origin[0]) / map->StepX;
  float fz = (pos[2] - map->Origin[2]) / map->StepZ;
  // Positions up to one cell before the origin are accepted and truncate to cell 0. The negated
  // form also rejects not-a-number.
  if (!(fx > -1.0f && fz > -1.0f) || fx >= (float)map->Size || fz >= (float)map->Size) return false;
  int c = (int)fx, r = (int)fz;
  if (c < 0 || r < 0 || c >= map->Size || r >= map->Size) return false;
  *column = c;
  *row = r;
  if (height) {
    const int m = map->Size - 1, n = map->Size;
    // Reads the middle of a height step. The mask makes the neighbour of the last column or row
    // wrap to the first.
    auto at = [&](int cc, int rr) {
      return ((float)map->Heights[(rr & m) * n + (cc & m)] + 0.5f) * map->Unit + map->Origin[1];
    };
    float base = at(c, r);
    // The height follows the slopes to the next column and the next row. With 10 here, 12 beside,
    // 14 below and fractions 0.5 and 0.25 it is 10 + 1 + 1 = 12.
    float ax = fx - (float)c, az = fz - (float)r;
    *height = base + az * (at(c, r + 1) - base) + ax * (at(c + 1, r) - base);
  }
  return true;
}

// Returns the cell's corner on the origin's side, at the lower edge of its height step;
// d3sm_3D2SuperMap reads half a step higher.
bool d3sm_GetCellPosition(const d3_Supermap* map, int column, int row, float out[3]) {
  if (!map || !out || column < 0 || row < 0 || column >= map->Size || row >= map->Size) return false;
  out[0] = map->Origin[0] + (float)column * map->StepX;
  out[1] = map->Origin[1] + (float)map->Heights[row * map->Size + column] * map->Unit;
  out[2] = map->Origin[2] + (float)row * map->StepZ;
  return true;
}

bool d3sm_PickCell(const d3_Supermap* map, int sx, int sy, int* column, int* row) {
  d3_Object* cam = d3_ActiveCamera;
  if (!map || !cam || !column || !row || !map->Heights) return false;
  // The view ray in camera space, turned into the world by the camera's
  // rotation (its matrix maps the world into the camera).
  const float rc[3] = {(float)sx - d3_View.CentreX, -((float)sy - d3_View.CentreY), d3_View.Focal};
  float rw[3];
  // Multiplying by the transposed matrix undoes a pure rotation, so no inverse is needed.
  for (int i = 0; i < 3; i++) rw[i] = rc[0] * cam->Matrix[i * 4] + rc[1] * cam->Matrix[i * 4 + 1] + rc[2] * cam->Matrix[i * 4 + 2];
  const int n = map->Size;
  // Direction and camera position are put into grid units (columns, height steps, rows), so the
  // march can compare directly with the height bytes.
  float d[3] = {rw[0] / map->StepX, rw[1] / map->Unit, rw[2] / map->StepZ};
  float cp[3];
  for (int c = 0; c < 3; c++) cp[c] = cam->Position[c] + cam->Offset[c];
  float p[3] = {(cp[0] - map->Origin[0]) / map->StepX, (cp[1] - map->Origin[1]) / map->Unit,
                (cp[2] - map->Origin[2]) / map->StepZ};
  // A ray that is nearly vertical stays over one cell. Looking up with the ground below the camera
  // hits nothing.
  if (fabsf(d[0]) < 0.0001f && fabsf(d[2]) < 0.0001f) {
    int c = (int)p[0], r = (int)p[2];
    if (p[0] < 0 || p[2] < 0 || c >= n || r >= n) return false;
    if (d[1] > 0 && (float)map->Heights[r * n + c] < p[1]) return false;
    *column = c;
    *row = r;
    return true;
  }
  if (p[0] < 0) return false;
  // Scaled so that the longer horizontal component is one cell per step. The ray is sampled once
  // per step and may cut across a cell's corner without testing it.
  float len = std::max(fabsf(d[0]), fabsf(d[2]));
  for (int c = 0; c < 3; c++) d[c] /= len;
  for (int step = 0; step <= 4 * n; step++) {
    if (p[0] < 0 || p[0] >= n || p[2] < 0 || p[2] >= n) return false;
    int c = (int)p[0], r = (int)p[2];
    // The first cell whose height reaches the ray is the hit, so a camera already below the
    // surface picks its own cell.
    if ((float)map->Heights[r * n + c] >= p[1]) {
      *column = c;
      *row = r;
      return true;
    }
    for (int k = 0; k < 3; k++) p[k] += d[k];
  }
  return false;
}

bool d3sm_FindFreeCell(const d3_Supermap* map, int column, int row, int* oc, int* orow) {
  if (!map || !map->Cells || !oc || !orow) return false;
  const int n = map->Size;
  // Searches diamonds of growing |dx| + |dy| around the start, so the first cell found is a
  // nearest one by that measure, with lower rows first. The start may lie off the grid; cells at a
  // distance of n or more are not tried.
  for (int rad = 0; rad < n; rad++)
    for (int dy = -rad; dy <= rad; dy++) {
      int r = row + dy;
      if (r < 0 || r >= n) continue;
      int reach = rad - abs(dy);
      const int xs[2] = {column - reach, column + reach};
      // At the tips of the diamond both columns are the same cell, so it is tested once.
      for (int k = 0; k < (reach ? 2 : 1); k++) {
        int c = xs[k];
        if (c < 0 || c >= n) continue;
        int t = map->Cells[r * n + c].Type;
        if (t != D3SM_BLOCKED && t != D3SM_BORDER) {
          *oc = c;
          *orow = r;
          return true;
        }
      }
    }
  return false;
}

// ------------------------------------------------------------ the shadow map

void d3_SceneLoadedSupermap() {
  // A scene with a floor has no shadow map; the pointer is cleared so that nobody uses the freed
  // one.
  if (d3_CurFloor) {
    d3sm_Destroy(d3sm_ShadowMap);
    d3sm_ShadowMap = nullptr;
    return;
  }
  // An existing map is rebuilt in place and keeps its size, so a change of d3sm_ShadowMapSize
  // takes effect only when the map is next created.
  if (d3sm_ShadowMap)
    d3sm_Build(d3sm_ShadowMap, nullptr);
  else if (d3sm_ShadowMapSize > 0)
    d3sm_ShadowMap = d3sm_Create(nullptr, -d3sm_ShadowMapSize, 1);
}

// Refreshes the shadow map from the objects' present positions, at the cost of a full rebuild.
// With a floor it does nothing.
void d3sm_UpdateObjectMap() {
  if (!d3_CurFloor) d3_SceneLoadedSupermap();
}
