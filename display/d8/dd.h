// The display device of game_d3d8: adapter and mode enumeration, the stored
// choice of adapter and mode, device creation, reset, present, gamma ramp,
// colour packing, debug text and batches of debug lines.
#pragma once

#include <cstdint>

#include "d8.h"
#include "d8x.h"

// One display mode: width, height, depth-buffer format (0 when none is
// needed), back-buffer format.
struct dd_ModeInfo {
  uint32_t Width, Height;
  int DepthFormat;
  int BackFormat;
};
static_assert(sizeof(dd_ModeInfo) == 16);

struct dd_AdapterInfo {
  d8_AdapterIdentifier Identifier;
  d8_Caps Caps;
  uint32_t ModeCount;
  dd_ModeInfo* Modes;   // "dd:ModeInfo"
};

// A mode chooser picks one of the modes by index (negative: none).
typedef int (*dd_ModeChooser)(int count, const dd_ModeInfo* modes);

enum { dd_MAX_LINES = 32 };

extern d8_Direct3D* dd_D3D;
extern d8_Device* dd_Device;
extern d8_PresentParameters dd_PresentParams;
extern d8_Caps dd_Caps;
extern dd_ModeInfo dd_DisplayMode;
extern dd_AdapterInfo* dd_Adapters;   // "dd:AdapterInfo"
extern int dd_AdapterCount;
extern float dd_Brightness[3], dd_Contrast[3], dd_Gamma[3];
extern d8x_Font* dd_Font;
// The resolution the headless or automatic choice aims at when nothing is
// stored (default 1024 x 768).
extern uint32_t dd_WantedWidth, dd_WantedHeight;

int dd_EnumAdapters(uint32_t min_width, uint32_t min_height, int windowed);
void dd_ReleaseAdapters();
void dd_RemoveAdapter(int index);
// window: an SDL_Window to draw in, or null for a window of our own.
int dd_CreateDevice(void* window, dd_ModeChooser chooser, int windowed, int extra_buffers);
// The adapter and mode choice. With a window on a screen it shows the
// dialog below until it is closed; without one (headless) it stores the
// first adapter and the mode nearest the wanted (or stored) one. Either way
// "d8_Guid" and "d8_Mode" are written. 0 without adapters.
int dd_ModeDialog(void* window);

// ---------------------------------------------------- the mode dialog
// Controls: the adapter list, the mode list, the labels above them, OK.
enum { DD_IDOK = 1, DD_CTL_ADAPTERS = 102, DD_CTL_MODES = 103, DD_CTL_LABEL1 = 104, DD_CTL_LABEL2 = 105 };
// Messages of the dialog procedure. A command carries the control in the
// low word of wparam and the notification in the high word.
enum { DD_WM_CLOSE = 0x0010, DD_WM_INITDIALOG = 0x0110, DD_WM_COMMAND = 0x0111 };
enum { DD_CBN_SELCHANGE = 1 };
// The display texts of the title and the two labels.
enum { DD_TXT_TITLE = 14463, DD_TXT_ADAPTER = 14464, DD_TXT_MODE = 14466 };
enum { DD_DLG_ITEMS = 256, DD_DLG_ITEM_SIZE = 160, DD_DLG_TEXT_SIZE = 128 };
struct dd_DialogList {
  int count;
  int sel;       // -1 none
  int enabled;
  char items[DD_DLG_ITEMS][DD_DLG_ITEM_SIZE];
};
struct dd_ModeDialogState {
  int open;          // from the init to the end of the dialog
  int last_adapter;  // the adapter selection handled last, -1 none
  char title[DD_DLG_TEXT_SIZE];
  char label_adapter[DD_DLG_TEXT_SIZE];
  char label_mode[DD_DLG_TEXT_SIZE];
  dd_DialogList adapters, modes;
};
extern dd_ModeDialogState dd_Dialog;
// The program's display texts by number (null or an empty text: the
// dialog's own wording). The shell sets it once its texts are loaded.
typedef const char* (*dd_TextFn)(int id);
extern dd_TextFn dd_DialogText;
// The dialog procedure; 1 when it handled the message.
intptr_t dd_ModeDialogProc(int msg, uintptr_t wparam, intptr_t lparam);
// Sets a list's selection without a notification; 0 for a bad control or index.
int dd_DialogSelect(int control, int index);
// The dialog's picture (DD_DLG_W x DD_DLG_H words 0xAARRGGBB) and its input:
// a key's scan code (Up, Down, Page Up/Down move the focused list, Tab
// switches lists, Enter is OK, Escape closes) and a click in dialog
// coordinates. What the view of an open dialog uses; ignored when closed.
enum { DD_DLG_W = 480, DD_DLG_H = 320 };
int dd_DrawModeDialog(uint32_t* pixels);
void dd_ModeDialogKey(int scan);
void dd_ModeDialogClick(int x, int y);
int dd_ReadModeSettings(int* adapter, dd_ModeInfo* mode);
int dd_WriteModeSettings(int adapter, const dd_ModeInfo* mode);
// Index of the adapter's mode nearest to the wanted one by
// |format difference| + 4 * (|width difference| + |height difference|).
int dd_NearestMode(const dd_AdapterInfo* adapter, const dd_ModeInfo* wanted);
int dd_Reset();
d8_Result dd_TestDevice();
void dd_Present();
void dd_SetGamma(const float brightness[3], const float contrast[3], const float gamma[3]);
void dd_ApplyGammaRamp();
void dd_ComputeGammaRamp(d8_GammaRamp* out);
uint32_t dd_MakeColor(int red, int green, int blue);
// The same packing for a given back-buffer format.
uint32_t dd_PackColor(int format, int red, int green, int blue);
void dd_CreateDeviceObjects();
void dd_LoseDeviceObjects();
void dd_DrawDebugText(int x, int y, const char* text, int red, int green, int blue);
void dd_BeginLines();
void dd_Line(int x1, int y1, int x2, int y2, uint32_t colour);
void dd_EndLines();
int dd_LineCount();   // vertices in the open batch, -1 when none is open
void dd_Shutdown();
