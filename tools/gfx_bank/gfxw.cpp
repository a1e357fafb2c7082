/*
 * Packs pictures into byte blocks and writes them with an index to one file. A picture becomes a
 * shape record, records follow a bank header, and the bank becomes the data of an entry; the font
 * path renders characters into pictures first and then takes the same route. Blocks grow in a byte
 * vector, and fields known late are filled in afterwards, so the moment a size is read decides
 * what it covers.
 */
#include "gfxw.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>

// The four bytes must already exist in v; they are stored in the machine's own byte order.
static void Put32(std::vector<uint8_t>& v, size_t at, int32_t x) { memcpy(&v[at], &x, 4); }
static void Put16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = (uint8_t)(x & 255);
  v[at + 1] = (uint8_t)((x >> 8) & 255);
}
static void App32(std::vector<uint8_t>& v, int32_t x) {
  size_t n = v.size();
  v.resize(n + 4);
  Put32(v, n, x);
}

gfxw_Image gfxw_MakeImage(int w, int h, uint32_t fill) {
  gfxw_Image i;
  i.w = w;
  i.h = h;
  i.px.assign((size_t)w * h, fill);
  return i;
}

std::vector<uint8_t> gfxw_ShapeRecord(const gfxw_Image& img, int rle) {
  // The visible box; a picture without visible pixels has none (all 0).
  int minx = img.w, miny = img.h, maxx = -1, maxy = -1;
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++)
      if (img.px[(size_t)y * img.w + x] >> 24) {
        if (x < minx) minx = x;
        if (x > maxx) maxx = x;
        if (y < miny) miny = y;
        if (y > maxy) maxy = y;
      }
  if (maxx < 0) minx = miny = maxx = maxy = 0;
  // Rows are stored over the whole picture, so that its size is the
  // shape's and a picture keeps its place; an empty picture is one pixel.
  int w = img.w, h = img.h;
  // The pixel helper below answers 0 outside the picture, so this one pixel reads as transparent
  // although px is empty.
  if (w < 1 || h < 1) w = h = 1;
  std::vector<uint8_t> r(50, 0);
  Put16(r, 4, minx);
  Put16(r, 6, w);
  Put16(r, 8, miny);
  Put16(r, 10, h);
  r[12] = 2;   // three bytes a pixel
  r[13] = 0;   // copy
  Put16(r, 14, minx);
  Put16(r, 16, miny);
  Put16(r, 18, w);
  Put16(r, 20, h);
  // A negative anchor falls back to the visible box, each coordinate by itself. Glyphs set just
  // the columns, so their rows take this default.
  Put16(r, 22, img.anchor1_x >= 0 ? img.anchor1_x : minx);
  Put16(r, 24, img.anchor1_y >= 0 ? img.anchor1_y : miny);
  Put16(r, 26, img.anchor2_x >= 0 ? img.anchor2_x : maxx);
  Put16(r, 28, img.anchor2_y >= 0 ? img.anchor2_y : maxy);
  auto pixel = [&](int x, int y) -> uint32_t {
    return x < img.w && y < img.h ? img.px[(size_t)y * img.w + x] : 0;
  };
  int32_t runs = 0, pixels = 0;
  if (!rle) {
    // -1 in place of the run count marks plain rows; the row table offset and pixel count stay 0.
    Put32(r, 38, -1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t p = pixel(x, y);
        r.push_back((uint8_t)(p >> 16));
        r.push_back((uint8_t)(p >> 8));
        r.push_back((uint8_t)p);
      }
    Put32(r, 0, (int32_t)r.size());
    return r;
  }
  std::vector<uint32_t> row_at((size_t)h);
  for (int y = 0; y < h; y++) {
    // Offsets count from the start of the record, header included, so the record can go into a
    // bank unchanged.
    row_at[(size_t)y] = (uint32_t)r.size();
    size_t count_at = r.size();
    App32(r, 0);
    int n_runs = 0, x = 0;
    // With w = 5 and columns 2 and 3 visible, the runs are skip 6, count 2 and then skip 3, count
    // 0. As w is at least 1, a fully transparent row still gets one run.
    do {
      int s = x;
      while (x < w && (pixel(x, y) >> 24) == 0) x++;
      int skip = x - s;
      int b = x;
      while (x < w && (pixel(x, y) >> 24) != 0) x++;
      int n = x - b;
      // A row that ends in transparent pixels ends in a run of 0.
      App32(r, skip * 3);
      App32(r, n);
      for (int i = b; i < x; i++) {
        uint32_t p = pixel(i, y);
        r.push_back((uint8_t)(p >> 16));
        r.push_back((uint8_t)(p >> 8));
        r.push_back((uint8_t)p);
      }
      n_runs++;
      pixels += n;
    } while (x < w);
    Put32(r, count_at, n_runs);
    runs += n_runs;
  }
  Put32(r, 42, (int32_t)r.size());
  for (uint32_t off : row_at) App32(r, (int32_t)off);
  Put32(r, 38, runs);
  Put32(r, 46, pixels);
  Put32(r, 0, (int32_t)r.size());
  return r;
}

std::vector<uint8_t> gfxw_ShapeBank(const std::vector<gfxw_Image>& shapes, int kind, int end_mode, int rle,
                                    const std::vector<gfxw_Frame>& frames) {
  size_t n = shapes.size();
  if (n > GFXW_MAX_SHAPES || frames.size() > 65535) return {};
  std::vector<uint8_t> b(GFXW_BANK_HEADER, 0);
  memcpy(&b[0], "SHAPBANK", 8);
  b[8] = 1;
  b[9] = (uint8_t)kind;
  int mw = 0, mh = 0;
  Put16(b, 42, (int)n);
  b[52] = 2;   // three bytes a pixel
  b[66] = (uint8_t)end_mode;
  Put16(b, 67, (int)frames.size());
  for (size_t i = 0; i < n; i++) {
    // The bank's current size is where the record will start, so it must be read before the
    // insert.
    Put32(b, 69 + 4 * i, (int32_t)b.size());
    std::vector<uint8_t> r = gfxw_ShapeRecord(shapes[i], rle);
    int w = r[6] | r[7] << 8, h = r[10] | r[11] << 8;
    if (w > mw) mw = w;
    if (h > mh) mh = h;
    b.insert(b.end(), r.begin(), r.end());
  }
  Put16(b, 44, mw);
  Put16(b, 46, mh);
  // Taken before the frame table is appended, so this size leaves the table out.
  Put32(b, 48, (int32_t)b.size());
  if (!frames.empty()) {
    Put32(b, 62, (int32_t)b.size());
    for (const gfxw_Frame& f : frames) {
      size_t at = b.size();
      b.resize(at + 8, 0);
      b[at] = (uint8_t)f.shape;
      b[at + 1] = (uint8_t)f.duration;
    }
  }
  return b;
}

// Both values must be 0 or more, since gfxw_ShapeRecord replaces negative anchors with the visible
// box.
void gfxw_SetGlyphMetrics(gfxw_Image& img, int kerning, int advance) {
  img.anchor1_x = kerning;
  img.anchor2_x = advance;
}

std::vector<uint8_t> gfxw_FontBank(const char* ttf, int pixels, uint32_t rgb) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return {};
  FT_Face face;
  if (FT_New_Face(lib, ttf, 0, &face)) {
    FT_Done_FreeType(lib);
    return {};
  }
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels);
  // FreeType gives these in 64ths of a pixel, the descender as a negative number: 896 and -256
  // make 14 and 4, a line of 18 rows.
  int asc = (int)(face->size->metrics.ascender >> 6);
  int desc = (int)(-face->size->metrics.descender >> 6);
  int lh = asc + desc;
  std::vector<gfxw_Image> glyphs(256);
  for (int c = 0; c < 256; c++) {
    gfxw_Image& g = glyphs[c];
    // Skipped or unloadable characters keep this picture of no width, so that shape numbers stay
    // equal to character codes.
    g = gfxw_MakeImage(0, lh);
    if (c <= 32 || (c >= 0x7F && c < 0xA0)) continue;
    if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
    FT_GlyphSlot s = face->glyph;
    int left = s->bitmap_left;
    // A glyph reaching left of the pen starts at column 0 and records the overhang: bearing -2,
    // width 9 and advance 10 give kern 2, w 9, adv 7. A positive bearing becomes blank columns
    // instead.
    int kern = left < 0 ? -left : 0;
    int x0 = left < 0 ? 0 : left;
    int w = x0 + (int)s->bitmap.width;
    int adv = (int)(s->advance.x >> 6) - 1 - kern;
    if (w < 1) w = 1;
    g = gfxw_MakeImage(w, lh);
    int top = asc - s->bitmap_top;
    for (unsigned r = 0; r < s->bitmap.rows; r++) {
      int y = top + (int)r;
      if (y < 0 || y >= lh) continue;
      for (unsigned col = 0; col < s->bitmap.width; col++) {
        int cov = s->bitmap.buffer[r * s->bitmap.pitch + col];
        if (cov < 72) continue;
        // Edges darker by their coverage; never pure black.
        auto ch = [&](int sh) { int v = (int)((rgb >> sh) & 255) * (cov + 64) / 319; return v < 24 ? 24 : v; };
        // Coverage 255 gives (255 + 64) / 319 = 1, the plain colour; at the threshold of 72 a
        // channel of 255 drops to 108.
        g.px[(size_t)y * w + x0 + col] = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
      }
    }
    gfxw_SetGlyphMetrics(g, kern, adv < 0 ? 0 : adv);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  // A bank holds at most 255 shapes: the font covers the character codes
  // 0 to 254 ("\xFF" has no glyph).
  glyphs.resize(GFXW_MAX_SHAPES);
  return gfxw_ShapeBank(glyphs, 1, 0, 1);
}

int gfxw_WriteBank(const char* path, const std::vector<gfxw_Entry>& entries) {
  if (entries.size() > 2048) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  int32_t n = (int32_t)entries.size();
  std::vector<uint8_t> index(4 + 84 * entries.size(), 0);
  Put32(index, 0, n);
  int32_t off = (int32_t)index.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const gfxw_Entry& e = entries[i];
    size_t at = 4 + 84 * i;
    snprintf((char*)&index[at], 48, "%s", e.name.c_str());
    // Offsets assume that the loop below writes the blocks in this same order. Two entries make an
    // index of 172 bytes, so a first block of 100 bytes lies at 172 and the second at 272.
    Put32(index, at + 48, e.data.empty() ? 0 : off);
    Put32(index, at + 56, (int32_t)e.data.size());
    Put32(index, at + 60, e.type);
    Put32(index, at + 68, e.flags);
    Put32(index, at + 76, e.parent);
    Put16(index, at + 80, e.width);
    Put16(index, at + 82, e.height);
    off += (int32_t)e.data.size();
  }
  int ok = fwrite(index.data(), 1, index.size(), f) == index.size();
  for (auto& e : entries) {
    if (!ok || e.data.empty()) continue;
    // The entries are const, so the name goes into a copy. It fits in bytes 10 to 41 and leaves
    // the size alone, which keeps the offsets valid.
    std::vector<uint8_t> d = e.data;
    // A shape bank carries its entry's name for messages.
    if (d.size() >= GFXW_BANK_HEADER && memcmp(d.data(), "SHAPBANK", 8) == 0 && !d[10])
      snprintf((char*)&d[10], 32, "%s", e.name.c_str());
    ok = fwrite(d.data(), 1, d.size(), f) == d.size();
  }
  // fclose stands first so that the file is closed after a failed write too, and a failed final
  // flush counts as failure.
  return fclose(f) == 0 && ok;
}
