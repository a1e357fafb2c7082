// The shell's use of the display device: list the adapters, create the
// device for the resolution (choosing the mode with main_ChooseDisplayMode),
// test it after an activation, present, shut it down.
#pragma once

enum { MAIN_DEV_OK = 0, MAIN_DEV_FAIL = 1, MAIN_DEV_LOST = 2, MAIN_DEV_NOTRESET = 3 };

int main_DisplayOpen(void* window, int width, int height, int windowed);
void main_DisplayClose();
int main_DisplayTest();
void main_DisplayPresent();
// At the start of a drawing frame, before the 3D view: the screen parts the
// last frame drew in this buffer go back to the background (a display that
// redraws its whole screen every frame has nothing to do). view is 1 when
// the frame goes on to draw the 3D view, which covers its own area anyway.
void main_DisplayRestoreChanged(int view);
// A line of text in the display's debug font, white.
void main_DisplayDebugText(int x, int y, const char* text);
