// Drawing a frame of the current universe: the view (viewport, projection,
// frustum, fog range), culling and level of detail, the opaque and deferred
// subsets, the mirror pass, lights and their selection per mesh, picking and
// screen projection, and the device objects around a lost device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3.h"
#include "d8.h"
#include "d3_view.h"

// ============================================================ start-up

// The start-up record the program shell fills; the engine keeps a copy.
// Bytes not named here carry the shell's own values.
struct d3_EngineConfig {
  uint32_t ScreenWidth;    // back-buffer width
  uint32_t ScreenHeight;
  uint8_t Shell0[16];
  int32_t TextureSlots;    // size of the texture stock
  int32_t TextureParam;
  uint8_t Shell1[8];
  uint8_t FloorOption;
  uint8_t Shell2[7];
  uint8_t FloorQuality;
  uint8_t Shell3[3];
  uint8_t TextureQuality;  // texture quality shift
  uint8_t Shell4[3];
  int32_t ShadowSize;
  float ViewWidth, ViewHeight, ViewX, ViewY;
  float Near, Far, Focal;  // focal length in pixels
};
static_assert(sizeof(d3_EngineConfig) == 88);
static_assert(offsetof(d3_EngineConfig, TextureSlots) == 24);
static_assert(offsetof(d3_EngineConfig, FloorOption) == 40);
static_assert(offsetof(d3_EngineConfig, FloorQuality) == 48);
static_assert(offsetof(d3_EngineConfig, TextureQuality) == 52);
static_assert(offsetof(d3_EngineConfig, ShadowSize) == 56);
static_assert(offsetof(d3_EngineConfig, ViewWidth) == 60);
static_assert(offsetof(d3_EngineConfig, Focal) == 84);

// 1 on success (the engine then runs).
int d3_Init(const d3_EngineConfig* config, void* window, void* instance);

// ============================================================ the view

extern int32_t d3_ViewRect[4];       // left, top, right, bottom
extern float d3_ViewProjection[3];   // near, far, focal last given
extern int d3_Running;
// Frame-in-progress guard: above 0 no frame or animation step starts.
extern int d3_FrameGuard;
// The floor takes the fog range for its own visible part.
extern int d3_FloorFogOption;
extern int d3_ShadowsOn;

void d3_SetViewport(float width, float height, float left, float top, float znear, float zfar, float focal,
                    float screen_width, float screen_height);
void d3_SetupFrustum();
// Outcode of eight camera-space corners: bits 0..5 outside the left, right,
// bottom, top, near and far planes (OR over the corners); bit 6 when one
// plane has all eight outside. Unless culled, nearest and farthest z.
uint32_t d3_ClipBox(const float corners[8][3], float* nearest, float* farthest);
void d3_SetQuality(int floor_quality, int texture_quality, int shadow_size, void (*progress)(int, int, int));

// ============================================================ statistics

struct d3_FrameStats {
  int32_t Frame;
  int32_t PolysTested, VertsTested, PolysDrawn, VertsDrawn;
  float Nearest, Farthest;
  float Rate60, Rate10;
};
extern d3_FrameStats d3_Stats;
int d3_GetPolysDrawn();
int d3_GetTotalPolys();
int d3_GetTextureMemory();

// ============================================================ geometry

// What the frame needs of a texture entry a model slot refers to.
struct d3_TextureView {
  d8_Texture* Texture;   // null: drawn untextured
  uint32_t LoadWord;     // bits 0..7 alpha (255 opaque), bit 16 additive, bit 17 colour key
  uint32_t Tint;         // 0x00RRGGBB
  int EnvMap, TwoSided;
};
enum { D3_LOAD_ADDITIVE = 0x10000, D3_LOAD_COLOURKEY = 0x20000 };

// One triangle of a model, for picking texture coordinates.
struct d3_PickFace {
  int32_t Point[3];
  float UV[3][2];
  int32_t Material;
};

// The geometry a model slot points at, seen through the operations the
// frame uses. The stock objects set the table when they own the geometry;
// scenes built in code (tests, tools) use the meshes of d3_mesh.h.
struct d3_GeometryOps {
  // Model-space box; corner k takes max x for bit 0, max y for bit 1, max z for bit 2. 0 without geometry.
  int (*Box)(const d3_ModelSlot* slot, float corners[8][3]);
  // The geometry's own size value for light selection.
  float (*Size)(const d3_ModelSlot* slot);
  // 1 with the model-space mirror plane when the geometry is a mirror.
  int (*MirrorPlane)(const d3_ModelSlot* slot, float plane[4]);
  // 1 when the slot draws a morph-blended mesh (every subset at once).
  int (*Dynamic)(const d3_ModelSlot* slot);
  int (*DrawSubset)(const d3_ModelSlot* slot, int subset);
  int (*Texture)(const void* entry, d3_TextureView* out);
  // Points (model space) and faces; 0 without.
  int (*Faces)(const d3_ModelSlot* slot, const float (**points)[3], int* point_count, const d3_PickFace** faces,
               int* face_count);
};
extern const d3_GeometryOps* d3_Geometry;

// ============================================================ the frame

void d3_UpdateObjectMatrix(d3_Object* object, d3_Object* camera, int force);
d3_ModelSlot* d3_ChooseModel(d3_Object* object);
// Visibility outcode; bit 6 means culled.
uint32_t d3_TestObject(d3_Object* mesh);
void d3_DrawObject(d3_Object* mesh);
void d3_RenderFrame(int flicker);
void d3_AnimateAll(uint32_t mask, int animate, int advance, int all_universes);
void d3_UpdateAndRender(uint32_t mask, int animate, int advance);
int d3_ReleaseDeviceObjects(int flags);
int d3_RestoreDeviceObjects(int flags);
void d3_ReloadStockObjects(uint32_t mask, int group, void (*progress)(int, int, int));
void d3_SetFlickerLights(int on);
// Draws the subsets of one model slot with the matrix: opaque ones at once
// after selecting lights (with the mirror's matrices when given), the others
// deferred with subset_flag in their subset number.
void d3_DrawSubsets(d3_Object* object, d3_ModelSlot* slot, const float matrix[16], const float* position_matrix,
                    const float* normal_matrix, uint32_t subset_flag);
// The frame's mirror, met among the visible meshes (null when none).
extern d3_Object* d3_FrameMirror;

// One translucent subset waiting for the deferred pass.
struct d3_DeferredNode {
  d3_Object* Object;
  float Matrix[16];        // camera-relative (mirrored for the mirror pass)
  d3_ModelSlot* Mesh;
  void* Texture;
  float LightSize, LightScale;
  uint32_t Subset;         // bit 31: deferred by the mirror pass
  uint32_t AlphaWord, ColourWord;
  d3_DeferredNode* Next;
  float Points[9][3];      // light-selection points as they were when deferred
};
enum : uint32_t { D3_SUBSET_MIRROR = 0x80000000u };

// ============================================================ the mirror

// Mirror matrices of the frame: the reflection in world and camera space and
// the inverse transpose of the latter (for light directions).
extern float d3_MirrorWorld[16], d3_MirrorView[16], d3_MirrorNormal[16];
void d3_DrawMirror(d3_Object* mirror);

// ============================================================ lights

// Lighting constants; the world set-up switches them between its scenes.
extern float d3l_Att0, d3l_Fall0, d3l_Att1, d3l_Fall1, d3l_Att2, d3l_Fall2;
extern float d3l_DirScale, d3l_PointScale;
extern int d3l_LightingOn;
extern int d3l_DeviceLights;
extern float d3l_FalloffTable[1024];

// The per-frame lists.
struct d3l_Entry {
  float Weight;
  d3_Object* Light;
};
extern d3_Object* d3l_Visible;   // linked through NextVisible, opposite to the walk
extern d3_Object* d3l_Culled;
extern d3_Object** d3l_Directional;
extern d3_Object** d3l_Point;
extern int d3l_DirectionalCount, d3l_PointCount;
extern d3_Object* d3l_Shadow[4];
extern int d3l_ShadowCount;
extern d3l_Entry* d3l_List;      // the last selection, largest weight first
extern int d3l_ListCount;

int d3l_Init(int list_size, int device_lights);
void d3l_Done();
void d3l_CollectVisible(d3_Object* camera, int with_shadow_lights);
void d3l_SelectLights(float size, float scale, const float points[9][3], const float* position_matrix,
                      const float* normal_matrix);
void d3l_SetLight(uint32_t index, d3_Object* light, float scale, const float* position_matrix,
                  const float* normal_matrix);
void d3l_StepFlicker();
void d3l_Flicker(d3_Object* light);
// The tick the flicker measures with (the time base's unless a test sets it).
uint32_t d3_Now();
extern uint32_t (*d3_Clock)();

// ============================================================ picking

d3_Object* d3_PickObject(int x, int y, uint32_t mask, uint32_t filter);
int d3_GetObjectScreenRect(d3_Object* object, int32_t rect[4]);
float d3_GetAngleToPoint(d3_Object* object, const float point[3]);
int d3_PickTextureUV(int x, int y, d3_Object* object, const void* texture, float* u, float* v);

// ============================================================ later parts
// Called by the frame only when their state exists.

void d3fl_CullTiles();
void d3fl_Draw();
void d3fl_DrawWater();
float d3fl_GetFarDistance(d3_Object* camera);
void d3fl_ReleaseBuffers();
void d3fl_RestoreBuffers();
void d3fl_ComputeLight(int arg);
void d3sky_Draw();
void d3sky_ReleaseBuffers();
void d3sky_RestoreBuffers();
int d3s_Init(int size, int a, int b, int c, int d, int e, int f);
void d3s_Prepare();
void d3s_DrawShadows();
void d3p_DrawAll();
void d3_AnimateObject(d3_Object* object, uint32_t tick);
