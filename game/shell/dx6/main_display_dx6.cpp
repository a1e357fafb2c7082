// game_ddraw's side of the game's backend calls (main_device.h) and of the
// shell's display calls (main_display.h), on the DirectDraw display and its
// software 3D device. The shared line batch and colour packing are the
// display's own dd_BeginLines, dd_Line, dd_EndLines and dd_MakeColor.
#include <cstring>

#include "d2_dirty_dx6.h"
#include "d2_widgets.h"
#include "gfx_surface.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3d6.h"
#include "dd_vesa.h"
#include "err.h"
#include "main_device.h"
#include "main_display.h"

const int main_DDrawProgram = 1;

// The start-up opens the display through the 3D engine (main_OpenGfx);
// this opens the 16-bit DirectDraw display alone, windowed (type 1) or full
// screen (type 3).
int main_DisplayOpen(void* window, int width, int height, int windowed) {
  const int type = windowed ? 1 : 3;
  if (!dd_CreateDirectDraw(type, 16, window, nullptr) ||
      !dd_OpenDisplay(width, height, 16, type, window, nullptr, 0)) {
    err_Messagef("main_DisplayOpen(): no 16-bit display of %dx%d", width, height);
    return 0;
  }
  return 1;
}

void main_DisplayClose() {
  d3d_ReleaseDevice();
  dd_CloseDisplay();
}

// Lost surfaces are restored by the test itself, so there is no reset step
// to wait for: the display is usable or it failed.
int main_DisplayTest() { return dd_TestDevice() ? MAIN_DEV_OK : MAIN_DEV_FAIL; }

// The interface's dirty rectangles go with the flip; the new back buffer
// keeps what it shows until the next frame restores its own rectangles,
// before the 3D view is drawn (a restore after it would cover the view).
void main_DisplayPresent() { d2_PresentFrame(); }

// The 3D view's rectangle on the screen when this frame's render will clear
// and draw it (the same tests the render pass makes), else none.
static void ViewDrawnNext(int view, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  int x, y, w, h;
  if (!view || !d3_EngineOpen || !d3_ActiveCamera || d3_FrameGuard > 0 || d3_RenderNesting > 0 || d3_BusyCount != 0 ||
      !d3_GetViewport(&x, &y, &w, &h))
    return;
  const int l = x > 0 ? x : 0, t = y > 0 ? y : 0;
  const int r = x + w < d2_ScreenWidth ? x + w : d2_ScreenWidth, b = y + h < d2_ScreenHeight ? y + h : d2_ScreenHeight;
  if (r <= l || b <= t) return;
  out[0] = l;
  out[1] = t;
  out[2] = r;
  out[3] = b;
}

// A frame that draws the 3D view keeps the interface's rectangles out of
// it: nothing drawn inside it is recorded, and nothing restored there.
void main_DisplayRestoreChanged(int view) {
  ViewDrawnNext(view, d2_ExcludeRect);
  d2_RedrawDirtyRects();
}

// This program draws no developer overlay.
void main_DisplayDebugText(int, int, const char*) {}

// The screenshot, the screen read back and the thumbnail are
// main_screen_dx6.cpp's.

void main_ClearScreen() {
  // The whole back buffer now; its depth with the 3D view's next clear.
  dd_ScreenCleared = 0;
  dd_ClearRect(nullptr, 0, 0, 0);
  dd_ViewportCleared = 0;
}

void main_KeepScreenAsBackground() {
  if (d2_ScreenSurface && d2_BackgroundSurface)
    gfx_BlitSurface(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_ScreenSurface, 0, 0, d2_BackgroundSurface);
}

void main_ScreenFromBackground() {
  if (d2_ScreenSurface && d2_BackgroundSurface)
    gfx_BlitSurface(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackgroundSurface, 0, 0, d2_ScreenSurface);
}

void main_RebuildBackground(void (*draw)()) {
  if (!d2_ScreenSurface) return;
  gfx_ClearSurface(d2_ScreenSurface);
  if (!gfx_LockSurface(d2_ScreenSurface)) return;
  gfx_SetScreenRect(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  if (d2_Background >= 0) d2w_DrawEntryShape(d2_Background, 0, 0, 0, D2W_NORMAL);
  if (draw) draw();
  gfx_UnlockSurface(d2_ScreenSurface);
  main_KeepScreenAsBackground();
}

// The software display has no gamma ramp: the options keep their values in
// the settings file and the picture stays as drawn.
void main_SetGamma(const float*, const float*, const float*) {}

int main_WBuffer() { return d3d_WBuffer; }

void main_SetWBuffer(int on) { d3d_SetWBuffer(on); }
