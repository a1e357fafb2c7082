#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "path_map.h"

namespace {

// Every step of a path goes to one of the 8 neighbours and enters a cell
// the profile can walk.
void ExpectWalkable(const TestMap& m, int profile, const ch_PathList& list) {
  for (int i = 0; i < list.Count; i++) {
    int c = list.Cells[2 * i], r = list.Cells[2 * i + 1];
    EXPECT_GE(ch_PathCost[profile][m.Type(c, r)], 0) << "cell " << c << "," << r;
    if (i) {
      EXPECT_LE(std::abs(c - list.Cells[2 * i - 2]), 1);
      EXPECT_LE(std::abs(r - list.Cells[2 * i - 1]), 1);
      EXPECT_FALSE(c == list.Cells[2 * i - 2] && r == list.Cells[2 * i - 1]);
    }
  }
}

struct MapCase {
  const char* name;
  std::vector<std::string> rows;
  int profile;
  int sc, sr, gc, gr;
  bool found;
  float worst_ratio;  // found cost against the cheapest one
};

std::vector<std::string> Field(int n) {
  std::vector<std::string> rows(n, std::string(n, '.'));
  for (int i = 0; i < n; i++) rows[0][i] = rows[n - 1][i] = rows[i][0] = rows[i][n - 1] = 'B';
  return rows;
}
// A wall down the middle, `thick` columns of `wall` cells, with a gap of
// one cell of `gap` type in one row (none for 0).
std::vector<std::string> Wall(int n, char gap, int gap_row, char wall = 'B', int thick = 1) {
  auto rows = Field(n);
  for (int r = 1; r < n - 1; r++)
    for (int k = 0; k < thick; k++) rows[r][n / 2 + k] = wall;
  if (gap)
    for (int k = 0; k < thick; k++) rows[gap_row][n / 2 + k] = gap;
  return rows;
}

TEST(PathFind, MapsAgainstTextbookAStar) {
  const MapCase cases[] = {
      {"open field", Field(16), 0, 2, 3, 13, 11, true, 1.0f},
      {"open field diagonal", Field(16), 0, 1, 1, 14, 14, true, 1.05f},
      {"wall with a gap", Wall(16, '.', 12), 0, 2, 3, 13, 4, true, 1.1f},
      {"no way through", Wall(16, 0, 0), 0, 2, 3, 13, 4, false, 0},
      {"gate of water closed for walkers", Wall(16, '~', 7), 0, 3, 7, 12, 7, false, 0},
      {"gate of water open for profile 1", Wall(16, '~', 7), 1, 3, 7, 12, 7, true, 1.0f},
      {"gate of rock, a dear passage", Wall(16, '#', 7), 1, 3, 7, 12, 7, true, 1.2f},
      // Blocked ground is only dear (999), and the two ends meet as soon as
      // one touches a cell the other has reached: across a wall one cell
      // thick they meet through it rather than go round by the gap.
      {"thin wall of blocked ground", Wall(16, '.', 12, '#'), 0, 2, 3, 13, 4, true, 3.0f},
      {"thick wall of blocked ground", Wall(32, '.', 26, '#', 4), 0, 4, 5, 26, 6, true, 1.1f},
      {"thick wall with a gap, town size", Wall(64, '.', 50, 'B', 3), 0, 4, 5, 60, 6, true, 1.1f},
  };
  for (const auto& mc : cases) {
    SCOPED_TRACE(mc.name);
    TestMap m(mc.rows);
    ch_PathList list;
    int r = path_Find(&list, m.get(), mc.sc, mc.sr, mc.gc, mc.gr, mc.profile);
    float best = ReferenceAStar(m, mc.profile, mc.sc, mc.sr, mc.gc, mc.gr);
    ASSERT_EQ(r >= 0, mc.found);
    ASSERT_EQ(best >= 0, mc.found);
    if (!mc.found) {
      EXPECT_EQ(list.Count, 0);
      continue;
    }
    EXPECT_EQ(r, mc.sc + mc.sr * (int)mc.rows.size());
    ASSERT_GE(list.Count, 2);
    EXPECT_EQ(list.Cells[0], mc.sc);
    EXPECT_EQ(list.Cells[1], mc.sr);
    EXPECT_EQ(list.Cells[2 * list.Count - 2], mc.gc);
    EXPECT_EQ(list.Cells[2 * list.Count - 1], mc.gr);
    ExpectWalkable(m, mc.profile, list);
    float cost = PathCostOf(m, mc.profile, list);
    EXPECT_GE(cost, best - 0.01f);
    EXPECT_LE(cost, best * mc.worst_ratio + 0.01f);
    printf("  %-36s found %8.2f best %8.2f ratio %.3f cells %d\n", mc.name, cost, best, cost / best, list.Count);
  }
}

TEST(PathFind, PrefersPavingWhereItIsCheap) {
  // A paved lane two rows off the straight line: at cost 1 against 20 for
  // default ground the search takes it.
  auto rows = Field(24);
  for (int c = 2; c < 22; c++) rows[8][c] = '=';
  TestMap m(rows);
  ch_PathList list;
  ASSERT_GE(path_Find(&list, m.get(), 2, 10, 21, 10, 0), 0);
  int on_paving = 0;
  for (int i = 0; i < list.Count; i++) on_paving += m.Type(list.Cells[2 * i], list.Cells[2 * i + 1]) == 6;
  EXPECT_GT(on_paving, 10);
  float best = ReferenceAStar(m, 0, 2, 10, 21, 10);
  float cost = PathCostOf(m, 0, list);
  EXPECT_GE(cost, best - 0.01f);
  // The straight line over default ground would cost 19 x 20.
  EXPECT_LT(cost, 19 * 20.0f);
}

TEST(PathFind, TrivialAndRefusedSearches) {
  TestMap m(Field(16));
  ch_PathList list;
  // From a cell to itself: at once, one cell.
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, 5, 6, 0), 5 + 6 * 16);
  EXPECT_EQ(list.Count, 1);
  EXPECT_EQ(list.Cells[0], 5);
  EXPECT_EQ(list.Cells[1], 6);
  EXPECT_EQ(list.Capacity, CH_PATH_CAPACITY);
  // A border goal (type 13) and a water goal for profile 0 fail at once.
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, 15, 6, 0), -1);
  m.Set(9, 9, 10);
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, 9, 9, 0), -1);
  EXPECT_GE(path_Find(&list, m.get(), 5, 6, 9, 9, 1), 0);
  // Goal bounds are 0 .. n - 1: the last column is on the map, n is not.
  m.Set(15, 6, 1);
  EXPECT_GE(path_Find(&list, m.get(), 5, 6, 15, 6, 0), 0);
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, 16, 6, 0), -1);
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, -1, 6, 0), -1);
  EXPECT_EQ(path_Find(&list, m.get(), 5, 6, 6, 6, 6), -1);  // no such profile
  EXPECT_EQ(path_Find(&list, nullptr, 5, 6, 6, 6, 0), -1);
  d3_Supermap heights_only = m.map;
  heights_only.Cells = nullptr;
  EXPECT_EQ(path_Find(&list, &heights_only, 5, 6, 6, 6, 0), -1);
}

// A winding corridor: walls of border cells (the type no profile enters)
// across every other row with the gap on alternate sides.
std::vector<std::string> Serpentine(int n, int walls) {
  auto rows = Field(n);
  for (int k = 0; k < walls; k++) {
    int r = 2 + 2 * k;
    for (int c = 1; c < n - 1; c++) rows[r][c] = 'B';
    rows[r][k % 2 ? 1 : n - 2] = '.';
  }
  return rows;
}

TEST(PathFind, ALongWindingPathIsFoundWhole) {
  ch_PathList list;
  // 6 walls on a 64 map: about 7 x 62 cells.
  TestMap short_way(Serpentine(64, 6));
  ASSERT_GE(path_Find(&list, short_way.get(), 1, 1, 62, 14, 1), 0);
  EXPECT_EQ(list.Cells[2 * list.Count - 2], 62);
  // 12 walls: over 700 cells. Long walks in a large town are neither cut
  // short nor refused: the whole path comes back.
  TestMap long_way(Serpentine(64, 12));
  const float best = ReferenceAStar(long_way, 1, 1, 1, 62, 26);
  ASSERT_GT(best, 512.0f);
  ASSERT_EQ(path_Find(&list, long_way.get(), 1, 1, 62, 26, 1), 1 + 1 * 64);
  EXPECT_GT(list.Count, 700);
  EXPECT_EQ(list.Cells[2 * list.Count - 2], 62);
  EXPECT_EQ(list.Cells[2 * list.Count - 1], 26);
  ExpectWalkable(long_way, 1, list);
  EXPECT_LE(PathCostOf(long_way, 1, list), best * 1.1f + 0.01f);
  // Its waypoints still end at the goal.
  std::vector<uint8_t> way(2 * (list.Count + 1));
  const int n = ch_ThinPathCells(&list, 2, way.data());
  EXPECT_EQ(way[2 * n - 2], 62);
  EXPECT_EQ(way[2 * n - 1], 26);
}

TEST(PathFind, SearchNumberWrapLeavesNoStaleCells) {
  // One search leaves its marks in map a; 65535 more searches elsewhere
  // bring the 16-bit search number round to the same value. The next search
  // in a must find the same path as a search on an untouched copy.
  auto rows = Wall(32, '.', 20);
  TestMap a(rows), fresh(rows), other(Field(16));
  ch_PathList list, expected;
  ASSERT_GE(path_Find(&list, a.get(), 3, 5, 28, 5, 0), 0);
  const uint16_t first = path_SearchNumber;
  for (int i = 0; i < 65535; i++) path_Find(&list, other.get(), 4, 4, 4, 4, 0);
  EXPECT_NE(path_SearchNumber, 0);
  ASSERT_GE(path_Find(&list, a.get(), 5, 3, 26, 9, 0), 0);
  EXPECT_EQ(path_SearchNumber, (uint16_t)(first + 1)) << "0 is skipped on the wrap";
  ASSERT_GE(path_Find(&expected, fresh.get(), 5, 3, 26, 9, 0), 0);
  ASSERT_EQ(list.Count, expected.Count);
  EXPECT_EQ(0, memcmp(list.Cells, expected.Cells, 2 * list.Count));
}

TEST(PathFind, ThinnedPath) {
  ch_PathList list{};
  list.Count = 5;
  for (int i = 0; i < 5; i++) {
    list.Cells[2 * i] = (uint8_t)(10 + i);
    list.Cells[2 * i + 1] = 7;
  }
  uint8_t out[16];
  // Step 2: entries 1, 3 and the last, 4; the start cell never.
  ASSERT_EQ(ch_ThinPathCells(&list, 2, out), 3);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(out[2], 13);
  EXPECT_EQ(out[4], 14);
  // Step 1 repeats the last cell.
  ASSERT_EQ(ch_ThinPathCells(&list, 1, out), 5);
  EXPECT_EQ(out[6], 14);
  EXPECT_EQ(out[8], 14);
  // One cell: that cell.
  list.Count = 1;
  ASSERT_EQ(ch_ThinPathCells(&list, 2, out), 1);
  EXPECT_EQ(out[0], 10);
  // Step from the cell size: 12 / size rounded, at least 1; 2 for the fast set.
  TestMap m(8, 50.0f), fine(8, 4.0f), fine2(8, 5.0f);
  EXPECT_EQ(ch_ThinStep(m.get(), 0), 1);
  EXPECT_EQ(ch_ThinStep(fine.get(), 0), 3);
  EXPECT_EQ(ch_ThinStep(fine2.get(), 0), 2);
  EXPECT_EQ(ch_ThinStep(m.get(), 1), 2);
}

TEST(PathFind, ThinnedFoundPath) {
  // A found path across an open field thinned with step 3 keeps every third
  // cell after the start and ends on the goal.
  TestMap m(Field(16), 4.0f);
  ch_PathList list;
  ASSERT_GE(path_Find(&list, m.get(), 2, 8, 13, 8, 0), 0);
  ASSERT_EQ(list.Count, 12);
  uint8_t out[2 * 13];
  int k = ch_ThinPathCells(&list, ch_ThinStep(m.get(), 0), out);
  ASSERT_EQ(k, 5);  // entries 1, 4, 7, 10 and 11
  const int columns[] = {3, 6, 9, 12, 13};
  for (int i = 0; i < k; i++) {
    EXPECT_EQ(out[2 * i], columns[i]);
    EXPECT_EQ(out[2 * i + 1], 8);
  }
}

}  // namespace
