// Sounds that belong to places of the scene: samples attached to objects,
// loud by the camera's distance and panned by its direction, one-shot
// sounds at an object, and the ambience of flowing water found by probing
// the floor's water regions in rings around the camera.
#include "d3snd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3.h"
#include "d3fl.h"
#include "d3t.h"
#include "err.h"
#include "mem.h"
#include "sb.h"
#include "tb.h"

// A slot is free when Object is null. It may be attached without a Voice while its object is out
// of hearing; SampleName is kept so that the sample can then be opened again.
struct d3snd_Slot {
  char SampleName[SB_NAME_LEN];
  sb_Voice* Voice;
  d3_Object* Object;
  // Updates in which the voice was found not playing since it was last started; d3snd_Update
  // compares it with kSilentLimit.
  int32_t SilentFrames;
  int32_t MaxVolume;
  // 0 means endless: such a sound is started again whenever it is heard but not playing.
  int32_t Loops;
  float Range;       // metres
  int32_t StartArg;
  // While set, d3snd_Play resumes the voice instead of starting it, and a silent slot keeps its
  // voice.
  uint8_t Hold;
};

uint8_t d3sndw_AmbientActive = 0;

namespace {

constexpr float kMetre = 0.0254f;   // scene units to metres
// Counted in calls of d3snd_Update, not in units of time.
constexpr int kSilentLimit = 500;

d3snd_Slot* s_slots;
int s_count;
// The size that d3snd_Open takes when asked for 0 or fewer slots; it outlives d3snd_Close, so
// reopening gives the same number.
int s_last_count = 64;

void ObjectPos(d3_Object* o, float out[3]) {
  const float zero[3] = {0, 0, 0};
  d3_ObjectPointToWorld(o, zero, out);
}

// Unlocks the voice and forgets it without stopping it; a caller that wants silence stops the
// sample first.
void Release(d3snd_Slot* s) {
  if (!s->Voice) return;
  sb_SetSampleLocked(s->Voice, 0);
  s->Voice = nullptr;
}

}  // namespace

// The mean of a linear and a quadratic falloff. At distance 10, range 20 and maximum 100 they give
// 50 and 75, so the result is 62. Both arguments must be in the same unit.
int d3snd_Volume(float distance, float range, int max_volume) {
  // Also catches a range of 0, which would otherwise divide by zero below, and a NaN distance,
  // which fails the comparison.
  if (!(range - distance > 0)) return 0;
  int linear = (int)((float)max_volume * (range - distance) / range);
  if (linear < 0) linear = 0;
  const int quadratic = (int)((float)max_volume - distance * distance * (float)max_volume / (range * range));
  return (quadratic + linear) / 2;
}

int d3snd_Pan(const float camera_forward[3], const float to_object[3]) {
  // The sine of the turn from the camera's forward axis to the object: the
  // side from the sign of their cross product, its size from their dot
  // product. Pan 0 is the left speaker: an object on the camera's right (a
  // turn towards camera +x) plays from the right.
  float f[3] = {camera_forward[0], camera_forward[1], camera_forward[2]};
  float t[3] = {to_object[0], to_object[1], to_object[2]};
  if (t[0] == 0 && t[2] == 0) return 63;   // at the camera or straight above
  d3_VecNormalize(f);
  d3_VecNormalize(t);
  const float side = f[2] * t[0] - f[0] * t[2];
  if (side == 0) return 63;
  float d = f[0] * t[0] + f[1] * t[1] + f[2] * t[2];
  // Rounding can push the dot product of two unit vectors slightly past 1, which would make the
  // root's argument negative.
  d = d > 1 ? 1 : d < -1 ? -1 : d;
  const float s = sqrtf(1 - d * d);
  // Runs from 0 to 126 with 63 in the middle: fully right is 126.5, cut to 126, and fully left is
  // -0.5, cut to 0.
  return (int)((side > 0 ? s : -s) * 63.5f + 63.0f);
}

// Returns 1 only when a new table was made; a table already open is left as it is and gives 0.
int d3snd_Open(int count) {
  if (s_slots) return 0;
  if (count <= 0) count = s_last_count;
  if (count <= 0 || count > 4096) {
    err_Messagef("d3snd_Open(): %d slots", count);
    return 0;
  }
  s_slots = static_cast<d3snd_Slot*>(m_alloc_debug(sizeof(d3snd_Slot) * (size_t)count, "d3snd_Init"));
  if (!s_slots) return 0;
  memset(s_slots, 0, sizeof(d3snd_Slot) * (size_t)count);
  s_count = s_last_count = count;
  return 1;
}

// Slots are freed before the memory goes, because attached objects point back to them through
// Sound.
void d3snd_Close() {
  if (!s_slots) return;
  d3snd_StopAll();
  m_free(s_slots);
  s_slots = nullptr;
  s_count = 0;
}

// Opens, restarts or gives up the slot's voice according to how loud the object is at the camera.
// Above volume 5 the slot gets a voice, reopened by name if it had been handed back; at 5 or below
// the voice is stopped and, unless held, released.
void d3snd_UpdateVolume(d3snd_Slot* s) {
  if (!s || !s->Object) return;
  float cam[3] = {0, 0, 0}, p[3];
  d3_GetActiveCameraPos(cam);
  ObjectPos(s->Object, p);
  const float dx = p[0] - cam[0], dy = p[1] - cam[1], dz = p[2] - cam[2];
  const float d = sqrtf(dx * dx + dy * dy + dz * dz) * kMetre;
  const int w = d3snd_Volume(d, s->Range, s->MaxVolume);
  if (w > 5) {
    if (s->Voice) {
      sb_SetVolume(s->Voice, w);
      // A sound with a loop count that has played out is not started again here; d3snd_Update then
      // counts its silent frames and frees the slot.
      if (sb_SamplePlaying(s->Voice) || s->Loops != 0) return;
      s->SilentFrames = 0;
      if (s->StartArg == 0)
        d3snd_Play(s, 0, 0, 0);
      else
        s->Voice->flags &= ~(uint32_t)SB_STOPPED;
      return;
    }
    sb_Voice* v = sb_OpenSample(nullptr, s->SampleName);
    // The slot stays attached without a voice, so the next update tries to open the sample again.
    if (!v || !v->entry) return;
    s->Voice = v;
    sb_SetSampleLocked(v, 1);
    sb_SetVolume(v, w);
    sb_SetLoopCount(v, s->Loops);
    // Passes the stored loop count and start argument, so the reopened sample plays as it was last
    // asked to.
    d3snd_Play(s, 0, s->Loops, s->StartArg);
    return;
  }
  if (s->Voice) {
    sb_SetVolume(s->Voice, w);
    sb_StopSample(s->Voice, 0);
    if (!s->Hold) Release(s);
  }
}

void d3snd_UpdatePan(d3snd_Slot* s) {
  if (!s || !s->Object || !s->Voice || !d3_ActiveCamera) return;
  float cam[3] = {0, 0, 0}, p[3];
  d3_GetActiveCameraPos(cam);
  ObjectPos(s->Object, p);
  const float* m = d3_ActiveCamera->Matrix;
  // The third column of the camera's matrix is its forward axis in world space.
  const float forward[3] = {m[2], m[6], m[10]};
  const float to[3] = {p[0] - cam[0], p[1] - cam[1], p[2] - cam[2]};
  sb_SetPan(s->Voice, d3snd_Pan(forward, to));
}

// An object carries at most one sound, so one that already has a slot is refused, as is a call
// when every slot is taken. The range comes in scene units and is stored in metres, as
// d3snd_UpdateVolume measures distance.
d3snd_Slot* d3snd_Attach(sb_Voice* v, d3_Object* o, int max_volume, float range) {
  if (!v || !o || o->Sound || !s_slots) return nullptr;
  d3snd_Slot* s = nullptr;
  for (int i = 0; i < s_count && !s; i++)
    if (!s_slots[i].Object) s = &s_slots[i];
  if (!s) return nullptr;
  // A voice of no bank entry cannot be opened again: the slot stays empty.
  if (!v->entry) return s;
  sb_SetSampleLocked(v, 1);
  snprintf(s->SampleName, sizeof s->SampleName, "%s", v->entry->name);
  s->Voice = v;
  s->Object = o;
  o->Sound = s;
  s->MaxVolume = max_volume;
  s->Range = range * kMetre;
  // Held during the first pass, so that an object out of hearing does not lose the voice just
  // passed in, and a play in that pass resumes the voice instead of starting it anew.
  s->Hold = 1;
  d3snd_UpdateVolume(s);
  d3snd_UpdatePan(s);
  s->Hold = 0;
  s->SilentFrames = 0;
  return s;
}

// Remembers loops and second in the slot for later restarts, but not first. A result of 1 means
// that the voice was asked to play; what the sample layer answered is not checked.
int d3snd_Play(d3snd_Slot* s, int first, int loops, int second) {
  if (!s || !s->Voice) return 0;
  if (!s->Voice->entry) {
    err_Messagef("Entry-Handle missing for %s", s->SampleName);
    if (s->Object) err_Messagef("3dSound-Handle is attached to %s", s->Object->Name);
    return 0;
  }
  sb_SetLoopCount(s->Voice, loops);
  s->Loops = loops;
  s->StartArg = second;
  if (s->Hold)
    sb_ResumeSample(s->Voice);
  else
    sb_StartSample(s->Voice, first, second);
  s->SilentFrames = 0;
  return 1;
}

// The slot stays attached and under the care of d3snd_Update; d3snd_FreeSlot is what ends the
// sound for good.
void d3snd_Stop(d3snd_Slot* s, int fade) {
  if (s && s->Voice) sb_StopSample(s->Voice, fade);
}

// Plays before changing Hold, so the first activation starts the sample, endless, while a repeated
// one on a held slot resumes it. Switching off does not stop the voice; it only lets a silent one
// be released.
void d3snd_SetActive(d3snd_Slot* s, int on) {
  if (!s) return;
  if (on) d3snd_Play(s, 0, 0, 0);
  s->Hold = on ? 1 : 0;
}

// Heard from the next d3snd_UpdateVolume on, which works out the volume from MaxVolume.
void d3snd_SetVolume(d3snd_Slot* s, int volume) {
  if (s) s->MaxVolume = volume;
}

int d3snd_IsPlaying(d3snd_Slot* s) { return s && s->Voice && sb_SamplePlaying(s->Voice) ? 1 : 0; }

int d3snd_Loops(const d3snd_Slot* s) { return s ? s->Loops : 0; }
sb_Voice* d3snd_Voice(const d3snd_Slot* s) { return s ? s->Voice : nullptr; }
d3_Object* d3snd_Object(const d3snd_Slot* s) { return s ? s->Object : nullptr; }

// Stops and unlocks the voice, then cuts the link on both sides, which makes the slot free for
// d3snd_Attach. Returns the object it belonged to, or null if it had none.
d3_Object* d3snd_FreeSlot(d3snd_Slot* s) {
  if (!s) return nullptr;
  if (s->Voice) {
    sb_StopSample(s->Voice, 0);
    s->Voice->flags |= SB_STOPPED;
    Release(s);
  }
  d3_Object* o = s->Object;
  if (o) o->Sound = nullptr;
  s->Object = nullptr;
  return o;
}

void d3snd_Detach(d3snd_Slot* s) {
  if (s) d3snd_FreeSlot(s);
}

void d3snd_StopAll() {
  for (int i = 0; i < s_count; i++)
    if (s_slots[i].Object) d3snd_FreeSlot(&s_slots[i]);
}

// The slot on the stack serves only to reuse d3snd_UpdatePan; it is not entered in the table or in
// the object's Sound, so volume and pan are set once and do not follow the object. Returns 1 when
// the sample was started, 0 when it is out of hearing.
int d3snd_PlayAtObject(sb_Voice* v, d3_Object* o, int max_volume, float range) {
  if (!v || !o) return 0;
  d3snd_Slot s = {};
  s.Voice = v;
  s.Object = o;
  s.MaxVolume = max_volume;
  s.Range = range * kMetre;
  s.Loops = 1;
  sb_SetLoopCount(v, 1);
  v->flags = 0;
  float cam[3] = {0, 0, 0}, p[3];
  d3_GetActiveCameraPos(cam);
  ObjectPos(o, p);
  const float dx = p[0] - cam[0], dy = p[1] - cam[1], dz = p[2] - cam[2];
  const int w = d3snd_Volume(sqrtf(dx * dx + dy * dy + dz * dz) * kMetre, s.Range, max_volume);
  d3snd_UpdatePan(&s);
  if (w <= 0) return 0;
  sb_SetVolume(v, w);
  return sb_StartSample(v, 0, 0) == 0 ? 1 : 0;
}

void d3snd_Update() {
  for (int i = 0; i < s_count; i++) {
    d3snd_Slot* s = &s_slots[i];
    if (!s->Object) continue;
    if (s->Object->Universe == d3_CurUniversePtr) {
      // Volume goes first because it may open the voice that the pan is then set on.
      d3snd_UpdateVolume(s);
      d3snd_UpdatePan(s);
      // The count rises only while a voice is there and not playing. It goes on rising for a held
      // slot, but the slot is then not given up.
      if (s->Voice && !sb_SamplePlaying(s->Voice) && ++s->SilentFrames > kSilentLimit && !s->Hold) {
        if (s->Loops != 0) {
          d3snd_FreeSlot(s);
        } else {
          // Endless: the voice goes back to the sample layer; the slot stays
          // attached and opens the sample again when it is heard.
          sb_SetSampleLocked(s->Voice, 0);
          s->Voice->flags |= SB_STOPPED;
          s->Voice = nullptr;
        }
      }
    } else if (s->Voice) {
      // The object is in another universe: its voice is dropped but the slot stays attached, so
      // d3snd_UpdateVolume can open the sample again once that universe is current.
      sb_StopSample(s->Voice, 0);
      s->Voice->flags |= SB_STOPPED;
      if (!s->Hold) sb_SetSampleLocked(s->Voice, 0);
      s->Voice = nullptr;
    }
  }
}

// ------------------------------------------------------------ water ambience

namespace {

struct WaterKind {
  const char* sample;
  int range, volume;
  bool continuous;
};
// Indexed by a water region's SoundKind, with 0 for no sound. The ranges count rings of
// d3sndw_Update, which takes its outer limit from entry 1, so that entry must keep the largest
// range.
const WaterKind kKinds[6] = {{"", 0, 0, false},
                             {"FliesstSchnell_l", 30, 70, true},
                             {"FliesstMittel_l", 25, 70, true},
                             {"FliesstLangsam_l", 20, 70, true},
                             {"Platsch_s", 15, 70, false},
                             {"Platsch_s", 10, 60, false}};
// One metre in scene units, since 39.37 * 0.0254 is about 1; ring r thus lies r metres from the
// camera.
constexpr float kRing = 39.37f;

float* s_sin;
int* s_kind;
// For each direction: 0 has left the floor, 1 is over ground without a water sound, 2 has just met
// water on this ring, 3 is over water already dealt with.
int* s_state;
int s_dirs;
d3snd_Slot s_water[2];
int s_water_universe = -1;
uint32_t s_last_splash;

struct Found {
  int kind, pan, volume;
};

void StopWater() {
  for (d3snd_Slot& w : s_water)
    if (w.Voice) {
      sb_StopSample(w.Voice, 0);
      Release(&w);
    }
}

// Kinds outside 1 to 5 become 0, so the result can index kKinds directly.
int KindAt(const d3_Floor* f, int x, int z) {
  const int r = d3fl_GetWaterRegion(f, x, z);
  if (r < 0 || r >= f->WaterRegionCount || !f->WaterRegions) return 0;
  const int k = f->WaterRegions[r].SoundKind;
  return k >= 1 && k <= 5 ? k : 0;
}

// The floor point of a world position; false off the floor.
bool FloorPoint(const d3_Floor* f, const float p[3], int* x, int* z) {
  return d3fl_GetHeight(f, p, 0, x, z, nullptr);
}

// Prefers the slot already playing this sample, so that steady water goes on without a restart.
// Otherwise it takes an idle slot, trying first and then the other; null means both are busy with
// other samples or the sample did not open.
d3snd_Slot* WaterSlot(const char* sample, int first) {
  for (d3snd_Slot& w : s_water)
    if (w.Voice && w.Voice->entry && sb_SamplePlaying(w.Voice) && !strcmp(w.Voice->entry->name, sample)) return &w;
  for (int i = 0; i < 2; i++) {
    d3snd_Slot& w = s_water[(first + i) & 1];
    if (w.Voice && sb_SamplePlaying(w.Voice)) continue;
    Release(&w);
    w.Voice = sb_OpenSample(nullptr, sample);
    if (!w.Voice) return nullptr;
    sb_SetSampleLocked(w.Voice, 1);
    snprintf(w.SampleName, sizeof w.SampleName, "%s", sample);
    return &w;
  }
  return nullptr;
}

}  // namespace

// Sets the number of directions probed on each ring, from 5 to 4096. Tables from an earlier call
// are dropped first, and if one allocation fails all are given back.
int d3sndw_Open(int count) {
  d3sndw_Close();
  if (count <= 4 || count > 4096) return 0;
  s_sin = static_cast<float*>(m_alloc_debug(sizeof(float) * (size_t)count, "d3sndw:Sin"));
  s_kind = static_cast<int*>(m_alloc_debug(sizeof(int) * (size_t)count, "d3sndw:Kind"));
  s_state = static_cast<int*>(m_alloc_debug(sizeof(int) * (size_t)count, "d3sndw:State"));
  if (!s_sin || !s_kind || !s_state) {
    d3sndw_Close();
    return 0;
  }
  s_dirs = count;
  for (int i = 0; i < count; i++) {
    s_sin[i] = sinf(6.2831855f * (float)i / (float)count);
    s_kind[i] = s_state[i] = 0;
  }
  return 1;
}

// Leaves s_dirs at 0, which makes d3sndw_Update return at once until the tables are opened again.
void d3sndw_Close() {
  StopWater();
  m_free(s_sin);
  m_free(s_kind);
  m_free(s_state);
  s_sin = nullptr;
  s_kind = s_state = nullptr;
  s_dirs = 0;
}

// Probes the floor ring by ring outwards from the camera, so the nearest water is found first, and
// stops at two sounds. The found sounds are then matched to the two voices, and a voice with no
// match is stopped.
void d3sndw_Update() {
  const d3_Floor* f = static_cast<const d3_Floor*>(d3_CurFloor);
  if (!d3sndw_AmbientActive || !f || !d3_ActiveCamera || !s_dirs) return;
  // After a change of universe the old water falls silent, and probing begins with the next
  // update.
  if (s_water_universe != d3_CurUniverse) {
    s_water_universe = d3_CurUniverse;
    StopWater();
    return;
  }
  float cam[3];
  if (!d3_GetActiveCameraPos(cam)) return;
  float h = cam[1] - d3t_GetGroundHeight(cam);
  if (h > 2000) h = 2000;
  int cx, cz;
  if (!FloorPoint(f, cam, &cx, &cz)) return;
  // Falls evenly from 1 at the ground to 0 at 2000 units above it: at 500 units it is 0.75.
  const float loud = (2000 - h) * 0.0005f;
  Found found[2];
  int nfound = 0;
  const int here = KindAt(f, cx, cz);
  // Over flowing water that sound comes first, centred. All directions start at 3, so the same
  // water is not found again until a direction has crossed ground without a water sound.
  if (here >= 1 && here <= 3) {
    found[nfound++] = {here, 63, (int)(kKinds[here].volume * loud)};
    for (int j = 0; j < s_dirs; j++) s_state[j] = 3;
  } else {
    for (int j = 0; j < s_dirs; j++) s_state[j] = 1;
  }
  const float* m = d3_ActiveCamera->Matrix;
  float fx = m[2], fz = m[10];
  // The forward axis is flattened and brought to length 1, so a tilted camera does not shrink the
  // rings; one looking straight up or down uses world +z.
  const float len = sqrtf(fx * fx + fz * fz);
  if (len > 0) fx /= len, fz /= len;
  else fx = 0, fz = 1;
  for (int r = 1; r < kKinds[1].range && nfound < 2; r++) {
    for (int j = 0; j < s_dirs; j++) {
      if (s_state[j] == 0) continue;
      const float a = 6.2831855f * (float)j / (float)s_dirs, ca = cosf(a), sa = sinf(a);
      const float dx = fx * r * kRing, dz = fz * r * kRing;
      const float p[3] = {cam[0] + dx * ca - dz * sa, cam[1], cam[2] + dx * sa + dz * ca};
      int x, z;
      if (!FloorPoint(f, p, &x, &z)) {
        // A direction that has left the floor is not probed again in this update, even if farther
        // rings would meet the floor.
        s_state[j] = 0;
        continue;
      }
      s_kind[j] = KindAt(f, x, z);
      if (!s_kind[j])
        s_state[j] = 1;
      else if (s_state[j] < 3)
        s_state[j]++;
    }
    for (int j = 0; j < s_dirs && nfound < 2; j++) {
      const int k = s_kind[j];
      if (s_state[j] != 2 || k < 1 || r >= kKinds[k].range) continue;
      float sum = 0;
      int count = 0;
      // Gathers all directions that met this kind on this ring into one sound and marks them 3, so
      // that a broad stretch of water is not reported once per direction.
      for (int i = 0; i < s_dirs; i++)
        if (s_kind[i] == k && s_state[i] == 2) {
          sum += s_sin[i];
          count++;
          if (i != j) s_state[i] = 3;
        }
      s_state[j] = 3;
      // The mean sine, from -1 to 1, becomes a pan from 0 to 126: 0 gives 63 and 0.5 gives 94.
      const int pan = (int)((sum / (float)count + 1) * 63);
      const float range = (float)kKinds[k].range, v = (float)kKinds[k].volume;
      // Quadratic falloff: kind 2 on ring 10 gives 70 - 70 * 100 / 625 = 58.8, so 58 at full
      // loudness.
      const int volume = (int)((v - v * (float)(r * r) / (range * range)) * loud);
      if (!kKinds[k].continuous) {
        // A splash sounds only if the last mark is between 60000 and 120000 old on this clock of
        // 13 per tick. An older mark is merely renewed, so coming to such water after a long time
        // starts with a wait. Splashes take no place in found.
        const uint32_t now = 13u * (uint32_t)tb_Ticks, since = now - s_last_splash;
        if (since > 60000 && since < 120000) {
          sb_PlaySample(nullptr, kKinds[k].sample, 1, pan, volume, 0, 0);
          s_last_splash = now;
        } else if (since >= 120000) {
          s_last_splash = now;
        }
        continue;
      }
      bool same = false;
      for (int i = 0; i < nfound; i++)
        if (found[i].kind == k && std::abs(found[i].pan - pan) < 31) same = true;
      if (!same) found[nfound++] = {k, pan, volume};
    }
  }
  d3snd_Slot* used[2] = {nullptr, nullptr};
  for (int i = 0; i < nfound; i++) {
    // Passing i makes the two sounds try different slots first.
    d3snd_Slot* w = WaterSlot(kKinds[found[i].kind].sample, i);
    if (!w || !w->Voice) continue;
    used[i] = w;
    sb_SetVolume(w->Voice, found[i].volume);
    sb_SetPan(w->Voice, found[i].pan);
    if (!sb_SamplePlaying(w->Voice)) sb_StartSample(w->Voice, 0, 0);
  }
  // A stopped slot keeps its voice locked until WaterSlot gives it another sample or StopWater
  // releases it.
  for (d3snd_Slot& w : s_water)
    if (&w != used[0] && &w != used[1] && w.Voice) sb_StopSample(w.Voice, 0);
}
