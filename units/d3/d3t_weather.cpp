// Rain and snow around the camera, drawn as pre-transformed vertices after
// the 3D scene through two small dynamic vertex buffers; and the effect
// buffers of the engine that d3t_Init creates (the particles' as well). The
// fields themselves are d3t_weather_fields.cpp's.
#include "d3.h"
#include "d3_render.h"
#include "d3_weather.h"
#include "d3d.h"
#include "d3p.h"
#include "d3t.h"
#include "d3ts.h"
#include "dd.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

namespace {

// Draws rain as lines and snow as triangles in screen coordinates, and owns the two vertex buffers
// used for it. d3t_Init creates the buffers and d3t_Shutdown releases them; without its buffer
// neither effect is drawn. A draw call first advances time and positions through the field
// functions, then fills and draws its buffer batch by batch. The batch sizes count vertices, so
// both buffers hold 64 items: 128 / 2 drops or 192 / 3 flakes.
enum { kRainBatch = 128, kSnowBatch = 192 };
constexpr uint32_t kRainFVF = D8FVF_XYZRHW | D8FVF_DIFFUSE;
constexpr uint32_t kSnowFVF = D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1;
// Member order and size must match kRainFVF, since the device reads the locked memory by that
// format.
struct RainVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
struct SnowVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(RainVertex) == 20 && sizeof(SnowVertex) == 28);

d8_VertexBuffer* g_rain_vb;
d8_VertexBuffer* g_snow_vb;

// Returns null without a device or on failure. Direct3D 8 requires default-pool buffers to be
// released before a device reset, and the discard locks below need the dynamic usage.
d8_VertexBuffer* MakeBuffer(uint32_t bytes, uint32_t fvf) {
  d8_VertexBuffer* vb = nullptr;
  if (!dd_Device) return nullptr;
  if (d8_CreateVertexBuffer(dd_Device, bytes, D8USAGE_WRITEONLY | D8USAGE_DYNAMIC, fvf, D8POOL_DEFAULT, &vb) != D8_OK)
    return nullptr;
  return vb;
}

}  // namespace

// ------------------------------------------------------------------ buffers

int d3t_CreateBuffers() {
  // Creates only what is missing, so a repeated call after a partial failure keeps the buffer that
  // already exists.
  if (!g_rain_vb) g_rain_vb = MakeBuffer(kRainBatch * sizeof(RainVertex), kRainFVF);
  if (!g_snow_vb) g_snow_vb = MakeBuffer(kSnowBatch * sizeof(SnowVertex), kSnowFVF);
  if (!g_rain_vb || !g_snow_vb) {
    err_Message("d3t_CreateBuffers(): Could not create the rain and snow vertex buffers");
    return 0;
  }
  return 1;
}

void d3t_ReleaseBuffers() {
  if (g_rain_vb) d8_VBRelease(g_rain_vb);
  if (g_snow_vb) d8_VBRelease(g_snow_vb);
  g_rain_vb = g_snow_vb = nullptr;
}

int d3t_Init() {
  // The particles' point buffer belongs to the same device objects.
  int ok = d3t_CreateBuffers();
  // Tried even if the rain and snow buffers failed, so particles can still get theirs.
  if (!d3p_RestoreBuffer()) ok = 0;
  return ok;
}

void d3t_Shutdown() {
  d3t_ReleaseBuffers();
  d3p_ReleaseBuffer();
}

void d3t_DrawRain(d3t_RainInfo* r) {
  if (!r || !g_rain_vb) return;
  const float dt = d3t_StepRainTime(r);
  if (r->Count <= 0) return;
  d3t_UpdateRainDrops(r, dt);
  if (!dd_Device) return;
  d3d_BeginScene(0, 0, 1);
  d3d_SetBlendState(128, 0, 0, 0, 1);
  d8_SetTexture(dd_Device, 0, nullptr);
  d8_SetVertexShader(dd_Device, kRainFVF);
  d8_SetStreamSource(dd_Device, 0, g_rain_vb, sizeof(RainVertex));
  const uint32_t colour = d3t_RainColour(r->Count);
  const int n = r->Count < r->Capacity ? r->Count : r->Capacity;
  // 150 drops go out as batches of 64, 64 and 22.
  for (int first = 0; first < n; first += kRainBatch / 2) {
    const int drops = n - first < kRainBatch / 2 ? n - first : kRainBatch / 2;
    uint8_t* data = nullptr;
    // Discarding hands out fresh memory, so the previous batch can still be read by the device. A
    // failed lock leaves the loop but still reaches d3d_EndScene.
    if (d8_VBLock(g_rain_vb, 0, 0, &data, D8LOCK_DISCARD) != D8_OK || !data) break;
    auto* v = reinterpret_cast<RainVertex*>(data);
    for (int i = 0; i < drops; i++) {
      const d3t_Drop& d = r->Drops[first + i];
      // Vertices are already transformed, so z is the depth itself: Z = 1 gives 0 and Z = 0 gives
      // 0.025, a thin slice at the front.
      const float z = (1 - d.Z) * 0.025f;
      v[2 * i] = {d.Screen[0], d.Screen[1], z, 1.0f, colour};
      v[2 * i + 1] = {d.Screen[2], d.Screen[3], z, 1.0f, colour};
    }
    d8_VBUnlock(g_rain_vb);
    d8_DrawPrimitive(dd_Device, D8PT_LINELIST, 0, (uint32_t)drops);
  }
  d3d_EndScene();
}

// --------------------------------------------------------------------- snow

void d3t_DestroySnow(d3t_SnowInfo* s) {
  if (!s) return;
  if (s->Texture) d3ts_Release(s->Texture);
  // The flakes go before the structure that holds their pointer.
  m_free(s->Flakes);
  m_free(s);
}

void d3t_DrawSnow(d3t_SnowInfo* s) {
  if (!s) return;
  const float dt = d3t_StepSnowTime(s);
  // Flakes keep moving even when there is no buffer or device to draw them with.
  d3t_UpdateSnowFlakes(s, dt);
  if (!g_snow_vb || !dd_Device || s->Count <= 0) return;
  d3d_BeginScene(0, 0, 1);
  d3d_SetBlendState(127, D3D_BLEND_ADDITIVE, 0, 0, 1);
  d8_SetTexture(dd_Device, 0, s->Texture ? s->Texture->Device : nullptr);
  d8_SetVertexShader(dd_Device, kSnowFVF);
  d8_SetStreamSource(dd_Device, 0, g_snow_vb, sizeof(SnowVertex));
  // Alpha 80 with a grey of 100 in each channel.
  const uint32_t colour = 0x50646464u;
  const int n = s->Count < s->Capacity ? s->Count : s->Capacity;
  for (int first = 0; first < n; first += kSnowBatch / 3) {
    const int flakes = n - first < kSnowBatch / 3 ? n - first : kSnowBatch / 3;
    uint8_t* data = nullptr;
    if (d8_VBLock(g_snow_vb, 0, 0, &data, D8LOCK_DISCARD) != D8_OK || !data) break;
    auto* v = reinterpret_cast<SnowVertex*>(data);
    for (int i = 0; i < flakes; i++) {
      const d3t_Drop& d = s->Flakes[first + i];
      const float z = (1 - d.Z) * 0.025f;
      const float l = d.Screen[0], t = d.Screen[1], r = d.Screen[2], b = d.Screen[3];
      // One triangle per flake, its tip at the middle of the top edge: l = 10 and r = 14 put it at
      // x = 12.
      v[3 * i] = {(l + r) / 2, t, z, 1.0f, colour, 0.5f, 0.0f};
      v[3 * i + 1] = {r, b, z, 1.0f, colour, 1.0f, 1.0f};
      v[3 * i + 2] = {l, b, z, 1.0f, colour, 0.0f, 1.0f};
    }
    d8_VBUnlock(g_snow_vb);
    d8_DrawPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, (uint32_t)flakes);
  }
  d3d_EndScene();
}
