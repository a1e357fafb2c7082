// The weather tools of game_ddraw under the names the game calls: rain and
// snow drawn through the 3D device.
#include "d3_weather.h"
#include "d3t.h"
#include "err.h"

// The rain a script started; the weather tools set it.
d3t_RainInfo* d3t_ScriptRain;

// NOT BUILT YET
int d3t_Init() {
  err_Message("d3t_Init(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3t_Shutdown() { err_Message("d3t_Shutdown(): not built yet"); }

// NOT BUILT YET
d3t_RainInfo* d3t_CreateRain(int) {
  err_Message("d3t_CreateRain(): not built yet");
  return nullptr;
}

// NOT BUILT YET
d3t_SnowInfo* d3t_CreateSnow(int) {
  err_Message("d3t_CreateSnow(): not built yet");
  return nullptr;
}

// NOT BUILT YET
d3t_RainInfo* d3t_CutsceneRain() {
  err_Message("d3t_CutsceneRain(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d3t_DestroyRain(d3t_RainInfo*) { err_Message("d3t_DestroyRain(): not built yet"); }

// NOT BUILT YET
void d3t_DestroySnow(d3t_SnowInfo*) { err_Message("d3t_DestroySnow(): not built yet"); }

// NOT BUILT YET
void d3t_DrawRain() { err_Message("d3t_DrawRain(): not built yet"); }

// NOT BUILT YET
void d3t_DrawRain(d3t_RainInfo*) { err_Message("d3t_DrawRain(): not built yet"); }

// NOT BUILT YET
void d3t_DrawSnow(d3t_SnowInfo*) { err_Message("d3t_DrawSnow(): not built yet"); }

// NOT BUILT YET
int d3t_SetRainDrops(d3t_RainInfo*, int, ...) {
  err_Message("d3t_SetRainDrops(): not built yet");
  return 0;
}

// NOT BUILT YET
int d3t_SetSnowFlakes(d3t_SnowInfo*, int, ...) {
  err_Message("d3t_SetSnowFlakes(): not built yet");
  return 0;
}
