// Random events: each round the local player's person may meet up to three
// of them; each travels as an action of its own to a random hour of the
// day, where its handler decides what happens.
#pragma once

#include <cstdint>

enum { RANDEV_EVENTS = 69, RANDEV_ROUND_FROM = 8 };
// The handler's verdicts besides 0 (it took place, or was silent).
enum { RANDEV_NO_PERSON = 1, RANDEV_NOT_NOW = 1024 };

// The event generator's state; 0 at program start.
extern uint32_t randev_Seed;
// 0 for n = 0 (the seed stays); else the next value below n.
int randev_Random(int n);
// Posts between 0 and the maximum count of random-event actions for the
// person; the number posted.
int randev_Generate(int max_count, int32_t player_id);
// Runs the event of an action's type data: the handler's verdict, 0 before
// round 8, -1 without type data, 1024 for a missing or jailed person, -2
// for an index above 68.
int randev_Dispatch(const uint8_t* data);

// The event's own handler: 0 it took place (or was silent), 1 no person,
// 1024 it does not apply now, -2 an index past the table.
int randev_RunHandler(const uint8_t* data);

struct Handlung;
void he_AllocRandomEvent(Handlung* h);
void he_RunRandomEvent(Handlung* h);
