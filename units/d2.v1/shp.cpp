// Shapes, shape banks and the quad batch.
#include "shp.h"

#include "d3ts.h"

#include <cmath>
#include <cstring>

#include "d3d.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

// Turns raw shape banks into textures and draws their shapes as screen-space quads through
// Direct3D 8. A bank is checked, its run-length records are decoded into memory images or straight
// into 16-bit atlases, and the resulting shapes hold counted references to the tiles they share.
// Drawing a shape clips its quads to the screen rectangle and stores them in one global array;
// nothing reaches the device until shp_FlushQuads copies the array into the vertex buffer and
// draws it. The vertex buffer must therefore exist before a flush, and shp_EndQuads starts the
// depth steps again for the next frame. Animations are slots that step through a bank and draw by
// the same route, while the DrawTexture calls bypass the queue.
shp_Quad shp_Quads[SHP_MAX_QUADS];
int shp_QuadCount;
// Quads stored since the last shp_EndQuads. A flush lowers shp_QuadCount but not this, so depth
// keeps stepping when a frame needs several flushes.
int shp_FrameQuads;
// Right and bottom are exclusive. The queue functions cut quads to this range themselves, because
// shp_FlushQuads turns the device's clipping off.
int shp_ClipLeft, shp_ClipTop, shp_ClipRight = 800, shp_ClipBottom = 600;
int shp_OffsetX, shp_OffsetY;
int shp_Compression = 1;
shp_Animation shp_Anims[SHP_MAX_ANIMS];
d8_VertexBuffer* shp_VB;

// Nonzero while the batch's stream source and vertex format are bound. Code that disturbs either
// must clear it, or shp_BeginQuads skips binding them again.
static int s_QuadStateSet;
// Texels the atlases of one packed bank may take: 32 M, two atlases of
// 4096 x 4096 (128 MB as the GL keeps them, beside the 16-bit copies).
static const int64_t kPackedTexelLimit = (int64_t)1 << 25;
static uint8_t s_DrawR = 200, s_DrawG = 200, s_DrawB = 200;
static uint32_t s_LastAnimTime;

// Bank fields can lie at any byte offset, so they are copied or assembled from bytes instead of
// being read through a wider pointer.
static int32_t RdI32(const uint8_t* p) { int32_t v; memcpy(&v, p, 4); return v; }
static uint16_t RdU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static int16_t RdI16(const uint8_t* p) { return (int16_t)RdU16(p); }

void gfx_SetScreenRect(int left, int top, int right, int bottom) {
  shp_ClipLeft = left;
  shp_ClipTop = top;
  shp_ClipRight = right;
  shp_ClipBottom = bottom;
}

// ------------------------------------------------------------ decoders

static uint8_t Brighten(uint8_t v) {
  // Raises a channel by a quarter within 16..255: 0 gives 16, 100 gives 125, 210 gives 262.5 and
  // is held at 255. Because of the floor, a stored pixel decoded by shp_DecodeRleShape is not the
  // opaque black that CopyCell turns transparent.
  float f = v * 1.25f;
  if (f <= 16.0f) f = 16.0f;
  if (f > 255.0f) f = 255.0f;
  return (uint8_t)f;
}

// Keeps the top five bits of each channel under a set alpha bit: (200, 100, 50) becomes 25, 12, 6
// and packs to 0xE586. Channels below 8 drop to zero, so (7, 7, 7) packs to 0x8000, which
// KeyOpaqueBlack16 looks for.
static uint16_t To1555(uint8_t r, uint8_t g, uint8_t b) {
  uint16_t v = (uint16_t)(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  return v == 0 ? 0x0421 : v;   // the top bit is always set, so this never fires
}

// Walks the rows of a raw record, calling put(px, py, rgb or null for a
// skipped pixel, alpha) for each pixel; checks every count against the data
// and the shape's width. 1 on success.
template <typename Put>
static int WalkShape(const char* fn, const uint8_t* rec, size_t avail, Put put) {
  if (!rec || avail < SHP_RECORD_HEADER) {
    err_Messagef("%s(): shape record runs past its bank", fn);
    return 0;
  }
  int w = RdU16(rec + 6), h = RdU16(rec + 10);
  // A -1 here marks a raw record: w * h three-byte pixels straight after the header, reported with
  // alpha -1. Otherwise each row is a run count followed by runs.
  int raw = RdI32(rec + 38) == -1;
  const uint8_t* p = rec + SHP_RECORD_HEADER;
  const uint8_t* end = rec + avail;
  if (raw) {
    if ((size_t)(end - p) < (size_t)w * h * 3) {
      err_Messagef("%s(): raw pixels run past their bank", fn);
      return 0;
    }
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++, p += 3) put(c, r, p, -1);
    return 1;
  }
  // A run is two 32-bit numbers, the bytes to skip and the pixels to copy, followed by those
  // pixels. Row pixels after the last run are not reported to put, so the target keeps what it
  // held there.
  for (int r = 0; r < h; r++) {
    if (end - p < 4) { err_Messagef("%s(): row %i runs past its bank", fn, r); return 0; }
    int32_t runs = RdI32(p);
    p += 4;
    if (runs < 0) { err_Messagef("%s(): row %i has a negative run count", fn, r); return 0; }
    int pos = 0;
    for (int32_t k = 0; k < runs; k++) {
      if (end - p < 8) { err_Messagef("%s(): row %i runs past its bank", fn, r); return 0; }
      int32_t skip = RdI32(p), n = RdI32(p + 4);
      p += 8;
      // The skip is compared first, so the room left for n cannot be negative and no sum can
      // overflow. With w = 10 and pos = 4, a skip of 9 bytes is 3 pixels and leaves room for 3
      // more; n = 4 is refused.
      if (skip < 0 || n < 0 || skip / 3 > w - pos || n > w - pos - skip / 3) {
        err_Messagef("%s(): row %i runs past its shape", fn, r);
        return 0;
      }
      if ((size_t)(end - p) < (size_t)n * 3) { err_Messagef("%s(): row %i runs past its bank", fn, r); return 0; }
      for (int i = 0; i < skip / 3; i++) put(pos++, r, nullptr, 0);
      for (int i = 0; i < n; i++, p += 3) {
        // Softens the ends of a run: the last pixel gets 192, and so does the first in runs of
        // four or more. Three pixels get 255, 255, 192; five get 192, 255, 255, 255, 192. 192 is
        // just above the alpha reference of 191 that shp_FlushQuads sets, so edge pixels still
        // pass the test there.
        int a = (i == n - 1 || (n >= 4 && i == 0)) ? 192 : 255;
        put(pos++, r, p, a);
      }
    }
  }
  return 1;
}

// Needs a locked 32-bit surface. A raw record counts as success but writes nothing; run-length
// records are walked twice, first to check and then to write.
int shp_DecodeRleShape(int x, int y, const uint8_t* rec, size_t avail, gfx_Surface* s) {
  if (!s || !s->locked || s->bpp != 32) return 0;
  if (rec && avail >= SHP_RECORD_HEADER && RdI32(rec + 38) == -1) return 1;
  // Validate the whole record first so that a bad one leaves the surface alone.
  if (!WalkShape("shp_DecodeRleShape", rec, avail, [](int, int, const uint8_t*, int) {})) return 0;
  WalkShape("shp_DecodeRleShape", rec, avail, [&](int c, int r, const uint8_t* rgb, int a) {
    int px = x + c, py = y + r;
    // Pixels that fall off the surface are dropped one by one, so x and y may be negative or place
    // the shape partly outside.
    if (px < 0 || py < 0 || px >= s->tex_width || py >= s->tex_height) return;
    uint8_t* d = s->pixels + (size_t)py * s->pitch + (size_t)px * 4;
    if (!rgb) {
      d[3] = 0;
      return;
    }
    // The record stores red first, while the surface's bytes run blue, green, red, alpha.
    d[0] = Brighten(rgb[2]);
    d[1] = Brighten(rgb[1]);
    d[2] = Brighten(rgb[0]);
    d[3] = (uint8_t)a;
  });
  return 1;
}

// The 16-bit counterpart of shp_DecodeRleShape: it also writes raw records, does not brighten, and
// reduces the edge alpha of 192 to a set alpha bit. BuildPacked passes the corner of an atlas cell
// as x and y.
int shp_DecodeShape16(int x, int y, const uint8_t* rec, size_t avail, gfx_Surface* s) {
  if (!s || !s->locked || s->bpp != 16) return 0;
  if (!WalkShape("shp_DecodeShape16", rec, avail, [](int, int, const uint8_t*, int) {})) return 0;
  WalkShape("shp_DecodeShape16", rec, avail, [&](int c, int r, const uint8_t* rgb, int a) {
    int px = x + c, py = y + r;
    if (px < 0 || py < 0 || px >= s->tex_width || py >= s->tex_height) return;
    uint8_t* d = s->pixels + (size_t)py * s->pitch + (size_t)px * 2;
    uint16_t v;
    if (a < 0) {   // raw pixels: only those with red or green
      // Such a pixel leaves the surface as it was, so in a cleared atlas it stays transparent. In
      // a run-length record the same colour would be written.
      if (!rgb[0] && !rgb[1]) return;
      v = To1555(rgb[0], rgb[1], rgb[2]);
    } else {
      v = rgb ? To1555(rgb[0], rgb[1], rgb[2]) : 0;
    }
    memcpy(d, &v, 2);
  });
  return 1;
}

// ------------------------------------------------------------ atlases

int shp_ComputeAtlasSizes(int n, int w, int h, int extra, int* sides, int max) {
  // Picks square power-of-two atlases for n cells of w x h and returns how many it put in sides, 0
  // if none. For 20 cells of 64 x 64 with extra set, five cells a side need 320, so f becomes 512.
  // That is under 90% used and is halved to 256, which holds 16 cells. One such atlas is listed,
  // and the 4 cells left over go through the recursive call, which adds another 256.
  if (n <= 0 || w <= 0 || h <= 0 || max <= 0) return 0;
  int mx = w > h ? w : h;
  long d = n < 2 ? n : (int)(std::sqrt((double)n) + 1);
  d *= mx;
  long f = 2;
  while (f < d) f <<= 1;
  if (f > gfx_MaxTextureSide) f = gfx_MaxTextureSide;
  // Halves a poorly filled atlas and leaves the overflow to further ones. The cell must be smaller
  // than half the side, so at least one still fits afterwards.
  if (extra && (double)d / f < 0.9 && f > 64 && w < f / 2 && h < f / 2) f /= 2;
  // Whole cells per atlas. BuildPacked and BuildSeparate divide the side the same way when they
  // place cells; the divisions must agree or cells would be left without a place.
  long m = (f / w > 1 ? f / w : 1) * (f / h > 1 ? f / h : 1);
  long o = n / m;
  if (o < 1) o = 1;
  int cnt = 0;
  for (long i = 0; i < o && cnt < max; i++) sides[cnt++] = (int)f;
  long rem = n % m;
  // The remainder gets an atlas sized for itself. The call passes extra as 0, so that atlas is not
  // halved and no further recursion follows.
  if (rem && n > m && extra && cnt < max) {
    int more = shp_ComputeAtlasSizes((int)rem, w, h, 0, sides + cnt, max - cnt);
    if (!more) return 0;
    cnt += more;
  }
  return cnt;
}

// ------------------------------------------------------------ banks

// A bank of this program: "SHAPBANK", version 1, three-byte pixels, and
// the whole header with its offsets and palette.
static int IsShapeBank(const uint8_t* raw, size_t size) {
  return raw && size >= SHP_BANK_HEADER && memcmp(raw, "SHAPBANK", 8) == 0 && raw[8] == 1 && raw[52] == 2;
}

// Returns a pointer into raw, or null for a foreign bank, a bad index or an offset outside the
// data. Offsets count from the start of the bank. Just the record's header is known to fit;
// WalkShape checks the pixels against the bytes that remain.
const uint8_t* shp_GetShape(const uint8_t* raw, size_t size, int n) {
  if (!IsShapeBank(raw, size) || n < 0) return nullptr;
  int count = RdU16(raw + 42);
  if (n >= count || SHP_RAW_HEADER + 4 * (size_t)(n + 1) > size) return nullptr;
  int32_t off = RdI32(raw + SHP_RAW_HEADER + 4 * n);
  if (off < 0 || (size_t)off + SHP_RECORD_HEADER > size) return nullptr;
  return raw + off;
}

// Reserves the arrays but no tiles; the caller fills the slots and counts the references.
// shp_FreeShape has to find null in slots not filled yet, so this depends on m_alloc_debug handing
// out zeroed memory.
shp_Shape* shp_AllocShape(int tiles, int coords) {
  shp_Shape* s = (shp_Shape*)m_alloc_debug(sizeof(shp_Shape), "shape");
  if (!s) return nullptr;
  s->tile_count = tiles;
  s->coord_count = coords;
  if (tiles > 0) s->tiles = (gfx_Surface**)m_alloc_debug(sizeof(gfx_Surface*) * tiles, "shape_surf");
  if (coords > 0) s->coords = (shp_Coord*)m_alloc_debug(sizeof(shp_Coord) * coords, "shape_u_coords");
  if ((tiles > 0 && !s->tiles) || (coords > 0 && !s->coords)) {
    shp_FreeShape(s);
    return nullptr;
  }
  return s;
}

// Gives back one reference per tile slot and kills a tile when its last one goes, since the shapes
// of a packed bank share an atlas. Also works on a half-built shape.
void shp_FreeShape(shp_Shape* s) {
  if (!s) return;
  for (int i = 0; i < s->tile_count && s->tiles; i++) {
    gfx_Surface* t = s->tiles[i];
    if (t && --t->tile_refs <= 0) gfx_KillSurface(t);
  }
  if (s->tiles) m_free(s->tiles);
  if (s->coords) m_free(s->coords);
  m_free(s);
}

// On success the bank owns the shape; on 0 it stays with the caller. The builders append in source
// order and stop rather than skip a bad record, so index n in the bank is shape n of the raw data.
int shp_AppendShape(shp_Shape* shape, shp_ShapeBank* bank) {
  if (!shape || !bank || bank->count >= bank->raw_count) return 0;
  bank->shapes[bank->count++] = shape;
  return 1;
}

void shp_FreeShapeBank(shp_ShapeBank* bank) {
  if (!bank) return;
  for (int i = 0; i < bank->count; i++) shp_FreeShape(bank->shapes[i]);
  if (bank->shapes) m_free(bank->shapes);
  m_free(bank);
}

// Tests against the shapes built, not raw_count, so an index past the end of a partly built bank
// gives null.
shp_Shape* shp_GetBankShape(shp_ShapeBank* bank, int n) {
  if (!bank || n < 0 || n >= bank->count) return nullptr;
  return bank->shapes[n];
}

static gfx_Surface* NewTile(int side, int fmt) {
  gfx_Surface t = {};
  t.width = t.height = side;
  t.format = (uint32_t)fmt;
  // A1R5G5B5 is asked for by its format alone: 16 bits per pixel name R5G6B5.
  t.bpp = fmt == D8FMT_A1R5G5B5 ? 0 : 32;
  return gfx_CreateSurface(&t, 0);
}

// The caller must have the record from shp_GetShape, which checks that the header lies inside the
// bank.
static void FillShapeHeader(shp_Shape* s, const uint8_t* rec) {
  s->x_offset = RdI16(rec + 4);
  s->width = RdU16(rec + 6);
  s->y_offset = RdI16(rec + 8);
  s->height = RdU16(rec + 10);
  memcpy(s->refpoints, rec + 14, 24);
}

// Copies a g x g cell of a 32-bit image into a locked tile; opaque black is
// the colour key and becomes transparent. Pixels past the image stay clear.
static void CopyCell(gfx_Surface* img, int sx, int sy, int g, gfx_Surface* tile, int dx, int dy) {
  for (int r = 0; r < g; r++) {
    int ty = dy + r, iy = sy + r;
    // Each cell pixel inside the tile is written, with zero where the image has none, so the cell
    // needs no clearing beforehand.
    if (ty < 0 || ty >= tile->tex_height) continue;
    for (int c = 0; c < g; c++) {
      int tx = dx + c, ix = sx + c;
      if (tx < 0 || tx >= tile->tex_width) continue;
      uint8_t b = 0, gg = 0, rr = 0, a = 0;
      if (ix >= 0 && iy >= 0 && ix < img->tex_width && iy < img->tex_height) {
        const uint8_t* p = img->pixels + (size_t)iy * img->pitch + (size_t)ix * 4;
        b = p[0]; gg = p[1]; rr = p[2]; a = p[3];
        if (a == 255 && !rr && !gg && !b) a = 0;
      }
      uint8_t* d = tile->pixels + (size_t)ty * tile->pitch + (size_t)tx * (tile->bpp / 8);
      if (tile->bpp == 32) {
        d[0] = a ? b : 0; d[1] = a ? gg : 0; d[2] = a ? rr : 0; d[3] = a;
      } else {
        // One alpha bit is left, cut at 128: the run edges with 192 stay opaque. Transparent
        // pixels also lose their colour, here and in the 32-bit branch.
        uint16_t v = a >= 128 ? (uint16_t)(0x8000 | (rr >> 3) << 10 | (gg >> 3) << 5 | (b >> 3)) : 0;
        memcpy(d, &v, 2);
      }
    }
  }
}

// The tile format of separately laid-out shapes. The device has no block
// compression, so "compressed" tiles keep the full 8-bit alpha in A8R8G8B8,
// as DXT5 would; uncompressed ones are A1R5G5B5.
static int SeparateTileFormat(const shp_ShapeBank* bank) {
  return shp_Compression && bank->compress ? D8FMT_A8R8G8B8 : D8FMT_A1R5G5B5;
}

// Gives each shape its own tiles: the record is decoded into a 32-bit image, which is then cut
// into g x g cells. Stops with 0 at the first shape that fails; shapes appended before it stay in
// the bank.
static int BuildSeparate(shp_ShapeBank* bank, const uint8_t* raw, size_t size) {
  for (int n = 0; n < bank->raw_count; n++) {
    const uint8_t* rec = shp_GetShape(raw, size, n);
    if (!rec) {
      err_Messagef("shp_CreateShapeBank(): shape %i lies past its bank", n);
      return 0;
    }
    int w = RdU16(rec + 6), h = RdU16(rec + 10);
    if (w == 0 || h == 0) return 0;
    // Check the record before the picture's memory is taken for it.
    if (!WalkShape("shp_CreateShapeBank", rec, size - (size_t)(rec - raw), [](int, int, const uint8_t*, int) {}))
      return 0;
    // The cell side follows the shorter side of the shape, held between 64 and the largest
    // texture.
    int g = gfx_NextPow2(w < h ? w : h);
    if (g > gfx_MaxTextureSide) g = gfx_MaxTextureSide;
    if (g < 64) g = 64;
    // A remainder of at least a hundredth of g counts as another cell. For 300 x 200 with g = 256
    // this gives 2 columns and 1 row. shp_DrawShapeQuads derives its columns with the same
    // formula, so change both together.
    int cols = (int)(w / (double)g + 0.99), rows = (int)(h / (double)g + 0.99);
    int t = cols * rows;
    int sides[64];
    int ntex = 0;
    int limit = gfx_MaxTextureSide < 512 ? gfx_MaxTextureSide : 512;
    // Four or more small cells share atlases instead of taking a texture each: with g = 128 and t
    // = 8 the result is two atlases of 256 rather than eight tiles. If this is not tried or finds
    // no layout, each cell gets its own tile, at most 64 as sides holds no more.
    if (t >= 4 && g < limit) ntex = shp_ComputeAtlasSizes(t, g, g, 1, sides, 64);
    if (!ntex) {
      if (t > 64) return 0;
      ntex = t;
      for (int i = 0; i < t; i++) sides[i] = g;
    }
    shp_Shape* s = shp_AllocShape(ntex, t);
    if (!s) return 0;
    FillShapeHeader(s, rec);
    // Shapes in this layout lose the record's offsets; BuildPacked keeps them.
    s->x_offset = s->y_offset = 0;
    s->tile_side = g;
    gfx_Surface it = {};
    it.width = w > g ? w : g;
    it.height = h > g ? h : g;
    it.bpp = 32;
    gfx_Surface* img = gfx_CreateSurface(&it, GFX_IMAGE);
    int ok = img && gfx_LockSurface(img) &&
             shp_DecodeRleShape(0, 0, rec, size - (size_t)(rec - raw), img);
    int cell = 0;
    for (int k = 0; ok && k < ntex; k++) {
      int S = sides[k];
      gfx_Surface* tile = NewTile(S, SeparateTileFormat(bank));
      // This tile is in no shape yet, so it is killed here; the ones before it go with
      // shp_FreeShape below. gfx_KillSurface accepts null.
      if (!tile || !gfx_LockSurface(tile)) { gfx_KillSurface(tile); ok = 0; break; }
      if (ntex == t && S == g) {
        CopyCell(img, g * (cell % cols), g * (cell / cols), g, tile, 0, 0);
        s->coords[cell] = {0, 0, tile};
        cell++;
      } else {
        int per = S / g;
        // Fills the atlas row by row. With S = 256 and g = 128, per is 2 and p = 3 lands at (128,
        // 128), giving texture coordinates 0.5, 0.5.
        for (int p = 0; p < per * per && cell < t; p++, cell++) {
          int px = g * (p % per), py = g * (p / per);
          CopyCell(img, g * (cell % cols), g * (cell / cols), g, tile, px, py);
          s->coords[cell] = {(float)px / S, (float)py / S, tile};
        }
      }
      gfx_UnlockSurface(tile);
      // The reference is counted together with storing the tile in its slot, so shp_FreeShape
      // gives back exactly what was taken.
      tile->tile_refs++;
      s->tiles[k] = tile;
    }
    gfx_KillSurface(img);
    if (ok && cell < t) ok = 0;   // every coordinate must name a tile
    if (!ok) {
      shp_FreeShape(s);
      return 0;
    }
    shp_AppendShape(s, bank);
  }
  return 1;
}

static void KeyOpaqueBlack16(gfx_Surface* atlas) {
  for (int y = 0; y < atlas->tex_height; y++) {
    uint8_t* row = atlas->pixels + (size_t)y * atlas->pitch;
    for (int x = 0; x < atlas->tex_width; x++) {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      if (v == 0x8000) memset(row + 2 * x, 0, 2);
    }
  }
}

// Texels all atlases of a packed bank would take.
static int64_t PackedTexels(int count, int w, int h) {
  // Must ask for the same layout as BuildPacked, or the limit would be tested against other
  // atlases. Twenty cells of 64 x 64 give two atlases of 256, so 131072 texels; -1 means no
  // layout.
  int sides[64];
  int n = shp_ComputeAtlasSizes(count, w, h, 1, sides, 64);
  int64_t t = 0;
  for (int i = 0; i < n; i++) t += (int64_t)sides[i] * sides[i];
  return n ? t : -1;
}

// Puts each shape in a cell of the bank's largest width and height, in atlases the shapes share.
// Returns -1 when there is no layout or an atlas cannot be made; a bad record ends the work with 1
// and a shorter bank.
static int BuildPacked(shp_ShapeBank* bank, const uint8_t* raw, size_t size) {
  int sides[64];
  int n = shp_ComputeAtlasSizes(bank->raw_count, bank->max_width, bank->max_height, 1, sides, 64);
  if (!n) return -1;
  int next = 0;
  for (int k = 0; k < n && next < bank->raw_count; k++) {
    int d = sides[k];
    gfx_Surface* atlas = NewTile(d, D8FMT_A1R5G5B5);
    if (!atlas) return -1;
    if (!gfx_LockSurface(atlas)) { gfx_KillSurface(atlas); return -1; }
    // The decoder leaves row ends and unused cells untouched, so without this they would show
    // whatever the memory held.
    gfx_ClearSurface(atlas);
    int cols = d / bank->max_width, rows = d / bank->max_height;
    for (int c = 0; c < cols * rows && next < bank->raw_count; c++, next++) {
      const uint8_t* rec = shp_GetShape(raw, size, next);
      if (!rec) {
        err_Messagef("shp_CreateShapeBank(): shape %i lies past its bank", next);
        // The break leaves just the inner loop; setting next to the end stops the outer one too,
        // so no later shape takes this index.
        next = bank->raw_count;
        break;
      }
      int w = RdU16(rec + 6), h = RdU16(rec + 10);
      // A larger shape would be decoded over the neighbouring cells.
      if (w > bank->max_width || h > bank->max_height) {
        err_Messagef("shp_CreateShapeBank(): shape %i is larger than its bank says", next);
        next = bank->raw_count;
        break;
      }
      // With d = 256 and cells of 100 x 60 there are 2 columns and 4 rows; cell 5 starts at (100,
      // 120), so its coordinates are about 0.39 and 0.47.
      int cx = (c % cols) * bank->max_width, cy = (c / cols) * bank->max_height;
      if (!shp_DecodeShape16(cx, cy, rec, size - (size_t)(rec - raw), atlas)) {
        next = bank->raw_count;
        break;
      }
      shp_Shape* s = shp_AllocShape(1, 1);
      if (!s) break;
      FillShapeHeader(s, rec);
      s->tile_side = w;
      s->tiles[0] = atlas;
      // One reference per shape, so the atlas lives until the last shape in it is freed.
      atlas->tile_refs++;
      s->coords[0] = {(float)cx / d, (float)cy / d, atlas};
      shp_AppendShape(s, bank);
    }
    // A compressed atlas is loaded with opaque black as its colour key, as
    // the tiles of the separate layout are: near-black stored pixels, which
    // the 16-bit decoder packs to opaque black, become transparent.
    if (shp_Compression && bank->compress) KeyOpaqueBlack16(atlas);
    gfx_UnlockSurface(atlas);
    // An atlas that received no shape has no owner to free it later.
    if (atlas->tile_refs == 0) gfx_KillSurface(atlas);
  }
  return 1;
}

// Builds a bank that the caller frees with shp_FreeShapeBank. The bank keeps no pointer into raw.
// A non-null result can hold fewer shapes than the header names, so compare count with raw_count
// where that matters.
shp_ShapeBank* shp_CreateShapeBank(const uint8_t* raw, size_t size) {
  if (!raw || size < SHP_BANK_HEADER) {
    err_Message("shp_CreateShapeBank(): bank too short");
    return nullptr;
  }
  if (!IsShapeBank(raw, size)) {
    err_Message("shp_CreateShapeBank(): not a shape bank of three-byte pixels");
    return nullptr;
  }
  int count = RdU16(raw + 42);
  if (SHP_RAW_HEADER + 4 * (size_t)count > size) {
    err_Message("shp_CreateShapeBank(): offset table runs past its bank");
    return nullptr;
  }
  shp_ShapeBank* b = (shp_ShapeBank*)m_alloc_debug(sizeof(shp_ShapeBank), "plyshpbank");
  if (!b) return nullptr;
  b->kind = raw[9];
  b->raw_count = (uint16_t)count;
  b->max_width = RdU16(raw + 44);
  b->max_height = RdU16(raw + 46);
  b->end_mode = raw[66];
  b->extra = RdU16(raw + 67);
  b->compress = b->kind != 2;
  if (count) {
    b->shapes = (shp_Shape**)m_alloc_debug(sizeof(shp_Shape*) * count, "plyshpshapes");
    if (!b->shapes) { m_free(b); return nullptr; }
  }
  // An empty bank is valid and has no shape array.
  if (count == 0) return b;
  // The sizes of the shapes themselves, for the layout choice and to check
  // the header's largest width and height, which decide the cells of the
  // packed layout.
  int minw = 65536, maxw = 0, minh = 65536, maxh = 0;
  for (int i = 0; i < count; i++) {
    const uint8_t* rec = shp_GetShape(raw, size, i);
    // Unreadable records are left out of the sizes; the builder reports them. If none can be read,
    // maxw and maxh stay 0 and the header's sizes are not reduced below.
    if (!rec) continue;
    int w = RdU16(rec + 6), h = RdU16(rec + 10);
    if (w < minw) minw = w;
    if (w > maxw) maxw = w;
    if (h < minh) minh = h;
    if (h > maxh) maxh = h;
  }
  // A shape taller than a texture cannot sit in an atlas cell either.
  int separate = b->max_width > gfx_MaxTextureSide || b->max_width > 512 || b->max_height > gfx_MaxTextureSide;
  // With large cells, very uneven shapes would waste most of an atlas. Widths of 60 and 130 lead
  // to separate tiles because 130 is more than twice 60; widths of 70 and 130 do not.
  if (!separate && count >= 2 && (b->max_width >= 128 || b->max_height >= 128))
    separate = maxw > 2 * minw || maxh > 2 * minh;
  if (!separate && b->max_width && b->max_height) {
    // The header is followed unless its cells would take far more texture
    // memory than the shapes need; atlases beyond a sane total are refused.
    int64_t t = PackedTexels(count, b->max_width, b->max_height);
    if ((t < 0 || t > kPackedTexelLimit) && maxw && maxh &&
        (b->max_width > maxw || b->max_height > maxh)) {
      err_Messagef("shp_CreateShapeBank(): the header's largest shape %ix%i is larger than any shape (%ix%i)",
                   b->max_width, b->max_height, maxw, maxh);
      if (b->max_width > maxw) b->max_width = (uint16_t)maxw;
      if (b->max_height > maxh) b->max_height = (uint16_t)maxh;
      t = PackedTexels(count, b->max_width, b->max_height);
    }
    if (t > kPackedTexelLimit) {
      err_Messagef("shp_CreateShapeBank(): %i shapes of %ix%i need too many atlases", count, b->max_width,
                   b->max_height);
      shp_FreeShapeBank(b);
      return nullptr;
    }
  }
  // The result of BuildSeparate is not needed: a partly built bank is kept and shows in the count
  // below. A -1 from BuildPacked discards the bank.
  if (separate) {
    BuildSeparate(b, raw, size);
  } else if (b->max_width == 0 || b->max_height == 0 || BuildPacked(b, raw, size) < 0) {
    shp_FreeShapeBank(b);
    return nullptr;
  }
  if (b->count < b->raw_count) err_Message("Invalid shapebank created...");
  return b;
}

// Cuts a rectangle of a 32-bit surface into g x g tiles; a side of 0 uses the shorter edge of the
// rectangle. The source is copied and stays with the caller. Returns null for any other depth or
// when a surface cannot be made.
shp_Shape* shp_CreateShapeFromSurface(int x, int y, int w, int h, gfx_Surface* src, int side) {
  if (!src || w <= 0 || h <= 0) return nullptr;
  int g = side ? side : (w < h ? w : h);
  if (g > gfx_MaxTextureSide) g = gfx_MaxTextureSide;
  int cols = (int)(w / (double)g + 0.99), rows = (int)(h / (double)g + 0.99);
  shp_Shape* s = shp_AllocShape(cols * rows, cols * rows);
  if (!s) return nullptr;
  s->width = (uint16_t)w;
  s->height = (uint16_t)h;
  s->tile_side = g;
  for (int i = 0; i < cols * rows; i++) {
    gfx_Surface tt = {};
    tt.width = tt.height = g;
    tt.bpp = 32;
    gfx_Surface* tmp = gfx_CreateSurface(&tt, GFX_IMAGE);
    gfx_Surface* tile = NewTile(g, shp_Compression ? D8FMT_A8R8G8B8 : D8FMT_A1R5G5B5);
    if (!tmp || !tile || src->bpp != 32) {
      gfx_KillSurface(tmp);
      gfx_KillSurface(tile);
      shp_FreeShape(s);
      return nullptr;
    }
    // The blit is clipped to the source, so edge tiles can be covered in part; the rest must
    // already be clear.
    gfx_ClearSurface(tmp);
    gfx_BlitSurface(x + g * (i % cols), y + g * (i / cols), g, g, src, 0, 0, tmp);
    gfx_LockSurface(tmp);
    if (gfx_LockSurface(tile)) {
      CopyCell(tmp, 0, 0, g, tile, 0, 0);
      gfx_UnlockSurface(tile);
    }
    gfx_KillSurface(tmp);
    tile->tile_refs++;
    s->tiles[i] = tile;
    s->coords[i] = {0, 0, tile};
  }
  return s;
}

// ------------------------------------------------------------ the batch

static shp_Quad* StoreQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                           d8_Texture* tex) {
  // The index is not checked here, so callers go through RoomForQuad first.
  shp_Quad* q = &shp_Quads[shp_QuadCount];
  // Depth steps per quad; kept inside the depth range for long frames.
  int dq = shp_FrameQuads < 1000 ? shp_FrameQuads : 1000;
  // Each quad is a step of 0.001 nearer: quad 250 gets z 0.75 and rhw 0.26. From quad 1000 on z
  // stays at 0, the end of the depth range.
  float z = 1.0f - 0.001f * dq, rhw = 0.001f * dq + 0.01f;
  // The half pixel lines texels up with Direct3D 8 pixel centres; without it filtered shapes would
  // blur.
  x0 += shp_OffsetX - 0.5f; y0 += shp_OffsetY - 0.5f; x1 += shp_OffsetX - 0.5f; y1 += shp_OffsetY - 0.5f;
  uint32_t c = 0xFFC8C8C8u;
  // Two triangles without an index buffer, so the top right and bottom left corners are stored
  // twice.
  q->v[0] = {x0, y0, z, rhw, c, u0, v0};
  q->v[1] = {x1, y0, z, rhw, c, u1, v0};
  q->v[2] = {x0, y1, z, rhw, c, u0, v1};
  q->v[3] = {x1, y0, z, rhw, c, u1, v0};
  q->v[4] = {x1, y1, z, rhw, c, u1, v1};
  q->v[5] = {x0, y1, z, rhw, c, u0, v1};
  // No reference is taken, so the texture must live until the quad has been flushed.
  q->texture = tex;
  shp_QuadCount++;
  shp_FrameQuads++;
  return q;
}

// Cuts a screen span [p, p + len) to the clip range; the cut-off pixels at
// the start come back in cut. 0 when nothing remains.
static int ClipSpan(float& p, float& len, int lo, int hi, float& cut) {
  // With the range 0..800, p = -10 and len = 50 become p = 0, len = 40, cut = 10. A cut at the far
  // end shows just in len, from which callers work out the far texture edge.
  cut = 0;
  if (p + len <= lo || p >= hi) return 0;
  if (p < lo) { cut = lo - p; len -= cut; p = (float)lo; }
  if (p + len > hi) len = hi - p;
  return len > 0;
}

static int RoomForQuad() {
  // Draws the full batch at once, without a render target. Quad pointers handed out before then
  // refer to slots that new quads will reuse.
  if (shp_QuadCount >= SHP_MAX_QUADS) shp_FlushQuads(0, nullptr, nullptr);
  return shp_QuadCount < SHP_MAX_QUADS;
}

// Draws a shape that fits in one tile. The result may be recoloured until the next flush; null
// means nothing was queued.
shp_Quad* shp_QueueShapeQuad(int x, int y, shp_Shape* shape, float scale) {
  if (!shape || !shape->coord_count || !shape->coords[0].tile || scale <= 0) return nullptr;
  if (!RoomForQuad()) return nullptr;
  gfx_Surface* t = shape->coords[0].tile;
  float px = (float)x, py = (float)y, w = shape->width * scale, h = shape->height * scale, cx, cy;
  if (!ClipSpan(px, w, shp_ClipLeft, shp_ClipRight, cx)) return nullptr;
  if (!ClipSpan(py, h, shp_ClipTop, shp_ClipBottom, cy)) return nullptr;
  float W = (float)t->tex_width, H = (float)t->tex_height;
  // The cut is in screen pixels, so it is divided by the scale to get texels: 10 pixels cut at
  // scale 2 move the texture start by 5 texels.
  float u0 = shape->coords[0].u + cx / scale / W, v0 = shape->coords[0].v + cy / scale / H;
  return StoreQuad(px, py, px + w, py + h, u0, v0, u0 + w / scale / W, v0 + h / scale / H, t->texture);
}

shp_Quad* shp_QueueCellQuad(float u, float v, int w, int h, gfx_Surface* tile, int x, int y) {
  if (!tile) return nullptr;
  if (!RoomForQuad()) return nullptr;
  float px = (float)x, py = (float)y, fw = (float)w, fh = (float)h, cx, cy;
  if (!ClipSpan(px, fw, shp_ClipLeft, shp_ClipRight, cx)) return nullptr;
  if (!ClipSpan(py, fh, shp_ClipTop, shp_ClipBottom, cy)) return nullptr;
  float W = (float)tile->tex_width, H = (float)tile->tex_height;
  return StoreQuad(px, py, px + fw, py + fh, u + cx / W, v + cy / H, u + (cx + fw) / W, v + (cy + fh) / H,
                   tile->texture);
}

shp_Quad* shp_QueueQuad(int x, int y, int w, int h, d8_Texture* tex, const d8_Rect* size) {
  if (!RoomForQuad()) return nullptr;
  float px = (float)x, py = (float)y, fw = (float)w, fh = (float)h, cx, cy;
  // size is the texture's extent in texels: 64 pixels of a 128-wide texture span u from 0 to 0.5.
  // Without it the whole texture is stretched over w x h.
  float W = size ? (float)(size->right - size->left) : (float)w;
  float H = size ? (float)(size->bottom - size->top) : (float)h;
  if (W <= 0 || H <= 0) return nullptr;
  if (!ClipSpan(px, fw, shp_ClipLeft, shp_ClipRight, cx)) return nullptr;
  if (!ClipSpan(py, fh, shp_ClipTop, shp_ClipBottom, cy)) return nullptr;
  return StoreQuad(px, py, px + fw, py + fh, cx / W, cy / H, (cx + fw) / W, (cy + fh) / H, tex);
}

// Also sets alpha to 255, so shp_SetQuadAlpha has to come after it. Null is accepted, which lets
// callers pass a clipped-away quad straight on.
void shp_SetQuadColour(shp_Quad* q, int r, int g, int b) {
  if (!q) return;
  uint32_t c = 0xFF000000u | (uint32_t)(r & 255) << 16 | (uint32_t)(g & 255) << 8 | (uint32_t)(b & 255);
  for (auto& v : q->v) v.colour = c;
}

void shp_SetQuadAlpha(shp_Quad* q, int alpha) {
  if (!q) return;
  for (auto& v : q->v) v.colour = (v.colour & 0xFFFFFFu) | (uint32_t)(alpha & 255) << 24;
}

// Queues the shape and returns its last visible quad, or null if none was queued. A shape of
// several tiles has more quads than the one returned, so recolouring the result touches one of
// them; pass the colour here instead.
shp_Quad* shp_DrawShapeQuads(int x, int y, shp_Shape* s, float scale, int r, int g, int b) {
  if (!s) return nullptr;
  shp_Quad* last = nullptr;
  if (s->tile_count == 1 && s->coord_count == 1) {
    last = shp_QueueShapeQuad(x, y, s, scale);
    shp_SetQuadColour(last, r, g, b);
    return last;
  }
  if (s->tile_count < 1 || !s->tiles[0] || s->tile_side <= 0) return nullptr;
  int gs = s->tile_side;
  // Cells smaller than their texture are drawn through their coordinates; otherwise each tile is
  // one full cell and is drawn whole.
  if (gs < s->tiles[0]->tex_width) {
    // For a width of 300 and cells of 128 this is 3, so cell 4 is drawn at (x + 128, y + 128).
    int cols = (int)(s->width / (double)gs + 0.99);
    for (int i = 0; i < s->coord_count; i++) {
      shp_Quad* q = shp_QueueCellQuad(s->coords[i].u, s->coords[i].v, gs, gs, s->coords[i].tile,
                                      x + gs * (i % cols), y + gs * (i / cols));
      if (q) { shp_SetQuadColour(q, r, g, b); last = q; }
    }
  } else {
    int T = s->tiles[0]->tex_width;
    int cols = (int)(s->width / (double)T + 0.99);
    for (int i = 0; i < s->tile_count; i++) {
      gfx_Surface* t = s->tiles[i];
      d8_Rect sz = {0, 0, t->tex_width, t->tex_height};
      shp_Quad* q = shp_QueueQuad(x + T * (i % cols), y + T * (i / cols), T, T, t->texture, &sz);
      if (q) { shp_SetQuadColour(q, r, g, b); last = q; }
    }
  }
  return last;
}

// The surface argument is ignored here and in the calls below: they queue quads and return 1 if
// any part was inside the clip rectangle. The picture appears with the next flush.
int shp_ShowShape(int x, int y, gfx_Surface*, shp_Shape* shape) {
  return shp_DrawShapeQuads(x, y, shape, 1.0f, 200, 200, 200) != nullptr;
}
static int FromBank(int x, int y, shp_ShapeBank* bank, int n, float scale, int r, int g, int b) {
  shp_Shape* s = shp_GetBankShape(bank, n);
  return s && shp_DrawShapeQuads(x, y, s, scale, r, g, b) != nullptr;
}
int shp_ShowShapeFromBank(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n) {
  return FromBank(x, y, bank, n, 1, 200, 200, 200);
}
int shp_ShowShapeFromBankDark(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n) {
  return FromBank(x, y, bank, n, 1, 128, 128, 128);
}
int shp_ShowShapeFromBankBright(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n) {
  return FromBank(x, y, bank, n, 1, 255, 255, 255);
}
int shp_ShowShapeFromBankColour(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n) {
  return FromBank(x, y, bank, n, 1, s_DrawR, s_DrawG, s_DrawB);
}
int shp_ShowShapeFromBankZoom(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n, float scale) {
  return FromBank(x, y, bank, n, scale, 200, 200, 200);
}
int shp_ShowShapeFromBankZoomLit(int x, int y, gfx_Surface*, shp_ShapeBank* bank, int n, float scale, int lit) {
  return lit ? FromBank(x, y, bank, n, scale, 255, 255, 255) : FromBank(x, y, bank, n, scale, 200, 200, 200);
}
// Used by shp_ShowShapeFromBankColour and kept until the next call. Values are cut to a byte, so
// 256 becomes 0.
void shp_SetDrawColour(int r, int g, int b) {
  s_DrawR = (uint8_t)r;
  s_DrawG = (uint8_t)g;
  s_DrawB = (uint8_t)b;
}

// May be called repeatedly; the flag saves binding again.
void shp_BeginQuads() {
  if (s_QuadStateSet || !dd_Device) return;
  d8_SetStreamSource(dd_Device, 0, shp_VB, sizeof(shp_Vertex));
  d8_SetVertexShader(dd_Device, SHP_VERTEX_FVF);
  s_QuadStateSet = 1;
}

void shp_EndQuadState() {
  if (!dd_Device) return;
  d8_SetStreamSource(dd_Device, 0, nullptr, 0);
  d8_SetTexture(dd_Device, 0, nullptr);
  s_QuadStateSet = 0;
}

// Ends the frame's depth sequence: the next quad starts again at z = 1.
void shp_EndQuads() {
  shp_FrameQuads = 0;
  shp_EndQuadState();
}

// Draws the quads from first on and leaves the earlier ones queued, so a caller can note
// shp_QuadCount, queue more and send just those to a render target. With 10 queued and first = 7,
// three are drawn and the count returns to 7. A first out of range draws nothing; without a device
// or vertex buffer the quads are dropped.
void shp_FlushQuads(int first, gfx_RenderToSurface* rts, gfx_Surface* target) {
  if (first < 0 || first > shp_QuadCount) first = shp_QuadCount;
  if (!dd_Device || !shp_VB) {
    shp_QuadCount = first;
    return;
  }
  int n = shp_QuadCount - first;
  if (n > 0) {
    uint8_t* p = nullptr;
    if (d8_VBLock(shp_VB, 0, 0, &p, D8LOCK_DISCARD) == D8_OK && p) {
      // The quads go to the start of the buffer whatever first is, which is why the draw below
      // starts at i * 6 and not at first + i.
      for (int i = 0; i < n; i++) memcpy(p + (size_t)i * sizeof(shp_Quads[0].v), shp_Quads[first + i].v, sizeof(shp_Quads[0].v));
      d8_VBUnlock(shp_VB);
    } else {
      n = 0;
    }
  }
  shp_BeginQuads();
  // With the depth test off, the order in the array decides what covers what.
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 0);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 0);
  d3d_SetBlendState(255, 0, 0, 1, 1);
  d8_SetRenderState(dd_Device, D8RS_ALPHAFUNC, D8CMP_GREATER);
  d8_SetRenderState(dd_Device, D8RS_ALPHAREF, 191);
  if (n > 0) {
    int began = rts ? gfx_RtsBeginScene(rts, target) : d8_BeginScene(dd_Device) == D8_OK;
    if (began) {
      int i = 0;
      while (i < n) {
        // Joins neighbouring quads of one texture into one draw. Textures A A B A give three
        // draws, starting at vertices 0, 12 and 18; sorting by texture would save one but change
        // which quad lies on top.
        int j = i + 1;
        while (j < n && shp_Quads[first + j].texture == shp_Quads[first + i].texture) j++;
        d8_SetTexture(dd_Device, 0, shp_Quads[first + i].texture);
        d8_DrawPrimitive(dd_Device, D8PT_TRIANGLELIST, (uint32_t)i * 6, (uint32_t)(j - i) * 2);
        i = j;
      }
      if (rts) gfx_RtsEndScene(rts);
      else d8_EndScene(dd_Device);
    }
  }
  shp_QuadCount = first;
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 1);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 1);
  shp_EndQuadState();
}

// Draws at once, ahead of any quads still queued, so those end up over it. Takes a depth step from
// the same counter as the queue.
static int DrawOne(int x, int y, int w, int h, d8_Texture* tex, float alpha, int stretch) {
  if (!tex || !dd_Device) return 0;
  float u1 = 1, v1 = 1;
  if (!stretch) {
    d8_SurfaceDesc d;
    if (d8_TexGetLevelDesc(tex, 0, &d) != D8_OK || !d.Width || !d.Height) return 0;
    // Unstretched, one texel covers one pixel: a width of 64 from a 256-wide texture ends at u =
    // 0.25.
    u1 = (float)w / d.Width;
    v1 = (float)h / d.Height;
  }
  int dq = shp_FrameQuads < 1000 ? shp_FrameQuads : 1000;
  float z = 1.0f - 0.001f * dq, rhw = 0.001f * dq + 0.01f;
  shp_FrameQuads++;
  // alpha is expected in 0..1; 0.5 becomes 127.
  uint32_t c = (uint32_t)(alpha * 255.0f) << 24 | 0xFFFFFFu;
  x += shp_OffsetX;
  y += shp_OffsetY;
  float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + w - 0.5f, y1 = y + h - 0.5f;
  shp_Vertex v[6] = {{x0, y0, z, rhw, c, 0, 0}, {x1, y0, z, rhw, c, u1, 0}, {x0, y1, z, rhw, c, 0, v1},
                     {x1, y0, z, rhw, c, u1, 0}, {x1, y1, z, rhw, c, u1, v1}, {x0, y1, z, rhw, c, 0, v1}};
  d3d_SetBlendState(254, 0, 0, 1, 1);
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 0);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 0);
  int ok = 0;
  if (d8_BeginScene(dd_Device) == D8_OK) {
    d8_SetVertexShader(dd_Device, SHP_VERTEX_FVF);
    d8_SetTexture(dd_Device, 0, tex);
    ok = d8_DrawPrimitiveUP(dd_Device, D8PT_TRIANGLELIST, 2, v, sizeof(shp_Vertex)) == D8_OK;
    d8_SetTexture(dd_Device, 0, nullptr);
    d8_EndScene(dd_Device);
  }
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 1);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 1);
  // Drawing from user memory resets stream 0 in Direct3D 8, so the next shp_BeginQuads must bind
  // the vertex buffer again.
  s_QuadStateSet = 0;
  return ok;
}
int shp_DrawTextureNow(int x, int y, int w, int h, d8_Texture* tex, float alpha) {
  return DrawOne(x, y, w, h, tex, alpha, 0);
}
int shp_DrawTextureStretched(int x, int y, int w, int h, d8_Texture* tex, float alpha) {
  return DrawOne(x, y, w, h, tex, alpha, 1);
}

// ------------------------------------------------------------ animations

int shp_OpenAnimation(int x, int y, shp_ShapeBank* bank, int flags) {
  // Takes the first slot without a bank and returns its index, or -1 when none is free or bank is
  // null. The slot borrows the bank: close the animation before freeing it.
  for (int i = 0; i < SHP_MAX_ANIMS; i++) {
    if (shp_Anims[i].bank) continue;
    shp_Anims[i] = {bank, 0, 0, 0, (flags & 1) ? 1 : 0, (int16_t)x, (int16_t)y};
    return bank ? i : -1;
  }
  return -1;
}

void shp_CloseAnimation(int slot) {
  if (slot >= 0 && slot < SHP_MAX_ANIMS) shp_Anims[slot] = {};
}

// Time runs in units of three ticks and a frame changes once two units have gathered, about every
// six ticks when called often. After a long pause an animation moves on by one frame, because the
// counter restarts at 0.
void shp_UpdateAnimations() {
  uint32_t now = tb_Ticks / 3;
  if (now == s_LastAnimTime) return;
  uint32_t step = now - s_LastAnimTime;
  if (step < 1) step = 1;
  s_LastAnimTime = now;
  for (int i = 0; i < SHP_MAX_ANIMS; i++) {
    shp_Animation& a = shp_Anims[i];
    // A negative frame marks an animation that has run out and holds its picture.
    if (!a.bank || a.frame < 0) continue;
    uint32_t c = a.counter + step;
    // Held at 255 so that a long step does not wrap to a small value in the byte.
    a.counter = (uint8_t)(c > 255 ? 255 : c);
    if (a.counter <= 1) continue;
    a.counter = 0;
    a.frame++;
    if (a.frame >= a.bank->count) {
      // At the end, mode 1 stops and goes on showing shape 0, mode 3 frees the slot, and other
      // modes start over.
      switch (a.bank->end_mode) {
        case 1: a.frame = -1; a.shown = 0; break;
        case 3: shp_CloseAnimation(i); break;
        default: a.frame = 0; a.shown = 0; break;
      }
      continue;
    }
    a.shown = a.frame;
    if (a.shown > a.bank->count - 1) a.shown = (int16_t)(a.bank->count - 1);
  }
}

int shp_DrawAnimation(int slot, gfx_Surface* surface) {
  if (slot < 0 || slot >= SHP_MAX_ANIMS || !shp_Anims[slot].bank) return 0;
  shp_Animation& a = shp_Anims[slot];
  shp_Shape* s = shp_GetBankShape(a.bank, a.shown);
  if (!s) return 0;
  (void)surface;
  // The shadow is the same shape in a darker shade, 6 pixels right and down. It is queued first so
  // that the shape covers it.
  if (a.shadow) shp_DrawShapeQuads(a.x + 6, a.y + 6, s, 1, 128, 128, 128);
  return shp_DrawShapeQuads(a.x, a.y, s, 1, 200, 200, 200) != nullptr;
}

// ------------------------------------------------------------ device objects

int shp_CreateVertexBuffer() {
  // The buffer holds a full batch, so one lock suffices for any flush. Being in the default pool,
  // it must be released before a device reset and created again afterwards.
  if (shp_VB) return 1;
  if (!dd_Device) return 0;
  return d8_CreateVertexBuffer(dd_Device, SHP_MAX_QUADS * 6 * sizeof(shp_Vertex),
                               D8USAGE_DYNAMIC | D8USAGE_WRITEONLY, SHP_VERTEX_FVF, D8POOL_DEFAULT,
                               &shp_VB) == D8_OK;
}

void shp_ReleaseVertexBuffer() {
  if (shp_VB) d8_VBRelease(shp_VB);
  shp_VB = nullptr;
  // Makes the next shp_BeginQuads bind the new buffer instead of relying on the old one.
  s_QuadStateSet = 0;
}

int shp_RestoreVertexBuffer() { return shp_CreateVertexBuffer(); }

// Interface textures come from the scene engine's texture stock: drawn at
// alpha 127, colour-keyed with flag 1. One reference per load, given back
// by the free.
static const uint32_t kNamedPlain = 127, kNamedKeyed = 131199;

// Returns the device texture of a stock entry, whose reference this load holds; pair it with
// shp_FreeNamedTexture rather than releasing the texture directly. If the upload fails, the
// reference is given back at once.
d8_Texture* shp_LoadNamedTexture(const char* name, int flags) {
  d3_Texture* t = d3ts_Load(name, (flags & 1) ? kNamedKeyed : kNamedPlain, 0, 0);
  if (!t) return nullptr;
  if (!d3ts_Upload(t) || !t->Device) {
    d3ts_Release(t);
    return nullptr;
  }
  return t->Device;
}

// Finds the stock entry from its device texture. An entry loaded with one of the two words used
// above is preferred; otherwise the first live entry with that texture is released.
void shp_FreeNamedTexture(d8_Texture* tex) {
  if (!tex || !d3ts_Table) return;
  d3_Texture* any = nullptr;
  for (int i = 0; i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    if (t->RefCount <= 0 || t->Device != tex) continue;
    if (t->LoadWord == kNamedPlain || t->LoadWord == kNamedKeyed) {
      d3ts_Release(t);
      return;
    }
    if (!any) any = t;
  }
  d3ts_Release(any);
}
