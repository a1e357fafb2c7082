// The fields of rain and snow around the camera that both programs share:
// creation, the command lists that fade counts and wind, the steps of a
// frame and the screen points of every drop and flake. How a frame draws
// them is each display backend's (d3t_DrawRain, d3t_DrawSnow), as is the
// snow's teardown (d3t_DestroySnow), which gives back device textures.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "d3.h"
#include "d3_view.h"
#include "d3_weather.h"
#include "d3t.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

// Keeps each drop or flake as a point in a cube from -1 to 1 that travels with the camera, and
// projects it to the screen once a frame. Commands set count and wind at once or record a target
// with a tick range. The time step blends towards those targets and returns the frame's dt, which
// the update then uses to move, wrap and project the points, so the step has to run before the
// update. The info struct carries the last tick and the last camera pose between frames; drawing
// reads the Screen points and Z that the update leaves.
d3t_RainInfo* d3t_ScriptRain;

namespace {

// Counts and times come from scripts and the weather tables: a field never
// holds more than this many drops, and a fade or wind change lasts at most
// this many ticks (so tick sums cannot overflow).
enum { kMaxDrops = 8192, kMaxDuration = 1 << 24 };

float R() { return (float)LocalRandomNext() / 32767.0f; }

// Scatters a drop over the cube. Length is the time in dt units that its trail covers, Wind and
// Fall its own share of the common speeds, so drops do not move in step. Screen stays zero until
// the first update.
void NewDrop(d3t_Drop* d) {
  d->X = 2 * (R() - 0.5f);
  d->Y = 2 * (R() - 0.5f);
  d->Z = 2 * (R() - 0.5f);
  d->Length = 0.25f + 0.25f * R();
  d->Wind = 0.25f + 0.05f * R();
  d->Fall = 0.25f + 0.05f * R();
  memset(d->Screen, 0, sizeof d->Screen);
}

// Flakes take about a tenth of a drop's wind and fall shares, and their Length scales the drawn
// size instead of a trail.
void NewFlake(d3t_Drop* d) {
  d->X = 2 * (R() - 0.5f);
  d->Y = 2 * (R() - 0.5f);
  d->Z = 2 * (R() - 0.5f);
  d->Length = 0.75f + 0.5f * R();
  d->Wind = 0.025f + 0.01f * R();
  d->Fall = 0.025f + 0.01f * R();
  memset(d->Screen, 0, sizeof d->Screen);
}

// Without an active camera the pose is all zeros, so fields can be created and updated before one
// exists.
void CameraState(float rot[3], float pos[3]) {
  d3_Object* c = d3_ActiveCamera;
  if (!c) {
    memset(rot, 0, 12);
    memset(pos, 0, 12);
    return;
  }
  memcpy(rot, c->Rotation, 12);
  memcpy(pos, c->Position, 12);
}

// Grows a list to count + 100 entries when the count does not fit: the old
// entries are kept, the ones from the current count on are made afresh.
bool Grow(d3t_Drop** list, int32_t* capacity, int32_t current, int32_t count, const char* tag,
          void (*init)(d3t_Drop*)) {
  // A count equal to the capacity grows the list too: 500 in a list of 500 gives 600 entries.
  if (count < *capacity) return true;
  const int32_t cap = count + 100;
  auto* n = (d3t_Drop*)m_alloc_debug(sizeof(d3t_Drop) * (size_t)cap, tag);
  // On failure the old list and capacity are untouched, so the field goes on as it was.
  if (!n) return false;
  if (*list) memcpy(n, *list, sizeof(d3t_Drop) * (size_t)*capacity);
  if (current < 0) current = 0;
  // Starts at the current count, not the old capacity, so entries hidden by an earlier fade come
  // back at new places.
  for (int32_t i = current; i < cap; i++) init(&n[i]);
  m_free(*list);
  *list = n;
  *capacity = cap;
  return true;
}

// Runs a list of command words, each followed by its own int arguments: 0 count, 1 count and
// duration, 2 wind x, z and duration, and for snow 3 with a gust. Arguments must match exactly, as
// a wrong number shifts all later reads. A failure returns -1 at once, and the commands before it
// stay in effect.
template <class Info>
int RunCommands(Info* w, d3t_Drop** list, const char* tag, void (*init)(d3t_Drop*), int commands, va_list ap,
                bool snow) {
  if (!w) return -1;
  for (int c = 0; c < commands; c++) {
    const int word = va_arg(ap, int);
    if (word == 0 || word == 1) {
      int count = va_arg(ap, int);
      int duration = word == 1 ? va_arg(ap, int) : 0;
      if (count < 0) count = 0;
      if (count > kMaxDrops) {
        err_Messagef("%s: %d drops are more than %d", snow ? "d3t_SetSnowFlakes()" : "d3t_SetRainDrops()", count,
                     (int)kMaxDrops);
        return -1;
      }
      if (duration > kMaxDuration) duration = kMaxDuration;
      // Room for the target is made before the fade starts, since the time step clamps Count to
      // Capacity.
      if (!Grow(list, &w->Capacity, w->Count, count, tag, init)) return -1;
      if (word == 0 || duration <= 0) {
        // Equal start and end ticks mean that no fade is running, which is what the time step
        // tests.
        w->Count = w->FadeFrom = w->FadeTo = count;
        w->FadeStart = w->FadeEnd = 0;
      } else {
        // Starting from the present count lets a new command interrupt a running fade without a
        // jump.
        w->FadeFrom = w->Count;
        w->FadeTo = count;
        w->FadeStart = w->LastTick;
        // Added as unsigned because the tick count may wrap, and signed overflow is undefined.
        w->FadeEnd = (int32_t)((uint32_t)w->LastTick + (uint32_t)duration);
      }
    } else if (word == 2) {
      const int x = va_arg(ap, int), z = va_arg(ap, int);
      int duration = va_arg(ap, int);
      if (duration > kMaxDuration) duration = kMaxDuration;
      w->WindFrom[0] = w->Wind[0];
      w->WindFrom[1] = w->Wind[1];
      // Wind arrives in thousandths: 1500 becomes 1.5.
      w->WindTo[0] = (float)x / 1000.0f;
      w->WindTo[1] = (float)z / 1000.0f;
      if (duration <= 0) {
        w->Wind[0] = w->WindTo[0];
        w->Wind[1] = w->WindTo[1];
        w->WindStart = w->WindEnd = 0;
      } else {
        w->WindStart = w->LastTick;
        w->WindEnd = (int32_t)((uint32_t)w->LastTick + (uint32_t)duration);
      }
    } else if (word == 3 && snow) {
      const int g = va_arg(ap, int);
      // Lets the template compile for an info type without a Gust field. The argument is read
      // before this test, and a gust can only raise the stored value here.
      if constexpr (requires { w->Gust; }) {
        const float v = 2500.0f * (float)g;
        if (v > w->Gust) w->Gust = v;
      }
    }
    // Other command words carry no arguments that we know of: skipped.
  }
  return 0;
}

// Moves count and wind along their fades to the present tick and returns the time since the last
// call in tenths of a tick count: 20 ticks give 2.0. It also moves LastTick, so a second call in
// the same tick returns 0.
template <class Info>
float StepTime(Info* w) {
  const int64_t now = (int32_t)(uint32_t)tb_Ticks;
  // A finished fade keeps its ticks, so its target is simply set again on later steps. Midway,
  // from 100 to 300 over ticks 1000 to 2000, tick 1250 gives 75 + 75 = 150. The 64-bit products
  // cannot overflow.
  if (w->FadeStart != w->FadeEnd) {
    const int64_t d = (int64_t)w->FadeEnd - w->FadeStart;
    if (now < w->FadeEnd && d > 0)
      w->Count = (int32_t)((now - w->FadeStart) * w->FadeTo / d + (w->FadeEnd - now) * w->FadeFrom / d);
    else
      w->Count = w->FadeTo;
    if (w->Count > w->Capacity) w->Count = w->Capacity;
    if (w->Count < 0) w->Count = 0;
  }
  if (w->WindStart != w->WindEnd) {
    const float d = (float)((int64_t)w->WindEnd - w->WindStart);
    if (now < w->WindEnd) {
      // r is the time left, the weight of the old wind: from 1.0 to 3.0 over 200 ticks with 50
      // left gives 0.25 + 2.25 = 2.5.
      const float r = (float)(w->WindEnd - now);
      for (int i = 0; i < 2; i++) w->Wind[i] = r * w->WindFrom[i] / d + (d - r) * w->WindTo[i] / d;
    } else {
      w->Wind[0] = w->WindTo[0];
      w->Wind[1] = w->WindTo[1];
    }
  }
  const float dt = (float)(now - w->LastTick) * 0.1f;
  w->LastTick = (int32_t)now;
  return dt;
}

// Rotation by the camera's rows (world direction into camera space).
void ToCamera(const float v[3], float out[3]) {
  const d3_Object* c = d3_ActiveCamera;
  if (!c) {
    memcpy(out, v, 12);
    return;
  }
  const float* m = c->Matrix;
  // Only the 3x3 part is used, so the camera's position does not enter. v and out must be
  // different arrays, as out is written while v is still read.
  for (int j = 0; j < 3; j++) out[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
}

// The shifts of the camera's turn and move since the last update (steps 1
// and 2), with the turn measured at the point (0, 0, depth).
void CameraShift(float rot[3], float pos[3], float depth, float shift[3]) {
  float cur_rot[3], cur_pos[3];
  CameraState(cur_rot, cur_pos);
  const float delta[3] = {cur_rot[0] - rot[0], cur_rot[1] - rot[1], cur_rot[2] - rot[2]};
  float m[16];
  d3_MatrixFromEuler(delta, m);
  const float p[3] = {0, 0, depth};
  float q[3];
  d3_TransformPoint(p, m, q);
  shift[0] = q[0];
  shift[1] = q[1];
  shift[2] = 0;
  // The stored pose is replaced here and below, so one update may call this only once; a second
  // call would see no movement.
  memcpy(rot, cur_rot, 12);
  // Old minus new, because the field has to drift against the camera's own movement.
  const float back[3] = {pos[0] - cur_pos[0], pos[1] - cur_pos[1], pos[2] - cur_pos[2]};
  float c[3];
  ToCamera(back, c);
  // 400 world units sideways shift the field by 1, half its width; along the view 200 units do.
  shift[0] += c[0] * 0.0025f;
  shift[1] += c[1] * 0.0025f;
  shift[2] += c[2] * 0.0025f * 2;
  memcpy(pos, cur_pos, 12);
}

// Brings a coordinate back into -1 up to but not including 1, so a drop leaving one side enters at
// the other: 1.3 becomes -0.7. Values beyond 1000, as after a camera jump, become 0, which keeps
// the loops short.
float Wrap(float v) {
  if (v > 1000.0f || v < -1000.0f) v = 0;
  while (v >= 1.0f) v -= 2.0f;
  while (v < -1.0f) v += 2.0f;
  return v;
}

void ViewCentre(float* cx, float* cy, float* m) {
  *cx = d3_View.CentreX;
  *cy = d3_View.CentreY;
  const float hw = d3_View.Width / 2, hh = d3_View.Height / 2;
  *m = hw > hh ? hw : hh;
}

}  // namespace

d3t_RainInfo* d3t_CutsceneRain() { return d3t_ScriptRain; }

void d3t_DrawRain() { d3t_DrawRain(d3t_ScriptRain); }

// --------------------------------------------------------------------- rain

d3t_RainInfo* d3t_CreateRain(int count) {
  if (count < 0) count = 0;
  if (count > kMaxDrops) {
    err_Messagef("d3t_CreateRain(): %d drops are more than %d", count, (int)kMaxDrops);
    return nullptr;
  }
  auto* r = (d3t_RainInfo*)m_alloc_debug(sizeof(d3t_RainInfo), "d3t:RainInfo");
  if (!r) return nullptr;
  memset(r, 0, sizeof *r);
  // At least one entry is allocated even for an empty field, while Capacity still says 0, so the
  // first count command grows the list.
  const int cap = count > 0 ? count : 1;
  r->Drops = (d3t_Drop*)m_alloc_debug(sizeof(d3t_Drop) * (size_t)cap, "d3t:RainDropList");
  if (!r->Drops) {
    m_free(r);
    return nullptr;
  }
  r->Capacity = count;
  r->Count = r->FadeFrom = r->FadeTo = count;
  r->WindFrom[0] = r->Wind[0] = r->WindTo[0] = 1.0f;
  // Tick and camera pose are taken now, so the first frame does not see a huge time step or camera
  // move.
  r->LastTick = (int32_t)(uint32_t)tb_Ticks;
  CameraState(r->CameraRotation, r->CameraPosition);
  for (int i = 0; i < cap; i++) NewDrop(&r->Drops[i]);
  return r;
}

void d3t_DestroyRain(d3t_RainInfo* r) {
  if (!r) return;
  // Clears the script's pointer first, so that the cutscene calls do not reach freed memory.
  if (d3t_ScriptRain == r) d3t_ScriptRain = nullptr;
  m_free(r->Drops);
  m_free(r);
}

int d3t_SetRainDrops(d3t_RainInfo* rain, int commands, ...) {
  va_list ap;
  va_start(ap, commands);
  int r = rain ? RunCommands(rain, &rain->Drops, "d3t:RainDropList", NewDrop, commands, ap, false) : -1;
  va_end(ap);
  return r;
}

float d3t_StepRainTime(d3t_RainInfo* rain) { return rain ? StepTime(rain) : 0.0f; }

// Darkens the drops as their number rises: 400 gives a factor of 0.8 and the colour 76, 102, 102.
// From 2000 on the factor is zero or less and the clamp yields black; alpha stays 128.
uint32_t d3t_RainColour(int count) {
  const float l = 1.0f - 0.0005f * (float)count;
  auto byte = [](float v) -> uint32_t { return v <= 0 ? 0u : v >= 255 ? 255u : (uint32_t)v; };
  return (128u << 24) | (byte(96 * l) << 16) | (byte(128 * l) << 8) | byte(128 * l);
}

void d3t_UpdateRainDrops(d3t_RainInfo* r, float dt) {
  if (!r) return;
  float shift[3];
  CameraShift(r->CameraRotation, r->CameraPosition, 2.5f, shift);
  const float wind_w[3] = {r->Wind[0], 0, r->Wind[1]}, fall_w[3] = {0, -0.75f, 0};
  float wind[3], fall[3];
  ToCamera(wind_w, wind);
  ToCamera(fall_w, fall);
  float cx, cy, m;
  ViewCentre(&cx, &cy, &m);
  // The spread grows with the count. With 200 drops and m = 320, S is 620, so the scale runs from
  // 620 at Z = -1 down to 124 near Z = 1.
  const float S = 1.5f * (float)r->Count + m;
  const int n = r->Count < r->Capacity ? r->Count : r->Capacity;
  for (int i = 0; i < n; i++) {
    d3t_Drop& d = r->Drops[i];
    float v[3];
    for (int k = 0; k < 3; k++) v[k] = wind[k] * d.Wind + fall[k] * d.Fall;
    // Only the speed is multiplied by dt; shift already holds the whole camera change since the
    // last update.
    d.X = Wrap(d.X + v[0] * dt + shift[0]);
    d.Y = Wrap(d.Y + v[1] * dt + shift[1]);
    d.Z = Wrap(d.Z + v[2] * dt + shift[2]);
    const float k = S / (2 * d.Z + 3);
    d.Screen[0] = cx + d.X * k;
    d.Screen[1] = cy - d.Y * k;
    // The tail is not wrapped, so a trail at the cube's edge does not stretch across the screen.
    // It has its own depth and therefore its own scale.
    const float tx = d.X + d.Length * v[0], ty = d.Y + d.Length * v[1], tz = d.Z + d.Length * v[2];
    const float kt = S / (2 * tz + 3);
    d.Screen[2] = cx + tx * kt;
    d.Screen[3] = cy - ty * kt;
  }
}

d3t_SnowInfo* d3t_CreateSnow(int count) {
  if (count < 0) count = 0;
  if (count > kMaxDrops) {
    err_Messagef("d3t_CreateSnow(): %d drops are more than %d", count, (int)kMaxDrops);
    return nullptr;
  }
  auto* s = (d3t_SnowInfo*)m_alloc_debug(sizeof(d3t_SnowInfo), "d3t:SnowInfo");
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  const int cap = count > 0 ? count : 1;
  s->Flakes = (d3t_Drop*)m_alloc_debug(sizeof(d3t_Drop) * (size_t)cap, "d3t:SnowFlakeList");
  if (!s->Flakes) {
    m_free(s);
    return nullptr;
  }
  s->Capacity = count;
  s->Count = s->FadeFrom = s->FadeTo = count;
  s->WindFrom[0] = s->Wind[0] = s->WindTo[0] = 1.0f;
  s->LastTick = (int32_t)(uint32_t)tb_Ticks;
  CameraState(s->CameraRotation, s->CameraPosition);
  for (int i = 0; i < cap; i++) NewFlake(&s->Flakes[i]);
  // The load word is D3TS_KEYED alone. A missing picture is no failure: the field is returned with
  // a null Texture.
  s->Texture = d3ts_Load("Schneeflocke", 0x20000, 0, 0);
  if (s->Texture) d3ts_Upload(s->Texture);
  return s;
}

// Returns 0 in every case, even for a null field or a refused command.
int d3t_SetSnowFlakes(d3t_SnowInfo* snow, int commands, ...) {
  va_list ap;
  va_start(ap, commands);
  int r = snow ? RunCommands(snow, &snow->Flakes, "d3t:SnowFlakeList", NewFlake, commands, ap, true) : -1;
  va_end(ap);
  // A list that cannot grow answers 0 for snow.
  return r < 0 ? 0 : r;
}

float d3t_StepSnowTime(d3t_SnowInfo* snow) { return snow ? StepTime(snow) : 0.0f; }

void d3t_UpdateSnowFlakes(d3t_SnowInfo* s, float dt) {
  if (!s) return;
  float shift[3];
  CameraShift(s->CameraRotation, s->CameraPosition, 1.9f, shift);
  const float wind_w[3] = {s->Wind[0], 0, s->Wind[1]}, fall_w[3] = {0, -1.0f, 0};
  float wind[3], fall[3];
  ToCamera(wind_w, wind);
  ToCamera(fall_w, fall);
  float cx, cy, m;
  ViewCentre(&cx, &cy, &m);
  const int n = s->Count < s->Capacity ? s->Count : s->Capacity;
  for (int i = 0; i < n; i++) {
    d3t_Drop& d = s->Flakes[i];
    float v[3];
    for (int k = 0; k < 3; k++) v[k] = fall[k] * d.Fall + wind[k] * d.Wind;
    d.X = Wrap(d.X + v[0] * dt + shift[0]);
    d.Y = Wrap(d.Y + v[1] * dt + shift[1]);
    d.Z = Wrap(d.Z + v[2] * dt + shift[2]);
    // At Z = 0 the scale equals m, so X from -1 to 1 spans the larger side of the view; it is 3 *
    // m at Z = -1.
    const float S = 3 * m / (2 * d.Z + 3);
    d.Screen[0] = cx + d.X * S;
    d.Screen[1] = cy - d.Y * S;
    // Size in pixels falls with depth, from 28 times Length at Z = -1 to about 1 times near Z = 1.
    // Screen holds two opposite corners of a square here, not head and tail as for rain.
    const float size = (1 + 13.5f * (1 - d.Z)) * d.Length;
    d.Screen[2] = d.Screen[0] + size;
    d.Screen[3] = d.Screen[1] + size;
  }
}
