// The rasteriser core: coverage rule, clipping, depth, blending, keys, fog.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dd_test_util.h"
#include "rs.h"

namespace {

struct RasterCanvas {
  int w, h;
  std::vector<uint16_t> px;
  std::vector<float> z;
  rs_Target t;
  RasterCanvas(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, 0), z((size_t)w_ * h_, 1.0f) {
    t = {px.data(), w, h, w, RS_FMT_565, z.data(), w};
  }
  uint16_t At(int x, int y) const { return px[(size_t)y * w + x]; }
};

rs_Vertex RasterV(float x, float y, uint32_t c = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0,
                  float rhw = 1.0f, uint32_t specular = 0xFF000000u) {
  return rs_Vertex{x, y, z, rhw, c, specular, u, v};
}

rs_State RasterFlat() {
  rs_State s;
  s.colour_op = RS_TOP_DISABLE;
  return s;
}

}  // namespace

TEST(Raster, PackAndUnpackBothFormats) {
  EXPECT_EQ(rs_Pack(RS_FMT_565, 255, 255, 255), 0xFFFF);
  EXPECT_EQ(rs_Pack(RS_FMT_555, 255, 255, 255), 0x7FFF);
  EXPECT_EQ(rs_Pack(RS_FMT_565, 200, 100, 50), 0xCB26);
  int r, g, b;
  rs_Unpack(RS_FMT_565, 0xCB26, &r, &g, &b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 100);
  EXPECT_EQ(b, 48);
}

// Two additive triangles sharing the diagonal of a square: with the
// top-left rule every pixel is drawn exactly once, so no pixel is twice as
// bright, and the square is complete.
TEST(Raster, SharedEdgeDrawsEveryPixelOnce) {
  RasterCanvas c(32, 32);
  rs_State s = RasterFlat();
  s.depth_mode = RS_DEPTH_OFF;
  s.blend = 1;
  s.src_blend = RS_BLEND_ONE;
  s.dest_blend = RS_BLEND_ONE;
  uint32_t grey = 0xFF404040u;
  rs_Vertex v[6] = {RasterV(4.3f, 3.7f, grey), RasterV(27.6f, 5.2f, grey),  RasterV(6.1f, 28.4f, grey),
                    RasterV(27.6f, 5.2f, grey), RasterV(25.9f, 29.3f, grey), RasterV(6.1f, 28.4f, grey)};
  EXPECT_EQ(rs_DrawTriangles(&c.t, &s, nullptr, v, 6), 2);
  uint16_t once = rs_Pack(RS_FMT_565, 0x40, 0x40, 0x40);
  int drawn = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint16_t p = c.At(x, y);
      EXPECT_TRUE(p == 0 || p == once) << x << "," << y << " " << std::hex << p;
      drawn += p == once;
    }
  // The quad's area is 525.8 pixels; a gap or overlap along the edge would
  // show as missing or doubled pixels.
  EXPECT_GT(drawn, 505);
  EXPECT_LT(drawn, 545);
  DdExpectGolden("raster_shared_edge.png", c.px.data(), 32, 32, 32, RS_FMT_565);
}

// A pixel centre exactly on a top or left edge is inside; on a right or
// bottom edge it is outside.
TEST(Raster, TopLeftRuleOnPixelCentres) {
  RasterCanvas c(8, 8);
  rs_State s = RasterFlat();
  s.depth_mode = RS_DEPTH_OFF;
  // An axis-aligned rectangle from centre (1.5, 1.5) to centre (4.5, 3.5).
  rs_Vertex v[6] = {RasterV(1.5f, 1.5f), RasterV(4.5f, 1.5f), RasterV(1.5f, 3.5f),
                    RasterV(4.5f, 1.5f), RasterV(4.5f, 3.5f), RasterV(1.5f, 3.5f)};
  rs_DrawTriangles(&c.t, &s, nullptr, v, 6);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      bool in = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(c.At(x, y) != 0, in) << x << "," << y;
    }
}

TEST(Raster, NeverWritesOutsideItsTargetAndDropsBadTriangles) {
  // A target inside a larger buffer: the border must stay untouched.
  std::vector<uint16_t> buf(40 * 40, 0x1234);
  std::vector<float> z(40 * 40, 1.0f);
  rs_Target t = {buf.data() + 40 * 10 + 10, 20, 20, 40, RS_FMT_565, z.data() + 40 * 10 + 10, 40};
  rs_State s = RasterFlat();
  rs_Vertex v[9] = {RasterV(-500, -300), RasterV(900, -200), RasterV(100, 800),
                    RasterV(NAN, 1), RasterV(5, 5), RasterV(9, 1),
                    RasterV(1, 1), RasterV(INFINITY, 5), RasterV(9, 9)};
  EXPECT_EQ(rs_DrawTriangles(&t, &s, nullptr, v, 9), 1);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
      if (inside) EXPECT_EQ(buf[y * 40 + x], 0xFFFF) << x << "," << y;
      else EXPECT_EQ(buf[y * 40 + x], 0x1234) << x << "," << y;
    }
  std::vector<rs_Vertex> many(RS_MAX_VERTICES + 3, RasterV(1, 1));
  EXPECT_EQ(rs_DrawTriangles(&t, &s, nullptr, many.data(), (int)many.size()), 0);
}

TEST(Raster, DepthTestAndWrites) {
  RasterCanvas c(16, 16);
  rs_State s = RasterFlat();
  rs_Vertex nearv[3] = {RasterV(0, 0, 0xFFFF0000u, 0.2f), RasterV(16, 0, 0xFFFF0000u, 0.2f),
                        RasterV(0, 16, 0xFFFF0000u, 0.2f)};
  rs_Vertex farv[3] = {RasterV(0, 0, 0xFF0000FFu, 0.8f), RasterV(16, 0, 0xFF0000FFu, 0.8f),
                       RasterV(0, 16, 0xFF0000FFu, 0.8f)};
  rs_DrawTriangles(&c.t, &s, nullptr, nearv, 3);
  rs_DrawTriangles(&c.t, &s, nullptr, farv, 3);
  EXPECT_EQ(c.At(2, 2), 0xF800);   // the far one is hidden
  // Without depth writes the near triangle leaves the buffer as it was.
  RasterCanvas d(16, 16);
  s.depth_write = 0;
  rs_DrawTriangles(&d.t, &s, nullptr, nearv, 3);
  rs_DrawTriangles(&d.t, &s, nullptr, farv, 3);
  EXPECT_EQ(d.At(2, 2), 0x001F);
  // A bias of 16 pulls an equal depth in front under LESS.
  RasterCanvas e(16, 16);
  rs_State b = RasterFlat();
  b.depth_func = RS_CMP_LESS;
  rs_DrawTriangles(&e.t, &b, nullptr, farv, 3);
  rs_Vertex same[3] = {RasterV(0, 0, 0xFF00FF00u, 0.8f), RasterV(16, 0, 0xFF00FF00u, 0.8f),
                       RasterV(0, 16, 0xFF00FF00u, 0.8f)};
  rs_DrawTriangles(&e.t, &b, nullptr, same, 3);
  EXPECT_EQ(e.At(2, 2), 0x001F);
  b.depth_bias = 16;
  rs_DrawTriangles(&e.t, &b, nullptr, same, 3);
  EXPECT_EQ(e.At(2, 2), 0x07E0);
}

TEST(Raster, TextureKeyAlphaTestAndFog) {
  // 2 x 2 texture: red, keyed green, half-transparent blue, white.
  uint32_t tex[4] = {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu};
  uint8_t keyed[4] = {0, 1, 0, 0};
  rs_Texture t = {};
  t.levels = 1;
  t.width[0] = t.height[0] = 2;
  t.texels[0] = tex;
  t.keyed = keyed;
  t.has_key = 1;
  RasterCanvas c(16, 16);
  rs_State s;
  s.depth_mode = RS_DEPTH_OFF;
  s.colour_key = 1;
  s.alpha_test = 1;
  s.alpha_func = RS_CMP_GREATER;
  s.alpha_ref = 0xBF;
  rs_Vertex q[6] = {RasterV(0, 0, 0xFFFFFFFFu, 0.5f, 0, 0),   RasterV(16, 0, 0xFFFFFFFFu, 0.5f, 1, 0),
                    RasterV(0, 16, 0xFFFFFFFFu, 0.5f, 0, 1),  RasterV(16, 0, 0xFFFFFFFFu, 0.5f, 1, 0),
                    RasterV(16, 16, 0xFFFFFFFFu, 0.5f, 1, 1), RasterV(0, 16, 0xFFFFFFFFu, 0.5f, 0, 1)};
  rs_DrawTriangles(&c.t, &s, &t, q, 6);
  EXPECT_EQ(c.At(3, 3), 0xF800);     // red
  EXPECT_EQ(c.At(12, 3), 0);         // keyed
  EXPECT_EQ(c.At(3, 12), 0);         // alpha 0x80 fails the test
  EXPECT_EQ(c.At(12, 12), 0xFFFF);   // white
  // Full fog (factor 0) turns everything into the fog colour.
  RasterCanvas f(16, 16);
  s.fog = 1;
  s.fog_colour = 0x00FF00;
  for (auto& v : q) v.specular = 0x00000000u;
  rs_DrawTriangles(&f.t, &s, &t, q, 6);
  EXPECT_EQ(f.At(3, 3), 0x07E0);
  EXPECT_EQ(f.At(12, 12), 0x07E0);
}

// The common textured state (bilinear, perspective, depth by z or w, texture
// times diffuse, dithered or not) draws four pixels at a time. Fog with a
// factor of 255 changes no colour but sends the same triangles through the
// one-pixel writer; both must give the same pixels and depths, in both
// formats, over lit and dark, overlapping triangles with a tiling, wrapping
// texture.
TEST(Raster, FourPixelWriterMatchesTheOnePixelWriter) {
  const int tw = 16, th = 8;
  std::vector<uint32_t> texels((size_t)tw * th);
  for (int i = 0; i < tw * th; i++) texels[(size_t)i] = 0xFF000000u | (uint32_t)(i * 37 % 256) << 16 |
                                                      (uint32_t)(i * 91 % 256) << 8 | (uint32_t)(i * 13 % 256);
  rs_Texture tex = {};
  tex.levels = 1;
  tex.width[0] = tw;
  tex.height[0] = th;
  tex.texels[0] = texels.data();
  std::vector<rs_Vertex> v;
  uint32_t seed = 12345;
  auto rnd = [&](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * (float)((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int i = 0; i < 60; i++) {
    float cx = rnd(-10, 110), cy = rnd(-10, 90), z = rnd(0.05f, 0.95f);
    for (int k = 0; k < 3; k++) {
      float rhw = rnd(0.05f, 2.0f);
      uint32_t c = (uint32_t)rnd(0, 255) << 24 | (uint32_t)rnd(0, 255) << 16 | (uint32_t)rnd(0, 255) << 8 |
                   (uint32_t)rnd(0, 255);
      v.push_back(RasterV(cx + rnd(-40, 40), cy + rnd(-30, 30), c, z + rnd(-0.05f, 0.05f), rnd(-3, 3), rnd(-3, 3), rhw));
    }
  }
  for (int mode = 0; mode < 8; mode++) {
    const int format = mode & 1 ? RS_FMT_555 : RS_FMT_565;
    RasterCanvas four(100, 80), one(100, 80);
    four.t.format = one.t.format = format;
    rs_State s;
    s.min_filter = s.mag_filter = RS_FILTER_LINEAR;
    s.cull = RS_CULL_NONE;
    s.depth_mode = mode & 2 ? RS_DEPTH_W : RS_DEPTH_Z;
    s.dither = (mode & 4) != 0;
    EXPECT_GT(rs_DrawTriangles(&four.t, &s, &tex, v.data(), (int)v.size()), 50);
    s.fog = 1;
    s.fog_colour = 0x00FF00FFu;
    rs_DrawTriangles(&one.t, &s, &tex, v.data(), (int)v.size());
    int drawn = 0, differ = 0;
    for (size_t i = 0; i < one.px.size(); i++) {
      drawn += one.z[i] != 1.0f;
      differ += one.px[i] != four.px[i] || one.z[i] != four.z[i];
    }
    EXPECT_GT(drawn, 4000) << mode;
    EXPECT_EQ(differ, 0) << "format " << format << ", depth by " << (mode & 2 ? "w" : "z") << ", dither " << s.dither;
  }
}
