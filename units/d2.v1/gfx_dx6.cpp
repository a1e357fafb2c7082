// Picture records over memory or DirectDraw surfaces.
#include "gfx_dx6.h"

#include <cstring>

#include "dd_vesa.h"
#include "mem.h"
#include "shp_dx6.h"

gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, int flags) {
  if (!templ) return nullptr;
  gfx_Surface* s = (gfx_Surface*)m_alloc_debug(sizeof(gfx_Surface), "gfx:gfx_CreateSurface:s");
  if (!s) return nullptr;
  *s = *templ;
  s->pixels = nullptr;
  s->locked = 0;
  s->no_blt = 0;
  s->borrowed = (flags & GFX_BORROW) ? 1 : 0;
  if (flags & GFX_DISPLAY_FORMAT) s->depth = (uint8_t)dd_BitPlanes;
  if (s->depth != 8 && s->depth != 15 && s->depth != 16 && s->depth != 24 && s->depth != 32) {
    m_free(s);
    return nullptr;
  }
  int bytes = (s->depth + 7) / 8;
  if (!(flags & GFX_BORROW)) s->dds = nullptr;
  if (!s->dds && !(flags & GFX_DDSURFACE)) {
    if (s->width < 1 || s->height < 1 || s->width > 16384 || s->height > 16384) {
      m_free(s);
      return nullptr;
    }
    s->pitch = bytes * s->width;
    s->pixels = (uint8_t*)m_alloc_debug((size_t)s->height * s->pitch, "gfx:gfx_CreateSurface:s->data");
    if (!s->pixels) {
      m_free(s);
      return nullptr;
    }
  } else {
    if (!s->dds) {
      dx6_SurfaceDesc d = {};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
      d.dwWidth = (uint32_t)s->width;
      d.dwHeight = (uint32_t)s->height;
      d.dwCaps = DDSCAPS_OFFSCREENPLAIN | ((flags & GFX_SYSTEMMEMORY) ? (uint32_t)DDSCAPS_SYSTEMMEMORY : 0u);
      if ((flags & GFX_DISPLAY_FORMAT) && dd_BackBuffer) {
        dx6_SurfaceDesc b = {};
        b.dwSize = sizeof b;
        dx6_GetSurfaceDesc(dd_BackBuffer, &b);
        d.ddpfPixelFormat = b.ddpfPixelFormat;
      } else {
        d.ddpfPixelFormat.dwSize = sizeof(dx6_PixelFormat);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = s->depth;
        if (s->depth == 8) d.ddpfPixelFormat.dwFlags |= DDPF_PALETTEINDEXED8;
        if (s->depth == 15) {
          d.ddpfPixelFormat.dwRBitMask = 0x7C00; d.ddpfPixelFormat.dwGBitMask = 0x03E0; d.ddpfPixelFormat.dwBBitMask = 0x001F;
        } else if (s->depth == 16) {
          d.ddpfPixelFormat.dwRBitMask = 0xF800; d.ddpfPixelFormat.dwGBitMask = 0x07E0; d.ddpfPixelFormat.dwBBitMask = 0x001F;
        }
      }
      if (!dd_DD || dd_Check(dx6_CreateSurface(dd_DD, &d, &s->dds, nullptr), "GFX", __LINE__, "CreateSurface") !=
                        DD_OK) {
        s->dds = nullptr;
        m_free(s);
        return nullptr;
      }
      dd_SetSurfaceName(s->dds, "gfx_CreateSurface", 0);
      uint32_t key[2] = {0, 0};
      dx6_SetColorKey(s->dds, DDCKEY_SRCBLT, key);
    }
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    dx6_GetSurfaceDesc(s->dds, &d);
    s->width = (int32_t)d.dwWidth;
    s->height = (int32_t)d.dwHeight;
    s->pitch = d.lPitch;
    uint32_t bits = d.ddpfPixelFormat.dwRGBBitCount;
    s->depth = (uint8_t)(bits == 16 && d.ddpfPixelFormat.dwRBitMask == 0x7C00 ? 15 : bits);
    bytes = (s->depth + 7) / 8;
  }
  s->pitch_pixels = s->pitch / bytes;
  s->clip_left = 0;
  s->clip_top = 0;
  s->clip_right = templ->width > 0 ? templ->width : s->width;
  s->clip_bottom = templ->height > 0 ? templ->height : s->height;
  return s;
}

int gfx_LockSurface(gfx_Surface* s) {
  if (!s) return 0;
  if (s->locked) return 1;
  if (s->dds) {
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    uint32_t flags = dd_Type == 3 ? DDLOCK_WAIT : DDLOCK_WAIT | DDLOCK_NOSYSLOCK;
    if (dd_Check(dx6_Lock(s->dds, nullptr, &d, flags, nullptr), "GFX", __LINE__, "Lock") == DD_OK)
      s->pixels = (uint8_t*)d.lpSurface;
  }
  s->locked = 1;
  return 1;
}

int gfx_UnlockSurface(gfx_Surface* s) {
  if (!s || !s->locked) return 0;
  if (s->dds) {
    if (s->pixels) dx6_Unlock(s->dds, nullptr);
    s->pixels = nullptr;
  }
  s->locked = 0;
  return 1;
}

void gfx_KillSurface(gfx_Surface* s) {
  if (!s) return;
  gfx_UnlockSurface(s);
  if (s->dds) {
    if (!s->borrowed) dd_ReleaseSurface(s->dds);
  } else if (s->pixels) {
    m_free(s->pixels);
  }
  m_free(s);
}

void gfx_SetScreenRect(int left, int top, int right, int bottom) {
  shp_ClipLeft = left;
  shp_ClipTop = top;
  shp_ClipRight = right;
  shp_ClipBottom = bottom;
}
