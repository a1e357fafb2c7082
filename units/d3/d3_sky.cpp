// The sky on the Direct3D 8 device: drawn first in every frame as a
// screen-space grid in a vertex buffer whose vertices carry the world
// direction of their view rays; the horizon fogs the grid through its fade
// bytes. The sky's records and layers are d3_sky_layers.cpp.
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

namespace {
// Field order and sizes must follow kSkyFVF: 16 bytes of transformed position, two 4-byte colours
// and one texture pair make the 32 bytes given as the stream's stride.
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
    // A zero focal length is replaced so that the divisions stay defined. The vertical default is
    // negative because screen y grows downwards and camera y upwards.
    const float f = v.Focal != 0 ? v.Focal : 1, vf = v.VFocal != 0 ? v.VFocal : -1;
    out[k][0] = (xs[k & 1] - v.CentreX) / f;
    out[k][1] = (ys[k >> 1] - v.CentreY) / vf;
    out[k][2] = 1;
  }
}

void Rebuild(d3_Sky* s) {
  float cc[4][3];
  Corners(cc);
  d3sky_BuildDirections(s, cc);
  uint16_t idx[D3SKY_INDICES];
  int n = 0;
  for (int r = 0; r < D3SKY_ROWS - 1; r++)
    for (int c = 0; c < D3SKY_COLS - 1; c++) {
      const int ul = r * D3SKY_COLS + c, ur = ul + 1, ll = ul + D3SKY_COLS, lr = ll + 1;
      // One hidden corner drops the whole cell: d3sky_DrawLayer leaves hidden vertices unwritten,
      // so no index may point at one.
      if (!(s->Visible[ul] && s->Visible[ur] && s->Visible[ll] && s->Visible[lr])) continue;
      if (!(s->Fade[ul] || s->Fade[ur] || s->Fade[ll] || s->Fade[lr])) continue;
      // With 8 columns the first cell has corners 0, 1, 8 and 9 and gives the triangles 0,1,8 and
      // 1,9,8, both wound the same way.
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
  // Takes the mark off, so that d3sky_DrawSky keeps these directions and indices until GridState
  // is -1 again.
  s->GridState = D3SKY_VERTS;
}
}  // namespace

// Marks the grid for a rebuild at the next draw. The angles come from d3_View and not from the
// camera's turn, which is added as Heading while drawing, so recompute matters when the view's
// rectangle or focal lengths change.
void d3sky_ResetSky(d3_Sky* s, int recompute) {
  if (!s) return;
  s->GridState = -1;
  if (!recompute) return;
  float c[4][3];
  Corners(c);
  for (int r = 0; r < D3SKY_ROWS; r++)
    for (int col = 0; col < D3SKY_COLS; col++) {
      float d[3];
      d3sky_GridDirection(c, r, col, d);
      s->Angle[r * D3SKY_COLS + col] = atan2f(d[0], d[2]);
    }
}

// Expects the shader, stream and indices already set by d3sky_DrawSky. The one vertex buffer is
// refilled for each layer, since colour and texture coordinates differ between layers.
void d3sky_DrawLayer(d3_Sky* s, d3_SkyLayer* l) {
  if (!l->Texture || !l->Alpha || !s->Vertices || !s->IndexCount || !dd_Device) return;
  const int additive = (l->LoadWord >> 16) & 1, alpha_test = (l->LoadWord >> 17) & 1;
  d8_SetTexture(dd_Device, 0, l->Texture->Device);
  d3d_SetBlendState(l->Alpha, additive ? D3D_BLEND_ADDITIVE : 0, 0, alpha_test, 0);
  uint32_t r = s->Red, g = s->Green, b = s->Blue;
  // An additive layer fades through its colour: at alpha 128 a channel of 255 becomes 127.
  if (additive) {
    r = r * l->Alpha / 256;
    g = g * l->Alpha / 256;
    b = b * l->Alpha / 256;
  }
  const uint32_t colour = (uint32_t)l->Alpha << 24 | r << 16 | g << 8 | b;
  uint8_t* p = nullptr;
  // Discard hands out fresh memory, so a draw still queued for the previous layer keeps its own
  // vertices.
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
      // The alpha of the specular colour is the vertex fog factor: 255 is free of fog, 0 is all
      // fog colour.
      v[i].specular = (uint32_t)s->Fade[i] << 24;
      // The factor is UScale / (2 pi), so the texture repeats UScale times in a full turn: with
      // UScale 4, a quarter turn moves u by 1.
      v[i].u = (s->Angle[i] + s->Heading) * (l->UScale * 0.5f * inv_pi) + l->UOffset;
      v[i].v = l->VOffset - l->VScale * s->Direction[i][1];
    }
  d8_VBUnlock(s->Vertices);
  d8_DrawIndexedPrimitive(dd_Device, D8PT_TRIANGLELIST, 0, D3SKY_VERTS, 0, (uint32_t)s->IndexCount / 3);
}

void d3sky_DrawSky(d3_Sky* s) {
  if (!s) return;
  if (s->GridState == -1) Rebuild(s);
  d3sky_StepLayers(s);
  // Tested after the layers have stepped, so fades and scrolling go on while nothing can be drawn.
  if (!s->Layers || !s->IndexCount || d3_FrameGuard > 1 || !dd_Device || !s->Vertices || !s->Indices) return;
  // The grid spans exactly the viewport, so it needs no clipping; without Z it leaves the depth
  // buffer alone and the scene covers it.
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 0);
  d8_SetRenderState(dd_Device, D8RS_ZENABLE, 0);
  d8_SetVertexShader(dd_Device, kSkyFVF);
  d8_SetStreamSource(dd_Device, 0, s->Vertices, sizeof(SkyVertex));
  d8_SetIndices(dd_Device, s->Indices, 0);
  for (d3_SkyLayer* l = d3sky_StartLayer(s); l; l = l->Next) d3sky_DrawLayer(s, l);
  d8_SetRenderState(dd_Device, D8RS_CLIPPING, 1);
  // 2 selects the W-buffer, 1 the Z-buffer, 0 neither, following the depth state held in
  // d3d_Cache.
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

// Buffers in the default pool do not survive a device reset, so they are made anew here. Releasing
// first lets this be called twice without losing a buffer; with no device both pointers stay null
// and drawing is skipped.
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
