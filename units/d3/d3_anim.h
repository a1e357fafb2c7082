// Animations of objects: morph (vertex) animation streams from ".baf"
// files, kept in a stock with a memory budget and played in three blend
// slots per model slot; keyframe animations from ".oam" files that move and
// turn one object along its keys; and the per-frame driver of both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3.h"

struct d3_StockObject;
struct d8x_Mesh;

// --------------------------------------------------------------- morphs

struct d3_MorphFrame {
  int32_t Time;
  int32_t Duration;        // ticks
  float Min[3], Step[3];   // offset = byte x step + min, per axis
  float RootPos[3], RootRot[3];
  float RadiusDiff;
  float BoxMin[3], BoxMax[3];
  float Named[4][6];       // position, rotation
  uint8_t* Offsets;        // 3 bytes per point
  uint8_t* Normals;        // 3 bytes per point: (n + 1) x 127.5
  float* FloatOffsets;     // only while loading
};

struct tp_veranimstream {
  char Name[64];
  char NamedNames[4][64];
  int32_t PointCount, NamedCount, FrameCount, RefCount, First, Last;
  uint32_t LastUse;
  d3_MorphFrame* Frames;
  tp_veranimstream *Next, *Prev;
  uint8_t NormalsDone, RootExtracted;
  const d3_StockObject* NormalsFor;
};

// Mode word bits (morph slots and keyframe animations).
enum {
  D3A_PASSES = 0xFF, D3A_PINGPONG = 1 << 8, D3A_BACKWARDS = 1 << 9, D3A_EASE = 1 << 10, D3A_SPLINE = 1 << 10,
  D3A_KEEP = 1 << 11, D3A_HOLD = 1 << 12, D3A_FINISHED = 1 << 13,
};
// Control byte of a morph slot.
enum { D3M_RUNNING = 2, D3M_STOPATTARGET = 4, D3M_ATTARGET = 8, D3M_FIRSTPASS = 0x10, D3M_CARRYING = 0x40 };
// Root word.
enum { D3M_ROOTPOS = 1, D3M_ROOTROT = 2 };

struct d3_MorphSlot {
  int32_t Current, Next, Tick;
  int32_t RootFrame, RootTick;
  int32_t CarryStart, CarryEnd, CarryPoint;
  float CarryOffset[3];
  d3_Object* Carried;
  uint32_t FadeStart, FadeEnd;
  int32_t PerUniverse;
  float Weight, FadeFrom, FadeTo;
  float StopTarget[3];
  float StopTolerance;
  float Speed, Fraction;
  tp_veranimstream* Stream;
  uint32_t Mode;
  uint8_t RootWord, Control;
  uint8_t Attach[4];
};

extern tp_veranimstream d3_AnimStreams;   // sentinel of the stream stock
extern uint32_t d3_AnimBudget;

void d3_SetAnimPath(const char* path);
size_t d3_AnimStreamSize(const tp_veranimstream* s);
// The stream in a ".baf" file in memory; null when refused.
tp_veranimstream* d3_LoadBinaryAnimStream(const uint8_t* data, size_t size, const char* name, int root_motion);
void d3_FreeAnimStream(tp_veranimstream* s);
tp_veranimstream* d3_LoadAnimStream(const char* file, const char* name, int root_motion);
tp_veranimstream* d3_FindAnimStream(const char* name);
void d3_ReleaseAnimStream(tp_veranimstream* s, int force);
bool d3_EvictAnimStreams(int64_t target, int64_t current);
void d3_FreeAllAnimStreams();
// A two-frame stream in the stock: frame 0 is geometry a as it is (root and
// named points from the template frame of names), frame 1 moves it to
// geometry b (or to the other stream's frame when b is null); both frames
// last frames x 3 ticks.
tp_veranimstream* CreateMorphAnim(const d3_StockObject* a, const tp_veranimstream* names, int template_frame,
                                  const tp_veranimstream* other, int other_frame, const d3_StockObject* b,
                                  const char* name, int frames);

d3_MorphSlot* d3_StartMorphAnim(d3_ModelSlot* level, const char* name, uint32_t mode, uint8_t root, uint8_t control);
void d3_StopMorphAnim(d3_ModelSlot* level, const char* name);
// Carries an object along a named point of the slot's stream from frame
// start to before frame end: it keeps its position at the call plus the
// point's movement since the start frame. False when the slot is not the
// level's, the point is not in the stream, or the frames make no range.
bool d3_StartMorphCarry(d3_ModelSlot* level, d3_MorphSlot* ms, d3_Object* carried, const char* point,
                        int32_t start, int32_t end);
void d3_PauseMorphAnim(d3_ModelSlot* level, const char* name);
void d3_SetMorphRunning(d3_ModelSlot* level, const char* name, int on);
void d3_SetMorphAnimFrame(d3_Object* object, d3_MorphSlot* slot, int frame);
d3_MorphSlot* d3_DominantMorphSlot(d3_ModelSlot* level);
void d3_MorphBlendWeights(const d3_MorphSlot* slot, float* next_weight, float* current_weight);
bool d3_LevelAnimated(const d3_ModelSlot* level);
// The blended mesh of an animated vertex-animated level, else the stock mesh.
d8x_Mesh* d3_GetMorphMesh(d3_ModelSlot* level);
// The blended point positions of a level (the work d3_GetMorphMesh does
// before it writes the vertices); out holds 3 floats per point.
void d3_BlendMorphPoints(const d3_ModelSlot* level, float* out_pos, float* out_normal);
// One scratch buffer of 6 floats per point (positions, then normals) for the
// blends of a frame, main thread only; freed with the stream stock. Null
// when it cannot be had.
float* d3_MorphScratch(int32_t points);
// What the display needs of a stock object before a slot of it morphs (the
// Direct3D 8 program builds its expanded mesh; the software pipeline blends
// at draw time and needs nothing).
void d3_PrepareMorphMesh(d3_StockObject* so);
void d3_FreeMorphSlots(d3_Object* object, d3_ModelSlot* level);
void d3_AnimateMorphs(d3_Object* object, uint32_t now, int32_t elapsed);
// Binds the object's children to the named points of its slots again (after
// a child's part name changed) and puts them in place.
void d3_BindMorphParts(d3_Object* object);

// ------------------------------------------------------------- keyframes

struct d3_ObjAnimKey {
  int32_t Duration;
  float Pos[3];
  int32_t Reserved0;
  float Rot[3];
  float PosTan[3];
  int32_t Reserved1;
  float PosTanNext[3];
  int32_t Reserved2;
  float RotTan[3];
  float RotTanNext[3];
};
static_assert(sizeof(d3_ObjAnimKey) == 88);
static_assert(offsetof(d3_ObjAnimKey, Rot) == 20);
static_assert(offsetof(d3_ObjAnimKey, PosTan) == 32);
static_assert(offsetof(d3_ObjAnimKey, PosTanNext) == 48);
static_assert(offsetof(d3_ObjAnimKey, RotTan) == 64);
static_assert(offsetof(d3_ObjAnimKey, RotTanNext) == 76);

enum : uint32_t { D3_OAM_MAGIC = 0x3A610001u };
// Control byte of a keyframe animation.
enum { D3K_UNWRAP = 1, D3K_RUNNING = 2, D3K_KEY0TANGENTS = 0x10, D3K_ENDFLAT = 0x20 };

struct d3_ObjAnim {
  int32_t KeyCount, Current, Next, Tick;
  float BasePos[3], BaseRot[3];
  uint32_t Mode, User;
  uint8_t Control;
  float Speed, Fraction;
  d3_ObjAnimKey* Keys;
};

int d3_NextObjAnimKey(uint32_t mode, int current, int first, int last, int count);
d3_ObjAnim* d3_LoadObjectAnim(const char* name, d3_Object* object, int running);
// The animation of a ".oam" file in memory, for the loader and the fuzz tests.
d3_ObjAnim* d3_ObjAnimFromMemory(const uint8_t* data, size_t size, d3_Object* object, int running);
d3_ObjAnim* CreateObjAnim(d3_Object* object, uint32_t mode, uint32_t user, uint8_t control, int count,
                          const d3_ObjAnimKey* keys);
void d3_PrepareObjAnim(d3_ObjAnim* anim);
void d3_ObjAnimTangents(d3_ObjAnimKey* prev, d3_ObjAnimKey* key, const d3_ObjAnimKey* next);
// The per-frame driver: textures, morph slots, attached children, keys.
void d3_AnimateObject(d3_Object* object, uint32_t time);
// The tick count the animations take as "now" (the time base's ticks).
uint32_t d3_AnimNow();
