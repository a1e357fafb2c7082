// The game sound director: what the player hears beyond single effects.
// Spoken lines in the voice of each person, a speech queue with pauses and
// fanfare ducking, rain, drops and gusts by the weather and the camera's
// height, animals by season, the atmosphere of taverns, writing rooms and
// workshops, the market place ambience, the music of the town and of each
// kind of building, and the comments and greetings of workers and
// shopkeepers. Main thread only. Times are sample-system milliseconds
// (tick counter x 13).
#pragma once

#include <cstdint>

struct sb_Bank;
struct sb_Voice;
struct music_Track;
struct d3snd_Slot;
struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// ============================================================ scene inputs
// What the director reads from the scene, the locations, the interface and
// the model, reached through this table so that a test can stand in for
// them. The defaults call the owning modules.
struct snd_Services {
  // The current universe has a floor (the town and outside sites).
  int (*has_floor)();
  // Position of the active camera; 0 when there is none.
  int (*camera_pos)(float out[3]);
  // Ground height below a position (0 without a floor).
  float (*ground_height)(const float pos[3]);
  // Rain particles of the current weather (0 without rain).
  int (*rain_particles)();
  // Season of the game clock: 0 spring .. 3 winter.
  int (*season)();
  // Index of the current universe.
  int (*cur_universe)();
  // Figures of a universe (-1 all); hidden ones only with the flag.
  int (*count_characters)(int universe, int hidden);
  // Figures standing within tolerance of a position.
  int (*count_characters_at)(int universe, int hidden, const float pos[3], float tolerance);
  // The building whose interior is shown, the building of the object
  // location being visited, and the room shown; null in the town view.
  GebaeudeInst* (*cur_gebaeude)();
  GebaeudeInst* (*cur_objekt_gebaeude)();
  ObjektInst* (*cur_raum)();
  // The building's work value; -1 while no work runs in it.
  int32_t (*work_value)(const GebaeudeInst* g);
  // The persons table index of this machine's player, -1 none.
  int (*current_player)();
  // Sympathy 0..100 of one person towards another (-1 unknown).
  int (*sympathy)(const PlayerRecord* who, const PlayerRecord* towards);
  // Whether the shop's summary (stock for prototypes 30..32, production
  // otherwise) reports goods.
  int (*has_goods)(GebaeudeInst* g);
  // The market place building, null when the town has none.
  GebaeudeInst* (*market_place)();
  // World position of a scene object; 0 when unknown.
  int (*scene_pos)(uint32_t scene_obj, float out[3]);
  // The selection flag of a person slot, and entry i (0..31) of the
  // command list (null when empty).
  int (*selected)(int slot);
  PlayerRecord* (*command_list)(int i);
  // 3D sounds on scene objects.
  d3snd_Slot* (*snd3d_attach)(sb_Voice* v, uint32_t scene_obj, int max_volume, float range);
  void (*snd3d_set_active)(d3snd_Slot* s, int on);
  void (*snd3d_play)(d3snd_Slot* s);
  void (*snd3d_set_volume)(d3snd_Slot* s, int volume);
  void (*snd3d_stop)(d3snd_Slot* s, int fade);
  void (*snd3d_free)(d3snd_Slot* s);
  // The director's random source: the next value 0..32767. Its draws stay
  // on this machine, so they never disturb the lockstep generator.
  int (*random_next)();
};
extern snd_Services snd_Svc;
void snd_ResetServices();

// ================================================================ settings
// Speech volume 0..1 (options); lines play at factor x 127.
extern float snd_SpeechVolume;
// Music amount 0..1 (options, 0.5 by default); 0 silences the director.
extern float snd_MusicAmount;
// The music director's switch (town phase, options).
extern int snd_MusicOn;
// The ambience switch (weather, animals, atmosphere).
extern int snd_AmbienceOn;
// The settings' language name; voice banks come from "sprache_" + it.
void snd_SetLanguage(const char* language);
const char* snd_Language();
// The last trace text the director formatted (it has no output of its own).
const char* snd_LastTrace();

// Forgets all state: the queue, weather and animal voices, atmosphere,
// comment banks and the music director (new session, tests).
void snd_Reset();

// ================================================================= voices
// Speaker codes besides person slots 0..767.
enum {
  SND_SPK_W2 = -1, SND_SPK_W1 = -2, SND_SPK_M3 = -3, SND_SPK_M2 = -4, SND_SPK_M1 = -5,
  SND_SPK_HS = -6, SND_SPK_PLAIN = -7, SND_SPK_NONE = -8,
};
sb_Voice* snd_FindVoiceSample(int speaker, sb_Bank* bank, const char* base, int variation);
sb_Voice* snd_PlayVoice(int speaker, sb_Bank* bank, const char* base, int variation);
int snd_QueueVoice(int speaker, sb_Bank* bank, const char* base, int variation, int delay_ms);
// As snd_QueueVoice, giving a handle that snd_StopQueuedVoice takes (0 when
// nothing was queued; SND_VOICE_UNTRACKED when the line was queued on a
// stand-in voice of a closed sample system, which nothing can stop).
enum { SND_VOICE_UNTRACKED = -1 };
int snd_QueueVoiceHandle(int speaker, sb_Bank* bank, const char* base, int variation, int delay_ms);
// Stops a line of snd_QueueVoiceHandle: a waiting line leaves the queue, a
// speaking one falls silent; a line that has ended already is left alone.
void snd_StopQueuedVoice(int handle);
int snd_AddToQueue(sb_Voice* v, int delay_ms);
void snd_FlushQueue();
// Lines waiting or playing in the queue, and whether fanfare ducking runs.
int snd_QueueLength();
int snd_QueueDucking();

sb_Bank* snd_LoadVoiceBank(const char* name, int preload);

// Comment banks of the building the player is in.
enum { SND_BANK_COMMAND = 0, SND_BANK_CLICK = 1, SND_BANK_NOISE = 2, SND_BANK_GREETING = 3 };
void snd_LoadCommentBanks(const GebaeudeInst* g);
void snd_FreeCommentBanks();
sb_Bank* snd_CommentBank(int which);
// File names of the comment banks of a building type (null: none).
const char* snd_CommentBankFile(int type, int which);

void snd_WorkerClickComment(const PlayerRecord* p);
void snd_SelectedWorkerComment();
void snd_WorkerCommandComment();
void snd_FavourComment(const PlayerRecord* p);

// ============================================================= per frame
void snd_UpdateQueue();
void snd_UpdateWeather();
void snd_UpdateAmbience();
void snd_UpdateMusic();

// ======================================================= weather, animals
enum {
  SND_W_LIGHT_NEAR, SND_W_LIGHT_FAR, SND_W_MEDIUM_NEAR, SND_W_MEDIUM_FAR,
  SND_W_STRONG_NEAR, SND_W_STRONG_FAR, SND_W_DROPS, SND_WEATHER_VOICES
};
sb_Voice* snd_WeatherVoice(int which);
struct snd_Gust {
  float chance, volume;
  int interval;
};
extern const snd_Gust snd_GustTable[4];
enum { SND_BIRDS, SND_CRICKETS, SND_CHICKENS, SND_HORSES, SND_DOG, SND_ANIMALS };
struct snd_Animal {
  float chance, volume;
  int count;      // loop count range (0: not used)
  int interval;   // ms
};
extern const snd_Animal snd_AnimalTable[4][SND_ANIMALS];
// The triggered and the permanent crickets.
sb_Voice* snd_CricketVoice(int permanent);

// The atmosphere track of the current building, null when none.
music_Track* snd_LocationAtmo();

void snd_StartMarketAmbience();
void snd_StopMarketAmbience();
d3snd_Slot* snd_MarketSlot();

// =================================================================== music
enum { SND_TRACK_GROUPS = 21, SND_LOCATION_TRACKS = 38, SND_OUTSIDE = 9876 };
struct snd_TrackGroup {
  int16_t types[5];   // 0-terminated
  char track[256];    // current or last track, empty when none
  int16_t chance;     // of an interruption
  uint8_t playing;
};
extern snd_TrackGroup snd_TrackGroups[SND_TRACK_GROUPS];
struct snd_LocationTrack {
  int16_t type;
  int16_t room;     // room prototype, 0 any
  int8_t season;    // -1 any
  const char* tracks[4];
};
extern const snd_LocationTrack snd_LocationTracks[SND_LOCATION_TRACKS];
// The season's outdoor track for a draw d (0..2).
const char* snd_OutdoorTrack(int season, int d);
// The row of location tracks for a building type, room prototype and season.
const snd_LocationTrack* snd_FindLocationRow(int type, int room, int season);
snd_TrackGroup* snd_FindGroup(int type);

void snd_StartLocationTrack();
void snd_SelectOutdoorTrack();
void snd_PlaySpecialTrack(const char* name);
void snd_EndSpecialTrack();
void snd_FadeMusic(float target, int ms);

// Director state for the frame and for tests.
music_Track* snd_CurrentTrack();
music_Track* snd_SpecialTrack();
const char* snd_LastTrackName();
uint32_t snd_PauseStart();
int32_t snd_PauseLength();
