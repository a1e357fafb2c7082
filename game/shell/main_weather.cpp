// The hourly weather: rain and snow amounts, their drift with the wind and
// the sky's cloud cross-fade; and per drawn frame the rain and snow, thunder
// and the sunbeams after a shower. All of it is what one machine shows, so
// its random draws come from the local generator and never touch the
// lockstep sequence.
#include "main_weather.h"

#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_weather.h"
#include "d3sky.h"
#include "di.h"
#include "main_later.h"
#include "sb.h"
#include "sv_master.h"
#include "sv_weather.h"
#include "tb.h"
#ifdef ORVEK_HAVE_GAME_MODEL
#include "gm.h"
#endif

int sv_SunbeamHour = -1;

namespace {

enum { kChangeMs = 1000, kCrossFadeMs = 1500, kHazeOffMs = 2500, kKeyT = 20 };
enum { kBeamsFirstHour = 11, kBeamsLastHour = 17, kBeamsMinute = 30 };

// Set and cleared together with sv_SunbeamHour in sv_Thunder, so a remembered hour stands for
// beams that were asked for.
d3_Object* s_Beams;

// Wraps the hour in both directions, since % keeps the sign: -1 becomes -1 + 24 = 23, and 24
// becomes 0. Midnight's neighbours therefore come from the same day's table.
int Level(const int32_t* levels, int h) { return levels[((h % SV_DAY_HOURS) + SV_DAY_HOURS) % SV_DAY_HOURS]; }

// On false the two outputs may be unset or out of range, so a caller must not use them.
bool Now(int* hour, int* minute) {
#ifdef ORVEK_HAVE_GAME_MODEL
  *hour = gm_Now.hour;
  *minute = gm_Now.minute;
  return *hour >= 0 && *hour < SV_DAY_HOURS;
#else
  (void)hour;
  (void)minute;
  return false;
#endif
}

}  // namespace

// Only the levels wrap; wind is indexed directly, so h must be 0..23. On a day with snow, level
// 151 gives rain 30 and level 150 none.
sv_HourWeather sv_PlanHourWeather(int h, const int32_t* levels, const float* wind, int has_snow, int has_rain) {
  sv_HourWeather w{};
  const int level = Level(levels, h);
  w.snow = has_snow ? level : -1;
  // With snow the rain falls only in the hours marked odd, a fifth as thick.
  w.rain = !has_rain ? -1 : has_snow ? ((level & 1) ? level / 5 : 0) : level;
  // Drift, clouds and haze follow the heaviest of three hours, so the sky turns before a shower
  // and clears after it: level 0 now and 200 next hour gives no rain yet, but already the bad sky.
  int e = level;
  if (Level(levels, h - 1) > e) e = Level(levels, h - 1);
  if (Level(levels, h + 1) > e) e = Level(levels, h + 1);
  w.heaviest = e;
  const float x = wind[h], y = wind[SV_DAY_HOURS + h];
  // The drift runs against the sign of the wind, and snow drifts four times as far as rain: x 0.5
  // at e 100 gives -100 and -25.
  w.snow_drift[0] = (int)(e * -x * 2.0f);
  w.snow_drift[1] = (int)(e * -y * 2.0f);
  w.rain_drift[0] = (int)(e * -x * 0.5f);
  w.rain_drift[1] = (int)(e * -y * 0.5f);
  w.sky_group = e < 50 ? SV_SKY_FAIR : e < 150 ? SV_SKY_MEDIUM : SV_SKY_BAD;
  // The 150 keeps the clouds moving in dry hours: wind of length 1 at e 0 gives m = 18.75.
  const float m = std::sqrt(x * x + y * y) * (float)(e + 150) / 8.0f;
  w.speed[0] = 0.75f * m;
  w.speed[1] = m;
  w.speed[2] = 1.5f * m;
  // Multiplied before the integer division, which would otherwise lose small levels: e 100 gives 6
  // + 96 = 102. A dry hour fades the haze out, and more slowly.
  w.haze_alpha = e ? e * 64 / 1000 + 96 : 0;
  w.haze_ms = e ? kChangeMs : kHazeOffMs;
  return w;
}

const sv_SkyPreset* sv_PickSkyPreset(int group, int r, const char* current) {
  const sv_SkyPreset* table = group == SV_SKY_BAD ? sv_BadSkies : sv_FairSkies;
  const int size = group == SV_SKY_BAD ? SV_BAD_SKIES : SV_FAIR_SKIES;
  const int first = group == SV_SKY_MEDIUM ? 4 : 0;
  const int count = group == SV_SKY_FAIR ? 4 : group == SV_SKY_MEDIUM ? 3 : 2;
  if (r < 0) r = -r;
  int i = first + r % count;
  // The step wraps at the whole table, not at the group, so it may leave the group: fair entry 3,
  // when already shown, gives entry 4, the first medium one.
  if (current && std::strcmp(table[i].name, current) == 0) i = (i + 1) % size;
  return &table[i];
}

int sv_ThunderStrikes(int strength) {
  // A strength of 0 returns before any draw; only strength 3 gets the second, likelier one.
  if (strength == 0) return 0;
  if (LocalRandomInt(300) == 0) return 1;
  return strength == 3 && LocalRandomInt(100) == 0;
}

int sv_SunbeamStep(int universe, int hour, int minute, int32_t before, int32_t now, int shown_hour, int key_t,
                   int lucky) {
  if (universe != 0) return SV_BEAMS_KEEP;
  // While beams are remembered, only the clock counts: shown at 14:40, they stay through 15:30 and
  // fade at 15:31, whatever the rain does.
  if (shown_hour != -1) return hour != shown_hour && minute > kBeamsMinute ? SV_BEAMS_FADE : SV_BEAMS_KEEP;
  const bool after_shower = hour >= kBeamsFirstHour && hour <= kBeamsLastHour && before != 0 && now == 0;
  if (!after_shower) return SV_BEAMS_KEEP;
  // The key skips the wait for the half hour and the draw, but not the hours or the shower before.
  if (key_t) return SV_BEAMS_SHOW;
  return minute > kBeamsMinute && lucky ? SV_BEAMS_SHOW : SV_BEAMS_KEEP;
}

void sv_UpdateHourWeather(int h) {
  if (h < 0 || h >= SV_DAY_HOURS) return;
  sv_LastWeatherHour = h;
  const sv_HourWeather w = sv_PlanHourWeather(h, sv_RainPerHour, sv_WindPerHour, sv_Snow != nullptr, sv_Rain != nullptr);
  if (sv_Snow) {
    d3t_SetSnowFlakes(sv_Snow, 1, 1, w.snow, (int)kChangeMs);
    d3t_SetSnowFlakes(sv_Snow, 1, 2, w.snow_drift[0], w.snow_drift[1], (int)kChangeMs);
  }
  if (sv_Rain) {
    d3t_SetRainDrops(sv_Rain, 1, 1, w.rain, (int)kChangeMs);
    d3t_SetRainDrops(sv_Rain, 1, 2, w.rain_drift[0], w.rain_drift[1], (int)kChangeMs);
  }
  if (!sv_Sky) return;
  // Each hour the clouds cross-fade: layer 1 comes in over a new preset, or,
  // once it is in, layer 0 takes a new one below it and layer 1 goes.
  d3_SkyLayer* clouds = sv_SkyLayers[0];
  d3_SkyLayer* over = sv_SkyLayers[1];
  d3_SkyLayer* haze = sv_SkyLayers[2];
  // Only a fully hidden or fully covering layer 1 lets a texture change unseen. At a value in
  // between, a fade is still running and this hour brings no new preset.
  const int alpha = over ? over->Alpha : -1;
  if (alpha == 0) {
    const sv_SkyPreset* p = sv_PickSkyPreset(w.sky_group, LocalRandomNext(), sv_SkyLayerNames[1]);
    sv_SetSkyLayerTexture(1, p);
    d3sky_SetLayerFade(sv_Sky, over, 255, (float)kCrossFadeMs);
  } else if (alpha == 255) {
    const sv_SkyPreset* p = sv_PickSkyPreset(w.sky_group, LocalRandomNext(), sv_SkyLayerNames[0]);
    sv_SetSkyLayerTexture(0, p);
    d3sky_SetLayerFade(sv_Sky, over, 0, (float)kCrossFadeMs);
  }
  d3sky_SetLayerSpeed(sv_Sky, clouds, w.speed[0]);
  d3sky_SetLayerSpeed(sv_Sky, over, w.speed[1]);
  d3sky_SetLayerSpeed(sv_Sky, haze, w.speed[2]);
  d3sky_SetLayerFade(sv_Sky, haze, w.haze_alpha, (float)w.haze_ms);
}

void sv_Thunder() {
  // Drawn before the clock is asked, so the particles go on even without a valid hour.
  if (sv_Rain) d3t_DrawRain(sv_Rain);
  if (sv_Snow) d3t_DrawSnow(sv_Snow);
  int hour, minute;
  if (!Now(&hour, &minute)) return;
  // The second half of the table holds the storm strengths, hence the offset of 24.
  if (sv_ThunderStrikes(sv_RainPerHour[SV_DAY_HOURS + hour])) {
    sv_FlashStart = tb_Ticks;
    sv_FlashTicks = 8 + (uint32_t)LocalRandomInt(8);
    sb_PlaySample(nullptr, "DonnerMittel_s", 1, 63, (int)(0.7 * 127), 0, 0);
  }
  const int lucky = LocalRandomInt(128) < 31;
  switch (sv_SunbeamStep(d3_CurrentUniverse(), hour, minute, Level(sv_RainPerHour, hour - 1),
                         sv_RainPerHour[hour], sv_SunbeamHour, di_Key == kKeyT, lucky)) {
    case SV_BEAMS_SHOW:
      // SHOW comes only while no hour is remembered, so this cannot overwrite beams still in use.
      s_Beams = d3t_CreateSunbeams();
      sv_SunbeamHour = hour;
      break;
    case SV_BEAMS_FADE:
      if (s_Beams) d3t_FadeOutSunbeams(s_Beams, 1);
      s_Beams = nullptr;
      sv_SunbeamHour = -1;
      break;
    default:
      break;
  }
}
