// The 3D device layer of game_ddraw: choosing the 3D device, the Z-buffer,
// the device on the display's back buffer and its viewport, texture and
// Z-buffer formats, cached render and blend states, transforms, clears,
// scenes, triangle lists and texture surfaces.
#pragma once

#include <cstdint>

#include "dd_vesa.h"

struct d3d_RenderOptions {
  uint8_t bits;          // 0 antialias, 1 bilinear, 2 dither, 3 perspective, 4 subpixel, 6 mirrors
  uint8_t shadow_mode;   // bits 0-2
  uint8_t pad_[2];
  uint32_t fillmode;
  uint32_t mipfilter;
};
static_assert(sizeof(d3d_RenderOptions) == 12);

struct d3d_TexFormatChoice {
  int want_a_bits;
  uint32_t want_fourcc;
  dx6_PixelFormat a;
  int want_b_bits;
  dx6_PixelFormat b;
  int b_matches_display, same_format, fourcc_found;
};

struct d3d_ZFormatChoice {
  int want_bits;
  dx6_PixelFormat format;
  int found;
};

enum { D3D_VERTEX_CAPACITY = 2048, D3D_VERTEX_BYTES = 32 };
enum : uint32_t { D3D_VERTEX_STRUCT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 };

extern dx6_Direct3D* d3d_D3D;
extern dx6_Device* d3d_Device;
extern dx6_Viewport* d3d_Viewport;
extern dx6_Surface* d3d_ZBuffer;
extern d3d_Card d3d_UsedCard;
extern int d3d_MipmapsUsable;
extern uint32_t d3d_MemoryPlacement;
extern d3d_ZFormatChoice d3d_UsedZBufferFormat;
extern d3d_TexFormatChoice d3d_UsedTexFormat;
extern int d3d_TextureShift;
extern d3d_RenderOptions d3d_Options;   // the copy of the last options given
extern int d3d_balpha, d3d_Glow, d3d_ColourKey, d3d_AlphaTest, d3d_SceneZ, d3d_SceneFog, d3d_WBuffer;
// The engine's integer viewport rectangle and fog colour, read by the clear.
extern dx6_Rect d3d_ViewRect;
extern uint32_t d3_fog_color;

int d3d_SelectDevice(int depth, void* parent, void* instance);
int d3d_CreateDevice(int a_bits, uint32_t fourcc, int b_bits, int z_depth);
void d3d_ReleaseDevice();
int d3d_DeviceReady();
void d3d_EnumTextureFormats(int a_bits, uint32_t fourcc, int b_bits);
void d3d_SetDefaultStates(const d3d_RenderOptions* options);
void d3d_SetWBuffer(int on);
void d3d_SetTransforms(float w, float h, float x, float y, float near_, float far_);
void d3d_Clear();
void d3d_BeginScene(int fog, uint32_t fog_colour, int zbuffer);
void d3d_EndScene();
void d3d_SetBlendState(uint8_t transparent, uint8_t glowing, uint8_t keyed);
rs_Vertex* d3d_GetVertexBuffer(int* capacity);
void d3d_DrawTriangles(int ignored, const rs_Vertex* v, int count);
// Three vertices drawn with a texture set to make the device take it in.
extern rs_Vertex d3d_PrecacheBuffer[3];
void d3d_PrecacheTexture(dx6_Surface* texture);
// The mip levels of a texture of that size with so many extra levels wanted.
int d3d_TextureLevels(int width, int height, int extra);
// Reads the bitmap name (width x height, checked against the file) into a
// new managed texture of the format at the texture quality, with its mip
// levels built from the picture; 1 on success, 0 with a message.
int LoadTexture(const char* name, const dx6_PixelFormat* format, dx6_Surface** surface, dx6_Surface** texture,
                int extra, int width, int height);
int d3d_CreateDynamicTexture(const dx6_PixelFormat* format, dx6_Surface** surface, dx6_Surface** texture, int edge,
                             int palette_count, const uint8_t* rgb_palette, int extra);
void d3d_SetSurfacePalette(dx6_SurfaceDesc* desc, dx6_Surface* surface, int palette_count, const uint8_t* rgb_palette);
void d3d_CopyTexture(dx6_Surface* texture, dx6_SurfaceDesc* desc);
