/*
 * Plays queued figure actions on a small town map and checks where the figures end up and what
 * state is left behind. A test loads a figure at a cell centre, queues an action with ch_AddAction
 * and then steps frames, reading an empty Queue as the end of the action. Obstacles go into the
 * map before the walk that must respect them is queued. Frame caps turn a walk that never ends
 * into a failed check instead of a hang. The thinning test steps no frames and calls the path
 * functions directly.
 */
#include <gtest/gtest.h>

#include "walk_fixture.h"

namespace {

using Walking = FigureWorld;

TEST_F(Walking, FigureWalksByRootMotionToTheTargetCell) {
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  town.Set(12, 10, 0);  // an obstacle on the way
  ch_Action* e = ch_AddAction(f, CH_ACT_WALK, 20, 14, 0);
  ASSERT_NE(e, nullptr);
  int frames = 0;
  while (f->Queue && frames < 4000) {
    Frame(f);
    frames++;
  }
  EXPECT_EQ(f->Queue, nullptr) << "the walk ended";
  // On the position of the target cell, within the last leg's tolerance.
  float goal[3];
  d3sm_GetCellPosition(town.get(), 20, 14, goal);
  // Only x and z are compared, so the height of the ground plays no part.
  EXPECT_LT(std::hypot(f->Mesh->Position[0] - goal[0], f->Mesh->Position[2] - goal[2]), 16.0f);
  EXPECT_GT(frames, 100) << "it walked, it was not put there";
  EXPECT_EQ(f->Motion, nullptr) << "the walking motion ended with the walk";
}

TEST_F(Walking, TwoFiguresMeetingOnACorridorBothArrive) {
  // A corridor three cells wide; the figures walk its length towards each
  // other. The one that sees the other re-plans round it or waits; neither
  // gives up its walk.
  for (int r = 1; r < 31; r++)
    for (int c = 1; c < 31; c++)
      if (r < 9 || r > 11) town.Set(c, r, 13);
  float a_start[3], b_start[3];
  CellCentre(3, 10, a_start);
  CellCentre(27, 10, b_start);
  ch_t* a = ch_Load("figur_T", a_start);
  ch_t* b = ch_Load("figur_T", b_start);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(ch_AddAction(a, CH_ACT_WALK, 27, 10, 0), nullptr);
  ASSERT_NE(ch_AddAction(b, CH_ACT_WALK, 3, 10, 0), nullptr);
  int frames = 0;
  bool met = false;
  // Runs until both queues are empty, so a figure that arrives early keeps being updated while the
  // other one walks.
  while ((a->Queue || b->Queue) && frames < 8000) {
    // The clock moves once per frame and both meshes are animated to the same tick before the
    // single ch_Update, so neither figure runs ahead of the other.
    tb_Ticks = tb_Ticks + 1;
    d3_AnimateObject(a->Mesh, tb_Ticks);
    d3_AnimateObject(b->Mesh, tb_Ticks);
    ch_Update();
    frames++;
    // These signs can be gone again a few frames later, so they are sampled after every update and
    // met stays true once set.
    for (ch_t* q : {a, b})
      met = met || q->RepathCooldown == 4 || (q->Queue && q->Queue->WaitSince != -1) || q->Encounters[0].Figure;
  }
  EXPECT_TRUE(met) << "one of them re-planned or waited";
  EXPECT_EQ(a->Queue, nullptr);
  EXPECT_EQ(b->Queue, nullptr);
  int c, r;
  CellOf(a, &c, &r);
  // Up to three cells short is accepted at either end: 24 for the target column 27, and 6 for the
  // target column 3.
  EXPECT_GE(c, 24) << "a got to the far end";
  CellOf(b, &c, &r);
  EXPECT_LE(c, 6) << "b got to the far end";
}

TEST_F(Walking, WalkWithoutPathEndsAndCallsItsFailure) {
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  for (int r = 1; r < 31; r++) town.Set(10, r, 13);  // a wall nobody crosses
  // Static, so the lambda can count without a capture. It is zeroed separately because its value
  // would survive a repeated run of the test in one process.
  static int failed;
  failed = 0;
  ch_Action* e = ch_AddAction(f, CH_ACT_WALK, 20, 14, 0);
  ASSERT_NE(e, nullptr);
  e->FailCallback = ch_FnHandle([](ch_Action*) {
    failed++;
    return 0;
  });
  // A handful of frames is enough: the action has to fail at once, not after a walk up to the
  // wall.
  for (int i = 0; i < 5 && f->Queue; i++) Frame(f);
  EXPECT_EQ(f->Queue, nullptr);
  EXPECT_EQ(failed, 1);
}

TEST_F(Walking, ExactTargetIsReachedOrDropped) {
  float start[3];
  CellCentre(3, 4, start);
  // With 7 and -6 both offsets are within 15 and the figure must end on the exact point. With 20
  // one offset is beyond it, so the figure ends by the cell instead, clearly away from the exact
  // x.
  struct Case {
    float dx, dz;   // exact target off the target cell's position
    bool kept;      // more than 15 off in some coordinate: dropped
  } cases[] = {{7, -6, true}, {20, 0, false}};
  for (const Case& k : cases) {
    ch_t* f = ch_Load("figur_T", start);
    ASSERT_NE(f, nullptr);
    float cell[3];
    d3sm_GetCellPosition(town.get(), 12, 9, cell);
    ch_Action* e = ch_AddAction(f, CH_ACT_WALK, 12, 9, 0);
    ASSERT_NE(e, nullptr);
    // The flag and the point are filled in after queuing but before the first Frame, so the walk
    // sees them from its first step.
    e->WalkFlags = CH_WF_EXACT;
    const float exact[3] = {cell[0] + k.dx, cell[1], cell[2] + k.dz};
    memcpy(e->ExactTarget, exact, sizeof exact);
    for (int i = 0; i < 4000 && f->Queue; i++) Frame(f);
    EXPECT_EQ(f->Queue, nullptr);
    const float* p = f->Mesh->Position;
    if (k.kept) {
      EXPECT_NEAR(p[0], exact[0], 0.01f);
      EXPECT_NEAR(p[2], exact[2], 0.01f);
    } else {
      EXPECT_GT(std::fabs(p[0] - exact[0]), 5.0f) << "the far exact target was dropped";
    }
    // Both cases start on the same cell, so the first figure has to be gone before the second is
    // loaded.
    ch_Kill(f);
  }
}

TEST_F(Walking, StopRequestEndsTheWalk) {
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(ch_AddAction(f, CH_ACT_WALK, 25, 25, 0), nullptr);
  for (int i = 0; i < 30; i++) Frame(f);
  // The walk must still be under way here, or the empty queue after the stop would prove nothing.
  ASSERT_NE(f->Queue, nullptr);
  ch_StopActions(f);
  Frame(f);
  EXPECT_EQ(f->Queue, nullptr);
  EXPECT_EQ(f->Motion, nullptr);
}

TEST_F(Walking, ReceivedWaypointsWalkOnlyOnceTheyArrive) {
  float start[3];
  CellCentre(4, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  ch_Action* e = ch_AddAction(f, CH_ACT_PATH, 4, 4, 0);
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 60; i++) Frame(f);
  ASSERT_EQ(f->Queue, e) << "it waits for its waypoints";
  ASSERT_EQ(e->WayCount, 256);
  // The position is taken after the first 60 frames, so only movement during the next 60 counts.
  float here[3];
  memcpy(here, f->Mesh->Position, sizeof here);
  for (int i = 0; i < 60; i++) Frame(f);
  EXPECT_LT(std::hypot(f->Mesh->Position[0] - here[0], f->Mesh->Position[2] - here[2]), 1.0f) << "stands still";
  // The driving machine's path arrives: three waypoints along the row.
  uint8_t* w = ch_WaypointData(e->Waypoints);
  ASSERT_NE(w, nullptr);
  const uint8_t cells[][2] = {{7, 4}, {10, 4}, {13, 4}};
  // Waypoints are byte pairs of column and row. Pair 0 is left as it is, so the first cell (7, 4)
  // goes to bytes 2 and 3 and the last to bytes 6 and 7.
  for (int i = 0; i < 3; i++) {
    w[2 * (i + 1)] = cells[i][0];
    w[2 * (i + 1) + 1] = cells[i][1];
  }
  int frames = 0;
  int c = 0, r = 0;
  for (; frames < 3000; frames++) {
    Frame(f);
    CellOf(f, &c, &r);
    // Stops one column before the last waypoint at 13, so the test doesn't depend on how the
    // action ends.
    if (c >= 12) break;
  }
  EXPECT_GE(c, 12) << "it walked to the received waypoints";
  EXPECT_NEAR(r, 4, 1);
}

TEST_F(Walking, IdleWalkGoesToARandomWaitingDummy) {
  float start[3];
  CellCentre(4, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  d3_Object* d = SpawnObject(D3_KIND_DUMMY, "dummy_STEHPLATZ_02");
  float p[3];
  d3sm_GetCellPosition(town.get(), 15, 12, p);
  // Shifts the dummy off the cell's own position, so that ending within 0.01 of it shows the exact
  // point was used and not just the cell.
  p[0] += 10;
  d3_SetObjectPosition(d, p);
  d3_LinkObject(d);
  ASSERT_EQ(ch_GetRandomWalkDummy(), d);
  ASSERT_NE(ch_AddAction(f, CH_ACT_WANDER, 0), nullptr);
  Frame(f);
  ASSERT_NE(f->Queue, nullptr);
  EXPECT_EQ(f->Queue->Type, CH_ACT_WALK) << "the wander put a walk in its place";
  EXPECT_STREQ(f->Queue->Tag, "Walk2RndDummy");
  for (int i = 0; i < 4000 && f->Queue; i++) Frame(f);
  EXPECT_NEAR(f->Mesh->Position[0], p[0], 0.01f) << "ends exactly on the dummy";
  EXPECT_NEAR(f->Mesh->Position[2], p[2], 0.01f);
  // A wander for another universe is dropped.
  ASSERT_NE(ch_AddAction(f, CH_ACT_WANDER, 3), nullptr);
  Frame(f);
  EXPECT_EQ(f->Queue, nullptr);
  d3_RemoveObject(d);
}

TEST_F(Walking, ThinningStepsFollowTheFigureKind) {
  float start[3];
  CellCentre(3, 4, start);
  ch_t* f = ch_Load("figur_T", start);
  ASSERT_NE(f, nullptr);
  ch_PathList list;
  // A straight run down column 3 from row 4 to row 8, which gives the five entries 0 to 4.
  ASSERT_GE(path_Find(&list, town.get(), 3, 4, 3, 8, 0), 0);
  ASSERT_EQ(list.Count, 5);
  uint8_t out[16];
  EXPECT_EQ(ch_ThinPath(f, &list, out, town.get()), 5) << "cells of 50: step 1";
  f->Kind |= CH_KIND_FAST;
  EXPECT_EQ(ch_ThinPath(f, &list, out, town.get()), 3) << "fast set: entries 1, 3 and 4";
  // Odd bytes hold the rows: entries 1, 3 and 4 are rows 5, 7 and 8. The last entry is kept
  // although it breaks the step of two, so the path still ends on its target.
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[3], 7);
  EXPECT_EQ(out[5], 8);
}

}  // namespace
