// What the world set-up needs of the missions: the mission mode (255 free
// play, 254 waiting for the network choice, 0..5 a mission group), a random
// mission of a group for a person, and the mission dialog.
#pragma once

#include <cstdint>

// The mode, -1 when it cannot be told.
int auf_GetModus();
int auf_SetModus(int mode);
// The seed of the mission picks.
void auf_SetSeed(uint32_t seed);
int auf_AssignRandomAuftrag(int32_t person_id, int group, int flag);
int auf_ShowAuftraege(int32_t person_id);
