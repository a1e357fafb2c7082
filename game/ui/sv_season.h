// What the view does for the interiors beyond their set-up: the light
// tables of the season and waiting for a script to end.
#pragma once

#include "sv_room.h"     // sv_WaitScript
#include "sv_weather.h"  // sv_SetSeasonLightTables

#include <cstdint>

// Refreshes the light tables of the current season.
