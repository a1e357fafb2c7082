// Writer of the graphics bank: shape banks (run-length or raw rows), font
// banks rendered with FreeType, raw entries, and the ".gfx" index file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as 0xAARRGGBB words, top row first; alpha 0 is transparent.
// The anchors are the two marked points of a shape (-1: the defaults, the
// first and the last visible column and row); font glyphs keep their left
// bearing and advance in the anchor columns.
struct gfxw_Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  int anchor1_x = -1, anchor1_y = -1, anchor2_x = -1, anchor2_y = -1;
};

// The bank layout.
enum { GFXW_BANK_HEADER = 2117, GFXW_MAX_SHAPES = 255 };

// One frame of a bank's animation: the shape and its duration in units of
// three ticks.
struct gfxw_Frame {
  int shape, duration;
};

gfxw_Image gfxw_MakeImage(int w, int h, uint32_t fill = 0);

// One shape record of three-byte pixels (50-byte header, the rows as runs
// of visible pixels after transparent skips, then the row table); rle 0
// writes plain rows of triples.
std::vector<uint8_t> gfxw_ShapeRecord(const gfxw_Image& img, int rle);
// A shape bank ("SHAPBANK", 2117-byte header with the offsets of up to 255
// shapes and a palette, the records, then the frame table when there are
// frames). kind goes into the unused byte 9: 2 marks a bank that
// game_d3d8 keeps uncompressed. Empty when there are too many shapes.
std::vector<uint8_t> gfxw_ShapeBank(const std::vector<gfxw_Image>& shapes, int kind, int end_mode, int rle = 1,
                                    const std::vector<gfxw_Frame>& frames = {});

// Glyph metrics: the left bearing in the first anchor's column, the advance
// in the second's.
void gfxw_SetGlyphMetrics(gfxw_Image& img, int kerning, int advance);
// A font bank of 255 glyphs (shape n = Latin-1 character n, up to 254) rendered from a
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
