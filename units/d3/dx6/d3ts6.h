// The texture stock of game_ddraw: its table of entries, the device objects
// of each texture, the cache that recycles the device surfaces of generated
// textures by size, textures made from memory and their variants.
#pragma once

#include <cstdint>

#include "d3d6.h"

enum {
  TS_NAME = 64,
  TS_FLAG_POINT_UV = 1,
  TS_FLAG_VARIANT = 2,
  TS_FLAG_WIDE = 4,
  TS_FLAG_NO_MIPMAPS = 8,
  TS_FLAG_NEVER_REDUCED = 64,
  TS_FLAG_PRELOADED = 128,
};
enum : uint32_t { TS_GLOW = 1u << 16, TS_COLOUR_KEY = 1u << 17 };

struct ts_Texture {
  char name[TS_NAME];   // "*..." = generated, no file
  int32_t refs;         // 0 = free
  uint16_t* hicol;      // palette set table (path without a 3D device)
  int32_t source;       // base entry of a variant; a marker of the size for generated ones
  int32_t group;        // -1 none
  int32_t frame;        // the engine frame it was last drawn in
  dx6_Surface* surface;
  dx6_Surface* texture;
  uint8_t flags;
  uint8_t scroll_u, scroll_v;
  uint32_t transparency;   // low byte alpha, TS_GLOW, TS_COLOUR_KEY
  uint8_t variant_kind, variant;
  int32_t size, full_size;
  uint8_t format, loaded_format;
  uint8_t* data8;
};

struct ts_CacheEntry {
  dx6_Surface* surface;
  dx6_Surface* texture;
  int32_t size;   // 0 = free
  int32_t frame;
  uint8_t wide, no_mipmaps;
};

extern ts_Texture* ts_Textures;
extern int ts_TextureCount;
extern ts_CacheEntry* ts_Cache;
extern int ts_CacheSize, ts_CacheUsed;
extern int ts_StockOption;
extern int ts_GeneratedCount;
extern int32_t d3_Frame;   // the engine's frame counter (stamps cache use)

int InitTextures(int count, int palette_sets, int option, int cache_size);
void CloseTextures();
int d3ts_InitSurfaceCache(int size);
// A free entry (reference count 0), or null.
ts_Texture* d3ts_FreeEntry();
ts_Texture* LoadTextureSoft(const char* name, int size, int wide, uint32_t transparency, int point_uv, int scroll,
                            int colours, const void* data, int mipmaps);
// Drops one reference; at 0 a generated texture gives its device objects to
// the cache, any other releases them.
void d3ts_Release(ts_Texture* t);
ts_Texture* d3ts_FindVariant(int index, int variant);
