// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d3.h"

#include "err.h"

// NOT BUILT YET
int d3_Init(const d3_InitRecord*) {
  err_Message("d3_Init(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_Shutdown() {
  err_Message("d3_Shutdown(): not built yet");
}
// NOT BUILT YET
int d3_CreateDefaultCameras() {
  err_Message("d3_CreateDefaultCameras(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_SetStockDetail(int) {
  err_Message("d3_SetStockDetail(): not built yet");
}
// NOT BUILT YET
void d3_SetFolders(const char*, const char*, const char*, const char*, const char*) {
  err_Message("d3_SetFolders(): not built yet");
}
// NOT BUILT YET
void d3_AnimStreamBudget(uint32_t) {
  err_Message("d3_AnimStreamBudget(): not built yet");
}
// NOT BUILT YET
void d3_SelectUniverse(int) {
  err_Message("d3_SelectUniverse(): not built yet");
}
// NOT BUILT YET
int d3_CurrentUniverse() {
  static int reported;
  if (!reported++) err_Message("d3_CurrentUniverse(): not built yet");
  return -1;
}
// NOT BUILT YET
int d3_HasFloor() {
  static int reported;
  if (!reported++) err_Message("d3_HasFloor(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_MarkQuadtreeVisible() {
  static int reported;
  if (!reported++) err_Message("d3_MarkQuadtreeVisible(): not built yet");
}
// NOT BUILT YET
void d3_RenderIfEnabled() {
  static int reported;
  if (!reported++) err_Message("d3_RenderIfEnabled(): not built yet");
}
// NOT BUILT YET
int d3_GetViewport(int*, int*, int*, int*) {
  static int reported;
  if (!reported++) err_Message("d3_GetViewport(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_RestoreViewport() {
  static int reported;
  if (!reported++) err_Message("d3_RestoreViewport(): not built yet");
}
// NOT BUILT YET
int d3_CameraFlight() {
  static int reported;
  if (!reported++) err_Message("d3_CameraFlight(): not built yet");
  return 0;
}
// NOT BUILT YET
int d3_HandleDeviceLost() {
  err_Message("d3_HandleDeviceLost(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_SetCurrentPlace(int32_t) {
  static int reported;
  if (!reported++) err_Message("d3_SetCurrentPlace(): not built yet");
}
// NOT BUILT YET
int d3_GetActiveCameraPos(float*) {
  static int reported;
  if (!reported++) err_Message("d3_GetActiveCameraPos(): not built yet");
  return 0;
}
