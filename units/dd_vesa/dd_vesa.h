// The display device of game_ddraw: the DirectDraw device and display
// mode, the front and back buffers of the five display types, the pixel
// format as shifts and losses, locking, clearing, filling and presenting the
// back buffer, lost surfaces, colour packing, lines, and copying, scaling
// and converting pictures between surface descriptions.
#pragma once

#include <cstdint>

#include "dx6.h"

enum { DD_MAX_DEVICES = 8 };

struct dd_DeviceRecord {
  dx6_Guid* guid_ptr;   // null for the primary display driver, else &guid
  dx6_Guid guid;
  char description[256];
  char driver[256];
};

struct d3d_CardInfo {
  int alpha_blending, stippled_alpha, stipple_only, perspective, clipping, bilinear;
  int needs_zbuffer;
  uint32_t zmode;
  int wbuffer, antialias_sort_independent, dither, subpixel, vertex_fog, multitexture, software;
  uint32_t min_tex_width, min_tex_height, max_tex_width, max_tex_height;
  uint32_t mipfilter;
  uint32_t trans_destblend, trans_srcblend, glow_destblend, glow_srcblend;
};

struct d3d_Card {
  dx6_Guid Guid;
  char description[256];
  char name[256];
  dx6_DeviceDesc desc;
  d3d_CardInfo info;
};

// dd_Display, one module global per field.
extern dx6_DirectDraw* dd_DDBase;
extern dx6_DirectDraw* dd_DD;
extern dx6_Surface* dd_FrontBuffer;
extern dx6_Surface* dd_BackBuffer;
extern dx6_Clipper* lpClipper;
extern void* dd_Window;
extern int dd_Type;
extern int xres, yres, bpp;
extern int dd_BitPlanes;
extern int dd_BytesPerPixel;
extern uint8_t* membuff;
extern uint8_t* dd_TopRow;
extern uint8_t* dd_Screen;
extern int dd_PitchBytes, dd_PitchPixels;
extern uint32_t dd_RedMask, dd_GreenMask, dd_BlueMask;
extern int rShift, gShift, bShift;
extern int dd_RedBits, dd_GreenBits, dd_BlueBits;
extern int rLoss, gLoss, bLoss;
extern int dd_FormatCode;
extern int dd_Mmx;
extern int dd_Has800x600, dd_Has1024x768, dd_Has1152x864;
extern int dd_TripleBuffer;
extern int dd_ScreenCleared, dd_ViewportCleared;
extern int dd_Page;
extern int dd_BoundLeft, dd_BoundTop, dd_BoundRight, dd_BoundBottom;
extern dx6_Result dd_Result;
extern dd_DeviceRecord dd_Devices[DD_MAX_DEVICES];
extern int dd_DeviceCount;
extern d3d_Card d3d_Cards[DD_MAX_DEVICES];
extern int d3d_CardCount;

// Records a result; a failure goes to dd_ErrorString with where it came from.
dx6_Result dd_Check(dx6_Result r, const char* file, int line, const char* call);
#define DD_CALL(call) dd_Check((call), "Dd_vesa", __LINE__, #call)

int dd_CreateDirectDraw(int type, int depth, void* parent, void* ignored);
int dd_EnumVideoModes(int type, int depth, void* parent, void* ignored);
int dd_OpenDisplay(int xres, int yres, int bpp, int type, void* window, void* ignored, int triple);
void dd_CloseDisplay();
void dd_SetDisplayBounds(int left, int top, int right, int bottom);
int dd_TestDevice();
int dd_LockScreen();
int dd_LockScreenNoSysLock();
void dd_UnlockScreen();
void* dd_LockSurface(dx6_Surface* s);
void* dd_LockSurfaceNoSysLock(dx6_Surface* s, uint32_t extra_flags);
void dd_UnlockSurface(dx6_Surface* s);
void dd_ReleaseSurface(dx6_Surface* s);
int dd_FillSurface(dx6_Surface* s, const dx6_Rect* rect, uint32_t colour);
void dd_ClearRect(const dx6_Rect* rect, int r, int g, int b);
void dd_Flip();
uint32_t dd_MakeColor(int r, int g, int b);
void dd_SplitColor(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
// Draws into the locked screen; clipped to the display (see the .cpp).
void dd_DrawLine16(int x0, int y0, int x1, int y1, uint16_t colour);
// One line through a lock of the screen. The colour is the display pixel in
// its low 16 bits: the game passes -1 for white, which is all ones on both
// 16-bit formats.
void dd_Line(int x0, int y0, int x1, int y1, uint32_t colour);
// The brackets of a line batch, as the game draws its selection frame. This
// display draws each line at once, so there is nothing to gather; an end
// without a begin (or a begin left open) is reported as on the other
// display.
void dd_BeginLines();
void dd_EndLines();
void dd_MakeComponentTables(uint32_t rmask, uint32_t gmask, uint32_t bmask, int32_t tables[3][256]);
int dd_SetSurfaceName(dx6_Surface* s, const char* text, int index);
void dd_ConvertSurface(dx6_SurfaceDesc* dst, const dx6_SurfaceDesc* src);
void dd_ConvertPicture(dx6_SurfaceDesc* dst, void* ignored, const dx6_SurfaceDesc* src,
                       const dx6_PaletteEntry* palette);
uint32_t dd_BitsToDepthFlag(int bits);
// The device dialog of the outside library "d3_resource.dll"; nothing
// happens when the library cannot be loaded.
void dd_DeviceDialog(int depth, void* ignored, void* parent, int only3d, dx6_Direct3D* d3d);
int dd_EnumDirectDrawCallback(const dx6_Guid* guid, const char* description, const char* driver, void* ctx,
                              void* monitor);
int d3d_EnumDeviceCallback(dx6_Guid* guid, const char* description, const char* name, const dx6_DeviceDesc* hw,
                           const dx6_DeviceDesc* sw, void* ctx);
int dd_EnumVideoModesCallback(const dx6_SurfaceDesc* mode, void* ctx);
// The processor reports MMX (x86 only; elsewhere the wide integer paths are
// plain C++ and the display opens all the same).
int dd_DetectMmx();

// GUID texts: "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x".
char* dd_GuidToText(const dx6_Guid* guid, char* buffer);
int dd_TextToGuid(const char* text, dx6_Guid* guid);

// The result texts: builds "name: explanation" of dd_Result and drops it.
void dd_ErrorString(const char* file, int line, const char* call);
// The same text for a result (empty for DD_OK and unknown results), so that
// it can be checked and logged.
const char* dd_ResultText(dx6_Result r, char* buffer, int size);
