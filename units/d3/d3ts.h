// The texture stock: one table of texture entries shared by geometry, the
// floor and the interface, found by name together with the way each is
// drawn. Copies that differ only in how they are drawn share the base
// entry's device texture; names ending in "_A<n>" are frames of animated
// textures; every entry can scroll its UVs at one of 15 speeds.
#pragma once

#include <cstdint>

#include "d8.h"

struct d3_Object;

// Pixel formats the stock asks for; the device has no block compression,
// so the upload turns them into A1R5G5B5 and A4R4G4B4 with the same alpha
// depth.
enum : int32_t {
  D3TS_FMT_DXT1 = 0x31545844,   // 'D','X','T','1'
  D3TS_FMT_DXT3 = 0x33545844,   // 'D','X','T','3'
};

// Flags of an entry.
enum {
  D3TS_ENVMAP = 0x01, D3TS_COPY = 0x02, D3TS_NM = 0x04, D3TS_TWOSIDED = 0x08, D3TS_MIRROR = 0x10,
  D3TS_COLORKEY = 0x20, D3TS_PRELOADED = 0x40,
};
// Bits of a load word above the alpha value and tint byte.
enum { D3TS_ADDITIVE = 1 << 16, D3TS_KEYED = 1 << 17, D3TS_ANIMLOADING = 1 << 18 };

struct d3_Texture {
  char Name[64];
  int32_t RefCount;        // 0 = free entry
  int32_t SizeMask;        // own picture: (size * size - 1) | (size - 1); copy: base index
  int32_t Family;          // animation family, -1 none
  int32_t Base;            // base entry of a variant copy, -1 none
  d8_Texture* Device;      // shared by copies
  uint8_t Flags;
  uint8_t Scroll;          // x speed in bits 4..7, y speed in bits 0..3
  uint8_t FrameCount;      // on frame 0 of a family; 0 = not animated
  uint8_t Frame;
  uint8_t AnimSpeed;       // low 4 bits
  uint8_t FormatByte;      // as given to d3ts_Load
  uint8_t ScrollByte;      // as given to d3ts_Load
  uint8_t Pad;
  uint32_t LoadWord;       // bits 0..7 alpha, 8..15 tint, 16 additive, 17 colour key, 18 loading a family
  int32_t PixelFormat;
  int32_t Size;            // after the quality shift
  int32_t FullSize;        // as in the file
  uint32_t Tint;           // tint byte repeated into red, green and blue
};

extern d3_Texture* d3ts_Table;
extern int d3ts_Count;          // entries in the table
extern int d3ts_InUse;
extern int d3ts_MipLevels;
// Scroll offsets per speed 1..15 (index 0 unused) for the renderer: two
// moving forwards, two backwards.
extern float d3ts_ScrollFwd[2][16], d3ts_ScrollBack[2][16];
extern const float d3ts_ScrollSpeed[16];

// 1 on success (a table that exists is released first).
int InitTextures(int count, int mip_levels);
void d3ts_Shutdown();
void d3ts_SetTexturePath(const char* path);
// Path below the data root of "*" + name + ".BMP" in the texture folder.
char* d3ts_GetTexturePath(const char* name, char* out, int size);
d3_Texture* d3ts_FindTexture(const char* name);
d3_Texture* d3ts_Load(const char* name, uint32_t load_word, uint8_t format_byte, uint8_t scroll_byte);
void d3ts_AddRef(d3_Texture* t, int whole_family);
void d3ts_Release(d3_Texture* t);
int d3ts_Upload(d3_Texture* t);
void d3ts_UploadAll(void (*progress)(int, int, int));
void d3ts_Reload(d3_Texture* t);
void d3ts_SetFormat(d3_Texture* t, int32_t format);
d3_Texture* d3ts_CreateEntry(const char* name, int size, int32_t format, int creation_arg, uint32_t load_word,
                             int env, uint8_t scroll, int mipmapped);
d3_Texture* d3ts_MakeVariant(d3_Texture* t, uint32_t load_word, int whole_family);
d3_Texture* d3ts_ReleaseVariant(d3_Texture* t, int whole_family);
d3_Texture* d3ts_GetVariant(d3_Texture* t, uint32_t load_word, int whole_family);
d3_Texture* d3ts_FindVariant(int index, int frame);
void d3ts_GetLoadBytes(const d3_Texture* t, uint8_t* format_byte, uint8_t* scroll_byte);
void d3ts_AnimateObjectTextures(d3_Object* object, uint32_t time);
void d3ts_UpdateScroll(uint32_t time);
// Index of an entry in the table (the texture slot of a face), -1 for none.
int d3ts_Index(const d3_Texture* t);
d3_Texture* d3ts_At(int index);
// Entry whose device texture this is, or null (the interface frees by it).
d3_Texture* d3ts_FindByDevice(const d8_Texture* tex);
