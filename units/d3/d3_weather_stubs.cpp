// The weather effects of the scene come with the particle module;
// until then each reports that once and does nothing.
#include "d3_weather.h"

#include "err.h"

namespace {
int NotBuilt(const char* name, int* reported) {
  if (!(*reported)++) err_Messagef("%s(): not built yet", name);
  return -1;
}
}  // namespace

// NOT BUILT YET
int d3t_SetRainDrops(d3t_RainInfo*, int, ...) {
  static int reported;
  return NotBuilt("d3t_SetRainDrops", &reported);
}
// NOT BUILT YET
int d3t_SetSnowFlakes(d3t_SnowInfo*, int, ...) {
  static int reported;
  return NotBuilt("d3t_SetSnowFlakes", &reported);
}
// NOT BUILT YET
void d3t_DrawRain(d3t_RainInfo*) {
  static int reported;
  NotBuilt("d3t_DrawRain", &reported);
}
// NOT BUILT YET
void d3t_DrawSnow(d3t_SnowInfo*) {
  static int reported;
  NotBuilt("d3t_DrawSnow", &reported);
}
// NOT BUILT YET
d3t_RainInfo* d3t_CreateRain(int) {
  static int reported;
  NotBuilt("d3t_CreateRain", &reported);
  return nullptr;
}
// NOT BUILT YET
d3t_SnowInfo* d3t_CreateSnow(int) {
  static int reported;
  NotBuilt("d3t_CreateSnow", &reported);
  return nullptr;
}
// NOT BUILT YET
void d3t_DestroyRain(d3t_RainInfo*) {
  static int reported;
  NotBuilt("d3t_DestroyRain", &reported);
}
// NOT BUILT YET
void d3t_DestroySnow(d3t_SnowInfo*) {
  static int reported;
  NotBuilt("d3t_DestroySnow", &reported);
}
// NOT BUILT YET
d3_Object* d3t_CreateSunbeams() {
  static int reported;
  NotBuilt("d3t_CreateSunbeams", &reported);
  return nullptr;
}
// NOT BUILT YET
void d3t_FadeOutSunbeams(d3_Object*, int) {
  static int reported;
  NotBuilt("d3t_FadeOutSunbeams", &reported);
}

d3_Object* d3t_Sunbeams = nullptr;

// NOT BUILT YET
void d3t_UpdateSunbeams(d3_Object*) {
  static int reported;
  NotBuilt("d3t_UpdateSunbeams", &reported);
}
