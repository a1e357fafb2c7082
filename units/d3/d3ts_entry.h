// The texture stock's entry as both programs hold it: one table of entries
// found by name and counted by reference whichever 3D device draws them.
// The Direct3D 8 stock keeps its device texture and its variant bookkeeping
// in the entry; the DirectX 6 stock keeps a DirectDraw surface with its
// Direct3D texture, its own flag byte and, without a 3D device, 8-bit data.
// Each backend leaves the other's fields empty.
#pragma once

#include <cstdint>

struct d8_Texture;
struct dx6_Surface;
struct d3_Object;
struct d3_ModelSlot;

// Pixel formats the stock asks for; the Direct3D 8 device has no block
// compression, so its upload turns them into A1R5G5B5 and A4R4G4B4 with the
// same alpha depth.
enum : int32_t {
  D3TS_FMT_DXT1 = 0x31545844,   // 'D','X','T','1'
  D3TS_FMT_DXT3 = 0x33545844,   // 'D','X','T','3'
};

// Flags of an entry (Flags). A variant copy has D3TS_COPY on both backends.
enum {
  D3TS_ENVMAP = 0x01, D3TS_COPY = 0x02, D3TS_NM = 0x04, D3TS_TWOSIDED = 0x08, D3TS_MIRROR = 0x10,
  D3TS_COLORKEY = 0x20, D3TS_PRELOADED = 0x40,
};
// Bits of a load word above the alpha value and tint byte. The DirectX 6
// stock calls the word its transparency: the same alpha, additive (glow) and
// colour key bits.
enum { D3TS_ADDITIVE = 1 << 16, D3TS_KEYED = 1 << 17, D3TS_ANIMLOADING = 1 << 18 };

struct d3_Texture {
  char Name[64];           // "*..." = generated, no file
  int32_t RefCount;        // 0 = free entry
  int32_t SizeMask;        // own picture: (size * size - 1) | (size - 1); copy: base index
  int32_t Family;          // animation family or variant group, -1 none
  int32_t Base;            // base entry of a variant copy, -1 none
  d8_Texture* Device;      // Direct3D 8: shared by copies
  uint8_t Flags;
  uint8_t Scroll;          // x speed in bits 4..7, y speed in bits 0..3
  uint8_t FrameCount;      // on frame 0 of a family; 0 = not animated
  uint8_t Frame;           // frame of a family; the variant byte on DirectX 6
  uint8_t AnimSpeed;       // low 4 bits
  uint8_t FormatByte;      // as given to d3ts_Load
  uint8_t ScrollByte;      // as given to d3ts_Load
  uint8_t Pad;
  uint32_t LoadWord;       // bits 0..7 alpha, 8..15 tint, 16 additive, 17 colour key, 18 loading a family
  int32_t PixelFormat;
  int32_t Size;            // after the quality shift
  int32_t FullSize;        // as in the file
  uint32_t Tint;           // tint byte repeated into red, green and blue
  // DirectX 6.
  dx6_Surface* DdSurface;
  dx6_Surface* DdTexture;
  uint16_t* HiColour;      // palette set table (path without a 3D device)
  uint8_t* Data8;          // 8-bit index data (path without a 3D device)
  int32_t Source;          // base index of a variant; a size marker for generated ones
  int32_t LastFrame;       // the engine frame it was last drawn in
  uint8_t DdFlags;         // D3TS6_* bits
  uint8_t ScrollU, ScrollV;
  uint8_t VariantKind;
  uint8_t DdFormat, DdLoadedFormat;   // bits per pixel
};

extern d3_Texture* d3ts_Table;
extern int d3ts_Count;          // entries in the table
extern int d3ts_InUse;
extern int d3ts_MipLevels;
// Scroll offsets per speed 1..15 (index 0 unused) for the renderer: two
// moving forwards, two backwards.
extern float d3ts_ScrollFwd[2][16], d3ts_ScrollBack[2][16];
extern const float d3ts_ScrollSpeed[16];
// The scroll offsets: zeroed with the time of the last step when a stock
// opens, then moved on by the ticks since that step (offsets stay in 0..1).
extern uint32_t d3ts_LastScroll;
void d3ts_ResetScroll();
void d3ts_UpdateScroll(uint32_t time);

// Index of an entry in the table (the texture slot of a face), -1 for none.
int d3ts_Index(const d3_Texture* t);
d3_Texture* d3ts_At(int index);
// The format and scroll bytes an entry was loaded with (0 for none).
void d3ts_GetLoadBytes(const d3_Texture* t, uint8_t* format_byte, uint8_t* scroll_byte);

// Given by each backend under the same name.
// 1 on success (a table that exists is released first).
int InitTextures(int count, int mip_levels);
d3_Texture* d3ts_Load(const char* name, uint32_t load_word, uint8_t format_byte, uint8_t scroll_byte);
void d3ts_Release(d3_Texture* t);
d3_Texture* d3ts_FindVariant(int index, int frame);

// Animated textures (d3ts_anim.cpp, the same for both stocks). Pictures
// named NAME_A0, NAME_A1, ... are the frames of one family: each member has
// the family id and its frame number, every member the frame count. Only
// frame 0 is loaded by name; it loads the frames after it.
// Ticks per frame by animation speed index 1..10 (index 0 unused).
extern const int d3ts_AnimDivisor[11];
// The id the next family gets; each stock sets it to 0 when it opens.
extern int d3ts_NextFamily;
// The frame number of a name ending in "_A" and one to three digits whose
// underscore is not the first character, else -1; stem_len (may be null)
// gets the length of the name without the digits.
int d3ts_FrameOfName(const char* name, int* stem_len);
// Called by d3ts_Load for every new entry: frame 0, or a later frame while
// its family is loaded (load word bit 18), joins the family being built and
// loads the next frame when "<folder><stem><frame + 1>.bmp" exists; the last
// frame found closes the family. A missing frame ends it, later ones are
// not looked at.
void d3ts_AnimationCheck(d3_Texture* t, const char* folder);
// The frame an animated frame 0 shows at a time for an object's offset crc,
// or -1 for an entry that does not animate (no family, not frame 0, speed
// index outside 1..10).
int d3ts_AnimationFrame(const d3_Texture* t, uint32_t time, uint32_t crc);
// An object's own offset into its animations: the CRC-32 of its address.
uint32_t d3ts_ObjectCrc(const d3_Object* object);
// Every material whose chosen texture animates draws its current frame.
void d3ts_AnimateMaterials(d3_ModelSlot* slot, uint32_t time, uint32_t crc);
