// Footpaths from new buildings to the town's roads, and the plot sizes of
// the site kinds.
#include "lc_paths.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ch_path.h"
#include "d3.h"
#include "d3fl.h"
#include "d3sm.h"
#include "err.h"
#include "lc_sites.h"
#include "lc_stadt.h"

// Lays the path of a new building on the town's floor. rd_InitPaths builds a temporary supermap,
// blocks the building plots in it, searches from two corners of the plot and from the door to the
// nearest road, and paints the tiles it found. Floor tiles and supermap cells are different grids,
// so the helpers convert between them through world positions. The plot sizes come from a table
// that rd_RegisterBKSize must have filled beforehand; without a size for the site no path is made.
int rd_FloorDirty;
// Texture slots of the two path kinds. The values here are the fallbacks, and rd_InitPaths
// replaces them with the slots it finds by name on the current floor.
int rd_EinfacherWeg = 2, rd_PrunkWeg = 1;

namespace {

// Profile of the path search that walks roads cheaply and plots dearly.
constexpr int PATH_PROFILE = 3;

bool tile_inside(const d3_Floor* f, int x, int z) { return x >= 0 && z >= 0 && x < f->Size && z < f->Size; }

// The supermap cell under the centre of a floor tile. The supermap spans
// the scene's meshes as well as the floor, so its cells do not line up with
// the tiles: the two meet in world space.
bool tile_cell(const rd_Ground* g, int x, int z, int* c, int* r) {
  const d3_Floor* f = g->floor;
  float w[3];
  for (int i = 0; i < 3; ++i) w[i] = f->Origin[i] + (x + 0.5f) * f->ColumnStep[i] + (z + 0.5f) * f->RowStep[i];
  return d3sm_3D2SuperMap(g->map, w, c, r, nullptr);
}

// The reverse of tile_cell, reading one axis per step vector: world x gives the column, world z
// the row. It fails for cells beyond the floor, which exist because the supermap can be larger.
// The comparison is written so that a NaN fails too.
bool cell_tile(const rd_Ground* g, int c, int r, int* x, int* z) {
  float w[3];
  if (!d3sm_GetCellPosition(g->map, c, r, w)) return false;
  const d3_Floor* f = g->floor;
  if (f->ColumnStep[0] == 0.0f || f->RowStep[2] == 0.0f) return false;
  float fx = floorf((w[0] - f->Origin[0]) / f->ColumnStep[0]);
  float fz = floorf((w[2] - f->Origin[2]) / f->RowStep[2]);
  if (!(fx >= 0.0f && fz >= 0.0f && fx < (float)f->Size && fz < (float)f->Size)) return false;
  *x = (int)fx;
  *z = (int)fz;
  return true;
}

// Changes the texture, the supermap ground or both; RD_NO_CHANGE leaves that side alone. Tiles
// outside the floor are ignored, so callers may pass neighbours of an edge tile. A missing map is
// allowed and just skips the ground.
void set_tile(rd_Ground* g, int x, int z, int texture, int ground) {
  d3_Floor* f = g->floor;
  if (!tile_inside(f, x, z)) return;
  if (texture != RD_NO_CHANGE && f->TextureIndex) {
    uint8_t& t = f->TextureIndex[(size_t)z * f->Size + x];
    // Bit 7 is the floor's own blocked mark, kept through a repaint.
    t = static_cast<uint8_t>((t & 0x80) | (texture & 0x7F));
  }
  int c, r;
  if (ground != RD_NO_CHANGE && g->map && g->map->Cells && tile_cell(g, x, z, &c, &r))
    g->map->Cells[r * g->map->Size + c].Type = ground;
}

int samples(float length) {
  int s = 2 * (int)(length + 0.9f);
  return s < 1 ? 1 : s;
}

float dist2d(const float a[2], const float b[2]) { return hypotf(b[0] - a[0], b[1] - a[1]); }

bool append(rd_Path* p, int x, int z) {
  if (p->count >= RD_PATH_POINTS) return false;
  p->pts[p->count][0] = static_cast<uint16_t>(x);
  p->pts[p->count][1] = static_cast<uint16_t>(z);
  ++p->count;
  return true;
}

// Searches depth first: a child is tested, then its whole subtree, then its next sibling. The
// object passed in is not tested itself.
d3_Object* find_door(d3_Object* o) {
  for (d3_Object* c = o->Child; c; c = c->Next) {
    if (strcmp(c->Name, "dummy_TUER") == 0) return c;
    if (d3_Object* d = find_door(c)) return d;
  }
  return nullptr;
}

struct SiteArg {
  const float* at;
  const char* kind;
  d3_Object* found;
};

// Returns 1 to go on with the walk and 0 once a site of the wanted kind lies near the building, so
// the first match is kept.
signed char site_cb(d3_Object* o, void* a) {
  auto* arg = static_cast<SiteArg*>(a);
  if ((o->Kind != D3_KIND_DUMMY && o->Kind != D3_KIND_HIDDEN) || !lc_IsSiteName(o->Name, arg->kind)) return 1;
  float p[3];
  d3_GetWorldPosition(o, o->Position, p);
  if (!lc_IsNear(p, arg->at)) return 1;
  arg->found = o;
  return 0;
}

// Widens the path to three tiles by painting the neighbours of each point. Point (10, 10) covers 9
// to 11 on both axes.
void paint(rd_Ground* g, const rd_Path& p, int texture) {
  for (int i = 0; i < p.count; ++i)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) set_tile(g, p.pts[i][0] + dx, p.pts[i][1] + dz, texture, RD_NO_CHANGE);
}

}  // namespace

BKSize* rd_GetBKSize(const char* name) {
  if (!name) return nullptr;
  int n = rd_BKSizeCount < 0 ? 0 : rd_BKSizeCount > LC_BKSIZE_MAX ? LC_BKSIZE_MAX : rd_BKSizeCount;
  for (int i = 0; i < n; ++i)
    if (strncasecmp(rd_BKSizes[i].Name, name, sizeof rd_BKSizes[i].Name) == 0) return &rd_BKSizes[i];
  return nullptr;
}

// Returns 1 for a new row and 0 for a known name, a full table or an object without a box. The
// count goes up last, so a failed call leaves the table as it was.
int rd_RegisterBKSize(const char* name, d3_Object* object) {
  if (!name || !name[0] || !object || rd_GetBKSize(name)) return 0;
  if (rd_BKSizeCount < 0 || rd_BKSizeCount >= LC_BKSIZE_MAX) {
    err_Message("rd_RegisterBKSize(): Too many building-site sizes");
    return 0;
  }
  float id[16];
  // The identity matrix keeps the box in the object's own space. rd_PunktZuKachel applies the
  // placement of the actual site later.
  d3_MatrixIdentity(id);
  d3_ModelSlot* slot = object->Model ? d3_GetTransformedBox(object, object->Model, id) : nullptr;
  if (!slot) return 0;
  BKSize& row = rd_BKSizes[rd_BKSizeCount];
  memset(&row, 0, sizeof row);
  snprintf(row.Name, sizeof row.Name, "%s", name);
  for (int c = 0; c < 3; ++c) row.Min[c] = row.Max[c] = slot->Corners[0][c];
  for (int k = 1; k < 8; ++k)
    for (int c = 0; c < 3; ++c) {
      row.Min[c] = fminf(row.Min[c], slot->Corners[k][c]);
      row.Max[c] = fmaxf(row.Max[c], slot->Corners[k][c]);
    }
  ++rd_BKSizeCount;
  return 1;
}

void rd_FindPathTextures(const d3_Floor* floor, int* simple, int* splendid) {
  int s = 2, p = 1;
  bool have_s = false, have_p = false;
  for (int i = 0; floor && i < D3FL_SLOTS; ++i) {
    char up[D3FL_NAME + 1];
    // A name may fill its field without a terminator, so the length is bounded and the copy gets
    // its own.
    size_t n = strnlen(floor->TextureNames[i], D3FL_NAME);
    for (size_t k = 0; k < n; ++k) up[k] = (char)toupper((unsigned char)floor->TextureNames[i][k]);
    up[n] = 0;
    // The first matching slot wins. Without a match, or without a floor, the results stay at 2 and
    // 1.
    if (!have_s && strstr(up, "EINFACHER_WEG")) s = i, have_s = true;
    if (!have_p && strstr(up, "PRUNK_WEG")) p = i, have_p = true;
  }
  if (simple) *simple = s;
  if (splendid) *splendid = p;
}

// Gives fractional tile coordinates, not yet checked against the floor. With origin 0 and a step
// of 2, world x 7 becomes 3.5, which lies in tile 3.
void rd_PunktZuKachel(float* x, float* z, const float local[3], const d3_Object* site, const d3_Floor* floor) {
  float w[3];
  d3_ObjectPointToWorld(site, local, w);
  *x = floor->ColumnStep[0] != 0.0f ? (w[0] - floor->Origin[0]) / floor->ColumnStep[0] : 0.0f;
  *z = floor->RowStep[2] != 0.0f ? (w[2] - floor->Origin[2]) / floor->RowStep[2] : 0.0f;
}

// The corners must run around the outline, since the edges P0-P1 and P3-P2 are walked side by side
// and joined by lines. The fractions stay below 1, so the far edges are left out: an edge from 0
// to 4 takes 8 samples from 0 to 3.5 and fills tiles 0 to 3.
void rd_FuelleViereck(rd_Ground* g, const float P[4][2], int texture, int ground) {
  if (!g || !g->floor) return;
  float e1 = dist2d(P[0], P[1]), e2 = dist2d(P[3], P[2]);
  int s = samples(e1 > e2 ? e1 : e2);
  for (int i = 0; i < s; ++i) {
    float t = (float)i / (float)s;
    float a[2] = {P[0][0] + (P[1][0] - P[0][0]) * t, P[0][1] + (P[1][1] - P[0][1]) * t};
    float b[2] = {P[3][0] + (P[2][0] - P[3][0]) * t, P[3][1] + (P[2][1] - P[3][1]) * t};
    int m = samples(dist2d(a, b));
    for (int j = 0; j < m; ++j) {
      float u = (float)j / (float)m;
      float x = a[0] + (b[0] - a[0]) * u, z = a[1] + (b[1] - a[1]) * u;
      // Every sample is checked against the floor: a plot can reach past it.
      if (!(x >= 0.0f && z >= 0.0f && x < (float)g->floor->Size && z < (float)g->floor->Size)) continue;
      set_tile(g, (int)x, (int)z, texture, ground);
    }
  }
}

void rd_AllBauplatzToSupermap(rd_Ground* g, d3_Object* site) {
  if (!g || !g->floor || !site) return;
  const BKSize* row = rd_GetBKSize(site->Name);
  if (!row) return;
  const float local[4][3] = {{row->Min[0], row->Min[1], row->Min[2]},
                             {row->Max[0], row->Min[1], row->Min[2]},
                             {row->Max[0], row->Min[1], row->Max[2]},
                             {row->Min[0], row->Min[1], row->Max[2]}};
  float P[4][2];
  for (int i = 0; i < 4; ++i) rd_PunktZuKachel(&P[i][0], &P[i][1], local[i], site, g->floor);
  rd_FuelleViereck(g, P, RD_NO_CHANGE, RD_GROUND_BLOCKED);
}

void rd_AllePlaetzeSperren(rd_Ground* g) {
  // The list is static and overwritten by each call, so nothing may keep pointers to it.
  static lc_SiteList list;
  int n = lc_CollectBauplaetze(nullptr, &list);
  for (int i = 0; i < n; ++i)
    if (list.Sites[i]) rd_AllBauplatzToSupermap(g, list.Sites[i]);
}

// Finds a path from one tile to another, or to the nearest road when tx or tz is negative. The
// result holds tiles, not supermap cells, and is true only if at least one point was found.
bool rd_WegSuchen(rd_Ground* g, int x, int z, int tx, int tz, rd_Path* out) {
  if (!g || !g->floor || !g->map || !g->map->Cells || !out) return false;
  out->count = 0;
  int sc, sr;
  if (!tile_inside(g->floor, x, z) || !tile_cell(g, x, z, &sc, &sr)) return false;
  const int n = g->map->Size;
  int gc = -1, gr = -1;
  if (tx < 0 || tz < 0) {
    long best = -1;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        int type = g->map->Cells[r * n + c].Type;
        if (type != RD_GROUND_PAVED && type != RD_GROUND_PATH) continue;
        // Nearest means the straight distance in cells, not the length of the walk. On a tie the
        // cell met first, row by row, is kept.
        long d = (long)(c - sc) * (c - sc) + (long)(r - sr) * (r - sr);
        if (best < 0 || d < best) best = d, gc = c, gr = r;
      }
    if (best < 0) return false;
  } else if (!tile_inside(g->floor, tx, tz) || !tile_cell(g, tx, tz, &gc, &gr)) {
    return false;
  }
  static ch_PathList list;
  if (path_Find(&list, g->map, sc, sr, gc, gr, PATH_PROFILE) < 0) return false;
  int count = list.Count < 0 ? 0 : list.Count > CH_PATH_CAPACITY ? CH_PATH_CAPACITY : list.Count;
  for (int i = 0; i < count; ++i) {
    int px, pz;
    if (!cell_tile(g, list.Cells[2 * i], list.Cells[2 * i + 1], &px, &pz)) continue;
    // Neighbouring cells can fall on the same tile, so repeats in a row are dropped. A path longer
    // than the buffer is cut off at its end.
    if (out->count && out->pts[out->count - 1][0] == px && out->pts[out->count - 1][1] == pz) continue;
    if (!append(out, px, pz)) break;
  }
  return out->count > 0;
}

int rd_InitPaths(d3_Object* building, int prot) {
  int prev = d3_CurUniverse;
  if (prev != 0) d3_SelectUniverse(0);
  // Every exit goes through here, so that the supermap is freed and the caller's universe is
  // selected again.
  auto done = [&](int result, d3_Supermap* map) {
    if (map) d3sm_Destroy(map);
    if (prev != 0) d3_SelectUniverse(prev);
    return result;
  };
  d3_Floor* floor = static_cast<d3_Floor*>(d3_CurFloor);
  if (!floor || !building || floor->Size <= 0) return done(0, nullptr);
  rd_Ground g{floor, d3sm_Create(floor, floor->Size, 2)};
  if (!g.map || !g.map->Cells) return done(0, g.map);
  rd_FindPathTextures(floor, &rd_EinfacherWeg, &rd_PrunkWeg);
  rd_AllePlaetzeSperren(&g);

  char kind[LC_BK_NAME];
  if (!lc_GetBKName(prot, kind)) return done(0, g.map);
  float at[3];
  d3_GetWorldPosition(building, building->Position, at);
  SiteArg sa{at, kind, nullptr};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN, site_cb, &sa);
  const BKSize* row = sa.found ? rd_GetBKSize(sa.found->Name) : nullptr;
  if (!row) return done(0, g.map);

  const float tw = floor->ColumnStep[0], th = floor->RowStep[2];
  // Both start points are moved one tile in from the corners of the edge with the smallest z.
  const float la[3] = {row->Min[0] + tw, row->Min[1], row->Min[2] + th};
  const float lb[3] = {row->Max[0] - tw, row->Min[1], row->Min[2] + th};
  float A[2], B[2];
  rd_PunktZuKachel(&A[0], &A[1], la, sa.found, floor);
  rd_PunktZuKachel(&B[0], &B[1], lb, sa.found, floor);

  static rd_Path path1, path2;
  if (!rd_WegSuchen(&g, (int)A[0], (int)A[1], -1, -1, &path1)) return done(0, g.map);
  if (!rd_WegSuchen(&g, (int)B[0], (int)B[1], -1, -1, &path2)) return done(0, g.map);
  // A path of fewer than five points is extended by the second one; otherwise the shorter of the
  // two is kept. Counts of 3 and 8 give 11 points, counts of 9 and 6 keep the second path.
  if (path1.count < 5) {
    for (int i = 0; i < path2.count; ++i)
      if (!append(&path1, path2.pts[i][0], path2.pts[i][1])) break;
  } else if (path2.count < path1.count) {
    path1 = path2;
  }

  // The front of the plot between its two corners becomes a path as well.
  int ax = (int)A[0], az = (int)A[1], bx = (int)B[0], bz = (int)B[1];
  int steps = abs(bx - ax) > abs(bz - az) ? abs(bx - ax) : abs(bz - az);
  // Steps along the longer axis and rounds the other. From (10, 5) to (14, 7) this gives (10, 5),
  // (11, 6), (12, 6) and (13, 7), without the end point. Equal corners give no step, so nothing is
  // divided by zero.
  for (int i = 0; i < steps; ++i) {
    int x = ax + (int)lroundf((float)(bx - ax) * i / steps);
    int z = az + (int)lroundf((float)(bz - az) * i / steps);
    if (!append(&path1, x, z)) break;
    // Marked in the supermap before the door search below, which can then end at the plot's front
    // as its nearest road.
    set_tile(&g, x, z, RD_NO_CHANGE, RD_GROUND_PAVED);
  }

  d3_Object* door = find_door(building);
  float dw[3];
  if (door) d3_GetWorldPosition(door, door->Position, dw);
  else memcpy(dw, at, sizeof dw);
  if (floor->ColumnStep[0] == 0.0f || floor->RowStep[2] == 0.0f) return done(0, g.map);
  // Rounding down turns a point just before the origin into -1, which rd_WegSuchen rejects, where
  // a plain cast would give tile 0.
  int dx = (int)floorf((dw[0] - floor->Origin[0]) / floor->ColumnStep[0]);
  int dz = (int)floorf((dw[2] - floor->Origin[2]) / floor->RowStep[2]);
  if (!rd_WegSuchen(&g, dx, dz, -1, -1, &path2)) return done(0, g.map);

  // Painting starts after all searches have succeeded, so a failed call leaves the floor's
  // textures untouched. It needs no supermap, and the null pointer keeps set_tile away from the
  // freed cells.
  d3sm_Destroy(g.map);
  g.map = nullptr;
  paint(&g, path1, rd_EinfacherWeg);
  paint(&g, path2, rd_EinfacherWeg);
  if (!(d3_DeviceFlags & 2)) rd_FloorDirty = 1;
  return done(1, nullptr);
}
