// The main window and its message pump. The window is an SDL window (also
// headless, on SDL's "offscreen" driver); game code sees it only as an opaque
// handle and as window-procedure messages.
#pragma once

#include <cstdint>

// Window-procedure messages the pump delivers.
enum {
  PW_MSG_NONE = 0,
  PW_MSG_PAINT = 1,        // the window needs redrawing (exposed)
  PW_MSG_CLOSE = 2,        // the user asked to close the window
  PW_MSG_DESTROY = 3,      // the window is being destroyed
  PW_MSG_ERASEBKGND = 4,
  PW_MSG_ACTIVATEAPP = 5,  // wparam 1 activated, 0 deactivated
  PW_MSG_MOUSEWHEEL = 6,
  PW_MSG_POWER = 7,        // wparam 0: suspend query
  PW_MSG_QUIT = 8,         // never dispatched: pw_GetMessage returns 0 for it
  PW_MSG_USER = 2023,      // program-defined messages start here (posted with pw_PostMessage)
};

struct pw_Msg {
  int msg;
  uintptr_t wparam;
  intptr_t lparam;
};

// Window procedure: the result per message (as the caller's table defines it).
typedef intptr_t (*pw_WndProc)(int msg, uintptr_t wparam, intptr_t lparam);

// Starts the SDL video subsystem. Headless (no DISPLAY and no WAYLAND_DISPLAY,
// ORVEK_HEADLESS=1, or SDL_VIDEODRIVER=offscreen) runs on the offscreen driver.
// 1 on success. Safe to call more than once.
int pw_Init();
void pw_Shutdown();
int pw_IsHeadless();

// The usable area of the desktop (the whole virtual screen headless).
void pw_GetWorkArea(int* x, int* y, int* w, int* h);
void pw_GetScreenSize(int* w, int* h);

// Creates the main window: windowed at (x, y) with the client size w x h,
// or full screen (borderless, topmost) of that size. The window can take a GL
// context unless pw_SetWindowGL(0) was called. 1 on success, 0 when SDL cannot make it (reported).
int pw_CreateWindow(const char* title, int windowed, int x, int y, int w, int h);
// Whether windows created from now on can take a GL context (default 1). The
// software display draws into the window's own surface and asks for none.
void pw_SetWindowGL(int gl);
void pw_DestroyWindow();
int pw_HasWindow();
// The SDL_Window* as an opaque handle (null when none); for the display layer.
void* pw_NativeWindow();
uint32_t pw_WindowId();

void pw_SetTitle(const char* title);
const char* pw_GetTitle();
void pw_SetClientSize(int w, int h);
void pw_GetClientSize(int* w, int* h);
void pw_SetPosition(int x, int y);
void pw_GetPosition(int* x, int* y);
void pw_Show();
void pw_Raise();      // top of the z-order with the focus
void pw_Lower();      // bottom of the z-order (minimised in full screen)

// The window procedure the pump dispatches to (null: pw_DefWindowProc).
void pw_SetWndProc(pw_WndProc proc);
intptr_t pw_DefWindowProc(int msg, uintptr_t wparam, intptr_t lparam);

// Message pump, never blocking. pw_PeekMessage gathers the system's events and
// tells whether a message waits; pw_GetMessage takes the next one (0 for the
// quit message, else 1; 0 also when none waits); pw_DispatchMessage hands it
// to the window procedure. Input events are not messages: the input devices
// take them (see pi.h).
int pw_PeekMessage();
int pw_GetMessage(pw_Msg* out);
intptr_t pw_DispatchMessage(const pw_Msg* m);
// Queues a message (e.g. PW_MSG_USER) or the quit message (pw_PostQuit).
int pw_PostMessage(int msg, uintptr_t wparam, intptr_t lparam);
void pw_PostQuit();

// Screen saver off while the game runs; restored by 0.
void pw_InhibitScreenSaver(int inhibit);
int pw_ScreenSaverInhibited();

// The modal message box: a real SDL box with a window, standard error and the
// default answer headless. Registered into os_SetMessageBoxHandler by pw_Init.
int pw_MessageBox(const char* text, const char* title, int flags);
