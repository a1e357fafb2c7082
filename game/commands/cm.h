// Command layer: request builders. Every change of shared game state is
// posted as a command and executed in the same order on every machine.
#pragma once

#include <cstdint>

#include "cm_queue.h"

struct PlayerRecord;
struct GameTime;

// Request builders return the request slot, -1 when refused.

// Groups: everything posted between begin and end runs all or none.
int cm_RequestGroupBegin(const char* label);
int cm_RequestGroupEnd(const char* label);

// Creation and goods.
int cm_RequestCreateGebaeude(int prot, int32_t owner_id, uint16_t flags, const uint8_t* extra48);
int cm_RequestMoveWare(int32_t dest, int32_t src, int currency, int32_t amount);
int cm_RequestForceMoveWare(int32_t dest, int32_t src, int currency, int32_t amount);

// Buildings and persons.
int cm_RequestSetGebOwner(int32_t geb_id, int32_t owner_id, int32_t occupant_id);
int cm_RequestSetWohnung(int32_t player_id, int32_t geb_id);
int cm_RequestRemoveGebaeude(int32_t geb_id);

// Field patches: begin, add entries, request. The add calls return 0, or 1
// when the width is not 1, 2 or 4, the field is outside the record or a
// handle, or the entry does not fit the 118 bytes of one patch.
void* cm_BeginFieldPatch(void* record, int32_t id);
int cm_AddFieldDelta(int width, int count, int offset, const void* new_values);
int cm_AddFieldIncrement(int width, int count, int offset, const void* increments);
int cm_AddFieldSet(int width, int count, int offset, const void* values);
int cm_RequestAddFields();
int cm_RequestSetFields();
// Desire deltas of one person (at most 23 per command).
void cm_BeginDesireDeltas(const PlayerRecord* p);
int cm_AddDesireDelta(int index, float delta);
int cm_RequestAddFloats();
int cm_RequestSetFieldBits(int32_t id, int offset, int width, int32_t set_bits, int32_t clear_bits);
int cm_RequestAddFieldFloat(int32_t id, int offset, float value);

// The network game flags of this machine (command 4): 1 it sends the world,
// 4 every player is present, 8 it drives the shared events, 16 it does not.
extern uint32_t cm_NetGameFlags;

// The clock: the time the clock procedure aims at, posted by cm_RequestSetTime.
extern GameTime cm_ClockTarget;
int cm_RequestSetTimeTo(const GameTime* t);
