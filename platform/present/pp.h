// The presenter of the software display: copies 16-bit frames into the SDL
// window's own surface (no GL). Headless the window lives on SDL's offscreen
// driver, whose surface still holds the last frame.
#pragma once

#include <cstdint>

// Shows the w x h pixels (rows pitch pixels apart, format 565 or 555)
// stretched to the window's client area. 1 when the frame was shown.
int pp_Present(void* sdl_window, const uint16_t* pixels, int w, int h, int pitch, int format);
// Frames presented in this process, and the last one as the window shows
// it, read back in the 565 format (null before any, or without a window).
int pp_FrameCount();
const uint16_t* pp_LastFrame(int* w, int* h);
void pp_Shutdown();
