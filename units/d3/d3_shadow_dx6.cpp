// The shadows of game_ddraw under the names the game calls.
#include "d3s.h"
#include "d3_engine6.h"
#include "err.h"

// NOT BUILT YET
void d3s_RemoveObjectShadows(d3_Object*) { err_Message("d3s_RemoveObjectShadows(): not built yet"); }

// NOT BUILT YET
void d3s_RemoveShadowLight(d3_Object*) { err_Message("d3s_RemoveShadowLight(): not built yet"); }

// NOT BUILT YET: the render pass calls it every frame, so it says so once.
void d3s_ScanShadowLights() {
  static bool told;
  if (!told) err_Message("d3s_ScanShadowLights(): not built yet");
  told = true;
}
