// DirectDraw objects, surfaces, clippers and palettes in memory.
#include "dx6_internal.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pp.h"

namespace {

// Keeps DirectDraw objects and their pixels in heap memory and passes 16-bit pictures to
// pp_Present through Show, either when a blit targets the windowed primary or when a chain flips.
// A caller creates the display object, sets the cooperative level and perhaps a mode, then creates
// surfaces, which join the object's list so they can be lost, restored or orphaned together.
// Lifetimes are reference counts, except that back buffers and mip levels hang on their owner's
// chain and are freed with it. Calls that may change pixels, colour key or palette advance gen, so
// texels derived from a surface can be recognised as stale.
const char kDescription[] = "Software display";
const char kDriver[] = "display";

// The modes the software display offers at 16 and 32 bits.
const int kModes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}};
// Both enumeration and mode setting consult this mask, so a hidden mode can be neither listed nor
// set. A mask of 5 leaves 640x480 and 1024x768.
uint32_t s_OfferedModes = ~0u;   // bit i: kModes[i] is offered

// The storage size, which can differ from the declared depth: a 16-bit depth surface still takes 4
// bytes per pixel. Colour depths round up to whole bytes, so 15 bits give (15 + 7) / 8 = 2.
int BytesOf(const dx6_PixelFormat& pf) {
  if (pf.dwFlags & DDPF_ZBUFFER) return 4;   // depth is kept as floats
  if (pf.dwFlags & DDPF_PALETTEINDEXED8) return 1;
  return (int)(pf.dwRGBBitCount + 7) / 8;
}

// The flags are tested in order, so a depth format is judged by its bit count alone. Each accepted
// format needs at most 4 bytes per pixel, which the row buffer in dx6_Blt relies on.
bool ValidFormat(const dx6_PixelFormat& pf) {
  if (pf.dwFlags & DDPF_ZBUFFER) return pf.dwRGBBitCount == 16 || pf.dwRGBBitCount == 24 || pf.dwRGBBitCount == 32;
  if (pf.dwFlags & DDPF_FOURCC) return false;   // no compressed formats
  if (pf.dwFlags & DDPF_PALETTEINDEXED8) return pf.dwRGBBitCount == 8;
  return pf.dwRGBBitCount == 15 || pf.dwRGBBitCount == 16 || pf.dwRGBBitCount == 24 || pf.dwRGBBitCount == 32;
}

void Link(dx6_DirectDraw* dd, dx6_Surface* s) {
  s->dd = dd;
  s->all_next = dd->surfaces;
  dd->surfaces = s;
}

// Does nothing for a surface whose display object has already gone, because dx6_Release clears dd
// on the survivors.
void Unlink(dx6_Surface* s) {
  if (!s->dd) return;
  // Walking the address of each link lets the head of the list and a later entry be removed by the
  // same assignment.
  for (dx6_Surface** p = &s->dd->surfaces; *p; p = &(*p)->all_next)
    if (*p == s) {
      *p = s->all_next;
      break;
    }
  // Clearing the slot lets the program create a new primary after releasing the old one.
  if (s->dd->primary == s) s->dd->primary = nullptr;
  s->dd = nullptr;
}

// Returns a zeroed surface with one reference, already in the object's list, or null for a bad
// size or failed allocation. The caller checks the format first.
dx6_Surface* NewSurface(dx6_DirectDraw* dd, int w, int h, const dx6_PixelFormat& pf, uint32_t caps, uint32_t caps2) {
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return nullptr;
  // Zeroed memory leaves every optional pointer null, so FreeSurface can run on a surface that is
  // only partly set up.
  dx6_Surface* s = (dx6_Surface*)std::calloc(1, sizeof(dx6_Surface));
  if (!s) return nullptr;
  s->refs = 1;
  s->w = w;
  s->h = h;
  s->pf = pf;
  s->pf.dwSize = sizeof(dx6_PixelFormat);
  s->caps = caps;
  s->caps2 = caps2;
  // Rows are padded to a multiple of 4 bytes. Five 16-bit pixels need 10 bytes, and (10 + 3) & ~3
  // gives a pitch of 12.
  s->pitch = (w * BytesOf(pf) + 3) & ~3;
  s->mem = (uint8_t*)std::calloc((size_t)s->pitch * h, 1);
  if (!s->mem) {
    std::free(s);
    return nullptr;
  }
  Link(dd, s);
  return s;
}

void FreeSurface(dx6_Surface* s);

// Releases what a surface holds of its own and the surface.
void FreeSurface(dx6_Surface* s) {
  if (!s) return;
  // Back buffers and mip levels were created with it and go with it.
  dx6_Surface* n = s->chain;
  // The chain is cut before the walk, so a flip ring no longer leads from this surface back into
  // its own buffers.
  s->chain = nullptr;
  // A mip chain ends at null and a flip ring ends on meeting s again. The implicit test keeps the
  // walk to surfaces that this one owns.
  while (n && n->implicit && n != s) {
    dx6_Surface* next = n->chain;
    // With its own link cleared, the nested call frees just this one surface; next was saved
    // because n is gone afterwards.
    n->chain = nullptr;
    FreeSurface(n);
    n = next;
    if (n == s) break;
  }
  // These attachments are shared objects, so only this surface's reference is dropped and another
  // holder keeps them alive.
  if (s->zbuf) dx6_SurfaceRelease(s->zbuf);
  if (s->pal) dx6_PaletteRelease(s->pal);
  if (s->clip) dx6_ClipperRelease(s->clip);
  Unlink(s);
  std::free(s->argb);
  std::free(s->keyed);
  std::free(s->mem);
  std::free(s);
}

// Right and bottom are exclusive, so a rectangle may end exactly at w or h. Empty and reversed
// rectangles fail, which keeps the widths and heights used as divisors in dx6_Blt above zero.
bool RectInside(const dx6_Rect& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

// Returns the stored value without converting colours, low byte first for the short sizes. The
// 4-byte case uses memcpy so the address need not be aligned.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return (uint32_t)(p[0] | p[1] << 8);
    case 3: return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16);
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
  }
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  switch (bytes) {
    case 1: p[0] = (uint8_t)v; break;
    case 2: p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); break;
    case 3: p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
  }
}

// Compares the storage size and whether pixels are palette indices, not the colour masks. dx6_Blt
// copies raw values on the strength of this test.
bool SameFormat(const dx6_Surface* a, const dx6_Surface* b) {
  return BytesOf(a->pf) == BytesOf(b->pf) &&
         (a->pf.dwFlags & DDPF_PALETTEINDEXED8) == (b->pf.dwFlags & DDPF_PALETTEINDEXED8);
}

// Tells the 16-bit layouts apart by the red mask alone; 0 means the surface cannot be presented.
int FormatCode(const dx6_Surface* s) {
  if (s->pf.dwRGBBitCount == 16 && s->pf.dwRBitMask == 0xF800) return RS_FMT_565;
  if ((s->pf.dwRGBBitCount == 16 || s->pf.dwRGBBitCount == 15) && s->pf.dwRBitMask == 0x7C00) return RS_FMT_555;
  return 0;
}

// Shows a 16-bit surface's rectangle in the window.
dx6_Result Show(dx6_DirectDraw* dd, dx6_Surface* src, const dx6_Rect& r) {
  int fmt = FormatCode(src);
  if (!fmt) return DDERR_UNSUPPORTEDFORMAT;
  // The row offset is counted in bytes and the column offset in 16-bit pixels, hence the cast
  // between the two additions. The presenter likewise gets the pitch in pixels, as pitch / 2.
  const uint16_t* px = (const uint16_t*)(src->mem + (size_t)r.top * src->pitch) + r.left;
  pp_Present(dd ? dd->window : nullptr, px, r.right - r.left, r.bottom - r.top, src->pitch / 2, fmt);
  dx6_Presented++;
  return DD_OK;
}

}  // namespace

int dx6_Presented;

uint32_t dx6_DisplayPixelFormat(dx6_PixelFormat* pf, int bpp) {
  std::memset(pf, 0, sizeof(*pf));
  pf->dwSize = sizeof(*pf);
  pf->dwFlags = DDPF_RGB;
  pf->dwRGBBitCount = (uint32_t)bpp;
  if (bpp == 16) {
    pf->dwRBitMask = 0xF800;
    pf->dwGBitMask = 0x07E0;
    pf->dwBBitMask = 0x001F;
  } else if (bpp == 8) {
    // Palettised pixels are indices, so the colour masks stay zero from the memset.
    pf->dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  } else {
    pf->dwRBitMask = 0xFF0000;
    pf->dwGBitMask = 0x00FF00;
    pf->dwBBitMask = 0x0000FF;
  }
  return 1;
}

// ------------------------------------------------------------ DirectDraw

dx6_Result DirectDrawEnumerateExA(dx6_EnumDDCallback cb, void* ctx, uint32_t flags) {
  (void)flags;
  if (!cb) return DDERR_INVALIDPARAMS;
  cb(nullptr, kDescription, kDriver, ctx, nullptr);
  return DD_OK;
}

// Accepts a null or all-zero guid as the one display there is. The new object has one reference,
// no cooperative level and no mode size.
dx6_Result DirectDrawCreate(const dx6_Guid* guid, dx6_DirectDraw** out, void* outer) {
  if (!out || outer) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (guid) {
    static const dx6_Guid zero = {};
    if (std::memcmp(guid, &zero, sizeof zero) != 0) return DDERR_INVALIDDIRECTDRAWGUID;
  }
  dx6_DirectDraw* dd = (dx6_DirectDraw*)std::calloc(1, sizeof(dx6_DirectDraw));
  if (!dd) return DDERR_OUTOFMEMORY;
  dd->refs = 1;
  // Surfaces created before a mode is set, and without a pixel format of their own, take this
  // depth.
  dd->mode_bpp = 16;
  *out = dd;
  return DD_OK;
}

// Hands back the same object with one more reference, so both pointers share all state and each
// needs its own release.
dx6_Result dx6_QueryDirectDraw4(dx6_DirectDraw* dd, dx6_DirectDraw** out) {
  if (!dd || !out) return DDERR_INVALIDPARAMS;
  dd->refs++;
  *out = dd;
  return DD_OK;
}

uint32_t dx6_Release(dx6_DirectDraw* dd) {
  if (!dd) return 0;
  if (--dd->refs > 0) return dd->refs;
  // Surfaces still alive outlive their object as plain memory.
  for (dx6_Surface* s = dd->surfaces; s;) {
    dx6_Surface* n = s->all_next;
    // Clearing dd keeps a later release of the surface from reaching into the freed object through
    // Unlink.
    s->dd = nullptr;
    s->all_next = nullptr;
    s = n;
  }
  std::free(dd);
  return 0;
}

// Must precede creation of a primary surface, which refuses a zero level. Exclusive use is
// accepted only together with fullscreen.
dx6_Result dx6_SetCooperativeLevel(dx6_DirectDraw* dd, void* window, uint32_t flags) {
  if (!dd) return DDERR_INVALIDOBJECT;
  if ((flags & DDSCL_EXCLUSIVE) && !(flags & DDSCL_FULLSCREEN)) return DDERR_INVALIDPARAMS;
  dd->coop = flags;
  dd->window = window;
  return DD_OK;
}

void dx6_OfferModes(uint32_t mask) { s_OfferedModes = mask; }

// Reports all 16-bit modes before the 32-bit ones. A filter narrows by width and height, each only
// if its flag is set.
dx6_Result dx6_EnumDisplayModes(dx6_DirectDraw* dd, uint32_t flags, const dx6_SurfaceDesc* filter, void* ctx,
                                dx6_EnumModesCallback cb) {
  (void)flags;
  if (!dd || !cb) return DDERR_INVALIDPARAMS;
  for (int bpp : {16, 32})
    for (size_t i = 0; i < sizeof kModes / sizeof kModes[0]; i++) {
      const int* m = kModes[i];
      if (!(s_OfferedModes & (1u << i))) continue;
      dx6_SurfaceDesc d = {};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
      d.dwWidth = (uint32_t)m[0];
      d.dwHeight = (uint32_t)m[1];
      // Bytes per row for the mode: 640 pixels at 16 bits give 1280.
      d.lPitch = m[0] * bpp / 8;
      dx6_DisplayPixelFormat(&d.ddpfPixelFormat, bpp);
      if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != d.dwWidth) continue;
      if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != d.dwHeight) continue;
      // A zero from the callback ends the enumeration early, which still counts as success.
      if (!cb(&d, ctx)) return DD_OK;
    }
  return DD_OK;
}

// Only records the mode; existing surfaces keep their size and format. The new values apply to the
// next primary and to surfaces created without a pixel format.
dx6_Result dx6_SetDisplayMode(dx6_DirectDraw* dd, uint32_t w, uint32_t h, uint32_t bpp, uint32_t refresh,
                              uint32_t flags) {
  (void)refresh;
  (void)flags;
  if (!dd) return DDERR_INVALIDOBJECT;
  if (!(dd->coop & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
  bool known = false;
  for (size_t i = 0; i < sizeof kModes / sizeof kModes[0]; i++)
    known = known || ((s_OfferedModes & (1u << i)) && kModes[i][0] == (int)w && kModes[i][1] == (int)h);
  if (!known || (bpp != 16 && bpp != 32)) return DDERR_UNSUPPORTEDMODE;
  dd->mode_w = (int)w;
  dd->mode_h = (int)h;
  dd->mode_bpp = (int)bpp;
  return DD_OK;
}

// Takes one of two paths: a primary, sized from the mode and optionally with back buffers, or an
// ordinary surface sized by the caller, optionally with mip levels or as a depth buffer. On
// failure after the argument check the output stays null.
dx6_Result dx6_CreateSurface(dx6_DirectDraw* dd, const dx6_SurfaceDesc* d, dx6_Surface** out, void* outer) {
  if (!dd || !d || !out || outer || d->dwSize != sizeof(dx6_SurfaceDesc)) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  uint32_t caps = (d->dwFlags & DDSD_CAPS) ? d->dwCaps : 0;
  uint32_t caps2 = (d->dwFlags & DDSD_CAPS) ? d->dwCaps2 : 0;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (dd->primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (!dd->coop) return DDERR_NOCOOPERATIVELEVELSET;
    int w = dd->mode_w, h = dd->mode_h;
    bool flip = (caps & DDSCAPS_FLIP) != 0;
    if (flip && !(dd->coop & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
    if (!flip || w < 1) {
      // The windowed primary stands for the window; it has the size of the
      // mode when one was set, else the program's screen.
      if (w < 1) { w = 800; h = 600; }
    }
    dx6_PixelFormat pf;
    dx6_DisplayPixelFormat(&pf, dd->mode_bpp);
    dx6_Surface* front = NewSurface(dd, w, h, pf, caps | DDSCAPS_FRONTBUFFER, caps2);
    if (!front) return DDERR_OUTOFVIDEOMEMORY;
    // The object's own primary pointer is set only once the whole chain exists, so a failed
    // attempt does not block the next one.
    front->primary = 1;
    if (flip) {
      // A flipping primary must state its back buffer count; a missing field reads as 0 and is
      // refused.
      uint32_t n = (d->dwFlags & DDSD_BACKBUFFERCOUNT) ? d->dwBackBufferCount : 0;
      // The software display keeps at most two back buffers.
      if (n < 1 || n > 2) {
        FreeSurface(front);
        return n < 1 ? (dx6_Result)DDERR_INVALIDPARAMS : (dx6_Result)DDERR_OUTOFVIDEOMEMORY;
      }
      dx6_Surface* prev = front;
      for (uint32_t i = 0; i < n; i++) {
        // Only the first back buffer carries the back buffer cap; a second one is reachable
        // through the chain alone.
        dx6_Surface* b = NewSurface(dd, w, h, pf, (caps & ~DDSCAPS_PRIMARYSURFACE & ~DDSCAPS_FRONTBUFFER) |
                                                        (i == 0 ? (uint32_t)DDSCAPS_BACKBUFFER : 0u), caps2);
        if (!b) {
          // The buffers made so far already hang on the front's chain, so freeing the front frees
          // them too.
          FreeSurface(front);
          return DDERR_OUTOFVIDEOMEMORY;
        }
        // Marks the buffer as owned by the front, so releasing its last reference does not free it
        // separately.
        b->implicit = 1;
        prev->chain = b;
        prev = b;
      }
      // Closing the ring lets walkers recognise the end by meeting the front again.
      prev->chain = front;   // the ring of the flip chain
      front->flip = 1;
    }
    dd->primary = front;
    *out = front;
    return DD_OK;
  }
  if (!(d->dwFlags & DDSD_WIDTH) || !(d->dwFlags & DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  dx6_PixelFormat pf;
  if (d->dwFlags & DDSD_PIXELFORMAT) pf = d->ddpfPixelFormat;
  else if (caps & DDSCAPS_ZBUFFER) return DDERR_INVALIDPIXELFORMAT;
  else dx6_DisplayPixelFormat(&pf, dd->mode_bpp);
  // Replaces the caller's format flags, so the cap alone decides that the surface stores floats.
  if (caps & DDSCAPS_ZBUFFER) pf.dwFlags = DDPF_ZBUFFER;
  if (!ValidFormat(pf)) return DDERR_INVALIDPIXELFORMAT;
  int w = (int)d->dwWidth, h = (int)d->dwHeight;
  if (w < 1 || h < 1) return DDERR_INVALIDPARAMS;
  // Repeats the limit of NewSurface so that an oversized request gets its own error instead of out
  // of memory.
  if (w > 16384 || h > 16384) return DDERR_TOOBIGSIZE;
  dx6_Surface* s = NewSurface(dd, w, h, pf, caps, caps2);
  if (!s) return DDERR_OUTOFMEMORY;
  if ((caps & DDSCAPS_MIPMAP) && (d->dwFlags & DDSD_MIPMAPCOUNT) && d->dwMipMapCount > 1) {
    dx6_Surface* prev = s;
    int lw = w, lh = h;
    // The count includes the top level, and the chain stops early at 1x1. A 4x2 surface asked for
    // 10 levels gets 2x1 and 1x1 below it, three in all.
    for (uint32_t i = 1; i < d->dwMipMapCount && (lw > 1 || lh > 1); i++) {
      lw = lw > 1 ? lw / 2 : 1;
      // An edge that has reached 1 stays there while the longer one keeps halving.
      lh = lh > 1 ? lh / 2 : 1;
      dx6_Surface* m = NewSurface(dd, lw, lh, pf, caps, caps2);
      if (!m) {
        FreeSurface(s);
        return DDERR_OUTOFMEMORY;
      }
      m->implicit = 1;
      prev->chain = m;
      prev = m;
    }
    s->mip = 1;
  }
  if (caps & DDSCAPS_ZBUFFER) {
    float* z = (float*)s->mem;
    // Starts each depth value at 1.0, not at the zero left by the allocation. Depth pixels take 4
    // bytes, so pitch / 4 is the number of floats in a row.
    for (size_t i = 0; i < (size_t)s->pitch / 4 * h; i++) z[i] = 1.0f;
  }
  *out = s;
  return DD_OK;
}

dx6_Result dx6_CreateClipper(dx6_DirectDraw* dd, uint32_t flags, dx6_Clipper** out, void* outer) {
  (void)flags;
  if (!dd || !out || outer) return DDERR_INVALIDPARAMS;
  dx6_Clipper* c = (dx6_Clipper*)std::calloc(1, sizeof(dx6_Clipper));
  if (!c) return DDERR_OUTOFMEMORY;
  c->refs = 1;
  *out = c;
  return DD_OK;
}

dx6_Result dx6_ClipperSetHWnd(dx6_Clipper* c, uint32_t flags, void* window) {
  (void)flags;
  if (!c) return DDERR_INVALIDOBJECT;
  c->window = window;
  return DD_OK;
}

// Returns the remaining references and frees the clipper at zero. Each surface using it holds one,
// so the creator may release early.
uint32_t dx6_ClipperRelease(dx6_Clipper* c) {
  if (!c) return 0;
  if (--c->refs > 0) return c->refs;
  std::free(c);
  return 0;
}

// Copies all 256 entries, so the caller's array must be that long and may be discarded afterwards.
dx6_Result dx6_CreatePalette(dx6_DirectDraw* dd, uint32_t flags, const dx6_PaletteEntry* entries, dx6_Palette** out,
                             void* outer) {
  if (!dd || !entries || !out || outer || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
  dx6_Palette* p = (dx6_Palette*)std::calloc(1, sizeof(dx6_Palette));
  if (!p) return DDERR_OUTOFMEMORY;
  p->refs = 1;
  p->flags = flags;
  std::memcpy(p->entries, entries, sizeof p->entries);
  *out = p;
  return DD_OK;
}

uint32_t dx6_PaletteRelease(dx6_Palette* p) {
  if (!p) return 0;
  if (--p->refs > 0) return p->refs;
  std::free(p);
  return 0;
}

dx6_Result dx6_PaletteGetEntries(dx6_Palette* p, uint32_t first, uint32_t count, dx6_PaletteEntry* out) {
  // Checking first before the subtraction keeps 256 - first from wrapping. From entry 250 a count
  // of 6 passes and 7 fails.
  if (!p || !out || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  std::memcpy(out, p->entries + first, count * sizeof *out);
  return DD_OK;
}

dx6_Result dx6_RestoreAllSurfaces(dx6_DirectDraw* dd) {
  if (!dd) return DDERR_INVALIDOBJECT;
  for (dx6_Surface* s = dd->surfaces; s; s = s->all_next) dx6_Restore(s);
  return DD_OK;
}

// Marks the surfaces without touching their pixels. Locks, blits and flips then report a lost
// surface until dx6_Restore clears the mark.
void dx6_LoseSurfaces(dx6_DirectDraw* dd) {
  if (!dd) return;
  for (dx6_Surface* s = dd->surfaces; s; s = s->all_next) s->lost = 1;
}

int dx6_PresentCount() { return dx6_Presented; }

// ------------------------------------------------------------ surfaces

uint32_t dx6_SurfaceAddRef(dx6_Surface* s) { return s ? ++s->refs : 0; }

uint32_t dx6_SurfaceRelease(dx6_Surface* s) {
  if (!s) return 0;
  if (--s->refs > 0) return s->refs;
  // Its memory stays valid at zero references, since the owner's chain still points to it and
  // FreeSurface will reach it there.
  if (s->implicit) return 0;   // goes with the surface that made it
  FreeSurface(s);
  return 0;
}

// Gives direct access to the pixels. Locks are counted, so each successful one needs its own
// dx6_Unlock.
dx6_Result dx6_Lock(dx6_Surface* s, const dx6_Rect* rect, dx6_SurfaceDesc* d, uint32_t flags, void* event) {
  (void)flags;
  (void)event;
  if (!s || !d || d->dwSize != sizeof(dx6_SurfaceDesc)) return DDERR_INVALIDPARAMS;
  if (s->lost) return DDERR_SURFACELOST;
  dx6_Rect r = {0, 0, s->w, s->h};
  if (rect) {
    if (!RectInside(*rect, s->w, s->h)) return DDERR_INVALIDRECT;
    r = *rect;
  }
  // This call clears the whole descriptor, so lpSurface has to be filled in after it. Width and
  // height describe the full surface even when a rectangle is locked.
  dx6_GetSurfaceDesc(s, d);
  d->lpSurface = s->mem + (size_t)r.top * s->pitch + (size_t)r.left * BytesOf(s->pf);
  s->locked++;
  // The caller may write at any time while the lock is held, so gen moves here and again at
  // unlock; texels built in between count as stale too.
  s->gen++;
  return DD_OK;
}

dx6_Result dx6_Unlock(dx6_Surface* s, const dx6_Rect* rect) {
  (void)rect;
  if (!s) return DDERR_INVALIDOBJECT;
  if (!s->locked) return DDERR_NOTLOCKED;
  s->locked--;
  s->gen++;
  return DD_OK;
}

// Handles a colour fill, a copy to the windowed primary, or a copy between surfaces with optional
// stretching and source keying. Rectangles are never clipped: one reaching outside its surface is
// refused.
dx6_Result dx6_Blt(dx6_Surface* dst, const dx6_Rect* dst_rect, dx6_Surface* src, const dx6_Rect* src_rect,
                   uint32_t flags, const dx6_BltFx* fx) {
  if (!dst) return DDERR_INVALIDOBJECT;
  if (dst->lost || (src && src->lost)) return DDERR_SURFACELOST;
  if (dst->pf.dwFlags & DDPF_ZBUFFER) return DDERR_UNSUPPORTED;
  int db = BytesOf(dst->pf);
  // Comes before the source checks because a fill needs no source. The colour is a raw pixel
  // value, cut to the destination's pixel size.
  if (flags & DDBLT_COLORFILL) {
    if (!fx || fx->dwSize != sizeof(dx6_BltFx)) return DDERR_INVALIDPARAMS;
    dx6_Rect r = dst_rect ? *dst_rect : dx6_Rect{0, 0, dst->w, dst->h};
    if (!RectInside(r, dst->w, dst->h)) return DDERR_INVALIDRECT;
    for (int y = r.top; y < r.bottom; y++) {
      uint8_t* p = dst->mem + (size_t)y * dst->pitch + (size_t)r.left * db;
      for (int x = r.left; x < r.right; x++, p += db) WritePixel(p, db, fx->dwFillColor);
    }
    dst->gen++;
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  dx6_Rect sr = src_rect ? *src_rect : dx6_Rect{0, 0, src->w, src->h};
  if (!RectInside(sr, src->w, src->h)) return DDERR_INVALIDRECT;
  // Leaves before the destination rectangle is looked at: the source rectangle alone sets what is
  // shown, and the primary's own memory is not written.
  if (dst->primary && !dst->flip) {
    // The windowed primary is the window: a copy into it shows the source
    // (without a window, nowhere but in the presenter's copy).
    return Show(dst->dd, src, sr);
  }
  dx6_Rect dr = dst_rect ? *dst_rect : dx6_Rect{0, 0, dst->w, dst->h};
  if (!RectInside(dr, dst->w, dst->h)) return DDERR_INVALIDRECT;
  if (!SameFormat(dst, src)) return DDERR_UNSUPPORTED;
  // Keying needs both the flag and a key on the source; without a key the flag is ignored.
  int keyed = (flags & DDBLT_KEYSRC) && src->has_key;
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  bool stretch = sw != dw || sh != dh;
  // Rows go through a copy when both rectangles lie in one surface, and a
  // copy downwards within it goes bottom-up, so no row is overwritten before
  // it is read. Between two surfaces a plain copy moves each row once.
  uint8_t row[16384 * 4];
  // Moving rows 0 to 9 down to start at 5 must write row 14 first; going top-down would overwrite
  // row 5 before it was read.
  bool up = dst == src && dr.top > sr.top;
  for (int i = 0; i < dh; i++) {
    int y = up ? dh - 1 - i : i;
    // Picks the nearest source row by integer scaling. Stretching 4 rows to 8 reads rows 0, 0, 1,
    // 1, 2, 2, 3, 3, so the result stays below sh.
    int sy = sr.top + (stretch ? (int)((int64_t)y * sh / dh) : y);
    const uint8_t* sp = src->mem + (size_t)sy * src->pitch + (size_t)sr.left * db;
    uint8_t* dp = dst->mem + (size_t)(dr.top + y) * dst->pitch + (size_t)dr.left * db;
    // Plain memcpy requires separate memory, so a copy within one surface takes the route through
    // row below.
    if (!stretch && !keyed && dst->mem != src->mem) {
      std::memcpy(dp, sp, (size_t)dw * db);
      continue;
    }
    std::memcpy(row, sp, (size_t)sw * db);
    if (!stretch && !keyed) {
      std::memcpy(dp, row, (size_t)dw * db);
      continue;
    }
    for (int x = 0; x < dw; x++) {
      int sx = stretch ? (int)((int64_t)x * sw / dw) : x;
      uint32_t v = ReadPixel(row + (size_t)sx * db, db);
      // The key is an inclusive range of raw pixel values. A match leaves the destination pixel as
      // it was.
      if (keyed && v >= src->key_lo && v <= src->key_hi) continue;
      WritePixel(dp + (size_t)x * db, db, v);
    }
  }
  dst->gen++;
  return DD_OK;
}

// Moves pixel memory between the surfaces and leaves the surfaces in place, so a program's front
// and back pointers keep their roles after each flip.
dx6_Result dx6_Flip(dx6_Surface* front, dx6_Surface* override_, uint32_t flags) {
  (void)override_;
  (void)flags;
  if (!front) return DDERR_INVALIDOBJECT;
  if (!front->flip) return DDERR_NOTFLIPPABLE;
  if (front->lost) return DDERR_SURFACELOST;
  // The whole ring is checked before anything moves, so a lost buffer leaves the chain unchanged.
  for (dx6_Surface* b = front->chain; b && b != front; b = b->chain)
    if (b->lost) return DDERR_SURFACELOST;
  // The buffers swap: the first back buffer's pixels become the front's,
  // each further back buffer moves up, the old front goes last.
  uint8_t* old_front = front->mem;
  dx6_Surface* s = front;
  // With memory A, B, C in the front and two back buffers, the loop leaves B, C, C and the
  // assignment after it puts A last.
  while (s->chain && s->chain != front) {
    s->mem = s->chain->mem;
    s->gen++;
    s = s->chain;
  }
  s->mem = old_front;
  s->gen++;
  return Show(front->dd, front, dx6_Rect{0, 0, front->w, front->h});
}

// Adds a reference to the surface it returns, which the caller must release. For a mip chain it
// gives the next level, so calling it on each result walks down the levels.
dx6_Result dx6_GetAttachedSurface(dx6_Surface* s, const uint32_t* caps, dx6_Surface** out) {
  if (!s || !caps || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if ((*caps & DDSCAPS_BACKBUFFER) && s->flip && s->chain) {
    *out = s->chain;
  } else if ((*caps & DDSCAPS_MIPMAP) && s->chain && s->chain->implicit && !s->flip) {
    *out = s->chain;
  } else if ((*caps & DDSCAPS_ZBUFFER) && s->zbuf) {
    *out = s->zbuf;
  }
  if (!*out) return DDERR_NOTFOUND;
  (*out)->refs++;
  return DD_OK;
}

// Only a depth surface of the same size can be attached, one at a time. The added reference is
// dropped by dx6_DeleteAttachedSurface or when s is freed.
dx6_Result dx6_AddAttachedSurface(dx6_Surface* s, dx6_Surface* a) {
  if (!s || !a) return DDERR_INVALIDPARAMS;
  if (!(a->pf.dwFlags & DDPF_ZBUFFER)) return DDERR_CANNOTATTACHSURFACE;
  if (s->zbuf) return DDERR_SURFACEALREADYATTACHED;
  if (a->w != s->w || a->h != s->h) return DDERR_CANNOTATTACHSURFACE;
  s->zbuf = a;
  a->refs++;
  return DD_OK;
}

dx6_Result dx6_DeleteAttachedSurface(dx6_Surface* s, uint32_t flags, dx6_Surface* a) {
  (void)flags;
  if (!s || !a) return DDERR_INVALIDPARAMS;
  if (s->zbuf != a) return DDERR_SURFACENOTATTACHED;
  // The pointer is cleared before the release, which may free the depth surface.
  s->zbuf = nullptr;
  dx6_SurfaceRelease(a);
  return DD_OK;
}

// Takes the low and high end of the key as lh[0] and lh[1]; a null lh removes the key. The pixels
// stay the same, but gen moves because their meaning changes.
dx6_Result dx6_SetColorKey(dx6_Surface* s, uint32_t flags, const uint32_t* lh) {
  if (!s || !(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  s->has_key = lh != nullptr;
  s->key_lo = lh ? lh[0] : 0;
  s->key_hi = lh ? lh[1] : 0;
  s->gen++;
  return DD_OK;
}

dx6_Result dx6_GetPixelFormat(dx6_Surface* s, dx6_PixelFormat* pf) {
  if (!s || !pf || pf->dwSize != sizeof(dx6_PixelFormat)) return DDERR_INVALIDPARAMS;
  *pf = s->pf;
  return DD_OK;
}

// The caller must set dwSize beforehand. Everything else is overwritten, and lpSurface stays null
// because only dx6_Lock hands out the pixels.
dx6_Result dx6_GetSurfaceDesc(dx6_Surface* s, dx6_SurfaceDesc* d) {
  if (!s || !d || d->dwSize != sizeof(dx6_SurfaceDesc)) return DDERR_INVALIDPARAMS;
  std::memset(d, 0, sizeof *d);
  d->dwSize = sizeof *d;
  d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  d->dwWidth = (uint32_t)s->w;
  d->dwHeight = (uint32_t)s->h;
  d->lPitch = s->pitch;
  d->ddpfPixelFormat = s->pf;
  d->dwCaps = s->caps;
  d->dwCaps2 = s->caps2;
  if (s->has_key) {
    d->dwFlags |= DDSD_CKSRCBLT;
    d->dwCKSrcBltLow = s->key_lo;
    d->dwCKSrcBltHigh = s->key_hi;
  }
  // Counts the top level itself. The mip test keeps back buffers, which use the same chain field,
  // from being counted as levels.
  int levels = 1;
  if (s->mip)
    for (dx6_Surface* m = s->chain; m && m->implicit; m = m->chain) levels++;
  if (levels > 1) {
    d->dwFlags |= DDSD_MIPMAPCOUNT;
    d->dwMipMapCount = (uint32_t)levels;
  }
  return DD_OK;
}

dx6_Result dx6_SetClipper(dx6_Surface* s, dx6_Clipper* c) {
  if (!s) return DDERR_INVALIDOBJECT;
  // Taking the new reference before dropping the old one keeps the clipper alive when the same one
  // is set again.
  if (c) c->refs++;
  if (s->clip) dx6_ClipperRelease(s->clip);
  s->clip = c;
  return DD_OK;
}

// A null palette detaches the current one. Only 8-bit indexed surfaces accept a palette, and the
// surface holds a reference until it is replaced or freed.
dx6_Result dx6_SetPalette(dx6_Surface* s, dx6_Palette* p) {
  if (!s) return DDERR_INVALIDOBJECT;
  if (p && !(s->pf.dwFlags & DDPF_PALETTEINDEXED8)) return DDERR_NOTPALETTIZED;
  if (p) p->refs++;
  if (s->pal) dx6_PaletteRelease(s->pal);
  s->pal = p;
  s->gen++;
  return DD_OK;
}

dx6_Result dx6_Restore(dx6_Surface* s) {
  if (!s) return DDERR_INVALIDOBJECT;
  if (s->lost) {
    // A restored surface has lost its pixels.
    std::memset(s->mem, 0, (size_t)s->pitch * s->h);
    s->lost = 0;
    s->gen++;
  }
  return DD_OK;
}

dx6_Result dx6_IsLost(dx6_Surface* s) {
  if (!s) return DDERR_INVALIDOBJECT;
  return s->lost ? (dx6_Result)DDERR_SURFACELOST : (dx6_Result)DD_OK;
}

// There is one slot of 64 bytes per surface, so storing under another tag replaces the earlier
// data.
dx6_Result dx6_SetPrivateData(dx6_Surface* s, const dx6_Guid* tag, const void* data, uint32_t size, uint32_t flags) {
  (void)flags;
  if (!s || !tag || (!data && size)) return DDERR_INVALIDPARAMS;
  if (size > sizeof s->priv) return DDERR_OUTOFMEMORY;
  s->priv_tag = *tag;
  s->priv_size = size;
  if (size) std::memcpy(s->priv, data, size);
  s->has_priv = 1;
  return DD_OK;
}

dx6_Result dx6_GetPrivateData(dx6_Surface* s, const dx6_Guid* tag, void* data, uint32_t* size) {
  if (!s || !tag || !size) return DDERR_INVALIDPARAMS;
  if (!s->has_priv || std::memcmp(tag, &s->priv_tag, sizeof *tag) != 0) return DDERR_NOTFOUND;
  // A null buffer or one that is too small gets the needed size back, so a caller can ask first
  // and then fetch.
  if (!data || *size < s->priv_size) {
    *size = s->priv_size;
    return DDERR_MOREDATA;
  }
  std::memcpy(data, s->priv, s->priv_size);
  *size = s->priv_size;
  return DD_OK;
}
