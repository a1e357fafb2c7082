// The supermap: a square grid laid over a scene from above, one height byte
// and one cell record per cell, built from the floor and the mesh objects.
// Figures walk on it, the path search searches it, game code places things
// on it; in its heights-only form the shadows fall onto it in scenes
// without a floor.
#pragma once

#include <cstdint>

#include "d3.h"

struct d3_SupermapCell {
  int32_t Type;        // ground type 0..14
  int32_t Work[6];     // the path search's work space
};
static_assert(sizeof(d3_SupermapCell) == 28);

struct d3_Supermap {
  float Origin[3];     // cell (0, 0) at height byte 0
  float StepX;         // world x per column
  float Unit;          // world height per height step
  float StepZ;         // world z per row (negative: rows run towards -z)
  int32_t Size;        // cells per side, a power of two
  d3_SupermapCell* Cells;   // null for a heights-only supermap
  uint8_t* Heights;         // row-major, row x size + column
  int32_t LayerMask;
};

// Ground types of a cell.
enum {
  D3SM_BLOCKED = 0, D3SM_DEFAULT = 1, D3SM_PATH = 11, D3SM_INSIDE_PATH = 12, D3SM_BORDER = 13, D3SM_OTHER = 14,
};
// Mesh Flags3 bits the supermap reads.
enum { D3SM_F3_LAYER = 0x03, D3SM_F3_BLOCKING = 0x04, D3SM_F3_PATH = 0x08, D3SM_F3_NOWIDEN = 0x10 };
// The keyword table of the floor texture names.
extern const char d3sm_GroundKeywords[15][9];

// size 0 gives null; a negative size makes a heights-only supermap of -size.
d3_Supermap* d3sm_Create(void* floor, int size, int layer_mask);
void d3sm_Destroy(d3_Supermap* map);
// Rebuilds from the current universe (needs the current camera); the cells
// pointer as a truth value.
// The border of cells a blocking triangle's stamp reaches on a grid of that
// cell size: 50 world units in cells, rounded, over 4, held to 1..4.
int d3sm_Border(float cell_size);
// The height byte of a world height on the map: steps of Unit above the
// origin, truncated and held to 1..254.
uint8_t d3sm_HeightByte(const d3_Supermap* map, float y);
int d3sm_Build(d3_Supermap* map, void* floor);
bool d3sm_3D2SuperMap(const d3_Supermap* map, const float pos[3], int* column, int* row, float* height);
bool d3sm_GetCellPosition(const d3_Supermap* map, int column, int row, float out[3]);
bool d3sm_PickCell(const d3_Supermap* map, int sx, int sy, int* column, int* row);
bool d3sm_FindFreeCell(const d3_Supermap* map, int column, int row, int* out_column, int* out_row);
int d3sm_GetGroundType(int x, int z, void* floor);
// Type of a texture slot name (1 empty, else the first keyword it contains).
int d3sm_NameGroundType(const char* name);

// The rasterizer. Points are (x, y) in cell coordinates; mode bit 1 writes
// heights, bit 0 stamps blocked cells, bit 2 path cells.
enum { D3SM_MODE_BLOCK = 1, D3SM_MODE_HEIGHTS = 2, D3SM_MODE_PATH = 4 };
void d3sm_RasterTriangle(const float p[3][2], const uint8_t h[3], uint8_t* heights, int width, int mode,
                         d3_SupermapCell* cells, int stamp_radius);
void d3sm_WriteMax(uint8_t* span, int count, uint8_t value);
void d3sm_WriteMaxStamp(uint8_t* span, int count, uint8_t value, d3_SupermapCell* cells, int width, int x0,
                        int y, int radius, int type);
void d3sm_WriteStamp(const uint8_t* span, int count, uint8_t value, d3_SupermapCell* cells, int width, int x0,
                     int y, int radius, int type);

// The engine's heights-only supermap that shadows fall onto without a
// floor (rebuilt by the universe switch and the scene loader).
extern d3_Supermap* d3sm_ShadowMap;
extern int d3sm_ShadowMapSize;
void d3_SceneLoadedSupermap();
