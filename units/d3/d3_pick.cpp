// What lies under a screen point and where objects appear on the screen,
// projected with the view of the frame: x' = focal * x / z + centre x,
// y' = vertical focal * y / z + centre y.
#include <cmath>
#include <cstring>

#include "d3_render.h"
#include "err.h"
#include "mem.h"

namespace {

// Answers screen questions by projecting camera-space geometry with d3_View. Picking compares the
// point with each object's projected bounding circle, the rectangle call projects the corners of a
// model's box, and the texture lookup finds four outer corners of a textured surface and
// intersects the pixel's ray with it. Points need a positive camera z to be projected. The walks
// collect candidates in an argument struct on the caller's stack, and the public functions decide
// after the walk ends.
struct PickArg {
  float x, y;
  uint32_t filter;
  d3_Object* best[9];
  float best_d2[9];
};

signed char PickOne(d3_Object* o, void* a) {
  PickArg* p = static_cast<PickArg*>(a);
  // A filter of 0 accepts everything; otherwise one shared bit is enough.
  if (p->filter && !(o->PickMask & p->filter)) return 1;
  if (o->Kind < 0 || o->Kind > 8) return 1;
  d3_DrawData* dd = o->DrawData;
  // The hidden mark counts only if it was set for the active camera; a result from another camera
  // says nothing about this view.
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
  // The object must cover the point, and among those of its kind the centre nearest on the screen
  // wins, not the one nearest to the eye. With Focal 500, radius 2 and z 10 the circle reaches 100
  // pixels.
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

// Takes the closest of the winners per kind; on equal distance the lower kind number stays.
// Returns null if no circle covers the point.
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
    // Half the side of a square: Focal 500, Radius 2 and z 10 give h = 50. This rectangle is not
    // clipped to the view.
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
  // Brings CameraMatrix up to date before the box is transformed with it; an absolute object is
  // placed without a camera.
  d3_UpdateObjectMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : d3_ActiveCamera, 0);
  if (!d3_GetTransformedBox(o, slot, dd->CameraMatrix)) return 0;
  // Starts inside out, so the first projected corner replaces all four sides.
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
  // The right and bottom of d3_ViewRect are exclusive, hence the - 1. A box outside the view still
  // returns 1, with its sides crossed: 700 to 800 in a view 640 wide gives left 700, right 639.
  rect[0] = (int32_t)fmaxf(l, (float)d3_ViewRect[0]);
  rect[1] = (int32_t)fmaxf(t, (float)d3_ViewRect[1]);
  rect[2] = (int32_t)fminf(r, (float)(d3_ViewRect[2] - 1));
  rect[3] = (int32_t)fminf(b, (float)(d3_ViewRect[3] - 1));
  return 1;
}

// Measures the turn in the xz plane only, in radians from -pi to pi. For an object facing +z, a
// point towards +x gives -pi/2.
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
  // Rounding can push the product of two unit vectors slightly past 1, where acosf has no result.
  c = c < -1 ? -1 : c > 1 ? 1 : c;
  // y of f x t
  float cy = f[2] * t[0] - f[0] * t[2];
  return cy > 0 ? -acosf(c) : acosf(c);
}

// ------------------------------------------------ texture coordinates

namespace {

struct Corner {
  int set;
  float sx, sy;      // whole pixels
  float cam[3];
  float u, v;
};

struct UVArg {
  const void* texture;
  Corner k[4];       // smallest x + y, largest x - y, largest y - x, largest x + y
  int score[4];
};

// Keeps the outermost vertices along the two screen diagonals. A vertex at (10, 20) scores -30,
// -10, 10 and 30 for the four places, and the first vertex met takes them all.
void Compete(UVArg* a, int sx, int sy, const float cam[3], float u, float v) {
  const int score[4] = {-(sx + sy), sx - sy, sy - sx, sx + sy};
  for (int i = 0; i < 4; i++) {
    // Ties keep the vertex met first.
    if (a->k[i].set && score[i] <= a->score[i]) continue;
    a->k[i] = {1, (float)sx, (float)sy, {cam[0], cam[1], cam[2]}, u, v};
    a->score[i] = score[i];
  }
}
// Finds the material that uses the texture and offers the vertices of its faces to Compete.
// Objects without it are passed over; only a failed allocation ends the walk.
signed char CollectUV(d3_Object* o, void* arg) {
  UVArg* a = static_cast<UVArg*>(arg);
  d3_ModelSlot* slot = o->Model;
  if (!o->DrawData || !slot || !slot->Stock || !d3_Geometry || !d3_Geometry->Faces) return 1;
  int material = -1;
  for (int i = 0; i < slot->MaterialCount && material < 0; i++)
    if ((slot->Textures && slot->Textures[i] == a->texture) || (slot->DrawTextures && slot->DrawTextures[i] == a->texture))
      material = i;
  if (material < 0) return 1;
  const float(*pts)[3] = nullptr;
  const d3_PickFace* faces = nullptr;
  int np = 0, nf = 0;
  if (!d3_Geometry->Faces(slot, &pts, &np, &faces, &nf) || np <= 0) return 1;
  d3_UpdateObjectMatrix(o, (o->Flags & D3F_ABSOLUTE) ? nullptr : d3_ActiveCamera, 0);
  float(*cam)[3] = static_cast<float(*)[3]>(m_alloc_debug(sizeof(float[3]) * (size_t)np, "!d3:TransformedPoints"));
  if (!cam) return 0;
  for (int i = 0; i < np; i++) d3_TransformPoint(pts[i], o->DrawData->CameraMatrix, cam[i]);
  for (int f = 0; f < nf; f++) {
    if (faces[f].Material != material) continue;
    for (int k = 0; k < 3; k++) {
      int i = faces[f].Point[k];
      if (i < 0 || i >= np || !(cam[i][2] > 1e-6f)) continue;
      float sx, sy;
      Project(cam[i], &sx, &sy);
      // Converting a huge float to int is undefined, so such vertices are dropped; the negated
      // test also catches NaN.
      if (!(fabsf(sx) < 1e6f) || !(fabsf(sy) < 1e6f)) continue;
      Compete(a, (int)sx, (int)sy, cam[i], faces[f].UV[k][0], faces[f].UV[k][1]);
    }
  }
  m_free(cam);
  return 1;
}

void Sub(const float a[3], const float b[3], float out[3]) {
  for (int c = 0; c < 3; c++) out[c] = a[c] - b[c];
}

// Solves X = origin - s a - t b for the hit X of the ray r on the plane of
// a and b through origin. s averages the components where a has one (a
// component of 0 says nothing about s).
int Solve(const float r[3], const float origin[3], const float a[3], const float b[3], float* s, float* t) {
  float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  float det = r[0] * n[0] + r[1] * n[1] + r[2] * n[2];
  // Here the ray runs parallel to the plane and has no single hit.
  if (fabsf(det) <= 1e-7f) return 0;
  float lambda = (origin[0] * n[0] + origin[1] * n[1] + origin[2] * n[2]) / det;
  float d[3];
  for (int c = 0; c < 3; c++) d[c] = origin[c] - lambda * r[c];
  // t comes from x and y alone, so a and b must not be parallel there. For a = (2,0,0), b =
  // (0,4,0) and d = (1,1,0), den is -8, t is 0.25 and s is 0.5.
  float den = b[0] * a[1] - b[1] * a[0];
  if (fabsf(den) <= 1e-12f) return 0;
  *t = (a[1] * d[0] - a[0] * d[1]) / den;
  float sum = 0;
  int used = 0;
  for (int c = 0; c < 3; c++) {
    if (fabsf(a[c]) <= 1e-7f) continue;
    sum += (d[c] - *t * b[c]) / a[c];
    used++;
  }
  if (!used) return 0;
  *s = sum / (float)used;
  return 1;
}

}  // namespace

// Treats the four corners found as a quad cut along the K0-K2 diagonal and solves for the triangle
// that is hit. Returns 0 with u and v untouched if the surface is missing or the point lies
// outside it.
int d3_PickTextureUV(int x, int y, d3_Object* object, const void* texture, float* u, float* v) {
  if (!object || !texture || !u || !v) return 0;
  UVArg a;
  memset(&a, 0, sizeof a);
  a.texture = texture;
  d3_WalkObjects(object->Universe, object, D3_MASK_MESH, CollectUV, &a);
  for (const Corner& c : a.k)
    if (!c.set) return 0;
  float umin = a.k[0].u, vmin = a.k[0].v;
  for (const Corner& c : a.k) {
    umin = fminf(umin, c.u);
    vmin = fminf(vmin, c.v);
  }
  // Shifts tiled coordinates to start at 0 and turns v over: v values of 2 and 3 become 1 and 0.
  for (Corner& c : a.k) {
    c.u -= umin;
    c.v = 1 - (c.v - vmin);
  }
  int k0 = 0, k1 = 0, k2 = 0;
  // On a full tile k0 becomes the corner (0,0), k2 is (1,1) and k1 is (0,1).
  for (int i = 1; i < 4; i++) {
    const Corner& c = a.k[i];
    if (fabsf(c.u) + fabsf(c.v) < fabsf(a.k[k0].u) + fabsf(a.k[k0].v)) k0 = i;
    if (fabsf(c.u) + fabsf(c.v) > fabsf(a.k[k2].u) + fabsf(a.k[k2].v)) k2 = i;
    if (fabsf(c.v) - fabsf(c.u) > fabsf(a.k[k1].v) - fabsf(a.k[k1].u)) k1 = i;
  }
  if (k0 == k1 || k1 == k2 || k0 == k2) return 0;
  // The indices 0 to 3 add up to 6, so the remainder is the fourth corner; this needs the other
  // three to differ.
  int k3 = 6 - k0 - k1 - k2;
  const Corner &K0 = a.k[k0], &K1 = a.k[k1], &K2 = a.k[k2], &K3 = a.k[k3];
  const float r[3] = {(float)x - d3_View.CentreX, -((float)y - d3_View.CentreY), d3_View.Focal};
  float ea[3], eb[3], s, t;
  Sub(K1.cam, K2.cam, ea);
  Sub(K1.cam, K0.cam, eb);
  if (!Solve(r, K1.cam, ea, eb, &s, &t)) return 0;
  const float u1 = fabsf(K1.u), u2 = fabsf(K2.u), v1 = fabsf(K1.v), v0 = fabsf(K0.v);
  // The hit lies in the triangle at K1, where s runs to K2 along u and t to K0 along v. On a full
  // tile s = 0.25 and t = 0.5 give u = 0.25, v = 0.5.
  if (s + t <= 1) {
    if (s < 0 || s > 1 || t < 0 || t > 1) return 0;
    *u = u1 + (u2 - u1) * s;
    *v = 1 - (v1 + (v0 - v1) * t);
    return 1;
  }
  // Four corners need not lie in one plane, so the second triangle is solved anew from K3. Its
  // edges run the opposite way, hence 1 - s and 1 - t below.
  Sub(K3.cam, K0.cam, ea);
  Sub(K3.cam, K2.cam, eb);
  if (!Solve(r, K3.cam, ea, eb, &s, &t)) return 0;
  if (s < 0 || s > 1 || t < 0 || t > 1) return 0;
  *u = u1 + (u2 - u1) * (1 - s);
  *v = 1 - (v1 + (v0 - v1) * (1 - t));
  return 1;
}
