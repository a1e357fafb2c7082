// Helpers shared by the files of the figure module.
#pragma once

#include "ch.h"

// Index of a universe record, -1 for none.
int ch_UniverseIndex(const d3_Universe* u);
// A quick visit of a figure's universe: ch_Enter returns the universe to
// go back to with ch_Leave.
int ch_Enter(const d3_Universe* u);
void ch_Leave(int previous);
// The root motion a slot has carried so far, applied to the object (only
// streams that keep their root in the frames carry one).
void ch_ApplyRootStep(d3_Object* o, d3_MorphSlot* ms);
// Stops a slot of the figure's mesh.
void ch_StopSlot(ch_t* f, d3_MorphSlot* ms);
// The per-universe value of a slot: 2 for motions inside buildings, -1 for
// blends and for everything in the town.
void ch_SetSlotPlace(const ch_t* f, d3_MorphSlot* ms, int blend);
// Heading of an object: the angle between (0, 0, 1) and its world direction of (0, 0, 1).
float ch_Heading(const d3_Object* o);
