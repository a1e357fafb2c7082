// What the room set-up and the interior loader need of the figures: the
// figures standing in a universe, where each belongs, and showing, placing
// and preparing them when their room is shown.
#pragma once

#include <cstdint>

#include "ch.h"  // ch_ShownBuilding
#include "ch_walk.h"  // ch_GetRandomWalkDummy

struct d3_Object;

// The building whose figures are shown (-1 none).

// Where a figure stands and belongs.
struct ch_FigurePlace {
  int32_t universe;
  int32_t geb_id;    // building it belongs to, -1 none
  int32_t room_id;   // room object it belongs to, -1 none
  int32_t has_cart;
  float pos[3];
};

// Up to max figures standing in the universe; their number, -1 when it
// cannot be told.
int ch_ListFigures(int universe, uint32_t* out, int max);
// Non-zero when the figure is known and out was filled.
int ch_GetFigurePlace(uint32_t figure, ch_FigurePlace* out);
int ch_SetVisible(uint32_t figure, int on);
int ch_SnapToFloor(uint32_t figure, int flag);
// Hangs a cart's figure behind the figure that draws it.
int ch_AttachBehind(uint32_t cart, uint32_t figure);
// An idle-walk dummy of the current scene, null when none.
// Drops the queued action callbacks of every figure in the universe.
int ch_ClearCallbacksOfUniverse(int universe);
// Loads the named motions of a figure ahead of their first use.
int ch_PreloadAnimations(uint32_t figure, int count, const char (*names)[48]);
