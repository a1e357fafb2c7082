// Locations: the town phase and the scenes of the world.
#pragma once

#include <cstdint>

// 1 while the real-time town phase runs.
extern int lc_TownPhase;

// The loop of the real-time town phase.
void lc_HandleStadt();
// Empties the table of scene universes.
void init_ResetUniverses();
