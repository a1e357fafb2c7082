// The picture records of game_ddraw's 2D engine: a plain memory buffer or a
// DirectDraw surface, with a clip rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dx6.h"

struct gfx_Surface {
  uint32_t first;           // from the template, not read here
  int32_t width, height;
  int32_t pitch;            // bytes per row
  int32_t pitch_pixels;
  uint8_t depth;            // 8, 15, 16, 24 or 32
  uint8_t* pixels;          // null while a DirectDraw surface is not locked
  dx6_Surface* dds;
  int32_t clip_left, clip_top, clip_right, clip_bottom;   // right, bottom exclusive
  uint8_t locked, borrowed, no_blt;
};

enum { GFX_DISPLAY_FORMAT = 1, GFX_DDSURFACE = 2, GFX_BORROW = 4, GFX_SYSTEMMEMORY = 8 };

// Flags of gfx_BlitSurfaceEx.
enum { GFX_BLT_KEYED = 1 };

gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, int flags);
// 1 locked (also when it already was); 0 for no record. A DirectDraw
// surface whose lock fails leaves the pixels null.
int gfx_LockSurface(gfx_Surface* s);
// 1 unlocked, 0 when it was not locked.
int gfx_UnlockSurface(gfx_Surface* s);
// Unlocks, frees the record's own buffer or releases its own DirectDraw
// surface (a borrowed one stays), frees the record; 0 for no record.
int gfx_KillSurface(gfx_Surface* s);
// The description of the record's DirectDraw surface; false without one.
bool gfx_GetSurfaceDesc(gfx_Surface* s, dx6_SurfaceDesc* desc);

// Copies a rectangle, clipped to both clip rectangles, by Blt when both
// records are DirectDraw surfaces (GFX_BLT_KEYED: colour 0 stays
// transparent), else row by row; 1 copied, 0 nothing or a failure. The lock
// states of both records are as before the call.
int gfx_BlitSurfaceEx(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst, int flags);
// The plain copy: gfx_BlitSurfaceEx without flags.
int gfx_BlitSurface(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst);
// Blt of a record's rectangle into a DirectDraw surface (nothing for a
// memory record); 1, or 0 for an empty rectangle or a failed Blt.
int gfx_BltRect(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, dx6_Surface* dst);
// Blt of a DirectDraw surface's rectangle into a record's surface.
int gfx_BltFromDDSurface(int sx, int sy, int w, int h, dx6_Surface* src, int dx, int dy, gfx_Surface* dst);

int gfx_ClearSurface(gfx_Surface* s);
int gfx_FillRect(int x, int y, int w, int h, gfx_Surface* s);
// The clip rectangle (left, top, left + w, top + h).
void gfx_SetClipRect(int x, int y, int w, int h, gfx_Surface* s);

// Pixels of a locked record. gfx_GetPixelRGB leaves rgb as it was for
// depths other than 15, 16 and 24 (and for a record without pixels).
void gfx_GetPixelRGB(int x, int y, gfx_Surface* s, uint8_t* rgb);
// No checks: the caller keeps x, y on the record.
int gfx_PutPixel(int x, int y, uint16_t value, gfx_Surface* s);
int gfx_PutPixelClipped(int x, int y, uint16_t value, gfx_Surface* s);
// 1 written, 0 outside the clip rectangle (or without pixels).
int gfx_PutPixelRGB(int x, int y, int r, int g, int b, gfx_Surface* s);
void gfx_DrawFrame(int x, int y, int w, int h, int r, int g, int b, gfx_Surface* s);
uint8_t* gfx_SetRGB(uint8_t* colour, int r, int g, int b);

// Reads a 24-bit uncompressed BMP as red, green, blue rows top-down into
// rgb (capacity bytes): 1 read, 0 when the file cannot be opened or read,
// is not one plane of 24 uncompressed bits, or does not fit.
int gfx_LoadBMP24(const char* path, uint8_t* rgb, size_t capacity);
// Packs a tight RGB buffer into a locked 16-bit record (clipped to it).
void gfx_RGB24ToSurface(int, int, int width, int height, const uint8_t* rgb, int, int, gfx_Surface* s);
// Unpacks 16-bit pixels whose rows are dd_PitchPixels apart (the locked
// screen) into a tight RGB buffer.
void gfx_SurfaceToRGB24(int, int, int width, int height, const uint16_t* pixels, int, int, uint8_t* rgb);

// The shape clip rectangle (left, top inclusive; right, bottom exclusive).
void gfx_SetScreenRect(int left, int top, int right, int bottom);
