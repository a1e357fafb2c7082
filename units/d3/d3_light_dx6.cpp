// The light cache of game_ddraw under the names the game calls: meshes lit
// on the processor, with the per-point cache and its time stamps.
#include <cstdint>

#include "d3.h"
#include "d3_render.h"
#include "err.h"

// The fall-off of a light over its range; the light cache fills it.
float d3l_FalloffTable[1024];

// NOT BUILT YET
uint32_t d3_Now() {
  err_Message("d3_Now(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_RefreshFloorLight(int) { err_Message("d3_RefreshFloorLight(): not built yet"); }
