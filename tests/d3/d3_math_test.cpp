#include <gtest/gtest.h>

#include <cmath>

#include "d3.h"
#include "d3_fixture.h"

namespace {
const float kPi = 3.14159265f;

TEST(D3Math, AngleBetweenDirections) {
  struct Case {
    float a[3], b[3], angle, positive;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 1}, -1.5f * kPi, 0.5f * kPi},
      {{0, 0, 1}, {1, 0, 0}, -0.5f * kPi, -0.5f * kPi},
      {{2, 0, 0}, {5, 0, 0}, 0, 0},
      {{1, 0, 0}, {-3, 0, 0}, -kPi, -kPi},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(d3_AngleBetween(c.a, c.b), c.angle, 1e-5f);
    EXPECT_NEAR(d3_AngleBetweenPositive(c.a, c.b), c.positive, 1e-5f);
  }
}

TEST(D3Math, EulerRoundTripAndGimbal) {
  float a[3] = {0.3f, -0.2f, 1.1f}, m[16], back[3];
  d3_MatrixFromEuler(a, m);
  d3_EulerFromMatrix(m, back);
  ExpectVec(back, 0.3f, -0.2f, 1.1f, 1e-5f);
  float g[3] = {0.4f, kPi / 2, 0.7f};
  d3_MatrixFromEuler(g, m);
  d3_EulerFromMatrix(m, back);
  EXPECT_EQ(back[2], 0.0f);
  EXPECT_NEAR(back[1], kPi / 2, 1e-3f);
}

TEST(D3Math, EulerMatrixRowsByHand) {
  // A quarter turn about z: cz = 0, sz = 1, so row 0 = (0, -1, 0), row 1 =
  // (1, 0, 0); a point (1, 2, 3) maps to 1*row0 + 2*row1 + 3*row2.
  float m[16], out[3];
  float a[3] = {0, 0, kPi / 2};
  d3_MatrixFromEuler(a, m);
  float p[3] = {1, 2, 3};
  d3_TransformPoint(p, m, out);
  ExpectVec(out, 2, -1, 3);
  // A quarter turn about x: row 1 = (0, cx, -sx) -> (0, 0, -1), row 2 = (0, sx, cx) -> (0, 1, 0).
  float ax[3] = {kPi / 2, 0, 0};
  d3_MatrixFromEuler(ax, m);
  d3_TransformPoint(p, m, out);
  ExpectVec(out, 1, 3, -2);
}

TEST(D3Math, SmallHelpers) {
  float z[3] = {0, 0, 0};
  d3_VecNormalize(z);
  ExpectVec(z, 0, 0, 0, 0);
  float d[3] = {0, 0, 1}, m[16];
  d3_MatrixFromDirection(d, 0, m);
  ExpectVec(m + 4, 0, 1, 0);
  ExpectVec(m + 0, 1, 0, 0);
  ExpectVec(m + 8, 0, 0, 1);
  float a[3] = {0.1f, 0.1f, 0.1f}, b[3] = {6.2f, 0.2f, -6.1f}, oa[3], ob[3];
  d3_UnwrapAngles(a, b, oa, ob);
  EXPECT_NEAR(oa[0], 0.1f + 2 * kPi, 1e-5f);
  EXPECT_NEAR(oa[1], 0.1f, 1e-6f);
  EXPECT_NEAR(oa[2], 0.1f - 2 * kPi, 1e-5f);
  EXPECT_FLOAT_EQ(d3_Hermite(2, 5, 0, 0, 0), 2);
  EXPECT_FLOAT_EQ(d3_Hermite(2, 5, 0, 0, 1), 5);
  EXPECT_FLOAT_EQ(d3_Hermite(2, 5, 0, 0, 0.5f), 3.5f);
  float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0}, n[3];
  d3_TriangleNormal(p0, p1, p2, n);
  ExpectVec(n, 0, 0, 1);
  float e1[3] = {1, 2, 3}, e2[3] = {1.05f, 2, 3};
  EXPECT_EQ(d3_VecEqual(e1, e2, 0.1f), 1);
  EXPECT_EQ(d3_VecEqual(e1, e2, 0.01f), 0);
}

// The inverse undoes a turned, scaled and moved matrix, also one that needs
// a row swap; a singular matrix is refused and its output left alone.
TEST(D3Math, MatrixInverse) {
  float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 10, -4, 7, 1}, inv[16], id[16];
  ASSERT_EQ(d3_MatrixInverse(m, inv), 1);
  d3_MatrixMultiply(m, inv, id);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(id[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
  float p[3] = {1, 2, 3}, q[3], back[3];
  d3_TransformPoint(p, m, q);
  d3_TransformPoint(q, inv, back);
  ExpectVec(back, 1, 2, 3, 1e-5f);
  float flat[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, out[16];
  for (float& v : out) v = 42;
  EXPECT_EQ(d3_MatrixInverse(flat, out), 0);
  for (float v : out) EXPECT_EQ(v, 42);
}

// A parent at (10, 0, 0) turned a quarter about z with pivot (1, 0, 0), and a
// child at (0, 5, 0) with offset (0, 0, 2). By hand: the child's origin is
// (0, 5, 2) in the parent; + pivot = (1, 5, 2); rotated = 1*(0,-1,0) +
// 5*(1,0,0) + 2*(0,0,1) = (5, -1, 2); - pivot + (10, 0, 0) = (14, -1, 2).
class D3Transform : public D3Test {
 protected:
  d3_Object *parent = nullptr, *child = nullptr;
  void SetUp() override {
    D3Test::SetUp();
    parent = SpawnObject(D3_KIND_DUMMY, "parent");
    child = SpawnObject(D3_KIND_MESH, "child");
    d3_LinkObject(parent);
    d3_AttachObject(parent, child);
    d3_SetObjectPosition3f(parent, 10, 0, 0);
    d3_SetObjectRotation3f(parent, 0, 0, kPi / 2);
    parent->RotationPivot[0] = 1;
    d3_SetObjectPosition3f(child, 0, 5, 0);
    float off[3] = {0, 0, 2};
    d3_SetObjectOffset(child, off);
  }
};

TEST_F(D3Transform, PointsIntoWorldAndCameraSpace) {
  struct Case {
    const char* what;
    float p[3];
    float world[3];
  } cases[] = {
      {"origin", {0, 0, 0}, {14, -1, 2}},
      {"x axis", {1, 0, 0}, {14, -2, 2}},
      {"y axis", {0, 1, 0}, {15, -1, 2}},
      {"z axis", {0, 0, 1}, {14, -1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float w[3], m[16], viaM[3];
    d3_ObjectPointToWorld(child, c.p, w);
    ExpectVec(w, c.world[0], c.world[1], c.world[2]);
    d3_BuildWorldMatrix(child, nullptr, 0, m);
    d3_TransformPoint(c.p, m, viaM);
    ExpectVec(viaM, c.world[0], c.world[1], c.world[2]);
  }
  float w[3];
  d3_GetWorldPosition(child, child->Position, w);
  ExpectVec(w, 14, -1, 2);
  // The default camera sits at (0, 0, -256) unturned.
  float v[3], m[16], origin[3] = {0, 0, 0}, viaM[3];
  d3_GetViewPosition(child, d3_ActiveCamera, child->Position, v);
  ExpectVec(v, 14, -1, 258);
  d3_BuildWorldMatrix(child, d3_ActiveCamera, 0, m);
  d3_TransformPoint(origin, m, viaM);
  ExpectVec(viaM, 14, -1, 258);
  // An absolute object is never taken into camera space.
  child->Flags |= D3F_ABSOLUTE;
  d3_GetViewPosition(child, d3_ActiveCamera, child->Position, v);
  ExpectVec(v, 14, -1, 2);
  // Directions turn with the parent only: the child's x axis points along -y.
  float dir[3] = {1, 0, 0}, r[3];
  d3_RotateToWorld(child, dir, r);
  ExpectVec(r, 0, -1, 0);
  float rot[16];
  d3_BuildWorldMatrix(child, nullptr, 1, rot);
  EXPECT_NEAR(rot[12], 0, 1e-6f);
  EXPECT_NEAR(rot[1], -1, 1e-6f);
}

TEST_F(D3Transform, TurnedCameraSeesPointsTurnedBack) {
  // A camera turned a quarter about y uses the matrix of the negated angle.
  d3_SetObjectRotation3f(d3_ActiveCamera, 0, kPi / 2, 0);
  d3_SetObjectPosition3f(d3_ActiveCamera, 0, 0, 0);
  float p[3] = {1, 0, 0}, v[3];
  d3_Object* point = SpawnObject(D3_KIND_DUMMY, "p");
  d3_LinkObject(point);
  d3_SetObjectPosition(point, p);
  d3_GetViewPosition(point, d3_ActiveCamera, point->Position, v);
  // The matrix of y = -pi/2 has row 0 = (cy, 0, sy) = (0, 0, -1).
  ExpectVec(v, 0, 0, -1);
}

TEST_F(D3Transform, ReparentingKeepsTheWorldTransform) {
  float before[3], after[3], rb[16], ra[16];
  const float none[3] = {0, 0, 0};
  d3_SetObjectOffset(child, none);
  d3_GetWorldPosition(child, child->Position, before);
  d3_BuildWorldMatrix(child, nullptr, 1, rb);
  d3_Object* other = SpawnObject(D3_KIND_DUMMY, "other");
  d3_LinkObject(other);
  d3_SetObjectPosition3f(other, -3, 7, 1);
  d3_SetObjectRotation3f(other, 0.4f, -0.9f, 0.2f);
  ASSERT_EQ(d3_SetParent(child, other), 1);
  EXPECT_EQ(child->Parent, other);
  EXPECT_EQ(parent->Child, nullptr);
  d3_GetWorldPosition(child, child->Position, after);
  ExpectVec(after, before[0], before[1], before[2], 1e-3f);
  d3_BuildWorldMatrix(child, nullptr, 1, ra);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(ra[i], rb[i], 1e-4f) << i;
  ASSERT_EQ(d3_SetParent(child, nullptr), 1);
  EXPECT_TRUE(child->Flags & D3F_ISROOT);
  d3_GetWorldPosition(child, child->Position, after);
  ExpectVec(after, before[0], before[1], before[2], 1e-3f);
}
}  // namespace
