// The sky's records without a device, the same in both programs: the sky
// and its layers, their fades and scrolling, the day's colours, and the
// world directions of the screen grid that each backend draws its own way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_render.h"
#include "d3sky.h"
#include "d3ts.h"
#include "d3ts_entry.h"
#include "mem.h"
#include "tb.h"

// Phase 6 (the night's end) is dark like phase 0, so the day closes where it began.
uint32_t d3sky_Colours[7];

namespace {
// Full alpha with neither the additive bit (16) nor the alpha test bit (17): such a layer hides
// whatever was drawn before it.
bool Opaque(const d3_SkyLayer* l) { return l->Alpha == 255 && !((l->LoadWord >> 16) & 3); }
}  // namespace

void d3sky_ResetColours() {
  const uint32_t c[7] = {0xFF000040u, 0xFFE08080u, 0xFFE0E0E0u, 0xFFFFFFFFu, 0xFFE0E0E0u, 0xFFE08080u, 0xFF000040u};
  memcpy(d3sky_Colours, c, sizeof c);
}

// The caller owns the result; d3_CurSky is not set here. LastTick starts at the present tick, so
// the first step does not count the time before the sky existed.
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

// Each removal moves the list's head on, which ends the loop. The global pointers to this sky are
// cleared before it is freed, so a later d3sky_Shutdown finds nothing to destroy.
void d3sky_Destroy(void* sky) {
  d3_Sky* s = (d3_Sky*)sky;
  if (!s) return;
  while (s->Layers) d3sky_RemoveLayer(s, s->Layers);
  d3sky_ReleaseDeviceObjects(s);
  if (d3_CurSky == s) d3_CurSky = nullptr;
  if (d3_CurUniversePtr && d3_CurUniversePtr->Sky == s) d3_CurUniversePtr->Sky = nullptr;
  m_free(s);
}

// The low byte of lw is the starting alpha, and bits 16 and 17 select additive blending and alpha
// test: 0x100C8 is an additive layer of alpha 200. List order is drawing order, so a layer put at
// the front lies behind the others.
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
  // A layer whose texture fails to load stays in the list and is passed over when drawing.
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

// Walks the links themselves, so the head needs no special case. A layer that is not in this sky's
// list is neither unlinked nor freed.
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

// A positive speed lowers UOffset: 1000 becomes -0.001 a tick, one texture width in 1000 ticks.
void d3sky_SetLayerSpeed(d3_Sky*, d3_SkyLayer* l, float speed) {
  if (l) l->Speed = speed == 0 ? 0.0f : speed * -1e-6f;
}

// Starts from the alpha reached so far, so a new target in the middle of a fade causes no jump.
// The time is in ticks, as d3sky_StepLayers multiplies FadeSpeed by them; a time of 0 holds the
// present alpha.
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

// Skips layers that a later opaque one would cover: for opaque, additive, opaque, additive,
// drawing starts at the third. With no opaque layer it starts at the head, which is null for an
// empty list.
d3_SkyLayer* d3sky_StartLayer(const d3_Sky* s) {
  d3_SkyLayer* start = s->Layers;
  for (d3_SkyLayer* l = s->Layers; l; l = l->Next)
    if (Opaque(l)) start = l;
  return start;
}

// Blends the current sky's colour from phase a (f = 0) to phase b (f = 1). With the default table,
// halfway from 0 to 1 gives red 112, green 64, blue 96.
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

// Goes down the left and right edges by fifths, then across between them by sevenths: row 5,
// column 7 is corner 3. The result has unit length, so its y can be compared with Horizon and
// FadeStart.
void d3sky_GridDirection(const float c[4][3], int r, int col, float out[3]) {
  float L[3], R[3];
  for (int i = 0; i < 3; i++) {
    L[i] = c[0][i] + (c[2][i] - c[0][i]) * 0.2f * r;
    R[i] = c[1][i] + (c[3][i] - c[1][i]) * 0.2f * r;
    out[i] = L[i] + (R[i] - L[i]) * col / 7.0f;
  }
  d3_VecNormalize(out);
}

void d3sky_BuildDirections(d3_Sky* s, const float cc[4][3]) {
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
  float wc[4][3];
  // Turning the four corners first gives the same grid as turning every point, because
  // interpolation and rotation are both linear.
  for (int k = 0; k < 4; k++) to_world(cc[k], wc[k]);
  for (int r = 0; r < D3SKY_ROWS; r++)
    for (int c = 0; c < D3SKY_COLS; c++) {
      const int i = r * D3SKY_COLS + c;
      d3sky_GridDirection(wc, r, c, s->Direction[i]);
      const float y = s->Direction[i][1];
      s->Visible[i] = y > s->Horizon;
      // With FadeStart 0 and FadeScale 512, a y of 0.25 gives 128, and 0.5 gives 256, held at 255.
      s->Fade[i] = (uint8_t)std::clamp((int)((y - s->FadeStart) * s->FadeScale), 0, 255);
    }
}

void d3sky_StepLayers(d3_Sky* s) {
  const uint32_t now = (uint32_t)tb_Ticks;
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks.
  s->Ticks = now - s->LastTick;
  s->LastTick = now;
  for (d3_SkyLayer* l = s->Layers; l; l = l->Next) {
    if (l->FadeProgress < 1.0f) l->FadeProgress = std::min(1.0f, l->FadeProgress + s->Ticks * l->FadeSpeed);
    // A fade from 255 to 55 stands at 205 after a quarter of its time.
    const float a = l->AlphaFrom + (l->AlphaTo - l->AlphaFrom) * l->FadeProgress;
    l->Alpha = (uint8_t)std::clamp((int)a, 0, 255);
    // fmodf keeps the sign, so a negative rest is lifted back into 0 to 1: -0.03 becomes 0.97.
    l->UOffset = fmodf(l->UOffset + l->Speed * s->Ticks, 1.0f);
    if (l->UOffset < 0) l->UOffset += 1.0f;
  }
}
