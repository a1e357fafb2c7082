// Keyboard and mouse devices on SDL2. An event watch sees every SDL event as
// it is queued (from the video driver or SDL_PushEvent) and appends the
// input ones to the device buffers; the window's pump ignores them.
#include "pi.h"

#include <SDL.h>

#include <cstring>

#include "os.h"

// A fixed circular buffer for one device. The oldest record sits at head, the next free slot is
// (head + count) % PI_BUFFER, and count stays within 0..PI_BUFFER. An all-zero Ring is a valid
// empty, unacquired device, which pi_Open relies on when it clears both with memset.
struct Ring {
  pi_Record rec[PI_BUFFER];
  int head, count;
  int acquired;
};

static int s_open;
// Set only when pi_Open itself started SDL's event subsystem, so pi_Close shuts down no subsystem
// that was already running.
static int s_started_events;
static Ring s_keys, s_mouse;
static uint32_t s_overflows;
// Kept up to date by every motion event, whether or not the mouse is acquired.
static int s_cursor_x, s_cursor_y;
static int s_cursor_shown = 1;
// A warp of the system cursor makes the window system report a motion to
// the new place; the device reports only what the user moved.
static int s_warp_pending, s_warp_x, s_warp_y;

// One table, SDL scancode -> scan code.
struct ScanMap { SDL_Scancode sdl; uint8_t scan; };
// Searched from the top in both directions, so order matters where a scan code appears twice: 43
// belongs to both BACKSLASH and NONUSHASH, and the way back from 43 gives BACKSLASH because it
// stands first.
static constexpr ScanMap kScanMap[] = {
  {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4},
  {SDL_SCANCODE_4, 5}, {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8},
  {SDL_SCANCODE_8, 9}, {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_MINUS, 12},
  {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
  {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
  {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
  {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26},
  {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
  {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
  {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
  {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
  {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_BACKSLASH, 43},
  {SDL_SCANCODE_NONUSHASH, 43},
  {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47},
  {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_COMMA, 51},
  {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_RSHIFT, 54},
  {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_SPACE, 57},
  {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60},
  {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64},
  {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67}, {SDL_SCANCODE_F10, 68},
  {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71},
  {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73}, {SDL_SCANCODE_KP_MINUS, 74},
  {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
  {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80},
  {SDL_SCANCODE_KP_3, 81}, {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
  {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
  {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181},
  {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
  {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_PAGEUP, 201},
  {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207},
  {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
  {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220},
  {SDL_SCANCODE_APPLICATION, 221},
};

int pi_ScanFromSdl(int sdl) {
  for (const ScanMap& m : kScanMap)
    if ((int)m.sdl == sdl) return m.scan;
  // No entry uses scan code 0, so 0 can mean "no such key"; watch drops those events.
  return 0;
}

int pi_SdlFromScan(int scan) {
  for (const ScanMap& m : kScanMap)
    if (m.scan == scan) return (int)m.sdl;
  return SDL_SCANCODE_UNKNOWN;
}

// Characters of the main block per layout: plain, with Shift, with AltGr
// (0 where the key types none). Characters are Latin-1.
struct KeyChars { uint8_t scan, normal, shifted, altgr; };
// Keys missing here, such as the keypad or scan code 86, type nothing unless pi_KeyChar finds a
// letter for them in the system keymap.
static constexpr KeyChars kCharsUs[] = {
  {2, '1', '!', 0}, {3, '2', '@', 0}, {4, '3', '#', 0}, {5, '4', '$', 0}, {6, '5', '%', 0},
  {7, '6', '^', 0}, {8, '7', '&', 0}, {9, '8', '*', 0}, {10, '9', '(', 0}, {11, '0', ')', 0},
  {12, '-', '_', 0}, {13, '=', '+', 0}, {14, 8, 0, 0}, {15, 9, 9, 0}, {16, 'q', 'Q', 0},
  {17, 'w', 'W', 0}, {18, 'e', 'E', 0}, {19, 'r', 'R', 0}, {20, 't', 'T', 0}, {21, 'y', 'Y', 0},
  {22, 'u', 'U', 0}, {23, 'i', 'I', 0}, {24, 'o', 'O', 0}, {25, 'p', 'P', 0}, {26, '[', '{', 0},
  {27, ']', '}', 0}, {28, 13, 13, 0}, {30, 'a', 'A', 0}, {31, 's', 'S', 0}, {32, 'd', 'D', 0},
  {33, 'f', 'F', 0}, {34, 'g', 'G', 0}, {35, 'h', 'H', 0}, {36, 'j', 'J', 0}, {37, 'k', 'K', 0},
  {38, 'l', 'L', 0}, {39, ';', ':', 0}, {40, '\'', '"', 0}, {41, '`', '~', 0}, {43, '\\', '|', 0},
  {44, 'z', 'Z', 0}, {45, 'x', 'X', 0}, {46, 'c', 'C', 0}, {47, 'v', 'V', 0}, {48, 'b', 'B', 0},
  {49, 'n', 'N', 0}, {50, 'm', 'M', 0}, {51, ',', '<', 0}, {52, '.', '>', 0}, {53, '/', '?', 0},
  {57, ' ', ' ', 0}, {1, 27, 27, 0},
};
// German (QWERTZ): umlauts on the symbol keys, Y and Z swapped, and the
// AltGr layer with @, backslash, braces, brackets, ~, | and the like.
static constexpr KeyChars kCharsDe[] = {
  {41, '^', 0xB0, 0}, {2, '1', '!', 0}, {3, '2', '"', 0xB2}, {4, '3', 0xA7, 0xB3},
  {5, '4', '$', 0}, {6, '5', '%', 0}, {7, '6', '&', 0}, {8, '7', '/', '{'}, {9, '8', '(', '['},
  {10, '9', ')', ']'}, {11, '0', '=', '}'}, {12, 0xDF, '?', '\\'}, {13, 0xB4, '`', 0},
  {14, 8, 0, 0}, {15, 9, 9, 0}, {16, 'q', 'Q', '@'}, {17, 'w', 'W', 0}, {18, 'e', 'E', 0},
  {19, 'r', 'R', 0}, {20, 't', 'T', 0}, {21, 'z', 'Z', 0}, {22, 'u', 'U', 0}, {23, 'i', 'I', 0},
  {24, 'o', 'O', 0}, {25, 'p', 'P', 0}, {26, 0xFC, 0xDC, 0}, {27, '+', '*', '~'}, {28, 13, 13, 0},
  {30, 'a', 'A', 0}, {31, 's', 'S', 0}, {32, 'd', 'D', 0}, {33, 'f', 'F', 0}, {34, 'g', 'G', 0},
  {35, 'h', 'H', 0}, {36, 'j', 'J', 0}, {37, 'k', 'K', 0}, {38, 'l', 'L', 0}, {39, 0xF6, 0xD6, 0},
  {40, 0xE4, 0xC4, 0}, {43, '#', '\'', 0}, {86, '<', '>', '|'}, {44, 'y', 'Y', 0},
  {45, 'x', 'X', 0}, {46, 'c', 'C', 0}, {47, 'v', 'V', 0}, {48, 'b', 'B', 0}, {49, 'n', 'N', 0},
  {50, 'm', 'M', 0xB5}, {51, ',', ';', 0}, {52, '.', ':', 0}, {53, '-', '_', 0},
  {57, ' ', ' ', 0}, {1, 27, 27, 0},
};

static int s_layout = PI_LAYOUT_AUTO;

// Any value other than the two real layouts falls back to automatic.
void pi_SetKeyLayout(int layout) {
  s_layout = (layout == PI_LAYOUT_US || layout == PI_LAYOUT_DE) ? layout : PI_LAYOUT_AUTO;
}

// Nothing is cached: in automatic mode the keymap is asked on each call, so a keymap switched
// while running takes effect with the next character.
int pi_KeyLayout() {
  if (s_layout != PI_LAYOUT_AUTO) return s_layout;
  // The system keymap tells a German layout by the sharp s left of the
  // backspace key; anything else takes the standard table.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyFromScancode(SDL_SCANCODE_MINUS) == 0xDF) return PI_LAYOUT_DE;
  return PI_LAYOUT_US;
}

// Looks the key up in the table of the layout in use; outside the German layout a letter from the
// system keymap takes precedence over the table. On a French keymap scan code 16 maps to
// SDL_SCANCODE_Q, whose keycode is 'a', so plain gives 'a' (97) and Shift gives 'A' (65) instead
// of q and Q.
int pi_KeyChar(int scan, int layer) {
  // The final selection treats whatever is neither plain nor Shift as AltGr, so other layer values
  // must be turned away here.
  if (layer < PI_LAYER_PLAIN || layer > PI_LAYER_ALTGR) return 0;
  int layout = pi_KeyLayout();
  const KeyChars* kc = nullptr;
  if (layout == PI_LAYOUT_DE) {
    for (const KeyChars& k : kCharsDe)
      if (k.scan == scan) { kc = &k; break; }
  } else {
    for (const KeyChars& k : kCharsUs)
      if (k.scan == scan) { kc = &k; break; }
    // Other layouts: the letter keys follow the system keymap where it
    // gives a Latin-1 letter.
    if (layer != PI_LAYER_ALTGR && SDL_WasInit(SDL_INIT_VIDEO)) {
      int sdl = pi_SdlFromScan(scan);
      if (sdl != SDL_SCANCODE_UNKNOWN) {
        SDL_Keycode k = SDL_GetKeyFromScancode((SDL_Scancode)sdl);
        // Lower-case Latin-1 letters only; 0xF7 is the division sign in the middle of that range.
        // Keycodes of function and keypad keys lie far above it and keep their table entry.
        int is_letter = (k >= 'a' && k <= 'z') || (k >= 0xE0 && k <= 0xFE && k != 0xF7);
        // kc may be null here: a key the US table lacks still types its letter when the keymap has
        // one. The range check above guarantees that the cast to uint8_t loses nothing.
        if (is_letter && (!kc || kc->normal != (uint8_t)k)) {
          if (layer == PI_LAYER_PLAIN) return (int)k;
          if (k == 0xDF) return 0;  // sharp s has no capital in Latin-1
          // Capitals lie 32 below their small letters in both ranges: 'a' 97 gives 65, 0xE9 gives
          // 0xC9.
          return (int)(k - 32);
        }
      }
    }
  }
  if (!kc) return 0;
  return layer == PI_LAYER_PLAIN ? kc->normal : layer == PI_LAYER_SHIFT ? kc->shifted : kc->altgr;
}

static void push(Ring& r, uint32_t ofs, int32_t data) {
  if (!r.acquired) return;
  // When full, the new record is dropped and the older ones stay, so what is read remains in
  // arrival order without overwriting unread records.
  if (r.count >= PI_BUFFER) {
    s_overflows++;
    return;
  }
  // With head 120 and count 10 the record goes to slot 130 % 128 = 2. The time is taken now, as
  // the event is queued, not when the game reads it.
  r.rec[(r.head + r.count) % PI_BUFFER] = pi_Record{ofs, data, os_TimeMs()};
  r.count++;
}

// Passing null for out discards the oldest record. A device that is not acquired yields nothing,
// even if records remain in its ring.
static int pop(Ring& r, pi_Record* out) {
  if (!r.acquired || r.count == 0) return 0;
  if (out) *out = r.rec[r.head];
  r.head = (r.head + 1) % PI_BUFFER;
  r.count--;
  return 1;
}

// Runs inside SDL whenever an event is queued and translates it into records for the rings. Push
// ignores devices that are not acquired, so no check is needed here.
static int SDLCALL watch(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e->key.repeat) break;  // the game makes its own repeat
      int scan = pi_ScanFromSdl(e->key.keysym.scancode);
      if (scan) push(s_keys, (uint32_t)scan, e->type == SDL_KEYDOWN ? 0x80 : 0);
      break;
    }
    case SDL_MOUSEMOTION:
      s_cursor_x = e->motion.x;
      s_cursor_y = e->motion.y;
      // Only a motion to exactly the warped place counts as the echo, and it clears the flag, so
      // one warp swallows one event. The cursor position has been stored already.
      if (s_warp_pending && e->motion.x == s_warp_x && e->motion.y == s_warp_y) {
        s_warp_pending = 0;
        break;
      }
      // A diagonal movement becomes two records, X before Y; an axis that did not move gives none.
      if (e->motion.xrel) push(s_mouse, PI_MOUSE_X, e->motion.xrel);
      if (e->motion.yrel) push(s_mouse, PI_MOUSE_Y, e->motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // 0 can stand for "other button" because the button offsets begin at 12; extra buttons are
      // ignored.
      uint32_t ofs = e->button.button == SDL_BUTTON_LEFT     ? PI_MOUSE_BUTTON0
                     : e->button.button == SDL_BUTTON_RIGHT  ? PI_MOUSE_BUTTON1
                     : e->button.button == SDL_BUTTON_MIDDLE ? PI_MOUSE_BUTTON2
                                                             : 0;
      if (ofs) push(s_mouse, ofs, e->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e->wheel.y;
      // A flipped wheel reports the opposite sign. Turning it back makes one notch the same either
      // way: y = -1 flipped becomes 1 and is pushed as 120.
      if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y) push(s_mouse, PI_MOUSE_Z, y * PI_WHEEL_DELTA);
      break;
    }
    default: break;
  }
  // SDL ignores the result of an event watch; the event stays queued for the window's pump
  // regardless.
  return 1;
}

// The pointer may stand over the window before the devices open: its entry
// was reported then, and no motion comes until it moves. Start from where
// it is now, in the client coordinates of the window that has it (the
// position kept with the entry can be older than the window's last move).
static void seed_cursor() {
  SDL_Window* w = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseFocus() : nullptr;
  if (!w) return;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  // Desktop position minus the window's origin: pointer at 500 with the window at 300 gives 200.
  s_cursor_x = gx - wx;
  s_cursor_y = gy - wy;
}

// Opening twice is harmless and keeps the buffered records. A fresh open leaves both devices
// unacquired, so the caller must acquire them before any record is gathered.
int pi_Open() {
  if (s_open) return 1;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return 0;
    s_started_events = 1;
  }
  memset(&s_keys, 0, sizeof(s_keys));
  memset(&s_mouse, 0, sizeof(s_mouse));
  s_overflows = 0;
  SDL_AddEventWatch(watch, nullptr);
  seed_cursor();
  s_open = 1;
  return 1;
}

void pi_Close() {
  if (!s_open) return;
  // The watch goes first, so that no event can reach the rings while they are being emptied or
  // after the event subsystem has stopped.
  SDL_DelEventWatch(watch, nullptr);
  s_keys.acquired = s_mouse.acquired = 0;
  s_keys.count = s_mouse.count = 0;
  if (s_started_events) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  s_started_events = 0;
  s_open = 0;
}

int pi_IsOpen() { return s_open; }

static int acquire(Ring& r, int flag) {
  if (!s_open) return 0;
  // Only the change from released to acquired empties the ring; acquiring a device already held
  // keeps its unread records. Releasing leaves them in place, but pop refuses them and the next
  // acquire discards them.
  if (flag && !r.acquired) r.head = r.count = 0;
  r.acquired = flag ? 1 : 0;
  return 1;
}
int pi_AcquireKeyboard(int flag) { return acquire(s_keys, flag); }
int pi_AcquireMouse(int flag) { return acquire(s_mouse, flag); }
int pi_KeyboardAcquired() { return s_open && s_keys.acquired; }
int pi_MouseAcquired() { return s_open && s_mouse.acquired; }

int pi_ReadKeyboard(pi_Record* out) {
  if (!s_open) return 0;
  // Pumping makes SDL queue the pending system events, which runs watch and fills both rings
  // before pop looks. It happens only when this ring is empty, so a loop that drains the device
  // does not pump for each record.
  if (s_keys.count == 0) SDL_PumpEvents();
  return pop(s_keys, out);
}

int pi_ReadMouse(pi_Record* out) {
  if (!s_open) return 0;
  if (s_mouse.count == 0) SDL_PumpEvents();
  return pop(s_mouse, out);
}

uint32_t pi_Overflows() { return s_overflows; }

void pi_GetCursorPos(int* x, int* y) {
  if (x) *x = s_cursor_x;
  if (y) *y = s_cursor_y;
}

// The stored position changes even without a window under the pointer, so pi_GetCursorPos returns
// the new place at once.
void pi_WarpCursor(int x, int y) {
  s_cursor_x = x;
  s_cursor_y = y;
  SDL_Window* w = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseFocus() : nullptr;
  if (w) {
    // Must be set before the warp call, since the resulting motion may arrive while that call is
    // still running.
    s_warp_pending = 1;
    s_warp_x = x;
    s_warp_y = y;
    SDL_WarpMouseInWindow(w, x, y);
  }
}

void pi_ShowCursor(int show) {
  // Remembered even when video is not running, so pi_CursorShown reports the last request rather
  // than SDL's own state.
  s_cursor_shown = show ? 1 : 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}
int pi_CursorShown() { return s_cursor_shown; }
