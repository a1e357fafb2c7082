// The graphics start-up of game_d3d8: the window sized to the resolution,
// the Direct3D 8 display, the 3D engine and its cameras, the input and the
// 2D engine with its bank, each step closed again by main_CloseGfx.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d2.h"
#include "d3.h"
#include "d3_scene.h"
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

int main_OpenGfx(int windowed) {
  menu_SettingsFile = main_SettingsPath;
  menu_ReadOptionsIni();
  // The resolution is the one the entry read or the graphics menu chose.
  menu_CurRes = main_CurRes < 3 ? main_CurRes : 0;
  const main_Resolution& res = main_ResTable[main_CurRes < 3 ? main_CurRes : 0];
  main_ScreenWidth = res.width;
  main_ScreenHeight = res.height;
  int w = main_ScreenWidth, h = main_ScreenHeight;
  main_GameViewRect = main_Rect{0, 0, w - 106, h};

  int wx, wy, ww, wh;
  pw_GetWorkArea(&wx, &wy, &ww, &wh);
  pw_SetClientSize(w, h);
  if (windowed) {
    pw_SetPosition(wx + abs(ww - w) / 2, wy + abs(wh - h) / 2);
    pw_Raise();
  } else {
    pw_SetPosition(0, 0);
  }
  sv_PumpMessages();

  d3_InitRecord rec{};
  rec.width = w;
  rec.height = h;
  rec.bits = 16;
  rec.windowed = windowed == 1 ? 1 : 0;
  rec.max_vertices = 64000;
  rec.max_indices = 4096;
  rec.max_lights = 8;
  rec.max_textures = 32;
  memcpy(rec.texture_format, "DXT1", 5);
  rec.one = 1;
  rec.texture_divider = main_TextureDivider;
  rec.zbits = 32;
  rec.fwidth = (float)w;
  rec.fheight = (float)h;
  rec.near_plane = 4.0f;
  rec.far_plane = 12000.0f;
  rec.fov_scale = 512.0f / (640.0f / (float)w);
  rec.ex_style = windowed ? 0 : 8;  // topmost in full screen
  rec.work_x = wx;
  rec.work_y = wy;
  rec.work_w = ww;
  rec.work_h = wh;

  main_Opened.gfx = 1;
  main_StepBegins();
  main_Opened.display = (!main_StepForced(MAIN_STEP_DISPLAY) && (main_DisplayOpen(main_Window, w, h, windowed)));
  if (!main_Opened.display) {
    main_NoteStop("main_OpenGfx(): the display device");
    err_Message("D3D8.1 failed!");
    return 0;
  }
  d3_SetStockDetail(2);
  main_StepBegins();
  main_Opened.d3 = (!main_StepForced(MAIN_STEP_D3) && (d3_Init(&rec)));
  if (!main_Opened.d3) {
    main_NoteStop("main_OpenGfx(): the 3D engine");
    return 0;
  }
  d3_CreateDefaultCameras();
  pi_ShowCursor(0);
  main_StepBegins();
  main_Opened.input = (!main_StepForced(MAIN_STEP_INPUT) && (di_Init(main_Window, nullptr, windowed ? 6 : 1)));
  if (!main_Opened.input) {
    main_NoteStop("main_OpenGfx(): the input");
    return 0;
  }
  if (!windowed) di_SetMouseSpeed(80);
  menu_ApplyGameOptions();
  d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
  if (!main_OpenInterfaceLayer(main_Window, w, h)) return 0;
  sv_PumpMessages();
  return 1;
}

