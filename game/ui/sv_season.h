// What the view does for the interiors beyond their set-up: the light
// tables of the season and waiting for a script to end.
#pragma once

#include "sv_weather.h"  // sv_SetSeasonLightTables

#include <cstdint>

// Refreshes the light tables of the current season.
// Runs frames until the script of the id has ended.
void sv_WaitScript(int32_t script_id);
