// The real-time town phase of a round: the loop over the 3D town, the
// chimney smoke by working hours, entering buildings, jumps, the jail, the
// town-map key and the camera's north key.
#pragma once

#include <cstdint>

// Working hours by season (0 spring .. 3 winter): hour h works while
// begin <= h < end.
extern const float gm_ArbeitsBeginn[4];
extern const float gm_ArbeitsEnde[4];
int lc_IsArbeitszeit(int season, unsigned hour);

// 1 while the town's water ambience may play.
extern uint8_t lc_StadtAmbiente;
// rd_FloorDirty (set when paths changed since the floor was built) is the
// path painter's: lc_paths.h.

// Carries the view into the player's prison when he is not there yet.
void lc_PlayerInJail();
// The town-map key (M) and the status panel's town-map buttons.
void lc_HandleLandkarte();
// The camera's north key (N) in the town.
void lc_CameraNorden();
