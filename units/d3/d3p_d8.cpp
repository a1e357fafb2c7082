// The particle systems of game_d3d8 drawn as point sprites through one
// dynamic vertex buffer of the Direct3D 8 device.
#include <cstring>

#include "d3_render.h"
#include "d3d.h"
#include "d3p.h"
#include "d3ts.h"
#include "dd.h"
#include "err.h"

// Living particles become point lists in one shared vertex buffer. d3p_DrawAll sets the vertex
// format and stream once, then hands each system to d3p_Draw, which updates it, gathers the
// particles to show with their textures and draws one batch per distinct texture. g_write carries
// the fill position from batch to batch and from system to system. d3p_Draw sets no stream itself,
// so it relies on d3p_DrawAll having bound the buffer.
int d3p_LastDrawn;
int d3p_LastBatchStart;

namespace {

d8_VertexBuffer* g_buffer;
uint32_t g_fvf, g_stride;
uint32_t g_write;   // next free point in the buffer

ParticleSystem*& First() { return reinterpret_cast<ParticleSystem*&>(d3_FirstParticles); }
ParticleSystem*& Last() { return reinterpret_cast<ParticleSystem*&>(d3_LastParticles); }

// Does nothing when the buffer exists, so it can be called again after a device loss or from the
// first draw. Devices without per-vertex point size get a shorter vertex, and g_stride follows the
// format.
bool CreateBuffer() {
  if (g_buffer) return true;
  if (!dd_Device) return false;
  const bool psize = (dd_Caps.FVFCaps & D8FVFCAPS_PSIZE) != 0;
  g_fvf = psize ? (D8FVF_XYZ | D8FVF_PSIZE | D8FVF_DIFFUSE) : (D8FVF_XYZ | D8FVF_DIFFUSE);
  g_stride = d8_FVFSize(g_fvf);
  if (d8_CreateVertexBuffer(dd_Device, D3P_BUFFER_POINTS * g_stride,
                            D8USAGE_WRITEONLY | D8USAGE_POINTS | D8USAGE_DYNAMIC, g_fvf, D8POOL_DEFAULT,
                            &g_buffer) != D8_OK) {
    err_Message("d3p_Init(): Could not create the particle vertex buffer");
    g_buffer = nullptr;
    return false;
  }
  g_write = 0;
  return true;
}

}  // namespace

int d3p_Init() {
  First() = Last() = nullptr;
  return CreateBuffer() ? 1 : 0;
}

// Default-pool memory does not survive a device reset, so the buffer has to go before one.
void d3p_ReleaseBuffer() {
  if (g_buffer) d8_VBRelease(g_buffer);
  g_buffer = nullptr;
}

int d3p_RestoreBuffer() { return CreateBuffer() ? 1 : 0; }

void d3p_Done() {
  d3p_DestroyAll();
  d3p_ReleaseBuffer();
}
void d3p_Draw(ParticleSystem* s) {
  if (!s) return;
  const uint32_t now = d3_Now();
  if (s->Update && !s->Update(s, now)) {
    d3p_Destroy(s);
    return;
  }
  d3_Stats.PolysTested += 2 * s->Count;
  d3_Stats.VertsTested += 4 * s->Count;
  int n = 0;
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    if (!(p->Flags & D3P_ALIVE) || !p->Colour[3]) continue;
    d3_Texture* t = p->Frame ? d3ts_FindVariant(s->TextureIndex, p->Frame) : s->Texture;
    s->DrawTextures[n] = t ? t : s->Texture;
    s->DrawParticles[n] = p;
    n++;
  }
  // The update has already run by here, so systems go on ageing while there is no buffer or
  // device.
  if (!n || !g_buffer || !dd_Device) return;
  float m[16];
  d3_BuildWorldMatrix(&s->Transform, d3_ActiveCamera, 0, m);
  d8_Matrix w;
  memcpy(&w, m, sizeof w);
  d8_SetTransform(dd_Device, D8TS_WORLD, &w);
  const bool psize = (g_fvf & D8FVF_PSIZE) != 0;
  int left = n;
  // Each pass draws every particle sharing the texture at first and nulls those entries. With
  // textures A, B, A, pass 0 draws both A, pass 1 draws B and pass 2 skips.
  for (int first = 0; first < n; first++) {
    d3_Texture* t = s->DrawTextures[first];
    if (!t) continue;
    int batch = 0;
    for (int k = first; k < n; k++)
      if (s->DrawTextures[k] == t) batch++;
    d8_SetTexture(dd_Device, 0, t->Device);
    const bool additive = (t->LoadWord & D3TS_ADDITIVE) != 0;
    d3d_SetBlendState((int)(t->LoadWord & 255), additive ? D3D_BLEND_ADDITIVE : 0, t->Tint & 0xFFFFFFu,
                      (t->LoadWord & D3TS_KEYED) != 0 || (t->Flags & D3TS_COLORKEY) != 0, 1);
    uint32_t flags = D8LOCK_NOOVERWRITE;
    // Tests against all points left in the system, not just this batch, so a restart can only come
    // before its first batch. With g_write 4000 and 200 left, only 96 fit, so writing restarts at
    // 0 with fresh memory.
    if (D3P_BUFFER_POINTS - g_write < (uint32_t)left) {
      g_write = 0;
      flags = D8LOCK_DISCARD;
    }
    uint8_t* data = nullptr;
    if (d8_VBLock(g_buffer, g_write * g_stride, (uint32_t)batch * g_stride, &data, flags) != D8_OK || !data) return;
    float mean = 0;
    uint8_t* out = data;
    for (int k = first; k < n; k++) {
      if (s->DrawTextures[k] != t) continue;
      const d3p_Particle* p = s->DrawParticles[k];
      memcpy(out, p->Drawn, 12);
      out += 12;
      if (psize) {
        memcpy(out, &p->Size, 4);
        out += 4;
      }
      uint32_t c;
      // Additive blending gets its fade from the colour: 200 at alpha 128 becomes 100.
      if (additive) {
        const uint32_t a = p->Colour[3];
        c = (a << 24) | ((uint32_t)(p->Colour[2] * a / 256) << 16) | ((uint32_t)(p->Colour[1] * a / 256) << 8) |
            (uint32_t)(p->Colour[0] * a / 256);
      } else {
        memcpy(&c, p->Colour, 4);
      }
      memcpy(out, &c, 4);
      out += 4;
      mean += p->Size;
      s->DrawTextures[k] = nullptr;
    }
    d8_VBUnlock(g_buffer);
    if (!psize) d8_SetRenderState(dd_Device, D8RS_POINTSIZE, d8_F2DW(mean / (float)batch));
    d8_DrawPrimitive(dd_Device, D8PT_POINTLIST, g_write, (uint32_t)batch);
    d3p_LastBatchStart = (int)g_write;
    g_write += (uint32_t)batch;
    left -= batch;
    d3p_LastDrawn += batch;
  }
  d3_Stats.PolysDrawn += n;
  d3_Stats.VertsDrawn += n;
}

void d3p_DrawAll() {
  d3p_LastDrawn = 0;
  if (!First()) return;
  if (!g_buffer) CreateBuffer();
  if (dd_Device) {
    d8_SetRenderState(dd_Device, D8RS_COLORVERTEX, 1);
    if (g_buffer) {
      d8_SetVertexShader(dd_Device, g_fvf);
      d8_SetStreamSource(dd_Device, 0, g_buffer, g_stride);
    }
  }
  ParticleSystem* s = First();
  while (s) {
    // Read first, because d3p_Draw may destroy the system.
    ParticleSystem* next = s->Next;
    d3p_Draw(s);
    s = next;
  }
  if (dd_Device) {
    d8_SetStreamSource(dd_Device, 0, nullptr, 0);
    d8_SetRenderState(dd_Device, D8RS_COLORVERTEX, 0);
  }
}
