/*
 * Lists the display adapters with their usable modes, creates the Direct3D device on one of them
 * and owns the objects that live with it: the debug font, the line buffer and the gamma ramp.
 * dd_EnumAdapters has to run first; dd_CreateDevice then takes the stored choice, or asks through
 * dd_ModeDialog, and turns a mode into dd_PresentParams, which dd_Reset uses again. Lines are
 * collected between dd_BeginLines and dd_EndLines and drawn in one call. Everything is kept in
 * globals, so there is one device at a time, and dd_Shutdown releases it all.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d8_internal.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "reg.h"

d8_Direct3D* dd_D3D;
d8_Device* dd_Device;
d8_PresentParameters dd_PresentParams;
d8_Caps dd_Caps;
dd_ModeInfo dd_DisplayMode;
dd_AdapterInfo* dd_Adapters;
int dd_AdapterCount;
float dd_Brightness[3] = {0, 0, 0};
float dd_Contrast[3] = {1, 1, 1};
float dd_Gamma[3] = {1, 1, 1};
d8x_Font* dd_Font;
uint32_t dd_WantedWidth = 1024, dd_WantedHeight = 768;

namespace {

const char kSubKey[] = "d8_vesa";
// Serves both snprintf and sscanf, so a written identifier reads back field by field. Changing it
// makes identifiers already stored unreadable.
const char kGuidFmt[] = "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x";

// The field order has to follow LINE_FVF: a position already in screen space with its rhw, then
// the diffuse colour. Four floats and the colour make the 20 bytes asserted below.
struct LineVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
static_assert(sizeof(LineVertex) == 20);
// The buffer size is in bytes: 1280 / 20 = 64 vertices, or 32 lines. The limit in dd_Line depends
// on it.
enum { LINE_BUFFER = 1280, LINE_FVF = D8FVF_XYZRHW | D8FVF_DIFFUSE };

void* g_window;
dd_ModeChooser g_chooser;
d8_VertexBuffer* g_lines;
LineVertex* g_line_data;
// Counts vertices written to the open batch, two for each line; -1 means that no batch is open.
int g_line_count = -1;

// Orders by width, then height, then colour depth. Smaller modes therefore come first, and
// Modes[0], the fallback in dd_CreateDevice, is the smallest.
int ModeLess(const dd_ModeInfo& a, const dd_ModeInfo& b) {
  if (a.Width != b.Width) return a.Width < b.Width;
  if (a.Height != b.Height) return a.Height < b.Height;
  return d8_FormatBits(a.BackFormat) < d8_FormatBits(b.BackFormat);
}

void FreeAdapter(dd_AdapterInfo* a) {
  m_free(a->Modes);
  a->Modes = nullptr;
  a->ModeCount = 0;
}

// Modes of one adapter: duplicates (refresh rates) dropped, too small or
// unusable ones removed, a depth format chosen, sorted.
// The first depth format that goes with a back-buffer format, 0 for none.
int DepthFor(uint32_t adapter, int format) {
  // In order of preference. A format has to work as a depth surface and also match the back-buffer
  // format; passing one of the two tests is not enough.
  static const int kDepth[] = {D8FMT_D32, D8FMT_D24X8, D8FMT_D16};
  for (int d : kDepth)
    if (d8_CheckDeviceFormat(dd_D3D, adapter, D8DEVTYPE_HAL, format, D8USAGE_DEPTHSTENCIL, D8RTYPE_SURFACE, d) ==
            D8_OK &&
        d8_CheckDepthStencilMatch(dd_D3D, adapter, D8DEVTYPE_HAL, format, format, d) == D8_OK)
      return d;
  return 0;
}

// Leaves the adapter with no modes when the allocation fails or nothing fits, and dd_EnumAdapters
// then removes it. The list belongs to the adapter and is freed by FreeAdapter.
void CollectModes(uint32_t adapter, dd_AdapterInfo* a, uint32_t minw, uint32_t minh, int windowed,
                  const d8_DisplayMode& desktop, int needs_depth) {
  uint32_t n = d8_GetAdapterModeCount(dd_D3D, adapter);
  // One entry more for the wanted size on the desktop (below).
  a->Modes = (dd_ModeInfo*)m_alloc_debug((n + 1) * sizeof(dd_ModeInfo), "dd:ModeInfo");
  a->ModeCount = 0;
  if (!a->Modes) return;
  for (uint32_t i = 0; i < n; i++) {
    d8_DisplayMode m;
    if (d8_EnumAdapterModes(dd_D3D, adapter, i, &m) != D8_OK) continue;
    int dup = 0;
    for (uint32_t k = 0; k < a->ModeCount && !dup; k++)
      dup = a->Modes[k].Width == m.Width && a->Modes[k].Height == m.Height && a->Modes[k].BackFormat == m.Format;
    if (dup || m.Width < minw || m.Height < minh) continue;
    if (d8_CheckDeviceType(dd_D3D, adapter, D8DEVTYPE_HAL, m.Format, m.Format, windowed) != D8_OK) continue;
    // A window shares the desktop's format, so modes in other formats are of no use to it.
    if (windowed && m.Format != desktop.Format) continue;
    int depth = needs_depth ? DepthFor(adapter, m.Format) : 0;
    if (needs_depth && !depth) continue;
    a->Modes[a->ModeCount++] = {m.Width, m.Height, depth, m.Format};
  }
  // A display need not list the wanted size itself (a desktop of 1280 x 1024
  // often offers only that one mode). A window of the wanted size opens on
  // any desktop it fits in, and full screen shows the picture scaled on the
  // nearest larger mode the display has: so the wanted size is offered in
  // the desktop's format whenever the desktop (windowed) or a kept mode
  // (full screen) holds it.
  int listed = 0;
  for (uint32_t k = 0; k < a->ModeCount && !listed; k++)
    listed = a->Modes[k].Width == minw && a->Modes[k].Height == minh;
  // Kept modes are all at least minw x minh, so for full screen one kept mode is proof enough. For
  // a window on a 1280 x 1024 desktop that lists just that mode, a wanted 1024 x 768 is added here
  // and sorted to the front.
  int holds = windowed ? desktop.Width >= minw && desktop.Height >= minh : a->ModeCount > 0;
  if (!listed && holds && minw > 0 && minh > 0 &&
      d8_CheckDeviceType(dd_D3D, adapter, D8DEVTYPE_HAL, desktop.Format, desktop.Format, windowed) == D8_OK) {
    int depth = needs_depth ? DepthFor(adapter, desktop.Format) : 0;
    // Uses the one extra entry allocated above; a second addition of this kind would need more
    // room.
    if (!needs_depth || depth) a->Modes[a->ModeCount++] = {minw, minh, depth, desktop.Format};
  }
  // Insertion sort keeps equal modes in their order.
  for (uint32_t i = 1; i < a->ModeCount; i++) {
    dd_ModeInfo v = a->Modes[i];
    uint32_t j = i;
    while (j > 0 && ModeLess(v, a->Modes[j - 1])) {
      a->Modes[j] = a->Modes[j - 1];
      j--;
    }
    a->Modes[j] = v;
  }
}

// Direct3D 8 lowers BackBufferCount in the parameters when a request for too many buffers fails,
// so a second call with the same structure can succeed. Without extra buffers one attempt is made.
int TryCreate(uint32_t adapter, uint32_t behaviour, int extra) {
  int tries = extra > 0 ? 2 : 1;
  for (int t = 0; t < tries; t++) {
    if (d8_CreateDevice(dd_D3D, adapter, D8DEVTYPE_HAL, g_window, behaviour, &dd_PresentParams,
                        &dd_Device) == D8_OK)
      return 1;
  }
  return 0;
}

// Compares the identifiers byte by byte. Of two adapters with the same identifier the first is
// found.
int AdapterOfGuid(const d8_Guid& g) {
  for (int i = 0; i < dd_AdapterCount; i++)
    if (memcmp(&dd_Adapters[i].Identifier.DeviceIdentifier, &g, sizeof g) == 0) return i;
  return -1;
}

}  // namespace

int dd_EnumAdapters(uint32_t min_width, uint32_t min_height, int windowed) {
  if (!dd_D3D) {
    dd_D3D = d8_Create(D8_SDK_VERSION);
    if (!dd_D3D) return dd_AdapterCount;
  }
  // Frees the previous list, so pointers into dd_Adapters or its modes do not survive another
  // enumeration.
  dd_ReleaseAdapters();
  uint32_t n = d8_GetAdapterCount(dd_D3D);
  if (n == 0) return 0;
  dd_Adapters = (dd_AdapterInfo*)m_alloc_debug(n * sizeof(dd_AdapterInfo), "dd:AdapterInfo");
  if (!dd_Adapters) {
    err_Message("dd_EnumAdapters(): out of memory");
    return 0;
  }
  dd_AdapterCount = (int)n;
  for (uint32_t i = 0; i < n; i++) {
    dd_AdapterInfo* a = &dd_Adapters[i];
    d8_GetAdapterIdentifier(dd_D3D, i, D8ENUM_NO_WHQL_LEVEL, &a->Identifier);
    d8_GetDeviceCaps(dd_D3D, i, D8DEVTYPE_HAL, &a->Caps);
    d8_DisplayMode desktop;
    d8_GetAdapterDisplayMode(dd_D3D, i, &desktop);
    // Hardware that removes hidden surfaces without a z-buffer can do without a depth format; on
    // other adapters a mode lacking one is dropped.
    int needs_depth = !(a->Caps.RasterCaps & D8PRASTERCAPS_ZBUFFERLESSHSR);
    CollectModes(i, a, min_width, min_height, windowed, desktop, needs_depth);
  }
  // Runs backwards because a removal shifts the later entries down: the indexes still to be
  // visited stay the same.
  for (int i = dd_AdapterCount - 1; i >= 0; i--)
    if (dd_Adapters[i].ModeCount == 0 ||
        (windowed && !(dd_Adapters[i].Caps.Caps2 & D8CAPS2_CANRENDERWINDOWED)))
      dd_RemoveAdapter(i);
  return dd_AdapterCount;
}

void dd_ReleaseAdapters() {
  for (int i = 0; i < dd_AdapterCount; i++) FreeAdapter(&dd_Adapters[i]);
  m_free(dd_Adapters);
  dd_Adapters = nullptr;
  dd_AdapterCount = 0;
}

void dd_RemoveAdapter(int index) {
  if (index < 0 || index >= dd_AdapterCount) return;
  FreeAdapter(&dd_Adapters[index]);
  // The moved entries take their Modes pointers with them, so the freed list has to be the removed
  // adapter's own. Removing the last entry moves zero bytes.
  memmove(&dd_Adapters[index], &dd_Adapters[index + 1],
          (size_t)(dd_AdapterCount - index - 1) * sizeof(dd_AdapterInfo));
  dd_AdapterCount--;
}

// Returns the index of the closest mode, or -1 for an empty list. The depth format plays no part,
// and of equally close modes the first wins.
int dd_NearestMode(const dd_AdapterInfo* a, const dd_ModeInfo* want) {
  if (!a || !want || a->ModeCount == 0) return -1;
  int best = 0;
  long best_d = -1;
  for (uint32_t i = 0; i < a->ModeCount; i++) {
    const dd_ModeInfo& m = a->Modes[i];
    // Size weighs four times as much as the format number. For a wanted 1024 x 768, the same size
    // with a format number 1 away scores 1, while 1152 x 864 in the same format scores 4 * (128 +
    // 96) = 896.
    long d = labs((long)m.BackFormat - want->BackFormat) +
             4 * (labs((long)m.Width - (long)want->Width) + labs((long)m.Height - (long)want->Height));
    if (best_d < 0 || d < best_d) {
      best = (int)i;
      best_d = d;
    }
    if (d == 0) break;
  }
  return best;
}

// Returns 1 only if both strings parse and the adapter is in the current list. The outputs are
// written at the very end, so on failure the caller's values stay as they were.
int dd_ReadModeSettings(int* adapter, dd_ModeInfo* mode) {
  int key = reg_OpenKey(kSubKey, REG_READ);
  if (key < 0) return 0;
  char guid[128], mstr[128];
  int ok = reg_ReadString(key, "d8_Guid", guid) && reg_ReadString(key, "d8_Mode", mstr);
  reg_CloseKey(key);
  if (!ok) return 0;
  unsigned v[11];
  if (sscanf(guid, kGuidFmt, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
             &v[10]) != 11)
    return 0;
  d8_Guid g;
  g.Data1 = v[0];
  g.Data2 = (uint16_t)v[1];
  g.Data3 = (uint16_t)v[2];
  for (int i = 0; i < 8; i++) g.Data4[i] = (uint8_t)v[3 + i];
  unsigned w, h, f, d;
  if (sscanf(mstr, "%ux%ux%ux%u", &w, &h, &f, &d) != 4) return 0;
  int a = AdapterOfGuid(g);
  if (a < 0) return 0;
  if (adapter) *adapter = a;
  // The text is width, height, back-buffer format, depth format, and the struct has the last two
  // swapped: 1024x768x22x0 becomes {1024, 768, 0, 22}.
  if (mode) *mode = {w, h, (int)d, (int)f};
  return 1;
}

int dd_WriteModeSettings(int adapter, const dd_ModeInfo* mode) {
  if (adapter < 0 || adapter >= dd_AdapterCount || !mode) return 0;
  const d8_Guid& g = dd_Adapters[adapter].Identifier.DeviceIdentifier;
  char guid[64], mstr[64];
  snprintf(guid, sizeof guid, kGuidFmt, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
           g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  snprintf(mstr, sizeof mstr, "%ux%ux%ux%u", mode->Width, mode->Height, (unsigned)mode->BackFormat,
           (unsigned)mode->DepthFormat);
  int key = reg_OpenKey(kSubKey, REG_WRITE);
  if (key < 0) return 0;
  // If the identifier cannot be written, the mode is not attempted and the result is 0.
  int ok = reg_WriteString(key, "d8_Guid", guid) && reg_WriteString(key, "d8_Mode", mstr);
  reg_CloseKey(key);
  return ok;
}

dd_ModeChooserFn dd_ActiveChooser() { return g_chooser; }

int dd_CreateDevice(void* window, dd_ModeChooser chooser, int windowed, int extra_buffers) {
  // Both are set before anything else because the dialog asks for the chooser through
  // dd_ActiveChooser, and TryCreate passes the window on.
  g_window = window;
  g_chooser = chooser;
  if (!dd_D3D || dd_AdapterCount <= 0) return dd_Device != nullptr;
  int adapter = -1;
  dd_ModeInfo stored = {0, 0, 0, 0};
  int have = dd_ReadModeSettings(&adapter, &stored);
  // The dialog can close without a usable choice being stored, so it is shown up to three times.
  // It returns 0 when it cannot ask at all, which ends the loop at once.
  for (int tries = 0; !have && tries < 3; tries++) {
    if (!dd_ModeDialog(window)) break;
    have = dd_ReadModeSettings(&adapter, &stored);
  }
  // Falls back to the first mode of the first adapter. That mode exists because dd_EnumAdapters
  // keeps no adapter without modes.
  if (!have || adapter < 0 || adapter >= dd_AdapterCount) {
    adapter = 0;
    stored = dd_Adapters[0].Modes[0];
  }
  const dd_AdapterInfo* a = &dd_Adapters[adapter];
  int m;
  if (chooser) {
    // The chooser overrides the stored mode; of the stored choice only the adapter counts. An
    // index outside the list gives up instead of falling back.
    m = chooser((int)a->ModeCount, a->Modes);
    if (m < 0 || m >= (int)a->ModeCount) {
      err_Messagef("dd_CreateDevice(): the mode choice took none of the %u modes of adapter %d", a->ModeCount,
                   adapter);
      return 0;
    }
  } else {
    m = dd_NearestMode(a, &stored);
    if (m < 0) {
      err_Messagef("dd_CreateDevice(): adapter %d has no display mode", adapter);
      return 0;
    }
  }
  const dd_ModeInfo& mode = a->Modes[m];
  memset(&dd_PresentParams, 0, sizeof dd_PresentParams);
  dd_PresentParams.BackBufferWidth = mode.Width;
  dd_PresentParams.BackBufferHeight = mode.Height;
  dd_PresentParams.BackBufferFormat = mode.BackFormat;
  dd_PresentParams.BackBufferCount = 1 + (uint32_t)(extra_buffers > 0 ? extra_buffers : 0);
  dd_PresentParams.MultiSampleType = D8MULTISAMPLE_NONE;
  dd_PresentParams.SwapEffect = D8SWAPEFFECT_DISCARD;
  dd_PresentParams.hDeviceWindow = window;
  dd_PresentParams.Windowed = windowed;
  dd_PresentParams.EnableAutoDepthStencil = mode.DepthFormat != 0;
  dd_PresentParams.AutoDepthStencilFormat = mode.DepthFormat;
  int ok = 0;
  const d8_Caps& c = a->Caps;
  // Hardware vertex processing is tried only with at least eight lights of both the directional
  // and the positional kind. The order is pure device, plain hardware, then software, each tried
  // only if the one before failed.
  if (c.MaxActiveLights >= 8 && (c.VertexProcessingCaps & D8VTXPCAPS_DIRECTIONALLIGHTS) &&
      (c.VertexProcessingCaps & D8VTXPCAPS_POSITIONALLIGHTS)) {
    ok = TryCreate((uint32_t)adapter, D8CREATE_HARDWARE_VERTEXPROCESSING | D8CREATE_PUREDEVICE, extra_buffers);
    if (!ok) {
      // The failed attempt may have lowered the count, so the next one starts again from the full
      // request.
      dd_PresentParams.BackBufferCount = 1 + (uint32_t)(extra_buffers > 0 ? extra_buffers : 0);
      ok = TryCreate((uint32_t)adapter, D8CREATE_HARDWARE_VERTEXPROCESSING, extra_buffers);
    }
  }
  if (!ok) {
    dd_PresentParams.BackBufferCount = 1 + (uint32_t)(extra_buffers > 0 ? extra_buffers : 0);
    ok = TryCreate((uint32_t)adapter, D8CREATE_SOFTWARE_VERTEXPROCESSING, extra_buffers);
  }
  if (!ok || !dd_Device) return 0;
  dd_Caps = c;
  // Callers see at least eight lights whichever path was taken. Only this copy is raised; the
  // adapter's own entry keeps the driver's number.
  if (dd_Caps.MaxActiveLights < 8) dd_Caps.MaxActiveLights = 8;
  dd_DisplayMode = mode;
  dd_CreateDeviceObjects();
  return 1;
}

// Direct3D 8 refuses a reset while default-pool resources exist. Call dd_LoseDeviceObjects before
// this and dd_CreateDeviceObjects after it succeeds.
int dd_Reset() {
  if (!dd_Device) return 0;
  return d8_Reset(dd_Device, &dd_PresentParams) == D8_OK;
}

d8_Result dd_TestDevice() {
  if (!dd_Device) return D8ERR_FAIL;
  return d8_TestCooperativeLevel(dd_Device);
}

void dd_Present() {
  if (dd_Device) d8_Present(dd_Device);
}

// A null array leaves that setting unchanged.
void dd_SetGamma(const float brightness[3], const float contrast[3], const float gamma[3]) {
  for (int i = 0; i < 3; i++) {
    if (brightness) dd_Brightness[i] = brightness[i];
    if (contrast) dd_Contrast[i] = contrast[i];
    if (gamma) dd_Gamma[i] = gamma[i];
  }
  dd_ApplyGammaRamp();
}

void dd_ComputeGammaRamp(d8_GammaRamp* out) {
  if (!out) return;
  // Red takes contrast and brightness 2 with gamma 0, blue the reverse.
  auto step = [](float x, float c, float b, float g) {
    // A gamma of 0 counts as 1, which avoids a division by zero. With x 0.5, contrast 1,
    // brightness 0 and gamma 2 this gives 0.7071, stored as 46340.
    float v = powf(c * x, g != 0 ? 1.0f / g : 1.0f) + b;
    // Written as a negation so that NaN, which powf returns for a negative base with a fractional
    // exponent, also becomes 0.
    if (!(v >= 0)) v = 0;
    if (v > 1) v = 1;
    return (uint16_t)(v * 65535.0f);
  };
  for (int i = 0; i < 256; i++) {
    float x = i / 255.0f;
    out->red[i] = step(x, dd_Contrast[2], dd_Brightness[2], dd_Gamma[0]);
    out->green[i] = step(x, dd_Contrast[1], dd_Brightness[1], dd_Gamma[1]);
    out->blue[i] = step(x, dd_Contrast[0], dd_Brightness[0], dd_Gamma[2]);
  }
}

void dd_ApplyGammaRamp() {
  if (!dd_Device) return;
  d8_GammaRamp r;
  dd_ComputeGammaRamp(&r);
  d8_SetGammaRamp(dd_Device, D8SGR_NO_CALIBRATION, &r);
}

// Components keep their low 8 bits, so 256 wraps to 0 and is not clamped. In R5G6B5, 255, 128, 0
// gives 0xF800 | 0x0400 = 0xFC00. A format not listed gives all bits set.
uint32_t dd_PackColor(int format, int r, int g, int b) {
  uint32_t R = (uint32_t)r & 255, G = (uint32_t)g & 255, B = (uint32_t)b & 255;
  switch (format) {
    case D8FMT_R5G6B5: return (R & 0xF8) << 8 | (G & 0xFC) << 3 | B >> 3;
    case D8FMT_X1R5G5B5: return (R & 0xF8) << 7 | (G & 0xF8) << 2 | B >> 3;
    case D8FMT_A8R8G8B8: return 0xFF000000u | R << 16 | G << 8 | B;
    case D8FMT_X8R8G8B8: return R << 16 | G << 8 | B;
  }
  return 0xFFFFFFFFu;
}

uint32_t dd_MakeColor(int r, int g, int b) { return dd_PackColor(dd_DisplayMode.BackFormat, r, g, b); }

// Serves a new device and one that was reset. The font object survives a reset and is only told
// about it, while the line buffer, being in the default pool, is made again.
void dd_CreateDeviceObjects() {
  if (!dd_Device) return;
  if (dd_Font) d8x_FontOnResetDevice(dd_Font);
  else if (d8x_CreateFont(dd_Device, 8, &dd_Font) == D8_OK) d8x_FontOnResetDevice(dd_Font);
  if (!g_lines)
    d8_CreateVertexBuffer(dd_Device, LINE_BUFFER, D8USAGE_WRITEONLY | D8USAGE_DYNAMIC, LINE_FVF,
                          D8POOL_DEFAULT, &g_lines);
  dd_ApplyGammaRamp();
}

void dd_LoseDeviceObjects() {
  if (dd_Font) d8x_FontOnLostDevice(dd_Font);
  if (g_lines) {
    // A batch still open holds the buffer locked, so it is unlocked before the release. The lines
    // collected so far are lost.
    if (g_line_count >= 0) d8_VBUnlock(g_lines);
    d8_VBRelease(g_lines);
  }
  g_lines = nullptr;
  g_line_data = nullptr;
  g_line_count = -1;
}

void dd_DrawDebugText(int x, int y, const char* text, int r, int g, int b) {
  if (!dd_Font || !dd_Device || !text) return;
  d8_Rect rc = {x, y, (int32_t)dd_DisplayMode.Width - 1, (int32_t)dd_DisplayMode.Height - 1};
  // BeginScene fails inside a scene that is already open. In that case began is 0 and the caller's
  // scene is left for the caller to end.
  int began = d8_BeginScene(dd_Device) == D8_OK;
  d8x_FontDrawText(dd_Font, text, -1, &rc, D8XDT_SINGLELINE,
                   0xFF000000u | ((uint32_t)r & 255) << 16 | ((uint32_t)g & 255) << 8 | ((uint32_t)b & 255));
  if (began) d8_EndScene(dd_Device);
}

void dd_BeginLines() {
  // A batch left open is dropped without being drawn, and its lock is released so that the buffer
  // can be locked again.
  if (g_line_count != -1) {
    err_Message("Missing dd_EndLines!");
    if (g_lines) d8_VBUnlock(g_lines);
  }
  g_line_count = 0;
  g_line_data = nullptr;
  uint8_t* p = nullptr;
  // If there is no buffer or the lock fails, the count returns to -1, so dd_Line reports an error
  // and never writes through the null pointer.
  if (g_lines && d8_VBLock(g_lines, 0, 0, &p, D8LOCK_DISCARD) == D8_OK) g_line_data = (LineVertex*)p;
  else g_line_count = -1;
}

void dd_Line(int x1, int y1, int x2, int y2, uint32_t colour) {
  if (g_line_count == -1) {
    err_Message("dd_Line called w/o dd_BeginLines!");
    return;
  }
  // The count grows in twos, so 62 is the last value let through and fills vertices 62 and 63.
  // Further lines are refused, and the batch stays open.
  if (g_line_count > 63) {
    err_Message("Too many lines in dd_Line(): Increase dd_MAX_LINES in d8_vesa!");
    return;
  }
  g_line_data[g_line_count] = {(float)x1, (float)y1, 0.0f, 1.0f, colour};
  g_line_data[g_line_count + 1] = {(float)x2, (float)y2, 0.0f, 1.0f, colour};
  g_line_count += 2;
}

void dd_EndLines() {
  if (g_line_count == -1) {
    err_Message("dd_EndLines called w/o dd_BeginLines!");
    return;
  }
  // The buffer has to be unlocked before it can be drawn from.
  d8_VBUnlock(g_lines);
  if (g_line_count > 0) {
    int began = d8_BeginScene(dd_Device) == D8_OK;
    // Depth testing is switched off so that lines show on top, then put back together with the
    // texture of stage 0. The vertex shader and stream 0 stay as set here.
    uint32_t z = 0;
    d8_GetRenderState(dd_Device, D8RS_ZENABLE, &z);
    d8_Texture* tex = d8_GetTexture(dd_Device, 0);
    d8_SetTexture(dd_Device, 0, nullptr);
    d8_SetVertexShader(dd_Device, LINE_FVF);
    d8_SetStreamSource(dd_Device, 0, g_lines, sizeof(LineVertex));
    d8_SetRenderState(dd_Device, D8RS_ZENABLE, D8ZB_FALSE);
    d8_DrawPrimitive(dd_Device, D8PT_LINELIST, 0, (uint32_t)g_line_count / 2);
    d8_SetRenderState(dd_Device, D8RS_ZENABLE, z);
    d8_SetTexture(dd_Device, 0, tex);
    if (began) d8_EndScene(dd_Device);
  }
  g_line_count = -1;
  g_line_data = nullptr;
}

// Gives vertices, two for each line, or -1 when no batch is open.
int dd_LineCount() { return g_line_count; }

// Releases in order of dependence: the objects, the device they came from, then the interface that
// made the device. Cleared pointers let dd_EnumAdapters start afresh.
void dd_Shutdown() {
  dd_LoseDeviceObjects();
  if (dd_Font) d8x_FontRelease(dd_Font);
  dd_Font = nullptr;
  if (dd_Device) d8_DeviceRelease(dd_Device);
  dd_Device = nullptr;
  dd_ReleaseAdapters();
  if (dd_D3D) d8_Release(dd_D3D);
  dd_D3D = nullptr;
  // The next device is made with its own window and chooser.
  g_window = nullptr;
  g_chooser = nullptr;
}
