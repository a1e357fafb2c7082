// The graphics start-up of game_ddraw. The engine open of this program is
// not built yet: until then the start-up opens DirectDraw, the display at
// the chosen resolution and the 3D device, shows one cleared frame, closes
// them again and fails, so that the program ends saying why.
#include "main_gfx_dx6.h"

#include <cstdio>

#include "d3d6.h"
#include "err.h"
#include "main.h"
#include "pw.h"

void main_ResolutionSize(int cur_res, int* width, int* height) {
  static const int kSizes[3][2] = {{800, 600}, {1024, 768}, {1152, 864}};
  int i = cur_res >= 0 && cur_res < 3 ? cur_res : 0;
  *width = kSizes[i][0];
  *height = kSizes[i][1];
}

// NOT BUILT YET: the engine open, the cameras, the input and the 2D engine.
int main_OpenGfx(int display_type) {
  int w = main_ScreenWidth, h = main_ScreenHeight;
  void* window = main_Window ? main_Window : pw_NativeWindow();
  if (!dd_CreateDirectDraw(display_type, 16, window, nullptr)) {
    err_Message("main_OpenGfx(): cannot create DirectDraw");
    return 0;
  }
  int has_3d = d3d_SelectDevice(16, window, nullptr);
  if (!dd_OpenDisplay(w, h, 16, display_type, window, nullptr, 0)) {
    err_Message("main_OpenGfx(): cannot open the display");
    return 0;
  }
  dd_SetDisplayBounds(0, 0, w - 1, h - 1);
  if (!has_3d || !d3d_CreateDevice(8, 0x31545844u, dd_RedBits + dd_GreenBits + dd_BlueBits, 32)) {
    err_Message("main_OpenGfx(): cannot create the 3D device");
    d3d_ReleaseDevice();
    dd_CloseDisplay();
    return 0;
  }
  d3d_ViewRect = {0, 0, w - 106, h};
  d3d_Clear();
  dd_Flip();
  d3d_ReleaseDevice();
  dd_CloseDisplay();
  err_Message("main_OpenGfx(): not built yet");
  return 0;
}
