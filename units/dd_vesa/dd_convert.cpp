// Copying, scaling and converting pictures between locked surface
// descriptions; integer arithmetic only.
#include <cstring>

#include "dd_vesa.h"

namespace {

// Fits one locked picture into another with integer arithmetic on memory, without calling the
// device. dd_ConvertSurface scales between surfaces of equal bit count; dd_ConvertPicture works on
// equal sizes and can turn palette or 24-bit pixels into 16-bit ones. Palette indices are picked
// or repeated, since the mean of two indices is no colour, while RGB pixels are averaged or
// blended. For that, Split and Join move pixels to and from components through a Comp built from
// the format. Both surfaces must stay locked during the call, and unsuitable input makes it return
// without a report.
bool Indexed(const dx6_SurfaceDesc* d) { return (d->ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0; }

int BytesOf(const dx6_SurfaceDesc* d) { return Indexed(d) ? 1 : (int)(d->ddpfPixelFormat.dwRGBBitCount + 7) / 8; }

// Finds the lowest set bit: 0x07E0 gives 5 and 0xF800 gives 11. A zero mask is caught first, as
// the loop would find no bit to stop at.
int LowShift(uint32_t mask) {
  if (!mask) return 0;
  int s = 0;
  while (!((mask >> s) & 1)) s++;
  return s;
}

// b must be 1 to 4. On a little-endian machine the bytes land in the low end of v, and memcpy
// allows an unaligned address.
uint32_t Read(const uint8_t* p, int b) {
  uint32_t v = 0;
  std::memcpy(&v, p, (size_t)b);
  return v;
}

void Write(uint8_t* p, int b, uint32_t v) { std::memcpy(p, &v, (size_t)b); }

// The signed offset lets a negative pitch work: row 2 at a pitch of -640 lies 1280 bytes before
// lpSurface.
const uint8_t* Row(const dx6_SurfaceDesc* d, int y) { return (const uint8_t*)d->lpSurface + (ptrdiff_t)y * d->lPitch; }
uint8_t* Row(dx6_SurfaceDesc* d, int y) { return (uint8_t*)d->lpSurface + (ptrdiff_t)y * d->lPitch; }

// Components of a pixel: three bytes, or by the masks of the format.
struct Comp {
  uint32_t mask[3];
  int shift[3];
  int bytes;
};

Comp CompOf(const dx6_SurfaceDesc* d) {
  Comp c;
  c.bytes = BytesOf(d);
  c.mask[0] = d->ddpfPixelFormat.dwRBitMask;
  c.mask[1] = d->ddpfPixelFormat.dwGBitMask;
  c.mask[2] = d->ddpfPixelFormat.dwBBitMask;
  for (int k = 0; k < 3; k++) c.shift[k] = LowShift(c.mask[k]);
  return c;
}

// Three-byte pixels are taken in memory order without the masks. Join writes them back in the same
// order, so scaling need not know which byte is which colour.
inline void Split(const Comp& c, const uint8_t* p, int out[3]) {
  if (c.bytes == 3) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return;
  }
  uint32_t v = Read(p, c.bytes);
  for (int k = 0; k < 3; k++) out[k] = (int)((v & c.mask[k]) >> c.shift[k]);
}

inline void Join(const Comp& c, uint8_t* p, const int in[3]) {
  if (c.bytes == 3) {
    p[0] = (uint8_t)in[0];
    p[1] = (uint8_t)in[1];
    p[2] = (uint8_t)in[2];
    return;
  }
  // Bits outside the three masks are written as 0.
  uint32_t v = 0;
  for (int k = 0; k < 3; k++) v |= ((uint32_t)in[k] << c.shift[k]) & c.mask[k];
  Write(p, c.bytes, v);
}

// Picks the source pixel at the scaled position: from 8 columns to 4, column 3 reads column 6.
void ScaleDown8(dx6_SurfaceDesc* d, const dx6_SurfaceDesc* s) {
  int Wd = (int)d->dwWidth, Hd = (int)d->dwHeight, Ws = (int)s->dwWidth, Hs = (int)s->dwHeight;
  for (int i = 0; i < Hd; i++)
    for (int j = 0; j < Wd; j++) Row(d, i)[j] = Row(s, (int)((int64_t)i * Hs / Hd))[(int64_t)j * Ws / Wd];
}

void ScaleDownRGB(dx6_SurfaceDesc* d, const dx6_SurfaceDesc* s) {
  // The source's layout also writes the destination, so both surfaces need the same masks.
  Comp c = CompOf(s);
  int Wd = (int)d->dwWidth, Hd = (int)d->dwHeight, Ws = (int)s->dwWidth, Hs = (int)s->dwHeight;
  for (int i = 0; i < Hd; i++) {
    // The range includes both ends. From 5 rows to 2, row 0 covers rows 0 to 1 and row 1 covers
    // rows 2 to 4.
    int r0 = (int)((int64_t)i * Hs / Hd), r1 = (int)((int64_t)(i + 1) * Hs / Hd) - 1;
    // A destination row that covers no source row takes the nearest one.
    if (r1 < r0) r1 = r0;
    for (int j = 0; j < Wd; j++) {
      int c0 = (int)((int64_t)j * Ws / Wd), c1 = (int)((int64_t)(j + 1) * Ws / Wd) - 1;
      if (c1 < c0) c1 = c0;
      int64_t sum[3] = {0, 0, 0};
      int n = 0;
      for (int y = r0; y <= r1; y++)
        for (int x = c0; x <= c1; x++) {
          int v[3];
          Split(c, Row(s, y) + (size_t)x * c.bytes, v);
          for (int k = 0; k < 3; k++) sum[k] += v[k];
          n++;
        }
      int o[3];
      // n is at least 1 here, because r1 and c1 were raised to r0 and c0 where a range was empty.
      for (int k = 0; k < 3; k++) o[k] = (int)(sum[k] / n);
      Join(c, Row(d, i) + (size_t)j * c.bytes, o);
    }
  }
}

void ScaleUp8(dx6_SurfaceDesc* d, const dx6_SurfaceDesc* s) {
  int Wd = (int)d->dwWidth, Hd = (int)d->dwHeight, Ws = (int)s->dwWidth, Hs = (int)s->dwHeight;
  for (int i = 0; i < Hs; i++) {
    int y0 = (int)((int64_t)i * Hd / Hs), y1 = (int)((int64_t)(i + 1) * Hd / Hs);
    for (int j = 0; j < Ws; j++) {
      // A block ends where the next begins: 2 columns stretched to 5 fill 0 to 1 and 2 to 4.
      int x0 = (int)((int64_t)j * Wd / Ws), x1 = (int)((int64_t)(j + 1) * Wd / Ws);
      // Every destination pixel of the source pixel's block takes it, so
      // no pixel stays unwritten.
      for (int y = y0; y < y1 && y < Hd; y++)
        for (int x = x0; x < x1 && x < Wd; x++) Row(d, y)[x] = Row(s, i)[j];
    }
  }
}

void ScaleUpRGB(dx6_SurfaceDesc* d, const dx6_SurfaceDesc* s) {
  Comp c = CompOf(s);
  int Wd = (int)d->dwWidth, Hd = (int)d->dwHeight, Ws = (int)s->dwWidth, Hs = (int)s->dwHeight;
  for (int i = 0; i < Hs; i++) {
    int y0 = (int)((int64_t)i * Hd / Hs), y1 = (int)((int64_t)(i + 1) * Hd / Hs);
    // The last row and the last column have no neighbour and blend with themselves, so their
    // blocks are flat in that direction.
    int ib = i + 1 < Hs ? i + 1 : i;
    for (int j = 0; j < Ws; j++) {
      int x0 = (int)((int64_t)j * Wd / Ws), x1 = (int)((int64_t)(j + 1) * Wd / Ws);
      int jr = j + 1 < Ws ? j + 1 : j;
      int p00[3], p01[3], p10[3], p11[3];
      Split(c, Row(s, i) + (size_t)j * c.bytes, p00);
      Split(c, Row(s, i) + (size_t)jr * c.bytes, p01);
      Split(c, Row(s, ib) + (size_t)j * c.bytes, p10);
      Split(c, Row(s, ib) + (size_t)jr * c.bytes, p11);
      // bh can be 0 when the destination is wider but lower. The loop over y then does not run, so
      // the division by bw * bh is not reached.
      int bh = y1 - y0, bw = x1 - x0;
      for (int y = y0; y < y1 && y < Hd; y++)
        for (int x = x0; x < x1 && x < Wd; x++) {
          int fy = y - y0, fx = x - x0, o[3];
          for (int k = 0; k < 3; k++) {
            // The weights add up to bw across and bh down, hence the division by both. In a 4 x 1
            // block between 0 and 8, fx = 1 gives 8 / 4 = 2.
            int64_t top = (int64_t)p00[k] * (bw - fx) + (int64_t)p01[k] * fx;
            int64_t bot = (int64_t)p10[k] * (bw - fx) + (int64_t)p11[k] * fx;
            o[k] = (int)((top * (bh - fy) + bot * fy) / ((int64_t)bw * bh));
          }
          Join(c, Row(d, y) + (size_t)x * c.bytes, o);
        }
    }
  }
}

}  // namespace

void dd_ConvertSurface(dx6_SurfaceDesc* d, const dx6_SurfaceDesc* s) {
  if (!d || !s || !d->lpSurface || !s->lpSurface) return;
  if (d->ddpfPixelFormat.dwRGBBitCount != s->ddpfPixelFormat.dwRGBBitCount) return;
  uint32_t depth = s->ddpfPixelFormat.dwRGBBitCount;
  bool idx = Indexed(s);
  if (!idx && depth != 16 && depth != 24 && depth != 32) return;
  if (d->dwWidth < 1 || d->dwHeight < 1 || s->dwWidth < 1 || s->dwHeight < 1) return;
  // Width alone picks the path and height follows: scaling down repeats rows for a taller
  // destination, and scaling up skips rows for a lower one.
  if (d->dwWidth < s->dwWidth) {
    if (idx) ScaleDown8(d, s);
    else ScaleDownRGB(d, s);
  } else if (d->dwWidth > s->dwWidth) {
    if (idx) ScaleUp8(d, s);
    else ScaleUpRGB(d, s);
  } else {
    int b = idx ? 1 : (int)depth / 8;
    // Only the rows both sides have are copied.
    uint32_t h = d->dwHeight < s->dwHeight ? d->dwHeight : s->dwHeight;
    for (uint32_t y = 0; y < h; y++) std::memcpy(Row(d, (int)y), Row(s, (int)y), (size_t)d->dwWidth * b);
  }
}

void dd_ConvertPicture(dx6_SurfaceDesc* d, void* ignored, const dx6_SurfaceDesc* s, const dx6_PaletteEntry* pal) {
  (void)ignored;
  if (!d || !s || !d->lpSurface || !s->lpSurface) return;
  if (d->dwWidth != s->dwWidth || d->dwHeight != s->dwHeight) return;
  int W = (int)d->dwWidth, H = (int)d->dwHeight;
  bool di = Indexed(d), si = Indexed(s);
  uint32_t dbits = d->ddpfPixelFormat.dwRGBBitCount, sbits = s->ddpfPixelFormat.dwRGBBitCount;
  if (dbits != sbits && !(di && si)) {
    if (dbits != 16) return;
    Comp c = CompOf(d);
    int bits[3];
    for (int k = 0; k < 3; k++) {
      // Counts the bits of each component: 0x07E0 shifted down by 5 is 0x3F, which makes 6.
      uint32_t m = c.mask[k] >> c.shift[k];
      bits[k] = 0;
      while (m & 1) { bits[k]++; m >>= 1; }
    }
    for (int y = 0; y < H; y++) {
      uint16_t* out = (uint16_t*)Row(d, y);
      const uint8_t* in = Row(s, y);
      for (int x = 0; x < W; x++) {
        int rgb[3];
        if (si && sbits == 8) {
          // The test gives the same answer for each pixel, so this returns at the first one,
          // before anything is written.
          if (!pal) return;
          rgb[0] = pal[in[x]].peRed;
          rgb[1] = pal[in[x]].peGreen;
          rgb[2] = pal[in[x]].peBlue;
        } else if (sbits == 24) {
          rgb[0] = in[3 * x];
          rgb[1] = in[3 * x + 1];
          rgb[2] = in[3 * x + 2];
        } else {
          return;
        }
        uint32_t v = 0;
        // Keeps the top bits of each 8-bit value. In a 5-6-5 format 200, 100, 50 become 25, 25, 6,
        // which join to 0xCB26.
        for (int k = 0; k < 3; k++) v |= (uint32_t)(rgb[k] >> (8 - bits[k])) << c.shift[k];
        out[x] = (uint16_t)v;
      }
    }
    return;
  }
  int b = si ? 1 : (int)sbits / 8;
  if (!si && sbits != 16 && sbits != 24 && sbits != 32) return;
  for (int y = 0; y < H; y++) std::memcpy(Row(d, y), Row(s, y), (size_t)W * b);
}
