// The 3D engine of game_ddraw under the names the game calls: the engine's
// open and close, the viewport, the frame's drawing path and the device
// objects. Its frame goes through the software polygon pipeline
// (d3_engine_dx6.cpp) into the DirectX 6 device; until that path is built
// each call says so and fails.
#include <cstdint>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "err.h"

// The engine's view and frame state; the drawing path fills them.
float d3_ViewProjection[3];
int32_t d3_ViewRect[4];
int d3_FrameGuard;
d3_FrameStats d3_Stats;
const d3_GeometryOps* d3_Geometry;

// NOT BUILT YET
void d3_SetViewport(float, float, float, float, float, float, float, float, float) {
  err_Message("d3_SetViewport(): not built yet");
}

// NOT BUILT YET
int d3_GetViewport(int* x, int* y, int* w, int* h) {
  *x = *y = *w = *h = 0;
  err_Message("d3_GetViewport(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_RestoreViewport() { err_Message("d3_RestoreViewport(): not built yet"); }

// NOT BUILT YET
void d3_RenderIfEnabled() { err_Message("d3_RenderIfEnabled(): not built yet"); }

// NOT BUILT YET
void d3_Shutdown() { err_Message("d3_Shutdown(): not built yet"); }

// NOT BUILT YET
int d3_HandleDeviceLost() {
  err_Message("d3_HandleDeviceLost(): not built yet");
  return 0;
}

// NOT BUILT YET
int d3_ReleaseDeviceObjects(int) {
  err_Message("d3_ReleaseDeviceObjects(): not built yet");
  return 0;
}

// NOT BUILT YET
int d3_RestoreDeviceObjects(int) {
  err_Message("d3_RestoreDeviceObjects(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_SetQuality(int, int, int, void (*)(int, int, int)) { err_Message("d3_SetQuality(): not built yet"); }

// NOT BUILT YET
uint32_t d3_SetFogRange(float, float, uint32_t) {
  err_Message("d3_SetFogRange(): not built yet");
  return 0;
}

// NOT BUILT YET
void d3_SetFlickerLights(int) { err_Message("d3_SetFlickerLights(): not built yet"); }

// NOT BUILT YET
void d3_SetCurrentPlace(int32_t) { err_Message("d3_SetCurrentPlace(): not built yet"); }

// NOT BUILT YET
const char* d3_GetScriptFolder() {
  err_Message("d3_GetScriptFolder(): not built yet");
  return "";
}

// NOT BUILT YET
void d3_UpdateObjectMatrix(d3_Object*, d3_Object*, int) { err_Message("d3_UpdateObjectMatrix(): not built yet"); }

// NOT BUILT YET
d3_ModelSlot* d3_GetTransformedBox(d3_Object*, d3_ModelSlot*, const float*) {
  err_Message("d3_GetTransformedBox(): not built yet");
  return nullptr;
}

// NOT BUILT YET
int d3_GetModelBounds(d3_Object*, d3_Object*, float*, float*) {
  err_Message("d3_GetModelBounds(): not built yet");
  return 0;
}

// NOT BUILT YET
uint32_t d3_ClipBox(const float[8][3], float*, float*) {
  err_Message("d3_ClipBox(): not built yet");
  return 0;
}
