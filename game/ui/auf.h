// Missions of the players, as the game model asks for them.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Sets the start time of the person's mission to now.
int auf_ResetAuftragZeit(const PlayerRecord* p);
// Sets a mission slot of the person to a value.
int auf_SetAuftrag(const PlayerRecord* p, int slot, int32_t value);
// Clears the active-mission table.
int auf_InitAuftraege();
// Enters a mission for the person; the new entry, -1 when refused.
int auf_AssignAuftrag(const PlayerRecord* p, int mission);
// The mission choice of a new game: 0 for free play, 255 when the player
// backed out, else the chosen mission.
int auf_ChooseHistorie();

// What the mission watch (an action) reads and marks of the active missions:
// the mission mode (255 none, 254 waiting for the network choice; -1 when
// it cannot be told), the first active mission of a person (-1 none), its
// done flag, and whether its condition holds.
int auf_GetAuftragMode();
int auf_FindActiveAuftrag(int32_t person_id);
int auf_GetAuftragDone(int index);
int auf_SetAuftragDone(int index, int done);
int auf_CheckAuftrag(int index);
