// The picture record of the 2D engine and the surface operations the game
// calls by the same name whichever display backend the program has. Each
// backend fills the record its own way: the Direct3D 8 one keeps a texture
// or a memory image, the DirectDraw one a memory buffer or a DirectDraw
// surface; the handles of the other backend stay null.
#pragma once

#include <cstdint>

struct d8_Texture;
struct d8_Surface;
struct dx6_Surface;

struct gfx_Surface {
  uint32_t create_flags;         // DirectDraw: copied from the template, not read
  int32_t width, height;
  int32_t pitch, row_length;     // bytes and pixels per row; Direct3D 8: valid while locked
  uint8_t bpp;                   // bits per pixel (DirectDraw: 8, 15, 16, 24 or 32)
  uint8_t* pixels;               // valid while locked (DirectDraw memory records: always)
  d8_Texture* texture;           // Direct3D 8: null for image and wrapped surfaces
  d8_Surface* surface;           // Direct3D 8: level 0 of the texture or the wrapped surface
  uint32_t format;
  int32_t clip_left, clip_top, clip_right, clip_bottom;  // right, bottom exclusive
  int32_t locked;
  int32_t wrapped;
  int32_t tile_refs;
  int32_t memory_size;
  int32_t lockable;
  int32_t tex_width, tex_height;
  uint8_t* image;                // Direct3D 8: the pixels of an image surface
  dx6_Surface* dds;              // DirectDraw: the record's surface, or null for memory
  uint8_t borrowed;              // DirectDraw: the surface belongs to someone else
  uint8_t no_blt;                // DirectDraw: Blt with this record fails, copy rows
};

// Create flag both backends know: the display's pixel format. A constant,
// not an enumerator, so that it combines with each backend's own flags.
inline constexpr uint32_t GFX_DISPLAY_FORMAT = 1;
// Flags of gfx_BlitSurfaceEx: colour 0 of the source stays transparent.
enum { GFX_BLT_KEYED = 1 };

gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, uint32_t flags);
// 1 locked (also when it already was); 0 for no record or a failed lock.
int gfx_LockSurface(gfx_Surface* s);
int gfx_UnlockSurface(gfx_Surface* s);
// Unlocks and frees the record and what it owns; 0 for no record.
int gfx_KillSurface(gfx_Surface* s);
int gfx_ClearSurface(gfx_Surface* s);
// The clip rectangle (left, top, left + w, top + h).
void gfx_SetClipRect(int x, int y, int w, int h, gfx_Surface* s);
// Copies a rectangle clipped to both clip rectangles; 1 copied, 0 nothing
// or a failure. The lock states of both records are as before the call.
int gfx_BlitSurfaceEx(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst,
                      int flags = 0);
// The plain copy: gfx_BlitSurfaceEx without flags.
int gfx_BlitSurface(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst);
// Reads one pixel of a locked record as red, green, blue; 1 read, 0 for a
// depth the backend does not read (the output then stays as it was on
// DirectDraw) or a point off the record.
int gfx_GetPixelRGB(int x, int y, gfx_Surface* s, uint8_t* rgb);
// The clip rectangle of everything the 2D engine draws next (left, top
// inclusive; right, bottom exclusive).
void gfx_SetScreenRect(int left, int top, int right, int bottom);
