// The program on a real X server, as a new user starts it: a fresh Xvfb of a
// common desktop size, no stored display choice, the quick start in a
// window. The test watches the screen until the town with its HUD shows,
// keeps that picture, moves the mouse over it, enters a house with a double
// click, and ends the program.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "d8x.h"
#include "mem.h"
#include "test_util.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern "C" const char* __lsan_default_suppressions();

namespace {

// An X server of our own on a free display number, stopped at scope end.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  explicit Xvfb(const std::string& screen) {
    int fd[2];
    if (pipe(fd) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fd[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string out = std::to_string(fd[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", out.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             (char*)nullptr);
      _exit(127);
    }
    close(fd[1]);
    // The server writes its display number once it takes connections.
    std::string num;
    pollfd p = {fd[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fd[0], &c, 1) != 1 || c == '\n') break;
      num += c;
    }
    close(fd[0]);
    if (!num.empty()) display = ":" + num;
  }
  ~Xvfb() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

bool have_xvfb() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(at, end - at) + "/Xvfb").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The program makes and drops windows while it starts: one can vanish between
// the listing of the windows and a question about it. The question then
// fails (its call returns 0 or no image) instead of ending the test, as
// Xlib's default handler would.
// Any other error goes to the handler that was set before.
XErrorHandler g_x_error_before = nullptr;
int ignore_vanished_window(Display* dpy, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
  return g_x_error_before ? g_x_error_before(dpy, e) : 0;
}

// The program's top-level window, found by its title.
Window find_game_window(Display* dpy) {
  Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; i++) {
    char* name = nullptr;
    if (XFetchName(dpy, kids[i], &name) && name) {
      if (strncmp(name, "Die Orvek", 9) == 0) found = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// What the window shows, as 0xAARRGGBB words; its size in w and h.
std::vector<uint32_t> grab(Display* dpy, Window win, int* w, int* h, int* x, int* y) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, win, &a) || a.map_state != IsViewable) return {};
  *w = a.width;
  *h = a.height;
  *x = a.x;
  *y = a.y;
  XImage* im = XGetImage(dpy, win, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!im) return {};
  std::vector<uint32_t> px((size_t)a.width * (size_t)a.height);
  for (int yy = 0; yy < a.height; yy++)
    for (int xx = 0; xx < a.width; xx++) px[(size_t)yy * a.width + xx] = 0xFF000000u | (uint32_t)XGetPixel(im, xx, yy);
  XDestroyImage(im);
  return px;
}

// The share of pixels in the HUD's fixed parts that differ from the golden
// picture of the quick start's town (the parts that do not change between
// runs: the top bar, the crest and compass, the money).
double hud_mismatch(const uint32_t* got, const d8x_Image& want) {
  struct Box {
    int x0, y0, x1, y1;
  // The event bar's strip at the bottom right is left out: its buttons come
  // and go with the messages of the day.
  } hud[] = {{60, 0, 656, 56}, {690, 80, 800, 470}, {640, 470, 800, 566}};
  double worst = 0;
  for (const Box& b : hud) {
    int bad = 0, all = 0;
    for (int y = b.y0; y < b.y1; y++)
      for (int x = b.x0; x < b.x1; x++, all++) {
        uint32_t p = got[y * 800 + x], q = want.pixels[y * (int)want.width + x];
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs((int)((p >> sh) & 255) - (int)((q >> sh) & 255)));
        if (d > 8) bad++;
      }
    worst = std::max(worst, (double)bad / all);
  }
  return worst;
}

// The share of the town crest's pixels (under the clock) that differ from
// the quick start's town.
double crest_mismatch(const uint32_t* got, const d8x_Image& want) {
  int bad = 0, all = 0;
  for (int y = 92; y < 200; y++)
    for (int x = 700; x < 790; x++, all++) {
      uint32_t p = got[y * 800 + x], q = want.pixels[y * (int)want.width + x];
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs((int)((p >> sh) & 255) - (int)((q >> sh) & 255)));
      if (d > 8) bad++;
    }
  return (double)bad / all;
}

// Puts a press and release of a key into the window's event queue.
void send_key(Display* dpy, Window win, KeySym sym) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xkey.type = type;
    e.xkey.display = dpy;
    e.xkey.window = win;
    e.xkey.root = DefaultRootWindow(dpy);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(dpy, sym);
    XSendEvent(dpy, win, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
}

// Moves the pointer as a mouse would: through the server's test extension
// where its library is installed, else by warping it. Either way the server
// reports a motion to the window, as for a hand on the mouse.
void move_pointer(Display* dpy, Window win, int x, int y) {
  using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  static FakeMotion fake = lib ? reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  if (fake) fake(dpy, -1, rx, ry, 0);
  else XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, rx, ry);
  XFlush(dpy);
}

// Presses and releases the left button twice, as a double click: through
// the test extension only (a sent event is no press of the device); false
// without it.
bool double_click(Display* dpy) {
  using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  static FakeButton fake = lib ? reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  if (!fake) return false;
  for (int i = 0; i < 2; i++) {
    fake(dpy, 1, True, 0);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    fake(dpy, 1, False, 0);
    XFlush(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  return true;
}

// Pixels of the grey info text that names the thing under the pointer, in
// the box below the pointer where it is written.
int label_pixels(const std::vector<uint32_t>& px, int x, int y) {
  int n = 0;
  for (int yy = std::max(0, y + 28); yy < std::min(600, y + 72); yy++)
    for (int xx = std::max(0, x - 70); xx < std::min(680, x + 110); xx++) {
      const uint32_t p = px[(size_t)yy * 800 + xx];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      n += r > 120 && g > 120 && b > 110 && std::abs(r - g) < 20 && std::abs(g - b) < 30;
    }
  return n;
}

// Where the system pointer stands in the window.
void pointer_in(Display* dpy, Window win, int* x, int* y) {
  Window root, child;
  int rx, ry;
  unsigned mask;
  *x = *y = -1;
  XQueryPointer(dpy, win, &root, &child, &rx, &ry, x, y, &mask);
}

// Pixels of the game's own pointer (its pale yellow fill) in the box that
// the arrow covers when its tip is at (x, y).
int pointer_pixels(const std::vector<uint32_t>& px, int x, int y) {
  int n = 0;
  for (int yy = y; yy < y + 20 && yy < 600; yy++)
    for (int xx = x; xx < x + 16 && xx < 800; xx++) {
      const uint32_t p = px[(size_t)yy * 800 + xx];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      n += std::abs(r - 0xC2) < 24 && std::abs(g - 0xAE) < 24 && std::abs(b - 0x60) < 24;
    }
  return n;
}

// The share of the 3D view's pixels that differ between two pictures.
double view_change(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int changed = 0, all = 0;
  for (int y = 64; y < 600; y += 2)
    for (int x = 0; x < 680; x += 2, all++) changed += (a[(size_t)y * 800 + x] & 0xE0E0E0) != (b[(size_t)y * 800 + x] & 0xE0E0E0);
  return (double)changed / all;
}

// Presses and releases a button once (1 left, 3 right) through the test
// extension; false without it. The button is held as briefly as a player's
// click: a press held for a quarter of a second is a drag to the game, and
// a right drag closes no menu.
bool click(Display* dpy, unsigned button) {
  using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  static FakeButton fake = lib ? reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  if (!fake) return false;
  fake(dpy, button, True, 0);
  XFlush(dpy);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  fake(dpy, button, False, 0);
  XFlush(dpy);
  return true;
}

// The share of the stage's floor colour (brown planks) in the lower view,
// where the test scene's floor lies and the town shows grass and a redder
// road.
double floor_share(const std::vector<uint32_t>& px) {
  int n = 0, all = 0;
  for (int y = 300; y < 430; y += 2)
    for (int x = 0; x < 680; x += 2, all++) {
      const uint32_t p = px[(size_t)y * 800 + x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      n += r > 100 && r < 145 && g > 75 && g < 105 && b > 40 && b < 70 && r - g > 20 && r - g < 42;
    }
  return (double)n / all;
}

// The share of the parchment's colour where the debug menu's and the
// theatre's forms lie (right of their buttons): the theatre's taller form
// fills it, the menu's most of it, the town none.
double parchment_share(const std::vector<uint32_t>& px) {
  int n = 0, all = 0;
  for (int y = 130; y < 480; y += 3)
    for (int x = 420; x < 520; x += 3, all++) {
      const uint32_t p = px[(size_t)y * 800 + x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      n += std::abs(r - 181) < 14 && std::abs(g - 162) < 14 && std::abs(b - 129) < 16;
    }
  return (double)n / all;
}

// Ends a game still running: asked to end, then killed when it has not
// after ten seconds; its exit status lands in *status.
void StopGame(pid_t game, int* status) {
  kill(game, SIGTERM);
  for (int i = 0; i < 100 && waitpid(game, status, WNOHANG) != game; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(game, status, WNOHANG) == 0) {
    kill(game, SIGKILL);
    waitpid(game, status, 0);
  }
}

// The program as a new user runs it on the server's display: no stored
// display choice (a key store of its own), the settings file beside the
// program, its output in `log`, the GL driver's leaks suppressed.
//
// These runs look at the window, not at leaks (the headless program runs
// check those): they keep the sanitizer's fast unwinding on malloc and the
// GL driver that compiles its shaders. The slow unwinding that lets the
// leak check recognise the driver's frames also deadlocks that driver's
// compiler and, with the plain rasterizer it forces, made a frame of the
// town take about a second on two cores, slow enough for a click's camera
// flight to outrun the test's double click.
pid_t StartOnDesktop(const TempDir& dir, const Xvfb& server, const char* args, const std::string& log) {
  std::string supp = dir / "sdl.supp";
  WriteFile(supp, std::string(__lsan_default_suppressions()) + "leak:pd_Draw\n");
  pid_t game = fork();
  if (game == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    unsetenv("ORVEK_HEADLESS");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("TMPDIR", dir.path.c_str(), 1);
    setenv("ORVEK_CONFIG_DIR", (dir / "config").c_str(), 1);
    setenv("LSAN_OPTIONS", ("suppressions=" + supp).c_str(), 1);
    setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    execl(GAME_D3D8, GAME_D3D8, args, (char*)nullptr);
    _exit(127);
  }
  return game;
}

class OnADesktop : public ::testing::TestWithParam<const char*> {};

TEST_P(OnADesktop, TheQuickStartReachesTheTownInAWindow) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed (./x test installs the package xvfb)";
  TempDir dir;
  Xvfb server(GetParam());
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  Display* dpy = XOpenDisplay(server.display.c_str());
  ASSERT_NE(dpy, nullptr);
  g_x_error_before = XSetErrorHandler(ignore_vanished_window);

  std::string log = dir / "out.txt";
  pid_t game = StartOnDesktop(dir, server, "QUICKSTART NO_ROUNDINFO", log);
  ASSERT_GT(game, 0);

  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(1024), 1);
  }
  d8x_Image want;
  ASSERT_EQ(d8x_ReadImageFile((std::string(SHELL_GOLDEN_DIR) + "/quickstart_town.png").c_str(), &want), 1);

  // Watch the screen until the town's HUD stands as in the headless run, or
  // the program ends, or time runs out.
  std::vector<uint32_t> shot;
  int w = 0, h = 0, x = 0, y = 0;
  int status = 0;
  bool ended = false;
  double mismatch = 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(6);
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(game, &status, WNOHANG) == game) {
      ended = true;
      break;
    }
    Window win = find_game_window(dpy);
    if (win) {
      std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
      if (!px.empty() && w == 800 && h == 600) {
        mismatch = hud_mismatch(px.data(), want);
        // The HUD is drawn over the view once the town phase runs; let a few
        // more frames pass so that the fade from the loading screen is over.
        if (mismatch <= 0.01) {
          std::this_thread::sleep_for(std::chrono::seconds(2));
          px = grab(dpy, win, &w, &h, &x, &y);
          if (!px.empty()) {
            shot = px;
            break;
          }
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Escape in the town opens the in-game menu over its own picture; Escape
  // again closes it and the town with its HUD is back.
  std::vector<uint32_t> menu_shot, back_shot;
  double back_mismatch = 1;
  if (!shot.empty()) {
    Window win = find_game_window(dpy);
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    send_key(dpy, win, XK_Escape);
    for (int i = 0; i < 40 && menu_shot.empty(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
      if (!px.empty() && w == 800 && h == 600 && hud_mismatch(px.data(), want) > 0.5) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        menu_shot = grab(dpy, win, &w, &h, &x, &y);
      }
    }
    if (!menu_shot.empty()) {
      send_key(dpy, win, XK_Escape);
      for (int i = 0; i < 40 && back_shot.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
        if (px.empty() || w != 800 || h != 600) continue;
        back_mismatch = hud_mismatch(px.data(), want);
        if (back_mismatch <= 0.01) {
          std::this_thread::sleep_for(std::chrono::seconds(2));
          back_shot = grab(dpy, win, &w, &h, &x, &y);
        }
      }
    }
  }
  // The mouse moves the game's pointer: the arrow is drawn where the system
  // pointer was moved to, and the system pointer stays there.
  struct Moved {
    int x, y, pixels, before, sys_x, sys_y;
  } moved[2] = {{300, 420, 0, 0, -1, -1}, {520, 360, 0, 0, -1, -1}};
  if (!back_shot.empty()) {
    Window win = find_game_window(dpy);
    for (Moved& m : moved) {
      m.before = pointer_pixels(back_shot, m.x, m.y);
      move_pointer(dpy, win, m.x - 20, m.y - 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      move_pointer(dpy, win, m.x, m.y);
      for (int i = 0; i < 20 && m.pixels < 20; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
        if (!px.empty() && w == 800 && h == 600) m.pixels = pointer_pixels(px, m.x, m.y);
      }
      pointer_in(dpy, win, &m.sys_x, &m.sys_y);
      if (m.pixels < 20) {
        std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
        if (!px.empty() && w == 800 && h == 600)
          d8x_WritePNG((std::string("pointer_missing_xvfb_") + GetParam() + ".png").c_str(), px.data(), 800, 600);
      }
    }
  }
  // A house under the pointer is named below it; a double click on it
  // enters it, and the town's crest gives way to the building's panel.
  int named_x = -1, named_y = -1, label = 0;
  bool clicked = false, entered = false;
  std::vector<uint32_t> inside;
  if (!back_shot.empty()) {
    Window win = find_game_window(dpy);
    // The scan begins at the middle of the view, where the quick start's
    // nearest houses stand, and works outwards.
    static const int kRows[] = {300, 350, 400, 450, 500};
    static const int kColumns[] = {340, 410, 270, 480, 200, 550, 130, 620, 60};
    auto find_named = [&] {
      named_x = named_y = -1;
      for (int gy : kRows)
        for (int gx : kColumns) {
          if (named_x >= 0) break;
          move_pointer(dpy, win, gx, gy);
          // The name shows in the frame that draws the pointer at its new place
          // or soon after. A loaded machine draws a frame in seconds (the
          // sanitizer build on two busy cores about one a second), so the
          // test waits for the arrow to arrive and then looks at the grabs of
          // four more seconds before it calls the place nameless.
          int arrived_at = -1, n = 0;
          for (int i = 0; i < 32 && n < 40 && (arrived_at < 0 || i - arrived_at < 8); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
            if (px.empty() || w != 800 || h != 600) continue;
            if (arrived_at < 0 && pointer_pixels(px, gx, gy) >= 20) arrived_at = i;
            n = label_pixels(px, gx, gy);
          }
          if (n >= 40) named_x = gx, named_y = gy, label = n;
        }
    };
    // A double click's first click focuses the house and flies the camera
    // to it, the second takes the door. The sanitizer build draws about two
    // frames a second here: when the two clicks reach the game in two
    // frames, the flight is over before the second is seen and the house
    // has moved from under the pointer; and a press fetched in one frame and
    // released in the next looks held for a whole frame and counts as a
    // drag. A player's frames are far shorter; on so slow a machine he would
    // point at the house again and click again, and so does the test.
    find_named();
    for (int attempt = 0; named_x >= 0 && attempt < 5 && !entered; attempt++) {
      if (attempt > 0) {
        // The first click's flight takes a few of these slow frames: the
        // house is looked for again where the flight left it.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        find_named();
      }
      if (named_x < 0) break;
      move_pointer(dpy, win, named_x, named_y);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      clicked = double_click(dpy);
      for (int i = 0; clicked && i < 24 && !entered; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
        if (px.empty() || w != 800 || h != 600) continue;
        if (crest_mismatch(px.data(), want) > 0.3) {
          std::this_thread::sleep_for(std::chrono::seconds(2));
          inside = grab(dpy, win, &w, &h, &x, &y);
          entered = !inside.empty();
        }
      }
      if (!clicked) break;
    }
    // What the window showed instead, for the report below.
    if (clicked && !entered) {
      move_pointer(dpy, win, named_x, named_y);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      std::vector<uint32_t> last = grab(dpy, win, &w, &h, &x, &y);
      if (!last.empty() && w == 800 && h == 600)
        d8x_WritePNG((std::string("not_entered_xvfb_") + GetParam() + ".png").c_str(), last.data(), 800, 600);
    }
  }
  if (!ended) StopGame(game, &status);
  XCloseDisplay(dpy);
  const std::string out = ReadFile(log);
  ASSERT_FALSE(shot.empty()) << (ended ? "the program ended before the town showed" : "no town on the screen")
                             << " (HUD mismatch " << mismatch << "):\n"
                             << out;
  EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;

  // The window stands on the desktop whole, at the size of the resolution.
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  // The view itself shows the town: more than a plain fill.
  std::vector<uint32_t> seen;
  for (int yy = 60; yy < 600 && seen.size() < 200; yy += 3)
    for (int xx = 0; xx < 680 && seen.size() < 200; xx += 3) {
      uint32_t p = shot[(size_t)yy * 800 + xx] & 0xF0F0F0;
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
  EXPECT_GE(seen.size(), 50u) << "the view shows more than a plain fill";
  std::string name = std::string("quickstart_town_xvfb_") + GetParam() + ".png";
  EXPECT_EQ(d8x_WritePNG(name.c_str(), shot.data(), 800, 600), 1);
  ASSERT_FALSE(menu_shot.empty()) << "Escape opened no in-game menu:\n" << out;
  EXPECT_GT(view_change(shot, menu_shot), 0.5) << "the menu's picture hides the town";
  EXPECT_EQ(d8x_WritePNG((std::string("ingame_menu_xvfb_") + GetParam() + ".png").c_str(), menu_shot.data(), 800, 600), 1);
  ASSERT_FALSE(back_shot.empty()) << "a second Escape did not bring the town back (HUD mismatch " << back_mismatch
                                  << "):\n" << out;
  for (const Moved& m : moved) {
    EXPECT_GE(m.pixels, 20) << "no pointer drawn at " << m.x << "," << m.y << " (" << m.before << " before the move)";
    EXPECT_LT(m.before, 20) << "the pointer was at " << m.x << "," << m.y << " before it moved there";
    EXPECT_EQ(m.sys_x, m.x) << "the system pointer was put elsewhere";
    EXPECT_EQ(m.sys_y, m.y) << "the system pointer was put elsewhere";
  }
  ASSERT_GE(named_x, 0) << "no house in the lower view was named under the pointer:\n" << out;
  EXPECT_TRUE(clicked) << "the server's test extension (libXtst) is needed for a click";
  if (clicked) {
    EXPECT_TRUE(entered) << "a double click on the house named at " << named_x << "," << named_y << " (" << label
                         << " text pixels) did not enter it:\n" << out;
    if (entered) {
      const std::string file = std::string("entered_xvfb_") + GetParam() + ".png";
      EXPECT_EQ(d8x_WritePNG(file.c_str(), inside.data(), 800, 600), 1);
    }
  }
  d8x_FreeImage(&want);
  if (!mem_was_open) m_Close();
}

// The developers' theatre in a window: F9 opens the debug menu, its
// [Theatre] line the theatre, whose first line plays the test scene (the
// stage's floor and two figures behind a black fade); afterwards the
// theatre is back, two right clicks close it and the menu, and the town
// with its HUD returns.
TEST(TheTheatre, PlaysTheTestSceneInAWindowAndTheTownReturns) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed (./x test installs the package xvfb)";
  TempDir dir;
  Xvfb server("1280x1024x24");
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  Display* dpy = XOpenDisplay(server.display.c_str());
  ASSERT_NE(dpy, nullptr);
  g_x_error_before = XSetErrorHandler(ignore_vanished_window);
  std::string log = dir / "out.txt";
  pid_t game = StartOnDesktop(dir, server, "QUICKSTART HOTKEYS NO_ROUNDINFO", log);
  ASSERT_GT(game, 0);
  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(1024), 1);
  }
  d8x_Image want;
  ASSERT_EQ(d8x_ReadImageFile((std::string(SHELL_GOLDEN_DIR) + "/quickstart_town.png").c_str(), &want), 1);
  int w = 0, h = 0, x = 0, y = 0;
  auto shot = [&](Window win) {
    std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
    return (w == 800 && h == 600) ? px : std::vector<uint32_t>{};
  };
  // Waits until the picture meets the test, up to the given seconds; the
  // picture, empty when it did not come.
  auto wait_for = [&](Window win, int seconds, auto test) {
    for (int i = 0; i < seconds * 2; i++) {
      std::vector<uint32_t> px = shot(win);
      if (!px.empty() && test(px)) return px;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return std::vector<uint32_t>{};
  };
  auto hud_shows = [&](const std::vector<uint32_t>& px) { return hud_mismatch(px.data(), want) <= 0.01; };
  Window win = 0;
  for (int i = 0; i < 720 && !win; i++) {
    win = find_game_window(dpy);
    if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::vector<uint32_t> town = win ? wait_for(win, 360, hud_shows) : std::vector<uint32_t>{};
  std::vector<uint32_t> menu, theatre, scene, again, back;
  if (!town.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    send_key(dpy, win, XK_F9);
    // The menu's parchment covers the middle of the view.
    menu = wait_for(win, 30, [](const std::vector<uint32_t>& px) {
      const double p = parchment_share(px);
      return p > 0.5 && p < 0.8;
    });
  }
  if (!menu.empty()) {
    // [Theatre] is the fifth line of the menu, the test scene the first of
    // the theatre.
    move_pointer(dpy, win, 326, 336);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(dpy, 1);
    theatre = wait_for(win, 30, [](const std::vector<uint32_t>& px) { return parchment_share(px) > 0.9; });
  }
  if (!theatre.empty()) {
    move_pointer(dpy, win, 306, 156);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(dpy, 1);
    scene = wait_for(win, 60, [&](const std::vector<uint32_t>& px) { return floor_share(px) > 0.5; });
  }
  if (!scene.empty()) {
    again = wait_for(win, 60, [](const std::vector<uint32_t>& px) {
      return floor_share(px) < 0.1 && parchment_share(px) > 0.9;
    });
  }
  if (!again.empty()) {
    // A right click closes the theatre (the menu shows again), another the
    // menu; a click that a slow frame missed is given again.
    move_pointer(dpy, win, 600, 560);
    auto menu_again = [](const std::vector<uint32_t>& px) {
      const double p = parchment_share(px);
      return p > 0.5 && p < 0.8;
    };
    auto town_again = [&](const std::vector<uint32_t>& px) { return hud_shows(px) && parchment_share(px) < 0.05; };
    // On a starved machine one right click has been seen to take the town
    // straight back (the menu never showed between): the town counts too,
    // and the run says so.
    std::vector<uint32_t> closed;
    for (int k = 0; k < 3 && closed.empty(); k++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      click(dpy, 3);
      closed = wait_for(win, 10, [&](const std::vector<uint32_t>& px) { return menu_again(px) || town_again(px); });
    }
    if (!closed.empty() && town_again(closed)) {
      std::fprintf(stderr, "theatre: the town came back without the menu between\n");
      back = closed;
    }
    for (int k = 0; k < 3 && !closed.empty() && back.empty(); k++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      click(dpy, 3);
      back = wait_for(win, 20, town_again);
    }
    // What the window showed instead, for the report below.
    if (back.empty()) {
      std::vector<uint32_t> last = shot(win);
      if (!last.empty()) d8x_WritePNG("theatre_not_back_xvfb.png", last.data(), 800, 600);
      std::fprintf(stderr, "theatre: menu %s after the first right clicks; HUD mismatch %.3f, parchment %.3f\n",
                   closed.empty() ? "still open" : "closed", last.empty() ? -1.0 : hud_mismatch(last.data(), want),
                   last.empty() ? -1.0 : parchment_share(last));
    }
  }
  int status = 0;
  const bool ended = waitpid(game, &status, WNOHANG) == game;
  if (!ended) StopGame(game, &status);
  XCloseDisplay(dpy);
  const std::string out = ReadFile(log);
  ASSERT_FALSE(town.empty()) << "no town on the screen:\n" << out;
  ASSERT_FALSE(menu.empty()) << "F9 opened no debug menu:\n" << out;
  ASSERT_FALSE(theatre.empty()) << "the menu's [Theatre] line opened nothing:\n" << out;
  ASSERT_FALSE(scene.empty()) << "the theatre's Test line showed no stage:\n" << out;
  EXPECT_EQ(d8x_WritePNG("theatre_test_scene_xvfb.png", scene.data(), 800, 600), 1);
  // The stage against its golden picture, in the view where the HUD does
  // not lie.
  d8x_Image stage;
  ASSERT_EQ(d8x_ReadImageFile((std::string(SHELL_GOLDEN_DIR) + "/theatre_test_scene.png").c_str(), &stage), 1);
  int bad = 0, all = 0;
  for (int yy = 60; yy < 440; yy++)
    for (int xx = 0; xx < 680; xx++, all++) {
      const uint32_t p = scene[(size_t)yy * 800 + xx], q = stage.pixels[(size_t)yy * stage.width + xx];
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs((int)((p >> sh) & 255) - (int)((q >> sh) & 255)));
      bad += d > 24;
    }
  d8x_FreeImage(&stage);
  EXPECT_LT((double)bad / all, 0.05) << "the stage differs from its golden picture";
  ASSERT_FALSE(again.empty()) << "the theatre did not come back after the scene:\n" << out;
  ASSERT_FALSE(back.empty()) << "the town and its HUD did not return:\n" << out;
  EXPECT_FALSE(ended) << "the program ended:\n" << out;
  EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
  d8x_FreeImage(&want);
  if (!mem_was_open) m_Close();
}

// The share of the player bar's faces (the two rows' face buttons) that
// differ from the bar's golden picture of two smithy workers: both show the
// blank face, whoever the workers are. The golden's faces are dimmed (its
// workers stand outside the workshop); a worker inside has his face lit, at
// the normal shade 200 in place of the dim 128, and that counts as the same.
double faces_mismatch(const std::vector<uint32_t>& got, const d8x_Image& want) {
  static const int kTops[] = {297, 375};
  double best = 1;
  for (int lit = 0; lit < 2; lit++) {
    int bad = 0, all = 0;
    for (int top : kTops)
      for (int y = top; y < top + 46; y++)
        for (int x = 709; x < 754; x++, all++) {
          const uint32_t p = got[(size_t)y * 800 + x], q = want.pixels[(size_t)y * want.width + x];
          int d = 0;
          for (int sh = 0; sh < 24; sh += 8) {
            int c = (int)((q >> sh) & 255);
            if (lit) c = std::min(255, c * 200 / 128);
            d = std::max(d, std::abs((int)((p >> sh) & 255) - c));
          }
          bad += d > 24;
        }
    best = std::min(best, (double)bad / all);
  }
  return best;
}

// The player's own workshop in a window: a quick start whose profession the
// town's smithy takes on (the demo's workshop table names the smithy's
// professions by the codes 50 and 51; BERUF names a profession by its text
// of that code), whose workshop employs two workers from the start; F4, the
// key of the first workshop, enters it, and the player bar at the right
// edge lists the two workers in place of the info panel.
TEST(TheWorkshop, F4EntersTheSmithsWorkshopAndThePlayerBarListsItsWorkers) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed (./x test installs the package xvfb)";
  TempDir dir;
  Xvfb server("1280x1024x24");
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  Display* dpy = XOpenDisplay(server.display.c_str());
  ASSERT_NE(dpy, nullptr);
  g_x_error_before = XSetErrorHandler(ignore_vanished_window);
  std::string log = dir / "out.txt";
  pid_t game = StartOnDesktop(dir, server, "QUICKSTART NO_ROUNDINFO BERUF=\"Schmiedelehrling\"", log);
  ASSERT_GT(game, 0);
  const bool mem_was_open = m_IsOpen();
  if (!mem_was_open) {
    ASSERT_EQ(m_Open(1024), 1);
  }
  d8x_Image town_want, bar_want;
  ASSERT_EQ(d8x_ReadImageFile((std::string(SHELL_GOLDEN_DIR) + "/quickstart_town.png").c_str(), &town_want), 1);
  ASSERT_EQ(d8x_ReadImageFile((std::string(SHELL_GOLDEN_DIR) + "/../../ui/golden/playerbar_smithy.png").c_str(),
                              &bar_want),
            1);
  int w = 0, h = 0, x = 0, y = 0;
  auto wait_for = [&](Window win, int seconds, auto test) {
    for (int i = 0; i < seconds * 2; i++) {
      std::vector<uint32_t> px = grab(dpy, win, &w, &h, &x, &y);
      if (w == 800 && h == 600 && !px.empty() && test(px)) return px;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return std::vector<uint32_t>{};
  };
  Window win = 0;
  for (int i = 0; i < 720 && !win; i++) {
    win = find_game_window(dpy);
    if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The town shows when its crest stands under the clock.
  std::vector<uint32_t> town = win ? wait_for(win, 360, [&](const std::vector<uint32_t>& px) {
    return crest_mismatch(px.data(), town_want) <= 0.01;
  }) : std::vector<uint32_t>{};
  std::vector<uint32_t> inside;
  double faces = 1;
  if (!town.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    send_key(dpy, win, XK_F4);
    inside = wait_for(win, 60, [&](const std::vector<uint32_t>& px) {
      faces = faces_mismatch(px, bar_want);
      return crest_mismatch(px.data(), town_want) > 0.3 && faces < 0.1;
    });
  }
  int status = 0;
  const bool ended = waitpid(game, &status, WNOHANG) == game;
  if (!ended) StopGame(game, &status);
  XCloseDisplay(dpy);
  const std::string out = ReadFile(log);
  ASSERT_FALSE(town.empty()) << "no town on the screen:\n" << out;
  ASSERT_FALSE(inside.empty()) << "F4 showed no workshop with the player bar's two workers (faces differ by " << faces
                               << "):\n" << out;
  EXPECT_EQ(d8x_WritePNG("workshop_playerbar_xvfb.png", inside.data(), 800, 600), 1);
  EXPECT_FALSE(ended) << "the program ended:\n" << out;
  EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
  d8x_FreeImage(&town_want);
  d8x_FreeImage(&bar_want);
  if (!mem_was_open) m_Close();
}

INSTANTIATE_TEST_SUITE_P(Screens, OnADesktop, ::testing::Values("1024x768x24", "1280x1024x24", "1920x1080x24"),
                         [](const auto& info) {
                           std::string s = info.param;
                           return s.substr(0, s.find('x', s.find('x') + 1));
                         });

}  // namespace
