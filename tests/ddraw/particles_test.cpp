// Particle systems on the software pipeline: each live particle a square
// of two screen triangles in the frame's polygon list, with the depth
// range, the list's room and the light level of the path without a device.
#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "d3.h"
#include "d3_engine6.h"
#include "d3_render.h"
#include "d3_view.h"
#include "d3p.h"
#include "dd_engine_fixture.h"
#include "mem.h"

namespace {

bool KeepGoing(ParticleSystem*, uint32_t) { return true; }
bool Ends(ParticleSystem*, uint32_t) { return false; }

struct DdParticles : ::testing::Test {
  d3_Object* camera = nullptr;
  std::vector<ParticleSystem*> made;
  void Open(int capacity = 64000) {
    DdOpenEngine(&camera, capacity);
    if (HasFatalFailure()) return;
    d3_Polys.count = d3_Polys.write = 0;
    d3_FrameNearest = 1e10f;
    d3_FrameFarthest = 0;
  }
  void TearDown() override {
    for (ParticleSystem* s : made) {
      m_free(s->Particles);
      m_free(s->SoftPoints);
      m_free(s->SoftPolys);
      m_free(s);
    }
    d3_Shutdown();
  }
  // A system outside the universe's list, in the camera's frame, whose
  // particles sit at the given camera-space positions, alive and opaque.
  ParticleSystem* System(const std::vector<std::array<float, 3>>& at, float size = 2.0f) {
    auto* s = (ParticleSystem*)m_alloc_debug(sizeof(ParticleSystem), "test:system");
    memset((void*)s, 0, sizeof *s);
    s->Count = (int)at.size();
    s->Particles = (d3p_Particle*)m_alloc_debug(sizeof(d3p_Particle) * at.size(), "test:particles");
    memset(s->Particles, 0, sizeof(d3p_Particle) * at.size());
    for (size_t i = 0; i < at.size(); i++) {
      d3p_Particle& p = s->Particles[i];
      memcpy(p.Drawn, at[i].data(), sizeof p.Drawn);
      p.Size = size;
      p.Colour[0] = 40, p.Colour[1] = 80, p.Colour[2] = 200, p.Colour[3] = 255;
      p.Flags = D3P_ALIVE;
    }
    d3_ResetObject(&s->Transform);
    d3_MatrixIdentity(s->Transform.Matrix);
    s->Update = KeepGoing;
    made.push_back(s);
    return s;
  }
  static d3_Poly* Tri(ParticleSystem* s, int i) { return &static_cast<d3_Poly*>(s->SoftPolys)[i]; }
  static d3_Point* Pt(ParticleSystem* s, int i) { return &static_cast<d3_Point*>(s->SoftPoints)[i]; }
};

}  // namespace

TEST_F(DdParticles, OnlyLiveVisibleParticlesGiveTwoTrianglesEach) {
  Open();
  ParticleSystem* s = System({{0, 0, 100}, {5, 0, 100}, {-5, 0, 100}});
  s->Particles[0].Colour[3] = 0;            // alpha 0: invisible
  s->Particles[1].Flags = 0;                // dead
  d3par_DrawSystems(s);
  ASSERT_EQ(d3_Polys.count, 2);
  EXPECT_EQ(d3_Polys.first[0].poly, Tri(s, 4));
  EXPECT_EQ(d3_Polys.first[1].poly, Tri(s, 5));
  for (int i = 0; i < 4; i++) EXPECT_FALSE(Tri(s, i)->flags & D3_POLY_VISIBLE) << i;
  // Particles sort after the scene, by texture (none: index 0).
  EXPECT_EQ(d3_Polys.first[0].key, 0x8000u);
  EXPECT_EQ(d3_Polys.first[1].poly->planes, &d3_PlaneSubsets[0]);
}

TEST_F(DdParticles, TheSquareFacesTheCameraAtItsProjectedSize) {
  Open();
  ParticleSystem* s = System({{10, 20, 200}}, 8.0f);
  d3par_DrawSystems(s);
  ASSERT_EQ(d3_Polys.count, 2);
  const d3_ViewState& v = d3_View;
  const float r = 1.0f / 200, sx = v.Focal * r * 10 + v.CentreX, sy = -v.Focal * r * 20 + v.CentreY;
  const float h = v.Focal * r * 4;
  // Top left, bottom right, bottom left, top right; screen y grows down.
  const float want[4][2] = {{sx - h, sy - h}, {sx + h, sy + h}, {sx - h, sy + h}, {sx + h, sy - h}};
  const float cam[4][2] = {{6, 24}, {14, 16}, {6, 16}, {14, 24}};
  for (int k = 0; k < 4; k++) {
    const d3_Point* p = Pt(s, k);
    EXPECT_NEAR(p->sx, want[k][0], 1e-3) << k;
    EXPECT_NEAR(p->sy, want[k][1], 1e-3) << k;
    EXPECT_FLOAT_EQ(p->x, cam[k][0]) << k;
    EXPECT_FLOAT_EQ(p->y, cam[k][1]) << k;
    EXPECT_FLOAT_EQ(p->z, 200);
    EXPECT_FLOAT_EQ(p->rhw, r);
    EXPECT_TRUE(p->flags & D3_PT_VISIBLE);
    EXPECT_EQ(p->flags & 0x0F, 0) << "inside the viewport";
  }
  const d3_Poly* t0 = Tri(s, 0);
  const d3_Poly* t1 = Tri(s, 1);
  EXPECT_EQ(t0->p0, Pt(s, 0));
  EXPECT_EQ(t0->p1, Pt(s, 1));
  EXPECT_EQ(t0->p2, Pt(s, 2));
  EXPECT_EQ(t1->p0, Pt(s, 0));
  EXPECT_EQ(t1->p1, Pt(s, 3));
  EXPECT_EQ(t1->p2, Pt(s, 1));
  const float uv0[6] = {0, 0, 1, 1, 0, 1}, uv1[6] = {0, 0, 1, 0, 1, 1};
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(t0->uv[k], uv0[k]);
    EXPECT_EQ(t1->uv[k], uv1[k]);
  }
  EXPECT_FLOAT_EQ(d3_FrameFarthest, 200);
}

TEST_F(DdParticles, TheFarDistanceHidesAndTheNearDistanceShows) {
  Open();
  struct Case {
    float z;
    bool visible;
  } cases[] = {{12000, false}, {11999, true}, {4, true}, {3.99f, false}};
  for (const Case& c : cases) {
    d3_Polys.count = d3_Polys.write = 0;
    ParticleSystem* s = System({{0, 0, c.z}}, 0.5f);
    d3par_DrawSystems(s);
    EXPECT_EQ(d3_Polys.count, c.visible ? 2 : 0) << "z " << c.z;
  }
  // Beside the viewport: not listed at all.
  d3_Polys.count = d3_Polys.write = 0;
  d3par_DrawSystems(System({{5000, 0, 100}}));
  EXPECT_EQ(d3_Polys.count, 0);
}

TEST_F(DdParticles, ANearlyFullListTakesWhatFitsInParticleOrder) {
  Open(10);
  d3_Poly dummy = {};
  for (int i = 0; i < 7; i++) ASSERT_TRUE(d3_AppendPoly(&dummy, 1));
  ParticleSystem* s = System({{0, 0, 100}, {4, 0, 100}, {8, 0, 100}});
  d3par_DrawSystems(s);
  ASSERT_EQ(d3_Polys.count, 10);
  EXPECT_EQ(d3_Polys.first[7].poly, Tri(s, 0));
  EXPECT_EQ(d3_Polys.first[8].poly, Tri(s, 1));
  EXPECT_EQ(d3_Polys.first[9].poly, Tri(s, 2));
}

TEST_F(DdParticles, WithoutADeviceTheRedByteCarriesTheLightLevel) {
  Open();
  d3_D3DPath = 0;
  ParticleSystem* s = System({{0, 0, 600}});
  d3par_DrawSystems(s);
  d3_D3DPath = 1;
  ASSERT_EQ(d3_Polys.count, 2);
  // (0.3 x 200 + 0.59 x 80 + 0.11 x 40) x 0.25 = 27.9: level 27.
  const d3_Point* p = Pt(s, 0);
  EXPECT_EQ((p->colour >> 16) & 255, 27u);
  EXPECT_EQ(p->colour & 0xFFFF, (80u << 8) | 40u) << "green and blue stay";
  // The key is the depth over the far distance on a 3 x 2^24 scale.
  EXPECT_EQ(d3_Polys.first[0].key, (uint32_t)(600.0f * (1.0f / 12000.0f) * 16777216.0f * 3.0f));
}

TEST_F(DdParticles, ASystemWhoseUpdateEndsIsDestroyed) {
  Open();
  // Linked into the universe's list as d3p_Create links a system.
  auto* s = (ParticleSystem*)m_alloc_debug(sizeof(ParticleSystem), "test:linked");
  memset((void*)s, 0, sizeof *s);
  s->Count = 1;
  s->Particles = (d3p_Particle*)m_alloc_debug(sizeof(d3p_Particle), "test:particle");
  memset(s->Particles, 0, sizeof(d3p_Particle));
  s->Update = Ends;
  d3_FirstParticles = d3_LastParticles = s;
  EXPECT_EQ(d3p_CountSystems(), 1);
  d3_RenderPass(D3_MASK_ALL, 0);
  EXPECT_EQ(d3p_CountSystems(), 0);
  EXPECT_EQ(d3_FirstParticles, nullptr);
}
