/*
 * Opens a DirectDraw display and gives the program a back buffer to draw in, with the state kept
 * in module globals. dd_CreateDirectDraw picks a device and makes the DirectDraw objects, then
 * dd_OpenDisplay adds the surfaces and works out the pixel format. A frame is drawn between
 * dd_LockScreen and dd_UnlockScreen and shown by dd_Flip. Types 1 and 2 blit to a window, types 3
 * and 4 flip in full screen; types 2 and 4 draw into membuff, which is copied to the back buffer
 * first. dd_CloseDisplay also releases the DirectDraw objects, so reopening starts again at
 * dd_CreateDirectDraw.
 */
#include "dd_vesa.h"

#include <cstdio>
#include <cstring>

#include "err.h"
#include "mem.h"
#include "reg.h"

dx6_DirectDraw* dd_DDBase;
dx6_DirectDraw* dd_DD;
dx6_Surface* dd_FrontBuffer;
dx6_Surface* dd_BackBuffer;
dx6_Clipper* lpClipper;
void* dd_Window;
int dd_Type;
int xres, yres, bpp;
int dd_BitPlanes;
int dd_BytesPerPixel;
// System-memory frame of types 2 and 4, with xres * dd_BytesPerPixel bytes per row and no padding;
// null for the types that draw straight into the back buffer.
uint8_t* membuff;
uint8_t* dd_TopRow;
// Start of row 0 while the screen is locked, null otherwise; the unlock and the line drawing both
// use it as the "is locked" test.
uint8_t* dd_Screen;
// Pitch of the most recent successful lock, whichever surface it was on. Locking another surface
// while the screen is locked replaces the values that Put16 relies on.
int dd_PitchBytes, dd_PitchPixels;
uint32_t dd_RedMask, dd_GreenMask, dd_BlueMask;
int rShift, gShift, bShift;
int dd_RedBits, dd_GreenBits, dd_BlueBits;
// Bits a component loses when 8 bits are packed into the display format: 8 minus the component's
// width, so 3 for a 5-bit red.
int rLoss, gLoss, bLoss;
int dd_FormatCode;
int dd_Mmx;
int dd_Has800x600, dd_Has1024x768, dd_Has1152x864;
int dd_TripleBuffer;
int dd_ScreenCleared, dd_ViewportCleared;
int dd_Page;
int dd_BoundLeft, dd_BoundTop, dd_BoundRight, dd_BoundBottom;
dx6_Result dd_Result;
dd_DeviceRecord dd_Devices[DD_MAX_DEVICES];
int dd_DeviceCount;
d3d_Card d3d_Cards[DD_MAX_DEVICES];
int d3d_CardCount;

namespace {

const char kDefaultGuidText[] = "00000000-0000-0000-0000000000000000";
// The tag of the surface names; its last byte is 0x51 + the name's index.
const dx6_Guid kUserData = {0x6f72766b, 0x6464, 0x6e6d, {0x73, 0x75, 0x72, 0x66, 0x61, 0x63, 0x65, 0x51}};

const dx6_Guid* s_ChosenGuid;

}  // namespace

// Hands the result straight back, so a call can be wrapped inside a condition. dd_Result is set
// before dd_ErrorString runs because the text is built from that global and not from an argument.
dx6_Result dd_Check(dx6_Result r, const char* file, int line, const char* call) {
  dd_Result = r;
  if (r != DD_OK) dd_ErrorString(file, line, call);
  return r;
}

// ------------------------------------------------------------ GUID texts

char* dd_GuidToText(const dx6_Guid* g, char* buffer) {
  // The buffer must hold 36 bytes: 32 hex digits, 3 dashes and the terminator.
  if (!g || !buffer) return nullptr;
  snprintf(buffer, 36, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", g->data1, g->data2, g->data3, g->data4[0],
           g->data4[1], g->data4[2], g->data4[3], g->data4[4], g->data4[5], g->data4[6], g->data4[7]);
  return buffer;
}

int dd_TextToGuid(const char* text, dx6_Guid* g) {
  if (!text || !text[0] || !g) return 0;
  unsigned a, b, c, d[8];
  // All 11 fields must convert. The values go to locals first, so a malformed text leaves the
  // caller's GUID untouched.
  if (sscanf(text, "%8x-%4x-%4x-%2x%2x%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
             &d[6], &d[7]) != 11)
    return 0;
  g->data1 = a;
  g->data2 = (uint16_t)b;
  g->data3 = (uint16_t)c;
  for (int i = 0; i < 8; i++) g->data4[i] = (uint8_t)d[i];
  return 1;
}

// ------------------------------------------------------------ devices

int dd_EnumDirectDrawCallback(const dx6_Guid* guid, const char* description, const char* driver, void* ctx,
                              void* monitor) {
  (void)ctx;
  (void)monitor;
  // Returning 0 stops the enumeration, here and after the last free record has been filled.
  if (dd_DeviceCount >= DD_MAX_DEVICES) return 0;
  dd_DeviceRecord& r = dd_Devices[dd_DeviceCount++];
  std::memset(&r, 0, sizeof r);
  if (guid) {
    r.guid = *guid;
    // The pointer refers to the copy inside this same table entry. It stays valid until the table
    // is refilled, but a record copied elsewhere would still point back here.
    r.guid_ptr = &r.guid;
  }
  snprintf(r.description, sizeof r.description, "%s", description ? description : "");
  snprintf(r.driver, sizeof r.driver, "%s", driver ? driver : "");
  return dd_DeviceCount < DD_MAX_DEVICES;
}

void dd_DeviceDialog(int depth, void* ignored, void* parent, int only3d, dx6_Direct3D* d3d) {
  (void)ignored;
  (void)parent;
  (void)only3d;
  (void)d3d;
  dd_BitPlanes = depth;
  // The dialog lives in the outside library "d3_resource.dll", which this
  // program does not ship: as when it cannot be loaded, nothing happens.
}

// Looks up the device whose GUID text is stored under the given value name. Returns 1 with *out
// set, where null stands for the primary driver, and 0 when the key, the value, a readable GUID or
// a matching device is absent.
static int ChooseFromRegistry(const char* value, const dx6_Guid** out) {
  int key = reg_OpenKey("dd_vesa", 1);
  if (key == -1) return 0;
  char text[128] = {};
  int got = reg_ReadString(key, value, text);
  reg_CloseKey(key);
  if (!got) return 0;
  // The compared size includes the terminator, so the whole text must match and not just its
  // beginning.
  if (std::memcmp(text, kDefaultGuidText, sizeof kDefaultGuidText) == 0) {
    *out = nullptr;
    return 1;
  }
  dx6_Guid g;
  if (!dd_TextToGuid(text, &g)) return 0;
  int found = 0;
  // Records with a null guid_ptr are skipped, as their zeroed guid is not a real identity. The
  // loop runs to the end, so the last of several equal entries is taken.
  for (int i = 0; i < dd_DeviceCount; i++)
    if (dd_Devices[i].guid_ptr && std::memcmp(&dd_Devices[i].guid, &g, sizeof g) == 0) {
      *out = dd_Devices[i].guid_ptr;
      found = 1;
    }
  return found;
}

int dd_CreateDirectDraw(int type, int depth, void* parent, void* ignored) {
  (void)ignored;
  dd_DeviceCount = 0;
  // Types 3 and 4, the full-screen ones, also list secondary and non-display devices; for the
  // windowed types the flags stay 0.
  uint32_t flags = type >= 3 ? DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES |
                                   DDENUM_NONDISPLAYDEVICES
                             : 0;
  if (DD_CALL(DirectDrawEnumerateExA(dd_EnumDirectDrawCallback, nullptr, flags)) != DD_OK || dd_DeviceCount == 0)
    return 0;
  const dx6_Guid* chosen = nullptr;
  // A single device leaves nothing to choose, so neither the registry nor the dialog is consulted.
  if (dd_DeviceCount == 1) {
    chosen = dd_Devices[0].guid_ptr;
  } else {
    int done = 0;
    // The registry is read, then the dialog gets one chance to store a choice, then the registry
    // is read again. If that fails too, the null GUID selects the primary driver.
    for (int pass = 0; pass < 2 && !done; pass++) {
      done = ChooseFromRegistry("dd_Guid", &chosen);
      if (!done && pass == 0) dd_DeviceDialog(depth, nullptr, parent, 0, nullptr);
    }
    if (!done) chosen = nullptr;
  }
  s_ChosenGuid = chosen;
  if (DD_CALL(DirectDrawCreate(chosen, &dd_DDBase, nullptr)) != DD_OK) {
    err_Message("Unable to create DirectDraw-Object");
    dd_DDBase = nullptr;
    return 0;
  }
  // Two references are held from here on, the base object and the interface queried from it, and
  // dd_CloseDisplay releases both. A failed query must drop the base at once, or the pair would be
  // left half set.
  if (DD_CALL(dx6_QueryDirectDraw4(dd_DDBase, &dd_DD)) != DD_OK) {
    dx6_Release(dd_DDBase);
    dd_DDBase = nullptr;
    dd_DD = nullptr;
    return 0;
  }
  return 1;
}

int dd_EnumVideoModesCallback(const dx6_SurfaceDesc* m, void* ctx) {
  // The context pointer carries the wanted bit depth itself, not an address.
  int depth = (int)(intptr_t)ctx;
  if ((m->ddpfPixelFormat.dwFlags & DDPF_RGB) && (int)m->ddpfPixelFormat.dwRGBBitCount == depth) {
    if (m->dwWidth == 800 && m->dwHeight == 600) dd_Has800x600 = 1;
    if (m->dwWidth == 1024 && m->dwHeight == 768) dd_Has1024x768 = 1;
    if (m->dwWidth == 1152 && m->dwHeight == 864) dd_Has1152x864 = 1;
  }
  // A nonzero answer keeps the enumeration going, so a single pass can set all three flags.
  return 1;
}

int dd_EnumVideoModes(int type, int depth, void* parent, void* ignored) {
  dd_Has800x600 = dd_Has1024x768 = dd_Has1152x864 = 0;
  // Works before dd_CreateDirectDraw as well: without dd_DD a temporary pair of objects on the
  // primary driver is made and released again below. An existing dd_DD is only borrowed.
  dx6_DirectDraw* dd = dd_DD;
  dx6_DirectDraw* temp_base = nullptr;
  if (!dd) {
    (void)type;
    (void)parent;
    (void)ignored;
    if (DD_CALL(DirectDrawCreate(nullptr, &temp_base, nullptr)) != DD_OK) return 0;
    if (DD_CALL(dx6_QueryDirectDraw4(temp_base, &dd)) != DD_OK) {
      dx6_Release(temp_base);
      return 0;
    }
  }
  DD_CALL(dx6_EnumDisplayModes(dd, DDEDM_STANDARDVGAMODES, nullptr, (void*)(intptr_t)depth,
                               dd_EnumVideoModesCallback));
  if (temp_base) {
    dx6_Release(dd);
    dx6_Release(temp_base);
  }
  return 1;
}

int dd_DetectMmx() {
#if defined(__x86_64__) || defined(__i386__)
  // Every x86-64 processor has MMX; __builtin_cpu_supports asks CPUID.
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx") ? 1 : 0;
#else
  return 0;
#endif
}

// ------------------------------------------------------------ open, close

static void MaskShift(uint32_t mask, int depth, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  // A zero mask gives shift 0 and width 0. For 0xF800 at depth 16 the first loop shifts 11 times
  // down to 0x1F, and the second counts 5 set bits.
  if (!mask) return;
  for (int i = 0; i < depth && !(mask & 1); i++) {
    mask >>= 1;
    (*shift)++;
  }
  for (int i = 0; i < depth && (mask & 1); i++) {
    mask >>= 1;
    (*bits)++;
  }
}

// Turns a failed setup call into a full teardown and returns 1. dd_CloseDisplay decides by dd_Type
// what to release, so the type has to be stored before the first use of this.
static int Fatal(dx6_Result r) {
  if (r == DD_OK) return 0;
  dd_CloseDisplay();
  return 1;
}

static void Name(dx6_Surface* s, const char* name) { dd_SetSurfaceName(s, name, 0); }

int dd_OpenDisplay(int w, int h, int depth, int type, void* window, void* ignored, int triple) {
  (void)ignored;
  // The refusals before the cooperative level is set leave the DirectDraw objects alive. Later
  // failures in setting up the surfaces go through dd_CloseDisplay, after which
  // dd_CreateDirectDraw is needed before another attempt.
  if (!dd_DD) return 0;
  dd_Type = type;
  dd_Window = window;
  xres = w;
  yres = h;
  bpp = depth;
  dd_BitPlanes = depth;
  dd_Screen = nullptr;
  membuff = nullptr;
  dd_TopRow = nullptr;
  rShift = gShift = bShift = 0;
  dd_ScreenCleared = dd_ViewportCleared = 0;
  // Rounds up to whole bytes: depth 15 gives (22 / 8 * 8) / 8 = 2, the same as depth 16.
  dd_BytesPerPixel = ((depth + 7) / 8 * 8) / 8;
  // The floor tiles have plain C++ forms of their wide integer paths, so a
  // processor without MMX keeps the display (the flag is still kept).
  dd_Mmx = dd_DetectMmx();
  dd_Has800x600 = dd_Has1024x768 = dd_Has1152x864 = 0;
  dd_TripleBuffer = 0;
  if (w < 1 || h < 1 || w > 4096 || h > 4096) return 0;
  size_t pitch = (size_t)w * dd_BytesPerPixel;
  if (type == 2 || type == 4) {
    membuff = (uint8_t*)m_alloc_debug(pitch * h, "dd:membuff");
    if (!membuff) return 0;
  }
  if (type == 0) {
    // The GDI display type needs a window system bitmap; the program never
    // chooses it, and this build has none.
    return 0;
  }
  if (type == 1 || type == 2) {
    if (Fatal(DD_CALL(dx6_SetCooperativeLevel(dd_DD, dd_Window, DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES | DDSCL_FPUSETUP))))
      return 0;
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (Fatal(DD_CALL(dx6_CreateSurface(dd_DD, &d, &dd_FrontBuffer, nullptr)))) return 0;
    Name(dd_FrontBuffer, "dd_FrontBuffer");
    // The clipper ties blits on the primary surface, which covers the whole desktop, to the
    // visible area of the window.
    if (Fatal(DD_CALL(dx6_CreateClipper(dd_DD, 0, &lpClipper, nullptr)))) return 0;
    DD_CALL(dx6_ClipperSetHWnd(lpClipper, 0, dd_Window));
    DD_CALL(dx6_SetClipper(dd_FrontBuffer, lpClipper));
    d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = (uint32_t)w;
    d.dwHeight = (uint32_t)h;
    d.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    if (Fatal(DD_CALL(dx6_CreateSurface(dd_DD, &d, &dd_BackBuffer, nullptr)))) return 0;
    // Restores any surface lost during the setup. The display is closed before the message is
    // raised, so a message box does not appear over a half-open display.
    if (!dd_TestDevice()) {
      dd_CloseDisplay();
      err_Message("Could not restore dd_FrontBuffer(window)!");
      return 0;
    }
    Name(dd_BackBuffer, "dd_BackBuffer");
  } else if (type == 3 || type == 4) {
    // Fills the resolution flags that were reset above; only the full-screen types do this here.
    DD_CALL(dx6_EnumDisplayModes(dd_DD, DDEDM_STANDARDVGAMODES, nullptr, (void*)(intptr_t)depth,
                                 dd_EnumVideoModesCallback));
    if (Fatal(DD_CALL(dx6_SetCooperativeLevel(dd_DD, dd_Window, DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE |
                                                                    DDSCL_FULLSCREEN | DDSCL_FPUSETUP))))
      return 0;
    if (Fatal(DD_CALL(dx6_SetDisplayMode(dd_DD, (uint32_t)w, (uint32_t)h, (uint32_t)depth, 0, DDSDM_STANDARDVGAMODE))))
      return 0;
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    // Starts as a failure, so without the triple request the single back buffer branch below runs
    // directly.
    dx6_Result r = DD_OK - 1;
    if (triple) {
      d.dwBackBufferCount = 2;
      // A refusal here is not recorded: one back buffer is tried next.
      r = dx6_CreateSurface(dd_DD, &d, &dd_FrontBuffer, nullptr);
      if (r == DD_OK) dd_TripleBuffer = 1;
    }
    if (r != DD_OK) {
      d.dwBackBufferCount = 1;
      if (Fatal(DD_CALL(dx6_CreateSurface(dd_DD, &d, &dd_FrontBuffer, nullptr)))) return 0;
    }
    Name(dd_FrontBuffer, "dd_FrontBuffer");
    // The back buffer was created together with the front buffer as part of the flip chain, so it
    // is fetched here and not created.
    uint32_t caps = DDSCAPS_BACKBUFFER;
    if (Fatal(DD_CALL(dx6_GetAttachedSurface(dd_FrontBuffer, &caps, &dd_BackBuffer)))) return 0;
    if (!dd_TestDevice()) {
      dd_CloseDisplay();
      err_Message("Could not restore dd_FrontBuffer!");
      return 0;
    }
    Name(dd_BackBuffer, "dd_BackBuffer");
  } else {
    return 0;
  }
  if (depth > 8) {
    dx6_PixelFormat pf = {};
    pf.dwSize = sizeof pf;
    // No pixel format was requested for the surfaces, so the real masks have to be read back from
    // the buffer.
    DD_CALL(dx6_GetPixelFormat(dd_BackBuffer, &pf));
    dd_RedMask = pf.dwRBitMask;
    dd_GreenMask = pf.dwGBitMask;
    dd_BlueMask = pf.dwBBitMask;
    MaskShift(dd_RedMask, depth, &rShift, &dd_RedBits);
    MaskShift(dd_GreenMask, depth, &gShift, &dd_GreenBits);
    MaskShift(dd_BlueMask, depth, &bShift, &dd_BlueBits);
    rLoss = 8 - dd_RedBits;
    gLoss = 8 - dd_GreenBits;
    bLoss = 8 - dd_BlueBits;
  }
  // Each loss is subtracted at its own decimal place. Widths of 5, 6 and 5 bits have losses 3, 2
  // and 3, giving 888 - 300 - 20 - 3 = 565.
  dd_FormatCode = 888 - 100 * rLoss - 10 * gLoss - bLoss;
  // Has to follow the format code, because dd_MakeColor, which packs the fill colour, depends on
  // it.
  dd_ClearRect(nullptr, 0, 0, 0);
  dd_SetDisplayBounds(0, 0, xres - 1, yres - 1);
  return 1;
}

// Releases the surfaces, both DirectDraw objects and membuff. Each pointer is nulled after its
// release, so a second call finds nothing left to free.
void dd_CloseDisplay() {
  dd_Screen = nullptr;
  dd_ScreenCleared = dd_ViewportCleared = 0;
  // Types 4 and 2 own the same surfaces as 3 and 1 and differ only by membuff, which is freed at
  // the end for either. dd_Type keeps the reduced value afterwards.
  if (dd_Type == 4) dd_Type = 3;
  if (dd_Type == 2) dd_Type = 1;
  if (dd_Type == 1) {
    if (lpClipper) dx6_ClipperRelease(lpClipper);
    lpClipper = nullptr;
    if (dd_FrontBuffer) dx6_SurfaceRelease(dd_FrontBuffer);
    dd_FrontBuffer = nullptr;
    if (dd_BackBuffer) dx6_SurfaceRelease(dd_BackBuffer);
    dd_BackBuffer = nullptr;
    if (dd_DD) dx6_Release(dd_DD);
    dd_DD = nullptr;
    if (dd_DDBase) dx6_Release(dd_DDBase);
    dd_DDBase = nullptr;
  } else if (dd_Type == 3) {
    // The attached back buffer goes with the front buffer; its reference
    // from GetAttachedSurface is dropped first.
    if (dd_BackBuffer) dx6_SurfaceRelease(dd_BackBuffer);
    dd_BackBuffer = nullptr;
    if (dd_FrontBuffer) dx6_SurfaceRelease(dd_FrontBuffer);
    dd_FrontBuffer = nullptr;
    // Exclusive mode is given up only after the surfaces are gone and while dd_DD still exists to
    // take the call.
    if (dd_DD) DD_CALL(dx6_SetCooperativeLevel(dd_DD, dd_Window, DDSCL_NORMAL));
    if (dd_DD) dx6_Release(dd_DD);
    dd_DD = nullptr;
    if (dd_DDBase) dx6_Release(dd_DDBase);
    dd_DDBase = nullptr;
  }
  if (membuff) m_free(membuff);
  membuff = nullptr;
}

void dd_SetDisplayBounds(int left, int top, int right, int bottom) {
  dd_BoundLeft = left;
  dd_BoundTop = top;
  dd_BoundRight = right;
  dd_BoundBottom = bottom;
}

// Restores all lost surfaces and tells whether that worked; with no DirectDraw object or type 0
// there is nothing to restore and the answer is 1. Restoring brings back the memory, not the
// picture.
int dd_TestDevice() {
  if (dd_Type >= 1 && dd_Type <= 4 && dd_DD) return DD_CALL(dx6_RestoreAllSurfaces(dd_DD)) == DD_OK;
  return 1;
}

// ------------------------------------------------------------ locks

static void* LockWith(dx6_Surface* s, uint32_t flags) {
  if (!s) return nullptr;
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  dx6_Result r = DD_CALL(dx6_Lock(s, nullptr, &d, flags, nullptr));
  while (r == DDERR_SURFACELOST) {
    if (DD_CALL(dx6_Restore(s)) != DD_OK) return nullptr;
    // The description is rebuilt for each attempt, since a lock call writes into it.
    d = {};
    d.dwSize = sizeof d;
    r = DD_CALL(dx6_Lock(s, nullptr, &d, flags, nullptr));
  }
  if (r != DD_OK) return nullptr;
  dd_PitchBytes = d.lPitch;
  dd_PitchPixels = dd_BytesPerPixel ? d.lPitch / dd_BytesPerPixel : d.lPitch;
  return d.lpSurface;
}

void* dd_LockSurface(dx6_Surface* s) { return LockWith(s, DDLOCK_WAIT); }

void* dd_LockSurfaceNoSysLock(dx6_Surface* s, uint32_t extra) {
  return LockWith(s, DDLOCK_WAIT | DDLOCK_NOSYSLOCK | extra);
}

void dd_UnlockSurface(dx6_Surface* s) {
  if (s) DD_CALL(dx6_Unlock(s, nullptr));
}

void dd_ReleaseSurface(dx6_Surface* s) {
  if (s) dx6_SurfaceRelease(s);
}

// Points dd_Screen and the pitch at the place the current type draws to. Only types 1 and 3 take a
// real surface lock; the others just hand out memory.
static int LockScreenWith(int nosys) {
  if (dd_Type == 0 && dd_TopRow) {
    dd_Screen = dd_TopRow;
    // Rows run upwards in memory from dd_TopRow, hence the negative pitch: row y starts y * xres *
    // dd_BytesPerPixel bytes before it.
    dd_PitchBytes = -(xres * dd_BytesPerPixel);
    dd_PitchPixels = -xres;
    return 1;
  }
  if (dd_Type == 2 || dd_Type == 4 || dd_Type == 0) {
    dd_Screen = membuff;
    dd_PitchBytes = xres * dd_BytesPerPixel;
    dd_PitchPixels = xres;
    return dd_Screen != nullptr;
  }
  dd_Screen = (uint8_t*)(nosys ? dd_LockSurfaceNoSysLock(dd_BackBuffer, 0) : dd_LockSurface(dd_BackBuffer));
  return dd_Screen != nullptr;
}

int dd_LockScreen() { return LockScreenWith(0); }
int dd_LockScreenNoSysLock() { return LockScreenWith(1); }

void dd_UnlockScreen() {
  // Without a successful lock this does nothing, so an extra call cannot unlock the back buffer
  // twice.
  if (!dd_Screen) return;
  if (dd_Type == 1 || dd_Type == 3) dd_UnlockSurface(dd_BackBuffer);
  dd_Screen = nullptr;
}

// ------------------------------------------------------------ fills

int dd_FillSurface(dx6_Surface* s, const dx6_Rect* rect, uint32_t colour) {
  if (!s) return 0;
  dx6_BltFx fx = {};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = colour;
  // Repeats only after a lost surface was restored. Other errors, or a failed restore, end the
  // loop with 0. A null rect fills the whole surface.
  for (;;) {
    dx6_Result r = DD_CALL(dx6_Blt(s, rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
    if (r == DD_OK) return 1;
    if (r != DDERR_SURFACELOST || DD_CALL(dx6_Restore(s)) != DD_OK) return 0;
  }
}

void dd_ClearRect(const dx6_Rect* rect, int r, int g, int b) {
  // One clear counts for the whole frame, even if it covered only a rectangle: later calls return
  // here until dd_Flip resets the flag.
  if (dd_ScreenCleared) return;
  if (dd_Type == 1 || dd_Type == 3) {
    if (!dd_BackBuffer) return;
    dd_FillSurface(dd_BackBuffer, rect, dd_MakeColor(r, g, b));
  } else {
    if (!membuff) return;
    int pitch = xres * dd_BytesPerPixel;
    if (rect) {
      // Clipped to the buffer: the rectangle comes from the callers' views.
      int l = rect->left < 0 ? 0 : rect->left, t = rect->top < 0 ? 0 : rect->top;
      int rr = rect->right > xres ? xres : rect->right, bb = rect->bottom > yres ? yres : rect->bottom;
      // The l < rr test keeps an empty or fully outside rectangle from producing a negative width,
      // which would become a huge size in memset. With xres 800, a span from -10 to 900 is cut to
      // 0 to 800.
      for (int y = t; y < bb && l < rr; y++)
        std::memset(membuff + (size_t)y * pitch + (size_t)l * dd_BytesPerPixel, 0, (size_t)(rr - l) * dd_BytesPerPixel);
    } else {
      std::memset(membuff, 0, (size_t)pitch * yres);
    }
  }
  dd_ScreenCleared = 1;
}

// ------------------------------------------------------------ present

static void BltToWindow(uint32_t flags, int retry) {
  dx6_Rect src = {0, 0, xres, yres};
  for (;;) {
    dx6_Result r = DD_CALL(dx6_Blt(dd_FrontBuffer, nullptr, dd_BackBuffer, &src, flags, nullptr));
    if (!retry || r != DDERR_SURFACELOST || !dd_TestDevice()) return;
  }
}

static int CopyMembuff() {
  uint8_t* p = (uint8_t*)dd_LockSurface(dd_BackBuffer);
  if (!p) return 0;
  int row = xres * dd_BytesPerPixel;
  // Row by row, because the surface's pitch may exceed the packed row length of membuff.
  // dd_PitchBytes is the back buffer's here, set by the lock just above.
  for (int y = 0; y < yres; y++) std::memcpy(p + (size_t)y * dd_PitchBytes, membuff + (size_t)y * row, (size_t)row);
  dd_UnlockSurface(dd_BackBuffer);
  return 1;
}

static void FlipChain(uint32_t flags, int toggle) {
  for (;;) {
    dx6_Result r = DD_CALL(dx6_Flip(dd_FrontBuffer, nullptr, flags));
    if (r == DD_OK) {
      // Only a flip that succeeded changes the page, so dd_Page stays in step with the chain
      // across retries.
      if (toggle) dd_Page ^= 1;
      return;
    }
    if (r != DDERR_SURFACELOST || !dd_TestDevice()) return;
  }
}

void dd_Flip() {
  // With two back buffers the flip may wait for the vertical sync, since a spare buffer is free to
  // draw in; with one it is asked not to.
  uint32_t flags = dd_TripleBuffer ? DDFLIP_WAIT : DDFLIP_WAIT | DDFLIP_NOVSYNC;
  // Reset before any early return, so the next frame can be cleared even when nothing was
  // presented.
  dd_ScreenCleared = 0;
  dd_ViewportCleared = 0;
  if (!dd_FrontBuffer || !dd_BackBuffer) return;
  switch (dd_Type) {
    case 1: BltToWindow(DDBLT_WAIT | DDBLT_ASYNC, 0); break;
    case 2:
      if (!membuff || !CopyMembuff()) return;
      BltToWindow(DDBLT_WAIT, 1);
      break;
    case 3: FlipChain(flags, 1); break;
    case 4:
      if (!membuff || !CopyMembuff()) return;
      FlipChain(flags, 0);
      break;
    default: break;
  }
}

// ------------------------------------------------------------ colours

uint32_t dd_MakeColor(int r, int g, int b) {
  // Other formats have no packing here and give all ones. With masks F800, 07E0 and 001F, the
  // colour (255, 128, 0) becomes 31 << 11 | 32 << 5 = 0xFC00.
  if (dd_FormatCode != 565 && dd_FormatCode != 555 && dd_FormatCode != 888) return (uint32_t)-1;
  return (uint32_t)(((r & 255) >> rLoss) << rShift | ((g & 255) >> gLoss) << gShift | ((b & 255) >> bLoss) << bShift);
}

// Reverses dd_MakeColor except for the lost low bits, which come back as zero: 0xFFFF in 565
// splits into 248, 252 and 248. A null pointer skips its component.
void dd_SplitColor(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (r) *r = (uint8_t)(((p & dd_RedMask) >> rShift) << rLoss);
  if (g) *g = (uint8_t)(((p & dd_GreenMask) >> gShift) << gLoss);
  if (b) *b = (uint8_t)(((p & dd_BlueMask) >> bShift) << bLoss);
}

void dd_MakeComponentTables(uint32_t rmask, uint32_t gmask, uint32_t bmask, int32_t tables[3][256]) {
  uint32_t masks[3] = {rmask, gmask, bmask};
  for (int k = 0; k < 3; k++) {
    int shift, bits;
    MaskShift(masks[k], 32, &shift, &bits);
    // Each entry is an 8-bit level already moved into place, so a pixel is the OR of three
    // lookups. For mask 07E0, level 128 gives 128 >> 2 = 32, then 32 << 5 = 1024. Components wider
    // than 8 bits use a shift-down of 0, and a zero mask gives zeros.
    for (int i = 0; i < 256; i++) tables[k][i] = bits ? (int32_t)((uint32_t)(i >> (8 - (bits > 8 ? 8 : bits))) << shift) : 0;
  }
}

uint32_t dd_BitsToDepthFlag(int bits) {
  switch (bits) {
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
  }
}

int dd_SetSurfaceName(dx6_Surface* s, const char* text, int index) {
  if (!s || !text) return 0;
  dx6_Guid tag = kUserData;
  // A different index makes a different tag, so one surface can carry several names without one
  // replacing another.
  tag.data4[7] = (uint8_t)(0x51 + index);
  size_t n = std::strlen(text) + 1;
  if (n > 64) n = 64;   // names are short; a longer one is cut
  char buf[64];
  std::memcpy(buf, text, n);
  buf[n - 1] = 0;
  return DD_CALL(dx6_SetPrivateData(s, &tag, buf, (uint32_t)n, 0)) == DD_OK;
}

// ------------------------------------------------------------ lines

// Pixels outside the display are not written: callers draw selection
// frames and debug lines from pointer positions that may leave the screen.
static inline void Put16(int x, int y, uint16_t c) {
  if (!dd_Screen || x < 0 || y < 0 || x >= xres || y >= yres) return;
  // The pitch is counted in pixels and doubled with x, as each pixel takes 2 bytes. The signed
  // arithmetic also allows the negative pitch of a bottom-up screen.
  uint16_t* p = (uint16_t*)(dd_Screen + 2 * ((ptrdiff_t)x + (ptrdiff_t)y * dd_PitchPixels));
  *p = c;
}

void dd_DrawLine16(int x0, int y0, int x1, int y1, uint16_t c) {
  if (!dd_Screen) return;
  // Straight lines run from the smaller coordinate and leave out the larger one: x from 2 to 5
  // writes 2, 3 and 4, and equal end points write nothing. Sloped lines below include both ends.
  if (y0 == y1) {
    int a = x0 < x1 ? x0 : x1, n = x0 < x1 ? x1 - x0 : x0 - x1;
    for (int i = 0; i < n; i++) Put16(a + i, y0, c);
    return;
  }
  if (x0 == x1) {
    int a = y0 < y1 ? y0 : y1, n = y0 < y1 ? y1 - y0 : y0 - y1;
    for (int i = 0; i < n; i++) Put16(x0, a + i, c);
    return;
  }
  int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  int x = x0, y = y0;
  Put16(x, y, c);
  if (dy < dx) {
    // The sign of e decides whether the minor axis steps too. From (0,0) to (4,2), e starts at 0
    // and alternates with -4, giving (0,0), (1,1), (2,1), (3,2), (4,2).
    int e = 2 * dy - dx;
    while (x != x1) {
      x += sx;
      if (e >= 0) {
        y += sy;
        e += 2 * dy - 2 * dx;
      } else {
        e += 2 * dy;
      }
      Put16(x, y, c);
    }
  } else {
    int e = 2 * dx - dy;
    while (y != y1) {
      y += sy;
      if (e >= 0) {
        x += sx;
        e += 2 * dx - 2 * dy;
      } else {
        e += 2 * dx;
      }
      Put16(x, y, c);
    }
  }
}

void dd_Line(int x0, int y0, int x1, int y1, uint32_t c) {
  // Takes its own lock and ends by clearing dd_Screen, so it must not be called while the caller
  // still draws through a screen lock.
  if (!dd_LockScreen()) return;
  dd_DrawLine16(x0, y0, x1, y1, (uint16_t)c);
  dd_UnlockScreen();
}

static bool s_LinesOpen;

void dd_BeginLines() {
  if (s_LinesOpen) err_Message("Missing dd_EndLines!");
  s_LinesOpen = true;
}

void dd_EndLines() {
  if (!s_LinesOpen) err_Message("dd_EndLines called w/o dd_BeginLines!");
  s_LinesOpen = false;
}
