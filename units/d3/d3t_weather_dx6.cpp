// The weather tools of game_ddraw under the names the game calls: rain and
// snow drawn after the 3D scene. With the 3D device, as pre-transformed
// triangles through the device's vertex array (it draws no lines: a drop is
// a one-pixel-wide quad from head to tail); without it, written straight
// into the locked back buffer. The fields themselves are
// d3t_weather_fields.cpp's.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_weather.h"
#include "d3d6.h"
#include "d3fl6.h"
#include "d3p.h"
#include "d3t.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "dd_vesa.h"
#include "err.h"
#include "mem.h"
#include "rs.h"

namespace {

constexpr uint32_t kSnowColour = 0x50646464u;
constexpr uint32_t kNoFog = 0xFF000000u;   // the specular word's fog byte

int Fields(int count, int capacity) { return count < capacity ? count : capacity; }

bool DevicePath() { return d3d_Device && d3_D3DPath; }

// ------------------------------------------------ path without a 3D device

int Format() { return dd_FormatCode == RS_FMT_555 ? RS_FMT_555 : RS_FMT_565; }

// The pixel at (x, y) of the locked screen mixed with a colour: alpha of 256
// replaces, additive adds.
void Mix(int x, int y, int r, int g, int b, int alpha, bool additive) {
  if (x < d3_ViewRect[0] || x >= d3_ViewRect[2] || y < d3_ViewRect[1] || y >= d3_ViewRect[3]) return;
  uint16_t* p = reinterpret_cast<uint16_t*>(dd_Screen) + (size_t)y * (size_t)dd_PitchPixels + x;
  int R, G, B;
  rs_Unpack(Format(), *p, &R, &G, &B);
  if (additive) {
    R += r, G += g, B += b;
  } else {
    R += (r - R) * alpha / 256;
    G += (g - G) * alpha / 256;
    B += (b - B) * alpha / 256;
  }
  *p = rs_Pack(Format(), R > 255 ? 255 : R, G > 255 ? 255 : G, B > 255 ? 255 : B);
}

bool Finite(float v) { return std::isfinite(v) && v > -1e6f && v < 1e6f; }

void SoftLine(float x0, float y0, float x1, float y1, uint32_t argb) {
  if (!Finite(x0) || !Finite(y0) || !Finite(x1) || !Finite(y1)) return;
  const int r = (int)((argb >> 16) & 255), g = (int)((argb >> 8) & 255), b = (int)(argb & 255);
  const int alpha = (int)(argb >> 24);
  const float dx = x1 - x0, dy = y1 - y0;
  const int steps = (int)std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)));
  // A drop is a short trail: its steps stay within the screen's size.
  const int n = steps < 4096 ? steps : 4096;
  for (int i = 0; i <= n; i++) {
    const float t = n ? (float)i / (float)n : 0.0f;
    Mix((int)std::floor(x0 + dx * t), (int)std::floor(y0 + dy * t), r, g, b, alpha, false);
  }
}

void SoftSquare(float l, float t, float rt, float bt, uint32_t argb) {
  if (!Finite(l) || !Finite(t) || !Finite(rt) || !Finite(bt)) return;
  // The flake's colour through its alpha, added as the device's glow adds it.
  const int a = (int)(argb >> 24);
  const int r = (int)((argb >> 16) & 255) * a / 255, g = (int)((argb >> 8) & 255) * a / 255,
            b = (int)(argb & 255) * a / 255;
  const int x0 = (int)std::floor(l), y0 = (int)std::floor(t);
  const int x1 = (int)std::ceil(rt) < x0 + 64 ? (int)std::ceil(rt) : x0 + 64;
  const int y1 = (int)std::ceil(bt) < y0 + 64 ? (int)std::ceil(bt) : y0 + 64;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) Mix(x, y, r, g, b, 256, true);
}

// ------------------------------------------------------- 3D device path

rs_Vertex Vertex(float x, float y, float z, uint32_t colour, float u, float v) {
  return rs_Vertex{x, y, z, 1.0f, colour, kNoFog, u, v};
}

// Head to tail as two triangles half a pixel either side of the trail.
void DropQuad(const d3t_Drop& d, uint32_t colour, rs_Vertex out[6]) {
  float dx = d.Screen[2] - d.Screen[0], dy = d.Screen[3] - d.Screen[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 1e-3f)) dx = 0, dy = 1;
  else dx /= len, dy /= len;
  const float nx = -dy * 0.5f, ny = dx * 0.5f;
  const float z = (1 - d.Z) * 0.025f;
  const rs_Vertex a = Vertex(d.Screen[0] + nx, d.Screen[1] + ny, z, colour, 0, 0);
  const rs_Vertex b = Vertex(d.Screen[2] + nx, d.Screen[3] + ny, z, colour, 0, 0);
  const rs_Vertex c = Vertex(d.Screen[2] - nx, d.Screen[3] - ny, z, colour, 0, 0);
  const rs_Vertex e = Vertex(d.Screen[0] - nx, d.Screen[1] - ny, z, colour, 0, 0);
  out[0] = a, out[1] = b, out[2] = c;
  out[3] = a, out[4] = c, out[5] = e;
}

}  // namespace

// No vertex buffers of their own: the device's vertex array takes the drops.
int d3t_CreateBuffers() { return 1; }

void d3t_ReleaseBuffers() {}

int d3t_Init() { return d3p_RestoreBuffer(); }

void d3t_Shutdown() { d3p_ReleaseBuffer(); }

void d3t_DrawRain(d3t_RainInfo* r) {
  if (!r) return;
  const float dt = d3t_StepRainTime(r);
  if (r->Count <= 0) return;
  d3t_UpdateRainDrops(r, dt);
  const uint32_t colour = d3t_RainColour(r->Count);
  const int n = Fields(r->Count, r->Capacity);
  if (DevicePath()) {
    int capacity = 0;
    rs_Vertex* v = d3d_GetVertexBuffer(&capacity);
    if (!v || capacity < 6) return;
    d3d_BeginScene(0, 0, 1);
    dx6_SetTexture(d3d_Device, 0, nullptr);
    d3d_SetBlendState(1, 0, 0);
    const int per_batch = capacity / 6;
    for (int first = 0; first < n; first += per_batch) {
      const int drops = n - first < per_batch ? n - first : per_batch;
      for (int i = 0; i < drops; i++) DropQuad(r->Drops[first + i], colour, &v[6 * i]);
      d3d_DrawTriangles(0, v, 6 * drops);
    }
    d3d_SetBlendState(0, 0, 0);
    d3d_EndScene();
    return;
  }
  if (!dd_LockScreen()) return;
  if (dd_Screen && dd_BytesPerPixel == 2)
    for (int i = 0; i < n; i++) {
      const d3t_Drop& d = r->Drops[i];
      SoftLine(d.Screen[0], d.Screen[1], d.Screen[2], d.Screen[3], colour);
    }
  dd_UnlockScreen();
}

void d3t_DrawSnow(d3t_SnowInfo* s) {
  if (!s) return;
  const float dt = d3t_StepSnowTime(s);
  d3t_UpdateSnowFlakes(s, dt);
  if (s->Count <= 0) return;
  const int n = Fields(s->Count, s->Capacity);
  if (DevicePath()) {
    int capacity = 0;
    rs_Vertex* v = d3d_GetVertexBuffer(&capacity);
    if (!v || capacity < 3) return;
    if (s->Texture && !s->Texture->DdTexture) d3ts_Upload(s->Texture);
    d3d_BeginScene(0, 0, 1);
    dx6_SetTexture(d3d_Device, 0, s->Texture ? s->Texture->DdTexture : nullptr);
    d3d_SetBlendState(1, 1, 0);
    const int per_batch = capacity / 3;
    for (int first = 0; first < n; first += per_batch) {
      const int flakes = n - first < per_batch ? n - first : per_batch;
      for (int i = 0; i < flakes; i++) {
        const d3t_Drop& d = s->Flakes[first + i];
        const float z = (1 - d.Z) * 0.025f;
        const float l = d.Screen[0], t = d.Screen[1], rt = d.Screen[2], b = d.Screen[3];
        v[3 * i] = Vertex((l + rt) / 2, t, z, kSnowColour, 0.5f, 0.0f);
        v[3 * i + 1] = Vertex(rt, b, z, kSnowColour, 1.0f, 1.0f);
        v[3 * i + 2] = Vertex(l, b, z, kSnowColour, 0.0f, 1.0f);
      }
      d3d_DrawTriangles(0, v, 3 * flakes);
    }
    d3d_SetBlendState(0, 0, 0);
    dx6_SetTexture(d3d_Device, 0, nullptr);
    d3d_EndScene();
    return;
  }
  if (!dd_LockScreen()) return;
  if (dd_Screen && dd_BytesPerPixel == 2)
    for (int i = 0; i < n; i++) {
      const d3t_Drop& d = s->Flakes[i];
      SoftSquare(d.Screen[0], d.Screen[1], d.Screen[2], d.Screen[3], kSnowColour);
    }
  dd_UnlockScreen();
}

void d3t_DestroySnow(d3t_SnowInfo* s) {
  if (!s) return;
  if (s->Texture) d3ts_Release(s->Texture);
  s->Texture = nullptr;
  m_free(s->Flakes);
  s->Flakes = nullptr;
  // The winter's "DC_" pictures are read again: the loader takes the wide
  // format for a picture deeper than 8 bits when the device has one.
  for (int i = 0; d3ts_Table && i < d3ts_Count; i++) {
    d3_Texture* t = &d3ts_Table[i];
    if (t->RefCount <= 0 || strncasecmp(t->Name, "DC_", 3) != 0) continue;
    if ((t->Flags & D3TS_COPY) || (t->DdFlags & TS_FLAG_VARIANT)) continue;
    d3ts_Reload(t);
  }
  d3fl_FlushTextureCache();
  for (int i = 0; i < D3_UNIVERSES; i++) {
    d3_Universe& u = d3_Universes[i];
    if (i == d3_CurUniverse || !u.InUse || !u.Floor) continue;
    d3fl_ReloadFloorTextures(static_cast<d3_Floor*>(u.Floor));
  }
  if (d3_CurFloor) d3fl_ReloadFloorTextures(static_cast<d3_Floor*>(d3_CurFloor));
  m_free(s);
}
