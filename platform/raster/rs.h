// Software rasteriser: pre-transformed, lit triangles into a 16-bit target
// with a depth buffer of its own. It knows the fixed-function states of the
// DirectX 6 device (depth test and writes, alpha blending by source and
// destination factors, alpha test, colour key, vertex fog, point or bilinear
// filtering with mip levels, perspective-correct coordinates, dithering,
// stippled alpha, fill modes) and nothing of devices or surfaces.
//
// Coverage follows the top-left rule: a pixel belongs to a triangle when
// its centre lies inside, or on a top or left edge, so two triangles that
// share an edge never draw one pixel twice. Nothing outside the target is
// ever written, whatever the coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

// One pre-transformed, lit vertex: screen x, y, depth z (0..1), reciprocal
// of w, diffuse and specular colours (0xAARRGGBB; the specular alpha is the
// vertex fog factor, 255 = no fog), texture coordinates.
struct rs_Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(rs_Vertex) == 32);
static_assert(offsetof(rs_Vertex, diffuse) == 16 && offsetof(rs_Vertex, u) == 24);

enum { RS_MAX_VERTICES = 2048, RS_MAX_LEVELS = 16 };

// Pixel formats of the 16-bit target.
enum { RS_FMT_565 = 565, RS_FMT_555 = 555 };

// Comparison functions of the depth and alpha tests.
enum { RS_CMP_NEVER, RS_CMP_LESS, RS_CMP_EQUAL, RS_CMP_LESSEQUAL, RS_CMP_GREATER, RS_CMP_NOTEQUAL,
       RS_CMP_GREATEREQUAL, RS_CMP_ALWAYS };
// Blend factors.
enum { RS_BLEND_ZERO, RS_BLEND_ONE, RS_BLEND_SRCCOLOR, RS_BLEND_INVSRCCOLOR, RS_BLEND_SRCALPHA,
       RS_BLEND_INVSRCALPHA, RS_BLEND_DESTALPHA, RS_BLEND_INVDESTALPHA, RS_BLEND_DESTCOLOR,
       RS_BLEND_INVDESTCOLOR };
// Depth modes: off, depth by z, depth by w.
enum { RS_DEPTH_OFF, RS_DEPTH_Z, RS_DEPTH_W };
enum { RS_FILTER_POINT, RS_FILTER_LINEAR };
enum { RS_MIP_NONE, RS_MIP_POINT, RS_MIP_LINEAR };
enum { RS_FILL_POINT, RS_FILL_WIREFRAME, RS_FILL_SOLID };
enum { RS_CULL_NONE, RS_CULL_CW, RS_CULL_CCW };
// Texture-stage operations the device uses.
enum { RS_TOP_DISABLE, RS_TOP_SELECTARG1, RS_TOP_SELECTARG2, RS_TOP_MODULATE, RS_TOP_ADD };
enum { RS_TA_DIFFUSE, RS_TA_TEXTURE };

struct rs_State {
  int depth_mode = RS_DEPTH_Z;
  int depth_func = RS_CMP_LESSEQUAL;
  int depth_write = 1;
  int depth_bias = 0;          // 0..16; each step pulls the depth nearer by 1/65536
  int blend = 0;
  int src_blend = RS_BLEND_ONE;
  int dest_blend = RS_BLEND_ZERO;
  int stippled_alpha = 0;      // blending by a screen-door pattern instead
  int alpha_test = 0;
  int alpha_func = RS_CMP_ALWAYS;
  int alpha_ref = 0;
  int colour_key = 0;          // texels equal to the texture's key are not drawn
  int fog = 0;
  uint32_t fog_colour = 0;     // 0x00RRGGBB
  int min_filter = RS_FILTER_POINT, mag_filter = RS_FILTER_POINT;
  int mip_filter = RS_MIP_NONE;
  int perspective = 1;
  int dither = 0;
  int fill = RS_FILL_SOLID;
  int cull = RS_CULL_NONE;
  int colour_op = RS_TOP_MODULATE, colour_arg1 = RS_TA_TEXTURE, colour_arg2 = RS_TA_DIFFUSE;
  int alpha_op = RS_TOP_MODULATE, alpha_arg1 = RS_TA_TEXTURE, alpha_arg2 = RS_TA_DIFFUSE;
};

// A texture as 0xAARRGGBB texels per level, level 0 the largest; each level
// width x height texels, rows packed. With a colour key, keyed[0] marks the
// texels of level 0 that equal the key (1), one byte a texel.
struct rs_Texture {
  int levels;
  int width[RS_MAX_LEVELS], height[RS_MAX_LEVELS];
  const uint32_t* texels[RS_MAX_LEVELS];
  const uint8_t* keyed;
  int has_key;
};

// The target: width x height 16-bit pixels, rows pitch pixels apart, and a
// depth buffer of the same size (rows zpitch floats apart; may be null when
// depth is off).
struct rs_Target {
  uint16_t* pixels;
  int width, height, pitch;
  int format;
  float* depth;
  int zpitch;
};

// Draws count / 3 triangles (a triangle list). Returns the number of
// triangles drawn; triangles with a non-finite coordinate are dropped, more
// than RS_MAX_VERTICES vertices are refused (0).
int rs_DrawTriangles(const rs_Target* t, const rs_State* s, const rs_Texture* tex, const rs_Vertex* v, int count);
// The same for a triangle fan (count vertices, count - 2 triangles).
int rs_DrawFan(const rs_Target* t, const rs_State* s, const rs_Texture* tex, const rs_Vertex* v, int count);

// Fills a rectangle (right, bottom exclusive; clipped to the target) of the
// pixels and/or the depth buffer.
void rs_Clear(const rs_Target* t, int left, int top, int right, int bottom, int pixels, uint16_t colour, int depth,
              float z);

// The 16-bit pixel of an RGB colour in the target's format, and back (low
// bits zero).
uint16_t rs_Pack(int format, int r, int g, int b);
void rs_Unpack(int format, uint16_t p, int* r, int* g, int* b);
