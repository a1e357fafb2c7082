// The 2D engine's open and close on game_d3d8's Direct3D 8 device: the
// device limits, the render-to-surface object and the quad buffer, the bank
// index, the screen as a wrapped back buffer, the white surface and the
// "BLACK" texture of translucent windows.
#include "d2.h"
#include "d2_ui.h"
#include "dd.h"
#include "err.h"
#include "gfx.h"
#include "shp.h"

d8_Texture* d2_BlackTexture;
static void* s_Window;

// The start-up hands the main window over again once the engine is open.
void d2_SetWindowHandle(void* window) { s_Window = window; }

int d2_Open(void* window, int width, int height, const char* game_path, const char* gfx_bank) {
  if (!dd_Device) {
    err_Message("d2_Open(): no display device");
    return 0;
  }
  gfx_ReadDeviceLimits();
  gfx_CreateRenderToSurface();
  shp_CreateVertexBuffer();
  if (!d2_OpenBankIndex(game_path, gfx_bank)) {
    shp_ReleaseVertexBuffer();
    gfx_ReleaseRenderToSurface();
    return 0;
  }
  shp_Compression = 1;
  shp_QuadCount = shp_FrameQuads = 0;
  for (int i = 0; i < d2_FileObjCount; i++)
    if ((d2_FileObjs[i].flags & D2_ENTRY_PINNED) && d2_FileObjs[i].size > 0) d2_Show(i, nullptr);
  d2_Scale = width * 0.00125f;
  if (width == 800) d2_ResIndex = 0;
  else if (width == 1024) d2_ResIndex = 1;
  else if (width == 1152) d2_ResIndex = 2;
  d2_ScreenWidth = width;
  d2_ScreenHeight = height;
  s_Window = window;
  gfx_SetScreenRect(0, 0, width, height);
  gfx_Surface t = {};
  if (d8_GetBackBuffer(dd_Device, 0, &t.surface) == D8_OK) d2_ScreenSurface = gfx_CreateSurface(&t, GFX_WRAP);
  gfx_Surface w = {};
  w.width = w.height = 32;
  w.bpp = 32;
  d2_WhiteSurface = gfx_CreateSurface(&w, GFX_FILL_WHITE);
  if (!d2_ScreenSurface || !d2_WhiteSurface) {
    d2_Close();
    return 0;
  }
  d2_FindInterfaceBanks();
  d2_OpenInterface();
  return 1;
}

void d2_Close() {
  d2_CloseInterface();
  d2_CloseBankIndex();
  if (d2_ScreenSurface) gfx_KillSurface(d2_ScreenSurface);
  d2_ScreenSurface = nullptr;
  if (d2_WhiteSurface) gfx_KillSurface(d2_WhiteSurface);
  d2_WhiteSurface = nullptr;
  if (d2_BlackTexture) shp_FreeNamedTexture(d2_BlackTexture);
  d2_BlackTexture = nullptr;
  d2_FontEntry = -1;
  d2_FontBank = nullptr;
  shp_ReleaseVertexBuffer();
  gfx_ReleaseRenderToSurface();
  s_Window = nullptr;
}
