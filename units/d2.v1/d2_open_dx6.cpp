// The 2D engine's open and close on game_ddraw's DirectDraw display: the
// bank index, the screen over the back buffer, the front buffer, the
// background in system memory and the pattern surface; and the dirty
// rectangles that let a frame restore only what the last frames into the
// same buffer drew over the background.
#include <cstring>
#include <initializer_list>

#include "d2.h"
#include "d2_dirty_dx6.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"
#include "shp_dx6.h"

d2_DirtyRect d2_RedrawInfo[2][D2_DIRTY_MAX];
int d2_RedrawCount[2];
int d2_RedrawList;
int d2_RedrawOverflow[2];
d2_WindowSave d2_RedrawVirtual[D2_DIRTY_MAX];
int32_t d2_ExcludeRect[4];
gfx_Surface* d2_BackgroundSurface;
gfx_Surface* d2_FrontSurface;
gfx_Surface* d2_PatternSurface;
int d2_BankTextCursor = -1;
d8_Texture* d2_BlackTexture;
static void* s_Window;

void d2_SetWindowHandle(void* window) { s_Window = window; }

// ------------------------------------------------------------ dirty rectangles

// Drawn outside the object walk and not yet recorded.
static d2_DirtyRect s_Noted;

void d2_AddDirtyRect(int x, int y, int w, int h) {
  const int cl = shp_ClipLeft > 0 ? shp_ClipLeft : 0, ct = shp_ClipTop > 0 ? shp_ClipTop : 0;
  const int cr = shp_ClipRight < d2_ScreenWidth ? shp_ClipRight : d2_ScreenWidth;
  const int cb = shp_ClipBottom < d2_ScreenHeight ? shp_ClipBottom : d2_ScreenHeight;
  if (x > cr) x = cr;
  if (y + h > cb) h = cb - y;
  // Even columns, so that restoring moves whole pixel pairs.
  if (x & 1) {
    x -= 1;
    w = (w + 2) & ~1;
  }
  if (x + w > cr) w = cr - x;
  if (y < ct) {
    h -= ct - y;
    y = ct;
  }
  if (x < cl) {
    w -= cl - x;
    x = cl;
  }
  if (w < 1 || h < 1) return;
  const int32_t* e = d2_ExcludeRect;
  if (x >= e[0] && y >= e[1] && x + w <= e[2] && y + h <= e[3] && e[2] > e[0]) return;
  int& n = d2_RedrawCount[d2_RedrawList];
  if (n >= D2_DIRTY_MAX) {
    d2_RedrawOverflow[d2_RedrawList] = 1;
    return;
  }
  d2_RedrawInfo[d2_RedrawList][n++] = {x, y, w, h};
}

static void Restore(int x, int y, int w, int h) {
  if (w > 0 && h > 0) gfx_BlitSurface(x, y, w, h, d2_BackgroundSurface, x, y, d2_ScreenSurface);
}

// A rectangle less its part inside the exclusion rectangle, which the 3D
// view draws over after the restore anyway: the bands above and below the
// view, then the pieces left and right of it.
static void RestoreOutsideView(int x, int y, int w, int h) {
  const int32_t* e = d2_ExcludeRect;
  if (e[2] <= e[0] || e[3] <= e[1] || x >= e[2] || y >= e[3] || x + w <= e[0] || y + h <= e[1]) {
    Restore(x, y, w, h);
    return;
  }
  const int top = y > e[1] ? y : e[1], bottom = y + h < e[3] ? y + h : e[3];
  Restore(x, y, w, top - y);
  Restore(x, bottom, w, y + h - bottom);
  Restore(x, top, (x + w < e[0] ? x + w : e[0]) - x, bottom - top);
  const int right = x > e[2] ? x : e[2];
  Restore(right, top, x + w - right, bottom - top);
}

void d2_RedrawDirtyRects() {
  const int l = d2_RedrawList;
  if (d2_BackgroundSurface && d2_ScreenSurface) {
    if (d2_RedrawOverflow[l]) {
      // Rectangles were lost: everything outside the 3D view, once.
      RestoreOutsideView(0, 0, d2_ScreenWidth, d2_ScreenHeight);
    } else {
      for (int i = 0; i < d2_RedrawCount[l]; i++) {
        const d2_DirtyRect& r = d2_RedrawInfo[l][i];
        RestoreOutsideView(r.x, r.y, r.width, r.height);
      }
    }
  }
  d2_RedrawCount[l] = 0;
  d2_RedrawOverflow[l] = 0;
}

void d2_ResetDirtyRects() {
  s_Noted = {};
  d2_RedrawCount[0] = d2_RedrawCount[1] = 0;
  d2_RedrawOverflow[0] = d2_RedrawOverflow[1] = 0;
}

// Only a flip chain swaps buffers. A window (or memory buffer) copied to
// the screen keeps one back buffer, which still holds the last frame: its
// list must stay, or that frame's drawing would never be restored.
void d2_SwapDirtyLists() {
  if (dd_Type == 3 || dd_Type == 4) d2_RedrawList ^= 1;
}

void d2_RestoreWindowRects(int window) {
  if (!d2_ValidWindow(window)) return;
  gfx_Surface* save = d2_Windows[window].surface;
  for (auto& s : d2_RedrawVirtual) {
    if (s.width <= 0 || s.window != window) continue;
    if (save && d2_ScreenSurface) gfx_BlitSurface(0, 0, s.width, s.height, save, s.x, s.y, d2_ScreenSurface);
    s = {};
  }
}

void d2_FlushNoted() {
  if (s_Noted.width > 0) d2_AddDirtyRect(s_Noted.x, s_Noted.y, s_Noted.width, s_Noted.height);
  s_Noted = {};
}

void d2_NoteDrawn(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  d2_DirtyRect& n = s_Noted;
  // A line of glyphs: one rectangle instead of one a glyph.
  if (n.width > 0 && y == n.y && h == n.height && x >= n.x && x <= n.x + n.width + 8) {
    if (x + w > n.x + n.width) n.width = x + w - n.x;
    return;
  }
  d2_FlushNoted();
  n = {x, y, w, h};
}

void d2_PresentFrame() {
  d2_FlushNoted();
  if (d2_ScreenSurface) gfx_UnlockSurface(d2_ScreenSurface);
  dd_Flip();
  d2_SwapDirtyLists();
}

// ------------------------------------------------------------ open and close

static gfx_Surface* Over(dx6_Surface* dds) {
  if (!dds) return nullptr;
  gfx_Surface t = {};
  t.dds = dds;
  return gfx_CreateSurface(&t, GFX_BORROW);
}

int d2_Open(void* window, int width, int height, const char* game_path, const char* gfx_bank) {
  if (!dd_BackBuffer) {
    err_Message("d2_Open(): no display");
    return 0;
  }
  if (!d2_OpenBankIndex(game_path, gfx_bank)) return 0;
  shp_SetHighBitMask(0, 1);
  // Highlights brighten through the light table.
  if (!shp_LightTable && !shp_CreateLightTable(SHP_LIGHT_ADD)) {
    err_Message("d2_Open(): no memory for the light table");
    d2_CloseBankIndex();
    return 0;
  }
  shp_Compression = 0;
  for (int i = 0; i < d2_FileObjCount; i++)
    if ((d2_FileObjs[i].flags & D2_ENTRY_PINNED) && d2_FileObjs[i].size > 0) d2_Show(i, nullptr);
  d2_Scale = width * 0.00125f;
  d2_ResIndex = width == 1024 ? 1 : width == 1152 ? 2 : 0;
  d2_ScreenWidth = width;
  d2_ScreenHeight = height;
  s_Window = window;
  gfx_SetScreenRect(0, 0, width, height);

  gfx_Surface t = {};
  t.width = width;
  t.height = height;
  d2_BackgroundSurface = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT | GFX_DDSURFACE | GFX_SYSTEMMEMORY);
  gfx_Surface p = {};
  p.width = p.height = 256;
  d2_PatternSurface = gfx_CreateSurface(&p, GFX_DISPLAY_FORMAT);
  d2_ScreenSurface = Over(dd_BackBuffer);
  d2_FrontSurface = Over(dd_FrontBuffer ? dd_FrontBuffer : dd_BackBuffer);
  if (!d2_BackgroundSurface || !d2_PatternSurface || !d2_ScreenSurface || !d2_FrontSurface) {
    err_Message("d2_Open(): cannot create the screen surfaces");
    d2_Close();
    return 0;
  }
  gfx_ClearSurface(d2_ScreenSurface);
  gfx_ClearSurface(d2_BackgroundSurface);
  d2_ResetDirtyRects();
  d2_RedrawList = 0;
  memset(d2_RedrawVirtual, 0, sizeof d2_RedrawVirtual);
  memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);

  d2_FindInterfaceBanks();
  d2_BankTextCursor = d2_FindBank("_TEXT_CURSOR");
  if (d2_BankTextCursor < 0 && d2_BankExtraSymbols >= 0) d2_BankTextCursor = d2_BankExtraSymbols + 8;
  d2_OpenInterface();
  return 1;
}

void d2_Close() {
  d2_CloseInterface();
  d2_CloseBankIndex();
  for (gfx_Surface** s : {&d2_ScreenSurface, &d2_FrontSurface, &d2_BackgroundSurface, &d2_PatternSurface}) {
    if (*s) gfx_KillSurface(*s);
    *s = nullptr;
  }
  if (d2_BlackTexture) shp_FreeNamedTexture(d2_BlackTexture);
  d2_BlackTexture = nullptr;
  d2_FontEntry = -1;
  d2_FontBank = nullptr;
  shp_FreeLightTable();
  d2_ResetDirtyRects();
  s_Window = nullptr;
}

// ------------------------------------------------------------ screen

void d2_ShowScreen() {
  if (!d2_ScreenSurface) return;
  // This frame draws no 3D view: nothing of the screen is drawn over anyway.
  memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
  d2_RedrawDirtyRects();
  gfx_LockSurface(d2_ScreenSurface);
  d2_DrawAll(0);
  d2_FlushNoted();
  gfx_UnlockSurface(d2_ScreenSurface);
  dd_Flip();
  d2_SwapDirtyLists();
}

void d2_ClearScreen() {
  d2_ReleaseBackground();
  if (!d2_ScreenSurface) return;
  gfx_ClearSurface(d2_ScreenSurface);
  dd_Flip();
  d2_SwapDirtyLists();
  gfx_ClearSurface(d2_ScreenSurface);
  if (d2_BackgroundSurface) gfx_ClearSurface(d2_BackgroundSurface);
  d2_ResetDirtyRects();
}

void d2_ReleaseScreenSurface() {}

void d2_RestoreScreenSurface() {
  // A lost back buffer comes back as the same surface; what it showed is
  // gone, so every rectangle is restored whole next time.
  d2_RedrawOverflow[0] = d2_RedrawOverflow[1] = 1;
}
