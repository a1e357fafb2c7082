// The weather of a day and the daylight: what a fixed seed rolls for a
// town's rain chance, the season's light times and the light value and
// phase the scene gets at given times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "d3.h"
#include "d3sky.h"
#include "err.h"
#include "gm.h"
#include "lc_stadt.h"
#include "mem.h"
#include "sv_weather.h"
#include "tb.h"

namespace {

// Fields not named here stay zero. The rounds the tests pass are chosen so that round modulo 4 is
// the season: 5 gives 1 (summer), 3 gives 3 (winter).
GameTime At(int round, int hour, int minute, int second = 0) {
  GameTime t{};
  t.round = round;
  t.hour = (uint16_t)hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The roll as the day start describes it, drawn again from the same seed.
struct Expected {
  // 0 outside winter; in winter 1, or 2 when the extra draw falls below half the rain chance.
  int mode;
  // A level is 0 or one of the pairs 149/150, 499/500 and 999/1000. A storm value other than 0
  // needs a level of at least 999 and mode 0.
  int level[24], storm[24];
  float angle[24];
};
// Reseeds the generator that the tested code also draws from, so a caller has to seed again before
// the real roll. Each draw depends on the ones before it: one draw more, less or in another place
// shifts the rest of the day.
Expected Reference(uint32_t seed, int p, int season) {
  Expected e{};
  RandomSeed(seed);
  // Outside winter this makes no draw, so the first hour starts directly at the seed. The half is
  // an integer division.
  e.mode = season == 3 ? (RandomInt(100) < p / 2 ? 2 : 1) : 0;
  for (int h = 0; h < 24; h++) {
    // The second draw happens only if the first one says rain, so the number of draws varies with
    // the outcome. Its range grows with the chance: at 60 it stays below 600, which rules out the
    // top level.
    int v = RandomInt(100) < p ? RandomInt(10 * p) : 0;
    // The lowest bit picks the member of the pair: 701 gives 1000, 702 gives 999, 251 gives 150,
    // and 250 is still dry.
    e.level[h] = v > 700 ? 999 + (v & 1) : v > 500 ? 499 + (v & 1) : v > 250 ? 149 + (v & 1) : 0;
    // The storm is drawn inside the hour loop, right after its level, and the condition skips the
    // draw altogether for lighter rain or in winter.
    e.storm[h] = (e.mode == 0 && e.level[h] >= 999) ? RandomInt(3) : 0;
  }
  float a = RandomFloat() * 2.0f * 3.14159265358979f;
  // Drawn once, so the wind turns the same way all day, by at most 0.175 radians (about 10
  // degrees) an hour.
  float step = RandomNext() < 0x4000 ? 0.175f : -0.175f;
  for (int h = 0; h < 24; h++) {
    // Stored before the step is added: hour 0 has the starting angle itself.
    e.angle[h] = a;
    a += RandomFloat() * step;
  }
  return e;
}

class WeatherDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error log and the memory system stay open from one test to the next, so they are opened
    // only when they are not yet.
    if (!err_IsOpen()) err_Open(nullptr, nullptr, "weather test", 0);
    if (!m_IsOpen()) m_Open(1 << 16);
    d3_ResetUniverses();
    gm_CurrentTown = 0;
    init_StadtRecords[0] = StadtRecord{};
    sv_Daylight = {-100, -1, -1, 0, 0, 0.0f, 0, 0.0f};
  }
  void TearDown() override {
    if (sv_Sky) {
      d3sky_Destroy(sv_Sky);
      sv_Sky = nullptr;
    }
    // The slots are globals, so they are cleared to keep pointers to this test's layers from
    // reaching the next one.
    for (auto& l : sv_SkyLayers) l = nullptr;
    d3_ResetUniverses();
    init_StadtRecords[0] = StadtRecord{};
  }
};

TEST_F(WeatherDayTest, ARollDrawsLevelsStormsAndWindInTheLockstepOrder) {
  struct Case {
    uint32_t seed;
    int chance, season;
  } cases[] = {{1234, 60, 1}, {99, 100, 0}, {7, 80, 3}, {555, 35, 2}};
  for (const Case& c : cases) {
    // Has to run before the seeding below, because it uses up draws of the same generator.
    const Expected e = Reference(c.seed, c.chance, c.season);
    RandomSeed(c.seed);
    sv_RollDayWeather(c.chance, c.season);
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " chance " << c.chance << " season " << c.season);
    EXPECT_EQ(sv_WinterMode, e.mode);
    for (int h = 0; h < 24; h++) {
      EXPECT_EQ(sv_RainPerHour[h], e.level[h]) << h;
      // Both tables hold two values per hour in 48 entries: levels then storms here, sine then
      // cosine of the wind angle below.
      EXPECT_EQ(sv_RainPerHour[24 + h], e.storm[h]) << h;
      EXPECT_NEAR(sv_WindPerHour[h], std::sin(e.angle[h]), 1e-5) << h;
      EXPECT_NEAR(sv_WindPerHour[24 + h], std::cos(e.angle[h]), 1e-5) << h;
    }
  }
  // The day of seed 1234 in summer, as a person reads it.
  RandomSeed(1234);
  sv_RollDayWeather(60, 1);
  for (int h = 0; h < 24; h++)
    printf("%02d:00 level %4d storm %d wind (%+.3f, %+.3f)\n", h, sv_RainPerHour[h], sv_RainPerHour[24 + h],
           sv_WindPerHour[h], sv_WindPerHour[24 + h]);
}

TEST_F(WeatherDayTest, LevelsStormsAndWinterFollowTheChance) {
  std::set<int> levels;
  // Summed over all seeds and seasons. Some must end at 0; heavy_storms and zero_at_100 must not,
  // which shows that those cases really came up.
  int heavy_storms = 0, winter_storms = 0, dry_days_rained = 0, dry_winters_not_1 = 0, zero_at_100 = 0;
  for (uint32_t seed = 1; seed <= 200; seed++) {
    for (int season = 0; season < 4; season++) {
      RandomSeed(seed);
      sv_RollDayWeather(0, season);
      for (int h = 0; h < 24; h++) dry_days_rained += sv_RainPerHour[h] != 0;
      if (season == 3) dry_winters_not_1 += sv_WinterMode != 1;
      RandomSeed(seed);
      sv_RollDayWeather(100, season);
      for (int h = 0; h < 24; h++) {
        const int l = sv_RainPerHour[h], s = sv_RainPerHour[24 + h];
        levels.insert(l);
        zero_at_100 += l == 0;
        if (s) {
          EXPECT_GE(l, 999);
          EXPECT_LE(s, 2);
          heavy_storms++;
          if (season == 3) winter_storms++;
        }
      }
    }
  }
  EXPECT_EQ(dry_days_rained, 0);
  EXPECT_EQ(dry_winters_not_1, 0);
  EXPECT_GT(zero_at_100, 0);  // a draw of 250 or less stays dry
  EXPECT_GT(heavy_storms, 0);
  EXPECT_EQ(winter_storms, 0);
  for (int l : levels) EXPECT_TRUE(l == 0 || l == 149 || l == 150 || l == 499 || l == 500 || l == 999 || l == 1000) << l;
  // A chance outside 0..100 from a city file is held at the ends.
  RandomSeed(5);
  sv_RollDayWeather(100, 1);
  int32_t at_100[48];
  memcpy(at_100, sv_RainPerHour, sizeof at_100);
  RandomSeed(5);
  sv_RollDayWeather(5000, 1);
  // Compares levels and storms together. With equal seeds, a chance of 5000 has to make the same
  // draws as 100.
  EXPECT_EQ(memcmp(at_100, sv_RainPerHour, sizeof at_100), 0);
}

TEST_F(WeatherDayTest, SeasonTimesAndLightValues) {
  struct Case {
    int season, hour, minute, second;
    // The light is 100 units per phase plus the fraction: 271 is phase 2 and 0.71.
    int light, phase;
    float fraction;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0.0f},          // spring night
      {0, 6, 29, 59, 0, 0, 0.0f},
      {0, 7, 30, 0, 50, 0, 0.5f},        // halfway from 6:30 to 8:30
      {0, 8, 30, 0, 100, 1, 0.0f},
      {0, 14, 0, 0, 300, 3, 0.0f},       // 10:30..17:30 runs 200..400
      {0, 13, 0, 0, 271, 2, 0.71f},      // integer division: 200 x 9000 / 25200 = 71
      {0, 21, 30, 0, 600, 6, 0.0f},      // from the last time on: 600
      {1, 5, 0, 0, 0, 0, 0.0f},          // summer dawn begins
      {1, 6, 0, 0, 50, 0, 0.5f},
      {1, 14, 0, 0, 300, 3, 0.0f},       // 9:00..19:00 over 200 units
      {1, 22, 0, 0, 550, 5, 0.5f},
      {1, 23, 59, 59, 600, 6, 0.0f},
      {2, 10, 0, 0, 150, 1, 0.5f},       // autumn 9:00..11:00
      {2, 18, 0, 0, 450, 4, 0.5f},
      {3, 7, 59, 0, 0, 0, 0.0f},         // winter starts at 8:00
      {3, 10, 45, 0, 150, 1, 0.5f},      // 10:00..11:30
      {3, 16, 30, 0, 450, 4, 0.5f},      // 16:00..17:00
      {3, 19, 0, 0, 600, 6, 0.0f},
  };
  for (const Case& c : cases) {
    const GameTime t = At(4 + c.season, c.hour, c.minute, c.second);
    SCOPED_TRACE(testing::Message() << "season " << c.season << " " << c.hour << ":" << c.minute);
    // Comes first, since the light value is worked out from the times of the current season.
    ASSERT_EQ(sv_SetSeasonDayTimes(&t), 1);
    EXPECT_EQ(sv_LightValue(c.hour * 3600 + c.minute * 60 + c.second), c.light);
    // Far from any real light value, so the next call hands the light over even if the case before
    // had nearly the same one.
    sv_Daylight.last_light = -100;
    sv_SetDaylight(&t);
    EXPECT_EQ(sv_Daylight.phase, c.phase);
    EXPECT_NEAR(sv_Daylight.fraction, c.fraction, 1e-4);
  }
  const GameTime winter = At(3, 0, 0);
  sv_SetSeasonDayTimes(&winter);
  // Entry 2 is the time at which the light reaches 200.
  EXPECT_EQ(sv_DayTimes[2].hour, 11);
  EXPECT_EQ(sv_DayTimes[2].minute, 30);
  EXPECT_EQ(sv_DayTimes[2].seconds, 11 * 3600 + 30 * 60);
}

TEST_F(WeatherDayTest, TheLightIsHandedOnlyWhenItChanged) {
  GameTime t = At(1, 12, 0);
  sv_SetSeasonDayTimes(&t);
  sv_Daylight.last_light = -100;
  sv_SetDaylight(&t);
  // 260 at noon: 10800 s after 9:00 at 180 s a unit is 60 above 200.
  const int first = sv_Daylight.last_light;
  EXPECT_FLOAT_EQ(sv_Daylight.primed, 1.0f);
  // Nine units later nothing is handed again: the phase and fraction stay.
  t = At(1, 12, 27);  // 9:00..19:00 is 200 units over 36000 s: 1 unit per 180 s
  const float before = sv_Daylight.fraction;
  sv_SetDaylight(&t);
  EXPECT_EQ(sv_Daylight.last_light, first);
  EXPECT_FLOAT_EQ(sv_Daylight.fraction, before);
  t = At(1, 14, 0);
  // 300 is 40 units above the last value handed, enough to be passed on.
  sv_SetDaylight(&t);
  EXPECT_EQ(sv_Daylight.last_light, 300);
}

TEST_F(WeatherDayTest, TheDayStartRollsFromTheTownAndSetsUpTheSky) {
  // Index 1 is summer, the season of the round used below.
  init_StadtRecords[0].Regen[1] = 70;
  init_StadtRecords[0].Schnee[1] = 5;
  const GameTime t = At(5, 10, 0);  // summer
  sv_SetSeasonDayTimes(&t);
  const Expected e = Reference(4242, 70, 1);
  // Seeded right before the call: a draw made ahead of the roll would shift the levels away from
  // the reference.
  RandomSeed(4242);
  err_Message("");
  ASSERT_EQ(sv_InitDayWeather(&t, 1), 1);
  EXPECT_EQ(sv_RainChance, 70);
  EXPECT_EQ(sv_SnowChance, 5);
  for (int h = 0; h < 24; h++) EXPECT_EQ(sv_RainPerHour[h], e.level[h]) << h;
  // No hour of the day equals -1, so hour 0 still counts as new.
  EXPECT_EQ(sv_LastWeatherHour, -1);
  // The sky of the town with its three starting layers.
  ASSERT_NE(sv_Sky, nullptr);
  EXPECT_EQ(d3_CurSky, (void*)sv_Sky);
  EXPECT_STREQ(sv_SkyLayerNames[0], "Sky_Schoen_01");
  EXPECT_STREQ(sv_SkyLayerNames[1], "Sky_Schoen_02");
  EXPECT_STREQ(sv_SkyLayerNames[2], "sky_dunkel_01");
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(sv_SkyLayers[i], nullptr);
    EXPECT_EQ(sv_SkyLayers[i]->Alpha, 255);
    EXPECT_FLOAT_EQ(sv_SkyLayers[i]->UScale, 3.0f);
    EXPECT_FLOAT_EQ(sv_SkyLayers[i]->VScale, 0.8f);
    EXPECT_FLOAT_EQ(sv_SkyLayers[i]->VOffset, -0.25f);
  }
  EXPECT_EQ(sv_SkyLayers[3], nullptr);
  int layers = 0;
  // Counts the sky's own list, which could hold layers that the slots no longer point to.
  for (d3_SkyLayer* l = sv_Sky->Layers; l; l = l->Next) layers++;
  EXPECT_EQ(layers, 3);
  // 10:00 in summer lies between 9:00 and 19:00.
  EXPECT_EQ(sv_Daylight.last_light, 220);
  // Keeping the tables after a load draws nothing and replaces the layers.
  int32_t kept[48];
  memcpy(kept, sv_RainPerHour, sizeof kept);
  // An unchanged seed shows that the call made no draw.
  const uint32_t seed = RandomGetSeed();
  ASSERT_EQ(sv_InitDayWeather(&t, 0), 1);
  EXPECT_EQ(RandomGetSeed(), seed);
  EXPECT_EQ(memcmp(kept, sv_RainPerHour, sizeof kept), 0);
  layers = 0;
  for (d3_SkyLayer* l = sv_Sky->Layers; l; l = l->Next) layers++;
  EXPECT_EQ(layers, 3);
  EXPECT_EQ(sv_InitDayWeather(nullptr, 1), -1);
}

TEST_F(WeatherDayTest, WinterLightTablesGoIntoTheUniverseAndItsLamps) {
  static int floor_marker;
  d3_CurFloor = &floor_marker;  // only tested for presence here
  d3_Object* lamp = SpawnObject(D3_KIND_PLIGHT, "pLaterne");
  d3_Object* other = SpawnObject(D3_KIND_PLIGHT, "Fackel");
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->LightInfo, nullptr);
  // The table call takes no object, so both lamps have to be linked where it can find them.
  d3_LinkObject(lamp);
  d3_LinkObject(other);
  sv_WinterMode = 1;
  sv_SetSeasonLightTables();
  EXPECT_FLOAT_EQ(lamp->LightInfo->Keys[0].Colour[0], 116);
  EXPECT_FLOAT_EQ(lamp->LightInfo->Keys[5].Colour[2], 200);
  EXPECT_FLOAT_EQ(lamp->LightInfo->Keys[3].Intensity, 341);
  // The second lamp has another name and must not take the table's colour.
  EXPECT_NE(other->LightInfo->Keys[0].Colour[0], 116.0f);
  EXPECT_FLOAT_EQ(d3_DayPhases[1].Ambient[1], 27);
  EXPECT_FLOAT_EQ(d3_Ambient[0], 17);
  EXPECT_FLOAT_EQ(d3_Ambient[2], 71);
  sv_WinterMode = 0;
  lamp->LightInfo->Reserved = 1;  // the second set
  sv_SetSeasonLightTables();
  EXPECT_FLOAT_EQ(lamp->LightInfo->Keys[0].Colour[1], 112);
  EXPECT_FLOAT_EQ(d3_DayPhases[3].Ambient[0], 99);
  // The fixture does not reset this pointer, so it is cleared here before another test can meet
  // the marker.
  d3_CurFloor = nullptr;
  d3_DisposeObject(lamp);
  d3_DisposeObject(other);
}

}  // namespace
