// Writer of the graphics bank: shape banks (run-length or raw rows), font
// banks rendered with FreeType, raw entries, and the ".gfx" index file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as 0xAARRGGBB words, top row first; alpha 0 is transparent.
struct gfxw_Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  int16_t x_offset = 0, y_offset = 0;
  uint8_t refpoints[24] = {};
};

gfxw_Image gfxw_MakeImage(int w, int h, uint32_t fill = 0);

// One shape record (50-byte header + rows); rle 0 writes raw triples.
std::vector<uint8_t> gfxw_ShapeRecord(const gfxw_Image& img, int rle);
// A shape bank: header, offset table, records.
std::vector<uint8_t> gfxw_ShapeBank(const std::vector<gfxw_Image>& shapes, int kind, int end_mode, int rle = 1);

// Glyph metrics live in the reference points: kerning at bytes 9..10,
// advance at bytes 13..14.
void gfxw_SetGlyphMetrics(gfxw_Image& img, int kerning, int advance);
// A font bank of 256 glyphs (byte n = Latin-1 character n) rendered from a
// TrueType file at the pixel size; empty on failure.
std::vector<uint8_t> gfxw_FontBank(const char* ttf, int pixels, uint32_t rgb);

struct gfxw_Entry {
  std::string name;
  int type = 1;
  int flags = 0;
  int parent = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> data;   // empty for a sub-entry
};
// Writes the index and the data blocks; 1 on success.
int gfxw_WriteBank(const char* path, const std::vector<gfxw_Entry>& entries);
