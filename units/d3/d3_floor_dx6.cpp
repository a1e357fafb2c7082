// The floor tiles of game_ddraw under the names the game calls: level of
// detail, shading, water and the tile buffers.
#include "d3fl.h"
#include "d3_engine6.h"
#include "err.h"

// NOT BUILT YET
void d3fl_BuildMaterialMaps(d3_Floor*) { err_Message("d3fl_BuildMaterialMaps(): not built yet"); }

// NOT BUILT YET
int d3fl_CullFloorTiles(d3_Floor*) {
  err_Message("d3fl_CullFloorTiles(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3fl_DrawFloor(d3_Floor*) { err_Message("d3fl_DrawFloor(): not built yet"); }

// NOT BUILT YET
void d3fl_DrawFloorWater(d3_Floor*, int) { err_Message("d3fl_DrawFloorWater(): not built yet"); }

// NOT BUILT YET
void d3fl_FloorMatrix(const d3_Floor*, float out[16]) {
  for (int i = 0; i < 16; i++) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
  err_Message("d3fl_FloorMatrix(): not built yet");
}

// NOT BUILT YET
void d3fl_FreeTiles(d3_Floor*) { err_Message("d3fl_FreeTiles(): not built yet"); }

// NOT BUILT YET
int d3fl_GetWaterRegion(const d3_Floor*, int, int) {
  err_Message("d3fl_GetWaterRegion(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3fl_ReleaseFloorBuffers(d3_Floor*) { err_Message("d3fl_ReleaseFloorBuffers(): not built yet"); }

// NOT BUILT YET
void d3fl_RestoreFloorBuffers(d3_Floor*) { err_Message("d3fl_RestoreFloorBuffers(): not built yet"); }

// NOT BUILT YET
void d3fl_ResetTile(d3_FloorTile*) { err_Message("d3fl_ResetTile(): not built yet"); }

// NOT BUILT YET
void d3fl_WriteVertices(d3_Floor*) { err_Message("d3fl_WriteVertices(): not built yet"); }

// NOT BUILT YET
void PrepareFloorWater(d3_Floor*) { err_Message("PrepareFloorWater(): not built yet"); }

// NOT BUILT YET: the render pass calls it every frame, so it says so once.
void d3fl_DrawTiles(int) {
  static bool told;
  if (!told) err_Message("d3fl_DrawTiles(): not built yet");
  told = true;
}
