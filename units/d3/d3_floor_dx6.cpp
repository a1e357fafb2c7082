// The floor tiles of game_ddraw: every tile chooses a step of 1, 2 or 4
// height-map cells by its distance from the camera (with hysteresis and the
// neighbour rule), builds its camera-space points coloured from the light
// map and its triangles with one composed texture per quad, closes its
// seams to finer neighbours by midpoints, and hands the visible triangles
// to the frame's polygon list.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3d6.h"
#include "d3fl.h"
#include "d3fl6.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

// Keeps one floor at a time in s_State and turns it into camera-space triangles. d3fl_DrawFloor
// rebuilds only when the matrix changed or something marked the floor; otherwise it reuses the
// stored points and just clips, projects and lists them. A rebuild settles the steps of all tiles
// first, then makes grids, triangles and finally point positions, because seams depend on the
// neighbours' steps and add points of their own. d3fl_DrawFloorWater relies on the visibility and
// clip codes this leaves behind, so it comes after the ground.
float d3fl_StepThreshold2 = 40.0f, d3fl_StepThreshold4 = 90.0f;

namespace {

// The height-map point a tile point stands on (column, row; not wrapped).
struct SourcePoint {
  int32_t x, y;
};

// points and sources run in parallel, as do polys and uv. The first cols x rows points are the
// grid, row by row, and seam midpoints follow. Polygons hold raw pointers into points and uv, so
// these arrays must not move while the polygons are in use.
struct Tile {
  uint8_t step;       // 0 not drawn, 1, 2 or 4
  uint8_t previous;   // the step of the last rebuild, 255 after marking
  d3fl_StepHold hold;
  uint8_t visible;
  uint8_t code;       // clip code of the tile's box
  float nearest, farthest, distance, bias;
  int cols, rows;     // grid points per side at the current step
  d3_Point* points;
  SourcePoint* sources;
  int point_count, point_capacity;
  d3_Poly* polys;
  float (*uv)[6];
  int poly_count, poly_capacity;
  // The water of the tile in camera space, rewritten every frame.
  d3_Point* water_points;
  d3_Poly* water_polys;
  float (*water_uv)[6];
  int water_point_capacity, water_poly_capacity, water_poly_count;
};

// State of the floor drawn last. InflateFor frees it all before it takes another floor.
struct FloorState {
  const d3_Floor* floor;
  Tile tiles[D3FL_TILES * D3FL_TILES];
  uint8_t* divide[3];          // steps 1, 2, 4: bit 7 the diagonal
  d3fl_Sources sources;
  char source_names[D3FL_SLOTS][D3FL_NAME];   // the floor's slot names the sources were loaded for
  float matrix[16];            // floor to camera of the last rebuild
  bool built;
  uint8_t dirty;
};

FloorState s_State;

// The frame's colour terms: ambient, point-light colour, tint.
float s_A[3], s_P[3], s_K[3];

int StepIndex(int s) { return s == 4 ? 2 : s == 2 ? 1 : 0; }

void FreeTile(Tile& t) {
  m_free(t.water_points);
  m_free(t.water_polys);
  m_free(t.water_uv);
  m_free(t.points);
  m_free(t.sources);
  m_free(t.polys);
  m_free(t.uv);
  t = Tile{};
}

// Everything is freed before the assignment, which would otherwise lose the pointers. It also
// clears floor and built, so the next InflateFor starts from nothing.
void FreeState() {
  for (Tile& t : s_State.tiles) FreeTile(t);
  for (uint8_t*& d : s_State.divide) {
    m_free(d);
    d = nullptr;
  }
  d3fl_FreeSources(&s_State.sources);
  s_State = FloorState{};
}

// The mask wraps the whole index, not each axis: with Size 256, x = 256 in row 0 reads column 0 of
// row 1. It needs a power-of-two Size.
inline int H(const d3_Floor* f, int x, int y) { return f->Heights[(size_t)((x + y * f->Size) & (f->Size * f->Size - 1))]; }

// The three divide maps: the diagonal over the smaller height step of each
// quad of the step, then the reach table of the light map.
void BuildDivideMaps(const d3_Floor* f) {
  const int n = f->Size;
  for (int k = 0; k < 3; k++) {
    const int s = 1 << k, q = n / s;
    uint8_t* d = s_State.divide[k];
    if (!d) continue;
    for (int y = 0; y < q; y++)
      for (int x = 0; x < q; x++) {
        const int X = x * s, Y = y * s;
        // Compares the height steps along the two diagonals, and a tie sets the bit. Top-left 10,
        // bottom-right 12, top-right 10 and bottom-left 20 compare 2 with 10 and give 0x80.
        const bool b = std::abs(H(f, X, Y) - H(f, X + s, Y + s)) <= std::abs(H(f, X + s, Y) - H(f, X, Y + s));
        d[y * q + x] = b ? 0x80 : 0;
      }
  }
}

void ApplyDiagonalTable(const d3_Floor* f) {
  // Without a light map the choice made from the heights stands. Otherwise bit 7 of the light at
  // the four corners can override it, so this has to run after BuildDivideMaps, which overwrites
  // whole bytes.
  if (!f->Light) return;
  const int n = f->Size, mask = n * n - 1;
  auto reach = [&](int x, int y) { return (f->Light[(x + y * n) & mask] >> 7) & 1; };
  for (int k = 0; k < 3; k++) {
    const int s = 1 << k, q = n / s;
    uint8_t* d = s_State.divide[k];
    if (!d) continue;
    for (int y = 0; y < q; y++)
      for (int x = 0; x < q; x++) {
        const int X = x * s, Y = y * s;
        const int bits = reach(X, Y) << 3 | reach(X + s, Y) << 2 | reach(X, Y + s) << 1 | reach(X + s, Y + s);
        const int e = d3fl_DiagonalEffect(bits);
        if (e > 0) d[y * q + x] |= 0x80;
        else if (e < 0) d[y * q + x] &= (uint8_t)~0x80;
      }
  }
}

// p is the number of quads per side at the finest permitted step. The sizes cover the grid and one
// extra point and triangle for each segment on the four sides: p = 16 needs 289 + 64 points and
// 512 + 64 triangles, and gets room for 396 and 658. A partial failure frees the whole tile.
bool AllocTile(Tile& t, int p) {
  const int pc = (p + 2) * (p + 2) + 4 * p + 8, qc = 2 * (p + 1) * (p + 1) + 4 * p + 16;
  if (!t.points) {
    t.points = (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)pc, "d3_fl:TilePoints");
    t.sources = (SourcePoint*)m_alloc_debug(sizeof(SourcePoint) * (size_t)pc, "d3_fl:TilePoints");
    t.point_capacity = pc;
  }
  if (!t.polys) {
    t.polys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)qc, "d3_fl:TilePolys");
    t.uv = (float(*)[6])m_alloc_debug(sizeof(float) * 6 * (size_t)qc, "d3_fl:TileBPBuffer");
    t.poly_capacity = qc;
  }
  if (!t.points || !t.sources || !t.polys || !t.uv) {
    FreeTile(t);
    return false;
  }
  memset(t.points, 0, sizeof(d3_Point) * (size_t)pc);
  for (int i = 0; i < pc; i++) t.points[i].colour = t.points[i].lit = 0xFFFFFFFFu;
  memset(t.polys, 0, sizeof(d3_Poly) * (size_t)qc);
  t.step = 0;
  t.previous = 255;
  t.hold = d3fl_StepHold{};
  t.point_count = t.poly_count = 0;
  return true;
}

// The source images of a slot from the floor's texture name; a floor
// texture that exists only in its fine form serves at every level.
void LoadSlotSources(const d3_Floor* f, int slot) {
  // The name is recorded even if loading fails, so FollowReplacedTextures does not try again every
  // frame.
  snprintf(s_State.source_names[slot], D3FL_NAME, "%s", f->TextureNames[slot]);
  for (uint32_t*& img : s_State.sources.image[slot]) {
    m_free(img);
    img = nullptr;
  }
  const char* name = f->TextureNames[slot];
  if (!name[0]) return;
  char high[D3FL_NAME + 8], path[VFS_PATH_SIZE];
  snprintf(high, sizeof high, "%.63s_high", name);
  const bool plain = d3ts_GetTexturePath(name, path, sizeof path);
  // The _high name is used only when the plain one is absent and _high exists. If neither does,
  // the plain name goes on and appears in the error message.
  d3fl_LoadSources(&s_State.sources, slot, plain || !d3ts_GetTexturePath(high, path, sizeof path) ? name : high);
}

// A slot whose texture was replaced (the seasons) gets its sources again;
// the composed quads are stale then, and the tiles take new ones.
void FollowReplacedTextures(const d3_Floor* f) {
  bool changed = false;
  for (int i = 0; i < D3FL_SLOTS; i++)
    if (strcmp(s_State.source_names[i], f->TextureNames[i]) != 0) {
      LoadSlotSources(f, i);
      changed = true;
    }
  if (!changed) return;
  // The flush releases textures that the tiles' polygons still point to. Those pointers are
  // cleared below, and previous = 255 makes the next rebuild fetch new ones.
  d3fl_FlushTextureCache();
  for (Tile& t : s_State.tiles) {
    t.previous = 255;
    for (int i = 0; i < t.poly_count; i++) t.polys[i].texture = nullptr;
  }
  s_State.dirty = 1;
}

}  // namespace

// The floor's pictures read again: its stock textures, and, for the floor
// being drawn, the source images its tile textures are composed from.
void d3fl_ReloadFloorTextures(d3_Floor* f) {
  if (!f) return;
  for (int i = 0; i < D3FL_SLOTS; i++)
    if (f->Textures[i]) d3ts_Reload(f->Textures[i]);
  if (s_State.floor != f || !s_State.built) return;
  for (int i = 0; i < D3FL_SLOTS; i++) LoadSlotSources(f, i);
  for (Tile& t : s_State.tiles) {
    // No step equals 255, so d3fl_UpdateTileSteps will report a change.
    t.previous = 255;
    for (int i = 0; i < t.poly_count; i++) t.polys[i].texture = nullptr;
  }
  s_State.dirty = 1;
}

namespace {

// Allocates the divide maps and every tile's buffers for the finest step,
// loads the floor's source images and marks the tiles for rebuilding.
bool InflateFor(const d3_Floor* f) {
  if (s_State.floor == f && s_State.built) return true;
  FreeState();
  if (!f || !f->Heights || !f->TextureIndex || f->Size < D3FL_MIN_SIZE || (f->Size & (f->Size - 1))) {
    if (f && f->Size > 0 && (f->Size & (f->Size - 1)))
      err_Messagef("d3fl_InflateMaps(): floor \"%s\": size %d is not a power of two", f->Name, f->Size);
    return false;
  }
  s_State.floor = f;
  const size_t nn = (size_t)f->Size * f->Size;
  // One byte per quad, a quarter as many at each coarser step: 65536, 16384 and 4096 for a Size of
  // 256.
  for (int k = 0; k < 3; k++) s_State.divide[k] = (uint8_t*)m_alloc_debug(nn >> (2 * k), "d3fl:Inflate(f->divide)");
  if (!s_State.divide[0] || !s_State.divide[1] || !s_State.divide[2]) {
    FreeState();
    return false;
  }
  const int shift = f->Mode & 3;
  // The low two bits of Mode set the finest step, which d3fl_NeighbourRule enforces, so the
  // buffers need no room for finer grids.
  const int p = f->TileSize >> (shift > 2 ? 2 : shift);
  for (Tile& t : s_State.tiles)
    if (!AllocTile(t, p)) {
      FreeState();
      return false;
    }
  for (int i = 0; i < D3FL_SLOTS; i++) LoadSlotSources(f, i);
  BuildDivideMaps(f);
  ApplyDiagonalTable(f);
  s_State.built = true;
  s_State.dirty = 1;
  return true;
}

// With flag 2 the ambient and point terms vanish and the tint is 1, so points show the light map
// as plain grey.
void ColourTerms(const d3_Floor* f) {
  const bool plain = (f->Flags & 2) != 0;
  for (int c = 0; c < 3; c++) {
    s_A[c] = plain ? 0.0f : d3_Ambient[c];
    s_P[c] = plain ? 0.0f : d3_SecondColour[c];
    s_K[c] = plain ? 1.0f : f->SunColour[c];
  }
}

void SetPoint(const d3_Floor* f, const float o[3], const float cs[3], const float rs[3], const float hs[3],
              const SourcePoint& sp, d3_Point* p) {
  const int idx = (sp.x + sp.y * f->Size) & (f->Size * f->Size - 1);
  const float h = f->Heights[idx];
  // The origin plus column, row and height times their camera-space steps, one addition chain
  // instead of a full matrix product. The indexing from x needs x, y and z to be adjacent.
  for (int i = 0; i < 3; i++) (&p->x)[i] = o[i] + cs[i] * (float)sp.x + rs[i] * (float)sp.y + hs[i] * h;
  // Without a light map the value is 0, which leaves only the ambient colour.
  const uint8_t L = f->Light ? f->Light[idx] : 0;
  p->colour = p->lit = 0xFF000000u | d3fl_ShadeColour(L, s_A, s_P, s_K);
  p->fog = 255;
}

// Multiplies the floor's three step vectors by the matrix once, so that SetPoint need not do it
// per point. The matrix itself goes back to the caller, and d3fl_DrawFloor compares it with the
// last one.
void FloorAxes(const d3_Floor* f, float m[16], float o[3], float cs[3], float rs[3], float hs[3]) {
  d3fl_FloorMatrix(f, m);
  for (int i = 0; i < 3; i++) {
    o[i] = m[12 + i];
    cs[i] = f->ColumnStep[0] * m[i] + f->ColumnStep[1] * m[4 + i] + f->ColumnStep[2] * m[8 + i];
    rs[i] = f->RowStep[0] * m[i] + f->RowStep[1] * m[4 + i] + f->RowStep[2] * m[8 + i];
    hs[i] = f->HeightStep[0] * m[i] + f->HeightStep[1] * m[4 + i] + f->HeightStep[2] * m[8 + i];
  }
}

// The tile's grid points: t / s + 1 per side, 4 / s fewer in the last
// column and row (the floor does not wrap there).
void BuildGrid(const d3_Floor* f, int tc, int tr, Tile& t) {
  const int T = f->TileSize, s = t.step;
  t.cols = d3fl_TilePointCount(T, s, tc == D3FL_TILES - 1);
  t.rows = d3fl_TilePointCount(T, s, tr == D3FL_TILES - 1);
  t.point_count = 0;
  // Setting cols to 0 makes BuildTriangles leave the tile empty rather than write past its
  // buffers.
  if (t.cols < 2 || t.rows < 2 || t.cols * t.rows > t.point_capacity) {
    t.cols = t.rows = 0;
    return;
  }
  for (int r = 0; r < t.rows; r++)
    for (int c = 0; c < t.cols; c++) t.sources[t.point_count++] = SourcePoint{tc * T + c * s, tr * T + r * s};
}

// A full buffer drops the triangle silently. The coordinates are copied into the uv slot with the
// polygon's own index.
void AddPoly(Tile& t, int a, int b, int c, const float uv[6], d3_Texture* tex) {
  if (t.poly_count >= t.poly_capacity) return;
  d3_Poly& q = t.polys[t.poly_count];
  memset(&q, 0, sizeof q);
  q.p0 = &t.points[a];
  q.p1 = &t.points[b];
  q.p2 = &t.points[c];
  memcpy(t.uv[t.poly_count], uv, sizeof(float) * 6);
  q.uv = t.uv[t.poly_count];
  q.texture = tex;
  q.depth_bias = 16.0f;   // water and shadows lie on the ground in front of it
  t.poly_count++;
}

// The midpoint of two points of the tile as a new point; -1 when full.
int Midpoint(Tile& t, int a, int b) {
  // A seam needs a smaller neighbouring step, so s is at least 2 and the midpoint falls on a map
  // cell: 4 and 8 give 6. The search starts behind the grid and reuses a midpoint that was already
  // made.
  const SourcePoint m = {(t.sources[a].x + t.sources[b].x) / 2, (t.sources[a].y + t.sources[b].y) / 2};
  for (int i = t.cols * t.rows; i < t.point_count; i++)
    if (t.sources[i].x == m.x && t.sources[i].y == m.y) return i;
  if (t.point_count >= t.point_capacity) return -1;
  // Only the map position is stored. SetPoint later reads the real height there, so the point
  // meets the finer neighbour's vertex instead of lying on the average.
  t.sources[t.point_count] = m;
  return t.point_count++;
}

// Triangles of every quad along its divide-map diagonal, one composed
// texture per quad; then the seams to finer neighbours.
void BuildTriangles(const d3_Floor* f, int tc, int tr, Tile& t) {
  t.poly_count = 0;
  if (t.cols < 2) return;
  const int s = t.step, n = f->Size, q = n / s;
  const uint8_t* d = s_State.divide[StepIndex(s)];
  for (int r = 0; r + 1 < t.rows; r++)
    for (int c = 0; c + 1 < t.cols; c++) {
      const int tl = r * t.cols + c, tr2 = tl + 1, bl = tl + t.cols, br = bl + 1;
      const int X = t.sources[tl].x, Y = t.sources[tl].y;
      const uint8_t e = d ? d[((Y / s) & (q - 1)) * q + ((X / s) & (q - 1))] : 0x80;
      int set = 0;
      if (e & 0x40) set = d3_NoiseTable[(Y & 255) * 256 + (X & 255)] & 63;
      d3_Texture* tex = d3fl_GetTileTexture(f->TextureIndex, n, X, Y, s, &s_State.sources);
      const float(*uv)[3][2] = d3fl_CoordinateSets[set];
      // With bit 7 the two triangles share the bottom-left to top-right edge, without it the
      // top-left to bottom-right one. The four corner orders match the coordinate sets 0 to 3.
      if (e & 0x80) {
        AddPoly(t, bl, tl, tr2, &uv[0][0][0], tex);
        AddPoly(t, tr2, br, bl, &uv[1][0][0], tex);
      } else {
        AddPoly(t, tl, br, bl, &uv[2][0][0], tex);
        AddPoly(t, tl, tr2, br, &uv[3][0][0], tex);
      }
    }
  // Seams: a side whose drawn neighbour has the smaller step gets the
  // midpoint of every segment on it, and the triangle there is split.
  const int T = f->TileSize;
  // Reads the neighbours' current steps, so all steps must be final before any tile's triangles
  // are built. Tiles that are not drawn cause no seam.
  auto finer = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= D3FL_TILES || r >= D3FL_TILES) return false;
    const uint8_t ns = s_State.tiles[r * D3FL_TILES + c].step;
    return ns != 0 && ns < s;
  };
  const bool side[4] = {finer(tc - 1, tr), finer(tc + 1, tr), finer(tc, tr - 1), finer(tc, tr + 1)};
  if (!side[0] && !side[1] && !side[2] && !side[3]) return;
  const int x0 = tc * T, y0 = tr * T, x1 = x0 + (t.cols - 1) * s, y1 = y0 + (t.rows - 1) * s;
  auto on_seam = [&](int a, int b) {
    const SourcePoint &A = t.sources[a], &B = t.sources[b];
    // Grid edges measure s this way, diagonals 2s and halves of a split edge s / 2. Only whole
    // grid edges pass, so no edge is split twice and the loop ends.
    if (std::abs(A.x - B.x) + std::abs(A.y - B.y) != s) return false;
    if (A.x == B.x) return (A.x == x0 && side[0]) || (A.x == x1 && side[1]);
    return (A.y == y0 && side[2]) || (A.y == y1 && side[3]);
  };
  for (int i = 0; i < t.poly_count; i++) {
    d3_Poly& qq = t.polys[i];
    const int v[3] = {(int)(qq.p0 - t.points), (int)(qq.p1 - t.points), (int)(qq.p2 - t.points)};
    for (int k = 0; k < 3; k++) {
      const int a = v[k], b = v[(k + 1) % 3], c = v[(k + 2) % 3];
      if (!on_seam(a, b) || t.poly_count >= t.poly_capacity) continue;
      const int m = Midpoint(t, a, b);
      if (m < 0) break;
      const float* w = t.uv[i];
      const float ua = w[2 * k], va = w[2 * k + 1], ub = w[2 * ((k + 1) % 3)], vb = w[2 * ((k + 1) % 3) + 1];
      const float uc = w[2 * ((k + 2) % 3)], vc = w[2 * ((k + 2) % 3) + 1];
      const float um = (ua + ub) / 2, vm = (va + vb) / 2;
      const float first[6] = {ua, va, um, vm, uc, vc}, second[6] = {um, vm, ub, vb, uc, vc};
      d3_Texture* tex = qq.texture;
      // The second half goes to the end of the list, where the growing loop reaches it later and
      // checks its other edges.
      AddPoly(t, m, b, c, second, tex);
      // The triangle itself becomes the first half and is looked at again
      // (a corner quad can have two seam edges).
      qq.p0 = &t.points[a];
      qq.p1 = &t.points[m];
      qq.p2 = &t.points[c];
      memcpy(t.uv[i], first, sizeof first);
      i--;
      break;
    }
  }
}

void Project(d3_Point* points, int point_count, d3_Poly* polys, int poly_count) {
  const d3_ViewState& v = d3_View;
  const bool fog = v.FogOn != 0;
  for (int i = 0; i < point_count; i++) {
    d3_Point* p = &points[i];
    p->colour = p->lit;
    // Points in front of the near plane keep no valid screen position, since dividing by a z near
    // zero would be meaningless.
    if (!(p->flags & D3_PT_VISIBLE) || (p->flags & D3_PLANE_NEAR)) continue;
    const float r = 1.0f / p->z;
    p->sx = v.Focal * p->x * r + v.CentreX;
    p->sy = -v.Focal * p->y * r + v.CentreY;
    p->rhw = r;
    p->fog = fog ? d3_FogByte(p) : 255;
  }
  for (int i = 0; i < poly_count; i++) {
    d3_Poly& q = polys[i];
    if (!(q.flags & D3_POLY_VISIBLE)) continue;
    // At least one corner has no screen position here, so facing cannot be decided yet and the
    // flag defers it.
    if ((q.p0->flags | q.p1->flags | q.p2->flags) & D3_PLANE_NEAR) {
      q.flags |= D3_POLY_LATE_FACING;
      continue;
    }
    const d3_Point *a = q.p0, *b = q.p1, *c = q.p2;
    // Compares the two products of the screen-space cross product. Corners (0,0), (1,0), (1,1),
    // clockwise with y downwards, give 0 > 1 and stay visible; swapping the last two gives 1 > 0
    // and hides the polygon. A zero area stays visible.
    if ((a->sx - c->sx) * (a->sy - b->sy) > (a->sx - b->sx) * (a->sy - c->sy)) q.flags &= (uint8_t)~D3_POLY_VISIBLE;
    else q.flags &= (uint8_t)~D3_POLY_LATE_FACING;
  }
}

// The tile's water: the shared water build's vertices (floor-local, with
// waves, colour and alpha written for this frame) turned into camera space,
// one polygon per wet triangle with its region's texture.
bool GrowWater(Tile& t, int points, int polys) {
  // The old contents are not copied, as BuildWater rewrites them every frame. A failed allocation
  // sets the capacity to 0, so the next call tries again.
  if (points > t.water_point_capacity) {
    m_free(t.water_points);
    t.water_points = (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)points, "d3_fl:TileWaterPoints");
    t.water_point_capacity = t.water_points ? points : 0;
  }
  if (polys > t.water_poly_capacity) {
    m_free(t.water_polys);
    m_free(t.water_uv);
    t.water_polys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)polys, "d3_fl:TileWaterPolys");
    t.water_uv = (float(*)[6])m_alloc_debug(sizeof(float) * 6 * (size_t)polys, "d3_fl:TileWaterPolys");
    t.water_poly_capacity = t.water_polys && t.water_uv ? polys : 0;
  }
  return t.water_point_capacity >= points && t.water_poly_capacity >= polys;
}

void BuildWater(d3_Floor* f, d3_FloorTile& ft, Tile& t, const float m[16]) {
  // Reset before the checks, so a tile that fails one lists no water from the frame before.
  t.water_poly_count = 0;
  if (!ft.HasWater || !ft.WaterVertices || !ft.WaterIndices || !ft.Strips || ft.WaterVertexCount <= 0) return;
  if (!GrowWater(t, ft.WaterVertexCount, ft.WaterTriangleCount)) return;
  d3fl_FillTileWater(f, &ft);
  for (int i = 0; i < ft.WaterVertexCount; i++) {
    const d3_FloorVertex& v = ft.WaterVertices[i];
    d3_Point& p = t.water_points[i];
    memset(&p, 0, sizeof p);
    const float q[3] = {v.x, v.y, v.z};
    d3_TransformPoint(q, m, &p.x);
    p.colour = p.lit = v.colour;   // 0xAARRGGBB: bytes B, G, R, A
    p.fog = 255;
  }
  for (int r = 0; r < ft.TileRegionCount; r++) {
    const d3_FloorTileRegion& e = ft.TileRegions[r];
    if (e.Region < 0 || e.Region >= f->WaterRegionCount) continue;
    d3_Texture* tex = f->WaterRegions[e.Region].FrameTexture;
    for (int k = 0; k < e.TriangleCount && t.water_poly_count < t.water_poly_capacity; k++) {
      // FirstIndex counts indices, not triangles: with 6 and k = 1 the triangle uses entries 9, 10
      // and 11.
      const uint16_t* ix = ft.WaterIndices + e.FirstIndex + 3 * k;
      if (ix[0] >= ft.WaterVertexCount || ix[1] >= ft.WaterVertexCount || ix[2] >= ft.WaterVertexCount) continue;
      d3_Poly& q = t.water_polys[t.water_poly_count];
      memset(&q, 0, sizeof q);
      q.p0 = &t.water_points[ix[0]];
      q.p1 = &t.water_points[ix[1]];
      q.p2 = &t.water_points[ix[2]];
      float* uv = t.water_uv[t.water_poly_count];
      for (int c = 0; c < 3; c++) {
        uv[2 * c] = ft.WaterVertices[ix[c]].u;
        uv[2 * c + 1] = ft.WaterVertices[ix[c]].v;
      }
      q.uv = uv;
      q.texture = tex;
      q.flags2 = D3_POLY_DOUBLE_SIDED;
      t.water_poly_count++;
    }
  }
}

// Composes a cache texture the first time a frame draws it.
void ComposeIfNeeded(d3_Texture* tex) {
  d3fl_CacheEntry* e = d3fl_EntryOf(tex);
  if (!e || e->composed || !tex->DdSurface) return;
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  // If the lock fails, composed stays 0 and the next draw tries again.
  if (dx6_Lock(tex->DdSurface, nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return;
  // The surface gives its pitch in bytes and the composers count 16-bit pixels.
  d3fl_ComposeTileTexture(e, (uint16_t*)d.lpSurface, (int)(d.lPitch / 2));
  dx6_Unlock(tex->DdSurface, nullptr);
  if (!(tex->DdFlags & TS_FLAG_NO_MIPMAPS)) d3d_CopyTexture(tex->DdSurface, nullptr);
  e->composed = 1;
}

}  // namespace

// ------------------------------------------------------------- the rules

int d3fl_ChooseTileStep(float cells, int visible, float t2, float t4, float bias) {
  // The fewer tiles are visible, the farther out the fine steps reach. With 20 visible, m is 8, so
  // thresholds of 40 and 90 become 48 and 98, and a tile 60 cells away gets step 2. Above 40
  // visible tiles m is negative.
  const float m = (float)(40 - visible) * 0.4f;
  if (cells > m + t4 + bias) return 4;
  if (cells > m + t2 + bias) return 2;
  return 1;
}

// A tile not drawn before, or marked with 255, takes the wanted step at once. Otherwise the same
// new step must be wanted in nine calls running: the first eight return the old step and the ninth
// the new one. Wanting yet another step restarts the count, which stops tiles near a threshold
// from flickering.
uint8_t d3fl_HoldStep(d3fl_StepHold* h, uint8_t previous, uint8_t want) {
  if (previous == 0 || previous == 255 || want == previous) {
    h->pending = want;
    h->counter = 0;
    return want;
  }
  if (h->pending != want) {
    h->pending = want;
    h->counter = 0;
  }
  if (++h->counter <= 8) return previous;
  h->counter = 0;
  return want;
}

// Keeps steps 4 and 1 from touching, because a seam adds just one midpoint per segment. Each pair
// of neighbours is checked once, by the tile to the right or below, against a value that is
// already final: 1, 4, 4 in a row becomes 1, 2, 4. Undrawn tiles stay 0 when the minimum is
// applied.
void d3fl_NeighbourRule(uint8_t steps[D3FL_TILES * D3FL_TILES], int shift) {
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      uint8_t& s = steps[r * D3FL_TILES + c];
      for (int k = 0; k < 2; k++) {
        const int nc = k ? c : c - 1, nr = k ? r - 1 : r;
        if (nc < 0 || nr < 0) continue;
        const uint8_t o = steps[nr * D3FL_TILES + nc];
        if ((s == 4 && o == 1) || (s == 1 && o == 4)) s = 2;
      }
    }
  const int least = 1 << (shift > 2 ? 2 : shift < 0 ? 0 : shift);
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++)
    if (steps[i] && steps[i] < least) steps[i] = (uint8_t)least;
}

// For a tile size of 32 the last tile gets 29, 15 or 8 points at steps 1, 2 and 4. All three span
// 28 cells, so the floor's edge stays put when the step changes; other tiles get 33, 17 or 9.
int d3fl_TilePointCount(int tile_size, int step, int last) {
  if (step <= 0) return 0;
  return tile_size / step + 1 - (last ? 4 / step : 0);
}

// The low seven bits are brightness and bit 7 adds the point light. Light 0xC0 gives v = 128; with
// ambient 20, tint 1 and point 30 the channel is 178. Sums are rounded and limited to 0..255.
uint32_t d3fl_ShadeColour(uint8_t light, const float ambient[3], const float point[3], const float tint[3]) {
  const float v = 2.0f * (float)(light & 127);
  uint32_t out = 0;
  for (int c = 0; c < 3; c++) {
    float x = ambient[c] + v * tint[c] + ((light & 0x80) ? point[c] : 0.0f);
    int b = (int)lroundf(x);
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    out |= (uint32_t)b << (16 - 8 * c);   // red high, blue low: bytes B, G, R
  }
  return out;
}

// A single corner that differs from the other three gets a triangle of its own, and two lit
// corners on one diagonal are joined by the shared edge. Only the top-left lit is 8, which sets
// the bit and splits from bottom-left to top-right. Other cases leave the choice from the heights.
int d3fl_DiagonalEffect(int corner_bits) {
  // Corners top-left, top-right, bottom-left, bottom-right as bits 3..0:
  // 1 sets the diagonal bit, -1 clears it, 0 leaves it.
  static const signed char table[16] = {0, 1, -1, 0, -1, 0, 1, 1, 1, -1, 0, -1, 0, -1, 1, 0};
  return table[corner_bits & 15];
}

// ------------------------------------------------------------ the frame

int d3fl_UpdateTileSteps(d3_Floor* f) {
  // Returns 1 when some step differs from the one its tile was last built with. It does not touch
  // previous, so a call from the culling or preloading code does not hide the change from
  // d3fl_DrawFloor.
  if (!f || !InflateFor(f)) return 0;
  float m[16], o[3], cs[3], rs[3], hs[3];
  FloorAxes(f, m, o, cs, rs, hs);
  const int T = f->TileSize;
  int visible = 0;
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      Tile& t = s_State.tiles[r * D3FL_TILES + c];
      d3_FloorTile& ft = f->Tiles[r * D3FL_TILES + c];
      float corners[8][3];
      for (int k = 0; k < 8; k++) {
        const float x = (float)(c * T + (k & 1 ? T : 0)), z = (float)(r * T + (k & 4 ? T : 0));
        const float h = (float)(k & 2 ? ft.Highest : ft.Lowest);
        for (int i = 0; i < 3; i++) corners[k][i] = o[i] + x * cs[i] + z * rs[i] + h * hs[i];
      }
      float lo = 0, hi = 0;
      const uint32_t code = d3_ClipBox(corners, &lo, &hi);
      // The box lies wholly outside the view. Its step becomes 0 below, so the tile takes its
      // wanted step without delay when it returns.
      if (code & 0x40) {
        t.visible = 0;
        ft.Visible = 0;
        continue;
      }
      t.visible = 1;
      ft.Visible = 1;
      t.code = (uint8_t)(code & 0x3F);
      t.nearest = lo + 16;
      t.farthest = hi + 16;
      float cen[3] = {0, 0, 0};
      for (auto& k : corners)
        for (int i = 0; i < 3; i++) cen[i] += k[i] / 8;
      memcpy(ft.Centre, cen, sizeof cen);
      t.distance = ft.Distance = sqrtf(cen[0] * cen[0] + cen[1] * cen[1] + cen[2] * cen[2]);
      visible++;
    }
  uint8_t steps[D3FL_TILES * D3FL_TILES];
  // A nonzero value replaces the choice by distance: 1 gives step 1, 2 and 3 give 2, and 4 or more
  // give 4.
  const int forced = (f->Flags >> 2) & 7;
  // Turns distances into cells, the unit of the thresholds; the 1 avoids dividing by zero.
  const float cell = f->ColumnStep[0] != 0 ? fabsf(f->ColumnStep[0]) : 1.0f;
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++) {
    Tile& t = s_State.tiles[i];
    if (!t.visible) {
      steps[i] = 0;
      continue;
    }
    uint8_t want;
    if (forced) want = (uint8_t)(forced >= 4 ? 4 : forced >= 2 ? 2 : 1);
    else if (!s_State.divide[0]) want = 0;
    else
      want = (uint8_t)d3fl_ChooseTileStep(t.distance / cell, visible, d3fl_StepThreshold2, d3fl_StepThreshold4, t.bias);
    steps[i] = d3fl_HoldStep(&t.hold, t.step, want);
  }
  d3fl_NeighbourRule(steps, f->Mode & 3);
  int changed = 0;
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++) {
    Tile& t = s_State.tiles[i];
    // Never coarser than the tile itself.
    while (steps[i] > 1 && steps[i] > T) steps[i] = (uint8_t)(steps[i] / 2);
    t.step = steps[i];
    if (t.step != t.previous) changed = 1;
  }
  return changed;
}

uint8_t d3fl_TileStep(int index) {
  return index >= 0 && index < D3FL_TILES * D3FL_TILES ? s_State.tiles[index].step : 0;
}

int d3fl_TileTriangles(int index) {
  return index >= 0 && index < D3FL_TILES * D3FL_TILES ? s_State.tiles[index].poly_count : 0;
}

void d3fl_DrawFloor(d3_Floor* f) {
  if (!f || !d3l_ColouredLight || !d3_ActiveCamera || !InflateFor(f)) return;
  FollowReplacedTextures(f);
  ColourTerms(f);
  float m[16], o[3], cs[3], rs[3], hs[3];
  FloorAxes(f, m, o, cs, rs, hs);
  // The points are stored in camera space, so a changed matrix makes them all stale.
  if (memcmp(m, s_State.matrix, sizeof m) != 0) s_State.dirty = 1;
  if ((f->Flags & 1) || s_State.dirty) {
    const int changed = d3fl_UpdateTileSteps(f);
    for (int r = 0; r < D3FL_TILES; r++)
      for (int c = 0; c < D3FL_TILES; c++) {
        Tile& t = s_State.tiles[r * D3FL_TILES + c];
        if (!t.step) continue;
        // One changed step can open or close seams on its neighbours, so every drawn tile gets a
        // new grid, which also discards its old midpoints.
        if (changed || t.point_count == 0) {
          BuildGrid(f, c, r, t);
          t.poly_count = 0;
        }
      }
    if (changed)
      for (int r = 0; r < D3FL_TILES; r++)
        for (int c = 0; c < D3FL_TILES; c++) {
          Tile& t = s_State.tiles[r * D3FL_TILES + c];
          if (t.step) BuildTriangles(f, c, r, t);
        }
    for (Tile& t : s_State.tiles) {
      if (t.step && t.poly_count == 0 && t.cols >= 2) {
        const int i = (int)(&t - s_State.tiles);
        BuildTriangles(f, i % D3FL_TILES, i / D3FL_TILES, t);
      }
      // Runs after the triangles are built, as that may have added midpoints without a position.
      for (int i = 0; t.step && i < t.point_count; i++) SetPoint(f, o, cs, rs, hs, t.sources[i], &t.points[i]);
      t.previous = t.step;
    }
    memcpy(s_State.matrix, m, sizeof m);
    f->Flags &= (uint8_t)~1;
    s_State.dirty = 0;
  }
  for (Tile& t : s_State.tiles) {
    if (!t.visible || !t.step || t.poly_count == 0) continue;
    // Only the planes that the tile's box crosses are tested, and the near plane in addition,
    // because Project depends on that flag to avoid bad divisions.
    d3_ClipCodes(t.code | D3_PLANE_NEAR, t.points, t.point_count, t.polys, t.poly_count);
    Project(t.points, t.point_count, t.polys, t.poly_count);
    if (t.nearest < d3_FrameNearest) d3_FrameNearest = t.nearest;
    if (t.farthest > d3_FrameFarthest) d3_FrameFarthest = t.farthest;
    for (int i = 0; i < t.poly_count; i++) {
      d3_Poly* q = &t.polys[i];
      if (!(q->flags & D3_POLY_VISIBLE)) continue;
      if (q->texture) ComposeIfNeeded(q->texture);
      const uint32_t key = d3_D3DPath ? (q->texture ? (uint32_t)d3ts_Index(q->texture) + 1 : 0)
                                      : d3_PolyKeySoft(q, d3_View.Far);
      q->planes = &d3_PlaneSubsets[q->flags & 0x3F];
      if (!d3_AppendPoly(q, key)) return;   // full: the rest of the frame's floor is dropped
      if (q->texture) q->texture->LastFrame = d3_Frame;
      d3_PolysListed++;
    }
  }
}

void d3fl_DrawFloorWater(d3_Floor* f, int animate) {
  // Water needs the tiles set up by d3fl_DrawFloor for the same floor, so without that call
  // nothing is drawn.
  if (!f || !d3l_ColouredLight || !d3_ActiveCamera || !f->WaterRegionCount || s_State.floor != f) return;
  if (animate) d3fl_AnimateWater((uint32_t)tb_Ticks, f->WaterRegionCount, f->WaterRegions);
  float m[16];
  d3fl_FloorMatrix(f, m);
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++) {
    Tile& t = s_State.tiles[i];
    if (!t.visible) continue;
    BuildWater(f, f->Tiles[i], t, m);
    if (!t.water_poly_count) continue;
    d3_ClipCodes(t.code | D3_PLANE_NEAR, t.water_points, f->Tiles[i].WaterVertexCount, t.water_polys, t.water_poly_count);
    Project(t.water_points, f->Tiles[i].WaterVertexCount, t.water_polys, t.water_poly_count);
    for (int k = 0; k < t.water_poly_count; k++) {
      d3_Poly* q = &t.water_polys[k];
      if (!(q->flags & D3_POLY_VISIBLE)) continue;
      const uint32_t key = d3_D3DPath ? d3_PolyKeyD3D(q, q->texture ? d3ts_Index(q->texture) : 0, 1)
                                      : d3_PolyKeySoft(q, d3_View.Far);
      q->planes = &d3_PlaneSubsets[q->flags & 0x3F];
      if (!d3_AppendPoly(q, key)) return;
      if (q->texture) q->texture->LastFrame = d3_Frame;
      d3_PolysListed++;
    }
  }
}

void d3fl_DrawTiles(int animate) {
  d3_Floor* f = (d3_Floor*)d3_CurFloor;
  d3fl_DrawFloor(f);
  d3fl_DrawFloorWater(f, animate);
}

int d3fl_PreloadTileTextures(d3_Floor* f) {
  if (!f || !d3l_ColouredLight || !d3_ActiveCamera || !InflateFor(f)) return 0;
  // Every quad of every tile at the step it is drawn with.
  FollowReplacedTextures(f);
  // The loops below need the steps to know which quads will be asked for.
  d3fl_UpdateTileSteps(f);
  int made = 0;
  const int n = f->Size, T = f->TileSize;
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++) {
    const int s = s_State.tiles[i].step;
    if (!s) continue;
    const int x0 = (i % D3FL_TILES) * T, y0 = (i / D3FL_TILES) * T;
    for (int y = y0; y < y0 + T; y += s)
      for (int x = x0; x < x0 + T; x += s) {
        // Positions past the floor's edge wrap inside the lookup. It may return null when all
        // entries were requested in this frame, and d3fl_EntryOf then gives null too, so the quad
        // is passed over.
        d3_Texture* t = d3fl_GetTileTexture(f->TextureIndex, n, x, y, s, &s_State.sources);
        d3fl_CacheEntry* e = d3fl_EntryOf(t);
        if (e && !e->composed) {
          ComposeIfNeeded(t);
          made++;
        }
      }
  }
  return made;
}

// ----------------------------------------- the floor's calls from shared code

void d3fl_BuildMaterialMaps(d3_Floor* f) {
  // Drops everything derived from the floor; the next draw inflates it again.
  if (s_State.floor == f) FreeState();
}

int d3fl_CullFloorTiles(d3_Floor* f) {
  d3fl_UpdateTileSteps(f);
  int visible = 0;
  for (const Tile& t : s_State.tiles) visible += t.visible;
  return visible;
}

void d3fl_FreeTiles(d3_Floor* f) {
  if (!f) return;
  // The tile buffers of s_State go together with the floor's own water arrays, whose nulled
  // pointers make BuildWater skip the tile.
  if (s_State.floor == f) FreeState();
  for (d3_FloorTile& t : f->Tiles) {
    m_free(t.WaterIndices);
    m_free(t.WaterVertices);
    m_free(t.TileRegions);
    m_free(t.Strips);
    t.WaterIndices = nullptr;
    t.WaterVertices = nullptr;
    t.TileRegions = nullptr;
    t.Strips = nullptr;
  }
}

void d3fl_ReleaseFloorBuffers(d3_Floor* f) {
  if (s_State.floor == f) FreeState();
}

void d3fl_RestoreFloorBuffers(d3_Floor* f) {
  // Flag 1 makes the next d3fl_DrawFloor rebuild even if the camera has not moved.
  if (f) f->Flags |= 1;
  d3fl_CalcLighting(f);
}

void d3fl_ResetTile(d3_FloorTile* tile) {
  (void)tile;
  // The argument is not used: all tiles are marked, since a tile's seams also depend on its
  // neighbours.
  for (Tile& t : s_State.tiles) t.previous = 255;
  s_State.dirty = 1;
}

// The shading is written: the diagonals follow the light's reach, and the
// tiles are rebuilt with the new colours.
void d3fl_WriteVertices(d3_Floor* f) {
  if (!f) return;
  f->Flags |= 1;
  if (s_State.floor != f || !s_State.built) return;
  BuildDivideMaps(f);
  ApplyDiagonalTable(f);
  // New diagonals need new triangles. The dirty mark alone would only refresh the points and keep
  // the old split wherever the steps stayed the same.
  for (Tile& t : s_State.tiles) t.previous = 255;
  s_State.dirty = 1;
}

// Gives null unless f is the floor currently held. The map belongs to s_State and is valid until
// that is freed; steps other than 2 and 4 return the finest map.
const uint8_t* d3fl_DivideMap(const d3_Floor* f, int step) {
  if (!f || s_State.floor != f || !s_State.built) return nullptr;
  return s_State.divide[StepIndex(step)];
}
