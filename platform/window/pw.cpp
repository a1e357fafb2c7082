// Main window on SDL2. The pump turns SDL window events into the messages of
// pw.h and keeps them, with posted messages, in one small queue of its own.
#include "pw.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os.h"

static int s_sdl_open;
static int s_headless;
static SDL_Window* s_window;
static char s_title[256];
static pw_WndProc s_proc;
static int s_saver_inhibited;

enum { PW_QUEUE = 256 };
static pw_Msg s_queue[PW_QUEUE];
// Ring buffer: s_head is the oldest message, and the next free slot is (s_head + s_count) %
// PW_QUEUE. With head 250 and count 10, a new message goes to slot 4.
static int s_head, s_count;

static int env_is(const char* name, const char* value) {
  const char* v = getenv(name);
  return v && strcmp(v, value) == 0;
}

// The two explicit settings win over a present display. Otherwise the answer is headless only when
// both display variables are unset or empty.
static int decide_headless() {
  if (env_is("ORVEK_HEADLESS", "1")) return 1;
  if (env_is("SDL_VIDEODRIVER", "offscreen")) return 1;
  const char* d = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return !(d && *d) && !(w && *w);
}

int pw_Init() {
  if (s_sdl_open) return 1;
  s_headless = decide_headless();
  // Must come before SDL_InitSubSystem, which picks the video driver from this variable.
  if (s_headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // The game hides and draws its own pointer; do not let SDL minimise a full
  // screen window on focus loss behind our back (the window procedure does it).
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Keeps SDL from catching SIGINT and SIGTERM and turning them into SDL_QUIT events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    fprintf(stderr, "pw_Init(): SDL video start failed: %s\n", SDL_GetError());
    return 0;
  }
  s_sdl_open = 1;
  s_head = s_count = 0;
  os_SetMessageBoxHandler(pw_MessageBox);
  return 1;
}

// The window goes before the video subsystem that owns it. The message box handler is taken out
// too, so os code no longer calls into this module.
void pw_Shutdown() {
  if (!s_sdl_open) return;
  pw_DestroyWindow();
  os_SetMessageBoxHandler(nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  s_sdl_open = 0;
  s_head = s_count = 0;
}

// Before pw_Init the environment is examined afresh on each call; afterwards the answer is the one
// fixed at start.
int pw_IsHeadless() { return s_sdl_open ? s_headless : decide_headless(); }

void pw_GetWorkArea(int* x, int* y, int* w, int* h) {
  SDL_Rect r{0, 0, 800, 600};
  // Falls back in steps: usable area, whole display, then 800 x 600 when the rectangle is still
  // empty.
  if (s_sdl_open && SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{0, 0, 800, 600};
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (w) *w = r.w;
  if (h) *h = r.h;
}

void pw_GetScreenSize(int* w, int* h) {
  SDL_Rect r{0, 0, 800, 600};
  if (s_sdl_open) SDL_GetDisplayBounds(0, &r);
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{0, 0, 800, 600};
  if (w) *w = r.w;
  if (h) *h = r.h;
}

static int s_gl = 1;

// Read only when a window is created, so an existing window keeps its kind.
void pw_SetWindowGL(int gl) { s_gl = gl ? 1 : 0; }

// Starts SDL itself when needed and replaces an existing window, which also empties the message
// queue.
int pw_CreateWindow(const char* title, int windowed, int x, int y, int w, int h) {
  if (!pw_Init()) return 0;
  if (s_window) pw_DestroyWindow();
  snprintf(s_title, sizeof(s_title), "%s", title ? title : "");
  Uint32 flags = (s_gl ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_SHOWN;
  if (!windowed) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_FULLSCREEN;
  s_window = SDL_CreateWindow(s_title, x, y, w > 0 ? w : 800, h > 0 ? h : 600, flags);
  if (!s_window && !windowed) {
    // Some drivers refuse a mode switch; a borderless desktop-sized window
    // is the next best full screen.
    flags &= ~SDL_WINDOW_FULLSCREEN;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s_window = SDL_CreateWindow(s_title, x, y, w, h, flags);
  }
  if (!s_window) {
    fprintf(stderr, "pw_CreateWindow(): %s\n", SDL_GetError());
    return 0;
  }
  SDL_ShowWindow(s_window);
  SDL_RaiseWindow(s_window);
  return 1;
}

// Emptying the queue also discards messages posted by the program and a waiting quit, so post
// anything meant for a new window after creating it.
void pw_DestroyWindow() {
  if (!s_window) return;
  SDL_DestroyWindow(s_window);
  s_window = nullptr;
  // What is still queued belonged to the old window.
  s_head = s_count = 0;
}

int pw_HasWindow() { return s_window != nullptr; }
void* pw_NativeWindow() { return s_window; }
uint32_t pw_WindowId() { return s_window ? SDL_GetWindowID(s_window) : 0; }

void pw_SetTitle(const char* title) {
  snprintf(s_title, sizeof(s_title), "%s", title ? title : "");
  if (s_window) SDL_SetWindowTitle(s_window, s_title);
}
const char* pw_GetTitle() { return s_title; }

void pw_SetClientSize(int w, int h) {
  if (s_window && w > 0 && h > 0) SDL_SetWindowSize(s_window, w, h);
}
void pw_GetClientSize(int* w, int* h) {
  int cw = 0, ch = 0;
  if (s_window) SDL_GetWindowSize(s_window, &cw, &ch);
  if (w) *w = cw;
  if (h) *h = ch;
}
void pw_SetPosition(int x, int y) {
  if (s_window) SDL_SetWindowPosition(s_window, x, y);
}
void pw_GetPosition(int* x, int* y) {
  int px = 0, py = 0;
  if (s_window) SDL_GetWindowPosition(s_window, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}
void pw_Show() {
  if (s_window) SDL_ShowWindow(s_window);
}
void pw_Raise() {
  if (s_window) SDL_RaiseWindow(s_window);
}
void pw_Lower() {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
  // matches the fallback window. A windowed one is left where it is.
  if (s_window && (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN)) SDL_MinimizeWindow(s_window);
}

void pw_SetWndProc(pw_WndProc proc) { s_proc = proc; }

// Turns a close request into the quit message that ends the pump; other messages are ignored.
intptr_t pw_DefWindowProc(int msg, uintptr_t, intptr_t) {
  if (msg == PW_MSG_CLOSE) pw_PostQuit();
  return 0;
}

static void queue_push(int msg, uintptr_t wparam, intptr_t lparam) {
  if (s_count >= PW_QUEUE) return;  // a full queue drops, as a system queue would
  s_queue[(s_head + s_count) % PW_QUEUE] = pw_Msg{msg, wparam, lparam};
  s_count++;
}

// Maps one SDL event to zero, one or two queued messages.
static void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: queue_push(PW_MSG_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT:
      // Events of other SDL windows are skipped; with no main window the check is passed over.
      if (s_window && e.window.windowID != SDL_GetWindowID(s_window)) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: queue_push(PW_MSG_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED:
          // Erase is queued ahead of paint, so the background is handled before the drawing.
          queue_push(PW_MSG_ERASEBKGND, 0, 0);
          queue_push(PW_MSG_PAINT, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: queue_push(PW_MSG_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: queue_push(PW_MSG_ACTIVATEAPP, 0, 0); break;
        default: break;
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: queue_push(PW_MSG_POWER, 0, 0); break;
    case SDL_MOUSEWHEEL: queue_push(PW_MSG_MOUSEWHEEL, 0, 0); break;
    default: break;  // input events are read by the input devices
  }
}

// Drains SDL's event queue completely before answering, so one call can add several messages. With
// SDL closed, only messages already queued count.
int pw_PeekMessage() {
  if (!s_sdl_open) return s_count > 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
  return s_count > 0;
}

// Takes from the queue only and does not ask SDL, so call pw_PeekMessage first. A return of 0 has
// two meanings, told apart by out: PW_MSG_NONE for an empty queue, PW_MSG_QUIT for the end.
int pw_GetMessage(pw_Msg* out) {
  if (s_count == 0) {
    if (out) *out = pw_Msg{PW_MSG_NONE, 0, 0};
    return 0;
  }
  pw_Msg m = s_queue[s_head];
  s_head = (s_head + 1) % PW_QUEUE;
  s_count--;
  if (out) *out = m;
  return m.msg == PW_MSG_QUIT ? 0 : 1;
}

// An installed procedure replaces the default entirely: it must call pw_DefWindowProc or
// pw_PostQuit itself for a close request to end the program.
intptr_t pw_DispatchMessage(const pw_Msg* m) {
  if (!m) return 0;
  return s_proc ? s_proc(m->msg, m->wparam, m->lparam) : pw_DefWindowProc(m->msg, m->wparam, m->lparam);
}

int pw_PostMessage(int msg, uintptr_t wparam, intptr_t lparam) {
  // Checked here because queue_push drops silently; this way the caller learns that the message
  // was not taken.
  if (s_count >= PW_QUEUE) return 0;
  queue_push(msg, wparam, lparam);
  return 1;
}

void pw_PostQuit() { queue_push(PW_MSG_QUIT, 0, 0); }

void pw_InhibitScreenSaver(int inhibit) {
  if (s_sdl_open) {
    if (inhibit) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
  // The flag records the last request even while SDL is closed, when no SDL call is made.
  s_saver_inhibited = inhibit ? 1 : 0;
}
int pw_ScreenSaverInhibited() { return s_saver_inhibited; }

int pw_MessageBox(const char* text, const char* title, int flags) {
  // The low four bits choose the button set; the icon flag is tested separately below.
  int kind = flags & 0xF;
  // The answer when nobody can be asked: Yes for a yes/no box, OK for the others, including
  // OK/Cancel.
  int def = kind == OS_MB_YESNO ? OS_IDYES : OS_IDOK;
  if (!s_sdl_open || s_headless) {
    fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
    return def;
  }
  SDL_MessageBoxButtonData buttons[2];
  int n = 0;
  if (kind == OS_MB_YESNO) {
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_IDYES, "Yes"};
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_IDNO, "No"};
  } else if (kind == OS_MB_OKCANCEL) {
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_IDOK, "OK"};
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_IDCANCEL, "Cancel"};
  } else {
    // A single button serves both Return and Escape, so either key gives OK.
    buttons[n++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_IDOK, "OK"};
  }
  SDL_MessageBoxData data{};
  data.flags = (flags & OS_MB_ICONWARNING) ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  data.window = s_window;
  data.title = title ? title : "";
  data.message = text ? text : "";
  data.numbuttons = n;
  data.buttons = buttons;
  int id = def;
  // SDL reports -1 when the box is closed without a button. That and a failed call both print the
  // text and give the default answer.
  if (SDL_ShowMessageBox(&data, &id) != 0 || id < 0) {
    fprintf(stderr, "[%s] %s\n", data.title, data.message);
    return def;
  }
  return id;
}
