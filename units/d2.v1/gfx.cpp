// Surfaces on the display device.
#include "gfx.h"

#include <cstdio>
#include <cstring>

#include "d3d.h"
#include "dd.h"
#include "mem.h"
#include "shp.h"

// Creates surfaces over a device texture, a plain memory image or a borrowed device surface, and
// copies pixels between them. gfx_LockSurface gives the pixel address and pitch until
// gfx_UnlockSurface; locks do not nest, so the helpers note whether a surface was locked and leave
// it that way. Blits are clipped, then copied by rows or passed to gfx_DeviceCopy, which draws a
// quad into render targets between gfx_RtsBeginScene and gfx_RtsEndScene through the shared
// gfx_RTS. The limits from gfx_ReadDeviceLimits shape new textures, so they should be read before
// any are created.
int gfx_MaxTextureSide = 2048;
int gfx_Pow2Only = 0;
int gfx_SquareOnly = 0;
gfx_RenderToSurface* gfx_RTS = nullptr;

enum { TEXCAPS_POW2 = 0x2, TEXCAPS_SQUAREONLY = 0x20 };

// Without a device, or when the query fails, the limits keep their present values and the answer
// is 0.
int gfx_ReadDeviceLimits() {
  if (!dd_Device) return 0;
  d8_Caps caps;
  if (d8_GetDeviceCapsOf(dd_Device, &caps) != D8_OK) return 0;
  // One number serves both directions, so the smaller limit is taken.
  gfx_MaxTextureSide = (int)(caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth
                                                                          : caps.MaxTextureHeight);
  if (gfx_MaxTextureSide <= 0) gfx_MaxTextureSide = 256;
  gfx_Pow2Only = (caps.TextureCaps & TEXCAPS_POW2) != 0;
  gfx_SquareOnly = (caps.TextureCaps & TEXCAPS_SQUAREONLY) != 0;
  return 1;
}

// Smallest power of two not below v: 600 gives 1024, 512 stays, and 1 or less gives 1. The loop
// stops at 1 << 30, before the shift could overflow.
int gfx_NextPow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// Bytes a pixel takes: 2 for 15 and 16 bits, 3 for 24, 4 for 32.
static int BytesPP(const gfx_Surface* s) { return s->bpp == 15 ? 2 : (s->bpp + 7) / 8; }

// The template supplies size, depth and format; the fields that refer to storage are reset, so the
// new record does not share the template's pixels or texture. A failing step frees the record and
// returns null.
gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, uint32_t flags) {
  if (!templ) return nullptr;
  gfx_Surface* s = (gfx_Surface*)m_alloc_debug(sizeof(gfx_Surface), "gfx:gfx_CreateSurface:s");
  if (!s) return nullptr;
  *s = *templ;
  s->create_flags = flags;
  s->pixels = nullptr;
  s->pitch = s->row_length = 0;
  s->locked = 0;
  s->tile_refs = 0;
  s->image = nullptr;
  s->texture = nullptr;
  s->wrapped = 0;
  // A wrapped record borrows the template's device surface and takes size and format from it. The
  // wrapped mark keeps gfx_KillSurface from releasing it, and it cannot be locked.
  if (flags & GFX_WRAP) {
    d8_SurfaceDesc d;
    if (!templ->surface || d8_SurfaceGetDesc(templ->surface, &d) != D8_OK) {
      m_free(s);
      return nullptr;
    }
    s->surface = templ->surface;
    s->width = s->tex_width = (int)d.Width;
    s->height = s->tex_height = (int)d.Height;
    s->format = (uint32_t)d.Format;
    s->bpp = d.Format == D8FMT_R5G6B5 || d.Format == D8FMT_A1R5G5B5 ? 16 : 32;
    s->wrapped = 1;
    s->lockable = 0;
    s->memory_size = (int)d.Size + 92;
  } else {
    s->surface = nullptr;
    if (s->width <= 0 || s->height <= 0) {
      m_free(s);
      return nullptr;
    }
    // The display's format wins over the depth asked for. Otherwise 16 bits becomes R5G6B5, and 24
    // is raised to 32, so code writing to a surface made with 24 must step 4 bytes a pixel.
    if (flags & GFX_DISPLAY_FORMAT) {
      s->format = (uint32_t)dd_PresentParams.BackBufferFormat;
      s->bpp = s->format == D8FMT_R5G6B5 || s->format == D8FMT_A1R5G5B5 ? 16 : 32;
    } else if (s->bpp == 16) {
      s->format = D8FMT_R5G6B5;
    } else if (s->bpp == 24 || s->bpp == 32) {
      s->format = D8FMT_A8R8G8B8;
      s->bpp = 32;
    } else if (s->format == D8FMT_R5G6B5 || s->format == D8FMT_A1R5G5B5) {
      s->bpp = 16;
    } else {
      s->format = D8FMT_A8R8G8B8;
      s->bpp = 32;
    }
    int tw = s->width, th = s->height;
    // A memory image has exactly the size asked for and needs no device, so the texture limits do
    // not apply to it.
    if (flags & GFX_IMAGE) {
      s->image = (uint8_t*)m_alloc_debug((size_t)tw * th * BytesPP(s), "gfx:gfx_CreateSurface:img");
      if (!s->image) {
        m_free(s);
        return nullptr;
      }
    } else {
      // The texture may be larger than the picture, which keeps its own size in width and height.
      // With both limits, 600 x 300 becomes 1024 x 512 and then 1024 x 1024.
      if (gfx_Pow2Only) {
        tw = gfx_NextPow2(tw);
        th = gfx_NextPow2(th);
      }
      if (gfx_SquareOnly || (flags & GFX_RENDER_TARGET)) tw = th = tw > th ? tw : th;
      // Direct3D 8 allows render targets only in the default pool, which does not survive a device
      // reset. The managed pool used for the others does.
      int rt = (flags & GFX_RENDER_TARGET) != 0;
      if (!dd_Device ||
          d8_CreateTexture(dd_Device, tw, th, 1, rt ? D8USAGE_RENDERTARGET : 0, (int)s->format,
                           rt ? D8POOL_DEFAULT : D8POOL_MANAGED, &s->texture) != D8_OK ||
          d8_TexGetSurfaceLevel(s->texture, 0, &s->surface) != D8_OK) {
        // The texture can exist although its level 0 surface could not be had, so it is released
        // here.
        if (s->texture) d8_TexRelease(s->texture);
        m_free(s);
        return nullptr;
      }
    }
    s->tex_width = tw;
    s->tex_height = th;
    s->lockable = !(flags & GFX_RENDER_TARGET);
    s->memory_size = tw * th * BytesPP(s) + 92;
  }
  // Clipping starts at the picture's size, not at the rounded texture size, so drawing stays out
  // of the padding.
  s->clip_left = s->clip_top = 0;
  s->clip_right = s->width;
  s->clip_bottom = s->height;
  // Fills the padding too. A surface that cannot be locked, such as a render target, is returned
  // unfilled.
  if (flags & GFX_FILL_WHITE) {
    if (gfx_LockSurface(s)) {
      for (int y = 0; y < s->tex_height; y++) memset(s->pixels + (size_t)y * s->pitch, 0xFF, (size_t)s->tex_width * BytesPP(s));
      gfx_UnlockSurface(s);
    }
  }
  return s;
}

// Unlocks first, then releases both device references, since the level surface is held apart from
// its texture. A borrowed surface is left to its owner.
int gfx_KillSurface(gfx_Surface* s) {
  if (!s) return 0;
  if (s->locked) gfx_UnlockSurface(s);
  if (!s->wrapped) {
    if (s->surface) d8_SurfaceRelease(s->surface);
    if (s->texture) d8_TexRelease(s->texture);
  }
  if (s->image) m_free(s->image);
  m_free(s);
  return 1;
}

// A lock on a locked surface succeeds without being counted, so a single unlock ends it. That is
// why the functions below save the old state and unlock only what they locked themselves.
int gfx_LockSurface(gfx_Surface* s) {
  if (!s || !s->lockable) return 0;
  if (s->locked) return 1;
  if (s->image) {
    s->pixels = s->image;
    s->pitch = s->tex_width * BytesPP(s);
  } else {
    d8_LockedRect lr;
    if (!s->texture || d8_TexLockRect(s->texture, 0, &lr, nullptr, 0) != D8_OK) return 0;
    s->pixels = (uint8_t*)lr.pBits;
    s->pitch = lr.Pitch;
  }
  // The same distance as pitch, in pixels instead of bytes.
  s->row_length = s->pitch / BytesPP(s);
  s->locked = 1;
  return 1;
}

int gfx_UnlockSurface(gfx_Surface* s) {
  if (!s || !s->locked) return 0;
  if (!s->image && s->texture) d8_TexUnlockRect(s->texture, 0);
  // The address holds only during the lock, and the next one may give another, so it is not kept.
  s->pixels = nullptr;
  s->pitch = s->row_length = 0;
  s->locked = 0;
  return 1;
}

// Clears the padding as well. The answer is 0 only for a null surface; one that cannot be locked
// also gives 1, unlike in gfx_ClearRect.
int gfx_ClearSurface(gfx_Surface* s) {
  if (!s) return 0;
  int was = s->locked;
  if (!gfx_LockSurface(s)) return 1;
  for (int y = 0; y < s->tex_height; y++)
    memset(s->pixels + (size_t)y * s->pitch, 0, (size_t)s->tex_width * BytesPP(s));
  if (!was) gfx_UnlockSurface(s);
  return 1;
}

int gfx_ClearRect(int x, int y, int w, int h, gfx_Surface* s) {
  if (!s) return 0;
  // Cut to the allocated pixels so that no byte outside the surface is touched.
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > s->tex_width) w = s->tex_width - x;
  if (y + h > s->tex_height) h = s->tex_height - y;
  if (w <= 0 || h <= 0) return 0;
  int was = s->locked;
  if (!gfx_LockSurface(s)) return 0;
  int bpp = BytesPP(s);
  for (int r = 0; r < h; r++) memset(s->pixels + (size_t)(y + r) * s->pitch + (size_t)x * bpp, 0, (size_t)w * bpp);
  if (!was) gfx_UnlockSurface(s);
  return 1;
}

// The caller must hold the lock; the function does not take one for a single pixel. Returns 1 only
// when the pixel was written.
int gfx_PlotPixel(int x, int y, int r, int g, int b, gfx_Surface* s) {
  if (!s || !s->locked) return 0;
  if (x < s->clip_left || y < s->clip_top || x >= s->clip_right || y >= s->clip_bottom) return 0;
  // The clip rectangle may have been set wider than the pixels, so the allocated size is checked
  // as well.
  if (x >= s->tex_width || y >= s->tex_height || x < 0 || y < 0) return 0;
  uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * BytesPP(s);
  switch (s->bpp) {
    case 8: *p = (uint8_t)((r + g + b) / 3); break;
    case 15:
    case 16: {
      // The 1-5-5-5 form sets the top bit as alpha and keeps the upper five bits of each colour:
      // 255, 128, 0 gives 0x8000 + 0x7C00 + 0x0200 = 0xFE00.
      uint16_t v = s->format == D8FMT_A1R5G5B5
                       ? (uint16_t)(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                       : (uint16_t)dd_PackColor(s->format == D8FMT_R5G6B5 ? D8FMT_R5G6B5 : dd_PresentParams.BackBufferFormat, r, g, b);
      memcpy(p, &v, 2);
      break;
    }
    // At 24 bits red comes first in memory, at 32 bits blue does; gfx_GetPixelRGB reads both back
    // in the same orders.
    case 24: p[0] = (uint8_t)r; p[1] = (uint8_t)g; p[2] = (uint8_t)b; break;
    case 32: p[0] = (uint8_t)b; p[1] = (uint8_t)g; p[2] = (uint8_t)r; p[3] = 255; break;
    default: return 0;
  }
  return 1;
}

// Reads depths 24 and 32 only; another depth gives black and 0. A point outside the pixels, or an
// unlocked surface, leaves rgb untouched.
int gfx_GetPixelRGB(int x, int y, gfx_Surface* s, uint8_t* rgb) {
  if (!s || !s->locked || x < 0 || y < 0 || x >= s->tex_width || y >= s->tex_height) return 0;
  const uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * BytesPP(s);
  if (s->bpp == 24) {
    rgb[0] = p[0]; rgb[1] = p[1]; rgb[2] = p[2];
  } else if (s->bpp == 32) {
    rgb[0] = p[2]; rgb[1] = p[1]; rgb[2] = p[0];
  } else {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return 0;
  }
  return 1;
}

// Stores the rectangle unchecked, so code that clips by it must also test the allocated size.
void gfx_SetClipRect(int x, int y, int w, int h, gfx_Surface* s) {
  if (!s) return;
  s->clip_left = x;
  s->clip_top = y;
  s->clip_right = x + w;
  s->clip_bottom = y + h;
}

// Copies the part that lies inside both clip rectangles and both pixel areas; 0 when nothing is
// left. Pixels are not converted between formats.
int gfx_BlitSurfaceEx(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst, int flags) {
  if (!src || !dst) return 0;
  // A keyed copy needs both pixel formats alike, to tell colour 0 apart.
  const bool keyed = (flags & GFX_BLT_KEYED) != 0;
  if (keyed && BytesPP(src) != BytesPP(dst)) return 0;
  if (dy < dst->clip_top) { int d = dst->clip_top - dy; sy += d; dy += d; h -= d; }
  // A cut at the destination's edge moves the source start along, so the picture keeps its place:
  // dx -10 with width 50 copies 40 columns, starting 10 further into the source.
  if (dx < dst->clip_left) { int d = dst->clip_left - dx; sx += d; dx += d; w -= d; }
  if (sy < src->clip_top) { h -= src->clip_top - sy; sy = src->clip_top; }
  if (sx < src->clip_left) { w -= src->clip_left - sx; sx = src->clip_left; }
  if (dy + h > dst->clip_bottom) h = dst->clip_bottom - dy;
  if (sy + h > src->clip_bottom) h = src->clip_bottom - sy;
  if (dx + w > dst->clip_right) w = dst->clip_right - dx;
  if (sx + w > src->clip_right) w = src->clip_right - sx;
  // Clip rectangles set by callers may reach past the pixels; the copy never does.
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return 0;
  if (sx + w > src->tex_width) w = src->tex_width - sx;
  if (sy + h > src->tex_height) h = src->tex_height - sy;
  if (dx + w > dst->tex_width) w = dst->tex_width - dx;
  if (dy + h > dst->tex_height) h = dst->tex_height - dy;
  if (h <= 0 || w <= 0) return 0;
  // A render target cannot be locked, so it has to go through the device path. Keyed copies stay
  // here because they test each pixel.
  if (!keyed && ((src->texture && dst->texture && !src->image && !dst->image) ||
                 (dst->create_flags & GFX_RENDER_TARGET)))
    return gfx_DeviceCopy(sx, sy, w, h, src, dx, dy, dst);
  int ws = src->locked, wd = dst->locked;
  if (!gfx_LockSurface(src)) return 0;
  if (!gfx_LockSurface(dst)) {
    if (!ws) gfx_UnlockSurface(src);
    return 0;
  }
  int bs = BytesPP(src), bd = BytesPP(dst);
  size_t n = (size_t)w * bs;
  // With different pixel sizes the shorter row length is used, which keeps the copy inside both
  // rows.
  if ((size_t)w * bd < n) n = (size_t)w * bd;
  static const uint8_t kZero[4] = {0, 0, 0, 0};
  for (int r = 0; r < h; r++) {
    uint8_t* to = dst->pixels + (size_t)(dy + r) * dst->pitch + (size_t)dx * bd;
    const uint8_t* from = src->pixels + (size_t)(sy + r) * src->pitch + (size_t)sx * bs;
    if (!keyed) {
      memcpy(to, from, n);
      continue;
    }
    // Only a pixel whose bytes are all zero is skipped. At 32 bits a black pixel with alpha 255 is
    // therefore copied.
    for (int x = 0; x < w; x++)
      if (memcmp(from + (size_t)x * bs, kZero, (size_t)bs) != 0) memcpy(to + (size_t)x * bd, from + (size_t)x * bs, (size_t)bs);
  }
  if (!wd) gfx_UnlockSurface(dst);
  if (!ws) gfx_UnlockSurface(src);
  return 1;
}

int gfx_BlitSurface(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst) {
  return gfx_BlitSurfaceEx(sx, sy, w, h, src, dx, dy, dst);
}

// The 28-byte pre-transformed vertex of the quad batch.
struct GfxVertex {
  // The field order must match SHP_VERTEX_FVF, and the struct's size is the stride given to the
  // device: 16 + 4 + 8 = 28 bytes.
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

// Draws into a render target when gfx_RTS exists, else copies rows under lock. A render target
// without gfx_RTS falls through to that copy and gets 0, as it cannot be locked. The drawing way
// does not use sx and sy.
int gfx_DeviceCopy(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst) {
  if (!src || !dst || w <= 0 || h <= 0 || !dd_Device) return 0;
  if ((dst->create_flags & GFX_RENDER_TARGET) && gfx_RTS) {
    if (!src->texture) return 0;
    // The whole source texture is stretched over the destination rectangle
    // and blended onto the cleared target, so its alpha keeps its meaning.
    float x0 = dx - 0.5f, y0 = dy - 0.5f, x1 = dx + w - 0.5f, y1 = dy + h - 0.5f;
    const uint32_t white = 0xFFFFFFFFu;
    // Two triangles sharing a diagonal. The half-pixel shift lines texels up with Direct3D 8's
    // pixel centres, so a quad 64 wide at 0 runs from -0.5 to 63.5.
    GfxVertex q[6] = {{x0, y0, 0, 1, white, 0, 0}, {x1, y0, 0, 1, white, 1, 0}, {x0, y1, 0, 1, white, 0, 1},
                      {x1, y0, 0, 1, white, 1, 0}, {x1, y1, 0, 1, white, 1, 1}, {x0, y1, 0, 1, white, 0, 1}};
    static_assert(sizeof q == 168, "one quad of the batch's vertex format");
    int from_vb = 0;
    uint8_t* p = nullptr;
    // The shared vertex buffer is preferred. If it is missing or cannot be locked, from_vb stays 0
    // and the vertices are drawn straight from q.
    if (shp_VB && d8_VBLock(shp_VB, 0, sizeof q, &p, D8LOCK_DISCARD) == D8_OK && p) {
      memcpy(p, q, sizeof q);
      from_vb = d8_VBUnlock(shp_VB) == D8_OK;
      if (from_vb) d8_SetStreamSource(dd_Device, 0, shp_VB, sizeof(GfxVertex));
    }
    d8_SetVertexShader(dd_Device, SHP_VERTEX_FVF);
    d3d_SetBlendState(254, 0, 0, 1, 1);
    // The target is bound without a depth buffer, so depth testing is off for the quad; both ways
    // out below turn it on again.
    d8_SetRenderState(dd_Device, D8RS_ZENABLE, 0);
    if (!gfx_RtsBeginScene(gfx_RTS, dst)) {
      d8_SetRenderState(dd_Device, D8RS_ZENABLE, 1);
      return 0;
    }
    d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET, 0x000000FFu, 1, 0);
    d8_SetTexture(dd_Device, 0, src->texture);
    if (from_vb) d8_DrawPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, 2);
    else d8_DrawPrimitiveUP(dd_Device, D8PT_TRIANGLELIST, 2, q, sizeof(GfxVertex));
    // Unbinds the source so that the device keeps no reference to a texture its owner may free.
    d8_SetTexture(dd_Device, 0, nullptr);
    gfx_RtsEndScene(gfx_RTS);
    d8_SetRenderState(dd_Device, D8RS_ZENABLE, 1);
    return 1;
  }
  // Plain copy between lockable surfaces of one pixel size.
  if (BytesPP(src) != BytesPP(dst)) return 0;
  // Nothing is trimmed here, unlike in gfx_BlitSurfaceEx: a rectangle reaching one pixel outside
  // either surface is refused whole.
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0 || sx + w > src->tex_width || sy + h > src->tex_height ||
      dx + w > dst->tex_width || dy + h > dst->tex_height)
    return 0;
  int ws = src->locked, wd = dst->locked;
  if (!gfx_LockSurface(src)) return 0;
  if (!gfx_LockSurface(dst)) {
    if (!ws) gfx_UnlockSurface(src);
    return 0;
  }
  int b = BytesPP(src);
  for (int r = 0; r < h; r++)
    memcpy(dst->pixels + (size_t)(dy + r) * dst->pitch + (size_t)dx * b,
           src->pixels + (size_t)(sy + r) * src->pitch + (size_t)sx * b, (size_t)w * b);
  if (!wd) gfx_UnlockSurface(dst);
  if (!ws) gfx_UnlockSurface(src);
  return 1;
}

// Copies from a texture that has no surface record. Negative starts are trimmed first: dx -8 moves
// the source start 8 to the right and takes 8 off the width. The far edges are left for
// gfx_DeviceCopy to check.
int gfx_CopyFromTexture(int sx, int sy, int w, int h, d8_Texture* src, int dx, int dy, gfx_Surface* dst) {
  if (!src || !dst || !dst->texture) return 0;
  if (sx < 0) { w += sx; sx = 0; }
  if (sy < 0) { h += sy; sy = 0; }
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (w <= 0 || h <= 0) return 0;
  d8_SurfaceDesc d;
  if (d8_TexGetLevelDesc(src, 0, &d) != D8_OK) return 0;
  // A temporary descriptor over the foreign texture; it owns nothing.
  gfx_Surface t = {};
  t.texture = src;
  t.width = t.tex_width = (int)d.Width;
  t.height = t.tex_height = (int)d.Height;
  t.format = (uint32_t)d.Format;
  // Only the pixel size matters for the row copy, so the listed 16-bit formats give 16 and any
  // other format counts as 32.
  t.bpp = d.Format == D8FMT_R5G6B5 || d.Format == D8FMT_A1R5G5B5 || d.Format == D8FMT_X1R5G5B5 ||
                  d.Format == D8FMT_A4R4G4B4
              ? 16
              : 32;
  // A render target as source can be drawn from but not locked, so the row copy will refuse it.
  t.lockable = !(d.Usage & D8USAGE_RENDERTARGET);
  t.clip_right = t.width;
  t.clip_bottom = t.height;
  int r = gfx_DeviceCopy(sx, sy, w, h, &t, dx, dy, dst);
  if (t.locked) gfx_UnlockSurface(&t);
  return r;
}

// Builds the value byte by byte, whatever the machine's byte order. The last byte is made unsigned
// before the shift, as 128 or more would run into the sign bit.
static uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Reads an uncompressed 24-bit BMP into a 32-bit surface. Null when the file cannot be opened, has
// another form or ends early; a half-read picture is not returned.
gfx_Surface* gfx_LoadBmpSurface(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint8_t hdr[54];
  gfx_Surface* s = nullptr;
  if (fread(hdr, 1, 54, f) == 54 && hdr[0] == 'B' && hdr[1] == 'M') {
    int32_t w = (int32_t)LE32(hdr + 18), h = (int32_t)LE32(hdr + 22);
    int planes = hdr[26] | hdr[27] << 8, bits = hdr[28] | hdr[29] << 8;
    uint32_t comp = LE32(hdr + 30), used = LE32(hdr + 46);
    // A negative height in a BMP means that its rows run from top to bottom.
    int ah = h < 0 ? -h : h;
    if (planes == 1 && bits == 24 && comp == 0 && w > 0 && ah > 0 && w <= 16384 && ah <= 16384 && used <= 256) {
      gfx_Surface t = {};
      t.width = w;
      t.height = ah;
      t.bpp = 24;
      // A picture too large for a texture goes into a memory image instead.
      uint32_t fl = (w > gfx_MaxTextureSide || ah > gfx_MaxTextureSide) ? GFX_IMAGE : 0;
      s = gfx_CreateSurface(&t, fl);
      if (s && gfx_LockSurface(s)) {
        // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
        size_t row = ((size_t)w * 3 + 3) & ~(size_t)3;
        uint8_t* buf = (uint8_t*)m_alloc_debug(row, "gfx:bmp_row");
        // Skips the header and any palette, which has 4 bytes an entry; with none the pixels start
        // at byte 54.
        fseek(f, 54 + 4 * (long)used, SEEK_SET);
        int ok = buf != nullptr;
        for (int r = 0; ok && r < ah; r++) {
          if (fread(buf, 1, row, f) != row) { ok = 0; break; }
          // With a positive height the first row in the file is the bottom one, so it goes to line
          // ah - 1.
          int y = h > 0 ? ah - 1 - r : r;
          uint8_t* d = s->pixels + (size_t)y * s->pitch;
          for (int x = 0; x < w; x++) {
            uint8_t b = buf[x * 3], g = buf[x * 3 + 1], rr = buf[x * 3 + 2];
            d[x * 4] = b; d[x * 4 + 1] = g; d[x * 4 + 2] = rr;
            // Pure black gets alpha 0, which makes the whole pixel zero: the value a keyed blit
            // leaves out.
            d[x * 4 + 3] = (rr | g | b) ? 255 : 0;
          }
        }
        if (buf) m_free(buf);
        gfx_UnlockSurface(s);
        if (!ok) { gfx_KillSurface(s); s = nullptr; }
      } else if (s) {
        gfx_KillSurface(s);
        s = nullptr;
      }
    }
  }
  fclose(f);
  return s;
}

// Asks the device when the surface has a texture or device surface; a memory image has neither, so
// its description is filled in from the record.
int gfx_GetLevelDesc(gfx_Surface* s, d8_SurfaceDesc* out) {
  if (!s || !out) return 0;
  if (s->texture) return d8_TexGetLevelDesc(s->texture, 0, out) == D8_OK;
  if (s->surface) return d8_SurfaceGetDesc(s->surface, out) == D8_OK;
  memset(out, 0, sizeof(*out));
  out->Format = (int)s->format;
  out->Width = (uint32_t)s->tex_width;
  out->Height = (uint32_t)s->tex_height;
  out->Size = (uint32_t)(s->tex_width * s->tex_height * BytesPP(s));
  return 1;
}

int gfx_CountSurfaceMemory(gfx_Surface* s) {
  d8_SurfaceDesc d;
  if (!gfx_GetLevelDesc(s, &d)) return 0;
  return (int)d.Size + 92;
}

// There is one object for the whole program: later calls return the same one until
// gfx_ReleaseRenderToSurface frees it.
gfx_RenderToSurface* gfx_CreateRenderToSurface() {
  if (gfx_RTS) return gfx_RTS;
  gfx_RTS = (gfx_RenderToSurface*)m_alloc_debug(sizeof(gfx_RenderToSurface), "gfx:rts");
  if (!gfx_RTS) return nullptr;
  gfx_RTS->size = 256;
  gfx_RTS->format = dd_PresentParams.BackBufferFormat;
  return gfx_RTS;
}

void gfx_ReleaseRenderToSurface() {
  if (gfx_RTS) m_free(gfx_RTS);
  gfx_RTS = nullptr;
}

// Redirects drawing to target and opens a scene. Scenes cannot nest, so it refuses while one is
// open through rts. Each successful call needs a gfx_RtsEndScene to bring the old target back.
int gfx_RtsBeginScene(gfx_RenderToSurface* rts, gfx_Surface* target) {
  if (!rts || rts->in_scene || !target || !target->surface || !dd_Device) return 0;
  if (!(target->create_flags & GFX_RENDER_TARGET)) return 0;
  d8_GetViewport(dd_Device, &rts->saved_viewport);
  if (d8_GetRenderTarget(dd_Device, &rts->saved_target) != D8_OK) return 0;
  if (d8_SetRenderTarget(dd_Device, target->surface, nullptr) != D8_OK) return 0;
  // Set after the target because Direct3D 8 resets the viewport whenever the render target
  // changes.
  d8_Viewport vp = {0, 0, (uint32_t)target->tex_width, (uint32_t)target->tex_height, 0, 1};
  d8_SetViewport(dd_Device, &vp);
  if (d8_BeginScene(dd_Device) != D8_OK) {
    // The old target must come back, or later drawing would land in the texture.
    d8_SetRenderTarget(dd_Device, rts->saved_target, nullptr);
    return 0;
  }
  rts->in_scene = 1;
  return 1;
}

void gfx_RtsEndScene(gfx_RenderToSurface* rts) {
  if (!rts || !rts->in_scene) return;
  d8_EndScene(dd_Device);
  // Target first, then viewport: the other way round, the change of target would overwrite the
  // restored viewport.
  d8_SetRenderTarget(dd_Device, rts->saved_target, nullptr);
  d8_SetViewport(dd_Device, &rts->saved_viewport);
  rts->in_scene = 0;
}

// The render-to-surface object keeps no device resources of its own, so
// there is nothing to drop or rebuild across a reset.
void gfx_OnLostDevice() {
  // A scene cut off by the loss must not count as open, or gfx_RtsBeginScene would refuse from
  // then on.
  if (gfx_RTS) gfx_RTS->in_scene = 0;
}
void gfx_OnResetDevice() {}
