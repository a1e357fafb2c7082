// Rain, drops and gusts by the weather and the camera's height; birds,
// crickets, chickens, horses and the dog by season; the market place
// ambience and the atmosphere recordings of taverns, writing rooms and
// workshops.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gm.h"
#include "music.h"
#include "sb.h"
#include "snd_internal.h"

const snd_Gust snd_GustTable[4] = {
    {0.7f, 0.5f, 16000}, {0.3f, 0.2f, 27000}, {0.9f, 0.6f, 12000}, {0.5f, 0.4f, 20000}};

const snd_Animal snd_AnimalTable[4][SND_ANIMALS] = {
    // birds, crickets, chickens, horses, dog
    {{0.9f, 0.7f, 2, 4000}, {0.45f, 0.3f, 2, 7000}, {0.4f, 0.5f, 2, 30000},
     {0.5f, 0.6f, 0, 27000}, {0.6f, 0.6f, 0, 20000}},
    {{0.7f, 0.7f, 2, 5000}, {0.9f, 0.7f, 4, 5000}, {0.7f, 0.5f, 2, 20000},
     {0.6f, 0.6f, 0, 25000}, {0.9f, 0.6f, 0, 17000}},
    {{0.3f, 0.25f, 1, 17000}, {0.2f, 0.2f, 1, 18000}, {0.8f, 0.5f, 2, 12000},
     {0.3f, 0.6f, 0, 20000}, {0.6f, 0.6f, 0, 20000}},
    {{0.15f, 0.2f, 1, 30000}, {0.0f, 0.0f, 1, 500000}, {0.2f, 0.4f, 2, 23000},
     {0.2f, 0.5f, 0, 22000}, {0.4f, 0.5f, 0, 20000}},
};

static const char* const kWeatherNames[SND_WEATHER_VOICES] = {
    "LeichtNah_l_01", "LeichtFern_l_01", "MittelNah_l_01", "MittelFern_l_01",
    "StarkNah_l_01",  "StarkFern_l_01",  "Tropfen_s"};
static const char* const kGusts[3] = {"Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s"};
static const char kRainBank[] = "natur\\regen.sbf";

// The weather voices and the permanent crickets are held for long and
// adjusted every frame, so they are locked: no other sound takes them and
// their samples are not evicted while they are ours.
static sb_Voice* s_weather[SND_WEATHER_VOICES];
static int s_weather_season = -1;
static uint32_t s_gust_check;

static sb_Voice* s_crickets;       // triggered, plays a few loops
static sb_Voice* s_crickets_perm;  // summer, endless
static int s_animal_season = -1;
static uint32_t s_animal_check[SND_ANIMALS];

static d3snd_Slot* s_market;
static music_Track* s_atmo;
static char s_atmo_name[64];

sb_Voice* snd_WeatherVoice(int which) {
  return which >= 0 && which < SND_WEATHER_VOICES ? s_weather[which] : nullptr;
}
sb_Voice* snd_CricketVoice(int permanent) { return permanent ? s_crickets_perm : s_crickets; }
music_Track* snd_LocationAtmo() { return s_atmo; }
d3snd_Slot* snd_MarketSlot() { return s_market; }

static int clamp_volume(float v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v > 127) return 127;
  return (int)v;
}

// A voice that still plays the named entry (voices not held by us may have
// been taken for another sound since).
static bool plays(sb_Voice* v, const char* name) {
  return v && v->entry && strcasecmp(v->entry->name, name) == 0 && sb_SamplePlaying(v);
}

static void release(sb_Voice*& v) {
  if (!v) return;
  sb_SetSampleLocked(v, 0);
  sb_StopSample(v, 0);
  v = nullptr;
}

// Camera height above the ground; 0 without a camera.
static float camera_height() {
  float cam[3] = {0, 0, 0};
  if (!snd_Svc.camera_pos || !snd_Svc.camera_pos(cam)) return 0;
  float ground = snd_Svc.ground_height ? snd_Svc.ground_height(cam) : 0;
  return cam[1] - ground;
}

static int rain_strength() {
  int s = snd_Svc.rain_particles ? snd_Svc.rain_particles() : 0;
  return s > 0 ? s : 0;
}

static bool ambience_active() {
  return sb_IsOpen() && snd_AmbienceOn && snd_Svc.has_floor && snd_Svc.has_floor();
}

// ================================================================ weather

static void stop_weather() {
  for (sb_Voice*& v : s_weather) release(v);
}

// Sets a held weather voice to a volume, starting it when it is missing.
static sb_Voice* weather_voice(int i, float volume, int loops, int interval) {
  sb_Voice*& v = s_weather[i];
  int vol = clamp_volume(volume);
  if (v && v->entry) {
    sb_SetVolume(v, vol);
    return v;
  }
  if (v) release(v);
  v = sb_PlaySample(sb_FindBankByFile(kRainBank), kWeatherNames[i], loops, 63, vol, 0, interval);
  if (v) sb_SetSampleLocked(v, 1);
  return nullptr;  // new
}

static void loop_pair(int near_index, float weight, float near, float far) {
  weather_voice(near_index, 88.9f * near / 2600.0f * weight, 0, 0);
  weather_voice(near_index + 1, 88.9f * far / 2600.0f * weight, 0, 0);
}

static void stop_pair(int near_index) {
  release(s_weather[near_index]);
  release(s_weather[near_index + 1]);
}

// The drops retrigger endlessly with a pause; an existing drops voice gets
// the volume and the new interval (unless keep is set), a new one starts at
// new_volume and new_interval.
static void drops(float volume, float new_volume, int interval, int new_interval, bool keep) {
  sb_Voice* held = s_weather[SND_W_DROPS];
  bool exists = held && held->entry;
  sb_Voice* v = weather_voice(SND_W_DROPS, exists ? volume : new_volume, 0, new_interval);
  if (v && !keep) v->interval = interval;
}

void snd_UpdateWeather() {
  int season = snd_Season();
  if (!ambience_active() || season != s_weather_season) {
    // Set up anew: the first gust waits a whole interval.
    s_weather_season = season;
    s_gust_check = snd_Now();
    stop_weather();
    return;
  }
  float h = camera_height();
  float near = 2600.0f - h, far = h;
  int s = rain_strength();
  if (s == 0) {
    stop_weather();
  } else if (s < 149) {
    float w = (float)s / 149.0f;
    loop_pair(SND_W_LIGHT_NEAR, w, near, far);
    drops(88.9f * near / 2600.0f * w, 88.9f * near / 2600.0f * w, 4000, 4000, false);
    stop_pair(SND_W_MEDIUM_NEAR);
    stop_pair(SND_W_STRONG_NEAR);
  } else if (s < 499) {
    float w = (float)(s - 149) / 350.0f;
    loop_pair(SND_W_MEDIUM_NEAR, w, near, far);
    loop_pair(SND_W_LIGHT_NEAR, 1.0f - w, near, far);
    // A new drops voice of this band starts at the full near volume; from
    // the next frame on it follows the medium loops.
    drops(88.9f * near / 2600.0f * w, 88.9f * near / 2600.0f, 3000, 3000, false);
    stop_pair(SND_W_STRONG_NEAR);
  } else if (s < 999) {
    float w = (float)(s - 499) / 500.0f;
    loop_pair(SND_W_STRONG_NEAR, w, near, far);
    loop_pair(SND_W_MEDIUM_NEAR, 1.0f - w, near, far);
    drops(88.9f * near / 2600.0f * w, 88.9f * near / 2600.0f * w, 2000, 2600, false);
    stop_pair(SND_W_LIGHT_NEAR);
  } else {
    loop_pair(SND_W_STRONG_NEAR, 1.0f, near, far);
    drops(88.9f * near / 2600.0f, 88.9f * near / 2600.0f, 1000, 1000, true);
    stop_pair(SND_W_MEDIUM_NEAR);
    stop_pair(SND_W_LIGHT_NEAR);
  }

  const snd_Gust& g = snd_GustTable[season];
  uint32_t now = snd_Now();
  int64_t wind = 8LL * s;
  if ((int64_t)(uint32_t)(now - s_gust_check) + wind >= g.interval) {
    s_gust_check = now;
    if (snd_RandFloat() + g.chance > 1.0f) {
      const char* name = wind < 251 ? kGusts[0] : wind < 651 ? kGusts[snd_Rand(2)] : kGusts[snd_Rand(3)];
      sb_PlaySample(nullptr, name, 1, 63, clamp_volume(g.volume * 127.0f), 0, 0);
    }
  }
}

// =============================================================== ambience

static bool due(int animal, uint32_t now, int season) {
  int64_t wait = (int64_t)snd_AnimalTable[season][animal].interval + snd_Rand(2000);
  return (int64_t)(uint32_t)(now - s_animal_check[animal]) >= wait;
}

static bool chance(const snd_Animal& a) { return snd_RandFloat() + a.chance > 1.0f; }

static int loop_draw(int count, int plus) { return (count > 0 ? snd_Rand(count) : 0) + plus; }

static void stop_triggered_crickets() {
  if (plays(s_crickets, "Grillen_l")) sb_StopSample(s_crickets, 0);
  s_crickets = nullptr;
}

static void update_atmosphere();
static void update_market();

void snd_UpdateAmbience() {
  uint32_t now = snd_Now();
  if (!ambience_active()) {
    // Crickets go quiet indoors too: the permanent ones would play on for
    // ever in a room without a floor.
    stop_triggered_crickets();
    release(s_crickets_perm);
    for (uint32_t& t : s_animal_check) t = now;
    update_atmosphere();
    return;
  }
  int season = snd_Season();
  if (season != s_animal_season) {
    stop_triggered_crickets();
    release(s_crickets_perm);
    s_animal_season = season;
  }
  float k = (2000.0f - camera_height()) * 0.0005f;
  if (k < 0) k = 0;
  if (k > 1) k = 1;
  int s = rain_strength();
  const snd_Animal* row = snd_AnimalTable[season];

  // Birds.
  if (due(SND_BIRDS, now, season) && s < 350) {
    s_animal_check[SND_BIRDS] = now;
    const snd_Animal& a = row[SND_BIRDS];
    if (chance(a)) {
      int loops = loop_draw(a.count, 1), vol = clamp_volume(a.volume * 127.0f);
      sb_PlaySample(nullptr, "Voegel_s", loops, 63, vol, 0, 0);
      if (snd_Rand(10) > 6) sb_PlaySample(nullptr, "Voegel_s", loops, 63, vol, 0, 0);
    }
  }

  // Crickets.
  const snd_Animal& c = row[SND_CRICKETS];
  int cricket_vol = clamp_volume(k * c.volume * 127.0f);
  if (due(SND_CRICKETS, now, season) && s < 100) {
    s_animal_check[SND_CRICKETS] = now;
    // The sample layer cannot tell how many loops a voice has left, so
    // crickets that still play are left to finish.
    if (chance(c) && !plays(s_crickets, "Grillen_l"))
      s_crickets = sb_PlaySample(nullptr, "Grillen_l", loop_draw(c.count, 2), 63, cricket_vol, 0, 0);
    if (season == GM_SUMMER) {
      if (s_crickets_perm && s_crickets_perm->entry) {
        sb_SetVolume(s_crickets_perm, cricket_vol / 2);
      } else {
        release(s_crickets_perm);
        s_crickets_perm = sb_PlaySample(nullptr, "Grillen_l", 0, 63, cricket_vol / 2, 0, 0);
        if (s_crickets_perm) sb_SetSampleLocked(s_crickets_perm, 1);
      }
    } else {
      release(s_crickets_perm);
    }
  } else if (s > 100 || season == GM_WINTER) {
    stop_triggered_crickets();
  } else {
    if (plays(s_crickets, "Grillen_l")) sb_SetVolume(s_crickets, cricket_vol / 2);
    if (s_crickets_perm && s_crickets_perm->entry) sb_SetVolume(s_crickets_perm, cricket_vol / 2);
  }

  // Dog, horses, chickens.
  const snd_Animal& dog = row[SND_DOG];
  if (due(SND_DOG, now, season)) {
    s_animal_check[SND_DOG] = now;
    if (chance(dog)) sb_PlaySample(nullptr, "Bellt_s", 1, 63, clamp_volume(k * dog.volume * 127.0f), 0, 0);
  }
  const snd_Animal& horse = row[SND_HORSES];
  if (due(SND_HORSES, now, season)) {
    s_animal_check[SND_HORSES] = now;
    if (chance(horse))
      sb_PlaySample(nullptr, snd_Rand(2) == 0 ? "Wiehern_s" : "Schnauben_s", 1, 63,
                    clamp_volume(k * horse.volume * 127.0f), 0, 0);
  }
  const snd_Animal& hen = row[SND_CHICKENS];
  if (due(SND_CHICKENS, now, season)) {
    s_animal_check[SND_CHICKENS] = now;
    if (chance(hen))
      sb_PlaySample(nullptr, "Gackern_s", loop_draw(hen.count, 1), 63,
                    clamp_volume(k * hen.volume * 127.0f), 0, 0);
  }

  update_market();
  update_atmosphere();
}

// ========================================================= market ambience

static uint32_t market_object() {
  GebaeudeInst* m = snd_Svc.market_place ? snd_Svc.market_place() : nullptr;
  return m ? m->SceneObj : 0;
}

void snd_StartMarketAmbience() {
  if (s_market || !snd_Svc.snd3d_attach) return;
  uint32_t obj = market_object();
  if (!obj) return;
  sb_Voice* v = sb_OpenSample(nullptr, "Athmo_Marktplatz_Mono_4Bit");
  if (!v) return;
  sb_SetLoopCount(v, 0);  // the ambience loops while it runs
  s_market = snd_Svc.snd3d_attach(v, obj, 127, 2200.0f);
  if (!s_market) return;
  snd_Svc.snd3d_set_active(s_market, 1);
  snd_Svc.snd3d_play(s_market);
}

void snd_StopMarketAmbience() {
  if (!s_market) return;
  snd_Svc.snd3d_set_active(s_market, 0);
  snd_Svc.snd3d_stop(s_market, 1);
  snd_Svc.snd3d_free(s_market);
  s_market = nullptr;
}

static void update_market() {
  if (!s_market) return;
  float pos[3];
  uint32_t obj = market_object();
  if (!obj || !snd_Svc.scene_pos || !snd_Svc.scene_pos(obj, pos)) return;
  int universe = snd_Svc.cur_universe ? snd_Svc.cur_universe() : -1;
  int n = snd_Svc.count_characters_at ? snd_Svc.count_characters_at(universe, 0, pos, 900.0f) : 0;
  snd_Svc.snd3d_set_volume(s_market, n >= 7 ? 127 : 20 * (n > 0 ? n : 0));
}

// ==================================================== location atmosphere

static void stop_atmo() {
  if (s_atmo) music_StopAtmo(s_atmo);
  s_atmo = nullptr;
  s_atmo_name[0] = 0;
}

static int min64(int v) { return v < 0 ? 0 : v > 64 ? 64 : v; }

static void update_atmosphere() {
  GebaeudeInst* g = snd_CurLocation();
  const char* name = nullptr;
  int volume = 0, first = -1;
  if (g && snd_AmbienceOn) {
    int type = gm_GebTyp(g);
    ObjektInst* room = snd_Svc.cur_raum ? snd_Svc.cur_raum() : nullptr;
    int room_prot = room ? room->ObjProt : 0;
    int universe = snd_Svc.cur_universe ? snd_Svc.cur_universe() : -1;
    int figures = snd_Svc.count_characters ? snd_Svc.count_characters(universe, 0) : 0;
    if (type == 22 && room_prot == 288) {
      name = "Athmos\\Athmo_Witshaus.mp3";
      volume = min64(9 * figures);
      first = 5;
    } else if (type == 7 && room_prot == 247) {
      name = "Athmos\\Athmo_Schreibstube.mp3";
      volume = min64(6 * figures);
    } else if ((type == 8 || type == 14 || type == 18 || type == 20 || type == 21) &&
               snd_Svc.work_value && snd_Svc.work_value(g) != -1) {
      name = "Athmos\\Athmo_Handwerk.mp3";
      volume = min64(6 * figures);
    }
  }
  if (!name) {
    if (s_atmo || s_atmo_name[0]) stop_atmo();
    return;
  }
  if (strcmp(name, s_atmo_name) == 0) {
    // A track that could not be opened is not tried again every frame; the
    // next change of place tries again.
    if (s_atmo) music_SetTrackVolume(s_atmo, volume);
    return;
  }
  stop_atmo();
  snprintf(s_atmo_name, sizeof s_atmo_name, "%s", name);
  s_atmo = music_PlayAtmo(name, first >= 0 ? first : volume);
}

void snd_ResetWeather() {
  // The voices are stopped and released only while the sample system that
  // owns them is still open; after its close they are gone already. The
  // rain loops, the drops and the permanent crickets never end by
  // themselves, and neither do the market ambience and the atmosphere: left
  // running they would sound on for ever with nobody holding them.
  if (sb_IsOpen()) {
    stop_weather();
    stop_triggered_crickets();
    release(s_crickets_perm);
  }
  for (sb_Voice*& v : s_weather) v = nullptr;
  s_crickets = s_crickets_perm = nullptr;
  s_weather_season = s_animal_season = -1;
  s_gust_check = 0;
  for (uint32_t& t : s_animal_check) t = 0;
  snd_StopMarketAmbience();
  stop_atmo();
}
