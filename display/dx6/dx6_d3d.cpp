// The Direct3D side: one device, the software rasteriser, on a 16-bit
// surface with a Z-buffer surface attached.
#include "dx6_internal.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Keeps Direct3D state as the game sets it and turns it into software rasteriser input at the
// moment of drawing. The setters write raw values into arrays in the device; dx6_DrawPrimitive
// checks the call, translates the arrays into an rs_State, describes the target surface as an
// rs_Target, brings the texture's 32-bit copy up to date and passes the vertices on. Surfaces
// carry a generation number that drawing and clearing raise, and the texture copy is rebuilt when
// its number no longer matches. Objects are reference-counted and allocated with calloc, so a new
// one starts zeroed.
struct dx6_Direct3D {
  uint32_t refs;
  dx6_DirectDraw* dd;
};

struct dx6_Viewport {
  uint32_t refs;
  // A plain back pointer without a reference. It is set while the viewport sits in a device's slot
  // and nulled when it leaves or the device is freed.
  dx6_Device* device;
  dx6_Viewport2 v;
};

// Owns a reference to the target, to the bound texture and to each viewport in a slot. The raw
// state arrays hold the game's values, not the rasteriser's.
struct dx6_Device {
  uint32_t refs;
  dx6_Surface* target;
  dx6_Viewport* viewports[4];
  // Holds no reference of its own; it relies on the one of the slot, so it must be cleared
  // whenever that slot is emptied.
  dx6_Viewport* current;
  dx6_Surface* texture;
  int in_scene;
  uint32_t rs[DX6_RENDERSTATE_COUNT];
  uint32_t tss[DX6_TSS_COUNT];
  uint32_t fog_mode;
  // World, view and projection, at index 0 to 2.
  float transforms[3][16];
  int state_calls;
};

namespace {

const char kDeviceName[] = "Software rasteriser";
const char kDeviceDescription[] = "Triangles drawn on the processor";
// The one device's identity.
const dx6_Guid kDeviceGuid = {0x6f72766b, 0x7273, 0x0001, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};

dx6_DeviceDesc DeviceDesc() {
  dx6_DeviceDesc d = {};
  d.dwSize = sizeof d;
  // D3DDD_MAXBUFFERSIZE is left out, which matches dwMaxBufferSize staying 0 from the initialiser.
  d.dwFlags = D3DDD_COLORMODEL | D3DDD_TRICAPS | D3DDD_DEVICEZBUFFERBITDEPTH;
  d.dcmColorModel = D3DCOLOR_RGB;
  d.bClipping = 0;
  dx6_PrimCaps& c = d.dpcTriCaps;
  c.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_FOGVERTEX |
                   D3DPRASTERCAPS_STIPPLE | D3DPRASTERCAPS_WBUFFER;
  c.dwShadeCaps = D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_ALPHAFLATSTIPPLED;
  c.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE;
  c.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                          D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                          D3DPTFILTERCAPS_LINEARMIPLINEAR;
  c.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_ADD;
  uint32_t all = 0;
  // Sets one bit for each factor from 1 to 10, giving 0x3FF. BlendOf accepts the same range, so
  // what is announced here is what a draw translates.
  for (uint32_t f = D3DBLEND_ZERO; f <= D3DBLEND_INVDESTCOLOR; f++) all |= DX6_BLENDCAP(f);
  c.dwSrcBlendCaps = all;
  c.dwDestBlendCaps = all;
  d.dwDeviceRenderBitDepth = DDBD_16;
  // Has to agree with the depths dx6_EnumZBufferFormats offers.
  d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_32;
  d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
  d.dwMaxTextureWidth = d.dwMaxTextureHeight = 2048;
  d.dwTextureOpCaps = D3DTEXOPCAPS_MODULATE;
  // One texture and one stage, which is why the setters refuse a stage other than 0.
  d.wMaxSimultaneousTextures = 1;
  d.wMaxTextureBlendStages = 1;
  return d;
}

// Writes the arrays directly and not through the setters, so a new device starts with a state call
// count of 0. Clearing first leaves blending, alpha test, fog, colour key and dithering off.
void DefaultStates(dx6_Device* d) {
  std::memset(d->rs, 0, sizeof d->rs);
  d->rs[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
  d->rs[D3DRENDERSTATE_ZWRITEENABLE] = 1;
  d->rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  d->rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  d->rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  // One times source plus zero times destination: the source replaces the pixel even if blending
  // is switched on before factors are chosen.
  d->rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  d->rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  d->rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  d->rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  std::memset(d->tss, 0, sizeof d->tss);
  d->tss[D3DTSS_COLOROP] = D3DTOP_MODULATE;
  d->tss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  d->tss[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
  d->tss[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  d->tss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
  d->tss[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
  d->tss[D3DTSS_MAGFILTER] = D3DTFG_POINT;
  d->tss[D3DTSS_MINFILTER] = D3DTFN_POINT;
  d->tss[D3DTSS_MIPFILTER] = D3DTFP_NONE;
}

// Translates by name, so the two sets of numbers need not match. Unknown values, 0 among them,
// pass every pixel.
int CmpOf(uint32_t f) {
  switch (f) {
    case D3DCMP_NEVER: return RS_CMP_NEVER;
    case D3DCMP_LESS: return RS_CMP_LESS;
    case D3DCMP_EQUAL: return RS_CMP_EQUAL;
    case D3DCMP_LESSEQUAL: return RS_CMP_LESSEQUAL;
    case D3DCMP_GREATER: return RS_CMP_GREATER;
    case D3DCMP_NOTEQUAL: return RS_CMP_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return RS_CMP_GREATEREQUAL;
    default: return RS_CMP_ALWAYS;
  }
}

int BlendOf(uint32_t f) {
  if (f < D3DBLEND_ZERO || f > D3DBLEND_INVDESTCOLOR) return RS_BLEND_ONE;
  // Works by offset, so the RS_BLEND_ constants must be consecutive and in the order of the
  // D3DBLEND_ ones: source alpha, 5, becomes RS_BLEND_ZERO + 4.
  return (int)(f - D3DBLEND_ZERO) + RS_BLEND_ZERO;
}

int TopOf(uint32_t op) {
  switch (op) {
    case D3DTOP_DISABLE: return RS_TOP_DISABLE;
    case D3DTOP_SELECTARG1: return RS_TOP_SELECTARG1;
    case D3DTOP_SELECTARG2: return RS_TOP_SELECTARG2;
    // Unknown operations, 0 included, fall back to modulate.
    default: return RS_TOP_MODULATE;
  }
}

// Only the low four bits choose the source, so bits above them are dropped: 0x12 still means the
// texture. Every other source counts as diffuse.
int ArgOf(uint32_t a) { return (a & 0xF) == D3DTA_TEXTURE ? RS_TA_TEXTURE : RS_TA_DIFFUSE; }

rs_State StateOf(const dx6_Device* d) {
  // Declared without an initialiser, so a member added to rs_State has to be assigned in this
  // function too.
  rs_State s;
  uint32_t z = d->rs[D3DRENDERSTATE_ZENABLE];
  s.depth_mode = z == D3DZB_USEW ? RS_DEPTH_W : (z ? RS_DEPTH_Z : RS_DEPTH_OFF);
  s.depth_func = CmpOf(d->rs[D3DRENDERSTATE_ZFUNC]);
  s.depth_write = d->rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  uint32_t bias = d->rs[D3DRENDERSTATE_ZBIAS];
  // Limited while still unsigned: a caller's -1 arrives as 0xFFFFFFFF and becomes 16, not a
  // negative bias.
  s.depth_bias = (int)(bias > 16 ? 16 : bias);
  s.blend = d->rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  s.src_blend = BlendOf(d->rs[D3DRENDERSTATE_SRCBLEND]);
  s.dest_blend = BlendOf(d->rs[D3DRENDERSTATE_DESTBLEND]);
  s.stippled_alpha = d->rs[D3DRENDERSTATE_STIPPLEDALPHA] != 0;
  s.alpha_test = d->rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  s.alpha_func = CmpOf(d->rs[D3DRENDERSTATE_ALPHAFUNC]);
  // Keeps the low byte, so 255 stays 255 but 256 becomes 0.
  s.alpha_ref = (int)(d->rs[D3DRENDERSTATE_ALPHAREF] & 255);
  s.colour_key = d->rs[D3DRENDERSTATE_COLORKEYENABLE] != 0;
  s.fog = d->rs[D3DRENDERSTATE_FOGENABLE] != 0;
  s.fog_colour = d->rs[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
  s.mag_filter = d->tss[D3DTSS_MAGFILTER] == D3DTFG_LINEAR ? RS_FILTER_LINEAR : RS_FILTER_POINT;
  s.min_filter = d->tss[D3DTSS_MINFILTER] == D3DTFN_LINEAR ? RS_FILTER_LINEAR : RS_FILTER_POINT;
  uint32_t mip = d->tss[D3DTSS_MIPFILTER];
  s.mip_filter = mip == D3DTFP_LINEAR ? RS_MIP_LINEAR : (mip == D3DTFP_POINT ? RS_MIP_POINT : RS_MIP_NONE);
  s.perspective = d->rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
  s.dither = d->rs[D3DRENDERSTATE_DITHERENABLE] != 0;
  uint32_t fill = d->rs[D3DRENDERSTATE_FILLMODE];
  // Values other than point and wireframe draw solid, so an unset state still gives filled
  // triangles.
  s.fill = fill == D3DFILL_POINT ? RS_FILL_POINT : (fill == D3DFILL_WIREFRAME ? RS_FILL_WIREFRAME : RS_FILL_SOLID);
  uint32_t cull = d->rs[D3DRENDERSTATE_CULLMODE];
  // Anything but the two windings, 0 included, culls nothing.
  s.cull = cull == D3DCULL_CW ? RS_CULL_CW : (cull == D3DCULL_CCW ? RS_CULL_CCW : RS_CULL_NONE);
  s.colour_op = TopOf(d->tss[D3DTSS_COLOROP]);
  s.colour_arg1 = ArgOf(d->tss[D3DTSS_COLORARG1]);
  s.colour_arg2 = ArgOf(d->tss[D3DTSS_COLORARG2]);
  s.alpha_op = TopOf(d->tss[D3DTSS_ALPHAOP]);
  s.alpha_arg1 = ArgOf(d->tss[D3DTSS_ALPHAARG1]);
  s.alpha_arg2 = ArgOf(d->tss[D3DTSS_ALPHAARG2]);
  return s;
}

// Component of a pixel by a mask, widened to 8 bits.
inline int Comp(uint32_t p, uint32_t mask) {
  // An absent component counts as full. The test must come first, because the search for the
  // lowest set bit below would not end properly on an empty mask.
  if (!mask) return 255;
  // Finds the position and width of the mask, whose bits must be adjacent: 0x07E0 gives shift 5
  // and 6 bits.
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) shift++;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) bits++;
  uint32_t v = (p & mask) >> shift;
  // Wide components keep their top eight bits.
  if (bits >= 8) return (int)(v >> (bits - 8));
  // Replicate the top bits so that the largest value becomes 255.
  uint32_t out = v << (8 - bits);
  // With five bits, 31 is first shifted to 248, and 248 >> 5 = 7 fills the low bits to 255; 16
  // becomes 128 | 4 = 132.
  out |= out >> bits;
  if (bits < 4) out |= out >> (2 * bits);
  return (int)(out & 255);
}

int Bytes(const dx6_PixelFormat& pf) {
  if (pf.dwFlags & DDPF_PALETTEINDEXED8) return 1;
  // Rounds up to whole bytes: 15 bits give 22 / 8 = 2, and 24 bits give 31 / 8 = 3.
  return (int)(pf.dwRGBBitCount + 7) / 8;
}

// Converts one level into rasteriser texels (and the key marks of level 0).
bool Convert(dx6_Surface* s, uint32_t* out, uint8_t* keyed) {
  const dx6_PixelFormat& pf = s->pf;
  int b = Bytes(pf);
  bool pal8 = (pf.dwFlags & DDPF_PALETTEINDEXED8) != 0;
  // Indices mean nothing without a palette. The failure travels through BuildTexture, and the draw
  // goes on untextured.
  if (pal8 && !s->pal) return false;
  // Both the flag and a mask are needed; a format that lacks either is opaque.
  bool has_alpha = (pf.dwFlags & DDPF_ALPHAPIXELS) && pf.dwRGBAlphaBitMask;
  for (int y = 0; y < s->h; y++) {
    const uint8_t* row = s->mem + (size_t)y * s->pitch;
    for (int x = 0; x < s->w; x++) {
      uint32_t p = 0;
      // Copies just the pixel's bytes, so a 3-byte pixel needs no alignment and does not read past
      // the row. The bytes land at the low end of p, which relies on a little-endian processor.
      std::memcpy(&p, row + (size_t)x * b, (size_t)b);
      uint32_t t;
      if (pal8) {
        const dx6_PaletteEntry& e = s->pal->entries[p & 255];
        int a = (s->pal->flags & DDPCAPS_ALPHA) ? e.peFlags : 255;
        t = (uint32_t)a << 24 | (uint32_t)e.peRed << 16 | (uint32_t)e.peGreen << 8 | e.peBlue;
      } else {
        int a = has_alpha ? Comp(p, pf.dwRGBAlphaBitMask) : 255;
        t = (uint32_t)a << 24 | (uint32_t)Comp(p, pf.dwRBitMask) << 16 | (uint32_t)Comp(p, pf.dwGBitMask) << 8 |
            (uint32_t)Comp(p, pf.dwBBitMask);
      }
      out[(size_t)y * s->w + x] = t;
      // Tests the raw pixel, or the palette index, before widening, since the key is given in the
      // surface's own format. Without a key every mark is 0.
      if (keyed) keyed[(size_t)y * s->w + x] = s->has_key && p >= s->key_lo && p <= s->key_hi;
    }
  }
  return true;
}

// Collects the level chain into t, converting just the levels whose pixels changed. The texels
// belong to the surfaces, so t is good for the current draw and must not be kept or freed. Returns
// false if memory or a palette is lacking.
bool BuildTexture(dx6_Surface* top, rs_Texture* t) {
  std::memset(t, 0, sizeof *t);
  int n = 0;
  // Follows the chain from a mip or implicit surface and stops at RS_MAX_LEVELS, the size of the
  // arrays in rs_Texture.
  for (dx6_Surface* m = top; m && n < RS_MAX_LEVELS; m = (m->mip || m->implicit) ? m->chain : nullptr) {
    // A surface attached by the game itself, not created with the chain, is no level of this
    // texture.
    if (m != top && !m->implicit) break;
    // Anything that alters pixels, palette or key has to raise gen, or this test keeps the old
    // copy in use.
    if (m->gen != m->argb_gen || !m->argb_valid) {
      // Allocated once and reused for later conversions, so a surface's width and height must not
      // change while it has a copy.
      if (!m->argb) m->argb = (uint32_t*)std::malloc((size_t)m->w * m->h * 4);
      if (m == top && !m->keyed) m->keyed = (uint8_t*)std::malloc((size_t)m->w * m->h);
      if (!m->argb || (m == top && !m->keyed)) return false;
      if (!Convert(m, m->argb, m == top ? m->keyed : nullptr)) return false;
      // Recorded after a successful conversion; a failed one stays out of date and is tried again
      // at the next draw.
      m->argb_gen = m->gen;
      m->argb_valid = 1;
    }
    t->texels[n] = m->argb;
    t->width[n] = m->w;
    t->height[n] = m->h;
    n++;
    // The chain may close into a ring; without the comparison with top the first level would be
    // added again.
    if (!m->chain || m->chain == top) break;
  }
  t->levels = n;
  t->keyed = top->keyed;
  t->has_key = top->has_key;
  return n > 0;
}

// Called by the setters for render, light and stage states once their arguments have passed, so
// refused calls do not count. Transforms and textures are not counted.
void Counted(dx6_Device* d) { d->state_calls++; }

}  // namespace

dx6_Result dx6_QueryDirect3D3(dx6_DirectDraw* dd, dx6_Direct3D** out) {
  if (!dd || !out) return DDERR_INVALIDPARAMS;
  dx6_Direct3D* d = (dx6_Direct3D*)std::calloc(1, sizeof(dx6_Direct3D));
  if (!d) return DDERR_OUTOFMEMORY;
  d->refs = 1;
  d->dd = dd;
  // Keeps the DirectDraw object alive for as long as this one; dx6_D3DRelease returns the
  // reference.
  dd->refs++;
  *out = d;
  return DD_OK;
}

uint32_t dx6_D3DRelease(dx6_Direct3D* d) {
  if (!d) return 0;
  if (--d->refs > 0) return d->refs;
  dx6_Release(d->dd);
  std::free(d);
  return 0;
}

dx6_Result dx6_EnumDevices(dx6_Direct3D* d, dx6_EnumDevicesCallback cb, void* ctx) {
  if (!d || !cb) return DDERR_INVALIDPARAMS;
  // The rasteriser runs on the processor: it describes itself as the
  // software device (no hardware colour model).
  dx6_DeviceDesc hw = {};
  hw.dwSize = sizeof hw;
  dx6_DeviceDesc sw = DeviceDesc();
  // The callback takes a non-const pointer, so it gets a copy and cannot alter the constant that
  // dx6_CreateDevice compares with.
  dx6_Guid g = kDeviceGuid;
  // The answer is not needed: there is no second device to stop before.
  cb(&g, kDeviceDescription, kDeviceName, &hw, &sw, ctx);
  return DD_OK;
}

dx6_Result dx6_EnumZBufferFormats(dx6_Direct3D* d, const dx6_Guid* device, dx6_EnumPixelFormatsCallback cb,
                                  void* ctx) {
  if (!d || !device || !cb) return DDERR_INVALIDPARAMS;
  for (uint32_t bits : {16u, 32u}) {
    dx6_PixelFormat pf = {};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_ZBUFFER;
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    if (!cb(&pf, ctx)) break;
  }
  return DD_OK;
}

dx6_Result dx6_CreateDevice(dx6_Direct3D* d, const dx6_Guid* device, dx6_Surface* target, dx6_Device** out,
                            void* outer) {
  if (!d || !device || !target || !out || outer) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (std::memcmp(device, &kDeviceGuid, sizeof kDeviceGuid) != 0) return DDERR_NOTFOUND;
  if (!(target->caps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  // The rasteriser writes 16-bit pixels in two layouts, told apart by the red mask alone: 0xF800
  // for 5-6-5 and 0x7C00 for 5-5-5.
  if (target->pf.dwRGBBitCount != 16 || (target->pf.dwRBitMask != 0xF800 && target->pf.dwRBitMask != 0x7C00))
    return DDERR_INVALIDPIXELFORMAT;
  dx6_Device* dev = (dx6_Device*)std::calloc(1, sizeof(dx6_Device));
  if (!dev) return DDERR_OUTOFMEMORY;
  dev->refs = 1;
  dev->target = target;
  target->refs++;
  DefaultStates(dev);
  *out = dev;
  return DD_OK;
}

uint32_t dx6_DeviceRelease(dx6_Device* dev) {
  if (!dev) return 0;
  if (--dev->refs > 0) return dev->refs;
  // Iterates by reference so that the slot itself can be emptied.
  for (auto*& v : dev->viewports)
    if (v) {
      // The game may still hold the viewport. With the back pointer nulled, dx6_Clear2 refuses it
      // and does not reach into a freed device.
      v->device = nullptr;
      dx6_ViewportRelease(v);
      v = nullptr;
    }
  if (dev->texture) dx6_SurfaceRelease(dev->texture);
  dx6_SurfaceRelease(dev->target);
  std::free(dev);
  return 0;
}

dx6_Result dx6_CreateViewport(dx6_Direct3D* d, dx6_Viewport** out, void* outer) {
  if (!d || !out || outer) return DDERR_INVALIDPARAMS;
  dx6_Viewport* v = (dx6_Viewport*)std::calloc(1, sizeof(dx6_Viewport));
  if (!v) return DDERR_OUTOFMEMORY;
  v->refs = 1;
  *out = v;
  return DD_OK;
}

uint32_t dx6_ViewportRelease(dx6_Viewport* v) {
  if (!v) return 0;
  // A viewport in a slot is also counted by its device, so the game's release cannot free it while
  // the device points to it.
  if (--v->refs > 0) return v->refs;
  std::free(v);
  return 0;
}

dx6_Result dx6_SetViewport2(dx6_Viewport* vp, const dx6_Viewport2* v) {
  if (!vp || !v || v->dwSize != sizeof(dx6_Viewport2)) return DDERR_INVALIDPARAMS;
  vp->v = *v;
  return DD_OK;
}

dx6_Result dx6_AddViewport(dx6_Device* dev, dx6_Viewport* vp) {
  if (!dev || !vp) return DDERR_INVALIDPARAMS;
  for (auto*& slot : dev->viewports)
    if (!slot) {
      slot = vp;
      vp->refs++;
      vp->device = dev;
      return DD_OK;
    }
  return DDERR_OUTOFCAPS;
}

dx6_Result dx6_DeleteViewport(dx6_Device* dev, dx6_Viewport* vp) {
  if (!dev || !vp) return DDERR_INVALIDPARAMS;
  for (auto*& slot : dev->viewports)
    if (slot == vp) {
      slot = nullptr;
      // Must go with the slot, as the release below may free the viewport that current points to.
      if (dev->current == vp) dev->current = nullptr;
      vp->device = nullptr;
      dx6_ViewportRelease(vp);
      return DD_OK;
    }
  return DDERR_NOTFOUND;
}

dx6_Result dx6_SetCurrentViewport(dx6_Device* dev, dx6_Viewport* vp) {
  // The viewport has to be added to this same device first; that guarantees the slot's reference
  // behind current.
  if (!dev || !vp || vp->device != dev) return DDERR_INVALIDPARAMS;
  dev->current = vp;
  return DD_OK;
}

dx6_Result dx6_Clear2(dx6_Viewport* vp, uint32_t count, const dx6_Rect* rects, uint32_t flags, uint32_t colour,
                      float z, uint32_t stencil) {
  (void)stencil;
  // A viewport outside any device has no target to clear. A count of 0 may come with null rects,
  // and then the loop clears nothing.
  if (!vp || !vp->device || (count && !rects)) return DDERR_INVALIDPARAMS;
  dx6_Surface* t = vp->device->target;
  if (t->lost) return DDERR_SURFACELOST;
  // Built afresh for each call, so it picks up the memory and Z-buffer the target has now. The
  // rasteriser counts pitches in elements: bytes / 2 for 16-bit pixels, bytes / 4 for float
  // depths.
  rs_Target rt = {(uint16_t*)t->mem, t->w, t->h, t->pitch / 2, t->pf.dwRBitMask == 0x7C00 ? RS_FMT_555 : RS_FMT_565,
                  t->zbuf ? (float*)t->zbuf->mem : nullptr, t->zbuf ? t->zbuf->pitch / 4 : 0};
  // Checked before the loop, so a refused call leaves the colour untouched too.
  if ((flags & D3DCLEAR_ZBUFFER) && !t->zbuf) return DDERR_NOZBUFFERHW;
  int r = (int)(colour >> 16) & 255, g = (int)(colour >> 8) & 255, b = (int)colour & 255;
  uint16_t px = rs_Pack(rt.format, r, g, b);
  for (uint32_t i = 0; i < count; i++)
    rs_Clear(&rt, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom, (flags & D3DCLEAR_TARGET) != 0, px,
             (flags & D3DCLEAR_ZBUFFER) != 0, z);
  // Tells BuildTexture that a copy made from this surface is out of date.
  t->gen++;
  return DD_OK;
}

dx6_Result dx6_BeginScene(dx6_Device* dev) {
  if (!dev) return DDERR_INVALIDOBJECT;
  if (dev->in_scene) return DDERR_GENERIC;
  dev->in_scene = 1;
  return DD_OK;
}

dx6_Result dx6_EndScene(dx6_Device* dev) {
  if (!dev) return DDERR_INVALIDOBJECT;
  if (!dev->in_scene) return DDERR_GENERIC;
  dev->in_scene = 0;
  return DD_OK;
}

dx6_Result dx6_EnumTextureFormats(dx6_Device* dev, dx6_EnumPixelFormatsCallback cb, void* ctx) {
  if (!dev || !cb) return DDERR_INVALIDPARAMS;
  struct F { uint32_t flags, bits, r, g, b, a; };
  // Columns are flags, bits, then the red, green, blue and alpha masks. The callback sees the rows
  // in this order, so reordering them can change which format a game picks if it takes the first
  // match.
  static const F kFormats[] = {
      {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0},
      {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
      {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
      {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
  };
  for (const F& f : kFormats) {
    dx6_PixelFormat pf = {};
    pf.dwSize = sizeof pf;
    pf.dwFlags = f.flags;
    pf.dwRGBBitCount = f.bits;
    pf.dwRBitMask = f.r;
    pf.dwGBitMask = f.g;
    pf.dwBBitMask = f.b;
    pf.dwRGBAlphaBitMask = f.a;
    if (!cb(&pf, ctx)) break;
  }
  return DD_OK;
}

dx6_Result dx6_SetRenderState(dx6_Device* dev, uint32_t state, uint32_t value) {
  // The bound protects the array. The value needs no check here, because StateOf maps unknown ones
  // to a default.
  if (!dev || state >= DX6_RENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
  dev->rs[state] = value;
  Counted(dev);
  return DD_OK;
}

dx6_Result dx6_GetRenderState(dx6_Device* dev, uint32_t state, uint32_t* value) {
  if (!dev || !value || state >= DX6_RENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
  *value = dev->rs[state];
  return DD_OK;
}

// States other than the fog mode are accepted and counted but not stored.
dx6_Result dx6_SetLightState(dx6_Device* dev, uint32_t state, uint32_t value) {
  if (!dev) return DDERR_INVALIDPARAMS;
  // Only vertex fog exists: the fog mode is kept and must stay "none".
  if (state == D3DLIGHTSTATE_FOGMODE) dev->fog_mode = value;
  Counted(dev);
  return DD_OK;
}

dx6_Result dx6_SetTextureStageState(dx6_Device* dev, uint32_t stage, uint32_t state, uint32_t value) {
  if (!dev || stage != 0 || state >= DX6_TSS_COUNT) return DDERR_INVALIDPARAMS;
  dev->tss[state] = value;
  Counted(dev);
  return DD_OK;
}

dx6_Result dx6_SetTransform(dx6_Device* dev, uint32_t which, const float m[16]) {
  if (!dev || !m || which < D3DTRANSFORMSTATE_WORLD || which > D3DTRANSFORMSTATE_PROJECTION)
    return DDERR_INVALIDPARAMS;
  // The enumeration starts at 1 and the array at 0: projection, 3, goes to index 2. Copies all 16
  // floats, so the caller's matrix may go away.
  std::memcpy(dev->transforms[which - 1], m, sizeof dev->transforms[0]);
  return DD_OK;
}

dx6_Result dx6_QueryTexture2(dx6_Surface* s, dx6_Surface** out) {
  if (!s || !out) return DDERR_INVALIDPARAMS;
  if (!(s->caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDSURFACETYPE;
  // The texture is the same surface under a second reference, so the caller owes one
  // dx6_SurfaceRelease for it.
  s->refs++;
  *out = s;
  return DD_OK;
}

dx6_Result dx6_SetTexture(dx6_Device* dev, uint32_t stage, dx6_Surface* texture) {
  if (!dev || stage != 0) return DDERR_INVALIDPARAMS;
  if (texture && !(texture->caps & DDSCAPS_TEXTURE)) return DDERR_INVALIDSURFACETYPE;
  // The new reference is taken before the old one is dropped. Setting the bound texture again when
  // the device holds its last reference would otherwise free it first.
  if (texture) texture->refs++;
  if (dev->texture) dx6_SurfaceRelease(dev->texture);
  dev->texture = texture;
  return DD_OK;
}

// Reads the states, target and texture afresh at each call, so changes made since the last draw
// take effect here. Refusals come before any pixel is written.
dx6_Result dx6_DrawPrimitive(dx6_Device* dev, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                             uint32_t flags) {
  (void)flags;
  if (!dev || !vertices) return DDERR_INVALIDPARAMS;
  // The vertices are cast to rs_Vertex below; another format would have a different stride and be
  // misread.
  if (fvf != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)) return DDERR_INVALIDPARAMS;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLEFAN) return DDERR_UNSUPPORTED;
  if (count > RS_MAX_VERTICES) return DDERR_INVALIDPARAMS;
  if (!dev->in_scene) return DDERR_GENERIC;
  dx6_Surface* t = dev->target;
  if (t->lost || (t->zbuf && t->zbuf->lost)) return DDERR_SURFACELOST;
  rs_Target rt = {(uint16_t*)t->mem, t->w, t->h, t->pitch / 2, t->pf.dwRBitMask == 0x7C00 ? RS_FMT_555 : RS_FMT_565,
                  t->zbuf ? (float*)t->zbuf->mem : nullptr, t->zbuf ? t->zbuf->pitch / 4 : 0};
  rs_State st = StateOf(dev);
  rs_Texture tex;
  const rs_Texture* tp = nullptr;
  if (dev->texture) {
    if (dev->texture->lost) return DDERR_SURFACELOST;
    // A texture that cannot be converted does not fail the call: tp stays null and the triangles
    // are drawn without one.
    if (BuildTexture(dev->texture, &tex)) tp = &tex;
  }
  // Too few vertices for a triangle is no error, but it is tested last so that a bad state or lost
  // surface is still reported.
  if (count < 3) return DD_OK;
  const rs_Vertex* v = (const rs_Vertex*)vertices;
  if (type == D3DPT_TRIANGLELIST) rs_DrawTriangles(&rt, &st, tp, v, (int)count);
  else rs_DrawFan(&rt, &st, tp, v, (int)count);
  // The target may itself be a texture later, and its copy has to be rebuilt then.
  t->gen++;
  return DD_OK;
}

int dx6_StateCallCount(dx6_Device* dev) { return dev ? dev->state_calls : 0; }
