// The particle systems of game_ddraw: no point sprites; every live particle
// becomes a camera-facing square of two screen-space triangles in the
// frame's polygon list, which sorts and draws them with the scene. The
// systems themselves (creation, emitters, update) are d3p.cpp's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3p.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"

namespace {

// The two triangles' corners: (top left, bottom right, bottom left) and
// (top left, top right, bottom right).
const float kFirstUV[6] = {0, 0, 1, 1, 0, 1};
const float kSecondUV[6] = {0, 0, 1, 0, 1, 1};

ParticleSystem*& First() { return reinterpret_cast<ParticleSystem*&>(d3_FirstParticles); }
ParticleSystem*& Last() { return reinterpret_cast<ParticleSystem*&>(d3_LastParticles); }

// The points and triangles of a system, made at its first draw.
bool SoftArrays(ParticleSystem* s) {
  // Later draws reuse the arrays, whose size is fixed by Count.
  if (s->SoftPoints && s->SoftPolys) return true;
  if (!s->SoftPoints)
    s->SoftPoints = m_alloc_debug(sizeof(d3_Point) * 4 * (size_t)s->Count, "d3_par:SoftPoints");
  if (!s->SoftPolys) s->SoftPolys = m_alloc_debug(sizeof(d3_Poly) * 2 * (size_t)s->Count, "d3_par:SoftPolys");
  if (!s->SoftPoints || !s->SoftPolys) {
    err_Message("d3par_DrawSystems(): no memory for the particle squares");
    return false;
  }
  // The drawing changes single flag bits in place, so the flags must start out defined.
  memset(s->SoftPoints, 0, sizeof(d3_Point) * 4 * (size_t)s->Count);
  memset(s->SoftPolys, 0, sizeof(d3_Poly) * 2 * (size_t)s->Count);
  return true;
}

// One bit for each side of the view the point lies beyond: 1 left, 2 right, 4 top, 8 bottom. The
// right and bottom edges are exclusive: in a view from 0 to 640, x = 640 gives 2 and x = 639 gives
// 0.
uint8_t Outcode(float x, float y) {
  uint8_t c = 0;
  if (x < (float)d3_ViewRect[0]) c |= 1;
  if (x >= (float)d3_ViewRect[2]) c |= 2;
  if (y < (float)d3_ViewRect[1]) c |= 4;
  if (y >= (float)d3_ViewRect[3]) c |= 8;
  return c;
}

}  // namespace

// No vertex buffer: the squares live in each system's own arrays.
int d3p_Init() {
  First() = Last() = nullptr;
  return 1;
}

void d3p_ReleaseBuffer() {}

int d3p_RestoreBuffer() { return 1; }

void d3p_Done() { d3par_CloseSystems(); }

// Ends only because d3p_Destroy takes the system off the head of the list.
void d3par_CloseSystems() {
  while (First()) d3p_Destroy(First());
}

// Updates and lists one system. It may destroy the system, when there is no update function or the
// update returns false, so a caller walking the list must read Next beforehand.
void d3par_DrawSystems(ParticleSystem* s) {
  if (!s) return;
  if (!s->Update || !s->Update(s, d3_Now())) {
    d3p_Destroy(s);
    return;
  }
  if (s->Count <= 0 || !SoftArrays(s)) return;
  d3_Stats.PolysTested += 2 * s->Count;
  d3_Stats.VertsTested += 4 * s->Count;
  float m[16];
  d3_BuildWorldMatrix(&s->Transform, d3_ActiveCamera, 0, m);
  const d3_ViewState& v = d3_View;
  // Screen y runs downwards while camera y runs upwards, hence the negative scale; hy below
  // negates it again to stay positive.
  const float sx_scale = v.Focal, sy_scale = -v.Focal;
  const bool premultiply = s->Texture && (s->Texture->LoadWord & D3TS_ADDITIVE) != 0;
  auto* pts = static_cast<d3_Point*>(s->SoftPoints);
  auto* polys = static_cast<d3_Poly*>(s->SoftPolys);
  for (int i = 0; i < s->Count; i++) {
    const d3p_Particle& p = s->Particles[i];
    d3_Point* P = &pts[4 * i];
    d3_Poly* T = &polys[2 * i];
    bool visible = false;
    float x = 0, y = 0, z = 0, r = 0, half = 0, sx = 0, sy = 0, hx = 0, hy = 0;
    uint8_t fog = 255;
    if ((p.Flags & D3P_ALIVE) && p.Colour[3] > 0) {
      half = p.Size * 0.5f;
      const float* w = p.Drawn;
      x = w[0] * m[0] + w[1] * m[4] + w[2] * m[8] + m[12];
      y = w[0] * m[1] + w[1] * m[5] + w[2] * m[9] + m[13];
      z = w[0] * m[2] + w[1] * m[6] + w[2] * m[10] + m[14];
      r = 1.0f / z;
      d3_Point probe = {};
      probe.x = x, probe.y = y, probe.z = z;
      fog = v.FogOn ? d3_FogByte(&probe) : 255;
      if (z < d3_FrameNearest) d3_FrameNearest = z;
      if (z > d3_FrameFarthest) d3_FrameFarthest = z;
      // Perspective projection: with Focal 500, CentreX 320, x = 2 and z = 10, sx is 500 * 0.1 * 2
      // + 320 = 420. A half size of 1 gives hx = 50, so the square spans 370 to 470.
      sx = sx_scale * r * x + v.CentreX;
      sy = sy_scale * r * y + v.CentreY;
      hx = sx_scale * r * half;
      hy = -(sy_scale * r * half);
      // A square partly inside the view is kept; its depth must be at least Near and less than
      // Far.
      visible = sx - hx < (float)d3_ViewRect[2] && sx + hx >= (float)d3_ViewRect[0] &&
                sy - hy < (float)d3_ViewRect[3] && sy + hy >= (float)d3_ViewRect[1] && v.Near <= z && z < v.Far;
    }
    for (int k = 0; k < 2; k++)
      T[k].flags = (uint8_t)(visible ? (T[k].flags | D3_POLY_VISIBLE) : (T[k].flags & ~D3_POLY_VISIBLE));
    // The visible bit was written before this exit because the triangles persist between frames: a
    // dead particle would otherwise still show its last square.
    if (!visible) continue;
    d3_Texture* tex = p.Frame ? d3ts_FindVariant(s->TextureIndex, p.Frame) : s->Texture;
    if (!tex) tex = s->Texture;
    // Point 0 is top left, 1 bottom right, 2 bottom left and 3 top right. The corner tables below
    // must keep this order to match the texture coordinates.
    T[0].p0 = &P[0], T[0].p1 = &P[1], T[0].p2 = &P[2], T[0].uv = kFirstUV;
    T[1].p0 = &P[0], T[1].p1 = &P[3], T[1].p2 = &P[1], T[1].uv = kSecondUV;
    for (int k = 0; k < 2; k++) {
      T[k].texture = tex;
      T[k].flags2 = 0;
      T[k].depth_bias = T[k].u_offset = T[k].v_offset = 0;
    }
    uint8_t c[4] = {p.Colour[0], p.Colour[1], p.Colour[2], p.Colour[3]};
    // The additive fade is put into the colour: 255 at alpha 64 becomes 63.
    if (premultiply)
      for (int k = 0; k < 3; k++) c[k] = (uint8_t)((uint32_t)c[k] * c[3] / 256);
    uint32_t colour;
    memcpy(&colour, c, 4);
    const float cx[4] = {sx - hx, sx + hx, sx - hx, sx + hx};
    const float cy[4] = {sy - hy, sy + hy, sy + hy, sy - hy};
    // The same corners in camera space, where the top is y + half, not y - half as on the screen.
    const float wx[4] = {x - half, x + half, x - half, x + half};
    const float wy[4] = {y + half, y - half, y - half, y + half};
    for (int k = 0; k < 4; k++) {
      d3_Point& q = P[k];
      q.colour = q.lit = colour;
      q.fog = fog;
      q.flags = (uint8_t)((q.flags & ~0x30) | D3_PT_VISIBLE);
      // Replaces the whole low nibble, so no side bits remain from the last frame.
      q.flags = (uint8_t)((q.flags & ~0x0F) | Outcode(cx[k], cy[k]));
      q.sx = cx[k], q.sy = cy[k];
      q.x = wx[k], q.y = wy[k], q.z = z;
      q.rhw = r;
      q.point_uv = 0;
    }
  }
  // Never goes past the room left in the frame's polygon list.
  const int n = std::min(2 * s->Count, d3_Polys.capacity - d3_Polys.count);
  int drawn = 0;
  if (!d3_D3DPath) {
    // The software writers read a 6-bit light level from the red byte.
    for (int i = 0; i < 4 * s->Count; i++) {
      d3_Point& q = pts[i];
      // Four points and two triangles per particle: points 4 to 7 belong to particle 1, whose
      // first triangle is 2. Hidden particles are skipped, as their points were not refreshed this
      // frame.
      if (!(polys[(i / 4) * 2].flags & D3_POLY_VISIBLE)) continue;
      const float b = (float)(q.colour & 255), g = (float)((q.colour >> 8) & 255), rr = (float)((q.colour >> 16) & 255);
      // The weights add up to 1, and the quarter brings 0..255 down to 0..63: white gives 63, pure
      // blue 7. Only colour is changed; lit keeps the full value.
      const uint32_t level = (uint32_t)((0.3f * rr + 0.59f * g + 0.11f * b) * 0.25f);
      q.colour = (q.colour & 0xFF00FFFFu) | (level << 16);
    }
  }
  for (int i = 0; i < n; i++) {
    d3_Poly* q = &polys[i];
    if (!(q->flags & D3_POLY_VISIBLE)) continue;
    q->planes = &d3_PlaneSubsets[0];
    uint32_t key;
    if (d3_D3DPath) {
      // Triangles with the same texture share a key: index 5 gives 0x8005.
      key = 0x8000u + (q->texture ? (uint32_t)d3ts_Index(q->texture) : 0u);
      if (q->texture) q->texture->LastFrame = d3_Frame;
    } else {
      // The key grows with depth: z at half of Far gives 25165824. Since z is below Far, it stays
      // well within 32 bits.
      key = (uint32_t)(q->p0->z * (1.0f / v.Far) * 16777216.0f * 3.0f);
    }
    // A refused triangle ends the loop, so drawn counts only those really listed.
    if (!d3_AppendPoly(q, key)) break;
    drawn++;
  }
  d3_Stats.PolysDrawn += drawn;
  d3_PolysListed += drawn;
}
