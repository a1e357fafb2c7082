// The floor tile texture cache of game_ddraw: every floor quad drawn with a
// texture of its own, composed from the 64 x 64 source levels of the floor
// textures its corners name, kept by corner pattern and evicted least
// recently used; the random texture-coordinate sets of the floor drawing.
#pragma once

#include <cstdint>

#include "d3fl.h"

struct d3_Texture;

enum { D3FL_CACHE_ENTRIES = 1024, D3FL_SOURCE_SIDE = 64, D3FL_COORD_SETS = 64 };

// The three source levels of each floor texture slot: 64 x 64 pixels of 32
// bits (blue, green, red, 0): the texture, the texture at 32 pixels tiled
// 2 x 2, at 16 pixels tiled 4 x 4.
struct d3fl_Sources {
  uint32_t* image[D3FL_SLOTS][3];
};

struct d3fl_CacheEntry {
  d3_Texture* texture;      // none: a free entry
  int32_t last_use;         // frame counter
  int32_t step;             // quad side in map cells: 1, 2 or 4
  uint32_t key;             // CRC-32 of the pattern + universe index
  const d3fl_Sources* sources;
  int32_t x, y, size;
  uint8_t pattern[25];      // 5 x 5 corner texture slots, row by row
  uint8_t composed;
};

extern d3fl_CacheEntry* d3fl_TextureCache;
extern int d3fl_CacheCount;
extern int d3fl_TileTextureSize, d3fl_TileLevelShift, d3fl_TileSizeFactor;
extern uint8_t d3fl_TextureCopyMode, d3fl_SecondMode;
// Weights of the top-left, top-right, bottom-left and bottom-right corner
// for cells of 64, 32 and 16 pixels.
extern uint8_t d3fl_Weights64[64 * 64][4], d3fl_Weights32[32 * 32][4], d3fl_Weights16[16 * 16][4];
// 8-bit red, green and blue into their bits of the 16-bit texture format.
extern uint16_t d3fl_ChannelRed[256], d3fl_ChannelGreen[256], d3fl_ChannelBlue[256];
extern float d3fl_CoordinateSets[D3FL_COORD_SETS][4][3][2];
extern uint32_t d3fl_CoordSeed;

int d3fl_Init(int entries, int tile_size, int copy_mode, int second_mode);
void d3fl_Close();
int d3fl_InitTextureCache(int count);
void d3fl_FreeTextureCache();
void d3fl_FlushTextureCache();
// Reads a floor's pictures again (stock textures and, for the floor being
// drawn, its composing sources).
void d3fl_ReloadFloorTextures(d3_Floor* floor);
// Ignored unless 4 <= size <= 256.
void d3fl_SetTextureSize(int size);
void d3fl_BuildCoordinateSets();
d3_Texture* d3fl_GetTileTexture(const uint8_t* map, int width, int x, int y, int step, const d3fl_Sources* sources);
// The cache entry of a composed floor texture, or null.
d3fl_CacheEntry* d3fl_EntryOf(const d3_Texture* texture);

// Composes an entry's picture into 16-bit pixels (pitch in pixels); the
// routine chosen at cache start (SIMD where the processor has it) and the
// plain one give the same bytes.
typedef void (*d3fl_ComposeFn)(const d3fl_CacheEntry* entry, uint16_t* pixels, int pitch);
extern d3fl_ComposeFn d3fl_ComposeTileTexture;
void d3fl_ComposePlain(const d3fl_CacheEntry* entry, uint16_t* pixels, int pitch);
void d3fl_ComposeSimd(const d3fl_CacheEntry* entry, uint16_t* pixels, int pitch);

// Loads the three levels of a floor texture into a slot; a missing
// "_high_1" or "_high_2" file gets that level by halving the finer one.
// -1 when the slot is 8 or more or the texture is not found.
int d3fl_LoadSources(d3fl_Sources* sources, int slot, const char* name);
void d3fl_FreeSources(d3fl_Sources* sources);

// ------------------------------------------------------------ floor tiles

// Distances in cells beyond which a tile is drawn at step 2 and at step 4.
extern float d3fl_StepThreshold2, d3fl_StepThreshold4;

// A tile's step hysteresis: the step it wants and for how many rebuilds.
struct d3fl_StepHold {
  uint8_t pending, counter;
};
// The step for a tile whose centre lies cells away, with visible tiles in
// view: 4 beyond m + t4 + bias, 2 beyond m + t2 + bias, else 1, where
// m = (40 - visible) x 0.4.
int d3fl_ChooseTileStep(float cells, int visible, float t2, float t4, float bias);
// The step a tile keeps: a new wish waits 8 rebuilds and is taken on the
// 9th; no hysteresis without a drawn step before (0 or 255).
uint8_t d3fl_HoldStep(d3fl_StepHold* hold, uint8_t previous, uint8_t want);
// In row order a step 4 next to a step 1 on the left or above becomes 2
// (and a 1 next to a 4); then no drawn step below 1 << shift.
void d3fl_NeighbourRule(uint8_t steps[D3FL_TILES * D3FL_TILES], int shift);
// Points per side of a tile at a step: t / s + 1, 4 / s fewer in the last
// column or row.
int d3fl_TilePointCount(int tile_size, int step, int last);
// A point's colour 0x00RRGGBB from its light byte: ambient + 2 x level x
// tint, plus the point-light colour where bit 7 is set.
uint32_t d3fl_ShadeColour(uint8_t light, const float ambient[3], const float point[3], const float tint[3]);
// The diagonal rule of a quad from the light reach of its corners (bits
// 3..0: top-left, top-right, bottom-left, bottom-right): 1 sets the
// diagonal bit, -1 clears it, 0 leaves it.
int d3fl_DiagonalEffect(int corner_bits);

// Steps of every tile for the current camera; 1 when a step changed.
int d3fl_UpdateTileSteps(d3_Floor* floor);
// Composes every quad's texture now; the number composed.
int d3fl_PreloadTileTextures(d3_Floor* floor);
// The drawn step and triangle count of a tile (row x 8 + column).
uint8_t d3fl_TileStep(int index);
// The divide map of a step (1, 2, 4: (n / s)^2 entries, bit 7 the diagonal)
// of the floor the tiles were inflated for; null for any other floor.
const uint8_t* d3fl_DivideMap(const d3_Floor* floor, int step);
int d3fl_TileTriangles(int index);
