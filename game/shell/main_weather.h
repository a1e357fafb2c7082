// The hourly weather and the thunder of the frame step: the decisions, kept
// apart from the scene effects that carry them out.
#pragma once

#include <cstdint>

struct sv_SkyPreset;

enum { SV_SKY_FAIR, SV_SKY_MEDIUM, SV_SKY_BAD };
// What the step of a new hour sets.
struct sv_HourWeather {
  int snow, rain;            // particle amounts; -1 when the day has no such effect
  int snow_drift[2], rain_drift[2];
  int heaviest;              // the largest level of the hour and its two neighbours
  int sky_group;             // SV_SKY_FAIR, SV_SKY_MEDIUM or SV_SKY_BAD
  float speed[3];            // scroll speeds of the cloud layers 0, 1 and the haze
  int haze_alpha, haze_ms;   // the haze's fade
};
// The plan of hour h (0..23) from the day's levels and storm strengths (48)
// and its wind (48: sines, then cosines).
sv_HourWeather sv_PlanHourWeather(int hour, const int32_t* levels, const float* wind, int has_snow, int has_rain);
// A preset of the group for the draw r (any non-negative number); when it
// is the layer's current texture, the next one of its table.
const sv_SkyPreset* sv_PickSkyPreset(int group, int r, const char* current);
// One frame's chance of a thunder flash at a storm strength: 1 when a flash
// starts. Draws from the local generator.
int sv_ThunderStrikes(int strength);
// The sunbeams of one frame: keep, show (and remember the hour) or fade out
// (and forget it). shown_hour is the remembered hour, -1 none; key_t the T
// key pressed in this frame; lucky the frame's chance of 31 in 128 came up.
enum { SV_BEAMS_KEEP, SV_BEAMS_SHOW, SV_BEAMS_FADE };
int sv_SunbeamStep(int universe, int hour, int minute, int32_t level_before, int32_t level_now, int shown_hour,
                   int key_t, int lucky);
// The hour at which sunbeams were shown, -1 none.
extern int sv_SunbeamHour;
