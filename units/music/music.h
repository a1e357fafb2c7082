// Music and atmosphere streams. Two outputs of their own: the music channel
// plays one track at a time and hands over by fading the old one out; the
// atmosphere channel plays looping recordings beside it. A worker thread
// steps fades and hand-overs at most every 1/20 s; one re-entrant lock
// guards the player's state.
#pragma once

#include <cstdint>

#include "sfx.h"

enum { MUSIC_TRACKS = 10, MUSIC_NAME_LEN = 256 };
enum { MUSIC_FADE_NONE = 0, MUSIC_FADE_IN = 1, MUSIC_FADE_OUT = 2 };
// A music track with less than this left starts from the beginning again.
enum { MUSIC_RESUME_MIN_MS = 10000 };

struct music_Track {
  char name[MUSIC_NAME_LEN];  // path below the music folder
  sfx_Stream stream;          // null while closed
  uint8_t active;
  uint8_t queued;             // opened and paused, waits for the current track
  uint8_t atmo;
  int32_t length;             // ms, read once
  int32_t position;           // ms, last read; kept after a stop
  int32_t fade_start_pos;
  int32_t fade_state;
  int32_t target;             // 0..127
  int32_t current;            // last handed to the stream
  int32_t fade_start_vol;
  music_Track* next;          // starts when this one has faded out or ended
};

int music_Open(int channels, int bits, int rate);
void music_Close();
int music_IsOpen();
void music_SetDirectory(const char* folder);
music_Track* music_PlayTrack(const char* name, int loop);
int music_StartTrack(music_Track* t, int loop);
void music_StopTrack(music_Track* t, int fade);
music_Track* music_PlayAtmo(const char* name, int volume);
void music_StopAtmo(music_Track* t);
void music_SetTrackVolume(music_Track* t, int volume);
void music_SetMasterVolume(int volume);
void music_SetAtmoVolume(int volume);
void music_SetFadeTime(int ms);
void music_FadeTo(float target, int ms);

// What the sound director reads of a track, copied under the player's lock
// (the worker thread changes these fields).
struct music_TrackState {
  char name[MUSIC_NAME_LEN];
  uint8_t active, queued;
  int32_t length, position;
};
void music_ReadTrack(const music_Track* t, music_TrackState* out);

// Internals, open for the sound director and for tests.
music_Track* music_FindTrack(const char* name);
music_Track* music_FindCurrentTrack();
music_Track* music_FindFreeTrack();
void music_BeginTrackFade(music_Track* t, int state);
void music_Step();
music_Track* music_GetTrack(int i);
music_Track* music_DummyTrack();
sfx_DigOutput* music_Output();
sfx_DigOutput* music_AtmoOutput();
float music_Modifier();
