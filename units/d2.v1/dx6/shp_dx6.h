// Run-length shapes of game_ddraw: grabbing them from pictures, shape banks
// ("SHAPBANK") checked whole before use and converted to the display format
// once, drawing into locked 16-bit surfaces with clipping, reduction and six
// draw modes, and the animation of banks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx_dx6.h"
#include "shp_bank.h"

enum {
  SHP_MAX_SHAPES = 255,
  SHP_ANIM_SLOTS = 16,
  SHP_LIGHT_ADD = 48,
};

// Draw modes.
enum { SHP_MODE_COPY = 0, SHP_MODE_BLEND = 1, SHP_MODE_DARKEN = 2, SHP_MODE_BRIGHTEN = 3, SHP_MODE_BLEND2 = 4,
       SHP_MODE_FILL = 5 };
// Pixel formats of shapes and banks.
enum { SHP_FMT_INDEX = 0, SHP_FMT_DISPLAY = 1, SHP_FMT_RGB = 2 };

// A picture to grab from: pitch in pixels, bits per pixel (8, 16 or 24),
// the pixels, and (for 8 bits) its palette of 256 red, green, blue triples.
// The height bounds the grab area.
struct shp_Picture {
  int width;
  int height;
  int bpp;
  uint8_t* pixels;
  const uint8_t* palette;
};

struct shp_AnimSlot {
  uint8_t* bank;   // null = free
  int8_t frame;    // -1 = stopped
  uint8_t elapsed;
  uint16_t shape;
  int32_t shadow;
  int16_t x, y;
};

extern int shp_NoDrawing, shp_TargetFormat;
extern uint16_t shp_HighBitMask;
extern uint32_t shp_PairMask;
extern uint16_t* shp_LightTable;
extern uint32_t shp_FillColour;
extern uint8_t shp_TransparentRGB[3];
extern uint8_t shp_Palette[256 * 3];   // the current palette (grabs, one-byte conversion)
extern int shp_LastWidth, shp_LastHeight;
extern shp_AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

int shp_SetHighBitMask(int no_drawing, int target_format);
int shp_CreateLightTable(int add);
void shp_FreeLightTable();

// Checks a bank of size bytes whole: header, count, offsets, every record
// (runs, skips and pixels within its width and record, the row table) and
// the frame table. 0 with a message naming the bank when anything is off.
int shp_CheckBank(const uint8_t* bank, size_t size, const char* what);
// A new empty bank with room for capacity bytes (header included).
uint8_t* shp_CreateBank(size_t capacity);
uint8_t* shp_GetShape(uint8_t* bank, int n);
// shp.h's forms for the raw bytes of a bank entry are given here too:
// shp_GetShape(raw, size, n) checks the bank whole first (null with the
// bank check's message), shp_DecodeRleShape draws one record of any pixel
// format as stored into a locked 15-, 16-, 24- or 32-bit surface after
// checking it whole with the same walk as the bank check.
int shp_AddShapeToBank(const uint8_t* shape, uint8_t* bank);
uint8_t* NewShape(const uint8_t* shape);
uint8_t* shp_Convert8To16(const uint8_t* shape);
uint8_t* NewBank(uint8_t* bank, int target_format, int keep_old);
uint8_t* shp_GrabShape(int x, int y, int width, int height, shp_Picture* picture, int mode, int runs);
// The grabs by the picture's depth: runs, or plain rows (NoRS); null for a
// picture of another depth.
uint8_t* _GrabBit8(int x, int y, int width, int height, shp_Picture* picture, int mode);
uint8_t* GrabBit16(int x, int y, int width, int height, shp_Picture* picture, int mode);
uint8_t* GrabBit16NoRS(int x, int y, int width, int height, shp_Picture* picture, int mode);
uint8_t* GrabBit24(int x, int y, int width, int height, shp_Picture* picture, int mode);
uint8_t* GrabBit24NoRS(int x, int y, int width, int height, shp_Picture* picture, int mode);

int shp_ShowShape(int x, int y, gfx_Surface* surface, const uint8_t* shape);
int shp_ShowShapeFromBank(int x, int y, gfx_Surface* surface, uint8_t* bank, int n);
int shp_ShowShapeFromBankMode2(int x, int y, gfx_Surface* surface, uint8_t* bank, int n);
int shp_ShowShapeFromBankMode3(int x, int y, gfx_Surface* surface, uint8_t* bank, int n);
int shp_ShowShapeFromBankMode5(int x, int y, gfx_Surface* surface, uint8_t* bank, int n);
int shp_ShowShapeFromBankScaled(int x, int y, gfx_Surface* surface, uint8_t* bank, int n, int factor, int brighten);
int shp_ShowShapeFromBankFast(int x, int y, gfx_Surface* surface, uint8_t* bank, int n);
void shp_DarkenRect(int x, int y, int width, int height, gfx_Surface* surface);

int shp_OpenAnimation(int x, int y, uint8_t* bank, int flags);
void shp_CloseAnimation(int slot);
void shp_AnimateBanks();
int shp_DrawAnimation(int slot, gfx_Surface* surface);

// The bank record form of shp_bank.h is the one the game holds: its
// shp_CreateShapeBank checks the raw bank whole, converts it to the display
// format and points each shape at its record; the drawing entries by that
// form call the raw-bank ones above (Dark = mode 2, Bright = mode 3,
// Colour = mode 5 in shp_FillColour).
