// The grim reaper that flies over the roofs of the town while a plague lasts.
// It is a personal every-frame action of each human player: its object, its
// music and its state changes live on that player's machine only.
#pragma once

#include <cstdint>

struct Handlung;
struct d3_Object;

enum { HE_EVT_SENSENMANN = 120 };

void he_AllocEvtSensenmann(Handlung* h);
void he_RunEvtSensenmann(Handlung* h);
// Makes the reaper's object over the building it comes from (or at its
// saved place); 0 when a building or its model is missing.
int he_SensenmannCreate(Handlung* h);
// One flight step towards the target: 1 flying on, 2 arrived, 0 without an
// object or target.
int he_SensenmannFly(Handlung* h);
// Turns the reaper to the target's top at once / by an animated move.
int he_SensenmannFace(Handlung* h);
int he_SensenmannTurn(Handlung* h);
// The length of one flight step at a game speed level over the ticks since
// the last step; a negative tick count (a tick of an earlier run) is none.
float he_SensenmannStepLength(int speed_level, int64_t ticks);
// The reaper's object of this machine, when it still exists (null else).
d3_Object* he_SensenmannObject(const Handlung* h);
// Forgets the object of the action (every action's with -1): a new session
// or a loaded game has none of the objects an earlier one made.
void he_SensenmannForget(int32_t id);
// Whether the reaper's music runs on this machine.
extern bool he_SensenmannMusic;
