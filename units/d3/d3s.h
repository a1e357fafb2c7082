// Shadows: each caster is flattened onto a ground plane along each shadow
// light and drawn from above into a small texture from a cache recycled by
// age; the texture is laid onto the receiver grid under it (the heights-only
// supermap without a floor) or onto one quad. Casters flagged for it get the
// round blob texture "Schatten" instead.
#pragma once

#include <cstdint>

#include "d3.h"
#include "d8.h"

struct d3_Texture;
struct d3s_Slot;

enum { D3F2_BLOBSHADOW = 0x02 };
enum { D3F3_SHADOWDRAWN = 0x80 };
enum : uint32_t { D3S_LOADWORD = 131199 };   // alpha 127 with colour key

struct d3s_CacheEntry {
  d3_Texture* Texture;
  d3s_Slot* Owner;
  int32_t LastUse;     // frame of last use
  int32_t Size;        // 0: free entry
  uint8_t Mode;        // non-zero: mip-mapped, filtered after each render
};

struct d3s_Slot {
  d3_Texture* Texture;       // the cache texture or the blob; null: slot free
  uint32_t Colour;           // receiver vertex colour (ARGB)
  d3_Object* Light;
  d3s_CacheEntry* Cache;
  const uint8_t* Heights;    // receiver grid heights, null when none
  int32_t Mask;              // receiver grid size
  int32_t Visibility;
  float LightDir[3];         // light vector of the last render (zero: render again)
  float Steps[3];            // receiver column step x, height step y, row step z
  float Origin[3];
  float Ground[4];           // min x, max x, min z, max z of the shadow on the ground
  float GroundY;
  int32_t Grid[4];           // first and last (exclusive) column and row of the receiver
  int32_t Tiles[4];
  d8_VertexBuffer* VB;
  d8_IndexBuffer* IB;
  int32_t VertexRoom, IndexRoom;
  int32_t Triangles, Vertices;
  uint8_t Blob;
  int32_t Step;              // game_ddraw: the coarsest floor tile step under the shadow
};

struct d3s_Settings {
  int32_t BaseSize, MaxSize, CacheCount, ReuseAge;
  uint8_t CacheMode;
  int32_t OntoFloor, SizeByRadius;
  int32_t Format, FormatIsTarget, AlphaShadows;
  int32_t ReceiverSize;
};
extern d3s_Settings d3s_Set;
extern d3s_CacheEntry* d3s_Cache;
extern int32_t d3s_Frame;          // frames prepared
extern int32_t d3s_Renders;        // shadow textures rendered (for the statistics and tests)

int d3s_Init(int base, int max, int cache, int age, int mode, int want_alpha, int receiver);
void d3s_Shutdown();
void d3s_CreateTargets();
void d3s_ReleaseTargets();
void d3s_RemoveAllShadows();
void d3s_Prepare();
void d3s_DrawShadows();
void d3s_PrepareObject(d3_Object* object);
float d3s_GroundHeight(d3_Object* object);
int d3s_UpdateShadow(d3_Object* object, d3_Object* light, void* floor, float ground);
d3s_CacheEntry* d3s_FindCacheEntry(d3s_Slot* slot, int mode, int size, int32_t frame);
// The texture size for a model radius (doubles at 60 and at 200, up to the maximum).
int d3s_TextureSize(float radius);
// A receiver triangle over the supermap is kept unless two of its corner
// height bytes differ by more than 25 / unit (walls get no shadow).
bool d3s_KeepTriangle(int h0, int h1, int h2, float unit);
void d3s_RemoveObjectShadows(d3_Object* object);
void d3s_RemoveShadowLight(d3_Object* light);
signed char d3s_RemoveLightShadows(d3_Object* object, void* light);
signed char d3s_Invalidate(d3_Object* object, void* unused);
