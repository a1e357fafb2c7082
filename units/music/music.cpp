// Track fades are timed by the track's own play position, the master fade
// by the time base (tick counter x 13).
#include "music.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "err.h"
#include "os.h"
#include "tb.h"

namespace {

// A slot keeps its name and position after the track stops, which lets a later start resume it.
music_Track g_tracks[MUSIC_TRACKS];
// Handed out by the play calls while no output is open, so callers get a non-null track; starting,
// stopping and setting its volume do nothing.
music_Track g_dummy;
char g_folder[MUSIC_NAME_LEN];
sfx_DigOutput* g_out;
sfx_DigOutput* g_atmo_out;
// Functions holding this lock call others that take it again (music_PlayTrack calls
// music_StartTrack), so the same thread must be able to enter it repeatedly.
os_Lock* g_lock;
os_Thread* g_worker;
std::atomic<int> g_stop;
uint64_t g_freq, g_last;

// The volume as requested, before scaling by g_mod; music_Step applies it again on each pass.
int g_master = 127;
int g_atmo_volume = 127;
// Set without the lock by the main thread, read by the worker's steps.
std::atomic<int> g_fade_time{10000};
float g_mod = 1.0f;
// A negative target means that no master fade is running.
float g_mf_start, g_mf_target = -1.0f;
int32_t g_mf_duration = 5000;
uint32_t g_mf_start_time;

uint32_t now_ms() { return (uint32_t)tb_Ticks * 13u; }

// Does nothing while the lock does not exist, that is before music_Open and after music_Close.
struct Guard {
  Guard() { if (g_lock) os_LockEnter(g_lock); }
  ~Guard() { if (g_lock) os_LockLeave(g_lock); }
};

void close_stream(music_Track* t) {
  if (t->stream) sfx_CloseStream(t->stream);
  t->stream = nullptr;
}

// The next track, if it has a stream, runs now.
void hand_over(music_Track* t) {
  music_Track* n = t->next;
  if (!n) return;
  if (n->stream) {
    sfx_PauseStream(n->stream, 0);
    n->active = 1;
  }
  n->queued = 0;
  t->next = nullptr;
}

// Names and positions stay in the slots. The caller holds the lock.
void close_all_streams() {
  for (auto& t : g_tracks) {
    close_stream(&t);
    t.active = 0;
    t.queued = 0;
    t.next = nullptr;
  }
}

void worker(void*) {
  while (!g_stop) {
    uint64_t c = os_PerfCounter();
    // A counter reading of 0 shuts the music down from within the thread. The null outputs make
    // later calls return early, while g_worker stays set so that music_Close still joins the
    // thread.
    if (c == 0) {
      Guard g;
      close_all_streams();
      sfx_CloseDigOutput(g_out);
      sfx_CloseDigOutput(g_atmo_out);
      g_out = g_atmo_out = nullptr;
      return;
    }
    // Steps at most 20 times a second: with 10,000,000 counts per second, more than 500,000 must
    // have passed since the last step.
    if (c - g_last > g_freq / 20) {
      g_last = c;
      Guard g;
      music_Step();
    }
    os_Sleep(23);
  }
}

// Reusing the slot of the same name keeps its position for resuming; a newly taken slot is wiped,
// and whatever track it remembered is forgotten.
music_Track* find_or_take(const char* name) {
  music_Track* t = music_FindTrack(name);
  if (t) return t;
  t = music_FindFreeTrack();
  if (!t) return nullptr;
  memset(t, 0, sizeof(*t));
  snprintf(t->name, sizeof(t->name), "%s", name);
  return t;
}

}  // namespace

music_Track* music_GetTrack(int i) { return i >= 0 && i < MUSIC_TRACKS ? &g_tracks[i] : nullptr; }
music_Track* music_DummyTrack() { return &g_dummy; }
sfx_DigOutput* music_Output() { return g_out; }
sfx_DigOutput* music_AtmoOutput() { return g_atmo_out; }
float music_Modifier() { return g_mod; }
int music_IsOpen() { return g_out != nullptr; }

int music_Open(int channels, int bits, int rate) {
  if (g_out) return -1;
  memset(&g_dummy, 0, sizeof(g_dummy));
  if (!g_lock) g_lock = os_LockCreate();
  if (!g_lock) return -1;
  if (sfx_OpenDigOutput(&g_out, channels, (unsigned)bits, rate) != 0) return -1;
  if (sfx_OpenDigOutput(&g_atmo_out, channels, (unsigned)bits, rate) != 0) {
    sfx_CloseDigOutput(g_out);
    g_out = nullptr;
    return -1;
  }
  // The table, the time stamp and the stop flag must be set before the thread starts, since it
  // reads them at once.
  memset(g_tracks, 0, sizeof(g_tracks));
  g_freq = os_PerfFrequency();
  g_last = os_PerfCounter();
  g_stop = 0;
  // Without a counter frequency the steps cannot be timed, so opening fails just as when the
  // thread does not start.
  g_worker = g_freq ? os_ThreadStart(worker, nullptr) : nullptr;
  if (!g_worker) {
    sfx_CloseDigOutput(g_atmo_out);
    sfx_CloseDigOutput(g_out);
    g_out = g_atmo_out = nullptr;
    return -1;
  }
  return 0;
}

void music_Close() {
  if (g_worker) {
    g_stop = 1;
    // Joined before the lock is taken: the worker may be waiting for that lock to finish a step,
    // and both threads would then hang.
    os_ThreadJoin(g_worker);
    g_worker = nullptr;
  }
  {
    Guard g;
    close_all_streams();
    if (g_out) sfx_CloseDigOutput(g_out);
    if (g_atmo_out) sfx_CloseDigOutput(g_atmo_out);
    g_out = g_atmo_out = nullptr;
  }
  // Destroyed only after the block above has ended, because its Guard still leaves the lock there.
  if (g_lock) {
    os_LockDestroy(g_lock);
    g_lock = nullptr;
  }
  g_mf_target = -1.0f;
  g_mod = 1.0f;
}

void music_SetDirectory(const char* folder) {
  // The folder is put directly in front of the track name, so it has to bring its own trailing
  // separator.
  snprintf(g_folder, sizeof(g_folder), "%s", folder ? folder : "");
}

music_Track* music_FindTrack(const char* name) {
  if (!name) return nullptr;
  for (auto& t : g_tracks)
    if (strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

// A queued track is not yet active, so during a change of tracks this finds the one still fading
// out.
music_Track* music_FindCurrentTrack() {
  for (auto& t : g_tracks)
    if (t.active && !t.atmo) return &t;
  return nullptr;
}

// Slots with position 0 go first, so that a remembered position is given up only when there is no
// other choice. A queued track holds a stream and is not taken.
music_Track* music_FindFreeTrack() {
  for (auto& t : g_tracks)
    if (!t.active && !t.stream && t.position == 0) return &t;
  for (auto& t : g_tracks)
    if (!t.active && !t.stream) return &t;
  return nullptr;
}

void music_BeginTrackFade(music_Track* t, int state) {
  if (!t || !t->active || (state != MUSIC_FADE_IN && state != MUSIC_FADE_OUT)) return;
  Guard g;
  int32_t pos = 0;
  if (sfx_StreamPosition(t->stream, &pos) == 0) t->position = pos;
  // Fades are measured from this position and level, so reversing a fade halfway continues from
  // the volume now heard.
  t->fade_start_pos = t->position;
  t->fade_start_vol = t->current;
  t->fade_state = state;
}

// Returns 0 when the track starts, is queued, or was running already, and -1 when its path is too
// long or its stream cannot be opened.
int music_StartTrack(music_Track* t, int loop) {
  if (!g_out || !g_atmo_out || !t || t == &g_dummy) return 0;
  Guard g;
  if (t->active) {
    // A track on its way out is turned round instead of being opened again.
    if (t->fade_state == MUSIC_FADE_OUT) music_BeginTrackFade(t, MUSIC_FADE_IN);
    return 0;
  }
  char path[260];
  if ((size_t)snprintf(path, sizeof(path), "%s%s", g_folder, t->name) >= sizeof(path)) return -1;
  if (!t->stream && sfx_OpenStream(t->atmo ? g_atmo_out : g_out, path, &t->stream) != 0) {
    t->stream = nullptr;
    // The game goes on without this track; the log says why it is silent.
    err_Messagef("music_StartTrack(): %s cannot be played: %s", path,
                 os_FileExists(path) ? "it does not decode, or no stream is free" : "no such file");
    return -1;
  }
  if (t->length == 0) {
    sfx_StreamLength(t->stream, &t->length);
    // The first start sets full volume; later starts keep the target chosen since, as the length
    // is then known.
    t->target = 127;
  }
  // A music track with less than MUSIC_RESUME_MIN_MS left starts over, since resuming would end
  // almost at once; atmo tracks resume wherever they stopped.
  if (t->position == 0 || (!t->atmo && t->length - t->position < MUSIC_RESUME_MIN_MS)) {
    t->position = 0;
    t->current = t->target;
    t->fade_state = MUSIC_FADE_NONE;
    // Volume 0 keeps the moment between start and pause from being heard.
    sfx_SetStreamVolume(t->stream, 0);
    sfx_StartStream(t->stream);
    sfx_PauseStream(t->stream, 1);
    sfx_SetStreamPosition(t->stream, 0);
    sfx_SetStreamVolume(t->stream, t->target);
    t->fade_start_pos = 0;
  } else {
    // Resume where it stopped; the stream starts paused at that point.
    sfx_SetStreamVolume(t->stream, 0);
    sfx_StartStream(t->stream);
    sfx_PauseStream(t->stream, 1);
    sfx_SetStreamPosition(t->stream, t->position);
    // Music rises from silence after resuming. An atmo track gets no fade and stays at volume 0
    // until music_PlayAtmo sets its level.
    if (!t->atmo) {
      t->current = 0;
      t->fade_start_vol = 0;
      t->fade_state = MUSIC_FADE_IN;
      t->fade_start_pos = t->position;
    }
  }
  sfx_SetStreamLoopCount(t->stream, loop ? 0 : 1);
  // Atmo tracks play beside the music and never wait for it.
  music_Track* cur = t->atmo ? nullptr : music_FindCurrentTrack();
  if (cur) {
    // A track that waited behind the current one is superseded: its stream
    // goes, or it would stay open and paused for good.
    if (cur->next && cur->next != t) {
      close_stream(cur->next);
      cur->next->queued = 0;
    }
    // The new track stays open and paused behind the current one; hand_over lets it run once the
    // fade out is finished.
    cur->next = t;
    t->queued = 1;
    music_BeginTrackFade(cur, MUSIC_FADE_OUT);
  } else {
    t->queued = 0;
    sfx_PauseStream(t->stream, 0);
    t->active = 1;
  }
  return 0;
}

music_Track* music_PlayTrack(const char* name, int loop) {
  if (!g_out || !name) return g_out ? nullptr : &g_dummy;
  Guard g;
  music_Track* t = find_or_take(name);
  if (!t) return nullptr;
  t->atmo = 0;
  return music_StartTrack(t, loop) == 0 ? t : nullptr;
}

void music_StopTrack(music_Track* t, int fade) {
  if (!g_out || !t || t == &g_dummy) return;
  Guard g;
  if (!t->active) {
    // A track still waiting for its turn leaves the queue.
    if (t->queued) {
      // The link to this track must go before its stream does, or the current track would later
      // hand over to it.
      for (auto& o : g_tracks)
        if (o.next == t) o.next = nullptr;
      close_stream(t);
      t->queued = 0;
    }
    return;
  }
  // Only begins the fade; music_Step closes the stream when the level has dropped.
  if (fade) {
    music_BeginTrackFade(t, MUSIC_FADE_OUT);
    return;
  }
  int32_t pos = 0;
  // Saved while the stream still exists, so that the next start can resume here.
  if (sfx_StreamPosition(t->stream, &pos) == 0) t->position = pos;
  sfx_PauseStream(t->stream, 1);
  close_stream(t);
  t->active = 0;
  // The track waiting for this one's fade starts now instead.
  hand_over(t);
}

music_Track* music_PlayAtmo(const char* name, int volume) {
  if (!g_atmo_out) return &g_dummy;
  if (!name) return nullptr;
  Guard g;
  music_Track* t = find_or_take(name);
  if (!t) return nullptr;
  t->atmo = 1;
  close_stream(t);
  if (music_StartTrack(t, 1) != 0) return nullptr;
  // Set after the start, because a first start resets the target to 127.
  music_SetTrackVolume(t, volume);
  return t;
}

void music_StopAtmo(music_Track* t) {
  if (!g_atmo_out) return;
  music_StopTrack(t, 0);
}

void music_SetTrackVolume(music_Track* t, int volume) {
  if (!g_out || !t || t == &g_dummy) return;
  Guard g;
  // During a fade only the target changes; the following steps calculate with the new value.
  t->target = volume;
  if (t->active && t->fade_state == MUSIC_FADE_NONE) {
    t->current = volume;
    sfx_SetStreamVolume(t->stream, volume);
  }
}

void music_SetMasterVolume(int volume) {
  if (!g_out) return;
  Guard g;
  if (g_mod < 0) g_mod = 0;
  if (g_mod > 1) g_mod = 1;
  // Volume 100 with a factor of 0.5 gives 50. The unscaled figure is stored below, otherwise
  // repeated calls would shrink it further.
  sfx_SetMasterVolume(g_out, (int)((float)volume * g_mod));
  g_master = volume;
}

void music_SetAtmoVolume(int volume) {
  if (!g_atmo_out) return;
  Guard g;
  sfx_SetMasterVolume(g_atmo_out, volume);
  g_atmo_volume = volume;
}

// Fades already running follow the new time from the next step, since each step reads it afresh.
void music_SetFadeTime(int ms) { g_fade_time = ms; }

void music_FadeTo(float target, int ms) {
  if (!g_out || target < 0 || target > 1) return;
  Guard g;
  if (ms == 0) {
    g_mod = target;
    music_SetMasterVolume(g_master);
    return;
  }
  g_mf_duration = ms;
  // Starts from the present factor, so a new fade begun during another does not jump.
  g_mf_start = g_mod;
  g_mf_target = target;
  g_mf_start_time = now_ms();
}

void music_Step() {
  if (!g_out) return;
  Guard g;
  for (auto& tr : g_tracks) {
    music_Track* t = &tr;
    if (!t->active) continue;
    if (!t->stream) {
      // Unlike in hand_over, the successor becomes active even without a stream; the loop then
      // clears it in the same way when it reaches it.
      t->active = 0;
      if (t->next) {
        music_Track* n = t->next;
        if (n->stream) sfx_PauseStream(n->stream, 0);
        n->active = 1;
        n->queued = 0;
        t->next = nullptr;
      }
      continue;
    }
    int32_t pos = t->position;
    sfx_StreamPosition(t->stream, &pos);
    t->position = pos;
    // Atmo tracks take no part in the fades or the check for the end below.
    if (t->atmo) continue;
    int st = sfx_StreamStatus(t->stream);
    if (st != SFX_PLAYING && st != SFX_PLAYING_RELEASED) {
      t->active = 0;
      t->fade_state = MUSIC_FADE_NONE;
      close_stream(t);
      hand_over(t);
      continue;
    }
    if (t->fade_state == MUSIC_FADE_NONE) continue;
    // A looping track can jump back behind the start of the fade; the unsigned difference would
    // then be huge and end the fade at once.
    if (t->position < t->fade_start_pos) t->position = t->fade_start_pos;
    uint32_t elapsed = (uint32_t)(t->position - t->fade_start_pos);
    uint32_t target = t->target > 0 ? (uint32_t)t->target : 0;
    if (t->fade_state == MUSIC_FADE_IN) {
      // Rises from the level it had when the fade began at the full-range rate.
      int fade_time = g_fade_time;
      uint32_t full = (uint32_t)(fade_time > 0 ? fade_time : 0);
      // With target 127 and a fade time of 10000, a track that began at 64 reaches 64 + 31 = 95
      // after 2500 ms. A fade time of 0 goes straight to the target.
      int32_t cur = full ? t->fade_start_vol + (int32_t)((uint64_t)elapsed * target / full)
                         : (int32_t)target;
      // Also catches a target lowered below the present level during the fade.
      if (cur >= (int32_t)target || (int32_t)target - cur < 2) {
        cur = (int32_t)target;
        t->fade_state = MUSIC_FADE_NONE;
      }
      t->current = cur;
      sfx_SetStreamVolume(t->stream, cur);
    } else {
      // Falls from the level it had when the fade began: a track faded out
      // while still rising must not jump up to its target first.
      uint32_t from = t->fade_start_vol > 0 ? (uint32_t)t->fade_start_vol : 0;
      int fade_time = g_fade_time;
      uint32_t full = (uint32_t)(fade_time > 0 ? fade_time : 0);
      // The time shrinks with the starting level: from 64 with target 127 and fade time 10000 it
      // is 5039 ms. After 2000 ms the level is 3039 * 64 / 5039 = 38.
      uint32_t d = target ? (uint32_t)((uint64_t)from * full / target) : 0;
      int32_t cur = 0;
      if (d && elapsed < d) cur = (int32_t)((uint64_t)(d - elapsed) * from / d);
      if (cur > 2) {
        t->current = cur;
        sfx_SetStreamVolume(t->stream, cur);
      } else {
        // At 2 or below the track counts as silent and is stopped. Its position stays for
        // resuming, and the waiting track starts.
        sfx_SetStreamVolume(t->stream, 0);
        t->fade_state = MUSIC_FADE_NONE;
        t->current = 0;
        close_stream(t);
        t->active = 0;
        hand_over(t);
      }
    }
  }
  if (g_mf_target >= 0) {
    // The unsigned difference stays right when the millisecond count wraps round.
    uint32_t elapsed = now_ms() - g_mf_start_time;
    if (elapsed < (uint32_t)g_mf_duration) {
      // From 1 to 0 over 5000 ms, the factor is 0.74 after 1300 ms.
      g_mod = g_mf_start + (g_mf_target - g_mf_start) / (float)g_mf_duration * (float)elapsed;
    } else {
      g_mod = g_mf_target;
      g_mf_target = -1.0f;
    }
  }
  // This call carries the changed factor to the output.
  music_SetMasterVolume(g_master);
}

void music_ReadTrack(const music_Track* t, music_TrackState* out) {
  memset(out, 0, sizeof *out);
  if (!t) return;
  // The lock keeps the worker from changing the track halfway through the copy.
  Guard g;
  memcpy(out->name, t->name, sizeof out->name);
  out->name[sizeof out->name - 1] = 0;
  out->active = t->active;
  out->queued = t->queued;
  out->length = t->length;
  out->position = t->position;
}
