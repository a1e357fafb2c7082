// The book's surface forms of game_ddraw, drawn into 3D textures, wait for
// the textures of this display.
#include "d2_internal.h"
#include "err.h"

// NOT BUILT YET
int d2_LoadSurfaceForm(int, int, const char*) {
  err_Message("d2_LoadSurfaceForm(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_SetFormSurfaceTextures(int, const char*, const char*) {
  err_Message("d2_SetFormSurfaceTextures(): not built yet");
}
// NOT BUILT YET
void d2_ReleaseFormSurfaceTextures(int) { err_Message("d2_ReleaseFormSurfaceTextures(): not built yet"); }
// NOT BUILT YET
int d2_RetargetFormSurface(int, const char*, const char*) {
  err_Message("d2_RetargetFormSurface(): not built yet");
  return 0;
}
// NOT BUILT YET
void d2_RenderFormSurface(int) { err_Message("d2_RenderFormSurface(): not built yet"); }
