// The 2D interface engine: windows, forms, the pointer, fades and drawing.
#pragma once

#include <cstdint>

// Opens the engine on a graphics bank; 1 on success.
int d2_Open(void* window, int width, int height, const char* game_path, const char* gfx_bank);
void d2_Close();
void d2_SetWindowHandle(void* window);
// Opens the mouse cursor surfaces; 1 on success.
int d2_OpenCursor();
void d2_CloseCursor();
void d2_SetFormsFolder(const char* folder);
void d2_ClearScreen();
// Loads a form; its handle, -1 on failure.
int d2_LoadForm(const char* name);
void d2_CloseForm(int form);
// Centres a window of a form (flags 1 horizontally, 2 vertically).
void d2_AlignWindow(int form, int window, int flags);
int d2_GetWindowRect(int form, int window, int* x, int* y, int* w, int* h);
void d2_MoveWindow(int form, int window, int x, int y);
// Starts a fade to black over ticks; 1 when started.
int d2_StartFade(int ticks);
int d2_FadeDone();
void d2_EndFade();
void d2_UpdateFades();
// Moves the interface pointer and handles hover and clicks of the frame.
void d2_UpdatePointer();
void d2_SetPointerPos(int x, int y);
void d2_SetInfoText(const char* text);
void d2_SetMouseCursor(int kind, int flags);
int d2_GetCursorKind();
void d2_SetCursorOffset(int x, int y);
// The point on which forms are centred and aligned.
void d2_SetScreenCentre(int x, int y);
void d2_SetDrawInfoTextAllowed(int allowed);
// Draws all windows and objects.
void d2_DrawAll(int clear_first);
void d2_DrawInfoText(int size);
int d2_HasInputFocus();
