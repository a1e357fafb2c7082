// Game input over the buffered devices of the platform layer.
#include "di.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "err.h"
#include "pi.h"
#include "tb.h"

// Turns buffered mouse and keyboard records into the input state of a frame. di_ReadMouse applies
// the records to di_Raw; di_QueueMouseEvent judges clicks, double clicks and drags there, appends
// the state to di_Queue when a compared button field changed, and copies it to di_LastQueued.
// di_NextInputEvent moves one queued state per call into di_Frame, so quick clicks are spread over
// frames, and then reads the keyboard. di_Init must succeed before the devices are read.
// di_Buttons, di_CursorX and di_CursorY are aliases into these states, not copies.
di_InputState di_Raw;
di_InputState di_LastQueued;
di_InputState di_Queue[DI_QUEUE];
di_InputState di_Frame;
int32_t* const di_Buttons = di_Frame.buttons;
int16_t& di_CursorX = di_LastQueued.x;
int16_t& di_CursorY = di_LastQueued.y;

// 256 is a factor of one, so 512 doubles each movement.
int di_MouseSpeed = 512;
int di_CursorMinX = 0, di_CursorMinY = 0, di_CursorMaxX = 790, di_CursorMaxY = 599;
int di_Swap;
int di_Frozen;
int di_Swallow;
// The pointer follows the mouse unless a drag or a held tooltip holds it.
int di_PointerFollow = 1;
int di_FollowMode;

uint8_t di_KeyHeld[256];
uint8_t di_KeyReleased[256];
int di_Key;
int di_KeyRepeated;
int di_RepeatKey;
uint32_t di_RepeatTime;
uint16_t di_KeyTable[256];

static int s_open;
static int s_mouse_ok, s_keyboard_ok;
// Click timing. A press time of -1 means no press is being timed.
static int64_t s_press_l = -1, s_press_r = -1, s_press_m = -1;
// One position serves all three buttons: the latest timed press sets the origin that moved_away
// measures from.
static int s_press_x, s_press_y;
static int64_t s_last_click = -1;
// Release edges not yet seen by the queueing (a release is judged once).
static int s_rel_l, s_rel_r, s_rel_m;
// Where the system cursor was last put (follow mode measures from here).
static int s_sys_x, s_sys_y;

// Widening through uint32_t keeps the time non-negative, which leaves -1 free to mean "not timed".
static int64_t now_ticks() { return (int64_t)(uint32_t)tb_RealTicks; }

// A second call shuts the devices down and starts afresh. Only a failed pi_Open makes it return 0;
// the results of acquiring mouse and keyboard are stored but do not change the return value.
int di_Init(void*, void*, int flags) {
  if (s_open) di_Shutdown();
  if (!pi_Open()) {
    err_Message("di_Init(): CreateDevice(SysMouse)");
    return 0;
  }
  s_open = 1;
  di_FollowMode = (flags & DI_FLAG_FOLLOW_CURSOR) ? 1 : 0;
  memset(&di_Raw, 0, sizeof(di_Raw));
  memset(&di_LastQueued, 0, sizeof(di_LastQueued));
  memset(di_Queue, 0, sizeof(di_Queue));
  memset(&di_Frame, 0, sizeof(di_Frame));
  memset(di_KeyHeld, 0, sizeof(di_KeyHeld));
  memset(di_KeyReleased, 0, sizeof(di_KeyReleased));
  di_Key = di_RepeatKey = di_KeyRepeated = 0;
  s_press_l = s_press_r = s_press_m = -1;
  s_last_click = -1;
  s_rel_l = s_rel_r = s_rel_m = 0;
  s_mouse_ok = pi_AcquireMouse(1);
  // di_FollowMode has to be set by now, since it decides whether the system cursor is warped as
  // well.
  di_SetCursorPos(200, 200);
  s_keyboard_ok = pi_AcquireKeyboard(1);
  di_BuildKeyTable();
  return 1;
}

void di_Shutdown() {
  if (!s_open) return;
  pi_AcquireMouse(0);
  pi_AcquireKeyboard(0);
  pi_Close();
  s_open = 0;
  s_mouse_ok = s_keyboard_ok = 0;
}

int di_IsOpen() { return s_open; }

int di_AcquireMouse(int flag) {
  if (!s_open) return 0;
  return pi_AcquireMouse(flag);
}

int di_AcquireKeyboard(int flag) {
  if (!s_open) return 0;
  return pi_AcquireKeyboard(flag);
}

// The setting is an offset from normal speed: 0 gives 256, a factor of one, and 256 gives 512, a
// factor of two.
void di_SetMouseSpeed(int value) { di_MouseSpeed = value + 256; }

void di_SetCursorArea(int min_x, int min_y, int max_x, int max_y) {
  di_CursorMinX = min_x;
  di_CursorMinY = min_y;
  di_CursorMaxX = max_x;
  di_CursorMaxY = max_y;
}

// Raw and last queued position change together, so di_CursorX and di_CursorY show the new place at
// once. In follow mode the system cursor is left where it is.
void di_SetCursorPos(int x, int y) {
  di_Raw.x = di_LastQueued.x = (int16_t)x;
  di_Raw.y = di_LastQueued.y = (int16_t)y;
  s_sys_x = x;
  s_sys_y = y;
  if (!di_FollowMode) pi_WarpCursor(x, y);
}

void di_SwapButtons() {
  int32_t* b = di_Raw.buttons;
  int32_t t = b[DI_LCLICK]; b[DI_LCLICK] = b[DI_RCLICK]; b[DI_RCLICK] = t;
  t = b[DI_LPRESSED]; b[DI_LPRESSED] = b[DI_RPRESSED]; b[DI_RPRESSED] = t;
}

static int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static int moved_away() {
  // Either axis is enough, and the limit is exclusive: 3 pixels are still a click, 4 a drag.
  return abs(di_Raw.x - s_press_x) > DI_DRAG_PIXELS || abs(di_Raw.y - s_press_y) > DI_DRAG_PIXELS;
}

// Judges the raw state against the press timers, then queues it if it changed. While frozen it
// returns before using up the release edges, so these wait for the first call after the freeze.
void di_QueueMouseEvent() {
  if (di_Frozen) return;
  int32_t* b = di_Raw.buttons;
  int64_t now = now_ticks();

  // Left button.
  if (s_press_l >= 0 && (now - s_press_l > DI_DRAG_TICKS || moved_away())) {
    // The press has become a drag. Its timing stops, and an earlier click is forgotten so that it
    // cannot pair with a later one into a double click.
    b[DI_LDRAG] = 1;
    s_press_l = -1;
    s_last_click = -1;
  }
  // A swallowed release leaves neither click nor drag behind, and the request is used up by it.
  if (s_rel_l && di_Swallow) {
    s_press_l = -1;
    di_Swallow = 0;
    b[DI_LHELD] = b[DI_LCLICK] = b[DI_LDRAG] = 0;
    s_last_click = -1;
  } else {
    // Timing starts at the first pass that sees the button held. The drag test keeps a running
    // drag from being timed as a new press.
    if (b[DI_LHELD] && s_press_l < 0 && !b[DI_LDRAG]) {
      s_press_l = now;
      s_press_x = di_Raw.x;
      s_press_y = di_Raw.y;
    }
    if (s_last_click >= 0 && now - s_last_click > DI_DOUBLE_TICKS) s_last_click = -1;
    if (s_rel_l && b[DI_LCLICK]) {
      // A release also ends the timing of its press, so a released button
      // never turns into a drag afterwards.
      s_press_l = -1;
      // After a click at tick 100, a release at 139 makes a double click, while one at 140 is 40
      // ticks later and counts as a new first click.
      if (s_last_click < 0 || now - s_last_click >= DI_DOUBLE_TICKS) {
        // The release that ends a drag is not reported as a click.
        if (b[DI_LDRAG]) {
          b[DI_LCLICK] = 0;
          b[DI_LDRAG] = 0;
          s_last_click = -1;
        } else {
          s_last_click = now;
        }
      } else {
        // The second release reports a double click in place of a click; forgetting the first
        // click keeps a third release from making another double.
        b[DI_LCLICK] = 0;
        b[DI_LDOUBLE] = 1;
        b[DI_LDRAG] = 0;
        s_last_click = -1;
      }
    }
  }
  // di_ReadMouse calls this again after its loop while the click field may still be set; an edge
  // left standing would then count as a second click.
  s_rel_l = 0;

  // Right button: drags, no double click.
  if (s_press_r >= 0 && (now - s_press_r > DI_DRAG_TICKS || moved_away())) {
    b[DI_RDRAG] = 1;
    s_press_r = -1;
  }
  if (b[DI_RHELD] && s_press_r < 0 && !b[DI_RDRAG]) {
    s_press_r = now;
    s_press_x = di_Raw.x;
    s_press_y = di_Raw.y;
  }
  if (s_rel_r) {
    // Ending a right drag drops its click and also the left button's hold and drag.
    if (b[DI_RDRAG]) {
      b[DI_RCLICK] = b[DI_RDRAG] = 0;
      b[DI_LHELD] = b[DI_LDRAG] = 0;
    }
    s_press_r = -1;
    s_rel_r = 0;
  }

  // Middle button: drags only, a release is never a click.
  if (s_press_m >= 0 && (now - s_press_m > DI_DRAG_TICKS || moved_away())) {
    b[DI_MDRAG] = 1;
    s_press_m = -1;
  }
  if (b[DI_MHELD] && s_press_m < 0 && !b[DI_MDRAG]) {
    s_press_m = now;
    s_press_x = di_Raw.x;
    s_press_y = di_Raw.y;
  }
  if (s_rel_m) {
    b[DI_MCLICK] = 0;
    b[DI_MDRAG] = 0;
    s_press_m = -1;
    s_rel_m = 0;
  }

  // Positions and the pressed fields are not compared, so pointer movement alone adds no entry to
  // the queue.
  static constexpr int kCompared[] = {DI_LCLICK, DI_LHELD, DI_LDRAG, DI_LDOUBLE, DI_RCLICK, DI_RHELD,
                                      DI_RDRAG, DI_MCLICK, DI_MHELD, DI_MDRAG, DI_WHEEL_DOWN, DI_WHEEL_UP};
  int differs = 0;
  for (int i : kCompared)
    if (b[i] != di_LastQueued.buttons[i]) differs = 1;
  // When the last entry is taken, the change is not queued. This test also keeps top + 1 inside
  // the array.
  if (differs && !di_Queue[DI_QUEUE - 1].queued) {
    // The state goes behind the highest occupied entry even if lower ones are free: with 3 and 4
    // taken it goes to 5. di_NextInputEvent takes the lowest first, so the order of events is
    // kept.
    int top = 0;
    for (int i = 1; i < DI_QUEUE; i++)
      if (di_Queue[i].queued) top = i;
    di_Queue[top + 1] = di_Raw;
    di_Queue[top + 1].queued = 1;
  }
  // Updated even when nothing was queued, so the next comparison and the cursor aliases see the
  // newest state.
  di_LastQueued = di_Raw;
  di_LastQueued.queued = 0;
}

// Removes the events of one record; held and drag fields stay, as they last until the release.
static void clear_raw_events() {
  int32_t* b = di_Raw.buttons;
  b[DI_LCLICK] = b[DI_LPRESSED] = b[DI_LDOUBLE] = 0;
  b[DI_RCLICK] = b[DI_RPRESSED] = 0;
  b[DI_MCLICK] = b[DI_MPRESSED] = 0;
  b[DI_WHEEL_DOWN] = b[DI_WHEEL_UP] = 0;
}

void di_ReadMouse() {
  if (!s_open) return;
  di_Raw.dx = di_Raw.dy = di_Raw.dwheel = 0;
  int32_t* b = di_Raw.buttons;
  pi_Record r;
  while (pi_ReadMouse(&r)) {
    clear_raw_events();
    int down = (r.data & 0x80) != 0;
    switch (r.ofs) {
      case PI_MOUSE_X: {
        // The conversion to int drops fractions toward zero: at speed 384 a movement of 1 becomes
        // 1.5 and counts as 1, and -1 counts as -1.
        int d = (int)((double)di_MouseSpeed / 256.0 * r.data);
        di_Raw.x = (int16_t)(di_Raw.x + d);
        di_Raw.dx = (int16_t)d;
        break;
      }
      case PI_MOUSE_Y: {
        int d = (int)((double)di_MouseSpeed / 256.0 * r.data);
        di_Raw.y = (int16_t)(di_Raw.y + d);
        di_Raw.dy = (int16_t)d;
        break;
      }
      case PI_MOUSE_Z: {
        int amount = (di_MouseSpeed * r.data) >> 8;
        if (amount > 0) b[DI_WHEEL_UP] = 1;
        if (amount < 0) b[DI_WHEEL_DOWN] = 1;
        di_Raw.wheel = (int16_t)(di_Raw.wheel + amount);
        di_Raw.dwheel = (int16_t)amount;
        di_QueueMouseEvent();
        break;
      }
      case PI_MOUSE_BUTTON0:
      case PI_MOUSE_BUTTON1:
      case PI_MOUSE_BUTTON2: {
        int base = r.ofs == PI_MOUSE_BUTTON0 ? DI_LCLICK : r.ofs == PI_MOUSE_BUTTON1 ? DI_RCLICK : DI_MCLICK;
        int pressed = base == DI_LCLICK ? DI_LPRESSED : base == DI_RCLICK ? DI_RPRESSED : DI_MPRESSED;
        if (down) {
          // Relies on the order in di.h, where each button's held index directly follows its click
          // index.
          b[base + 1] = 1;  // held
          b[base] = 0;
          // A left press is not reported while the frame shows a right drag, though the hold is
          // still recorded.
          if (base != DI_LCLICK || !di_Frame.buttons[DI_RDRAG]) b[pressed] = 1;
        } else {
          b[base] = 1;
          b[base + 1] = 0;
          (base == DI_LCLICK ? s_rel_l : base == DI_RCLICK ? s_rel_r : s_rel_m) = 1;
        }
        if (di_Swap) {
          di_SwapButtons();
          // The release edge follows the click it belongs to.
          int t = s_rel_l; s_rel_l = s_rel_r; s_rel_r = t;
        }
        di_QueueMouseEvent();
        break;
      }
      default: break;
    }
  }
  // The accumulated position is limited once, after the whole batch of records.
  di_Raw.x = (int16_t)clampi(di_Raw.x, di_CursorMinX, di_CursorMaxX);
  di_Raw.y = (int16_t)clampi(di_Raw.y, di_CursorMinY, di_CursorMaxY);
  if (di_FollowMode) {
    int cx, cy;
    pi_GetCursorPos(&cx, &cy);
    // While following, the system cursor's position replaces the sum of the movements. Otherwise
    // its offset from the anchor is added and it is warped back: with the anchor at 200 and the
    // cursor at 205, x gains 5 and the next offset again starts from 200.
    if (di_PointerFollow) {
      di_Raw.x = (int16_t)clampi(cx, di_CursorMinX, di_CursorMaxX);
      di_Raw.y = (int16_t)clampi(cy, di_CursorMinY, di_CursorMaxY);
    } else {
      di_Raw.x = (int16_t)clampi(di_Raw.x + cx - s_sys_x, di_CursorMinX, di_CursorMaxX);
      di_Raw.y = (int16_t)clampi(di_Raw.y + cy - s_sys_y, di_CursorMinY, di_CursorMaxY);
      if (cx != s_sys_x || cy != s_sys_y) pi_WarpCursor(s_sys_x, s_sys_y);
    }
  }
  // Needed even without any record, because a press held still turns into a drag by time alone.
  di_QueueMouseEvent();
}

// Several presses in one batch all mark their keys held, but the last one becomes di_Key.
void di_ReadKeyboard() {
  di_Key = di_KeyRepeated = 0;
  int new_key = 0;
  pi_Record r;
  while (s_open && pi_ReadKeyboard(&r)) {
    // Records are still taken from the device while frozen, so they do not arrive in a burst
    // afterwards.
    if (di_Frozen) continue;
    int scan = (int)(r.ofs & 0xFF);
    if (r.data & 0x80) {
      di_Key = scan;
      di_KeyHeld[scan] = 1;
      new_key = 1;
    } else {
      di_KeyHeld[scan] = 0;
      di_KeyReleased[scan] = 1;
    }
  }
  uint32_t now = tb_RealTicks;
  if (new_key) {
    di_RepeatKey = di_Key;
    // A key pressed at tick 100 stores 109, so its first repeat comes once 114 is passed, at 115.
    // That stores 115, and the next follows at 121. The signed difference below holds when the
    // tick counter wraps.
    di_RepeatTime = now + DI_REPEAT_DELAY;
  } else if (di_RepeatKey) {
    if (!di_KeyHeld[di_RepeatKey]) {
      di_RepeatKey = 0;
    } else if ((int32_t)(now - (di_RepeatTime + DI_REPEAT_STEP)) > 0) {
      di_Key = di_RepeatKey;
      di_KeyRepeated = 1;
      di_RepeatTime = now;
    }
  }
}

void di_NextInputEvent() {
  // The position comes from the latest state rather than the queue entry taken below, so the
  // pointer does not lag behind waiting clicks.
  if (di_PointerFollow) {
    di_Frame.x = di_LastQueued.x;
    di_Frame.y = di_LastQueued.y;
    di_Frame.wheel = di_LastQueued.wheel;
  }
  int32_t* f = di_Frame.buttons;
  // Events last one frame; held and drag fields keep their values until a queued state replaces
  // them.
  f[DI_LCLICK] = f[DI_LPRESSED] = f[DI_RCLICK] = f[DI_RPRESSED] = f[DI_MCLICK] = f[DI_MPRESSED] = 0;
  // A double click and a wheel turn are events too: each stays one frame.
  f[DI_LDOUBLE] = f[DI_WHEEL_DOWN] = f[DI_WHEEL_UP] = 0;
  // Takes the oldest waiting state and stops, leaving the others for later frames.
  for (int i = 1; i < DI_QUEUE; i++) {
    if (!di_Queue[i].queued) continue;
    di_Queue[i].queued = 0;
    memcpy(di_Frame.buttons, di_Queue[i].buttons, sizeof(di_Frame.buttons));
    di_Frame.dx = di_Queue[i].dx;
    di_Frame.dy = di_Queue[i].dy;
    di_Frame.dwheel = di_Queue[i].dwheel;
    break;
  }
  di_ReadKeyboard();
}

static void clear_fields(di_InputState& s, std::initializer_list<int> fields) {
  for (int i : fields) s.buttons[i] = 0;
}

// Clearing di_LastQueued along with di_Raw keeps the next comparison from taking the clearing for
// a change. States already queued are not touched.
void di_ClearInput() {
  for (di_InputState* s : {&di_Frame, &di_Raw, &di_LastQueued})
    clear_fields(*s, {DI_LPRESSED, DI_LHELD, DI_LDRAG, DI_RCLICK, DI_RPRESSED, DI_RHELD, DI_RDRAG});
}

void di_ClearClicks() {
  for (di_InputState* s : {&di_Frame, &di_Raw, &di_LastQueued})
    clear_fields(*s, {DI_RCLICK, DI_RPRESSED, DI_RHELD, DI_RDRAG});
}

// Bits 0 to 2 are left pressed, click and held, bits 3 to 5 the same for the right. Mask 5 clears
// left pressed and held, or the right ones when the buttons are swapped.
void di_ClearButtons(int mask) {
  int lp = DI_LPRESSED, lc = DI_LCLICK, lh = DI_LHELD, rp = DI_RPRESSED, rc = DI_RCLICK, rh = DI_RHELD;
  if (di_Swap) {
    std::swap(lp, rp);
    std::swap(lc, rc);
    std::swap(lh, rh);
  }
  const int fields[6] = {lp, lc, lh, rp, rc, rh};
  for (di_InputState* s : {&di_Frame, &di_LastQueued})
    for (int bit = 0; bit < 6; bit++)
      if (mask & (1 << bit)) s->buttons[fields[bit]] = 0;
}

void di_BuildKeyTable() {
  for (uint16_t& e : di_KeyTable) e = DI_NO_KEY;
  auto put = [](int c, int code) {
    // The first key found for a character keeps it, so the order of the passes below gives plain
    // keys precedence over Shift, and Shift over AltGr. A character of 0 is ignored.
    if (c > 0 && c < 256 && di_KeyTable[c] == DI_NO_KEY) di_KeyTable[c] = (uint16_t)code;
  };
  for (int scan = 1; scan < 256; scan++) put(pi_KeyChar(scan, PI_LAYER_PLAIN), scan);
  for (int scan = 1; scan < 256; scan++) put(pi_KeyChar(scan, PI_LAYER_SHIFT), scan | DI_SHIFT);
  // AltGr is Ctrl+Alt; its characters are kept under Alt alone.
  for (int scan = 1; scan < 256; scan++) put(pi_KeyChar(scan, PI_LAYER_ALTGR), scan | DI_ALT);
  // Control characters: Ctrl with a letter, Ctrl+Enter a line feed,
  // Ctrl+Backspace the delete character.
  for (int c = 1; c <= 26; c++) {
    // Finds the key that types the letter in the current layout: for c = 3 it looks for 'c' and
    // enters that key with Ctrl.
    for (int scan = 1; scan < 256; scan++)
      if (pi_KeyChar(scan, PI_LAYER_PLAIN) == 'a' + c - 1) {
        put(c, scan | DI_CTRL);
        break;
      }
  }
  put(10, 28 | DI_CTRL);
  put(127, 14 | DI_CTRL);
}

int di_ScanCodeToChar(int shift, int ctrl, int alt, int scan) {
  static constexpr char kPad[] = "789-456+1230";
  // This scan range is mapped by position whatever the modifiers: 71 gives '7', 82 gives '0'.
  if (scan >= 71 && scan <= 82) return kPad[scan - 71];
  int code = (scan & 0xFF) | (shift ? DI_SHIFT : 0) | (ctrl ? DI_CTRL : 0) | (alt ? DI_ALT : 0);
  // Searches the table backwards for exactly this key and modifier set. The table holds one
  // combination per character, so a second key typing the same character gives 0.
  for (int c = 0; c < 256; c++)
    if (di_KeyTable[c] == code) return c;
  return 0;
}
