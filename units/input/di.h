// Keyboard and mouse input of the game: buffered device records become the
// frame's input state with clicks, double clicks, drags, the wheel, the key
// of the frame with key repeat, and the key table that turns scan codes into
// characters. Times are real ticks of the time base (tb_RealTicks).
#pragma once

#include <cstdint>

// Button events of an input state, by index.
enum {
  DI_LCLICK = 0, DI_LHELD, DI_LDRAG, DI_LPRESSED, DI_LDOUBLE,
  DI_RCLICK, DI_RHELD, DI_RDRAG, DI_RPRESSED,
  DI_MCLICK, DI_MHELD, DI_MDRAG, DI_MPRESSED,
  DI_WHEEL_DOWN, DI_WHEEL_UP,
  DI_BUTTON_COUNT
};

struct di_InputState {
  int16_t x, y, wheel;
  int16_t dx, dy, dwheel;
  int32_t buttons[DI_BUTTON_COUNT];
  int32_t queued;
};

enum { DI_QUEUE = 32 };
// Ticks and pixels that turn a press into a drag, and the double-click window.
enum { DI_DRAG_TICKS = 15, DI_DRAG_PIXELS = 3, DI_DOUBLE_TICKS = 40 };
// Key repeat: first after DI_REPEAT_DELAY + DI_REPEAT_STEP ticks, then every
// DI_REPEAT_STEP + 1 ticks.
enum { DI_REPEAT_DELAY = 9, DI_REPEAT_STEP = 5 };
// di_Init flags.
enum { DI_FLAG_EXCLUSIVE_KEYBOARD = 1, DI_FLAG_BACKGROUND_MOUSE = 2, DI_FLAG_FOLLOW_CURSOR = 4 };

extern di_InputState di_Raw;          // built from the device data
extern di_InputState di_LastQueued;   // the raw state as of the last queueing
extern di_InputState di_Queue[DI_QUEUE];  // entry 0 is never used
extern di_InputState di_Frame;        // what the frame's consumers read
extern int32_t* const di_Buttons;     // di_Frame.buttons
// Latest pointer position (that of the last queued state).
extern int16_t& di_CursorX;
extern int16_t& di_CursorY;

extern int di_MouseSpeed;             // factor, movements x factor / 256
extern int di_CursorMinX, di_CursorMinY, di_CursorMaxX, di_CursorMaxY;
extern int di_Swap;                   // swap left and right buttons
extern int di_Frozen;                 // input frozen (no queueing, keys dropped)
extern int di_Swallow;                // the next left release is no click
// Set by the 2D interface while its pointer follows the system cursor.
extern int di_PointerFollow;
extern int di_FollowMode;             // flag 4 of di_Init

extern uint8_t di_KeyHeld[256];
extern uint8_t di_KeyReleased[256];
extern int di_Key;                    // scan code pressed in this frame, 0 none
extern int di_KeyRepeated;            // 1 when this frame's key is a held key's repeat
extern int di_RepeatKey;
extern uint32_t di_RepeatTime;
// Per character: scan code | 0x100 Shift | 0x200 Ctrl | 0x400 Alt; 0xFFFF none.
extern uint16_t di_KeyTable[256];
enum { DI_SHIFT = 0x100, DI_CTRL = 0x200, DI_ALT = 0x400, DI_NO_KEY = 0xFFFF };

int di_Init(void* window, void* instance, int flags);
void di_Shutdown();
int di_IsOpen();
int di_AcquireMouse(int flag);
int di_AcquireKeyboard(int flag);

void di_NextInputEvent();
void di_ReadMouse();
void di_ReadKeyboard();
void di_QueueMouseEvent();
void di_SwapButtons();

void di_SetCursorPos(int x, int y);
void di_SetMouseSpeed(int value);
void di_SetCursorArea(int min_x, int min_y, int max_x, int max_y);
void di_ClearInput();
void di_ClearClicks();
void di_ClearButtons(int mask);
void di_BuildKeyTable();
int di_ScanCodeToChar(int shift, int ctrl, int alt, int scan);
