// What the game asks of the display backend its program links. Game code
// includes this header rather than a display's own, so that it compiles
// once for both programs: game_d3d8 gives these on its Direct3D 8 device
// (main_display.cpp), game_ddraw on its DirectDraw display
// (dx6/main_display_dx6.cpp).
#pragma once

#include <cstdint>
#include <vector>

// Which program this is: 0 game_d3d8, 1 game_ddraw. The shared entry reads
// it where the two programs differ (the switches they know, the window
// title, the display mode number handed to the graphics start-up, a window
// without GL).
extern const int main_DDrawProgram;

// Operations both displays give under one name.
// A batch of screen lines in the display colour (-1: white).
void dd_BeginLines();
void dd_Line(int x1, int y1, int x2, int y2, uint32_t colour);
void dd_EndLines();
// A colour in the display's 16-bit format.
uint32_t dd_MakeColor(int red, int green, int blue);

// The back buffer written as a 24-bit BMP file at path; 1 written.
int main_SaveScreenBMP(const char* path);
// The back buffer as 0xAARRGGBB words, top row first; 0 when there is
// none or it cannot be read (pixels then stays empty).
int main_ReadScreen(std::vector<uint32_t>* pixels, int* width, int* height);
// The savegame thumbnail (160 x 120 16-bit pixels in the display format)
// taken by a display that samples it itself: game_ddraw point-samples its
// 16-bit screen to 320 x 240 and halves that by 2 x 2 averages. 0 when the
// screen cannot be locked (out is then unchanged) or the display has no
// such form (game_d3d8 scales main_ReadScreen's picture instead).
int main_CaptureThumbnail(uint16_t* out);
// Clears the whole screen to black, with its depth buffer.
void main_ClearScreen();
// The display's gamma ramp from the options' brightness, contrast and gamma
// (red, green, blue).
void main_SetGamma(const float brightness[3], const float contrast[3], const float gamma[3]);
// The saved background of a display that restores only what each frame
// drew (game_ddraw; game_d3d8 draws every frame whole and keeps none):
// main_RebuildBackground clears the screen record, draws the interface's
// background entry into it, then, with the record locked, draw (when given;
// the HUD's status panel), and keeps the result as the background;
// main_KeepScreenAsBackground keeps the screen record as it stands;
// main_ScreenFromBackground puts the background back onto it.
void main_RebuildBackground(void (*draw)());
void main_KeepScreenAsBackground();
void main_ScreenFromBackground();
// Whether the 3D view draws with a W-buffer, and switching it.
int main_WBuffer();
void main_SetWBuffer(int on);
