// What other parts of the engine read of a floor without knowing its
// record: the supermap and the shadows its grid, the memory estimate which
// of its maps and tiles hold data.
#include <algorithm>

#include "d3.h"
#include "d3fl.h"
#include "err.h"

namespace {

bool TileHoldsData(const d3_FloorTile& t) {
  if (t.HasWater || t.WaterVertexCount > 0) return true;
  for (const d3_FloorMaterial& m : t.Materials)
    if (m.UniqueVertexCount > 0 || m.BlendVertexCount > 0 || m.Unique || m.Blend) return true;
  return false;
}

}  // namespace

int d3fl_GetInfo(void* floor, d3_FloorInfo* out) {
  if (!floor || !out) {
    err_Message("d3fl_GetInfo(): no floor");
    return 0;
  }
  const d3_Floor* f = static_cast<const d3_Floor*>(floor);
  *out = d3_FloorInfo{};
  out->Size = f->Size;
  out->TileSize = f->TileSize;
  out->Heights = f->Heights;
  out->TextureIndex = f->TextureIndex;
  for (int c = 0; c < 3; c++) {
    out->Origin[c] = f->Origin[c];
    out->ColumnStep[c] = f->ColumnStep[c];
    out->RowStep[c] = f->RowStep[c];
    out->HeightStep[c] = f->HeightStep[c];
  }
  out->TextureNames = f->TextureNames;
  // The extremes come from the tiles the build measured; a floor whose tiles
  // were never built falls back to its height bytes.
  int lo = 255, hi = 0;
  bool measured = false;
  for (const d3_FloorTile& t : f->Tiles)
    if (t.Highest >= t.Lowest && (t.Highest || t.Lowest)) {
      lo = std::min<int>(lo, t.Lowest), hi = std::max<int>(hi, t.Highest);
      measured = true;
    }
  if (!measured && f->Heights && f->Size > 0)
    for (int i = 0; i < f->Size * f->Size; i++)
      lo = std::min<int>(lo, f->Heights[i]), hi = std::max<int>(hi, f->Heights[i]);
  if (lo > hi) lo = hi = 0;
  out->LowestTile = (uint8_t)lo;
  out->HighestTile = (uint8_t)hi;
  const uint8_t* full[4] = {f->Heights, f->TextureIndex, f->Water, f->Light};
  for (int i = 0; i < 4; i++)
    if (full[i]) out->MapBits |= 1u << i;
  // Only the finest divide map exists in this renderer.
  if (f->Divide) out->MapBits |= 1u << 4;
  out->WaterRegions = f->WaterRegions ? f->WaterRegionCount : 0;
  out->Regions = f->WaterRegions;
  for (const d3_FloorTile& t : f->Tiles)
    if (TileHoldsData(t)) out->TilesWithData++;
  return 1;
}
