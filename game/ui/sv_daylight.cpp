// The weather of a game day and the light of the scene. Rolling draws from
// the lockstep generator right after the weather message reseeded it, so
// every machine gets the same day; what follows (particles, sky, lamps)
// is each machine's own picture and draws from the local generator.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "d3_weather.h"
#include "d3sky.h"
#include "d3t.h"
#include "gm.h"
#include "lc_stadt.h"
#include "sv_view.h"
#include "sv_weather.h"
#include "tb.h"

// Builds a day's weather once and then turns the clock into scene light again and again.
// sv_InitDayWeather rolls the hourly rain and wind if asked, prepares precipitation, sky layers
// and the colour tables of the universes that have a floor, and ends with a first sv_SetDaylight.
// That call maps the time through sv_LightValue to 0..600, whose hundreds are the day phase and
// whose rest is the way to the next one. sv_SetSeasonDayTimes must have filled sv_DayTimes before,
// or the light stays at 600. sv_Daylight remembers what was last set, so that small changes are
// skipped.
sv_DayTime sv_DayTimes[SV_DAY_PHASES];
sv_DaylightMemory sv_Daylight = {-100, -1, -1, 0, 0, 0.0f, 0, 0.0f};

namespace {

constexpr float kPi = 3.14159265358979f;
// Radians, about 10 degrees: the most the wind turns in an hour.
constexpr float kWindTurn = 0.175f;
enum { kTownUniverse = 0, kDarkLayer = 2 };

struct HourMinute {
  uint8_t hour, minute;
};
// One row per season with the starts of the six phases. The times must rise within a row, since
// sv_LightValue divides by the spans between them.
constexpr HourMinute kSeasonTimes[4][SV_DAY_PHASES] = {
    {{6, 30}, {8, 30}, {10, 30}, {17, 30}, {19, 30}, {21, 30}},
    {{5, 0}, {7, 0}, {9, 0}, {19, 0}, {21, 0}, {23, 0}},
    {{7, 0}, {9, 0}, {11, 0}, {17, 0}, {19, 0}, {21, 0}},
    {{8, 0}, {10, 0}, {11, 30}, {16, 0}, {17, 0}, {19, 0}},
};

// By winter or not, then phase, then red, green and blue; the fourth number is not read. The first
// and last rows are equal, so light 0 and light 600 share their colours across midnight.
constexpr float kAmbient[2][7][4] = {
    {{26, 15, 71, 0}, {23, 34, 55, 0}, {68, 51, 43, 0}, {99, 78, 40, 0}, {71, 56, 37, 0}, {34, 22, 52, 0},
     {26, 15, 71, 0}},
    {{17, 15, 71, 0}, {14, 27, 58, 0}, {14, 22, 58, 0}, {20, 32, 55, 0}, {20, 24, 61, 0}, {20, 12, 46, 0},
     {17, 15, 71, 0}},
};
// [winter][alternate][row]
constexpr float kLamps[2][2][6][4] = {
    {{{133, 131, 255, 307}, {119, 143, 218, 350}, {213, 180, 160, 375}, {255, 206, 123, 511},
      {255, 185, 86, 511}, {162, 129, 197, 326}},
     {{133, 112, 255, 472}, {111, 141, 181, 453}, {187, 211, 154, 370}, {255, 194, 117, 511},
      {255, 175, 58, 414}, {204, 192, 181, 419}}},
    {{{116, 131, 255, 273}, {108, 143, 200, 302}, {125, 177, 160, 321}, {142, 199, 221, 341},
      {167, 175, 172, 346}, {142, 138, 200, 355}},
     {{133, 112, 255, 321}, {119, 148, 144, 438}, {122, 146, 144, 375}, {147, 182, 197, 355},
      {136, 129, 144, 336}, {154, 192, 206, 311}}},
};

// Brings an amount down to one of four levels and keeps its lowest bit: 300 gives 149, 251 gives
// 150, 700 gives 499 and 701 gives 1000.
int Quantise(int v) {
  if (v > 700) return 999 + (v & 1);
  if (v > 500) return 499 + (v & 1);
  if (v > 250) return 149 + (v & 1);
  return 0;
}

// The town's chance of the season; the city file is outside input, so a
// value outside 0..100 is taken at the nearer end.
int Chance(const int32_t table[4], int season) {
  const int v = table[season & 3];
  return v < 0 ? 0 : v > 100 ? 100 : v;
}

const StadtRecord* PlayedTown() {
  const int t = gm_CurrentTown;
  return &init_StadtRecords[(t >= 0 && t < LC_TOWNS) ? t : 0];
}

signed char SeasonLampCallback(d3_Object* o, void*) {
  // Skipped objects also return 1, so that the walk goes on to the next one.
  if (o->Kind != D3_KIND_PLIGHT || o->Name[0] != 'p' || !o->LightInfo) return 1;
  // A lamp marked in its light block's last word takes the second colour set.
  const float(*rows)[4] = kLamps[sv_WinterMode != 0][o->LightInfo->Reserved != 0];
  for (int i = 0; i < 6; i++) {
    d3_LightKey& k = o->LightInfo->Keys[i];
    for (int c = 0; c < 3; c++) k.Colour[c] = rows[i][c];
    k.Intensity = rows[i][3];
  }
  return 1;
}

// Lamps switch on and off at slightly different moments: each gets its own
// lead (dawn) or lag (dusk) against the day phase.
signed char LightFadeCallback(d3_Object* o, void* arg) {
  if (!o->LightInfo || (o->Kind != D3_KIND_LIGHT && o->Kind != D3_KIND_FLICKER)) return 1;
  const float sign = *static_cast<const float*>(arg);
  // The size lies between 0.3 and 0.9: a draw of 0.5 gives 0.6 at dawn and -0.6 at dusk.
  o->LightInfo->PhaseOffset = sign * (0.3f + LocalRandomFloat() * 0.6f);
  return 1;
}

// The selected universe keeps its floor in the d3_Cur globals and the others in the table, so the
// place to look depends on u.
bool HasFloor(int u) {
  if (u == d3_CurUniverse) return d3_CurFloor != nullptr;
  return d3_Universes[u].Floor != nullptr;
}

// Returns a reference, so that SetUpSky can store a new sky in whichever of the two places is in
// force.
void*& TownSky() {
  return d3_CurUniverse == kTownUniverse ? d3_CurSky : d3_Universes[kTownUniverse].Sky;
}

void SetUpSky() {
  // The sky may have gone with its universe since the last day; then its
  // layers went too.
  void*& slot = TownSky();
  // Another sky in the slot means the remembered layers belong to a sky that is gone; they are
  // forgotten, not removed through the new one.
  if (!sv_Sky || slot != sv_Sky) {
    sv_Sky = (d3_Sky*)slot;
    for (auto& l : sv_SkyLayers) l = nullptr;
    if (!sv_Sky) {
      sv_Sky = d3sky_Create(-0.95f, -0.2f, 600.0f);
      slot = sv_Sky;
    }
  }
  if (!sv_Sky) return;
  for (int i = 0; i < SV_SKY_LAYERS; i++) {
    if (sv_SkyLayers[i]) d3sky_RemoveLayer(sv_Sky, sv_SkyLayers[i]);
    sv_SkyLayers[i] = nullptr;
    sv_SkyLayerNames[i][0] = 0;
  }
  // The third entry lands in the layer kDarkLayer, whose alpha sv_SetDaylight reads as the fog
  // strength.
  const sv_SkyPreset* start[3] = {&sv_FairSkies[0], &sv_FairSkies[1], &sv_BadSkies[2]};
  for (int i = 0; i < 3; i++) {
    const sv_SkyPreset* p = start[i];
    sv_SkyLayers[i] = d3sky_CreateLayer(sv_Sky, 0, p->name, 0xFF, p->values[0], 0.0f, p->values[1], p->values[2]);
    if (!sv_SkyLayers[i]) continue;
    // The precision limits how much of the name is read and leaves room for the closing zero.
    snprintf(sv_SkyLayerNames[i], sizeof sv_SkyLayerNames[i], "%.*s", (int)sizeof sv_SkyLayerNames[i] - 1, p->name);
    d3sky_SetLayerSpeed(sv_Sky, sv_SkyLayers[i], 0.0f);
  }
}

// Winter mode 0 keeps rain alone, 1 snow alone and 2 both. An object that exists already is kept,
// so most counts only when one is created.
void SetUpPrecipitation(int most) {
  if (sv_WinterMode == 0) {
    if (sv_Snow) d3t_DestroySnow(sv_Snow);
    sv_Snow = nullptr;
    if (!sv_Rain) sv_Rain = d3t_CreateRain(most);
    if (sv_Rain) d3t_SetRainDrops(sv_Rain, 1, 0, 0);
    return;
  }
  if (sv_WinterMode == 1) {
    if (sv_Rain) d3t_DestroyRain(sv_Rain);
    sv_Rain = nullptr;
  } else if (!sv_Rain) {
    sv_Rain = d3t_CreateRain(most);
  }
  if (!sv_Snow) sv_Snow = d3t_CreateSnow(most);
  if (sv_Snow) {
    d3t_SetSnowFlakes(sv_Snow, 2, 0, 0, 3, 255);
    d3t_SetSnowFlakes(sv_Snow, 1, 0, 0);
  }
}

int32_t Seconds(const GameTime* t) { return (int32_t)t->hour * 3600 + t->minute * 60 + t->second; }

}  // namespace

int sv_GetSeason(const GameTime* t) { return gm_GetSeason(t) & 3; }

int sv_SetSeasonDayTimes(const GameTime* t) {
  // Without a time, the first season's row is used.
  const int s = t ? sv_GetSeason(t) : 0;
  for (int i = 0; i < SV_DAY_PHASES; i++) {
    sv_DayTimes[i].hour = kSeasonTimes[s][i].hour;
    sv_DayTimes[i].minute = kSeasonTimes[s][i].minute;
    sv_DayTimes[i].seconds = kSeasonTimes[s][i].hour * 3600 + kSeasonTimes[s][i].minute * 60;
  }
  return 1;
}

// The draws and their order are part of the result: a draw added, dropped or moved shifts all
// later ones. Machines agree only if they come here with the same p and season.
void sv_RollDayWeather(int p, int season) {
  p = p < 0 ? 0 : p > 100 ? 100 : p;
  if (season == 3)
    sv_WinterMode = RandomInt(100) < p / 2 ? 2 : 1;
  else
    sv_WinterMode = 0;
  for (int32_t& v : sv_RainPerHour) v = 0;
  for (int h = 0; h < SV_DAY_HOURS; h++) {
    // With p = 80, a draw of 45 makes the hour wet, and an amount of 720 is then stored as 999.
    // With p = 0 no hour is wet and RandomInt(0) is not called.
    const int v = RandomInt(100) < p ? RandomInt(10 * p) : 0;
    sv_RainPerHour[h] = Quantise(v);
    // The second half of the array holds an extra value per hour, drawn only outside winter and at
    // the top level, 999 or 1000.
    sv_RainPerHour[SV_DAY_HOURS + h] = (sv_WinterMode == 0 && sv_RainPerHour[h] >= 999) ? RandomInt(3) : 0;
  }
  float angle = RandomFloat() * 2.0f * kPi;
  // The turning direction is drawn once, so the wind does not swing back within the day.
  const float step = RandomNext() < 0x4000 ? kWindTurn : -kWindTurn;
  for (int h = 0; h < SV_DAY_HOURS; h++) {
    // The direction is stored as sine in the first half and cosine in the second.
    sv_WindPerHour[h] = std::sin(angle);
    sv_WindPerHour[SV_DAY_HOURS + h] = std::cos(angle);
    angle += RandomFloat() * step;
  }
}

void sv_SetSeasonLightTables() {
  // Works on the selected universe and does nothing when that has no floor.
  if (!d3_CurFloor) return;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_PLIGHT, SeasonLampCallback, nullptr);
  const float(*rows)[4] = kAmbient[sv_WinterMode != 0];
  for (int i = 0; i < D3_DAYPHASES; i++)
    for (int c = 0; c < 3; c++) {
      // Both the universe's own table and the one in use are written, so that they do not differ.
      d3_CurUniversePtr->DayPhases[i].Ambient[c] = rows[i][c];
      d3_DayPhases[i].Ambient[c] = rows[i][c];
    }
  for (int c = 0; c < 3; c++) d3_Ambient[c] = rows[6][c];
}

int sv_InitDayWeather(const GameTime* t, int roll) {
  if (!t) return -1;
  // Without roll, the hourly values stay as they are and the scene is set up from them.
  if (roll) {
    const StadtRecord* town = PlayedTown();
    const int season = sv_GetSeason(t);
    sv_RainChance = Chance(town->Regen, season);
    sv_SnowChance = Chance(town->Schnee, season);
    sv_RollDayWeather(sv_RainChance, season);
  }
  sv_FlashStart = sv_FlashTicks = 0;
  sv_LastWeatherHour = -1;
  int most = 0;
  // Only the first half holds rain amounts; the extra values behind it must not count.
  for (int h = 0; h < SV_DAY_HOURS; h++)
    if (sv_RainPerHour[h] > most) most = sv_RainPerHour[h];
  SetUpPrecipitation(most);
  SetUpSky();
  // The light tables go to the selected universe, so each one with a floor is selected in turn and
  // the former one restored at the end.
  const int before = d3_CurUniverse;
  for (int u = 0; u < D3_UNIVERSES; u++) {
    if (!HasFloor(u)) continue;
    d3_SelectUniverse(u, 1);
    sv_SetSeasonLightTables();
  }
  d3_SelectUniverse(before, 1);
  // At -100 the distance to a light of 0..600 is at least 100, so the call below cannot skip and
  // sets the light by force.
  sv_Daylight.last_light = -100;
  // Lets the lamps get new switching offsets for this day.
  sv_Daylight.switch_count = 0;
  sv_SetDaylight(t);
  return 1;
}

// Takes the time of day from the running clock and replaces just the round.
int sv_InitDayWeather(int32_t round, int roll) {
  GameTime t = gm_Now;
  t.round = round;
  return sv_InitDayWeather(&t, roll);
}

// Straight lines between the six times, in whole numbers. With the first season's row, 7:30 is
// 3600 of 7200 seconds into the first span and gives 50; 12:00 gives 200 + 42 = 242. The long
// middle span covers two hundreds, so five spans reach 600.
int sv_LightValue(int32_t t) {
  const auto T = [](int i) { return sv_DayTimes[i].seconds; };
  // A span of zero length (times not set yet) counts as passed.
  const auto part = [&](int i, int base, int width) {
    const int32_t span = T(i + 1) - T(i);
    return span > 0 ? base + width * (t - T(i)) / span : base + width;
  };
  if (t < T(0)) return 0;
  if (t < T(1)) return part(0, 0, 100);
  if (t < T(2)) return part(1, 100, 100);
  if (t < T(3)) return part(2, 200, 200);
  if (t < T(4)) return part(3, 400, 100);
  if (t < T(5)) return part(4, 500, 100);
  return 600;
}

void sv_SetDaylight(const GameTime* t) {
  if (!t) t = &gm_Now;
  sv_DaylightMemory& m = sv_Daylight;
  const int light = sv_LightValue(Seconds(t));
  const float fog = sv_SkyLayers[kDarkLayer] ? sv_SkyLayers[kDarkLayer]->Alpha / 255.0f : 0.0f;
  const int universe = d3_CurUniverse;
  const bool floor = d3_CurFloor != nullptr;
  // The unsigned difference stays right when the tick counter wraps. During a flash the memory of
  // the last light is left alone, so the normal light goes on from there.
  if (floor && sv_FlashTicks && (uint32_t)(tb_Ticks - sv_FlashStart) < sv_FlashTicks) {
    d3_SetFogPhase(0, 2, 1.0f);
    m.lightning_shown = 1;
    return;
  }
  if (m.lightning_shown) {
    d3_SetFogPhase(0, 1, fog);
    m.lightning_shown = 0;
  }
  const bool primed = std::fabs(m.primed - 1.0f) <= 0.1f;
  // last_light is not renewed on this way out, so slow changes add up until they reach 10. The fog
  // still follows the dark layer.
  if ((primed && std::abs(light - m.last_light) < 10 && universe == m.last_universe) || d3t_CameraFlightActive) {
    d3_SetFogPhase(0, 1, fog);
    return;
  }
  const int force = std::abs(light - m.last_light) >= 100 || universe != m.last_universe ||
                    std::fabs(m.primed - 1.0f) > 0.2f;
  m.last_light = light;
  m.last_universe = universe;
  m.primed = 1.0f;
  // A light of 242 becomes phase 2 with fraction 0.42, and 600 becomes phase 6 with fraction 0.
  const float x = light * 0.01f;
  const float whole = std::trunc(x);
  const int phase = (int)whole % 7;
  const float fraction = x - whole;
  if (phase != m.last_phase && floor) {
    // switch_count lets each offset be given once a day: the lead at the first phase change, the
    // lag at a later change to phase 3 or above. The walk reaches the lamps of the selected
    // universe.
    if (m.switch_count == 0 && phase >= 0) {
      float sign = 1.0f;
      d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER, LightFadeCallback, &sign);
      m.switch_count++;
    } else if (m.switch_count == 1 && phase >= 3) {
      float sign = -1.0f;
      d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_LIGHT | D3_MASK_FLICKER, LightFadeCallback, &sign);
      m.switch_count++;
    }
  }
  m.last_phase = phase;
  m.phase = phase;
  m.fraction = fraction;
  d3_SetDayPhase(phase, fraction, 1.0f, force);
  d3_SetFogPhase(0, 1, fog);
}

// The frame step's hook: the light of the current time.
void sv_SetDaylight() { sv_SetDaylight(nullptr); }
