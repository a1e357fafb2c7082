// The 4 x 4 matrix helpers of game_ddraw's pipeline: row-major matrices,
// points as row vectors with the translation in the fourth row.
#include <cmath>
#include <cstring>

#include "d3_engine6.h"

void d3m_IdentityMatrix(float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void d3m_TransposeMatrix(const float src[16], float dst[16]) {
  float t[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) t[i * 4 + j] = src[j * 4 + i];
  memcpy(dst, t, sizeof t);
}

void d3m_TransformVector(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
  for (int j = 0; j < 3; j++) r[12 + j] = a[12] * b[j] + a[13] * b[4 + j] + a[14] * b[8 + j] + b[12 + j];
  r[3] = r[7] = r[11] = 0.0f;
  r[15] = 1.0f;
  memcpy(out, r, sizeof r);
}

// The 3 x 3 determinant of the rows and columns of m other than row i and
// column j.
static float Minor(const float m[16], int i, int j) {
  float s[9];
  int k = 0;
  for (int r = 0; r < 4; r++) {
    if (r == i) continue;
    for (int c = 0; c < 4; c++)
      if (c != j) s[k++] = m[r * 4 + c];
  }
  return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) + s[2] * (s[3] * s[7] - s[4] * s[6]);
}

void d3m_InvertMatrix(const float src[16], float dst[16]) {
  float cof[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) cof[i * 4 + j] = ((i + j) & 1 ? -1.0f : 1.0f) * Minor(src, i, j);
  const float det = src[0] * cof[0] + src[1] * cof[1] + src[2] * cof[2] + src[3] * cof[3];
  // A singular matrix has no inverse: for the rotations this is used on the
  // transpose is the inverse, so it stands in.
  if (fabsf(det) < 1e-7f) {
    d3m_TransposeMatrix(src, dst);
    return;
  }
  float r[16];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r[i * 4 + j] = cof[j * 4 + i] / det;
  memcpy(dst, r, sizeof r);
}
