// Bitmap reader and palette quantizer. The whole file is taken into memory
// first, so every offset and run of the file is checked against the bytes
// really there before it is used.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bmp.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

namespace {

// Turns 8-bit and 24-bit bitmaps into palette indices, RGB triplets or four-byte pixels, and
// reduces RGB images to at most 256 colours. bmp_LoadBMP reads a file into memory and hands it to
// bmp_LoadBMPMemory, which parses the header, unpacks the rows, flips them to top-down order and
// converts the depth if the caller wants another one. A 24-bit image wanted as indices goes
// through bmp_Quantize, which merges an octree of colour counts and then maps each pixel, with
// optional dithering. The quantizer's palette is static and shared by all calls, so two calls must
// not run at the same time.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

struct Header {
  int width, height, bits, rle, colours;
  bool top_down;
  uint32_t palette_at, pixels_at;
};

// Reads and checks the information header; reports nothing (callers decide).
bool ParseHeader(const uint8_t* d, uint32_t size, bool planes_as_8bit, Header* h) {
  if (size < 54 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t info_size = U32(d + 14);
  // Size is at least 54 here, so the subtraction cannot wrap, and the additions to palette_at
  // below stay small.
  if (info_size < 40 || info_size > size - 14) return false;
  int32_t w = (int32_t)U32(d + 18), ht = (int32_t)U32(d + 22);
  uint16_t planes = U16(d + 26), bits = U16(d + 28);
  uint32_t comp = U32(d + 30), colours = U32(d + 46);
  // With planes_as_8bit set, a plane count other than 1 overrides the stored depth, and the file
  // is read as 8-bit.
  if (planes != 1) {
    if (!planes_as_8bit) return false;
    bits = 8;
  }
  if (bits != 8 && bits != 24) return false;
  if (comp != 0 && !(comp == 1 && bits == 8)) return false;
  // The range is checked before the height is negated further down, so the negation cannot
  // overflow.
  if (w <= 0 || w > BMP_MAX_SIDE || ht == 0 || ht < -BMP_MAX_SIDE || ht > BMP_MAX_SIDE) return false;
  if (colours == 0) colours = 256;
  if (colours > 256) return false;
  h->width = w;
  h->top_down = ht < 0;
  h->height = ht < 0 ? -ht : ht;
  h->bits = bits;
  h->rle = comp == 1;
  h->colours = bits == 8 ? (int)colours : 0;
  // The palette follows the information header, whatever its length. With a 40-byte header and 256
  // colours it starts at 54 and ends at 54 + 1024 = 1078.
  h->palette_at = 14 + info_size;
  uint32_t end_of_palette = h->palette_at + 4u * (uint32_t)h->colours;
  if (end_of_palette > size) return false;
  // The file header's pixel offset when it points past the palette, else
  // the pixels follow the palette directly.
  uint32_t off = U32(d + 10);
  h->pixels_at = (off >= end_of_palette && off <= size) ? off : end_of_palette;
  return true;
}

// The whole file, from m_alloc_debug; null when missing or unreadable.
uint8_t* ReadFile(const char* path, uint32_t* size, const char* who) {
  *size = 0;
  if (!path || !vfs_root) return nullptr;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return nullptr;
  // Grown in bounded steps: a stream's length is not known in advance.
  const uint32_t cap = 16u * BMP_MAX_SIDE * BMP_MAX_SIDE / 4 + (1u << 16);
  // The buffer starts at 64 KB and doubles each time it fills, until room reaches cap. The caller
  // owns the result and releases it with m_free.
  uint32_t have = 0, room = 1u << 16;
  uint8_t* buf = (uint8_t*)m_alloc_debug(room, who);
  while (buf) {
    int got = vfs_fread(buf + have, 1, (int)(room - have), f);
    if (got <= 0) break;
    have += (uint32_t)got;
    if (have < room) continue;
    if (room >= cap) break;
    uint8_t* bigger = (uint8_t*)m_alloc_debug(room * 2, who);
    // If the larger block cannot be had, the old one is still freed and buf becomes null, which
    // ends the loop and makes the function return null.
    if (bigger) memcpy(bigger, buf, have);
    m_free(buf);
    buf = bigger;
    room *= 2;
  }
  vfs_fclose(f);
  *size = have;
  return buf;
}

// Decodes the 8-bit run-length stream into w x h bytes in stored row order.
bool DecodeRle(const uint8_t* s, uint32_t n, uint8_t* out, int w, int h) {
  // Pixels that the stream skips with row ends or jumps keep index 0.
  memset(out, 0, (size_t)w * h);
  uint32_t i = 0;
  int x = 0, y = 0;
  while (i + 1 < n) {
    uint8_t a = s[i], b = s[i + 1];
    i += 2;
    if (a > 0) {
      // A run may not cross the end of its row, but x may come to rest exactly at w, and y at h
      // after the last row. Only writing there is refused.
      if (y >= h || x + a > w) return false;
      memset(out + (size_t)y * w + x, b, a);
      x += a;
    } else if (b == 0) {
      x = 0;
      y++;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      // A jump moves right and down by the next two bytes. Landing on the edge is allowed, because
      // the end marker may still follow.
      if (i + 2 > n) return false;
      x += s[i];
      y += s[i + 1];
      i += 2;
      if (x > w || y > h) return false;
    } else {
      if (y >= h || x + b > w || i + b > n) return false;
      memcpy(out + (size_t)y * w + x, s + i, b);
      x += b;
      // Literal bytes are padded to an even count, so 5 literals advance the input by 6.
      i += (b + 1u) & ~1u;
    }
  }
  return false;  // the stream must end with its end-of-picture marker
}

}  // namespace

// Looks at the first 54 bytes only, so true does not promise that the palette and pixels are
// complete. A plane count other than 1 is refused here, though bmp_LoadBMPMemory reads such a file
// as 8-bit. Each output pointer may be null.
bool bmp_GetInfo(const char* path, int* width, int* height, int* bits) {
  if (!path || !vfs_root) return false;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return false;
  uint8_t d[54];
  int got = vfs_fread(d, 1, 54, f);
  vfs_fclose(f);
  if (got != 54 || d[0] != 'B' || d[1] != 'M') return false;
  int32_t w = (int32_t)U32(d + 18), ht = (int32_t)U32(d + 22);
  uint16_t planes = U16(d + 26), b = U16(d + 28);
  uint32_t comp = U32(d + 30);
  if (planes != 1 || (b != 8 && b != 24) || (comp != 0 && !(comp == 1 && b == 8))) return false;
  if (w <= 0 || w > BMP_MAX_SIDE || ht == 0 || ht < -BMP_MAX_SIDE || ht > BMP_MAX_SIDE) return false;
  if (width) *width = w;
  if (height) *height = ht < 0 ? -ht : ht;
  if (bits) *bits = b;
  return true;
}

// The size is written as soon as the header passes, even if decoding fails later. The pixels
// buffer must hold width x height times 1, 3 or 4 bytes, depending on the flags, and may be partly
// overwritten when false is returned.
bool bmp_LoadBMPMemory(const uint8_t* d, uint32_t size, uint8_t* pixels, uint8_t* palette, int flags,
                       int* width, int* height) {
  Header h;
  if (!d || !ParseHeader(d, size, true, &h)) return false;
  if (width) *width = h.width;
  if (height) *height = h.height;
  // The four-byte form is built from triplets at the end, so it needs the RGB path as well.
  if (flags & BMP_RGBX) flags |= BMP_RGB;
  if (!pixels) flags &= ~BMP_PIXELS;
  if (!palette || (flags & BMP_RGB)) flags &= ~BMP_PALETTE;
  const int w = h.width, ht = h.height;
  const int out_bytes = (flags & BMP_RGB) ? 3 : 1;
  const int file_bytes = h.bits / 8;

  // An 8-bit file's palette as RGB triplets.
  uint8_t pal[768] = {};
  if (h.bits == 8) {
    for (int i = 0; i < h.colours; i++) {
      const uint8_t* e = d + h.palette_at + 4 * i;
      pal[3 * i] = e[2];
      pal[3 * i + 1] = e[1];
      pal[3 * i + 2] = e[0];
    }
    if (flags & BMP_PALETTE) memcpy(palette, pal, 768);
  }
  if (!(flags & BMP_PIXELS)) return true;

  // Pixels in the file's depth, stored row order.
  uint8_t* raw = (file_bytes == out_bytes) ? pixels
                                           : (uint8_t*)m_alloc_debug((size_t)w * ht * file_bytes, "!bmp:LoadBMPBuffer");
  if (!raw) return false;
  bool ok = true;
  const uint8_t* src = d + h.pixels_at;
  uint32_t avail = size - h.pixels_at;
  if (h.rle) {
    ok = DecodeRle(src, avail, raw, w, ht);
  } else {
    // Rows are padded to whole 32-bit words, as bitmap writers store them.
    uint32_t row = (uint32_t)w * file_bytes, stride = (row + 3) & ~3u;
    // The last row may lack its padding. Three 24-bit pixels take 9 bytes with a stride of 12, so
    // two rows need 12 + 9 = 21 bytes. The 64-bit product keeps the comparison from wrapping.
    if ((uint64_t)stride * (ht - 1) + row > avail) {
      ok = false;
    } else {
      for (int y = 0; y < ht; y++) {
        uint8_t* o = raw + (size_t)y * row;
        memcpy(o, src + (size_t)y * stride, row);
        if (file_bytes == 3)
          for (int x = 0; x < w; x++) std::swap(o[3 * x], o[3 * x + 2]);
      }
    }
  }
  // A positive height means the bottom row is stored first. Rows are swapped in pairs from the
  // outside in, and the middle row of an odd height stays put.
  if (ok && !h.top_down) {
    size_t row = (size_t)w * file_bytes;
    uint8_t* tmp = (uint8_t*)m_alloc_debug(row, "!bmp:tGetBMPFlip");
    if (!tmp) {
      ok = false;
    } else {
      for (int y = 0; y < ht / 2; y++) {
        uint8_t* a = raw + y * row;
        uint8_t* b = raw + (size_t)(ht - 1 - y) * row;
        memcpy(tmp, a, row);
        memcpy(a, b, row);
        memcpy(b, tmp, row);
      }
      m_free(tmp);
    }
  }
  if (ok && file_bytes != out_bytes) {
    size_t n = (size_t)w * ht;
    if (file_bytes == 1) {
      // Indices at or above h.colours hit the zeroed part of pal and come out black.
      for (size_t i = 0; i < n; i++) memcpy(pixels + 3 * i, pal + 3 * raw[i], 3);
    } else {
      uint8_t planar[768];
      if (bmp_Quantize(raw, pixels, w, ht, 256, 1, planar) && palette) {
        // The quantizer returns all reds, then all greens, then all blues, while callers of the
        // loader get triplets. Entry 5 moves from 5, 261 and 517 to 15, 16 and 17.
        for (int i = 0; i < 256; i++) {
          palette[3 * i] = planar[i];
          palette[3 * i + 1] = planar[256 + i];
          palette[3 * i + 2] = planar[512 + i];
        }
      }
    }
  }
  if (raw != pixels) m_free(raw);
  if (!ok) return false;
  if (flags & BMP_RGBX) {
    // Widening in place has to run from the last pixel down. Pixel 5 is read from bytes 15 to 17
    // and written to 20 to 23, over triplets 6 and 7, which have already been moved.
    for (size_t i = (size_t)w * ht; i-- > 0;) {
      uint8_t r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
      uint8_t* o = pixels + 4 * i;
      o[0] = (flags & BMP_BGRX) ? b : r;
      o[1] = g;
      o[2] = (flags & BMP_BGRX) ? r : b;
      o[3] = 0;
    }
  }
  return true;
}

// The dimensions are not handed back, so the caller must know them beforehand to size pixels, for
// instance from bmp_GetInfo.
bool bmp_LoadBMP(const char* path, uint8_t* pixels, uint8_t* palette, int flags) {
  uint32_t size;
  uint8_t* d = ReadFile(path, &size, "!bmp:LoadBMPFile");
  if (!d) return false;
  bool ok = bmp_LoadBMPMemory(d, size, pixels, palette, flags, nullptr, nullptr);
  m_free(d);
  return ok;
}

// ------------------------------------------------------------- quantizer

namespace {

// The colour sums and own cover the pixels held by the node itself, while sub counts the pixels of
// its whole subtree and stays fixed once counting is done. Bit c of mask is set while child c has
// not been merged.
struct QNode {
  uint32_t r, g, b, own, sub;
  uint8_t mask, index;
};
struct QEntry {
  uint8_t level;
  uint32_t node;
};

// Each level has eight times the nodes of the one above, so the parent of node n is n / 8 and its
// child c is n * 8 + c.
const int kLevelSize[6] = {1, 8, 64, 512, 4096, 32768};
// Palette entries beyond the colours found keep what earlier calls left.
uint8_t g_Palette[768];

// Holds the tree and a min-heap keyed by subtree count, so the least used node is at heap[0]. The
// destructor frees everything, which covers early returns; pass it by reference, as a copy would
// free the same blocks again.
struct Quantizer {
  QNode* lv[6] = {};
  QEntry* heap = nullptr;
  int count = 0;
  uint32_t Key(const QEntry& e) const { return lv[e.level][e.node].sub; }
  void SiftDown(int i) {
    for (;;) {
      int l = 2 * i + 1, r = l + 1, m = i;
      if (l < count && Key(heap[l]) < Key(heap[m])) m = l;
      if (r < count && Key(heap[r]) < Key(heap[m])) m = r;
      if (m == i) return;
      std::swap(heap[i], heap[m]);
      i = m;
    }
  }
  ~Quantizer() {
    for (auto* p : lv) m_free(p);
    m_free(heap);
  }
};

// Packs the top five bits of each channel into 15 bits, so inputs must lie in 0 to 255. The colour
// (255, 0, 8) gives 31 * 1024 + 1 = 31745.
int CellOf(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }
// Node number at level 5 of a cell: the child numbers of bits 7..3 in turn.
uint32_t LeafOfCell(int cell) {
  int r = cell >> 10 & 31, g = cell >> 5 & 31, b = cell & 31;
  uint32_t n = 0;
  for (int bit = 4; bit >= 0; bit--) n = n * 8 + ((r >> bit & 1) << 2 | (g >> bit & 1) << 1 | (b >> bit & 1));
  return n;
}
// Visits children before their parent and gives an entry to each node that still owns pixels. The
// colour is the rounded mean: a sum of 20 over 3 pixels gives (20 + 1) / 3 = 7.
void AssignPalette(Quantizer& q, int level, uint32_t node, int* next, uint8_t* pal) {
  QNode& n = q.lv[level][node];
  if (level < 5)
    for (int c = 7; c >= 0; c--)
      if (n.mask >> c & 1) AssignPalette(q, level + 1, node * 8 + c, next, pal);
  if (n.own && *next < 256) {
    n.index = (uint8_t)*next;
    pal[*next] = (uint8_t)((n.r + n.own / 2) / n.own);
    pal[256 + *next] = (uint8_t)((n.g + n.own / 2) / n.own);
    pal[512 + *next] = (uint8_t)((n.b + n.own / 2) / n.own);
    ++*next;
  }
}

}  // namespace

bool bmp_Quantize(const uint8_t* rgb, uint8_t* out, int width, int height, int colours, int dither,
                  uint8_t* palette) {
  if (!rgb || !out || width <= 0 || height <= 0) return false;
  if (colours < 1) colours = 1;
  if (colours > 256) colours = 256;
  Quantizer q;
  for (int l = 0; l < 6; l++) {
    // Masks and sums are only added to during counting, so this relies on m_alloc_debug returning
    // zeroed memory.
    q.lv[l] = (QNode*)m_alloc_debug(sizeof(QNode) * kLevelSize[l], "!bmp:Quantize(tree)");
    if (!q.lv[l]) return false;
  }
  q.heap = (QEntry*)m_alloc_debug(sizeof(QEntry) * 32768, "!bmp:Quantize(heap)");
  if (!q.heap) return false;
  const size_t n = (size_t)width * height;
  // Counting per 5-bit cell, kept by cell number for the mapping below.
  uint32_t* cell_count = (uint32_t*)m_alloc_debug(sizeof(uint32_t) * 32768, "!bmp:Quantize(cells)");
  if (!cell_count) return false;
  for (size_t i = 0; i < n; i++) cell_count[CellOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])]++;
  for (int cell = 0; cell < 32768; cell++) {
    uint32_t c = cell_count[cell];
    if (!c) continue;
    uint32_t leaf = LeafOfCell(cell);
    QNode& L = q.lv[5][leaf];
    L.own = L.sub = c;
    // Every pixel of a cell counts as the cell's centre, so red values 0 to 7 all add 4.
    L.r = c * (uint32_t)((cell >> 10 & 31) * 8 + 4);
    L.g = c * (uint32_t)((cell >> 5 & 31) * 8 + 4);
    L.b = c * (uint32_t)((cell & 31) * 8 + 4);
    q.heap[q.count++] = {5, leaf};
    uint32_t node = leaf;
    for (int l = 4; l >= 0; l--) {
      q.lv[l][node / 8].mask |= (uint8_t)(1 << (node % 8));
      node /= 8;
      q.lv[l][node].sub += c;
    }
  }
  m_free(cell_count);
  for (int i = q.count - 1; i >= 0; i--) q.SiftDown(i);

  // Merges the least used node into its parent until few enough remain. A listed parent has a
  // higher count than its remaining descendants, so those are merged first.
  while (q.count > colours) {
    QEntry e = q.heap[0];
    if (e.level == 0) break;
    QNode& c = q.lv[e.level][e.node];
    QEntry pe = {(uint8_t)(e.level - 1), e.node / 8};
    QNode& p = q.lv[pe.level][pe.node];
    bool parent_listed = p.own != 0;
    p.own += c.own;
    p.r += c.r;
    p.g += c.g;
    p.b += c.b;
    p.mask &= (uint8_t)~(1 << (e.node % 8));
    c.own = c.r = c.g = c.b = 0;
    // A node is in the heap exactly when own is nonzero. A parent already listed makes the heap
    // one shorter; otherwise it takes the child's slot and the count stays the same. Either way
    // the new top may be too large and must sink.
    if (parent_listed) {
      q.heap[0] = q.heap[--q.count];
    } else {
      q.heap[0] = pe;
    }
    q.SiftDown(0);
  }

  int found = 0;
  AssignPalette(q, 0, 0, &found, g_Palette);

  // Nearest palette colour per cell, looked up once per cell.
  int16_t* cache = (int16_t*)m_alloc_debug(sizeof(int16_t) * 32768, "!bmp:Quantize(cache)");
  if (!cache) return false;
  for (int i = 0; i < 32768; i++) cache[i] = -1;
  // Searches by the cell's centre, so all colours in a cell share one entry. On equal distance the
  // lower index wins.
  auto nearest = [&](int cell) -> uint8_t {
    if (cache[cell] >= 0) return (uint8_t)cache[cell];
    int cr = (cell >> 10 & 31) * 8 + 4, cg = (cell >> 5 & 31) * 8 + 4, cb = (cell & 31) * 8 + 4;
    int best = 0, best_d = 1 << 30;
    for (int k = 0; k < found; k++) {
      int dr = g_Palette[k] - cr, dg = g_Palette[256 + k] - cg, db = g_Palette[512 + k] - cb;
      int dist = dr * dr + dg * dg + db * db;
      if (dist < best_d) {
        best_d = dist;
        best = k;
      }
    }
    cache[cell] = (int16_t)best;
    return (uint8_t)best;
  };
  bool ok = true;
  if (!dither) {
    for (size_t i = 0; i < n; i++) out[i] = nearest(CellOf(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  } else {
    // Serpentine error diffusion; errors in 16ths, rows padded by one pixel
    // on each side.
    size_t row_len = (size_t)(width + 2) * 3;
    int16_t* cur = (int16_t*)m_alloc_debug(sizeof(int16_t) * row_len, "!bmp:Quantize(err)");
    int16_t* nxt = (int16_t*)m_alloc_debug(sizeof(int16_t) * row_len, "!bmp:Quantize(err)");
    if (!cur || !nxt) {
      ok = false;
    } else {
      for (int y = 0; y < height; y++) {
        // Even rows run left to right and odd rows right to left, and the error weights are
        // mirrored through dir.
        int dir = (y & 1) ? -1 : 1;
        int x = dir > 0 ? 0 : width - 1;
        memset(nxt, 0, sizeof(int16_t) * row_len);
        for (int k = 0; k < width; k++, x += dir) {
          const uint8_t* px = rgb + ((size_t)y * width + x) * 3;
          int v[3];
          for (int c = 0; c < 3; c++) {
            int t = px[c] + ((cur[(x + 1) * 3 + c] + 8) >> 4);
            // Clamping keeps CellOf within the 32768 cells of the cache.
            v[c] = t < 0 ? 0 : t > 255 ? 255 : t;
          }
          uint8_t idx = nearest(CellOf(v[0], v[1], v[2]));
          out[(size_t)y * width + x] = idx;
          for (int c = 0; c < 3; c++) {
            int e = v[c] - g_Palette[256 * c + idx];
            // Limiting the error to 20 keeps a colour far from the palette from smearing across
            // its neighbours. The weights 7, 3, 5 and 1 add up to 16, so an error of 20 stores 140
            // for the next pixel, which reads it as (140 + 8) >> 4 = 9.
            e = e < -20 ? -20 : e > 20 ? 20 : e;
            cur[(x + 1 + dir) * 3 + c] = (int16_t)(cur[(x + 1 + dir) * 3 + c] + 7 * e);
            nxt[(x + 1 - dir) * 3 + c] = (int16_t)(nxt[(x + 1 - dir) * 3 + c] + 3 * e);
            nxt[(x + 1) * 3 + c] = (int16_t)(nxt[(x + 1) * 3 + c] + 5 * e);
            nxt[(x + 1 + dir) * 3 + c] = (int16_t)(nxt[(x + 1 + dir) * 3 + c] + e);
          }
        }
        // The errors gathered for the row below become the current ones, and the old row is
        // cleared when the next pass starts.
        std::swap(cur, nxt);
      }
    }
    m_free(cur);
    m_free(nxt);
  }
  m_free(cache);
  if (palette) memcpy(palette, g_Palette, 768);
  return ok;
}
