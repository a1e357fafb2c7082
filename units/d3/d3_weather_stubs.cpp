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

