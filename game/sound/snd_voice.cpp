// Spoken lines: the voice of a person, the speech queue with its pauses and
// fanfare ducking, the voice banks and the comments of workers and
// shopkeepers.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gm.h"
#include "mem.h"
#include "music.h"
#include "sb.h"
#include "snd_internal.h"
#include "tb.h"

// Finds spoken lines in sample banks and plays them, at once or in turn. snd_FindVoiceSample
// builds the entry name from base, speaker and variation; snd_PlayVoice starts the result
// directly, while the queue functions lock it and append it for snd_UpdateQueue, which has to be
// called repeatedly to start lines and remove finished ones. The comment functions choose bank,
// speaker and line from the persons' sex and sympathy and then use snd_PlayVoice. The clock,
// random draws, location and trace text shared with the music director are here too.
float snd_SpeechVolume = 1.0f;
float snd_MusicAmount = 0.5f;
int snd_MusicOn;
int snd_AmbienceOn;

static char s_language[64] = "german";
// Holds the latest message only; each new one overwrites it and is cut to fit.
static char s_trace[512];

// A missing or empty name falls back to german. The change affects banks loaded afterwards, not
// those already in memory.
void snd_SetLanguage(const char* language) {
  snprintf(s_language, sizeof s_language, "%s", language && *language ? language : "german");
}
const char* snd_Language() { return s_language; }
const char* snd_LastTrace() { return s_trace; }

void snd_Tracef(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(s_trace, sizeof s_trace, fmt, ap);
  va_end(ap);
}

// The product wraps around in 32 bits, so times must be compared by their unsigned difference and
// not by which is larger.
uint32_t snd_Now() { return tb_Ticks * 13u; }

// A negative draw is turned positive first, since the remainder would otherwise be negative: -7
// with n = 3 gives 1. Without a random source the answer is 0.
int snd_Rand(int n) {
  if (n <= 0) return 0;
  int v = snd_Svc.random_next ? snd_Svc.random_next() : 0;
  if (v < 0) v = -v;
  return v % n;
}

float snd_RandFloat() {
  int v = snd_Svc.random_next ? snd_Svc.random_next() : 0;
  // Unlike in snd_Rand, a negative draw becomes 0 here and is not mirrored.
  if (v < 0) v = 0;
  if (v > 32767) v = 32767;
  return (float)v / 32767.0f;
}

int snd_Season() {
  int s = snd_Svc.season ? snd_Svc.season() : 0;
  // Folds any answer into 0..3, so that it can serve as an array index; -1 becomes 3.
  return ((s % 4) + 4) % 4;
}

GebaeudeInst* snd_CurLocation() {
  GebaeudeInst* g = snd_Svc.cur_gebaeude ? snd_Svc.cur_gebaeude() : nullptr;
  if (!g && snd_Svc.cur_objekt_gebaeude) g = snd_Svc.cur_objekt_gebaeude();
  return g;
}

// ================================================================= voices

// The voice suffix of a speaker; null for a speaker without one.
static const char* suffix_of(int speaker) {
  // Speakers within the player range are persons, other values name a fixed voice. PlayerID 7
  // gives a woman _W2 (7 % 2 = 1) and a man _M2 (7 % 3 = 1). The ID is taken as unsigned so that
  // the index into men cannot be negative. Whoever has no voice of their own gets an empty suffix.
  if (speaker >= 0 && speaker < GM_PLAYERS) {
    const PlayerRecord& p = gm_Players[speaker];
    // A person always speaks with the same voice: chosen by the PlayerID.
    uint32_t id = (uint32_t)p.PlayerID;
    if (p.Sex == 1) return id % 2 == 0 ? "_W1" : "_W2";
    if (p.Sex == 0) {
      static const char* const men[3] = {"_M1", "_M2", "_M3"};
      return men[id % 3];
    }
    return "";
  }
  switch (speaker) {
    case SND_SPK_W2: return "_W2";
    case SND_SPK_W1: return "_W1";
    case SND_SPK_M3: return "_M3";
    case SND_SPK_M2: return "_M2";
    case SND_SPK_M1: return "_M1";
    case SND_SPK_HS: return "_HS";
    default: return "";
  }
}

// Only looks up and opens; the caller sets the volume and starts the voice. SND_SPK_PLAIN takes
// the base name as it is and ignores the variation.
sb_Voice* snd_FindVoiceSample(int speaker, sb_Bank* bank, const char* base, int variation) {
  if (!sb_IsOpen() || !base) return nullptr;
  char entry[128];
  if (speaker == SND_SPK_PLAIN) {
    snprintf(entry, sizeof entry, "%s", base);
  } else {
    snprintf(entry, sizeof entry, "%s%s", base, suffix_of(speaker));
    // If the bank keeps the variations under one entry, the number picks one of them. Failure here
    // returns null without trying a numbered name.
    if (variation >= 0 && sb_IsVariationEntry(bank, entry)) {
      sb_Voice* v = sb_OpenVariation(bank, entry, variation);
      if (!v) snd_Tracef("Voicesample not found in variation:\n%s %i", entry, variation);
      return v;
    }
    if (variation >= 0) {
      size_t n = strlen(entry);
      // Otherwise the number belongs to the entry name: base X, suffix _M2 and variation 3 give
      // X_M203. A negative variation adds nothing.
      snprintf(entry + n, sizeof entry - n, "%02i", variation);
    }
  }
  sb_Voice* v = sb_OpenSample(bank, entry);
  if (!v) snd_Tracef("Voicesample not found:\n%s", entry);
  return v;
}

static int speech_volume() {
  float f = snd_SpeechVolume;
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  // Scales 0..1 to 0..127 and cuts the fraction, so 0.5 gives 63.
  return (int)(f * 127.0f);
}

// ============================================================ speech queue

struct QueueNode {
  sb_Voice* voice;
  // Counted from the end of the line before, through s_queue_time, and not from the moment of
  // queueing.
  int32_t delay;
  int started;
  QueueNode* next;
};
static QueueNode* s_queue;
static uint32_t s_queue_time;  // the last line started or ended
// 1 after the music was faded out for a fanfare, until it is faded in again.
static int s_ducking;

int snd_QueueLength() {
  int n = 0;
  for (QueueNode* q = s_queue; q; q = q->next) ++n;
  return n;
}
int snd_QueueDucking() { return s_ducking; }

sb_Voice* snd_PlayVoice(int speaker, sb_Bank* bank, const char* base, int variation) {
  if (!sb_IsOpen()) return nullptr;
  // A line that merely waits in the queue does not block; both could sound together only if it
  // starts later.
  if (s_queue && s_queue->started) return nullptr;  // a queued line speaks
  sb_Voice* v = snd_FindVoiceSample(speaker, bank, base, variation);
  if (!v) return nullptr;
  sb_SetVolume(v, speech_volume());
  sb_StartSample(v, 0, 0);
  return v;
}

int snd_QueueVoice(int speaker, sb_Bank* bank, const char* base, int variation, int delay_ms) {
  return snd_QueueVoiceHandle(speaker, bank, base, variation, delay_ms) != 0 ? 1 : 0;
}

// The handle is the voice's index plus one, so that 0 can mean failure: index 0 gives handle 1.
int snd_QueueVoiceHandle(int speaker, sb_Bank* bank, const char* base, int variation, int delay_ms) {
  sb_Voice* v = snd_FindVoiceSample(speaker, bank, base, variation);
  if (!v) return 0;
  sb_SetVolume(v, speech_volume());
  if (!snd_AddToQueue(v, delay_ms)) return 0;
  for (int i = 0; i < sb_VoiceCount(); ++i)
    if (sb_GetVoice(i) == v) return i + 1;
  return SND_VOICE_UNTRACKED;
}

void snd_StopQueuedVoice(int handle) {
  sb_Voice* v = handle > 0 ? sb_GetVoice(handle - 1) : nullptr;
  if (!v) return;
  // Only a line still in the queue is ours: once it has ended its voice may
  // speak for someone else.
  for (QueueNode** at = &s_queue; *at; at = &(*at)->next) {
    QueueNode* n = *at;
    if (n->voice != v) continue;
    bool head = n == s_queue;
    // A waiting line has not been started by the queue, so it only needs unlocking.
    if (n->started) sb_StopSample(v, 0);
    sb_SetSampleLocked(v, 0);
    *at = n->next;
    m_free(n);
    // Removing the head counts as its end, so the delay of the next line starts from now.
    if (head) s_queue_time = snd_Now();
    return;
  }
}

int snd_AddToQueue(sb_Voice* v, int delay_ms) {
  if (!v) return 0;
  QueueNode* n = (QueueNode*)m_alloc_debug(sizeof(QueueNode), "q4snd: snd_AddToQueue");
  // The lock comes after this check, so a failed allocation leaves the voice unlocked.
  if (!n) return 0;
  // Locked, the voice is neither taken for another sound nor evicted while
  // it waits its turn.
  sb_SetSampleLocked(v, 1);
  n->voice = v;
  n->delay = delay_ms;
  QueueNode** at = &s_queue;
  while (*at) at = &(*at)->next;
  *at = n;
  return 1;
}

// The queue must not be empty. The voice is unlocked but not stopped, which lets snd_FlushQueue
// drop a speaking line from the list while it sounds on.
static void pop_head() {
  QueueNode* n = s_queue;
  s_queue = n->next;
  if (n->voice) sb_SetSampleLocked(n->voice, 0);
  m_free(n);
}

void snd_FlushQueue() {
  if (s_ducking) {
    music_FadeTo(1.0f, 2000);
    s_ducking = 0;
  }
  // A line that speaks already is let finish; only the waiting ones go.
  while (s_queue) pop_head();
}

static const char* entry_name(const sb_Voice* v) {
  return v && v->entry ? v->entry->name : nullptr;
}

// A call either starts the head, waits for it, or removes it. After a removal the next line is
// looked at for starting on a later call.
void snd_UpdateQueue() {
  if (!s_queue) return;
  uint32_t now = snd_Now();
  QueueNode* h = s_queue;
  if (!h->started) {
    // The delay must be exceeded, not just reached: with 500 and a clock in steps of 13, 494 waits
    // and 507 starts. The 64-bit comparison lets a negative delay start as soon as possible and
    // keeps long waits positive.
    if ((int64_t)h->delay < (int64_t)(uint32_t)(now - s_queue_time)) {
      const char* name = entry_name(h->voice);
      if (name) {
        if (strstr(name, "Fanfare") && !s_ducking) {
          music_FadeTo(0.0f, 2000);
          s_ducking = 1;
        }
        sb_StartSample(h->voice, 0, 0);
      }
      // Set even when the voice has no entry and nothing was started; the next call then removes
      // the line, so it cannot hold up the queue.
      h->started = 1;
      s_queue_time = now;
    }
    return;
  }
  if (h->voice && h->voice->entry && sb_SamplePlaying(h->voice)) return;
  pop_head();
  s_queue_time = now;
  if (s_ducking && s_queue) {
    const char* next = entry_name(s_queue->voice);
    // After a fanfare such an entry serves as a signal: it is removed unplayed and the music comes
    // back. Any other line that follows leaves the music down.
    if (next && strstr(next, "MausclickLinks")) {
      pop_head();
      music_FadeTo(1.0f, 2000);
      s_ducking = 0;
    }
  }
}

// ============================================================ voice banks

sb_Bank* snd_LoadVoiceBank(const char* name, int preload) {
  if (!name) return nullptr;
  char path[300];
  snprintf(path, sizeof path, "sprache_%s\\%s", s_language, name);
  // The folder of the language comes first, such as sprache_german, then the plain folder sprache.
  // Null is returned if neither has the bank.
  if (sb_Bank* b = sb_LoadSampleBank(path, preload)) return b;
  snprintf(path, sizeof path, "sprache\\%s", name);
  return sb_LoadSampleBank(path, preload);
}

// Indexed by the SND_BANK_ values. A bank held here must be given back through
// snd_FreeCommentBanks before its place is filled anew.
static sb_Bank* s_comment[4];

// Types 4, 16 and 19 have command and click banks of their own; any other type, including -1 for
// no building, gets the HANDWERK ones. The noises are the same for all, and a type without a
// greeting gives null.
const char* snd_CommentBankFile(int type, int which) {
  switch (which) {
    case SND_BANK_COMMAND:
      if (type == 4) return "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf";
      if (type == 16) return "ARBEITER_KOMMENTARE_BEFEHL_RAEUBER.sbf";
      if (type == 19) return "ARBEITER_KOMMENTARE_BEFEHL_SOELDNER.sbf";
      return "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf";
    case SND_BANK_CLICK:
      if (type == 4) return "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf";
      if (type == 16) return "ARBEITER_KOMMENTARE_KLICK_RAEUBER.sbf";
      if (type == 19) return "ARBEITER_KOMMENTARE_KLICK_SOELDNER.sbf";
      return "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf";
    case SND_BANK_NOISE:
      return "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf";
    case SND_BANK_GREETING:
      switch (type) {
        case 5: return "BEGRUESSUNG_GELDLEIHE.sbf";
        case 7: return "BEGRUESSUNG_KIRCHE.sbf";
        case 8: case 14: return "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf";
        case 9: return "BEGRUESSUNG_LAGERHAUS.sbf";
        case 11: case 12: case 13: return "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf";
        case 18: case 20: case 21: return "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf";
        case 22: return "BEGRUESSUNG_WIRTSHAUS.sbf";
        default: return nullptr;
      }
    default:
      return nullptr;
  }
}

sb_Bank* snd_CommentBank(int which) { return which >= 0 && which < 4 ? s_comment[which] : nullptr; }

void snd_FreeCommentBanks() {
  // The loop variable refers to the array place itself, so clearing it prevents a second unload on
  // the next call.
  for (sb_Bank*& b : s_comment) {
    if (b) sb_UnloadSampleBank(b);
    b = nullptr;
  }
}

void snd_LoadCommentBanks(const GebaeudeInst* g) {
  // A second load without a free in between would keep the old references.
  snd_FreeCommentBanks();
  if (!g) return;
  int type = gm_GebTyp(g);
  // A type without a file for one of the banks leaves that place null.
  for (int i = 0; i < 4; ++i)
    if (const char* f = snd_CommentBankFile(type, i)) s_comment[i] = snd_LoadVoiceBank(f, 0);
}

// =============================================================== comments

static int slot_of(const PlayerRecord* p) {
  // The pointer must lie inside gm_Players, because the slot is its distance from the start. A
  // null pointer or a copy of a record elsewhere gives -1.
  if (!p || p < gm_Players || p >= gm_Players + GM_PLAYERS) return -1;
  return (int)(p - gm_Players);
}

void snd_WorkerClickComment(const PlayerRecord* p) {
  int slot = slot_of(p);
  if (slot < 0) return;
  // An even draw between words and noises. If the chosen bank is not loaded the worker stays
  // silent; the other is not tried.
  sb_Bank* bank = snd_Rand(2) == 0 ? s_comment[SND_BANK_CLICK] : s_comment[SND_BANK_NOISE];
  if (bank) snd_PlayVoice(slot, bank, "_ARBEITER_KOMMENTARE_KLICK", -1);
}

// Only the first selected person in slot order answers, so a large selection does not speak all at
// once.
void snd_SelectedWorkerComment() {
  if (!snd_Svc.selected) return;
  for (int i = 0; i < GM_PLAYERS; ++i)
    if (gm_Players[i].Slot != GM_NO_SLOT && snd_Svc.selected(i)) {
      snd_WorkerClickComment(&gm_Players[i]);
      return;
    }
}

static const PlayerRecord* current_player_record() {
  int c = snd_Svc.current_player ? snd_Svc.current_player() : -1;
  return c >= 0 && c < GM_PLAYERS ? &gm_Players[c] : nullptr;
}

static int sympathy(const PlayerRecord* who, const PlayerRecord* towards) {
  return snd_Svc.sympathy ? snd_Svc.sympathy(who, towards) : -1;
}

void snd_WorkerCommandComment() {
  // About half of the commands go without a comment.
  if (snd_RandFloat() > 0.5f) return;
  // Loaded when first needed, if snd_LoadCommentBanks has not done so, and kept until the banks
  // are freed.
  if (!s_comment[SND_BANK_COMMAND]) {
    GebaeudeInst* g = snd_CurLocation();
    s_comment[SND_BANK_COMMAND] =
        snd_LoadVoiceBank(snd_CommentBankFile(g ? gm_GebTyp(g) : -1, SND_BANK_COMMAND), 0);
  }
  const PlayerRecord* me = current_player_record();
  int n = 0, men = 0, women = 0, last_man = -1, last_woman = -1;
  long sum = 0;
  for (int i = 0; i < 32; ++i) {
    PlayerRecord* p = snd_Svc.command_list ? snd_Svc.command_list(i) : nullptr;
    int slot = slot_of(p);
    // Empty places in the command list gave slot -1 and drop out here together with persons no
    // longer selected.
    if (slot < 0 || !snd_Svc.selected || !snd_Svc.selected(slot)) continue;
    sum += sympathy(me, p);
    ++n;
    if (p->Sex == 0) { ++men; last_man = slot; }
    if (p->Sex == 1) { ++women; last_woman = slot; }
  }
  const char* line = "MITTLERE_GUNST";
  int speaker = SND_SPK_M1;
  if (n > 0) {
    float avg = (float)sum / (float)n;
    // The line follows the average of the group: sympathies of 40 and 70 give 55 and so the middle
    // one. Exactly 50 is already middle and exactly 75 already good.
    line = avg < 50 ? "SCHLECHTE_GUNST" : avg < 75 ? "MITTLERE_GUNST" : "GUTE_GUNST";
    // The larger sex speaks, men on a tie, with the voice of its last person in the list.
    speaker = men >= women ? last_man : last_woman;
    // Selected persons of neither sex: the line is said without a voice of theirs.
    if (speaker < 0) speaker = SND_SPK_M1;
  }
  snd_PlayVoice(speaker, s_comment[SND_BANK_COMMAND], line, -1);
}

// The person speaks, but the favour is that between the current player and the occupant of the
// workplace, not the speaker's own.
void snd_FavourComment(const PlayerRecord* p) {
  int slot = slot_of(p);
  if (slot < 0) return;
  GebaeudeInst* g = gm_GetWorkplace(p);
  if (!g) return;
  const PlayerRecord* occupant =
      g->Occupant < GM_PLAYERS ? &gm_Players[g->Occupant] : nullptr;
  // Whole division makes three steps: up to 32 gives 0, 33 to 65 gives 1, from 66 on 2 or more. A
  // missing occupant counts as 0, and so does the -1 of a missing sympathy service.
  int favour = occupant ? (int)sympathy(current_player_record(), occupant) / 33 : 0;
  const char* line = favour <= 0 ? "_SCHLECHTE_GUNST" : favour == 1 ? "_MITTLERE_GUNST" : "_GUTE_GUNST";
  int variation = snd_Rand(3);
  // Variations 0 to 2 are drawn at random; 3 is kept for a building with nothing in stock or
  // production.
  if (!snd_Svc.has_goods || !snd_Svc.has_goods(g)) variation = 3;
  snd_PlayVoice(slot, s_comment[SND_BANK_GREETING], line, variation);
}

// ================================================================== reset

void snd_Reset() {
  // Voices and banks are given back only while the sample system that owns
  // them is open; after its close they are gone already.
  bool open = sb_IsOpen();
  // The nodes are freed even when the sample system is closed, since their memory does not belong
  // to it.
  while (s_queue) {
    QueueNode* n = s_queue;
    s_queue = n->next;
    if (open && n->voice) sb_SetSampleLocked(n->voice, 0);
    m_free(n);
  }
  s_ducking = 0;
  s_queue_time = 0;
  if (open) snd_FreeCommentBanks();
  // Needed for the closed case, where the banks were not unloaded above and the old pointers must
  // not be used again.
  for (sb_Bank*& b : s_comment) b = nullptr;
  snd_ResetWeather();
  snd_ResetMusic();
  s_trace[0] = 0;
}
