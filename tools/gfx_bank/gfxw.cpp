#include "gfxw.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>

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
  std::vector<uint8_t> r(50, 0);
  Put16(r, 4, img.x_offset);
  Put16(r, 6, img.w);
  Put16(r, 8, img.y_offset);
  Put16(r, 10, img.h);
  memcpy(&r[14], img.refpoints, 24);
  Put32(r, 38, rle ? 0 : -1);
  for (int y = 0; y < img.h; y++) {
    const uint32_t* row = img.px.data() + (size_t)y * img.w;
    if (!rle) {
      for (int x = 0; x < img.w; x++) {
        r.push_back((uint8_t)(row[x] >> 16));
        r.push_back((uint8_t)(row[x] >> 8));
        r.push_back((uint8_t)row[x]);
      }
      continue;
    }
    size_t count_at = r.size();
    App32(r, 0);
    int runs = 0, x = 0;
    while (x < img.w) {
      int s = x;
      while (x < img.w && (row[x] >> 24) == 0) x++;
      int skip = x - s;
      int b = x;
      while (x < img.w && (row[x] >> 24) != 0) x++;
      int n = x - b;
      if (!n) break;   // trailing transparent pixels need no run
      App32(r, skip * 3);
      App32(r, n);
      for (int i = b; i < x; i++) {
        r.push_back((uint8_t)(row[i] >> 16));
        r.push_back((uint8_t)(row[i] >> 8));
        r.push_back((uint8_t)row[i]);
      }
      runs++;
    }
    Put32(r, count_at, runs);
  }
  Put32(r, 0, (int32_t)r.size());
  return r;
}

std::vector<uint8_t> gfxw_ShapeBank(const std::vector<gfxw_Image>& shapes, int kind, int end_mode, int rle) {
  size_t n = shapes.size();
  std::vector<uint8_t> b(69 + 4 * n, 0);
  memcpy(&b[0], "SHPBANK", 7);
  b[9] = (uint8_t)kind;
  int mw = 0, mh = 0;
  for (auto& s : shapes) {
    if (s.w > mw) mw = s.w;
    if (s.h > mh) mh = s.h;
  }
  Put16(b, 42, (int)n);
  Put16(b, 44, mw);
  Put16(b, 46, mh);
  b[66] = (uint8_t)end_mode;
  for (size_t i = 0; i < n; i++) {
    Put32(b, 69 + 4 * i, (int32_t)b.size());
    std::vector<uint8_t> r = gfxw_ShapeRecord(shapes[i], rle);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

void gfxw_SetGlyphMetrics(gfxw_Image& img, int kerning, int advance) {
  img.refpoints[9] = (uint8_t)(kerning & 255);
  img.refpoints[10] = (uint8_t)((kerning >> 8) & 255);
  img.refpoints[13] = (uint8_t)(advance & 255);
  img.refpoints[14] = (uint8_t)((advance >> 8) & 255);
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
  int asc = (int)(face->size->metrics.ascender >> 6);
  int desc = (int)(-face->size->metrics.descender >> 6);
  int lh = asc + desc;
  std::vector<gfxw_Image> glyphs(256);
  for (int c = 0; c < 256; c++) {
    gfxw_Image& g = glyphs[c];
    g = gfxw_MakeImage(0, lh);
    if (c <= 32 || (c >= 0x7F && c < 0xA0)) continue;
    if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
    FT_GlyphSlot s = face->glyph;
    int left = s->bitmap_left;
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
        g.px[(size_t)y * w + x0 + col] = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
      }
    }
    gfxw_SetGlyphMetrics(g, kern, adv < 0 ? 0 : adv);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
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
  for (auto& e : entries)
    if (ok && !e.data.empty()) ok = fwrite(e.data.data(), 1, e.data.size(), f) == e.data.size();
  return fclose(f) == 0 && ok;
}
