// Adapters, their modes and capabilities, from the display backend.
#include <cstdio>
#include <cstring>

#include "d8.h"
#include "d8_internal.h"
#include "err.h"
#include "pd.h"

namespace {

// FNV-1a over the bytes up to the terminator, starting from the hash passed in, so one call can
// carry on from another's result; an empty string gives h back unchanged.
uint32_t Fnv(const char* s, uint32_t h) {
  for (; *s; s++) h = (h ^ (uint8_t)*s) * 16777619u;
  return h;
}

// Every adapter gets the same constants; only AdapterOrdinal differs, and the backend is not
// asked. MaxActiveLights uses the same PD_MAX_LIGHTS at which the device stops copying lights for
// a draw, so the two must stay tied together.
void FillCaps(d8_Caps* c, uint32_t adapter) {
  memset(c, 0, sizeof *c);
  c->DeviceType = D8DEVTYPE_HAL;
  c->AdapterOrdinal = adapter;
  c->Caps2 = D8CAPS2_CANRENDERWINDOWED;
  c->DevCaps = D8DEVCAPS_HWTRANSFORMANDLIGHT;
  c->RasterCaps = D8PRASTERCAPS_ANISOTROPY | D8PRASTERCAPS_FOGVERTEX | D8PRASTERCAPS_FOGTABLE |
                  D8PRASTERCAPS_FOGRANGE;
  c->FVFCaps = D8FVFCAPS_PSIZE;
  c->MaxTextureWidth = c->MaxTextureHeight = 4096;
  c->MaxTextureAspectRatio = 4096;
  c->MaxAnisotropy = 16;
  c->MaxTextureBlendStages = 1;
  c->MaxSimultaneousTextures = 1;
  c->VertexProcessingCaps = D8VTXPCAPS_DIRECTIONALLIGHTS | D8VTXPCAPS_POSITIONALLIGHTS;
  c->MaxActiveLights = PD_MAX_LIGHTS;
  c->MaxPointSize = 64.0f;
  c->MaxPrimitiveCount = 0x00FFFFFF;
  c->MaxVertexIndex = 0x00FFFFFF;
  c->MaxStreams = 1;
  c->MaxStreamStride = 255;
  c->MaxVertexW = 1e10f;
}

// Any depth but 16 becomes X8R8G8B8. The mode list is filtered to 16 and 32 bits first, but the
// desktop mode is not, so a 24-bit desktop is reported as X8R8G8B8.
int FormatOfBpp(int bpp) { return bpp == 16 ? D8FMT_R5G6B5 : D8FMT_X8R8G8B8; }

}  // namespace

// Rebuilds the whole table. adapter_count is both the slot being filled and the published count,
// so it is raised only once the slot is complete.
void d8_ScanAdapters(d8_Direct3D* d3d) {
  int n = pd_GetAdapterCount();
  if (n > D8_MAX_ADAPTERS) n = D8_MAX_ADAPTERS;
  d3d->adapter_count = 0;
  for (int i = 0; i < n; i++) {
    d8_AdapterData& a = d3d->adapters[d3d->adapter_count];
    memset(&a, 0, sizeof a);
    snprintf(a.id.Driver, sizeof a.id.Driver, "OpenGL 3.3 (%s)", pd_GetDriverName());
    snprintf(a.id.Description, sizeof a.id.Description, "%s", pd_GetAdapterName(i));
    a.id.DriverVersionHighPart = (3u << 16) | 3u;
    a.id.DriverVersionLowPart = 0;
    // A stable identifier: the same display on the same driver keeps it.
    uint32_t h = Fnv(a.id.Description, 2166136261u);
    // The display index is mixed in here, so two displays with the same description still differ
    // in Data2 and Data3, while Data1 depends on the description alone.
    uint32_t h2 = Fnv(a.id.Driver, h ^ (uint32_t)i);
    a.id.DeviceIdentifier.Data1 = h;
    a.id.DeviceIdentifier.Data2 = (uint16_t)(h2 >> 16);
    a.id.DeviceIdentifier.Data3 = (uint16_t)h2;
    // Each of the eight bytes is bits 8 to 15 of a fresh hash seeded with h2 + k, which spreads h2
    // over the rest of the identifier.
    for (int k = 0; k < 8; k++) a.id.DeviceIdentifier.Data4[k] = (uint8_t)(Fnv("k", h2 + (uint32_t)k) >> 8);
    FillCaps(&a.caps, d3d->adapter_count);
    pd_Mode dm;
    if (pd_GetDesktopMode(i, &dm))
      a.desktop = {(uint32_t)dm.width, (uint32_t)dm.height, (uint32_t)dm.refresh, FormatOfBpp(dm.bpp)};
    else
      a.desktop = {640, 480, 60, D8FMT_X8R8G8B8};
    pd_Mode modes[D8_MAX_MODES];
    int mc = pd_GetModes(i, modes, D8_MAX_MODES);
    // Modes of other depths are skipped, so mode_count can end below mc. The kept ones stay in the
    // backend's order and are packed without gaps, which lets callers walk them from 0 to
    // mode_count - 1.
    for (int m = 0; m < mc && a.mode_count < D8_MAX_MODES; m++) {
      if (modes[m].bpp != 16 && modes[m].bpp != 32) continue;
      a.modes[a.mode_count++] = {(uint32_t)modes[m].width, (uint32_t)modes[m].height,
                                 (uint32_t)modes[m].refresh, FormatOfBpp(modes[m].bpp)};
    }
    d3d->adapter_count++;
  }
}

uint32_t d8_GetAdapterCount(d8_Direct3D* d3d) { return d3d ? d3d->adapter_count : 0; }

d8_Result d8_GetAdapterIdentifier(d8_Direct3D* d3d, uint32_t adapter, uint32_t flags,
                                  d8_AdapterIdentifier* out) {
  (void)flags;
  if (!d3d || !out || adapter >= d3d->adapter_count) return D8ERR_INVALIDCALL;
  *out = d3d->adapters[adapter].id;
  return D8_OK;
}

uint32_t d8_GetAdapterModeCount(d8_Direct3D* d3d, uint32_t adapter) {
  if (!d3d || adapter >= d3d->adapter_count) return 0;
  return d3d->adapters[adapter].mode_count;
}

d8_Result d8_EnumAdapterModes(d8_Direct3D* d3d, uint32_t adapter, uint32_t mode, d8_DisplayMode* out) {
  // The adapter test has to come before the mode test, because the latter already reads
  // adapters[adapter].
  if (!d3d || !out || adapter >= d3d->adapter_count || mode >= d3d->adapters[adapter].mode_count)
    return D8ERR_INVALIDCALL;
  *out = d3d->adapters[adapter].modes[mode];
  return D8_OK;
}

// Reports the desktop mode recorded during the scan; setting a device's mode later does not update
// it.
d8_Result d8_GetAdapterDisplayMode(d8_Direct3D* d3d, uint32_t adapter, d8_DisplayMode* out) {
  if (!d3d || !out || adapter >= d3d->adapter_count) return D8ERR_INVALIDCALL;
  *out = d3d->adapters[adapter].desktop;
  return D8_OK;
}

d8_Result d8_CheckDeviceType(d8_Direct3D* d3d, uint32_t adapter, int type, int display_format,
                             int back_format, int windowed) {
  if (!d3d || adapter >= d3d->adapter_count || type != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
  if (display_format != D8FMT_X8R8G8B8 && display_format != D8FMT_R5G6B5) return D8ERR_NOTAVAILABLE;
  // The back buffer must equal the display format, except that an X8R8G8B8 display also takes
  // A8R8G8B8. An R5G6B5 display takes only R5G6B5.
  if (back_format != display_format &&
      !(display_format == D8FMT_X8R8G8B8 && back_format == D8FMT_A8R8G8B8))
    return D8ERR_NOTAVAILABLE;
  (void)windowed;
  return D8_OK;
}

d8_Result d8_CheckDeviceFormat(d8_Direct3D* d3d, uint32_t adapter, int type, int adapter_format,
                               uint32_t usage, int rtype, int format) {
  (void)adapter_format;
  if (!d3d || adapter >= d3d->adapter_count || type != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
  // The depth-stencil bit decides which list applies: depth formats, and only as surfaces, or the
  // colour formats below, where the resource type plays no part.
  if (usage & D8USAGE_DEPTHSTENCIL) {
    if (rtype != D8RTYPE_SURFACE) return D8ERR_NOTAVAILABLE;
    return format == D8FMT_D16 || format == D8FMT_D24X8 || format == D8FMT_D24S8 ? D8_OK
                                                                               : D8ERR_NOTAVAILABLE;
  }
  switch (format) {
    case D8FMT_A8R8G8B8: case D8FMT_X8R8G8B8: case D8FMT_R5G6B5:
    case D8FMT_X1R5G5B5: case D8FMT_A1R5G5B5: case D8FMT_A4R4G4B4:
      return D8_OK;
  }
  return D8ERR_NOTAVAILABLE;
}

d8_Result d8_CheckDepthStencilMatch(d8_Direct3D* d3d, uint32_t adapter, int type, int adapter_format,
                                    int target_format, int depth_format) {
  (void)adapter_format;
  (void)target_format;
  if (!d3d || adapter >= d3d->adapter_count || type != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
  // Accepts the same three depth formats as d8_CheckDeviceFormat, whatever the target format is,
  // so the two lists should change together.
  return depth_format == D8FMT_D16 || depth_format == D8FMT_D24X8 || depth_format == D8FMT_D24S8
             ? D8_OK
             : D8ERR_NOTAVAILABLE;
}

d8_Result d8_GetDeviceCaps(d8_Direct3D* d3d, uint32_t adapter, int type, d8_Caps* out) {
  if (!d3d || !out || adapter >= d3d->adapter_count || type != D8DEVTYPE_HAL) return D8ERR_INVALIDCALL;
  *out = d3d->adapters[adapter].caps;
  return D8_OK;
}

d8_Result d8_SetAdapterModes(d8_Direct3D* d3d, uint32_t adapter, const d8_DisplayMode* modes,
                             uint32_t count) {
  // A count of 0 with null modes is allowed and empties the list; null with a nonzero count is
  // refused.
  if (!d3d || adapter >= d3d->adapter_count || (count && !modes)) return D8ERR_INVALIDCALL;
  // Surplus modes are dropped silently and the call still succeeds. Unlike the scan, formats are
  // stored as given, without a filter.
  if (count > D8_MAX_MODES) count = D8_MAX_MODES;
  d8_AdapterData& a = d3d->adapters[adapter];
  for (uint32_t i = 0; i < count; i++) a.modes[i] = modes[i];
  a.mode_count = count;
  return D8_OK;
}
