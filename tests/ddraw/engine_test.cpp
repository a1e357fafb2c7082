// The software pipeline's frame on small scenes made in code: projection,
// facing, near-plane clipping and a full list through the device; the light
// cache's sums, reach, angles and budgets; the morph blend of the point
// transform and the shadow mask writer.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_anim.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3d6.h"
#include "mem.h"

namespace {

struct Tri {
  int a, b, c;
};

struct SceneTest : ::testing::Test {
  d3_Object* camera = nullptr;
  int made = 0;
  void Open(int capacity = 64000) {
    if (!m_IsOpen()) {
      ASSERT_EQ(m_Open(1 << 20), 1);
    }
    d3_OpenParams p = {};
    p.screen_width = 800;
    p.screen_height = 600;
    p.depth = 16;
    p.display_type = 1;
    p.want_3d = 1;
    p.poly_capacity = capacity;
    p.texture_count = 64;
    p.z_depth = 32;
    p.view_width = 800;
    p.view_height = 600;
    p.near_z = 4;
    p.far_z = 12000;
    p.focal = 640;
    ASSERT_EQ(d3_Open(&p, nullptr, nullptr), 1);
    d3_SelectUniverse(0);
    camera = SpawnObject(D3_KIND_CAMERA, "cam");
    ASSERT_NE(camera, nullptr);
    d3_LinkObject(camera);
    d3_SetObjectPosition3f(camera, 0, 0, 0);
    d3_SetObjectRotation3f(camera, 0, 0, 0);
    d3_SetViewCamera(camera);
    for (float& a : d3_Ambient) a = 0;
  }
  void TearDown() override { d3_Shutdown(); }
  // A mesh object at the origin whose stock geometry has these points
  // (object space), normals and triangles; no textures.
  d3_Object* Mesh(const std::vector<float>& pts, const std::vector<Tri>& tris, const float normal[3] = nullptr) {
    int np = (int)pts.size() / 3, nf = (int)tris.size();
    auto* so = (d3_StockObject*)m_alloc_debug(sizeof(d3_StockObject), "test:stock");
    memset(so, 0, sizeof *so);
    snprintf(so->Name, sizeof so->Name, "test_%d", made++);
    so->Points = (d3_StockPoint*)m_alloc_debug(sizeof(d3_StockPoint) * (size_t)(np + 8), "test:points");
    so->Faces = (d3_StockFace*)m_alloc_debug(sizeof(d3_StockFace) * (size_t)nf, "test:faces");
    so->PointCount = np;
    so->FaceCount = nf;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < np; i++) {
      for (int c = 0; c < 3; c++) {
        so->Points[i].Pos[c] = pts[3 * i + c];
        so->Points[i].Normal[c] = normal ? normal[c] : (c == 2 ? -1.0f : 0.0f);
        lo[c] = fminf(lo[c], pts[3 * i + c]);
        hi[c] = fmaxf(hi[c], pts[3 * i + c]);
      }
    }
    for (int k = 0; k < 8; k++)
      for (int c = 0; c < 3; c++) so->Box[k][c] = (k >> c) & 1 ? hi[c] : lo[c];
    for (int f = 0; f < nf; f++) {
      memset(&so->Faces[f], 0, sizeof so->Faces[f]);
      so->Faces[f].Point[0] = tris[f].a;
      so->Faces[f].Point[1] = tris[f].b;
      so->Faces[f].Point[2] = tris[f].c;
      so->Faces[f].Material = -1;
      so->Faces[f].TextureSlot = -1;
    }
    d3_FinishStockObject(so, 0);
    so->Prev = d3_StockList.Prev;
    so->Next = &d3_StockList;
    d3_StockList.Prev->Next = so;
    d3_StockList.Prev = so;
    d3_Object* o = SpawnObject(D3_KIND_MESH, so->Name);
    d3_LinkObject(o);
    d3_SetObjectPosition3f(o, 0, 0, 0);
    d3_SetObjectRotation3f(o, 0, 0, 0);
    d3_AttachStockLods(o, nullptr, so->Name);
    return o;
  }
  d3_Object* Light(int kind, float x, float y, float z, float range, float intensity, float r, float g, float b) {
    // The kind of a light follows its name.
    d3_Object* l = SpawnObject(kind, kind == D3_KIND_PLIGHT ? "plight" : kind == D3_KIND_FLICKER ? "rlight" : "light");
    d3_LinkObject(l);
    d3_SetObjectRotation3f(l, 0, 0, 0);
    d3_SetObjectPosition3f(l, x, y, z);
    l->LightParams[0] = range;
    l->LightParams[1] = intensity;
    l->LightParams[2] = 1.0f;
    l->Colour[0] = r;
    l->Colour[1] = g;
    l->Colour[2] = b;
    return l;
  }
};

struct DdPipelineFrame : SceneTest {};

TEST_F(DdPipelineFrame, ProjectsAndJudgesFacingOnScreen) {
  Open();
  // Screen order (500, 250), (400, 250), (400, 300): drawn; reversed: culled.
  d3_Object* front = Mesh({100, 50, 640, 0, 50, 640, 0, 0, 640}, {{0, 1, 2}});
  d3_Object* back = Mesh({100, 50, 700, 0, 50, 700, 0, 0, 700}, {{0, 2, 1}});
  d3_RenderPass(D3_MASK_MESH, 0);
  const d3_Point& p = front->Model->SoftPoints[0];
  EXPECT_FLOAT_EQ(p.sx, 500.0f);
  EXPECT_FLOAT_EQ(p.sy, 250.0f);
  EXPECT_FLOAT_EQ(p.rhw, 1.0f / 640);
  EXPECT_EQ(front->Model->SoftPolys[0].flags & D3_POLY_VISIBLE, D3_POLY_VISIBLE);
  EXPECT_EQ(back->Model->SoftPolys[0].flags & D3_POLY_VISIBLE, 0);
  EXPECT_EQ(d3_PolysListed, 1);
  EXPECT_EQ(d3_TrianglesDrawn, 1);
}

TEST_F(DdPipelineFrame, ACornerBehindTheNearPlaneDrawsTwoFanTriangles) {
  Open();
  Mesh({0, 0, 100, 0, -50, 100, 50, 0, 1}, {{0, 1, 2}});
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3_PolysListed, 1);
  EXPECT_EQ(d3_TrianglesDrawn, 2);
  // The other winding: listed for the clipper, its two triangles judged
  // on screen and dropped.
  d3_Shutdown();
  Open();
  Mesh({0, 0, 100, 50, 0, 1, 0, -50, 100}, {{0, 1, 2}});
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3_PolysListed, 1);
  EXPECT_EQ(d3_TrianglesDrawn, 0);
}

TEST_F(DdPipelineFrame, AFullListDropsTheRestOfTheObjectAndAllLaterOnes) {
  Open(3);
  const std::vector<float> quad = {0, 0, 640, 0, 50, 640, 100, 50, 640, 100, 0, 640};
  for (int i = 0; i < 3; i++) Mesh(quad, {{0, 2, 1}, {0, 3, 2}});
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3_PolysListed, 3);
  EXPECT_EQ(d3_TrianglesDrawn, 3);
  EXPECT_EQ(d3_Polys.count, 0) << "the flush empties the list";
}

struct DdLight : SceneTest {};

TEST_F(DdLight, SumsConvertToColours) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 0, 50, 640, 100, 50, 640}, {{0, 1, 2}});
  struct Case {
    float r, g, b;
    uint32_t rgb;
  } cases[] = {
      {300, 120, 60, 0xFF6633},   // scaled by 255 / 300
      {100, 50, 20, 0x643214},    // kept
      {0, 0, 0, 0x000000},
  };
  for (const Case& c : cases) {
    d3_Ambient[0] = c.r, d3_Ambient[1] = c.g, d3_Ambient[2] = c.b;
    ASSERT_TRUE(d3l_RefreshLightCache(m));
    EXPECT_EQ(m->Model->SoftPoints[1].lit & 0xFFFFFF, c.rgb) << c.r;
    EXPECT_EQ(m->Model->SoftPoints[1].lit >> 24, 0xFFu) << "alpha kept";
    EXPECT_EQ(m->Model->SoftPoints[1].colour, m->Model->SoftPoints[1].lit);
  }
}

TEST_F(DdLight, PointLightsReachAndAngles) {
  Open();
  // Normals towards the viewer (0, 0, -1); the light 100 in front of the
  // points; the table gives 1 - acos(i / 1024) x 2 / pi.
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  Light(D3_KIND_LIGHT, 0, 0, 540, 100, 1, 255, 255, 255);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  // Point 0 lies exactly at the range: nothing.
  EXPECT_EQ(m->Model->SoftPoints[0].lit & 0xFFFFFF, 0u);
  // A light within range, head-on: k = 10 / q x T[1023], under 255.
  d3_Shutdown();
  Open();
  m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  d3_Object* l = Light(D3_KIND_LIGHT, 0, 0, 639, 100, 1, 255, 255, 255);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  float expect = 10.0f * d3l_AngleTable[1023] * 255.0f;
  EXPECT_EQ((m->Model->SoftPoints[0].lit >> 16) & 255, (uint32_t)std::lround(fminf(expect, 255.0f)));
  // Behind the points (the normal faces away): nothing.
  d3_SetObjectPosition3f(l, 0, 0, 641);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ(m->Model->SoftPoints[0].lit & 0xFFFFFF, 0u);
  // Intensity 0 is never selected.
  d3_SetObjectPosition3f(l, 0, 0, 639);
  l->LightParams[1] = 0;
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ(m->Model->SoftPoints[0].lit & 0xFFFFFF, 0u);
}

TEST_F(DdLight, ADirectionalLightCountsOncePerPolygonSharingAPoint) {
  Open();
  // Two triangles facing the viewer share points 0 and 2; the light shines
  // along +z (its own z axis), head-on onto them.
  d3_Object* m = Mesh({0, 0, 640, 0, 50, 640, 50, 50, 640, 50, 0, 640}, {{0, 1, 2}, {0, 2, 3}});
  d3_Object* sun = Light(D3_KIND_PLIGHT, 0, 0, 0, 0, 100, 255, 255, 255);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  const d3_Point* p = m->Model->SoftPoints;
  uint32_t once = (p[1].lit >> 16) & 255, twice = (p[0].lit >> 16) & 255;
  EXPECT_EQ(once, (uint32_t)std::lround(100 * 0.001f * d3l_AngleTable[1023] * 255));
  EXPECT_EQ(twice, (uint32_t)std::lround(2 * 100 * 0.001f * d3l_AngleTable[1023] * 255));
  // A sun (flagged to shade the floor only) lights no mesh.
  sun->Flags2 |= D3F2_LIGHTOFF;
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ(m->Model->SoftPoints[0].lit & 0xFFFFFF, 0u);
}

TEST_F(DdLight, StaleMeshesWaitForTheFramesBudgets) {
  Open();
  auto big = [&](float x) {
    std::vector<float> pts;
    std::vector<Tri> tris;
    for (int i = 0; i < 100; i++) {
      float y = (float)i;
      pts.insert(pts.end(), {x, y, 640, x + 1, y, 640, x, y + 1, 640});
      tris.push_back({3 * i, 3 * i + 2, 3 * i + 1});
    }
    return Mesh(pts, tris);   // 300 points
  };
  d3_Object* a = big(-300);
  d3_Object* b = big(0);
  d3_Object* c = big(200);
  d3_Object* hidden1 = big(-90000);   // outside the view
  d3_Object* hidden2 = big(-95000);
  d3_RefreshFloorLight(0);
  d3_RenderPass(D3_MASK_MESH, 0);   // a stale new model is lit at once
  d3_BeginFrame(1);
  d3_RefreshFloorLight(0);   // every mesh stale
  d3_RenderPass(D3_MASK_MESH, 0);
  // 300 then 600 points: b crosses the 512 budget and is still relit, c waits.
  EXPECT_EQ(a->DrawData->LightStamp, d3l_LightStamp);
  EXPECT_EQ(b->DrawData->LightStamp, d3l_LightStamp);
  EXPECT_LT(c->DrawData->LightStamp, d3l_LightStamp);
  // One culled mesh a frame.
  EXPECT_NE(hidden1->DrawData->LightStamp == d3l_LightStamp, hidden2->DrawData->LightStamp == d3l_LightStamp);
  d3_BeginFrame(1);
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(c->DrawData->LightStamp, d3l_LightStamp);
  EXPECT_EQ(hidden1->DrawData->LightStamp, d3l_LightStamp);
  EXPECT_EQ(hidden2->DrawData->LightStamp, d3l_LightStamp);
}

TEST_F(DdLight, FlickeringLightsKeepOneNodePerMeshAndAddTheirShare) {
  Open();
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 40;
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  d3_Object* torch = Light(D3_KIND_FLICKER, 0, 0, 630, 50, 1, 255, 128, 0);
  torch->LightInfo->FlickerDepth = 0.5f;
  torch->LightInfo->FlickerPeriod = 0;   // a new factor every frame, no division by 0
  ASSERT_EQ(torch->Kind, D3_KIND_FLICKER);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ(d3l_FlickerNodes(torch, m), 1) << "relit twice, one node";
  // The steady part is the ambient only; the flicker adds its share on top.
  const d3_Point& p = m->Model->SoftPoints[0];
  EXPECT_EQ(p.lit & 0xFFFFFF, 0x282828u);
  for (int frame = 1; frame <= 3; frame++) {
    d3_RenderPass(D3_MASK_MESH, 1);
    const uint32_t red = (p.colour >> 16) & 255, blue = p.colour & 255;
    EXPECT_GT(red, 40u) << frame;
    EXPECT_EQ(blue, 40u) << frame << ": the torch has no blue";
    d3_BeginFrame(1);
  }
  // A point whose working colour is white already stays white.
  m->Model->SoftPoints[0].lit = 0xFFFFFFFFu;
  d3_RenderPass(D3_MASK_MESH, 1);
  EXPECT_EQ(m->Model->SoftPoints[0].colour, 0xFFFFFFFFu);
  // Turning the flicker off drops the light's nodes.
  d3_SetFlickerLights(0);
  EXPECT_EQ(torch->Kind, D3_KIND_LIGHT);
  EXPECT_EQ(d3l_FlickerNodes(torch, nullptr), 0);
}

struct DdTransform : SceneTest {};

TEST_F(DdTransform, MorphSlotsBlendByWeight) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  // Two frames: frame A puts every point 2 to the right, frame B 6 up.
  uint8_t offs_a[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0}, offs_b[9] = {0, 3, 0, 0, 3, 0, 0, 3, 0};
  d3_MorphFrame frames[2] = {};
  frames[0].Duration = frames[1].Duration = 10;
  for (int c = 0; c < 3; c++) frames[0].Step[c] = frames[1].Step[c] = 2;
  frames[0].Offsets = offs_a;
  frames[1].Offsets = offs_b;
  tp_veranimstream st = {};
  st.PointCount = 3;
  st.FrameCount = 2;
  st.Frames = frames;
  d3_MorphSlot ms = {};
  ms.Stream = &st;
  ms.Current = 0;
  ms.Next = 1;
  ms.Tick = 5;   // halfway
  d3_ModelSlot* slot = m->Model;
  slot->Morph[0] = &ms;
  InflateObject(m);
  ASSERT_NE(slot->SoftPoints, nullptr);
  d3_UpdateObjectMatrix(m, camera, 1);
  // Weight 0 adds nothing.
  ms.Weight = 0;
  d3_BlendMorphSlots(m, slot, m->DrawData->CameraMatrix);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].x, 10);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].y, 0);
  // Weight 1: half of each frame's offset.
  ms.Weight = 1;
  d3_BlendMorphSlots(m, slot, m->DrawData->CameraMatrix);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].x, 11);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].y, 3);
  // A second slot adds to the first.
  d3_MorphSlot ms2 = ms;
  slot->Morph[1] = &ms2;
  d3_BlendMorphSlots(m, slot, m->DrawData->CameraMatrix);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].x, 12);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].y, 6);
  slot->Morph[0] = slot->Morph[1] = nullptr;
}

TEST_F(DdTransform, TheShadowMaskWriterFillsRowsAndRefusesCornersOutside) {
  const int size = 8;
  std::vector<uint8_t> map(size * size);
  d3_ShadowMask = map.data();
  auto run = [&](float x0, float y0, float x1, float y1, float x2, float y2, int two_sided) {
    std::fill(map.begin(), map.end(), 0);
    d3_Point p[3] = {};
    p[0].sx = x0, p[0].sy = y0, p[1].sx = x1, p[1].sy = y1, p[2].sx = x2, p[2].sy = y2;
    d3_Poly q = {};
    q.p0 = &p[0], q.p1 = &p[1], q.p2 = &p[2];
    q.flags2 = two_sided ? D3_POLY_DOUBLE_SIDED : 0;
    return d3_ScanTriangleMask(&q, 1, size);
  };
  auto rows = [&]() {
    std::vector<int> n;
    for (int y = 0; y < size; y++) {
      int c = 0;
      for (int x = 0; x < size; x++) c += map[y * size + x];
      n.push_back(c);
    }
    return n;
  };
  const std::vector<int> want = {4, 3, 2, 1, 0, 0, 0, 0};
  EXPECT_EQ(run(0, 0, 4, 0, 0, 4, 0), 1);
  EXPECT_EQ(rows(), want);
  EXPECT_EQ(run(0, 0, 0, 4, 4, 0, 0), 0) << "the back of a one-sided triangle";
  EXPECT_EQ(run(0, 0, 0, 4, 4, 0, 1), 1);
  EXPECT_EQ(rows(), want) << "a double-sided one fills in either winding";
  EXPECT_EQ(run(0, 0, 8, 0, 0, 4, 0), 0) << "a corner at x = size";
  EXPECT_EQ(rows(), std::vector<int>(size, 0));
  EXPECT_EQ(run(0, 2, 3, 2, 6, 2, 1), 0) << "three corners on one row";
  d3_ShadowMask = nullptr;
}

}  // namespace
