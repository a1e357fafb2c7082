// Shapes: run-length pictures of the shape banks turned into textures
// (small shapes packed into square atlases, large ones cut into tiles), and
// the batch of up to 1024 textured screen quads that draws them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d8.h"
#include "gfx.h"
#include "shp_bank.h"

struct shp_Coord {
  float u, v;
  gfx_Surface* tile;
};


struct shp_Vertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(shp_Vertex) == 28);

struct shp_Quad {
  shp_Vertex v[6];
  d8_Texture* texture;
};

// SHP_RAW_HEADER: where the shape offsets start.
enum { SHP_MAX_QUADS = 1024, SHP_MAX_ANIMS = 48, SHP_RAW_HEADER = 69 };
enum { SHP_VERTEX_FVF = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1 };

struct shp_Animation {
  shp_ShapeBank* bank;
  int8_t frame;
  uint8_t counter;
  int16_t shown;
  int32_t shadow;
  int16_t x, y;
};

extern shp_Quad shp_Quads[SHP_MAX_QUADS];
extern int shp_QuadCount;      // queued
extern int shp_FrameQuads;     // queued since the frame began (depth counter)
// Added to every position drawn after clipping: the pages of surface forms
// show a band of window coordinates at the top of their own target.
extern int shp_OffsetX, shp_OffsetY;
extern int shp_Compression;    // tiles compressed (on by default)
extern shp_Animation shp_Anims[SHP_MAX_ANIMS];
extern d8_VertexBuffer* shp_VB;

// Raw banks. Both take the byte count of the raw data so that nothing is read
// past it.
const uint8_t* shp_GetShape(const uint8_t* raw, size_t size, int n);
void shp_FreeShape(shp_Shape* shape);
shp_Shape* shp_AllocShape(int tiles, int coords);
int shp_AppendShape(shp_Shape* shape, shp_ShapeBank* bank);
shp_Shape* shp_CreateShapeFromSurface(int x, int y, int w, int h, gfx_Surface* src, int side);

// Decoders of one raw shape record (avail bytes from rec on) into a locked
// surface; 0 with a message when the record runs past its data or a row runs
// past its shape. Pixels outside the surface are never written.
int shp_DecodeRleShape(int x, int y, const uint8_t* rec, size_t avail, gfx_Surface* s);
int shp_DecodeShape16(int x, int y, const uint8_t* rec, size_t avail, gfx_Surface* s);

// Square texture sides for n cells of w x h; returns the count written (at
// most max), 0 on failure.
int shp_ComputeAtlasSizes(int n, int w, int h, int extra, int* sides, int max);

// Drawing.
int shp_ShowShape(int x, int y, gfx_Surface* surface, shp_Shape* shape);
int shp_ShowShapeFromBankZoom(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n, float scale);
int shp_ShowShapeFromBankZoomLit(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n,
                                 float scale, int lit);
shp_Quad* shp_DrawShapeQuads(int x, int y, shp_Shape* shape, float scale, int r, int g, int b);
shp_Quad* shp_QueueShapeQuad(int x, int y, shp_Shape* shape, float scale);
shp_Quad* shp_QueueQuad(int x, int y, int w, int h, d8_Texture* tex, const d8_Rect* size);
shp_Quad* shp_QueueCellQuad(float u, float v, int w, int h, gfx_Surface* tile, int x, int y);
void shp_SetQuadColour(shp_Quad* q, int r, int g, int b);
void shp_SetQuadAlpha(shp_Quad* q, int alpha);
// The frame step flushes with no arguments: from quad 0 to the back buffer.
void shp_FlushQuads(int first = 0, gfx_RenderToSurface* rts = nullptr, gfx_Surface* target = nullptr);
void shp_BeginQuads();
void shp_EndQuadState();
void shp_EndQuads();
int shp_DrawTextureNow(int x, int y, int w, int h, d8_Texture* tex, float alpha);
int shp_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha);
void shp_SetDrawColour(int r, int g, int b);

void shp_UpdateAnimations();

int shp_CreateVertexBuffer();
void shp_ReleaseVertexBuffer();
int shp_RestoreVertexBuffer();

d8_Texture* shp_LoadNamedTexture(const char* name, int flags);
void shp_FreeNamedTexture(d8_Texture* tex);
