#include "pp.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

static int s_Frames;
static uint16_t* s_Last;
static int s_LastW, s_LastH;
// The window the last frame went to, by its id: a window closed since is
// then simply not found.
static Uint32 s_LastWindow;

int pp_Present(void* sdl_window, const uint16_t* pixels, int w, int h, int pitch, int format) {
  if (!pixels || w < 1 || h < 1 || pitch < w) return 0;
  s_Frames++;
  SDL_Window* win = (SDL_Window*)sdl_window;
  s_LastWindow = win ? SDL_GetWindowID(win) : 0;
  if (!win) return 0;
  // Without this SDL may back the window's surface with a GL texture (on
  // X11 it does when it finds a GL driver): the picture is the processor's,
  // so the window system's own image calls show it.
  static bool hinted;
  if (!hinted) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  hinted = true;
  SDL_Surface* dst = SDL_GetWindowSurface(win);
  if (!dst) return 0;
  Uint32 fmt = format == 555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom((void*)pixels, w, h, 16, pitch * 2, fmt);
  if (!src) return 0;
  int ok;
  if (dst->w == w && dst->h == h) ok = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
  else ok = SDL_BlitScaled(src, nullptr, dst, nullptr) == 0;
  SDL_FreeSurface(src);
  return ok && SDL_UpdateWindowSurface(win) == 0;
}

int pp_FrameCount() { return s_Frames; }

// Read back from the window's surface when asked, so that presenting a
// frame copies it only into the window.
const uint16_t* pp_LastFrame(int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  SDL_Window* win = s_LastWindow ? SDL_GetWindowFromID(s_LastWindow) : nullptr;
  SDL_Surface* shown = win ? SDL_GetWindowSurface(win) : nullptr;
  SDL_Surface* c = shown ? SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_RGB565, 0) : nullptr;
  if (!c) return nullptr;
  if (c->w != s_LastW || c->h != s_LastH || !s_Last) {
    std::free(s_Last);
    s_Last = (uint16_t*)std::malloc((size_t)c->w * c->h * 2);
    s_LastW = s_Last ? c->w : 0;
    s_LastH = s_Last ? c->h : 0;
  }
  if (s_Last && SDL_LockSurface(c) == 0) {
    for (int y = 0; y < c->h; y++)
      std::memcpy(s_Last + (size_t)y * c->w, (const uint8_t*)c->pixels + (size_t)y * c->pitch, (size_t)c->w * 2);
    SDL_UnlockSurface(c);
  }
  SDL_FreeSurface(c);
  if (w) *w = s_LastW;
  if (h) *h = s_LastH;
  return s_Last;
}

void pp_Shutdown() {
  std::free(s_Last);
  s_Last = nullptr;
  s_LastW = s_LastH = 0;
  s_LastWindow = 0;
}
