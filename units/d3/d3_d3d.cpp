// The 3D device layer of game_ddraw over the DirectX 6 style device.
#include <cstdio>
#include <cstring>

#include "bmp.h"
#include "d3d6.h"
#include "err.h"
#include "mem.h"
#include "reg.h"
#include "vfs.h"

// Chooses a 3D device, creates its surfaces, keeps its render state and feeds it textures and
// triangle lists. d3d_SelectDevice fills d3d_UsedCard, whose derived info steers the later choices
// of format, filter and blend; d3d_CreateDevice then needs that card, d3d_D3D and the back buffer.
// Drawing runs from d3d_BeginScene through d3d_SetBlendState and d3d_DrawTriangles to
// d3d_EndScene. Several globals mirror what was last sent to the device, so that repeated calls
// can be skipped; a render state changed behind their back leaves them wrong. d3d_ReleaseDevice
// gives the device objects back.
#define D3_CALL(call) dd_Check((call), "d3_d3d", __LINE__, #call)

dx6_Direct3D* d3d_D3D;
dx6_Device* d3d_Device;
dx6_Viewport* d3d_Viewport;
dx6_Surface* d3d_ZBuffer;
d3d_Card d3d_UsedCard;
int d3d_MipmapsUsable;
uint32_t d3d_MemoryPlacement;
d3d_ZFormatChoice d3d_UsedZBufferFormat;
d3d_TexFormatChoice d3d_UsedTexFormat;
// Right shift applied to both sides of a picture in LoadTexture. With 1, a 256 x 128 file becomes
// a 128 x 64 texture before the card's limits are applied. d3d_CreateDevice sets it back to 0.
int d3d_TextureShift;
// The program's render options until the device dialog or the options change
// them: bilinear, dither, perspective, subpixel and mirrors, shadow mode 1.
d3d_RenderOptions d3d_Options = {0x5E, 1, {0, 0}, D3DFILL_SOLID, D3DTFP_POINT};
// The blend, glow, key and alpha test flags hold what the device was last told. d3d_SceneZ and
// d3d_SceneFog hold the choices of the current scene, which d3d_SetBlendState needs when it
// switches depth writes and fog.
int d3d_balpha, d3d_Glow, d3d_ColourKey, d3d_AlphaTest, d3d_SceneZ, d3d_SceneFog, d3d_WBuffer;
dx6_Rect d3d_ViewRect;
uint32_t d3_fog_color;

rs_Vertex d3d_PrecacheBuffer[3];

namespace {

rs_Vertex* s_Vertices;
// While this is 0 the next d3d_SetDefaultStates sends the full set of states instead of the
// differences.
int s_DefaultsSet;
float s_VpW, s_VpH, s_VpX, s_VpY, s_Near, s_Far;
// A value no real viewport or depth range has. With the cached values set to it, the first
// d3d_SetTransforms on a new device finds a difference and sends both groups.
const float kImpossible = -1.0e30f;

// The result is reported through dd_Check and then dropped, so callers update their mirror flags
// even when the device refused the state.
void RS(uint32_t state, uint32_t value) { D3_CALL(dx6_SetRenderState(d3d_Device, state, value)); }
void TSS(uint32_t state, uint32_t value) { D3_CALL(dx6_SetTextureStageState(d3d_Device, 0, state, value)); }

uint32_t Bit(uint32_t f) { return DX6_BLENDCAP(f); }

// Boils the raw capability bits down to the choices the rest of the code reads. Everything starts
// at zero, and a description lacking the required parts returns halfway, leaving the size limits
// at 0, which the texture code takes as no limit.
void DeriveInfo(d3d_Card& c, int software) {
  const dx6_DeviceDesc& d = c.desc;
  d3d_CardInfo& i = c.info;
  std::memset(&i, 0, sizeof i);
  i.software = software;
  const dx6_PrimCaps& t = d.dpcTriCaps;
  bool tri = (d.dwFlags & D3DDD_TRICAPS) != 0;
  if (tri) {
    i.alpha_blending = (t.dwShadeCaps & (D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND)) != 0;
    i.stippled_alpha = !i.alpha_blending && ((t.dwShadeCaps & D3DPSHADECAPS_ALPHAFLATSTIPPLED) ||
                                             (t.dwRasterCaps & D3DPRASTERCAPS_STIPPLE));
    i.stipple_only = i.stippled_alpha && !i.alpha_blending;
    i.needs_zbuffer = !(t.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR);
    i.zmode = i.needs_zbuffer ? D3DZB_TRUE : D3DZB_FALSE;
    i.wbuffer = i.needs_zbuffer && (t.dwRasterCaps & D3DPRASTERCAPS_WBUFFER);
    i.antialias_sort_independent = (t.dwRasterCaps & D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT) != 0;
    i.dither = (t.dwRasterCaps & D3DPRASTERCAPS_DITHER) != 0;
    i.vertex_fog = (t.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
  }
  // One of the two size flags and one of the two blend operations is enough, but the triangle caps
  // must be valid, because the fields below are read from them.
  bool full = (d.dwFlags & (D3DDD_DEVICEZBUFFERBITDEPTH | D3DDD_MAXBUFFERSIZE)) && tri &&
              (t.dwTextureBlendCaps & (D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_ADD));
  if (!full) return;
  i.perspective = (t.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) != 0;
  i.clipping = (d.dwFlags & D3DDD_COLORMODEL) && d.bClipping;
  i.bilinear = (t.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR) != 0;
  i.subpixel = (t.dwRasterCaps & D3DPRASTERCAPS_SUBPIXEL) != 0;
  i.multitexture = d.wMaxSimultaneousTextures >= 2 && (d.dwTextureOpCaps & D3DTEXOPCAPS_MODULATE) && !software;
  i.min_tex_width = d.dwMinTextureWidth;
  i.min_tex_height = d.dwMinTextureHeight;
  // A driver may report 0 for a size it does not state; 1024 then serves as the limit.
  i.max_tex_width = d.dwMaxTextureWidth ? d.dwMaxTextureWidth : 1024;
  i.max_tex_height = d.dwMaxTextureHeight ? d.dwMaxTextureHeight : 1024;
  uint32_t f = t.dwTextureFilterCaps;
  // The filter values rise in quality: 1 is no mipmapping, 2 picks the nearest level, 3 blends two
  // levels. d3d_SetDefaultStates relies on this order when it takes the smaller of option and
  // card, and d3d_MipmapsUsable is simply a value above 1.
  i.mipfilter = D3DTFP_NONE;
  if (i.bilinear) {
    if (f & D3DPTFILTERCAPS_LINEARMIPLINEAR) i.mipfilter = 3;
    else if (f & D3DPTFILTERCAPS_MIPLINEAR) i.mipfilter = 2;
  } else {
    if (f & D3DPTFILTERCAPS_LINEARMIPNEAREST) i.mipfilter = 3;
    else if (f & D3DPTFILTERCAPS_MIPNEAREST) i.mipfilter = 2;
  }
  uint32_t src = t.dwSrcBlendCaps, dst = t.dwDestBlendCaps;
  // Blend pairs are tried from best to worst: true alpha blending, then inverse alpha with a full
  // source, then adding, then the two multiplying forms. If none is offered, ONE and ZERO draw the
  // face opaque and alpha_blending is cleared to say so.
  if ((dst & Bit(D3DBLEND_INVSRCALPHA)) && (src & Bit(D3DBLEND_SRCALPHA))) {
    i.trans_destblend = D3DBLEND_INVSRCALPHA; i.trans_srcblend = D3DBLEND_SRCALPHA;
  } else if (dst & Bit(D3DBLEND_INVSRCALPHA)) {
    i.trans_destblend = D3DBLEND_INVSRCALPHA; i.trans_srcblend = D3DBLEND_ONE;
  } else if ((dst & Bit(D3DBLEND_ONE)) && (src & Bit(D3DBLEND_ONE))) {
    i.trans_destblend = D3DBLEND_ONE; i.trans_srcblend = D3DBLEND_ONE;
  } else if (dst & Bit(D3DBLEND_SRCCOLOR)) {
    i.trans_destblend = D3DBLEND_SRCCOLOR; i.trans_srcblend = D3DBLEND_ONE;
  } else if (dst & Bit(D3DBLEND_DESTCOLOR)) {
    i.trans_destblend = D3DBLEND_DESTCOLOR; i.trans_srcblend = D3DBLEND_ONE;
  } else {
    i.trans_destblend = D3DBLEND_ZERO; i.trans_srcblend = D3DBLEND_ONE;
    i.alpha_blending = 0;
  }
  // Glow wants pure adding, source plus destination. A card without it draws glowing faces like
  // transparent ones.
  if ((dst & Bit(D3DBLEND_ONE)) && (src & Bit(D3DBLEND_ONE))) {
    i.glow_destblend = D3DBLEND_ONE; i.glow_srcblend = D3DBLEND_ONE;
  } else {
    i.glow_destblend = i.trans_destblend; i.glow_srcblend = i.trans_srcblend;
  }
}

// Picks the depth format nearest to want_bits from above. The first format is taken whatever its
// depth, so there is something to fall back on. Wanting 16, a 24-bit format seen first gives way
// to a 16-bit one (0 <= 8), while a 32-bit one coming later does not replace the 16 (16 > 0).
// Returning 1 keeps the enumeration going.
int ZFormatCallback(const dx6_PixelFormat* pf, void* ctx) {
  d3d_ZFormatChoice* c = (d3d_ZFormatChoice*)ctx;
  // An exact comparison, so formats that carry any further flag beside the depth one are passed
  // over.
  if (pf->dwFlags != DDPF_ZBUFFER) return 1;
  int bits = (int)pf->dwRGBBitCount, have = (int)c->format.dwRGBBitCount;
  if (!c->found) {
    c->format = *pf;
    c->found = 1;
  } else if (bits >= c->want_bits) {
    int dn = bits - c->want_bits, dh = have - c->want_bits;
    if (have < c->want_bits || dn <= dh) c->format = *pf;
  }
  return 1;
}

int Popcount(uint32_t m) { return __builtin_popcount(m); }

// Fills two slots in one enumeration: a, which may be a compressed format, and b, which is always
// uncompressed. Formats with alpha can only enter through the compressed match; the uncompressed
// path turns them away.
int TexFormatCallback(const dx6_PixelFormat* pf, void* ctx) {
  d3d_TexFormatChoice* c = (d3d_TexFormatChoice*)ctx;
  // Once the wanted code is found, slot a is closed to uncompressed formats, even ones listed
  // later. A wanted code of 0 switches this match off.
  if (!c->fourcc_found && (pf->dwFlags & DDPF_FOURCC) && pf->dwFourCC == c->want_fourcc && c->want_fourcc) {
    c->a = *pf;
    c->fourcc_found = 1;
  }
  if (pf->dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) return 1;
  int bits = (int)pf->dwRGBBitCount;
  if (bits < 8) return 1;
  if (bits == 8 && !(pf->dwFlags & DDPF_PALETTEINDEXED8)) return 1;
  if (bits > 8 && !(pf->dwFlags & DDPF_RGB)) return 1;
  // The sum of the masks ranks formats of equal size by colour bits: 5-6-5 sums to 0xFFFF and
  // 5-5-5 to 0x7FFF, so 5-6-5 wins.
  uint32_t sum = pf->dwRBitMask + pf->dwGBitMask + pf->dwBBitMask;
  // An empty slot takes whatever comes. After that a format wins by fitting the wanted size more
  // tightly: wanting 16, a 16-bit format replaces an 8-bit or a 32-bit one. At equal size the
  // larger mask sum wins, unless the slot is sticky.
  auto better = [&](const dx6_PixelFormat& cur, int want, bool sticky) {
    int cb = (int)cur.dwRGBBitCount;
    if (!cb) return true;
    if (bits >= want && (cb < want || bits - want < cb - want)) return true;
    if (bits == cb && !sticky && sum > cur.dwRBitMask + cur.dwGBitMask + cur.dwBBitMask) return true;
    return false;
  };
  if (!c->fourcc_found && better(c->a, c->want_a_bits, false)) c->a = *pf;
  // A b format with the display's own channel widths is sticky: on a 5-5-5 display a 5-5-5 texture
  // format is not displaced by a later 5-6-5 one. A closer bit count still displaces it.
  if (better(c->b, c->want_b_bits, c->b_matches_display != 0)) {
    c->b = *pf;
    c->b_matches_display = Popcount(pf->dwRBitMask) == dd_RedBits && Popcount(pf->dwGBitMask) == dd_GreenBits &&
                           Popcount(pf->dwBBitMask) == dd_BlueBits;
  }
  return 1;
}

}  // namespace

// Called once for each device; returning 1 asks for the next and 0 stops. ctx is not a pointer to
// data but the display depth itself, cast to a pointer by d3d_SelectDevice. Devices that cannot
// render at that depth, are monochrome or lack triangle caps are skipped without using up a slot
// in d3d_Cards.
int d3d_EnumDeviceCallback(dx6_Guid* guid, const char* description, const char* name, const dx6_DeviceDesc* hw,
                           const dx6_DeviceDesc* sw, void* ctx) {
  if (d3d_CardCount >= DD_MAX_DEVICES) return 0;
  uint32_t flag = dd_BitsToDepthFlag((int)(intptr_t)ctx);
  // A hardware description with no colour model means that the device is emulated, and the
  // software description is then the one to read.
  int software = !(hw && hw->dcmColorModel);
  const dx6_DeviceDesc* d = software ? sw : hw;
  if (!d || !(d->dwDeviceRenderBitDepth & flag) || d->dcmColorModel == D3DCOLOR_MONO ||
      !(d->dwFlags & D3DDD_TRICAPS))
    return 1;
  d3d_Card& c = d3d_Cards[d3d_CardCount++];
  std::memset(&c, 0, sizeof c);
  if (guid) c.Guid = *guid;
  snprintf(c.description, sizeof c.description, "%s", description ? description : "");
  snprintf(c.name, sizeof c.name, "%s", name ? name : "");
  c.desc = *d;
  DeriveInfo(c, software);
  return d3d_CardCount < DD_MAX_DEVICES;
}

// Starts from the first hardware device, or entry 0 if there is none. With two or more devices, a
// Guid stored in the registry that matches one in the list overrides this. Returns 0 when there is
// no DirectDraw object or no usable device.
int d3d_SelectDevice(int depth, void* parent, void* instance) {
  (void)instance;
  if (!dd_DD) return 0;
  if (D3_CALL(dx6_QueryDirect3D3(dd_DD, &d3d_D3D)) != DD_OK) return 0;
  d3d_CardCount = 0;
  if (D3_CALL(dx6_EnumDevices(d3d_D3D, d3d_EnumDeviceCallback, (void*)(intptr_t)depth)) != DD_OK ||
      d3d_CardCount == 0)
    return 0;
  int chosen = 0;
  for (int i = 0; i < d3d_CardCount; i++)
    if (!d3d_Cards[i].info.software) {
      chosen = i;
      break;
    }
  if (d3d_CardCount >= 2) {
    // The first pass looks for a stored choice; if none matches, the dialog opens and the second
    // pass reads the registry again. If that finds nothing either, the default chosen above
    // stands, so the dialog appears at most once.
    for (int pass = 0; pass < 2; pass++) {
      int found = -1;
      int key = reg_OpenKey("dd_vesa", 1);
      if (key != -1) {
        char text[128] = {};
        dx6_Guid g;
        if (reg_ReadString(key, "d3d_Guid", text) && dd_TextToGuid(text, &g))
          for (int i = 0; i < d3d_CardCount; i++)
            if (std::memcmp(&d3d_Cards[i].Guid, &g, sizeof g) == 0) found = i;
        reg_CloseKey(key);
      }
      if (found >= 0) {
        chosen = found;
        break;
      }
      if (pass == 0) dd_DeviceDialog(depth, nullptr, parent, 1, d3d_D3D);
    }
  }
  d3d_UsedCard = d3d_Cards[chosen];
  d3d_MipmapsUsable = d3d_UsedCard.info.mipfilter > 1;
  // Goes into the caps of the depth buffer: a software device renders in system memory, a hardware
  // one in the card's own memory.
  d3d_MemoryPlacement =
      d3d_UsedCard.info.software ? (uint32_t)DDSCAPS_SYSTEMMEMORY : (uint32_t)(DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
  return 1;
}

// Builds everything that hangs on the back buffer and resets the mirrors to a fresh device. On
// failure it returns 0 at once and leaves what already exists in the globals, where
// d3d_ReleaseDevice finds it.
int d3d_CreateDevice(int a_bits, uint32_t fourcc, int b_bits, int z_depth) {
  d3d_WBuffer = 0;
  d3d_TextureShift = 0;
  d3d_balpha = d3d_Glow = d3d_ColourKey = d3d_AlphaTest = 0;
  d3d_SceneZ = 1;
  s_VpW = s_VpH = s_VpX = s_VpY = s_Near = s_Far = kImpossible;
  if (!d3d_D3D || !dd_BackBuffer) return 0;
  if (d3d_UsedCard.info.needs_zbuffer) {
    std::memset(&d3d_UsedZBufferFormat, 0, sizeof d3d_UsedZBufferFormat);
    d3d_UsedZBufferFormat.want_bits = z_depth;
    D3_CALL(dx6_EnumZBufferFormats(d3d_D3D, &d3d_UsedCard.Guid, ZFormatCallback, &d3d_UsedZBufferFormat));
    dx6_SurfaceDesc d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = (uint32_t)xres;
    d.dwHeight = (uint32_t)yres;
    d.dwCaps = DDSCAPS_ZBUFFER | d3d_MemoryPlacement;
    d.ddpfPixelFormat = d3d_UsedZBufferFormat.format;
    if (D3_CALL(dx6_CreateSurface(dd_DD, &d, &d3d_ZBuffer, nullptr)) != DD_OK) return 0;
    dd_SetSurfaceName(d3d_ZBuffer, "d3d_ZBuffer", 0);
    // The depth buffer must hang on the back buffer before the device is created, since the device
    // takes up its depth buffer from the render target at that moment.
    if (D3_CALL(dx6_AddAttachedSurface(dd_BackBuffer, d3d_ZBuffer)) != DD_OK) return 0;
  }
  if (D3_CALL(dx6_CreateDevice(d3d_D3D, &d3d_UsedCard.Guid, dd_BackBuffer, &d3d_Device, nullptr)) != DD_OK) return 0;
  if (D3_CALL(dx6_CreateViewport(d3d_D3D, &d3d_Viewport, nullptr)) != DD_OK) return 0;
  if (D3_CALL(dx6_AddViewport(d3d_Device, d3d_Viewport)) != DD_OK) return 0;
  if (D3_CALL(dx6_SetCurrentViewport(d3d_Device, d3d_Viewport)) != DD_OK) return 0;
  // As screen positions (0,0), (1,1) and (2,2) lie on one line, so drawing this triangle uses a
  // texture without covering any area.
  for (int i = 0; i < 3; i++)
    d3d_PrecacheBuffer[i] = rs_Vertex{(float)i, (float)i, 0.0f, 1.0f, 0xFFFFFFFFu, 0, (float)i, (float)i};
  // The block outlives a repeated call; only d3d_ReleaseDevice frees it.
  if (!s_Vertices) s_Vertices = (rs_Vertex*)m_alloc_debug(65536, "d3d:VertexBuffer");
  if (!s_Vertices) return 0;
  s_DefaultsSet = 0;
  d3d_EnumTextureFormats(a_bits, fourcc, b_bits);
  return 1;
}

// Can be run again on a live device to change the wanted formats. Without a device the choice
// stays empty, with all sizes 0.
void d3d_EnumTextureFormats(int a_bits, uint32_t fourcc, int b_bits) {
  d3d_TexFormatChoice& c = d3d_UsedTexFormat;
  std::memset(&c, 0, sizeof c);
  c.want_a_bits = a_bits;
  c.want_fourcc = fourcc;
  c.want_b_bits = b_bits;
  if (d3d_Device) D3_CALL(dx6_EnumTextureFormats(d3d_Device, TexFormatCallback, &c));
  if (!c.fourcc_found) c.want_fourcc = 0;
  // From here the want fields hold what was found, not what was asked for. DXT1 packs 4 x 4 pixels
  // into 8 bytes, hence 4 bits a pixel; its bit count field would not say so.
  c.want_a_bits = (fourcc == 0x31545844u && c.fourcc_found) ? 4 : (int)c.a.dwRGBBitCount;   // "DXT1"
  c.want_b_bits = (int)c.b.dwRGBBitCount;
  c.same_format = c.a.dwRGBBitCount == c.b.dwRGBBitCount && c.a.dwRBitMask == c.b.dwRBitMask &&
                  c.a.dwGBitMask == c.b.dwGBitMask && c.a.dwBBitMask == c.b.dwBBitMask;
}

// The first call after d3d_CreateDevice sends every state; later ones send the depth mode and
// whatever differs from d3d_Options. Option bits are 1 antialias, 2 bilinear, 4 dither, 8
// perspective and 16 subpixel, and each takes effect only if the card has the feature.
void d3d_SetDefaultStates(const d3d_RenderOptions* o) {
  if (!d3d_Device || !o) return;
  const d3d_CardInfo& i = d3d_UsedCard.info;
  // The smaller of wish and ability: option 3 on a card that manages 2 gives 2.
  auto mip = [&] { return o->mipfilter < i.mipfilter ? o->mipfilter : i.mipfilter; };
  auto filt = [&] { return (o->bits & 2) && i.bilinear ? 2u : 1u; };
  if (!s_DefaultsSet) {
    RS(D3DRENDERSTATE_ZENABLE, i.zmode);
    RS(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    RS(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    TSS(D3DTSS_COLOROP, D3DTOP_MODULATE);
    RS(D3DRENDERSTATE_FILLMODE, o->fillmode);
    TSS(D3DTSS_COLOROP, D3DTOP_MODULATE);
    TSS(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    TSS(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    TSS(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    TSS(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    TSS(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RS(D3DRENDERSTATE_TEXTUREPERSPECTIVE, (o->bits & 8) && i.perspective);
    TSS(D3DTSS_MIPFILTER, mip());
    TSS(D3DTSS_MINFILTER, filt());
    TSS(D3DTSS_MAGFILTER, filt());
    D3_CALL(dx6_SetLightState(d3d_Device, D3DLIGHTSTATE_FOGMODE, D3DFOG_NONE));
    RS(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    RS(D3DRENDERSTATE_ANTIALIAS, (o->bits & 1) && i.antialias_sort_independent ? D3DANTIALIAS_SORTINDEPENDENT
                                                                                 : D3DANTIALIAS_NONE);
    RS(D3DRENDERSTATE_DITHERENABLE, (o->bits & 4) && i.dither);
    RS(D3DRENDERSTATE_SUBPIXEL, (o->bits & 16) && i.subpixel);
    s_DefaultsSet = 1;
  } else {
    // Sent without comparing, because d3d_BeginScene may have switched depth testing off for its
    // scene.
    RS(D3DRENDERSTATE_ZENABLE, i.zmode);
    const d3d_RenderOptions& old = d3d_Options;
    if (o->fillmode != old.fillmode) RS(D3DRENDERSTATE_FILLMODE, o->fillmode);
    if (o->mipfilter != old.mipfilter) TSS(D3DTSS_MIPFILTER, mip());
    // The exclusive or leaves just the changed bits: going from 0x5E to 0x5C gives 2, so only the
    // two filters are sent.
    uint8_t ch = (uint8_t)(o->bits ^ old.bits);
    if (ch & 8) RS(D3DRENDERSTATE_TEXTUREPERSPECTIVE, (o->bits & 8) && i.perspective);
    if ((ch & 2) && i.bilinear) {
      TSS(D3DTSS_MINFILTER, filt());
      TSS(D3DTSS_MAGFILTER, filt());
    }
    if ((ch & 1) && i.antialias_sort_independent)
      RS(D3DRENDERSTATE_ANTIALIAS, (o->bits & 1) ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE);
    if ((ch & 4) && i.dither) RS(D3DRENDERSTATE_DITHERENABLE, (o->bits & 4) != 0);
    if ((ch & 16) && i.subpixel) RS(D3DRENDERSTATE_SUBPIXEL, (o->bits & 16) != 0);
  }
  // Must come last: the comparisons above need the old options, and the next call measures its
  // differences from these.
  d3d_Options = *o;
}

// Switches between depth by Z and by W. The mode is also stored in d3d_UsedCard, from where
// d3d_BeginScene and d3d_SetDefaultStates send it again; without that the next scene would fall
// back to the old mode.
void d3d_SetWBuffer(int on) {
  on = on ? 1 : 0;
  if (!d3d_Device || !d3d_ZBuffer || !d3d_UsedCard.info.wbuffer || on == d3d_WBuffer) return;
  d3d_UsedCard.info.zmode = on ? D3DZB_USEW : D3DZB_TRUE;
  RS(D3DRENDERSTATE_ZENABLE, d3d_UsedCard.info.zmode);
  d3d_WBuffer = on;
}

// Viewport and depth range are cached apart, so changing one does not resend the other. A width or
// height of zero or less is refused, which also protects the divisions by w.
void d3d_SetTransforms(float w, float h, float x, float y, float near_, float far_) {
  if (!d3d_Device || w <= 0 || h <= 0) return;
  if (w != s_VpW || h != s_VpH || x != s_VpX || y != s_VpY) {
    dx6_Viewport2 v = {};
    v.dwSize = sizeof v;
    // Adding a half before cutting off the fraction rounds to the nearest pixel: 639.6 becomes
    // 640.
    v.dwX = (uint32_t)(x + 0.5f);
    v.dwY = (uint32_t)(y + 0.5f);
    v.dwWidth = (uint32_t)(w + 0.5f);
    v.dwHeight = (uint32_t)(h + 0.5f);
    v.dvClipX = -1.0f;
    // Horizontally the clip volume runs from -1 to 1; vertically it is scaled by the aspect ratio.
    // For 640 x 480 the top is 0.75 and the height 1.5, so it ends at -0.75.
    v.dvClipY = h / w;
    v.dvClipWidth = 2.0f;
    v.dvClipHeight = 2.0f * h / w;
    v.dvMinZ = 0.0f;
    v.dvMaxZ = 1.0f;
    D3_CALL(dx6_SetViewport2(d3d_Viewport, &v));
    s_VpW = w; s_VpH = h; s_VpX = x; s_VpY = y;
  }
  if (near_ != s_Near || far_ != s_Far) {
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    D3_CALL(dx6_SetTransform(d3d_Device, D3DTRANSFORMSTATE_WORLD, id));
    D3_CALL(dx6_SetTransform(d3d_Device, D3DTRANSFORMSTATE_VIEW, id));
    float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    // Equal distances would divide by zero, so the depth scale then stays 1. With near 10 and far
    // 1010 it is 1010 / 1000 = 1.01.
    if (far_ != near_) p[10] = far_ / (far_ - near_);
    p[15] = near_;
    D3_CALL(dx6_SetTransform(d3d_Device, D3DTRANSFORMSTATE_PROJECTION, p));
    s_Near = near_;
    s_Far = far_;
  }
}

// Clears only what is still marked as not cleared: with the screen done and the viewport not, just
// the depth buffer, to 1.0, the farthest value. Both marks are set afterwards, so further calls do
// nothing until one of them is put back to 0.
void d3d_Clear() {
  if (dd_ScreenCleared && dd_ViewportCleared) return;
  uint32_t flags = 0;
  if (d3d_ZBuffer && !dd_ViewportCleared) flags |= D3DCLEAR_ZBUFFER;
  if (dd_BackBuffer && !dd_ScreenCleared) flags |= D3DCLEAR_TARGET;
  if (flags && d3d_Viewport) D3_CALL(dx6_Clear2(d3d_Viewport, 1, &d3d_ViewRect, flags, d3_fog_color, 1.0f, 0));
  dd_ScreenCleared = dd_ViewportCleared = 1;
}

void d3d_BeginScene(int fog, uint32_t fog_colour, int zbuffer) {
  if (!d3d_Device) return;
  D3_CALL(dx6_BeginScene(d3d_Device));
  D3_CALL(dx6_SetTexture(d3d_Device, 0, nullptr));
  // Together with GREATER this passes alpha 192 and above and drops 191 and below, but only while
  // d3d_SetBlendState has the alpha test on.
  RS(D3DRENDERSTATE_ALPHAREF, 0xBF);
  RS(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  if (fog) RS(D3DRENDERSTATE_FOGCOLOR, fog_colour);
  RS(D3DRENDERSTATE_FOGENABLE, fog ? 1 : 0);
  RS(D3DRENDERSTATE_ZENABLE, zbuffer ? d3d_UsedCard.info.zmode : (uint32_t)D3DZB_FALSE);
  // A translucent mode left over from before keeps depth writes off; d3d_SetBlendState turns them
  // on again when it returns to opaque.
  RS(D3DRENDERSTATE_ZWRITEENABLE, zbuffer && !d3d_balpha);
  d3d_SceneZ = zbuffer ? 1 : 0;
  d3d_SceneFog = fog ? 1 : 0;
}

void d3d_EndScene() {
  if (d3d_Device) D3_CALL(dx6_EndScene(d3d_Device));
}

// Moves the device between opaque, transparent and glowing drawing and sends mostly what changes.
// Glowing wins when both flags are set. Call it after d3d_BeginScene, which records whether the
// scene uses depth and fog.
void d3d_SetBlendState(uint8_t transparent, uint8_t glowing, uint8_t keyed) {
  if (!d3d_Device) return;
  const d3d_CardInfo& i = d3d_UsedCard.info;
  if (transparent || glowing) {
    if (!d3d_balpha) {
      // The bias lets a translucent face win over an opaque one in the same plane. Depth writes go
      // off so that it does not hide translucent faces drawn after it.
      RS(D3DRENDERSTATE_ZBIAS, 16);
      if (d3d_SceneZ) RS(D3DRENDERSTATE_ZWRITEENABLE, 0);
      RS(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      if (i.stipple_only) RS(D3DRENDERSTATE_STIPPLEDALPHA, 1);
      d3d_balpha = 1;
    }
    if (!glowing) {
      RS(D3DRENDERSTATE_DESTBLEND, i.trans_destblend);
      RS(D3DRENDERSTATE_SRCBLEND, i.trans_srcblend);
      if (d3d_SceneFog) RS(D3DRENDERSTATE_FOGENABLE, 1);
      d3d_Glow = 0;
    } else if (!d3d_Glow) {
      RS(D3DRENDERSTATE_DESTBLEND, i.glow_destblend);
      RS(D3DRENDERSTATE_SRCBLEND, i.glow_srcblend);
      // Fog would mix the fog colour into a face that is then added to the picture, brightening it
      // by the fog a second time.
      if (d3d_SceneFog) RS(D3DRENDERSTATE_FOGENABLE, 0);
      d3d_Glow = 1;
    }
  } else if (d3d_balpha) {
    RS(D3DRENDERSTATE_ZBIAS, 0);
    if (d3d_SceneZ) RS(D3DRENDERSTATE_ZWRITEENABLE, 1);
    RS(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    if (i.stipple_only) RS(D3DRENDERSTATE_STIPPLEDALPHA, 0);
    RS(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    RS(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d3d_balpha = 0;
    d3d_Glow = 0;
  }
  int key = keyed ? 1 : 0;
  if (key != d3d_ColourKey) {
    RS(D3DRENDERSTATE_COLORKEYENABLE, (uint32_t)key);
    d3d_ColourKey = key;
  }
  // The alpha test serves keyed opaque faces only; on a blended face, alpha already sets how much
  // shows. Needs d3d_balpha as updated above: transparent and keyed together give key 1 and test
  // 0.
  int test = key && !d3d_balpha;
  if (test != d3d_AlphaTest) {
    RS(D3DRENDERSTATE_ALPHATESTENABLE, (uint32_t)test);
    d3d_AlphaTest = test;
  }
}

// Lends out the one shared block, which is null before d3d_CreateDevice and gone after
// d3d_ReleaseDevice. Callers must not free it or keep the pointer across a release.
rs_Vertex* d3d_GetVertexBuffer(int* capacity) {
  if (capacity) *capacity = D3D_VERTEX_CAPACITY;
  return s_Vertices;
}

// Vertices go out with clipping and lighting turned off, so the caller must have clipped them to
// the viewport already.
void d3d_DrawTriangles(int ignored, const rs_Vertex* v, int count) {
  (void)ignored;
  if (!d3d_Device || !v || count < 3) return;
  // The device takes at most 2048 vertices a call: longer lists go in parts
  // of whole triangles.
  while (count >= 3) {
    // 2046 is the largest multiple of 3 within the limit. A list of 5000 goes out as 2046, 2046
    // and 906, and the 2 vertices left over are dropped.
    int n = count > 2046 ? 2046 : count - count % 3;
    if (n < 3) break;
    D3_CALL(dx6_DrawPrimitive(d3d_Device, D3DPT_TRIANGLELIST, D3D_VERTEX_STRUCT, v, (uint32_t)n,
                              D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTCLIP | D3DDP_DONOTLIGHT));
    v += n;
    count -= n;
  }
}

// Drawing with a managed texture makes the driver load it now instead of in the middle of a scene.
// The texture stays set on stage 0 afterwards.
void d3d_PrecacheTexture(dx6_Surface* texture) {
  if (!d3d_Device || !texture) return;
  D3_CALL(dx6_SetTexture(d3d_Device, 0, texture));
  D3_CALL(dx6_DrawPrimitive(d3d_Device, D3DPT_TRIANGLELIST, D3D_VERTEX_STRUCT, d3d_PrecacheBuffer, 3, 0));
}

int d3d_DeviceReady() { return 1; }

// Returns the number of levels, including the full-size one, for extra smaller ones wanted. The
// longer side of the last level must keep at least 4 pixels: 256 x 64 with extra 3 gives 4 levels
// (256 >> 3 = 32), while extra 8 would go too far and is cut to the 7 levels from 256 down to 4.
// The result is at least 1.
int d3d_TextureLevels(int width, int height, int extra) {
  if (!d3d_MipmapsUsable) extra = 0;
  int m = width > height ? width : height;
  if (extra < 0) extra = 0;
  // Shifting an int by 32 or more is undefined, hence the bound on extra before the shift.
  if (extra < 31 && (m >> extra) >= 4) return extra + 1;
  int n = 0;
  while (m >= 4) {
    n++;
    m >>= 1;
  }
  return n < 1 ? 1 : n;
}

// Takes things down from the outside in: attachments are undone while both partners still exist,
// and the Direct3D object goes last. Each pointer is cleared, so a second call or one after a
// half-finished d3d_CreateDevice skips what is not there.
void d3d_ReleaseDevice() {
  if (s_Vertices) m_free(s_Vertices);
  s_Vertices = nullptr;
  if (d3d_ZBuffer) {
    if (dd_BackBuffer) D3_CALL(dx6_DeleteAttachedSurface(dd_BackBuffer, 0, d3d_ZBuffer));
    dx6_SurfaceRelease(d3d_ZBuffer);
    d3d_ZBuffer = nullptr;
  }
  if (d3d_Viewport) {
    if (d3d_Device) D3_CALL(dx6_DeleteViewport(d3d_Device, d3d_Viewport));
    dx6_ViewportRelease(d3d_Viewport);
    d3d_Viewport = nullptr;
  }
  if (d3d_Device) dx6_DeviceRelease(d3d_Device);
  d3d_Device = nullptr;
  if (d3d_D3D) dx6_D3DRelease(d3d_D3D);
  d3d_D3D = nullptr;
  d3d_WBuffer = 0;
}

// Gives an 8-bit surface its palette and sets colour key 0 on it and on its smaller levels. desc
// may be null and is then read from the surface.
void d3d_SetSurfacePalette(dx6_SurfaceDesc* desc, dx6_Surface* surface, int palette_count, const uint8_t* rgb) {
  if (!surface) return;
  dx6_SurfaceDesc own = {};
  own.dwSize = sizeof own;
  if (!desc) {
    D3_CALL(dx6_GetSurfaceDesc(surface, &own));
    desc = &own;
  }
  bool indexed = (desc->ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0;
  bool with_palette = palette_count > 0 && rgb && indexed;
  if (with_palette) {
    dx6_PaletteEntry e[256] = {};
    int n = palette_count > 256 ? 256 : palette_count;
    // Entry 0 gets alpha 0 and the others 255, so the keyed entry is transparent by alpha as well.
    for (int i = 0; i < n; i++) e[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], (uint8_t)(i ? 255 : 0)};
    dx6_Palette* p = nullptr;
    if (D3_CALL(dx6_CreatePalette(dd_DD, DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, e, &p, nullptr)) == DD_OK) {
      D3_CALL(dx6_SetPalette(surface, p));
      // The surface holds its own reference to the palette, so ours can go.
      dx6_PaletteRelease(p);
    }
  }
  // The key 0..0 on the surface and each of its levels.
  dx6_Surface* level = surface;
  // The loop releases every level it leaves, including the first; this extra reference keeps the
  // caller's own intact.
  dx6_SurfaceAddRef(level);
  while (level) {
    // A null key removes the old one first. An indexed surface that got no palette here is thus
    // left without a key.
    D3_CALL(dx6_SetColorKey(level, DDCKEY_SRCBLT, nullptr));
    if (!indexed || with_palette) {
      uint32_t key[2] = {0, 0};
      D3_CALL(dx6_SetColorKey(level, DDCKEY_SRCBLT, key));
    }
    uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    dx6_Surface* next = nullptr;
    // Failure is the normal end of the chain, so this call does not go through D3_CALL.
    if (dx6_GetAttachedSurface(level, &caps, &next) != DD_OK) next = nullptr;
    dx6_SurfaceRelease(level);
    level = next;
  }
}

// Replaces the caller's pair with a new empty square texture, so both pointers must be null or
// valid on entry. The edge is fitted to the card's width limits, and the real size may therefore
// differ from the one asked for.
int d3d_CreateDynamicTexture(const dx6_PixelFormat* format, dx6_Surface** surface, dx6_Surface** texture, int edge,
                             int palette_count, const uint8_t* rgb, int extra) {
  if (!format || !surface || !texture || !dd_DD) return 0;
  if (*texture) dx6_SurfaceRelease(*texture);
  if (*surface) dx6_SurfaceRelease(*surface);
  *texture = *surface = nullptr;
  if (!d3d_MipmapsUsable) extra = 0;
  if (format->dwFlags & DDPF_FOURCC) err_Message("Bad dynamic pixel format...");
  const d3d_CardInfo& i = d3d_UsedCard.info;
  if (i.min_tex_width && (uint32_t)edge < i.min_tex_width) edge = (int)i.min_tex_width;
  if (i.max_tex_width && (uint32_t)edge > i.max_tex_width) edge = (int)i.max_tex_width;
  if (edge < 1) return 0;
  int levels;
  // Edge 64 with extra 2 gives 3 levels: 64, 32 and 16. A negative or too large extra gives the
  // full chain down to 1 pixel, 7 levels here, unlike d3d_TextureLevels, which stops at 4.
  if (extra >= 0 && extra < 31 && (edge >> extra) >= 1) {
    levels = extra + 1;
  } else {
    levels = 0;
    for (int m = edge; m >= 1; m >>= 1) levels++;
  }
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = d.dwHeight = (uint32_t)edge;
  d.ddpfPixelFormat = *format;
  d.dwCaps = DDSCAPS_TEXTURE;
  if (levels >= 2) {
    d.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    d.dwFlags |= DDSD_MIPMAPCOUNT;
    d.dwMipMapCount = (uint32_t)levels;
    d.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  } else {
    d.dwCaps2 = DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTDYNAMIC;
  }
  if (D3_CALL(dx6_CreateSurface(dd_DD, &d, surface, nullptr)) != DD_OK) {
    *surface = nullptr;
    return 0;
  }
  dd_SetSurfaceName(*surface, "texture(createtexture(dyn))", 0);
  d3d_SetSurfacePalette(nullptr, *surface, palette_count, rgb);
  // When this fails, *surface stays set and still belongs to the caller.
  if (D3_CALL(dx6_QueryTexture2(*surface, texture)) != DD_OK) {
    *texture = nullptr;
    return 0;
  }
  return 1;
}

// Fills each smaller level from the one above it, calling itself down the chain until no attached
// level is left. A caller that already holds the lock passes its desc; with null the top level is
// locked here.
void d3d_CopyTexture(dx6_Surface* texture, dx6_SurfaceDesc* desc) {
  if (!texture) return;
  uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
  dx6_Surface* next = nullptr;
  if (dx6_GetAttachedSurface(texture, &caps, &next) != DD_OK) return;
  dx6_SurfaceDesc own = {};
  own.dwSize = sizeof own;
  bool locked_here = false;
  if (!desc) {
    if (D3_CALL(dx6_Lock(texture, nullptr, &own, DDLOCK_WAIT, nullptr)) != DD_OK) {
      dx6_SurfaceRelease(next);
      return;
    }
    desc = &own;
    locked_here = true;
  }
  dx6_SurfaceDesc nd = {};
  nd.dwSize = sizeof nd;
  if (D3_CALL(dx6_Lock(next, nullptr, &nd, DDLOCK_WAIT, nullptr)) == DD_OK) {
    dd_ConvertSurface(&nd, desc);
    // The next level is still locked, and its desc is handed down as the source, so the deeper
    // call does not lock it again.
    d3d_CopyTexture(next, &nd);
    dx6_Unlock(next, nullptr);
  }
  dx6_SurfaceRelease(next);
  if (locked_here) dx6_Unlock(texture, nullptr);
}

namespace {

// A system-memory surface of w x h in the format, named; null on failure.
dx6_Surface* SystemSurface(int w, int h, const dx6_PixelFormat& pf, const char* name) {
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = (uint32_t)w;
  d.dwHeight = (uint32_t)h;
  d.ddpfPixelFormat = pf;
  d.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  dx6_Surface* s = nullptr;
  if (D3_CALL(dx6_CreateSurface(dd_DD, &d, &s, nullptr)) != DD_OK) return nullptr;
  dd_SetSurfaceName(s, name, 0);
  return s;
}

// Lock both, shrink or stretch src into dst, unlock.
void ConvertInto(dx6_Surface* dst, dx6_Surface* src) {
  dx6_SurfaceDesc dd = {}, sd = {};
  dd.dwSize = sd.dwSize = sizeof dd;
  if (D3_CALL(dx6_Lock(src, nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)) != DD_OK) return;
  if (D3_CALL(dx6_Lock(dst, nullptr, &dd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr)) == DD_OK) {
    dd_ConvertSurface(&dd, &sd);
    dx6_Unlock(dst, nullptr);
  }
  dx6_Unlock(src, nullptr);
}

// Fills one texture level from a load picture of its size: by Blt for a
// compressed format, else converted pixel by pixel with the colour key.
void FillLevel(dx6_Surface* level, dx6_Surface* load, const dx6_PixelFormat& format, const uint32_t key[2],
               const dx6_PaletteEntry* palette) {
  D3_CALL(dx6_SetColorKey(load, DDCKEY_SRCBLT, key));
  // Compressed blocks cannot be written pixel by pixel, so the blit does the conversion.
  if (format.dwFlags & DDPF_FOURCC) {
    D3_CALL(dx6_Blt(level, nullptr, load, nullptr, DDBLT_WAIT, nullptr));
    return;
  }
  D3_CALL(dx6_SetColorKey(level, DDCKEY_SRCBLT, key));
  dx6_SurfaceDesc td = {}, ld = {};
  td.dwSize = ld.dwSize = sizeof td;
  if (D3_CALL(dx6_Lock(level, nullptr, &td, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr)) != DD_OK) return;
  if (D3_CALL(dx6_Lock(load, nullptr, &ld, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)) == DD_OK) {
    dd_ConvertPicture(&td, nullptr, &ld, palette);
    dx6_Unlock(load, nullptr);
  }
  dx6_Unlock(level, nullptr);
}

}  // namespace

// Reads the bitmap into a system-memory surface, stretches it to the texture size, then fills the
// top level and each smaller one from it. Old objects in *surface and *texture are released first,
// even if loading then fails. A return of 1 means that the surface exists; *texture may still be
// null if the interface query failed.
int LoadTexture(const char* name, const dx6_PixelFormat* format, dx6_Surface** surface, dx6_Surface** texture,
                int extra, int width, int height) {
  if (!name || !format || !surface || !texture || !dd_DD) return 0;
  if (!d3d_MipmapsUsable) extra = 0;
  if (*texture) dx6_SurfaceRelease(*texture);
  if (*surface) dx6_SurfaceRelease(*surface);
  *texture = *surface = nullptr;

  // The picture must be the size the caller names: the load surface is
  // made for that size before the file is read into it.
  int fw = 0, fh = 0, bits = 0;
  if (!bmp_GetInfo(name, &fw, &fh, &bits) || fw != width || fh != height) {
    char text[400];
    snprintf(text, sizeof text, "LoadTexture(): %s is not a %d x %d bitmap", name, width, height);
    err_Message(text);
    return 0;
  }
  {
    // The pixels are allocated only for a file that can hold them: 24-bit
    // rows padded to 4 bytes, or 8-bit runs of at most 255 pixels in two bytes.
    t_vfs_file* f = vfs_root ? vfs_Tfopen(name, "rb", vfs_root) : nullptr;
    int64_t have = f ? vfs_Remaining(f) : -1;
    if (f) vfs_fclose(f);
    // For 24 bits, 5 x 2 pixels need 54 header bytes plus 2 rows of 16, or 86. For 8 bits, 256 x
    // 256 needs at least 54 + 2 * 257 = 568. A size of -1, when the file was not opened here,
    // skips the check.
    int64_t need = bits == 24 ? 54 + (int64_t)height * ((width * 3 + 3) & ~3) : 54 + 2 * ((int64_t)width * height / 255);
    if (have >= 0 && have < need) {
      char text[400];
      snprintf(text, sizeof text, "LoadTexture(): %s is too short for a %d x %d bitmap", name, width, height);
      err_Message(text);
      return 0;
    }
  }
  int tw = width >> d3d_TextureShift, th = height >> d3d_TextureShift;
  const d3d_CardInfo& ci = d3d_UsedCard.info;
  // The card's limits come after the shift, so a small picture may even grow. A limit of 0 is not
  // applied.
  if (ci.min_tex_width && (uint32_t)tw < ci.min_tex_width) tw = (int)ci.min_tex_width;
  if (ci.max_tex_width && (uint32_t)tw > ci.max_tex_width) tw = (int)ci.max_tex_width;
  if (ci.min_tex_height && (uint32_t)th < ci.min_tex_height) th = (int)ci.min_tex_height;
  if (ci.max_tex_height && (uint32_t)th > ci.max_tex_height) th = (int)ci.max_tex_height;
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;

  // The load surface: 8-bit indices for a palettised texture, else RGB bytes.
  bool indexed = (format->dwFlags & DDPF_PALETTEINDEXED8) != 0;
  dx6_PixelFormat lf = {};
  lf.dwSize = sizeof lf;
  if (indexed) {
    lf.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    lf.dwRGBBitCount = 8;
  } else {
    lf.dwFlags = DDPF_RGB;
    lf.dwRGBBitCount = 24;
    // With red in the lowest mask, the bytes lie in memory as red, green, blue.
    lf.dwRBitMask = 0x0000FF;
    lf.dwGBitMask = 0x00FF00;
    lf.dwBBitMask = 0xFF0000;
  }
  dx6_Surface* load = SystemSurface(width, height, lf, indexed ? "loadt8" : "loadt24");
  if (!load) return 0;
  uint8_t rgb_palette[768] = {};
  {
    int bytes = indexed ? 1 : 3;
    size_t row = (size_t)width * bytes;
    uint8_t* pixels = (uint8_t*)m_alloc_debug(row * height, "d3_d3d:LoadTexture");
    bool read = pixels && bmp_LoadBMP(name, pixels, rgb_palette, indexed ? BMP_PIXELS | BMP_PALETTE : BMP_PIXELS | BMP_RGB);
    dx6_SurfaceDesc ld = {};
    ld.dwSize = sizeof ld;
    if (read && D3_CALL(dx6_Lock(load, nullptr, &ld, DDLOCK_WAIT, nullptr)) == DD_OK) {
      // Copied row by row because the surface's pitch may be wider than the picture: 5 RGB pixels
      // take 15 bytes, but a row may occupy 16.
      for (int y = 0; y < height; y++) memcpy((uint8_t*)ld.lpSurface + (size_t)y * ld.lPitch, pixels + y * row, row);
      dx6_Unlock(load, nullptr);
    } else {
      read = false;
    }
    if (pixels) m_free(pixels);
    if (!read) {
      char text[400];
      snprintf(text, sizeof text, "LoadTexture(): cannot read %s", name);
      err_Message(text);
      dx6_SurfaceRelease(load);
      return 0;
    }
  }
  int lw = width, lh = height;
  // From here load has the final texture size, which FillLevel counts on for the top level.
  if (tw != width || th != height) {
    dx6_Surface* stretched = SystemSurface(tw, th, lf, "stretcht");
    if (!stretched) {
      dx6_SurfaceRelease(load);
      return 0;
    }
    ConvertInto(stretched, load);
    dx6_SurfaceRelease(load);
    load = stretched;
    lw = tw;
    lh = th;
  }

  int levels = d3d_TextureLevels(tw, th, extra);
  dx6_SurfaceDesc d = {};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  d.dwWidth = (uint32_t)tw;
  d.dwHeight = (uint32_t)th;
  d.ddpfPixelFormat = *format;
  d.dwCaps = DDSCAPS_TEXTURE;
  d.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  if (levels > 1) {
    d.dwFlags |= DDSD_MIPMAPCOUNT;
    d.dwMipMapCount = (uint32_t)levels;
    d.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
  }
  if (D3_CALL(dx6_CreateSurface(dd_DD, &d, surface, nullptr)) != DD_OK) {
    *surface = nullptr;
    char text[400];
    snprintf(text, sizeof text, "Could not load create surface for %s", name);
    err_Message(text);
    dx6_SurfaceRelease(load);
    return 0;
  }
  dd_SetSurfaceName(*surface, name, 0);
  if (D3_CALL(dx6_QueryTexture2(*surface, texture)) != DD_OK) *texture = nullptr;

  dx6_PaletteEntry pal[256];
  for (int i = 0; i < 256; i++)
    pal[i] = {rgb_palette[3 * i], rgb_palette[3 * i + 1], rgb_palette[3 * i + 2], (uint8_t)(i ? 255 : 0)};
  // For an indexed texture the key stays 0, meaning palette entry 0.
  uint32_t key[2] = {0, 0};
  if (format->dwRGBBitCount <= 8 && indexed) {
    dx6_Palette* p = nullptr;
    if (D3_CALL(dx6_CreatePalette(dd_DD, DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, pal, &p, nullptr)) ==
        DD_OK) {
      D3_CALL(dx6_SetPalette(*surface, p));
      dx6_PaletteRelease(p);
    }
  } else if (!indexed) {
    key[0] = key[1] = (uint32_t)pal[0].peRed * 65536u + (uint32_t)pal[0].peGreen * 256u + pal[0].peBlue;
  }
  FillLevel(*surface, load, *format, key, pal);

  dx6_Surface* level = *surface;
  // Balances the release of each level as the loop walks down; the last one is released after it.
  dx6_SurfaceAddRef(level);
  for (int j = 1; j < levels; j++) {
    uint32_t caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    dx6_Surface* next = nullptr;
    if (dx6_GetAttachedSurface(level, &caps, &next) != DD_OK) break;
    dx6_SurfaceRelease(level);
    level = next;
    dd_SetSurfaceName(level, name, j);
    // Halved once per level and kept at 1 or more: 8 x 2 at level 2 gives 2 x 0, made 2 x 1. Each
    // level is shrunk from the full picture, not from the level before, so rounding losses do not
    // add up.
    int mw = lw >> j, mh = lh >> j;
    dx6_Surface* temp = SystemSurface(mw < 1 ? 1 : mw, mh < 1 ? 1 : mh, lf, "tempt(mipmap)");
    if (!temp) break;
    ConvertInto(temp, load);
    FillLevel(level, temp, *format, key, pal);
    dx6_SurfaceRelease(temp);
  }
  dx6_SurfaceRelease(level);
  dx6_SurfaceRelease(load);
  return 1;
}
