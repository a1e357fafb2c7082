// Effect buffers of the 3D engine (particles, rain) and the object tools
// through which game code, scripts and figures act on 3D objects.
#pragma once

#include <cstdint>

struct d3_Object;
struct d3_ObjAnim;
struct d3_Universe;
struct d3_Floor;

int d3t_Init();
void d3t_Shutdown();
void d3t_Update();
struct d3t_RainInfo;
// The rain that scripts started, drawn by the frame (null when none).
d3t_RainInfo* d3t_CutsceneRain();
void d3t_DrawRain();
// Ground height at a position through the supermap of the current floor,
// 0 without a floor.
float d3t_GetGroundHeight(const float pos[3]);

// ---- object tools ----------------------------------------------------------

// The running camera move or flight (null when none) and whether one runs;
// while one runs no other camera move and no new flight is accepted.
extern d3_ObjAnim* d3t_CameraFlight;
extern uint8_t d3t_CameraFlightActive;
// Position and rotation the last camera move heads for.
extern float d3t_CameraTarget[6];

int d3t_MoveObject(d3_Object* object, float x, float y, float z, float rx, float ry, float rz,
                   int32_t duration, uint32_t flags);
int d3t_MoveObjectTo(d3_Object* object, const float pos[3], const float rot[3], int32_t duration,
                     uint32_t flags);
int d3t_MoveCameraTo(d3_Object* object, int32_t duration);
// A camera flight through `count` named objects (empty names are skipped).
int d3t_MoveObjectAlongPath(int32_t duration, int count, const char* name, ...);
d3_ObjAnim* d3t_CreateFlightAnim(d3_Object* object, int32_t duration, int count, d3_Object** objects);
d3_Object* d3t_FindObjectByName(const char* name, uint32_t flags);
int d3t_PlayObjectAnim(d3_Object* object, const char* name, uint32_t flags);
int d3t_StopObjectAnim(d3_Object* object, const char* name);
int d3t_StopAllAnims(d3_Object* object);
int d3_CountUniverses();
int d3_GetUniverseIndex(const d3_Universe* universe);
int d3t_GetObjectHeightRange(d3_Object* object, float* lowest, float* highest);
int d3t_GetFootprint(d3_Object* object, float height, float c1[3], float c2[3], float c3[3], float c4[3]);
int d3t_GetObjectCenter(d3_Object* object, d3_Object* camera, float centre[3], float* radius);
void d3t_GetObjectBox(float min[3], float max[3], d3_Object* object);
int d3t_FloorQuadRange(const d3_Floor* floor, float* lowest, float* highest, const float c1[3],
                       const float c2[3], const float c3[3], const float c4[3]);
// Box record of the ground-contact search: x/z bounds and the height range
// that the contacts widen.
struct d3t_GroundBox {
  float MinX, MaxX, MinZ, MaxZ;
  float Lowest, Highest;
};
int d3t_FindGroundContacts(d3t_GroundBox* box, d3_Object* object);
int d3t_PlaceOnGround(d3_Object* object, int keep_without_floor, int on_highest);
void d3_SetObjectTint(d3_Object* object, uint8_t r, uint8_t g, uint8_t b);
void d3_HighlightObject(d3_Object* object, int on);
void d3_SetObjectTreeTint(d3_Object* object, uint8_t r, uint8_t g, uint8_t b);
// Prepares the drawing geometry of the object and all its children now
// (game_ddraw's software meshes; nothing on the Direct3D 8 device): a
// building's group is inflated when it is built or placed, so that its tint
// has points to colour.
void d3_InflateObjectTree(d3_Object* object);
// A model slot's textures were replaced (a texture set): game_ddraw's
// software polygons take them again; the Direct3D 8 device reads the
// slot's lists every frame and needs nothing.
struct d3_ModelSlot;
void d3_RefreshSlotTextures(d3_Object* object, d3_ModelSlot* slot);
