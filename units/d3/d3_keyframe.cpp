// Keyframe object animations and the per-frame animation driver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_anim.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

// Plays keyframe animations on objects. An animation is built from a saved file image or a
// caller's key array; either way StartAt records the object's pose as the base that the keys are
// offsets from. Once a frame d3_AnimateObject turns the clock into elapsed ticks, StepKeys places
// the object and then advances the key and tick, and Place adds the offsets to the base. The
// object holds its animation in ObjAnim, which d3_FreeObjAnim releases before a replacement or at
// the end of play.
uint32_t d3_AnimNow() { return tb_Ticks; }

// Hold is tested before ping-pong, so it wins when both are set. With keys 0 to 3 and current 3,
// hold gives 3, ping-pong 2 and a plain loop 0; backwards from key 0 gives 1.
int d3_NextObjAnimKey(uint32_t mode, int current, int first, int last, int count) {
  if (mode & D3A_BACKWARDS) return current > first ? current - 1 : first + 1;
  if (current < last) return current + 1;
  if (mode & D3A_HOLD) return std::min(current + 1, count - 1);
  if (mode & D3A_PINGPONG) return current - 1;
  return first;
}

void d3_FreeObjAnim(d3_Object* o) {
  if (!o || !o->ObjAnim) return;
  d3_ObjAnim* a = (d3_ObjAnim*)o->ObjAnim;
  m_free(a->Keys);
  m_free(a);
  o->ObjAnim = nullptr;
}

// A duration of 0 or less counts as 1, because the weights and slopes divide by it.
static float Dur(const d3_ObjAnimKey& k) { return k.Duration > 0 ? (float)k.Duration : 1.0f; }

// The slope at a key is the mean of the speeds before and after it, scaled by each segment's own
// duration because the curve runs over a weight of 0 to 1. Positions 0, 10, 40 with durations 10
// and 30 give a slope of 1, so key gets 30 and prev gets 10 as its end tangent.
void d3_ObjAnimTangents(d3_ObjAnimKey* prev, d3_ObjAnimKey* key, const d3_ObjAnimKey* next) {
  float dk = Dur(*key), dp = Dur(*prev);
  for (int c = 0; c < 3; c++) {
    float m = ((next->Pos[c] - key->Pos[c]) / dk + (key->Pos[c] - prev->Pos[c]) / dp) * 0.5f;
    key->PosTan[c] = dk * m;
    prev->PosTanNext[c] = dp * m;
    float r = ((next->Rot[c] - key->Rot[c]) / dk + (key->Rot[c] - prev->Rot[c]) / dp) * 0.5f;
    key->RotTan[c] = dk * r;
    prev->RotTanNext[c] = dp * r;
  }
}

static void ZeroTangents(d3_ObjAnimKey& k, bool at_key, bool at_next) {
  if (at_key) {
    memset(k.PosTan, 0, 12);
    memset(k.RotTan, 0, 12);
  }
  if (at_next) {
    memset(k.PosTanNext, 0, 12);
    memset(k.RotTanNext, 0, 12);
  }
}

void d3_PrepareObjAnim(d3_ObjAnim* a) {
  if (!a || !(a->Mode & D3A_SPLINE) || !a->Keys) return;
  const int K = a->KeyCount;
  d3_ObjAnimKey* k = a->Keys;
  // Angles are unwrapped first, since the tangents below are built from the differences between
  // neighbouring keys.
  if (a->Control & D3K_UNWRAP)
    for (int i = 0; i + 1 < K; i++) d3_UnwrapAngles(k[i].Rot, k[i + 1].Rot, k[i].Rot, k[i + 1].Rot);
  if (K <= 2) {
    for (int i = 0; i < K; i++) ZeroTangents(k[i], true, true);
    return;
  }
  const bool ends = (a->Mode & (D3A_HOLD | D3A_PINGPONG)) != 0;
  ZeroTangents(k[0], true, false);
  for (int i = 1; i < K - 1; i++) {
    // The call below writes this key's start tangent and the previous key's end tangent, so the
    // flat end set here survives it.
    if (i == K - 2 && ends) ZeroTangents(k[i], false, true);
    d3_ObjAnimTangents(&k[i - 1], &k[i], &k[i + 1]);
  }
  if (ends)
    ZeroTangents(k[K - 1], true, true);
  else
    d3_ObjAnimTangents(&k[K - 2], &k[K - 1], &k[0]);
}

static void StartAt(d3_ObjAnim* a, d3_Object* o) {
  // The keys are offsets from this pose, so the object must already stand where the animation is
  // to begin.
  memcpy(a->BasePos, o->Position, 12);
  memcpy(a->BaseRot, o->Rotation, 12);
  a->Speed = 1.0f;
  const int K = a->KeyCount;
  if (a->Mode & D3A_BACKWARDS) {
    a->Current = K - 1;
    // Backwards the tick counts down, so it begins near the top of the duration.
    a->Tick = a->Keys[K - 1].Duration - 1;
    a->Next = d3_NextObjAnimKey(a->Mode, K - 1, 0, K - 1, K);
  } else {
    a->Current = 0;
    a->Next = 1;
    a->Tick = 0;
  }
  // FlickerStart is the time of the last step; without this the first step would count the time
  // before the start.
  o->FlickerStart = d3_AnimNow();
}

d3_ObjAnim* d3_ObjAnimFromMemory(const uint8_t* d, size_t size, d3_Object* o, int running) {
  if (!d || !o) return nullptr;
  if (size < 20) return nullptr;
  uint32_t magic;
  int32_t K, mode, rows, row_len;
  memcpy(&magic, d, 4);
  memcpy(&K, d + 4, 4);
  memcpy(&mode, d + 8, 4);
  memcpy(&rows, d + 12, 4);
  memcpy(&row_len, d + 16, 4);
  if (magic != D3_OAM_MAGIC) return nullptr;
  // The keys are copied as raw memory, so a different row size cannot be read.
  if (row_len != (int32_t)sizeof(d3_ObjAnimKey)) {
    err_Messagef("d3_LoadObjectAnim: the key array has rows of %d bytes, not %d", row_len, (int)sizeof(d3_ObjAnimKey));
    return nullptr;
  }
  if (rows != K) err_Message("d3_LoadObjectAnim: Wrong number of KeyFrames in saved array!");
  // Only keys that are both declared and present are used; an animation
  // needs two keys to step between.
  int64_t have = (int64_t)(size - 20) / (int64_t)sizeof(d3_ObjAnimKey);
  // With 10 keys declared but data for only 7, 7 are used.
  int64_t n = std::min<int64_t>({(int64_t)K, (int64_t)rows, have});
  if (n < 2 || n > 65536) {
    err_Messagef("d3_LoadObjectAnim: %lld usable keys; an animation needs at least two", (long long)n);
    return nullptr;
  }
  d3_ObjAnim* a = (d3_ObjAnim*)m_alloc_debug(sizeof(d3_ObjAnim), "d3_oa:ObjAnim");
  if (!a) return nullptr;
  a->Keys = (d3_ObjAnimKey*)m_alloc_debug(sizeof(d3_ObjAnimKey) * n, "d3_oa:Keys");
  if (!a->Keys) {
    m_free(a);
    return nullptr;
  }
  memcpy(a->Keys, d + 20, sizeof(d3_ObjAnimKey) * n);
  a->KeyCount = (int32_t)n;
  a->Mode = (uint32_t)mode & ~(uint32_t)D3A_FINISHED;
  if (running) a->Control |= D3K_RUNNING;
  // The last key takes its neighbour's duration before the scaling, so it too is tripled just
  // once.
  a->Keys[n - 1].Duration = a->Keys[n - 2].Duration;
  for (int64_t i = 0; i < n; i++) {
    // Durations become three ticks per unit, so 100 turns into 300. The product is 64-bit so it
    // cannot overflow before the clamp, which also turns negatives into 0.
    int64_t t = (int64_t)a->Keys[i].Duration * 3;
    a->Keys[i].Duration = (int32_t)std::clamp<int64_t>(t, 0, 1 << 28);
  }
  StartAt(a, o);
  return a;
}

d3_ObjAnim* d3_LoadObjectAnim(const char* name, d3_Object* o, int running) {
  if (!o) return nullptr;
  // The old animation goes before the other checks, so a failed load leaves the object with none.
  d3_FreeObjAnim(o);
  o->FlickerStart = d3_AnimNow();
  if (!name || !vfs_root || (o->Kind != D3_KIND_MESH && o->Kind != D3_KIND_CAMERA)) return nullptr;
  char pattern[VFS_PATH_SIZE], path[VFS_PATH_SIZE];
  if (snprintf(pattern, sizeof(pattern), "%s*%s.oam", d3_GetStockPath(), name) >= (int)sizeof(pattern)) return nullptr;
  if (!vfs_GetPath(pattern, vfs_root, vfs_root, path, sizeof(path))) return nullptr;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return nullptr;
  int64_t len = vfs_Remaining(f);
  // An unknown, empty or larger length falls back to a buffer of 8 MB, which is also the most that
  // is read.
  size_t cap = len > 0 && len < (8 << 20) ? (size_t)len : (8u << 20);
  uint8_t* buf = (uint8_t*)m_alloc_debug(cap + 1, "d3_oa:File");
  int got = buf ? vfs_fread(buf, 1, (int)cap, f) : 0;
  vfs_fclose(f);
  d3_ObjAnim* a = buf && got > 0 ? d3_ObjAnimFromMemory(buf, (size_t)got, o, running) : nullptr;
  m_free(buf);
  o->ObjAnim = a;
  return a;
}

d3_ObjAnim* CreateObjAnim(d3_Object* o, uint32_t mode, uint32_t user, uint8_t control, int count,
                          const d3_ObjAnimKey* keys) {
  // Bad arguments are refused before the old animation is freed, so such a call leaves it playing.
  if (!o || !keys || count < 2 || (o->Kind != D3_KIND_MESH && o->Kind != D3_KIND_CAMERA)) return nullptr;
  d3_FreeObjAnim(o);
  d3_ObjAnim* a = (d3_ObjAnim*)m_alloc_debug(sizeof(d3_ObjAnim), "d3_oa:ObjAnim");
  if (!a) return nullptr;
  a->Keys = (d3_ObjAnimKey*)m_alloc_debug(sizeof(d3_ObjAnimKey) * count, "d3_oa:Keys");
  if (!a->Keys) {
    m_free(a);
    return nullptr;
  }
  memcpy(a->Keys, keys, sizeof(d3_ObjAnimKey) * count);
  for (int i = 0; i < count; i++) a->Keys[i].Duration *= 3;
  a->KeyCount = count;
  a->Mode = mode & ~(uint32_t)D3A_FINISHED;
  a->User = user;
  // Key 0's tangents are left for StepKeys to work out at the first wrap, when the last key
  // becomes its predecessor.
  a->Control = (uint8_t)((control & ~D3K_ENDFLAT) | D3K_KEY0TANGENTS);
  StartAt(a, o);
  d3_PrepareObjAnim(a);
  o->ObjAnim = a;
  return a;
}

static void Place(d3_Object* o, const d3_ObjAnim* a, const float pos[3], const float rot[3], bool spline) {
  // Without a spline, an offset of zero on all axes leaves the position alone; the spline flag
  // forces the write.
  if (spline || pos[0] != 0 || pos[1] != 0 || pos[2] != 0)
    d3_SetObjectPosition3f(o, pos[0] + a->BasePos[0], pos[1] + a->BasePos[1], pos[2] + a->BasePos[2]);
  if (o->Kind < 5) d3_SetObjectRotation3f(o, rot[0] + a->BaseRot[0], rot[1] + a->BaseRot[1], rot[2] + a->BaseRot[2]);
}

static void ConsumePass(d3_ObjAnim* a) {
  // A count of 0 means no limit. From 3, the first wrap leaves 2 and the second leaves 1 and turns
  // hold on, so the third pass stops at its end key.
  uint32_t n = a->Mode & D3A_PASSES;
  if (!n) return;
  if (n == 2) a->Mode |= D3A_HOLD;
  a->Mode = (a->Mode & ~(uint32_t)D3A_PASSES) | (n - 1);
}

// The keyframe part of a frame; true when the animation ended.
static bool StepKeys(d3_Object* o, d3_ObjAnim* a, int32_t elapsed) {
  a->Mode &= ~(uint32_t)D3A_FINISHED;
  const int K = a->KeyCount;
  d3_ObjAnimKey* k = a->Keys;
  const bool spline = (a->Mode & D3A_SPLINE) != 0, back = (a->Mode & D3A_BACKWARDS) != 0;
  const d3_ObjAnimKey& c = k[a->Current];
  const d3_ObjAnimKey& n = k[a->Next];
  // Backwards, the tick lies in the segment owned by the earlier key, which is Next. With its
  // duration 30 and tick 20 the weight is 1 - 20/30, a third of the way there.
  float wn = back ? 1 - a->Tick / Dur(n) : a->Tick / Dur(c);
  float pos[3], rot[3];
  for (int i = 0; i < 3; i++) {
    if (spline) {
      // Tangents are stored for forward play, so backwards they are swapped and negated.
      float t0 = back ? -n.PosTanNext[i] : c.PosTan[i], t1 = back ? -n.PosTan[i] : c.PosTanNext[i];
      float r0 = back ? -n.RotTanNext[i] : c.RotTan[i], r1 = back ? -n.RotTan[i] : c.RotTanNext[i];
      pos[i] = d3_Hermite(c.Pos[i], n.Pos[i], t0, t1, wn);
      rot[i] = d3_Hermite(c.Rot[i], n.Rot[i], r0, r1, wn);
    } else {
      pos[i] = (1 - wn) * c.Pos[i] + wn * n.Pos[i];
      rot[i] = (1 - wn) * c.Rot[i] + wn * n.Rot[i];
    }
  }
  Place(o, a, pos, rot, spline);
  if (spline && (a->Mode & D3A_HOLD) && !(a->Mode & D3A_PINGPONG) && !(a->Control & D3K_ENDFLAT) &&
      a->Current < K - 1) {
    // ConsumePass can turn hold on during play, so the last segment is made to end at rest here,
    // once, with ENDFLAT marking it done.
    ZeroTangents(k[K - 2], false, true);
    ZeroTangents(k[K - 1], true, false);
    a->Control |= D3K_ENDFLAT;
  }
  float adv = ((a->Control & D3K_RUNNING) ? 1.0f : 0.0f) * a->Speed * (float)elapsed + a->Fraction;
  float whole = floorf(adv);
  // The part of a tick left over is carried on: at speed 0.5, 3 elapsed ticks advance by 1 and
  // keep 0.5.
  a->Fraction = adv - whole;
  a->Tick += back ? -(int32_t)whole : (int32_t)whole;
  // If all durations were 0 the tick could never settle, so the number of steps is bounded.
  for (int guard = 0; guard < 1000000; guard++) {
    if (!(a->Mode & D3A_BACKWARDS)) {
      if (a->Tick < k[a->Current].Duration) break;
      a->Tick -= k[a->Current].Duration;
      if (a->Current == K - 1) {
        // Past the last key: the wrap to the first.
        a->Current = 0;
        if (spline && (a->Control & D3K_KEY0TANGENTS)) {
          d3_ObjAnimTangents(&k[K - 1], &k[0], &k[1]);
          a->Control &= (uint8_t)~D3K_KEY0TANGENTS;
        }
        ConsumePass(a);
      } else if (++a->Current == K - 1) {
        if (a->Mode & D3A_HOLD) return true;
        if (a->Mode & D3A_PINGPONG) {
          a->Mode |= D3A_BACKWARDS;
          a->Next = d3_NextObjAnimKey(a->Mode, a->Current, 0, K - 1, K);
          // The overshoot is mirrored into the way back: 4 ticks past the end of a segment of 30
          // gives tick 26.
          a->Tick = k[a->Next].Duration - a->Tick;
          ConsumePass(a);
          continue;
        }
      }
    } else {
      if (a->Tick >= 0) break;
      a->Current = a->Next;
      if (a->Current == 0) {
        if (a->Mode & D3A_HOLD) return true;
        if (a->Mode & D3A_PINGPONG) {
          a->Mode &= ~(uint32_t)D3A_BACKWARDS;
          a->Tick = -a->Tick;
          ConsumePass(a);
          a->Next = d3_NextObjAnimKey(a->Mode, a->Current, 0, K - 1, K);
          continue;
        }
        a->Current = K - 1;
        ConsumePass(a);
      }
      a->Next = d3_NextObjAnimKey(a->Mode, a->Current, 0, K - 1, K);
      // A tick of -4 entering a segment of 30 becomes 26.
      a->Tick += k[a->Next].Duration;
      if (k[a->Next].Duration <= 0) a->Tick = std::max(a->Tick, 0);
      continue;
    }
    if (k[a->Current].Duration <= 0) a->Tick = 0;
    a->Next = d3_NextObjAnimKey(a->Mode, a->Current, 0, K - 1, K);
  }
  return false;
}

void d3_AnimateObject(d3_Object* o, uint32_t time) {
  if (!o) return;
  // The top bit of time is a flag, not part of the clock; when set, texture animation and
  // relighting are skipped.
  uint32_t now = time & 0x7FFFFFFFu;
  int32_t elapsed = (int32_t)(now - o->FlickerStart);
  o->FlickerStart = now;
  if (elapsed == 0) return;
  if (o->Kind == D3_KIND_MESH && o->DrawData && o->Model && !(o->DrawData->Visibility & 0x40) && !(time >> 31))
    d3ts_AnimateObjectTextures(o, now);
  d3_AnimateMorphs(o, now, elapsed);
  // A visible mesh of this universe that morphs is lit again with the frame
  // it shows now (where the lighting is kept in the points).
  if (o->Kind == D3_KIND_MESH && o->DrawData && o->Model && o->Model->Stock && !(o->DrawData->Visibility & 0x40) &&
      !(time >> 31) && d3_LevelAnimated(o->Model))
    d3_RelightObject(o, D3_RELIGHT_MORPH);
  d3_ObjAnim* a = (d3_ObjAnim*)o->ObjAnim;
  if (!a || !(a->Control & D3K_RUNNING)) return;
  if (!StepKeys(o, a, elapsed)) return;
  const d3_ObjAnimKey& last = a->Keys[a->Current];
  // The step may overshoot, so the object is put exactly on the end key; true makes a zero offset
  // count too.
  Place(o, a, last.Pos, last.Rot, true);
  if (a->Mode & D3A_KEEP) {
    a->Control &= (uint8_t)~D3K_RUNNING;
    a->Mode |= D3A_FINISHED;
  } else {
    d3_FreeObjAnim(o);
  }
}
