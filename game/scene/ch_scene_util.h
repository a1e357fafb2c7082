// Helpers the game-side figure code shares: the town's universe, the kinds
// of object a dummy may be, work done in another universe, and an object's
// place in the world.
#pragma once

#include <cstdint>

#include "d3.h"

namespace ch_scene {

constexpr int kTown = 0;
// Kinds of object a dummy may be, for the lookups by name of the commands.
constexpr uint32_t kDummyMask = D3_MASK_POINT | D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_DUMMY;

// Runs work with a universe current and goes back to the one before.
struct InUniverse {
  int previous;
  explicit InUniverse(int u) : previous(d3_CurrentUniverse()) {
    if (u != previous) d3_SelectUniverse(u, 1);
  }
  ~InUniverse() {
    if (d3_CurrentUniverse() != previous) d3_SelectUniverse(previous, 1);
  }
  InUniverse(const InUniverse&) = delete;
  InUniverse& operator=(const InUniverse&) = delete;
};

// The world walk starts from the object's own place (it adds the offsets
// and the parents' placements): from a zero point a door dummy would stand
// at its building's middle and a top-level object at the origin.
inline void world_pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }

}  // namespace ch_scene
