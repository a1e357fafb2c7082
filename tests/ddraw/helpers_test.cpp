// The helpers of the second program's interface drawing: screen quads of
// stock textures (their corners, colours, refusal inside a render pass, and
// the "BLACK" quad translucent windows and fades darken with), the 4 x 4
// matrix helpers, and the selection rectangle's four lines.
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "d2_ui.h"
#include "d2_widgets.h"
#include "d3ts.h"
#include "tb.h"
#include "dd_interface_fixture.h"
#include "dd_vesa.h"
#include "rs.h"
#include "sv_panel.h"
#include "sv_view.h"

namespace {

TEST(DdHelpers, AQuadsCornersFollowTheTextureSizeTheFactorsTheTurnAndTheAlpha) {
  d3_Texture t = {};
  t.Size = 32;
  struct Case {
    float angle, alpha;
    uint32_t colour;
    float x[4], y[4];
  };
  // Half width 2 x 0.5 x 32 = 32, half height 1 x 0.5 x 32 = 16 about
  // (100, 50); corners (+, +), (-, +), (-, -), (+, -).
  const Case cases[] = {
      {0.0f, 0.5f, 0x7FFFFFFFu, {132, 68, 68, 132}, {66, 66, 34, 34}},
      {0.0f, 1.0f, 0xFFFFFFFFu, {132, 68, 68, 132}, {66, 66, 34, 34}},
      {0.0f, 0.0f, 0x00FFFFFFu, {132, 68, 68, 132}, {66, 66, 34, 34}},
      // A quarter turn: x = cx - Y, y = cy + X.
      {1.5707963f, 0.5f, 0x7FFFFFFFu, {84, 84, 116, 116}, {82, 18, 18, 82}},
  };
  const float u[4] = {1, 0, 0, 1}, v[4] = {1, 1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " alpha " << c.alpha);
    rs_Vertex q[4];
    d3_QuadVertices(&t, 100, 50, c.angle, 2.0f, 1.0f, c.alpha, q);
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(q[k].x, c.x[k], 1e-3) << k;
      EXPECT_NEAR(q[k].y, c.y[k], 1e-3) << k;
      EXPECT_EQ(q[k].diffuse, c.colour) << k;
      EXPECT_EQ(q[k].specular, 0u);
      EXPECT_EQ(q[k].z, 0.0f);
      EXPECT_EQ(q[k].rhw, 1.0f);
      EXPECT_EQ(q[k].u, u[k]);
      EXPECT_EQ(q[k].v, v[k]);
    }
  }
}

TEST(DdHelpers, TheMatrixHelpers) {
  float id[16];
  d3m_IdentityMatrix(id);
  for (int i = 0; i < 16; i++) EXPECT_EQ(id[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  // A singular matrix (two equal rows) gives its transpose.
  const float singular[16] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
  float inv[16];
  d3m_InvertMatrix(singular, inv);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(inv[i * 4 + j], singular[j * 4 + i]) << i << "," << j;
  // A scale by 2, 4, 5 moved by (3, -2, 7): the inverse times it is the
  // identity.
  const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 3, -2, 7, 1};
  d3m_InvertMatrix(m, inv);
  float back[16];
  d3m_TransformVector(m, inv, back);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(back[i], id[i], 1e-6) << i;
  // The product's fourth row is a's fourth row through b's 3 x 3 part plus
  // b's fourth row.
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  float r[16];
  d3m_TransformVector(m, turn, r);
  const float want[16] = {0, 2, 0, 0, -4, 0, 0, 0, 0, 0, 5, 0, 2 + 10, 3 + 20, 7 + 30, 1};
  for (int i = 0; i < 16; i++) EXPECT_NEAR(r[i], want[i], 1e-6) << i;
}

// The screen's pixel at x, y split into 8-bit channels.
void QuadPixel(int x, int y, int* r, int* g, int* b) {
  gfx_LockSurface(d2_ScreenSurface);
  uint16_t p = ((const uint16_t*)(d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch))[x];
  gfx_UnlockSurface(d2_ScreenSurface);
  uint8_t rr, gg, bb;
  dd_SplitColor(p, &rr, &gg, &bb);
  *r = rr, *g = gg, *b = bb;
}

// White as the 16-bit screen holds it, its channels summed.
int WhiteSum() {
  uint8_t r, g, b;
  dd_SplitColor((uint16_t)dd_MakeColor(255, 255, 255), &r, &g, &b);
  return r + g + b;
}

void QuadWhiteScreen() {
  gfx_LockSurface(d2_ScreenSurface);
  for (int y = 0; y < 600; y++) {
    uint16_t* row = (uint16_t*)(d2_ScreenSurface->pixels + (size_t)y * d2_ScreenSurface->pitch);
    for (int x = 0; x < 800; x++) row[x] = (uint16_t)dd_MakeColor(255, 255, 255);
  }
  gfx_UnlockSurface(d2_ScreenSurface);
}

TEST_F(DdInterface, TheBlackTextureOpensAndItsQuadDarkensByTheAlpha) {
  // The demo tree has the "BLACK" texture, so the transparency is there.
  ASSERT_NE(d2_BlackTexture, nullptr);
  ASSERT_EQ(d2_Black(), d2_BlackTexture);
  d3_Texture* t = reinterpret_cast<d3_Texture*>(d2_BlackTexture);
  EXPECT_EQ(t->RefCount > 0, true);
  EXPECT_STRCASEEQ(t->Name, "BLACK");
  QuadWhiteScreen();
  gfx_SetScreenRect(0, 0, 800, 600);
  d3_RenderNesting = 1;   // as inside a render pass
  EXPECT_EQ(d3_DrawQuad(t, 150, 150, 0, 2, 2, 0.5f), 0);
  d3_RenderNesting = 0;
  int r, g, b;
  QuadPixel(150, 150, &r, &g, &b);
  EXPECT_EQ(r + g + b, WhiteSum()) << "a refused quad drew";
  // Black at alpha 127 / 255 over white leaves 128 of 255 (within the
  // 16-bit format's steps); the quad covers 100 x 60 pixels and no more.
  ASSERT_EQ(shp_DrawTextureStretched(100, 120, 100, 60, d2_Black(), 0.5f), 1);
  for (auto [x, y, inside] : {std::tuple{100, 120, 1}, {199, 179, 1}, {150, 150, 1}, {99, 150, 0}, {200, 150, 0},
                              {150, 119, 0}, {150, 180, 0}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    QuadPixel(x, y, &r, &g, &b);
    if (inside) {
      EXPECT_NEAR(r, 128, 8);
      EXPECT_NEAR(g, 128, 4);
      EXPECT_NEAR(b, 128, 8);
    } else {
      EXPECT_EQ(r + g + b, WhiteSum());
    }
  }
  // Alpha 1 is black, and alpha 0 leaves the screen.
  ASSERT_EQ(shp_DrawTextureStretched(300, 300, 10, 10, d2_Black(), 1.0f), 1);
  QuadPixel(305, 305, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  ASSERT_EQ(shp_DrawTextureStretched(400, 300, 10, 10, d2_Black(), 0.0f), 1);
  QuadPixel(405, 305, &r, &g, &b);
  EXPECT_EQ(r + g + b, WhiteSum());
}

TEST_F(DdInterface, TheSelectionRectangleDrawsFourWhiteLines) {
  gfx_LockSurface(d2_ScreenSurface);
  gfx_ClearSurface(d2_ScreenSurface);
  gfx_UnlockSurface(d2_ScreenSurface);
  const unsigned before = err_MessageCount();
  sv_SelectionRect = {1, 40, 30, 90, 70};
  sv_DrawSelectionRect();
  sv_SelectionRect.active = 0;
  EXPECT_EQ(err_MessageCount(), before) << err_LastMessage();
  int r, g, b;
  // Each line leaves out its end point; the right one reaches one further
  // down, so all four corners are closed.
  for (auto [x, y, lit] : {std::tuple{40, 30, 1}, {65, 30, 1}, {90, 30, 1}, {90, 50, 1}, {90, 70, 1}, {65, 70, 1},
                           {40, 70, 1}, {40, 50, 1}, {65, 50, 0}, {39, 50, 0}, {91, 50, 0}, {65, 29, 0}, {90, 71, 0},
                           {65, 71, 0}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    QuadPixel(x, y, &r, &g, &b);
    EXPECT_EQ(r + g + b, lit ? WhiteSum() : 0);
  }
  // An inactive rectangle draws nothing.
  sv_SelectionRect = {0, 10, 10, 20, 20};
  sv_DrawSelectionRect();
  QuadPixel(15, 10, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
}

// A fade's alpha follows the time since its start, but a frame that comes 4
// or more ticks after its last drawing moves it by 3 ticks only.
TEST_F(DdInterface, AFadesAlphaFollowsTheElapsedTimeWithTheFourTickRule) {
  struct Case {
    uint32_t since_start, since_drawn;
    int flags;
    float alpha;   // elapsed / duration 10, or 1 minus that when lightening
  };
  const Case cases[] = {
      {8, 1, D2_FADE_DARKEN, 0.8f},  {8, 3, D2_FADE_DARKEN, 0.8f},   // fewer than 4 ticks: the real time
      {8, 4, D2_FADE_DARKEN, 0.7f},  {8, 6, D2_FADE_DARKEN, 0.5f},   // 8 - 4 + 3, 8 - 6 + 3
      {8, 1, D2_FADE_LIGHTEN, 0.2f}, {8, 6, D2_FADE_LIGHTEN, 0.5f},
      {30, 1, D2_FADE_DARKEN, 1.0f},                                  // clamped
  };
  const uint32_t now = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.since_start << " " << c.since_drawn << " flags " << c.flags);
    QuadWhiteScreen();
    gfx_SetScreenRect(0, 0, 800, 600);
    d2_FadeInfo* f = d2_OpenFade(200, 200, 40, 40, "BLACK", 10, c.flags);
    ASSERT_NE(f, nullptr);
    tb_RealTicks = now;
    f->start = now - c.since_start;
    f->last_drawn = now - c.since_drawn;
    d2_DrawFades();
    EXPECT_EQ(f->last_drawn, now);
    int r, g, b;
    QuadPixel(220, 220, &r, &g, &b);
    // Black at alpha (int)(a x 255) over white.
    const int want = 255 - (int)(c.alpha * 255.0f);
    EXPECT_NEAR(g, want, 6);
    d2_KillFade(f);
  }
}

// Beside the 3D view a fade's strips are restored: right of and below the
// view after each drawing, above it too on its last.
TEST_F(DdInterface, AFadeRecordsTheStripsBesideTheView) {
  struct Case {
    int32_t view[4];
    int x, y, w, h, ending;
    std::vector<d2_DirtyRect> want;
  };
  const std::vector<Case> cases = {
      {{0, 0, 694, 600}, 0, 0, 800, 600, 0, {{694, 0, 106, 600}}},
      {{0, 100, 694, 500}, 0, 0, 800, 600, 0, {{694, 0, 106, 600}, {0, 500, 800, 100}}},
      {{0, 100, 694, 500}, 0, 0, 800, 600, 1, {{694, 0, 106, 600}, {0, 0, 800, 100}, {0, 500, 800, 100}}},
      // Inside the view: nothing to restore.
      {{0, 100, 694, 500}, 100, 150, 200, 200, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fade " << c.x << "," << c.y << " " << c.w << "x" << c.h << " ending " << c.ending);
    d2_ResetDirtyRects();
    memcpy(d2_ExcludeRect, c.view, sizeof d2_ExcludeRect);
    d2_FadeInfo* f = d2_OpenFade(c.x, c.y, c.w, c.h, "BLACK", 10, D2_FADE_DARKEN | (c.ending ? D2_FADE_AUTO_FREE : 0));
    ASSERT_NE(f, nullptr);
    if (c.ending) f->flags |= D2_FADE_DONE;
    d2_RedrawCount[d2_RedrawList] = 0;
    d2w_NoteFadeStrips(*f, c.ending);
    const int list = d2_RedrawList;
    ASSERT_EQ(d2_RedrawCount[list], (int)c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) {
      const d2_DirtyRect& r = d2_RedrawInfo[list][i];
      EXPECT_EQ(r.x, c.want[i].x) << i;
      EXPECT_EQ(r.y, c.want[i].y) << i;
      EXPECT_EQ(r.width, c.want[i].width) << i;
      EXPECT_EQ(r.height, c.want[i].height) << i;
    }
    d2_KillFade(f);
  }
  memset(d2_ExcludeRect, 0, sizeof d2_ExcludeRect);
  d2_ResetDirtyRects();
}

}  // namespace
