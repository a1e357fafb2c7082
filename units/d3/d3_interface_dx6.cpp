// Stock object variants, part names and texture sets, and the sky of
// game_ddraw under the names the game calls; until they are built every
// call says so and fails. The stock geometry itself is d3_stock_dx6.cpp.
#include "d3.h"
#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3sky.h"
#include "err.h"

// NOT BUILT YET
int d3_ReplaceObjectGeometry(d3_Object*, const char*) {
  err_Message("d3_ReplaceObjectGeometry(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_PreloadTextures() { err_Message("d3_PreloadTextures(): not built yet"); }

// NOT BUILT YET
void d3_SetObjectTextureVariant(d3_Object*, d3_ModelSlot*, uint32_t) {
  err_Message("d3_SetObjectTextureVariant(): not built yet");
}

// NOT BUILT YET
void d3_SetTreeTextureVariant(d3_Object*, const uint32_t*) {
  err_Message("d3_SetTreeTextureVariant(): not built yet");
}

// NOT BUILT YET
int d3_SetPartName(d3_Object*, const char*) {
  err_Message("d3_SetPartName(): not built yet");
  return 0;
}

// NOT BUILT YET
d3_Sky* d3sky_Create(float, float, float) {
  err_Message("d3sky_Create(): not built yet");
  return nullptr;
}

// NOT BUILT YET
d3_SkyLayer* d3sky_CreateLayer(d3_Sky*, int, const char*, uint32_t, float, float, float, float) {
  err_Message("d3sky_CreateLayer(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3sky_Destroy(void*) { err_Message("d3sky_Destroy(): not built yet"); }

// NOT BUILT YET
void d3sky_RemoveLayer(d3_Sky*, d3_SkyLayer*) { err_Message("d3sky_RemoveLayer(): not built yet"); }

// NOT BUILT YET
void d3sky_Reset() { err_Message("d3sky_Reset(): not built yet"); }

// NOT BUILT YET
void d3sky_SetLayerFade(d3_Sky*, d3_SkyLayer*, int, float) { err_Message("d3sky_SetLayerFade(): not built yet"); }

// NOT BUILT YET
void d3sky_SetLayerSpeed(d3_Sky*, d3_SkyLayer*, float) { err_Message("d3sky_SetLayerSpeed(): not built yet"); }

// NOT BUILT YET
void d3sky_SetLayerTexture(d3_SkyLayer*, const char*) { err_Message("d3sky_SetLayerTexture(): not built yet"); }

// NOT BUILT YET
void d3sky_SetPhaseColour(int, int, float) { err_Message("d3sky_SetPhaseColour(): not built yet"); }
