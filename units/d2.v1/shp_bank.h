// Shape banks as the game holds them whichever display backend the program
// has: a bank record with one shape record a shape, and the drawing entries
// the game calls by the same name on both. The Direct3D 8 backend turns the
// shapes into texture tiles; the DirectDraw backend keeps the bank as run-
// length records converted to the display format and points each shape at
// its record. Each backend leaves the other's fields empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx_surface.h"

// SHP_BANK_HEADER: where the shapes start in a bank file; SHP_RECORD_HEADER:
// the fixed part of a shape record.
enum { SHP_BANK_HEADER = 2117, SHP_RECORD_HEADER = 50 };

struct shp_Coord;

struct shp_Shape {
  int16_t x_offset;
  uint16_t width;
  int16_t y_offset;
  uint16_t height;
  uint8_t refpoints[24];         // the record's bytes 14..37: the box again and the anchors
  int32_t tile_count;            // Direct3D 8: the texture tiles
  gfx_Surface** tiles;
  int32_t coord_count;
  shp_Coord* coords;
  int32_t tile_side;
  const uint8_t* rle;            // DirectDraw: the shape's record in the bank's converted bytes
};

struct shp_ShapeBank {
  int32_t kind;
  uint16_t count;
  uint16_t max_width, max_height;
  uint8_t end_mode;
  uint16_t extra;
  uint16_t raw_count;
  shp_Shape** shapes;
  int32_t compress;
  uint8_t* rle;                  // DirectDraw: the whole bank in the display format
};

// The clip rectangle of shapes (left, top inclusive; right, bottom exclusive).
extern int shp_ClipLeft, shp_ClipTop, shp_ClipRight, shp_ClipBottom;

// A bank from the raw bytes of a bank file (size bytes), checked whole
// first; null with a message when it is refused.
shp_ShapeBank* shp_CreateShapeBank(const uint8_t* raw, size_t size);
void shp_FreeShapeBank(shp_ShapeBank* bank);
shp_Shape* shp_GetBankShape(shp_ShapeBank* bank, int n);

// Shape n of a bank at x, y as stored, darkened, brightened and in the draw
// colour; 1 drawn (or drawing is off), 0 for no such shape.
int shp_ShowShapeFromBank(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n);
int shp_ShowShapeFromBankDark(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n);
int shp_ShowShapeFromBankBright(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n);
int shp_ShowShapeFromBankColour(int x, int y, gfx_Surface* surface, shp_ShapeBank* bank, int n);

// Animations of a bank's frame table: a slot, or -1 when none is free.
int shp_OpenAnimation(int x, int y, shp_ShapeBank* bank, int flags);
void shp_CloseAnimation(int slot);
int shp_DrawAnimation(int slot, gfx_Surface* surface);
