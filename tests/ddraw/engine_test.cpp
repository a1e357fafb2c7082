// The software pipeline's frame on small scenes made in code: projection,
// facing, near-plane clipping and a full list through the device; the light
// cache's sums, reach, angles and budgets; the morph blend of the point
// transform and the shadow mask writer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_anim.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3_view.h"
#include "d3_mirror6.h"
#include "d3t.h"
#include "d3ts.h"
#include "d3d6.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "dd_engine_fixture.h"
#include "mem.h"

namespace {

struct Tri {
  int a, b, c;
};

struct SceneTest : ::testing::Test {
  d3_Object* camera = nullptr;
  int made = 0;
  void Open(int capacity = 64000) {
    DdOpenEngine(&camera, capacity);
    if (HasFatalFailure()) return;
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

// A scrolling texture's coordinates move by the stock's offset of its speed
// index (u by the first, v by the second), on top of the face's own.
TEST_F(DdPipelineFrame, AScrollingTextureAddsTheOffsetsOfItsSpeeds) {
  Open();
  d3_Object* m = Mesh({0, 0, 100, 0, -50, 100, 50, 0, 1}, {{0, 1, 2}});   // clipped by the near plane
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  d3_Texture tex = {};
  tex.LoadWord = 255;
  d3_Poly& q = m->Model->SoftPolys[0];
  const float uv[6] = {0.5f, 0.25f, 0, 0, 1, 1};
  q.uv = uv;
  struct Case {
    uint8_t su, sv;
    float u, v;
  } cases[] = {{3, 5, 0.75f, 0.375f}, {0, 0, 0.5f, 0.25f}, {20, 15, 0.5f, 0.25f + 0.5f}};
  for (const Case& c : cases) {
    d3ts_ResetScroll();
    d3ts_ScrollFwd[0][3] = 0.25f;
    d3ts_ScrollFwd[1][5] = 0.125f;
    d3ts_ScrollFwd[1][15] = 0.5f;
    tex.ScrollU = c.su;
    tex.ScrollV = c.sv;
    q.texture = &tex;
    d3_RenderPass(D3_MASK_MESH, 0);
    ASSERT_EQ(d3_PolysListed, 1);
    EXPECT_FLOAT_EQ(q.p0->clip_u, c.u) << (int)c.su;
    EXPECT_FLOAT_EQ(q.p0->clip_v, c.v) << (int)c.sv;
    d3_BeginFrame(1);
  }
  q.texture = nullptr;
  q.uv = nullptr;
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

TEST_F(DdLight, ADayPhaseMakesEveryMeshStaleAlsoWithoutAFloor) {
  Open();
  ASSERT_EQ(d3_CurFloor, nullptr);
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  d3_RelightObject(m, 0);
  const int lit = m->DrawData->LightStamp;
  EXPECT_EQ(lit, d3l_LightStamp);
  ASSERT_EQ(d3_SetDayPhase(3, 0.5f, 1.0f, 0), 1);
  EXPECT_GT(d3l_LightStamp, lit) << "the meshes' colours follow the new ambient";
  // The hook lights one mesh at once, at the new stamp.
  d3_RelightObject(m, 0);
  EXPECT_EQ(m->DrawData->LightStamp, d3l_LightStamp);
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

// The material colour modes over the lit sums (ambient 100, 50, 20: grey
// 0.3 x 100 + 0.59 x 50 + 0.11 x 20 = 61.7).
TEST_F(DdLight, MaterialModesGreyOutScaleAlphaAndCopyTheTwoSidedBit) {
  Open();
  d3_Ambient[0] = 100, d3_Ambient[1] = 50, d3_Ambient[2] = 20;
  d3_Object* m = Mesh({0, 0, 640, 0, 50, 640, 100, 50, 640}, {{0, 1, 2}});
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  d3_Texture tex = {};
  d3_Poly& q = m->Model->SoftPolys[0];
  q.texture = &tex;
  struct Case {
    uint32_t word, slot_word;
    uint8_t mesh_flags4, tex_flags, poly_flags2;
    uint32_t colour;
    uint8_t flags2;
  } cases[] = {
      {0x0000FF, 255, 0, 0, 0, 0xFF643214, 0},                                  // opaque: as lit
      {0x000080, 255, 0, D3TS_TWOSIDED, 0, 0x80643214, D3_POLY_DOUBLE_SIDED},   // alpha 128, two-sided copied
      {0x000080, 255, 0, 0, D3_POLY_DOUBLE_SIDED, 0x80643214, 0},               // and cleared
      {0x012080, 255, 0, 0, 0, 0x2F2F2F2F, 0},    // grey: (61.7 + 32) / 256 x 128 = 46.9
      {0x01FFFF, 255, 0, 0, 0, 0xFFFFFFFF, 0},    // (61.7 + 255) / 256 x 255 capped at 255
      {0x0000FF, 0x010040, D3F4_MODELCOLOUR, 0, 0, 0x0F0F0F0F, 0},   // the level's word: 61.7 / 4
      {0x000080, 255, D3F4_KEEPPOLYFLAGS, D3TS_TWOSIDED, 0, 0x80643214, 0},   // polygon flags kept
  };
  for (const Case& c : cases) {
    tex.LoadWord = c.word;
    tex.Flags = c.tex_flags;
    m->Model->Transparency = c.slot_word;
    m->Flags4 = (uint8_t)((m->Flags4 & ~(D3F4_MODELCOLOUR | D3F4_KEEPPOLYFLAGS)) | c.mesh_flags4);
    q.flags2 = c.poly_flags2;
    ASSERT_TRUE(d3l_RefreshLightCache(m));
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(m->Model->SoftPoints[i].lit, c.colour) << std::hex << c.word << " point " << i;
      EXPECT_EQ(m->Model->SoftPoints[i].colour, c.colour) << std::hex << c.word;
    }
    EXPECT_EQ(q.flags2 & D3_POLY_DOUBLE_SIDED, c.flags2) << std::hex << c.word;
  }
  // A mesh with lighting off keeps its colours and flags.
  m->Flags2 |= D3F2_LIGHTOFF;
  tex.LoadWord = 0x0100FF;
  d3l_ApplyMaterialModes(m, m->Model);
  EXPECT_EQ(m->Model->SoftPoints[0].lit, 0x80643214u);
  q.texture = nullptr;
}

// Group 1 meshes take the sun with normals about their upright axis: from
// the model's centre height outwards through each point.
TEST_F(DdLight, ACylinderMeshTakesTheSunByItsPointsAroundTheAxis) {
  Open();
  const std::vector<float> pts = {0, 0, -5, 5, 0, 0, 0, 0, 5};
  const float head_on = 100 * 0.01f * d3l_AngleTable[1023] * 255;
  for (int group : {0, 1}) {
    d3_Object* m = Mesh(pts, {{0, 1, 2}});
    m->Group = group;
    Light(D3_KIND_PLIGHT, 0, 0, 0, 0, 100, 255, 255, 255);   // along +z
    ASSERT_TRUE(d3l_RefreshLightCache(m));
    const d3_Point* p = m->Model->SoftPoints;
    if (group == 1) {
      EXPECT_EQ((p[0].lit >> 16) & 255, (uint32_t)std::lround(head_on)) << "facing the sun";
      EXPECT_EQ(p[1].lit & 0xFFFFFF, 0u) << "sideways";
      EXPECT_EQ(p[2].lit & 0xFFFFFF, 0u) << "turned away";
    } else {
      // The face lies in the sun's direction: its face normal takes nothing.
      for (int i = 0; i < 3; i++) EXPECT_EQ(p[i].lit & 0xFFFFFF, 0u) << i;
    }
    d3_Shutdown();
    Open();
  }
}

// A geometry without normals is lit by distance alone, from either side.
TEST_F(DdLight, AMeshWithoutNormalsIsLitByDistanceAlone) {
  Open();
  const float none[3] = {0, 0, 0};
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}}, none);
  // Behind the points at distance 2: k = 10 / 4, times colour 10.
  Light(D3_KIND_LIGHT, 0, 0, 642, 100, 1, 10, 10, 10);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ((m->Model->SoftPoints[0].lit >> 16) & 255, 25u);
  // The same with normals towards the viewer: the light is behind, nothing.
  d3_Shutdown();
  Open();
  m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  Light(D3_KIND_LIGHT, 0, 0, 642, 100, 1, 10, 10, 10);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  EXPECT_EQ(m->Model->SoftPoints[0].lit & 0xFFFFFF, 0u);
}

// Without a 3D device the points hold one grey level; a flickering light's
// entries take the level f x share / 4 (at most 63) in place of the working
// level, which the reset puts at the lit level / 4.
TEST_F(DdLight, GreyModeFlickerSetsTheLevelFromTheShare) {
  Open();
  d3l_ColouredLight = 0;
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 40;
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  d3_Object* far_mesh = Mesh({0, 0, 2000, 10, 0, 2000, 0, 10, 2000}, {{0, 1, 2}});
  d3_Object* torch = Light(D3_KIND_FLICKER, 0, 0, 630, 50, 10, 255, 255, 255);
  torch->LightInfo->FlickerDepth = 0;   // factor 1
  torch->LightInfo->FlickerPeriod = 10;
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  ASSERT_TRUE(d3l_RefreshLightCache(far_mesh));
  const d3_Point& p = m->Model->SoftPoints[0];
  EXPECT_EQ((p.lit >> 16) & 255, 40u) << "the steady level: the ambient's grey";
  EXPECT_EQ(d3l_FlickerNodes(torch, far_mesh), 0);
  d3_RenderPass(D3_MASK_MESH, 1);
  // Head-on at distance 10: each sum 10 x 10 / 100 x T[1023] x 255 = 247.8,
  // the share truncated to 247, the level round(247 / 4) = 62.
  const float sum = 10.0f * 10.0f / 100.0f * (float)(1.0 - std::acos(1023.0 / 1024.0) * 2.0 / M_PI) * 255.0f;
  ASSERT_LT(sum, 255.0f);
  EXPECT_EQ((p.colour >> 16) & 255, (uint32_t)std::min(63L, std::lround(0.25f * (float)(int)sum)));
  EXPECT_EQ((p.colour >> 16) & 255, 62u);
  EXPECT_EQ((p.lit >> 16) & 255, 40u) << "the lit level is kept";
}

// The animation step moves the texture stock's scroll offsets on.
TEST_F(DdLight, TheAnimationStepAdvancesTheTextureScrolls) {
  Open();
  for (int i = 0; i < 16; i++) EXPECT_EQ(d3ts_ScrollFwd[0][i], 0.0f) << "zeroed at open";
  EXPECT_EQ(d3ts_LastScroll, 0u);
  Mesh({0, 0, 640, 0, 50, 640, 100, 50, 640}, {{0, 2, 1}});
  const uint32_t before = d3_Now() & 0x7FFFFFFFu;
  d3_AnimateAll(D3_MASK_MESH, 1, 1, 0);
  const uint32_t after = d3_Now() & 0x7FFFFFFFu;
  EXPECT_GE(d3ts_LastScroll, before);
  EXPECT_LE(d3ts_LastScroll, after);
  // The step without animation leaves them.
  const uint32_t last = d3ts_LastScroll;
  d3_AnimateAll(D3_MASK_MESH, 0, 1, 0);
  EXPECT_EQ(d3ts_LastScroll, last);
}

// A morphing mesh is lit with the normals of the frame it shows; the
// flickering lights count as steady ones there and leave no share node.
TEST_F(DdLight, AMorphFrameLightsWithItsOwnNormals) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});   // normals towards the viewer
  Light(D3_KIND_LIGHT, 0, 0, 630, 100, 1, 255, 255, 255);
  uint8_t still[9] = {}, away[9], toward[9];
  for (int i = 0; i < 3; i++) {
    const uint8_t a[3] = {128, 128, 255}, t[3] = {128, 128, 0};   // (n + 1) x 127.5
    memcpy(away + 3 * i, a, 3);
    memcpy(toward + 3 * i, t, 3);
  }
  d3_MorphFrame frames[2] = {};
  for (d3_MorphFrame& f : frames) f.Duration = 10, f.Offsets = still;
  frames[0].Normals = away;
  frames[1].Normals = toward;
  tp_veranimstream st = {};
  st.PointCount = 3;
  st.FrameCount = 2;
  st.Frames = frames;
  d3_MorphSlot ms = {};
  ms.Stream = &st;
  ms.Next = 1;
  ms.Weight = 1;
  m->Model->Morph[0] = &ms;
  InflateObject(m);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  const d3_Point& p = m->Model->SoftPoints[0];
  const uint32_t stock = p.lit & 0xFFFFFF;
  ASSERT_NE(stock, 0u);
  d3_RefreshFloorLight(0);   // every mesh stale
  ASSERT_TRUE(d3l_BuildLightCache(m, &frames[0]));
  EXPECT_EQ(p.lit & 0xFFFFFF, 0u) << "the frame's normals face away";
  EXPECT_EQ(p.colour, p.lit);
  EXPECT_EQ(m->DrawData->LightStamp, d3l_LightStamp);
  ASSERT_TRUE(d3l_BuildLightCache(m, &frames[1]));
  EXPECT_EQ(p.lit & 0xFFFFFF, stock);
  // A frame of no slot of the mesh is not read: the stock normals light it.
  d3_MorphFrame stray = frames[0];
  ASSERT_TRUE(d3l_BuildLightCache(m, &stray));
  EXPECT_EQ(p.lit & 0xFFFFFF, stock);
  d3_Object* torch = Light(D3_KIND_FLICKER, 0, 0, 630, 100, 1, 255, 255, 255);
  ASSERT_EQ(torch->Kind, D3_KIND_FLICKER);
  ASSERT_TRUE(d3l_BuildLightCache(m, &frames[1]));
  EXPECT_GT((p.lit >> 16) & 255, (stock >> 16) & 255) << "the torch adds its steady share";
  EXPECT_EQ(d3l_FlickerNodes(torch, m), 0);
  m->Model->Morph[0] = nullptr;
}

// The animation driver lights a visible morphing mesh again after its step;
// one outside the view waits for the pipeline.
TEST_F(DdLight, AMorphStepOfAVisibleMeshLightsItAgain) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  auto* so = static_cast<d3_StockObject*>(m->Model->Stock);
  so->Positions = (float(*)[3])m_alloc_debug(12 * 3, "test:positions");
  for (int i = 0; i < 3; i++) memcpy(so->Positions[i], so->Points[i].Pos, 12);
  float moved[3][3];
  for (int i = 0; i < 3; i++) {
    memcpy(moved[i], so->Points[i].Pos, 12);
    moved[i][1] += 4;
  }
  d3_StockObject other = {};
  other.PointCount = 3;
  other.Positions = moved;
  ASSERT_NE(CreateMorphAnim(so, nullptr, -1, nullptr, 0, &other, "nod", 2), nullptr);
  ASSERT_NE(d3_StartMorphAnim(m->Model, "nod", 0, 0, D3M_RUNNING), nullptr);
  InflateObject(m);
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  uint32_t t = 1000;
  for (bool culled : {false, true}) {
    d3_RefreshFloorLight(0);
    const int stamp = d3l_LightStamp;
    m->DrawData->Visibility = culled ? 0x40 : 0;
    t += 5;
    d3_AnimateObject(m, t);
    EXPECT_EQ(m->DrawData->LightStamp == stamp, !culled) << (culled ? "culled" : "visible");
  }
}

// A frame of the engine as the game runs it: the pass draws, then every
// object steps (the running morph of a visible mesh lights it again) and the
// next frame begins; a step inside a step does nothing.
TEST_F(DdLight, TheFrameAnimatesItsObjectsAfterThePassAndBeginsTheNext) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 0, 50, 640, 100, 50, 640}, {{0, 2, 1}});
  auto* so = static_cast<d3_StockObject*>(m->Model->Stock);
  so->Positions = (float(*)[3])m_alloc_debug(12 * 3, "test:positions");
  for (int i = 0; i < 3; i++) memcpy(so->Positions[i], so->Points[i].Pos, 12);
  float moved[3][3];
  for (int i = 0; i < 3; i++) {
    memcpy(moved[i], so->Points[i].Pos, 12);
    moved[i][0] += 3;
  }
  d3_StockObject other = {};
  other.PointCount = 3;
  other.Positions = moved;
  ASSERT_NE(CreateMorphAnim(so, nullptr, -1, nullptr, 0, &other, "sway", 2), nullptr);
  d3_UpdateAndRender(D3_MASK_MESH, 1, 1);
  ASSERT_NE(d3_StartMorphAnim(m->Model, "sway", 0, 0, D3M_RUNNING), nullptr);
  d3_RefreshFloorLight(0);
  d3l_RelightBudget = 0;   // the pass lights no stale mesh: only the step can
  const int frame = d3_Frame;
  d3_RenderPass(D3_MASK_MESH, 1);
  EXPECT_EQ(d3_PolysListed, 1);
  EXPECT_LT(m->DrawData->LightStamp, d3l_LightStamp);
  d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
  EXPECT_EQ(d3_Frame, frame + 1);
  EXPECT_EQ(m->DrawData->LightStamp, d3l_LightStamp) << "lit again after its morph step";
  d3_FrameGuard = 1;
  d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
  EXPECT_EQ(d3_Frame, frame + 1);
  d3_FrameGuard = 0;
  d3_UpdateAndRender(D3_MASK_MESH, 1, 1);
  EXPECT_EQ(d3_PolysListed, 1);
  EXPECT_EQ(d3_Frame, frame + 2);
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

// A morph made from the stock and a second shape, started by name on the
// object's slot: halfway through its second frame every point has moved half
// of the way; stopped, the points are the stock's again. The slot and the
// stream go with the object and the engine (no leak at shutdown).
TEST_F(DdTransform, AMorphStartedByNameBlendsTowardsTheOtherShapeUntilStopped) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 10, 0, 640, 0, 10, 640}, {{0, 1, 2}});
  auto* so = static_cast<d3_StockObject*>(m->Model->Stock);
  so->Positions = (float(*)[3])m_alloc_debug(12 * 3, "test:positions");
  for (int i = 0; i < 3; i++) memcpy(so->Positions[i], so->Points[i].Pos, 12);
  // The other shape lies 4 further right.
  float moved[3][3];
  for (int i = 0; i < 3; i++) {
    memcpy(moved[i], so->Points[i].Pos, 12);
    moved[i][0] += 4;
  }
  d3_StockObject other = {};
  other.PointCount = 3;
  other.Positions = moved;
  ASSERT_NE(CreateMorphAnim(so, nullptr, -1, nullptr, 0, &other, "bend", 2), nullptr);
  d3_ModelSlot* slot = m->Model;
  d3_MorphSlot* ms = d3_StartMorphAnim(slot, "bend", 0, 0, 0);
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(d3_StartMorphAnim(slot, "nothing", 0, 0, 0), nullptr) << "no such stream";
  ms->Current = 0;
  ms->Next = 1;
  ms->Tick = ms->Stream->Frames[0].Duration / 2;
  InflateObject(m);
  ASSERT_NE(slot->SoftPoints, nullptr);
  d3_UpdateObjectMatrix(m, camera, 1);
  d3_BlendMorphSlots(m, slot, m->DrawData->CameraMatrix);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].x, 12);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].y, 0);
  d3_StopMorphAnim(slot, "bend");
  d3_BlendMorphSlots(m, slot, m->DrawData->CameraMatrix);
  EXPECT_FLOAT_EQ(slot->SoftPoints[1].x, 10);
  ASSERT_NE(d3_StartMorphAnim(slot, "bend", 0, 0, D3M_RUNNING), nullptr);
}

// A reflecting texture's points take u, v from the mirrored view ray:
// r = p - 2 (n . p) n, normalised, u = (r.x + 1) / 2, v = (r.y + 1) / 2.
TEST_F(DdTransform, ReflectingPointsTakeTheirUvFromTheMirroredViewRay) {
  Open();
  d3_Object* m = Mesh({0, 0, 640, 100, 50, 640, 0, 10, 640}, {{0, 1, 2}});
  d3_RenderPass(D3_MASK_MESH, 0);
  d3_ModelSlot* slot = m->Model;
  ASSERT_NE(slot->SoftPoints, nullptr);
  d3_Texture shiny = {};
  shiny.Flags = D3TS_ENVMAP;
  void* list[1] = {&shiny};
  void** kept = slot->SoftTextures;
  const int kept_count = slot->SoftTextureCount;
  slot->SoftTextures = list;
  slot->SoftTextureCount = 1;
  slot->SoftPoints[0].point_uv = slot->SoftPoints[1].point_uv = 1;
  slot->SoftPoints[2].point_uv = 0;
  const float n2[2] = {slot->SoftPoints[2].normal[0], slot->SoftPoints[2].normal[1]};
  d3_EnvironmentMapCoords(m, slot);
  // Head-on: the ray comes straight back.
  EXPECT_NEAR(slot->SoftPoints[0].normal[0], 0.5f, 1e-6);
  EXPECT_NEAR(slot->SoftPoints[0].normal[1], 0.5f, 1e-6);
  // (100, 50, 640) with n = (0, 0, -1): r = (100, 50, -640) / 649.69.
  const float len = sqrtf(100.0f * 100 + 50 * 50 + 640 * 640);
  EXPECT_NEAR(slot->SoftPoints[1].normal[0], (100 / len + 1) / 2, 1e-5);
  EXPECT_NEAR(slot->SoftPoints[1].normal[1], (50 / len + 1) / 2, 1e-5);
  EXPECT_EQ(slot->SoftPoints[2].normal[0], n2[0]) << "a point without the flag keeps its normal";
  EXPECT_EQ(slot->SoftPoints[2].normal[1], n2[1]);
  // Morphing, the points reflect with the normals of the frame the strongest
  // slot shows: here point 1's normal turns to +x.
  uint8_t still[9] = {}, normals[9] = {128, 128, 0, 255, 128, 128, 128, 128, 0};
  d3_MorphFrame frame = {};
  frame.Duration = 10;
  frame.Offsets = still;
  frame.Normals = normals;
  tp_veranimstream st = {};
  st.PointCount = 3;
  st.FrameCount = 1;
  st.Frames = &frame;
  d3_MorphSlot weak = {}, strong = {};
  weak.Weight = 0.25f;   // a slot without a stream does not count
  strong.Stream = &st;
  strong.Weight = 0.5f;
  slot->Morph[0] = &weak;
  slot->Morph[1] = &strong;
  d3_EnvironmentMapCoords(m, slot);
  {
    const float nx = 127 / 127.5f, d = nx * 100;
    const float r[3] = {100 - 2 * d * nx, 50, 640};
    const float l = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    EXPECT_NEAR(slot->SoftPoints[1].normal[0], (r[0] / l + 1) / 2, 1e-5);
    EXPECT_NEAR(slot->SoftPoints[1].normal[1], (r[1] / l + 1) / 2, 1e-5);
  }
  slot->Morph[0] = slot->Morph[1] = nullptr;
  // Without a reflecting texture nothing is written.
  shiny.Flags = 0;
  slot->SoftPoints[0].normal[0] = 7;
  d3_EnvironmentMapCoords(m, slot);
  EXPECT_EQ(slot->SoftPoints[0].normal[0], 7);
  slot->SoftTextures = kept;
  slot->SoftTextureCount = kept_count;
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

struct DdTools : SceneTest {
  d3_Object* Quad() {
    return Mesh({0, 0, 640, 0, 50, 640, 50, 50, 640, 50, 0, 640}, {{0, 1, 2}, {0, 2, 3}});
  }
  static std::vector<uint32_t> Lit(const d3_Object* m) {
    std::vector<uint32_t> out;
    for (int i = 0; i < m->Model->SoftPointCount; i++) out.push_back(m->Model->SoftPoints[i].lit);
    return out;
  }
};

TEST_F(DdTools, TintsAndHighlightsPaintTheCornersUntilClearedAndRelit) {
  Open();
  d3_Ambient[0] = 120, d3_Ambient[1] = 60, d3_Ambient[2] = 30;
  d3_Object* m = Quad();
  ASSERT_TRUE(d3l_RefreshLightCache(m));
  const std::vector<uint32_t> lit = Lit(m);
  ASSERT_EQ(lit[0] & 0xFFFFFF, 0x783C1Eu);
  struct Case {
    const char* what;
    void (*on)(d3_Object*);
    void (*off)(d3_Object*);
    uint32_t rgb;
  } cases[] = {
      {"tint", [](d3_Object* o) { d3_SetObjectTint(o, 200, 10, 20); },
       [](d3_Object* o) { d3_SetObjectTint(o, 0, 0, 0); }, 0xC80A14},
      {"highlight", [](d3_Object* o) { d3_HighlightObject(o, 1); }, [](d3_Object* o) { d3_HighlightObject(o, 0); },
       0x808080},
      {"tree tint", [](d3_Object* o) { d3_SetObjectTreeTint(o, 1, 2, 3); },
       [](d3_Object* o) { d3_SetObjectTreeTint(o, 0, 0, 0); }, 0x010203},
  };
  for (const Case& c : cases) {
    m->Flags &= (uint8_t)~D3F_MODELCHANGED;
    c.on(m);
    EXPECT_TRUE(m->Flags2 & D3F2_TINTED) << c.what;
    EXPECT_TRUE(m->Flags & D3F_MODELCHANGED) << c.what << ": drawn again";
    const std::vector<uint32_t> tinted = Lit(m);
    for (size_t i = 0; i < tinted.size(); i++) {
      EXPECT_EQ(tinted[i] & 0xFFFFFF, c.rgb) << c.what << " point " << i;
      EXPECT_EQ(tinted[i] >> 24, lit[i] >> 24) << c.what << ": alpha kept";
    }
    // The light cache leaves hand-set colours alone, even when the light changes.
    d3_Ambient[0] = 0;
    EXPECT_FALSE(d3l_RefreshLightCache(m));
    EXPECT_EQ(Lit(m), tinted) << c.what;
    d3_Ambient[0] = 120;
    c.off(m);
    EXPECT_FALSE(m->Flags2 & D3F2_TINTED) << c.what;
    EXPECT_EQ(Lit(m), lit) << c.what << ": cleared, the mesh is lit again";
  }
}

TEST_F(DdTools, GroundContactsComeFromMeshesOnlyAndTreesInflate) {
  Open();
  d3_Object* root = SpawnObject(D3_KIND_DUMMY, "root");
  d3_LinkObject(root);
  d3_Object* child = SpawnObject(D3_KIND_DUMMY, "child");
  d3_LinkObject(child);
  ASSERT_TRUE(d3_SetParent(child, root));
  d3t_GroundBox box = {-100, 100, -100, 1000, 5, 6};
  const d3t_GroundBox kept = box;
  EXPECT_EQ(d3t_FindGroundContacts(&box, root), 1) << "a subtree without a mesh";
  EXPECT_EQ(memcmp(&box, &kept, sizeof box), 0) << "the query is left as it was";
  // A mesh under the box lowers and raises the contact heights to its own.
  d3_Object* m = Quad();
  d3t_GroundBox q = {-10, 60, 600, 700, 1e30f, -1e30f};
  EXPECT_EQ(d3t_FindGroundContacts(&q, m), 0);
  EXPECT_FLOAT_EQ(q.Lowest, 0);
  EXPECT_FLOAT_EQ(q.Highest, 50);
  // A building's tree is prepared for drawing at once, children too.
  d3_Object* top = Quad();
  d3_Object* part = Quad();
  ASSERT_TRUE(d3_SetParent(part, top));
  d3_DeflateObject(top);
  d3_DeflateObject(part);
  ASSERT_EQ(top->Model->SoftPoints, nullptr);
  ASSERT_EQ(part->Model->SoftPoints, nullptr);
  d3_InflateObjectTree(top);
  EXPECT_NE(top->Model->SoftPoints, nullptr);
  EXPECT_NE(part->Model->SoftPoints, nullptr);
  d3_InflateObjectTree(nullptr);
}

// Four corners of a square 20 wide at depth 100, a midpoint of its lower
// edge, and a rectangle lying in a plane through the eye.
const float kA[3] = {-10, -10, 100}, kB[3] = {10, -10, 100}, kC[3] = {10, 10, 100}, kD[3] = {-10, 10, 100};
const float kM[3] = {0, -10, 100};

TEST(DdMirror, OutlinesAsSeenFromTheEye) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> points;
    int planes;   // -1: no planes
  } cases[] = {
      {"two triangles sharing the diagonal", {{-10, -10, 100}, {10, -10, 100}, {10, 10, 100},
                                              {-10, -10, 100}, {10, 10, 100}, {-10, 10, 100}}, 4},
      {"a point on an edge merges", {{-10, -10, 100}, {0, -10, 100}, {10, -10, 100}, {10, 10, 100},
                                     {-10, 10, 100}}, 4},
      {"a triangle", {{-10, -10, 100}, {10, -10, 100}, {0, 10, 120}}, 3},
      {"edge-on: in a plane through the eye", {{-10, 0, 100}, {10, 0, 100}, {10, 0, 120}, {-10, 0, 120}}, -1},
      {"a line", {{-10, -10, 100}, {0, 0, 100}, {10, 10, 100}}, -1},
      {"two distinct points", {{-10, -10, 100}, {-10, -10, 100.0005f}, {10, 10, 100}}, -1},
  };
  for (const Case& c : cases) {
    const auto* pts = reinterpret_cast<const float(*)[3]>(c.points.data());
    d3_ClipPlaneSet* set = d3mir_PlanesOfPoints(pts, (int)c.points.size(), 0);
    if (c.planes < 0) {
      EXPECT_EQ(set, nullptr) << c.what;
      m_free(set);
      continue;
    }
    ASSERT_NE(set, nullptr) << c.what;
    EXPECT_EQ(set->count, c.planes) << c.what;
    EXPECT_EQ(set->extra, 1);
    // Every plane passes through the eye and has the whole mirror inside.
    for (int p = 0; p < set->count; p++) {
      const d3_ClipPlane& q = set->planes[p];
      EXPECT_NEAR(q.d, 0, 1e-4) << c.what;
      for (const auto& v : c.points) EXPECT_GE(q.nx * v[0] + q.ny * v[1] + q.nz * v[2], q.d - 1e-3) << c.what;
    }
    m_free(set);
  }
  // The shared diagonal is no outline edge in either direction.
  const float square[4][3] = {{kA[0], kA[1], kA[2]}, {kB[0], kB[1], kB[2]}, {kC[0], kC[1], kC[2]},
                              {kD[0], kD[1], kD[2]}};
  uint8_t visited[16] = {};
  int edges[16][2], n = 0;
  d3mir_FindOutlineEdges(4, visited, square, &n, edges);
  EXPECT_EQ(n, 4);
  for (int e = 0; e < n; e++) {
    const int a = edges[e][0], b = edges[e][1];
    EXPECT_FALSE((a == 0 && b == 2) || (a == 2 && b == 0) || (a == 1 && b == 3) || (a == 3 && b == 1))
        << a << "-" << b;
  }
  // A frustum plane the mirror's points cross joins the outline's.
  d3_ClipPlaneSet* set = d3mir_PlanesOfPoints(square, 4, D3_PLANE_LEFT | D3_PLANE_NEAR);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 4 + d3_PlaneSubsets[D3_PLANE_LEFT | D3_PLANE_NEAR].count);
  m_free(set);
  (void)kM;
}

TEST(DdMirror, PointsAreReflectedAboutThePlaneAndProjected) {
  d3_View.Focal = 100, d3_View.CentreX = 50, d3_View.CentreY = 40;
  d3_Point p[2] = {};
  p[0].x = 3, p[0].y = 4, p[0].z = 300;
  p[1].x = 0, p[1].y = 0, p[1].z = 700;
  const float n[3] = {0, 0, -1};
  d3mir_ReflectPoints(p, 2, n, -640);   // the plane z = 640, its normal towards the eye
  EXPECT_FLOAT_EQ(p[0].z, 980);
  EXPECT_FLOAT_EQ(p[0].x, 3);
  EXPECT_FLOAT_EQ(p[0].light[0], -680) << "in front of the mirror";
  EXPECT_FLOAT_EQ(p[0].sx, 100 * 3 / 980.0f + 50);
  EXPECT_FLOAT_EQ(p[0].sy, -100 * 4 / 980.0f + 40);
  EXPECT_FLOAT_EQ(p[1].z, 580);
  EXPECT_GT(p[1].light[0], 0) << "behind the mirror";
}

struct DdMirrorScene : SceneTest {
  d3_Texture glass = {};
  void SetUp() override { glass.Flags = D3TS_MIRROR; }
  // All the mesh's polygons drawn with the texture, both sides facing.
  void Dress(d3_Object* o, d3_Texture* t) {
    InflateObject(o);
    d3_ModelSlot* s = o->Model;
    ASSERT_NE(s->SoftPolys, nullptr);
    if (t) {
      m_free(s->SoftTextures);
      s->SoftTextures = (void**)m_alloc_debug(sizeof(void*), "test:textures");
      s->SoftTextures[0] = t;
      s->SoftTextureCount = 1;
    }
    for (int i = 0; i < s->SoftPolyCount; i++) {
      s->SoftPolys[i].texture = t;
      s->SoftPolys[i].flags2 |= D3_POLY_DOUBLE_SIDED;
    }
  }
  void TearDown() override {
    // The test's texture is no stock entry: the meshes let go of it first.
    d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, [](d3_Object* o, void*) -> signed char {
      if (o->Model && o->Model->SoftPolys)
        for (int i = 0; i < o->Model->SoftPolyCount; i++) o->Model->SoftPolys[i].texture = nullptr;
      if (o->Model) o->Model->SoftTextureCount = 0;
      return 1;
    }, nullptr);
    SceneTest::TearDown();
  }
  static int ListedWith(const d3_ClipPlaneSet* set) {
    int n = 0;
    for (int e = 0; e < d3_Polys.count; e++) n += d3_Polys.first[e].poly->planes == set;
    return n;
  }
};

TEST_F(DdMirrorScene, OnlyTheFirstMirrorInViewReflects) {
  Open();
  d3_Ambient[0] = d3_Ambient[1] = d3_Ambient[2] = 200;
  const std::vector<Tri> quad = {{0, 1, 2}, {0, 2, 3}};
  d3_Object* first = Mesh({-200, -100, 640, -200, 100, 640, -20, 100, 640, -20, -100, 640}, quad);
  d3_Object* second = Mesh({20, -100, 640, 20, 100, 640, 200, 100, 640, 200, -100, 640}, quad);
  d3_Object* thing = Mesh({-150, -20, 300, -100, 40, 300, -60, -20, 300}, {{0, 1, 2}});
  Dress(first, &glass);
  Dress(second, &glass);
  Dress(thing, nullptr);
  // The render pass's collection and mirror steps, the list looked at
  // before it is drawn and emptied.
  d3_Polys.count = d3_Polys.write = 0;
  d3mir_BeginFrame();
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, d3_CollectObjectPolys, nullptr);
  d3mir_DrawMirrored();
  EXPECT_EQ(d3mir_FrameMirror, first);
  ASSERT_NE(d3mir_Mirror.planes, nullptr);
  EXPECT_EQ(d3mir_Mirror.planes->count, 4) << "the outline of the first mirror, wholly in view";
  // The triangle shows in the first mirror; no mirror glass shows in it.
  EXPECT_EQ(ListedWith(d3mir_Mirror.planes), 1);
  const d3_Poly* mirrored = nullptr;
  for (int e = 0; e < d3_Polys.count; e++)
    if (d3_Polys.first[e].poly->planes == d3mir_Mirror.planes && !d3_Polys.first[e].poly->texture)
      mirrored = d3_Polys.first[e].poly;
  ASSERT_NE(mirrored, nullptr);
  EXPECT_FLOAT_EQ(mirrored->p0->z, 980) << "reflected about z = 640";
  // The second mirror draws as an ordinary mesh.
  int ordinary = 0;
  for (int e = 0; e < d3_Polys.count; e++) {
    const d3_Poly* q = d3_Polys.first[e].poly;
    ordinary += q >= second->Model->SoftPolys && q < second->Model->SoftPolys + second->Model->SoftPolyCount;
  }
  EXPECT_EQ(ordinary, 2);
  d3_Polys.count = d3_Polys.write = 0;
  // Moved out of sight, the first leaves the second to reflect.
  d3_SetObjectPosition3f(first, 0, 5000, 0);
  d3_BeginFrame(1);
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3mir_FrameMirror, second);
}

TEST_F(DdMirrorScene, AMirrorSeenEdgeOnReflectsNothing) {
  Open();
  // A mirror in the plane y = 0, which holds the eye.
  d3_Object* flat = Mesh({-50, 0, 300, -50, 0, 600, 50, 0, 600, 50, 0, 300}, {{0, 1, 2}, {0, 2, 3}});
  d3_Object* thing = Mesh({-10, -20, 200, 0, 20, 200, 10, -20, 200}, {{0, 1, 2}});
  Dress(flat, &glass);
  Dress(thing, nullptr);
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3mir_FrameMirror, nullptr);
}

TEST_F(DdMirrorScene, TheMirrorShowsTheRoomCutToItsOutline) {
  Open();
  // A glass entry of the texture stock: no picture, only the mirror flag.
  d3_Texture* pane = d3ts_FreeEntry();
  ASSERT_NE(pane, nullptr);
  memset(pane, 0, sizeof *pane);
  snprintf(pane->Name, sizeof pane->Name, "%s", "*glass");
  pane->RefCount = 1;
  pane->Flags = D3TS_MIRROR;
  pane->LoadWord = 150;   // half see-through: the reflection lies behind the glass
  const std::vector<Tri> quad = {{0, 1, 2}, {0, 2, 3}};
  d3_Object* glass_pane = Mesh({-160, -120, 640, -160, 120, 640, 160, 120, 640, 160, -120, 640}, quad);
  // A post in front of the mirror beside its left edge and a sign above
  // its right: their reflections lie farther away and are cut by its edges.
  d3_Object* post = Mesh({-230, -200, 420, -230, 60, 420, -150, 60, 420, -150, -200, 420}, quad);
  d3_Object* sign = Mesh({20, 40, 300, 90, 110, 300, 100, 30, 300}, {{0, 1, 2}});
  Dress(glass_pane, pane);
  glass_pane->Flags2 |= D3F2_TRANSPARENT;
  Dress(post, nullptr);
  Dress(sign, nullptr);
  // Colours by hand, so that each mesh and its reflection can be told apart.
  d3_SetObjectTint(glass_pane, 30, 50, 110);
  d3_SetObjectTint(post, 220, 130, 40);
  d3_SetObjectTint(sign, 60, 200, 70);
  // The glass's points carry its transparency, as the lighting gives it.
  d3_ModelSlot* gs = glass_pane->Model;
  for (int i = 0; i < gs->SoftPointCount; i++) gs->SoftPoints[i].lit = (gs->SoftPoints[i].lit & 0xFFFFFFu) | 150u << 24;
  d3_BeginFrame(1);
  d3_RenderPass(D3_MASK_MESH, 0);
  EXPECT_EQ(d3mir_FrameMirror, glass_pane);
  ASSERT_TRUE(dd_LockScreen());
  DdExpectGolden("mirror_room.png", (const uint16_t*)dd_Screen, 800, 600, dd_PitchPixels, RS_FMT_565);
  dd_UnlockScreen();
  pane->RefCount = 0;
}

}  // namespace
