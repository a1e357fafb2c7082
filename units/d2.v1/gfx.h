// Surfaces of the 2D engine on the display device: rectangles of pixels that
// live as textures (or, too large for a texture, as plain memory images),
// can be locked for pixel access, cleared, copied and drawn.
#pragma once

#include <cstdint>

#include "d8.h"
#include "gfx_surface.h"

// Create flags.
enum {
  GFX_FILL_WHITE = 2,      // filled white after creation (solid fills)
  GFX_WRAP = 4,            // wraps the d8 surface of the template; never released
  GFX_RENDER_TARGET = 0x10,
  GFX_IMAGE = 0x20,        // plain image in memory, no texture
};


// The device limits the surface layer honours (read by gfx_ReadDeviceLimits).
extern int gfx_MaxTextureSide;
extern int gfx_Pow2Only;
extern int gfx_SquareOnly;

// Reads the limits of dd_Device; 1 on success.
int gfx_ReadDeviceLimits();

int gfx_ClearRect(int x, int y, int w, int h, gfx_Surface* s);
int gfx_PlotPixel(int x, int y, int r, int g, int b, gfx_Surface* s);
int gfx_DeviceCopy(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy,
                   gfx_Surface* dst);
int gfx_CopyFromTexture(int sx, int sy, int w, int h, d8_Texture* src, int dx, int dy,
                        gfx_Surface* dst);
gfx_Surface* gfx_LoadBmpSurface(const char* path);
int gfx_GetLevelDesc(gfx_Surface* s, d8_SurfaceDesc* out);
int gfx_CountSurfaceMemory(gfx_Surface* s);
int gfx_NextPow2(int v);

// The render-to-surface object: draws into 256 x 256 render-target surfaces.
struct gfx_RenderToSurface {
  int size;
  int format;
  int in_scene;
  d8_Surface* saved_target;
  d8_Viewport saved_viewport;
};
extern gfx_RenderToSurface* gfx_RTS;
gfx_RenderToSurface* gfx_CreateRenderToSurface();
void gfx_ReleaseRenderToSurface();
// Begins a scene on the surface (a render target) with a viewport of its
// allocated size; 1 on success.
int gfx_RtsBeginScene(gfx_RenderToSurface* rts, gfx_Surface* target);
void gfx_RtsEndScene(gfx_RenderToSurface* rts);
void gfx_OnLostDevice();
void gfx_OnResetDevice();

