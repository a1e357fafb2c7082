// The book's surface forms on game_ddraw's display. The form is drawn in
// software, as the screen is, into a memory picture of its own; its upper
// square goes into the first bound texture of the stock and the square below
// into the second. A texture's own picture is kept while the form is bound
// to it and written back when the form lets it go.
//
// The form picture holds form coordinates from the screen's origin, so the
// windows draw into it exactly as they would on the screen; the textures
// take their squares from the first window's corner.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "d2_internal.h"
#include "d2_ui.h"
#include "d3d6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"

namespace {

// Form pictures larger than this are refused (a bad window record).
const int kMaxSide = 4096;

// A memory picture in the display's 16-bit format; null when it cannot be
// made.
gfx_Surface* NewPicture(int width, int height) {
  gfx_Surface t = {};
  t.width = width;
  t.height = height;
  t.bpp = 16;
  return gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT);
}

// The description of a rectangle of a locked memory picture, for the
// display's converters.
dx6_SurfaceDesc DescOf(gfx_Surface* s, int x, int y, int w, int h) {
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  d.dwWidth = (uint32_t)w;
  d.dwHeight = (uint32_t)h;
  d.lPitch = s->pitch;
  d.lpSurface = s->pixels + (size_t)y * s->pitch + (size_t)x * 2;
  d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
  d.ddpfPixelFormat.dwFlags = DDPF_RGB;
  d.ddpfPixelFormat.dwRGBBitCount = 16;
  d.ddpfPixelFormat.dwRBitMask = dd_RedMask;
  d.ddpfPixelFormat.dwGBitMask = dd_GreenMask;
  d.ddpfPixelFormat.dwBBitMask = dd_BlueMask;
  return d;
}

// The bound texture of that name with its device picture, or null.
d3_Texture* PageTexture(const char* name) {
  d3_Texture* t = name && *name ? d3ts_FindTexture(name) : nullptr;
  if (t && !t->DdSurface) d3ts_Upload(t);
  return t && t->DdSurface ? t : nullptr;
}

// Locks a texture's top level; false, with the reason, when it is not in
// the display's own 16-bit format (the pages are drawn in that one).
bool LockTexture(d3_Texture* t, dx6_SurfaceDesc* d, const char* who) {
  *d = {};
  d->dwSize = sizeof *d;
  if (dx6_Lock(t->DdSurface, nullptr, d, DDLOCK_WAIT, nullptr) != DD_OK) {
    err_Messagef("%s(): cannot lock the texture \"%s\"", who, t->Name);
    return false;
  }
  const dx6_PixelFormat& pf = d->ddpfPixelFormat;
  if ((pf.dwFlags & DDPF_PALETTEINDEXED8) || pf.dwRGBBitCount != 16 || pf.dwRBitMask != dd_RedMask ||
      pf.dwGBitMask != dd_GreenMask || pf.dwBBitMask != dd_BlueMask) {
    dx6_Unlock(t->DdSurface, nullptr);
    err_Messagef("%s(): the texture \"%s\" is not in the display's format", who, t->Name);
    return false;
  }
  return true;
}

// The part of the form picture that texture page p shows: a square of the
// texture's own size below the first window's corner, the lower page from
// that size on; cut to the picture. False when nothing of it is left.
bool PageRect(const d2_Form& f, int p, const d3_Texture* t, int* x, int* y, int* w, int* h) {
  const gfx_Surface* s = f.page[0];
  if (!s || f.window_count < 1 || !d2_ValidWindow(f.windows[0])) return false;
  const d2_Window& w0 = d2_Windows[f.windows[0]];
  const int side = t->FullSize > 0 ? t->FullSize : t->Size;
  *x = w0.x;
  *y = w0.y + p * side;
  *w = side;
  *h = side;
  if (*x < 0 || *y < 0 || *x >= s->width || *y >= s->height) return false;
  if (*x + *w > s->width) *w = s->width - *x;
  if (*y + *h > s->height) *h = s->height - *y;
  return *w > 0 && *h > 0;
}

// Copies the page rectangle between the form picture s and the texture's
// top level (its part of the square, scaled when the texture quality made
// the texture smaller); then the texture's smaller levels follow. A model's
// texture coordinates run up the picture (v is negated when a model is
// read), so the page's top row is the texture's last.
bool CopyPage(d2_Form& f, int p, gfx_Surface* s, d3_Texture* t, bool into_texture, const char* who) {
  int x, y, w, h;
  if (!PageRect(f, p, t, &x, &y, &w, &h)) return false;
  dx6_SurfaceDesc td;
  if (!LockTexture(t, &td, who)) return false;
  const int side = t->FullSize > 0 ? t->FullSize : t->Size;
  const int tw = (int)((int64_t)w * (int)td.dwWidth / side), th = (int)((int64_t)h * (int)td.dwHeight / side);
  const bool locked = s->locked;
  gfx_LockSurface(s);
  if (tw > 0 && th > 0 && s->pixels) {
    dx6_SurfaceDesc sd = DescOf(s, x, y, w, h);
    td.lpSurface = (uint8_t*)td.lpSurface + (ptrdiff_t)((int)td.dwHeight - 1) * td.lPitch;
    td.lPitch = -td.lPitch;
    td.dwWidth = (uint32_t)tw;
    td.dwHeight = (uint32_t)th;
    if (into_texture) dd_ConvertSurface(&td, &sd);
    else dd_ConvertSurface(&sd, &td);
  }
  if (!locked) gfx_UnlockSurface(s);
  dx6_Unlock(t->DdSurface, nullptr);
  if (into_texture) d3d_CopyTexture(t->DdSurface, nullptr);
  return true;
}

// Copies a whole texture top level into or out of a picture of its size.
bool CopyWhole(gfx_Surface* s, d3_Texture* t, bool into_texture, const char* who) {
  dx6_SurfaceDesc td;
  if (!LockTexture(t, &td, who)) return false;
  bool ok = (int)td.dwWidth == s->width && (int)td.dwHeight == s->height && gfx_LockSurface(s) && s->pixels;
  if (ok) {
    dx6_SurfaceDesc sd = DescOf(s, 0, 0, s->width, s->height);
    if (into_texture) dd_ConvertSurface(&td, &sd);
    else dd_ConvertSurface(&sd, &td);
  }
  dx6_Unlock(t->DdSurface, nullptr);
  if (ok && into_texture) d3d_CopyTexture(t->DdSurface, nullptr);
  return ok;
}

// Writes texture page p's kept picture back and forgets it.
void GiveBack(d2_Form& f, int p) {
  gfx_Surface*& kept = f.page_background[p];
  if (!kept) return;
  d3_Texture* t = PageTexture(f.texture_name[p]);
  if (t && !CopyWhole(kept, t, true, "d2_ReleaseFormSurfaceTextures"))
    err_Messagef("d2_ReleaseFormSurfaceTextures(): \"%s\" keeps the page", f.texture_name[p]);
  gfx_KillSurface(kept);
  kept = nullptr;
}

}  // namespace

// page[0] is the picture the form is drawn into, page[1] the background it
// starts from (the bound textures' own pictures); page_background[p] keeps
// texture p's picture while the form is bound to it.
int d2_CreateFormPages(int form) {
  d2_Form& f = d2_Forms[form];
  if (f.window_count < 1 || !d2_ValidWindow(f.windows[0])) {
    err_Messagef("d2_LoadSurfaceForm(): the form \"%s\" has no window", f.name);
    return 0;
  }
  const d2_Window& w0 = d2_Windows[f.windows[0]];
  const int width = w0.x + w0.width, height = w0.y + w0.height;
  if (w0.x < 0 || w0.y < 0 || w0.width < 1 || w0.height < 1 || width > kMaxSide || height > kMaxSide) {
    err_Messagef("d2_LoadSurfaceForm(): the first window of \"%s\" (%i, %i, %i x %i) cannot be a page", f.name, w0.x,
                 w0.y, w0.width, w0.height);
    return 0;
  }
  for (int p = 0; p < 2; p++) {
    f.page[p] = NewPicture(width, height);
    if (!f.page[p]) {
      err_Messagef("d2_LoadSurfaceForm(): no picture of %i x %i for \"%s\"", width, height, f.name);
      return 0;  // the form's close frees what was made
    }
    gfx_ClearSurface(f.page[p]);
  }
  return 1;
}

void d2_BindFormPage(int form, int p, const char* name) {
  d2_Form& f = d2_Forms[form];
  // A page already bound gives its texture back first (the form still holds
  // that texture's name), or its kept picture would be lost for one that
  // shows this form.
  GiveBack(f, p);
  if (!*name) return;
  d3_Texture* t = PageTexture(name);
  if (!t) {
    // The name is kept: the pointer asks the scene for meshes showing it.
    err_Messagef("d2_SetFormSurfaceTextures(): no texture \"%s\"", name);
    return;
  }
  dx6_SurfaceDesc td;
  if (!LockTexture(t, &td, "d2_SetFormSurfaceTextures")) return;
  const int tw = (int)td.dwWidth, th = (int)td.dwHeight;
  dx6_Unlock(t->DdSurface, nullptr);
  gfx_Surface* kept = NewPicture(tw, th);
  if (!kept || !CopyWhole(kept, t, false, "d2_SetFormSurfaceTextures")) {
    err_Messagef("d2_SetFormSurfaceTextures(): cannot keep the picture of \"%s\"", name);
    if (kept) gfx_KillSurface(kept);
    return;
  }
  f.page_background[p] = kept;
  // The page starts from the texture's picture.
  if (f.page[1]) CopyPage(f, p, f.page[1], t, false, "d2_SetFormSurfaceTextures");
}

void d2_ReleaseFormSurfaceTextures(int form) {
  if (!d2_ValidSurfaceForm(form)) return;
  d2_Form& f = d2_Forms[form];
  for (int p = 0; p < 2; p++) {
    GiveBack(f, p);
    f.texture_name[p][0] = 0;
  }
}

void d2_RenderFormSurface(int form) {
  if (!d2_ValidSurfaceForm(form)) return;
  d2_Form& f = d2_Forms[form];
  gfx_Surface* page = f.page[0];
  if (!page || !f.page[1]) {
    err_Messagef("d2_RenderFormSurface(): the form \"%s\" has no pages", f.name);
    return;
  }
  gfx_BlitSurface(0, 0, page->width, page->height, f.page[1], 0, 0, page);
  const bool locked = page->locked;
  gfx_LockSurface(page);
  d2_DrawFormPage(form, 0, page->width, page->height, page);
  if (!locked) gfx_UnlockSurface(page);
  for (int p = 0; p < 2; p++) {
    if (!f.page_background[p]) continue;  // bound to nothing
    d3_Texture* t = PageTexture(f.texture_name[p]);
    if (t) CopyPage(f, p, page, t, true, "d2_RenderFormSurface");
  }
}
