// Records behind the DirectDraw and Direct3D handles.
#pragma once

#include "dx6.h"

struct dx6_Palette {
  uint32_t refs;
  uint32_t flags;
  dx6_PaletteEntry entries[256];
};

struct dx6_Clipper {
  uint32_t refs;
  void* window;
};

struct dx6_Surface {
  uint32_t refs;
  dx6_DirectDraw* dd;
  dx6_Surface* all_next;   // every surface of the object, for restoring
  uint32_t caps, caps2;
  int w, h;
  int32_t pitch;
  dx6_PixelFormat pf;
  uint8_t* mem;
  int locked;
  int lost;
  int primary;   // the primary surface (windowed: the window itself)
  int flip;      // front of a flip chain
  int mip;       // top of a mip chain
  int implicit;  // a back buffer or mip level made with another surface
  dx6_Surface* chain;   // next back buffer (a ring back to the front) or next mip level
  dx6_Surface* zbuf;
  dx6_Palette* pal;
  dx6_Clipper* clip;
  int has_key;
  uint32_t key_lo, key_hi;
  dx6_Guid priv_tag;
  int has_priv;
  uint32_t priv_size;
  uint8_t priv[64];
  uint32_t gen;   // changes whenever the pixels or their meaning may have changed
  // The texels of the rasteriser, built from the pixels when gen moved.
  uint32_t* argb;
  uint8_t* keyed;
  uint32_t argb_gen;
  int argb_valid;
};

struct dx6_DirectDraw {
  uint32_t refs;
  uint32_t coop;
  void* window;
  int mode_w, mode_h, mode_bpp;
  dx6_Surface* primary;
  dx6_Surface* surfaces;
};

extern int dx6_Presented;
uint32_t dx6_DisplayPixelFormat(dx6_PixelFormat* pf, int bpp);
