// Transparency and texture preloading of game_ddraw under the names the
// game calls. The stock geometry itself is d3_stock_dx6.cpp, the sky
// d3_sky_dx6.cpp; part names are the shared engine's.
#include "d3.h"
#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3d6.h"
#include "d3_engine6.h"
#include "d3fl6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"

// A slot's transparency word: the software polygons draw the textures'
// variants of that alpha (or the bases again at 255).
void d3_SetObjectTextureVariant(d3_Object* o, d3_ModelSlot* slot, uint32_t value) {
  if (!o || !slot || slot->MaterialCount < 0) return;
  ChangeObjectTransparency(o, slot, value);
}

// The textures of the current universe's meshes go to the device before a
// room or a cutscene is shown, each once, and the floor's tile textures are
// composed, so that the first frames of a scene do not stall on them.
void d3_PreloadTextures() {
  if (!d3_DeviceCreated) return;
  d3ts_PreloadMeshTextures([](d3_Texture* t) {
    if (t->DdTexture) d3d_PrecacheTexture(t->DdTexture);
  });
  if (!d3_CurFloor) return;
  d3d_BeginScene(0, 0, 0);
  d3fl_PreloadTileTextures(static_cast<d3_Floor*>(d3_CurFloor));
  d3d_EndScene();
}
