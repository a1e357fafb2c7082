// Plane helpers of the mirror pass, and the device call observer.
#include <cmath>

#include "d8.h"
#include "d8x.h"

d8_TraceFn d8_Trace;

// The normal is e1 x e2, so swapping p1 and p2 flips it, and its length is not 1. d is chosen so
// that p0 gives 0.
d8_Plane* d8x_PlaneFromPoints(d8_Plane* out, const d8_Vector* p0, const d8_Vector* p1, const d8_Vector* p2) {
  d8_Vector e1 = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
  d8_Vector e2 = {p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
  d8_Vector n;
  d8x_Vec3Cross(&n, &e1, &e2);
  d8_Plane r = {n.x, n.y, n.z, -(n.x * p0->x + n.y * p0->y + n.z * p0->z)};
  *out = r;
  return out;
}

d8_Plane* d8x_PlaneNormalize(d8_Plane* out, const d8_Plane* p) {
  float len = sqrtf(p->a * p->a + p->b * p->b + p->c * p->c);
  d8_Plane r = *p;
  // d is scaled too, so d8x_PlaneDotCoord then returns a true distance. A zero normal leaves the
  // plane as it was.
  if (len > 0.0f) r = {p->a / len, p->b / len, p->c / len, p->d / len};
  *out = r;
  return out;
}

// To move a plane along with points transformed by M, pass the inverse transpose of M.
d8_Plane* d8x_PlaneTransform(d8_Plane* out, const d8_Plane* p, const d8_Matrix* m) {
  const float v[4] = {p->a, p->b, p->c, p->d};
  float r[4];
  for (int j = 0; j < 4; j++) r[j] = v[0] * m->m[0][j] + v[1] * m->m[1][j] + v[2] * m->m[2][j] + v[3] * m->m[3][j];
  *out = {r[0], r[1], r[2], r[3]};
  return out;
}

float d8x_PlaneDotCoord(const d8_Plane* p, const d8_Vector* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }

d8_Matrix* d8x_MatrixReflect(d8_Matrix* out, const d8_Plane* plane) {
  d8_Plane p;
  d8x_PlaneNormalize(&p, plane);
  const float n[4] = {p.a, p.b, p.c, p.d};
  d8_Matrix r;
  // Subtracts twice the distance along the normal. For the plane (0,1,0,-2), y = 5 becomes -5 + 4
  // = -1. Mirroring also reverses triangle winding.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) r.m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
  for (int i = 0; i < 3; i++) r.m[i][3] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
  return out;
}
