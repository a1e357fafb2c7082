// Water on the floor: the points painted with the texture slot named
// "WASSER" are wet; their levels come from the water map or are filled in
// from the terrain, connected wet areas become regions with their own
// texture, transparency, scrolling and waves, and each tile keeps the
// strips of wet points and the triangles it draws of them.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_render.h"
#include "d3fl.h"
#include "d3ts.h"
#include "mem.h"
#include "tb.h"

namespace {
const char kDefaultWater[] = "EF_WASS_06A_2T_W_AN0";

// Compares in upper case, so the spelling of the name does not matter, and finds the word anywhere
// in it. Names longer than the buffer are cut to fit.
bool NamesWater(const char* name) {
  char up[D3FL_NAME];
  size_t i = 0;
  for (; name[i] && i < sizeof up - 1; i++) up[i] = (char)toupper((unsigned char)name[i]);
  up[i] = 0;
  return strstr(up, "WASSER") != nullptr;
}

// Leaves HasWater as it is. Pointers and counts are cleared together, so the tile can be prepared
// again or freed twice.
void FreeTileWater(d3_FloorTile& t) {
  m_free(t.Strips);
  m_free(t.TileRegions);
  m_free(t.WaterVertices);
  m_free(t.WaterIndices);
  t.Strips = nullptr;
  t.TileRegions = nullptr;
  t.WaterVertices = nullptr;
  t.WaterIndices = nullptr;
  t.TileRegionCount = t.WaterVertexCount = t.WaterTriangleCount = 0;
}

// A level of 0 means dry in the water map, so a computed level must be at least 1: terrain at
// height 2 less 2 would otherwise dry the point out.
int Clamp1(int v) { return v < 1 ? 1 : v; }
}  // namespace

// Overwrites the whole record without releasing anything, so it is meant for fresh memory. The
// region holds one reference through Texture; FrameTexture only points along and is not released
// on its own.
void d3fl_DefaultWaterRegion(d3_FloorWaterRegion* r) {
  memset(r, 0, sizeof *r);
  d3_Texture* t = d3ts_FindTexture(kDefaultWater);
  // A texture already present is shared and gets one more reference; otherwise it is loaded and
  // uploaded here. If that fails too, both pointers stay null.
  if (t) {
    d3ts_AddRef(t, 1);
  } else if ((t = d3ts_Load(kDefaultWater, 172, 0, 0)) != nullptr) {
    d3ts_Upload(t);
  }
  r->Texture = r->FrameTexture = t;
  // The load word is split into four bytes, lowest first. Without a texture 172 gives Alpha 172
  // and zero for the other three.
  uint32_t lw = t ? t->LoadWord : 172;
  r->Alpha = (uint8_t)lw;
  r->Spare = (uint8_t)(lw >> 8);
  r->Flags = (uint8_t)(lw >> 16);
  r->Spare2 = (uint8_t)(lw >> 24);
  r->ViewAlpha = 63.0f;
  // Speeds are radians per tick. The first three waves move the vertex along x, y and z, the
  // fourth changes its alpha, by up to 31 of 255.
  const float ps[4] = {0.023f, 0.02f, 0.027f, 0.03f}, amp[4] = {1.0f, 1.0f, 1.0f, 31.0f};
  memcpy(r->PhaseSpeed, ps, sizeof ps);
  memcpy(r->Amplitude, amp, sizeof amp);
  // Starting from the current tick keeps the first d3fl_AnimateWater from advancing the region by
  // the whole running time.
  r->LastTick = (int32_t)(uint32_t)tb_Ticks;
  snprintf(r->TextureName, sizeof r->TextureName, "%s", kDefaultWater);
}

// Frees the regions and the level map. The strips and vertices of the tiles are not touched here;
// FreeTileWater and d3fl_FreeTiles do that.
void d3fl_FreeWater(d3_Floor* f) {
  if (f->WaterRegions)
    for (int i = 0; i < f->WaterRegionCount; i++)
      if (f->WaterRegions[i].Texture) d3ts_Release(f->WaterRegions[i].Texture);
  m_free(f->WaterRegions);
  f->WaterRegions = nullptr;
  f->WaterRegionCount = 0;
  m_free(f->Water);
  f->Water = nullptr;
}

// Rebuilds all water data from the painted points and may be called again after the floor was
// edited: levels already in the map and the settings of regions are kept where they still apply.
// The steps build on each other: levels decide which quads are wet, wet quads form regions, and
// the tiles take their strips and triangles from both.
void PrepareFloorWater(d3_Floor* f) {
  if (!f || !f->Heights) return;
  const int n = f->Size, T = f->TileSize, N = n * n;
  const int old_count = f->WaterRegionCount;
  // 255 means that the water slot is not known; the first slot with a fitting name is taken.
  if (f->WaterMaterial == 255)
    for (int i = 0; i < D3FL_SLOTS && f->WaterMaterial == 255; i++)
      if (f->TextureNames[i][0] && NamesWater(f->TextureNames[i])) f->WaterMaterial = (uint8_t)i;
  for (d3_FloorTile& t : f->Tiles) t.HasWater = 0;
  auto at = [&](int x, int z) { return (z & f->Mask) * n + (x & f->Mask); };
  std::vector<uint8_t> quads;
  int regions = 0;
  if (f->WaterMaterial != 255) {
    std::vector<uint8_t> mask((size_t)N, 0);
    bool any = false;
    // The last four rows and columns are left out, as the floor meshes do not cover them either.
    for (int z = 0; z < n - 4; z++)
      for (int x = 0; x < n - 4; x++) {
        if ((f->TextureIndex[z * n + x] & D3FL_SLOT_MASK) != f->WaterMaterial) continue;
        any = true;
        const int r = z / T, c = x / T;
        f->Tiles[r * D3FL_TILES + c].HasWater = 1;
        // A point on the first row or column of a tile is also a corner of quads in the tile
        // before it. With T = 16, a wet point at x = 32, z = 5 marks tile columns 2 and 1.
        const bool up = z % T == 0 && z > 0, left = x % T == 0 && x > 0;
        if (up) f->Tiles[(r - 1) * D3FL_TILES + c].HasWater = 1;
        if (left) f->Tiles[r * D3FL_TILES + c - 1].HasWater = 1;
        if (up && left) f->Tiles[(r - 1) * D3FL_TILES + c - 1].HasWater = 1;
        // The water reaches one point beyond the painted ones, so the surface runs on into the
        // shore.
        for (int dz = -1; dz <= 1; dz++)
          for (int dx = -1; dx <= 1; dx++) mask[at(x + dx, z + dz)] = 255;
      }
    if (!any) f->WaterMaterial = 255;
    if (any) {
      if (f->Water) {
        // In an existing map, levels outside the mask are cleared and those inside kept. Only
        // points newly inside get 255, the mark for a level still to be filled in.
        for (int i = 0; i < N; i++)
          if (!mask[i]) f->Water[i] = 0;
          else if (f->Water[i] == 0) f->Water[i] = 255;
      } else {
        f->Water = (uint8_t*)m_alloc_debug((size_t)N, "d3_fl:Water(height)");
        if (f->Water) memcpy(f->Water, mask.data(), (size_t)N);
      }
    }
  }
  if (f->WaterMaterial != 255 && f->Water) {
    uint8_t* w = f->Water;
    // Levels to fill run from the water before them to the water after
    // them; a shore end takes the terrain a little below its own height.
    for (int z = 0; z < n; z++) {
      uint8_t* row = w + z * n;
      const uint8_t* h = f->Heights + z * n;
      for (int x = 0; x < n;) {
        if (row[x] != 255) {
          x++;
          continue;
        }
        int e = x;
        while (e < n && row[e] == 255) e++;
        const int L = e - x;
        // The point before the run is already final, because runs are filled from left to right.
        // Next to dry ground the level is the terrain height less 2, so a shore of height 50 gives
        // 48.
        int start = x > 0 && row[x - 1] > 0 ? row[x - 1] : Clamp1(h[x] - 2);
        int end;
        if (e >= n) end = Clamp1(h[n - 1] - 2);
        else end = row[e] > 0 ? row[e] : Clamp1(h[e - 1] - 2);
        for (int i = 0; i < L; i++) {
          // Goes evenly from start to end and rounds: three points between 10 and 20 become 10,
          // 15, 20. A single point takes start, which also avoids dividing by L - 1 = 0. The clamp
          // keeps out 0 for dry and 255 for unfilled.
          int v = L == 1 ? start : (int)std::floor(start + (double)i * (end - start) / (L - 1) + 0.5);
          row[x + i] = (uint8_t)std::clamp(v, 1, 254);
        }
        x = e;
      }
    }
    // Where water meets land the diagonal follows the shore.
    auto W = [&](int x, int z) { return (f->TextureIndex[at(x, z)] & D3FL_SLOT_MASK) == f->WaterMaterial ? 1 : 0; };
    for (int z = 0; z < n; z++)
      for (int x = 0; x < n; x++) {
        // One bit per corner on the water slot. Code 1 has only (x + 1, z + 1) wet, so bit 7 is
        // set and the cut parts that corner from the other three; code 2 is the mirrored case and
        // clears it. Codes with no or four wet corners, or a straight shore such as 3, leave the
        // bit alone.
        const int code = 8 * W(x, z) + 4 * W(x, z + 1) + 2 * W(x + 1, z) + W(x + 1, z + 1);
        uint8_t& d = f->Divide[z * n + x];
        if (code == 1 || code == 7 || code == 8 || code == 9 || code == 14) d |= 0x80;
        else if (code == 2 || code == 4 || code == 6 || code == 11 || code == 13) d &= 0x7F;
      }
    // Regions: wet quads joined through shared edges, numbered in scan order.
    quads.assign((size_t)N, 255);
    std::vector<uint8_t> wet((size_t)N, 0);
    // A quad is wet only if all four of its points have a level.
    for (int z = 0; z < n - 1; z++)
      for (int x = 0; x < n - 1; x++)
        wet[z * n + x] = w[z * n + x] && w[z * n + x + 1] && w[(z + 1) * n + x] && w[(z + 1) * n + x + 1];
    std::vector<int> stack;
    for (int z = 0; z < n - 1; z++)
      for (int x = 0; x < n - 1; x++) {
        if (!wet[z * n + x] || quads[z * n + x] != 255) continue;
        // 255 marks "no region": more areas than that stay dry.
        if (regions >= 255) continue;
        const uint8_t id = (uint8_t)regions++;
        // The fill uses its own stack, so a large lake cannot exhaust the call stack. Quads are
        // numbered when pushed, not when taken off, so none is pushed twice.
        stack.assign(1, z * n + x);
        quads[z * n + x] = id;
        while (!stack.empty()) {
          const int q = stack.back();
          stack.pop_back();
          const int qx = q % n, qz = q / n;
          const int nb[4][2] = {{qx - 1, qz}, {qx + 1, qz}, {qx, qz - 1}, {qx, qz + 1}};
          for (const auto& b : nb) {
            // The last row and column of points start no quad; this limit also stops the fill from
            // running over the end of one row into the next.
            if (b[0] < 0 || b[1] < 0 || b[0] >= n - 1 || b[1] >= n - 1) continue;
            const int k = b[1] * n + b[0];
            if (wet[k] && quads[k] == 255) {
              quads[k] = id;
              stack.push_back(k);
            }
          }
        }
      }
    // Regions keep their settings by number. From 3 to 5, the first three are copied and two get
    // defaults; from 5 to 3, the textures of the last two are released. The copied records take
    // their texture references along, so the old array is freed without releasing those. If the
    // allocation fails, the old array and count stay.
    if (regions != old_count || (!f->WaterRegions && regions > 0)) {
      d3_FloorWaterRegion* arr = regions
          ? (d3_FloorWaterRegion*)m_alloc_debug(sizeof(d3_FloorWaterRegion) * regions, "d3_fl:Water(Regions)")
          : nullptr;
      if (arr || !regions) {
        const int keep = f->WaterRegions ? std::min(old_count, regions) : 0;
        if (keep) memcpy(arr, f->WaterRegions, sizeof(d3_FloorWaterRegion) * keep);
        for (int i = keep; i < old_count; i++)
          if (f->WaterRegions && f->WaterRegions[i].Texture) d3ts_Release(f->WaterRegions[i].Texture);
        for (int i = keep; i < regions; i++) d3fl_DefaultWaterRegion(&arr[i]);
        m_free(f->WaterRegions);
        f->WaterRegions = arr;
        f->WaterRegionCount = (uint8_t)regions;
      }
    }
    for (int i = 0; i < f->WaterRegionCount; i++) f->WaterRegions[i].FrameTexture = f->WaterRegions[i].Texture;
  }
  // Per tile: strips of wet points and the triangles of its wet quads.
  for (int r = 0; r < D3FL_TILES; r++)
    for (int c = 0; c < D3FL_TILES; c++) {
      d3_FloorTile& t = f->Tiles[r * D3FL_TILES + c];
      if (!t.HasWater || f->WaterMaterial == 255 || !f->Water || quads.empty()) {
        FreeTileWater(t);
        continue;
      }
      const int x0 = c * T, z0 = r * T;
      const int x1 = c == D3FL_TILES - 1 ? n - 4 : x0 + T, z1 = r == D3FL_TILES - 1 ? n - 4 : z0 + T;
      auto wetq = [&](int x, int z) {
        return x >= 0 && z >= 0 && x < n - 1 && z < n - 1 && quads[z * n + x] != 255;
      };
      auto inside = [&](int x, int z) { return x >= x0 && x < x1 && z >= z0 && z < z1; };
      // Strips in a row have at least two points and a dry one between them, so this is ample:
      // with T = 16 at most 6 in each of 17 rows, against 163 entries. One entry is kept for the
      // end mark.
      const int room = (T + 2) * (T + 2) / 2 + 1;
      m_free(t.Strips);
      t.Strips = (d3_FloorWaterStrip*)m_alloc_debug(sizeof(d3_FloorWaterStrip) * room, "d3_fl:Water(strips)");
      if (!t.Strips) {
        FreeTileWater(t);
        continue;
      }
      int ns = 0, nv = 0, tris = 0;
      for (int z = z0; z <= z1; z++)
        for (int x = x0; x <= x1;) {
          // A strip starts at a wet point that is a corner of a wet quad of this tile. The quad up
          // and to the left needs no test: the point before this one is a corner of it too and has
          // already started a strip that runs over this point.
          const bool starts = f->Water[z * n + x] > 0 &&
                              ((wetq(x, z) && inside(x, z)) || (z > z0 && wetq(x, z - 1)) || (x > x0 && wetq(x - 1, z)));
          if (!starts) {
            x++;
            continue;
          }
          int e = x;
          while (e + 1 <= x1 && f->Water[z * n + e + 1] > 0) e++;
          // Single points are dropped, as a quad needs two neighbours in a row. Vertices are
          // numbered straight through: columns 3 to 7 take 0 to 4, and the next strip begins at 5.
          if (e > x && ns < room - 1) {
            t.Strips[ns++] = {nv, z, x, e, 255};
            nv += e - x + 1;
          }
          x = e + 1;
        }
      // Row -1 ends the list; d3fl_GetWaterRegion and d3fl_FillTileWater walk the strips until
      // they meet it.
      t.Strips[ns] = {0, -1, 0, 0, 255};
      for (int z = z0; z < z1; z++)
        for (int x = x0; x < x1; x++)
          if (wetq(x, z)) tris += 2;
      m_free(t.WaterVertices);
      m_free(t.WaterIndices);
      m_free(t.TileRegions);
      t.WaterVertices = nv ? (d3_FloorVertex*)m_alloc_debug(sizeof(d3_FloorVertex) * nv, "d3_fl:Water(vertices)") : nullptr;
      t.WaterIndices = tris ? (uint16_t*)m_alloc_debug((size_t)tris * 6, "d3_fl:Water(indices)") : nullptr;
      t.WaterVertexCount = nv;
      t.WaterTriangleCount = 0;
      // The vertex of a point: its strip's first vertex plus its column offset.
      auto vertex = [&](int x, int z, int region) -> int {
        for (int i = 0; i < ns; i++) {
          d3_FloorWaterStrip& s = t.Strips[i];
          if (s.Row == z && s.FirstColumn <= x && x <= s.LastColumn) {
            s.Region = (uint8_t)region;
            return s.FirstVertex + x - s.FirstColumn;
          }
        }
        return -1;
      };
      std::vector<d3_FloorTileRegion> tr;
      int ni = 0;
      bool ok = t.WaterIndices && t.WaterVertices;
      // Going region by region keeps the triangles of each together in the index array, so a tile
      // region is one unbroken range of it.
      for (int reg = 0; reg < 255 && ok; reg++) {
        d3_FloorTileRegion e = {1 << 30, 0, ni, 0, reg};
        int hi = -1;
        for (int z = z0; z < z1; z++)
          for (int x = x0; x < x1; x++) {
            if (!wetq(x, z) || quads[z * n + x] != reg) continue;
            const int a = vertex(x, z, reg), b = vertex(x + 1, z + 1, reg), cc = vertex(x, z + 1, reg),
                      d = vertex(x + 1, z, reg);
            if (a < 0 || b < 0 || cc < 0 || d < 0 || ni + 6 > tris * 3) continue;
            const int q[6] = {a, b, cc, a, d, b};
            for (int k : q) {
              t.WaterIndices[ni++] = (uint16_t)k;
              e.LowestVertex = std::min(e.LowestVertex, k);
              hi = std::max(hi, k);
            }
            e.TriangleCount += 2;
          }
        if (e.TriangleCount) {
          // The range from the lowest to the highest vertex used: 5 to 20 makes 16. Vertices
          // between them may belong to other regions.
          e.VertexCount = hi - e.LowestVertex + 1;
          tr.push_back(e);
        }
      }
      t.WaterTriangleCount = ni / 3;
      // Strips no triangle used hold no water of this tile.
      int keep = 0;
      // Dropping a strip does not renumber the others: FirstVertex stays, so the indices already
      // written remain right and the dropped vertices are simply not used.
      for (int i = 0; i < ns; i++)
        if (t.Strips[i].Region != 255) t.Strips[keep++] = t.Strips[i];
      t.Strips[keep] = {0, -1, 0, 0, 255};
      t.TileRegionCount = (int32_t)tr.size();
      t.TileRegions = tr.empty() ? nullptr
                                 : (d3_FloorTileRegion*)m_alloc_debug(sizeof(d3_FloorTileRegion) * tr.size(),
                                                                      "d3fl:TileRegions");
      if (t.TileRegions) memcpy(t.TileRegions, tr.data(), sizeof(d3_FloorTileRegion) * tr.size());
      else t.TileRegionCount = 0;
    }
  if (f->WaterMaterial == 255) d3fl_FreeWater(f);
}

// Gives the region of a wet point, or -1 for dry points, points outside the floor and those in row
// or column 0. It reads the strips, so it answers for the state at the last PrepareFloorWater.
int d3fl_GetWaterRegion(const d3_Floor* f, int x, int z) {
  if (!f || x <= 0 || z <= 0 || x >= f->Size || z >= f->Size) return -1;
  const int r = std::min(z / f->TileSize, D3FL_TILES - 1), c = std::min(x / f->TileSize, D3FL_TILES - 1);
  const d3_FloorTile& t = f->Tiles[r * D3FL_TILES + c];
  if (!t.Strips) return -1;
  for (const d3_FloorWaterStrip* s = t.Strips; s->Row != -1; s++)
    if (s->Row == z && s->FirstColumn <= x && x <= s->LastColumn) return s->Region;
  return -1;
}

void d3fl_AnimateWater(uint32_t tick, int count, d3_FloorWaterRegion* regions) {
  const float pi2 = 6.2831855f;
  for (int i = 0; i < count && regions; i++) {
    d3_FloorWaterRegion& r = regions[i];
    d3_Texture* base = r.Texture;
    if (base && base->FrameCount > 0) {
      const int s = base->AnimSpeed & 15;
      if (s >= 1 && s <= 10) {
        // The frame follows from the tick itself, so regions with the same texture stay in step.
        // With a divisor of 50 and 4 frames, tick 1050 gives 21 % 4 = 1. If that frame is not
        // found, the last one stays.
        const int frame = (int)((tick / (uint32_t)d3ts_AnimDivisor[s]) % base->FrameCount);
        if (d3_Texture* v = d3ts_FindVariant(d3ts_Index(base), frame)) r.FrameTexture = v;
      }
    }
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it is
    // 32. A second call in the same tick changes nothing.
    const int32_t e = (int32_t)(tick - (uint32_t)r.LastTick);
    if (e <= 0) continue;
    // Offsets and phases are cut back to one period, which looks the same but keeps the floats
    // small enough for fine steps. At 0.023 per tick a phase comes round after about 273 ticks.
    r.UOffset = fmodf(r.UOffset + e * r.USpeed, 1.0f);
    r.VOffset = fmodf(r.VOffset + e * r.VSpeed, 1.0f);
    for (int k = 0; k < 4; k++) r.Phase[k] = fmodf(r.Phase[k] + e * r.PhaseSpeed[k], pi2);
    const float pi = 3.1415927f;
    // The 16 entries are a 4 by 4 pattern that d3fl_FillTileWater repeats over the floor. The
    // terms in j only shift the entries against each other; movement comes from Phase alone.
    for (int j = 0; j < 16; j++) {
      r.Wave[j][0] = sinf(j + pi2 * cosf(2.7f * j) + r.Phase[0]) * r.Amplitude[0];
      r.Wave[j][1] = cosf(j + pi2 * sinf(pi - 2.4f * j) + r.Phase[1]) * r.Amplitude[1];
      r.Wave[j][2] = sinf(j - pi2 * cosf(2.5f * j) + r.Phase[2] + 2.2f) * r.Amplitude[2];
      r.Wave[j][3] = cosf(j - pi2 * sinf(2.6f * j + pi) + r.Phase[3] + 4) * r.Amplitude[3];
    }
    r.LastTick = (int32_t)tick;
  }
}

// Writes the vertices of one tile from the levels and the current waves, so d3fl_AnimateWater
// should have run for this tick. The indices stay as PrepareFloorWater left them.
void d3fl_FillTileWater(d3_Floor* f, d3_FloorTile* t) {
  if (!t->HasWater || !t->WaterVertices || !t->Strips) return;
  const int n = f->Size;
  const d3_Object* cam = d3_ActiveCamera;
  const float up_z = cam ? cam->Matrix[6] : 0.0f;   // world up in camera space, along the view axis
  // Looking level, up_z is 0 and b is 0.5; looking straight down, b is -0.5. With ViewAlpha 63 and
  // Alpha 172 the water goes from 203 to 140, before the wave, and so is clearer from above.
  const float b = 0.5f - fabsf(up_z);
  const float* amb = d3_Ambient;
  const float* second = d3_SecondColour;
  for (const d3_FloorWaterStrip* s = t->Strips; s->Row != -1; s++) {
    // A strip may name a region that the array does not hold, if the array could not be enlarged;
    // its vertices are then left alone.
    if (s->Region >= f->WaterRegionCount) continue;
    const d3_FloorWaterRegion& R = f->WaterRegions[s->Region];
    for (int x = s->FirstColumn; x <= s->LastColumn; x++) {
      const int z = s->Row, p = z * n + x, vi = s->FirstVertex + x - s->FirstColumn;
      if (vi < 0 || vi >= t->WaterVertexCount) continue;
      const float* wave = R.Wave[(z & 3) * 4 + (x & 3)];
      const float w = f->Water[p];
      d3_FloorVertex& v = t->WaterVertices[vi];
      v.x = x * f->ColumnStep[0] + z * f->RowStep[0] + w * f->HeightStep[0] + wave[0];
      v.y = x * f->ColumnStep[1] + z * f->RowStep[1] + w * f->HeightStep[1] + wave[1];
      v.z = x * f->ColumnStep[2] + z * f->RowStep[2] + w * f->HeightStep[2] + wave[2];
      const int a = std::clamp((int)(b * R.ViewAlpha + R.Alpha + wave[3]), 0, 255);
      // With bit 0 set the strength goes into the colour as grey, with full alpha and no floor
      // light. Otherwise it goes into alpha, and the colour is that of the lit point.
      if (R.Flags & 1) v.colour = 0xFF000000u | (uint32_t)a << 16 | (uint32_t)a << 8 | (uint32_t)a;
      else v.colour = (uint32_t)a << 24 | (d3fl_PointColour(f, p, amb, second) & 0xFFFFFF);
      // The texture repeats once per quad, so an offset of one whole unit would change nothing
      // visible.
      v.u = x + R.UOffset;
      v.v = z + R.VOffset;
    }
  }
}
