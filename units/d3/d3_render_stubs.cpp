// Parts of the engine the frame calls only when their state exists (floor,
// sky, shadows, particles, animations): until each is written, it reports
// that it is not built yet and fails. Those that run every frame report once.
#include <cstdint>

#include "d3_render.h"
#include "err.h"

namespace {
void Once(int* reported, const char* text) {
  if (!(*reported)++) err_Message(text);
}
}  // namespace

// NOT BUILT YET
void d3fl_CullTiles() {
  static int r;
  Once(&r, "d3fl_CullTiles(): not built yet");
}
// NOT BUILT YET
void d3fl_Draw() {
  static int r;
  Once(&r, "d3fl_Draw(): not built yet");
}
// NOT BUILT YET
void d3fl_DrawWater() {
  static int r;
  Once(&r, "d3fl_DrawWater(): not built yet");
}
// NOT BUILT YET
float d3fl_GetFarDistance(d3_Object*) {
  static int r;
  Once(&r, "d3fl_GetFarDistance(): not built yet");
  return 1e30f;
}
// NOT BUILT YET
void d3fl_ReleaseBuffers() { err_Message("d3fl_ReleaseBuffers(): not built yet"); }
// NOT BUILT YET
void d3fl_RestoreBuffers() { err_Message("d3fl_RestoreBuffers(): not built yet"); }
// NOT BUILT YET
void d3fl_ComputeLight(int) { err_Message("d3fl_ComputeLight(): not built yet"); }
// NOT BUILT YET
void d3sky_Draw() {
  static int r;
  Once(&r, "d3sky_Draw(): not built yet");
}
// NOT BUILT YET
void d3sky_ReleaseBuffers() { err_Message("d3sky_ReleaseBuffers(): not built yet"); }
// NOT BUILT YET
void d3sky_RestoreBuffers() { err_Message("d3sky_RestoreBuffers(): not built yet"); }
// NOT BUILT YET
void d3p_DrawAll() {
  static int r;
  Once(&r, "d3p_DrawAll(): not built yet");
}
