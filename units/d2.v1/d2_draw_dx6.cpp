// The 2D interface drawing of game_ddraw under the names the game calls:
// the whole-screen drawing with dirty rectangles, forms, the background,
// the mouse cursor, the shapes drawn as interface quads and the pictures
// loaded for panels. Until it is built every call says so and fails.
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "err.h"
#include "gfx.h"
#include "shp.h"

// The interface's screen state; the drawing fills it.
int d2_Background = -1;
int d2_CentreX, d2_CentreY;
int d2_CursorHidden;
int d2_CursorShape;
int d2_FrameCount;
int d2_CurrentForm = -1;
const char* (*d2_TextById)(int id);
d8_Texture* d2_BlackTexture;
shp_Animation shp_Anims[SHP_MAX_ANIMS];
int shp_Compression;

// NOT BUILT YET
d8_Texture* d2_Black() {
  err_Message("d2_Black(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void d2_Close() { err_Message("d2_Close(): not built yet"); }

// NOT BUILT YET
void d2_ClearScreen() { err_Message("d2_ClearScreen(): not built yet"); }

// NOT BUILT YET
void d2_DrawAll(int) { err_Message("d2_DrawAll(): not built yet"); }

// NOT BUILT YET
void d2_DrawWindow(int, gfx_Surface*) { err_Message("d2_DrawWindow(): not built yet"); }

// NOT BUILT YET
void d2_ReleaseBackground() { err_Message("d2_ReleaseBackground(): not built yet"); }

// NOT BUILT YET
void d2_ReleaseScreenSurface() { err_Message("d2_ReleaseScreenSurface(): not built yet"); }

// NOT BUILT YET
void d2_RestoreScreenSurface() { err_Message("d2_RestoreScreenSurface(): not built yet"); }

// NOT BUILT YET
void d2_SetBackground(int) { err_Message("d2_SetBackground(): not built yet"); }

// NOT BUILT YET
void d2_SetCursorOffset(int, int) { err_Message("d2_SetCursorOffset(): not built yet"); }

// NOT BUILT YET
void d2_SetMouseCursor(int, int) { err_Message("d2_SetMouseCursor(): not built yet"); }

// NOT BUILT YET
void d2_SetScreenCentre(int, int) { err_Message("d2_SetScreenCentre(): not built yet"); }

// NOT BUILT YET
void d2_ShowScreen() { err_Message("d2_ShowScreen(): not built yet"); }

// NOT BUILT YET
void d2_AlignForm(int, int) { err_Message("d2_AlignForm(): not built yet"); }

// NOT BUILT YET
void d2_AlignFormScaled(int, int) { err_Message("d2_AlignFormScaled(): not built yet"); }

// NOT BUILT YET
void d2_CenterForm(int) { err_Message("d2_CenterForm(): not built yet"); }

// NOT BUILT YET
void d2_CloseForm(int) { err_Message("d2_CloseForm(): not built yet"); }

// NOT BUILT YET
void d2_EnableForm(int, int) { err_Message("d2_EnableForm(): not built yet"); }

// NOT BUILT YET
void d2_FormToFront(int) { err_Message("d2_FormToFront(): not built yet"); }

// NOT BUILT YET
int d2_GetFormWindow(int, int) {
  err_Message("d2_GetFormWindow(): not built yet");
  return -1;
}

// NOT BUILT YET
int d2_GetWindowObject(int, int, int) {
  err_Message("d2_GetWindowObject(): not built yet");
  return -1;
}

// NOT BUILT YET
int d2_LoadForm(int, int, const char*) {
  err_Message("d2_LoadForm(): not built yet");
  return -1;
}

// NOT BUILT YET
void d2_RenderFormSurface(int) { err_Message("d2_RenderFormSurface(): not built yet"); }

// NOT BUILT YET
int d2_SetForm(int, int) {
  err_Message("d2_SetForm(): not built yet");
  return -1;
}

// NOT BUILT YET
void d2_ShowForm(int, int) { err_Message("d2_ShowForm(): not built yet"); }

// NOT BUILT YET
shp_Shape* shp_CreateShapeFromSurface(int, int, int, int, gfx_Surface*, int) {
  err_Message("shp_CreateShapeFromSurface(): not built yet");
  return nullptr;
}

// NOT BUILT YET
int shp_DecodeRleShape(int, int, const uint8_t*, size_t, gfx_Surface*) {
  err_Message("shp_DecodeRleShape(): not built yet");
  return 0;
}

// NOT BUILT YET
shp_Quad* shp_DrawShapeQuads(int, int, shp_Shape*, float, int, int, int) {
  err_Message("shp_DrawShapeQuads(): not built yet");
  return nullptr;
}

// NOT BUILT YET
int shp_DrawTextureStretched(int, int, int, int, d8_Texture*, float) {
  err_Message("shp_DrawTextureStretched(): not built yet");
  return 0;
}

// NOT BUILT YET
void shp_EndQuads() { err_Message("shp_EndQuads(): not built yet"); }

// NOT BUILT YET
void shp_FlushQuads(int, gfx_RenderToSurface*, gfx_Surface*) { err_Message("shp_FlushQuads(): not built yet"); }

// NOT BUILT YET
void shp_FreeNamedTexture(d8_Texture*) { err_Message("shp_FreeNamedTexture(): not built yet"); }

// NOT BUILT YET
void shp_FreeShape(shp_Shape*) { err_Message("shp_FreeShape(): not built yet"); }

// NOT BUILT YET
const uint8_t* shp_GetShape(const uint8_t*, size_t, int) {
  err_Message("shp_GetShape(): not built yet");
  return nullptr;
}

// NOT BUILT YET
d8_Texture* shp_LoadNamedTexture(const char*, int) {
  err_Message("shp_LoadNamedTexture(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void shp_ReleaseVertexBuffer() { err_Message("shp_ReleaseVertexBuffer(): not built yet"); }

// NOT BUILT YET
int shp_RestoreVertexBuffer() {
  err_Message("shp_RestoreVertexBuffer(): not built yet");
  return 0;
}

// NOT BUILT YET
int shp_ShowShape(int, int, gfx_Surface*, shp_Shape*) {
  err_Message("shp_ShowShape(): not built yet");
  return 0;
}

// NOT BUILT YET
int gfx_ClearRect(int, int, int, int, gfx_Surface*) {
  err_Message("gfx_ClearRect(): not built yet");
  return 0;
}

// NOT BUILT YET
int gfx_PlotPixel(int, int, int, int, int, gfx_Surface*) {
  err_Message("gfx_PlotPixel(): not built yet");
  return 0;
}

// NOT BUILT YET
gfx_Surface* gfx_LoadBmpSurface(const char*) {
  err_Message("gfx_LoadBmpSurface(): not built yet");
  return nullptr;
}

// NOT BUILT YET
gfx_RenderToSurface* gfx_CreateRenderToSurface() {
  err_Message("gfx_CreateRenderToSurface(): not built yet");
  return nullptr;
}

// NOT BUILT YET
void gfx_ReleaseRenderToSurface() { err_Message("gfx_ReleaseRenderToSurface(): not built yet"); }

// The forms drawn onto a texture (the book's pages).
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
