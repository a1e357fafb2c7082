// The DirectDraw and Direct3D (DirectX 6 style) calls of game_ddraw, drawn on
// the processor: memory surfaces in R5G6B5, Blt with fills, colour keys and
// stretching, palettes, a windowed primary with a clipper, a full-screen
// flip chain whose buffers really swap, and one 3D device, the software
// rasteriser. The names follow the calls the game makes; the values and
// records are this engine's own. Presenting goes through the GL-free
// presenter (pp.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rs.h"

// Gives a game plain functions on opaque, reference-counted objects in place of COM interfaces,
// with the records and constants those functions take. A program creates a DirectDraw object and a
// 16-bit surface able to host a 3D device, asks the object for its Direct3D side, then creates a
// device on the surface and adds a viewport to it. States and the texture are set on the device
// and stay until changed; triangles are drawn between dx6_BeginScene and dx6_EndScene. Several
// enumerations double as array positions or bit numbers in the implementation, so their values
// cannot be changed freely.
typedef int32_t dx6_Result;

// Results. DD_OK is 0; every failure is negative.
enum : int32_t {
  DD_OK = 0,
  // The general failures lie below the named ones: DX6_E_FAIL is 65537 less than DX6_ERR_BASE. The
  // named values count upwards from the base, so a name added to the list cannot collide with
  // these.
  DX6_E_FAIL = -0x7FFF0001,
  DX6_E_NOTIMPL = -0x7FFF0002,
  DX6_E_OUTOFMEMORY = -0x7FFF0003,
  DX6_E_INVALIDARG = -0x7FFF0004,
  DX6_CO_E_NOTINITIALIZED = -0x7FFF0005,
  DX6_ERR_BASE = -0x7FFE0000,
};
// The DirectDraw results by name; values DX6_ERR_BASE + the row number of
// the result table (dd_result.cpp), general failures by the values above.
#define DX6_ERRORS(X)                                                                                       \
  X(ALREADYINITIALIZED) X(BLTFASTCANTCLIP) X(CANNOTATTACHSURFACE) X(CANNOTDETACHSURFACE) X(CANTCREATEDC)   \
  X(CANTDUPLICATE) X(CANTLOCKSURFACE) X(CANTPAGELOCK) X(CANTPAGEUNLOCK) X(CLIPPERISUSINGHWND)              \
  X(COLORKEYNOTSET) X(CURRENTLYNOTAVAIL) X(DCALREADYCREATED) X(DEVICEDOESNTOWNSURFACE)                     \
  X(DIRECTDRAWALREADYCREATED) X(EXCEPTION) X(EXCLUSIVEMODEALREADYSET) X(EXPIRED) X(HEIGHTALIGN)            \
  X(HWNDALREADYSET) X(HWNDSUBCLASSED) X(IMPLICITLYCREATED) X(INCOMPATIBLEPRIMARY) X(INVALIDCAPS)           \
  X(INVALIDCLIPLIST) X(INVALIDDIRECTDRAWGUID) X(INVALIDMODE) X(INVALIDOBJECT) X(INVALIDPIXELFORMAT)        \
  X(INVALIDPOSITION) X(INVALIDRECT) X(INVALIDSTREAM) X(INVALIDSURFACETYPE) X(LOCKEDSURFACES) X(MOREDATA)   \
  X(NO3D) X(NOALPHAHW) X(NOBLTHW) X(NOCLIPLIST) X(NOCLIPPERATTACHED) X(NOCOLORCONVHW) X(NOCOLORKEY)        \
  X(NOCOLORKEYHW) X(NOCOOPERATIVELEVELSET) X(NODC) X(NODDROPSHW) X(NODIRECTDRAWHW) X(NODIRECTDRAWSUPPORT)  \
  X(NOEMULATION) X(NOEXCLUSIVEMODE) X(NOFLIPHW) X(NOFOCUSWINDOW) X(NOGDI) X(NOHWND) X(NOMIPMAPHW)          \
  X(NOMIRRORHW) X(NONONLOCALVIDMEM) X(NOOPTIMIZEHW) X(NOOVERLAYDEST) X(NOOVERLAYHW) X(NOPALETTEATTACHED)   \
  X(NOPALETTEHW) X(NORASTEROPHW) X(NOROTATIONHW) X(NOSTRETCHHW) X(NOT4BITCOLOR) X(NOT4BITCOLORINDEX)       \
  X(NOT8BITCOLOR) X(NOTAOVERLAYSURFACE) X(NOTEXTUREHW) X(NOTFLIPPABLE) X(NOTFOUND) X(NOTLOADED)            \
  X(NOTLOCKED) X(NOTPAGELOCKED) X(NOTPALETTIZED) X(NOVSYNCHW) X(NOZBUFFERHW) X(NOZOVERLAYHW) X(OUTOFCAPS)  \
  X(OUTOFVIDEOMEMORY) X(OVERLAPPINGRECTS) X(OVERLAYCANTCLIP) X(OVERLAYCOLORKEYONLYONEACTIVE)               \
  X(OVERLAYNOTVISIBLE) X(PALETTEBUSY) X(PRIMARYSURFACEALREADYEXISTS) X(REGIONTOOSMALL)                     \
  X(SURFACEALREADYATTACHED) X(SURFACEALREADYDEPENDENT) X(SURFACEBUSY) X(SURFACEISOBSCURED) X(SURFACELOST)  \
  X(SURFACENOTATTACHED) X(TOOBIGHEIGHT) X(TOOBIGSIZE) X(TOOBIGWIDTH) X(UNSUPPORTEDFORMAT)                  \
  X(UNSUPPORTEDMASK) X(UNSUPPORTEDMODE) X(VERTICALBLANKINPROGRESS) X(VIDEONOTACTIVE) X(WASSTILLDRAWING)    \
  X(WRONGMODE) X(XALIGN)
enum : int32_t {
  // Starts one below the base because an enumerator without a value is one more than its
  // predecessor: DDERR_ALREADYINITIALIZED becomes DX6_ERR_BASE + 0 and DDERR_BLTFASTCANTCLIP
  // DX6_ERR_BASE + 1.
  DX6_ERR_FIRST_ = DX6_ERR_BASE - 1,
#define DX6_ENUM_ERR(n) DDERR_##n,
  // The order of the list fixes the values. A name inserted in the middle shifts those after it,
  // so the result table has to change in step. DX6_ERR_END_ minus DX6_ERR_BASE is the number of
  // names.
  DX6_ERRORS(DX6_ENUM_ERR)
#undef DX6_ENUM_ERR
  DX6_ERR_END_
};
enum : int32_t {
  // Second names for the general values above, not new ones: a switch cannot hold both
  // DDERR_GENERIC and DX6_E_FAIL as cases.
  DDERR_GENERIC = DX6_E_FAIL,
  DDERR_UNSUPPORTED = DX6_E_NOTIMPL,
  DDERR_OUTOFMEMORY = DX6_E_OUTOFMEMORY,
  DDERR_INVALIDPARAMS = DX6_E_INVALIDARG,
  DDERR_NOTINITIALIZED = DX6_CO_E_NOTINITIALIZED,
};

// Sixteen bytes without padding, which lets dx6_CreateDevice compare two identifiers with memcmp.
struct dx6_Guid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
static_assert(sizeof(dx6_Guid) == 16);

struct dx6_Rect {
  int32_t left, top, right, bottom;
};

// Pixel format flags.
enum : uint32_t {
  // DDPF_PALETTEINDEXED8 can be combined with DDPF_RGB, so code that branches on the format has to
  // test for the palette first.
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_ALPHA = 0x2,
  DDPF_FOURCC = 0x4,
  DDPF_PALETTEINDEXED8 = 0x20,
  DDPF_RGB = 0x40,
  DDPF_ZBUFFER = 0x400,
};
struct dx6_PixelFormat {
  uint32_t dwSize;   // 32
  uint32_t dwFlags;
  uint32_t dwFourCC;
  uint32_t dwRGBBitCount;   // also the depth of Z-buffer formats
  // Z-buffer formats carry their depth mask in dwRBitMask, for example 0xFFFF for 16 bits. Palette
  // formats leave the masks 0. The alpha mask counts for textures when DDPF_ALPHAPIXELS is set
  // too.
  uint32_t dwRBitMask, dwGBitMask, dwBBitMask, dwRGBAlphaBitMask;
};
static_assert(sizeof(dx6_PixelFormat) == 32);

// Surface description fields and capabilities.
enum : uint32_t {
  // Each bit stands for a member, or a pair of members, of dx6_SurfaceDesc that holds a value; a
  // member whose bit is clear should not be relied on.
  DDSD_CAPS = 0x1,
  DDSD_HEIGHT = 0x2,
  DDSD_WIDTH = 0x4,
  DDSD_PITCH = 0x8,
  DDSD_BACKBUFFERCOUNT = 0x20,
  DDSD_PIXELFORMAT = 0x1000,
  DDSD_MIPMAPCOUNT = 0x20000,
  DDSD_CKSRCBLT = 0x10000,
};
enum : uint32_t {
  // dx6_CreateDevice refuses a target without DDSCAPS_3DDEVICE, and dx6_SetTexture a surface
  // without DDSCAPS_TEXTURE.
  DDSCAPS_3DDEVICE = 0x1,
  DDSCAPS_BACKBUFFER = 0x4,
  DDSCAPS_COMPLEX = 0x8,
  DDSCAPS_FLIP = 0x10,
  DDSCAPS_FRONTBUFFER = 0x20,
  DDSCAPS_OFFSCREENPLAIN = 0x40,
  DDSCAPS_PRIMARYSURFACE = 0x200,
  DDSCAPS_SYSTEMMEMORY = 0x800,
  DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_VIDEOMEMORY = 0x4000,
  DDSCAPS_ZBUFFER = 0x20000,
  DDSCAPS_MIPMAP = 0x400000,
  DDSCAPS_LOCALVIDMEM = 0x10000000,
};
enum : uint32_t { DDSCAPS2_TEXTUREMANAGE = 0x10, DDSCAPS2_HINTDYNAMIC = 0x4 };

// Packed to 4 bytes so that the record keeps its 124 bytes with a 64-bit
// pointer inside.
#pragma pack(push, 4)
struct dx6_SurfaceDesc {
  uint32_t dwSize;   // 124
  uint32_t dwFlags;
  uint32_t dwHeight, dwWidth;
  // Bytes from one row to the next. Rows can be longer than width times pixel size, so step by
  // this and not by the width.
  int32_t lPitch;
  uint32_t dwBackBufferCount;
  uint32_t dwMipMapCount;
  // Both ends belong to the key: a pixel is keyed when low <= pixel <= high, compared as the raw
  // stored value and not as 8-bit colour.
  uint32_t dwCKSrcBltLow, dwCKSrcBltHigh;
  // Offset 36 is no multiple of 8. Without the packing a 64-bit build would move the pointer to 40
  // and every later member with it.
  void* lpSurface;
  dx6_PixelFormat ddpfPixelFormat;
  uint32_t dwCaps, dwCaps2;
  // Fills the record to 124 whatever the pointer size: 124 - 36 - 8 - 32 - 8 = 40 bytes in a
  // 64-bit build, 44 in a 32-bit one. A new member has to be taken out of this count.
  uint8_t reserved_[124 - 36 - sizeof(void*) - 32 - 8];
};
#pragma pack(pop)
static_assert(sizeof(dx6_SurfaceDesc) == 124);
static_assert(offsetof(dx6_SurfaceDesc, lpSurface) == 36 && offsetof(dx6_SurfaceDesc, ddpfPixelFormat) == 36 + sizeof(void*));

// Lock, Blt, Flip, colour key, cooperative level, enumeration flags.
enum : uint32_t { DDLOCK_WAIT = 0x1, DDLOCK_READONLY = 0x10, DDLOCK_WRITEONLY = 0x20, DDLOCK_NOSYSLOCK = 0x800 };
enum : uint32_t {
  DDBLT_COLORFILL = 0x400,
  DDBLT_KEYSRC = 0x8000,
  DDBLT_WAIT = 0x1000000,
  DDBLT_ASYNC = 0x200,
};
enum : uint32_t { DDFLIP_WAIT = 0x1, DDFLIP_NOVSYNC = 0x8 };
enum : uint32_t { DDCKEY_SRCBLT = 0x8 };
enum : uint32_t {
  DDSCL_FULLSCREEN = 0x1,
  DDSCL_ALLOWREBOOT = 0x2,
  DDSCL_NOWINDOWCHANGES = 0x4,
  DDSCL_NORMAL = 0x8,
  DDSCL_EXCLUSIVE = 0x10,
  DDSCL_FPUSETUP = 0x200,
};
enum : uint32_t { DDEDM_STANDARDVGAMODES = 0x2, DDSDM_STANDARDVGAMODE = 0x1 };
enum : uint32_t {
  DDENUM_ATTACHEDSECONDARYDEVICES = 0x1,
  DDENUM_DETACHEDSECONDARYDEVICES = 0x2,
  DDENUM_NONDISPLAYDEVICES = 0x4,
};
enum : uint32_t { DDPCAPS_8BIT = 0x4, DDPCAPS_ALLOW256 = 0x40, DDPCAPS_ALPHA = 0x400 };

struct dx6_BltFx {
  uint32_t dwSize;   // 100
  uint32_t dwFillColor;
  uint8_t reserved_[92];
};
static_assert(sizeof(dx6_BltFx) == 100);

struct dx6_PaletteEntry {
  // peFlags is the entry's alpha when the palette was created with DDPCAPS_ALPHA; otherwise
  // texture conversion ignores it and uses 255.
  uint8_t peRed, peGreen, peBlue, peFlags;
};

// Callers hold these by pointer alone, so their layout can change without touching code that
// includes this header.
struct dx6_DirectDraw;
struct dx6_Surface;
struct dx6_Clipper;
struct dx6_Palette;

// ------------------------------------------------------------ DirectDraw
typedef int (*dx6_EnumDDCallback)(const dx6_Guid* guid, const char* description, const char* driver, void* ctx,
                                 void* monitor);
dx6_Result DirectDrawEnumerateExA(dx6_EnumDDCallback cb, void* ctx, uint32_t flags);
// A null guid is the primary display driver.
dx6_Result DirectDrawCreate(const dx6_Guid* guid, dx6_DirectDraw** out, void* outer);
// The DirectX 6 interface of a DirectDraw object (a new reference).
dx6_Result dx6_QueryDirectDraw4(dx6_DirectDraw* dd, dx6_DirectDraw** out);
// Gives up one reference. A Direct3D object holds one of its own, so the DirectDraw object stays
// alive until dx6_D3DRelease has dropped that as well.
uint32_t dx6_Release(dx6_DirectDraw* dd);
dx6_Result dx6_SetCooperativeLevel(dx6_DirectDraw* dd, void* window, uint32_t flags);
typedef int (*dx6_EnumModesCallback)(const dx6_SurfaceDesc* mode, void* ctx);
dx6_Result dx6_EnumDisplayModes(dx6_DirectDraw* dd, uint32_t flags, const dx6_SurfaceDesc* filter, void* ctx,
                                dx6_EnumModesCallback cb);
// The screen modes the display has, as bits of its list 640 x 480, 800 x
// 600, 1024 x 768, 1152 x 864, 1280 x 1024 (all by default): a screen with
// fewer modes, for the start-up's fallback.
void dx6_OfferModes(uint32_t mask);
dx6_Result dx6_SetDisplayMode(dx6_DirectDraw* dd, uint32_t w, uint32_t h, uint32_t bpp, uint32_t refresh,
                              uint32_t flags);
// For a surface that is to carry a 3D device, ask for DDSCAPS_3DDEVICE and a 16-bit format with
// red mask 0xF800 or 0x7C00; dx6_CreateDevice checks both.
dx6_Result dx6_CreateSurface(dx6_DirectDraw* dd, const dx6_SurfaceDesc* desc, dx6_Surface** out, void* outer);
dx6_Result dx6_CreateClipper(dx6_DirectDraw* dd, uint32_t flags, dx6_Clipper** out, void* outer);
dx6_Result dx6_CreatePalette(dx6_DirectDraw* dd, uint32_t flags, const dx6_PaletteEntry* entries, dx6_Palette** out,
                             void* outer);
dx6_Result dx6_RestoreAllSurfaces(dx6_DirectDraw* dd);

dx6_Result dx6_ClipperSetHWnd(dx6_Clipper* c, uint32_t flags, void* window);
uint32_t dx6_ClipperRelease(dx6_Clipper* c);
uint32_t dx6_PaletteRelease(dx6_Palette* p);
dx6_Result dx6_PaletteGetEntries(dx6_Palette* p, uint32_t first, uint32_t count, dx6_PaletteEntry* out);

// ------------------------------------------------------------ surfaces
uint32_t dx6_SurfaceAddRef(dx6_Surface* s);
// Also the counterpart of dx6_QueryTexture2. A device keeps its own references to its target and
// its bound texture, so the caller may release these while the device still uses them.
uint32_t dx6_SurfaceRelease(dx6_Surface* s);
dx6_Result dx6_Lock(dx6_Surface* s, const dx6_Rect* rect, dx6_SurfaceDesc* desc, uint32_t flags, void* event);
dx6_Result dx6_Unlock(dx6_Surface* s, const dx6_Rect* rect);
dx6_Result dx6_Blt(dx6_Surface* dst, const dx6_Rect* dst_rect, dx6_Surface* src, const dx6_Rect* src_rect,
                   uint32_t flags, const dx6_BltFx* fx);
dx6_Result dx6_Flip(dx6_Surface* front, dx6_Surface* override_, uint32_t flags);
dx6_Result dx6_GetAttachedSurface(dx6_Surface* s, const uint32_t* caps, dx6_Surface** out);
dx6_Result dx6_AddAttachedSurface(dx6_Surface* s, dx6_Surface* attach);
dx6_Result dx6_DeleteAttachedSurface(dx6_Surface* s, uint32_t flags, dx6_Surface* attach);
// The key marks of a texture are worked out together with its converted texels, so they depend on
// the key in force at that conversion.
dx6_Result dx6_SetColorKey(dx6_Surface* s, uint32_t flags, const uint32_t* low_high);   // null removes
dx6_Result dx6_GetPixelFormat(dx6_Surface* s, dx6_PixelFormat* pf);
dx6_Result dx6_GetSurfaceDesc(dx6_Surface* s, dx6_SurfaceDesc* desc);
dx6_Result dx6_SetClipper(dx6_Surface* s, dx6_Clipper* c);
dx6_Result dx6_SetPalette(dx6_Surface* s, dx6_Palette* p);
dx6_Result dx6_Restore(dx6_Surface* s);
// Drawing or clearing on a lost surface returns DDERR_SURFACELOST, as does drawing with a lost
// texture or Z-buffer.
dx6_Result dx6_IsLost(dx6_Surface* s);
dx6_Result dx6_SetPrivateData(dx6_Surface* s, const dx6_Guid* tag, const void* data, uint32_t size, uint32_t flags);
dx6_Result dx6_GetPrivateData(dx6_Surface* s, const dx6_Guid* tag, void* data, uint32_t* size);

// Lets every surface of the object be lost, as a mode switch would (tests
// and the deactivation of a full-screen program).
void dx6_LoseSurfaces(dx6_DirectDraw* dd);
// Presented frames of this process and the last one's size (tests, logs).
int dx6_PresentCount();

// ------------------------------------------------------------ Direct3D
struct dx6_Direct3D;
struct dx6_Device;
struct dx6_Viewport;

// Device description: what the device layer reads of a 3D device.
enum : uint32_t { D3DDD_COLORMODEL = 0x1, D3DDD_TRICAPS = 0x10, D3DDD_DEVICEZBUFFERBITDEPTH = 0x100,
                  D3DDD_MAXBUFFERSIZE = 0x200 };
enum : uint32_t { D3DCOLOR_MONO = 1, D3DCOLOR_RGB = 2 };
// The bit values fall as the depth grows, so compare them by testing bits and not by size.
enum : uint32_t { DDBD_8 = 0x800, DDBD_16 = 0x400, DDBD_24 = 0x200, DDBD_32 = 0x100 };
enum : uint32_t {
  D3DPSHADECAPS_ALPHAFLATBLEND = 0x1000,
  D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x2000,
  D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000,
};
enum : uint32_t {
  D3DPRASTERCAPS_DITHER = 0x1,
  D3DPRASTERCAPS_SUBPIXEL = 0x20,
  D3DPRASTERCAPS_FOGVERTEX = 0x80,
  D3DPRASTERCAPS_STIPPLE = 0x200,
  D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x800,
  D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000,
  D3DPRASTERCAPS_WBUFFER = 0x40000,
};
enum : uint32_t { D3DPTEXTURECAPS_PERSPECTIVE = 0x1 };
enum : uint32_t {
  D3DPTFILTERCAPS_NEAREST = 0x1,
  D3DPTFILTERCAPS_LINEAR = 0x2,
  D3DPTFILTERCAPS_MIPNEAREST = 0x4,
  D3DPTFILTERCAPS_MIPLINEAR = 0x8,
  D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10,
  D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20,
};
enum : uint32_t { D3DPTBLENDCAPS_MODULATE = 0x8, D3DPTBLENDCAPS_ADD = 0x80 };
enum : uint32_t { D3DTEXOPCAPS_MODULATE = 0x8 };
// Blend factors and their capability bits (bit = 1 << (factor - 1)).
enum : uint32_t {
  D3DBLEND_ZERO = 1, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA,
  D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
};
// Factors begin at 1, hence the subtraction: D3DBLEND_SRCALPHA is 5 and gives 1 << 4 = 0x10. A
// factor of 0 has no bit and must not be passed.
#define DX6_BLENDCAP(f) (1u << ((f) - 1))

struct dx6_PrimCaps {
  // A word left 0 announces nothing. The software device fills in the raster, shade, blend factor
  // and texture words, but not the misc, Z-compare, alpha-compare or address ones.
  uint32_t dwMiscCaps, dwRasterCaps, dwZCmpCaps, dwSrcBlendCaps, dwDestBlendCaps, dwAlphaCmpCaps, dwShadeCaps,
      dwTextureCaps, dwTextureFilterCaps, dwTextureBlendCaps, dwTextureAddressCaps;
};
struct dx6_DeviceDesc {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dcmColorModel;
  int32_t bClipping;
  dx6_PrimCaps dpcTriCaps;
  uint32_t dwDeviceRenderBitDepth, dwDeviceZBufferBitDepth, dwMaxBufferSize;
  uint32_t dwMinTextureWidth, dwMinTextureHeight, dwMaxTextureWidth, dwMaxTextureHeight;
  uint32_t dwTextureOpCaps;
  uint16_t wMaxSimultaneousTextures, wMaxTextureBlendStages;
};

// The guid and both descriptions are locals of dx6_EnumDevices, so a callback has to copy what it
// wants to keep.
typedef int (*dx6_EnumDevicesCallback)(dx6_Guid* guid, const char* description, const char* name,
                                      const dx6_DeviceDesc* hw, const dx6_DeviceDesc* sw, void* ctx);
// Return 0 to stop and anything else to go on. The format is a local record, valid during the call
// alone.
typedef int (*dx6_EnumPixelFormatsCallback)(const dx6_PixelFormat* pf, void* ctx);

dx6_Result dx6_QueryDirect3D3(dx6_DirectDraw* dd, dx6_Direct3D** out);
uint32_t dx6_D3DRelease(dx6_Direct3D* d3d);
dx6_Result dx6_EnumDevices(dx6_Direct3D* d3d, dx6_EnumDevicesCallback cb, void* ctx);
// Offers 16 bits first and then 32; the device argument has to be non-null but its value is not
// compared.
dx6_Result dx6_EnumZBufferFormats(dx6_Direct3D* d3d, const dx6_Guid* device, dx6_EnumPixelFormatsCallback cb,
                                  void* ctx);
// On failures after the argument check *out is null. The device takes a reference to the target,
// but none to the Direct3D object.
dx6_Result dx6_CreateDevice(dx6_Direct3D* d3d, const dx6_Guid* device, dx6_Surface* target, dx6_Device** out,
                            void* outer);
// A new viewport belongs to no device, and dx6_Clear2 refuses it until dx6_AddViewport has been
// called.
dx6_Result dx6_CreateViewport(dx6_Direct3D* d3d, dx6_Viewport** out, void* outer);
uint32_t dx6_DeviceRelease(dx6_Device* dev);
uint32_t dx6_ViewportRelease(dx6_Viewport* vp);

struct dx6_Viewport2 {
  // Must be filled in by the caller: dx6_SetViewport2 rejects any other size.
  uint32_t dwSize;   // 44
  uint32_t dwX, dwY, dwWidth, dwHeight;
  float dvClipX, dvClipY, dvClipWidth, dvClipHeight, dvMinZ, dvMaxZ;
};
static_assert(sizeof(dx6_Viewport2) == 44);
dx6_Result dx6_SetViewport2(dx6_Viewport* vp, const dx6_Viewport2* v);
enum : uint32_t { D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2 };
// Works on the target of the viewport's device, inside or outside a scene. The rectangles are in
// target pixels, colour is read as 0xRRGGBB with the top byte ignored, and stencil is ignored.
dx6_Result dx6_Clear2(dx6_Viewport* vp, uint32_t count, const dx6_Rect* rects, uint32_t flags, uint32_t colour, float z,
                      uint32_t stencil);

// Takes a reference that dx6_DeleteViewport or the end of the device gives back. A device has four
// places, and a fifth viewport gets DDERR_OUTOFCAPS.
dx6_Result dx6_AddViewport(dx6_Device* dev, dx6_Viewport* vp);
dx6_Result dx6_DeleteViewport(dx6_Device* dev, dx6_Viewport* vp);
dx6_Result dx6_SetCurrentViewport(dx6_Device* dev, dx6_Viewport* vp);
// Scenes do not nest: a second begin without an end, or an end without a begin, returns
// DDERR_GENERIC.
dx6_Result dx6_BeginScene(dx6_Device* dev);
dx6_Result dx6_EndScene(dx6_Device* dev);
dx6_Result dx6_EnumTextureFormats(dx6_Device* dev, dx6_EnumPixelFormatsCallback cb, void* ctx);

// Render states (values as the device layer passes them).
enum : uint32_t {
  // The numbers are positions in the device's state array, not just labels.
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SUBPIXEL = 31,
  D3DRENDERSTATE_STIPPLEDALPHA = 33,
  D3DRENDERSTATE_FOGCOLOR = 34,
  D3DRENDERSTATE_FOGTABLEMODE = 35,
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_ZBIAS = 47,
  // Size of that array. A state added above has to stay below 64, or dx6_SetRenderState rejects
  // it.
  DX6_RENDERSTATE_COUNT = 64,
};
enum : uint32_t { D3DLIGHTSTATE_FOGMODE = 4 };
// D3DZB_USEW selects depth testing by W; any other value except 0 selects Z.
enum : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Runs from 1 to 8. Zero is no comparison, and the rasteriser side treats it, like other unknown
// values, as D3DCMP_ALWAYS.
enum : uint32_t { D3DCMP_NEVER = 1, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL,
                  D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS };
enum : uint32_t { D3DFOG_NONE = 0 };
enum : uint32_t { D3DANTIALIAS_NONE = 0, D3DANTIALIAS_SORTINDEPENDENT = 1 };
// Texture-stage states.
enum : uint32_t {
  // Positions in the stage array, below DX6_TSS_COUNT; the colour and alpha entries run from 1 to
  // 6. There is one stage, number 0.
  D3DTSS_COLOROP = 1, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
  D3DTSS_MAGFILTER = 16, D3DTSS_MINFILTER = 17, D3DTSS_MIPFILTER = 18, DX6_TSS_COUNT = 24,
};
enum : uint32_t { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE };
enum : uint32_t { D3DTA_DIFFUSE = 0, D3DTA_TEXTURE = 2 };
enum : uint32_t { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum : uint32_t { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
// Numbered apart from the two filters above: 2 means linear for D3DTFG and D3DTFN but point for
// D3DTFP, so a value must not be passed from one state to another.
enum : uint32_t { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };
// Must stay consecutive from 1, since the device stores matrix number which - 1.
enum : uint32_t { D3DTRANSFORMSTATE_WORLD = 1, D3DTRANSFORMSTATE_VIEW = 2, D3DTRANSFORMSTATE_PROJECTION = 3 };
// A list takes three vertices a triangle, a fan shares its first vertex: six vertices give two
// triangles as a list and four as a fan.
enum : uint32_t { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLEFAN = 6 };
// dx6_DrawPrimitive accepts exactly the four bits together, 0x4 | 0x40 | 0x80 | 0x100 = 0x1C4,
// because it reads the vertices as rs_Vertex.
enum : uint32_t { D3DFVF_XYZRHW = 0x4, D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80, D3DFVF_TEX1 = 0x100 };
enum : uint32_t { D3DDP_DONOTCLIP = 0x4, D3DDP_DONOTUPDATEEXTENTS = 0x8, D3DDP_DONOTLIGHT = 0x10 };

// Stores the value without judging it; it is translated at the next draw. The call is counted even
// if the value was already set.
dx6_Result dx6_SetRenderState(dx6_Device* dev, uint32_t state, uint32_t value);
dx6_Result dx6_GetRenderState(dx6_Device* dev, uint32_t state, uint32_t* value);
dx6_Result dx6_SetLightState(dx6_Device* dev, uint32_t state, uint32_t value);
dx6_Result dx6_SetTextureStageState(dx6_Device* dev, uint32_t stage, uint32_t state, uint32_t value);
dx6_Result dx6_SetTransform(dx6_Device* dev, uint32_t which, const float m[16]);
// The texture interface of a texture surface (a new reference to it).
dx6_Result dx6_QueryTexture2(dx6_Surface* s, dx6_Surface** out);
// Null unbinds the texture. The device holds a reference until another texture is set or the
// device goes.
dx6_Result dx6_SetTexture(dx6_Device* dev, uint32_t stage, dx6_Surface* texture);
// Vertices of the layout D3DFVF_XYZRHW | DIFFUSE | SPECULAR | TEX1 (rs_Vertex).
dx6_Result dx6_DrawPrimitive(dx6_Device* dev, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                             uint32_t flags);
// Render-state calls issued since the device was created (tests check that
// cached states do not repeat calls).
int dx6_StateCallCount(dx6_Device* dev);
