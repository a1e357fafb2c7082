// Windows bitmap reader for the floor maps and the size probes of textures:
// 8-bit (plain or run-length) and 24-bit pictures, top-down rows, palette
// expansion and a palette quantizer for 24-bit pictures.
#pragma once

#include <cstdint>

// Load flags of bmp_LoadBMP.
enum {
  BMP_PIXELS = 1,     // deliver pixels
  BMP_PALETTE = 2,    // deliver the palette (RGB triplets)
  BMP_RGB = 8,        // deliver 24-bit pixels
  BMP_RGBX = 16,      // deliver 32-bit pixels (implies BMP_RGB)
  BMP_BGRX = 32,      // with BMP_RGBX: blue, green, red, 0
};

// Largest side the reader accepts; larger claims are refused before any
// buffer is sized from them.
enum { BMP_MAX_SIDE = 8192 };

// False when the file cannot be opened or is not an 8- or 24-bit bitmap
// without compression (or run-length for 8 bits).
bool bmp_GetInfo(const char* path, int* width, int* height, int* bits);
// pixels must hold width x height x (1, 3 or 4) bytes for the depth
// delivered; palette 768 bytes.
bool bmp_LoadBMP(const char* path, uint8_t* pixels, uint8_t* palette, int flags);
// The same reader over a bitmap in memory (used by the path above).
bool bmp_LoadBMPMemory(const uint8_t* data, uint32_t size, uint8_t* pixels, uint8_t* palette,
                       int flags, int* width, int* height);
// Reduces RGB pixels to at most colours palette indices; palette receives
// 256 reds, 256 greens and 256 blues.
bool bmp_Quantize(const uint8_t* rgb, uint8_t* out, int width, int height, int colours, int dither,
                  uint8_t* palette);
