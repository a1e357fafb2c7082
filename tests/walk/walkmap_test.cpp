#include <gtest/gtest.h>

#include "ch_walkmap.h"
#include "path_map.h"

namespace {

TEST(FreeCell, OrderAndNearest) {
  TestMap m(16);
  // Asked cell (5, 5) blocked, with a blocked diamond of radius 1 round it
  // except its right and lower neighbours.
  m.Set(5, 5, 0);
  m.Set(5, 4, 13);
  m.Set(4, 5, 0);
  int c = -1, r = -1;
  // First met: ring 1 in row order, the row above is (5,4) (border), then
  // (4,5) blocked, (6,5) free.
  EXPECT_TRUE(ch_FindFreeCell(m.get(), nullptr, nullptr, 5, 5, &c, &r, 8, 0));
  EXPECT_EQ(c, 6);
  EXPECT_EQ(r, 5);
  // An exact target that is free is taken as it is.
  float here[3];
  d3sm_GetCellPosition(m.get(), 9, 9, here);
  EXPECT_TRUE(ch_FindFreeCell(m.get(), here, here, 9, 9, &c, &r, 8, CH_FREE_EXACT));
  EXPECT_EQ(c, 9);
  EXPECT_EQ(r, 9);
  // Nearest to the position and the reference: both at cell (5, 7), so the
  // free cell of ring 2 below the asked one wins over (6, 5) of ring 1.
  float near[3];
  d3sm_GetCellPosition(m.get(), 5, 7, near);
  EXPECT_TRUE(ch_FindFreeCell(m.get(), near, near, 5, 5, &c, &r, 8, CH_FREE_EXACT));
  EXPECT_EQ(c, 5);
  EXPECT_EQ(r, 7);
  // Without an exact target the reference is the asked cell itself: with
  // the position at (5, 7) the cell between them, (5, 6), is best.
  EXPECT_TRUE(ch_FindFreeCell(m.get(), near, nullptr, 5, 5, &c, &r, 8, CH_FREE_NEAREST));
  EXPECT_EQ(c, 5);
  EXPECT_EQ(r, 6);
}

TEST(FreeCell, NoneWithinTheRadius) {
  TestMap m(16);
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) m.Set(c, r, (c + r) % 2 ? 0 : 13);
  m.Set(10, 8, 1);
  int c = -1, r = -1;
  EXPECT_FALSE(ch_FindFreeCell(m.get(), nullptr, nullptr, 3, 3, &c, &r, 8, 0));
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 3);
  // A radius that reaches the one free cell (12 rings away) finds it.
  EXPECT_TRUE(ch_FindFreeCell(m.get(), nullptr, nullptr, 3, 3, &c, &r, 600, 0));
  EXPECT_EQ(c, 10);
  EXPECT_EQ(r, 8);
  // Row 0 is never searched.
  m.Set(10, 8, 0);
  m.Set(3, 0, 1);
  EXPECT_FALSE(ch_FindFreeCell(m.get(), nullptr, nullptr, 3, 1, &c, &r, 8, 0));
}

TEST(GroundCopies, MarkedCellsAreRestored) {
  TestMap m(16);
  m.Set(7, 7, 6);
  void* const saved = d3_Universes[0].Supermap;
  d3_Universes[0].Supermap = m.get();
  ch_BackupGroundTypes(m.get());
  // Radius 2: the cell and its four neighbours.
  EXPECT_EQ(ch_MarkCells(7, 7, 0, 0, 2), 1);
  EXPECT_EQ(m.Type(7, 7), 0);
  EXPECT_EQ(m.Type(6, 7), 0);
  EXPECT_EQ(m.Type(7, 8), 0);
  EXPECT_EQ(m.Type(6, 6), 1);
  // The outermost ring is never marked.
  EXPECT_EQ(ch_MarkCells(1, 1, 0, 13, 3), 1);
  EXPECT_EQ(m.Type(0, 1), 1);
  EXPECT_EQ(m.Type(1, 1), 13);
  // Universe 5 is neither the town nor the current one.
  EXPECT_EQ(ch_MarkCells(7, 7, 5, 0, 2), 0);
  ch_RestoreGroundTypes(m.get());
  EXPECT_EQ(m.Type(7, 7), 6);
  EXPECT_EQ(m.Type(6, 7), 1);
  EXPECT_EQ(m.Type(1, 1), 1);
  d3_Universes[0].Supermap = saved;
}

}  // namespace
