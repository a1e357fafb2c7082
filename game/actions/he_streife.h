// The town watch's eye on a deed, and the idle behaviour of waiting bands.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct Handlung;
struct PlayerRecord;

// In and out of he_StreifeDetect: the building of the deed, how near a
// patrol member must stand (scene units), the action that does the deed,
// and on return the patrol that saw it (null when none).
struct StreifeDetectInfo {
  GebaeudeInst* building;
  float range;
  Handlung* caller;
  Handlung* patrol;
};
// The first free patrol in pool order, not of the caller's owner, with a
// member closer than the range: its members come over and it takes up the
// calling action. 1 when a patrol reacted.
int he_StreifeDetect(StreifeDetectInfo* info);

// Participants that stand idle near a world position walk a few steps or
// gesture; only while the town is the current universe.
void he_CharacterBehavior(Handlung* h, const float pos[3]);

// Where a person's figure stands in the world; false without one. A test
// may put its own positions here.
typedef bool (*he_FigurePosFn)(const PlayerRecord* p, float out[3]);
extern he_FigurePosFn he_FigurePos;
