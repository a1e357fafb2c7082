// The 3D engine: universes, cameras, scene update and rendering.
#pragma once

#include <cstdint>

// The open record of the 3D engine, filled by the graphics start-up.
struct d3_InitRecord {
  int width, height, bits, zero1, windowed;
  int max_vertices, max_indices, max_lights, max_textures;
  char texture_format[5];
  int one, zero2, zero3, texture_divider, zbits;
  float fwidth, fheight, zero4, zero5, near_plane, far_plane, fov_scale;
  int32_t ex_style;
  int work_x, work_y, work_w, work_h;
};

// Opens the engine; 1 on success.
int d3_Init(const d3_InitRecord* rec);
void d3_Shutdown();
int d3_CreateDefaultCameras();
void d3_SetStockDetail(int level);
void d3_SetFolders(const char* textures, const char* animations, const char* objects, const char* groups, const char* scripts);
void d3_AnimStreamBudget(uint32_t bytes);
void d3_SelectUniverse(int index);
int d3_CurrentUniverse();
int d3_HasFloor();
void d3_MarkQuadtreeVisible();
void d3_RenderIfEnabled();
// The 3D viewport; 0 when there is none.
int d3_GetViewport(int* x, int* y, int* w, int* h);
void d3_RestoreViewport();
int d3_CameraFlight();
int d3_HandleDeviceLost();
// The place id the figures belong to (-1 none).
void d3_SetCurrentPlace(int32_t geb_id);
// Position of the active camera (the one used for drawing); 0 when there
// is none.
int d3_GetActiveCameraPos(float out[3]);
