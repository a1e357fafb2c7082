// The floor of a universe: a square grid of height points with a texture
// slot and an optional water level per point, its shading, the height
// query that figures stand on, and its block in scene files.
#pragma once

#include <cstdint>

struct d3_Texture;
struct t_vfs_file;

enum {
  D3FL_SLOTS = 8,
  D3FL_TILES = 8,                // tiles per side
  D3FL_MIN_SIZE = 16,            // smallest grid that still has a drawn quad per tile
  D3FL_MAX_SIZE = 1024,          // a tile's vertex table must fit 16-bit indices
  D3FL_NAME = 64,
};
// A point's texture index: the slot in bits 0..6, bit 7 blocked ground.
enum { D3FL_SLOT_MASK = 0x7F, D3FL_BLOCKED = 0x80 };

// One connected wet area, as the scene file stores it and the water draws it.
struct d3_FloorWaterRegion {
  d3_Texture* Texture;
  d3_Texture* FrameTexture;
  uint8_t Alpha, Spare, Flags, Spare2;   // Flags bit 0 additive and unlit, bit 1 alpha test
  float USpeed, VSpeed;
  float ViewAlpha;
  float PhaseSpeed[4];
  float Amplitude[4];
  float Wave[16][4];
  float Phase[4];
  float UOffset, VOffset;
  int32_t LastTick;
  int32_t SoundKind;
  // What the scene file names the texture by (kept so that a floor written
  // back names the same texture even when it could not be loaded).
  char TextureName[D3FL_NAME];
  uint8_t FormatBits, TextureFlag;
};

// What the scene reader hands to d3fl_Load; the caller keeps what it points to.
struct d3_FloorDesc {
  char Name[D3FL_NAME];
  uint8_t* HeightData;
  uint8_t* WaterData;
  char TextureInfoName[D3FL_NAME];
  uint8_t* TextureData;
  void* ReaderOwn;
  float Spacing;
  float HeightScale;
  int32_t WaterRegionCount;
  int32_t MapSize;
  d3_FloorWaterRegion* WaterRegions;
  char TextureNames[D3FL_SLOTS][D3FL_NAME];
  // Not part of the description proper: the origin the file stored (the
  // reader sets it into the floor once it is made).
  int32_t HasOrigin;
  float Origin[3];
};

struct d8x_Mesh;

// Vertices of every floor mesh and of the water: position, ARGB, u, v.
struct d3_FloorVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(d3_FloorVertex) == 24);
enum { D3FL_FVF = 0x142 };

// The meshes of one tile for one texture slot.
struct d3_FloorMaterial {
  uint32_t* BlendAttributes;     // per blend triangle: 0 own pass, 1 additive pass
  uint32_t* UniqueEntries;       // bits 0-23 point index, 24-31 vertex alpha
  uint32_t* BlendEntries;
  uint16_t* UniqueIndices;
  uint16_t* BlendIndices;
  d8x_Mesh* Unique;
  d8x_Mesh* Blend;
  int32_t LayerMode;             // 1 lays the first layer of mixed quads, 2 only added
  int32_t UniqueVertexCount, BlendVertexCount;
  int32_t HasAttributes;
  int32_t UniqueTriangleCount, BlendTriangleCount;
};

// A run of wet points of one row inside a tile.
struct d3_FloorWaterStrip {
  int32_t FirstVertex, Row, FirstColumn, LastColumn;
  uint8_t Region;                // 255 = used by no triangle
};

// The triangles of one region inside a tile.
struct d3_FloorTileRegion {
  int32_t LowestVertex, VertexCount, FirstIndex, TriangleCount;
  int32_t Region;
};

struct d3_FloorTile {
  d3_FloorMaterial Materials[D3FL_SLOTS];
  // The water of the tile is small and rewritten every frame: it is kept
  // in memory and drawn from there, so a lost device takes nothing of it.
  uint16_t* WaterIndices;
  d3_FloorVertex* WaterVertices;
  int32_t TileRegionCount;
  int32_t WaterVertexCount;
  int32_t WaterTriangleCount;
  d3_FloorTileRegion* TileRegions;
  d3_FloorWaterStrip* Strips;
  uint8_t HasWater;
  float Centre[3];
  float Distance;
  uint8_t Lowest, Highest;
  uint8_t Visible;
};

struct d3_Floor {
  int32_t Size, TileSize, Mask;
  uint8_t* Heights;
  uint8_t* TextureIndex;
  uint8_t* Water;
  uint8_t* Light;
  float (*TexUV)[2];
  uint8_t* Divide;
  d3_Texture* Textures[D3FL_SLOTS];
  float Origin[3];
  float ColumnStep[3];
  float RowStep[3];
  float HeightStep[3];
  float SunColour[3];
  d3_FloorTile Tiles[D3FL_TILES * D3FL_TILES];
  d3_FloorWaterRegion* WaterRegions;
  char Name[D3FL_NAME];
  char TextureInfoName[D3FL_NAME];
  char TextureNames[D3FL_SLOTS][D3FL_NAME];
  float TextureJitter;
  float TextureScale;
  uint8_t WaterMaterial;
  uint8_t WaterRegionCount;
  uint8_t Flags;
  uint8_t Mode;
};

// The last trace of a floor build (missing maps, missing textures).
extern char d3fl_LastTrace[256];

// Creation and release.
d3_Floor* d3fl_Load(const d3_FloorDesc* desc);
void d3fl_FreeFloor(d3_Floor* floor);
void d3fl_InitMaps(d3_Floor* floor);
uint8_t d3fl_SetMode(d3_Floor* floor, uint8_t mode, int refresh);
void d3fl_SetOptions(uint8_t mipmapping, uint8_t default_mode);
void d3fl_SetMipmapping(uint8_t mipmapping);

// Tiles and textures.
void d3fl_BuildTiles(d3_Floor* floor);
void d3fl_BuildDivideMap(d3_Floor* floor);
int d3fl_LoadFloorTexture(d3_Floor* floor, const char* name, int slot);
int d3fl_ReplaceTexture(d3_Floor* floor, const char* name, int slot);

void d3fl_ResetTile(d3_FloorTile* tile);
void d3fl_BuildMaterialMaps(d3_Floor* floor);
void d3fl_FreeTiles(d3_Floor* floor);
void d3fl_ReleaseFloorBuffers(d3_Floor* floor);
void d3fl_RestoreFloorBuffers(d3_Floor* floor);
int d3fl_CullFloorTiles(d3_Floor* floor);
void d3fl_DrawFloor(d3_Floor* floor);
// The floor's world matrix for the frame: floor-local positions moved by
// origin - camera position and turned into camera space.
void d3fl_FloorMatrix(const d3_Floor* floor, float out[16]);

// Water.
void PrepareFloorWater(d3_Floor* floor);
void d3fl_FreeWater(d3_Floor* floor);
void d3fl_AnimateWater(uint32_t tick, int count, d3_FloorWaterRegion* regions);
void d3fl_DrawFloorWater(d3_Floor* floor, int animate);
void d3fl_DrawTileWater(d3_Floor* floor, d3_FloorTile* tile);
// Writes the tile's water vertices for this frame (waves, opacity, colour, scroll).
void d3fl_FillTileWater(d3_Floor* floor, d3_FloorTile* tile);
int d3fl_GetWaterRegion(const d3_Floor* floor, int x, int z);
// The defaults of a region made by the water build.
void d3fl_DefaultWaterRegion(d3_FloorWaterRegion* region);

// Shading and queries.
void d3fl_CalcLighting(d3_Floor* floor);
bool d3fl_GetHeight(const d3_Floor* floor, const float position[3], int coarse, int* column, int* row,
                    float* height);
int32_t d3fl_PickPoint(const d3_Floor* floor, int sx, int sy, int radius, float out[3]);
// Picking among projected points: the smallest sqrt(q) / radius x (depth
// / farthest) below 1 of the points within radius (the first of equal
// scores); -1 for none.
struct d3fl_PickCandidate {
  float sx, sy, depth;
};
int32_t d3fl_PickScreenPoint(const d3fl_PickCandidate* points, int count, int x, int y, int radius, float farthest);
float d3fl_FarDistance(const d3_Floor* floor, const float camera_pos[3], const float camera_matrix[16]);
// The shaded colour of a point, 0x00RRGGBB: sun level, ambient and, where a
// local light reaches, the second colour.
uint32_t d3fl_PointColour(const d3_Floor* floor, int point, const float ambient[3], const float second[3]);
// Rewrites the colours and positions of every floor vertex from the light map.
void d3fl_WriteVertices(d3_Floor* floor);

// Scene file block. The writer writes the layout of this version (the
// scene file's stamp must be at least this).
enum : uint32_t { D3FL_FILE_VERSION = 0x3A6C00BB };
// Null when the block is broken, or (with *read_whole set) when it was read
// to its end but describes no floor that can be made.
d3_FloorDesc* d3fl_ReadDesc(t_vfs_file* file, uint32_t version, bool* read_whole = nullptr);
void d3fl_FreeDesc(d3_FloorDesc* desc);
