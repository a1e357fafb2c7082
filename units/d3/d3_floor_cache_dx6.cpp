// The floor tile texture cache of game_ddraw: blend weight tables, the
// cache of composed quad textures keyed by corner pattern, the composers
// and the floor textures' source levels.
#include "d3fl6.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bmp.h"
#include "d3.h"
#include "d3_engine6.h"
#include "d3d6.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Blends floor quads from corner pictures into 16-bit textures and keeps them for reuse. d3fl_Init
// fills the channel tables and the cache before it sets the texture size, because setting the size
// flushes the cache. d3fl_GetTileTexture only finds or reserves an entry with its texture, and a
// newly reserved one has composed at 0. The pixels are written later through
// d3fl_ComposeTileTexture, which reads the images through the d3fl_Sources pointer stored in the
// entry, so that object must outlive the entry's composing.
d3fl_CacheEntry* d3fl_TextureCache;
int d3fl_CacheCount;
int d3fl_TileTextureSize, d3fl_TileLevelShift, d3fl_TileSizeFactor;
uint8_t d3fl_TextureCopyMode, d3fl_SecondMode;
uint8_t d3fl_Weights64[64 * 64][4], d3fl_Weights32[32 * 32][4], d3fl_Weights16[16 * 16][4];
uint16_t d3fl_ChannelRed[256], d3fl_ChannelGreen[256], d3fl_ChannelBlue[256];
float d3fl_CoordinateSets[D3FL_COORD_SETS][4][3][2];
uint32_t d3fl_CoordSeed = 1;
d3fl_ComposeFn d3fl_ComposeTileTexture = d3fl_ComposePlain;

namespace {

const char* const kNames[5] = {nullptr, "*fltx1", "*fltx2", nullptr, "*fltx4"};

// Bitwise CRC-32. 0u - (c & 1) is all ones when the low bit is set and zero otherwise, which
// applies the polynomial without a branch.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Bilinear weights of the corners top-left, top-right, bottom-left, bottom-right. Before the
// shifts the four terms add up to 65535, so the bytes add up to 255 at most and a blended channel
// cannot overflow. For s = 64 and r = k = 32, b is 128 and the bytes are 64, 63, 64, 64.
void BuildWeights(uint8_t (*table)[4], int s) {
  const int a = 256 / s;
  for (int r = 0; r < s; r++)
    for (int k = 0; k < s; k++) {
      const int b = r * a;
      uint8_t* w = table[r * s + k];
      w[0] = (uint8_t)((65535 - 256 * b - k * a * (255 - b)) >> 8);
      w[1] = (uint8_t)((k * a * (255 - b)) >> 8);
      w[2] = (uint8_t)((256 * b - k * a * b) >> 8);
      w[3] = (uint8_t)((k * a * b) >> 8);
    }
}

// Each table maps an 8-bit value to its place in a 16-bit pixel; a zero mask falls back to 5-6-5.
// A mask must be one unbroken run of at most 8 bits. For 0xF800 the shift is 11 and 255 becomes 31
// << 11.
void BuildChannels() {
  const dx6_PixelFormat& f = d3d_UsedTexFormat.b;
  uint32_t masks[3] = {f.dwRBitMask ? f.dwRBitMask : 0xF800u, f.dwGBitMask ? f.dwGBitMask : 0x07E0u,
                       f.dwBBitMask ? f.dwBBitMask : 0x001Fu};
  uint16_t* tables[3] = {d3fl_ChannelRed, d3fl_ChannelGreen, d3fl_ChannelBlue};
  for (int c = 0; c < 3; c++) {
    int shift = __builtin_ctz(masks[c]), bits = __builtin_popcount(masks[c]);
    for (int v = 0; v < 256; v++) tables[c][v] = (uint16_t)((uint32_t)(v >> (8 - bits)) << shift);
  }
}

// The coordinate sets draw from their own generator: the program-wide one
// must be drawn alike on every machine.
float CoordRand() {
  d3fl_CoordSeed = d3fl_CoordSeed * 1103515245u + 12345u;
  return (float)((d3fl_CoordSeed >> 16) & 0x7FFF);
}

void ReleaseEntryTexture(d3fl_CacheEntry& e) {
  if (!e.texture) return;
  while (e.texture->RefCount > 0) d3ts_Release(e.texture);
  e.texture = nullptr;
}

inline uint16_t Pack(uint32_t bgrx) {
  return (uint16_t)(d3fl_ChannelRed[(bgrx >> 16) & 255] + d3fl_ChannelGreen[(bgrx >> 8) & 255] +
                    d3fl_ChannelBlue[bgrx & 255]);
}

// What one cell of an entry reads: its weight table, level and the four
// corners' first source pixels. Target pixel (r, k) of a cell of p pixels
// reads weight and source entry (r x s / p, k x s / p): every s / p-th one
// when the cell is smaller than its level (the coarser source picture's step), and
// never past the level when a reused texture makes it larger.
struct Cell {
  const uint8_t (*weights)[4];
  int s, p;
  const uint32_t* corner[4];
  bool uniform;
};

// Prepares cell (i, m) of the entry, or returns false when one of its four pictures is missing.
// The cell size limited to 16..64 selects the level: 64, 32 and 16 read levels 0, 1 and 2.
bool CellOf(const d3fl_CacheEntry* e, int i, int m, Cell* c) {
  c->p = e->size / e->step;
  c->s = c->p < 16 ? 16 : c->p > 64 ? 64 : c->p;
  c->weights = c->s == 64 ? d3fl_Weights64 : c->s == 32 ? d3fl_Weights32 : d3fl_Weights16;
  const int level = c->s == 64 ? 0 : c->s == 32 ? 1 : 2;
  // Coarser levels hold several cells side by side, and the map position selects one. With s = 32
  // and y + m = 3 the row is 96 & 63 = 32. Both offsets are multiples of s, so s pixels from there
  // stay inside the image.
  const int row = (c->s * (e->y + m)) & 63, col = (c->s * (e->x + i)) & 63;
  const uint8_t slots[4] = {e->pattern[m * 5 + i], e->pattern[m * 5 + i + 1], e->pattern[(m + 1) * 5 + i],
                            e->pattern[(m + 1) * 5 + i + 1]};
  for (int k = 0; k < 4; k++) {
    const uint32_t* img = e->sources ? e->sources->image[slots[k] & 7][level] : nullptr;
    if (!img) return false;   // a texture that was never loaded: the cell stays as it is
    c->corner[k] = img + row * 64 + col;
  }
  c->uniform = (slots[0] & 7) == (slots[1] & 7) && (slots[0] & 7) == (slots[2] & 7) && (slots[0] & 7) == (slots[3] & 7);
  return true;
}

// Halves a 64 x 64 level that holds its picture tiled t x t into the next
// level (the picture at half the size, tiled 2t x 2t).
void HalveLevel(const uint32_t* from, int tiles, uint32_t* to) {
  // Only the top-left tile is read, as the others repeat it. One tile of 64 becomes 32, the most
  // that small can hold.
  const int side = 64 / tiles, half = side / 2;
  uint32_t small[32 * 32];
  for (int y = 0; y < half; y++)
    for (int x = 0; x < half; x++) {
      uint32_t out = 0;
      for (int c = 0; c < 24; c += 8) {
        uint32_t sum = 0;
        for (int j = 0; j < 2; j++)
          for (int i = 0; i < 2; i++) sum += (from[(2 * y + j) * 64 + 2 * x + i] >> c) & 255;
        out |= ((sum + 2) / 4) << c;
      }
      small[y * half + x] = out;
    }
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) to[y * 64 + x] = small[(y % half) * half + x % half];
}

bool LoadLevel(const char* name, const char* suffix, uint32_t* out) {
  char full[128], path[VFS_PATH_SIZE];
  snprintf(full, sizeof full, "%s%s", name, suffix);
  int w = 0, h = 0, bits = 0;
  // The composers index a fixed 64 x 64 layout, so a picture of another size counts as missing.
  if (!d3ts_GetTexturePath(full, path, sizeof path) || !bmp_GetInfo(path, &w, &h, &bits) || w != 64 || h != 64)
    return false;
  return bmp_LoadBMP(path, (uint8_t*)out, nullptr, BMP_PIXELS | BMP_RGBX | BMP_BGRX);
}

}  // namespace

int d3fl_InitTextureCache(int count) {
  d3fl_FreeTextureCache();
  if (count <= 0) return 0;
  d3fl_TextureCache = (d3fl_CacheEntry*)m_alloc_debug(sizeof(d3fl_CacheEntry) * (size_t)count, "d3_fl:TextureCache");
  if (!d3fl_TextureCache) return 0;
  memset(d3fl_TextureCache, 0, sizeof(d3fl_CacheEntry) * (size_t)count);
  d3fl_CacheCount = count;
  BuildWeights(d3fl_Weights64, 64);
  BuildWeights(d3fl_Weights32, 32);
  BuildWeights(d3fl_Weights16, 16);
#if defined(__SSE2__)
  // Both composers do the same integer arithmetic, so they give the same pixels.
  d3fl_ComposeTileTexture = d3fl_ComposeSimd;
#else
  d3fl_ComposeTileTexture = d3fl_ComposePlain;
#endif
  return 1;
}

void d3fl_FreeTextureCache() {
  for (int i = 0; i < d3fl_CacheCount; i++) ReleaseEntryTexture(d3fl_TextureCache[i]);
  m_free(d3fl_TextureCache);
  d3fl_TextureCache = nullptr;
  d3fl_CacheCount = 0;
  d3fl_ComposeTileTexture = d3fl_ComposePlain;
}

// Empties the entries but keeps the array. Texture pointers handed out earlier are dead
// afterwards, and whoever stored them must drop them.
void d3fl_FlushTextureCache() {
  for (int i = 0; i < d3fl_CacheCount; i++) {
    ReleaseEntryTexture(d3fl_TextureCache[i]);
    memset(&d3fl_TextureCache[i], 0, sizeof d3fl_TextureCache[i]);
  }
}

int d3fl_Init(int entries, int tile_size, int copy_mode, int second_mode) {
  BuildChannels();
  if (!d3fl_InitTextureCache(entries)) return 0;
  // Stays 0 if d3fl_SetTextureSize ignores the size for lying outside 4..256.
  d3fl_TileTextureSize = 0;
  d3fl_SetTextureSize(tile_size);
  d3fl_TextureCopyMode = (uint8_t)copy_mode;
  d3fl_SecondMode = (uint8_t)second_mode;
  // Setting the size has already drawn from the generator; starting over from 1 gives the same
  // sets after every initialisation.
  d3fl_CoordSeed = 1;
  d3fl_BuildCoordinateSets();
  return 1;
}

void d3fl_Close() {
  d3fl_FreeTextureCache();
  d3fl_TileTextureSize = 0;
}

// Uses the largest power of two that divides the size capped at 64. Size 48 gives 16 and shift 2;
// size 256 gives 64, shift 0 and factor 2. Cached textures have the old size, hence the flush.
void d3fl_SetTextureSize(int size) {
  if (size < 4 || size > 256) return;
  int m = size < 64 ? size : 64, t = 1;
  while (m % (t * 2) == 0) t *= 2;
  d3fl_TileTextureSize = t;
  int e = 0;
  while ((1 << e) < t) e++;
  d3fl_TileLevelShift = 6 - e;
  int f = size / 128;
  d3fl_TileSizeFactor = f <= 2 ? f : 2;
  d3fl_BuildCoordinateSets();
  d3fl_FlushTextureCache();
}

void d3fl_BuildCoordinateSets() {
  // One texel as a fraction: set 0 is inset by it, from 1/64 to 63/64 for a size of 64. Triangles
  // 0 and 1 are for the bottom-left to top-right split, 2 and 3 for the other, with corners in the
  // order BuildTriangles passes them.
  const float t = d3fl_TileTextureSize ? 1.0f / (float)d3fl_TileTextureSize : 0.0f;
  const float set0[4][3][2] = {{{t, 1 - t}, {t, t}, {1 - t, t}},
                               {{1 - t, t}, {1 - t, 1 - t}, {t, 1 - t}},
                               {{t, t}, {1 - t, 1 - t}, {t, 1 - t}},
                               {{t, t}, {1 - t, t}, {1 - t, 1 - t}}};
  memcpy(d3fl_CoordinateSets[0], set0, sizeof set0);
  // The unit square's corners of each triangle of set 0, turned, scaled and
  // shifted anew for every triangle of the random sets.
  const float unit[4][3][2] = {{{0, 1}, {0, 0}, {1, 0}}, {{1, 0}, {1, 1}, {0, 1}},
                               {{0, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}}};
  for (int s = 1; s < D3FL_COORD_SETS; s++)
    for (int k = 0; k < 4; k++) {
      const float angle = 6.2831853f * CoordRand() / 32767.0f;
      const float scale = 0.9f + CoordRand() * 1.0172836e-5f;
      const float du = CoordRand() / 32767.0f, dv = CoordRand() / 32767.0f;
      const float c = cosf(angle) * scale, sn = sinf(angle) * scale;
      for (int j = 0; j < 3; j++) {
        const float u = unit[k][j][0], v = unit[k][j][1];
        d3fl_CoordinateSets[s][k][j][0] = u * c - v * sn + du;
        d3fl_CoordinateSets[s][k][j][1] = u * sn + v * c + dv;
      }
    }
}

// Finds or reserves the texture of the n x n cells at (x, y). Their corner slots fill the top-left
// of a 5 x 5 pattern whose rest stays zero, so equal corners give equal checksums. The masks wrap
// each axis and need a power of two: with w = 256, x = 255 and n = 2 the columns are 255, 0, 1.
d3_Texture* d3fl_GetTileTexture(const uint8_t* map, int w, int x, int y, int n, const d3fl_Sources* sources) {
  if (!map || w <= 0 || (w & (w - 1)) || !(n == 1 || n == 2 || n == 4) || !d3fl_TextureCache) return nullptr;
  uint8_t pattern[25] = {};
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) pattern[i * 5 + j] = map[(size_t)w * ((y + i) & (w - 1)) + ((x + j) & (w - 1))];
  // The position is not part of the key: equal patterns share an entry, and the first one's x and
  // y choose its source cells.
  const uint32_t key = Crc32(pattern, 25) + (uint32_t)d3_CurUniverse;
  for (int i = 0; i < d3fl_CacheCount; i++) {
    d3fl_CacheEntry& e = d3fl_TextureCache[i];
    if (e.texture && e.step == n && e.key == key) {
      e.last_use = d3_Frame;
      return e.texture;
    }
  }
  d3fl_CacheEntry* take = nullptr;
  for (int i = 0; i < d3fl_CacheCount && !take; i++)
    if (!d3fl_TextureCache[i].texture) take = &d3fl_TextureCache[i];
  if (!take)
    for (int i = 0; i < d3fl_CacheCount; i++) {
      d3fl_CacheEntry& e = d3fl_TextureCache[i];
      // Entries requested in this frame are spared; of the rest the least recently requested is
      // taken.
      if (e.last_use != d3_Frame && (!take || e.last_use < take->last_use)) take = &e;
    }
  if (!take) return nullptr;   // every entry is drawn this frame
  // 64 >> shift is the tile texture size again. With size 64, factor 1 and n = 4 the quad wants
  // 256 but is held to 128, which leaves 32 pixels per cell.
  int size = n * (64 >> d3fl_TileLevelShift);
  const int most = d3fl_TileTextureSize << d3fl_TileSizeFactor;
  if (size > most) size = most;
  take->last_use = d3_Frame;
  take->step = n;
  memcpy(take->pattern, pattern, sizeof pattern);
  take->x = x;
  take->y = y;
  take->key = key;
  take->sources = sources;
  take->composed = 0;
  // A reused texture keeps its own size, which may differ from the one just computed; CellOf
  // adapts to either.
  if (take->texture) {
    snprintf(take->texture->Name, sizeof take->texture->Name, "%s", kNames[n]);
    take->size = take->texture->Size;
  } else {
    take->texture = LoadTextureSoft(kNames[n], size, 1, 255, 0, 0, 0, nullptr, 0);
    take->size = size;
  }
  return take->texture;
}

d3fl_CacheEntry* d3fl_EntryOf(const d3_Texture* texture) {
  // Without the test on texture, null would match the first free entry.
  for (int i = 0; texture && i < d3fl_CacheCount; i++)
    if (d3fl_TextureCache[i].texture == texture) return &d3fl_TextureCache[i];
  return nullptr;
}

// The pitch counts 16-bit pixels, not bytes. Cells with a missing picture are skipped and the
// others still written.
void d3fl_ComposePlain(const d3fl_CacheEntry* e, uint16_t* pixels, int pitch) {
  if (!e || !pixels || e->step <= 0 || e->size < e->step) return;
  for (int m = 0; m < e->step; m++)
    for (int i = 0; i < e->step; i++) {
      Cell c;
      if (!CellOf(e, i, m, &c)) continue;
      for (int r = 0; r < c.p; r++) {
        uint16_t* out = pixels + (size_t)(m * c.p + r) * pitch + i * c.p;
        const int sr = r * c.s / c.p;
        if (c.uniform) {
          // The copy is exact, while weights adding up to 255 would turn a channel of 200 into 200
          // x 255 >> 8 = 199.
          for (int k = 0; k < c.p; k++) out[k] = Pack(c.corner[0][sr * 64 + k * c.s / c.p]);
          continue;
        }
        for (int k = 0; k < c.p; k++) {
          const int sk = k * c.s / c.p;
          const uint8_t* w = c.weights[sr * c.s + sk];
          uint32_t px = 0;
          for (int ch = 0; ch < 24; ch += 8) {
            uint32_t sum = 0;
            for (int q = 0; q < 4; q++) sum += w[q] * ((c.corner[q][sr * 64 + sk] >> ch) & 255);
            px |= ((sum >> 8) & 255) << ch;
          }
          out[k] = Pack(px);
        }
      }
    }
}

void d3fl_ComposeSimd(const d3fl_CacheEntry* e, uint16_t* pixels, int pitch) {
#if defined(__SSE2__)
  if (!e || !pixels || e->step <= 0 || e->size < e->step) return;
  const __m128i zero = _mm_setzero_si128();
  for (int m = 0; m < e->step; m++)
    for (int i = 0; i < e->step; i++) {
      Cell c;
      if (!CellOf(e, i, m, &c)) continue;
      for (int r = 0; r < c.p; r++) {
        uint16_t* out = pixels + (size_t)(m * c.p + r) * pitch + i * c.p;
        const int sr = r * c.s / c.p;
        if (c.uniform) {
          for (int k = 0; k < c.p; k++) out[k] = Pack(c.corner[0][sr * 64 + k * c.s / c.p]);
          continue;
        }
        for (int k = 0; k < c.p; k++) {
          const int sk = k * c.s / c.p;
          const uint8_t* w = c.weights[sr * c.s + sk];
          // Corners 0 and 1, 2 and 3 interleaved per channel, multiplied by
          // their weights and added pairwise: four 32-bit channel sums.
          __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c.corner[0][sr * 64 + sk]), zero);
          __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c.corner[1][sr * 64 + sk]), zero);
          __m128i cc = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c.corner[2][sr * 64 + sk]), zero);
          __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c.corner[3][sr * 64 + sk]), zero);
          // Each 32-bit lane holds two weights in the order of the interleaved corners, so madd
          // yields w0 x a + w1 x b for every channel at once.
          __m128i w01 = _mm_set1_epi32((int)((uint32_t)w[1] << 16 | w[0]));
          __m128i w23 = _mm_set1_epi32((int)((uint32_t)w[3] << 16 | w[2]));
          __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w01),
                                      _mm_madd_epi16(_mm_unpacklo_epi16(cc, d), w23));
          sum = _mm_and_si128(_mm_srli_epi32(sum, 8), _mm_set1_epi32(255));
          __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
          out[k] = Pack((uint32_t)_mm_cvtsi128_si32(packed));
        }
      }
    }
#else
  d3fl_ComposePlain(e, pixels, pitch);
#endif
}

// Returns the slot, or -1 when level 0 is not available. The old images are freed before the
// lookup, so a name that is not found leaves the slot empty.
int d3fl_LoadSources(d3fl_Sources* src, int slot, const char* name) {
  if (!src || slot < 0 || slot >= D3FL_SLOTS || !name || !*name) return -1;
  for (uint32_t*& img : src->image[slot]) {
    m_free(img);
    img = nullptr;
  }
  char path[VFS_PATH_SIZE];
  if (!d3ts_GetTexturePath(name, path, sizeof path)) {
    err_Messagef("Floor-Texture \"%s\" not found!", name);
    return -1;
  }
  const char* const suffix[3] = {"", "_high_1", "_high_2"};
  // Finest level first, because a missing level is made from the one before it: level 1 from an
  // untiled picture, level 2 from a 2 x 2 tiling.
  for (int l = 0; l < 3; l++) {
    uint32_t* img = (uint32_t*)m_alloc_debug(64 * 64 * 4, "d3_fl:fltx_SourceData");
    if (!img) break;
    if (LoadLevel(name, suffix[l], img)) {
      src->image[slot][l] = img;
    } else if (l > 0 && src->image[slot][l - 1]) {
      // The missing level is the finer one halved.
      HalveLevel(src->image[slot][l - 1], 1 << (l - 1), img);
      src->image[slot][l] = img;
    } else {
      m_free(img);
    }
  }
  return src->image[slot][0] ? slot : -1;
}

void d3fl_FreeSources(d3fl_Sources* src) {
  if (!src) return;
  for (auto& slot : src->image)
    for (uint32_t*& img : slot) {
      m_free(img);
      img = nullptr;
    }
}
