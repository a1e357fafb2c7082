// The sky of a universe: a grid of 8 x 6 screen-space vertices over the
// viewport, each carrying the world direction of its view ray, from which
// stacked scrolling and fading layers take their texture coordinates.
#pragma once

#include <cstdint>

struct d3_Texture;
struct d8_VertexBuffer;
struct d8_IndexBuffer;

enum { D3SKY_COLS = 8, D3SKY_ROWS = 6, D3SKY_VERTS = 48, D3SKY_INDICES = 210 };

struct d3_SkyLayer {
  float UScale, UOffset, Speed, FadeProgress, FadeSpeed, VOffset, VScale;
  d3_Texture* Texture;
  d3_SkyLayer* Next;
  uint32_t LoadWord;     // low byte start alpha; third byte bit 0 additive, bit 1 alpha test
  uint8_t AlphaFrom, AlphaTo, Alpha;
};

struct d3_Sky {
  d8_VertexBuffer* Vertices;
  d8_IndexBuffer* Indices;
  uint8_t Blue, Green, Red;
  int32_t GridState;     // -1 = to be rebuilt, else the grid's vertex count
  int32_t IndexCount;
  float Heading;
  float Horizon, FadeStart, FadeScale;
  d3_SkyLayer* Layers;
  uint32_t LastTick, Ticks;
  uint8_t Visible[D3SKY_VERTS], Fade[D3SKY_VERTS];
  float Direction[D3SKY_VERTS][3];
  float Angle[D3SKY_VERTS];
  // The grid's screen positions, where a backend without vertex buffers
  // keeps them between rebuilds.
  float ScreenX[D3SKY_VERTS], ScreenY[D3SKY_VERTS];
};

extern uint32_t d3sky_Colours[7];

d3_Sky* d3sky_Create(float horizon, float fade_start, float fade_scale);
void d3sky_Destroy(void* sky);
d3_SkyLayer* d3sky_CreateLayer(d3_Sky* sky, int at_front, const char* texture, uint32_t load_word, float u_scale,
                               float u_offset, float v_scale, float v_offset);
void d3sky_RemoveLayer(d3_Sky* sky, d3_SkyLayer* layer);
void d3sky_SetLayerSpeed(d3_Sky* sky, d3_SkyLayer* layer, float speed);
void d3sky_SetLayerFade(d3_Sky* sky, d3_SkyLayer* layer, int target_alpha, float time);
void d3sky_SetLayerTexture(d3_SkyLayer* layer, const char* texture);
void d3sky_ResetSky(d3_Sky* sky, int recompute_angles);
void d3sky_DrawSky(d3_Sky* sky);
void d3sky_DrawLayer(d3_Sky* sky, d3_SkyLayer* layer);
void d3sky_ReleaseDeviceObjects(d3_Sky* sky);
void d3sky_RestoreDeviceObjects(d3_Sky* sky);
void d3sky_ResetColours();
void d3sky_Shutdown();
// The layer drawing starts at (layers before it are hidden by it).
d3_SkyLayer* d3sky_StartLayer(const d3_Sky* sky);
// Shared by both backends' drawing: the direction of grid point (row, col)
// between four corner rays (upper left, upper right, lower left, lower
// right), normalised.
void d3sky_GridDirection(const float corners[4][3], int row, int col, float out[3]);
// The world directions, horizon visibility and fade bytes of the grid and
// the heading of the active camera, from the camera-space corner rays.
void d3sky_BuildDirections(d3_Sky* sky, const float corners[4][3]);
// One frame's fade and scroll of every layer, by the ticks since the last.
void d3sky_StepLayers(d3_Sky* sky);
