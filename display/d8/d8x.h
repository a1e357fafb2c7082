// Helpers beside the device: matrix and vector math, textures from image
// files in memory (BMP, PNG), surface saving for screenshots, and the small
// bitmap font for debug text.
#pragma once

#include <cstdint>

#include "d8.h"

// ------------------------------------------------------------------ math
d8_Matrix* d8x_MatrixIdentity(d8_Matrix* out);
// out = a * b (a applied first to row vectors); out may alias a or b.
d8_Matrix* d8x_MatrixMultiply(d8_Matrix* out, const d8_Matrix* a, const d8_Matrix* b);
d8_Matrix* d8x_MatrixTranslation(d8_Matrix* out, float x, float y, float z);
d8_Matrix* d8x_MatrixScaling(d8_Matrix* out, float x, float y, float z);
d8_Matrix* d8x_MatrixRotationX(d8_Matrix* out, float angle);
d8_Matrix* d8x_MatrixRotationY(d8_Matrix* out, float angle);
d8_Matrix* d8x_MatrixRotationZ(d8_Matrix* out, float angle);
d8_Matrix* d8x_MatrixRotationAxis(d8_Matrix* out, const d8_Vector* axis, float angle);
d8_Matrix* d8x_MatrixRotationYawPitchRoll(d8_Matrix* out, float yaw, float pitch, float roll);
d8_Matrix* d8x_MatrixLookAtLH(d8_Matrix* out, const d8_Vector* eye, const d8_Vector* at,
                              const d8_Vector* up);
d8_Matrix* d8x_MatrixPerspectiveFovLH(d8_Matrix* out, float fovy, float aspect, float zn, float zf);
d8_Matrix* d8x_MatrixTranspose(d8_Matrix* out, const d8_Matrix* m);
// Null when the matrix cannot be inverted; det receives the determinant.
d8_Matrix* d8x_MatrixInverse(d8_Matrix* out, float* det, const d8_Matrix* m);
float d8x_Vec3Dot(const d8_Vector* a, const d8_Vector* b);
d8_Vector* d8x_Vec3Cross(d8_Vector* out, const d8_Vector* a, const d8_Vector* b);
float d8x_Vec3Length(const d8_Vector* v);
d8_Vector* d8x_Vec3Normalize(d8_Vector* out, const d8_Vector* v);
// Point (w = 1, divided by the resulting w) and direction (w = 0).
d8_Vector* d8x_Vec3TransformCoord(d8_Vector* out, const d8_Vector* v, const d8_Matrix* m);
d8_Vector* d8x_Vec3TransformNormal(d8_Vector* out, const d8_Vector* v, const d8_Matrix* m);

// ---------------------------------------------------------------- images
// A decoded image: 0xAARRGGBB words, top row first, from m_alloc_debug.
struct d8x_Image {
  uint32_t width, height;
  uint32_t* pixels;
  int has_alpha;      // the file carried an alpha channel
  int bits;           // bits per pixel in the file
};
// 1 on success; bad or truncated data reports the reason and gives 0.
int d8x_DecodeBMP(const void* data, uint32_t size, d8x_Image* out);
int d8x_DecodePNG(const void* data, uint32_t size, d8x_Image* out);
// Either of the two by its signature.
int d8x_DecodeImage(const void* data, uint32_t size, d8x_Image* out);
void d8x_FreeImage(d8x_Image* img);

enum { D8X_DEFAULT = -1 };
enum { D8X_FILTER_NONE = 1, D8X_FILTER_POINT = 2, D8X_FILTER_LINEAR = 3, D8X_FILTER_TRIANGLE = 4,
       D8X_FILTER_BOX = 5, D8X_FILTER_DITHER = 0x80000 };
struct d8x_ImageInfo {
  uint32_t Width, Height, Depth, MipLevels;
  int Format;
};
// width/height 0 or D8X_DEFAULT take the file's size; levels 0 or
// D8X_DEFAULT make the whole chain; format D8FMT_UNKNOWN picks one from the
// file. A non-zero colour key turns the pixels equal to it (compared as
// 0xAARRGGBB with the file's alpha, opaque without one) into transparent black.
d8_Result d8x_CreateTextureFromFileInMemoryEx(d8_Device* dev, const void* data, uint32_t size,
                                              uint32_t width, uint32_t height, uint32_t levels,
                                              uint32_t usage, int format, int pool, uint32_t filter,
                                              uint32_t mip_filter, uint32_t color_key,
                                              d8x_ImageInfo* info, d8_Texture** out);
d8_Result d8x_CreateTexture(d8_Device* dev, uint32_t width, uint32_t height, uint32_t levels,
                            uint32_t usage, int format, int pool, d8_Texture** out);
// Rebuilds levels 1.. from level 0 with a box filter.
d8_Result d8x_FilterTexture(d8_Texture* tex, const void* palette, uint32_t src_level, uint32_t filter);

enum { D8XIFF_BMP = 0, D8XIFF_PNG = 3 };
d8_Result d8x_SaveSurfaceToFile(const char* path, int file_format, d8_Surface* surface,
                                const void* palette, const d8_Rect* rect);
// Writers and a reader of plain pixel arrays (used by the tests for golden images too).
int d8x_WritePNG(const char* path, const uint32_t* pixels, uint32_t w, uint32_t h);
int d8x_WriteBMP(const char* path, const uint32_t* pixels, uint32_t w, uint32_t h);
int d8x_ReadImageFile(const char* path, d8x_Image* out);

// ------------------------------------------------------------------ font
struct d8x_Font;
enum { D8XDT_LEFT = 0, D8XDT_TOP = 0, D8XDT_CENTER = 1, D8XDT_RIGHT = 2, D8XDT_VCENTER = 4,
       D8XDT_BOTTOM = 8, D8XDT_SINGLELINE = 0x20, D8XDT_NOCLIP = 0x100, D8XDT_CALCRECT = 0x400 };
// The built-in variable-width stock font (glyph cells 6 x 8 pixels, scaled by height/8).
d8_Result d8x_CreateFont(d8_Device* dev, int height, d8x_Font** out);
void d8x_FontRelease(d8x_Font* font);
void d8x_FontOnLostDevice(d8x_Font* font);
void d8x_FontOnResetDevice(d8x_Font* font);
// The stock font's 5 x 7 glyph of a character (rows top to bottom, bit 4
// the leftmost column); '?' and 0 for a character without one.
int d8x_StockGlyph(int c, uint8_t rows[7]);
// Draws text into the rectangle; count -1 for a terminated string. Returns
// the height of the drawn text (0 on failure).
int d8x_FontDrawText(d8x_Font* font, const char* text, int count, d8_Rect* rect, uint32_t format,
                     uint32_t color);

// ---------------------------------------------------------------- planes
// A plane a·x + b·y + c·z + d = 0.
struct d8_Plane {
  float a, b, c, d;
};
// The plane through three points, normal (p1 − p0) × (p2 − p0).
d8_Plane* d8x_PlaneFromPoints(d8_Plane* out, const d8_Vector* p0, const d8_Vector* p1, const d8_Vector* p2);
// Scaled so that (a, b, c) has length 1; a degenerate plane stays as it is.
d8_Plane* d8x_PlaneNormalize(d8_Plane* out, const d8_Plane* p);
// The plane as a row vector times m; to move a plane with a point transform
// T, pass the inverse transpose of T.
d8_Plane* d8x_PlaneTransform(d8_Plane* out, const d8_Plane* p, const d8_Matrix* m);
float d8x_PlaneDotCoord(const d8_Plane* p, const d8_Vector* v);
// The reflection in the (normalized) plane, for row vectors.
d8_Matrix* d8x_MatrixReflect(d8_Matrix* out, const d8_Plane* p);
