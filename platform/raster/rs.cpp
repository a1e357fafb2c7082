#include "rs.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RS_SIMD 1
#endif

namespace {

// Ordered 4 x 4 pattern for dithering and stippled alpha (0..15).
const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Interpolated attributes, in this order.
enum { A_Z, A_RHW, A_U, A_V, A_R, A_G, A_B, A_A, A_FOG, A_COUNT };

struct Level {
  const uint32_t* texels;
  int w, h;
  int wmask, hmask;   // w - 1 when w is a power of two, else -1
};

struct Setup {
  float x0, y0;
  float a0[A_COUNT];
  float dx[A_COUNT], dy[A_COUNT];
  const rs_Texture* tex;
  Level lev[2];
  int levels;         // 1 or 2 (linear mip blend)
  int mip_weight;     // 0..256 weight of the second level
  int filter;
};

#define RS_INLINE inline __attribute__((always_inline))

// floor() as an int without a library call; the value is first held inside
// the int range, so a far-off coordinate cannot overflow the conversion.
RS_INLINE int FloorInt(float f) {
  // Written as the two halves of a max and a min, which the compiler makes
  // into single instructions (a NaN becomes the lower bound).
  f = f > -1.0e9f ? f : -1.0e9f;
  f = f < 1.0e9f ? f : 1.0e9f;
  int i = (int)f;
  return i - (f < (float)i);
}

RS_INLINE int Wrap(int i, int n, int mask) {
  if (mask >= 0) return i & mask;
  i %= n;
  return i < 0 ? i + n : i;
}

RS_INLINE uint32_t Fetch(const Level& l, int x, int y) {
  return l.texels[(size_t)Wrap(y, l.h, l.hmask) * l.w + Wrap(x, l.w, l.wmask)];
}

RS_INLINE uint32_t Lerp4(uint32_t a, uint32_t b, int w) {   // w 0..256 toward b
  uint32_t rb = ((a & 0x00FF00FFu) * (uint32_t)(256 - w) + (b & 0x00FF00FFu) * (uint32_t)w) >> 8;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (uint32_t)(256 - w) + ((b >> 8) & 0x00FF00FFu) * (uint32_t)w) >> 8;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// Point or bilinear sample; the bilinear weights are the fractions of the
// texel position in 1/256 steps, taken from one conversion of the position
// scaled by 256 (exact: the scaling by a power of two loses nothing).
template <bool kLinear>
RS_INLINE uint32_t SampleT(const Level& l, float u, float v) {
  if (!kLinear) return Fetch(l, FloorInt(u * (float)l.w), FloorInt(v * (float)l.h));
  float fu = u * (float)l.w - 0.5f, fv = v * (float)l.h - 0.5f;
  int x = FloorInt(fu), y = FloorInt(fv);
  int wu = (int)((fu - (float)x) * 256.0f), wv = (int)((fv - (float)y) * 256.0f);
  uint32_t t0 = Lerp4(Fetch(l, x, y), Fetch(l, x + 1, y), wu);
  uint32_t t1 = Lerp4(Fetch(l, x, y + 1), Fetch(l, x + 1, y + 1), wu);
  return Lerp4(t0, t1, wv);
}

RS_INLINE bool Compare(int func, float a, float b) {
  switch (func) {
    case RS_CMP_NEVER: return false;
    case RS_CMP_LESS: return a < b;
    case RS_CMP_EQUAL: return a == b;
    case RS_CMP_LESSEQUAL: return a <= b;
    case RS_CMP_GREATER: return a > b;
    case RS_CMP_NOTEQUAL: return a != b;
    case RS_CMP_GREATEREQUAL: return a >= b;
    default: return true;
  }
}

RS_INLINE uint16_t Pack(int format, int r, int g, int b) {
  if (format == RS_FMT_555) return (uint16_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

RS_INLINE int Clamp255(float f) {
  int i = (int)f;
  return i < 0 ? 0 : (i > 255 ? 255 : i);
}

RS_INLINE void Factor(int f, int sr, int sg, int sb, int sa, int dr, int dg, int db, int* fr, int* fg, int* fb) {
  switch (f) {
    case RS_BLEND_ZERO: *fr = *fg = *fb = 0; break;
    case RS_BLEND_ONE: *fr = *fg = *fb = 255; break;
    case RS_BLEND_SRCCOLOR: *fr = sr; *fg = sg; *fb = sb; break;
    case RS_BLEND_INVSRCCOLOR: *fr = 255 - sr; *fg = 255 - sg; *fb = 255 - sb; break;
    case RS_BLEND_SRCALPHA: *fr = *fg = *fb = sa; break;
    case RS_BLEND_INVSRCALPHA: *fr = *fg = *fb = 255 - sa; break;
    // The target has no alpha channel: its alpha reads as opaque.
    case RS_BLEND_DESTALPHA: *fr = *fg = *fb = 255; break;
    case RS_BLEND_INVDESTALPHA: *fr = *fg = *fb = 0; break;
    case RS_BLEND_DESTCOLOR: *fr = dr; *fg = dg; *fb = db; break;
    case RS_BLEND_INVDESTCOLOR: *fr = 255 - dr; *fg = 255 - dg; *fb = 255 - db; break;
    default: *fr = *fg = *fb = 255; break;
  }
}

RS_INLINE int Arg(int arg, int tex, int dif) { return arg == RS_TA_TEXTURE ? tex : dif; }

RS_INLINE int Op(int op, int a1, int a2) {
  switch (op) {
    case RS_TOP_SELECTARG1: return a1;
    case RS_TOP_SELECTARG2: return a2;
    case RS_TOP_ADD: { int s = a1 + a2; return s > 255 ? 255 : s; }
    case RS_TOP_MODULATE: return (a1 * a2 + 127) / 255;
    default: return a2;   // disabled: the diffuse colour
  }
}

// Shades and writes one pixel from its interpolated attributes. Whether the
// triangle is textured, filtered and perspective-corrected is fixed for the
// whole span, so those choices cost nothing per pixel.
// What a span reads of the state and the target, fetched once per row.
struct Row {
  uint16_t* pixels;   // the row's first pixel
  float* depth;       // the row's first depth, null when depth is off
  float bias;
  int by_w;
  int func;
  int modulate;       // the usual stage: texture times diffuse, colour and alpha
};

// kPlain: the common state of textured town faces (texture times diffuse,
// no colour key, alpha test, fog, blending or dithering), whose pixels then
// skip every test of those states.
template <bool kTex, bool kLinear, bool kPersp, bool kZLessEqual, bool kPlain>
RS_INLINE void PixelT(const rs_Target* t, const rs_State* s, const Setup& S, const Row& R, int px, int py,
                      const float* a) {
  float depth = 0.0f;
  float* zp = nullptr;
  if (kZLessEqual) {
    // The usual test: depth by z, less or equal, written.
    depth = a[A_Z] - R.bias;
    zp = R.depth + px;
    if (!(depth <= *zp)) return;
  } else if (R.depth) {
    depth = R.by_w ? 1.0f / (1.0f + a[A_RHW]) : a[A_Z];
    depth -= R.bias;
    zp = R.depth + px;
    if (R.func == RS_CMP_LESSEQUAL ? !(depth <= *zp) : !Compare(R.func, depth, *zp)) return;
  }
  int dr = Clamp255(a[A_R]), dg = Clamp255(a[A_G]), db = Clamp255(a[A_B]), da = Clamp255(a[A_A]);
  int r = dr, g = dg, b = db, al = da;
  if (kTex) {
    float u = a[A_U], v = a[A_V];
    if (kPersp) {
      float w = a[A_RHW] != 0.0f ? 1.0f / a[A_RHW] : 0.0f;
      u *= w;
      v *= w;
    }
    if (!kPlain && s->colour_key && S.tex->has_key && S.tex->keyed) {
      // The key is tested on the texel of the largest level the point lies
      // in, before filtering.
      int w = S.tex->width[0], h = S.tex->height[0];
      int kx = Wrap(FloorInt(u * (float)w), w, (w & (w - 1)) == 0 ? w - 1 : -1);
      int ky = Wrap(FloorInt(v * (float)h), h, (h & (h - 1)) == 0 ? h - 1 : -1);
      if (S.tex->keyed[(size_t)ky * w + kx]) return;
    }
    uint32_t tx = SampleT<kLinear>(S.lev[0], u, v);
    if (!kPlain && S.levels == 2) tx = Lerp4(tx, SampleT<kLinear>(S.lev[1], u, v), S.mip_weight);
    int tr = (int)(tx >> 16) & 255, tg = (int)(tx >> 8) & 255, tb = (int)tx & 255, ta = (int)(tx >> 24);
    if (kPlain || R.modulate) {
      r = (tr * dr + 127) / 255;
      g = (tg * dg + 127) / 255;
      b = (tb * db + 127) / 255;
      al = (ta * da + 127) / 255;
    } else {
    r = Op(s->colour_op, Arg(s->colour_arg1, tr, dr), Arg(s->colour_arg2, tr, dr));
    g = Op(s->colour_op, Arg(s->colour_arg1, tg, dg), Arg(s->colour_arg2, tg, dg));
    b = Op(s->colour_op, Arg(s->colour_arg1, tb, db), Arg(s->colour_arg2, tb, db));
    al = Op(s->alpha_op, Arg(s->alpha_arg1, ta, da), Arg(s->alpha_arg2, ta, da));
    }
  }
  if (kPlain) {
    R.pixels[px] = Pack(t->format, r, g, b);
    if (kZLessEqual) *zp = depth;
    else if (zp && s->depth_write) *zp = depth;
    return;
  }
  if (s->alpha_test && !Compare(s->alpha_func, (float)al, (float)s->alpha_ref)) return;
  if (s->fog) {
    int f = Clamp255(a[A_FOG]);
    int fr = (int)(s->fog_colour >> 16) & 255, fg = (int)(s->fog_colour >> 8) & 255, fb = (int)s->fog_colour & 255;
    r = (r * f + fr * (255 - f) + 127) / 255;
    g = (g * f + fg * (255 - f) + 127) / 255;
    b = (b * f + fb * (255 - f) + 127) / 255;
  }
  uint16_t* dp = R.pixels + px;
  if (s->blend) {
    if (s->stippled_alpha) {
      if (al * 16 / 256 <= kBayer[py & 3][px & 3]) return;
    } else {
      int tr, tg, tb;
      rs_Unpack(t->format, *dp, &tr, &tg, &tb);
      int sfr, sfg, sfb, dfr, dfg, dfb;
      Factor(s->src_blend, r, g, b, al, tr, tg, tb, &sfr, &sfg, &sfb);
      Factor(s->dest_blend, r, g, b, al, tr, tg, tb, &dfr, &dfg, &dfb);
      r = (r * sfr + tr * dfr + 127) / 255;
      g = (g * sfg + tg * dfg + 127) / 255;
      b = (b * sfb + tb * dfb + 127) / 255;
      if (r > 255) r = 255;
      if (g > 255) g = 255;
      if (b > 255) b = 255;
    }
  }
  if (s->dither) {
    int d = kBayer[py & 3][px & 3];
    int dr5 = d >> 1, dg6 = t->format == RS_FMT_565 ? d >> 2 : d >> 1;
    r = r + dr5 > 255 ? 255 : r + dr5;
    g = g + dg6 > 255 ? 255 : g + dg6;
    b = b + dr5 > 255 ? 255 : b + dr5;
  }
  *dp = Pack(t->format, r, g, b);
  if (kZLessEqual) *zp = depth;
  else if (zp && s->depth_write) *zp = depth;
}


#if RS_SIMD
// Four pixels at a time for the plain state (bilinear, perspective, depth
// less-or-equal), computing exactly what PixelT computes for each of them:
// the same float operations lane by lane and the same integer arithmetic in
// 16-bit lanes, so the pictures do not change by one bit.

RS_INLINE __m128i FloorInt4(__m128 f) {
  // max and min keep the scalar form's choices, a NaN included.
  f = _mm_max_ps(f, _mm_set1_ps(-1.0e9f));
  f = _mm_min_ps(f, _mm_set1_ps(1.0e9f));
  __m128i i = _mm_cvttps_epi32(f);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

// (a * (256 - w) + b * w) >> 8 per channel: no sum exceeds 255 * 256, so
// 16-bit lanes hold what Lerp4 holds in its 32-bit halves.
RS_INLINE __m128i Lerp16(__m128i a, __m128i b, __m128i w) {
  __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
}

// Two texels as 16-bit channels, the first in the low half.
RS_INLINE __m128i Texels2(uint32_t a, uint32_t b) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)a), _mm_cvtsi32_si128((int)b)),
                           _mm_setzero_si128());
}

// Each of two pixels' weights in the four channels of its half.
RS_INLINE __m128i Weights2(int a, int b) {
  return _mm_unpacklo_epi64(_mm_set1_epi16((short)a), _mm_set1_epi16((short)b));
}

// x / 255, exact for every 16-bit x.
RS_INLINE __m128i Div255(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16((short)0x8081)), 7);
}

// Clamp255 of four floats, as 16-bit lanes (the upper four repeat them).
RS_INLINE __m128i Clamp4(__m128 f) {
  __m128i i = _mm_cvttps_epi32(f);
  __m128i h = _mm_packs_epi32(i, i);
  return _mm_min_epi16(_mm_max_epi16(h, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// kW: depth by w instead of z; kDither: the ordered pattern added before
// packing (dith01 and dith23 per channel, the same for the whole span, as
// the groups step by 4).
template <bool kW, bool kDither>
RS_INLINE void Plain4(int format, const Level& L, int shift, const Row& R, int px, __m128 z, __m128 rhw, __m128 u,
                      __m128 v, __m128 cr, __m128 cg, __m128 cb, __m128i dith01, __m128i dith23) {
  float* zp = R.depth + px;
  const __m128 one_f = _mm_set1_ps(1.0f);
  __m128 depth = _mm_sub_ps(kW ? _mm_div_ps(one_f, _mm_add_ps(one_f, rhw)) : z, _mm_set1_ps(R.bias));
  __m128 old = _mm_loadu_ps(zp);
  __m128 pass = _mm_cmple_ps(depth, old);
  if (!_mm_movemask_ps(pass)) return;
  __m128 w = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), rhw), _mm_cmpneq_ps(rhw, _mm_setzero_ps()));
  u = _mm_mul_ps(u, w);
  v = _mm_mul_ps(v, w);
  __m128 fu = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps((float)L.w)), _mm_set1_ps(0.5f));
  __m128 fv = _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps((float)L.h)), _mm_set1_ps(0.5f));
  __m128i x = FloorInt4(fu), y = FloorInt4(fv);
  __m128i wu = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fu, _mm_cvtepi32_ps(x)), _mm_set1_ps(256.0f)));
  __m128i wv = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(fv, _mm_cvtepi32_ps(y)), _mm_set1_ps(256.0f)));
  __m128i one = _mm_set1_epi32(1), wm = _mm_set1_epi32(L.wmask), hm = _mm_set1_epi32(L.hmask);
  __m128i sh = _mm_cvtsi32_si128(shift);
  __m128i x0 = _mm_and_si128(x, wm), x1 = _mm_and_si128(_mm_add_epi32(x, one), wm);
  __m128i y0 = _mm_sll_epi32(_mm_and_si128(y, hm), sh), y1 = _mm_sll_epi32(_mm_and_si128(_mm_add_epi32(y, one), hm), sh);
  alignas(16) int i00[4], i10[4], i01[4], i11[4], au[4], av[4];
  _mm_store_si128((__m128i*)i00, _mm_add_epi32(y0, x0));
  _mm_store_si128((__m128i*)i10, _mm_add_epi32(y0, x1));
  _mm_store_si128((__m128i*)i01, _mm_add_epi32(y1, x0));
  _mm_store_si128((__m128i*)i11, _mm_add_epi32(y1, x1));
  _mm_store_si128((__m128i*)au, wu);
  _mm_store_si128((__m128i*)av, wv);
  const uint32_t* T = L.texels;
  __m128i tex[2];
  for (int h = 0; h < 2; h++) {
    int a = 2 * h, b = a + 1;
    __m128i top = Lerp16(Texels2(T[i00[a]], T[i00[b]]), Texels2(T[i10[a]], T[i10[b]]), Weights2(au[a], au[b]));
    __m128i bot = Lerp16(Texels2(T[i01[a]], T[i01[b]]), Texels2(T[i11[a]], T[i11[b]]), Weights2(au[a], au[b]));
    tex[h] = Lerp16(top, bot, Weights2(av[a], av[b]));
  }
  // The diffuse colour in the texels' channel order (blue, green, red), the
  // alpha channel 0: its product is not drawn.
  __m128i bg = _mm_unpacklo_epi16(Clamp4(cb), Clamp4(cg));
  __m128i r0 = _mm_unpacklo_epi16(Clamp4(cr), _mm_setzero_si128());
  __m128i d01 = _mm_unpacklo_epi32(bg, r0), d23 = _mm_unpackhi_epi32(bg, r0);
  __m128i k127 = _mm_set1_epi16(127);
  __m128i m01 = Div255(_mm_add_epi16(_mm_mullo_epi16(tex[0], d01), k127));
  __m128i m23 = Div255(_mm_add_epi16(_mm_mullo_epi16(tex[1], d23), k127));
  if (kDither) {
    m01 = _mm_min_epi16(_mm_add_epi16(m01, dith01), _mm_set1_epi16(255));
    m23 = _mm_min_epi16(_mm_add_epi16(m23, dith23), _mm_set1_epi16(255));
  }
  __m128i c = _mm_packus_epi16(m01, m23);   // four 0x00RRGGBB
  __m128i p;
  if (format == RS_FMT_555)
    p = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 9), _mm_set1_epi32(0x7C00)),
                                  _mm_and_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0x03E0))),
                     _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F)));
  else
    p = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 8), _mm_set1_epi32(0xF800)),
                                  _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x07E0))),
                     _mm_and_si128(_mm_srli_epi32(c, 3), _mm_set1_epi32(0x001F)));
  // Down to 16 bits: shifted into the signed range for the saturating pack.
  __m128i bias = _mm_set1_epi32(0x8000);
  __m128i p16 = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(p, bias), _mm_sub_epi32(p, bias)), _mm_set1_epi16((short)0x8000));
  __m128i keep = _mm_castps_si128(pass);
  __m128i keep16 = _mm_packs_epi32(keep, keep);
  uint16_t* dp = R.pixels + px;
  __m128i was = _mm_loadl_epi64((const __m128i*)dp);
  _mm_storel_epi64((__m128i*)dp, _mm_or_si128(_mm_and_si128(keep16, p16), _mm_andnot_si128(keep16, was)));
  _mm_storeu_ps(zp, _mm_or_ps(_mm_and_ps(pass, depth), _mm_andnot_ps(pass, old)));
}
#endif

// One span of a row: pixels xa..xb-1, a holding the attributes at xa's centre.
// kFour: bit 0 the four-pixel writer (bilinear, perspective, power-of-two
// level, texture times diffuse, depth less-or-equal and written), bit 1
// depth by w, bit 2 dithering; the pixels left over go one at a time.
enum { FOUR = 1, FOUR_W = 2, FOUR_DITHER = 4 };

template <bool kTex, bool kLinear, bool kPersp, bool kZLessEqual, bool kPlain, int kFour = 0>
void SpanT(const rs_Target* t, const rs_State* s, const Setup& S, int y, int xa, int xb, float* a) {
  Row R;
  R.pixels = t->pixels + (size_t)y * t->pitch;
  R.depth = s->depth_mode != RS_DEPTH_OFF && t->depth ? t->depth + (size_t)y * t->zpitch : nullptr;
  R.bias = (float)s->depth_bias * (1.0f / 65536.0f);
  R.by_w = s->depth_mode == RS_DEPTH_W;
  R.func = s->depth_func;
  R.modulate = s->colour_op == RS_TOP_MODULATE && s->alpha_op == RS_TOP_MODULATE &&
               s->colour_arg1 != s->colour_arg2 && s->alpha_arg1 != s->alpha_arg2;
  // The next row's depths and pixels are on their way while this row draws.
  if (y + 1 < t->height) {
    const char* zn = R.depth ? (const char*)(R.depth + t->zpitch + xa) : nullptr;
    const char* pn = (const char*)(R.pixels + t->pitch + xa);
    for (int off = 0; off < (xb - xa) * 4 + 64; off += 64) {
      if (zn) __builtin_prefetch(zn + off, 1);
      if (off < (xb - xa) * 2 + 64) __builtin_prefetch(pn + off, 1);
    }
  }
  // Local copies: the pixel and depth stores cannot then make the compiler
  // read the steps and attributes again for every pixel.
  float b[A_COUNT], dx[A_COUNT];
  for (int k = 0; k < A_COUNT; k++) {
    b[k] = a[k];
    dx[k] = S.dx[k];
  }
  int x = xa;
#if RS_SIMD
  if constexpr ((kFour & FOUR) != 0) {
    const Level& L = S.lev[0];
    if (xb - xa >= 4) {
      const int shift = __builtin_ctz((unsigned)L.w);
      __m128i dith01 = _mm_setzero_si128(), dith23 = _mm_setzero_si128();
      if (kFour & FOUR_DITHER) {
        // Blue, green, red, alpha of each pixel, as the one-pixel writer adds.
        int16_t d[16];
        for (int i = 0; i < 4; i++) {
          int b0 = kBayer[y & 3][(xa + i) & 3];
          int16_t* q = d + 4 * i;
          q[0] = q[2] = (int16_t)(b0 >> 1);
          q[1] = (int16_t)(t->format == RS_FMT_565 ? b0 >> 2 : b0 >> 1);
          q[3] = 0;
        }
        dith01 = _mm_loadu_si128((const __m128i*)d);
        dith23 = _mm_loadu_si128((const __m128i*)(d + 8));
      }
      // The attributes step one pixel at a time as below (Z, RHW, U, V and
      // R, G, B, A in two vectors), so every pixel gets the same values.
      __m128 p0 = _mm_loadu_ps(b), c0 = _mm_loadu_ps(b + 4);
      const __m128 dp = _mm_loadu_ps(dx), dc = _mm_loadu_ps(dx + 4);
      for (; x + 4 <= xb; x += 4) {
        __m128 p1 = _mm_add_ps(p0, dp), c1 = _mm_add_ps(c0, dc);
        __m128 p2 = _mm_add_ps(p1, dp), c2 = _mm_add_ps(c1, dc);
        __m128 p3 = _mm_add_ps(p2, dp), c3 = _mm_add_ps(c2, dc);
        __m128 z = p0, rhw = p1, u = p2, v = p3, cr = c0, cg = c1, cb = c2, ca = c3;
        _MM_TRANSPOSE4_PS(z, rhw, u, v);
        _MM_TRANSPOSE4_PS(cr, cg, cb, ca);
        Plain4<(kFour & FOUR_W) != 0, (kFour & FOUR_DITHER) != 0>(t->format, L, shift, R, x, z, rhw, u, v, cr, cg, cb,
                                                                   dith01, dith23);
        p0 = _mm_add_ps(p3, dp);
        c0 = _mm_add_ps(c3, dc);
        for (int k = 0; k < 4; k++) b[A_FOG] += dx[A_FOG];
      }
      _mm_storeu_ps(b, p0);
      _mm_storeu_ps(b + 4, c0);
    }
  }
#endif
  for (; x < xb; x++) {
    PixelT<kTex, kLinear, kPersp, kZLessEqual, kPlain>(t, s, S, R, x, y, b);
    for (int k = 0; k < A_COUNT; k++) b[k] += dx[k];
  }
}

typedef void (*SpanFn)(const rs_Target*, const rs_State*, const Setup&, int, int, int, float*);

SpanFn ChooseSpan(const Setup& S, const rs_State* s, const rs_Target* t) {
  bool z = t->depth && s->depth_mode == RS_DEPTH_Z && s->depth_func == RS_CMP_LESSEQUAL && s->depth_write;
  bool linear = S.filter == RS_FILTER_LINEAR;
  bool undithered = S.tex && S.levels == 1 && !(s->colour_key && S.tex->has_key && S.tex->keyed) && !s->alpha_test &&
                    !s->fog && !s->blend && s->colour_op == RS_TOP_MODULATE && s->alpha_op == RS_TOP_MODULATE &&
                    s->colour_arg1 != s->colour_arg2 && s->alpha_arg1 != s->alpha_arg2;
  bool plain = undithered && !s->dither;
#if RS_SIMD
  bool four = undithered && linear && s->perspective && S.lev[0].wmask >= 0 && S.lev[0].hmask >= 0 && t->depth &&
              (s->depth_mode == RS_DEPTH_Z || s->depth_mode == RS_DEPTH_W) && s->depth_func == RS_CMP_LESSEQUAL &&
              s->depth_write;
  if (four) {
    if (s->depth_mode == RS_DEPTH_Z)
      return s->dither ? SpanT<true, true, true, true, false, FOUR | FOUR_DITHER> : SpanT<true, true, true, true, true, FOUR>;
    return s->dither ? SpanT<true, true, true, false, false, FOUR | FOUR_W | FOUR_DITHER>
                     : SpanT<true, true, true, false, false, FOUR | FOUR_W>;
  }
#endif
  if (z && plain && s->perspective)
    return linear ? SpanT<true, true, true, true, true> : SpanT<true, false, true, true, true>;
  if (z) {
    if (!S.tex) return SpanT<false, false, false, true, false>;
    if (s->perspective) return linear ? SpanT<true, true, true, true, false> : SpanT<true, false, true, true, false>;
    return linear ? SpanT<true, true, false, true, false> : SpanT<true, false, false, true, false>;
  }
  if (!S.tex) return SpanT<false, false, false, false, false>;
  if (s->perspective) return linear ? SpanT<true, true, true, false, false> : SpanT<true, false, true, false, false>;
  return linear ? SpanT<true, true, false, false, false> : SpanT<true, false, false, false, false>;
}

inline bool Finite(const rs_Vertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
         std::isfinite(v.u) && std::isfinite(v.v);
}

void Attributes(const rs_Vertex& v, int perspective, float* a) {
  a[A_Z] = v.z;
  a[A_RHW] = v.rhw;
  a[A_U] = perspective ? v.u * v.rhw : v.u;
  a[A_V] = perspective ? v.v * v.rhw : v.v;
  a[A_R] = (float)((v.diffuse >> 16) & 255);
  a[A_G] = (float)((v.diffuse >> 8) & 255);
  a[A_B] = (float)(v.diffuse & 255);
  a[A_A] = (float)(v.diffuse >> 24);
  a[A_FOG] = (float)(v.specular >> 24);
}

Level MakeLevel(const rs_Texture* t, int i) {
  Level l;
  l.texels = t->texels[i];
  l.w = t->width[i];
  l.h = t->height[i];
  l.wmask = (l.w & (l.w - 1)) == 0 ? l.w - 1 : -1;
  l.hmask = (l.h & (l.h - 1)) == 0 ? l.h - 1 : -1;
  return l;
}

bool ValidTexture(const rs_Texture* t) {
  if (!t || t->levels < 1 || t->levels > RS_MAX_LEVELS) return false;
  for (int i = 0; i < t->levels; i++)
    if (!t->texels[i] || t->width[i] < 1 || t->height[i] < 1) return false;
  return true;
}

// Chooses the level(s) for the whole triangle from its texel-to-pixel ratio.
void ChooseLevels(const rs_State* s, Setup& S, const rs_Vertex* p[3]) {
  const rs_Texture* t = S.tex;
  float area = (p[1]->x - p[0]->x) * (p[2]->y - p[0]->y) - (p[2]->x - p[0]->x) * (p[1]->y - p[0]->y);
  float tarea = ((p[1]->u - p[0]->u) * (p[2]->v - p[0]->v) - (p[2]->u - p[0]->u) * (p[1]->v - p[0]->v)) *
                (float)t->width[0] * (float)t->height[0];
  float lod = 0.0f;
  if (area != 0.0f && tarea != 0.0f) lod = 0.5f * std::log2(std::fabs(tarea / area));
  if (!std::isfinite(lod)) lod = 0.0f;
  S.filter = lod <= 0.0f ? s->mag_filter : s->min_filter;
  S.levels = 1;
  S.mip_weight = 0;
  int top = t->levels - 1;
  if (s->mip_filter == RS_MIP_NONE || top == 0 || lod <= 0.0f) {
    S.lev[0] = MakeLevel(t, 0);
    return;
  }
  if (s->mip_filter == RS_MIP_POINT) {
    int i = (int)(lod + 0.5f);
    S.lev[0] = MakeLevel(t, i > top ? top : i);
    return;
  }
  int i = (int)lod;
  if (i >= top) {
    S.lev[0] = MakeLevel(t, top);
    return;
  }
  S.lev[0] = MakeLevel(t, i);
  S.lev[1] = MakeLevel(t, i + 1);
  S.levels = 2;
  S.mip_weight = (int)((lod - (float)i) * 256.0f);
}

inline void AttrAt(const Setup& S, float x, float y, float* a) {
  float ex = x - S.x0, ey = y - S.y0;
  for (int k = 0; k < A_COUNT; k++) a[k] = S.a0[k] + S.dx[k] * ex + S.dy[k] * ey;
}

void PlotAt(const rs_Target* t, const rs_State* s, const Setup& S, int x, int y) {
  if (x < 0 || y < 0 || x >= t->width || y >= t->height) return;
  float a[A_COUNT];
  AttrAt(S, (float)x + 0.5f, (float)y + 0.5f, a);
  ChooseSpan(S, s, t)(t, s, S, y, x, x + 1, a);
}

void EdgeLine(const rs_Target* t, const rs_State* s, const Setup& S, const rs_Vertex& a, const rs_Vertex& b) {
  // Both ends are inside the float range: the steps stay bounded by the
  // target, since points outside it are skipped and the walk is limited.
  float dx = b.x - a.x, dy = b.y - a.y;
  float n = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
  if (n > 4096.0f) n = 4096.0f;
  int steps = (int)n;
  for (int i = 0; i <= steps; i++) {
    float f = steps ? (float)i / (float)steps : 0.0f;
    PlotAt(t, s, S, (int)std::floor(a.x + dx * f), (int)std::floor(a.y + dy * f));
  }
}

// Edge x at the centre line yc, always computed from the upper end so that
// two triangles sharing the edge get the same value.
inline float EdgeX(const rs_Vertex* top, const rs_Vertex* bot, float yc) {
  return top->x + (yc - top->y) * (bot->x - top->x) / (bot->y - top->y);
}

inline int CeilHalf(float v) { return (int)std::ceil(v - 0.5f); }

int Triangle(const rs_Target* t, const rs_State* s, const rs_Texture* tex, const rs_Vertex& v0, const rs_Vertex& v1,
             const rs_Vertex& v2) {
  if (!Finite(v0) || !Finite(v1) || !Finite(v2)) return 0;
  // Coordinates far outside any target would overflow the integer spans.
  const float kLimit = 1.0e6f;
  if (std::fabs(v0.x) > kLimit || std::fabs(v0.y) > kLimit || std::fabs(v1.x) > kLimit ||
      std::fabs(v1.y) > kLimit || std::fabs(v2.x) > kLimit || std::fabs(v2.y) > kLimit)
    return 0;
  float area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
  if (area == 0.0f || !std::isfinite(area)) return 0;
  // Screen y grows downwards: a positive area is clockwise on screen.
  if (s->cull == RS_CULL_CW && area > 0.0f) return 0;
  if (s->cull == RS_CULL_CCW && area < 0.0f) return 0;

  Setup S;
  S.tex = (tex && s->colour_op != RS_TOP_DISABLE && ValidTexture(tex)) ? tex : nullptr;
  float a0[A_COUNT], a1[A_COUNT], a2[A_COUNT];
  Attributes(v0, s->perspective, a0);
  Attributes(v1, s->perspective, a1);
  Attributes(v2, s->perspective, a2);
  float inv = 1.0f / area;
  float e1x = v1.x - v0.x, e1y = v1.y - v0.y, e2x = v2.x - v0.x, e2y = v2.y - v0.y;
  S.x0 = v0.x;
  S.y0 = v0.y;
  for (int k = 0; k < A_COUNT; k++) {
    float d1 = a1[k] - a0[k], d2 = a2[k] - a0[k];
    S.a0[k] = a0[k];
    S.dx[k] = (d1 * e2y - d2 * e1y) * inv;
    S.dy[k] = (d2 * e1x - d1 * e2x) * inv;
  }
  if (S.tex) {
    const rs_Vertex* p[3] = {&v0, &v1, &v2};
    ChooseLevels(s, S, p);
  }

  if (s->fill == RS_FILL_POINT) {
    const rs_Vertex* p[3] = {&v0, &v1, &v2};
    for (auto* q : p) PlotAt(t, s, S, (int)std::floor(q->x), (int)std::floor(q->y));
    return 1;
  }
  if (s->fill == RS_FILL_WIREFRAME) {
    EdgeLine(t, s, S, v0, v1);
    EdgeLine(t, s, S, v1, v2);
    EdgeLine(t, s, S, v2, v0);
    return 1;
  }

  SpanFn span = ChooseSpan(S, s, t);
  const rs_Vertex* p[3] = {&v0, &v1, &v2};
  // Sort by y, ties by x, so that every edge has one fixed upper end.
  auto above = [](const rs_Vertex* a, const rs_Vertex* b) { return a->y < b->y || (a->y == b->y && a->x < b->x); };
  if (above(p[1], p[0])) { const rs_Vertex* q = p[0]; p[0] = p[1]; p[1] = q; }
  if (above(p[2], p[1])) { const rs_Vertex* q = p[1]; p[1] = p[2]; p[2] = q; }
  if (above(p[1], p[0])) { const rs_Vertex* q = p[0]; p[0] = p[1]; p[1] = q; }
  int y0 = CeilHalf(p[0]->y), y2 = CeilHalf(p[2]->y);
  if (y0 < 0) y0 = 0;
  if (y2 > t->height) y2 = t->height;
  float ymid = p[1]->y;
  float a[A_COUNT];
  for (int y = y0; y < y2; y++) {
    float yc = (float)y + 0.5f;
    float xl = EdgeX(p[0], p[2], yc);
    float xs = yc < ymid ? EdgeX(p[0], p[1], yc) : EdgeX(p[1], p[2], yc);
    if (xs < xl) { float q = xl; xl = xs; xs = q; }
    int xa = CeilHalf(xl), xb = CeilHalf(xs);
    if (xa < 0) xa = 0;
    if (xb > t->width) xb = t->width;
    if (xa >= xb) continue;
    AttrAt(S, (float)xa + 0.5f, yc, a);
    span(t, s, S, y, xa, xb, a);
  }
  return 1;
}

bool ValidTarget(const rs_Target* t, const rs_State* s) {
  if (!t || !t->pixels || t->width < 1 || t->height < 1 || t->pitch < t->width) return false;
  if (t->format != RS_FMT_565 && t->format != RS_FMT_555) return false;
  (void)s;
  return true;
}

rs_Target DepthChecked(const rs_Target* t) {
  rs_Target c = *t;
  if (c.depth && c.zpitch < c.width) c.depth = nullptr;
  return c;
}

}  // namespace

uint16_t rs_Pack(int format, int r, int g, int b) { return Pack(format, r, g, b); }

void rs_Unpack(int format, uint16_t p, int* r, int* g, int* b) {
  if (format == RS_FMT_555) {
    *r = ((p >> 10) & 31) << 3;
    *g = ((p >> 5) & 31) << 3;
  } else {
    *r = ((p >> 11) & 31) << 3;
    *g = ((p >> 5) & 63) << 2;
  }
  *b = (p & 31) << 3;
}

int rs_DrawTriangles(const rs_Target* t, const rs_State* s, const rs_Texture* tex, const rs_Vertex* v, int count) {
  if (!s || !v || count < 3 || count > RS_MAX_VERTICES || !ValidTarget(t, s)) return 0;
  rs_Target c = DepthChecked(t);
  int n = 0;
  for (int i = 0; i + 2 < count; i += 3) n += Triangle(&c, s, tex, v[i], v[i + 1], v[i + 2]);
  return n;
}

int rs_DrawFan(const rs_Target* t, const rs_State* s, const rs_Texture* tex, const rs_Vertex* v, int count) {
  if (!s || !v || count < 3 || count > RS_MAX_VERTICES || !ValidTarget(t, s)) return 0;
  rs_Target c = DepthChecked(t);
  int n = 0;
  for (int i = 1; i + 1 < count; i++) n += Triangle(&c, s, tex, v[0], v[i], v[i + 1]);
  return n;
}

void rs_Clear(const rs_Target* t, int left, int top, int right, int bottom, int pixels, uint16_t colour, int depth,
              float z) {
  if (!t || !t->pixels || t->width < 1 || t->height < 1) return;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > t->width) right = t->width;
  if (bottom > t->height) bottom = t->height;
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; y++) {
    if (pixels) {
      uint16_t* p = t->pixels + (size_t)y * t->pitch;
      for (int x = left; x < right; x++) p[x] = colour;
    }
    if (depth && t->depth && t->zpitch >= t->width) {
      float* d = t->depth + (size_t)y * t->zpitch;
      for (int x = left; x < right; x++) d[x] = z;
    }
  }
}
