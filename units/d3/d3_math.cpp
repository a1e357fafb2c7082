// Vector, angle and matrix helpers and the transforms from an object's own
// space through its parents into world and camera space. Single precision,
// row vectors, translation in the fourth row.
#include <cmath>
#include <cstring>

#include "d3.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const float a[3], const float b[3], float out[3]) {
  // The results sit in locals until the end, so out may be the same array as a or b.
  float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// v * rotation part of m.
void Rotate(const float v[3], const float m[16], float out[3]) {
  // All three sums are taken before out is written; ToParent and d3_RotateToWorld rotate a vector
  // in place and rely on that.
  float x = v[0] * m[0] + v[1] * m[4] + v[2] * m[8];
  float y = v[0] * m[1] + v[1] * m[5] + v[2] * m[9];
  float z = v[0] * m[2] + v[1] * m[6] + v[2] * m[10];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// (p + k)·R − k + t, the step from an object's space into its parent's.
void ToParent(const d3_Object* o, const float p[3], float out[3]) {
  // The point -RotationPivot is the one the rotation leaves in place. Offset is not added here;
  // d3_GetWorldPosition adds it at each level.
  float q[3] = {p[0] + o->RotationPivot[0], p[1] + o->RotationPivot[1], p[2] + o->RotationPivot[2]};
  Rotate(q, o->Matrix, q);
  for (int i = 0; i < 3; i++) out[i] = q[i] - o->RotationPivot[i] + o->Position[i];
}
// Without a camera, or for an object flagged D3F_ABSOLUTE, the callers stop at the world
// transform.
bool UsesCamera(const d3_Object* object, const d3_Object* camera) {
  return camera && !(object->Flags & D3F_ABSOLUTE);
}
// Only the camera's own Position, Offset and Matrix count; parents of the camera are not walked.
void ToCamera(const d3_Object* camera, const float w[3], float out[3]) {
  float q[3];
  for (int i = 0; i < 3; i++) q[i] = w[i] - camera->Position[i] - camera->Offset[i];
  Rotate(q, camera->Matrix, out);
}
}  // namespace

void d3_MatrixIdentity(float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// With row vectors, a acts first and b second. The product is built in r, so out may be a or b, as
// d3_BuildWorldMatrix needs.
void d3_MatrixMultiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  memcpy(out, r, sizeof(r));
}

// The fourth column is ignored and there is no divide by w, so m must be affine.
void d3_TransformPoint(const float p[3], const float m[16], float out[3]) {
  float q[3];
  Rotate(p, m, q);
  for (int i = 0; i < 3; i++) out[i] = q[i] + m[12 + i];
}

void d3_VecLerp(const float a[3], const float b[3], float t, float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * t;
}

int d3_VecEqual(const float a[3], const float b[3], float epsilon) {
  for (int i = 0; i < 3; i++)
    if (fabsf(a[i] - b[i]) > epsilon) return 0;
  return 1;
}

void d3_VecNormalize(float v[3]) {
  float len = sqrtf(Dot(v, v));
  // A zero vector stays zero instead of being divided by its length.
  if (len == 0.0f) return;
  for (int i = 0; i < 3; i++) v[i] /= len;
}

// The corner order sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping two
// corners reverses it. A zero cross product comes back as a zero vector.
void d3_TriangleNormal(const float p0[3], const float p1[3], const float p2[3], float out[3]) {
  float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  Cross(e1, e2, out);
  d3_VecNormalize(out);
}

// Turns the unsigned angle c into one from -2π to 0, with the side taken from the y component of a
// × b. From (0,0,1) to (1,0,0), s is 1 and the result -π/2; the other way round s is -1 and the
// result π/2 - 2π = -3π/2.
float d3_AngleBetween(const float a_in[3], const float b_in[3]) {
  float a[3] = {a_in[0], a_in[1], a_in[2]}, b[3] = {b_in[0], b_in[1], b_in[2]};
  d3_VecNormalize(a);
  d3_VecNormalize(b);
  // Equal directions have s = 0 and would otherwise fall into the last branch as a full turn, -2π.
  if (d3_VecEqual(a, b, 1e-7f)) return 0.0f;
  float nb[3] = {-b[0], -b[1], -b[2]};
  if (d3_VecEqual(a, nb, 1e-7f)) return -kPi;
  float d = Dot(a, b);
  // Rounding can push the dot product of two unit vectors just past 1, where acosf returns NaN.
  if (d > 1.0f) d = 1.0f;
  if (d < -1.0f) d = -1.0f;
  float c = acosf(d);
  float s = a[2] * b[0] - a[0] * b[2];
  return s > 0 ? -c : c - kTwoPi;
}

// Folds the result into -π to π by adding a turn below -π: -3π/2 becomes π/2, while -π/2 stays
// negative.
float d3_AngleBetweenPositive(const float a[3], const float b[3]) {
  float r = d3_AngleBetween(a, b);
  return r < -kPi ? r + kTwoPi : r;
}

// Prepares two angle sets for blending by moving each a by at most one turn towards its b. For a =
// 6.0 and b = 0.1, a becomes 6.0 - 2π = -0.283, so a blend covers 0.383 instead of 5.9.
void d3_UnwrapAngles(const float a[3], const float b[3], float out_a[3], float out_b[3]) {
  for (int i = 0; i < 3; i++) {
    float x = fmodf(a[i], kTwoPi), y = fmodf(b[i], kTwoPi);
    float best = x;
    if (fabsf(x + kTwoPi - y) < fabsf(best - y)) best = x + kTwoPi;
    if (fabsf(x - kTwoPi - y) < fabsf(best - y)) best = x - kTwoPi;
    out_a[i] = best;
    out_b[i] = y;
  }
}

// s runs from 0 at p0 to 1 at p1, and t0 and t1 are slopes per unit of s. At s = 0.5 the weights
// are 0.5, 0.5, 0.125 and -0.125.
float d3_Hermite(float p0, float p1, float t0, float t1, float s) {
  float s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * p0 + (3 * s2 - 2 * s3) * p1 + (s3 - 2 * s2 + s) * t0 + (s3 - s2) * t1;
}

// A row vector is turned about z first, then y, then x. With only a[2] = π/2, (1,0,0) goes to
// (0,-1,0). d3_EulerFromMatrix reads these same elements back, so the two must change together.
void d3_MatrixFromEuler(const float a[3], float m[16]) {
  float cx = cosf(a[0]), sx = sinf(a[0]), cy = cosf(a[1]), sy = sinf(a[1]), cz = cosf(a[2]), sz = sinf(a[2]);
  d3_MatrixIdentity(m);
  m[0] = cz * cy;
  m[1] = sx * sy * cz - sz * cx;
  m[2] = sy * cz * cx + sx * sz;
  m[4] = sz * cy;
  m[5] = cz * cx + sx * sy * sz;
  m[6] = cx * sy * sz - sx * cz;
  m[8] = -sy;
  m[9] = sx * cy;
  m[10] = cy * cx;
}

void d3_EulerFromMatrix(const float m[16], float a[3]) {
  // r is the size of cos(a[1]). Being never negative, it keeps a[1] within ±π/2, so other angles
  // than those put in may return for the same rotation.
  float r = sqrtf(m[0] * m[0] + m[4] * m[4]);
  if (r > 1.9073486e-6f) {
    a[0] = atan2f(m[9], m[10]);
    a[1] = atan2f(-m[8], r);
    a[2] = atan2f(m[4], m[0]);
  } else {
    // Here the x and z turns share one axis and cannot be told apart, so z is set to 0 and x takes
    // the whole turn.
    a[0] = atan2f(-m[6], m[5]);
    a[1] = atan2f(-m[8], r);
    a[2] = 0.0f;
  }
}

// Row 2 becomes the direction, row 1 the up vector made square to it, row 0 their cross product.
// Direction (0,0,1) with roll 0 gives the identity. The direction must not be zero, or rows 0 and
// 2 come out zero.
void d3_MatrixFromDirection(const float d[3], float roll, float m[16]) {
  float r2[3] = {d[0], d[1], d[2]};
  d3_VecNormalize(r2);
  const float tries[3][3] = {{-sinf(roll), cosf(roll), 0}, {0, 1, 0}, {0, 0, 1}};
  float r1[3];
  bool found = false;
  for (const auto& u : tries) {
    float k = Dot(u, r2);
    for (int i = 0; i < 3; i++) r1[i] = u[i] - r2[i] * k;
    // A candidate parallel to the direction leaves nothing to normalise. For (0,1,0) with roll 0
    // the first two fail and (0,0,1) is taken.
    if (sqrtf(Dot(r1, r1)) >= 1e-7f) {
      found = true;
      break;
    }
  }
  d3_MatrixIdentity(m);
  if (!found) return;
  d3_VecNormalize(r1);
  float r0[3];
  Cross(r1, r2, r0);
  for (int i = 0; i < 3; i++) {
    m[i] = r0[i];
    m[4 + i] = r1[i];
    m[8 + i] = r2[i];
  }
}

void d3_RotateToWorld(const d3_Object* object, const float dir[3], float out[3]) {
  float v[3] = {dir[0], dir[1], dir[2]};
  for (const d3_Object* x = object; x; x = x->Parent) Rotate(v, x->Matrix, v);
  memcpy(out, v, sizeof(v));
}

void d3_RotateToView(const d3_Object* object, const d3_Object* camera, const float dir[3], float out[3]) {
  d3_RotateToWorld(object, dir, out);
  if (UsesCamera(object, camera)) Rotate(out, camera->Matrix, out);
}

// p_in is in the space of the object's parent, as Position is, so the object's own Matrix is not
// applied. For a point in the object's own space use d3_ObjectPointToWorld.
void d3_GetWorldPosition(const d3_Object* object, const float p_in[3], float out[3]) {
  float p[3] = {p_in[0], p_in[1], p_in[2]};
  for (const d3_Object* x = object; x; x = x->Parent) {
    for (int i = 0; i < 3; i++) p[i] += x->Offset[i];
    if (x->Parent) ToParent(x->Parent, p, p);
  }
  memcpy(out, p, sizeof(p));
}

void d3_GetViewPosition(const d3_Object* object, const d3_Object* camera, const float p[3], float out[3]) {
  d3_GetWorldPosition(object, p, out);
  if (UsesCamera(object, camera)) ToCamera(camera, out, out);
}

void d3_ObjectPointToWorld(const d3_Object* object, const float p[3], float out[3]) {
  float q[3];
  ToParent(object, p, q);
  d3_GetWorldPosition(object, q, out);
}

void d3_BuildWorldMatrix(d3_Object* object, const d3_Object* camera, int rotation_only, float out[16]) {
  float a[16];
  d3_MatrixIdentity(a);
  for (d3_Object* x = object; x; x = x->Parent) {
    for (int i = 0; i < 3; i++) {
      if (!rotation_only) a[12 + i] += x->RotationPivot[i];
      // This overwrites the fourth row of the stored Matrix in the object and its parents, with
      // zeros for a rotation-only build. Together with the pivot added to a, it yields the same (p
      // + k)·R − k + t as ToParent, plus Offset.
      x->Matrix[12 + i] = rotation_only ? 0.0f : x->Position[i] - x->RotationPivot[i] + x->Offset[i];
    }
    d3_MatrixMultiply(a, x->Matrix, a);
  }
  if (UsesCamera(object, camera)) {
    for (int i = 0; i < 3; i++) a[12 + i] -= camera->Position[i] + camera->Offset[i];
    float r[16];
    memcpy(r, camera->Matrix, sizeof(r));
    // The camera's position is already subtracted, and its Matrix may hold a translation from an
    // earlier build, which would shift the result a second time.
    r[12] = r[13] = r[14] = 0.0f;
    d3_MatrixMultiply(a, r, a);
  }
  memcpy(out, a, sizeof(a));
}

void d3_GetWorldRotation(d3_Object* object, float angles[3]) {
  float m[16];
  d3_BuildWorldMatrix(object, d3_ActiveCamera, 1, m);
  d3_EulerFromMatrix(m, angles);
}

// Gauss-Jordan elimination in double precision on m beside an identity. Returns 0 with out
// untouched when no usable pivot is left; out may be m.
int d3_MatrixInverse(const float m[16], float out[16]) {
  double a[4][8];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      a[i][j] = m[i * 4 + j];
      a[i][j + 4] = i == j;
    }
  for (int c = 0; c < 4; c++) {
    int p = c;
    // The largest entry in the column becomes the pivot, so a zero on the diagonal does not stop
    // an invertible matrix.
    for (int r = c + 1; r < 4; r++)
      if (fabs(a[r][c]) > fabs(a[p][c])) p = r;
    if (fabs(a[p][c]) < 1e-30) return 0;
    if (p != c)
      for (int j = 0; j < 8; j++) {
        double t = a[c][j];
        a[c][j] = a[p][j];
        a[p][j] = t;
      }
    double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; j++) a[c][j] *= inv;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      double f = a[r][c];
      for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[i * 4 + j] = (float)a[i][j + 4];
  return 1;
}

void d3_WorldToLocal(d3_Object* object, const float position[3], const float rotation[16], float out_position[3],
                     float out_angles[3]) {
  d3_Object* parent = object ? object->Parent : nullptr;
  if (!parent) {
    memcpy(out_position, position, 3 * sizeof(float));
    d3_EulerFromMatrix(rotation, out_angles);
    return;
  }
  float w[16], inv[16];
  d3_BuildWorldMatrix(parent, nullptr, 0, w);
  // A parent matrix with no inverse leaves the position as it was given.
  if (!d3_MatrixInverse(w, inv)) d3_MatrixIdentity(inv);
  d3_TransformPoint(position, inv, out_position);
  float q[16], qt[16], local[16];
  // World rotation is local times parent, so local is rotation times the parent's inverse. The
  // transpose serves as that inverse, which holds only while the parents' matrices are pure
  // rotations.
  d3_BuildWorldMatrix(parent, nullptr, 1, q);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) qt[i * 4 + j] = q[j * 4 + i];
  d3_MatrixMultiply(rotation, qt, local);
  d3_EulerFromMatrix(local, out_angles);
}
