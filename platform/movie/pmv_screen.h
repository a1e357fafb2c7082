// Where the movie player's pictures go: one screen per display backend.
// platform_movie shows them through the GL display device (pmv_screen_gl),
// platform_movie_soft through the software display's presenter
// (pmv_screen_soft), which needs no GL.
#pragma once

#include <cstdint>

// 1 when pictures can be shown: the display is open, or the screen could be
// opened on the main window for this movie (*attached set, so that
// pmv_ScreenClose closes it again); 0 without a window.
int pmv_ScreenOpen(int* attached);
void pmv_ScreenClose();
// Shows a BGRA picture of pw x ph pixels scaled into the client rectangle
// (x, y, w, h) over black, and presents it; w or h of 0 fill the window.
void pmv_ScreenShow(const uint8_t* bgra, int pw, int ph, int x, int y, int w, int h);
