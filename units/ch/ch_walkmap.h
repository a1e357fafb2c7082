// The supermaps figures walk on: one per universe, made on first use; free
// cells near a wanted one; cells blocked for a moment while a figure plans
// round others, with a copy of the ground types to put them back.
#pragma once

#include <cstdint>

#include "d3.h"
#include "d3sm.h"

// The universe's supermap, made from its floor on first use; null when the
// universe has no supermap size or the map cannot be made.
d3_Supermap* ch_GetUniverseSupermap(d3_Universe* universe);

// Copies every ground type of the town's supermap (universe 0) or of the
// current universe's supermap into the copy kept for it; other maps are
// ignored.
void ch_BackupGroundTypes(d3_Supermap* map);
// Sets the type of every cell with |dc| + |dr| < radius around the cell,
// outside the outermost ring, on the town's supermap (universe 0) or the
// current universe's; 0 for another universe or without a map.
int ch_MarkCells(int column, int row, int universe, int type, int radius);
// Puts the saved ground types back inside the cells changed since the last
// restore.
void ch_RestoreGroundTypes(d3_Supermap* map);

enum { CH_FREE_NEAREST = 0x01, CH_FREE_EXACT = 0x10 };
// A cell of a type other than 0 and 13 near (column, row), searched over
// growing diamonds up to the radius: with CH_FREE_EXACT or CH_FREE_NEAREST
// the one nearest to the position plus the reference point, else the first
// met. False, with the asked cell as result, when there is none.
bool ch_FindFreeCell(d3_Supermap* map, const float position[3], const float reference[3], int column,
                     int row, int* out_column, int* out_row, int radius, uint32_t flags);
inline bool ch_IsFreeGround(int type) { return type != D3SM_BLOCKED && type != D3SM_BORDER; }
