// Movie pictures on the GL display device: through the device the game
// draws with, or a context opened on the main window for the movie.
#include "pd.h"
#include "pmv_screen.h"
#include "pw.h"

int pmv_ScreenOpen(int* attached) {
  *attached = 0;
  if (pd_IsOpen()) return 1;
  if (pw_HasWindow() && pd_AttachWindow(pw_NativeWindow())) {
    *attached = 1;
    return 1;
  }
  return 0;
}

void pmv_ScreenClose() { pd_Close(); }

void pmv_ScreenShow(const uint8_t* bgra, int pw, int ph, int x, int y, int w, int h) {
  pd_PresentImage(bgra, pw, ph, pw * 4, x, y, w, h, 0xFF000000u);
}
