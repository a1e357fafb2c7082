// The graphics start-up of game_ddraw.
#pragma once

#include <cstdint>

// Opens the graphics for display type 1 (window) or 3 (full screen) on the
// main window; 1 when the game can draw.
int main_OpenGfx(int display_type);
// The size of the resolution setting cur_res: 0 800 x 600, 1 1024 x 768,
// 2 1152 x 864 (others: 800 x 600).
void main_ResolutionSize(int cur_res, int* width, int* height);
// The resolution setting the screen's 16-bit modes allow for cur_res
// (0 800 x 600, 1 1024 x 768, 2 1152 x 864; any other value is taken as 0):
// cur_res 0 without 800 x 600 takes 1024 x 768, else 1152 x 864; 1 or 2
// without its mode takes the first present. -1 when none is present.
int main_ChooseResolution(int cur_res, int has_800x600, int has_1024x768, int has_1152x864);
// Writes width x height pixels of tight top-down R, G, B rows as a 24-bit
// bottom-up BMP (58-byte header, rows unpadded, so the width must be a
// multiple of 4); true when the whole file was written.
bool SaveBMP24(const char* file, int width, int height, const uint8_t* rgb);
// The thumbnail's sampling step on a screen of that width (width / 320).
float main_ThumbnailStep(int screen_width);
