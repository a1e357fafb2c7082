// The Direct3D-8-style device of game_d3d8: adapters, modes and device
// creation on the Direct3D object, and on the device the transforms,
// material, lights, render and texture-stage states, vertex and index
// buffers, textures, render targets, clears and drawing. Drawn on OpenGL
// through platform/display; the codes and defaults are the ones the engine
// code was written against.
#pragma once

#include <cstdint>

typedef int32_t d8_Result;
enum : int32_t {
  D8_OK = 0,
  D8ERR_FAIL = (int32_t)0x80004005,
  D8ERR_OUTOFMEMORY = (int32_t)0x8007000E,
  D8ERR_INVALIDCALL = (int32_t)0x8876086C,
  D8ERR_NOTAVAILABLE = (int32_t)0x8876086A,
  D8ERR_DEVICELOST = (int32_t)0x88760868,
  D8ERR_DEVICENOTRESET = (int32_t)0x88760869,
  D8ERR_OUTOFVIDEOMEMORY = (int32_t)0x8876017C,
};
enum { D8_SDK_VERSION = 220 };

enum d8_Format {
  D8FMT_UNKNOWN = 0,
  D8FMT_R8G8B8 = 20, D8FMT_A8R8G8B8 = 21, D8FMT_X8R8G8B8 = 22, D8FMT_R5G6B5 = 23,
  D8FMT_X1R5G5B5 = 24, D8FMT_A1R5G5B5 = 25, D8FMT_A4R4G4B4 = 26, D8FMT_R3G3B2 = 27,
  D8FMT_A8 = 28, D8FMT_A8R3G3B2 = 29, D8FMT_X4R4G4B4 = 30, D8FMT_A2B10G10R10 = 31,
  D8FMT_D16_LOCKABLE = 70, D8FMT_D32 = 71, D8FMT_D15S1 = 73, D8FMT_D24S8 = 75,
  D8FMT_D24X8 = 77, D8FMT_D24X4S4 = 79, D8FMT_D16 = 80,
  D8FMT_INDEX16 = 101, D8FMT_INDEX32 = 102,
};
// Bits per pixel of a format (0 when unknown to the device).
int d8_FormatBits(int format);
// Name of a back-buffer format 20..31 ("A8R8G8B8"), else "".
const char* d8_FormatName(int format);

enum { D8DEVTYPE_HAL = 1, D8DEVTYPE_REF = 2 };
enum {
  D8CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  D8CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  D8CREATE_PUREDEVICE = 0x10,
};
enum { D8ENUM_NO_WHQL_LEVEL = 2 };
enum { D8USAGE_RENDERTARGET = 1, D8USAGE_DEPTHSTENCIL = 2, D8USAGE_WRITEONLY = 8,
       D8USAGE_POINTS = 0x40, D8USAGE_DYNAMIC = 0x200 };
enum { D8POOL_DEFAULT = 0, D8POOL_MANAGED = 1, D8POOL_SYSTEMMEM = 2 };
enum { D8RTYPE_SURFACE = 1, D8RTYPE_TEXTURE = 3 };
enum { D8LOCK_READONLY = 0x10, D8LOCK_NOSYSLOCK = 0x800, D8LOCK_NOOVERWRITE = 0x1000,
       D8LOCK_DISCARD = 0x2000 };
enum { D8SWAPEFFECT_DISCARD = 1, D8SWAPEFFECT_FLIP = 2, D8SWAPEFFECT_COPY = 3 };
enum { D8MULTISAMPLE_NONE = 0 };

// Capability bits the engine reads.
enum {
  D8CAPS2_CANRENDERWINDOWED = 0x00080000,
  D8PRASTERCAPS_WBUFFER = 0x00040000,
  D8PRASTERCAPS_ANISOTROPY = 0x00020000,
  D8PRASTERCAPS_ZBUFFERLESSHSR = 0x00008000,
  D8VTXPCAPS_DIRECTIONALLIGHTS = 0x00000008,
  D8VTXPCAPS_POSITIONALLIGHTS = 0x00000010,
  D8DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
  D8PRASTERCAPS_FOGVERTEX = 0x00000080,
  D8PRASTERCAPS_FOGTABLE = 0x00000100,
  D8PRASTERCAPS_FOGRANGE = 0x00010000,
  D8FVFCAPS_PSIZE = 0x00100000,   // vertices may carry their own point size
};

struct d8_Guid {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};

struct d8_AdapterIdentifier {
  char Driver[512];
  char Description[512];
  uint32_t DriverVersionLowPart;
  uint32_t DriverVersionHighPart;
  uint32_t VendorId, DeviceId, SubSysId, Revision;
  d8_Guid DeviceIdentifier;
  uint32_t WHQLLevel;
};
static_assert(sizeof(d8_AdapterIdentifier) == 1068);

struct d8_Caps {
  int DeviceType;
  uint32_t AdapterOrdinal;
  uint32_t Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
  uint32_t PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps;
  uint32_t ShadeCaps, TextureCaps, TextureFilterCaps, CubeTextureFilterCaps;
  uint32_t VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
  uint32_t MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat;
  uint32_t MaxTextureAspectRatio, MaxAnisotropy;
  float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
  uint32_t StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
  uint32_t VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices;
  uint32_t MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  uint32_t MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
  uint32_t VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
  float MaxPixelShaderValue;
};

struct d8_DisplayMode {
  uint32_t Width, Height, RefreshRate;
  int Format;
};

struct d8_PresentParameters {
  uint32_t BackBufferWidth, BackBufferHeight;
  int BackBufferFormat;
  uint32_t BackBufferCount;
  int MultiSampleType;
  int SwapEffect;
  void* hDeviceWindow;          // an SDL_Window, or null for the one platform/display opens
  int Windowed;
  int EnableAutoDepthStencil;
  int AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t FullScreen_PresentationInterval;
};

struct d8_Matrix {
  float m[4][4];   // row vectors: translation in m[3][0..2]
};
struct d8_Vector {
  float x, y, z;
};
struct d8_ColorValue {
  float r, g, b, a;
};
struct d8_Rect {
  int32_t left, top, right, bottom;
};
struct d8_Viewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct d8_Material {
  d8_ColorValue Diffuse, Ambient, Specular, Emissive;
  float Power;
};
enum { D8LIGHT_POINT = 1, D8LIGHT_SPOT = 2, D8LIGHT_DIRECTIONAL = 3 };
struct d8_Light {
  int Type;
  d8_ColorValue Diffuse, Specular, Ambient;
  d8_Vector Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct d8_GammaRamp {
  uint16_t red[256], green[256], blue[256];
};
struct d8_LockedRect {
  int32_t Pitch;
  void* pBits;
};
struct d8_SurfaceDesc {
  int Format;
  int Type;
  uint32_t Usage;
  int Pool;
  uint32_t Size;
  int MultiSampleType;
  uint32_t Width, Height;
};

// Transform states.
enum { D8TS_VIEW = 2, D8TS_PROJECTION = 3, D8TS_TEXTURE0 = 16, D8TS_WORLD = 256 };

// Render states.
enum d8_RenderState {
  D8RS_ZENABLE = 7, D8RS_FILLMODE = 8, D8RS_SHADEMODE = 9, D8RS_ZWRITEENABLE = 14,
  D8RS_ALPHATESTENABLE = 15, D8RS_LASTPIXEL = 16, D8RS_SRCBLEND = 19, D8RS_DESTBLEND = 20,
  D8RS_CULLMODE = 22, D8RS_ZFUNC = 23, D8RS_ALPHAREF = 24, D8RS_ALPHAFUNC = 25,
  D8RS_DITHERENABLE = 26, D8RS_ALPHABLENDENABLE = 27, D8RS_FOGENABLE = 28,
  D8RS_SPECULARENABLE = 29, D8RS_FOGCOLOR = 34, D8RS_FOGTABLEMODE = 35, D8RS_FOGSTART = 36,
  D8RS_FOGEND = 37, D8RS_FOGDENSITY = 38, D8RS_ZBIAS = 47, D8RS_RANGEFOGENABLE = 48,
  D8RS_STENCILENABLE = 52, D8RS_TEXTUREFACTOR = 60, D8RS_CLIPPING = 136, D8RS_LIGHTING = 137,
  D8RS_AMBIENT = 139, D8RS_FOGVERTEXMODE = 140, D8RS_COLORVERTEX = 141, D8RS_LOCALVIEWER = 142,
  D8RS_NORMALIZENORMALS = 143, D8RS_DIFFUSEMATERIALSOURCE = 145,
  D8RS_SPECULARMATERIALSOURCE = 146, D8RS_AMBIENTMATERIALSOURCE = 147,
  D8RS_EMISSIVEMATERIALSOURCE = 148, D8RS_POINTSIZE = 154, D8RS_POINTSIZE_MIN = 155,
  D8RS_POINTSPRITEENABLE = 156, D8RS_POINTSCALEENABLE = 157, D8RS_POINTSCALE_A = 158,
  D8RS_POINTSCALE_B = 159, D8RS_POINTSCALE_C = 160, D8RS_POINTSIZE_MAX = 166,
  D8RS_COLORWRITEENABLE = 168,
  D8RS_COUNT = 256
};
enum { D8ZB_FALSE = 0, D8ZB_TRUE = 1, D8ZB_USEW = 2 };
enum { D8FILL_POINT = 1, D8FILL_WIREFRAME = 2, D8FILL_SOLID = 3 };
enum { D8CULL_NONE = 1, D8CULL_CW = 2, D8CULL_CCW = 3 };
enum { D8CMP_NEVER = 1, D8CMP_LESS, D8CMP_EQUAL, D8CMP_LESSEQUAL, D8CMP_GREATER,
       D8CMP_NOTEQUAL, D8CMP_GREATEREQUAL, D8CMP_ALWAYS };
enum { D8BLEND_ZERO = 1, D8BLEND_ONE, D8BLEND_SRCCOLOR, D8BLEND_INVSRCCOLOR, D8BLEND_SRCALPHA,
       D8BLEND_INVSRCALPHA, D8BLEND_DESTALPHA, D8BLEND_INVDESTALPHA, D8BLEND_DESTCOLOR,
       D8BLEND_INVDESTCOLOR, D8BLEND_SRCALPHASAT };
enum { D8FOG_NONE = 0, D8FOG_EXP = 1, D8FOG_EXP2 = 2, D8FOG_LINEAR = 3 };
enum { D8MCS_MATERIAL = 0, D8MCS_COLOR1 = 1, D8MCS_COLOR2 = 2 };

// Texture-stage states.
enum d8_TextureStageState {
  D8TSS_COLOROP = 1, D8TSS_COLORARG1 = 2, D8TSS_COLORARG2 = 3, D8TSS_ALPHAOP = 4,
  D8TSS_ALPHAARG1 = 5, D8TSS_ALPHAARG2 = 6, D8TSS_TEXCOORDINDEX = 11, D8TSS_ADDRESSU = 13,
  D8TSS_ADDRESSV = 14, D8TSS_BORDERCOLOR = 15, D8TSS_MAGFILTER = 16, D8TSS_MINFILTER = 17,
  D8TSS_MIPFILTER = 18, D8TSS_MIPMAPLODBIAS = 19, D8TSS_MAXMIPLEVEL = 20,
  D8TSS_MAXANISOTROPY = 21, D8TSS_TEXTURETRANSFORMFLAGS = 24, D8TSS_COUNT = 32
};
enum { D8TOP_DISABLE = 1, D8TOP_SELECTARG1, D8TOP_SELECTARG2, D8TOP_MODULATE,
       D8TOP_MODULATE2X, D8TOP_MODULATE4X, D8TOP_ADD, D8TOP_ADDSIGNED, D8TOP_ADDSIGNED2X,
       D8TOP_SUBTRACT, D8TOP_ADDSMOOTH, D8TOP_BLENDDIFFUSEALPHA, D8TOP_BLENDTEXTUREALPHA,
       D8TOP_BLENDFACTORALPHA, D8TOP_BLENDTEXTUREALPHAPM, D8TOP_BLENDCURRENTALPHA };
enum { D8TA_DIFFUSE = 0, D8TA_CURRENT = 1, D8TA_TEXTURE = 2, D8TA_TFACTOR = 3,
       D8TA_SPECULAR = 4, D8TA_COMPLEMENT = 0x10, D8TA_ALPHAREPLICATE = 0x20 };
enum { D8TEXF_NONE = 0, D8TEXF_POINT = 1, D8TEXF_LINEAR = 2, D8TEXF_ANISOTROPIC = 3 };
enum { D8TADDRESS_WRAP = 1, D8TADDRESS_MIRROR = 2, D8TADDRESS_CLAMP = 3, D8TADDRESS_BORDER = 4 };
enum { D8TSS_TCI_PASSTHRU = 0, D8TSS_TCI_CAMERASPACENORMAL = 0x10000,
       D8TSS_TCI_CAMERASPACEPOSITION = 0x20000,
       D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000 };
enum { D8TTFF_DISABLE = 0, D8TTFF_COUNT1 = 1, D8TTFF_COUNT2 = 2, D8TTFF_COUNT3 = 3,
       D8TTFF_COUNT4 = 4, D8TTFF_PROJECTED = 256 };

// Flexible vertex format bits; the fields follow in this order.
enum {
  D8FVF_XYZ = 0x002, D8FVF_XYZRHW = 0x004, D8FVF_POSITION_MASK = 0x00E, D8FVF_NORMAL = 0x010,
  D8FVF_PSIZE = 0x020, D8FVF_DIFFUSE = 0x040, D8FVF_SPECULAR = 0x080, D8FVF_TEXCOUNT_MASK = 0xF00,
  D8FVF_TEXCOUNT_SHIFT = 8, D8FVF_TEX0 = 0x000, D8FVF_TEX1 = 0x100, D8FVF_TEX2 = 0x200,
};
// Vertex size in bytes of a format (0 for one the device cannot draw).
uint32_t d8_FVFSize(uint32_t fvf);

enum { D8PT_POINTLIST = 1, D8PT_LINELIST, D8PT_LINESTRIP, D8PT_TRIANGLELIST,
       D8PT_TRIANGLESTRIP, D8PT_TRIANGLEFAN };
enum { D8CLEAR_TARGET = 1, D8CLEAR_ZBUFFER = 2, D8CLEAR_STENCIL = 4 };
enum { D8SGR_NO_CALIBRATION = 0 };

struct d8_Direct3D;
struct d8_Device;
struct d8_VertexBuffer;
struct d8_IndexBuffer;
struct d8_Texture;
struct d8_Surface;

// ----------------------------------------------------------- the object

// Null when no display can be used.
d8_Direct3D* d8_Create(uint32_t sdk_version);
void d8_Release(d8_Direct3D* d3d);
uint32_t d8_GetAdapterCount(d8_Direct3D* d3d);
d8_Result d8_GetAdapterIdentifier(d8_Direct3D* d3d, uint32_t adapter, uint32_t flags,
                                  d8_AdapterIdentifier* out);
uint32_t d8_GetAdapterModeCount(d8_Direct3D* d3d, uint32_t adapter);
d8_Result d8_EnumAdapterModes(d8_Direct3D* d3d, uint32_t adapter, uint32_t mode, d8_DisplayMode* out);
d8_Result d8_GetAdapterDisplayMode(d8_Direct3D* d3d, uint32_t adapter, d8_DisplayMode* out);
d8_Result d8_CheckDeviceType(d8_Direct3D* d3d, uint32_t adapter, int type, int display_format,
                             int back_format, int windowed);
d8_Result d8_CheckDeviceFormat(d8_Direct3D* d3d, uint32_t adapter, int type, int adapter_format,
                               uint32_t usage, int rtype, int format);
d8_Result d8_CheckDepthStencilMatch(d8_Direct3D* d3d, uint32_t adapter, int type,
                                    int adapter_format, int target_format, int depth_format);
d8_Result d8_GetDeviceCaps(d8_Direct3D* d3d, uint32_t adapter, int type, d8_Caps* out);
// Replaces the mode list of an adapter (for a fixed list of modes, and for
// tests of the mode choice); at most 256 entries are kept.
d8_Result d8_SetAdapterModes(d8_Direct3D* d3d, uint32_t adapter, const d8_DisplayMode* modes,
                             uint32_t count);
// One device at a time.
d8_Result d8_CreateDevice(d8_Direct3D* d3d, uint32_t adapter, int type, void* window,
                          uint32_t behaviour, d8_PresentParameters* pp, d8_Device** out);

// ----------------------------------------------------------- the device

void d8_DeviceRelease(d8_Device* dev);
d8_Result d8_TestCooperativeLevel(d8_Device* dev);
d8_Result d8_Reset(d8_Device* dev, d8_PresentParameters* pp);
d8_Result d8_Present(d8_Device* dev);
void d8_SetGammaRamp(d8_Device* dev, uint32_t flags, const d8_GammaRamp* ramp);
void d8_GetGammaRamp(d8_Device* dev, d8_GammaRamp* out);
d8_Result d8_GetDeviceCapsOf(d8_Device* dev, d8_Caps* out);
d8_Result d8_BeginScene(d8_Device* dev);
d8_Result d8_EndScene(d8_Device* dev);
// Clears the rectangles (or the whole viewport when count is 0).
d8_Result d8_Clear(d8_Device* dev, uint32_t count, const d8_Rect* rects, uint32_t flags,
                   uint32_t color, float z, uint32_t stencil);

d8_Result d8_SetTransform(d8_Device* dev, int state, const d8_Matrix* m);
d8_Result d8_GetTransform(d8_Device* dev, int state, d8_Matrix* out);
d8_Result d8_SetViewport(d8_Device* dev, const d8_Viewport* vp);
d8_Result d8_GetViewport(d8_Device* dev, d8_Viewport* out);
d8_Result d8_SetMaterial(d8_Device* dev, const d8_Material* m);
d8_Result d8_GetMaterial(d8_Device* dev, d8_Material* out);
enum { D8_MAX_LIGHT_INDEX = 64 };
d8_Result d8_SetLight(d8_Device* dev, uint32_t index, const d8_Light* light);
d8_Result d8_GetLight(d8_Device* dev, uint32_t index, d8_Light* out);
d8_Result d8_LightEnable(d8_Device* dev, uint32_t index, int enable);
d8_Result d8_GetLightEnable(d8_Device* dev, uint32_t index, int* out);
d8_Result d8_SetRenderState(d8_Device* dev, int state, uint32_t value);
d8_Result d8_GetRenderState(d8_Device* dev, int state, uint32_t* out);
// Float states (fog start and end, point sizes) travel as their bit pattern.
uint32_t d8_F2DW(float f);
float d8_DW2F(uint32_t v);
d8_Result d8_SetTextureStageState(d8_Device* dev, uint32_t stage, int state, uint32_t value);
d8_Result d8_GetTextureStageState(d8_Device* dev, uint32_t stage, int state, uint32_t* out);
d8_Result d8_SetTexture(d8_Device* dev, uint32_t stage, d8_Texture* tex);
d8_Texture* d8_GetTexture(d8_Device* dev, uint32_t stage);

// Fixed-function vertex format (the FVF code) for the next draws.
d8_Result d8_SetVertexShader(d8_Device* dev, uint32_t fvf);
d8_Result d8_SetStreamSource(d8_Device* dev, uint32_t stream, d8_VertexBuffer* vb, uint32_t stride);
d8_Result d8_SetIndices(d8_Device* dev, d8_IndexBuffer* ib, uint32_t base_vertex);
d8_Result d8_DrawPrimitive(d8_Device* dev, int type, uint32_t start_vertex, uint32_t prim_count);
d8_Result d8_DrawIndexedPrimitive(d8_Device* dev, int type, uint32_t min_index,
                                  uint32_t num_vertices, uint32_t start_index, uint32_t prim_count);
d8_Result d8_DrawPrimitiveUP(d8_Device* dev, int type, uint32_t prim_count, const void* data,
                             uint32_t stride);
d8_Result d8_DrawIndexedPrimitiveUP(d8_Device* dev, int type, uint32_t min_index,
                                    uint32_t num_vertices, uint32_t prim_count, const void* indices,
                                    int index_format, const void* data, uint32_t stride);

// Buffers. Locks: size 0 means to the end; DISCARD and NOOVERWRITE need a
// DYNAMIC buffer; DISCARD hands out fresh contents while draws made before
// keep theirs, NOOVERWRITE keeps the contents and promises not to touch
// what earlier draws use.
d8_Result d8_CreateVertexBuffer(d8_Device* dev, uint32_t length, uint32_t usage, uint32_t fvf,
                                int pool, d8_VertexBuffer** out);
d8_Result d8_VBLock(d8_VertexBuffer* vb, uint32_t offset, uint32_t size, uint8_t** data,
                    uint32_t flags);
d8_Result d8_VBUnlock(d8_VertexBuffer* vb);
void d8_VBRelease(d8_VertexBuffer* vb);
uint32_t d8_VBSize(const d8_VertexBuffer* vb);
d8_Result d8_CreateIndexBuffer(d8_Device* dev, uint32_t length, uint32_t usage, int format,
                               int pool, d8_IndexBuffer** out);
d8_Result d8_IBLock(d8_IndexBuffer* ib, uint32_t offset, uint32_t size, uint8_t** data,
                    uint32_t flags);
d8_Result d8_IBUnlock(d8_IndexBuffer* ib);
void d8_IBRelease(d8_IndexBuffer* ib);

// Textures in A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4.
// levels 0 makes the whole chain.
d8_Result d8_CreateTexture(d8_Device* dev, uint32_t width, uint32_t height, uint32_t levels,
                           uint32_t usage, int format, int pool, d8_Texture** out);
void d8_TexRelease(d8_Texture* tex);
uint32_t d8_TexGetLevelCount(d8_Texture* tex);
d8_Result d8_TexGetLevelDesc(d8_Texture* tex, uint32_t level, d8_SurfaceDesc* out);
// Render-target textures cannot be locked.
d8_Result d8_TexLockRect(d8_Texture* tex, uint32_t level, d8_LockedRect* out, const d8_Rect* rect,
                         uint32_t flags);
d8_Result d8_TexUnlockRect(d8_Texture* tex, uint32_t level);
void d8_TexPreLoad(d8_Texture* tex);
// Surfaces: the back buffer, or a level of a texture (valid as long as it).
d8_Result d8_TexGetSurfaceLevel(d8_Texture* tex, uint32_t level, d8_Surface** out);
d8_Result d8_GetBackBuffer(d8_Device* dev, uint32_t index, d8_Surface** out);
d8_Result d8_GetRenderTarget(d8_Device* dev, d8_Surface** out);
// A render-target texture's level 0, or the back buffer; the viewport becomes
// the whole target.
d8_Result d8_SetRenderTarget(d8_Device* dev, d8_Surface* target, d8_Surface* depth);
d8_Result d8_SurfaceGetDesc(d8_Surface* s, d8_SurfaceDesc* out);
void d8_SurfaceRelease(d8_Surface* s);
// The surface's pixels as 0xAARRGGBB words, top row first (w * h words).
d8_Result d8_SurfaceReadPixels(d8_Surface* s, uint32_t* out, uint32_t w, uint32_t h);

// Counters for tests: draws and device state changes passed down.
struct d8_Stats {
  uint32_t draws, render_state_sets, material_sets, texture_stage_sets;
};
void d8_GetStats(d8_Device* dev, d8_Stats* out);

// An observer of the device calls, null when none: tests record the calls
// of one frame to check the order in which the engine draws. `a` and `b`
// are the call's first two arguments where it has them (state and value,
// primitive type and count, clear flags and colour).
typedef void (*d8_TraceFn)(const char* call, uint32_t a, uint32_t b);
extern d8_TraceFn d8_Trace;
