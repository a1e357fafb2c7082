// Surfaces of the 2D engine on the display device: rectangles of pixels that
// live as textures (or, too large for a texture, as plain memory images),
// can be locked for pixel access, cleared, copied and drawn.
#pragma once

#include <cstdint>

#include "d8.h"

// Create flags.
enum {
  GFX_DISPLAY_FORMAT = 1,  // the back buffer's format
  GFX_FILL_WHITE = 2,      // filled white after creation (solid fills)
  GFX_WRAP = 4,            // wraps the d8 surface of the template; never released
  GFX_RENDER_TARGET = 0x10,
  GFX_IMAGE = 0x20,        // plain image in memory, no texture
};

struct gfx_Surface {
  uint32_t create_flags;
  int32_t width, height;
  int32_t pitch, row_length;     // valid while locked
  uint8_t bpp;
  uint8_t* pixels;               // valid while locked
  d8_Texture* texture;           // null for image and wrapped surfaces
  d8_Surface* surface;           // level 0 of the texture or the wrapped surface
  uint32_t format;
  int32_t clip_left, clip_top, clip_right, clip_bottom;  // right, bottom exclusive
  int32_t locked;
  int32_t wrapped;
  int32_t tile_refs;
  int32_t memory_size;
  int32_t lockable;
  int32_t tex_width, tex_height;
  uint8_t* image;                // the pixels of an image surface
};

// The device limits the surface layer honours (read by gfx_ReadDeviceLimits).
extern int gfx_MaxTextureSide;
extern int gfx_Pow2Only;
extern int gfx_SquareOnly;

// Reads the limits of dd_Device; 1 on success.
int gfx_ReadDeviceLimits();

gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, uint32_t flags);
int gfx_KillSurface(gfx_Surface* s);
int gfx_LockSurface(gfx_Surface* s);
int gfx_UnlockSurface(gfx_Surface* s);
int gfx_ClearSurface(gfx_Surface* s);
int gfx_ClearRect(int x, int y, int w, int h, gfx_Surface* s);
int gfx_PlotPixel(int x, int y, int r, int g, int b, gfx_Surface* s);
int gfx_GetPixelRGB(int x, int y, gfx_Surface* s, uint8_t* rgb);
void gfx_SetClipRect(int x, int y, int w, int h, gfx_Surface* s);
int gfx_BlitSurfaceEx(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy,
                      gfx_Surface* dst);
int gfx_BlitSurface(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy,
                    gfx_Surface* dst);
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

// The clip rectangle of all queued 2D quads.
void gfx_SetScreenRect(int left, int top, int right, int bottom);
