// The sky: drawn first in every frame as a screen-space grid whose
// vertices carry the world direction of their view rays; layers scroll and
// fade, the horizon fogs the grid through its fade bytes.
#include "d3sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_render.h"
#include "d3d.h"
#include "d3ts.h"
#include "d8.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

// Phase 6 (the night's end) is dark like phase 0, so the day closes where it began.
uint32_t d3sky_Colours[7];

namespace {
struct SkyVertex {
  float x, y, z, rhw;
  uint32_t colour, specular;
  float u, v;
};
static_assert(sizeof(SkyVertex) == 32);
constexpr uint32_t kSkyFVF = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR | D8FVF_TEX1;

// Camera-space directions of the viewport's corners: upper left, upper
// right, lower left, lower right.
void Corners(float out[4][3]) {
  const d3_ViewState& v = d3_View;
  const float xs[2] = {v.Left, v.Left + v.Width}, ys[2] = {v.Top, v.Top + v.Height};
  for (int k = 0; k < 4; k++) {
    const float f = v.Focal != 0 ? v.Focal : 1, vf = v.VFocal != 0 ? v.VFocal : -1;
    out[k][0] = (xs[k & 1] - v.CentreX) / f;
    out[k][1] = (ys[k >> 1] - v.CentreY) / vf;
    out[k][2] = 1;
  }
}

void GridDirection(const float c[4][3], int r, int col, float out[3]) {
  float L[3], R[3];
  for (int i = 0; i < 3; i++) {
    L[i] = c[0][i] + (c[2][i] - c[0][i]) * 0.2f * r;
    R[i] = c[1][i] + (c[3][i] - c[1][i]) * 0.2f * r;
    out[i] = L[i] + (R[i] - L[i]) * col / 7.0f;
  }
  d3_VecNormalize(out);
}

bool Opaque(const d3_SkyLayer* l) { return l->Alpha == 255 && !((l->LoadWord >> 16) & 3); }

void Rebuild(d3_Sky* s) {
  const d3_Object* cam = d3_ActiveCamera;
  float rot[16];
  d3_MatrixIdentity(rot);
  if (cam) {
    memcpy(rot, cam->Matrix, sizeof rot);
    rot[12] = rot[13] = rot[14] = 0;
  }
  // World directions: camera space times the transposed rotation.
  auto to_world = [&](const float c[3], float w[3]) {
    for (int i = 0; i < 3; i++) w[i] = c[0] * rot[4 * i] + c[1] * rot[4 * i + 1] + c[2] * rot[4 * i + 2];
  };
  const float fwd_c[3] = {0, 0, 1}, z_axis[3] = {0, 0, 1};
  float fwd[3];
  to_world(fwd_c, fwd);
  const float two_pi = 6.2831855f;
  s->Heading = fmodf(d3_AngleBetween(z_axis, fwd), two_pi);
  if (s->Heading < 0) s->Heading += two_pi;
  float cc[4][3], wc[4][3];
  Corners(cc);
  for (int k = 0; k < 4; k++) to_world(cc[k], wc[k]);
  for (int r = 0; r < D3SKY_ROWS; r++)
    for (int c = 0; c < D3SKY_COLS; c++) {
      const int i = r * D3SKY_COLS + c;
      GridDirection(wc, r, c, s->Direction[i]);
      const float y = s->Direction[i][1];
      s->Visible[i] = y > s->Horizon;
      s->Fade[i] = (uint8_t)std::clamp((int)((y - s->FadeStart) * s->FadeScale), 0, 255);
    }
  uint16_t idx[D3SKY_INDICES];
  int n = 0;
  for (int r = 0; r < D3SKY_ROWS - 1; r++)
    for (int c = 0; c < D3SKY_COLS - 1; c++) {
      const int ul = r * D3SKY_COLS + c, ur = ul + 1, ll = ul + D3SKY_COLS, lr = ll + 1;
      if (!(s->Visible[ul] && s->Visible[ur] && s->Visible[ll] && s->Visible[lr])) continue;
      if (!(s->Fade[ul] || s->Fade[ur] || s->Fade[ll] || s->Fade[lr])) continue;
      const uint16_t t[6] = {(uint16_t)ul, (uint16_t)ur, (uint16_t)ll, (uint16_t)ur, (uint16_t)lr, (uint16_t)ll};
      memcpy(idx + n, t, sizeof t);
      n += 6;
    }
  s->IndexCount = n;
  if (s->Indices && n) {
    uint8_t* p = nullptr;
    if (d8_IBLock(s->Indices, 0, 0, &p, D8LOCK_DISCARD) == D8_OK) {
      memcpy(p, idx, (size_t)n * 2);
      d8_IBUnlock(s->Indices);
    }
  }
  s->GridState = D3SKY_VERTS;
}
}  // namespace

void d3sky_ResetColours() {
  const uint32_t c[7] = {0xFF000040u, 0xFFE08080u, 0xFFE0E0E0u, 0xFFFFFFFFu, 0xFFE0E0E0u, 0xFFE08080u, 0xFF000040u};
  memcpy(d3sky_Colours, c, sizeof c);
}

d3_Sky* d3sky_Create(float horizon, float fade_start, float fade_scale) {
  d3_Sky* s = (d3_Sky*)m_alloc_debug(sizeof(d3_Sky), "d3_sky:Create");
  if (!s) return nullptr;
  s->Blue = s->Green = s->Red = 255;
  s->LastTick = (uint32_t)tb_Ticks;
  s->Horizon = horizon;
  s->FadeStart = fade_start;
  s->FadeScale = fade_scale;
  d3sky_RestoreDeviceObjects(s);
  d3sky_ResetSky(s, 1);
  return s;
}

void d3sky_Destroy(void* sky) {
  d3_Sky* s = (d3_Sky*)sky;
  if (!s) return;
  while (s->Layers) d3sky_RemoveLayer(s, s->Layers);
  d3sky_ReleaseDeviceObjects(s);
  if (d3_CurSky == s) d3_CurSky = nullptr;
  if (d3_CurUniversePtr && d3_CurUniversePtr->Sky == s) d3_CurUniversePtr->Sky = nullptr;
  m_free(s);
}

d3_SkyLayer* d3sky_CreateLayer(d3_Sky* s, int at_front, const char* texture, uint32_t lw, float u_scale,
                               float u_offset, float v_scale, float v_offset) {
  if (!s || !texture) return nullptr;
  d3_SkyLayer* l = (d3_SkyLayer*)m_alloc_debug(sizeof(d3_SkyLayer), "d3_sky:CreateLayer");
  if (!l) return nullptr;
  l->UScale = u_scale;
  l->UOffset = u_offset;
  l->VScale = v_scale;
  l->VOffset = v_offset;
  l->LoadWord = lw;
  l->Texture = d3ts_Load(texture, lw, 0, 0);
  if (l->Texture) d3ts_Upload(l->Texture);
  l->AlphaFrom = l->AlphaTo = l->Alpha = (uint8_t)lw;
  l->FadeProgress = 1.0f;
  if (at_front || !s->Layers) {
    l->Next = s->Layers;
    s->Layers = l;
  } else {
    d3_SkyLayer* e = s->Layers;
    while (e->Next) e = e->Next;
    e->Next = l;
  }
  return l;
}

void d3sky_RemoveLayer(d3_Sky* s, d3_SkyLayer* l) {
  if (!s || !l) return;
  for (d3_SkyLayer** p = &s->Layers; *p; p = &(*p)->Next)
    if (*p == l) {
      *p = l->Next;
      if (l->Texture) d3ts_Release(l->Texture);
      m_free(l);
      return;
    }
}

void d3sky_SetLayerSpeed(d3_Sky*, d3_SkyLayer* l, float speed) {
  if (l) l->Speed = speed == 0 ? 0.0f : speed * -1e-6f;
}

void d3sky_SetLayerFade(d3_Sky*, d3_SkyLayer* l, int target, float time) {
  if (!l) return;
  l->AlphaFrom = l->Alpha;
  if (time == 0) {
    l->FadeProgress = 1.0f;
    l->AlphaTo = l->Alpha;
    return;
  }
  l->FadeProgress = 0;
  l->AlphaTo = (uint8_t)std::clamp(target, 0, 255);
  l->FadeSpeed = 1.0f / time;
}

void d3sky_SetLayerTexture(d3_SkyLayer* l, const char* texture) {
  if (!l) return;
  if (l->Texture) d3ts_Release(l->Texture);
  l->Texture = texture ? d3ts_Load(texture, l->LoadWord, 0, 0) : nullptr;
  if (l->Texture) d3ts_Upload(l->Texture);
}

void d3sky_ResetSky(d3_Sky* s, int recompute) {
  if (!s) return;
  s->GridState = -1;
  if (!recompute) return;
  float c[4][3];
  Corners(c);
  for (int r = 0; r < D3SKY_ROWS; r++)
    for (int col = 0; col < D3SKY_COLS; col++) {
      float d[3];
      GridDirection(c, r, col, d);
      s->Angle[r * D3SKY_COLS + col] = atan2f(d[0], d[2]);
    }
}

d3_SkyLayer* d3sky_StartLayer(const d3_Sky* s) {
  d3_SkyLayer* start = s->Layers;
  for (d3_SkyLayer* l = s->Layers; l; l = l->Next)
    if (Opaque(l)) start = l;
  return start;
}

void d3sky_DrawLayer(d3_Sky* s, d3_SkyLayer* l) {
  if (!l->Texture || !l->Alpha || !s->Vertices || !s->IndexCount || !dd_Device) return;
  const int additive = (l->LoadWord >> 16) & 1, alpha_test = (l->LoadWord >> 17) & 1;
  d8_SetTexture(dd_Device, 0, l->Texture->Device);
  d3d_SetBlendState(l->Alpha, additive ? D3D_BLEND_ADDITIVE : 0, 0, alpha_test, 0);
  uint32_t r = s->Red, g = s->Green, b = s->Blue;
  if (additive) {
    r = r * l->Alpha / 256;
    g = g * l->Alpha / 256;
    b = b * l->Alpha / 256;
  }
  const uint32_t colour = (uint32_t)l->Alpha << 24 | r << 16 | g << 8 | b;
  uint8_t* p = nullptr;
  if (d8_VBLock(s->Vertices, 0, 0, &p, D8LOCK_DISCARD) != D8_OK) return;
  SkyVertex* v = (SkyVertex*)p;
  const d3_ViewState& vw = d3_View;
  const float inv_pi = 0.31830987f;
  for (int row = 0; row < D3SKY_ROWS; row++)
    for (int c = 0; c < D3SKY_COLS; c++) {
      const int i = row * D3SKY_COLS + c;
      if (!s->Visible[i]) continue;
      v[i].x = vw.Left + c * vw.Width / 7.0f;
      v[i].y = vw.Top + row * vw.Height / 5.0f;
      v[i].z = 1;
      v[i].rhw = 1;
      v[i].colour = colour;
      v[i].specular = (uint32_t)s->Fade[i] << 24;
      v[i].u = (s->Angle[i] + s->Heading) * (l->UScale * 0.5f * inv_pi) + l->UOffset;
      v[i].v = l->VOffset - l->VScale * s->Direction[i][1];
    }
  d8_VBUnlock(s->Vertices);
  d8_DrawIndexedPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, D3SKY_VERTS, 0, (uint32_t)s->IndexCount / 3);
}

void d3sky_DrawSky(d3_Sky* s) {
  if (!s) return;
  if (s->GridState == -1) Rebuild(s);
  const uint32_t now = (uint32_t)tb_Ticks;
  s->Ticks = now - s->LastTick;
  s->LastTick = now;
  for (d3_SkyLayer* l = s->Layers; l; l = l->Next) {
    if (l->FadeProgress < 1.0f) l->FadeProgress = std::min(1.0f, l->FadeProgress + s->Ticks * l->FadeSpeed);
    const float a = l->AlphaFrom + (l->AlphaTo - l->AlphaFrom) * l->FadeProgress;
    l->Alpha = (uint8_t)std::clamp((int)a, 0, 255);
    l->UOffset = fmodf(l->UOffset + l->Speed * s->Ticks, 1.0f);
    if (l->UOffset < 0) l->UOffset += 1.0f;
  }
  if (!s->Layers || !s->IndexCount || d3_FrameGuard > 1 || !dd_Device || !s->Vertices || !s->Indices) return;
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 0);
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 0);
  d8_SetVertexShader(dd_Device, kSkyFVF);
  d8_SetStreamSource(dd_Device, 0, s->Vertices, sizeof(SkyVertex));
  d8_SetIndices(dd_Device, s->Indices, 0);
  for (d3_SkyLayer* l = d3sky_StartLayer(s); l; l = l->Next) d3sky_DrawLayer(s, l);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 1);
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, d3d_WBuffer ? 2 : d3d_Cache.depth ? 1 : 0);
}

void d3sky_ReleaseDeviceObjects(d3_Sky* s) {
  if (!s) return;
  if (s->Indices) d8_IBRelease(s->Indices);
  if (s->Vertices) d8_VBRelease(s->Vertices);
  s->Indices = nullptr;
  s->Vertices = nullptr;
  s->GridState = -1;
}

void d3sky_RestoreDeviceObjects(d3_Sky* s) {
  if (!s) return;
  d3sky_ReleaseDeviceObjects(s);
  if (dd_Device) {
    const uint32_t usage = D8USAGE_WRITEONLY | D8USAGE_DYNAMIC;
    d8_CreateVertexBuffer(dd_Device, D3SKY_VERTS * sizeof(SkyVertex), usage, kSkyFVF, D8POOL_DEFAULT, &s->Vertices);
    d8_CreateIndexBuffer(dd_Device, D3SKY_INDICES * 2, usage, D8FMT_INDEX16, D8POOL_DEFAULT, &s->Indices);
  }
  s->GridState = -1;
}

void d3sky_Shutdown() {
  if (d3_CurSky) d3sky_Destroy(d3_CurSky);
}

// ------------------------------------------------- the current universe's sky

void d3sky_Reset() { d3sky_ResetSky((d3_Sky*)d3_CurSky, 1); }
void d3sky_Draw() { d3sky_DrawSky((d3_Sky*)d3_CurSky); }
void d3sky_ReleaseBuffers() { d3sky_ReleaseDeviceObjects((d3_Sky*)d3_CurSky); }
void d3sky_RestoreBuffers() { d3sky_RestoreDeviceObjects((d3_Sky*)d3_CurSky); }

void d3sky_SetPhaseColour(int a, int b, float f) {
  d3_Sky* s = (d3_Sky*)d3_CurSky;
  if (!s || a < 0 || b < 0 || a > 6 || b > 6) return;
  const uint32_t x = d3sky_Colours[a], y = d3sky_Colours[b];
  auto mix = [&](int shift) {
    float v = (1 - f) * ((x >> shift) & 255) + f * ((y >> shift) & 255);
    return (uint8_t)std::clamp((int)v, 0, 255);
  };
  s->Red = mix(16);
  s->Green = mix(8);
  s->Blue = mix(0);
}
