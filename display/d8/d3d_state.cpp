/*
 * Translates the engine's per-scene and per-surface choices into render and stage 0 texture states
 * on the shared dd_Device, skipping calls whose result d3d_Cache says is already in force.
 * d3d_SetDefaultStates puts the device and the blend part of the cache into the same known state,
 * so it comes before the first surface. d3d_BeginScene then records whether fog and depth are on,
 * and d3d_SetBlendState reads those two to decide which states a surface may touch. Without a
 * device the functions send nothing. The texture functions stand apart from the cache and own only
 * the slot they are given.
 */
#include <cmath>
#include <cstring>

#include "d3d.h"
#include "d8x.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

uint8_t d3d_WBuffer;
uint32_t d3d_EngineOptions[2];
int d3d_TextureShift;
float d3d_SceneAmbient[3];
float d3d_MaterialDiffuse[3] = {1.0f, 1.0f, 1.0f};
// Mirrors what the device was last told. A state that is tracked here but changed directly on the
// device makes later comparisons skip calls that are needed.
d3d_StateCache d3d_Cache;

namespace {

void RS(int state, uint32_t value) { d8_SetRenderState(dd_Device, state, value); }
void TSS(int state, uint32_t value) { d8_SetTextureStageState(dd_Device, 0, state, value); }

int OneSidedCull() { return d3d_Cache.mirrored ? D8CULL_CW : D8CULL_CCW; }

// Lets d3d_BeginScene restore the chosen kind of depth buffer after a scene drawn without depth.
uint32_t ZEnableValue() { return d3d_WBuffer ? D8ZB_USEW : D8ZB_TRUE; }

}  // namespace

// Sends the material unconditionally and leaves the cache alone, so the callers here store
// mat_scale and mat_colour themselves. A null ambient means the scene's.
void d3d_SetMaterial(float scale, const float ambient[3], uint32_t colour, int scale_diffuse) {
  if (!dd_Device) return;
  d8_Material m;
  memset(&m, 0, sizeof m);
  // Scale always goes into diffuse alpha. Additive blending uses factors ONE and ONE, which ignore
  // alpha, so there the diffuse colour itself must be darkened to fade a surface.
  float d = scale_diffuse ? scale : 1.0f;
  m.Diffuse = {d3d_MaterialDiffuse[0] * d, d3d_MaterialDiffuse[1] * d, d3d_MaterialDiffuse[2] * d, scale};
  const float* a = ambient ? ambient : d3d_SceneAmbient;
  // Ambient comes in as 0..255: scale 0.5 with a channel of 255 gives 0.5.
  m.Ambient = {scale * a[0] / 255.0f, scale * a[1] / 255.0f, scale * a[2] / 255.0f, 1.0f};
  m.Emissive = {scale * ((colour >> 16) & 255) / 255.0f, scale * ((colour >> 8) & 255) / 255.0f,
                scale * (colour & 255) / 255.0f, 0.0f};
  d8_SetMaterial(dd_Device, &m);
}

// Null options keep the previous filtering choice and engine options, so the states can be sent
// again without knowing them.
void d3d_SetDefaultStates(const uint32_t* options) {
  if (!dd_Device) return;
  RS(D8RS_LOCALVIEWER, 0);
  RS(D8RS_DITHERENABLE, 1);
  RS(D8RS_COLORVERTEX, 0);
  RS(D8RS_POINTSPRITEENABLE, 1);
  RS(D8RS_POINTSCALEENABLE, 1);
  // With only the C factor set, point size shrinks in proportion to distance.
  RS(D8RS_POINTSCALE_A, d8_F2DW(0.0f));
  RS(D8RS_POINTSCALE_B, d8_F2DW(0.0f));
  RS(D8RS_POINTSCALE_C, d8_F2DW(1.0f));
  RS(D8RS_RANGEFOGENABLE, 1);
  RS(D8RS_FOGVERTEXMODE, D8FOG_LINEAR);
  RS(D8RS_ALPHAFUNC, D8CMP_GREATER);
  if (options) d3d_Cache.anisotropic = (options[0] & 2) != 0;
  if (d3d_Cache.anisotropic) {
    TSS(D8TSS_MAGFILTER, D8TEXF_LINEAR);
    TSS(D8TSS_MIPFILTER, D8TEXF_LINEAR);
    TSS(D8TSS_MINFILTER, D8TEXF_ANISOTROPIC);
    TSS(D8TSS_MAXANISOTROPY, dd_Caps.MaxAnisotropy);
  } else {
    TSS(D8TSS_MAGFILTER, D8TEXF_LINEAR);
    TSS(D8TSS_MIPFILTER, D8TEXF_POINT);
    TSS(D8TSS_MINFILTER, D8TEXF_LINEAR);
  }
  // Alpha comes from the material alone until d3d_SetBlendState turns alpha testing on.
  TSS(D8TSS_ALPHAOP, D8TOP_SELECTARG2);
  TSS(D8TSS_ALPHAARG1, D8TA_TEXTURE);
  TSS(D8TSS_ALPHAARG2, D8TA_DIFFUSE);
  TSS(D8TSS_COLOROP, D8TOP_MODULATE);
  TSS(D8TSS_COLORARG1, D8TA_TEXTURE);
  TSS(D8TSS_COLORARG2, D8TA_DIFFUSE);
  RS(D8RS_ALPHABLENDENABLE, 0);
  RS(D8RS_DESTBLEND, D8BLEND_ZERO);
  RS(D8RS_SRCBLEND, D8BLEND_ONE);
  RS(D8RS_ALPHATESTENABLE, 0);
  TSS(D8TSS_TEXCOORDINDEX, 0);
  TSS(D8TSS_TEXTURETRANSFORMFLAGS, 0);
  d3d_Cache.blend = d3d_Cache.additive = d3d_Cache.alpha_test = d3d_Cache.texgen = 0;
  d3d_Cache.two_sided = 0;
  // No real reference is -1, so the next alpha-tested surface is sure to send ALPHAREF.
  d3d_Cache.alpha_ref = -1;
  d8_Matrix t;
  memset(&t, 0, sizeof t);
  // Maps generated coordinates from -1..1 to 0..1 as 0.5 * x + 0.5: -1 gives 0, 0 gives 0.5, 1
  // gives 1. It takes effect only while reflection turns the texture transform on.
  t.m[0][0] = 0.5f;
  t.m[1][1] = 0.5f;
  t.m[2][2] = 1.0f;
  t.m[3][0] = 0.5f;
  t.m[3][1] = 0.5f;
  t.m[3][3] = 1.0f;
  d8_SetTransform(dd_Device, D8TS_TEXTURE0, &t);
  if (options) {
    d3d_EngineOptions[0] = options[0];
    d3d_EngineOptions[1] = options[1];
  }
}

void d3d_SetProjection(float fov, float aspect, float width, float height, float left, float top,
                       float znear, float zfar) {
  if (!dd_Device) return;
  d3d_StateCache& c = d3d_Cache;
  if (left != c.vp_left || top != c.vp_top || width != c.vp_width || height != c.vp_height) {
    d8_Viewport vp = {(uint32_t)left, (uint32_t)top, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    // The cache changes only on success, so a refused viewport is tried again on the next call.
    if (d8_SetViewport(dd_Device, &vp) == D8_OK) {
      c.vp_left = left;
      c.vp_top = top;
      c.vp_width = width;
      c.vp_height = height;
    }
  }
  if (fov != c.fov || aspect != c.aspect || znear != c.znear || zfar != c.zfar) {
    // Cotangent of half the vertical angle, in radians; x is further divided by aspect.
    float ct = cosf(fov / 2) / sinf(fov / 2);
    d8_Matrix m;
    memset(&m, 0, sizeof m);
    m.m[0][0] = ct / aspect;
    m.m[1][1] = ct;
    // Depth runs from 0 at znear to 1 at zfar after the divide by w, which is the view z. With 1
    // and 101 the terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1.
    m.m[2][2] = zfar / (zfar - znear);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -znear * zfar / (zfar - znear);
    d8_SetTransform(dd_Device, D8TS_PROJECTION, &m);
    c.fov = fov;
    c.aspect = aspect;
    c.znear = znear;
    c.zfar = zfar;
  }
}

void d3d_SetWBuffer(int on) {
  if (!dd_Device || !(dd_Caps.RasterCaps & D8PRASTERCAPS_WBUFFER)) return;
  uint8_t v = on ? 1 : 0;
  if (v == d3d_WBuffer) return;
  d3d_WBuffer = v;
  RS(D8RS_ZENABLE, v ? D8ZB_USEW : D8ZB_TRUE);
}

void d3d_BeginScene(int fog, uint32_t fog_colour, int depth) {
  if (!dd_Device) return;
  d8_BeginScene(dd_Device);
  d8_SetTexture(dd_Device, 0, nullptr);
  d3d_SetMaterial(1.0f, d3d_SceneAmbient, 0, 0);
  d3d_Cache.mat_scale = 1.0f;
  d3d_Cache.mat_colour = 0;
  RS(D8RS_FOGENABLE, fog ? 1 : 0);
  if (fog) RS(D8RS_FOGCOLOR, fog_colour);
  if (!depth) {
    RS(D8RS_ZENABLE, D8ZB_FALSE);
  } else {
    RS(D8RS_ZENABLE, ZEnableValue());
    // Blending may have been switched during a scene without depth, where d3d_SetBlendState leaves
    // these two states alone, so they are brought back in line with the cached blend here.
    RS(D8RS_ZWRITEENABLE, d3d_Cache.blend ? 0 : 1);
    RS(D8RS_ZBIAS, d3d_Cache.blend ? 16 : 0);
  }
  d3d_Cache.fog = fog != 0;
  d3d_Cache.depth = depth != 0;
}

void d3d_EndScene() {
  if (!dd_Device) return;
  RS(D8RS_FOGENABLE, 0);
  // Keeps d3d_SetBlendState from turning fog back on for anything drawn after the scene.
  d3d_Cache.fog = 0;
  d8_SetTexture(dd_Device, 0, nullptr);
  d8_SetIndices(dd_Device, nullptr, 0);
  d8_SetStreamSource(dd_Device, 0, nullptr, 0);
  d8_EndScene(dd_Device);
}

void d3d_SetMirrored(int mirrored) {
  mirrored = mirrored != 0;
  if (mirrored == d3d_Cache.mirrored) return;
  d3d_Cache.mirrored = mirrored;
  // While two-sided drawing is on, culling stays off; the new winding is picked up when
  // d3d_SetBlendState returns to one-sided.
  if (dd_Device && !d3d_Cache.two_sided) RS(D8RS_CULLMODE, (uint32_t)OneSidedCull());
}

void d3d_SetBlendState(int alpha, int flags, uint32_t colour, int alpha_test, int two_sided) {
  if (!dd_Device) return;
  d3d_StateCache& c = d3d_Cache;
  int additive = (flags & D3D_BLEND_ADDITIVE) != 0;
  if (alpha < 255 || additive) {
    // Taken before c.blend is set below, since the factors must also be sent when blending has
    // only just started.
    int was_blending = c.blend;
    if (!c.blend) {
      if (c.depth) {
        // Blended surfaces are biased towards the viewer and write no depth, so they do not hide
        // what is drawn behind them later.
        RS(D8RS_ZBIAS, 16);
        RS(D8RS_ZWRITEENABLE, 0);
      }
      RS(D8RS_ALPHABLENDENABLE, 1);
      c.blend = 1;
    }
    if (!additive) {
      // Factors are set when blending starts or leaves additive mode.
      if (!was_blending || c.additive) {
        RS(D8RS_DESTBLEND, D8BLEND_INVSRCALPHA);
        RS(D8RS_SRCBLEND, D8BLEND_SRCALPHA);
        if (c.fog) RS(D8RS_FOGENABLE, 1);
      }
      c.additive = 0;
    } else if (!c.additive) {
      RS(D8RS_DESTBLEND, D8BLEND_ONE);
      RS(D8RS_SRCBLEND, D8BLEND_ONE);
      // Additive surfaces are not fogged.
      if (c.fog) RS(D8RS_FOGENABLE, 0);
      c.additive = 1;
    }
  } else if (c.blend) {
    if (c.depth) {
      RS(D8RS_ZBIAS, 0);
      RS(D8RS_ZWRITEENABLE, 1);
    }
    RS(D8RS_ALPHABLENDENABLE, 0);
    RS(D8RS_DESTBLEND, D8BLEND_ZERO);
    RS(D8RS_SRCBLEND, D8BLEND_ONE);
    if (c.additive && c.fog) RS(D8RS_FOGENABLE, 1);
    c.blend = 0;
    c.additive = 0;
  }
  float scale = alpha / 255.0f;
  if (scale != c.mat_scale || colour != c.mat_colour) {
    d3d_SetMaterial(scale, d3d_SceneAmbient, colour, additive);
    c.mat_scale = scale;
    c.mat_colour = colour;
  }
  alpha_test = alpha_test != 0;
  if (alpha_test != c.alpha_test) {
    RS(D8RS_ALPHATESTENABLE, (uint32_t)alpha_test);
    // The test needs the texture's alpha, so it is multiplied in; otherwise the material's alpha
    // is used alone.
    TSS(D8TSS_ALPHAOP, alpha_test ? D8TOP_MODULATE : D8TOP_SELECTARG2);
    c.alpha_test = alpha_test;
  }
  if (c.alpha_test) {
    // Opaque cut-outs drop pixels with alpha up to 191.
    int ref = c.blend ? 0 : 191;
    // ALPHAFUNC is GREATER, so 191 passes 192 and up, while 0 for blended surfaces drops only
    // fully transparent pixels.
    if (ref != c.alpha_ref) {
      RS(D8RS_ALPHAREF, (uint32_t)ref);
      c.alpha_ref = ref;
    }
  }
  two_sided = two_sided != 0;
  if (two_sided != c.two_sided) {
    RS(D8RS_CULLMODE, two_sided ? (uint32_t)D8CULL_NONE : (uint32_t)OneSidedCull());
    c.two_sided = two_sided;
  }
  int texgen = (flags & D3D_BLEND_REFLECTION) != 0;
  if (texgen != c.texgen) {
    TSS(D8TSS_TEXCOORDINDEX, texgen ? D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR : 0);
    TSS(D8TSS_TEXTURETRANSFORMFLAGS, texgen ? D8TTFF_COUNT2 : 0);
    c.texgen = texgen;
  }
}

// Returns 1 on success, else 0. The old texture is released before the size check and the file
// read, so a failure there leaves the slot null.
int LoadTexture(const char* name, int format, d8_Texture** slot, int levels, int width, int height) {
  if (!slot || !name || !dd_Device) return 0;
  if (*slot) {
    d8_TexRelease(*slot);
    *slot = nullptr;
  }
  // The limit also keeps the buffer size within an int for the read: 4096 x 4096 needs 67113014
  // bytes.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    err_Messagef("LoadTexture(): bad size %dx%d for \"%s\"", width, height, name);
    return 0;
  }
  size_t size = (size_t)width * height * 4 + 4150;
  uint8_t* buf = (uint8_t*)m_alloc_debug(size, "d3d:LoadTexture");
  if (!buf) return 0;
  t_vfs_file* f = vfs_Tfopen(name, "RB", vfs_root);
  if (!f) {
    err_Messagef("LoadTexture(): cannot open \"%s\"", name);
    m_free(buf);
    return 0;
  }
  int got = vfs_fread(buf, 1, (int)size, f);
  vfs_fclose(f);
  if (got < 0) got = 0;
  // A completely filled buffer may mean the file was cut off; this is only reported, and loading
  // goes on.
  if ((size_t)got == size) err_Messagef("Memory size estimate for \"%s\" is too small!", name);
  int shift = d3d_TextureShift > 0 && d3d_TextureShift < 8 ? d3d_TextureShift : 0;
  // Each step halves both sides: 256 with shift 2 becomes 64. A side that reaches 0, such as 4
  // with shift 3, is raised to 1 below.
  uint32_t w = (uint32_t)width >> shift, h = (uint32_t)height >> shift;
  d8_Result r = d8x_CreateTextureFromFileInMemoryEx(
      dd_Device, buf, (uint32_t)got, w ? w : 1, h ? h : 1, (uint32_t)levels, 0, format,
      D8POOL_MANAGED, (uint32_t)D8X_DEFAULT, (uint32_t)D8X_DEFAULT, 0xFF000000u, nullptr, slot);
  m_free(buf);
  return r == D8_OK;
}

// Makes a square texture with extra_levels mip levels beyond the first, replacing what the slot
// held.
int d3d_CreateTexture(int size, int format, uint32_t usage, d8_Texture** slot, int extra_levels) {
  if (!slot || !dd_Device || size <= 0) return 0;
  if (*slot) {
    d8_TexRelease(*slot);
    *slot = nullptr;
  }
  // Direct3D allows render targets only in the default pool.
  int pool = (usage & D8USAGE_RENDERTARGET) ? D8POOL_DEFAULT : D8POOL_MANAGED;
  return d8x_CreateTexture(dd_Device, (uint32_t)size, (uint32_t)size, (uint32_t)(extra_levels + 1),
                           usage, format, pool, slot) == D8_OK;
}

// Rebuilds the smaller mip levels from level 0, so call it after that level's pixels change. An
// empty slot is ignored.
void d3d_FilterTexture(d8_Texture** slot) {
  if (slot && *slot) d8x_FilterTexture(*slot, nullptr, 0, (uint32_t)D8X_DEFAULT);
}
