// The day's weather and the daylight: the tables that the day start rolls
// and that the hourly weather and the thunder of the frame step read, the
// season's times of dawn, noon and dusk, and the light of the 3D scene.
#pragma once

#include <cstdint>

struct GameTime;
struct d3t_RainInfo;
struct d3t_SnowInfo;
struct d3_Sky;
struct d3_SkyLayer;

enum { SV_DAY_HOURS = 24, SV_SKY_LAYERS = 6, SV_DAY_PHASES = 6 };
// Precipitation level of each hour (0 none, 149 or 150 light, 499 or 500
// medium, 999 or 1000 heavy; the odd values mark snow with rain), then the
// storm strength of each hour (0 none; thunder from 1, more often at 3).
extern int32_t sv_RainPerHour[2 * SV_DAY_HOURS];
// The wind of each hour: the sine of its angle, then the cosine (x, y).
extern float sv_WindPerHour[2 * SV_DAY_HOURS];
// 0 not winter, 1 winter with snow, 2 winter with snow and rain; saved with
// the game.
extern int sv_WinterMode;
// The rain and snow chances (percent) of the day's season in the town.
extern int sv_RainChance, sv_SnowChance;
// The rain and snow of the day (null when the day has none), its sky and the
// sky's layer slots (0 and 1 cross-fade the clouds, 2 is the haze) with the
// texture each slot shows ("" none).
extern d3t_RainInfo* sv_Rain;
extern d3t_SnowInfo* sv_Snow;
extern d3_Sky* sv_Sky;
extern d3_SkyLayer* sv_SkyLayers[SV_SKY_LAYERS];
extern char sv_SkyLayerNames[SV_SKY_LAYERS][64];
// The thunder flash: its start tick and length in ticks (0 none); the
// daylight reads it.
extern uint32_t sv_FlashStart, sv_FlashTicks;
// The hour whose weather the frame step applied last (-1: apply the next).
extern int sv_LastWeatherHour;

// A sky preset: a texture name and the layer's mapping values (u scale,
// v scale, v offset).
struct sv_SkyPreset {
  char name[64];
  float values[3];
};
enum { SV_FAIR_SKIES = 7, SV_BAD_SKIES = 3 };
extern const sv_SkyPreset sv_FairSkies[SV_FAIR_SKIES];
extern const sv_SkyPreset sv_BadSkies[SV_BAD_SKIES];

// A sky layer takes a preset's texture (name kept in the slot's name).
int sv_SetSkyLayerTexture(int slot, const sv_SkyPreset* preset);

// The day's six light phase times: dawn begins, dawn ends, full day, dusk
// begins, dusk ends, night.
struct sv_DayTime {
  uint8_t hour, minute;
  int32_t seconds;  // since midnight
};
extern sv_DayTime sv_DayTimes[SV_DAY_PHASES];

// What the daylight remembers between frames.
struct sv_DaylightMemory {
  int32_t last_light;      // -100 after the day start
  int32_t last_universe;
  int32_t last_phase;
  int32_t switch_count;    // lamp switches of the day, 0..2
  int32_t lightning_shown;
  float primed;            // 1.0 after the first update
  int32_t phase;           // last handed to the scene
  float fraction;
};
extern sv_DaylightMemory sv_Daylight;

// 0 spring .. 3 winter.
int sv_GetSeason(const GameTime* t);
// Fills the day-phase times for the season of the time; 1.
int sv_SetSeasonDayTimes(const GameTime* t);
// The weather of the day of the time: roll = 1 draws new values (from the
// lockstep generator), 0 keeps the tables and rebuilds rain, snow, sky and
// lights. 1 when done, -1 without a time.
int sv_InitDayWeather(const GameTime* t, int roll);
// The weather system message's form: the day of the round, at the current
// time of day.
int sv_InitDayWeather(int32_t round, int roll = 1);
// Only the draws of rolling a day: winter mode, hourly levels, storms and
// wind for a rain chance and season.
void sv_RollDayWeather(int rain_chance, int season);
// The season's light colours into the current universe and its lamps.
void sv_SetSeasonLightTables();
// The light value 0..600 of a time of day (seconds since midnight) under
// the day-phase times.
int sv_LightValue(int32_t seconds);
// Per-frame light of the scene from the time (the current time without one).
void sv_SetDaylight(const GameTime* t);
