// The shadows of game_ddraw: the frame's shadow lights, the projection of a
// caster's shadow geometry onto the ground plane under it, the floor cell
// range the shadow covers (aligned to the coarsest tile step under it), and
// the receiver polygons laid over the height map cell by cell so that a
// shadow follows the slopes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "d3s.h"
#include "d3_engine6.h"
#include "d3_internal.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3d6.h"
#include "d3fl.h"
#include "d3fl6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"
#include "mem.h"

// Turns casters and lights into shadow polygons in two stages. Per object, each collected light
// gets one of four slots on the caster; a slot keeps its rendered mask and ground box until the
// caster, light or floor detail changes, and its geometry is appended to the shared buffers in
// d3s_Geo. Once per frame those buffers are moved to camera space, clipped, projected and put in
// the poly list. The order is initialise, then per frame reset the counts, scan the lights, cast
// per object and collect.
d3s_Settings d3s_Set;
int32_t d3s_Frame;
// Goes up once per d3s_RasterShadow call, also when that call ends without a mask.
int32_t d3s_Renders;
d3_Object* d3s_Lights[D3S_MAX_LIGHTS];
int d3s_LightCount;
d3s_Geometry d3s_Geo;

namespace {

// The quad's two texture-coordinate sets.
const float kQuadUV[2][6] = {{0, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 0, 0}};

// Reads through DrawData without a test, so callers check that pointer first.
d3s_Slot* SlotData(d3_Object* o, int i) { return static_cast<d3s_Slot*>(o->DrawData->Shadows[i].Data); }

// Gives up the texture before the slot memory that points to it, then clears CacheValid so that a
// later slot in this place is rendered before use.
void DropSlot(d3_Object* o, int i) {
  d3s_Slot* s = SlotData(o, i);
  if (!s) return;
  d3s_FreeSlot(s);
  m_free(s);
  o->DrawData->Shadows[i].Data = nullptr;
  o->DrawData->Shadows[i].CacheValid = 0;
}

// Lights past D3S_MAX_LIGHTS are left out without a message. The flag test is repeated here
// because a light of the right kind may have its shadow switched off.
signed char CollectLight(d3_Object* o, void*) {
  if (d3s_LightCount < D3S_MAX_LIGHTS && o->Kind == D3_KIND_SHADOWLIGHT && (o->Flags2 & D3F2_CASTSSHADOW))
    d3s_Lights[d3s_LightCount++] = o;
  return 1;
}

// The negated comparison makes a NaN count as too far as well; exactly 16384 still passes.
bool TooFar(float v) { return !(fabsf(v) <= 16384.0f); }

}  // namespace

// Closes first, so a second call does not leak the old buffers. On failure it returns 0, and with
// BaseSize and the buffers cleared d3s_CastShadows does nothing.
int d3s_Init(int size, int max, int cache, int age, int mode, int grid, int value) {
  d3s_Close();
  // The limit keeps the products below well inside an int: 1024 gives 2097152 triangles.
  if (grid <= 0 || grid > 1024) {
    err_Message("d3s_Init(): grid size out of range");
    return 0;
  }
  d3s_Set.BaseSize = size < max ? size : max;
  d3s_Set.MaxSize = max;
  d3s_Set.CacheCount = cache;
  d3s_Set.ReuseAge = age;
  d3s_Set.CacheMode = (uint8_t)mode;
  d3s_Set.ReceiverSize = value;
  d3s_Geo.Grid = grid;
  d3s_Geo.TriangleRoom = 2 * grid * grid;
  // Integer division comes first. A grid of 64 gives 4096 / 16 * 25 = 6400 points beside 8192
  // triangles; the extra over one point per cell leaves room for shadow edges.
  d3s_Geo.PointRoom = grid * grid / 16 * 25;
  d3s_Geo.UV = (float(*)[6])m_alloc_debug(sizeof(float) * 6 * (size_t)d3s_Geo.TriangleRoom,
                                          "d3s:BuildingPolyBuffer(Shadow)");
  d3s_Geo.Points = (d3s_Point*)m_alloc_debug(sizeof(d3s_Point) * (size_t)d3s_Geo.PointRoom,
                                             "d3s:BuildingPointBuffer(Shadow)");
  d3s_Geo.Triangles = (d3s_Triangle*)m_alloc_debug(sizeof(d3s_Triangle) * (size_t)d3s_Geo.TriangleRoom,
                                                   "d3s:BuildingTriangleBuffer(Shadow)");
  d3s_Geo.CameraPoints = (d3_Point*)m_alloc_debug(sizeof(d3_Point) * (size_t)d3s_Geo.PointRoom, "d3s:shadow_fake(points)");
  d3s_Geo.Polys = (d3_Poly*)m_alloc_debug(sizeof(d3_Poly) * (size_t)d3s_Geo.TriangleRoom, "d3s:shadow_fake(polys)");
  if (!d3s_Geo.UV || !d3s_Geo.Points || !d3s_Geo.Triangles || !d3s_Geo.CameraPoints || !d3s_Geo.Polys) {
    err_Message("d3s_Init(): no memory for the shadow buffers");
    // Some of the buffers may exist already; closing frees them and zeroes the pointers that later
    // calls test.
    d3s_Close();
    return 0;
  }
  d3s_Geo.PointCount = d3s_Geo.TriangleCount = 0;
  d3s_LightCount = 0;
  return 1;
}

void d3s_Close() {
  m_free(d3s_Geo.UV);
  m_free(d3s_Geo.Points);
  m_free(d3s_Geo.Triangles);
  m_free(d3s_Geo.CameraPoints);
  m_free(d3s_Geo.Polys);
  // Zeroes the pointers together with the rooms and counts, so the builders see no buffer and
  // refuse to write.
  memset(&d3s_Geo, 0, sizeof d3s_Geo);
  d3s_LightCount = 0;
  d3s_Set.BaseSize = d3s_Set.MaxSize = 0;
}

// Empties the buffers by count alone. Without this call the shadows of a new frame pile up behind
// the old ones until the builders run out of room.
void d3s_ResetFrame() { d3s_Geo.PointCount = d3s_Geo.TriangleCount = 0; }

// Rebuilds the table from nothing, so a light that lost its flag drops out. Without a current
// universe the frame has no shadow lights.
void d3s_ScanShadowLights() {
  d3s_LightCount = 0;
  memset(d3s_Lights, 0, sizeof d3s_Lights);
  if (d3_CurUniversePtr) d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_SHADOWLIGHT, CollectLight, nullptr);
}

// Frees what the slot holds but not the slot itself, which stays with the caller. The pointer is
// cleared, so a second call releases nothing twice.
void d3s_FreeSlot(d3s_Slot* s) {
  if (!s) return;
  if (s->Texture) d3ts_Release(s->Texture);
  s->Texture = nullptr;
  s->Cache = nullptr;
}

void d3s_RemoveObjectShadows(d3_Object* o) {
  if (!o || !o->DrawData) return;
  for (int i = 0; i < 4; i++) DropSlot(o, i);
}

// Has the shape of a walk callback. The light is compared by address and not read here.
signed char d3s_RemoveLightShadows(d3_Object* o, void* light) {
  if (!o->DrawData) return 1;
  for (int i = 0; i < 4; i++) {
    d3s_Slot* s = SlotData(o, i);
    if (s && s->Light == light) DropSlot(o, i);
  }
  return 1;
}

// Slots know their light by address, so a slot left behind could later be matched with a new light
// at the same address. Both the frame's table and the objects' slots are therefore cleared of it.
void d3s_RemoveShadowLight(d3_Object* light) {
  if (!light) return;
  // A light going away must not stay among the frame's collected ones.
  int kept = 0;
  // Closes the gaps in place: A, B, C without B becomes A, C, and the tail is then set to null.
  for (int i = 0; i < d3s_LightCount; i++)
    if (d3s_Lights[i] != light) d3s_Lights[kept++] = d3s_Lights[i];
  for (int i = kept; i < D3S_MAX_LIGHTS; i++) d3s_Lights[i] = nullptr;
  d3s_LightCount = kept;
  if (light->Universe)
    d3_WalkObjects(light->Universe, nullptr, D3_MASK_HIDDEN | D3_MASK_MESH, d3s_RemoveLightShadows, light);
}

// Slides each point along its light ray to the height y0 and gathers the box as min x, max x, min
// z, max z. A sun uses dir, a lamp light_pos. On a return of 0, out and box may be partly written
// and must not be used.
int d3s_ProjectShadow(const float (*points)[3], int count, int sun, const float dir[3], const float light_pos[3],
                      float y0, float (*out)[3], float box[4]) {
  if (!points || count <= 0) return 0;
  box[0] = box[2] = 1e30f;
  box[1] = box[3] = -1e30f;
  for (int i = 0; i < count; i++) {
    const float* p = points[i];
    float q[3];
    if (sun) {
      if (dir[1] == 0) return 0;   // a light along the ground casts no shadow
      // Solves p.y + dir.y * t = y0. With p.y = 10, y0 = 0 and dir.y = -1, t is 10, so a dir.x of
      // 0.5 shifts the point by 5.
      const float t = -(p[1] - y0) / dir[1];
      for (int c = 0; c < 3; c++) q[c] = p[c] + dir[c] * t;
    } else {
      const float below = light_pos[1] - p[1];
      if (below == 0) return 0;
      // Similar triangles from the lamp: at height 100 over ground 0, a point at height 50 gives t
      // = 2, so its sideways distance from the lamp doubles.
      const float t = (light_pos[1] - y0) / below;
      for (int c = 0; c < 3; c++) q[c] = light_pos[c] + (p[c] - light_pos[c]) * t;
    }
    // Sets the height exactly, free of the rounding in the sum above.
    q[1] = y0;
    // A caller that wants just the box may pass null for out.
    if (out) memcpy(out[i], q, sizeof q);
    box[0] = fminf(box[0], q[0]);
    box[1] = fmaxf(box[1], q[0]);
    box[2] = fminf(box[2], q[2]);
    box[3] = fmaxf(box[3], q[2]);
  }
  for (int k = 0; k < 4; k++)
    if (TooFar(box[k])) return 0;
  // The extent needs its own test: edges at -10000 and 10000 each pass, yet the span of 20000 is
  // refused.
  if (TooFar(box[1] - box[0]) || TooFar(box[3] - box[2])) return 0;
  return 1;
}

// Fills the slot's floor fields and widens its Ground box to whole cells. The refusals all come
// before the first write, so on 0 the slot is untouched. A null steps means a step of 1 and leaves
// Tiles as it was.
int d3s_FloorCellRange(const d3_Floor* f, const uint8_t* steps, d3s_Slot* s) {
  if (!f || !f->Heights || f->Size <= 0 || f->ColumnStep[0] == 0 || f->RowStep[2] == 0) return 0;
  const float cx = f->ColumnStep[0], cz = f->RowStep[2];
  // Rows may run towards -z: the range is taken over both box edges.
  const float ax = (s->Ground[0] - f->Origin[0]) / cx, bx = (s->Ground[1] - f->Origin[0]) / cx;
  const float az = (s->Ground[2] - f->Origin[2]) / cz, bz = (s->Ground[3] - f->Origin[2]) / cz;
  // The upper edge gets one added so that a partly covered cell counts: a box from 3.2 to 5.6
  // cells becomes 3 to 6.
  int r[4] = {(int)fminf(ax, bx), (int)(fmaxf(ax, bx) + 1), (int)fminf(az, bz), (int)(fmaxf(az, bz) + 1)};
  const int n = f->Size;
  // Must come before the clamp, which would otherwise pull a box lying wholly off the map onto its
  // border.
  if (r[0] >= n || r[1] < 0 || r[2] >= n || r[3] < 0) return 0;
  for (int& v : r) v = v < 0 ? 0 : v > n - 1 ? n - 1 : v;
  const int t = f->TileSize > 0 ? f->TileSize : n / D3FL_TILES;
  int step = 1;
  if (steps && t > 0) {
    for (int tz = r[2] / t; tz <= r[3] / t && tz < D3FL_TILES; tz++)
      for (int tx = r[0] / t; tx <= r[1] / t && tx < D3FL_TILES; tx++) {
        const int st = steps[tz * D3FL_TILES + tx];
        // The coarsest step under the box wins; values above 4 are ignored.
        if (st > step && st <= 4) step = st;
      }
    // Kept so that d3s_CastShadows can look at the same tiles later and notice a changed step.
    s->Tiles[0] = r[0] / t;
    s->Tiles[1] = r[1] / t;
    s->Tiles[2] = r[2] / t;
    s->Tiles[3] = r[3] / t;
  }
  if (step > 1) {
    // Lower edges round down and upper edges round up: with step 4, cells 5 to 10 become 4 to 12.
    // The upper edge may pass the last cell n - 1, so the builders clamp again.
    r[0] = r[0] / step * step;
    r[2] = r[2] / step * step;
    r[1] = (r[1] + step - 1) / step * step;
    r[3] = (r[3] + step - 1) / step * step;
  }
  s->Step = step;
  memcpy(s->Grid, r, sizeof r);
  s->Heights = f->Heights;
  // Holds the side of the height map, which the builders use as the row length when indexing
  // Heights.
  s->Mask = n;
  s->Steps[0] = cx;
  s->Steps[1] = f->HeightStep[1];
  s->Steps[2] = cz;
  memcpy(s->Origin, f->Origin, sizeof s->Origin);
  const float x0 = f->Origin[0] + (float)r[0] * cx, x1 = f->Origin[0] + (float)r[1] * cx;
  const float z0 = f->Origin[2] + (float)r[2] * cz, z1 = f->Origin[2] + (float)r[3] * cz;
  // The box is recomputed from the aligned cells, because both the mask and the texture
  // coordinates are measured against it. Sorting is needed as a cell step may be negative.
  s->Ground[0] = fminf(x0, x1);
  s->Ground[1] = fmaxf(x0, x1);
  s->Ground[2] = fminf(z0, z1);
  s->Ground[3] = fmaxf(z0, z1);
  return 1;
}

// Opacity is half of LightParams[1], so 200 gives an alpha of 100. Alpha sits in the top byte,
// followed by Colour[0], [1] and [2].
uint32_t d3s_ShadowColour(const d3_Object* light) {
  if (!light) return 0;
  // Clamps before the cast, so 300 becomes 255 and does not spill into the neighbouring byte.
  auto byte = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v); };
  return byte(light->LightParams[1] * 0.5f) << 24 | byte(light->Colour[0]) << 16 | byte(light->Colour[1]) << 8 |
         byte(light->Colour[2]);
}

// Appends one point per grid corner and two triangles per cell at full resolution, whatever the
// tile step. Returns 0 before writing when the slot has no usable range or the buffers lack room.
int d3s_BuildGridShadow(const d3s_Slot* s) {
  d3s_Geometry& g = d3s_Geo;
  if (!s || !s->Heights || s->Mask <= 0 || !g.Points) return 0;
  const int n = s->Mask;
  const int from_x = s->Grid[0], to_x = s->Grid[1], from_z = s->Grid[2], to_z = s->Grid[3];
  if (from_x >= n || to_x < 0 || from_z >= n || to_z < 0 || to_x <= from_x || to_z <= from_z) return 0;
  const int x0 = from_x < 0 ? 0 : from_x, x1 = to_x > n - 1 ? n - 1 : to_x;
  const int z0 = from_z < 0 ? 0 : from_z, z1 = to_z > n - 1 ? n - 1 : to_z;
  const int w = x1 - x0, h = z1 - z0;
  if (w <= 0 || h <= 0) return 0;
  // Both room tests count the whole shadow up front, so it is never cut off halfway.
  if (g.TriangleCount + 2 * w * h >= g.TriangleRoom) return 0;
  if (g.PointCount + (w + 1) * (h + 1) >= g.PointRoom) return 0;
  const float lift = d3d_ZBuffer ? 2.0f : 1.0f;
  // The mask spans the box (the whole cell range, also where the map cut
  // it off), so each point's coordinates follow from its world position.
  const float bw = s->Ground[1] - s->Ground[0], bh = s->Ground[3] - s->Ground[2];
  if (!(bw > 0) || !(bh > 0)) return 0;
  // Earlier shadows share the buffer, so corner indices start from here and not from zero.
  const int first = g.PointCount;
  for (int z = z0; z <= z1; z++)
    for (int x = x0; x <= x1; x++) {
      d3s_Point& p = g.Points[g.PointCount++];
      p.x = s->Origin[0] + (float)x * s->Steps[0];
      // The lift enters twice, once in world units and once in height map units. With origin 0,
      // lift 1, height 10 and a height step of 0.5, y is 1 + 11 * 0.5 = 6.5.
      p.y = s->Origin[1] + lift + (lift + (float)s->Heights[(size_t)z * (size_t)n + (size_t)x]) * s->Steps[1];
      p.z = s->Origin[2] + (float)z * s->Steps[2];
      p.colour = s->Colour;
    }
  const int row = w + 1;
  for (int z = 0; z < h; z++)
    for (int x = 0; x < w; x++) {
      // With w = 2 a row has 3 points, so the cell at x = 1, z = 1 has corners first + 4, + 5, + 7
      // and + 8.
      const int a = first + z * row + x, b = a + 1, c = a + row, d = c + 1;
      const float ya = g.Points[a].y, yb = g.Points[b].y, yc = g.Points[c].y, yd = g.Points[d].y;
      const d3s_Point &pa = g.Points[a], &pd = g.Points[d];
      const float u0 = (pa.x - s->Ground[0]) / bw, u1 = (pd.x - s->Ground[0]) / bw;
      const float v0 = (pa.z - s->Ground[2]) / bh, v1 = (pd.z - s->Ground[2]) / bh;
      const int corners[2][3] = {{a, b, c}, {b, d, c}};
      const float uv[2][6] = {{u0, v0, u1, v0, u0, v1}, {u1, v0, u1, v1, u0, v1}};
      // A triangle whose height changes by more than 25 along either cell edge is marked hidden,
      // which keeps the shadow from being drawn over steep drops. It still takes its place in the
      // buffer, and d3s_CollectShadowPolys passes over it.
      const bool hidden[2] = {fabsf(ya - yb) > 25 || fabsf(ya - yc) > 25, fabsf(yd - yb) > 25 || fabsf(yd - yc) > 25};
      for (int k = 0; k < 2; k++) {
        d3s_Triangle& t = g.Triangles[g.TriangleCount];
        memcpy(t.Corner, corners[k], sizeof t.Corner);
        memcpy(g.UV[g.TriangleCount], uv[k], sizeof uv[k]);
        t.Texture = s->Texture;
        t.DepthBias = -1.0f;
        t.Flags2 = hidden[k] ? D3_POLY_HIDDEN : 0;
        g.TriangleCount++;
      }
    }
  return 1;
}

// Works tile by tile, each at its own step and with its own points, so border points are repeated
// between neighbours. Divide holds the diagonal maps for steps 1, 2 and 4 in that order and may be
// null. A refusal leaves the counts as they were on entry.
int d3s_BuildTileShadow(const d3s_Slot* s, const d3_Floor* f, const uint8_t* steps, const uint8_t* const divide[3]) {
  d3s_Geometry& g = d3s_Geo;
  if (!s || !f || !s->Heights || s->Mask != f->Size || !g.Points || !steps) return 0;
  const int n = f->Size, T = f->TileSize > 0 ? f->TileSize : n / D3FL_TILES;
  if (T <= 0) return 0;
  const int x0 = s->Grid[0] < 0 ? 0 : s->Grid[0], x1 = s->Grid[1] > n - 1 ? n - 1 : s->Grid[1];
  const int z0 = s->Grid[2] < 0 ? 0 : s->Grid[2], z1 = s->Grid[3] > n - 1 ? n - 1 : s->Grid[3];
  const int w = x1 - x0, h = z1 - z0;
  if (w <= 0 || h <= 0 || s->Grid[0] >= n || s->Grid[2] >= n) return 0;
  if (g.TriangleCount + 2 * w * h >= g.TriangleRoom) return 0;
  // The extra terms allow for the points repeated along tile borders.
  if (g.PointCount + (w + 1) * (h + 1) + (w / T + 1) * h + (h / T + 1) * w >= g.PointRoom) return 0;
  const float bw = s->Ground[1] - s->Ground[0], bh = s->Ground[3] - s->Ground[2];
  if (!(bw > 0) || !(bh > 0)) return 0;
  const int start_points = g.PointCount, start_tris = g.TriangleCount;
  // The upper edge is exclusive, hence the - 1: with T = 32 and z1 = 64 the last tile is 1, not 2.
  for (int tz = z0 / T; tz <= (z1 - 1) / T && tz < D3FL_TILES; tz++)
    for (int tx = x0 / T; tx <= (x1 - 1) / T && tx < D3FL_TILES; tx++) {
      int st = steps[tz * D3FL_TILES + tx];
      if (st != 2 && st != 4) st = 1;
      // The start is rounded down to the tile's own step. For x0 = 5, x1 = 10 and step 4, ax is 4
      // and cols is 3, giving points at 4, 8 and 12.
      const int ax = std::max(x0, tx * T) / st * st, bx = std::min(x1, (tx + 1) * T);
      const int az = std::max(z0, tz * T) / st * st, bz = std::min(z1, (tz + 1) * T);
      const int cols = (bx - ax + st - 1) / st + 1, rows = (bz - az + st - 1) / st + 1;
      if (cols < 2 || rows < 2) continue;
      // Checked again with exact counts, since rounding to the step can add cells that the
      // estimate above did not include.
      if (g.PointCount + cols * rows > g.PointRoom || g.TriangleCount + 2 * (cols - 1) * (rows - 1) > g.TriangleRoom) {
        g.PointCount = start_points;   // all of the shadow or none of it
        g.TriangleCount = start_tris;
        return 0;
      }
      const int first = g.PointCount;
      for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
          // The last row and column can land on n, one past the map's last sample, so they are
          // pulled back to n - 1.
          const int X = std::min(ax + c * st, n - 1), Z = std::min(az + r * st, n - 1);
          d3s_Point& p = g.Points[g.PointCount++];
          p.x = s->Origin[0] + (float)X * s->Steps[0];
          p.y = s->Origin[1] + 1.0f + (float)s->Heights[(size_t)Z * (size_t)n + (size_t)X] * s->Steps[1];
          p.z = s->Origin[2] + (float)Z * s->Steps[2];
          p.colour = s->Colour;
        }
      const int q = n / st;
      const uint8_t* d = divide ? divide[st == 4 ? 2 : st == 2 ? 1 : 0] : nullptr;
      for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < cols; c++) {
          const int tl = first + r * cols + c, tr = tl + 1, bl = tl + cols, br = bl + 1;
          const int X = ax + c * st, Z = az + r * st;
          // The mask with q - 1 wraps the cell into the map, which works as a remainder when q is
          // a power of two. Without a map the fixed 0x80 selects the first diagonal.
          const uint8_t e = d ? d[(size_t)((Z / st) & (q - 1)) * (size_t)q + (size_t)((X / st) & (q - 1))] : 0x80;
          const int tri[2][3] = {{bl, tl, tr}, {tr, br, bl}}, other[2][3] = {{tl, br, bl}, {tl, tr, br}};
          for (int k = 0; k < 2; k++) {
            // The top bit selects the split: set joins bl and tr, clear joins tl and br. The
            // shadow must fold along the same diagonal as the floor, or the two surfaces cut
            // through each other.
            const int* cn = (e & 0x80) ? tri[k] : other[k];
            d3s_Triangle& t = g.Triangles[g.TriangleCount];
            memcpy(t.Corner, cn, sizeof t.Corner);
            for (int j = 0; j < 3; j++) {
              // Taken from world positions against the whole box, so tiles of different steps
              // still sample one continuous mask.
              g.UV[g.TriangleCount][2 * j] = (g.Points[cn[j]].x - s->Ground[0]) / bw;
              g.UV[g.TriangleCount][2 * j + 1] = (g.Points[cn[j]].z - s->Ground[2]) / bh;
            }
            t.Texture = s->Texture;
            t.DepthBias = -1.0f;
            t.Flags2 = 0;
            g.TriangleCount++;
          }
        }
    }
  return g.TriangleCount > start_tris;
}

// The flat case: one rectangle at GroundY over the Ground box, used for blobs and where no floor
// range was found.
int d3s_BuildQuadShadow(const d3s_Slot* s) {
  d3s_Geometry& g = d3s_Geo;
  if (!s || !g.Points || g.TriangleCount >= g.TriangleRoom - 2 || g.PointCount + 4 > g.PointRoom) return 0;
  // The order matches kQuadUV: max z carries v = 1 and min z v = 0, the same sense as in the other
  // builders.
  const float corners[4][2] = {{s->Ground[0], s->Ground[3]}, {s->Ground[1], s->Ground[3]},
                               {s->Ground[0], s->Ground[2]}, {s->Ground[1], s->Ground[2]}};
  const int first = g.PointCount;
  for (const auto& c : corners) g.Points[g.PointCount++] = d3s_Point{c[0], s->GroundY, c[1], s->Colour};
  const int tris[2][3] = {{first, first + 1, first + 2}, {first + 1, first + 3, first + 2}};
  for (int k = 0; k < 2; k++) {
    d3s_Triangle& t = g.Triangles[g.TriangleCount];
    memcpy(t.Corner, tris[k], sizeof t.Corner);
    memcpy(g.UV[g.TriangleCount], kQuadUV[k], sizeof kQuadUV[k]);
    t.Texture = s->Texture;
    t.DepthBias = -1.0f;
    t.Flags2 = 0;
    g.TriangleCount++;
  }
  return 1;
}

namespace {

// Scratch of the mask raster: the projected points of one caster, their
// mask corners, and the mask itself (bytes, then the texture's pixels).
std::vector<float> s_Projected;
std::vector<d3_Point> s_MaskPoints;
std::vector<uint16_t> s_Pixels;

// Despite its name, this flag is what selects parallel light here; a light without it is treated
// as a lamp at a position.
bool Sun(const d3_Object* light) { return (light->Flags2 & D3F2_LIGHTOFF) != 0; }

// For a sun, the unit direction of its local z axis in world space; for a lamp, the unscaled
// offset from light to caster. The two differ in scale, which is why d3s_CastShadows compares them
// with different tolerances.
void LightVector(d3_Object* light, d3_Object* o, float out[3]) {
  if (Sun(light)) {
    const float z[3] = {0, 0, 1};
    d3_RotateToWorld(light, z, out);
    d3_VecNormalize(out);
    return;
  }
  d3_ValidateWorldMatrix(o);
  d3_ValidateWorldMatrix(light);
  for (int c = 0; c < 3; c++)
    out[c] = (o->DrawData ? o->DrawData->WorldMatrix[12 + c] : o->Position[c]) -
             (light->DrawData ? light->DrawData->WorldMatrix[12 + c] : light->Position[c]);
}

void LightPosition(d3_Object* light, float out[3]) {
  d3_ValidateWorldMatrix(light);
  for (int c = 0; c < 3; c++) out[c] = light->DrawData ? light->DrawData->WorldMatrix[12 + c] : light->Position[c];
}

// The caster's shadow geometry: its shadow model where it has one, else
// the model it is drawn with.
const d3_StockObject* ShadowGeometry(d3_Object* o) {
  d3_DrawData* dd = o->DrawData;
  if (!dd) return nullptr;
  const d3_StockObject* so = static_cast<const d3_StockObject*>(dd->Models[3].Stock);
  if (!so || !so->Points || !so->Faces) {
    // The object's current model goes first, then the first of its model slots.
    const d3_ModelSlot* m = o->Model ? o->Model : (dd->ModelCount > 0 ? &dd->Models[0] : nullptr);
    so = m ? static_cast<const d3_StockObject*>(m->Stock) : nullptr;
  }
  if (!so || !so->Points || !so->Faces || so->PointCount <= 0 || so->FaceCount <= 0) return nullptr;
  return so;
}

// The lowest world height of the caster's box; a parent's shadow ground
// wins when it has one, so that the parts of a figure share one plane.
float GroundUnder(d3_Object* o, const d3_StockObject* so) {
  for (d3_Object* p = o->Parent; p; p = p->Parent) {
    if (!p->DrawData) continue;
    for (int i = 0; i < 4; i++) {
      const d3s_Slot* s = static_cast<const d3s_Slot*>(p->DrawData->Shadows[i].Data);
      // A new slot has an all-zero LightDir until d3s_RasterShadow fills it, so this skips slots
      // not yet rendered. A parent therefore has to be cast before its children for them to share
      // its plane.
      if (s && (s->LightDir[0] != 0 || s->LightDir[1] != 0 || s->LightDir[2] != 0)) return s->GroundY;
    }
  }
  d3_ValidateWorldMatrix(o);
  float low = 1e30f;
  // Any corner of the box can be the lowest once the object is rotated, so they are compared in
  // world space.
  for (const auto& b : so->Box) {
    float w[3];
    d3_TransformPoint(b, o->DrawData->WorldMatrix, w);
    low = fminf(low, w[1]);
  }
  return low;
}

// Reads 0 and 255 as step 1, so that callers can use the entries as divisors and compare them
// directly.
void TileSteps(uint8_t steps[D3FL_TILES * D3FL_TILES]) {
  for (int i = 0; i < D3FL_TILES * D3FL_TILES; i++) {
    const uint8_t s = d3fl_TileStep(i);
    steps[i] = s == 0 || s == 255 ? 1 : s;
  }
}

// The mask's pixels: black where no shadow falls (the texture's colour
// key), the darkest grey of the format where it does.
const uint16_t kShadowPixel = 0x0821;

}  // namespace

// Refreshes the slot's light direction, ground box, floor range and mask texture. The result goes
// into CacheValid, so a failure is tried again on the next cast.
int d3s_RasterShadow(d3_Object* o, d3s_Slot* s, d3_Object* light, const d3_Floor* f) {
  d3s_Renders++;
  const d3_StockObject* so = ShadowGeometry(o);
  if (!so) return 0;
  LightVector(light, o, s->LightDir);
  const float y0 = GroundUnder(o, so);
  float box[4];
  // A blob needs no mask: its texture was loaded with the slot, and its box is a fixed 32 by 32
  // square around the caster, 3 above the ground.
  if (s->Blob) {
    d3_ValidateWorldMatrix(o);
    const float* m = o->DrawData->WorldMatrix;
    box[0] = m[12] - 16;
    box[1] = m[12] + 16;
    box[2] = m[14] - 16;
    box[3] = m[14] + 16;
    s->GroundY = y0 + 3;
    memcpy(s->Ground, box, sizeof box);
    return 1;
  }
  d3_ValidateWorldMatrix(o);
  const int n = so->PointCount;
  // One buffer serves both point sets: the first n triples are world positions, the next n their
  // projections. It is sized before the pointers are taken, since resizing could move it.
  s_Projected.resize((size_t)n * 3 * 2);
  float(*world)[3] = reinterpret_cast<float(*)[3]>(s_Projected.data());
  float(*flat)[3] = world + n;
  for (int i = 0; i < n; i++) d3_TransformPoint(so->Points[i].Pos, o->DrawData->WorldMatrix, world[i]);
  float lp[3] = {0, 0, 0};
  if (!Sun(light)) LightPosition(light, lp);
  if (!d3s_ProjectShadow(world, n, Sun(light), s->LightDir, lp, y0, flat, box)) return 0;
  memcpy(s->Ground, box, sizeof box);
  s->GroundY = y0;
  // Cleared before the floor is tried, so if the range is refused the slot falls back to the flat
  // quad and not to an old range.
  s->Heights = nullptr;
  s->Tiles[0] = -1;
  if (f) {
    uint8_t steps[D3FL_TILES * D3FL_TILES];
    TileSteps(steps);
    d3s_FloorCellRange(f, steps, s);
  }
  // The mask: every triangle of the projected geometry filled from above.
  const int S = d3s_Set.BaseSize;
  if (S <= 0) return 0;
  // Measured after d3s_FloorCellRange, which may have widened the box; the mask has to span the
  // same box as the texture coordinates.
  const float ex = s->Ground[1] - s->Ground[0], ez = s->Ground[3] - s->Ground[2];
  if (!(ex > 0) || !(ez > 0)) return 0;
  s_MaskPoints.assign((size_t)n, d3_Point{});
  // Corners on the far edge (u = S) would be refused by the scan writer.
  const float top = (float)S - 1.0f / 256.0f;
  for (int i = 0; i < n; i++) {
    d3_Point& p = s_MaskPoints[(size_t)i];
    // Scales the box to the mask: with S = 64 and a box from 0 to 100, x = 25 lands on column 16.
    p.sx = fminf(fmaxf((flat[i][0] - s->Ground[0]) * (float)S / ex, 0.0f), top);
    p.sy = fminf(fmaxf((flat[i][2] - s->Ground[2]) * (float)S / ez, 0.0f), top);
  }
  std::vector<uint8_t> mask((size_t)S * (size_t)S, 0);
  // The target is handed over through a global, so the old pointer is put back after the loop;
  // left in place, it would point into the local mask after this function returns.
  uint8_t* saved = d3_ShadowMask;
  d3_ShadowMask = mask.data();
  for (int k = 0; k < so->FaceCount; k++) {
    const d3_StockFace& face = so->Faces[k];
    // The indices become raw pointers below, so a face that refers to a point outside the model is
    // skipped.
    if (face.Point[0] < 0 || face.Point[1] < 0 || face.Point[2] < 0 || face.Point[0] >= n || face.Point[1] >= n ||
        face.Point[2] >= n)
      continue;
    d3_Poly q = {};
    q.p0 = &s_MaskPoints[(size_t)face.Point[0]];
    q.p1 = &s_MaskPoints[(size_t)face.Point[1]];
    q.p2 = &s_MaskPoints[(size_t)face.Point[2]];
    q.flags2 = D3_POLY_DOUBLE_SIDED;   // flattened faces of either winding
    d3_ScanTriangleMask(&q, 0, S);
  }
  d3_ShadowMask = saved;
  s_Pixels.assign(mask.size(), 0);
  for (size_t i = 0; i < mask.size(); i++) s_Pixels[i] = mask[i] ? kShadowPixel : 0;
  // The old mask is released before its pointer is overwritten, or each new render would leak a
  // texture.
  if (s->Texture) d3ts_Release(s->Texture);
  s->Texture = LoadTextureSoft("*shadow", S, 1, D3S_LOADWORD, 0, 0, 0, s_Pixels.data(), 0);
  return s->Texture != nullptr;
}

// Reads the colour from the light on each call, so a change of colour or strength shows without a
// new mask.
int d3s_BuildShadowGeometry(d3s_Slot* s, const d3_Floor* f) {
  if (!s) return 0;
  s->Colour = d3s_ShadowColour(s->Light);
  if (s->Heights && !s->Blob) {
    // Over the floor the shadow takes the floor's own tiles and diagonals;
    // a floor whose tiles are not built gets the cell grid.
    const uint8_t* divide[3] = {d3fl_DivideMap(f, 1), d3fl_DivideMap(f, 2), d3fl_DivideMap(f, 4)};
    if (f && divide[0] && divide[1] && divide[2]) {
      uint8_t steps[D3FL_TILES * D3FL_TILES];
      TileSteps(steps);
      return d3s_BuildTileShadow(s, f, steps, divide);
    }
    return d3s_BuildGridShadow(s);
  }
  return d3s_BuildQuadShadow(s);
}

// Finds or makes a slot for each lit shadow light, renders it when stale and appends its geometry.
// Returns the number of shadows added. The lights must have been scanned first.
int d3s_CastShadows(d3_Object* o) {
  if (!o || !(o->Flags2 & D3F2_CASTSSHADOW) || !o->DrawData || o->Kind >= D3_KIND_LIGHT || !d3s_Geo.Points ||
      d3s_Set.BaseSize <= 0)
    return 0;
  d3_DrawData* dd = o->DrawData;
  const d3_Floor* f = static_cast<const d3_Floor*>(d3_CurFloor);
  int cast = 0;
  for (int l = 0; l < d3s_LightCount; l++) {
    d3_Object* light = d3s_Lights[l];
    if (!light || light->LightParams[1] <= 0) continue;
    int index = -1;
    // The order of the searches matters: the light's own slot keeps its cached mask, a free one
    // costs nothing, and an occupied one is taken last.
    for (int i = 0; i < 4 && index < 0; i++) {
      const d3s_Slot* s = static_cast<const d3s_Slot*>(dd->Shadows[i].Data);
      if (s && s->Light == light) index = i;
    }
    for (int i = 0; i < 4 && index < 0; i++)
      if (!dd->Shadows[i].Data) index = i;
    // A slot of a light no longer collected gives way to this one.
    for (int i = 0; i < 4 && index < 0; i++) {
      const d3s_Slot* s = static_cast<const d3s_Slot*>(dd->Shadows[i].Data);
      bool live = false;
      // The search above found no empty slot if this point is reached, so s is not null here.
      for (int k = 0; k < d3s_LightCount; k++) live = live || d3s_Lights[k] == s->Light;
      if (!live) {
        DropSlot(o, i);
        index = i;
      }
    }
    // With four slots held by live lights, a fifth light casts no shadow from this object.
    if (index < 0) continue;
    d3s_Slot* s = static_cast<d3s_Slot*>(dd->Shadows[index].Data);
    if (!s) {
      s = static_cast<d3s_Slot*>(m_alloc_debug(sizeof(d3s_Slot), "d3s:Slot"));
      if (!s) continue;
      // Later code relies on the zeros: no texture to release, no heights, and a LightDir that
      // marks the slot as not rendered.
      memset(s, 0, sizeof *s);
      s->Light = light;
      s->Blob = (o->Flags2 & D3F2_BLOBSHADOW) ? 1 : 0;
      s->Tiles[0] = -1;
      dd->Shadows[index].Data = s;
      if (s->Blob) s->Texture = d3ts_Load("Schatten", D3S_LOADWORD, 0, 0);
    }
    // A slot renders again when the caster moved, its light turned or the
    // floor's steps under it changed; else its mask and box stand.
    float lvec[3];
    LightVector(light, o, lvec);
    // A sun's vector has length one, so 0.01 is a small turn; a lamp's is a distance, so the
    // caster or lamp may shift by one unit per axis before a new render.
    const float tol = Sun(light) ? 0.01f : 1.0f;
    bool same = dd->Shadows[index].CacheValid != 0 && !(o->Flags & D3F_WASDIRTY) && (s->Texture || s->Blob);
    for (int c = 0; c < 3 && same; c++) same = fabsf(lvec[c] - s->LightDir[c]) <= tol;
    // The cell range was aligned to the old step, so a tile that became coarser or finer makes the
    // box and mask out of date.
    if (same && s->Heights && f && s->Tiles[0] >= 0) {
      uint8_t steps[D3FL_TILES * D3FL_TILES];
      TileSteps(steps);
      int step = 1;
      for (int tz = s->Tiles[2]; tz <= s->Tiles[3] && tz < D3FL_TILES; tz++)
        for (int tx = s->Tiles[0]; tx <= s->Tiles[1] && tx < D3FL_TILES; tx++)
          step = steps[tz * D3FL_TILES + tx] > step ? steps[tz * D3FL_TILES + tx] : step;
      same = step == s->Step;
    }
    if (!same) {
      dd->Shadows[index].CacheValid = d3s_RasterShadow(o, s, light, f);
      if (!dd->Shadows[index].CacheValid) continue;
    }
    if (!s->Texture) continue;
    if (d3s_BuildShadowGeometry(s, f)) cast++;
  }
  return cast;
}

// Runs after the frame's casts. The poly list receives pointers into the d3s_Geo buffers, so these
// must stay unchanged until the list has been drawn.
void d3s_CollectShadowPolys() {
  d3s_Geometry& g = d3s_Geo;
  d3_Object* cam = d3_ActiveCamera;
  if (!cam || !g.CameraPoints || !g.Polys || g.TriangleCount <= 0) return;
  const float* m = cam->Matrix;
  for (int i = 0; i < g.PointCount; i++) {
    const d3s_Point& p = g.Points[i];
    d3_Point& c = g.CameraPoints[i];
    memset(&c, 0, sizeof c);
    const float r[3] = {p.x - cam->Position[0] - cam->Offset[0], p.y - cam->Position[1] - cam->Offset[1],
                        p.z - cam->Position[2] - cam->Offset[2]};
    // Multiplies by the columns of the camera's 3 by 3 rotation, after its position and offset
    // were taken off.
    c.x = r[0] * m[0] + r[1] * m[4] + r[2] * m[8];
    c.y = r[0] * m[1] + r[1] * m[5] + r[2] * m[9];
    c.z = r[0] * m[2] + r[1] * m[6] + r[2] * m[10];
    // Bytes B, G, R, A as the device takes the diffuse colour.
    c.colour = c.lit = p.colour;
    c.fog = 255;
  }
  for (int k = 0; k < g.TriangleCount; k++) {
    const d3s_Triangle& t = g.Triangles[k];
    d3_Poly& q = g.Polys[k];
    memset(&q, 0, sizeof q);
    q.p0 = &g.CameraPoints[t.Corner[0]];
    q.p1 = &g.CameraPoints[t.Corner[1]];
    q.p2 = &g.CameraPoints[t.Corner[2]];
    q.uv = g.UV[k];
    q.texture = t.Texture;
    q.depth_bias = t.DepthBias;
    // Keeps the hidden mark set by d3s_BuildGridShadow, which is tested in the last loop.
    q.flags2 = (uint8_t)(t.Flags2 | D3_POLY_DOUBLE_SIDED | D3_POLY_ON_GROUND);
  }
  d3_ClipCodes(0x3F, g.CameraPoints, g.PointCount, g.Polys, g.TriangleCount);
  const bool fog = d3_View.FogOn != 0;
  for (int i = 0; i < g.PointCount; i++) {
    d3_Point& p = g.CameraPoints[i];
    // The depth test guards the division below, so points at or behind the camera are not
    // projected.
    if (!(p.flags & D3_PT_VISIBLE) || !(p.z > 0)) continue;
    const float r = 1.0f / p.z;
    // With a focal length of 400, x = 10, z = 100 and a centre of 320, sx is 360. The y term is
    // negated because screen rows run downwards.
    p.sx = d3_View.Focal * p.x * r + d3_View.CentreX;
    p.sy = -d3_View.Focal * p.y * r + d3_View.CentreY;
    p.rhw = r;
    if (fog) p.fog = d3_FogByte(&p);
  }
  for (int k = 0; k < g.TriangleCount; k++) {
    d3_Poly* q = &g.Polys[k];
    if (!(q->flags & D3_POLY_VISIBLE) || (q->flags2 & D3_POLY_HIDDEN)) continue;
    // The low six flag bits say which clip planes the polygon still needs and serve as the index
    // into the table of plane lists.
    q->planes = &d3_PlaneSubsets[q->flags & 0x3F];
    const uint32_t key = d3_D3DPath ? d3_PolyKeyD3D(q, q->texture ? d3ts_Index(q->texture) : 0, 1)
                                    : d3_PolyKeySoft(q, d3_View.Far);
    // When the list takes no more, the remaining shadows are dropped for this frame, and the
    // counter covers just those that were added.
    if (!d3_AppendPoly(q, key)) return;
    d3_PolysListed++;
  }
}
