// The graphics start-up of game_ddraw.
#pragma once

// Opens the graphics for display type 1 (window) or 3 (full screen) on the
// main window; 1 when the game can draw.
int main_OpenGfx(int display_type);
// The size of the resolution setting cur_res: 0 800 x 600, 1 1024 x 768,
// 2 1152 x 864 (others: 800 x 600).
void main_ResolutionSize(int cur_res, int* width, int* height);
