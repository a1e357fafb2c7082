// The weather effects of the scene come with the particle and sky modules;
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
int d3sky_SetLayerTexture(d3sky_Layer*, const char*, const float*) {
  static int reported;
  return NotBuilt("d3sky_SetLayerTexture", &reported);
}
// NOT BUILT YET
int d3sky_SetLayerFade(d3sky_Sky*, d3sky_Layer*, int, float) {
  static int reported;
  return NotBuilt("d3sky_SetLayerFade", &reported);
}
// NOT BUILT YET
int d3sky_SetLayerSpeed(d3sky_Sky*, d3sky_Layer*, float) {
  static int reported;
  return NotBuilt("d3sky_SetLayerSpeed", &reported);
}
// NOT BUILT YET
int d3sky_LayerAlpha(const d3sky_Layer*) {
  static int reported;
  return NotBuilt("d3sky_LayerAlpha", &reported);
}
// NOT BUILT YET
const char* d3sky_LayerTexture(const d3sky_Layer*) {
  static int reported;
  NotBuilt("d3sky_LayerTexture", &reported);
  return "";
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
