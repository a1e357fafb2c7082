// Picture records over memory or DirectDraw surfaces.
#include "gfx_dx6.h"

#include <cstdio>
#include <cstring>

#include "dd_vesa.h"
#include "err.h"
#include "mem.h"
#include "shp_dx6.h"

// Makes a record from a template in one of three ways: pixels in memory, a new DirectDraw surface,
// or the template's own surface with GFX_BORROW. A memory record holds its pixels for its whole
// life, while a DirectDraw record has a pixel pointer only between lock and unlock. Returns null
// on failure, with whatever was allocated here given back.
gfx_Surface* gfx_CreateSurface(const gfx_Surface* templ, uint32_t flags) {
  if (!templ) return nullptr;
  gfx_Surface* s = (gfx_Surface*)m_alloc_debug(sizeof(gfx_Surface), "gfx:gfx_CreateSurface:s");
  if (!s) return nullptr;
  *s = *templ;
  // The structure copy also brought over the template's pixel pointer and lock state. Without this
  // reset both records would point at the same memory, and gfx_KillSurface would free it twice.
  s->pixels = nullptr;
  s->locked = 0;
  s->no_blt = 0;
  s->borrowed = (flags & GFX_BORROW) ? 1 : 0;
  if (flags & GFX_DISPLAY_FORMAT) s->bpp = (uint8_t)dd_BitPlanes;
  // The depth of a borrowed surface is read from the surface further down, so the template's value
  // is not tested here.
  bool borrowing = (flags & GFX_BORROW) && s->dds;
  if (!borrowing && s->bpp != 8 && s->bpp != 15 && s->bpp != 16 && s->bpp != 24 && s->bpp != 32) {
    m_free(s);
    return nullptr;
  }
  // Rounds up to whole bytes, so that 15 bits give (15 + 7) / 8 = 2, the same as 16 bits.
  int bytes = (s->bpp + 7) / 8;
  if (!(flags & GFX_BORROW)) s->dds = nullptr;
  if (!s->dds && !(flags & GFX_DDSURFACE)) {
    if (s->width < 1 || s->height < 1 || s->width > 16384 || s->height > 16384) {
      m_free(s);
      return nullptr;
    }
    // Memory rows are packed without padding: 10 pixels of 24 bits have a pitch of 30 bytes.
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
      // Takes over the back buffer's actual pixel format instead of building one from the bit
      // depth.
      if ((flags & GFX_DISPLAY_FORMAT) && dd_BackBuffer) {
        dx6_SurfaceDesc b = {};
        b.dwSize = sizeof b;
        dx6_GetSurfaceDesc(dd_BackBuffer, &b);
        d.ddpfPixelFormat = b.ddpfPixelFormat;
      } else {
        d.ddpfPixelFormat.dwSize = sizeof(dx6_PixelFormat);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = s->bpp;
        if (s->bpp == 8) d.ddpfPixelFormat.dwFlags |= DDPF_PALETTEINDEXED8;
        // Both depths use two bytes per pixel and differ in their masks: 15 is 5-5-5 with the top
        // bit unused, 16 is 5-6-5 with the extra bit in green.
        if (s->bpp == 15) {
          d.ddpfPixelFormat.dwRBitMask = 0x7C00; d.ddpfPixelFormat.dwGBitMask = 0x03E0; d.ddpfPixelFormat.dwBBitMask = 0x001F;
        } else if (s->bpp == 16) {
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
      // Pixel value 0 becomes the transparent one for keyed copies. Borrowed surfaces skip this
      // block and keep the key they have.
      uint32_t key[2] = {0, 0};
      dx6_SetColorKey(s->dds, DDCKEY_SRCBLT, key);
    }
    // Size, pitch and depth are read back from the surface itself, because the driver chooses the
    // pitch and a borrowed surface may differ from the template.
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    dx6_GetSurfaceDesc(s->dds, &d);
    s->width = (int32_t)d.dwWidth;
    s->height = (int32_t)d.dwHeight;
    s->pitch = d.lPitch;
    uint32_t bits = d.ddpfPixelFormat.dwRGBBitCount;
    // DirectDraw reports 5-5-5 as 16 bits too, so the red mask tells them apart: 0x7C00 is
    // recorded as 15.
    s->bpp = (uint8_t)(bits == 16 && d.ddpfPixelFormat.dwRBitMask == 0x7C00 ? 15 : bits);
    bytes = (s->bpp + 7) / 8;
    if (s->bpp != 8 && s->bpp != 15 && s->bpp != 16 && s->bpp != 24 && s->bpp != 32) {
      if (!s->borrowed) dd_ReleaseSurface(s->dds);
      m_free(s);
      return nullptr;
    }
  }
  // Row length in pixels, for code that steps through 16-bit pixels. A pitch of 1344 bytes at 2
  // bytes per pixel gives 672, even if the picture is only 640 wide.
  s->row_length = s->pitch / bytes;
  s->clip_left = 0;
  s->clip_top = 0;
  // The clip rectangle follows the template's size where it is set, which can exceed the real
  // surface. ClipBox trims it on use.
  s->clip_right = templ->width > 0 ? templ->width : s->width;
  s->clip_bottom = templ->height > 0 ? templ->height : s->height;
  return s;
}

// Locks do not nest: a second call changes nothing, and one unlock ends them all. The result is 1
// even when DirectDraw refuses the lock, so callers must test pixels before they write.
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
    // A null pointer here means that the DirectDraw lock failed, so there is nothing to unlock.
    // Memory records skip this block and keep their pixels.
    if (s->pixels) dx6_Unlock(s->dds, nullptr);
    s->pixels = nullptr;
  }
  s->locked = 0;
  return 1;
}

// Unlocks first, because a DirectDraw surface should not be released while locked. A borrowed
// surface is left to its owner; only the record goes.
int gfx_KillSurface(gfx_Surface* s) {
  if (!s) return 0;
  gfx_UnlockSurface(s);
  if (s->dds) {
    if (!s->borrowed) dd_ReleaseSurface(s->dds);
  } else if (s->pixels) {
    m_free(s->pixels);
  }
  m_free(s);
  return 1;
}

bool gfx_GetSurfaceDesc(gfx_Surface* s, dx6_SurfaceDesc* desc) {
  if (!s || !s->dds || !desc) return false;
  desc->dwSize = sizeof *desc;
  return dd_Check(dx6_GetSurfaceDesc(s->dds, desc), "GFX", __LINE__, "GetSurfaceDesc") == DD_OK;
}

namespace {

int BytesOf(const gfx_Surface* s) { return (s->bpp + 7) / 8; }

// The clip rectangle as far as it lies on the record: a clip rectangle set
// larger than the record never lets a copy or a pixel past its edge.
struct Box {
  int left, top, right, bottom;
};
// A clip right edge of 800 on a record 640 wide gives 640. The box can come out empty or reversed
// when the clip rectangle lies outside the record, so callers must cope with right <= left.
Box ClipBox(const gfx_Surface* s) {
  Box b = {s->clip_left, s->clip_top, s->clip_right, s->clip_bottom};
  if (b.left < 0) b.left = 0;
  if (b.top < 0) b.top = 0;
  if (b.right > s->width) b.right = s->width;
  if (b.bottom > s->height) b.bottom = s->height;
  return b;
}

// Puts back a remembered lock state. Calling it when the record is already in that state does no
// harm, as both functions then return early.
void SetLock(gfx_Surface* s, int locked) {
  if (locked)
    gfx_LockSurface(s);
  else
    gfx_UnlockSurface(s);
}

// Copies rows through memory with the source's bytes per pixel.
int CopyRows(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst) {
  // Both records stay locked on return; gfx_BlitSurfaceEx restores their earlier state.
  gfx_LockSurface(src);
  gfx_LockSurface(dst);
  if (!src->pixels || !dst->pixels) return 0;
  int bytes = BytesOf(src);
  // The row length may not pass either record's pitch (a deeper source
  // than the destination copies fewer pixels).
  size_t row = (size_t)w * bytes;
  // Bytes are copied raw, without converting the format. For 100 pixels from a 32-bit record into
  // a 16-bit one with a pitch of 200, the row shrinks from 400 bytes to 200.
  size_t src_room = (size_t)(src->pitch - sx * bytes), dst_room = (size_t)(dst->pitch - dx * BytesOf(dst));
  if (row > src_room) row = src_room;
  if (row > dst_room) row = dst_room;
  // Within one record a copy downwards goes bottom-up, so that no row is
  // overwritten before it is read.
  bool up = src == dst && dy > sy;
  // With h = 3 a downward copy takes rows 2, 1, 0. Sideways overlap within a row is handled by
  // memmove.
  for (int i = 0; i < h; i++) {
    int y = up ? h - 1 - i : i;
    std::memmove(dst->pixels + (size_t)(dy + y) * dst->pitch + (size_t)dx * BytesOf(dst),
                 src->pixels + (size_t)(sy + y) * src->pitch + (size_t)sx * bytes, row);
  }
  return 1;
}

// Moves negative origins to 0, shifting the other origin and shrinking the size.
void ClipNegative(int* sx, int* sy, int* w, int* h, int* dx, int* dy) {
  // With sx = -5, w = 20 and dx = 10 the result is sx = 0, w = 15, dx = 15. The size may drop to
  // zero or below, which callers test afterwards.
  if (*sx < 0) { *dx -= *sx; *w += *sx; *sx = 0; }
  if (*sy < 0) { *dy -= *sy; *h += *sy; *sy = 0; }
  if (*dx < 0) { *sx -= *dx; *w += *dx; *dx = 0; }
  if (*dy < 0) { *sy -= *dy; *h += *dy; *dy = 0; }
}

}  // namespace

// Clips the rectangle against both records, then copies with Blt or row by row through memory, and
// finally restores both lock states. Returns 0 when nothing is left to copy. The keyed flag takes
// effect in Blt; the row copy moves every pixel.
int gfx_BlitSurfaceEx(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst, int flags) {
  if (!src || !dst) return 0;
  // With a destination clip starting at 10, dx = 4, sx = 0 and w = 20 become dx = 10, sx = 6 and w
  // = 14.
  Box sc = ClipBox(src), dc = ClipBox(dst);
  // The destination's top left moves both origins.
  if (dx < dc.left) { sx += dc.left - dx; w -= dc.left - dx; dx = dc.left; }
  if (dy < dc.top) { sy += dc.top - dy; h -= dc.top - dy; dy = dc.top; }
  // The source's top left moves the source origin only.
  if (sx < sc.left) { w -= sc.left - sx; sx = sc.left; }
  if (sy < sc.top) { h -= sc.top - sy; sy = sc.top; }
  // The origins are final by now, so the far edges only shrink the size.
  if (dy + h > dc.bottom) h = dc.bottom - dy;
  if (sy + h > sc.bottom) h = sc.bottom - sy;
  if (dx + w > dc.right) w = dc.right - dx;
  if (sx + w > sc.right) w = sc.right - sx;
  if (w < 1 || h < 1) return 0;

  int src_locked = src->locked, dst_locked = dst->locked;
  int ok = 1;
  bool rows = !src->dds || !dst->dds || src->no_blt || dst->no_blt;
  if (!rows) {
    // DirectDraw refuses to Blt a locked surface, so both are unlocked whatever state the caller
    // left them in.
    gfx_UnlockSurface(src);
    gfx_UnlockSurface(dst);
    dx6_Rect sr = {sx, sy, sx + w, sy + h}, dr = {dx, dy, dx + w, dy + h};
    uint32_t bf = DDBLT_WAIT | ((flags & GFX_BLT_KEYED) ? (uint32_t)DDBLT_KEYSRC : 0u);
    dx6_Result r = dd_Check(dx6_Blt(dst->dds, &dr, src->dds, &sr, bf, nullptr), "GFX", __LINE__, "Blt");
    // The mark is set on both records, so later copies of either one with any other partner also
    // go through memory.
    if (r == DX6_E_NOTIMPL) {
      // This pair cannot Blt (another pixel format): through memory for good.
      src->no_blt = dst->no_blt = 1;
      rows = true;
    } else if (r != DD_OK) {
      // Other errors are not retried through memory; the copy counts as failed.
      ok = 0;
    }
  }
  if (rows && ok) ok = CopyRows(sx, sy, w, h, src, dx, dy, dst);
  SetLock(src, src_locked);
  SetLock(dst, dst_locked);
  return ok;
}

int gfx_BlitSurface(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, gfx_Surface* dst) {
  return gfx_BlitSurfaceEx(sx, sy, w, h, src, dx, dy, dst, 0);
}

// Copies a record onto a bare DirectDraw surface. That surface carries no clip rectangle here, so
// beyond the negative origins the caller must keep the rectangle within it.
int gfx_BltRect(int sx, int sy, int w, int h, gfx_Surface* src, int dx, int dy, dx6_Surface* dst) {
  if (!src || !dst) return 0;
  ClipNegative(&sx, &sy, &w, &h, &dx, &dy);
  Box sc = ClipBox(src);
  if (sx + w > sc.right) w = sc.right - sx;
  if (sy + h > sc.bottom) h = sc.bottom - sy;
  if (w < 1 || h < 1) return 0;
  if (!src->dds || src->no_blt) return 1;   // a memory record copies nothing here
  int locked = src->locked;
  gfx_UnlockSurface(src);
  dx6_Rect sr = {sx, sy, sx + w, sy + h}, dr = {dx, dy, dx + w, dy + h};
  int ok = dd_Check(dx6_Blt(dst, &dr, src->dds, &sr, DDBLT_WAIT, nullptr), "GFX", __LINE__, "Blt") == DD_OK;
  SetLock(src, locked);
  return ok;
}

// Returns 0 only when clipping leaves no rectangle. A missing surface or a memory destination
// gives 1 with nothing copied.
int gfx_BltFromDDSurface(int sx, int sy, int w, int h, dx6_Surface* src, int dx, int dy, gfx_Surface* dst) {
  ClipNegative(&sx, &sy, &w, &h, &dx, &dy);
  if (w < 1 || h < 1) return 0;
  if (!src || !dst || !dst->dds) return 1;
  dx6_Rect sr = {sx, sy, sx + w, sy + h}, dr = {dx, dy, dx + w, dy + h};
  dd_Check(dx6_Blt(dst->dds, &dr, src, &sr, DDBLT_WAIT, nullptr), "GFX", __LINE__, "Blt");
  return 1;
}

// Clears the whole surface to 0 and ignores the clip rectangle.
int gfx_ClearSurface(gfx_Surface* s) {
  if (!s) return 0;
  if (s->dds) {
    int locked = s->locked;
    gfx_UnlockSurface(s);
    // The zeroed structure doubles as the fill colour, 0. That is also the key colour set in
    // gfx_CreateSurface, so a cleared surface made there is fully transparent to a keyed copy.
    dx6_BltFx fx = {};
    fx.dwSize = sizeof fx;
    dd_Check(dx6_Blt(s->dds, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), "GFX", __LINE__,
             "Blt");
    SetLock(s, locked);
  } else if (s->pixels) {
    std::memset(s->pixels, 0, (size_t)s->height * s->pitch);
  }
  return 1;
}

int gfx_FillRect(int x, int y, int w, int h, gfx_Surface* s) {
  if (!s) return 0;
  int left = x > s->clip_left ? x : s->clip_left, top = y;
  int right = left + w, bottom = y + h;
  if (right > s->width) right = s->width;
  if (bottom > s->height) bottom = s->height;
  // A rectangle with nothing to fill is no error and still returns 1.
  if (left < 0 || left >= s->width || top < 0 || top >= s->height || right <= left || bottom <= top) return 1;
  if (s->dds) {
    int locked = s->locked;
    gfx_UnlockSurface(s);
    dx6_BltFx fx = {};
    fx.dwSize = sizeof fx;
    dx6_Rect r = {left, top, right, bottom};
    dd_Check(dx6_Blt(s->dds, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), "GFX", __LINE__, "Blt");
    SetLock(s, locked);
  } else if (s->pixels) {
    // Only the rectangle: the rest of the picture stays.
    int bytes = BytesOf(s);
    for (int row = top; row < bottom; row++)
      std::memset(s->pixels + (size_t)row * s->pitch + (size_t)left * bytes, 0, (size_t)(right - left) * bytes);
  }
  return 1;
}

// Stores the rectangle unchecked, with right and bottom exclusive: x = 10 and w = 20 cover columns
// 10 to 29.
void gfx_SetClipRect(int x, int y, int w, int h, gfx_Surface* s) {
  if (!s) return;
  s->clip_left = x;
  s->clip_top = y;
  s->clip_right = x + w;
  s->clip_bottom = y + h;
}

// Reads 15, 16 and 24-bit records; other depths return 0. A DirectDraw record must be locked
// first, as its pixel pointer is null otherwise.
int gfx_GetPixelRGB(int x, int y, gfx_Surface* s, uint8_t* rgb) {
  if (!s || !s->pixels || !rgb || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  const uint8_t* p = s->pixels + (size_t)y * s->pitch;
  if (s->bpp == 15 || s->bpp == 16) {
    uint16_t v;
    std::memcpy(&v, p + (size_t)x * 2, 2);
    dd_SplitColor(v, &rgb[0], &rgb[1], &rgb[2]);
  } else if (s->bpp == 24) {
    std::memcpy(rgb, p + (size_t)x * 3, 3);
  } else {
    return 0;
  }
  return 1;
}

// Checks nothing: the caller must pass a record with pixels, two bytes per pixel and a position
// inside it.
int gfx_PutPixel(int x, int y, uint16_t value, gfx_Surface* s) {
  ((uint16_t*)s->pixels)[x + (size_t)y * s->row_length] = value;
  return 1;
}

int gfx_PutPixelClipped(int x, int y, uint16_t value, gfx_Surface* s) {
  // The record's bounds are tested apart from the clip rectangle, because that may reach past the
  // record.
  if (!s || !s->pixels || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  if (x < s->clip_left || x >= s->clip_right || y < s->clip_top || y >= s->clip_bottom) return 0;
  return gfx_PutPixel(x, y, value, s);
}

int gfx_PutPixelRGB(int x, int y, int r, int g, int b, gfx_Surface* s) {
  if (!s || !s->pixels) return 0;
  Box c = ClipBox(s);
  if (x < c.left || x >= c.right || y < c.top || y >= c.bottom) return 0;
  uint8_t* p = s->pixels + (size_t)y * s->pitch + (size_t)x * BytesOf(s);
  switch (s->bpp) {
    // An 8-bit record gets the mean of the three parts: 30, 60 and 90 store 60.
    case 8: *p = (uint8_t)((r + g + b) / 3); break;
    case 15:
    case 16: {
      uint16_t v = (uint16_t)dd_MakeColor(r, g, b);
      std::memcpy(p, &v, 2);
      break;
    }
    case 24: p[0] = (uint8_t)r; p[1] = (uint8_t)g; p[2] = (uint8_t)b; break;
    default: {
      uint32_t v = dd_MakeColor(r, g, b);
      std::memcpy(p, &v, 4);
    }
  }
  return 1;
}

// Clipping happens pixel by pixel in gfx_PutPixelRGB, so a frame partly outside shows its visible
// part. The record must be locked beforehand, or nothing is drawn. The far edges are inclusive: x
// = 10 and w = 5 end at column 14.
void gfx_DrawFrame(int x, int y, int w, int h, int r, int g, int b, gfx_Surface* s) {
  if (h < 1) return;
  for (int row = y; row < y + h; row++) {
    gfx_PutPixelRGB(x, row, r, g, b, s);
    gfx_PutPixelRGB(x + w - 1, row, r, g, b, s);
  }
  for (int col = x; col < x + w; col++) {
    gfx_PutPixelRGB(col, y, r, g, b, s);
    gfx_PutPixelRGB(col, y + h - 1, r, g, b, s);
  }
}

uint8_t* gfx_SetRGB(uint8_t* colour, int r, int g, int b) {
  colour[0] = (uint8_t)r;
  colour[1] = (uint8_t)g;
  colour[2] = (uint8_t)b;
  return colour;
}

namespace {
// The format must hold exactly one %s, for the path. Longer text is cut at the buffer's size.
void Report(const char* format, const char* path) {
  char text[1400];
  snprintf(text, sizeof text, format, path);
  err_Message(text);
}
}  // namespace

// Reads an uncompressed 24-bit bitmap into packed RGB rows, top row first. A file that cannot be
// opened or has another format returns 0 silently; a short file or a buffer too small is also
// reported. After a failure while reading rows, the buffer may be partly filled.
int gfx_LoadBMP24(const char* path, uint8_t* rgb, size_t capacity) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return 0;
  uint8_t head[54];
  if (fread(head, 1, sizeof head, f) != sizeof head) {
    fclose(f);
    Report("gfx_LoadBMP24(): %s is too short for a bitmap", path);
    return 0;
  }
  // Header values are little-endian and put together byte by byte, which avoids unaligned reads.
  auto u16 = [&](int at) { return (uint32_t)head[at] | (uint32_t)head[at + 1] << 8; };
  auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  int32_t width = (int32_t)u32(18), height = (int32_t)u32(22);
  uint32_t used = u32(46);
  // INT32_MIN is refused because it cannot be negated below, and the limit on colour entries
  // bounds the seek.
  if (u16(26) != 1 || u16(28) != 24 || u32(30) != 0 || width < 1 || height == 0 || height == INT32_MIN ||
      used > 256) {
    fclose(f);   // not a picture this reader takes; the caller probes the format first
    return 0;
  }
  // A negative height marks a file whose rows run from the top down.
  int rows = height < 0 ? -height : height;
  size_t row_bytes = (size_t)width * 3;
  if (width > 65536 || rows > 65536 || row_bytes * rows > capacity) {
    fclose(f);
    char what[1200];
    snprintf(what, sizeof what, "%s (%d x %d)", path, (int)width, rows);
    char text[1400];
    snprintf(text, sizeof text, "gfx_LoadBMP24(): %s does not fit its buffer of %zu bytes", what, capacity);
    err_Message(text);
    return 0;
  }
  // Rows in the file are padded to multiples of 4 bytes: a width of 5 has 15 bytes and 1 of
  // padding, a width of 4 has 12 and none.
  size_t pad = (4 - row_bytes % 4) % 4;
  // Skips the header and any colour table, at 4 bytes per entry.
  bool ok = fseek(f, 54 + 4 * (long)used, SEEK_SET) == 0;
  for (int i = 0; ok && i < rows; i++) {
    // With a positive height the bottom row comes first: of 3 rows, the first one read goes to row
    // 2.
    int row = height > 0 ? rows - 1 - i : i;
    uint8_t skip[3];
    // The last row's padding is not read, so a file that ends right after its pixels still loads.
    ok = fread(rgb + (size_t)row * row_bytes, 1, row_bytes, f) == row_bytes &&
         (i == rows - 1 || fread(skip, 1, pad, f) == pad);
  }
  fclose(f);
  if (!ok) {
    Report("gfx_LoadBMP24(): %s ends before its last row", path);
    return 0;
  }
  // The file stores blue, green, red; swapping the outer two bytes gives RGB.
  for (size_t i = 0; i < row_bytes * rows; i += 3) {
    uint8_t t = rgb[i];
    rgb[i] = rgb[i + 2];
    rgb[i + 2] = t;
  }
  return 1;
}

// Copies from the top left of both pictures, as the unnamed position arguments are ignored. The
// record must be locked and have 15 or 16 bits.
void gfx_RGB24ToSurface(int, int, int width, int height, const uint8_t* rgb, int, int, gfx_Surface* s) {
  if (!s || !s->pixels || !rgb || (s->bpp != 15 && s->bpp != 16)) return;
  int w = width < s->width ? width : s->width, h = height < s->height ? height : s->height;
  for (int y = 0; y < h; y++) {
    // Steps by the full picture width, even when the surface is narrower: with a width of 100 the
    // next row starts 300 bytes on.
    const uint8_t* p = rgb + (size_t)y * width * 3;
    uint16_t* d = (uint16_t*)s->pixels + (size_t)y * s->row_length;
    for (int x = 0; x < w; x++, p += 3) d[x] = (uint16_t)dd_MakeColor(p[0], p[1], p[2]);
  }
}

// Source rows are dd_PitchPixels apart, so the pixels must have the layout of the display. The
// output is packed and needs width * height * 3 bytes.
void gfx_SurfaceToRGB24(int, int, int width, int height, const uint16_t* pixels, int, int, uint8_t* rgb) {
  if (!pixels || !rgb) return;
  for (int y = 0; y < height; y++) {
    const uint16_t* p = pixels + (size_t)y * dd_PitchPixels;
    for (int x = 0; x < width; x++, rgb += 3) dd_SplitColor(p[x], &rgb[0], &rgb[1], &rgb[2]);
  }
}

// Takes edges, not a size as gfx_SetClipRect does, and leaves the clip rectangles of the records
// alone.
void gfx_SetScreenRect(int left, int top, int right, int bottom) {
  shp_ClipLeft = left;
  shp_ClipTop = top;
  shp_ClipRight = right;
  shp_ClipBottom = bottom;
}
