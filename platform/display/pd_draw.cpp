// Drawing half of the display backend: textures, buffers, render targets
// and the shader programs that reproduce the fixed-function pipeline, one
// per combination of the states that change its work.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "pd.h"
#include "pd_internal.h"

namespace {

// Slot 0 of each table stays unused because handle 0 means none, or the back buffer for targets.
// That leaves 8191 textures, 8191 buffers and 63 render targets.
enum { MAX_TEX = 8192, MAX_BUF = 8192, MAX_TARGETS = 64 };

// A slot is free while id is 0. w and h are the size of level 0.
struct Tex {
  GLuint id;
  int w, h, levels;
};
// size is in bytes and bounds both writes and index reads. dynamic is kept because a discarding
// write allocates the store again with the same usage hint.
struct Buf {
  GLuint id;
  uint32_t size;
  int kind, dynamic;
};
// A slot is free while fbo is 0. The target owns its framebuffer and depth buffer but not the
// texture; tex holds the texture's handle so that pd_TexDestroy can find the targets drawing into
// it.
struct Target {
  GLuint fbo, depth;
  int tex, w, h;
};

Tex g_tex[MAX_TEX];
Buf g_buf[MAX_BUF];
Target g_targets[MAX_TARGETS];

// One vertex array and one sampler serve all draws. A core context draws only with a vertex array
// bound, and pd_Draw takes a zero g_vao as "not opened".
GLuint g_vao, g_sampler;
int g_have_aniso;
float g_max_aniso = 1;
// Keeps counting across pd_DrawClose and a new pd_DrawOpen.
pd_Stats g_stats;

// What the GL currently holds, to skip redundant calls.
pd_RasterState g_rs_cache;
// While 0, the raster cache is ignored and the next draw sets the whole raster state.
int g_rs_valid;
pd_Layout g_layout_cache;
// Buffer handle the attribute pointers were set for; -1, which no buffer has, forces them to be
// set again.
int g_layout_buf = -1;
uint32_t g_layout_offset;
// Kept in GL's bottom-up coordinates, after the flip in ApplyViewport.
int g_vp_cache[4] = {-1, -1, -1, -1};
float g_dr_cache[2] = {-1, -1};
int g_sampler_state[8];
// Texture handle, not GL id: 0 means nothing is bound, -1 means unknown.
int g_bound_tex = -1;

// The picture of pd_PresentImage: a texture of its size and a framebuffer to
// blit from.
GLuint g_img_tex, g_img_fbo;
// Size the picture texture was allocated with; 0 makes pd_PresentImage allocate it anew.
int g_img_w, g_img_h;

// The fixed-function pipeline as GLSL. Everything that decides which work a
// vertex or pixel does (lighting and the kinds of lights, fog mode, texture
// coordinate generation, the texture stage's operations and arguments, the
// alpha test) is a K_ constant fixed when a program is built for one
// combination of those states; the compiler folds the branches away, so a
// draw pays only for the states it uses. Values (matrices, colours, ranges)
// stay uniforms.
const char* kVertexShader = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTex;
layout(location = 5) in float aPSize;

uniform mat4 uWV, uWVP, uNrm, uTexMat;
uniform vec4 uVP;        // x, y, width, height
uniform vec2 uDepth;     // min z, max z
uniform vec4 uMatD, uMatA, uMatS, uMatE;
uniform float uPower;
uniform vec4 uGlobalAmb;
uniform vec4 uLDiff[8], uLSpec[8], uLAmb[8];
uniform vec3 uLPos[8];
uniform vec3 uLDir[8];   // directional: unit vector towards the light; spot: the one it shines along
uniform vec4 uBase;
uniform vec4 uLAtt[8];   // a0, a1, a2, range
uniform vec4 uLSpot[8];  // cos(theta/2), cos(phi/2), falloff
uniform vec3 uFog;       // start, end, density
uniform vec4 uPoint;     // size, min, max
uniform vec3 uPointABC;

out vec4 vColor;
out vec4 vSpec;
out vec2 vTex;
out float vFog;
out float vDepth;

vec4 source(int s, vec4 mat, vec4 c1, vec4 c2) {
  if (s == 1) return c1;
  if (s == 2) return c2;
  return mat;
}

float fogFactor(float d) {
#if K_FOGFUNC == 1
  return clamp(exp(-uFog.z * d), 0.0, 1.0);
#elif K_FOGFUNC == 2
  float k = uFog.z * d;
  return clamp(exp(-k * k), 0.0, 1.0);
#else
  float span = uFog.y - uFog.x;
  if (span <= 0.0) return d < uFog.y ? 1.0 : 0.0;
  return clamp((uFog.y - d) / span, 0.0, 1.0);
#endif
}

// The share of one light. type: 1 point, 2 spot, 3 directional.
void light(int i, int type, vec3 eye, vec3 n, inout vec3 amb, inout vec3 dif, inout vec3 spe) {
  vec3 l;
  float att = 1.0;
  if (type == 3) {
    l = uLDir[i];
  } else {
    vec3 d = uLPos[i] - eye;
    float dist = length(d);
    if (dist > uLAtt[i].w) return;
    l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
    float den = uLAtt[i].x + uLAtt[i].y * dist + uLAtt[i].z * dist * dist;
    att = den > 0.0 ? 1.0 / den : 1.0;
    if (type == 2) {
      float rho = dot(-l, uLDir[i]);
      float ct = uLSpot[i].x, cp = uLSpot[i].y;
      if (rho <= cp) att = 0.0;
      else if (rho < ct) att *= pow(clamp((rho - cp) / max(ct - cp, 1e-6), 0.0, 1.0), uLSpot[i].z);
    }
    amb += att * uLAmb[i].rgb;
  }
  float nl = max(dot(n, l), 0.0);
  dif += att * nl * uLDiff[i].rgb;
  if (K_SPECULAR != 0 && nl > 0.0) {
    vec3 h = normalize(l + vec3(0.0, 0.0, -1.0));
    spe += att * pow(max(dot(n, h), 0.0), uPower) * uLSpec[i].rgb;
  }
}

void main() {
  vTex = aTex;
#if K_RHW
  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
  vec2 ndc = vec2((aPos.x - uVP.x) / uVP.z * 2.0 - 1.0, 1.0 - (aPos.y - uVP.y) / uVP.w * 2.0);
  float span = uDepth.y - uDepth.x;
  float z = span > 0.0 ? (aPos.z - uDepth.x) / span : aPos.z;
  gl_Position = vec4(ndc * w, (z * 2.0 - 1.0) * w, w);
  vColor = aDiffuse;
  vSpec = aSpecular;
  vFog = K_FOG == 2 ? aSpecular.a : 1.0;
  vDepth = w;
#if K_POINTS
#if K_PSIZE
  gl_PointSize = max(aPSize, 1.0);
#else
  gl_PointSize = max(uPoint.x, 1.0);
#endif
#endif
#else
  vec4 e = uWV * vec4(aPos.xyz, 1.0);
  vec3 eye = e.xyz;
  vec3 n = mat3(uNrm) * aNormal;
  if (K_NORMALIZE != 0 && dot(n, n) > 0.0) n = normalize(n);
  gl_Position = uWVP * vec4(aPos.xyz, 1.0);
  vDepth = eye.z;
#if K_LIGHTING
  // Directional lights add their ambient share in full: it is folded into
  // uGlobalAmb, and with both sources from the material, uBase holds
  // emissive + ambient x that sum. With the diffuse from the material, the
  // light colours come already multiplied by it.
  vec4 md = source(K_SRC_D, uMatD, aDiffuse, aSpecular);
  vec4 ma = source(K_SRC_A, uMatA, aDiffuse, aSpecular);
  vec4 ms = source(K_SRC_S, uMatS, aDiffuse, aSpecular);
  vec4 me = source(K_SRC_E, uMatE, aDiffuse, aSpecular);
#if K_SRC_A == 0 && K_SRC_E == 0
  vec3 base = uBase.rgb;
#else
  vec3 base = me.rgb + ma.rgb * uGlobalAmb.rgb;
#endif
  vec3 amb = vec3(0.0);
  vec3 dif = vec3(0.0);
  vec3 spe = vec3(0.0);
  // One call per enabled light, each with its index as a constant.
  K_LIGHT_CALLS
#if K_LOCAL
  base += ma.rgb * amb;
#endif
#if K_SRC_D == 0
  vColor = vec4(clamp(base + dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
#else
  vColor = vec4(clamp(base + md.rgb * dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
#endif
  vSpec = vec4(clamp(ms.rgb * spe, 0.0, 1.0), ms.a);
#else
  vColor = aDiffuse;
  vSpec = aSpecular;
#endif
#if K_FOG == 1
  vFog = fogFactor(K_RANGEFOG != 0 ? length(eye) : eye.z);
#else
  vFog = 1.0;
#endif
#if K_POINTS
#if K_PSIZE
  float ps = aPSize;
#else
  float ps = uPoint.x;
#endif
  if (K_POINTSCALE != 0) {
    float d = length(eye);
    float k = uPointABC.x + uPointABC.y * d + uPointABC.z * d * d;
    ps = k > 0.0 ? uVP.w * ps * sqrt(1.0 / k) : ps;
  }
  gl_PointSize = clamp(ps, max(uPoint.y, 1.0), max(uPoint.z, 1.0));
#endif
#if K_TEXGEN
  vec3 g = K_TEXGEN == 1 ? n : (K_TEXGEN == 2 ? eye : reflect(normalize(eye), n));
  vec4 t = uTexMat * vec4(g, 1.0);
  vTex = K_TEXXFORM != 0 ? t.xy : g.xy;
#elif K_TEXXFORM
  vTex = (uTexMat * vec4(aTex, 1.0, 0.0)).xy;
#endif
#endif
  // The device's pixel centres lie on whole coordinates, GL's on halves.
  gl_Position.xy += vec2(1.0 / uVP.z, -1.0 / uVP.w) * gl_Position.w;
}
)";

// Each argument code takes its source from the low four bits; 16 inverts the value and 32 spreads
// its alpha to all channels. Code 18 is therefore 16 + 2, the inverted texture colour. Colour
// operation 1 turns the stage off, and alpha then follows the vertex colour too. The alpha test
// rounds both sides: alpha 0.5 becomes floor(127.5 + 0.5) = 128 and equals a reference of 128/255.
const char* kFragmentShader = R"(
in vec4 vColor;
in vec4 vSpec;
in vec2 vTex;
in float vFog;
in float vDepth;
uniform sampler2D uTex;
uniform vec4 uTFactor;
uniform float uAlphaRef;
uniform vec4 uFogColor;
uniform vec3 uFogRange;   // start, end, density
out vec4 fragColor;

vec4 arg(int a, vec4 tex) {
  vec4 v;
  int s = a & 15;
  if (s == 2) v = tex;
  else if (s == 3) v = uTFactor;
  else if (s == 4) v = vSpec;
  else v = vColor;   // diffuse, and current on the first stage
  if ((a & 16) != 0) v = vec4(1.0) - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}

vec4 combine(int op, vec4 a, vec4 b, vec4 tex) {
  if (op == 2) return a;
  if (op == 3) return b;
  if (op == 4) return a * b;
  if (op == 5) return a * b * 2.0;
  if (op == 6) return a * b * 4.0;
  if (op == 7) return a + b;
  if (op == 8) return a + b - 0.5;
  if (op == 9) return (a + b - 0.5) * 2.0;
  if (op == 10) return a - b;
  if (op == 11) return a + b - a * b;
  if (op == 12) return mix(b, a, vColor.a);
  if (op == 13) return mix(b, a, tex.a);
  if (op == 14) return mix(b, a, uTFactor.a);
  if (op == 15) return a + b * (1.0 - tex.a);
  if (op == 16) return mix(b, a, vColor.a);
  return vColor;   // disabled
}

bool passes(int f, float a, float r) {
  if (f == 1) return false;
  if (f == 2) return a < r;
  if (f == 3) return a == r;
  if (f == 4) return a <= r;
  if (f == 5) return a > r;
  if (f == 6) return a != r;
  if (f == 7) return a >= r;
  return true;
}

void main() {
#if K_SPRITE
  vec2 tc = gl_PointCoord;
#else
  vec2 tc = vTex;
#endif
#if K_TEX
  vec4 tex = texture(uTex, tc);
#else
  vec4 tex = vec4(1.0);
#endif
  vec3 rgb = clamp(combine(K_COP, arg(K_CA1, tex), arg(K_CA2, tex), tex).rgb, 0.0, 1.0);
  float alpha = K_AOP == 1 ? vColor.a
      : clamp(combine(K_AOP, arg(K_AA1, tex), arg(K_AA2, tex), tex).a, 0.0, 1.0);
  if (K_COP == 1) alpha = vColor.a;
#if K_ALPHAFUNC != 8
  // Alpha is compared in the device's 8-bit steps.
  if (!passes(K_ALPHAFUNC, floor(alpha * 255.0 + 0.5), floor(uAlphaRef * 255.0 + 0.5))) discard;
#endif
  if (K_SPECULAR != 0) rgb = clamp(rgb + vSpec.rgb, 0.0, 1.0);
#if K_FOG == 3
#if K_FOGFUNC == 1
  float f = clamp(exp(-uFogRange.z * vDepth), 0.0, 1.0);
#elif K_FOGFUNC == 2
  float fk = uFogRange.z * vDepth;
  float f = clamp(exp(-fk * fk), 0.0, 1.0);
#else
  float span = uFogRange.y - uFogRange.x;
  float f = span > 0.0 ? clamp((uFogRange.y - vDepth) / span, 0.0, 1.0) : 1.0;
#endif
  rgb = mix(uFogColor.rgb, rgb, f);
#elif K_FOG != 0
  rgb = mix(uFogColor.rgb, rgb, vFog);
#endif
  fragColor = vec4(rgb, alpha);
}
)";

// The states that choose a program, packed into words. Equal keys draw with
// the same program; every field is reduced to what changes the shader.
struct ShaderKey {
  // Word 0 holds the flags and small codes, word 1 two bits per light, word 2 the colour operation
  // with its arguments and the alpha operation, word 3 the alpha arguments, the fog function and
  // the point size flag. There is no padding, so memcmp compares keys exactly.
  uint32_t w[4];
};

// A uniform that the compiler dropped has location -1, and GL ignores writes to it. The upload
// functions therefore write all values without asking what a program uses.
struct Loc {
  GLint wv, wvp, nrm, texmat, vp, depth, matd, mata, mats, mate, power, globalamb, ldiff, lspec,
      lamb, lpos, ldir, latt, lspot, fog, point, pointabc, base;
  GLint tex, tfactor, alpharef, fogcolor, fogrange;
};

// A built program and the values its uniforms hold.
struct Program {
  ShaderKey key;
  GLuint id;
  Loc loc;
  // Uniform values belong to the GL program and survive switching away from it, so each program
  // remembers its own last upload.
  pd_VertexState vs;
  pd_PixelState ps;
  int vs_valid, ps_valid;
  uint32_t used;   // draw counter at last use, to find the one to drop when full
};

enum { MAX_PROGRAMS = 128 };
Program g_programs[MAX_PROGRAMS];
// Slots filled so far. It grows up to MAX_PROGRAMS and goes back to 0 only in pd_DrawClose; a full
// table reuses slots.
int g_program_count;
int g_current = -1;      // index of the program in use, -1 none
uint32_t g_use_clock;

// Replaces a code outside lo..hi. This keeps values within their bit fields and lets odd codes
// share a program: alpha function 9 becomes 8, which lets every pixel pass.
int Canonical(int v, int lo, int hi, int other) { return v >= lo && v <= hi ? v : other; }

// Fields that cannot affect the result are set to 0 before packing, such as lighting for
// pre-transformed vertices or point scaling for triangles. Without this, equal shaders would be
// built again under different keys. The result also depends on g_tex, since a handle without a
// texture selects the untextured program.
ShaderKey MakeKey(const pd_VertexState* vs, const pd_PixelState* ps, const pd_Layout* layout, int prim) {
  int rhw = layout->position_size == 4;
  int hd = layout->diffuse >= 0, hs = layout->specular >= 0;
  int points = prim == PD_POINTS;
  int lighting = !rhw && vs->lighting;
  // Clamped to 0..8, the size of the lights array; UploadVertexState clamps the same way.
  int lights = lighting ? (vs->light_count < 0 ? 0 : vs->light_count > PD_MAX_LIGHTS ? PD_MAX_LIGHTS : vs->light_count) : 0;
  uint32_t types = 0;
  for (int i = 0; i < lights; i++) {
    int t = vs->lights[i].type == PD_LIGHT_DIRECTIONAL ? 3 : vs->lights[i].type == PD_LIGHT_SPOT ? 2 : 1;
    // Lights of type directional, point and spot give 3 | 1 << 2 | 2 << 4 = 39.
    types |= (uint32_t)t << (2 * i);
  }
  // A vertex colour counts as a source only when colours by vertex are on and the layout has that
  // colour; otherwise the material is used.
  auto src = [&](int s) {
    if (!lighting || !vs->color_vertex) return 0;
    if (s == 1 && hd) return 1;
    if (s == 2 && hs) return 2;
    return 0;
  };
  int fog = Canonical(vs->fog_mode, 0, 3, 0);
  // Fog modes 0 and 2 compute no factor from a distance, so their function must not tell programs
  // apart.
  int fog_func = fog == 1 || fog == 3 ? Canonical(vs->fog_func, 0, 2, 0) : 0;
  int psize = points && layout->psize >= 0;
  int has_tex = ps->tex > 0 && ps->tex < MAX_TEX && g_tex[ps->tex].id;
  ShaderKey k;
  // Bits: 0 to 3 flags, 4 to 7 light count, 8 fog mode, 10 range fog, 11 coordinate generation, 13
  // to 17 flags, 18 to 21 alpha function, then four two-bit colour sources from 22. KeyDefines
  // unpacks with the same shifts, so both must change together. Pre-transformed, untextured
  // triangles with alpha function 8 and the rest off give 1 | 8 << 18 = 2097153.
  k.w[0] = (uint32_t)rhw | (uint32_t)lighting << 1 | (uint32_t)(vs->specular_enable != 0) << 2 |
           (uint32_t)(!rhw && vs->normalize) << 3 | (uint32_t)lights << 4 | (uint32_t)fog << 8 |
           (uint32_t)(!rhw && fog == 1 && vs->range_fog) << 10 |
           (uint32_t)(rhw ? 0 : Canonical(vs->tex_gen, 0, 3, 0)) << 11 |
           (uint32_t)(!rhw && vs->tex_transform != 0) << 13 | (uint32_t)points << 14 |
           (uint32_t)(points && !rhw && vs->point_scale) << 15 | (uint32_t)(points && ps->point_sprite) << 16 |
           (uint32_t)has_tex << 17 | (uint32_t)Canonical(ps->alpha_func, 1, 8, 8) << 18 |
           (uint32_t)src(vs->diffuse_source) << 22 | (uint32_t)src(vs->ambient_source) << 24 |
           (uint32_t)src(vs->specular_source) << 26 | (uint32_t)src(vs->emissive_source) << 28;
  k.w[1] = types;
  // An operation outside 1..16 becomes 0, for which the shader's combine returns the vertex
  // colour. The mask 63 keeps an argument's source, inversion and alpha bits.
  k.w[2] = (uint32_t)Canonical(ps->color_op, 1, 16, 0) | (uint32_t)(ps->color_arg1 & 63) << 8 |
           (uint32_t)(ps->color_arg2 & 63) << 16 | (uint32_t)Canonical(ps->alpha_op, 1, 16, 0) << 24;
  k.w[3] = (uint32_t)(ps->alpha_arg1 & 63) | (uint32_t)(ps->alpha_arg2 & 63) << 8 |
           (uint32_t)fog_func << 16 | (uint32_t)psize << 18;
  return k;
}

// The K_ constants of a key, put before both shader texts.
void KeyDefines(const ShaderKey& k, char* out, size_t size) {
  uint32_t a = k.w[0], t = k.w[1];
  unsigned lights = a >> 4 & 15, local = 0;   // local: some light has a position
  // One call takes 36 characters with single-digit numbers, so eight lights need 288 of the 512.
  char calls[512] = "";
  size_t used = 0;
  for (unsigned i = 0; i < lights && used < sizeof calls; i++) {
    unsigned type = t >> (2 * i) & 3;
    // Directional ambient is already in the global sum; the shader adds a separate ambient term
    // only when some light is a point or spot light.
    local |= type != 3;
    used += (size_t)snprintf(calls + used, sizeof calls - used, "light(%u, %u, eye, n, amb, dif, spe); ", i, type);
  }
  // The #version line has to come before everything else in a GLSL source, which is why this text
  // goes first in Compile. The light calls are built on one line because a #define ends with its
  // line. The arguments below must keep the order of the names in the format.
  snprintf(out, size,
           "#version 330 core\n"
           "#define K_RHW %u\n#define K_LIGHTING %u\n#define K_SPECULAR %u\n#define K_NORMALIZE %u\n"
           "#define K_LIGHTS %u\n#define K_FOG %u\n#define K_RANGEFOG %u\n#define K_TEXGEN %u\n"
           "#define K_TEXXFORM %u\n#define K_POINTS %u\n#define K_POINTSCALE %u\n#define K_SPRITE %u\n"
           "#define K_TEX %u\n#define K_ALPHAFUNC %u\n"
           "#define K_SRC_D %u\n#define K_SRC_A %u\n#define K_SRC_S %u\n#define K_SRC_E %u\n"
           "#define K_COP %u\n#define K_CA1 %u\n#define K_CA2 %u\n#define K_AOP %u\n"
           "#define K_AA1 %u\n#define K_AA2 %u\n#define K_LOCAL %u\n#define K_LIGHT_CALLS %s\n"
           "#define K_FOGFUNC %u\n#define K_PSIZE %u\n",
           a & 1, a >> 1 & 1, a >> 2 & 1, a >> 3 & 1, lights, a >> 8 & 3, a >> 10 & 1, a >> 11 & 3,
           a >> 13 & 1, a >> 14 & 1, a >> 15 & 1, a >> 16 & 1, a >> 17 & 1, a >> 18 & 15, a >> 22 & 3,
           a >> 24 & 3, a >> 26 & 3, a >> 28 & 3, k.w[2] & 255, k.w[2] >> 8 & 255, k.w[2] >> 16 & 255,
           k.w[2] >> 24 & 255, k.w[3] & 255, k.w[3] >> 8 & 255, local, calls, k.w[3] >> 16 & 3,
           k.w[3] >> 18 & 1);
}

GLuint Compile(GLenum type, const char* defines, const char* body) {
  GLuint s = glCreateShader(type);
  // GL joins the two strings into one source, so the shader bodies need no editing for each key.
  const char* src[2] = {defines, body};
  glShaderSource(s, 2, src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    pd_SetErrorf("pd_Draw(): shader: %s", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The bare name of an array uniform gives the location of its element 0, from which the array
// uploads write n elements.
void FindUniforms(GLuint p, Loc* L) {
  auto U = [p](const char* name) { return glGetUniformLocation(p, name); };
  L->wv = U("uWV"); L->wvp = U("uWVP"); L->nrm = U("uNrm"); L->texmat = U("uTexMat");
  L->vp = U("uVP"); L->depth = U("uDepth"); L->matd = U("uMatD"); L->mata = U("uMatA");
  L->mats = U("uMatS"); L->mate = U("uMatE"); L->power = U("uPower"); L->globalamb = U("uGlobalAmb");
  L->ldiff = U("uLDiff"); L->lspec = U("uLSpec"); L->lamb = U("uLAmb"); L->lpos = U("uLPos");
  L->ldir = U("uLDir"); L->latt = U("uLAtt"); L->lspot = U("uLSpot"); L->fog = U("uFog");
  L->point = U("uPoint"); L->pointabc = U("uPointABC"); L->base = U("uBase");
  L->tex = U("uTex"); L->tfactor = U("uTFactor"); L->alpharef = U("uAlphaRef");
  L->fogcolor = U("uFogColor"); L->fogrange = U("uFogRange");
}

// Builds the program of a key; 0 with the error set when the GL refuses it.
GLuint BuildProgram(const ShaderKey& k, Loc* L) {
  char defines[2048];
  KeyDefines(k, defines, sizeof defines);
  GLuint vs = Compile(GL_VERTEX_SHADER, defines, kVertexShader);
  // Skipped after a failed vertex shader, so the first error text is the one that stays.
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, defines, kFragmentShader) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // An attached shader is only marked here; GL frees it together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    pd_SetErrorf("pd_Draw(): program: %s", log);
    glDeleteProgram(p);
    return 0;
  }
  FindUniforms(p, L);
  // glUniform writes to the program in use, so it has to be bound to point its sampler at texture
  // unit 0. That goes past g_current, which is reset below so that the next draw binds its program
  // properly.
  glUseProgram(p);
  glUniform1i(L->tex, 0);
  g_current = -1;
  return p;
}

// The program of a key, built on its first use; -1 when it cannot be built.
int ProgramFor(const ShaderKey& k) {
  // Runs of draws with the same states end here without a search through the table.
  if (g_current >= 0 && memcmp(&g_programs[g_current].key, &k, sizeof k) == 0) return g_current;
  for (int i = 0; i < g_program_count; i++)
    if (memcmp(&g_programs[i].key, &k, sizeof k) == 0) return i;
  int slot = g_program_count;
  if (slot == MAX_PROGRAMS) {
    // Full: the program unused for longest makes room.
    slot = 0;
    for (int i = 1; i < MAX_PROGRAMS; i++)
      if (g_programs[i].used < g_programs[slot].used) slot = i;
    // GL keeps a deleted program alive while it is in use, until another one replaces it.
    if (g_programs[slot].id) glDeleteProgram(g_programs[slot].id);
    g_programs[slot] = {};   // an empty key matches no state
  } else {
    g_programs[slot] = {};
    g_program_count++;
  }
  Loc L;
  // A failed build leaves the slot with an empty key and used at 0, so it is among the first to be
  // reused once the table is full.
  GLuint id = BuildProgram(k, &L);
  if (!id) return -1;
  Program& p = g_programs[slot];
  p.key = k;
  p.id = id;
  p.loc = L;
  return slot;
}

// Codes 1 to 11 have a counterpart here; other values act as GL_ONE.
GLenum BlendFactor(int b) {
  switch (b) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// The codes are those of the fragment shader's passes(): 1 never, 8 always. Unknown codes pass.
GLenum Compare(int f) {
  switch (f) {
    case 1: return GL_NEVER;
    case 2: return GL_LESS;
    case 3: return GL_EQUAL;
    case 4: return GL_LEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum Address(int a) {
  switch (a) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Sets the complete raster state whenever any field differs from the last one applied. The struct
// holds only ints, so the byte comparison meets no padding. Code that changes a mask or another
// raster setting elsewhere must clear g_rs_valid, as pd_Clear does.
void ApplyRaster(const pd_RasterState* rs) {
  if (g_rs_valid && memcmp(rs, &g_rs_cache, sizeof *rs) == 0) return;
  g_stats.state_changes++;
  if (rs->blend) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(rs->src_blend), BlendFactor(rs->dst_blend));
  } else {
    glDisable(GL_BLEND);
  }
  if (rs->z_enable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Compare(rs->z_func));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // GL writes no depth while the depth test is disabled, so z_write has an effect only together
  // with z_enable.
  glDepthMask(rs->z_write ? GL_TRUE : GL_FALSE);
  if (rs->z_bias > 0) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_POLYGON_OFFSET_POINT);
    // Larger bias means nearer, and GL's depth grows with distance, hence the minus sign. A bias
    // of 3 moves the primitive three of the smallest resolvable depth steps nearer, whatever its
    // slope.
    glPolygonOffset(0.0f, -(float)rs->z_bias);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
  }
  // Windings are judged as seen on the screen on both sides: the device's
  // counter-clockwise culling is GL's culling of counter-clockwise faces.
  if (rs->cull == 2) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
  } else if (rs->cull == 3) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_FRONT);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs->fill == 1 ? GL_POINT : rs->fill == 2 ? GL_LINE : GL_FILL);
  int cw = rs->color_write;
  // One bit per channel from red upwards: 7 writes red, green and blue and leaves alpha as it was.
  glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
  g_rs_cache = *rs;
  g_rs_valid = 1;
}

// Row-vector product a x b of two 4x4 matrices kept as the device keeps them.
void MatMul(const float* a, const float* b, float* out) {
  // For row vectors, a acts first and b second, so world_view x proj takes a vertex to camera
  // space and then projects it. out must not overlap a or b, which are read throughout.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
}

// Uploads the vertex values the program's uniforms do not hold yet: the
// transforms and the rest (material, lights, fog, points) apart, since a
// frame of many objects changes mostly the first.
void UploadVertexState(Program& p, const pd_VertexState* vs) {
  // Splits the struct in two at the field lighting: the four matrices and the viewport before it,
  // 70 floats or 280 bytes, and everything else after it. The place of a new field in
  // pd_VertexState decides which comparison notices its change, so its upload belongs in the
  // matching branch.
  const size_t xform = offsetof(pd_VertexState, lighting);
  const Loc& L = p.loc;
  int all = !p.vs_valid;
  if (all || memcmp(vs, &p.vs, xform) != 0) {
    g_stats.uniform_uploads++;
    float wvp[16];
    MatMul(vs->world_view, vs->proj, wvp);
    // Passed untransposed: GL reads the rows as columns, and the shader's matrix x vector then
    // gives the same result as the device's row vector x matrix.
    glUniformMatrix4fv(L.wv, 1, GL_FALSE, vs->world_view);
    glUniformMatrix4fv(L.wvp, 1, GL_FALSE, wvp);
    glUniformMatrix4fv(L.nrm, 1, GL_FALSE, vs->normal);
    glUniformMatrix4fv(L.texmat, 1, GL_FALSE, vs->tex_matrix);
    // The shader divides by width and height, so values of 0 or less are replaced by 1.
    glUniform4f(L.vp, vs->viewport[0], vs->viewport[1], vs->viewport[2] > 0 ? vs->viewport[2] : 1,
                vs->viewport[3] > 0 ? vs->viewport[3] : 1);
    glUniform2f(L.depth, vs->viewport[4], vs->viewport[5]);
  }
  // Compares all eight lights, including entries beyond light_count, so a change in an idle entry
  // also costs an upload.
  if (all || memcmp((const char*)vs + xform, (const char*)&p.vs + xform, sizeof *vs - xform) != 0) {
    g_stats.uniform_uploads++;
    glUniform4fv(L.matd, 1, vs->mat_diffuse);
    glUniform4fv(L.mata, 1, vs->mat_ambient);
    glUniform4fv(L.mats, 1, vs->mat_specular);
    glUniform4fv(L.mate, 1, vs->mat_emissive);
    glUniform1f(L.power, vs->mat_power);
    int n = vs->light_count < 0 ? 0 : vs->light_count > PD_MAX_LIGHTS ? PD_MAX_LIGHTS : vs->light_count;
    if (!vs->lighting) n = 0;
    // What the program's lighting takes ready-made: the ambient of the
    // directional lights added to the global one, the light colours times a
    // diffuse from the material, and emissive + ambient x that sum.
    int diffuse_from_material = (p.key.w[0] >> 22 & 3) == 0;
    float amb_sum[4] = {vs->global_ambient[0], vs->global_ambient[1], vs->global_ambient[2], vs->global_ambient[3]};
    float diff[32], specular_c[32], amb[32], pos[24], dir[24], att[32], spot[32];
    for (int i = 0; i < n; i++) {
      const pd_Light& l = vs->lights[i];
      int directional = l.type == PD_LIGHT_DIRECTIONAL;
      // Only the colour channels are premultiplied: the shader takes rgb from the light colours,
      // and alpha from the material or vertex colour.
      for (int c = 0; c < 4; c++)
        diff[4 * i + c] = diffuse_from_material && c < 3 ? l.diffuse[c] * vs->mat_diffuse[c] : l.diffuse[c];
      // Point and spot lights keep their ambient apart, because it fades with distance and cone.
      if (directional)
        for (int c = 0; c < 3; c++) amb_sum[c] += l.ambient[c];
      memcpy(specular_c + 4 * i, l.specular, 16);
      memcpy(amb + 4 * i, l.ambient, 16);
      memcpy(pos + 3 * i, l.position, 12);
      float len = sqrtf(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                        l.direction[2] * l.direction[2]);
      // A directional light is turned round, since the shader wants the vector towards the light:
      // (0, 0, 2) becomes (0, 0, -1). A spot keeps its direction at unit length. A zero vector
      // stays zero instead of dividing by zero.
      float k = len > 0 ? (directional ? -1.0f : 1.0f) / len : 0.0f;
      for (int c = 0; c < 3; c++) dir[3 * i + c] = l.direction[c] * k;
      att[4 * i] = l.att0; att[4 * i + 1] = l.att1; att[4 * i + 2] = l.att2; att[4 * i + 3] = l.range;
      // The shader compares cosines, so the full cone angles in radians are halved here. With
      // theta = pi/3 and phi = 2pi/3 the limits are 0.866 and 0.5: full light from 0.866 up, none
      // at 0.5 or below, and with falloff 1 half the light at 0.683.
      spot[4 * i] = cosf(l.theta * 0.5f);
      spot[4 * i + 1] = cosf(l.phi * 0.5f);
      spot[4 * i + 2] = l.falloff;
      spot[4 * i + 3] = 0;
    }
    glUniform4fv(L.globalamb, 1, amb_sum);
    float base[4];
    // With emissive 0.1, material ambient 0.5, global ambient 0.2 and one directional ambient of
    // 0.2, the base is 0.1 + 0.5 x 0.4 = 0.3.
    for (int c = 0; c < 3; c++) base[c] = vs->mat_emissive[c] + vs->mat_ambient[c] * amb_sum[c];
    base[3] = 0;
    glUniform4fv(L.base, 1, base);
    // The arrays are filled up to n only. The program has calls for that many lights too, so it
    // never reads the older values behind them.
    if (n > 0) {
      glUniform4fv(L.ldiff, n, diff);
      glUniform4fv(L.lspec, n, specular_c);
      glUniform4fv(L.lamb, n, amb);
      glUniform3fv(L.lpos, n, pos);
      glUniform3fv(L.ldir, n, dir);
      glUniform4fv(L.latt, n, att);
      glUniform4fv(L.lspot, n, spot);
    }
    // The same three fog values go to the vertex stage here and to the fragment stage below; a
    // stage that computes no fog has location -1.
    glUniform3f(L.fog, vs->fog_start, vs->fog_end, vs->fog_density);
    glUniform4f(L.point, vs->point_size, vs->point_min, vs->point_max, 0.0f);
    glUniform3f(L.pointabc, vs->point_a, vs->point_b, vs->point_c);
    glUniform3f(L.fogrange, vs->fog_start, vs->fog_end, vs->fog_density);
  }
  // Stored as raw bytes for the next comparison, whichever of the two groups was uploaded.
  p.vs = *vs;
  p.vs_valid = 1;
}

// The sampler bound to unit 0 overrides the textures' own filter and wrap settings, so these
// follow the pixel state and not the texture. The cache therefore stays good when another texture
// is bound.
void ApplySampler(const pd_PixelState* ps) {
  int st[8] = {ps->mag_filter, ps->min_filter, ps->mip_filter, ps->max_aniso,
               ps->address_u,  ps->address_v,  0,             0};
  if (memcmp(st, g_sampler_state, sizeof st) == 0) return;
  memcpy(g_sampler_state, st, sizeof st);
  // Filter 0 counts as point sampling; anisotropic counts as linear, here and for minification.
  glSamplerParameteri(g_sampler, GL_TEXTURE_MAG_FILTER, ps->mag_filter <= 1 ? GL_NEAREST : GL_LINEAR);
  int lin = ps->min_filter >= 2;
  GLenum minf;
  // Mip filter 0 stays on level 0, 1 takes the nearest level, and higher values blend two levels.
  // Linear minification with mip filter 2 gives trilinear filtering.
  if (ps->mip_filter == 0) minf = lin ? GL_LINEAR : GL_NEAREST;
  else if (ps->mip_filter == 1) minf = lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else minf = lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(g_sampler, GL_TEXTURE_MIN_FILTER, minf);
  glSamplerParameteri(g_sampler, GL_TEXTURE_WRAP_S, Address(ps->address_u));
  glSamplerParameteri(g_sampler, GL_TEXTURE_WRAP_T, Address(ps->address_v));
  if (g_have_aniso) {
    // Applies with minification filter 3 only; 1 switches it off. A request for 16 on a device
    // limited to 8 gives 8.
    float a = ps->min_filter == 3 ? (float)(ps->max_aniso > 1 ? ps->max_aniso : 1) : 1.0f;
    if (a > g_max_aniso) a = g_max_aniso;
    glSamplerParameterf(g_sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
  }
}

// Uploads just the values. Operations, arguments and the alpha function are compiled into the
// program, and filters go through ApplySampler, yet a change in any of them also triggers this
// upload because the whole struct is compared.
void UploadPixelState(Program& p, const pd_PixelState* ps) {
  if (p.ps_valid && memcmp(ps, &p.ps, sizeof *ps) == 0) return;
  g_stats.uniform_uploads++;
  glUniform4fv(p.loc.tfactor, 1, ps->tfactor);
  glUniform1f(p.loc.alpharef, ps->alpha_ref);
  glUniform4fv(p.loc.fogcolor, 1, ps->fog_color);
  p.ps = *ps;
  p.ps_valid = 1;
}

// Sets the attribute pointers of the one vertex array. Attributes missing from the layout are
// switched off and read a constant, so every program gets defined input whatever the vertex holds.
void ApplyLayout(const pd_Layout* l, int vbuf, uint32_t offset) {
  if (vbuf == g_layout_buf && offset == g_layout_offset &&
      memcmp(l, &g_layout_cache, sizeof *l) == 0)
    return;
  // glVertexAttribPointer records the buffer bound at the time of its call, so this must come
  // first.
  glBindBuffer(GL_ARRAY_BUFFER, g_buf[vbuf].id);
  auto at = [&](int off) { return (const void*)(uintptr_t)(offset + (uint32_t)off); };
  glEnableVertexAttribArray(0);
  // With three components GL fills in w as 1. The fourth component of pre-transformed vertices is
  // rhw, which the shader inverts.
  glVertexAttribPointer(0, l->position_size == 4 ? 4 : 3, GL_FLOAT, GL_FALSE, l->stride, at(l->position));
  if (l->normal >= 0) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, l->stride, at(l->normal));
  } else {
    glDisableVertexAttribArray(1);
    glVertexAttrib3f(1, 0, 0, 0);
  }
  if (l->diffuse >= 0) {
    glEnableVertexAttribArray(2);
    // GL_BGRA takes the bytes of a little-endian 0xAARRGGBB word in the right order and scales
    // them to 0..1.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l->stride, at(l->diffuse));
  } else {
    glDisableVertexAttribArray(2);
    // Without a vertex colour the vertex is white, so an unlit texture shows its own colours when
    // multiplied.
    glVertexAttrib4f(2, 1, 1, 1, 1);
  }
  if (l->specular >= 0) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l->stride, at(l->specular));
  } else {
    glDisableVertexAttribArray(3);
    // Black adds nothing to the colour, and alpha 1 means no fog in mode 2, where specular alpha
    // is the fog factor.
    glVertexAttrib4f(3, 0, 0, 0, 1);
  }
  if (l->tex >= 0) {
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, l->stride, at(l->tex));
  } else {
    glDisableVertexAttribArray(4);
    glVertexAttrib2f(4, 0, 0);
  }
  if (l->psize >= 0) {
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, l->stride, at(l->psize));
  } else {
    glDisableVertexAttribArray(5);
    glVertexAttrib1f(5, 1.0f);
  }
  g_layout_cache = *l;
  g_layout_buf = vbuf;
  g_layout_offset = offset;
}

void ApplyViewport(const pd_VertexState* vs) {
  int x = (int)vs->viewport[0], y = (int)vs->viewport[1];
  int w = (int)vs->viewport[2], h = (int)vs->viewport[3];
  // The device measures y from the top, GL from the bottom: in a target 480 high, a viewport at y
  // 40 with height 200 starts at 480 - 240 = 240.
  int gy = pd_ctx.target_h - (y + h);
  if (x != g_vp_cache[0] || gy != g_vp_cache[1] || w != g_vp_cache[2] || h != g_vp_cache[3]) {
    glViewport(x, gy, w, h);
    g_vp_cache[0] = x; g_vp_cache[1] = gy; g_vp_cache[2] = w; g_vp_cache[3] = h;
  }
  if (vs->viewport[4] != g_dr_cache[0] || vs->viewport[5] != g_dr_cache[1]) {
    // The shader first maps a pre-transformed z from this range back to 0..1, so the range brings
    // it to its original value; other vertices are squeezed into the range here.
    glDepthRange(vs->viewport[4], vs->viewport[5]);
    g_dr_cache[0] = vs->viewport[4];
    g_dr_cache[1] = vs->viewport[5];
  }
}

// Forgets what the caches claim without touching the GL. Programs stay built, but their uniforms
// are uploaded again at their next use. Call it after any GL work that goes past the Apply and
// Upload functions.
void InvalidateCaches() {
  for (int i = 0; i < g_program_count; i++) g_programs[i].vs_valid = g_programs[i].ps_valid = 0;
  g_current = -1;
  g_rs_valid = 0;
  g_layout_buf = -1;
  for (int& v : g_vp_cache) v = -1;
  g_dr_cache[0] = g_dr_cache[1] = -1;
  // Bytes of 0xff make each int -1.
  memset(g_sampler_state, 0xff, sizeof g_sampler_state);
  g_bound_tex = -1;
}

}  // namespace

int pd_DrawOpen() {
  // A 2D program built at once shows at open whether the GL takes the shaders.
  pd_VertexState vs = {};
  pd_PixelState ps = {};
  // A 28-byte vertex: x, y, z, rhw at 0, the diffuse colour at 16 and two texture coordinates at
  // 20; the parts marked -1 are absent.
  pd_Layout layout = {28, 0, 4, -1, 16, -1, 20, -1};
  // Operation 4 multiplies the texture (argument 2) by the diffuse colour (argument 0); alpha
  // comes from the texture alone.
  ps.color_op = 4;
  ps.color_arg1 = 2;
  ps.alpha_op = 2;
  ps.alpha_arg1 = 2;
  ps.alpha_func = 8;
  if (ProgramFor(MakeKey(&vs, &ps, &layout, PD_TRIANGLES)) < 0) {
    char msg[1200];
    // pd_GetError returns the buffer that pd_SetErrorf writes into, so the text is copied before
    // it is put behind a new prefix.
    snprintf(msg, sizeof msg, "%s", pd_GetError());
    pd_SetErrorf("pd_Open(): %s", msg);
    return 0;
  }
  glGenVertexArrays(1, &g_vao);
  glBindVertexArray(g_vao);
  glGenSamplers(1, &g_sampler);
  glBindSampler(0, g_sampler);
  glActiveTexture(GL_TEXTURE0);
  // Without this GL ignores the gl_PointSize the vertex shader writes.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Sprite coordinates start at the upper left, matching textures whose first row is the top one.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
  g_have_aniso = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                 epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  if (g_have_aniso) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &g_max_aniso);
  // The new context holds GL's defaults, not what the caches remember from an earlier one.
  InvalidateCaches();
  return 1;
}

// Needs the context current and runs before the back buffer is deleted, since destroying the
// current target binds the back buffer again. Afterwards all texture, buffer and target handles
// are void, and pd_DrawOpen can start afresh.
void pd_DrawClose() {
  for (int i = 1; i < MAX_TARGETS; i++) pd_TargetDestroy(i);
  for (int i = 1; i < MAX_TEX; i++) pd_TexDestroy(i);
  for (int i = 1; i < MAX_BUF; i++) pd_BufDestroy(i);
  if (g_sampler) glDeleteSamplers(1, &g_sampler);
  if (g_vao) glDeleteVertexArrays(1, &g_vao);
  for (int i = 0; i < g_program_count; i++)
    if (g_programs[i].id) glDeleteProgram(g_programs[i].id);
  memset(g_programs, 0, sizeof g_programs);
  g_program_count = 0;
  g_current = -1;
  g_sampler = g_vao = 0;
  if (g_img_fbo) glDeleteFramebuffers(1, &g_img_fbo);
  if (g_img_tex) glDeleteTextures(1, &g_img_tex);
  g_img_fbo = g_img_tex = 0;
  g_img_w = g_img_h = 0;
  InvalidateCaches();
}

// Binds the current target for drawing and reading and updates target_w and target_h, which every
// flip from top-left to GL coordinates uses. A handle whose target is gone falls back to the back
// buffer and sets the current target to 0.
void pd_BindTarget() {
  if (!pd_ctx.gl) return;
  int t = pd_ctx.target;
  if (t > 0 && t < MAX_TARGETS && g_targets[t].fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, g_targets[t].fbo);
    pd_ctx.target_w = g_targets[t].w;
    pd_ctx.target_h = g_targets[t].h;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, pd_ctx.back_fbo);
    pd_ctx.target = 0;
    pd_ctx.target_w = pd_ctx.width;
    pd_ctx.target_h = pd_ctx.height;
  }
  // The same viewport has another GL y in a target of another height.
  for (int& v : g_vp_cache) v = -1;
}

// ----------------------------------------------------------------- textures

int pd_TexCreate(int width, int height, int levels) {
  if (!pd_ctx.gl || width <= 0 || height <= 0 || width > 8192 || height > 8192 || levels <= 0 ||
      levels > 16) {
    pd_SetErrorf("pd_TexCreate(): bad texture %dx%d (%d levels)", width, height, levels);
    return 0;
  }
  for (int i = 1; i < MAX_TEX; i++) {
    // The first free slot is taken, so the handle of a destroyed texture can come back for a new
    // one.
    if (g_tex[i].id) continue;
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this limit GL expects levels down to 1x1, and a shorter chain would count as
    // incomplete when mipmaps are used.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    for (int l = 0; l < levels; l++) {
      // Each level halves the one before but never drops below 1: level 7 of a 256x64 texture is
      // 2x1.
      int w = width >> l, h = height >> l;
      // Storage is RGBA8 whatever is uploaded later; GL converts 16-bit texels. The contents are
      // undefined until pd_TexUpload.
      glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w > 0 ? w : 1, h > 0 ? h : 1, 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, nullptr);
    }
    g_tex[i] = {id, width, height, levels};
    g_bound_tex = -1;
    return i;
  }
  pd_SetErrorf("pd_TexCreate(): Too many textures");
  return 0;
}

// Writes width x height texels from the level's first corner on; the rows of data must follow each
// other without gaps.
int pd_TexUpload(int tex, int level, int width, int height, int format, const void* data) {
  if (tex <= 0 || tex >= MAX_TEX || !g_tex[tex].id || !data || level < 0 ||
      level >= g_tex[tex].levels) {
    pd_SetErrorf("pd_TexUpload(): bad texture %d level %d", tex, level);
    return 0;
  }
  GLenum fmt = GL_BGRA, type = GL_UNSIGNED_BYTE;
  int alpha_one = 0;
  switch (format) {
    case PD_BGRA8: break;
    case PD_BGRX8: alpha_one = 1; break;
    case PD_RGB565: fmt = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; break;
    case PD_BGRA5551: type = GL_UNSIGNED_SHORT_1_5_5_5_REV; break;
    case PD_BGRX5551: type = GL_UNSIGNED_SHORT_1_5_5_5_REV; alpha_one = 1; break;
    case PD_BGRA4444: type = GL_UNSIGNED_SHORT_4_4_4_4_REV; break;
    default:
      pd_SetErrorf("pd_TexUpload(): unknown format %d", format);
      return 0;
  }
  glBindTexture(GL_TEXTURE_2D, g_tex[tex].id);
  g_bound_tex = -1;
  // Makes sampled alpha read as 1 for formats without alpha, leaving the data as it is. The
  // setting belongs to the whole texture, so the last upload decides for all its levels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, alpha_one ? GL_ONE : GL_ALPHA);
  // GL would otherwise assume rows padded to four bytes: three 16-bit texels take 6 bytes, and it
  // would step 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, fmt, type, data);
  return 1;
}

void pd_TexDestroy(int tex) {
  if (tex <= 0 || tex >= MAX_TEX || !g_tex[tex].id) return;
  // Targets that draw into the texture go first, so none keeps a framebuffer whose picture is
  // gone.
  for (int t = 1; t < MAX_TARGETS; t++)
    if (g_targets[t].fbo && g_targets[t].tex == tex) pd_TargetDestroy(t);
  glDeleteTextures(1, &g_tex[tex].id);
  g_tex[tex] = {};
  g_bound_tex = -1;
}

// Creates the target without selecting it: the previously current target is bound again on success
// and on failure. width and height size the depth buffer and become the target's size for
// viewports and clears.
int pd_TargetCreate(int tex, int width, int height) {
  if (tex <= 0 || tex >= MAX_TEX || !g_tex[tex].id) {
    pd_SetErrorf("pd_TargetCreate(): bad texture %d", tex);
    return 0;
  }
  for (int i = 1; i < MAX_TARGETS; i++) {
    if (g_targets[i].fbo) continue;
    Target& t = g_targets[i];
    glGenFramebuffers(1, &t.fbo);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_tex[tex].id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    t.tex = tex;
    t.w = width;
    t.h = height;
    if (st != GL_FRAMEBUFFER_COMPLETE) {
      pd_SetErrorf("pd_TargetCreate(): incomplete target %dx%d", width, height);
      // The fields are already filled in, so this frees the slot and both GL objects. It rebinds
      // nothing, since the new target was never current; hence the call that follows.
      pd_TargetDestroy(i);
      pd_BindTarget();
      return 0;
    }
    pd_BindTarget();
    return i;
  }
  pd_SetErrorf("pd_TargetCreate(): Too many render targets");
  return 0;
}

void pd_TargetDestroy(int target) {
  if (target <= 0 || target >= MAX_TARGETS || !g_targets[target].fbo) return;
  Target& t = g_targets[target];
  glDeleteFramebuffers(1, &t.fbo);
  glDeleteRenderbuffers(1, &t.depth);
  t = {};
  // Destroying the current target sends drawing back to the back buffer.
  if (pd_ctx.target == target) {
    pd_ctx.target = 0;
    pd_BindTarget();
  }
}

int pd_SetTarget(int target) {
  if (target != 0 && (target < 0 || target >= MAX_TARGETS || !g_targets[target].fbo)) {
    pd_SetErrorf("pd_SetTarget(): bad target %d", target);
    return 0;
  }
  pd_ctx.target = target;
  pd_BindTarget();
  return 1;
}

int pd_GetTarget() { return pd_ctx.target; }

// ------------------------------------------------------------------ buffers

int pd_BufCreate(uint32_t size, int kind, int dynamic) {
  if (!pd_ctx.gl || size == 0 || (kind != PD_BUF_VERTEX && kind != PD_BUF_INDEX)) {
    pd_SetErrorf("pd_BufCreate(): bad buffer of %u bytes", size);
    return 0;
  }
  for (int i = 1; i < MAX_BUF; i++) {
    if (g_buf[i].id) continue;
    GLuint id;
    glGenBuffers(1, &id);
    // The copy-write binding point plays no part in drawing, so creating or writing a buffer
    // disturbs neither the vertex array's index buffer nor the attribute setup.
    glBindBuffer(GL_COPY_WRITE_BUFFER, id);
    glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g_buf[i] = {id, size, kind, dynamic};
    return i;
  }
  pd_SetErrorf("pd_BufCreate(): Too many buffers");
  return 0;
}

int pd_BufWrite(int buf, uint32_t offset, uint32_t size, const void* data, int discard) {
  // offset is tested first, so the subtraction cannot wrap below zero, and no sum is formed that
  // could overflow. In a buffer of 100 bytes, offset 90 with size 20 fails because 20 > 10.
  if (buf <= 0 || buf >= MAX_BUF || !g_buf[buf].id || !data || offset > g_buf[buf].size ||
      size > g_buf[buf].size - offset) {
    pd_SetErrorf("pd_BufWrite(): bad range %u+%u", offset, size);
    return 0;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, g_buf[buf].id);
  // A fresh store of the same size lets earlier draws finish with the old one instead of making
  // the write wait. All previous contents are lost, not just the range written. The GL id stays,
  // so cached attribute pointers remain valid.
  if (discard)
    glBufferData(GL_COPY_WRITE_BUFFER, g_buf[buf].size, nullptr,
                 g_buf[buf].dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
  return 1;
}

void pd_BufDestroy(int buf) {
  if (buf <= 0 || buf >= MAX_BUF || !g_buf[buf].id) return;
  glDeleteBuffers(1, &g_buf[buf].id);
  g_buf[buf] = {};
  // The handle may soon belong to a new buffer, and the cache would then take its attribute
  // pointers as already set.
  if (g_layout_buf == buf) g_layout_buf = -1;
}

// ------------------------------------------------------------------ drawing

void pd_Clear(int flags, uint32_t argb, float z, int stencil, int x, int y, int w, int h) {
  if (!pd_ctx.gl || w <= 0 || h <= 0) return;
  // A clear of the whole target goes without a scissor: the driver then
  // clears whole tiles instead of drawing over them.
  int whole = x <= 0 && y <= 0 && x + w >= pd_ctx.target_w && y + h >= pd_ctx.target_h;
  if (!whole) {
    glEnable(GL_SCISSOR_TEST);
    // Flips y as the viewport does: in a target 480 high, y 10 with height 50 starts at 480 - 60 =
    // 420.
    glScissor(x, pd_ctx.target_h - (y + h), w, h);
  }
  GLbitfield bits = 0;
  if (flags & PD_CLEAR_COLOR) {
    // glClear obeys the write masks, so a mask left by an earlier draw would keep channels, depth
    // or stencil from being cleared.
    glColorMask(1, 1, 1, 1);
    // The word 0xFF336699 gives red 0.2, green 0.4, blue 0.6 and alpha 1.
    glClearColor(((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                 (argb >> 24) / 255.0f);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & PD_CLEAR_DEPTH) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & PD_CLEAR_STENCIL) {
    glStencilMask(0xff);
    glClearStencil(stencil);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(bits);
  // Scissoring stays off outside this function; the draw path relies on that and sets no scissor
  // of its own.
  glDisable(GL_SCISSOR_TEST);
  g_rs_valid = 0;   // masks were touched
}

int pd_ReadPixels(int x, int y, int w, int h, uint32_t* out) {
  // The rectangle must lie fully inside the current target; it is refused, not clipped.
  if (!pd_ctx.gl || !out || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > pd_ctx.target_w ||
      y + h > pd_ctx.target_h) {
    pd_SetErrorf("pd_ReadPixels(): bad rectangle");
    return 0;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(x, pd_ctx.target_h - (y + h), w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
  // GL rows run bottom up.
  for (int r = 0; r < h / 2; r++) {
    // Rows are swapped in place from both ends. With h = 5, rows 0 and 4 and rows 1 and 3 change
    // places, and row 2 stays.
    uint32_t* a = out + (size_t)r * w;
    uint32_t* b = out + (size_t)(h - 1 - r) * w;
    for (int i = 0; i < w; i++) {
      uint32_t t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
  }
  return 1;
}

int pd_PresentImage(const void* pixels, int width, int height, int pitch, int x, int y, int w, int h,
                    uint32_t border) {
  if (!pd_ctx.gl) {
    pd_SetErrorf("pd_PresentImage(): no context");
    return 0;
  }
  if (!pixels || width <= 0 || height <= 0 || width > 8192 || height > 8192 || pitch < width * 4 ||
      pitch % 4 != 0) {
    pd_SetErrorf("pd_PresentImage(): bad picture %dx%d (pitch %d)", width, height, pitch);
    return 0;
  }
  // Texture and framebuffer are kept between calls, so a series of pictures of one size costs just
  // the upload.
  if (width != g_img_w || height != g_img_h) {
    if (!g_img_tex) glGenTextures(1, &g_img_tex);
    glBindTexture(GL_TEXTURE_2D, g_img_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (!g_img_fbo) glGenFramebuffers(1, &g_img_fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_img_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_img_tex, 0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      pd_SetErrorf("pd_PresentImage(): picture %dx%d incomplete", width, height);
      // A size of 0 matches no picture, so the next call tries the allocation again.
      g_img_w = g_img_h = 0;
      g_bound_tex = -1;
      pd_BindTarget();
      return 0;
    }
    g_img_w = width;
    g_img_h = height;
  }
  glBindTexture(GL_TEXTURE_2D, g_img_tex);
  g_bound_tex = -1;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL counts row length in pixels: a picture 640 wide with a pitch of 2624 bytes has 656 per row,
  // the last 16 of them skipped.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // Row length is global to the context and would skew other uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

  // Client coordinates to back-buffer pixels (the back buffer is scaled to
  // the window when it is shown).
  int ww = 0, wh = 0;
  SDL_GetWindowSize(pd_ctx.window, &ww, &wh);
  if (ww <= 0 || wh <= 0) ww = pd_ctx.width, wh = pd_ctx.height;
  const int bw = pd_ctx.width, bh = pd_ctx.height;
  // An empty rectangle stands for the whole client area.
  if (w <= 0 || h <= 0) x = 0, y = 0, w = ww, h = wh;
  // The product is formed in 64 bits. With a 1280-wide window and a 640-wide back buffer, x 100
  // becomes 50.
  auto sx = [&](int v) { return (int)((int64_t)v * bw / ww); };
  auto sy = [&](int v) { return (int)((int64_t)v * bh / wh); };
  // Both edges are converted, not position and size, so rectangles that touch in the window also
  // touch in the back buffer.
  int l = sx(x), r = sx(x + w), t = sy(y), b = sy(y + h);

  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pd_ctx.back_fbo);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(1, 1, 1, 1);
  glClearColor(((border >> 16) & 255) / 255.0f, ((border >> 8) & 255) / 255.0f, (border & 255) / 255.0f,
               (border >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_img_fbo);
  // Texture row 0 is the picture's top; the back buffer's top is its last GL row.
  glBlitFramebuffer(0, 0, width, height, l, bh - t, r, bh - b, GL_COLOR_BUFFER_BIT,
                    width == r - l && height == b - t ? GL_NEAREST : GL_LINEAR);
  // Texture binding and colour mask were changed past the caches, so the next draw must set
  // everything again.
  InvalidateCaches();
  pd_Present();  // rebinds the current target
  return 1;
}

// Finds the program for the states, brings GL state and uniforms up to date through the caches,
// then issues the draw. Returns 1 when it was issued or there was nothing to draw, and 0
// otherwise. Handles are checked first, so an empty draw with a bad buffer still fails.
int pd_Draw(const pd_VertexState* vs, const pd_PixelState* ps, const pd_RasterState* rs,
            const pd_Layout* layout, int vbuf, uint32_t vb_offset, int ibuf, int index32, int prim,
            uint32_t first, uint32_t count, int32_t base) {
  if (!pd_ctx.gl || !g_vao || !vs || !ps || !rs || !layout) return 0;
  if (vbuf <= 0 || vbuf >= MAX_BUF || !g_buf[vbuf].id) {
    pd_SetErrorf("pd_Draw(): bad vertex buffer %d", vbuf);
    return 0;
  }
  if (ibuf && (ibuf < 0 || ibuf >= MAX_BUF || !g_buf[ibuf].id)) {
    pd_SetErrorf("pd_Draw(): bad index buffer %d", ibuf);
    return 0;
  }
  if (count == 0) return 1;
  GLenum mode;
  switch (prim) {
    case PD_POINTS: mode = GL_POINTS; break;
    case PD_LINES: mode = GL_LINES; break;
    case PD_LINESTRIP: mode = GL_LINE_STRIP; break;
    case PD_TRIANGLES: mode = GL_TRIANGLES; break;
    case PD_TRISTRIP: mode = GL_TRIANGLE_STRIP; break;
    case PD_TRIFAN: mode = GL_TRIANGLE_FAN; break;
    default:
      pd_SetErrorf("pd_Draw(): bad primitive %d", prim);
      return 0;
  }
  int sprite = ps->point_sprite && prim == PD_POINTS;
  // A copy, because the sprite flag is dropped for anything but points; the key and the uniform
  // cache then both see the reduced state.
  pd_PixelState p = *ps;
  p.point_sprite = sprite;
  int pi = ProgramFor(MakeKey(vs, &p, layout, prim));
  if (pi < 0) return 0;
  Program& prog = g_programs[pi];
  // ProgramFor drops the program with the smallest number when the table is full.
  prog.used = ++g_use_clock;
  // Has to precede the uploads below, which write to the program in use.
  if (pi != g_current) {
    glUseProgram(prog.id);
    g_current = pi;
  }
  ApplyRaster(rs);
  ApplyViewport(vs);
  UploadVertexState(prog, vs);
  UploadPixelState(prog, &p);
  // The same test as in MakeKey, so a destroyed texture is left unbound and the program chosen for
  // it does not sample.
  int tex = p.tex > 0 && p.tex < MAX_TEX && g_tex[p.tex].id ? p.tex : 0;
  if (tex != g_bound_tex) {
    glBindTexture(GL_TEXTURE_2D, tex ? g_tex[tex].id : 0);
    g_bound_tex = tex;
  }
  // Without a texture nothing is sampled, so the sampler keeps its old settings for the next
  // textured draw.
  if (tex) ApplySampler(&p);
  ApplyLayout(layout, vbuf, vb_offset);
  g_stats.draws++;
  if (ibuf) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_buf[ibuf].id);
    uint32_t isz = index32 ? 4 : 2;
    // Computed in 64 bits, so large values cannot wrap round the check. First 6 and count 36 with
    // 16-bit indices need 42 x 2 = 84 bytes.
    if ((uint64_t)(first + (uint64_t)count) * isz > g_buf[ibuf].size) {
      pd_SetErrorf("pd_Draw(): indices past the end of the buffer");
      return 0;
    }
    // With an index buffer bound, GL takes the pointer as a byte offset into it. base is added to
    // each index after reading, so several meshes can share one vertex buffer.
    glDrawElementsBaseVertex(mode, (GLsizei)count, index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             (const void*)(uintptr_t)(first * isz), base);
  } else {
    // base is not used without indices; first alone picks the starting vertex.
    glDrawArrays(mode, (GLint)first, (GLsizei)count);
  }
  return 1;
}

// Repeats the fixed bindings and settings of pd_DrawOpen and then drops the caches. Textures,
// buffers, targets and programs are kept, and the current target stays selected.
void pd_ForgetState() {
  if (!pd_ctx.gl || !g_vao) return;
  glBindVertexArray(g_vao);
  glBindSampler(0, g_sampler);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
  glDisable(GL_SCISSOR_TEST);
  pd_BindTarget();
  InvalidateCaches();
}

void pd_GetStats(pd_Stats* out) {
  if (out) *out = g_stats;
}
