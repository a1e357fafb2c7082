// The picture records of game_ddraw's 2D engine: a plain memory buffer or a
// DirectDraw surface, with a clip rectangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dx6.h"
#include "gfx_surface.h"

// Create flags besides GFX_DISPLAY_FORMAT.
enum { GFX_DDSURFACE = 2, GFX_BORROW = 4, GFX_SYSTEMMEMORY = 8 };

// On this backend: gfx_LockSurface of a DirectDraw surface whose lock
// fails leaves the pixels null; gfx_UnlockSurface answers 0 when the record
// was not locked; gfx_KillSurface releases the record's own DirectDraw
// surface (a borrowed one stays); gfx_BlitSurfaceEx copies by Blt when both
// records are DirectDraw surfaces, else row by row; gfx_GetPixelRGB reads
// depths 15, 16 and 24.

// The description of the record's DirectDraw surface; false without one.
bool gfx_GetSurfaceDesc(gfx_Surface* s, dx6_SurfaceDesc* desc);

// Blt of a record's rectangle into a DirectDraw surface (nothing for a
// memory record); 1, or 0 for an empty rectangle or a failed Blt.
int gfx_BltRect(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, dx6_Surface* dst);
// Blt of a DirectDraw surface's rectangle into a record's surface.
int gfx_BltFromDDSurface(int sx, int sy, int w, int h, dx6_Surface* src, int dx, int dy, gfx_Surface* dst);

int gfx_FillRect(int x, int y, int w, int h, gfx_Surface* s);

// Pixels of a locked record. No checks: the caller keeps x, y on the record.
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


