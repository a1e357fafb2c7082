// The grim reaper: while a plague lasts it flies from workshop to workshop
// over the roofs, with its own music, and at the end back to the plague
// house. Nothing of it is shared: it draws nothing, sends nothing, and its
// object pointer is known only to this machine (checked against the
// objects this run made before every use; a loaded game makes it anew at
// the saved place).
#include "he_reaper.h"

#include <cmath>
#include <cstring>

#include "cm.h"
#include "cut_exec.h"
#include "d3.h"
#include "d3t.h"
#include "err.h"
#include "gm.h"
#include "he_pest.h"
#include "he_pool.h"
#include "he_town_scope.h"
#include "io.h"
#include "lc_universe.h"
#include "ls.h"
#include "msg.h"
#include "snd.h"
#include "tb.h"

bool he_SensenmannMusic = false;

namespace {

enum {
  kHomeAt = 0, kFromAt = 4, kToAt = 8, kWalkAt = 12, kStrideAt = 16, kVisitsAt = 20, kValidAt = 24,
  kObjectAt = 28, kPosAt = 36, kRotAt = 52, kTickAt = 64, kLive = 16,
};
constexpr float kAbove = 80.0f, kArrived = 45.0f, kClimb = 0.978f, kCreep = 0.1f;
constexpr const char* kModel = "Sensenmann";
constexpr const char* kAnim = "*sensenmann.baf";
constexpr const char* kMusic = "cd2\\DerSeuchenzug.mp3";

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
void after(Handlung* h, int minutes) { gm_AddTime(&h->Next, 0, minutes, 0); }

// The objects this run made, by action id. The type data's object field
// stays 0: a pointer never goes into the shared state or a savegame.
struct Live {
  int32_t id;
  d3_Object* object;
};
Live s_live[kLive];

void set_object(Handlung* h, d3_Object* o) {
  memset(h->Data + kObjectAt, 0, 8);
  for (Live& l : s_live)
    if (l.id == h->Id) l = Live{0, nullptr};
  if (!o) return;
  for (Live& l : s_live)
    if (!l.id) {
      l = Live{h->Id, o};
      return;
    }
}

float fget(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, 4);
  return v;
}
void fset(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, 4); }

d3_Object* scene_of(int32_t geb_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  d3_Object* o = g && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  return o && o->Model ? o : nullptr;
}

// The point above a building's model the reaper heads for.
bool top_of(int32_t geb_id, float out[3]) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  d3_Object* o = scene_of(geb_id);
  if (!o || !gm_Svc.scene_pos || !gm_Svc.scene_pos(g->SceneObj, out)) return false;
  float lo = 0, hi = 0;
  d3t_GetObjectHeightRange(o, &lo, &hi);
  out[1] += (hi - lo) + kAbove;
  return true;
}

// The rotation that looks from a point to another.
void facing(const float from[3], const float to[3], float rot[3]) {
  const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  // As the cameras: a negative pitch looks down, yaw 0 looks along +z.
  rot[0] = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
  rot[1] = std::atan2(dx, dz);
  rot[2] = 0;
}

void save(Handlung* h, const d3_Object* o) {
  for (int k = 0; k < 3; ++k) {
    fset(h, kPosAt + 4 * k, o->Position[k]);
    fset(h, kRotAt + 4 * k, o->Rotation[k]);
  }
  set_i32(h, kValidAt, 1);
}

void log_target(const GebaeudeInst* g) {
  char line[160];
  io_TextToBuffer(line, "EvtSensenmann: next target = %G", (const void*)g);
  err_Message(line);
}

// The next workshop on the plague's walk; its GebID or -1.
int32_t next_target(Handlung* h) {
  int32_t walk = i32(h, kWalkAt);
  GebaeudeInst* g = he_NextVisitable(&walk, i32(h, kStrideAt));
  set_i32(h, kWalkAt, walk);
  if (!g) return -1;
  log_target(g);
  return g->GebID;
}

void remove_object(Handlung* h) {
  if (d3_Object* o = he_SensenmannObject(h)) {
    he_InTown town;
    d3_RemoveObject(o);
  }
  set_object(h, nullptr);
}

void stop_music() {
  if (he_SensenmannMusic) cut_StopMusic();
  he_SensenmannMusic = false;
}

void finish(Handlung* h) {
  remove_object(h);
  stop_music();
  he_Free(h);
}

}  // namespace

float he_SensenmannStepLength(int speed_level, int64_t ticks) {
  if (ticks <= 0) return 0.0f;
  return (static_cast<float>(speed_level) * 0.25f + 0.5f) * static_cast<float>(ticks);
}

void he_SensenmannForget(int32_t id) {
  for (Live& l : s_live)
    if (id == -1 || l.id == id) l = Live{0, nullptr};
}

d3_Object* he_SensenmannObject(const Handlung* h) {
  for (const Live& l : s_live)
    if (l.id == h->Id && l.object) return l.object;
  return nullptr;
}

int he_SensenmannCreate(Handlung* h) {
  if (he_SensenmannObject(h)) return 1;
  he_InTown town;
  d3_Object* from = scene_of(i32(h, kFromAt));
  float to[3];
  if (!from || !top_of(i32(h, kToAt), to)) return 0;
  float pos[3], rot[3];
  if (i32(h, kValidAt)) {
    for (int k = 0; k < 3; ++k) pos[k] = fget(h, kPosAt + 4 * k), rot[k] = fget(h, kRotAt + 4 * k);
  } else {
    if (!top_of(i32(h, kFromAt), pos)) return 0;
    facing(pos, to, rot);
  }
  d3_Object* o = d3_CreateStockObject(nullptr, pos, rot, kModel);
  if (!o) {
    err_Message("he_SensenmannCreate(): no reaper model");
    return 0;
  }
  // Never written to a scene file, never kept in the picking quadtree: it
  // moves every frame.
  o->Flags &= static_cast<uint8_t>(~D3F_PERSISTENT);
  o->Flags3 = static_cast<uint8_t>((o->Flags3 & ~3) | 3);
  o->Flags4 &= static_cast<uint8_t>(~1);
  d3t_PlayObjectAnim(o, kAnim, 0);
  set_object(h, o);
  save(h, o);
  set_i32(h, kTickAt, static_cast<int32_t>(static_cast<uint32_t>(tb_Ticks)));
  return 1;
}

int he_SensenmannFly(Handlung* h) {
  d3_Object* o = he_SensenmannObject(h);
  float to[3];
  he_InTown town;
  if (!o || !top_of(i32(h, kToAt), to)) return 0;
  const uint32_t now = tb_Ticks;
  if (o->ObjAnim) {
    set_i32(h, kTickAt, static_cast<int32_t>(now));
    return 1;
  }
  const float dx = to[0] - o->Position[0], dy = to[1] - o->Position[1], dz = to[2] - o->Position[2];
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d < kArrived) {
    set_i32(h, kValidAt, 0);
    return 2;
  }
  // A tick of an earlier run (a loaded game, a restarted clock) is later
  // than now or far back: the timing starts over.
  const int64_t since = static_cast<int64_t>(now) - static_cast<uint32_t>(i32(h, kTickAt));
  float s = he_SensenmannStepLength(cm_GetGameSpeed(), since > 600 ? 0 : since);
  set_i32(h, kTickAt, static_cast<int32_t>(now));
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Never past the target.
  if (s > d) s = d;
  float p[3] = {o->Position[0] + dx / len * s, o->Position[1] + dy / len * s, o->Position[2] + dz / len * s};
  const float ground = d3t_GetGroundHeight(p) + kAbove;
  if (ground > p[1]) {
    p[0] = o->Position[0] + dx / len * s * kCreep;
    p[2] = o->Position[2] + dz / len * s * kCreep;
    p[1] = o->Position[1] + kClimb * s;
  }
  float rot[3];
  facing(p, to, rot);
  d3_SetObjectPosition(o, p);
  d3_SetObjectRotation(o, rot);
  save(h, o);
  return 1;
}

int he_SensenmannFace(Handlung* h) {
  d3_Object* o = he_SensenmannObject(h);
  float to[3];
  he_InTown town;
  if (!o || !top_of(i32(h, kToAt), to)) return 0;
  float rot[3];
  facing(o->Position, to, rot);
  d3_SetObjectRotation(o, rot);
  save(h, o);
  return 1;
}

int he_SensenmannTurn(Handlung* h) {
  d3_Object* o = he_SensenmannObject(h);
  float to[3];
  he_InTown town;
  if (!o || !top_of(i32(h, kToAt), to)) return 0;
  float rot[3];
  facing(o->Position, to, rot);
  if (!d3t_MoveObjectTo(o, o->Position, rot, 120, 8)) return 0;
  save(h, o);
  return 1;
}

void he_AllocEvtSensenmann(Handlung* h) {
  h->Next = gm_Now;
  set_object(h, nullptr);
  const int32_t target = next_target(h);
  if (target == -1) {
    he_Free(h);
    return;
  }
  set_i32(h, kToAt, target);
  if (!he_SensenmannCreate(h)) {
    he_Free(h);
    return;
  }
  after(h, 15);
}

void he_RunEvtSensenmann(Handlung* h) {
  // A loaded game runs its frame actions once to rebuild their windows: the
  // reaper comes back at its next own frame.
  if (ls_RestoreMode) return;
  if (h->State == -1 || h->State == -2) {
    finish(h);
    return;
  }
  if (!he_SensenmannObject(h) && !he_SensenmannCreate(h)) {
    finish(h);
    return;
  }
  if (!he_SensenmannMusic && snd_MusicOn) {
    cut_PlayMusic(kMusic);
    he_SensenmannMusic = true;
  }
  h->Next = gm_Now;
  if (h->State == 0) {
    const int r = he_SensenmannFly(h);
    if (r == 1) {
      after(h, 2);
      return;
    }
    if (r != 2) {
      after(h, 2);
      h->State = -1;
      return;
    }
    set_i32(h, kFromAt, i32(h, kToAt));
    const int32_t visits = i32(h, kVisitsAt);
    if (visits < 0) {
      h->State = -1;
      return;
    }
    int32_t target;
    if (visits > 0) {
      target = next_target(h);
      if (target == -1) {
        h->State = -1;
        return;
      }
      set_i32(h, kVisitsAt, visits - 1);
    } else {
      target = i32(h, kHomeAt);
    }
    set_i32(h, kToAt, target);
    if (he_SensenmannTurn(h)) {
      after(h, 15);
      h->State = 2;
      if (visits == 0) set_i32(h, kVisitsAt, -1);
    } else {
      after(h, 2);
      h->State = -1;
    }
    return;
  }
  if (h->State == 2) {
    after(h, 2);
    if (he_SensenmannFace(h)) {
      h->State = 0;
    } else {
      msg_PestEnde();
      h->State = -1;
    }
  }
}
