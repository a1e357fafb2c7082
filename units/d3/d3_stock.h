// Stock objects: geometry loaded once from ".bgf" files and shared by every
// mesh object that shows it, with texture sets from ".TXS" files, the
// fast-load chunk that caches the parsed geometry inside the file, and the
// meshes built from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3.h"

struct d3_Texture;
struct d8x_Mesh;
struct d3_PickFace;

enum { D3_STOCK_NAME = 64, D3_MAX_NAMED_POINTS = 4 };
// Largest geometry a file may hold (the parse buffers' size).
enum { D3_MAX_GEOMETRY_POINTS = 16384, D3_MAX_GEOMETRY_FACES = 16384 };
// Materials a file may declare; more are refused before any is allocated.
enum { D3_MAX_GEOMETRY_MATERIALS = 4096 };

struct d3_StockPoint {
  float Pos[3];
  float Normal[3];
};
static_assert(sizeof(d3_StockPoint) == 24);

struct d3_StockFace {
  float U[3], V[3];
  int32_t Point[3];
  int32_t TextureSlot;   // texture stock index, -1 none
  int32_t Material;      // -1 none
  float Normal[3];
};
static_assert(sizeof(d3_StockFace) == 56);

struct d3_NamedPoint {
  char Name[64];
  float First[3];
  float Second[3];
};

// Flags of a stock object.
enum { D3SO_COUNTED = 1, D3SO_ANIMATED = 2, D3SO_MIRROR = 4 };

struct d3_StockObject {
  char Name[D3_STOCK_NAME];
  d3_StockPoint* Points;      // while loading: the points, then room for 8 box corners
  int32_t PointCount;
  d3_StockFace* Faces;        // while loading
  int32_t FaceCount;
  float Centre[3];
  d3_NamedPoint NamedPoints[D3_MAX_NAMED_POINTS];
  uint8_t NamedCount;
  float Radius, Diagonal, CentreRadius;
  int32_t RefCount;
  int32_t MaterialCount;
  int32_t SetCount;
  d3_StockObject *Next, *Prev;
  char (*Sets)[64];           // SetCount x MaterialCount names, set-major
  float Box[8][3];
  d8x_Mesh* Mesh;
  d8x_Mesh* Expanded;         // the blended mesh of vertex-animated geometry
  float MirrorPlane[4];
  float (*Positions)[3];
  uint16_t (*Indices)[3];
  d3_Texture** TextureList;   // one per material
  int32_t* FaceMaterials;
  float (*FaceUV)[6];
  int32_t ExpandedCount;
  float (*ExpandedUV)[2];
  uint16_t (*ExpandedIndices)[3];
  int32_t* Repeat;            // expanded vertices per point
  uint8_t Flags;
  d3_PickFace* PickFaces;  // made on the first pick that needs them
};

// The stock list (a sentinel ring) and the geometry detail setting.
extern d3_StockObject d3_StockList;
extern int d3_GeometryDetail;

void d3_SetStockPath(const char* path);
const char* d3_GetStockPath();
d3_StockObject* d3_FindStockObject(const char* name);
bool d3_StockVariantName(const char* base, const char* base2, int variant, char* out, char* out2);
d3_StockObject* d3_LoadStockObject(const char* file, const char* stock_name);
d3_StockObject* d3_PreloadStockObject(const char* file, const char* stock_name);
d3_StockObject* d3_GetStockObject(const char* file, const char* stock_name);
void d3_ReleaseStockObject(d3_StockObject* so);
void d3_FreeStockObject(d3_StockObject* so);
// Frees every stock object whatever its references (engine shutdown, tests).
void d3_FreeAllStockObjects();
void d3io_AttachStockObject(d3_Object* object, d3_ModelSlot* slot, const char* stock_name);
void d3_AttachStockLods(d3_Object* object, d3_ModelSlot* slot, const char* name);
// Reads "*" + name + ".TXS" below the stock folder; false when there is none
// or it is refused (the table passed in is then kept).
bool LoadtextureSet(const char* name, char (**table)[64], int* sets, int* per_set);
// The data-root path of "*" + name + ext in the stock folder, null when none.
char* d3_StockFile(const char* name, const char* ext, char* out, size_t size);
// The display's half of the stock: finding or loading the detail variants
// of a name (with take_refs each loaded one holds a reference), and freeing
// one object with all the display made of it.
d3_StockObject* d3_StockPreloadOrGet(const char* file, const char* stock_name, bool take_refs);
void d3_DestroyStockObject(d3_StockObject* so);
void d3_FinishStockObject(d3_StockObject* so, int compute_normals);
// What both displays' finishing shares: the box, diagonal, centre and
// centre radius (and the normals when asked), and per material the texture
// of its first textured face.
void d3_MeasureStockObject(d3_StockObject* so, int compute_normals);
void d3_FillStockTextureList(d3_StockObject* so);
// Out of the list, and the references to its textures given back.
void d3_UnlinkStockObject(d3_StockObject* so);
// The finest detail file of a name that exists: "_1", "_0" or the plain
// name (null when none does); and the two names of a variant.
const char* d3_FindStockDetailSuffix(const char* base);
void d3_FormatStockVariant(const char* base, const char* base2, const char* suffix, char* out, char* out2);
// Every texture of the current universe's meshes handed to push once (the
// preloaded bit of each entry is cleared first and set when pushed).
void d3ts_PreloadMeshTextures(void (*push)(d3_Texture* texture));
float d3_StockRadius(const d3_ModelSlot* slot);
// Face normals, and point normals as the normalised sum of their faces'.
void d3_ComputeStockNormals(d3_StockObject* so);
// The blended mesh of vertex-animated geometry (made once per stock object).
d8x_Mesh* d3_ExpandedMesh(d3_StockObject* so);
// The frame's view of model slots whose geometry is a stock object (the
// engine's default geometry).
struct d3_GeometryOps;
extern const d3_GeometryOps d3stock_Ops;

// ------------------------------------------------------------ geometry

// A material while parsing (224 bytes; compared whole to merge duplicates).
struct d3_GeoMaterial {
  char Base[64], Bump[64], Env[64];
  uint8_t AlphaType, AlphaValue, ColorKey, Mirror, NoMipmap, TwoSided, AnimSpeed, Tint, ScrollX, ScrollY;
  uint8_t Pad[2];
  float UTile, VTile, UOffset, VOffset, Rotate;
};
static_assert(sizeof(d3_GeoMaterial) == 224);

struct d3_ParseContext {
  uint8_t LocalSpace, Animated;
  int32_t TimeIndex;
  int32_t CurMaterial;
  int32_t MaterialCount;
  d3_GeoMaterial* Materials;
  int32_t MeshFaces, FacesRead, FaceTotal;
  d3_StockFace* Faces;
  int32_t MeshPoints, PointsRead, PointBase;
  d3_StockPoint* Points;
  int32_t NamedCount;
  d3_NamedPoint Named[D3_MAX_NAMED_POINTS];
  int32_t PointCap, FaceCap;   // records the buffers hold
  // The reader over the file in memory.
  const uint8_t* Data;
  size_t Size, Pos;
  int Bad;                    // a read ran past the end or a claim was refused
  char Error[128];
};

// The chunk walker over the geometry stream; false when the file is
// damaged (with the reason in ctx->Error).
bool d3_ParseGeometry(d3_ParseContext* ctx);
void d3_FreeParseContext(d3_ParseContext* ctx);
d3_StockObject* LoadAGF(const char* path, const char* stock_name, char (*sets)[64], int set_count, int per_set);
bool d3_BgfIsStatic(const char* path);
// Bytes of the geometry stream in memory (without the file), for the fuzz
// target and the tests; the result is not in the stock list and has no
// textures when the texture stock is not open.
d3_StockObject* d3_StockFromMemory(const uint8_t* data, size_t size, const char* stock_name);

// The fast-load chunk.
enum : uint32_t { D3_FASTCHUNK_ID = 0xFAB50005u };
d3_StockObject* LoadFastChunk(const char* path, const char* stock_name, char (*sets)[64], int set_count, int per_set);
// Appends the chunk (replacing an older one) by writing a new file beside
// the old and renaming it into place; false when nothing was written.
bool AddFLChunk(const char* path, int is_static);
int32_t d3_FastChunkSize(const d3_StockObject* so, const d3_ParseContext* ctx);
void d3_FastChunkBounds(d3_StockObject* so);
// The chunk over bytes in memory (the fuzz target's way in).
d3_StockObject* d3_FastChunkFromMemory(const uint8_t* data, size_t size, const char* stock_name);
