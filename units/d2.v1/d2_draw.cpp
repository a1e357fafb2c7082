// The frame drawing of game_d3d8's 2D interface on the 3D device: shapes as
// textured quads, the clear around the 3D view, the full-screen background,
// the shared object walk (d2_widgets.cpp) and the fades.
#include <cstring>

#include "d2_widgets.h"
#include "dd.h"

// Draws a frame of the interface by queueing textured quads for the 3D device. d2_DrawAll keeps
// the order: clear, background, objects and cursor, flush, fades, end of frame; d2_ShowScreen adds
// the present. The background is one bank entry held by a reference. s_OwnBlack is a black tile
// made on demand by d2_Black and destroyed by d2w_CloseDisplay.
static gfx_Surface* s_OwnBlack;

// Prefers the loaded d2_BlackTexture; without it, an opaque black 32 x 32 surface is made once
// there is a device, and reused afterwards. If creation fails, s_OwnBlack stays null and the next
// call tries again.
d8_Texture* d2_Black() {
  if (d2_BlackTexture) return d2_BlackTexture;
  if (!s_OwnBlack && dd_Device) {
    gfx_Surface t = {};
    t.width = t.height = 32;
    t.bpp = 32;
    s_OwnBlack = gfx_CreateSurface(&t, 0);
    if (s_OwnBlack && gfx_LockSurface(s_OwnBlack)) {
      for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
          uint32_t v = 0xFF000000u;
          memcpy(s_OwnBlack->pixels + (size_t)y * s_OwnBlack->pitch + (size_t)x * 4, &v, 4);
        }
      gfx_UnlockSurface(s_OwnBlack);
    }
  }
  return s_OwnBlack ? s_OwnBlack->texture : nullptr;
}

// Clears the pointer as well, so that a later d2_Black makes a new tile and does not hand out the
// texture of a destroyed one.
void d2w_CloseDisplay() {
  if (s_OwnBlack) gfx_KillSurface(s_OwnBlack);
  s_OwnBlack = nullptr;
}

// ------------------------------------------------------------ background

void d2_SetBackground(int entry) {
  d2_ReleaseBackground();
  int used = entry;
  void* data = nullptr;
  d2_GetBankEx(entry, &data, &used);
  if (!d2_ValidEntry(used) || !data) return;
  // d2_GetBankEx can report another entry than the one asked for; the reference is counted on that
  // one, which is also the one drawn.
  d2_Background = used;
  d2_AddRefcount(used);
}

void d2_ClearScreen() {
  if (dd_Device) d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1, 0);
  d2_ReleaseBackground();
}

void d2_ReleaseScreenSurface() {
  if (d2_ScreenSurface) d2_ScreenSurface->surface = nullptr;
}

void d2_RestoreScreenSurface() {
  if (d2_ScreenSurface && dd_Device) d8_GetBackBuffer(dd_Device, 0, &d2_ScreenSurface->surface);
}

// ------------------------------------------------------------ what the widgets draw with

int d2w_DrawEntryShape(int entry, int n, int x, int y, int colour, float scale) {
  shp_Shape* s = d2_EntryShape(entry, n);
  if (!s) return 0;
  return shp_DrawShapeQuads(x, y, s, scale, colour, colour, colour) != nullptr;
}

void d2w_Fill(int x, int y, int w, int h, int r, int g, int b) {
  if (!d2_WhiteSurface || w <= 0 || h <= 0) return;
  d8_Rect size = {0, 0, d2_WhiteSurface->width, d2_WhiteSurface->height};
  // One quad per white tile keeps the texture coordinates inside it.
  for (int yy = y; yy < y + h; yy += size.bottom)
    for (int xx = x; xx < x + w; xx += size.right) {
      // The last tile is cut to what remains: 70 pixels over a 32-pixel surface give quads 32, 32
      // and 6 wide.
      int tw = x + w - xx < size.right ? x + w - xx : size.right;
      int th = y + h - yy < size.bottom ? y + h - yy : size.bottom;
      shp_Quad* q = shp_QueueQuad(xx, yy, tw, th, d2_WhiteSurface->texture, &size);
      shp_SetQuadColour(q, r, g, b);
    }
}

// A surface's texture as one white-lit quad over the given rectangle.
static void SurfaceQuad(gfx_Surface* s, int x, int y, int w, int h) {
  if (!s || !s->texture) return;
  d8_Rect size = {0, 0, s->tex_width, s->tex_height};
  shp_Quad* q = shp_QueueQuad(x, y, w, h, s->texture, &size);
  shp_SetQuadColour(q, 255, 255, 255);
}

void d2w_DrawPaintbox(const d2_Window& w) { SurfaceQuad(w.paintbox, w.x, w.y, w.width, w.height); }

void d2w_DrawSurfaceObject(const d2_Object& o) { SurfaceQuad(d2_ObjectSurface(o.index), o.x, o.y, o.width, o.height); }

// Pages are queued like the screen and flushed into their surface by the
// caller.
gfx_Surface* d2w_SetTarget(gfx_Surface*) { return nullptr; }

// The whole screen is drawn again every frame.
void d2w_NoteRect(int, int, int, int) {}
void d2w_NoteFadeStrips(const d2_FadeInfo&, int) {}

int d2w_DrawCursorAnimation(int x, int y) {
  if (d2_CursorAnim < 0 || d2_CursorAnim >= SHP_MAX_ANIMS || !shp_Anims[d2_CursorAnim].bank) return 0;
  shp_Anims[d2_CursorAnim].x = (int16_t)x;
  shp_Anims[d2_CursorAnim].y = (int16_t)y;
  shp_DrawAnimation(d2_CursorAnim, d2_ScreenSurface);
  return 1;
}

// ------------------------------------------------------------ the frame

void d2_DrawAll(int full_clear) {
  shp_UpdateAnimations();
  if (dd_Device) {
    d8_Viewport old = {};
    d8_GetViewport(dd_Device, &old);
    // The old viewport is read before this, because the bands below need the 3D view's rectangle
    // and a clear is limited to the current viewport.
    d8_Viewport vp = {0, 0, (uint32_t)d2_ScreenWidth, (uint32_t)d2_ScreenHeight, 0, 1};
    d8_SetViewport(dd_Device, &vp);
    if (full_clear) {
      d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1, 0);
    } else {
      d8_Rect bands[2] = {{0, 0, d2_ScreenWidth, (int)old.Y},
                          {0, (int)(old.Y + old.Height), d2_ScreenWidth, d2_ScreenHeight}};
      uint32_t n = 0;
      d8_Rect use[2];
      // Empty bands are dropped: on a 480-line screen a view at Y 60 with height 360 clears 0 to
      // 60 and 420 to 480, and a full-height view clears nothing.
      for (auto& rb : bands)
        if (rb.bottom > rb.top) use[n++] = rb;
      if (n) d8_Clear(dd_Device, n, use, D8CLEAR_TARGET, 0xFF000000u, 1, 0);
    }
  }
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  if (d2_ValidEntry(d2_Background)) d2w_DrawEntryShape(d2_Background, 0, 0, 0, D2W_NORMAL);
  d2w_DrawObjectsAndCursor();
  // The fades lie over the interface, so the queued quads are drawn before them.
  shp_FlushQuads();
  d2_DrawFades();
  shp_EndQuads();
  d2w_EndFrame();
}

void d2_ShowScreen() {
  d2_DrawAll(1);
  if (dd_Device) d8_Present(dd_Device);
}
