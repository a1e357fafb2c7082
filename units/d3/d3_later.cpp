// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d3.h"

#include "d3_internal.h"
#include "err.h"

// NOT BUILT YET
void d3_SetStockDetail(int) {
  err_Message("d3_SetStockDetail(): not built yet");
}
// NOT BUILT YET
void d3_SetFolders(const char*, const char*, const char*, const char*, const char*) {
  err_Message("d3_SetFolders(): not built yet");
}
// NOT BUILT YET
void d3_RestoreViewport() {
  static int reported;
  if (!reported++) err_Message("d3_RestoreViewport(): not built yet");
}
// NOT BUILT YET
void d3_SetCurrentPlace(int32_t) {
  static int reported;
  if (!reported++) err_Message("d3_SetCurrentPlace(): not built yet");
}

// ------------------------------------------------ later parts of the engine
// The object tree and the universes call these only when the state they
// work on exists (geometry, textures, particles, animations, floor, sky,
// shadows), which nothing can create until those parts are built.

// NOT BUILT YET
int d3_ReplaceObjectGeometry(d3_Object*, const char*) {
  err_Message("d3_ReplaceObjectGeometry(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_SetTreeTextureVariant(d3_Object*, const uint32_t*) {
  err_Message("d3_SetTreeTextureVariant(): not built yet");
}
// NOT BUILT YET
int SelectTextureSet(d3_Object*, d3_ModelSlot*, int, int) {
  err_Message("SelectTextureSet(): not built yet");
  return 0;
}
// NOT BUILT YET
int d3_SetPartName(d3_Object*, const char*) {
  err_Message("d3_SetPartName(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3_PreloadTextures() {
  err_Message("d3_PreloadTextures(): not built yet");
}
