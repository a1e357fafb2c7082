// The day's weather as the day start of the in-game interface sets it, read
// by the hourly weather and the thunder of the frame step.
#pragma once

#include <cstdint>

struct d3t_RainInfo;
struct d3t_SnowInfo;
struct d3sky_Sky;
struct d3sky_Layer;

enum { SV_DAY_HOURS = 24, SV_SKY_LAYERS = 6 };
// Precipitation level of each hour (0 none, 149 or 150 light, 499 or 500
// medium, 999 or 1000 heavy; the odd values mark snow with rain), then the
// storm strength of each hour (0 none; thunder from 1, more often at 3).
extern int32_t sv_RainPerHour[2 * SV_DAY_HOURS];
// The wind of each hour: the sine of its angle, then the cosine (x, y).
extern float sv_WindPerHour[2 * SV_DAY_HOURS];
// The rain and snow of the day (null when the day has none), its sky and the
// sky's layer slots (0 and 1 cross-fade the clouds, 2 is the haze).
extern d3t_RainInfo* sv_Rain;
extern d3t_SnowInfo* sv_Snow;
extern d3sky_Sky* sv_Sky;
extern d3sky_Layer* sv_SkyLayers[SV_SKY_LAYERS];
// The thunder flash: its start tick and length in ticks (0 none); the
// daylight reads it.
extern uint32_t sv_FlashStart, sv_FlashTicks;

// A sky preset: a texture name and the layer's mapping values.
struct sv_SkyPreset {
  char name[64];
  float values[3];
};
enum { SV_FAIR_SKIES = 7, SV_BAD_SKIES = 3 };
extern const sv_SkyPreset sv_FairSkies[SV_FAIR_SKIES];
extern const sv_SkyPreset sv_BadSkies[SV_BAD_SKIES];
