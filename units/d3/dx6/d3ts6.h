// The texture stock of game_ddraw: its table of entries, the device objects
// of each texture, the cache that recycles the device surfaces of generated
// textures by size, textures made from memory and their variants.
#pragma once

#include <cstdint>

#include "d3d6.h"
#include "d3ts_entry.h"

// The flag byte of an entry on this stock (DdFlags); a variant copy also
// has D3TS_COPY in Flags.
enum {
  TS_NAME = 64,
  TS_FLAG_POINT_UV = 1,
  TS_FLAG_VARIANT = 2,
  TS_FLAG_WIDE = 4,
  TS_FLAG_NO_MIPMAPS = 8,
  TS_FLAG_NEVER_REDUCED = 64,
  TS_FLAG_PRELOADED = 128,
};
// The transparency word is the entry's load word.
enum : uint32_t { TS_GLOW = D3TS_ADDITIVE, TS_COLOUR_KEY = D3TS_KEYED };
// The surface cache the engine opens the stock with.
enum { TS_OPEN_CACHE = 64 };

struct ts_CacheEntry {
  dx6_Surface* surface;
  dx6_Surface* texture;
  int32_t size;   // 0 = free
  int32_t frame;
  uint8_t wide, no_mipmaps;
};

extern ts_CacheEntry* ts_Cache;
extern int ts_CacheSize, ts_CacheUsed;
extern int ts_StockOption;
extern int ts_GeneratedCount;
extern int32_t d3_Frame;   // the engine's frame counter (stamps cache use)

// The table of d3ts_entry.h. The shared form InitTextures(count, mip_levels)
// opens it with the engine's palette sets and cache, mip_levels as the option.
int InitTextures(int count, int palette_sets, int option, int cache_size);
void CloseTextures();
int d3ts_InitSurfaceCache(int size);
// A free entry (reference count 0), or null.
d3_Texture* d3ts_FreeEntry();
d3_Texture* LoadTextureSoft(const char* name, int size, int wide, uint32_t transparency, int point_uv, int scroll,
                            int colours, const void* data, int mipmaps);
// d3ts_Release drops one reference; at 0 a generated texture gives its
// device objects to the cache, any other releases them. d3ts_FindVariant
// takes the variant byte (the entry's Frame).
