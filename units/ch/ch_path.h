// Path finding on a universe's supermap: a weighted grid search run from
// both ends at once, its cost table per walking profile, and the path list
// it fills.
#pragma once

#include <cstdint>

#include "d3sm.h"

// A path never enters a cell twice, so a list with room for every cell of
// the largest supermap (256 x 256) holds any path the search can find:
// long walks across a large town are never refused for their length.
enum { CH_PATH_CAPACITY = 256 * 256, CH_PATH_PROFILES = 6, CH_GROUND_TYPES = 15 };

struct ch_PathList {
  int32_t Count;
  int32_t Capacity;                       // set to CH_PATH_CAPACITY before each search
  uint8_t Cells[2 * CH_PATH_CAPACITY];    // (column, row) byte pairs from the start to the goal
};

// Cost of entering a cell per profile and ground type; negative: impassable.
extern const float ch_PathCost[CH_PATH_PROFILES][CH_GROUND_TYPES];

// The search number shared by every search; 0 is never used, so the zeroed
// cells of a new supermap count as untouched.
extern uint16_t path_SearchNumber;

// -1 when there is no supermap with cells, a cell lies outside 0 .. n - 1,
// the profile is unknown or no path exists; else the start cell index with
// the list filled.
int path_Find(ch_PathList* list, d3_Supermap* map, int start_column, int start_row, int goal_column,
              int goal_row, int profile);

// Path entries 1, 1 + step, 1 + 2 step ... and always the last one, as
// (column, row) pairs into out (room for list->Count + 1 pairs); the count.
int ch_ThinPathCells(const ch_PathList* list, int step, uint8_t* out);
// The thinning step of a supermap's cells: 12 / cell size rounded, at least
// 1; 2 for the fast walking set.
int ch_ThinStep(const d3_Supermap* map, int fast_set);

// The search fields of a cell as the search left them (for inspection).
struct path_CellState {
  uint16_t Stamp;
  float CostTotal, CostSoFar, CostGuess;
  uint8_t SearchFlags;
  uint16_t OpenNext, OpenPrev, PathNext;
};
path_CellState path_GetCellState(const d3_Supermap* map, int index);
enum { PATH_OPEN = 1, PATH_CLOSED = 2, PATH_FROM_START = 4, PATH_FROM_GOAL = 8 };
