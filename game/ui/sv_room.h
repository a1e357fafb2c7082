// The people present in the visited building or location and the orders
// the player gives them (the list itself is sv_CommandList of sv_view.h).
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct d3_Supermap;

// Slots of the room-character list; the list ends at its first empty slot.
enum { SV_ROOM_CHARACTERS = 32 };
// Runs frames without drawing until the script has ended.
void sv_WaitScript(int32_t id);
// The selected guards of one patrol sent to the building (or home when it
// is their guard house); the number of guards handled.
int sv_SendPatrol(GebaeudeInst* b);
// A cell of type 0 or 13 gives way to the first walkable of its eight
// neighbours (the cell itself when none is); 0 for a cell off the map.
int sv_WalkableCell(const d3_Supermap* map, int* column, int* row);
