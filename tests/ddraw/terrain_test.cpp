// The floor tiles of game_ddraw: the step by distance and its hysteresis,
// the neighbour rule, the points per side, the shading of a light byte, the
// diagonal table and picking.
#include <cstring>

#include <gtest/gtest.h>

#include "d3fl.h"
#include "d3fl6.h"

namespace {

TEST(DdTerrain, StepByDistanceAndVisibleTiles) {
  struct Case {
    float cells;
    int visible;
    float bias;
    int step;
  } cases[] = {
      // 40 visible tiles: the thresholds are T2 and T4 themselves.
      {39.9f, 40, 0, 1}, {40.1f, 40, 0, 2}, {89.9f, 40, 0, 2}, {90.1f, 40, 0, 4},
      // 30 visible: 10 missing tiles raise both by 4.
      {43.9f, 30, 0, 1}, {44.1f, 30, 0, 2}, {93.9f, 30, 0, 2}, {94.1f, 30, 0, 4},
      // The tile's own bias adds to both.
      {45.0f, 40, 10, 1}, {95.0f, 40, 10, 2}, {100.1f, 40, 10, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3fl_ChooseTileStep(c.cells, c.visible, 40.0f, 90.0f, c.bias), c.step)
        << c.cells << " cells, " << c.visible << " visible, bias " << c.bias;
}

TEST(DdTerrain, ANewStepWaitsEightRebuildsAndIsTakenOnTheNinth) {
  d3fl_StepHold h = {};
  for (int frame = 1; frame <= 8; frame++) EXPECT_EQ(d3fl_HoldStep(&h, 1, 2), 1) << frame;
  EXPECT_EQ(d3fl_HoldStep(&h, 1, 2), 2);
  // A wish that changes starts counting again; an unchanged step resets.
  d3fl_StepHold g = {};
  for (int frame = 0; frame < 5; frame++) EXPECT_EQ(d3fl_HoldStep(&g, 2, 4), 2);
  for (int frame = 0; frame < 8; frame++) EXPECT_EQ(d3fl_HoldStep(&g, 2, 1), 2) << frame;
  EXPECT_EQ(d3fl_HoldStep(&g, 2, 1), 1);
  EXPECT_EQ(d3fl_HoldStep(&g, 2, 2), 2);
  EXPECT_EQ(g.counter, 0);
  // Without a drawn step before there is nothing to hold.
  d3fl_StepHold fresh = {};
  EXPECT_EQ(d3fl_HoldStep(&fresh, 255, 4), 4);
  EXPECT_EQ(d3fl_HoldStep(&fresh, 0, 2), 2);
}

TEST(DdTerrain, NeighbourRuleAndSmallestStep) {
  uint8_t s[64] = {};
  s[0] = 1, s[1] = 4;      // step 4 right of step 1
  s[8] = 4;                // step 4 below step 1 (s[0])
  s[10] = 4, s[11] = 1;    // step 1 right of step 4
  s[20] = 2, s[21] = 4;    // steps 2 and 4 may meet
  d3fl_NeighbourRule(s, 0);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(s[8], 2);
  EXPECT_EQ(s[11], 2);
  EXPECT_EQ(s[10], 4);
  EXPECT_EQ(s[21], 4);
  EXPECT_EQ(s[0], 1);
  // Shift 1: no drawn tile finer than 2; tiles not drawn stay 0.
  uint8_t t[64] = {};
  t[5] = 1;
  t[6] = 4;
  d3fl_NeighbourRule(t, 1);
  EXPECT_EQ(t[5], 2);
  EXPECT_EQ(t[6], 2);
  EXPECT_EQ(t[7], 0);
}

TEST(DdTerrain, TheLastColumnAndRowHaveFourOverStepFewerPoints) {
  struct Case {
    int tile, step, last, points;
  } cases[] = {{32, 1, 0, 33}, {32, 2, 0, 17}, {32, 4, 0, 9}, {32, 1, 1, 29}, {32, 2, 1, 15}, {32, 4, 1, 8},
               {16, 4, 1, 4}, {0, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(d3fl_TilePointCount(c.tile, c.step, c.last), c.points) << c.tile << "/" << c.step << "/" << c.last;
}

TEST(DdTerrain, ShadingOfALightByte) {
  const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
  // Without shading the terms are 0, 0 and 1: the colour is 2 x level.
  EXPECT_EQ(d3fl_ShadeColour(0x05, zero, zero, one), 0x0A0A0Au);
  EXPECT_EQ(d3fl_ShadeColour(0x85, zero, zero, one), 0x0A0A0Au);
  EXPECT_EQ(d3fl_ShadeColour(0x7F, zero, zero, one), 0xFEFEFEu);
  // 0x85, ambient 200, tint 1, point colour 20: 200 + 10 + 20.
  const float amb[3] = {200, 200, 200}, pt[3] = {20, 20, 20};
  EXPECT_EQ(d3fl_ShadeColour(0x85, amb, pt, one), 0xE6E6E6u);
  // Only a point within reach gets the point colour; channels clamp.
  EXPECT_EQ(d3fl_ShadeColour(0x05, amb, pt, one), 0xD2D2D2u);
  const float red[3] = {250, 0, 0}, tint[3] = {1, 0.5f, 0};
  EXPECT_EQ(d3fl_ShadeColour(0x10, red, zero, tint), 0xFF1000u);
}

TEST(DdTerrain, DiagonalTableOfTheLightReach) {
  // Corners top-left, top-right, bottom-left, bottom-right.
  const struct {
    const char* bits;
    int effect;
  } table[16] = {{"0000", 0}, {"0001", 1},  {"0010", -1}, {"0011", 0}, {"0100", -1}, {"0101", 0},
                 {"0110", 1}, {"0111", 1},  {"1000", 1},  {"1001", -1}, {"1010", 0}, {"1011", -1},
                 {"1100", 0}, {"1101", -1}, {"1110", 1},  {"1111", 0}};
  for (const auto& row : table) {
    int v = 0;
    for (int k = 0; k < 4; k++) v = v << 1 | (row.bits[k] == '1');
    EXPECT_EQ(d3fl_DiagonalEffect(v), row.effect) << row.bits;
  }
}

TEST(DdTerrain, PickingTakesTheSmallestScore) {
  const d3fl_PickCandidate pts[] = {
      {100, 100, 50},    // distance 10, depth 50: 10 / 30 x 0.5
      {95, 100, 100},    // distance 5, depth 100: 5 / 30 x 1.0 = 0.1667 (ties the first)
      {101, 90, 20},     // distance ~1.4, depth 20: the smallest
      {150, 150, 1},     // outside the radius
  };
  EXPECT_EQ(d3fl_PickScreenPoint(pts, 4, 100, 90 + 0, 30, 100), 2);
  // The first of two equal scores wins.
  EXPECT_EQ(d3fl_PickScreenPoint(pts, 2, 90, 100, 30, 100), 0);
  EXPECT_EQ(d3fl_PickScreenPoint(pts, 4, 400, 400, 30, 100), -1);
  EXPECT_EQ(d3fl_PickScreenPoint(pts, 4, 100, 100, 0, 100), -1);
}

}  // namespace
