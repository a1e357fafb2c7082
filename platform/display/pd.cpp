/*
 * Keeps one window with its OpenGL 3.3 core context and an offscreen back buffer that drawing goes
 * to until pd_Present copies it to the window. All of it hangs off the global pd_ctx, which the
 * drawing half shares. pd_Open and pd_AttachWindow start the video part if needed, close what was
 * open and meet in CreateContext, which makes the back buffer first and then calls pd_DrawOpen;
 * pd_Close takes the parts down while the context is still current. When opening or a mode change
 * fails, the call returns 0 and leaves its text for pd_GetError.
 */
#include "pd.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pd_internal.h"

pd_Context pd_ctx;

namespace {

// Written by pd_SetErrorf and not cleared on success, so the text means something only right after
// a failure. Longer messages are cut at 511 characters.
char g_error[512];

// The offscreen driver lists no modes: the usual monitor sizes stand in.
const pd_Mode kHeadlessModes[] = {
    {640, 480, 16, 60},   {640, 480, 32, 60},   {800, 600, 16, 60},   {800, 600, 32, 60},
    {1024, 768, 16, 60},  {1024, 768, 32, 60},  {1152, 864, 32, 60},  {1280, 720, 32, 60},
    {1280, 960, 32, 60},  {1280, 1024, 16, 60}, {1280, 1024, 32, 60}, {1600, 900, 32, 60},
    {1600, 1200, 32, 60}, {1920, 1080, 32, 60},
};
// Reported when a headless run gets no usable desktop mode from SDL.
const pd_Mode kHeadlessDesktop = {1024, 768, 32, 60};

// Only the exact value "1" forces headless. With ORVEK_HEADLESS=0 the display variables still
// decide, and an empty variable counts as unset.
int WantHeadless() {
  const char* h = getenv("ORVEK_HEADLESS");
  if (h && strcmp(h, "1") == 0) return 1;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(w && *w);
}

// SDL counts colour bits without padding: a 24-bit XRGB format is reported as 32, while 15 and 16
// stay as they are.
int ModeBpp(Uint32 format) {
  int bpp = SDL_BITSPERPIXEL(format);
  return bpp > 16 ? 32 : bpp;
}

// Needs the context current. The ids go to 0, so a second call deletes nothing.
void DestroyBackBuffer() {
  if (pd_ctx.back_fbo) glDeleteFramebuffers(1, &pd_ctx.back_fbo);
  if (pd_ctx.back_color) glDeleteRenderbuffers(1, &pd_ctx.back_color);
  if (pd_ctx.back_depth) glDeleteRenderbuffers(1, &pd_ctx.back_depth);
  pd_ctx.back_fbo = pd_ctx.back_color = pd_ctx.back_depth = 0;
}

// The back buffer is an offscreen framebuffer of its own size, so a window of
// any size and the headless run draw the same pixels.
int CreateBackBuffer(int w, int h) {
  // The old objects go first, because the calls below overwrite their ids.
  DestroyBackBuffer();
  glGenFramebuffers(1, &pd_ctx.back_fbo);
  glGenRenderbuffers(1, &pd_ctx.back_color);
  glGenRenderbuffers(1, &pd_ctx.back_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, pd_ctx.back_color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, pd_ctx.back_depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, pd_ctx.back_fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pd_ctx.back_color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            pd_ctx.back_depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    pd_SetErrorf("pd_SetMode(): back buffer %dx%d incomplete", w, h);
    DestroyBackBuffer();
    return 0;
  }
  pd_ctx.width = w;
  pd_ctx.height = h;
  if (pd_ctx.target == 0) {
    pd_ctx.target_w = w;
    pd_ctx.target_h = h;
  }
  // The calls above left the new framebuffer bound. This returns to the current target, which may
  // be a texture, and drops the cached viewport, whose flipped y depends on the target's height.
  pd_BindTarget();
  return 1;
}

int CreateContext(int w, int h) {
  // SDL reads these attributes while it creates the context, so they must be set before that call.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  pd_ctx.gl = SDL_GL_CreateContext(pd_ctx.window);
  if (!pd_ctx.gl) {
    pd_SetErrorf("pd_Open(): no OpenGL 3.3 context: %s", SDL_GetError());
    return 0;
  }
  SDL_GL_MakeCurrent(pd_ctx.window, pd_ctx.gl);
  SDL_GL_SetSwapInterval(0);
  // A target handle from an earlier context means nothing here; with 0, CreateBackBuffer also sets
  // the target size.
  pd_ctx.target = 0;
  // pd_Close leaves the error text alone, so the reason set by the failed step survives it.
  if (!CreateBackBuffer(w, h) || !pd_DrawOpen()) {
    pd_Close();
    return 0;
  }
  return 1;
}

}  // namespace

// No argument may point into g_error, since the text is written there while the arguments are
// read. pd_DrawOpen copies the old message first for this reason.
void pd_SetErrorf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_error, sizeof g_error, fmt, ap);
  va_end(ap);
}

const char* pd_GetError() { return g_error; }

// The GL driver takes and frees large blocks for every draw (vertex
// storage, bins). With the allocator's default it hands the top of the heap
// back on each free and faults it in again on the next draw, which costs
// more than the drawing. Fixed thresholds keep the heap and stop that.
static void KeepHeap() {
  static int done;
  if (done++) return;
  // Blocks below 32 MiB come from the heap, and the heap's free top is returned only above 128
  // MiB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

// Repeated calls return at once, so the query functions can start video on demand. The headless
// choice is made here and then holds; later changes of the environment count only after
// pd_Shutdown.
int pd_Init() {
  if (pd_ctx.video_up) return 1;
  KeepHeap();
  pd_ctx.headless = WantHeadless();
  if (pd_ctx.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    pd_SetErrorf("pd_Init(): %s", SDL_GetError());
    return 0;
  }
  pd_ctx.video_up = 1;
  return 1;
}

void pd_Shutdown() {
  pd_Close();
  if (pd_ctx.video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  pd_ctx.video_up = 0;
}

int pd_IsHeadless() { return pd_ctx.headless; }

int pd_GetAdapterCount() {
  if (!pd_Init()) return 0;
  int n = SDL_GetNumVideoDisplays();
  return n > 0 ? n : 0;
}

const char* pd_GetAdapterName(int adapter) {
  if (!pd_Init()) return "";
  const char* n = SDL_GetDisplayName(adapter);
  return n ? n : "";
}

const char* pd_GetDriverName() {
  if (!pd_Init()) return "";
  const char* n = SDL_GetCurrentVideoDriver();
  return n ? n : "";
}

int pd_GetDesktopMode(int adapter, pd_Mode* out) {
  if (!out || !pd_Init()) return 0;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(adapter, &m) != 0 || m.w <= 0 || m.h <= 0) {
    if (!pd_ctx.headless) return 0;
    *out = kHeadlessDesktop;
    return 1;
  }
  *out = {m.w, m.h, ModeBpp(m.format), m.refresh_rate};
  return 1;
}

int pd_GetModes(int adapter, pd_Mode* out, int max) {
  if (!out || max <= 0 || !pd_Init()) return 0;
  int n = 0;
  int count = SDL_GetNumDisplayModes(adapter);
  for (int i = 0; i < count && n < max; i++) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(adapter, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    out[n++] = {m.w, m.h, ModeBpp(m.format), m.refresh_rate};
  }
  if (n == 0 && pd_ctx.headless) {
    for (const pd_Mode& m : kHeadlessModes) {
      if (n >= max) break;
      out[n++] = m;
    }
  }
  return n;
}

int pd_Open(int width, int height, int fullscreen, const char* title) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    pd_SetErrorf("pd_Open(): bad size %dx%d", width, height);
    return 0;
  }
  if (!pd_Init()) return 0;
  pd_Close();
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (pd_ctx.headless) flags |= SDL_WINDOW_HIDDEN;
  else if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  SDL_Window* w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!w) {
    pd_SetErrorf("pd_Open(): no window: %s", SDL_GetError());
    return 0;
  }
  pd_ctx.window = w;
  pd_ctx.own_window = 1;
  return CreateContext(width, height);
}

// The checks come before pd_Close, so a refused window leaves the present context and its
// resources untouched.
int pd_AttachWindow(void* sdl_window) {
  SDL_Window* w = (SDL_Window*)sdl_window;
  if (!w) {
    pd_SetErrorf("pd_AttachWindow(): no window");
    return 0;
  }
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL)) {
    pd_SetErrorf("pd_AttachWindow(): window was not made for OpenGL");
    return 0;
  }
  if (!pd_Init()) return 0;
  pd_Close();
  pd_ctx.window = w;
  pd_ctx.own_window = 0;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  if (ww <= 0 || wh <= 0) ww = 640, wh = 480;
  return CreateContext(ww, wh);
}

// GL objects must be deleted while their context is current, and the context before its window. An
// attached window is let go without being destroyed. A repeated call finds null pointers and only
// resets the fields again.
void pd_Close() {
  if (pd_ctx.gl) {
    pd_DrawClose();
    DestroyBackBuffer();
    SDL_GL_MakeCurrent(pd_ctx.window, nullptr);
    SDL_GL_DeleteContext(pd_ctx.gl);
    pd_ctx.gl = nullptr;
  }
  if (pd_ctx.window && pd_ctx.own_window) SDL_DestroyWindow(pd_ctx.window);
  pd_ctx.window = nullptr;
  pd_ctx.own_window = 0;
  pd_ctx.width = pd_ctx.height = 0;
  pd_ctx.target = 0;
}

int pd_IsOpen() { return pd_ctx.gl != nullptr; }
void* pd_GetWindow() { return pd_ctx.window; }

int pd_SetMode(int width, int height, int fullscreen) {
  if (!pd_ctx.gl) {
    pd_SetErrorf("pd_SetMode(): no context");
    return 0;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    pd_SetErrorf("pd_SetMode(): bad size %dx%d", width, height);
    return 0;
  }
  // An attached window and a headless run change just the back buffer.
  if (pd_ctx.own_window && !pd_ctx.headless) {
    SDL_SetWindowFullscreen(pd_ctx.window, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_SetWindowSize(pd_ctx.window, width, height);
  }
  // The same size keeps the back buffer and its contents; another size replaces it. Textures and
  // buffers survive both, as the context stays.
  if (width == pd_ctx.width && height == pd_ctx.height) return 1;
  return CreateBackBuffer(width, height);
}

void pd_GetSize(int* width, int* height) {
  if (width) *width = pd_ctx.width;
  if (height) *height = pd_ctx.height;
}

int pd_IsMinimized() {
  return pd_ctx.window && (SDL_GetWindowFlags(pd_ctx.window) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
}

const char* pd_GetRendererName() {
  if (!pd_ctx.gl) return "";
  const char* r = (const char*)glGetString(GL_RENDERER);
  return r ? r : "";
}

void pd_Present() {
  if (!pd_ctx.gl) return;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(pd_ctx.window, &dw, &dh);
  // A window without drawable area gets no copy, but the swap still takes place.
  if (dw > 0 && dh > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pd_ctx.back_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is cut by the scissor rectangle, which would leave part of the window stale.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, pd_ctx.width, pd_ctx.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                      dw == pd_ctx.width && dh == pd_ctx.height ? GL_NEAREST : GL_LINEAR);
  }
  SDL_GL_SwapWindow(pd_ctx.window);
  // The blit left the back buffer bound for reading and the window for drawing; draws must reach
  // the current target again.
  pd_BindTarget();
}

int pd_SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  if (!pd_ctx.window || !red || !green || !blue || pd_ctx.headless) return 0;
  return SDL_SetWindowGammaRamp(pd_ctx.window, red, green, blue) == 0 ? 1 : 0;
}
