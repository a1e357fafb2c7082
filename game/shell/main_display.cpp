// The shell's use of the display device layer.
#include "main_display.h"

#include "dd.h"
#include "err.h"
#include "main.h"
#include "txt.h"

// The mode dialog speaks the loaded display texts.
static const char* display_text(int id) {
  return id >= 0 && id < TXT_MAX_TEXTS ? txt_Texts[id] : nullptr;
}

static int choose(int count, const dd_ModeInfo* modes) {
  enum { MAX_MODES = 512 };
  main_DisplayMode list[MAX_MODES];
  int n = count < MAX_MODES ? count : MAX_MODES;
  for (int i = 0; i < n; i++)
    list[i] = main_DisplayMode{(int32_t)modes[i].Width, (int32_t)modes[i].Height, 0, modes[i].BackFormat};
  return main_ChooseDisplayMode(n, list);
}

int main_DisplayOpen(void* window, int width, int height, int windowed) {
  dd_DialogText = display_text;
  if (!dd_EnumAdapters((uint32_t)width, (uint32_t)height, windowed)) {
    err_Messagef("main_DisplayOpen(): no display adapter offers %dx%d%s", width, height,
                 windowed ? " in a window on its desktop" : " in full screen");
    dd_ReleaseAdapters();
    return 0;
  }
  int ok = dd_CreateDevice(window, choose, windowed, 0);
  dd_ReleaseAdapters();
  return ok;
}

void main_DisplayClose() { dd_Shutdown(); }

int main_DisplayTest() {
  switch (dd_TestDevice()) {
    case D8_OK: return MAIN_DEV_OK;
    case D8ERR_DEVICELOST: return MAIN_DEV_LOST;
    case D8ERR_DEVICENOTRESET: return MAIN_DEV_NOTRESET;
    default: return MAIN_DEV_FAIL;
  }
}

void main_DisplayPresent() { dd_Present(); }

void main_DisplayDebugText(int x, int y, const char* text) { dd_DrawDebugText(x, y, text, 255, 255, 255); }
