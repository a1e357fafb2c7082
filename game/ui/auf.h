// Missions of the players, as the game model asks for them.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Sets the start time of the person's mission to now.
int auf_ResetAuftragZeit(const PlayerRecord* p);
// Sets a mission slot of the person to a value.
int auf_SetAuftrag(const PlayerRecord* p, int slot, int32_t value);
