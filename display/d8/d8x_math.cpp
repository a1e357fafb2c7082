/*
 * Builds and combines 4x4 matrices and 3-vectors under the row-vector convention: a vector stands
 * to the left of the matrix and translation sits in row 3. The scaling, translation and rotation
 * builders start from the identity and overwrite the cells they need, while d8x_MatrixMultiply
 * chains transforms with its left operand acting first. The vector helpers supply the unit axes
 * for the view matrix and the rotation about an axis. No state is kept between calls.
 */
#include <cmath>
#include <cstring>

#include "d8x.h"

d8_Matrix* d8x_MatrixIdentity(d8_Matrix* out) {
  memset(out, 0, sizeof *out);
  out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1;
  return out;
}

// The product is built in r and copied last, so out may be a or b; d8x_MatrixRotationYawPitchRoll
// relies on this.
d8_Matrix* d8x_MatrixMultiply(d8_Matrix* out, const d8_Matrix* a, const d8_Matrix* b) {
  d8_Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

d8_Matrix* d8x_MatrixTranslation(d8_Matrix* out, float x, float y, float z) {
  d8x_MatrixIdentity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

d8_Matrix* d8x_MatrixScaling(d8_Matrix* out, float x, float y, float z) {
  d8x_MatrixIdentity(out);
  out->m[0][0] = x;
  out->m[1][1] = y;
  out->m[2][2] = z;
  return out;
}

// The angle is in radians. A quarter turn sends the y axis to row 1, which is then (0, 0, 1).
d8_Matrix* d8x_MatrixRotationX(d8_Matrix* out, float a) {
  d8x_MatrixIdentity(out);
  float c = cosf(a), s = sinf(a);
  out->m[1][1] = c; out->m[1][2] = s;
  out->m[2][1] = -s; out->m[2][2] = c;
  return out;
}

d8_Matrix* d8x_MatrixRotationY(d8_Matrix* out, float a) {
  d8x_MatrixIdentity(out);
  float c = cosf(a), s = sinf(a);
  out->m[0][0] = c; out->m[0][2] = -s;
  out->m[2][0] = s; out->m[2][2] = c;
  return out;
}

d8_Matrix* d8x_MatrixRotationZ(d8_Matrix* out, float a) {
  d8x_MatrixIdentity(out);
  float c = cosf(a), s = sinf(a);
  out->m[0][0] = c; out->m[0][1] = s;
  out->m[1][0] = -s; out->m[1][1] = c;
  return out;
}

// The axis may have any nonzero length. For (0, 0, 1) the terms reduce to the cells of
// d8x_MatrixRotationZ.
d8_Matrix* d8x_MatrixRotationAxis(d8_Matrix* out, const d8_Vector* axis, float a) {
  d8_Vector n;
  d8x_Vec3Normalize(&n, axis);
  float c = cosf(a), s = sinf(a), t = 1 - c;
  d8x_MatrixIdentity(out);
  out->m[0][0] = t * n.x * n.x + c;
  out->m[0][1] = t * n.x * n.y + s * n.z;
  out->m[0][2] = t * n.x * n.z - s * n.y;
  out->m[1][0] = t * n.x * n.y - s * n.z;
  out->m[1][1] = t * n.y * n.y + c;
  out->m[1][2] = t * n.y * n.z + s * n.x;
  out->m[2][0] = t * n.x * n.z + s * n.y;
  out->m[2][1] = t * n.y * n.z - s * n.x;
  out->m[2][2] = t * n.z * n.z + c;
  return out;
}

d8_Matrix* d8x_MatrixRotationYawPitchRoll(d8_Matrix* out, float yaw, float pitch, float roll) {
  // Roll about z first, then pitch about x, then yaw about y.
  d8_Matrix z, x, y;
  d8x_MatrixRotationZ(&z, roll);
  d8x_MatrixRotationX(&x, pitch);
  d8x_MatrixRotationY(&y, yaw);
  d8x_MatrixMultiply(out, &z, &x);
  return d8x_MatrixMultiply(out, out, &y);
}

d8_Matrix* d8x_MatrixLookAtLH(d8_Matrix* out, const d8_Vector* eye, const d8_Vector* at,
                              const d8_Vector* up) {
  d8_Vector z = {at->x - eye->x, at->y - eye->y, at->z - eye->z};
  d8x_Vec3Normalize(&z, &z);
  d8_Vector x;
  // up need not be perpendicular to the view direction, but it must not be parallel to it, or this
  // product is zero.
  d8x_Vec3Cross(&x, up, &z);
  d8x_Vec3Normalize(&x, &x);
  d8_Vector y;
  // z and x are perpendicular unit vectors by now, so y needs no normalizing.
  d8x_Vec3Cross(&y, &z, &x);
  d8x_MatrixIdentity(out);
  out->m[0][0] = x.x; out->m[0][1] = y.x; out->m[0][2] = z.x;
  out->m[1][0] = x.y; out->m[1][1] = y.y; out->m[1][2] = z.y;
  out->m[2][0] = x.z; out->m[2][1] = y.z; out->m[2][2] = z.z;
  // Row 3 moves the eye to the origin. With the eye at (0, 0, -5) looking at (0, 0, 0), z is (0,
  // 0, 1) and the depth term is 5, so the target lands 5 units ahead.
  out->m[3][0] = -d8x_Vec3Dot(&x, eye);
  out->m[3][1] = -d8x_Vec3Dot(&y, eye);
  out->m[3][2] = -d8x_Vec3Dot(&z, eye);
  return out;
}

d8_Matrix* d8x_MatrixPerspectiveFovLH(d8_Matrix* out, float fovy, float aspect, float zn, float zf) {
  float yscale = cosf(fovy / 2) / sinf(fovy / 2);
  memset(out, 0, sizeof *out);
  out->m[0][0] = yscale / aspect;
  out->m[1][1] = yscale;
  // After the divide by w, depth zn maps to 0 and zf to 1, so the two must differ. With zn 1 and
  // zf 101 the factors are 1.01 and -1.01: z 101 gives 101, and 101 / 101 is 1.
  out->m[2][2] = zf / (zf - zn);
  // Copies view z into w, which makes the later divide shrink distant points.
  out->m[2][3] = 1;
  out->m[3][2] = -zn * zf / (zf - zn);
  return out;
}

d8_Matrix* d8x_MatrixTranspose(d8_Matrix* out, const d8_Matrix* m) {
  d8_Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

// Reduces the left half of [m | identity] to the identity, which turns the right half into the
// inverse. A singular matrix returns null with det 0 and leaves out untouched; out may also be m.
d8_Matrix* d8x_MatrixInverse(d8_Matrix* out, float* det, const d8_Matrix* m) {
  // Gauss-Jordan with partial pivoting in double precision.
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      a[i][j] = m->m[i][j];
      a[i][j + 4] = i == j;
    }
  double d = 1;
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (fabs(a[r][c]) > fabs(a[p][c])) p = r;
    if (fabs(a[p][c]) < 1e-30) {
      if (det) *det = 0;
      return nullptr;
    }
    if (p != c) {
      for (int j = 0; j < 8; j++) {
        double t = a[c][j];
        a[c][j] = a[p][j];
        a[p][j] = t;
      }
      // Each row swap flips the sign of the determinant, which is otherwise the product of the
      // pivots.
      d = -d;
    }
    d *= a[c][c];
    double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; j++) a[c][j] *= inv;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      // Saved first, because the loop zeroes a[r][c] itself when j reaches c.
      double f = a[r][c];
      for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
    }
  }
  if (det) *det = (float)d;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out->m[i][j] = (float)a[i][j + 4];
  return out;
}

float d8x_Vec3Dot(const d8_Vector* a, const d8_Vector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

d8_Vector* d8x_Vec3Cross(d8_Vector* out, const d8_Vector* a, const d8_Vector* b) {
  d8_Vector r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = r;
  return out;
}

float d8x_Vec3Length(const d8_Vector* v) { return sqrtf(d8x_Vec3Dot(v, v)); }

// A zero vector stays zero instead of dividing by 0. out may be v.
d8_Vector* d8x_Vec3Normalize(d8_Vector* out, const d8_Vector* v) {
  float l = d8x_Vec3Length(v);
  if (l > 0) *out = {v->x / l, v->y / l, v->z / l};
  else *out = {0, 0, 0};
  return out;
}

d8_Vector* d8x_Vec3TransformCoord(d8_Vector* out, const d8_Vector* v, const d8_Matrix* m) {
  float r[4];
  for (int c = 0; c < 4; c++) r[c] = v->x * m->m[0][c] + v->y * m->m[1][c] + v->z * m->m[2][c] + m->m[3][c];
  // A w of 0 has no finite point, so the coordinates are then left undivided.
  float w = r[3] != 0 ? r[3] : 1;
  *out = {r[0] / w, r[1] / w, r[2] / w};
  return out;
}

// Skips row 3, so translation has no effect, and does not renormalize a scaled result.
d8_Vector* d8x_Vec3TransformNormal(d8_Vector* out, const d8_Vector* v, const d8_Matrix* m) {
  d8_Vector r = {v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0],
                 v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1],
                 v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2]};
  *out = r;
  return out;
}
