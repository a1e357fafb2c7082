// Texture preloading, stock object variants, part names and texture sets,
// and the sky of game_ddraw under the names the game calls; until the
// others are built every such call says so and fails. The stock geometry itself is d3_stock_dx6.cpp.
#include "d3.h"
#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3sky.h"
#include "d3d6.h"
#include "d3fl6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"

// NOT BUILT YET
int d3_ReplaceObjectGeometry(d3_Object*, const char*) {
  err_Message("d3_ReplaceObjectGeometry(): not built yet");
  return 0;
}

// Pushes every texture the current universe's meshes draw into the card
// once, and composes the floor's tile textures, so that the first frames
// of a scene do not stall on them.
void d3_PreloadTextures() {
  for (int i = 0; i < d3ts_Count; i++) d3ts_Table[i].DdFlags &= (uint8_t)~TS_FLAG_PRELOADED;
  if (!d3d_Device) return;
  struct Preload {
    static signed char One(d3_Object* o, void*) {
      if (!o->DrawData) return 1;
      for (d3_ModelSlot& s : o->DrawData->Models)
        for (int i = 0; i < s.SoftTextureCount; i++) {
          d3_Texture* t = static_cast<d3_Texture*>(s.SoftTextures[i]);
          if (!t || !t->DdTexture || (t->DdFlags & TS_FLAG_PRELOADED)) continue;
          d3d_PrecacheTexture(t->DdTexture);
          t->DdFlags |= TS_FLAG_PRELOADED;
        }
      return 1;
    }
  };
  d3d_BeginScene(0, 0, 0);
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, Preload::One, nullptr);
  if (d3_CurFloor) d3fl_PreloadTileTextures(static_cast<d3_Floor*>(d3_CurFloor));
  d3d_EndScene();
}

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
