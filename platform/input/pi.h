// Buffered keyboard and mouse devices. Each device keeps the records of what
// happened since it was last read, in arrival order, like a device buffer:
// the keyboard gives (scan code, down/up), the mouse relative motion, wheel
// and button changes. Scan codes are the classic PC set-1 codes with 0xE0
// keys as code + 128 (Escape 1, Enter 28, Left Ctrl 29, keypad Enter 156, End 207).
// Events reach the devices from SDL (also injected ones, SDL_PushEvent).
#pragma once

#include <cstdint>

enum { PI_BUFFER = 128 };

// Mouse record offsets (what changed).
enum { PI_MOUSE_X = 0, PI_MOUSE_Y = 4, PI_MOUSE_Z = 8, PI_MOUSE_BUTTON0 = 12, PI_MOUSE_BUTTON1 = 13, PI_MOUSE_BUTTON2 = 14 };
// Wheel units of one notch.
enum { PI_WHEEL_DELTA = 120 };

struct pi_Record {
  uint32_t ofs;     // keyboard: scan code; mouse: PI_MOUSE_*
  int32_t data;     // keys and buttons: 0x80 down, 0 up; axes: the movement
  uint32_t time;    // ms clock when it arrived
};

// Opens the devices on the SDL event stream (starts SDL's event subsystem
// when needed). 1 on success.
int pi_Open();
void pi_Close();
int pi_IsOpen();

// A device gathers records only while acquired. Acquiring empties its buffer.
int pi_AcquireKeyboard(int flag);
int pi_AcquireMouse(int flag);
int pi_KeyboardAcquired();
int pi_MouseAcquired();

// Takes the oldest record; 1 when there was one. Gathers the system's
// pending events first.
int pi_ReadKeyboard(pi_Record* out);
int pi_ReadMouse(pi_Record* out);
// Records dropped because a buffer was full, since open.
uint32_t pi_Overflows();

// Scan code of an SDL scancode (0 when the key has none), and back.
int pi_ScanFromSdl(int sdl_scancode);
int pi_SdlFromScan(int scan);

// Keyboard layouts of the character tables. Automatic: German when the
// system keymap is German, else the standard (US) table whose letter keys
// follow the system keymap.
enum { PI_LAYOUT_AUTO = -1, PI_LAYOUT_US = 0, PI_LAYOUT_DE = 1 };
void pi_SetKeyLayout(int layout);
int pi_KeyLayout();  // the layout in use (never PI_LAYOUT_AUTO)
// Layers of a key: plain, with Shift, with AltGr (Ctrl+Alt).
enum { PI_LAYER_PLAIN = 0, PI_LAYER_SHIFT = 1, PI_LAYER_ALTGR = 2 };
// The Latin-1 character a key types on a layer of the current layout (0 when
// it types none).
int pi_KeyChar(int scan, int layer);

// Pointer position in window client coordinates, as last reported by the
// motion events (or set by pi_WarpCursor).
void pi_GetCursorPos(int* x, int* y);
// Moves the pointer (and the system cursor where there is a window).
void pi_WarpCursor(int x, int y);
void pi_ShowCursor(int show);
int pi_CursorShown();
