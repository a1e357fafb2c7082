// The water of the floor drawn through the Direct3D 8 device: each tile's
// wet triangles by region, with the region's texture and blend.
#include <cstring>

#include "d3.h"
#include "d3_render.h"
#include "d3d.h"
#include "d3fl.h"
#include "d3ts.h"
#include "dd.h"
#include "tb.h"

// Draws a floor's water: the floor call sets the world matrix, animates the regions if asked, then
// lets each drawable tile refill its vertices and issue one draw per usable region. The regions of
// a tile share its vertex and index arrays and differ in texture, blend and index range. The tiles
// rely on the world matrix already being set.
void d3fl_DrawTileWater(d3_Floor* f, d3_FloorTile* t) {
  if (!t->Visible || !t->HasWater || !t->WaterVertices || !t->WaterIndices || !t->Strips || !dd_Device) return;
  d3fl_FillTileWater(f, t);
  d3_Stats.PolysDrawn += t->WaterTriangleCount;
  d8_SetRenderState(dd_Device, D8RS_LIGHTING, 0);
  d3_Stats.VertsDrawn += t->WaterVertexCount;
  d8_SetVertexShader(dd_Device, D3FL_FVF);
  for (int i = 0; i < t->TileRegionCount; i++) {
    const d3_FloorTileRegion& e = t->TileRegions[i];
    // Tested before WaterRegions is indexed, so an entry naming a region past the floor's count is
    // passed over.
    if (e.Region >= f->WaterRegionCount || e.TriangleCount <= 0) continue;
    const d3_FloorWaterRegion& R = f->WaterRegions[e.Region];
    d3d_SetBlendState(R.Alpha, R.Flags & 1 ? D3D_BLEND_ADDITIVE : 0, 0, (R.Flags & 2) != 0, 0);
    d8_SetRenderState(dd_Device, D8RS_ZBIAS, 0);
    d8_SetTexture(dd_Device, 0, R.FrameTexture ? R.FrameTexture->Device : nullptr);
    d8_DrawIndexedPrimitiveUP(dd_Device, D8PT_TRIANGLELIST, (uint32_t)e.LowestVertex, (uint32_t)e.VertexCount,
                              (uint32_t)e.TriangleCount, t->WaterIndices + e.FirstIndex, D8FMT_INDEX16,
                              t->WaterVertices, sizeof(d3_FloorVertex));
  }
}

void d3fl_DrawFloorWater(d3_Floor* f, int animate) {
  if (!f || !dd_Device || !f->WaterRegionCount) return;
  float m[16];
  d3fl_FloorMatrix(f, m);
  d8_Matrix w;
  memcpy(&w, m, sizeof w);
  d8_SetTransform(dd_Device, D8TS_WORLD, &w);
  if (animate) d3fl_AnimateWater((uint32_t)tb_Ticks, f->WaterRegionCount, f->WaterRegions);
  for (d3_FloorTile& t : f->Tiles) d3fl_DrawTileWater(f, &t);
  // The tiles leave the bias at 0.
  d8_SetRenderState(dd_Device, D8RS_ZBIAS, 16);
}
