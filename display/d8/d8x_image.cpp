// Image files: BMP and PNG decoding, textures made from them, and saving
// surfaces for screenshots.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "d8_internal.h"
#include "d8x.h"
#include "bmp.h"
#include "err.h"
#include "mem.h"

namespace {

// Turns BMP and PNG data into 0xAARRGGBB arrays, makes textures from them, and writes such arrays
// back to files. d8x_DecodeImage picks the decoder; d8x_CreateTextureFromFileInMemoryEx then
// resizes, applies the colour key, packs level 0 and lets d8x_FilterTexture derive the smaller
// levels. Saving runs the other way: surface pixels are read, cropped, made opaque and handed to a
// writer. A successful decode allocates the pixels, and the caller returns them with
// d8x_FreeImage. Both decoders refuse sides above the limit here before they allocate.
enum { MAX_IMAGE_SIDE = 8192 };

// Assembled byte by byte because bitmap fields are little-endian and may lie at unaligned
// addresses: 34 12 in hex reads as 0x1234.
uint32_t U16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
int32_t S32(const uint8_t* p) { return (int32_t)U32(p); }

// Position and width of a channel mask.
void MaskShift(uint32_t mask, int* shift, int* bits) {
  *shift = 0;
  *bits = 0;
  // Without this return the first loop would never end, since a zero mask has no set bit to stop
  // at. For 0xF800 the result is shift 11, bits 5.
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    (*shift)++;
  }
  while (mask & 1) {
    mask >>= 1;
    (*bits)++;
  }
}

// Brings a channel of any width to 8 bits: wide ones keep their top 8 bits, narrow ones are
// stretched so that full scale stays full scale.
uint32_t Channel(uint32_t v, int shift, int bits) {
  if (bits == 0) return 0;
  uint32_t c = (v >> shift) & ((1u << bits) - 1);
  if (bits >= 8) return c >> (bits - 8);
  // Widen by repeating the top bits.
  uint32_t r = 0;
  // For 5 bits, c = 16 is repeated to the 10 bits 1000010000 (528), and 528 >> 2 gives 132; c = 31
  // gives 255. A plain shift by 3 would stop at 248.
  for (int have = 0; have < 8; have += bits) r = (r << bits) | c;
  // The number of bits collected by the loop: 8 rounded up to a multiple of bits, 10 for a 5-bit
  // channel.
  int total = ((8 + bits - 1) / bits) * bits;
  return (r >> (total - 8)) & 255;
}

// Returns 0 so that the decoder can report and leave in one statement.
int Fail(const char* why) {
  err_Messagef("d8x_DecodeBMP(): %s", why);
  return 0;
}

// Returns a new array that the caller must free, or null when memory runs out; src is left as it
// is.
uint32_t* Resample(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  uint32_t* dst = (uint32_t*)m_alloc_debug((size_t)dw * dh * 4, "d8x:Image");
  if (!dst) return nullptr;
  // Box average over the source area each target pixel covers (point
  // sampling where the image grows).
  for (uint32_t y = 0; y < dh; y++) {
    // Each range ends where the next begins, so when shrinking no source row is skipped or used
    // twice: 5 rows to 2 gives rows 0-1 and 2-4. The product is taken in 64 bits to avoid
    // overflow.
    uint32_t y0 = (uint32_t)((uint64_t)y * sh / dh), y1 = (uint32_t)((uint64_t)(y + 1) * sh / dh);
    // When growing, a range can be empty; 2 rows to 4 gives 0..0 for the first. Widening it to one
    // row also keeps n from being 0 in the division below.
    if (y1 <= y0) y1 = y0 + 1;
    for (uint32_t x = 0; x < dw; x++) {
      uint32_t x0 = (uint32_t)((uint64_t)x * sw / dw), x1 = (uint32_t)((uint64_t)(x + 1) * sw / dw);
      if (x1 <= x0) x1 = x0 + 1;
      uint32_t acc[4] = {0, 0, 0, 0}, n = 0;
      for (uint32_t yy = y0; yy < y1; yy++)
        for (uint32_t xx = x0; xx < x1; xx++) {
          uint32_t c = src[(size_t)yy * sw + xx];
          acc[0] += c >> 24;
          acc[1] += (c >> 16) & 255;
          acc[2] += (c >> 8) & 255;
          acc[3] += c & 255;
          n++;
        }
      // Adding n / 2 rounds to nearest: the average of 0 and 255 becomes 128. Channels are
      // averaged separately, with colour not weighted by alpha.
      dst[(size_t)y * dw + x] = (acc[0] + n / 2) / n << 24 | (acc[1] + n / 2) / n << 16 |
                                (acc[2] + n / 2) / n << 8 | (acc[3] + n / 2) / n;
    }
  }
  return dst;
}

// Packs straight into the texture's own memory, so t->data[level] must not be null. argb must hold
// the level's full w * h pixels without row padding, while the target rows advance by pitch.
void WriteLevel(d8_Texture* t, uint32_t level, const uint32_t* argb) {
  uint32_t w = t->surfaces[level].w, h = t->surfaces[level].h;
  for (uint32_t y = 0; y < h; y++)
    d8_PackPixels(t->format, argb + (size_t)y * w, w, t->data[level] + (size_t)y * t->pitch[level]);
}

}  // namespace

void d8x_FreeImage(d8x_Image* img) {
  if (!img) return;
  m_free(img->pixels);
  img->pixels = nullptr;
  img->width = img->height = 0;
}

// The headers are checked before the pixels are allocated. out is cleared first and filled only at
// the end, so a failure leaves pixels null.
int d8x_DecodeBMP(const void* data, uint32_t size, d8x_Image* out) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  const uint8_t* p = (const uint8_t*)data;
  // 14 bytes of file header plus the 40-byte info header; this one test covers the fixed header
  // fields read below.
  if (!p || size < 14 + 40) return Fail("data too short for a bitmap header");
  if (p[0] != 'B' || p[1] != 'M') return Fail("not a bitmap (no \"BM\")");
  uint32_t off_bits = U32(p + 10);
  const uint8_t* ih = p + 14;
  uint32_t ih_size = U32(ih);
  // Written as a subtraction because 14 + ih_size could wrap for a huge value; size is at least 54
  // here, so size - 14 cannot.
  if (ih_size < 40 || ih_size > size - 14) return Fail("unsupported or truncated info header");
  int32_t w = S32(ih + 4), h = S32(ih + 8);
  uint32_t planes = U16(ih + 12), bpp = U16(ih + 14), comp = U32(ih + 16);
  uint32_t clr_used = U32(ih + 32);
  if (planes != 1) return Fail("plane count is not 1");
  // INT32_MIN is refused because its negation does not fit in an int32_t. Other negative heights
  // mean that the top row comes first.
  if (w <= 0 || h == 0 || h == INT32_MIN) return Fail("bad dimensions");
  int top_down = h < 0;
  uint32_t uw = (uint32_t)w, uh = (uint32_t)(h < 0 ? -h : h);
  if (uw > MAX_IMAGE_SIDE || uh > MAX_IMAGE_SIDE) return Fail("dimensions too large");
  if (bpp != 8 && bpp != 24 && bpp != 32) return Fail("only 8, 24 and 32 bits per pixel are read");
  uint32_t rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF, amask = 0;
  if (comp == 3) {
    if (bpp != 32) return Fail("bit fields need 32 bits per pixel");
    // The masks follow the 40-byte header (or lie inside a longer one).
    if (14 + 40 + 12 > size) return Fail("truncated bit-field masks");
    // Offset 40 from the info header is right in both cases: directly behind a 40-byte header, or
    // inside a longer one.
    rmask = U32(ih + 40);
    gmask = U32(ih + 44);
    bmask = U32(ih + 48);
    // Only a header of at least 56 bytes has an alpha mask. Otherwise amask stays 0 and the
    // picture is decoded as opaque.
    if (ih_size >= 56 && 14 + 56 <= size) amask = U32(ih + 52);
  } else if (comp == 1 && bpp == 8) {
    // Run-length 8-bit pictures go through the game's own bitmap reader,
    // which checks every run against the picture and the data.
    uint8_t* rgb = (uint8_t*)m_alloc_debug((size_t)uw * uh * 3, "d8x:ImageRle");
    // px is also null when rgb could not be allocated, so the one test of px below covers both.
    uint32_t* px = rgb ? (uint32_t*)m_alloc_debug((size_t)uw * uh * 4, "d8x:Image") : nullptr;
    if (!px || !bmp_LoadBMPMemory(p, size, rgb, nullptr, BMP_PIXELS | BMP_RGB, nullptr, nullptr)) {
      m_free(rgb);
      m_free(px);
      return Fail(px ? "broken run-length data" : "out of memory");
    }
    for (size_t i = 0; i < (size_t)uw * uh; i++)
      px[i] = 0xFF000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    m_free(rgb);
    out->width = uw;
    out->height = uh;
    out->pixels = px;
    out->has_alpha = 0;
    out->bits = 8;
    return 1;
  } else if (comp != 0) {
    return Fail("compressed bitmaps other than 8-bit run-length are not read");
  }
  uint32_t palette[256];
  if (bpp == 8) {
    // A count of 0 stands for the full 256 entries.
    uint32_t n = clr_used ? clr_used : 256;
    if (n > 256) return Fail("palette larger than 256 entries");
    uint64_t pal_off = 14ull + ih_size + (comp == 3 ? 12 : 0);
    // The palette has to end before both the end of the data and the start of the pixels; the
    // 64-bit sums cannot wrap.
    if (pal_off + 4ull * n > size || pal_off + 4ull * n > off_bits) return Fail("truncated palette");
    // Entries past n become opaque black, so any pixel byte finds a defined colour without a check
    // in the pixel loop.
    for (uint32_t i = 0; i < 256; i++) {
      if (i < n) {
        const uint8_t* e = p + pal_off + 4 * i;
        palette[i] = 0xFF000000u | (uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0];
      } else {
        palette[i] = 0xFF000000u;
      }
    }
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes.
  uint64_t stride = ((uint64_t)uw * bpp + 31) / 32 * 4;
  if (off_bits < 14 + ih_size || off_bits > size) return Fail("pixel offset past the end of the data");
  // Checks the whole pixel area at once; the row loop relies on it and tests no bounds itself.
  if ((uint64_t)off_bits + stride * uh > size) return Fail("truncated pixel data");
  uint32_t* px = (uint32_t*)m_alloc_debug((size_t)uw * uh * 4, "d8x:Image");
  if (!px) return Fail("out of memory");
  int rs, rb, gs, gb, bs, bb, as, ab;
  MaskShift(rmask, &rs, &rb);
  MaskShift(gmask, &gs, &gb);
  MaskShift(bmask, &bs, &bb);
  MaskShift(amask, &as, &ab);
  for (uint32_t y = 0; y < uh; y++) {
    // Bottom-up files store the last row first: with 4 rows, output row 0 comes from file row 3.
    const uint8_t* row = p + off_bits + stride * (top_down ? y : uh - 1 - y);
    uint32_t* o = px + (size_t)y * uw;
    for (uint32_t x = 0; x < uw; x++) {
      if (bpp == 8) {
        o[x] = palette[row[x]];
      } else if (bpp == 24) {
        const uint8_t* e = row + 3 * x;
        o[x] = 0xFF000000u | (uint32_t)e[2] << 16 | (uint32_t)e[1] << 8 | e[0];
      } else {
        uint32_t v = U32(row + 4 * x);
        // Channel() gives 0 for a missing channel, which would make a picture without an alpha
        // mask fully transparent, hence the explicit 255.
        uint32_t a = ab ? Channel(v, as, ab) : 255;
        o[x] = a << 24 | Channel(v, rs, rb) << 16 | Channel(v, gs, gb) << 8 | Channel(v, bs, bb);
      }
    }
  }
  out->width = uw;
  out->height = uh;
  out->pixels = px;
  out->has_alpha = ab != 0;
  out->bits = (int)bpp;
  return 1;
}

// Reads in libpng's two steps: the begin call parses the header, the finish call converts the
// pixels into our buffer. Every exit between the two must call png_image_free.
int d8x_DecodePNG(const void* data, uint32_t size, d8x_Image* out) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!data || !png_image_begin_read_from_memory(&img, data, size)) {
    err_Messagef("d8x_DecodePNG(): %s", img.message[0] ? img.message : "not a PNG image");
    png_image_free(&img);
    return 0;
  }
  if (img.width == 0 || img.height == 0 || img.width > MAX_IMAGE_SIDE || img.height > MAX_IMAGE_SIDE) {
    err_Messagef("d8x_DecodePNG(): bad dimensions %ux%u", img.width, img.height);
    png_image_free(&img);
    return 0;
  }
  // Must be read before the next line replaces the file's format with the requested one.
  int alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  img.format = PNG_FORMAT_BGRA;   // 0xAARRGGBB words in memory
  uint32_t* px = (uint32_t*)m_alloc_debug((size_t)img.width * img.height * 4, "d8x:Image");
  // Row stride 0 means tightly packed rows. No background colour is needed because the requested
  // format keeps alpha.
  if (!px || !png_image_finish_read(&img, nullptr, px, 0, nullptr)) {
    err_Messagef("d8x_DecodePNG(): %s", px ? img.message : "out of memory");
    m_free(px);
    png_image_free(&img);
    return 0;
  }
  out->width = img.width;
  out->height = img.height;
  out->pixels = px;
  out->has_alpha = alpha;
  // Derived from the alpha flag alone, so a greyscale or palette file without alpha also gives 24.
  out->bits = alpha ? 32 : 24;
  return 1;
}

// Anything without the PNG signature, null data included, goes to the bitmap decoder, which then
// reports the reason.
int d8x_DecodeImage(const void* data, uint32_t size, d8x_Image* out) {
  const uint8_t* p = (const uint8_t*)data;
  if (p && size >= 8 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G')
    return d8x_DecodePNG(data, size, out);
  return d8x_DecodeBMP(data, size, out);
}

d8_Result d8x_CreateTexture(d8_Device* dev, uint32_t width, uint32_t height, uint32_t levels,
                            uint32_t usage, int format, int pool, d8_Texture** out) {
  // D8X_DEFAULT arrives as 0xFFFFFFFF in the unsigned parameter; 0 asks for the whole chain.
  if ((int)levels == D8X_DEFAULT) levels = 0;
  return d8_CreateTexture(dev, width, height, levels, usage, format, pool, out);
}

// Rebuilds the levels below src_level, each from the one before it. The chain is averaged in
// unpacked 32-bit pixels, so what a smaller format loses in packing is not carried from level to
// level.
d8_Result d8x_FilterTexture(d8_Texture* t, const void* palette, uint32_t src_level, uint32_t filter) {
  (void)palette;
  (void)filter;
  if (!t || src_level >= t->levels || !t->data[src_level]) return D8ERR_INVALIDCALL;
  uint32_t sw = t->surfaces[src_level].w, sh = t->surfaces[src_level].h;
  uint32_t* src = (uint32_t*)m_alloc_debug((size_t)sw * sh * 4, "d8x:Image");
  if (!src) return D8ERR_OUTOFMEMORY;
  for (uint32_t y = 0; y < sh; y++)
    d8_UnpackPixels(t->format, t->data[src_level] + (size_t)y * t->pitch[src_level], sw, src + (size_t)y * sw);
  for (uint32_t l = src_level + 1; l < t->levels; l++) {
    uint32_t w = t->surfaces[l].w, h = t->surfaces[l].h;
    uint32_t* dst = Resample(src, sw, sh, w, h);
    if (!dst) break;
    WriteLevel(t, l, dst);
    d8_LockedRect lr;
    if (d8_TexLockRect(t, l, &lr, nullptr, 0) == D8_OK) d8_TexUnlockRect(t, l);
    // The level just written becomes the source of the next, so at most two buffers are alive, and
    // the last one is freed after the loop.
    m_free(src);
    src = dst;
    sw = w;
    sh = h;
  }
  m_free(src);
  return D8_OK;
}

d8_Result d8x_CreateTextureFromFileInMemoryEx(d8_Device* dev, const void* data, uint32_t size,
                                              uint32_t width, uint32_t height, uint32_t levels,
                                              uint32_t usage, int format, int pool, uint32_t filter,
                                              uint32_t mip_filter, uint32_t color_key,
                                              d8x_ImageInfo* info, d8_Texture** out) {
  (void)filter;
  (void)mip_filter;
  if (out) *out = nullptr;
  if (!dev || !out) return D8ERR_INVALIDCALL;
  d8x_Image img;
  if (!d8x_DecodeImage(data, size, &img)) {
    err_Messagef("d8x_CreateTextureFromFileInMemoryEx(): %s", err_LastMessage());
    return D8ERR_INVALIDCALL;
  }
  // Describes the decoded file, not the texture, so it is filled before width and height take
  // their final values.
  if (info) *info = {img.width, img.height, 1, 1, img.has_alpha ? D8FMT_A8R8G8B8 : D8FMT_X8R8G8B8};
  if (width == 0 || (int)width == D8X_DEFAULT) width = img.width;
  if (height == 0 || (int)height == D8X_DEFAULT) height = img.height;
  if ((int)levels == D8X_DEFAULT) levels = 0;
  // A colour key needs an alpha format even for an opaque file, or the keyed pixels could not
  // become transparent.
  if (format == D8FMT_UNKNOWN)
    format = img.has_alpha || color_key ? D8FMT_A8R8G8B8 : D8FMT_X8R8G8B8;
  // px is the decoder's buffer unless a resize replaces it; the comparison at the end depends on
  // this to avoid freeing the same memory twice.
  uint32_t* px = img.pixels;
  if (width != img.width || height != img.height) {
    px = Resample(img.pixels, img.width, img.height, width, height);
    if (!px) {
      d8x_FreeImage(&img);
      return D8ERR_OUTOFMEMORY;
    }
  }
  // Works on the final-size pixels, after any resize, and compares all 32 bits: 0xFFFF00FF matches
  // opaque magenta, 0x00FF00FF does not.
  if (color_key) {
    for (size_t i = 0; i < (size_t)width * height; i++)
      if (px[i] == color_key) px[i] = 0;
  }
  d8_Texture* t = nullptr;
  d8_Result r = d8_CreateTexture(dev, width, height, levels, usage, format, pool, &t);
  // WriteLevel needs the texture's own pixel memory, so a texture created without it is given back
  // and refused.
  if (r == D8_OK && !t->data[0]) {
    d8_TexRelease(t);
    r = D8ERR_INVALIDCALL;
  }
  if (r == D8_OK) {
    d8_LockedRect lr;
    d8_TexLockRect(t, 0, &lr, nullptr, 0);
    WriteLevel(t, 0, px);
    d8_TexUnlockRect(t, 0);
    // Has to follow WriteLevel, since it reads level 0 back as its source.
    if (t->levels > 1) d8x_FilterTexture(t, nullptr, 0, 0);
    *out = t;
  }
  if (px != img.pixels) m_free(px);
  d8x_FreeImage(&img);
  return r;
}

// ------------------------------------------------------------------ saving

int d8x_WritePNG(const char* path, const uint32_t* pixels, uint32_t w, uint32_t h) {
  if (!path || !pixels || !w || !h) return 0;
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_BGRA;
  // The 0 after path keeps 8 bits per channel, and row stride 0 means packed rows. Alpha is
  // written as it stands in the pixels.
  int ok = png_image_write_to_file(&img, path, 0, pixels, 0, nullptr);
  if (!ok) err_Messagef("d8x_WritePNG(): %s: %s", path, img.message);
  png_image_free(&img);
  return ok ? 1 : 0;
}

int d8x_WriteBMP(const char* path, const uint32_t* pixels, uint32_t w, uint32_t h) {
  if (!path || !pixels || !w || !h) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) {
    err_Messagef("d8x_WriteBMP(): cannot write %s", path);
    return 0;
  }
  // Rounds the row up to 4 bytes: w = 5 gives (15 + 3) & ~3 = 16. The row write and the size
  // fields in the header both depend on it.
  uint32_t stride = (w * 3 + 3) & ~3u;
  uint32_t image = stride * h;
  // The remaining bytes start at zero, so fields not set below, such as compression, are written
  // as 0.
  uint8_t hdr[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) hdr[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, 54 + image);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  // A positive height declares a bottom-up picture, which is why the loop below takes the source
  // rows from last to first.
  put32(22, h);
  hdr[26] = 1;
  hdr[28] = 24;
  put32(34, image);
  int ok = fwrite(hdr, 1, 54, f) == 54;
  uint8_t row[3 * MAX_IMAGE_SIDE + 4];
  for (uint32_t y = 0; ok && y < h; y++) {
    const uint32_t* src = pixels + (size_t)(h - 1 - y) * w;
    // Clears the padding too, so no stale stack bytes reach the file.
    memset(row, 0, stride);
    for (uint32_t x = 0; x < w; x++) {
      row[3 * x] = (uint8_t)src[x];
      row[3 * x + 1] = (uint8_t)(src[x] >> 8);
      row[3 * x + 2] = (uint8_t)(src[x] >> 16);
    }
    ok = fwrite(row, 1, stride, f) == stride;
  }
  // Buffered data may be written only at close, so a failure here counts as a failed write.
  if (fclose(f) != 0) ok = 0;
  if (!ok) err_Messagef("d8x_WriteBMP(): writing %s failed", path);
  return ok;
}

int d8x_ReadImageFile(const char* path, d8x_Image* out) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  // Refuses empty files, a failed ftell (-1) and anything above 64 MiB before allocating.
  if (n <= 0 || n > (64l << 20)) {
    fclose(f);
    return 0;
  }
  void* buf = m_alloc_debug((size_t)n, "d8x:File");
  int ok = buf && fread(buf, 1, (size_t)n, f) == (size_t)n;
  fclose(f);
  if (ok) ok = d8x_DecodeImage(buf, (uint32_t)n, out);
  // The decoded pixels are a separate allocation, so the file buffer can go whether or not
  // decoding succeeded.
  m_free(buf);
  return ok;
}

d8_Result d8x_SaveSurfaceToFile(const char* path, int file_format, d8_Surface* surface,
                                const void* palette, const d8_Rect* rect) {
  (void)palette;
  if (!path || !surface) return D8ERR_INVALIDCALL;
  if (file_format != D8XIFF_BMP && file_format != D8XIFF_PNG) {
    err_Messagef("d8x_SaveSurfaceToFile(): file format %d is not written", file_format);
    return D8ERR_INVALIDCALL;
  }
  d8_SurfaceDesc d;
  if (d8_SurfaceGetDesc(surface, &d) != D8_OK || !d.Width || !d.Height) return D8ERR_INVALIDCALL;
  uint32_t* px = (uint32_t*)m_alloc_debug((size_t)d.Width * d.Height * 4, "d8x:Screenshot");
  if (!px) return D8ERR_OUTOFMEMORY;
  // Reads the entire surface even when only a rectangle is wanted; the crop is made afterwards in
  // the same buffer.
  d8_Result r = d8_SurfaceReadPixels(surface, px, d.Width, d.Height);
  uint32_t x0 = 0, y0 = 0, w = d.Width, h = d.Height;
  if (r == D8_OK && rect) {
    // right and bottom are exclusive, so they may equal the surface size. An empty or partly
    // outside rectangle is refused, not clipped.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        (uint32_t)rect->right > d.Width || (uint32_t)rect->bottom > d.Height) {
      r = D8ERR_INVALIDCALL;
    } else {
      x0 = (uint32_t)rect->left;
      y0 = (uint32_t)rect->top;
      w = (uint32_t)(rect->right - rect->left);
      h = (uint32_t)(rect->bottom - rect->top);
      // Packs the cropped rows to the front. On a 640-wide surface with left 100, top 50 and width
      // 200, row 0 moves from pixel 32100 to 0 and row 1 from 32740 to 200. Source and target may
      // overlap, hence memmove; going top to bottom never overwrites a row still to be moved.
      for (uint32_t y = 0; y < h; y++) memmove(px + (size_t)y * w, px + (size_t)(y0 + y) * d.Width + x0, w * 4);
    }
  }
  if (r == D8_OK) {
    // Screenshots are opaque.
    for (size_t i = 0; i < (size_t)w * h; i++) px[i] |= 0xFF000000u;
    int ok = file_format == D8XIFF_PNG ? d8x_WritePNG(path, px, w, h) : d8x_WriteBMP(path, px, w, h);
    if (!ok) r = D8ERR_INVALIDCALL;
  }
  m_free(px);
  return r;
}
