// game_ddraw: the game on a 16-bit display drawn by the processor. It knows
// the switches DIRECTWINDOW, FULLSCREEN, MO_MONEY, STADT=, BERUF=, IP= and
// PORT=, reads the settings file beside it, opens its window without GL,
// starts the graphics and says why it ended.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dd_vesa.h"
#include "dx6.h"
#include "err.h"
#include "main_gfx_dx6.h"
#include "mem.h"
#include "os.h"
#include "pw.h"

namespace {

struct Switches {
  int display_type = 1;   // 1 window, 3 full screen
  int mo_money = 0;
  std::string stadt, beruf, ip, port;
};

// A value written as NAME="value" anywhere in the upper-cased line.
std::string Value(const std::string& upper, const std::string& line, const char* name) {
  size_t at = upper.find(name);
  if (at == std::string::npos) return "";
  size_t q = at + strlen(name);
  if (q >= line.size() || line[q] != '"') return "";
  size_t end = line.find('"', q + 1);
  return end == std::string::npos ? "" : line.substr(q + 1, end - q - 1);
}

Switches ReadSwitches(const char* cmd) {
  Switches s;
  std::string line = cmd ? cmd : "", upper = line;
  for (char& c : upper) c = (char)toupper((unsigned char)c);
  if (upper.find("FULLSCREEN") != std::string::npos) s.display_type = 3;
  if (upper.find("DIRECTWINDOW") != std::string::npos) s.display_type = 1;
  s.mo_money = upper.find("MO_MONEY") != std::string::npos;
  s.stadt = Value(upper, line, "STADT=");
  s.beruf = Value(upper, line, "BERUF=");
  s.ip = Value(upper, line, "IP=");
  s.port = Value(upper, line, "PORT=");
  return s;
}

// On activation the display's surfaces are restored before anything draws.
intptr_t WindowProc(int msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == PW_MSG_ACTIVATEAPP && wparam)
    for (int tries = 0; tries < 100 && !dd_TestDevice(); tries++) os_Sleep(10);
  return pw_DefWindowProc(msg, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  os_Init(argc, argv);
  Switches sw = ReadSwitches(os_CommandLine());
  if (!m_IsOpen() && !m_Open(65536)) {
    fprintf(stderr, "game_ddraw: cannot open the memory manager; ending.\n");
    return 1;
  }
  unsigned before = err_MessageCount();
  pw_SetWindowGL(0);
  int w, h;
  char ini[1024];
  snprintf(ini, sizeof ini, "%sgame.ini", os_ProgramDir());
  main_ResolutionSize(os_GetProfileInt("Gfx", "cur_res", 0, ini), &w, &h);
  if (!pw_CreateWindow("Die Orvek - Version 1.05", sw.display_type != 3, 0, 0, w, h)) {
    printf("game_ddraw: cannot open the window; ending.\n");
    return 1;
  }
  pw_SetWndProc(WindowProc);
  pw_PeekMessage();
  int frames = dx6_PresentCount();
  int ok = main_OpenGfx(sw.display_type);
  frames = dx6_PresentCount() - frames;
  pw_DestroyWindow();
  pw_Shutdown();
  if (!ok) {
    // What ended the run: the last message, and whether others came first.
    printf("game_ddraw: %d frame(s) of %dx%d presented, %u message(s) before the last; %s; ending.\n", frames, w,
           h, err_MessageCount() - before - 1, err_LastMessage());
    return 1;
  }
  return 0;
}
