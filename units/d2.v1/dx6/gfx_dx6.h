// The picture records of game_ddraw's 2D engine: a plain memory buffer or a
// DirectDraw surface, with a clip rectangle.
#pragma once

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

gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, int flags);
int gfx_LockSurface(gfx_Surface* s);
int gfx_UnlockSurface(gfx_Surface* s);
// Frees the record, its buffer and its own DirectDraw surface.
void gfx_KillSurface(gfx_Surface* s);
// The shape clip rectangle (left, top inclusive; right, bottom exclusive).
void gfx_SetScreenRect(int left, int top, int right, int bottom);
