// The scene engine's render-state layer over the display device: default
// states, viewport and projection, W-buffer, scene begin and end with fog
// and depth, the per-material blend state (changing device states only when
// they differ from what was last set), the material setter, and texture
// creation from image files, empty textures and mip filtering.
#pragma once

#include <cstdint>

#include "d8.h"

// Flags of d3d_SetBlendState.
enum { D3D_BLEND_ADDITIVE = 1, D3D_BLEND_REFLECTION = 2 };

extern uint8_t d3d_WBuffer;            // last W-buffer value
extern uint32_t d3d_EngineOptions[2];  // word 0 bit 1 anisotropic filtering, bits 2..4 shadows
extern int d3d_TextureShift;           // texture quality shift applied by LoadTexture
extern float d3d_SceneAmbient[3];      // the scene's ambient colour, 0..255 per channel
extern float d3d_MaterialDiffuse[3];   // material diffuse factors r, g, b (1.0 at start)

// The cached state, readable for the options dialog and tests.
struct d3d_StateCache {
  int blend, additive, alpha_test, fog, depth, texgen, two_sided;
  int mirrored;          // clockwise winding for one-sided drawing
  int anisotropic;
  float mat_scale;
  uint32_t mat_colour;
  int alpha_ref;         // last ALPHAREF set, -1 none
  float fov, aspect, znear, zfar;
  float vp_width, vp_height, vp_left, vp_top;
};
extern d3d_StateCache d3d_Cache;

void d3d_SetDefaultStates(const uint32_t* options);
void d3d_SetProjection(float fov, float aspect, float width, float height, float left, float top,
                       float znear, float zfar);
void d3d_SetWBuffer(int on);
void d3d_BeginScene(int fog, uint32_t fog_colour, int depth);
void d3d_EndScene();
void d3d_SetBlendState(int alpha, int flags, uint32_t colour, int alpha_test, int two_sided);
// The mirror pass draws one-sided surfaces with the other winding.
void d3d_SetMirrored(int mirrored);
void d3d_SetMaterial(float scale, const float ambient[3], uint32_t colour, int scale_diffuse);

// Textures in slots (a slot holds a texture or null).
int LoadTexture(const char* name, int format, d8_Texture** slot, int levels, int width, int height);
int d3d_CreateTexture(int size, int format, uint32_t usage, d8_Texture** slot, int extra_levels);
void d3d_FilterTexture(d8_Texture** slot);
