// The 3D engine: objects and their tree, vector and matrix helpers,
// universes with their cameras, day phases and fog, scene update and
// rendering.
#pragma once

#include <cstddef>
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

// ============================================================== objects

enum d3_ObjectKind {
  D3_KIND_POINT = 0, D3_KIND_HIDDEN = 1, D3_KIND_DUMMY = 2, D3_KIND_CAMERA = 3, D3_KIND_MESH = 4,
  D3_KIND_LIGHT = 5, D3_KIND_FLICKER = 6, D3_KIND_PLIGHT = 7, D3_KIND_SHADOWLIGHT = 8,
};
// Walker mask bits by kind; 0x200 keeps a walk to the start object's subtree.
enum {
  D3_MASK_CAMERA = 0x01, D3_MASK_LIGHT = 0x02, D3_MASK_FLICKER = 0x04, D3_MASK_PLIGHT = 0x08,
  D3_MASK_SHADOWLIGHT = 0x10, D3_MASK_POINT = 0x20, D3_MASK_MESH = 0x40, D3_MASK_HIDDEN = 0x80,
  D3_MASK_DUMMY = 0x100, D3_MASK_ALL = 511, D3_MASK_SUBTREE = 0x200,
};
// Bit of a kind in a walker mask (0 for a kind outside 0..8).
uint32_t d3_KindMask(int kind);

// Flags
enum {
  D3F_ISROOT = 0x01, D3F_LINKED = 0x02, D3F_DIRTY = 0x04, D3F_WASDIRTY = 0x08,
  D3F_MODELCHANGED = 0x10, D3F_ABSOLUTE = 0x20, D3F_SECONDTRANSFORM = 0x40, D3F_PERSISTENT = 0x80,
};
// Flags2
enum { D3F2_CASTSSHADOW = 0x01, D3F2_LIGHTOFF = 0x04, D3F2_NEVERCULL = 0x10, D3F2_TRANSPARENT = 0x20 };
// Flags3
enum { D3F3_WORLDVALID = 0x20, D3F3_CAMERAVALID = 0x40 };

// One key of a light per day phase: 14 words.
struct d3_LightKey {
  float Position[3];
  float Rotation[3];
  float Colour[3];
  float Intensity;     // 0 = off in that phase
  float Range;         // reach in scene units
  float Range2;        // distance falloff
  float Spare;         // 0.3 after reset
  int32_t SpareInt;    // 15 after reset
};
static_assert(sizeof(d3_LightKey) == 56);

// The light block of kinds 5 to 8 (428 bytes).
struct d3_LightInfo {
  d3_LightKey Keys[7];
  int32_t Unused[3];
  uint32_t FlickerTick;    // word 101: last flicker step, 0 = not started
  float FlickerDepth;      // word 102
  int32_t FlickerPeriod;   // word 103, ticks
  float FlickerFactor;     // word 104
  float PhaseOffset;       // word 105, added to the day-phase fraction
  int32_t Reserved;
};
static_assert(sizeof(d3_LightInfo) == 428);
static_assert(offsetof(d3_LightInfo, FlickerTick) == 101 * 4);
static_assert(offsetof(d3_LightInfo, PhaseOffset) == 105 * 4);

struct d3_Object;
struct d3_Universe;
struct d3_Point;
struct d3_Poly;

// One shadow slot of an object: its cache is valid until the object or a
// light near it moves.
struct d3_ShadowSlot {
  void* Data;
  int32_t CacheValid;
};

// A level-of-detail model slot (geometry attached by the stock objects).
struct d3_ModelSlot {
  int32_t PointCount, FaceCount;
  void* Stock;                 // shared geometry
  int32_t MaterialCount;
  void** Textures;             // texture chosen per material
  void** DrawTextures;         // texture drawn this frame per material
  int32_t TextureSet;
  uint32_t BlendFlags;
  void* Morph[3];
  uint32_t Transparency;       // low byte alpha, bit 16 translucent forced
  d3_Object* Owner;
  float Corners[9][3];         // box corners transformed for this frame, then their centre
  // The software pipeline's geometry of this detail level (game_ddraw):
  // camera-space points (the model's and 8 box corners), one polygon per
  // face and the textures in order of first use. game_d3d8 leaves it empty.
  d3_Point* SoftPoints;
  d3_Poly* SoftPolys;
  int32_t SoftPointCount, SoftPolyCount;
  void** SoftTextures;
  int32_t SoftTextureCount;
  uint8_t SoftAnimated;        // transformed every frame
};

typedef void (*d3_ReleaseHook)(d3_Object* object);

// The draw data of an object with geometry.
struct d3_DrawData {
  int32_t ModelCount;
  d3_ReleaseHook Release;
  float WorldMatrix[16];
  float CameraMatrix[16];
  d3_Object* MatrixCamera;
  int32_t FrustumStamp;        // -1 after creation
  char PartName[64];
  void* StockObject;
  d3_ModelSlot Models[4];
  d3_ShadowSlot Shadows[4];
  int32_t LightWord;
  float LightFactor;           // 1.0 after creation
  uint8_t Visibility;          // bit 6: outside the view
  float Nearest, Farthest;     // depth of the box at its last test
  float MirrorMatrix[16];      // camera-relative matrix of the mirror pass
  // game_ddraw: the light cache's stamp of this object's last lighting.
  int32_t LightStamp;
  // game_ddraw: the reflected copy of the geometry the mirror shows, made
  // for MirrorGeometry (its points, then its polygons pointing into them).
  void* MirrorGeometry;
  void* MirrorPoints;
  void* MirrorPolys;
};

struct d3_Object {
  char Name[64];
  uint32_t FlickerStart;
  int32_t Reserved0;
  uint32_t OwnerTag;
  float Position[3];
  float FlickerNext;
  float Colour[3];
  float Radius;
  float RotationPivot[3];
  float Offset[3];
  float Rotation[3];
  float LightParams[3];        // range, intensity, second range (lights)
  float Keys[10][2][3];
  float Matrix[16];
  d3_ModelSlot* Model;
  void* ObjAnim;
  void* Events;
  float ViewVector[3];
  d3_LightInfo* LightInfo;
  d3_DrawData* DrawData;
  d3_Object* NextVisible;
  d3_Object* Next;
  d3_Object* Prev;
  d3_Object* Parent;
  d3_Object* Child;
  void* GameRecord;
  void* Reserved1;
  d3_Universe* Universe;
  void* Sound;
  uint8_t Flags, Flags2, Flags3, Flags4;
  int32_t Kind;
  int32_t SavedKind;
  int32_t Group;
  uint32_t PickMask;
};

// Lifecycle
d3_Object* SpawnObject(int kind, const char* name);
void d3_ResetObject(d3_Object* object);
void d3_LinkObject(d3_Object* object);
void d3_AttachObject(d3_Object* parent, d3_Object* object);
void d3_AppendSibling(d3_Object* member, d3_Object* object);
void d3_UnlinkObject(d3_Object* object);
void d3_UnlinkFromUniverse(d3_Object* object);
void d3_DisposeObject(d3_Object* object);
int d3_RemoveObject(d3_Object* object);
d3_Object* CloneObject(const d3_Object* object);
d3_Object* d3_CreateStockObject(d3_Object* parent, const float position[3], const float rotation[3],
                                const char* name);
int d3_ReplaceObjectGeometry(d3_Object* object, const char* name);
void d3_ReleaseObjectData(d3_Object* object);
void AddObjectDrawData(d3_Object* object);
void d3_FreeDrawData(d3_Object* object);

// Transform setters (each marks the object before it writes).
void d3_SetObjectPosition(d3_Object* object, const float p[3]);
void d3_SetObjectPosition3f(d3_Object* object, float x, float y, float z);
void d3_SetObjectOffset(d3_Object* object, const float o[3]);
void d3_SetObjectRotation(d3_Object* object, const float r[3]);
void d3_SetObjectRotation3f(d3_Object* object, float x, float y, float z);
void d3_MarkObjectDirty(d3_Object* object, int with_matrices);
void d3_MarkAllDirty(int with_matrices);
void d3_SetViewCamera(d3_Object* camera);
void d3_SetObjectWorldTransform(d3_Object* object, const float position[3], const float rotation[16]);
int d3_SetParent(d3_Object* object, d3_Object* parent);

// Walkers: the callback returns 0 to stop, negative to skip the children.
typedef signed char (*d3_WalkFn)(d3_Object* object, void* arg);
typedef void (*d3_VisitFn)(d3_Object* object);
int d3_WalkObjects(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_WalkFn fn, void* arg);
int d3_VisitObjects(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_VisitFn fn);

// Lookups
d3_Object* d3_FindObject(d3_Object* start, uint32_t mask, d3_Object* object, const char* name);
d3_Object* d3_FindObjectNoCase(d3_Object* start, uint32_t mask, d3_Object* object, const char* name);
d3_Object* d3_NextInChain(d3_Object* object);
int d3_GetObjectBounds(d3_Object* object, d3_Object* camera, float centre[3], float* radius);

// Appearance
int d3_ShowObject(d3_Object* object, int show);
int d3_ShowObjectTree(d3_Object* object, int show);
void d3_SetObjectTextureVariant(d3_Object* object, d3_ModelSlot* slot, uint32_t value);
void d3_SetTreeTextureVariant(d3_Object* object, const uint32_t* value);
int SelectTextureSet(d3_Object* object, d3_ModelSlot* slot, int set, int upload);
int d3_SetPartName(d3_Object* part, const char* name);

// ================================================================= math

void d3_VecLerp(const float a[3], const float b[3], float t, float out[3]);
int d3_VecEqual(const float a[3], const float b[3], float epsilon);
void d3_VecNormalize(float v[3]);
void d3_TriangleNormal(const float p0[3], const float p1[3], const float p2[3], float out[3]);
float d3_AngleBetween(const float a[3], const float b[3]);
float d3_AngleBetweenPositive(const float a[3], const float b[3]);
void d3_UnwrapAngles(const float a[3], const float b[3], float out_a[3], float out_b[3]);
float d3_Hermite(float p0, float p1, float t0, float t1, float s);
void d3_MatrixFromEuler(const float angles[3], float m[16]);
void d3_EulerFromMatrix(const float m[16], float angles[3]);
void d3_MatrixFromDirection(const float d[3], float roll, float m[16]);
void d3_RotateToWorld(const d3_Object* object, const float dir[3], float out[3]);
void d3_RotateToView(const d3_Object* object, const d3_Object* camera, const float dir[3], float out[3]);
void d3_GetWorldPosition(const d3_Object* object, const float p[3], float out[3]);
void d3_GetViewPosition(const d3_Object* object, const d3_Object* camera, const float p[3], float out[3]);
void d3_ObjectPointToWorld(const d3_Object* object, const float p[3], float out[3]);
void d3_GetWorldRotation(d3_Object* object, float angles[3]);
void d3_BuildWorldMatrix(d3_Object* object, const d3_Object* camera, int rotation_only, float out[16]);
void d3_WorldToLocal(d3_Object* object, const float position[3], const float rotation[16],
                     float out_position[3], float out_angles[3]);
d3_ModelSlot* d3_GetTransformedBox(d3_Object* object, d3_ModelSlot* slot, const float m[16]);
// Plain helpers: out = a * b (row vectors), identity, p * M with w = 1.
void d3_MatrixMultiply(const float a[16], const float b[16], float out[16]);
// The inverse of a 4 x 4 matrix (Gauss-Jordan with partial pivoting, in
// double precision); 0 for a singular one, out then untouched.
int d3_MatrixInverse(const float m[16], float out[16]);
void d3_MatrixIdentity(float m[16]);
void d3_TransformPoint(const float p[3], const float m[16], float out[3]);

// ============================================================ universes

enum { D3_UNIVERSES = 64, D3_DAYPHASES = 7, D3_FOGPRESETS = 6 };

struct d3_FogPreset {
  uint8_t Blue, Green, Red, Unused;
  float Start, End;
};
static_assert(sizeof(d3_FogPreset) == 12);

struct d3_DayPhase {
  float Ambient[3];
  float SecondColour[3];
  d3_FogPreset Fog[D3_FOGPRESETS];
};
static_assert(sizeof(d3_DayPhase) == 96);

struct d3_Universe {
  char SceneName[128];
  d3_Object* FirstObject;
  d3_Object* LastObject;
  d3_Object* Camera;
  float CameraPosition[3];
  float CameraRotation[3];
  void* FirstParticles;
  void* LastParticles;
  void* Floor;
  void* Supermap;
  int32_t SupermapSize;
  void* Sky;
  float Ambient[3];
  float SecondColour[3];
  uint32_t ClearColour;
  float FogStart, FogEnd;
  d3_FogPreset FogPresets[D3_FOGPRESETS];
  d3_DayPhase DayPhases[D3_DAYPHASES];
  void* Events;
  int32_t ReservedWords[2];
  uint8_t InUse, Reserved;
  int32_t DeviceFlags;
};

extern d3_Universe d3_Universes[D3_UNIVERSES];
extern int d3_CurUniverse;
extern d3_Universe* d3_CurUniversePtr;
extern d3_Object* d3_ActiveCamera;
// Working state of the current universe.
extern d3_Object d3_ListHead, d3_ListTail;
extern void* d3_FirstParticles;
extern void* d3_LastParticles;
extern void* d3_CurFloor;
extern void* d3_CurSky;
extern d3_Object* d3_Camera;
extern float d3_Ambient[3];
extern float d3_SecondColour[3];
extern uint32_t d3_ClearColour;
extern float d3_FogStart, d3_FogEnd;
extern d3_FogPreset d3_FogPresets[D3_FOGPRESETS];
extern d3_DayPhase d3_DayPhases[D3_DAYPHASES];
extern int32_t d3_ReservedWords[2];
extern int32_t d3_DeviceFlags;
extern float d3_FogFactor;
// Set by every full selection; the world set-up reads and clears it.
extern int d3_UniverseChanged;

// 1 on success; 0 for an index above 63.
int d3_SelectUniverse(int index, int quick = 0);
void d3_ClearUniverse();
int d3_DeleteUniverse(int index);
int d3_MoveObjectToUniverse(d3_Object* object, d3_Universe* from, d3_Universe* to);
int d3_CreateCamera(d3_Universe* universe);
int d3_CreateDefaultCameras();
void d3_PreloadTextures();
int d3_ApplyLightPhase(d3_Object* light, int phase, float fraction);
int d3_SetDayPhase(int phase, float fraction, float brightness, int refresh);
int d3_SetFogPhase(int a, int b, float fraction);
// Stores the working fog range and clear colour; the device side belongs to
// the frame renderer. Returns the colour.
uint32_t d3_SetFogRange(float start, float end, uint32_t colour);
// Stores the working lists of the current universe into its record.
void d3_StoreWorkingLists();
// Resets the engine's universes and working state (start of the engine and tests).
void d3_ResetUniverses();

// ============================================================ the frame

// Opens the engine; 1 on success.
int d3_Init(const d3_InitRecord* rec);
void d3_Shutdown();
void d3_SetStockDetail(int level);
// The data folders: textures, animations and stock objects go to their
// loaders; the group and script folders are kept for the code that builds
// those paths.
void d3_SetFolders(const char* textures, const char* animations, const char* objects, const char* groups, const char* scripts);
const char* d3_GetGroupFolder();
const char* d3_GetScriptFolder();
void d3_AnimStreamBudget(uint32_t bytes);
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
int32_t d3_GetCurrentPlace();
// World position of the view camera; 0 when there is none.
int d3_GetActiveCameraPos(float out[3]);

// Hooks of later parts of the engine that the object tree calls only when
// their state exists (particles, animations, floor light, sky, scene map).
void d3p_DestroyOwnedBy(d3_Object* owner);
void d3_FreeObjAnim(d3_Object* object);
void d3_RefreshFloorLight(int arg);
// Lights a mesh (with tree its whole subtree) again at once, after it was
// made, placed or given another model, or (D3_RELIGHT_MORPH) after a morph
// step with the frame it shows: game_ddraw keeps each mesh's lighting in its
// points; game_d3d8's device lights every frame and does nothing here.
enum { D3_RELIGHT_MESH = 0, D3_RELIGHT_TREE = 1, D3_RELIGHT_MORPH = 2 };
void d3_RelightObject(d3_Object* object, int tree);
void d3sky_Reset();
void d3sky_SetPhaseColour(int phase_a, int phase_b, float fraction);
void d3sm_UpdateObjectMap();
void d3s_RemoveObjectShadows(d3_Object* object);
void d3s_RemoveShadowLight(d3_Object* light);

// The floor block of a scene file (also the town scene of a savegame):
// read at the file's version into a new floor, and written at the current
// version. Null with a message when there is no floor; *broken tells a
// block that could not be read to its end (the file is then out of step)
// from one that was read whole but gave no floor (missing bitmaps, a bad
// stored size).
struct t_vfs_file;
void* d3_ReadFloor(t_vfs_file* file, uint32_t version, int* broken = nullptr);
int d3_WriteFloor(t_vfs_file* file, void* floor);

// What the supermap, the shadows and the memory estimate read of a floor
// (the floor module fills it; 0 when it cannot).
struct d3_FloorInfo {
  int32_t Size;                  // n, points per side
  int32_t TileSize;              // points per tile side
  const uint8_t* Heights;        // n x n, row-major
  const uint8_t* TextureIndex;   // n x n: texture slot per point, bit 7 blocked
  float Origin[3], ColumnStep[3], RowStep[3], HeightStep[3];
  const char (*TextureNames)[64];   // 8 slot names
  uint8_t LowestTile, HighestTile;  // extreme height bytes of the tiles
  uint32_t MapBits;              // bits 0..3 the four n x n maps, 4..6 the three smaller ones
  int32_t WaterRegions;
  const struct d3_FloorWaterRegion* Regions;   // WaterRegions records (their textures)
  int32_t TilesWithData;
};
int d3fl_GetInfo(void* floor, d3_FloorInfo* out);
