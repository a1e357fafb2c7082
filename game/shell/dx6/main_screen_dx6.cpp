// What game_ddraw reads back from its 16-bit screen: the 24-bit BMP
// screenshot, the screen as 32-bit words, and the savegame thumbnail
// sampled from the screen and shrunk by 2 x 2 averages in the display's
// own pixel format.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "dd_vesa.h"
#include "err.h"
#include "gfx_dx6.h"
#include "main_device.h"
#include "main_gfx_dx6.h"
#include "mem.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The locked screen's pixels as tight top-down R, G, B rows; false when the
// screen cannot be locked.
bool ScreenRGB(std::vector<uint8_t>* rgb, int* width, int* height) {
  const int w = xres, h = yres;
  if (w <= 0 || h <= 0 || bpp != 16) return false;
  if (!dd_LockScreen()) return false;
  rgb->assign((size_t)w * (size_t)h * 3, 0);
  gfx_SurfaceToRGB24(0, 0, w, h, (const uint16_t*)dd_Screen, 0, 0, rgb->data());
  dd_UnlockScreen();
  *width = w;
  *height = h;
  return true;
}

}  // namespace

bool SaveBMP24(const char* file, int width, int height, const uint8_t* rgb) {
  if (!file || !rgb || width <= 0 || height <= 0) return false;
  // Rows are written without padding, which only a width of a multiple of
  // 4 makes a valid BMP.
  if (width % 4 != 0) {
    err_Messagef("SaveBMP24(): a width of %d pixels is not a multiple of 4", width);
    return false;
  }
  FILE* f = fopen(file, "wb");
  if (!f) {
    err_Messagef("SaveBMP24(): %s cannot be created", file);
    return false;
  }
  uint8_t head[58] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, (uint32_t)width * (uint32_t)height * 3 + 58);
  Put32(head + 10, 58);
  Put32(head + 14, 40);
  Put32(head + 18, (uint32_t)width);
  Put32(head + 22, (uint32_t)height);
  Put16(head + 26, 1);
  Put16(head + 28, 24);
  Put32(head + 38, 1);
  Put32(head + 42, 1);
  const size_t row_bytes = (size_t)width * 3;
  auto* row = (uint8_t*)m_alloc_debug(row_bytes, "!bmp:SaveBMP24(temp_row)");
  bool ok = row && fwrite(head, 1, sizeof head, f) == sizeof head;
  for (int y = height - 1; ok && y >= 0; y--) {
    const uint8_t* in = rgb + (size_t)y * row_bytes;
    for (int x = 0; x < width; x++) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
    ok = fwrite(row, 1, row_bytes, f) == row_bytes;
  }
  m_free(row);
  // Whole on the disk before the caller renames it into place.
  ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
  if (fclose(f) != 0) ok = false;
  if (!ok) err_Messagef("SaveBMP24(): %s could not be written", file);
  return ok;
}

int main_SaveScreenBMP(const char* path) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!ScreenRGB(&rgb, &w, &h)) {
    err_Message("main_SaveScreenBMP(): the screen cannot be locked");
    return 0;
  }
  return SaveBMP24(path, w, h, rgb.data()) ? 1 : 0;
}

int main_ReadScreen(std::vector<uint32_t>* pixels, int* width, int* height) {
  pixels->clear();
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!ScreenRGB(&rgb, &w, &h)) return 0;
  pixels->resize((size_t)w * (size_t)h);
  for (size_t i = 0; i < pixels->size(); i++)
    (*pixels)[i] = 0xFF000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  *width = w;
  *height = h;
  return 1;
}

float main_ThumbnailStep(int screen_width) { return (float)screen_width * 0.003125f; }

int main_CaptureThumbnail(uint16_t* out) {
  if (!out || bpp != 16 || xres <= 0 || yres <= 0) return 0;
  if (!dd_LockScreen()) return 0;
  enum { W = 320, H = 240 };
  auto* pic = (uint16_t*)m_alloc_debug(sizeof(uint16_t) * W * H, "!q4:ScreenShot");
  if (!pic) {
    dd_UnlockScreen();
    return 0;
  }
  // Point samples, the step summed in floating point as the picture is
  // walked; a sample past the screen's edge is held at it.
  const float step = main_ThumbnailStep(xres);
  const auto* screen = (const uint16_t*)dd_Screen;
  float fy = 0;
  for (int r = 0; r < H; r++, fy += step) {
    int sy = (int)fy < yres ? (int)fy : yres - 1;
    const uint16_t* line = screen + (ptrdiff_t)sy * dd_PitchPixels;
    float fx = 0;
    for (int c = 0; c < W; c++, fx += step) pic[r * W + c] = line[(int)fx < xres ? (int)fx : xres - 1];
  }
  dd_UnlockScreen();
  dx6_SurfaceDesc src = {}, dst = {};
  for (dx6_SurfaceDesc* d : {&src, &dst}) {
    d->dwSize = sizeof *d;
    d->ddpfPixelFormat.dwSize = sizeof d->ddpfPixelFormat;
    d->ddpfPixelFormat.dwFlags = DDPF_RGB;
    d->ddpfPixelFormat.dwRGBBitCount = 16;
    d->ddpfPixelFormat.dwRBitMask = dd_RedMask;
    d->ddpfPixelFormat.dwGBitMask = dd_GreenMask;
    d->ddpfPixelFormat.dwBBitMask = dd_BlueMask;
  }
  src.dwWidth = W, src.dwHeight = H, src.lPitch = W * 2, src.lpSurface = pic;
  dst.dwWidth = W / 2, dst.dwHeight = H / 2, dst.lPitch = W, dst.lpSurface = out;
  dd_ConvertSurface(&dst, &src);
  m_free(pic);
  return 1;
}
