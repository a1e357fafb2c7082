// Rain, drops and gusts; animals by season; market ambience; the
// atmosphere of taverns, writing rooms and workshops.
#include <cmath>

#include "snd_fixture.h"

namespace {

class SndWeather : public SndTest {
 protected:
  // A frame: the update runs, then a tick of audio and time passes.
  void Frame() {
    snd_UpdateWeather();
    Advance(13);
  }
  // Two frames: the first notes the season, the second sets up the voices.
  void Settle() {
    Frame();
    Frame();
  }
  static int Vol(sb_Voice* v) { return v ? v->volume : -1; }
};

// The loop volume of a band weight: 88.9 x distance / 2600 x weight.
int LoopVolume(float distance, float weight) {
  float v = 88.9f * distance / 2600.0f * weight;
  return v <= 0 ? 0 : v > 127 ? 127 : (int)v;
}

TEST_F(SndWeather, RainBandsByStrength) {
  fs().cam[1] = 600;  // near 2000, far 600
  struct Case {
    int strength;
    float light, medium, strong;  // band weights, -1: voice stopped
    int drops_interval;           // after the first set-up frame; 0: no drops
  } cases[] = {
      {0, -1, -1, -1, 0},
      {100, 100.0f / 149, -1, -1, 4000},
      {149, 1.0f, 0.0f, -1, 3000},
      {300, 199.0f / 350, 151.0f / 350, -1, 3000},
      {600, -1, 399.0f / 500, 101.0f / 500, 2000},
      {1500, -1, -1, 1.0f, 1000},
  };
  for (const Case& c : cases) {
    snd_Reset();
    fs().rain = c.strength;
    Settle();
    Frame();
    const float near = 2000, far = 600;
    struct Pair {
      float w;
      int n, f;
    } pairs[] = {{c.light, SND_W_LIGHT_NEAR, SND_W_LIGHT_FAR},
                 {c.medium, SND_W_MEDIUM_NEAR, SND_W_MEDIUM_FAR},
                 {c.strong, SND_W_STRONG_NEAR, SND_W_STRONG_FAR}};
    for (const Pair& p : pairs) {
      if (p.w < 0) {
        EXPECT_EQ(snd_WeatherVoice(p.n), nullptr) << c.strength;
        EXPECT_EQ(snd_WeatherVoice(p.f), nullptr) << c.strength;
        continue;
      }
      ASSERT_NE(snd_WeatherVoice(p.n), nullptr) << c.strength;
      EXPECT_EQ(Vol(snd_WeatherVoice(p.n)), LoopVolume(near, p.w)) << c.strength;
      EXPECT_EQ(Vol(snd_WeatherVoice(p.f)), LoopVolume(far, p.w)) << c.strength;
      EXPECT_EQ(snd_WeatherVoice(p.n)->loop_count, 0) << "loops endlessly";
      EXPECT_EQ(snd_WeatherVoice(p.n)->pan, 63);
      EXPECT_TRUE(snd_WeatherVoice(p.n)->flags & SB_LOCKED);
    }
    sb_Voice* drops = snd_WeatherVoice(SND_W_DROPS);
    if (c.drops_interval) {
      ASSERT_NE(drops, nullptr) << c.strength;
      EXPECT_EQ(drops->interval, c.drops_interval) << c.strength;
    } else {
      EXPECT_EQ(drops, nullptr) << c.strength;
    }
  }
}

TEST_F(SndWeather, DropsOfStrongRainStartSlowerAndComeEvery2000ms) {
  fs().rain = 600;
  Frame();  // notes the season
  snd_UpdateWeather();
  ASSERT_NE(snd_WeatherVoice(SND_W_DROPS), nullptr);
  EXPECT_EQ(snd_WeatherVoice(SND_W_DROPS)->interval, 2600) << "a new drops voice";
  Advance(13);
  snd_UpdateWeather();
  EXPECT_EQ(snd_WeatherVoice(SND_W_DROPS)->interval, 2000);
  // The drops play again and again: count the starts over 9 seconds.
  sb_Voice* d = snd_WeatherVoice(SND_W_DROPS);
  int starts = 0;
  bool was = sb_SamplePlaying(d) != 0;
  std::vector<uint32_t> at;
  for (int i = 0; i < 700; ++i) {
    Frame();
    bool now = sb_SamplePlaying(d) != 0;
    if (now && !was) {
      ++starts;
      at.push_back(tb_Ticks * 13);
    }
    was = now;
  }
  ASSERT_GE(at.size(), 3u);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 2100u) << "100 ms of drops, then a pause of 2000";
    EXPECT_LE(at[i] - at[i - 1], 2200u);
  }
}

TEST_F(SndWeather, DropsTakeTheNearVolumeOfTheLeadingLoop) {
  fs().cam[1] = 600;  // near 2000
  struct Case {
    int strength;
    float first, then;  // weight of the near volume: the new voice, the next frame
  } cases[] = {
      {100, 100.0f / 149, 100.0f / 149},
      {300, 1.0f, 151.0f / 350},  // a new drops voice of the medium band: full near volume
      {600, 101.0f / 500, 101.0f / 500},
      {1500, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    snd_Reset();
    fs().rain = c.strength;
    Frame();  // notes the season
    snd_UpdateWeather();
    ASSERT_NE(snd_WeatherVoice(SND_W_DROPS), nullptr) << c.strength;
    EXPECT_EQ(Vol(snd_WeatherVoice(SND_W_DROPS)), LoopVolume(2000, c.first)) << c.strength << " new";
    Advance(13);
    snd_UpdateWeather();
    EXPECT_EQ(Vol(snd_WeatherVoice(SND_W_DROPS)), LoopVolume(2000, c.then)) << c.strength << " held";
  }
}

TEST_F(SndWeather, HeightShiftsNearAndFar) {
  fs().rain = 1500;
  for (float h : {0.0f, 1300.0f, 2600.0f, 4000.0f}) {
    snd_Reset();
    fs().cam[1] = h + 250;
    fs().ground = 250;
    Settle();
    EXPECT_EQ(Vol(snd_WeatherVoice(SND_W_STRONG_NEAR)), LoopVolume(2600 - h, 1)) << h;
    EXPECT_EQ(Vol(snd_WeatherVoice(SND_W_STRONG_FAR)), LoopVolume(h, 1)) << h;
  }
}

TEST_F(SndWeather, NoFloorNoAmbienceOrANewSeasonStopsTheRain) {
  fs().rain = 600;
  Settle();
  ASSERT_NE(snd_WeatherVoice(SND_W_MEDIUM_NEAR), nullptr);
  sb_Voice* held = snd_WeatherVoice(SND_W_MEDIUM_NEAR);
  fs().season = 1;
  Frame();
  for (int i = 0; i < SND_WEATHER_VOICES; ++i) EXPECT_EQ(snd_WeatherVoice(i), nullptr) << i;
  EXPECT_FALSE(held->flags & SB_LOCKED) << "given back";
  Frame();
  EXPECT_NE(snd_WeatherVoice(SND_W_MEDIUM_NEAR), nullptr) << "set up for the new season";
  fs().floor = 0;
  Frame();
  for (int i = 0; i < SND_WEATHER_VOICES; ++i) EXPECT_EQ(snd_WeatherVoice(i), nullptr) << i;
  fs().floor = 1;
  snd_AmbienceOn = 0;
  Settle();
  for (int i = 0; i < SND_WEATHER_VOICES; ++i) EXPECT_EQ(snd_WeatherVoice(i), nullptr) << i;
}

TEST_F(SndWeather, GustsByWindAndSeason) {
  struct Case {
    int season, rain;
    std::vector<int> draws;  // chance draw, then the choice
    const char* gust;        // null: none
  } cases[] = {
      {2, 0, {32767}, "Boehe_Leicht_s"},        // autumn 0.9: 1 + 0.9 > 1
      {1, 0, {16383}, nullptr},                 // summer 0.3: 0.5 + 0.3 <= 1
      {1, 0, {29000}, "Boehe_Leicht_s"},        // 0.885 + 0.3 > 1
      {0, 50, {32767, 1}, "Boehe_Mittel_s"},    // wind 400: one of the first two
      {0, 50, {32767, 0}, "Boehe_Leicht_s"},
      {3, 100, {32767, 2}, "Boehe_Stark_s"},    // wind 800: one of three
  };
  for (const Case& c : cases) {
    snd_Reset();
    fs().season = c.season;
    fs().rain = c.rain;
    Frame();  // season noted
    fs().draws.assign(c.draws.begin(), c.draws.end());
    // A whole interval passes, then the check runs.
    Jump(snd_GustTable[c.season].interval);
    snd_UpdateWeather();
    for (const char* g : {"Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s"}) {
      size_t n = Playing(g).size();
      if (c.gust && strcmp(g, c.gust) == 0) {
        EXPECT_EQ(n, 1u) << c.season << " " << c.rain << " " << g;
        if (n) {
          EXPECT_EQ(Playing(g)[0]->volume, (int)(snd_GustTable[c.season].volume * 127));
        }
      } else {
        EXPECT_EQ(n, 0u) << c.season << " " << c.rain << " " << g;
      }
    }
    Advance(300);
  }
}

TEST_F(SndWeather, GustWaitShortensWithTheWind) {
  fs().season = 0;  // interval 16000
  fs().rain = 1000;  // 8 x s = 8000
  Frame();
  fs().draw_default = 32767;
  Jump(7000);
  snd_UpdateWeather();
  EXPECT_TRUE(Playing("Boehe_Stark_s").empty() && Playing("Boehe_Mittel_s").empty() &&
              Playing("Boehe_Leicht_s").empty())
      << "7000 + 8000 < 16000";
  Jump(1100);
  snd_UpdateWeather();
  EXPECT_FALSE(Playing("Boehe_Stark_s").empty() && Playing("Boehe_Mittel_s").empty() &&
               Playing("Boehe_Leicht_s").empty());
}

class SndAmbience : public SndTest {
 protected:
  void Frame() {
    snd_UpdateAmbience();
    Advance(13);
  }
};

TEST_F(SndAmbience, AnimalsBySeason) {
  // Every chance draw passes, every random wait is 0, loop draws give
  // 32767 % count. The camera stands at height 1000 over ground 0: k = 0.5.
  // Expected values from the animal table: birds loop 32767 % count + 1 at
  // volume x 127; crickets loop 32767 % count + 2 at k x volume x 127 (the
  // permanent summer crickets at half that); dog and horses at
  // k x volume x 127; chickens loop 32767 % count + 1.
  fs().cam[1] = 1000;
  struct Case {
    int season;
    int bird_loops, bird_volume;
    int cricket_loops, cricket_volume;  // 0 loops: no crickets
    bool permanent;
    int permanent_volume;
    int dog_volume, horse_volume;
    int hen_loops, hen_volume;
  } cases[] = {
      // spring: birds 0.7 x 2, crickets 0.3 x 2, dog 0.6, horses 0.6, hens 0.5 x 2
      {0, 2, 88, 3, 19, false, 0, 38, 38, 2, 31},
      // summer: birds 0.7 x 2, crickets 0.7 x 4, dog 0.6, horses 0.6, hens 0.5 x 2
      {1, 2, 88, 5, 44, true, 22, 38, 38, 2, 31},
      // autumn: birds 0.25 x 1, crickets 0.2 x 1, dog 0.6, horses 0.6, hens 0.5 x 2
      {2, 1, 31, 2, 12, false, 0, 38, 38, 2, 31},
      // winter: birds 0.2 x 1, crickets never (chance 0), dog 0.5, horses 0.5, hens 0.4 x 2
      {3, 1, 25, 0, 0, false, 0, 31, 31, 2, 25},
  };
  for (const Case& c : cases) {
    snd_Reset();
    fs().season = c.season;
    fs().draw_default = 0;
    Frame();  // the first checks note the time
    Jump(500000);
    fs().draw_default = 32767;
    snd_UpdateAmbience();
    auto birds = Playing("Voegel_s");
    ASSERT_EQ(birds.size(), 2u) << "a second bird on a draw above 6";
    EXPECT_EQ(birds[0]->loop_count, c.bird_loops) << c.season;
    EXPECT_EQ(birds[0]->volume, c.bird_volume) << c.season;
    auto crickets = Playing("Grillen_l");
    size_t want = (c.cricket_loops ? 1u : 0u) + (c.permanent ? 1u : 0u);
    EXPECT_EQ(crickets.size(), want) << c.season;
    if (c.cricket_loops) {
      sb_Voice* t = snd_CricketVoice(0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->loop_count, c.cricket_loops) << c.season;
      EXPECT_EQ(t->volume, c.cricket_volume) << c.season;
    }
    if (c.permanent) {
      sb_Voice* p = snd_CricketVoice(1);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->loop_count, 0) << "endless";
      EXPECT_EQ(p->volume, c.permanent_volume);
    } else {
      EXPECT_EQ(snd_CricketVoice(1), nullptr);
    }
    auto dog = Playing("Bellt_s");
    ASSERT_EQ(dog.size(), 1u);
    EXPECT_EQ(dog[0]->loop_count, 1);
    EXPECT_EQ(dog[0]->volume, c.dog_volume) << c.season;
    auto horse = Playing("Schnauben_s");
    ASSERT_EQ(horse.size(), 1u) << "an odd draw: the snort";
    EXPECT_EQ(horse[0]->loop_count, 1);
    EXPECT_EQ(horse[0]->volume, c.horse_volume) << c.season;
    auto hens = Playing("Gackern_s");
    ASSERT_EQ(hens.size(), 1u);
    EXPECT_EQ(hens[0]->loop_count, c.hen_loops) << c.season;
    EXPECT_EQ(hens[0]->volume, c.hen_volume) << c.season;
    for (int i = 0; i < sb_VoiceCount(); ++i) sb_StopSample(sb_GetVoice(i), 0);
  }
}

TEST_F(SndAmbience, RainSilencesBirdsAndCrickets) {
  struct Case {
    int rain;
    bool birds, crickets;
  } cases[] = {{0, true, true}, {99, true, true}, {100, true, false}, {349, true, false}, {350, false, false}};
  for (const Case& c : cases) {
    snd_Reset();
    fs().season = 1;
    fs().rain = c.rain;
    fs().draw_default = 0;
    Frame();
    Jump(30000);
    fs().draw_default = 32767;
    snd_UpdateAmbience();
    EXPECT_EQ(!Playing("Voegel_s").empty(), c.birds) << c.rain;
    EXPECT_EQ(!Playing("Grillen_l").empty(), c.crickets) << c.rain;
    for (int i = 0; i < sb_VoiceCount(); ++i) sb_StopSample(sb_GetVoice(i), 0);
  }
}

TEST_F(SndAmbience, WithoutFloorTheCricketsStopAndTheChecksWait) {
  fs().season = 1;
  Frame();
  Jump(30000);
  fs().draw_default = 32767;
  snd_UpdateAmbience();
  ASSERT_NE(snd_CricketVoice(1), nullptr);
  ASSERT_FALSE(Playing("Grillen_l").empty());
  fs().floor = 0;
  Frame();
  EXPECT_TRUE(Playing("Grillen_l").empty());
  EXPECT_EQ(snd_CricketVoice(1), nullptr);
  for (int i = 0; i < sb_VoiceCount(); ++i) sb_StopSample(sb_GetVoice(i), 0);
  // The checks were set to now: back outside, nothing is due yet.
  fs().floor = 1;
  Jump(1000);
  snd_UpdateAmbience();
  EXPECT_TRUE(Playing("Voegel_s").empty());
  EXPECT_TRUE(Playing("Bellt_s").empty());
}

TEST_F(SndAmbience, MarketAmbienceFollowsTheCrowd) {
  GebaeudeInst* market = Building(0, 10);
  fs().market = market;
  snd_StartMarketAmbience();
  EXPECT_EQ(snd_MarketSlot(), nullptr) << "no scene object yet";
  EXPECT_TRUE(fs().calls3d.empty());
  market->SceneObj = 77;
  snd_StartMarketAmbience();
  ASSERT_NE(snd_MarketSlot(), nullptr);
  snd_StartMarketAmbience();  // runs already
  std::vector<std::string> want = {"attach 77 127 2200", "active 1", "play"};
  EXPECT_EQ(fs().calls3d, want);
  for (auto [n, vol] : std::vector<std::pair<int, int>>{{0, 0}, {1, 20}, {6, 120}, {7, 127}, {30, 127}}) {
    fs().figures_at = n;
    Frame();
    EXPECT_EQ(fs().volume3d, vol) << n;
  }
  fs().calls3d.clear();
  snd_StopMarketAmbience();
  want = {"active 0", "stop 1", "free"};
  EXPECT_EQ(fs().calls3d, want);
  EXPECT_EQ(snd_MarketSlot(), nullptr);
}

TEST_F(SndAmbience, AtmosphereByBuildingAndRoom) {
  for (const char* t : {"Athmos/Athmo_Witshaus.mp3", "Athmos/Athmo_Schreibstube.mp3", "Athmos/Athmo_Handwerk.mp3"})
    Track(t, 3000);
  ObjektInst room{};
  fs().room = &room;
  fs().floor = 0;
  fs().figures = 5;
  struct Case {
    int type, room, work, ambience;
    const char* track;  // null: none
    int volume;
  } cases[] = {
      {22, 288, -1, 1, "Athmos\\Athmo_Witshaus.mp3", 45},
      {22, 253, -1, 1, nullptr, 0},
      {7, 247, -1, 1, "Athmos\\Athmo_Schreibstube.mp3", 30},
      {7, 288, -1, 1, nullptr, 0},
      {18, 0, 0, 1, "Athmos\\Athmo_Handwerk.mp3", 30},
      {14, 253, 12, 1, "Athmos\\Athmo_Handwerk.mp3", 30},
      {21, 253, -1, 1, nullptr, 0},
      {5, 0, 0, 1, nullptr, 0},
      {22, 288, -1, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    fs().geb = Building(4, c.type);
    room.ObjProt = (uint16_t)c.room;
    fs().work = c.work;
    snd_AmbienceOn = c.ambience;
    Frame();
    Frame();
    music_Track* t = snd_LocationAtmo();
    if (!c.track) {
      EXPECT_EQ(t, nullptr) << c.type << "/" << c.room;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.type;
    EXPECT_STREQ(t->name, c.track);
    EXPECT_EQ(t->atmo, 1);
    EXPECT_EQ(t->target, c.volume) << c.type;
  }
  // A full tavern: at most 64.
  fs().geb = Building(4, 22);
  room.ObjProt = 288;
  snd_AmbienceOn = 1;
  fs().figures = 20;
  Frame();
  Frame();
  ASSERT_NE(snd_LocationAtmo(), nullptr);
  EXPECT_EQ(snd_LocationAtmo()->target, 64);
  // Back in the town: it stops.
  fs().geb = nullptr;
  Frame();
  EXPECT_EQ(snd_LocationAtmo(), nullptr);
}

TEST_F(SndAmbience, TavernAtmosphereStartsQuietly) {
  Track("Athmos/Athmo_Witshaus.mp3", 3000);
  ObjektInst room{};
  room.ObjProt = 288;
  fs().room = &room;
  fs().objgeb = Building(6, 22);  // the building of a visited object location
  fs().figures = 3;
  snd_UpdateAmbience();
  ASSERT_NE(snd_LocationAtmo(), nullptr);
  EXPECT_EQ(snd_LocationAtmo()->target, 5);
  snd_UpdateAmbience();
  EXPECT_EQ(snd_LocationAtmo()->target, 27);
}

}  // namespace

namespace {

TEST_F(SndAmbience, ResetStopsWhatNobodyHoldsAnyMore) {
  Track("Athmos/Athmo_Witshaus.mp3", 3000);
  ObjektInst room{};
  room.ObjProt = 288;
  fs().room = &room;
  fs().geb = Building(4, 22);
  fs().figures = 3;
  GebaeudeInst* market = Building(0, 10);
  market->SceneObj = 77;
  fs().market = market;
  fs().season = 1;  // summer: permanent crickets
  fs().rain = 50;   // light rain, below the crickets' limit
  for (int i = 0; i < 3; ++i) {
    snd_UpdateWeather();
    snd_UpdateAmbience();
    Advance(13);
  }
  snd_StartMarketAmbience();
  ASSERT_FALSE(Playing("LeichtNah_l_01").empty());
  ASSERT_NE(snd_WeatherVoice(SND_W_DROPS), nullptr);
  ASSERT_NE(snd_CricketVoice(1), nullptr);
  ASSERT_FALSE(Playing("Grillen_l").empty());
  music_Track* atmo = snd_LocationAtmo();
  ASSERT_NE(atmo, nullptr);
  ASSERT_EQ(atmo->active, 1);
  ASSERT_NE(snd_MarketSlot(), nullptr);
  fs().calls3d.clear();

  snd_Reset();
  Advance(4500);  // longer than the drops' pause
  for (const char* e : {"LeichtNah_l_01", "LeichtFern_l_01", "Tropfen_s", "Grillen_l"})
    EXPECT_TRUE(Playing(e).empty()) << e << " plays on after the reset";
  for (int i = 0; i < sb_VoiceCount(); ++i) EXPECT_FALSE(sb_GetVoice(i)->flags & SB_LOCKED) << i;
  EXPECT_EQ(atmo->active, 0) << "the atmosphere loop is stopped";
  std::vector<std::string> want = {"active 0", "stop 1", "free"};
  EXPECT_EQ(fs().calls3d, want) << "the market slot is given back";
  EXPECT_EQ(snd_MarketSlot(), nullptr);
}

}  // namespace
