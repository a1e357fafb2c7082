// The town's universe for the life of a scope: actions that move or find
// objects of the town run while the player stands in a room, and go back to
// the room's universe at the scope's end.
#pragma once

#include "d3.h"

struct he_InTown {
  int saved;
  he_InTown() : saved(d3_CurUniverse) {
    if (saved != 0) d3_SelectUniverse(0, 1);
  }
  ~he_InTown() {
    if (saved > 0) d3_SelectUniverse(saved, 1);
  }
  he_InTown(const he_InTown&) = delete;
  he_InTown& operator=(const he_InTown&) = delete;
};
