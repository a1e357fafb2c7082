// Actions and events: timed actions (Handlung), message boxes to players,
// laws and crimes.
#pragma once

#include <cstdint>

// A message box to a person (an action of type 17) with an optional jump to
// a building; text is a text number. Returns the slot of the request, -1 refused.
int he_MessageBox(int32_t player_id, int text_id, int32_t geb_id, const char* box_name);
// Sends a value to an action that this machine drives (no-op for others).
int he_SendValue(int32_t handlung_id, int value);
// Starts a given action now (its start one second later) and sends it.
int he_StartNow(int32_t handlung_id);
// The value of a law, -1 when unknown.
int he_GetGesetz(int law);
// Frees every crime whose offender is the person; 0 on success.
int he_ReleaseCrimesOfOffender(int32_t player_id);
// Whether the person is the victim of a crime that is not free.
int he_IsCrimeVictim(int32_t player_id);
