// Stock objects, their geometry and textures, and the sky of game_ddraw
// under the names the game calls. The stock geometry of this program is
// drawn through the software pipeline; until it is built every call says so
// and fails.
#include "d3.h"
#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3sky.h"
#include "err.h"

namespace {

// NOT BUILT YET: the stock geometry's operations.
int OpsBox(const d3_ModelSlot*, float[8][3]) {
  err_Message("d3stock_Ops.Box(): not built yet");
  return 0;
}
float OpsSize(const d3_ModelSlot*) {
  err_Message("d3stock_Ops.Size(): not built yet");
  return 0;
}
int OpsMirrorPlane(const d3_ModelSlot*, float[4]) {
  err_Message("d3stock_Ops.MirrorPlane(): not built yet");
  return 0;
}
int OpsDynamic(const d3_ModelSlot*) {
  err_Message("d3stock_Ops.Dynamic(): not built yet");
  return 0;
}
int OpsDrawSubset(const d3_ModelSlot*, int) {
  err_Message("d3stock_Ops.DrawSubset(): not built yet");
  return 0;
}
int OpsTexture(const void*, d3_TextureView*) {
  err_Message("d3stock_Ops.Texture(): not built yet");
  return 0;
}
int OpsFaces(const d3_ModelSlot*, const float (**)[3], int* point_count, const d3_PickFace**, int* face_count) {
  *point_count = *face_count = 0;
  err_Message("d3stock_Ops.Faces(): not built yet");
  return 0;
}

}  // namespace

const d3_GeometryOps d3stock_Ops = {OpsBox, OpsSize, OpsMirrorPlane, OpsDynamic, OpsDrawSubset, OpsTexture, OpsFaces};

// NOT BUILT YET
d3_Object* d3_CreateStockObject(d3_Object*, const float[3], const float[3], const char*) {
  err_Message("d3_CreateStockObject(): not built yet");
  return nullptr;
}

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
int SelectTextureSet(d3_Object*, d3_ModelSlot*, int, int) {
  err_Message("SelectTextureSet(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_AttachSameStock(d3_Object*, const d3_Object*) { err_Message("d3_AttachSameStock(): not built yet"); }

// NOT BUILT YET
void d3_AttachStockLods(d3_Object*, d3_ModelSlot*, const char*) { err_Message("d3_AttachStockLods(): not built yet"); }

// NOT BUILT YET
const char* d3_GetStockPath() {
  err_Message("d3_GetStockPath(): not built yet");
  return "";
}

// NOT BUILT YET
d3_StockObject* d3_PreloadStockObject(const char*, const char*) {
  err_Message("d3_PreloadStockObject(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3_ReleaseModelSlot(d3_Object*, d3_ModelSlot*) { err_Message("d3_ReleaseModelSlot(): not built yet"); }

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
