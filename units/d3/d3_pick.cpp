// What lies under a screen point and where objects appear on the screen,
// projected with the view of the frame: x' = focal * x / z + centre x,
// y' = vertical focal * y / z + centre y.
#include <cmath>
#include <cstring>

#include "d3_render.h"
#include "err.h"

namespace {

struct PickArg {
  float x, y;
  uint32_t filter;
  d3_Object* best[9];
  float best_d2[9];
};

signed char PickOne(d3_Object* o, void* a) {
  PickArg* p = static_cast<PickArg*>(a);
  if (p->filter && !(o->PickMask & p->filter)) return 1;
  if (o->Kind < 0 || o->Kind > 8) return 1;
  d3_DrawData* dd = o->DrawData;
  if (dd && (dd->Visibility & 0x40) && dd->MatrixCamera == d3_ActiveCamera) return 1;
  if (o->Kind == D3_KIND_MESH && !dd) return 1;
  float c[3], radius;
  if (!d3_GetObjectBounds(o, d3_ActiveCamera, c, &radius)) return 1;
  // Behind the eye the projected radius is negative: never picked.
  if (!(c[2] > 0)) return 1;
  float sx = d3_View.Focal * c[0] / c[2] + d3_View.CentreX;
  float sy = d3_View.VFocal * c[1] / c[2] + d3_View.CentreY;
  float pr = d3_View.Focal / c[2] * radius;
  float d2 = (sx - p->x) * (sx - p->x) + (sy - p->y) * (sy - p->y);
  if (d2 < p->best_d2[o->Kind] && sqrtf(d2) < pr) {
    p->best_d2[o->Kind] = d2;
    p->best[o->Kind] = o;
  }
  return 1;
}

void Project(const float p[3], float* sx, float* sy) {
  *sx = d3_View.Focal * p[0] / p[2] + d3_View.CentreX;
  *sy = d3_View.VFocal * p[1] / p[2] + d3_View.CentreY;
}

}  // namespace

d3_Object* d3_PickObject(int x, int y, uint32_t mask, uint32_t filter) {
  PickArg a;
  a.x = (float)x;
  a.y = (float)y;
  a.filter = filter;
  for (int i = 0; i < 9; i++) {
    a.best[i] = nullptr;
    a.best_d2[i] = 1e10f;
  }
  d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, PickOne, &a);
  d3_Object* best = nullptr;
  float d2 = 1e10f;
  for (int i = 0; i < 9; i++)
    if (a.best[i] && a.best_d2[i] < d2) {
      d2 = a.best_d2[i];
      best = a.best[i];
    }
  return best;
}

int d3_GetObjectScreenRect(d3_Object* o, int32_t rect[4]) {
  if (!o || !rect) return 0;
  if (o->Kind == D3_KIND_POINT) {
    float c[3];
    d3_GetViewPosition(o, d3_ActiveCamera, o->Position, c);
    if (!(c[2] > 0)) return 0;
    float sx, sy;
    Project(c, &sx, &sy);
    float h = d3_View.Focal * o->Radius / c[2] * 0.5f;
    rect[0] = (int32_t)(sx - h);
    rect[1] = (int32_t)(sy - h);
    rect[2] = (int32_t)(sx + h);
    rect[3] = (int32_t)(sy + h);
    return 1;
  }
  d3_DrawData* dd = o->DrawData;
  if (!dd || (dd->Visibility & 0x40)) return 0;
  d3_ModelSlot* slot = o->Model;
  if (!slot || !slot->Stock || slot->PointCount <= 0) return 0;
  d3_UpdateObjectMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : d3_ActiveCamera, 0);
  if (!d3_GetTransformedBox(o, slot, dd->CameraMatrix)) return 0;
  float l = 65536, t = 65536, r = -65536, b = -65536;
  for (int k = 0; k < 8; k++) {
    const float* p = slot->Corners[k];
    // A corner at or behind the eye has no screen place; the box then spans
    // the whole view on that side.
    if (!(p[2] > 1e-6f)) {
      l = t = -65536;
      r = b = 65536;
      break;
    }
    float sx, sy;
    Project(p, &sx, &sy);
    l = fminf(l, sx);
    t = fminf(t, sy);
    r = fmaxf(r, sx);
    b = fmaxf(b, sy);
  }
  rect[0] = (int32_t)fmaxf(l, (float)d3_ViewRect[0]);
  rect[1] = (int32_t)fmaxf(t, (float)d3_ViewRect[1]);
  rect[2] = (int32_t)fminf(r, (float)(d3_ViewRect[2] - 1));
  rect[3] = (int32_t)fminf(b, (float)(d3_ViewRect[3] - 1));
  return 1;
}

float d3_GetAngleToPoint(d3_Object* o, const float p[3]) {
  if (!o || !p) return 0.0f;
  float w[3], f[3];
  const float ahead[3] = {0, 0, 1};
  d3_GetWorldPosition(o, o->Position, w);
  d3_ObjectPointToWorld(o, ahead, f);
  float t[3] = {p[0] - w[0], 0, p[2] - w[2]};
  f[0] -= w[0];
  f[1] = 0;
  f[2] -= w[2];
  d3_VecNormalize(f);
  d3_VecNormalize(t);
  float c = f[0] * t[0] + f[2] * t[2];
  c = c < -1 ? -1 : c > 1 ? 1 : c;
  // y of f x t
  float cy = f[2] * t[0] - f[0] * t[2];
  return cy > 0 ? -acosf(c) : acosf(c);
}
