// Movie pictures on the software display: each picture is scaled by the
// processor into a 16-bit (R5G6B5) frame of the window's client size and
// handed to the presenter, as the display's own frames are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pmv_screen.h"
#include "pp.h"
#include "pw.h"

namespace {
std::vector<uint16_t> g_frame;
}  // namespace

int pmv_ScreenOpen(int* attached) {
  *attached = 0;
  return pw_HasWindow();
}

void pmv_ScreenClose() {}

void pmv_ScreenShow(const uint8_t* bgra, int pw, int ph, int x, int y, int w, int h) {
  int cw = 0, ch = 0;
  pw_GetClientSize(&cw, &ch);
  if (!bgra || pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0 || cw > 8192 || ch > 8192) return;
  if (w <= 0 || h <= 0) x = 0, y = 0, w = cw, h = ch;
  g_frame.assign((size_t)cw * ch, 0);
  // Nearest picture pixel for each window pixel of the rectangle that lies
  // on the window.
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int x1 = x + w > cw ? cw : x + w, y1 = y + h > ch ? ch : y + h;
  for (int ty = y0; ty < y1; ty++) {
    const uint8_t* row = bgra + (size_t)((int64_t)(ty - y) * ph / h) * pw * 4;
    uint16_t* out = &g_frame[(size_t)ty * cw];
    for (int tx = x0; tx < x1; tx++) {
      const uint8_t* p = row + (size_t)((int64_t)(tx - x) * pw / w) * 4;
      out[tx] = (uint16_t)(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
    }
  }
  pp_Present(pw_NativeWindow(), g_frame.data(), cw, ch, cw, 565);
}
