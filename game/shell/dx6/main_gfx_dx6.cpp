// The graphics start-up of game_ddraw: the graphics options, the window
// placed at the resolution, the 3D engine on DirectDraw with its cameras,
// the input and the 2D interface layer with its cursor; main_CloseGfx
// closes what was opened.
#include "main_gfx_dx6.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d2.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3d6.h"
#include "dd_vesa.h"
#include "di.h"
#include "err.h"
#include "main.h"
#include "main_display.h"
#include "main_menu.h"
#include "main_startup.h"
#include "menu.h"
#include "menu_options.h"
#include "os.h"
#include "pi.h"
#include "pw.h"
#include "sv_master.h"

void main_ResolutionSize(int cur_res, int* width, int* height) {
  static const int kSizes[3][2] = {{800, 600}, {1024, 768}, {1152, 864}};
  int i = cur_res >= 0 && cur_res < 3 ? cur_res : 0;
  *width = kSizes[i][0];
  *height = kSizes[i][1];
}

int main_ChooseResolution(int cur_res, int has_800x600, int has_1024x768, int has_1152x864) {
  const int has[3] = {has_800x600, has_1024x768, has_1152x864};
  if (!has[0] && !has[1] && !has[2]) return -1;
  // A setting outside the three rows is read as the first.
  if (cur_res < 0 || cur_res > 2) cur_res = 0;
  if (has[cur_res]) return cur_res;
  // At least one mode is present here, so when the first two are missing the third must be there.
  if (cur_res == 0) return has[1] ? 1 : 2;
  // The smallest present mode wins, not the nearest: cur_res 2 with only the first two present
  // gives 0, and with only 1024 x 768 it gives 1.
  for (int i = 0; i < 3; i++)
    if (has[i]) return i;
  return -1;
}

// The mode is settled first because the window, the engine and the interface layer all take their
// size from it. A failure returns 0 at once and undoes nothing here; the flags in main_Opened tell
// how far the start-up came.
int main_OpenGfx(int display_type) {
  menu_SettingsFile = main_SettingsPath;
  menu_ReadOptionsIni();
  void* window = main_Window ? main_Window : pw_NativeWindow();
  // Stays -1 when the modes cannot be listed, so that case ends in the same stop as a screen
  // without a fitting mode.
  int chosen = -1;
  if (dd_EnumVideoModes(display_type, 16, window, nullptr))
    chosen = main_ChooseResolution(main_CurRes, dd_Has800x600, dd_Has1024x768, dd_Has1152x864);
  if (chosen < 0) {
    main_NoteStop("main_OpenGfx(): the screen has no 16-bit mode of 800 x 600, 1024 x 768 or 1152 x 864");
    return 0;
  }
  // The mode found may differ from the setting read, so both copies take it over.
  menu_CurRes = main_CurRes = chosen;
  main_ResolutionSize(menu_CurRes, &main_ScreenWidth, &main_ScreenHeight);
  const int w = main_ScreenWidth, h = main_ScreenHeight;
  // The right-hand 106 pixels stay outside the 3D view: 694 x 600 remain at 800 x 600. The
  // viewport set at the end uses the same width and must change with it.
  main_GameViewRect = main_Rect{0, 0, w - 106, h};

  int wx, wy, ww, wh;
  pw_GetWorkArea(&wx, &wy, &ww, &wh);
  pw_SetClientSize(w, h);
  // Centres by half the spare room: a work area 1024 wide puts an 800 wide window 112 pixels from
  // its left edge.
  pw_SetPosition(wx + abs(ww - w) / 2, wy + abs(wh - h) / 2);
  pw_Raise();
  sv_PumpMessages();

  d3_OpenParams p = {};
  p.screen_width = w;
  p.screen_height = h;
  p.depth = 16;
  p.display_type = display_type;
  p.want_3d = 1;
  p.display_option = 0;
  p.poly_capacity = 64000;
  p.texture_count = 4096;
  p.texture_option = 4;
  p.z_depth = 32;
  memcpy(&p.texture_fourcc, "DXT1", 4);
  p.floor_option_a = 1;
  // The option counts the other way round: scale 0 gives quality 2, scale 2 gives 0.
  p.texture_quality = 2 - menu_GameOptions.texture_scale;
  p.shadow_size = 32;
  p.view_width = (float)w;
  p.view_height = (float)h;
  p.near_z = 4.0f;
  p.far_z = 12000.0f;
  // Keeps the focal length at 0.8 of the screen width, 640 at 800 and 819.2 at 1024, so the
  // horizontal field does not change with the resolution.
  p.focal = 512.0f / (640.0f / (float)w);
  // Replaces the low three bits with 1 and keeps the higher ones, so 12 becomes 9.
  d3d_Options.shadow_mode = (uint8_t)((d3d_Options.shadow_mode & ~7) | 1);

  main_Opened.gfx = 1;
  main_StepBegins();
  // A forced failure skips d3_Open altogether and then takes the same path as a real one.
  main_Opened.d3 = !main_StepForced(MAIN_STEP_D3) && d3_Open(&p, window, nullptr);
  if (!main_Opened.d3) {
    main_NoteStop("main_OpenGfx(): the 3D engine");
    return 0;
  }
  d3_CreateDefaultCameras();
  pi_ShowCursor(0);
  main_StepBegins();
  main_Opened.input = !main_StepForced(MAIN_STEP_INPUT) && di_Init(main_Window, nullptr, display_type == 3 ? 1 : 6);
  if (!main_Opened.input) {
    main_NoteStop("main_OpenGfx(): the input");
    return 0;
  }
  if (display_type == 3) di_SetMouseSpeed(80);
  menu_ApplyGameOptions();
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  if (!main_OpenInterfaceLayer(window, w, h)) return 0;

  // One frame of the 3D view under the interface.
  d3_SetViewport((float)(w - 106), (float)h, 0, 0, 4.0f, 12000.0f, p.focal, (float)w, (float)h);
  d3d_Clear();
  d3_RenderIfEnabled();
  d2_ShowScreen();
  sv_PumpMessages();
  return 1;
}
