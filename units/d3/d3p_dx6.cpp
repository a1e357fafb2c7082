// The particle systems of game_ddraw under the names the game calls:
// screen-space squares through the 3D device.
#include "d3p.h"
#include "d3_engine6.h"
#include "err.h"

// NOT BUILT YET
ParticleSystem* d3p_Create(int, const char*, uint32_t, float, d3_Object*, d3p_UpdateFn) {
  err_Message("d3p_Create(): not built yet");
  return nullptr;
}

// NOT BUILT YET
ParticleSystem* d3p_CreateEmitter(d3_Object*, const float[3], int, const char*, uint32_t, float, const d3p_Params*) {
  err_Message("d3p_CreateEmitter(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3p_Destroy(ParticleSystem*) { err_Message("d3p_Destroy(): not built yet"); }

// NOT BUILT YET
void d3p_DestroyAll() { err_Message("d3p_DestroyAll(): not built yet"); }

// NOT BUILT YET
void d3p_DestroyOwnedBy(d3_Object*) { err_Message("d3p_DestroyOwnedBy(): not built yet"); }

// NOT BUILT YET
int d3p_IsLive(const ParticleSystem*) {
  err_Message("d3p_IsLive(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3p_SetPosition(ParticleSystem*, const float[3]) { err_Message("d3p_SetPosition(): not built yet"); }

// NOT BUILT YET: the render pass calls it every frame, so it says so once.
void d3par_DrawSystems() {
  static bool told;
  if (!told) err_Message("d3par_DrawSystems(): not built yet");
  told = true;
}
