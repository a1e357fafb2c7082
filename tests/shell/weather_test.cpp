// The hourly weather's decisions: amounts of rain and snow, their drift,
// the sky's preset group and layer speeds, the haze; the thunder's chances;
// when sunbeams come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gm.h"
#include "main_later.h"
#include "main_weather.h"
#include "sv_master.h"
#include "sv_weather.h"
#include "tb.h"

namespace {

// Checks the weather's decisions through plain function calls, with no window or picture. Day
// builds the level and wind arrays that sv_PlanHourWeather reads, and the sky group it returns
// feeds sv_PickSkyPreset. Fixed choices are compared with tables of cases, while chances are
// counted over many frames from a fixed local seed. The last test works on the shared weather
// globals instead, so it sets each one it depends on before calling sv_Thunder and
// sv_UpdateHourWeather.
struct Day {
  int32_t levels[48] = {};
  float wind[48] = {};
  Day& At(int h, int32_t level) {
    levels[h] = level;
    return *this;
  }
  Day& Wind(int h, float x, float y) {
    // The wind's x parts fill the first 24 entries and its y parts the second 24, so h must stay
    // within 0 to 23.
    wind[h] = x;
    wind[24 + h] = y;
    return *this;
  }
};

TEST(Weather, TheHourSetsRainSnowDriftSkyAndHaze) {
  struct Case {
    const char* name;
    Day day;
    int hour, snow_effect, rain_effect;
    // An amount of -1 means that its effect is missing, while 0 means that the effect is there but
    // idle. The haze of a wet sky is level * 64 / 1000 + 96 in whole numbers, so 149 and 150 both
    // give 9 + 96 = 105.
    int snow, rain, heaviest, group, haze_alpha, haze_ms;
  } cases[] = {
      // A winter day with snow: odd levels bring a fifth as much rain.
      {"snow with rain", Day().At(9, 499), 9, 1, 1, 499, 99, 499, SV_SKY_BAD, 499 * 64 / 1000 + 96, 1000},
      {"snow alone", Day().At(9, 500), 9, 1, 1, 500, 0, 500, SV_SKY_BAD, 128, 1000},
      {"snow, no rain effect", Day().At(9, 149), 9, 1, 0, 149, -1, 149, SV_SKY_MEDIUM, 105, 1000},
      {"rain alone", Day().At(9, 150), 9, 0, 1, -1, 150, 150, SV_SKY_BAD, 105, 1000},
      {"no effects", Day().At(9, 999), 9, 0, 0, -1, -1, 999, SV_SKY_BAD, 159, 1000},
      // The heaviest of the hour and its neighbours chooses the sky, across midnight too.
      {"dry hour after rain", Day().At(8, 999), 9, 0, 1, -1, 0, 999, SV_SKY_BAD, 159, 1000},
      {"dry hour before rain", Day().At(10, 149), 9, 0, 1, -1, 0, 149, SV_SKY_MEDIUM, 105, 1000},
      {"midnight", Day().At(23, 150), 0, 0, 1, -1, 0, 150, SV_SKY_BAD, 105, 1000},
      {"two hours off", Day().At(11, 999), 9, 0, 1, -1, 0, 0, SV_SKY_FAIR, 0, 2500},
      {"dry day", Day(), 14, 1, 1, 0, 0, 0, SV_SKY_FAIR, 0, 2500},
  };
  for (const Case& c : cases) {
    // Names the case in each failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    sv_HourWeather w = sv_PlanHourWeather(c.hour, c.day.levels, c.day.wind, c.snow_effect, c.rain_effect);
    EXPECT_EQ(w.snow, c.snow);
    EXPECT_EQ(w.rain, c.rain);
    EXPECT_EQ(w.heaviest, c.heaviest);
    EXPECT_EQ(w.sky_group, c.group);
    EXPECT_EQ(w.haze_alpha, c.haze_alpha);
    EXPECT_EQ(w.haze_ms, c.haze_ms);
  }
  // The sky's groups begin at 50 and 150.
  struct {
    int32_t level;
    int group;
  } groups[] = {{49, SV_SKY_FAIR}, {50, SV_SKY_MEDIUM}, {149, SV_SKY_MEDIUM}, {150, SV_SKY_BAD}};
  // The temporary Days live until the end of the full expression, so their arrays stay valid
  // during the call.
  for (auto& g : groups) EXPECT_EQ(sv_PlanHourWeather(5, Day().At(5, g.level).levels, Day().wind, 0, 1).sky_group, g.group) << g.level;
}

TEST(Weather, TheWindDriftsSnowFasterThanRainAndDrivesTheClouds) {
  // Drift runs against the wind and grows with the hour's level, not with the amount falling: rain
  // is 0 at level 500, yet its drift is 500 x -0.5 x 0.5 = -125. Snow takes the factor 2 instead,
  // giving -500.
  Day d = Day().At(12, 500).Wind(12, 0.5f, -1.0f);
  sv_HourWeather w = sv_PlanHourWeather(12, d.levels, d.wind, 1, 1);
  EXPECT_EQ(w.snow_drift[0], -500);
  EXPECT_EQ(w.snow_drift[1], 1000);
  EXPECT_EQ(w.rain_drift[0], -125);
  EXPECT_EQ(w.rain_drift[1], 250);
  // The wind's length is the root of 0.25 + 1, so m is about 90.8 and the three layers move at
  // about 68.1, 90.8 and 136.3.
  const float m = std::sqrt(1.25f) * 650.0f / 8.0f;
  EXPECT_NEAR(w.speed[0], 0.75f * m, 1e-3);
  EXPECT_NEAR(w.speed[1], m, 1e-3);
  EXPECT_NEAR(w.speed[2], 1.5f * m, 1e-3);
  // Drifts are cut toward zero.
  d = Day().At(3, 149).Wind(3, 0.3f, 0.7f);
  w = sv_PlanHourWeather(3, d.levels, d.wind, 1, 1);
  EXPECT_EQ(w.snow_drift[0], -89);   // 149 x -0.3 x 2 = -89.4
  EXPECT_EQ(w.rain_drift[1], -52);   // 149 x -0.7 x 0.5 = -52.15
  // Calm air: the clouds stand still.
  w = sv_PlanHourWeather(3, d.levels, Day().wind, 1, 1);
  EXPECT_EQ(w.speed[1], 0.0f);
}

// The draw wraps at the size of the group: fair 4 is back at the first preset, medium 5 lands on
// the third. Stepping past a preset already shown may leave the group, as fair 3 does when it
// moves on to Sky_Mittel_01.
TEST(Weather, SkyPresetsComeFromTheirGroupAndNeverRepeatTheLayer) {
  struct {
    int group, r;
    const char* current;
    const char* name;
  } cases[] = {
      {SV_SKY_FAIR, 0, "", "Sky_Schoen_01"},         {SV_SKY_FAIR, 3, "", "Sky_Leicht_02"},
      {SV_SKY_FAIR, 4, "", "Sky_Schoen_01"},         {SV_SKY_MEDIUM, 0, "", "Sky_Mittel_01"},
      {SV_SKY_MEDIUM, 5, "", "Sky_Mittel_03"},       {SV_SKY_BAD, 1, "", "sky_schwer_02"},
      {SV_SKY_BAD, 2, nullptr, "sky_schwer_01"},
      // The layer already shows the drawn one: the next of the table.
      {SV_SKY_FAIR, 0, "Sky_Schoen_01", "Sky_Schoen_02"},
      {SV_SKY_FAIR, 3, "Sky_Leicht_02", "Sky_Mittel_01"},
      {SV_SKY_BAD, 1, "sky_schwer_02", "sky_dunkel_01"},
      {SV_SKY_MEDIUM, 2, "Sky_Mittel_03", "Sky_Schoen_01"},
  };
  for (auto& c : cases) EXPECT_STREQ(sv_PickSkyPreset(c.group, c.r, c.current)->name, c.name) << c.group << "/" << c.r;
  // A dry day draws fair presets only.
  Day dry;
  const int group = sv_PlanHourWeather(13, dry.levels, dry.wind, 0, 1).sky_group;
  // The empty current name matters here, because a repeat of the last fair preset would step on to
  // a medium one.
  for (int r = 0; r < 200; r++) {
    std::string n = sv_PickSkyPreset(group, r, "")->name;
    EXPECT_TRUE(n == "Sky_Schoen_01" || n == "Sky_Schoen_02" || n == "Sky_Leicht_01" || n == "Sky_Leicht_02") << n;
  }
  for (int i = 0; i < SV_FAIR_SKIES; i++) {
    EXPECT_EQ(sv_FairSkies[i].values[0], 3.0f);
    EXPECT_EQ(sv_FairSkies[i].values[1], 0.8f);
    EXPECT_EQ(sv_FairSkies[i].values[2], -0.25f);
  }
}

TEST(Weather, ThunderComesFourTimesAsOftenInAHeavyStorm) {
  LocalRandomSeed(12345);
  // Read after the local seeding, so the comparison at the end covers the strikes alone.
  const uint32_t lockstep = RandomGetSeed();
  const int frames = 300000;
  int calm = 0, light = 0, heavy = 0;
  for (int i = 0; i < frames; i++) {
    calm += sv_ThunderStrikes(0);
    light += sv_ThunderStrikes(1);
    heavy += sv_ThunderStrikes(3);
  }
  EXPECT_EQ(calm, 0);
  // 1 in 300 a frame, and at strength 3 another 1 in 100 of the rest.
  EXPECT_NEAR(light, frames / 300, frames / 300 * 0.15);
  // Strength 3 strikes with 1/300 + 299/300 x 1/100, about 0.0133 a frame, or 3.99 times the light
  // chance. The cast keeps the fraction; whole-number division would turn 3.99 into 3 and miss the
  // lower bound.
  const double ratio = (double)heavy / light;
  EXPECT_GT(ratio, 3.5);
  EXPECT_LT(ratio, 4.5);
  // The shared sequence of the game is untouched.
  EXPECT_EQ(RandomGetSeed(), lockstep);
}

// The key replaces both the chance and the wait for the half hour, but not the other conditions:
// universe 0, hours 11 to 17, a shower before and a dry hour now.
TEST(Weather, SunbeamsFollowAShowerAtMiddayInTheTownOnly) {
  struct {
    const char* name;
    int universe, hour, minute;
    int32_t before, now;
    // shown holds the hour in which the beams appeared, or -1 for none. They fade only in a
    // different hour, after its minute 30 and in universe 0, and fading needs no luck.
    int shown, key, lucky;
    int action;
  } cases[] = {
      {"after a shower", 0, 12, 45, 500, 0, -1, 0, 1, SV_BEAMS_SHOW},
      {"the chance did not come", 0, 12, 45, 500, 0, -1, 0, 0, SV_BEAMS_KEEP},
      {"not past the half hour", 0, 12, 30, 500, 0, -1, 0, 1, SV_BEAMS_KEEP},
      {"the T key at once", 0, 12, 5, 150, 0, -1, 1, 0, SV_BEAMS_SHOW},
      {"first hour", 0, 11, 31, 999, 0, -1, 0, 1, SV_BEAMS_SHOW},
      {"last hour", 0, 17, 59, 149, 0, -1, 0, 1, SV_BEAMS_SHOW},
      {"too early", 0, 10, 45, 500, 0, -1, 1, 1, SV_BEAMS_KEEP},
      {"too late", 0, 18, 45, 500, 0, -1, 1, 1, SV_BEAMS_KEEP},
      {"no shower before", 0, 12, 45, 0, 0, -1, 1, 1, SV_BEAMS_KEEP},
      {"still raining", 0, 12, 45, 500, 150, -1, 1, 1, SV_BEAMS_KEEP},
      {"inside a building", 3, 12, 45, 500, 0, -1, 1, 1, SV_BEAMS_KEEP},
      {"shown already", 0, 12, 50, 500, 0, 12, 1, 1, SV_BEAMS_KEEP},
      {"next hour, early", 0, 13, 30, 0, 0, 12, 0, 1, SV_BEAMS_KEEP},
      {"next hour, past the half", 0, 13, 31, 0, 0, 12, 0, 0, SV_BEAMS_FADE},
      {"shown, seen from a building", 2, 13, 40, 0, 0, 12, 0, 0, SV_BEAMS_KEEP},
  };
  for (auto& c : cases)
    EXPECT_EQ(sv_SunbeamStep(c.universe, c.hour, c.minute, c.before, c.now, c.shown, c.key, c.lucky), c.action) << c.name;
}

TEST(Weather, AFlashRecordsItsTickAndLength) {
  for (int32_t& v : sv_RainPerHour) v = 0;
  sv_Rain = nullptr;
  sv_Snow = nullptr;
  sv_Sky = nullptr;
  gm_Now.hour = 15;
  gm_Now.minute = 10;
  // sv_Thunder looks up the current hour in the second 24 entries, hence 24 + 15.
  sv_RainPerHour[24 + 15] = 3;
  sv_FlashStart = sv_FlashTicks = 0;
  // Moves the clock on first, so that a flash start left at 0 cannot pass for a recorded tick.
  for (int i = 0; i < 100; i++) tb_TimerTick();
  LocalRandomSeed(7);
  int frames = 0;
  // The strike comes by chance, so the loop is bounded; without one the length stays 0 and the
  // check for at least 8 fails.
  while (sv_FlashTicks == 0 && frames < 5000) {
    sv_Thunder();
    frames++;
  }
  EXPECT_GE(sv_FlashTicks, 8u);
  EXPECT_LE(sv_FlashTicks, 15u);
  // No timer tick runs inside the loop, so the current tick is still the one of the flash.
  EXPECT_EQ(sv_FlashStart, (uint32_t)tb_Ticks);
  // A calm hour never flashes.
  sv_RainPerHour[24 + 15] = 0;
  sv_FlashTicks = 0;
  for (int i = 0; i < 3000; i++) sv_Thunder();
  EXPECT_EQ(sv_FlashTicks, 0u);
  // Without a sky or effects the hour's step only remembers the hour.
  sv_UpdateHourWeather(15);
  EXPECT_EQ(sv_LastWeatherHour, 15);
  // Set to -1 so that an invalid hour being stored would show.
  sv_LastWeatherHour = -1;
  sv_UpdateHourWeather(24);   // no such hour
  EXPECT_EQ(sv_LastWeatherHour, -1);
  // gm_Now is shared by the whole test program, so the time set here is cleared for the tests that
  // follow.
  gm_Now = {};
}

}  // namespace
