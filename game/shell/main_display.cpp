// The shell's use of the display device layer, and the game's calls into
// its backend (main_device.h) on the Direct3D 8 device.
#include "main_display.h"

#include "d3d.h"
#include "d8.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "main.h"
#include "main_device.h"
#include "txt.h"

// Connects the shell to the Direct3D 8 device layer. Opening lists the adapters, has a mode chosen
// through a callback and creates the device; from then on presenting, testing, clearing and
// reading back work on that one shared device, dd_Device. Clearing and the two screen readers
// check that it exists first, so without a device they do nothing or return 0. Since each frame is
// drawn whole, the calls for saving and restoring a background are empty.
const int main_DDrawProgram = 0;

// The mode dialog speaks the loaded display texts.
static const char* display_text(int id) {
  // An id outside 0..TXT_MAX_TEXTS-1 yields null instead of reading past the text table.
  return id >= 0 && id < TXT_MAX_TEXTS ? txt_Texts[id] : nullptr;
}

// Handed to dd_CreateDevice as its mode chooser. The copy keeps the order of modes, so a position
// in list is the same position in modes; of 600 modes the first 512 are offered.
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
  // The adapter list must last until the device is created, so it is released only afterwards,
  // whether or not creation worked.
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
    // Any result besides the three above counts as a plain failure, not as a lost device.
    default: return MAIN_DEV_FAIL;
  }
}

void main_DisplayPresent() { dd_Present(); }

void main_DisplayRestoreChanged(int) {}

void main_DisplayDebugText(int x, int y, const char* text) { dd_DrawDebugText(x, y, text, 255, 255, 255); }

int main_SaveScreenBMP(const char* path) {
  d8_Surface* back = nullptr;
  return dd_Device && d8_GetBackBuffer(dd_Device, 0, &back) == D8_OK && back &&
         d8x_SaveSurfaceToFile(path, D8XIFF_BMP, back, nullptr, nullptr) == D8_OK;
}

// This display's thumbnail is scaled from main_ReadScreen by the menu.
int main_CaptureThumbnail(uint16_t*) { return 0; }

int main_ReadScreen(std::vector<uint32_t>* pixels, int* width, int* height) {
  pixels->clear();
  d8_Surface* back = nullptr;
  if (!dd_Device || d8_GetBackBuffer(dd_Device, 0, &back) != D8_OK || !back) return 0;
  d8_SurfaceDesc desc{};
  // The size limit is checked before the buffer grows: at most 8192 x 8192 words, which is 256 MB.
  const bool described = d8_SurfaceGetDesc(back, &desc) == D8_OK && desc.Width > 0 && desc.Height > 0 &&
                         desc.Width <= 8192 && desc.Height <= 8192;
  bool read = false;
  if (described) {
    pixels->resize(static_cast<size_t>(desc.Width) * desc.Height);
    read = d8_SurfaceReadPixels(back, pixels->data(), desc.Width, desc.Height) == D8_OK;
  }
  // Released before the result is checked, so a failed read gives the surface back too.
  d8_SurfaceRelease(back);
  if (!read) {
    pixels->clear();
    return 0;
  }
  *width = static_cast<int>(desc.Width);
  *height = static_cast<int>(desc.Height);
  return 1;
}

void main_ClearScreen() {
  if (dd_Device) d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
}

// Every frame of this display is drawn whole, so there is no background
// to keep: rebuilding it only clears the screen and draws what is given.
void main_RebuildBackground(void (*draw)()) {
  main_ClearScreen();
  if (draw) draw();
}
void main_KeepScreenAsBackground() {}
void main_ScreenFromBackground() {}

void main_SetGamma(const float brightness[3], const float contrast[3], const float gamma[3]) {
  dd_SetGamma(brightness, contrast, gamma);
}

int main_WBuffer() { return d3d_WBuffer; }

void main_SetWBuffer(int on) { d3d_SetWBuffer(on); }
