// The sky of game_ddraw: its screen grid between the frustum's corner rays,
// drawn on the 3D device into the back buffer before the frame's polygons,
// without Z, so that everything of the scene covers it.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3d6.h"
#include "d3sky.h"
#include "d3ts.h"
#include "d3ts6.h"
#include "dd_vesa.h"

namespace {

// Camera-space corner rays of the frustum: upper left, upper right, lower
// left, lower right; a vertical angle a and a horizontal angle b give
// (-sin b, sin a cos b, cos a cos b).
void Corners(float out[4][3]) {
  const float w = d3_View.HalfV, h = d3_View.HalfH;
  const float ab[4][2] = {{w, h}, {w, -h}, {-w, h}, {-w, -h}};
  for (int k = 0; k < 4; k++) {
    const float a = ab[k][0], b = ab[k][1];
    out[k][0] = -sinf(b);
    out[k][1] = sinf(a) * cosf(b);
    out[k][2] = cosf(a) * cosf(b);
  }
}

// At most 5 x 7 cells of two triangles.
constexpr int kMaxVerts = (D3SKY_ROWS - 1) * (D3SKY_COLS - 1) * 6;

void DrawLayer(const d3_Sky* s, const d3_SkyLayer* l) {
  d3_Texture* t = l->Texture;
  if (!t || !l->Alpha) return;
  if (!t->DdTexture && (!d3ts_Upload(t) || !t->DdTexture)) return;
  const int additive = (l->LoadWord >> 16) & 1, alpha_test = (l->LoadWord >> 17) & 1;
  if (dx6_SetTexture(d3d_Device, 0, t->DdTexture) != DD_OK) return;
  d3d_SetBlendState(l->Alpha < 255, (uint8_t)additive, (uint8_t)alpha_test);
  uint32_t r = s->Red, g = s->Green, b = s->Blue;
  if (additive) {
    r = r * l->Alpha / 256;
    g = g * l->Alpha / 256;
    b = b * l->Alpha / 256;
  }
  const uint32_t colour = (uint32_t)l->Alpha << 24 | r << 16 | g << 8 | b;
  const float inv_pi = 0.31830987f;
  rs_Vertex grid[D3SKY_VERTS];
  for (int i = 0; i < D3SKY_VERTS; i++) {
    const float u = (s->Angle[i] + s->Heading) * (l->UScale * 0.5f * inv_pi) + l->UOffset;
    const float v = l->VOffset - l->VScale * s->Direction[i][1];
    grid[i] = rs_Vertex{s->ScreenX[i], s->ScreenY[i], 1.0f, 1.0f, colour, (uint32_t)s->Fade[i] << 24, u, v};
  }
  rs_Vertex tri[kMaxVerts];
  int n = 0;
  for (int row = 0; row < D3SKY_ROWS - 1; row++)
    for (int c = 0; c < D3SKY_COLS - 1; c++) {
      const int ul = row * D3SKY_COLS + c, ur = ul + 1, ll = ul + D3SKY_COLS, lr = ll + 1;
      if (!(s->Visible[ul] && s->Visible[ur] && s->Visible[ll] && s->Visible[lr])) continue;
      if (!(s->Fade[ul] || s->Fade[ur] || s->Fade[ll] || s->Fade[lr])) continue;
      for (int k : {ul, ur, ll, ur, lr, ll}) tri[n++] = grid[k];
    }
  d3d_DrawTriangles(0, tri, n);
}

}  // namespace

void d3sky_ResetSky(d3_Sky* s, int rebuild) {
  if (!s) return;
  s->GridState = -1;
  if (!rebuild) return;
  const float left = (float)d3_ViewRect[0], top = (float)d3_ViewRect[1];
  const float step_x = ((float)d3_ViewRect[2] - left) / 7.0f, step_y = ((float)d3_ViewRect[3] - top) / 5.0f;
  float c[4][3];
  Corners(c);
  for (int r = 0; r < D3SKY_ROWS; r++)
    for (int col = 0; col < D3SKY_COLS; col++) {
      const int i = r * D3SKY_COLS + col;
      float d[3];
      d3sky_GridDirection(c, r, col, d);
      s->ScreenX[i] = left + (float)col * step_x;
      s->ScreenY[i] = top + (float)r * step_y;
      s->Angle[i] = atan2f(d[0], d[2]);
    }
}

void d3sky_Reset() { d3sky_ResetSky((d3_Sky*)d3_CurSky, 1); }

// The grid is rebuilt whole when marked: a viewport change only marks it.
void d3sky_DrawSky(d3_Sky* s) {
  if (!s) return;
  if (s->GridState == -1) {
    d3sky_ResetSky(s, 1);
    float c[4][3];
    Corners(c);
    d3sky_BuildDirections(s, c);
    s->GridState = D3SKY_VERTS;
  }
  d3sky_StepLayers(s);
  if (!s->Layers || !d3_D3DPath || !d3d_Device || d3_FrameGuard > 1) return;
  d3d_BeginScene(1, d3_fog_color, 0);
  for (d3_SkyLayer* l = d3sky_StartLayer(s); l; l = l->Next) DrawLayer(s, l);
  d3d_SetBlendState(0, 0, 0);
  d3d_EndScene();
}

void d3sky_Draw() { d3sky_DrawSky((d3_Sky*)d3_CurSky); }

// No device buffers are kept for the sky in this program.
void d3sky_ReleaseDeviceObjects(d3_Sky* s) {
  if (s) s->GridState = -1;
}
void d3sky_RestoreDeviceObjects(d3_Sky* s) {
  if (s) s->GridState = -1;
}
