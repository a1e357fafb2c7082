// The view (viewport, fog range, culling, level of detail), picking and the
// projection of known points.
#include <cmath>

#include "d3_render_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class D3ViewTest : public D3RenderTest {
 protected:
  // The engine again with a far plane of 12000, as the town uses it.
  void RestartFar() {
    d3_Shutdown();
    d3_EngineConfig c = Config(12000.0f);
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1);
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    camera = d3_ActiveCamera;
    d3_SetObjectPosition3f(camera, 0, 0, 0);
  }
  d3_Object* Box(const char* name, float size, float x, float y, float z) {
    return Mesh(name, Keep(d3test_Box(size, size, size)), x, y, z);
  }
};

uint32_t g_projections;
void CountProjection(const char* call, uint32_t a, uint32_t) {
  if (std::string(call) == "SetTransform" && a == D8TS_PROJECTION) g_projections++;
}

TEST_F(D3ViewTest, SameViewportChangesNothing) {
  d3_Object* o = Box("box", 10, 0, 0, 100);
  d3_TestObject(o);
  ASSERT_FALSE(o->Flags & D3F_DIRTY);
  g_projections = 0;
  d8_Trace = CountProjection;
  const d3_ViewState v = d3_View;
  d3_SetViewport(v.Width, v.Height, v.Left, v.Top, v.Near, v.Far, v.Focal, v.ScreenWidth, v.ScreenHeight);
  EXPECT_EQ(g_projections, 0u);
  EXPECT_FALSE(o->Flags & D3F_DIRTY);
  d3_SetViewport(v.Width, v.Height, v.Left, v.Top, v.Near, v.Far * 2, v.Focal, v.ScreenWidth, v.ScreenHeight);
  EXPECT_EQ(g_projections, 1u);
  EXPECT_TRUE(o->Flags & D3F_DIRTY);
}

TEST_F(D3ViewTest, FogRangeCullsBeyondItsEndAndGivesTheFarPlaneBack) {
  RestartFar();
  d3_Object* near_box = Box("near", 10, 0, 0, 700);
  d3_Object* far_box = Box("far", 10, 0, 0, 900);
  EXPECT_FALSE(d3_TestObject(near_box) & 0x40);
  EXPECT_FALSE(d3_TestObject(far_box) & 0x40);
  d3_SetFogRange(100, 800, 0x808080);
  EXPECT_TRUE(d3_View.FogOn);
  EXPECT_FLOAT_EQ(d3_View.Far, 800.0f);
  EXPECT_FALSE(d3_TestObject(near_box) & 0x40);
  EXPECT_TRUE(d3_TestObject(far_box) & 0x40);
  uint32_t v = 0;
  d8_GetRenderState(dev, D8RS_FOGEND, &v);
  EXPECT_FLOAT_EQ(d8_DW2F(v), 800.0f);
  // Start beyond the end: fog off, the far plane as it was.
  d3_SetFogRange(500, 300, 0x808080);
  EXPECT_FALSE(d3_View.FogOn);
  EXPECT_FLOAT_EQ(d3_View.Far, 12000.0f);
  EXPECT_FALSE(d3_TestObject(far_box) & 0x40);
  EXPECT_EQ(d3_ClearColour, 0x808080u);
}

TEST_F(D3ViewTest, LevelOfDetailByDistance) {
  RestartFar();
  d3_Mesh* m = Keep(d3test_Box(10, 10, 10));
  d3_Object* o = Mesh("lod", m, 0, 0, 0);
  ASSERT_EQ(d3mesh_Attach(o, 1, m, nullptr), 1);
  ASSERT_EQ(d3mesh_Attach(o, 2, m, nullptr), 1);
  d3_DrawData* dd = o->DrawData;
  struct {
    float distance;
    int forced;   // Flags4 bits 2..3
    int slot;
  } cases[] = {
      {100, 0, 0}, {7000, 0, 1},   // floor(7000 * 3 / 12000) = 1
      {13000, 0, 2},               // beyond the far plane: the last slot
      {7000, 1, 0}, {100, 3, 2},   // a forced level n uses slot n - 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    d3_SetObjectPosition3f(o, 0, 0, c.distance);
    o->Flags4 = (uint8_t)(c.forced << 2);
    EXPECT_EQ(d3_ChooseModel(o), &dd->Models[c.slot]);
  }
  // A slot without geometry yields no model.
  o->Flags4 = 0;
  d3_SetObjectPosition3f(o, 0, 0, 7000);
  dd->Models[1].FaceCount = 0;
  EXPECT_EQ(d3_ChooseModel(o), nullptr);
  dd->Models[1].FaceCount = m->FaceCount;
}

TEST_F(D3ViewTest, NeverCullDrawsABoxBehindTheCamera) {
  d3_Object* o = Box("behind", 10, 0, 0, -50);
  EXPECT_TRUE(d3_TestObject(o) & 0x40);
  o->Flags2 |= D3F2_NEVERCULL;
  d3_MarkObjectDirty(o, 0);
  EXPECT_EQ(d3_TestObject(o), 0x3Fu);
  d3_RenderFrame(0);
  EXPECT_EQ(d3_GetPolysDrawn(), 12);
}

TEST_F(D3ViewTest, ClipBoxOutcodes) {
  // Camera space: eye at the origin, looking along +z, near 1, far 1000.
  auto box = [](float cx, float cy, float cz, float h, float out[8][3]) {
    for (int k = 0; k < 8; k++) {
      out[k][0] = cx + ((k & 1) ? h : -h);
      out[k][1] = cy + ((k & 2) ? h : -h);
      out[k][2] = cz + ((k & 4) ? h : -h);
    }
  };
  float c[8][3], zn = 0, zf = 0;
  box(0, 0, 100, 5, c);
  EXPECT_EQ(d3_ClipBox(c, &zn, &zf), 0u);
  EXPECT_FLOAT_EQ(zn, 95.0f);
  EXPECT_FLOAT_EQ(zf, 105.0f);
  box(-1000, 0, 100, 5, c);   // wholly left of the view
  EXPECT_EQ(d3_ClipBox(c, nullptr, nullptr), 0x41u);
  box(0, 0, 1000, 5, c);      // across the far plane
  EXPECT_EQ(d3_ClipBox(c, nullptr, nullptr), 0x20u);
  box(0, 0, 0, 2, c);         // around the eye: every plane cut, none wholly
  EXPECT_EQ(d3_ClipBox(c, nullptr, nullptr) & 0x40, 0u);
}

TEST_F(D3ViewTest, ProjectionOfKnownPoints) {
  // Focal 128 at 160 x 120 (aspect factor 1): x' = 128 x / z + 80, y' = -128 y / z + 60.
  d3_Object* p = SpawnObject(D3_KIND_POINT, "spot");
  d3_SetObjectPosition3f(p, 10, 5, 100);
  p->Radius = 4;
  int32_t r[4];
  ASSERT_EQ(d3_GetObjectScreenRect(p, r), 1);
  EXPECT_EQ(r[0], 90);   // 92.8 - 2.56
  EXPECT_EQ(r[1], 51);   // 53.6 - 2.56
  EXPECT_EQ(r[2], 95);
  EXPECT_EQ(r[3], 56);
  d3_DisposeObject(p);

  d3_Object* b = Box("box", 20, 0, 0, 100);
  d3_TestObject(b);
  ASSERT_EQ(d3_GetObjectScreenRect(b, r), 1);
  EXPECT_EQ(r[0], 65);   // 128 * -10 / 90 + 80 = 65.8
  EXPECT_EQ(r[1], 45);
  EXPECT_EQ(r[2], 94);   // 94.2
  EXPECT_EQ(r[3], 74);
  // Partly off the screen: clipped to the viewport.
  d3_SetObjectPosition3f(b, 60, 0, 100);
  d3_TestObject(b);
  ASSERT_EQ(d3_GetObjectScreenRect(b, r), 1);
  EXPECT_EQ(r[2], W - 1);
  EXPECT_GT(r[0], 80);
  // Outside the view there is no rectangle.
  d3_SetObjectPosition3f(b, 0, 0, -100);
  d3_TestObject(b);
  EXPECT_EQ(d3_GetObjectScreenRect(b, r), 0);
  EXPECT_EQ(d3_GetObjectScreenRect(nullptr, r), 0);
}

TEST_F(D3ViewTest, PickTakesTheNearestCentreOnScreenNotInDepth) {
  d3_Object* big = Box("big", 60, 0, 0, 200);
  d3_Object* small = Box("small", 10, 8, 0, 50);   // centre at x' = 80 + 128 * 8 / 50 = 100.5
  small->PickMask = 4;
  d3_Object* behind = Box("behind", 60, 0, 0, -200);
  d3_RenderFrame(0);   // marks what lies outside the view
  struct {
    int x, y;
    uint32_t filter;
    d3_Object* want;
  } cases[] = {
      {80, 60, 0, big},      // both cover the point; the big box's centre is on it
      {100, 60, 0, small},   // nearer to the small box's centre
      {80, 60, 4, small},    // the filter drops the big box (no bit 2)
      {80, 60, 8, nullptr},  // nothing carries bit 3
      {2, 2, 0, nullptr},    // outside every projected radius
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " filter " << c.filter);
    EXPECT_EQ(d3_PickObject(c.x, c.y, D3_MASK_MESH, c.filter), c.want);
  }
  // Behind the camera: never picked, even when it is the only candidate.
  d3_ShowObject(big, 0);
  d3_ShowObject(small, 0);
  EXPECT_EQ(d3_PickObject(80, 60, D3_MASK_MESH, 0), nullptr);
  (void)behind;
}

TEST_F(D3ViewTest, AngleToPoint) {
  d3_Object* f = SpawnObject(D3_KIND_DUMMY, "figure");
  d3_LinkObject(f);
  d3_SetObjectPosition3f(f, 5, 0, 5);
  struct {
    float heading;    // rotation about y
    float px, pz;     // the point, relative to the figure
    float angle;
  } cases[] = {
      {0, 0, 10, 0},             // straight ahead
      {0, 10, 0, -kPi / 2},      // to the right: f x t points up, so negative
      {0, -10, 0, kPi / 2},
      {0, 0, -10, kPi},          // behind
      {kPi / 2, -10, 0, 0},      // turned by +pi/2 about y, it faces -x
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << " " << c.px << "," << c.pz);
    d3_SetObjectRotation3f(f, 0, c.heading, 0);
    const float p[3] = {5 + c.px, 3, 5 + c.pz};
    EXPECT_NEAR(d3_GetAngleToPoint(f, p), c.angle, 1e-4f);
  }
}

}  // namespace

namespace {

TEST_F(D3ViewTest, TextureCoordinatesUnderAPoint) {
  // A page facing the camera at z = 100, 40 units wide: u runs left to
  // right, v top to bottom; at focal 128 it spans 51.2 pixels.
  d3_MeshVertex v[4] = {{-20, 20, 100, 0, 0, -1, 0, 0}, {20, 20, 100, 0, 0, -1, 1, 0},
                        {20, -20, 100, 0, 0, -1, 1, 1}, {-20, -20, 100, 0, 0, -1, 0, 1}};
  uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  int mat[2] = {0, 0};
  d3_MeshTexture page = {nullptr, 255, 0, 0}, other = {nullptr, 255, 0, 0};
  d3_MeshTexture* tex[1] = {&page};
  d3_Object* o = Mesh("page", Keep(d3mesh_Create(v, 4, idx, mat, 2, 1, -1)), 0, 0, 0, tex);
  d3_TestObject(o);
  struct {
    int x, y;
    int hit;
    float u, v;   // the point on the page: (x + 20) / 40, (20 - y) / 40
  } cases[] = {
      {80, 60, 1, 0.5f, 0.5f},
      {70, 50, 1, (20 - 7.8125f) / 40, (20 - 7.8125f) / 40},   // upper left half of the quad
      {90, 70, 1, (20 + 7.8125f) / 40, (20 + 7.8125f) / 40},   // lower right half
      {60, 70, 1, (20 - 15.625f) / 40, (20 + 7.8125f) / 40},
      {140, 60, 0, 0, 0},                                    // beside the page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    float u = -1, vv = -1;
    EXPECT_EQ(d3_PickTextureUV(c.x, c.y, o, &page, &u, &vv), c.hit);
    if (c.hit) {
      EXPECT_NEAR(u, c.u, 2e-3f);
      EXPECT_NEAR(vv, c.v, 2e-3f);
    }
  }
  float u, vv;
  EXPECT_EQ(d3_PickTextureUV(80, 60, o, &other, &u, &vv), 0);   // no material shows that texture
}

}  // namespace
