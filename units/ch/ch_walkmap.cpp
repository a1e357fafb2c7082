/*
 * Makes a universe's supermap when it is first asked for and keeps it in the universe's record,
 * blocks cells and undoes that, and searches for a free cell near a wanted one. The undo rests on
 * an order of calls: ch_BackupGroundTypes while the map is unmarked, then ch_MarkCells, then
 * ch_RestoreGroundTypes. These share two stored copies, one for the town and one for the current
 * universe, and a single rectangle of changed cells, so marks on one map must be restored before
 * the other map is marked.
 */
#include "ch_walkmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3_render.h"
#include "err.h"

namespace {

// The size checks below refuse maps wider than 256, which keeps a copy inside its array; the two
// limits must change together.
enum { kMaxCells = 256 * 256 };

// One saved copy of a supermap's ground types.
struct GroundCopy {
  const d3_Supermap* map;  // the map it was taken from
  int size;
  int32_t types[kMaxCells];
};
// The second copy serves whichever other universe is current. A new backup overwrites it, and the
// map and size kept in it tell a restore whether it still fits.
GroundCopy g_townCopy, g_interiorCopy;
// Cells changed since the last restore (inclusive; empty when first > last).
int g_dirtyColumn0 = 1 << 30, g_dirtyColumn1 = -1, g_dirtyRow0 = 1 << 30, g_dirtyRow1 = -1;

d3_Supermap* TownMap() { return static_cast<d3_Supermap*>(d3_Universes[0].Supermap); }
d3_Supermap* CurrentMap() {
  if (d3_CurUniverse < 0 || d3_CurUniverse >= D3_UNIVERSES) return nullptr;
  return static_cast<d3_Supermap*>(d3_Universes[d3_CurUniverse].Supermap);
}

// The town is tested first, so its map uses the town copy even while universe 0 is the current
// one.
GroundCopy* CopyOf(const d3_Supermap* map) {
  if (!map) return nullptr;
  if (map == TownMap()) return &g_townCopy;
  if (map == CurrentMap()) return &g_interiorCopy;
  return nullptr;
}

}  // namespace

d3_Supermap* ch_GetUniverseSupermap(d3_Universe* u) {
  if (!u) return nullptr;
  if (u->Supermap) return static_cast<d3_Supermap*>(u->Supermap);
  if (u->SupermapSize <= 0 || u->SupermapSize > 256) return nullptr;
  const int index = (int)(u - d3_Universes);
  if (index < 0 || index >= D3_UNIVERSES) return nullptr;
  // The map is built from the universe's floor and objects, which must have
  // their device resources while it is built.
  const int previous = d3_CurUniverse;
  const bool released = u->DeviceFlags != 0 && !(u->Reserved && !u->InUse);
  const int32_t flags = u->DeviceFlags;
  if (released) {
    d3_SelectUniverse(index, 1);
    d3_RestoreDeviceObjects(flags & ~2);
  }
  auto* map = d3sm_Create(u->Floor, u->SupermapSize, 2);
  u->Supermap = map;
  if (released) {
    d3_ReleaseDeviceObjects(flags);
    d3_SelectUniverse(previous, 1);
  }
  // The town's map gets no backup here; that takes a separate call of ch_BackupGroundTypes before
  // its cells are marked.
  if (map && index == d3_CurUniverse && index != 0) ch_BackupGroundTypes(map);
  return map;
}

void ch_BackupGroundTypes(d3_Supermap* map) {
  GroundCopy* copy = CopyOf(map);
  if (!copy || !map->Cells || map->Size <= 0 || map->Size > 256) return;
  const int cells = map->Size * map->Size;
  for (int i = 0; i < cells; i++) copy->types[i] = map->Cells[i].Type;
  copy->map = map;
  copy->size = map->Size;
}

int ch_MarkCells(int column, int row, int universe, int type, int radius) {
  d3_Supermap* map = universe == 0 ? TownMap() : (universe == d3_CurUniverse ? CurrentMap() : nullptr);
  if (!map || !map->Cells) return 0;
  const int n = map->Size;
  // Radius 1 marks the cell alone, radius 2 the cell and its four neighbours, radius 0 nothing.
  for (int dr = -radius + 1; dr < radius; dr++)
    for (int dc = -radius + 1; dc < radius; dc++) {
      if (std::abs(dc) + std::abs(dr) >= radius) continue;
      const int c = column + dc, r = row + dr;
      if (c < 1 || r < 1 || c >= n - 1 || r >= n - 1) continue;
      map->Cells[r * n + c].Type = type;
    }
  // The rectangle is a little wider than the marked diamond and may reach off the map: column 10
  // with radius 2 marks 9 to 11 but records 8 to 13. The restore clamps it.
  if (column - radius < g_dirtyColumn0) g_dirtyColumn0 = column - radius;
  if (row - radius < g_dirtyRow0) g_dirtyRow0 = row - radius;
  if (column + radius + 1 > g_dirtyColumn1) g_dirtyColumn1 = column + radius + 1;
  if (row + radius + 1 > g_dirtyRow1) g_dirtyRow1 = row + radius + 1;
  return 1;
}

void ch_RestoreGroundTypes(d3_Supermap* map) {
  GroundCopy* copy = CopyOf(map);
  if (copy && copy->map == map && copy->size == map->Size && map->Cells) {
    const int n = map->Size;
    const int c0 = g_dirtyColumn0 < 0 ? 0 : g_dirtyColumn0, c1 = g_dirtyColumn1 > n - 1 ? n - 1 : g_dirtyColumn1;
    const int r0 = g_dirtyRow0 < 0 ? 0 : g_dirtyRow0, r1 = g_dirtyRow1 > n - 1 ? n - 1 : g_dirtyRow1;
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) map->Cells[r * n + c].Type = copy->types[r * n + c];
  }
  g_dirtyColumn0 = g_dirtyRow0 = 1 << 30;
  g_dirtyColumn1 = g_dirtyRow1 = -1;
}

bool ch_FindFreeCell(d3_Supermap* map, const float position[3], const float reference[3], int column,
                     int row, int* oc, int* orow, int radius, uint32_t flags) {
  if (oc) *oc = column;
  if (orow) *orow = row;
  if (!map || !map->Cells || !oc || !orow) return false;
  const int n = map->Size;
  auto free_at = [&](int c, int r) {
    return c >= 0 && r >= 0 && c < n && r < n && ch_IsFreeGround(map->Cells[r * n + c].Type);
  };
  float ref[3] = {0, 0, 0};
  // A free asked cell ends an exact search at once. The caller's reference point counts only in
  // this mode; otherwise the asked cell's own position, clamped to the map, takes its place.
  if (flags & CH_FREE_EXACT) {
    if (free_at(column, row)) return true;
    if (reference) memcpy(ref, reference, sizeof ref);
  } else {
    d3sm_GetCellPosition(map, column < 0 ? 0 : (column >= n ? n - 1 : column), row < 0 ? 0 : (row >= n ? n - 1 : row), ref);
  }
  float pos[3] = {0, 0, 0};
  if (position) memcpy(pos, position, sizeof pos);
  const bool nearest = flags & (CH_FREE_EXACT | CH_FREE_NEAREST);
  const int rings = radius < n ? radius : n;
  bool found = false;
  float best = 0;
  // Ring i holds the cells with |dc| + |dr| == i, visited row by row, left
  // to right: the order in which the growing diamonds first meet them.
  for (int i = 0; i < rings; i++) {
    for (int dr = -i; dr <= i; dr++) {
      const int r = row + dr;
      if (r < 1 || r >= n) continue;
      // A row of the ring has two cells, or one at its tips: ring 2 at dr = -1 gives column - 1
      // and column + 1, at dr = -2 just the column itself.
      const int reach = i - std::abs(dr);
      for (int k = 0; k < (reach ? 2 : 1); k++) {
        const int c = column + (k ? reach : -reach);
        if (c < 0 || c >= n || !free_at(c, r)) continue;
        if (!nearest) {
          *oc = c;
          *orow = r;
          return true;
        }
        float cell[3];
        d3sm_GetCellPosition(map, c, r, cell);
        // Distances on the ground: the heights of cells and figures are
        // measured differently.
        const float d = std::hypot(cell[0] - pos[0], cell[2] - pos[2]) + std::hypot(cell[0] - ref[0], cell[2] - ref[2]);
        // The strict comparison keeps the cell met first when two are equally near.
        if (!found || d < best) {
          found = true;
          best = d;
          *oc = c;
          *orow = r;
        }
      }
    }
  }
  if (!found) {
    *oc = column;
    *orow = row;
  }
  return found;
}
