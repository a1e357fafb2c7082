// The book's surface forms on the Direct3D 8 display: a form drawn into two
// 256 x 256 render targets that the book's pages show as textures.
#include <cstdio>
#include <cstring>

#include "d2_internal.h"
#include "d3ts.h"
#include "dd.h"
#include "shp.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Two 256 x 256 render targets per page: the page drawn into and the
// background it starts from. A target that cannot be made shows up when the
// page is drawn.
int d2_CreateFormPages(int form) {
  d2_Form& f = d2_Forms[form];
  gfx_Surface t = {};
  t.width = t.height = 256;
  for (int p = 0; p < 2; p++) {
    f.page[p] = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT | GFX_RENDER_TARGET);
    f.page_background[p] = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT | GFX_RENDER_TARGET);
  }
  return 1;
}

// Both pages are 256 x 256 render targets made by d2_CreateFormPages.
static int PageReady(const gfx_Surface* s) { return s && s->texture && (s->create_flags & GFX_RENDER_TARGET); }

void d2_BindFormPage(int form, int p, const char* name) {
  d2_Form& f = d2_Forms[form];
  if (!*name) return;
  d3_Texture* t = d3ts_FindTexture(name);
  if (!t) {
    // The name is kept: the texture may be loaded later, and until then
    // the pointer simply finds no mesh showing it.
    err_Messagef("d2_SetFormSurfaceTextures(): no texture \"%s\"", name);
    return;
  }
  // The page's picture starts as the texture's own image, so it must be
  // in the format the pages are drawn in.
  d3ts_SetFormat(t, (int32_t)dd_PresentParams.BackBufferFormat);
  if (!t->Device || !PageReady(f.page_background[p]) ||
      !gfx_CopyFromTexture(0, 0, t->Size, t->Size, t->Device, 0, 0, f.page_background[p]))
    err_Messagef("d2_SetFormSurfaceTextures(): cannot copy \"%s\" into page %i", name, p + 1);
}

void d2_ReleaseFormSurfaceTextures(int form) {
  if (!d2_ValidSurfaceForm(form)) return;
  d2_Form& f = d2_Forms[form];
  for (int p = 0; p < 2; p++) {
    if (PageReady(f.page[p]) && PageReady(f.page_background[p]))
      gfx_DeviceCopy(0, 0, 256, 256, f.page_background[p], 0, 0, f.page[p]);
    f.texture_name[p][0] = 0;
  }
}

void d2_RenderFormSurface(int form) {
  if (!d2_ValidSurfaceForm(form) || !dd_Device) return;
  d2_Form& f = d2_Forms[form];
  // Whatever the frame has queued so far belongs to the screen.
  shp_FlushQuads();
  for (int p = 0; p < 2; p++) {
    gfx_Surface* page = f.page[p];
    if (!PageReady(page) || !PageReady(f.page_background[p])) {
      err_Message("Invalid form surface flags nicht da.... blah");
      return;
    }
    gfx_DeviceCopy(0, 0, 256, 256, f.page_background[p], 0, 0, page);
    // Backgrounds drawn at once and early flushes of a full batch go to the
    // current target, so the page is the target for the whole pass.
    d8_Surface* screen = nullptr;
    d8_Viewport vp_screen = {};
    d8_GetViewport(dd_Device, &vp_screen);
    if (d8_GetRenderTarget(dd_Device, &screen) != D8_OK || d8_SetRenderTarget(dd_Device, page->surface, nullptr) != D8_OK) {
      err_Message("d2_RenderFormSurface(): cannot draw into the page");
      return;
    }
    d8_Viewport vp = {0, 0, 256, 256, 0, 1};
    d8_SetViewport(dd_Device, &vp);
    d2_DrawFormPage(form, p * 256, 256, 256, page);
    shp_FlushQuads(0, gfx_RTS, page);
    d8_SetRenderTarget(dd_Device, screen, nullptr);
    d8_SetViewport(dd_Device, &vp_screen);
  }
}
