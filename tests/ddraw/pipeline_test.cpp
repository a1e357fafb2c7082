// The polygon pipeline: frustum outcodes, clipping, the sort keys and the
// radix sort of the frame's polygon list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "d3_engine6.h"
#include "mem.h"

namespace {

struct DdPipeline : ::testing::Test {
  void SetUp() override {
    if (!m_IsOpen()) {
      ASSERT_TRUE(m_Open(4096));
    }
    d3_BuildFrustum(800, 600, 640, 4, 12000);
  }
  void TearDown() override { d3_ClosePolyList(); }
  static d3_Point At(float x, float y, float z) {
    d3_Point p = {};
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
  }
};

TEST_F(DdPipeline, OutcodesFollowTheFrustumPlanes) {
  struct Case {
    float x, y, z;
    int codes;
  } cases[] = {
      {-400, 0, 640, 0},                   // on the left plane: inside
      {-401, 0, 640, D3_PLANE_LEFT},
      {399, 0, 640, 0},                    // the right and lower planes are strict at their edge
      {0, -299, 640, 0},
      {401, 0, 640, D3_PLANE_RIGHT},
      {0, 300, 640, 0},
      {0, 301, 640, D3_PLANE_UPPER},
      {0, -301, 640, D3_PLANE_LOWER},
      {0, 0, 3.9f, D3_PLANE_NEAR},
      {0, 0, 12001, D3_PLANE_FAR},
      {-2000, 0, 2, D3_PLANE_LEFT | D3_PLANE_NEAR},
  };
  for (const Case& c : cases) {
    d3_Point p = At(c.x, c.y, c.z);
    d3_ClipCodes(0x3F, &p, 1, nullptr, 0);
    EXPECT_EQ(p.flags, c.codes) << c.x << "," << c.y << "," << c.z;
    // Planes outside the mask are not tested.
    d3_ClipCodes(0x3F & ~c.codes, &p, 1, nullptr, 0);
    EXPECT_EQ(p.flags, 0) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(DdPipeline, PolygonsOutsideOnePlaneAreNeverListed) {
  d3_Point pts[6] = {At(-900, 0, 640), At(-800, 10, 640), At(-850, -10, 700),   // all left
                     At(-900, 0, 640), At(900, 0, 640), At(0, 500, 640)};       // left, right, upper
  d3_Poly polys[3] = {};
  polys[0].p0 = &pts[0], polys[0].p1 = &pts[1], polys[0].p2 = &pts[2];
  polys[1].p0 = &pts[3], polys[1].p1 = &pts[4], polys[1].p2 = &pts[5];
  polys[2] = polys[1];
  polys[2].flags2 = D3_POLY_HIDDEN;
  d3_ClipCodes(0x3F, pts, 6, polys, 3);
  EXPECT_EQ(polys[0].flags, 0);
  EXPECT_EQ(pts[0].flags & D3_PT_VISIBLE, 0);
  EXPECT_EQ(polys[1].flags, (int)D3_POLY_VISIBLE | D3_PLANE_LEFT | D3_PLANE_RIGHT | D3_PLANE_UPPER);
  EXPECT_EQ(pts[4].flags & D3_PT_VISIBLE, D3_PT_VISIBLE);
  EXPECT_EQ(polys[2].flags, 0);   // hidden
}

TEST_F(DdPipeline, ACornerBehindTheNearPlaneClipsIntoAQuad) {
  d3_Point a = At(0, 0, 100), b = At(50, 0, 100), c = At(0, 50, 1);
  a.colour = 0xFF000000u, b.colour = 0xFF000000u, c.colour = 0xFFFFFFFFu;
  a.fog = b.fog = 255, c.fog = 0;
  c.clip_u = 1;
  d3_ClipBuffer[0][0] = &a, d3_ClipBuffer[0][1] = &b, d3_ClipBuffer[0][2] = &c;
  d3_ClipInCount = 3;
  d3_Point** out = d3_ClipPolygon(&d3_PlaneSubsets[D3_PLANE_NEAR]);
  ASSERT_EQ(d3_ClipOutCount, 4);   // drawn as two fan triangles
  // The corners in order: a, b, then the two new points on the near plane.
  EXPECT_EQ(out[0], &a);
  EXPECT_EQ(out[1], &b);
  for (int i = 2; i < 4; i++) {
    EXPECT_FLOAT_EQ(out[i]->z, 4);
    EXPECT_EQ(out[i]->flags, 0);   // not projected yet
    float t = 96.0f / 99.0f;       // from the far corner toward c
    EXPECT_NEAR(out[i]->clip_u, t, 1e-5);
    EXPECT_EQ(out[i]->fog, (int)std::lround(255 * (1 - t)));
    EXPECT_EQ(out[i]->colour, 0xFF000000u | 0x010101u * (uint32_t)std::lround(255 * t));
  }
  EXPECT_NEAR(out[2]->x, 50 - 50 * 96.0f / 99.0f, 1e-3);
  EXPECT_NEAR(out[3]->y, 50 * 96.0f / 99.0f, 1e-3);
  // Wholly outside: nothing; a set without planes gives nothing too.
  a.z = b.z = 2;
  d3_ClipPolygon(&d3_PlaneSubsets[D3_PLANE_NEAR]);
  EXPECT_EQ(d3_ClipOutCount, 0);
  d3_ClipPolygon(&d3_PlaneSubsets[0]);
  EXPECT_EQ(d3_ClipOutCount, 0);
}

// A polygon whose clipping needs more points than the scratch holds is
// dropped whole; one that fits keeps every corner. Mirror sets of many
// planes get there; one plane on a polygon of many corners does too.
TEST_F(DdPipeline, ClippingPastTheScratchPointsDropsThePolygon) {
  struct Case {
    int corners, behind;   // corners on a circle at z 100; the first ones at z 1
    int out;               // the corners after clipping, 0 when dropped
  } cases[] = {
      {120, 1, 121},   // one corner off, two new ones: fits
      {127, 1, 128},   // exactly the scratch
      {128, 1, 0},     // one more than the scratch
      {128, 0, 128},   // nothing to clip
  };
  for (const Case& c : cases) {
    std::vector<d3_Point> pts((size_t)c.corners);
    for (int i = 0; i < c.corners; i++) {
      const float a = 6.2831853f * (float)i / (float)c.corners;
      pts[(size_t)i] = At(100 * std::cos(a), 100 * std::sin(a), i < c.behind ? 1.0f : 100.0f);
      d3_ClipBuffer[0][i] = &pts[(size_t)i];
    }
    d3_ClipInCount = c.corners;
    d3_ClipPolygon(&d3_PlaneSubsets[D3_PLANE_NEAR]);
    EXPECT_EQ(d3_ClipOutCount, c.out) << c.corners << " corners";
  }
  // A zigzag across the near plane: every edge crosses it, so the new
  // points alone pass the scratch.
  std::vector<d3_Point> zig(100);
  for (int i = 0; i < 100; i++) {
    zig[(size_t)i] = At((float)i, (float)(i % 7), i % 2 ? 2.0f : 10.0f);
    d3_ClipBuffer[0][i] = &zig[(size_t)i];
  }
  d3_ClipInCount = 100;
  d3_ClipPolygon(&d3_PlaneSubsets[D3_PLANE_NEAR]);
  EXPECT_EQ(d3_ClipOutCount, 0);
}

TEST_F(DdPipeline, TheRadixSortIsStableAscending) {
  ASSERT_TRUE(d3_OpenPolyList(8));
  d3_Poly polys[4] = {};
  const uint32_t keys[4] = {3, 1, 3, 2};
  for (int i = 0; i < 4; i++) ASSERT_TRUE(d3_AppendPoly(&polys[i], keys[i]));
  d3_SortPolys(4, 1);
  const int order[4] = {1, 3, 0, 2};   // the 3s in collection order
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(d3_Polys.first[i].poly, &polys[order[i]]) << i;
    EXPECT_EQ(d3_Polys.first[i].key, keys[order[i]]);
  }
  // Full keys order the high bytes as well; short keys leave them alone.
  d3_ClosePolyList();
  ASSERT_TRUE(d3_OpenPolyList(3));
  const uint32_t wide[3] = {0x01000000u, 0x00FFFFFFu, 0x00010000u};
  for (int i = 0; i < 3; i++) ASSERT_TRUE(d3_AppendPoly(&polys[i], wide[i]));
  EXPECT_FALSE(d3_AppendPoly(&polys[3], 0));   // full: dropped
  EXPECT_EQ(d3_Polys.count, 3);
  d3_SortPolys(3, 0);
  EXPECT_EQ(d3_Polys.first[0].key, 0x00010000u);
  EXPECT_EQ(d3_Polys.first[1].key, 0x00FFFFFFu);
  EXPECT_EQ(d3_Polys.first[2].key, 0x01000000u);
}

TEST_F(DdPipeline, SortKeys) {
  d3_Point a = At(0, 0, 1000), b = At(0, 0, 4000), c = At(0, 0, 2500);
  d3_Poly p = {};
  p.p0 = &a, p.p1 = &b, p.p2 = &c;
  EXPECT_EQ(d3_PolyKeySoft(&p, 12000), 16777216u);
  EXPECT_EQ(d3_PolyKeyD3D(&p, 7, 0), 0u);   // untextured first
  d3_Texture t = {};
  p.texture = &t;
  EXPECT_EQ(d3_PolyKeyD3D(&p, 7, 0), 8u);
  EXPECT_EQ(d3_PolyKeyD3D(&p, 7, 1), 0x4007u);
}

}  // namespace
