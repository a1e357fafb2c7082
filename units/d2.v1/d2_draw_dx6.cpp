// The frame drawing of game_ddraw's 2D interface, in software into the
// locked screen surface: shapes draw at once with the run-length routines
// (what the other program queues as quads), the shared object walk
// (d2_widgets.cpp) records every top-level rectangle it draws in the dirty
// list, then the fades.
#include <climits>
#include <cstdio>
#include <cstring>

#include "d2_widgets.h"
#include "d2_dirty_dx6.h"
#include "dd_vesa.h"
#include "err.h"
#include "mem.h"
#include "d3_engine6.h"
#include "d3ts.h"
#include "gfx_dx6.h"
#include "shp_dx6.h"

shp_Animation shp_Anims[SHP_MAX_ANIMS];
int shp_Compression;
int shp_OffsetX, shp_OffsetY;
int shp_QuadCount, shp_FrameQuads;

// The surface shapes draw into: the screen, or (while one is drawn) a
// surface form's page.
static gfx_Surface* s_Target;
// Set while d2_DrawAll walks the objects, which record their own rectangles.
static int s_InDrawAll;
// The target, locked: the screen stays locked until the frame is presented.
static gfx_Surface* Target() {
  gfx_Surface* t = s_Target ? s_Target : d2_ScreenSurface;
  if (t && !t->pixels) gfx_LockSurface(t);
  return t;
}
static void Drawn(gfx_Surface* t, int x, int y, int w, int h) {
  if (t == d2_ScreenSurface && !s_InDrawAll) d2_NoteDrawn(x, y, w, h);
}

// Without the "BLACK" texture translucent areas are darkened instead.
d8_Texture* d2_Black() { return d2_BlackTexture; }

void d2w_CloseDisplay() {}

// ------------------------------------------------------------ background

void d2_SetBackground(int entry) {
  d2_ReleaseBackground();
  int used = entry;
  void* data = nullptr;
  d2_GetBankEx(entry, &data, &used);
  if (!d2_ValidEntry(used) || !data || !d2_ScreenSurface) return;
  d2_Background = used;
  d2_AddRefcount(used);
  // Drawn once into the screen and kept as the background every dirty
  // rectangle is restored from, in both buffers.
  gfx_LockSurface(d2_ScreenSurface);
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  d2w_DrawEntryShape(used, 0, 0, 0, D2W_NORMAL);
  gfx_UnlockSurface(d2_ScreenSurface);
  if (d2_BackgroundSurface) gfx_BlitSurface(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_ScreenSurface, 0, 0, d2_BackgroundSurface);
  dd_Flip();
  d2_SwapDirtyLists();
  if (d2_BackgroundSurface) gfx_BlitSurface(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
  d2_ResetDirtyRects();
}

// ------------------------------------------------------------ what the widgets draw with

static int ShapeIndex(shp_ShapeBank* bank, const shp_Shape* s) {
  for (int i = 0; bank && i < bank->count; i++)
    if (bank->shapes[i] == s) return i;
  return -1;
}

// One run-length shape at once into the target, in the mode its colour asks:
// as stored or brightened, dimmed, or any other colour as a fill in it
// (coloured text).
static int DrawShapeSoft(int x, int y, const shp_Shape* s, int r, int g, int b) {
  gfx_Surface* t = Target();
  if (!s || !s->rle || !t) return 0;
  x += shp_OffsetX;
  y += shp_OffsetY;
  uint8_t* rec = const_cast<uint8_t*>(s->rle);
  uint8_t keep = rec[13];
  if (r == g && g == b && (r == D2W_NORMAL || r == D2W_BRIGHT)) {
    rec[13] = SHP_MODE_COPY;
    shp_ShowShape(x, y, t, rec);
    if (r == D2W_BRIGHT) {
      rec[13] = SHP_MODE_BRIGHTEN;
      shp_ShowShape(x, y, t, rec);
    }
  } else if (r == g && g == b && r <= D2W_DIM) {
    // Dimmed: the shape, then its silhouette halved.
    rec[13] = SHP_MODE_COPY;
    shp_ShowShape(x, y, t, rec);
    rec[13] = SHP_MODE_DARKEN;
    shp_ShowShape(x, y, t, rec);
  } else {
    shp_FillColour = dd_MakeColor(r, g, b);
    rec[13] = SHP_MODE_FILL;
    shp_ShowShape(x, y, t, rec);
  }
  rec[13] = keep;
  Drawn(t, x, y, s->width, s->height);
  return 1;
}

int d2w_DrawEntryShape(int entry, int n, int x, int y, int colour, float scale) {
  shp_Shape* s = d2_EntryShape(entry, n);
  if (!s) return 0;
  if (scale < 1.0f) {
    // Reduced drawing works on the raw bank: the shape's number in it. The
    // run-length routines only reduce; larger factors draw as stored.
    shp_ShapeBank* bank = d2_BankOf(entry);
    int k = ShapeIndex(bank, s);
    if (k >= 0 && scale > 0.0f) {
      const int factor = -(int)(1.0f / scale + 0.5f);
      gfx_Surface* t = Target();
      shp_ShowShapeFromBankScaled(x + shp_OffsetX, y + shp_OffsetY, t, bank->rle, k, factor, colour == D2W_BRIGHT);
      Drawn(t, x + shp_OffsetX, y + shp_OffsetY, s->width / -factor + 1, s->height / -factor + 1);
      return 1;
    }
  }
  return DrawShapeSoft(x, y, s, colour, colour, colour);
}

// The shape clip cut to the target, offset by the page position; false when
// nothing of x, y, w, h is left.
static int ClipToTarget(gfx_Surface* t, int* x, int* y, int* w, int* h) {
  int x0 = *x + shp_OffsetX, y0 = *y + shp_OffsetY;
  int l = x0 > shp_ClipLeft ? x0 : shp_ClipLeft, tp = y0 > shp_ClipTop ? y0 : shp_ClipTop;
  int rr = x0 + *w < shp_ClipRight ? x0 + *w : shp_ClipRight, bb = y0 + *h < shp_ClipBottom ? y0 + *h : shp_ClipBottom;
  if (l < 0) l = 0;
  if (tp < 0) tp = 0;
  if (rr > t->width) rr = t->width;
  if (bb > t->height) bb = t->height;
  *x = l;
  *y = tp;
  *w = rr - l;
  *h = bb - tp;
  return *w > 0 && *h > 0;
}

void d2w_Fill(int x, int y, int w, int h, int r, int g, int b) {
  gfx_Surface* t = Target();
  if (!t || !t->pixels || w <= 0 || h <= 0) return;
  ClipToTarget(t, &x, &y, &w, &h);
  const uint16_t c = (uint16_t)dd_MakeColor(r, g, b);
  Drawn(t, x, y, w, h);
  for (int yy = y; yy < y + h; yy++) {
    uint16_t* row = (uint16_t*)(t->pixels + (size_t)yy * t->pitch);
    for (int xx = x; xx < x + w; xx++) row[xx] = c;
  }
}

// A surface copied into the target at x, y, inside the shape clip.
static void BlitClipped(gfx_Surface* s, int x, int y, int w, int h) {
  if (!s || !s->pixels) return;
  gfx_Surface* dst = Target();
  int keep[4] = {dst->clip_left, dst->clip_top, dst->clip_right, dst->clip_bottom};
  gfx_SetClipRect(shp_ClipLeft, shp_ClipTop, shp_ClipRight - shp_ClipLeft, shp_ClipBottom - shp_ClipTop, dst);
  gfx_BlitSurface(0, 0, w, h, s, x + shp_OffsetX, y + shp_OffsetY, dst);
  gfx_SetClipRect(keep[0], keep[1], keep[2] - keep[0], keep[3] - keep[1], dst);
}

void d2w_DrawPaintbox(const d2_Window& w) { BlitClipped(w.paintbox, w.x, w.y, w.width, w.height); }

void d2w_DrawSurfaceObject(const d2_Object& o) { BlitClipped(d2_ObjectSurface(o.index), o.x, o.y, o.width, o.height); }

gfx_Surface* d2w_SetTarget(gfx_Surface* target) {
  gfx_Surface* was = s_Target;
  s_Target = target;
  return was;
}

void d2w_NoteRect(int x, int y, int w, int h) { d2_AddDirtyRect(x, y, w, h); }

// The 3D view is redrawn every frame; of what a fade covered beside it, the
// strip right of the view and the one below it are restored after every
// drawing, and on its last the strip above it too.
void d2w_NoteFadeStrips(const d2_FadeInfo& f, int ending) {
  const int32_t* e = d2_ExcludeRect;
  const int w = d2_ScreenWidth, h = d2_ScreenHeight;
  gfx_SetScreenRect(0, 0, w, h);
  if (f.x + f.width > e[2]) d2_AddDirtyRect(e[2], 0, w - e[2], h);
  if (ending && f.y < e[1]) d2_AddDirtyRect(0, f.y, w, e[1] - f.y);
  if (f.y + f.height > e[3]) d2_AddDirtyRect(0, e[3], w, f.y + f.height - e[3]);
}

int d2w_DrawCursorAnimation(int x, int y) {
  if (d2_CursorAnim < 0 || d2_CursorAnim >= SHP_ANIM_SLOTS || !shp_AnimSlots[d2_CursorAnim].bank) return 0;
  shp_AnimSlots[d2_CursorAnim].x = (int16_t)x;
  shp_AnimSlots[d2_CursorAnim].y = (int16_t)y;
  shp_DrawAnimation(d2_CursorAnim, d2_ScreenSurface);
  return 1;
}

// ------------------------------------------------------------ the frame

// The screen is not cleared: the frame has restored the rectangles it drew
// last time into this buffer, and the background entry is in the background
// surface already.
void d2_DrawAll(int) {
  s_Target = nullptr;
  if (!d2_ScreenSurface) return;
  gfx_LockSurface(d2_ScreenSurface);
  s_InDrawAll = 1;
  shp_AnimateBanks();
  d2w_DrawObjectsAndCursor();
  s_InDrawAll = 0;
  d2_DrawFades();
  d2w_EndFrame();
}

// ------------------------------------------------------------ shapes and quads
// The other program batches shapes as textured quads; here they draw at
// once, so there is no batch to flush or vertex buffer to keep.

shp_Quad* shp_DrawShapeQuads(int x, int y, shp_Shape* shape, float scale, int r, int g, int b) {
  (void)scale;
  DrawShapeSoft(x, y, shape, r, g, b);
  return nullptr;
}

void shp_FlushQuads(int, gfx_RenderToSurface*, gfx_Surface*) {}
void shp_EndQuads() {}
void shp_ReleaseVertexBuffer() {}
int shp_RestoreVertexBuffer() { return 1; }

// The interface's textures are entries of the texture stock; the quads go
// through the 3D device into the screen. On a form page, without a 3D
// path, or without the "BLACK" texture, a translucent black area is the
// area darkened by the alpha instead, clipped to the shape clip.
static const uint32_t kNamedPlain = 127, kNamedKeyed = 131199;

static d3_Texture* StockTexture(d8_Texture* tex) { return reinterpret_cast<d3_Texture*>(tex); }

d8_Texture* shp_LoadNamedTexture(const char* name, int flags) {
  d3_Texture* t = d3ts_Load(name, (flags & 1) ? kNamedKeyed : kNamedPlain, 0, 0);
  if (!t) return nullptr;
  if (!d3ts_Upload(t)) {
    d3ts_Release(t);
    return nullptr;
  }
  return reinterpret_cast<d8_Texture*>(t);
}

void shp_FreeNamedTexture(d8_Texture* tex) {
  if (tex) d3ts_Release(StockTexture(tex));
}

int shp_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha) {
  if (w <= 0 || h <= 0) return 0;
  d3_Texture* q = StockTexture(tex);
  if (q && !s_Target && q->Size > 0) {
    if (!(alpha > 0)) return 1;
    if (d3_DrawQuad(q, x + w * 0.5f, y + h * 0.5f, 0.0f, (float)w / (float)q->Size, (float)h / (float)q->Size,
                    alpha > 1 ? 1.0f : alpha)) {
      int l = x, t = y, rw = w, rh = h;
      if (d2_ScreenSurface && ClipToTarget(d2_ScreenSurface, &l, &t, &rw, &rh)) Drawn(d2_ScreenSurface, l, t, rw, rh);
      return 1;
    }
  }
  if (tex && tex != d2_BlackTexture) return 0;
  gfx_Surface* t = Target();
  if (!t || !t->pixels) return 0;
  if (!(alpha > 0)) return 1;
  if (alpha > 1) alpha = 1;
  const int keep = (int)((1.0f - alpha) * 256.0f);
  ClipToTarget(t, &x, &y, &w, &h);
  Drawn(t, x, y, w, h);
  for (int yy = y; yy < y + h; yy++) {
    uint16_t* row = (uint16_t*)(t->pixels + (size_t)yy * t->pitch);
    for (int xx = x; xx < x + w; xx++) {
      uint8_t r, g, b;
      dd_SplitColor(row[xx], &r, &g, &b);
      row[xx] = (uint16_t)dd_MakeColor(r * keep >> 8, g * keep >> 8, b * keep >> 8);
    }
  }
  return 1;
}

// A shape grabbed from a surface owns its record (tile_side -1); a bank's
// shapes point into the bank's bytes.
void shp_FreeShape(shp_Shape* shape) {
  if (!shape) return;
  if (shape->tile_side == -1) m_free(const_cast<uint8_t*>(shape->rle));
  m_free(shape);
}

int gfx_ClearRect(int x, int y, int w, int h, gfx_Surface* s) { return gfx_FillRect(x, y, w, h, s); }

int gfx_PlotPixel(int x, int y, int r, int g, int b, gfx_Surface* s) {
  if (!s) return 0;
  int locked = s->locked;
  if (!gfx_LockSurface(s)) return 0;
  int ok = gfx_PutPixelRGB(x, y, r, g, b, s);
  if (!locked) gfx_UnlockSurface(s);
  return ok;
}

// One run-length shape of the surface's rectangle, black transparent (the
// HUD skin is grabbed this way once, then drawn as one shape each frame).
shp_Shape* shp_CreateShapeFromSurface(int x, int y, int w, int h, gfx_Surface* src, int) {
  if (!src || src->bpp != 16 || w < 1 || h < 1 || x < 0 || y < 0 || x + w > src->width || y + h > src->height)
    return nullptr;
  const int locked = src->locked;
  if (!gfx_LockSurface(src)) return nullptr;
  uint16_t* rows = (uint16_t*)m_alloc_debug((size_t)w * h * 2, "shp:CreateShapeFromSurface(rows)");
  if (rows)
    for (int r = 0; r < h; r++) memcpy(rows + (size_t)r * w, src->pixels + (size_t)(y + r) * src->pitch + x * 2, (size_t)w * 2);
  if (!locked) gfx_UnlockSurface(src);
  if (!rows) return nullptr;
  shp_Picture pic = {w, h, 16, (uint8_t*)rows, nullptr};
  uint8_t* rec = shp_GrabShape(0, 0, w, h, &pic, SHP_MODE_COPY, 1);
  m_free(rows);
  if (!rec) return nullptr;
  shp_Shape* sh = (shp_Shape*)m_alloc_debug(sizeof(shp_Shape), "shp:CreateShapeFromSurface");
  if (!sh) {
    m_free(rec);
    return nullptr;
  }
  memset(sh, 0, sizeof *sh);
  sh->x_offset = (int16_t)(rec[4] | rec[5] << 8);
  sh->width = (uint16_t)(rec[6] | rec[7] << 8);
  sh->y_offset = (int16_t)(rec[8] | rec[9] << 8);
  sh->height = (uint16_t)(rec[10] | rec[11] << 8);
  memcpy(sh->refpoints, rec + 14, sizeof sh->refpoints);
  sh->rle = rec;
  sh->tile_side = -1;
  return sh;
}

int shp_ShowShape(int x, int y, gfx_Surface* surface, shp_Shape* shape) {
  if (!surface || !shape || !shape->rle) return 0;
  const int locked = surface->locked;
  if (!gfx_LockSurface(surface)) return 0;
  const int ok = shp_ShowShape(x, y, surface, shape->rle);
  if (!locked) gfx_UnlockSurface(surface);
  // Not recorded: the caller is the status panel, which draws its skin at
  // the same place every frame, so the skin's pixels are always its own
  // (recording it would restore most of the screen every frame).
  return ok;
}

// A 24-bit uncompressed BMP as a memory record in the display's 16-bit
// format. A missing file gives none without a word; a file that is no such
// picture, or too large for a record, gives none with its reason.
gfx_Surface* gfx_LoadBmpSurface(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint8_t head[54];
  const bool read = fread(head, 1, sizeof head, f) == sizeof head;
  fclose(f);
  auto u16 = [&](int at) { return (uint32_t)head[at] | (uint32_t)head[at + 1] << 8; };
  auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  const int32_t width = read ? (int32_t)u32(18) : 0, height = read ? (int32_t)u32(22) : 0;
  if (!read || head[0] != 'B' || head[1] != 'M' || u16(26) != 1 || u16(28) != 24 || u32(30) != 0) {
    err_Messagef("gfx_LoadBmpSurface(): %s is no uncompressed 24-bit bitmap", path);
    return nullptr;
  }
  const int32_t rows = height < 0 && height != INT32_MIN ? -height : height;
  if (width < 1 || rows < 1 || width > 16384 || rows > 16384) {
    err_Messagef("gfx_LoadBmpSurface(): %s has a size of %d x %d pixels", path, (int)width, (int)height);
    return nullptr;
  }
  const size_t bytes = (size_t)width * (size_t)rows * 3;
  auto* rgb = (uint8_t*)m_alloc_debug(bytes, "gfx:LoadBmpSurface(rgb)");
  if (!rgb) {
    err_Messagef("gfx_LoadBmpSurface(): no memory for %s", path);
    return nullptr;
  }
  gfx_Surface* s = nullptr;
  if (gfx_LoadBMP24(path, rgb, bytes)) {
    gfx_Surface t = {};
    t.width = width;
    t.height = rows;
    t.bpp = 16;
    s = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT);
    if (s && gfx_LockSurface(s)) {
      gfx_RGB24ToSurface(0, 0, width, rows, rgb, 0, 0, s);
      gfx_UnlockSurface(s);
    } else if (s) {
      gfx_KillSurface(s);
      s = nullptr;
    }
    if (!s) err_Messagef("gfx_LoadBmpSurface(): no surface of %d x %d pixels for %s", (int)width, (int)rows, path);
  } else {
    err_Messagef("gfx_LoadBmpSurface(): %s could not be read", path);
  }
  m_free(rgb);
  return s;
}

// Surface forms are drawn on the processor into memory pictures, as the
// screen is (d2_form_dx6.cpp): this display has no render-to-surface object,
// so there is none to make, nor one to let go of around a lost device.
gfx_RenderToSurface* gfx_CreateRenderToSurface() { return nullptr; }

void gfx_ReleaseRenderToSurface() {}
