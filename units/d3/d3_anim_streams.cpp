// Morph animation without a device, shared by both programs: streams of
// quantized per-point offsets with root motion and named points, their
// stock with a memory budget, up to three blended slots per model slot and
// the parts bound to named points. Writing the blend into what a display
// draws is the backend's (d3_morph.cpp, the software pipeline's transform).
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_anim.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Streams hang in a ring whose sentinel is this object, so an empty stock points at itself and
// linking or unlinking needs no null tests. A loaded or created stream enters at the tail with no
// references; starting it in a slot takes one, and clearing the slot gives it back. Each frame
// steps the running slots first, which moves objects by their root motion, and then places the
// attached children from the new frames. Blending only reads what stepping left in the slots.
tp_veranimstream d3_AnimStreams = {"<streams>", {}, 0, 0, 0, 0, 0, 0, 0, nullptr, &d3_AnimStreams, &d3_AnimStreams,
                                   0, 0, nullptr};
// 4194304 bytes. Only streams without references are weighed against it; streams that are being
// played can exceed it.
uint32_t d3_AnimBudget = 0x400000;
static char s_AnimPath[VFS_PATH_SIZE] = "animations/";
// One scratch buffer for every blend of a frame (main thread only), freed
// with the stream stock.
static float* s_scratch;
// Capacity of the scratch buffer in points, 0 while there is none.
static int32_t s_scratch_points;

// Largest stream a file may declare.
enum { kMaxFrames = 16384, kMaxPoints = D3_MAX_GEOMETRY_POINTS };

// Takes effect at the next release of a stream; nothing is evicted here.
void d3_AnimStreamBudget(uint32_t bytes) { d3_AnimBudget = bytes; }
// The path is put in front of file names as it stands, so it has to end in its own separator. Null
// gives an empty prefix.
void d3_SetAnimPath(const char* path) { snprintf(s_AnimPath, sizeof(s_AnimPath), "%s", path ? path : ""); }

// Estimates the stream from frame 0 alone and takes the other frames to hold the same arrays. With
// 10 frames of 100 points, offsets and normals: 192 + 300 + 300 = 792 per frame, 7920 + 364 = 8284
// in all. The figure changes when normals are added, so it is measured anew whenever it is needed.
size_t d3_AnimStreamSize(const tp_veranimstream* s) {
  if (!s || !s->Frames || s->FrameCount <= 0) return 364;
  const d3_MorphFrame& f = s->Frames[0];
  size_t per = 192 + (f.FloatOffsets ? 12u * s->PointCount : 0) + (f.Offsets ? 3u * s->PointCount : 0) +
               (f.Normals ? 3u * s->PointCount : 0);
  return per * (size_t)s->FrameCount + 364;
}

// Also cleans up after a load that failed halfway, which needs every pointer not yet set to be
// null. A stream outside the ring has null links and is not unlinked. RefCount is not looked at:
// the caller must know that no slot still plays the stream.
void d3_FreeAnimStream(tp_veranimstream* s) {
  if (!s || s == &d3_AnimStreams) return;
  if (s->Next && s->Prev) {
    s->Prev->Next = s->Next;
    s->Next->Prev = s->Prev;
  }
  if (s->Frames)
    for (int32_t f = 0; f < s->FrameCount; f++) {
      m_free(s->Frames[f].Offsets);
      m_free(s->Frames[f].Normals);
      m_free(s->Frames[f].FloatOffsets);
    }
  m_free(s->Frames);
  m_free(s);
}

// ------------------------------------------------------------- loading

namespace {

// Cursor over the file's bytes. A failed read sets bad, which stays set, and yields zeros without
// moving on, so the loader can read several values and test bad once afterwards.
struct Reader {
  const uint8_t* d;
  size_t size, pos;
  bool bad;
  // The end of the data reads as 43 and bytes from 59 up read as 39. The loader asks for neither
  // with Take, so both simply match nothing.
  int Peek() const { return pos >= size ? 43 : (d[pos] >= 59 ? 39 : d[pos]); }
  // Moves on only when the tag matches, which is what makes a block optional: on a mismatch the
  // same byte is offered to the next test.
  bool Take(int t) {
    if (Peek() != t) return false;
    pos++;
    return true;
  }
  // Compares with the bytes that remain instead of adding n to pos, so a huge n cannot wrap
  // around.
  bool Need(size_t n) {
    if (bad || size - pos < n) {
      bad = true;
      return false;
    }
    return true;
  }
  int32_t I() {
    int32_t v = 0;
    if (Need(4)) memcpy(&v, d + pos, 4), pos += 4;
    return v;
  }
  float F() {
    float v = 0;
    if (Need(4)) memcpy(&v, d + pos, 4), pos += 4;
    return v;
  }
  uint8_t B() { return Need(1) ? d[pos++] : 0; }
  void V(float* v) {
    for (int i = 0; i < 3; i++) v[i] = F();
  }
  // Reads a zero-terminated string into a buffer of 64 bytes. Of a longer string 63 characters are
  // kept and the rest is skipped, so the cursor still lands behind the terminator. Without a
  // terminator the result is empty and bad is set.
  void S(char* out) {
    out[0] = 0;
    size_t n = 0;
    while (pos + n < size && d[pos + n]) n++;
    if (pos + n >= size) {
      bad = true;
      return;
    }
    size_t k = std::min<size_t>(n, 63);
    memcpy(out, d + pos, k);
    out[k] = 0;
    pos += n + 1;
  }
};

}  // namespace

// Works in passes: read the header, read each frame as floats, make all frames relative to frame
// 0, turn times into durations, then pack the points into bytes. The result is not in the stock
// and has no references; the caller links it or frees it. The data is only read and stays the
// caller's.
tp_veranimstream* d3_LoadBinaryAnimStream(const uint8_t* data, size_t size, const char* name, int root_motion) {
  if (!data) return nullptr;
  Reader r{data, size, 0, false};
  r.I();
  if (!r.Take(48)) return nullptr;
  r.I();
  if (r.Take(1) && (uint32_t)r.I() > 0xABCD0001u) return nullptr;
  int32_t frames = 0;
  if (r.Take(35)) frames = r.I();
  // A missing frame count leaves frames at 0 and is refused here, so the code below can rely on a
  // frame 0.
  if (r.bad || frames < 1) return nullptr;
  // Bounds the frame array before the file has shown that it holds that many frames.
  if (frames > kMaxFrames) {
    err_Messagef("d3_LoadBinaryAnimStream(): \"%s\" declares %d frames", name ? name : "", frames);
    return nullptr;
  }
  int vertices = 1, uvfaces = 0;
  if (r.Take(51)) vertices = r.B();
  if (r.Take(36)) uvfaces = r.B();
  int32_t named = 0, meshes = 1, pc_override = -1;
  if (r.Take(55)) named = r.I();
  if (r.Take(54)) meshes = r.I();
  if (r.Take(52)) pc_override = r.I();
  if (r.Take(53)) r.I();
  int32_t first = 0, last = frames - 1;
  if (r.Take(41)) first = r.I();
  if (r.Take(42)) last = r.I();
  // Four is the room in NamedNames and in each frame's Named. A negative point count is let
  // through and means the same as none given.
  if (r.bad || named < 0 || named > 4 || meshes < 0 || meshes > 64 || pc_override > kMaxPoints) {
    err_Messagef("d3_LoadBinaryAnimStream(): the header of \"%s\" is damaged", name ? name : "");
    return nullptr;
  }
  tp_veranimstream* s = (tp_veranimstream*)m_alloc_debug(sizeof(tp_veranimstream), "d3_anim:Stream");
  if (!s) return nullptr;
  snprintf(s->Name, sizeof(s->Name), "%.63s", name ? name : "");
  s->FrameCount = frames;
  s->NamedCount = named;
  // -1 stands for "not known yet"; the first vertex block then sets the count.
  s->PointCount = pc_override >= 0 ? pc_override : -1;
  s->RootExtracted = root_motion ? 1 : 0;
  s->Frames = (d3_MorphFrame*)m_alloc_debug(sizeof(d3_MorphFrame) * frames, "d3_anim:Frames");
  bool ok = s->Frames != nullptr;
  for (int32_t f = 0; ok && f < frames; f++) {
    d3_MorphFrame& fr = s->Frames[f];
    // A stream that ends before its frames is damaged, not short.
    if (r.Peek() == 43) {
      ok = false;
      break;
    }
    // Counts the points stored over all meshes of this frame, so their blocks follow one another
    // in one array. With a declared count of 100, meshes of 40 and 60 points fill 0 to 39 and 40
    // to 99. Without a declared count the first mesh sets it to 40 and the second mesh's points
    // are dropped.
    int32_t stored = 0;
    for (int32_t m = 0; m < meshes && ok; m++) {
      if (r.Take(24)) fr.Time = r.I();
      if (vertices && r.Take(25)) {
        int32_t n = r.I();
        if (n < 0 || n > kMaxPoints) {
          ok = false;
          break;
        }
        if (s->PointCount < 0) s->PointCount = n;
        else if (m == 0 && n != s->PointCount && pc_override < 0)
          err_Message("Inconsistent number of vertices in d3_LoadBinaryAnimStream()");
        if (r.Take(33)) {
          // The whole block is checked before anything is allocated for it, so the reads in the
          // loop below cannot run out.
          if (!r.Need((size_t)n * 12)) {
            ok = false;
            break;
          }
          // One array per frame, made by the first mesh that brings points and shared by the later
          // ones.
          if (!fr.FloatOffsets && s->PointCount > 0) {
            fr.FloatOffsets = (float*)m_alloc_debug(12 * (size_t)s->PointCount, "d3_anim:FrameFloats");
            if (!fr.FloatOffsets) {
              ok = false;
              break;
            }
          }
          // Points past the stream's count are read and not stored.
          for (int32_t i = 0; i < n; i++) {
            float v[3];
            r.V(v);
            if (stored < s->PointCount) memcpy(fr.FloatOffsets + 3 * stored++, v, 12);
          }
          if (!r.Take(40)) err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadVertices");
        }
      }
      if (uvfaces && r.Take(26)) {
        int32_t n = r.I();
        if (n < 0 || (size_t)n > (size - r.pos) / 24) {
          ok = false;
          break;
        }
        if (r.Take(34)) r.pos += (size_t)n * 24;
        if (!r.Take(40)) err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadUVFaces");
      }
    }
    if (r.Take(49)) {
      r.V(fr.RootPos);
      r.V(fr.RootRot);
    }
    for (int32_t i = 0; i < named; i++) {
      // Names belong to the stream and positions to the frame: a name that comes again in a later
      // frame replaces the earlier one for all frames.
      if (r.Take(56)) r.S(s->NamedNames[i]);
      if (r.Take(57)) r.V(fr.Named[i]);
      if (r.Take(58)) r.V(fr.Named[i] + 3);
    }
    if (r.bad) ok = false;
  }
  if (ok && r.Take(50)) {
    float v[3];
    r.V(v);
    r.V(v);
  }
  // A missing end tag is only reported while other data follows; when the data has run out, the
  // stream counts as damaged.
  if (ok && !r.Take(47)) {
    err_Message("Expected EXP_EOCHUNK in d3_LoadBinaryAnimStream(): EndOfFrameLoop");
    if (r.Peek() == 43) ok = false;
  }
  if (!ok || r.bad) {
    err_Messagef("d3_LoadBinaryAnimStream(): \"%s\" is damaged", s->Name);
    d3_FreeAnimStream(s);
    return nullptr;
  }
  // No vertex block came at all. The stream can still carry root motion and named points.
  if (s->PointCount < 0) s->PointCount = 0;
  const int32_t np = s->PointCount;
  d3_MorphFrame* fr = s->Frames;
  // The later frames are made relative to frame 0: one that brought no
  // points of its own has them all at zero.
  if (np && !fr[0].FloatOffsets) {
    fr[0].FloatOffsets = (float*)m_alloc_debug(12 * (size_t)np, "d3_anim:FrameFloats");
    if (!fr[0].FloatOffsets) {
      d3_FreeAnimStream(s);
      return nullptr;
    }
    memset(fr[0].FloatOffsets, 0, 12 * (size_t)np);
  }
  // Offsets from frame 0, root motion relative to frame 0.
  for (int32_t f = frames - 1; f >= 0; f--) {
    if (np && !fr[f].FloatOffsets) {
      fr[f].FloatOffsets = (float*)m_alloc_debug(12 * (size_t)np, "d3_anim:FrameFloats");
      if (!fr[f].FloatOffsets) {
        d3_FreeAnimStream(s);
        return nullptr;
      }
      // A frame without points of its own takes those of frame 0, which the subtraction below
      // turns into zero offsets, so it shows the base shape.
      if (fr[0].FloatOffsets && f) memcpy(fr[f].FloatOffsets, fr[0].FloatOffsets, 12 * (size_t)np);
    }
    if (f > 0 && np)
      for (int32_t i = 0; i < 3 * np; i++) fr[f].FloatOffsets[i] -= fr[0].FloatOffsets[i];
    if (f > 0)
      for (int k = 0; k < 3; k++) {
        fr[f].RootPos[k] -= fr[0].RootPos[k];
        fr[f].RootRot[k] -= fr[0].RootRot[k];
      }
  }
  // Frame 0 may be cleared only now, since it was the base of every subtraction above. Its root
  // follows for the same reason.
  if (np) memset(fr[0].FloatOffsets, 0, 12 * (size_t)np);
  memset(fr[0].RootPos, 0, 12);
  memset(fr[0].RootRot, 0, 12);
  for (int32_t f = 0; f < frames; f++) {
    // A frame lasts until the time of the next one, and the last frame repeats the gap before it.
    // Times 0, 10 and 25 give 10, 15 and 15, which become 30, 45 and 45 ticks below. A single
    // frame gets 0.
    int64_t d = f + 1 < frames ? (int64_t)fr[f + 1].Time - fr[f].Time : (frames > 1 ? (int64_t)fr[f].Time - fr[f - 1].Time : 0);
    // Keeps the multiplication by 3 inside 32 bits: 268435456 x 3 is 805306368. Times that run
    // backwards still give negative durations, which Duration() reads as 1.
    d = std::clamp<int64_t>(d, -(1 << 28), 1 << 28);
    fr[f].Duration = (int32_t)d;
  }
  for (int32_t f = 0; f < frames; f++) fr[f].Duration *= 3;
  for (int32_t f = 0; f < frames; f++) {
    // Takes the root's displacement out of the points and named points, so that it remains in
    // RootPos alone and StepSlot can move the object by it. This has to come before the packing,
    // because the range of each axis is measured on what is left. The root's rotation is not taken
    // out.
    if (s->RootExtracted) {
      for (int32_t i = 0; i < np; i++)
        for (int k = 0; k < 3; k++) fr[f].FloatOffsets[3 * i + k] -= fr[f].RootPos[k];
      for (int32_t i = 0; i < named; i++)
        for (int k = 0; k < 3; k++) fr[f].Named[i][k] -= fr[f].RootPos[k];
    }
    if (!np) continue;
    fr[f].Offsets = (uint8_t*)m_alloc_debug(3 * (size_t)np, "d3_anim:FrameBytes");
    if (!fr[f].Offsets) {
      d3_FreeAnimStream(s);
      return nullptr;
    }
    // Each axis of each frame is packed over its own range. If an axis runs from 0 to 510, Step is
    // about 2, and the value 101 gives 101 x 255 / 510 = 50.5, stored as 50 and decoded as about
    // 100. The fraction is cut off, so the error stays at about one step at most.
    for (int k = 0; k < 3; k++) {
      float lo = fr[f].FloatOffsets[k], hi = lo;
      for (int32_t i = 1; i < np; i++) {
        lo = std::min(lo, fr[f].FloatOffsets[3 * i + k]);
        hi = std::max(hi, fr[f].FloatOffsets[3 * i + k]);
      }
      float range = hi - lo;
      fr[f].Min[k] = lo;
      fr[f].Step[k] = range * 0.003921569f;
      for (int32_t i = 0; i < np; i++) {
        // An axis on which all points agree has no range to divide by. Its bytes and Step are 0
        // and Min alone gives the value.
        float q = range > 0 ? (fr[f].FloatOffsets[3 * i + k] - lo) * 255.0f / range : 0.0f;
        // A coordinate that is not a number (or an infinite range) gives no
        // position: the byte is 0 rather than a conversion of NaN.
        fr[f].Offsets[3 * i + k] = (uint8_t)(q > 0 ? std::min(q, 255.0f) : 0.0f);
      }
    }
    m_free(fr[f].FloatOffsets);
    fr[f].FloatOffsets = nullptr;
  }
  // The file's bounds may be reversed or lie outside the stream. After this, 0 <= First <= Last <
  // FrameCount holds, and the stepping indexes frames on the strength of it.
  if (last < first) std::swap(first, last);
  s->First = std::clamp(first, 0, frames - 1);
  s->Last = std::clamp(last, 0, frames - 1);
  return s;
}

// Ignores case and compares 63 characters, as many as Name can hold. It takes no reference, so the
// result lasts only until the stream is evicted or freed.
tp_veranimstream* d3_FindAnimStream(const char* name) {
  if (!name) return nullptr;
  for (tp_veranimstream* s = d3_AnimStreams.Next; s != &d3_AnimStreams; s = s->Next)
    if (strncasecmp(s->Name, name, 63) == 0) return s;
  return nullptr;
}

// A stream already in the stock under this name is returned as it is, whatever file and
// root_motion say. The result has no reference until a slot starts it, so a release elsewhere may
// evict it before that.
tp_veranimstream* d3_LoadAnimStream(const char* file, const char* name, int root_motion) {
  if (!file) return nullptr;
  if (!name) name = file;
  if (tp_veranimstream* s = d3_FindAnimStream(name)) return s;
  char path[VFS_PATH_SIZE];
  // A path that does not fit is refused; cut short, it could name another file.
  if (snprintf(path, sizeof(path), "%s%s", s_AnimPath, file) >= (int)sizeof(path) || !vfs_root) return nullptr;
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) return nullptr;
  // Read in bounded steps: the stream's length is a claim until read.
  size_t room = 1 << 16, have = 0;
  uint8_t* buf = (uint8_t*)m_alloc_debug(room, "d3_anim:File");
  while (buf) {
    int got = vfs_fread(buf + have, 1, (int)(room - have), f);
    if (got <= 0) break;
    have += (size_t)got;
    if (have < room) continue;
    // Growth ends here: 65536 doubled ten times is 67108864 bytes. What has been read by then goes
    // to the loader, which refuses it if the frames do not end within it.
    if (room >= (64u << 20)) break;
    uint8_t* bigger = (uint8_t*)m_alloc_debug(room * 2, "d3_anim:File");
    if (bigger) memcpy(bigger, buf, have);
    // The old block is freed even when no larger one was had; buf is then null, which ends the
    // loop and fails the load.
    m_free(buf);
    buf = bigger;
    room *= 2;
  }
  vfs_fclose(f);
  if (!buf) return nullptr;
  tp_veranimstream* s = d3_LoadBinaryAnimStream(buf, have, name, root_motion);
  m_free(buf);
  if (!s) return nullptr;
  s->Prev = d3_AnimStreams.Prev;
  s->Next = &d3_AnimStreams;
  d3_AnimStreams.Prev->Next = s;
  d3_AnimStreams.Prev = s;
  return s;
}

// Frees idle streams, the longest unused first, until the total is at or below target. The total
// is the caller's figure for idle streams and is counted down here. False means the target was
// negative, in which case nothing is freed, or that no idle stream was left to free.
bool d3_EvictAnimStreams(int64_t target, int64_t total) {
  if (target < 0) return false;
  while (total > target) {
    tp_veranimstream* pick = nullptr;
    for (tp_veranimstream* s = d3_AnimStreams.Next; s != &d3_AnimStreams; s = s->Next)
      if (s->RefCount <= 0 && (!pick || s->LastUse <= pick->LastUse)) pick = s;
    if (!pick) return false;
    total -= (int64_t)d3_AnimStreamSize(pick);
    d3_FreeAnimStream(pick);
  }
  return true;
}

// Compares addresses only and never looks into x, so it may be asked about a stream that has just
// been freed.
static bool InStock(const tp_veranimstream* x) {
  for (tp_veranimstream* s = d3_AnimStreams.Next; s != &d3_AnimStreams; s = s->Next)
    if (s == x) return true;
  return false;
}

// Gives back one reference. While others remain nothing else happens. The last one frees the
// stream at once when forced; otherwise the stream stays as a cache entry if the budget allows,
// and a later start needs no reload.
void d3_ReleaseAnimStream(tp_veranimstream* s, int force) {
  if (!s || s == &d3_AnimStreams) return;
  if (s->RefCount-- >= 2) return;
  if (force) {
    d3_FreeAnimStream(s);
    return;
  }
  // Must come before the sum, so that s is counted among the idle streams. It also brings back to
  // 0 a count that fell to -1 because the stream was never started.
  s->RefCount = 0;
  int64_t total = 0;
  for (tp_veranimstream* x = d3_AnimStreams.Next; x != &d3_AnimStreams; x = x->Next)
    if (x->RefCount <= 0) total += (int64_t)d3_AnimStreamSize(x);
  int64_t mine = (int64_t)d3_AnimStreamSize(s);
  if ((int64_t)d3_AnimBudget >= total + mine) return;
  // Eviction can fail in two ways: s alone is larger than the budget and nothing was freed, or
  // every idle stream is gone, s among them. The search in the stock tells the two apart and
  // prevents a second free.
  if (!d3_EvictAnimStreams((int64_t)d3_AnimBudget - mine, total)) {
    if (InStock(s)) d3_FreeAnimStream(s);
  }
}

// Frees streams that are still referenced as well, so no slot may use its stream afterwards. The
// scratch capacity goes back to 0 so that the next blend allocates again.
void d3_FreeAllAnimStreams() {
  while (d3_AnimStreams.Next != &d3_AnimStreams) d3_FreeAnimStream(d3_AnimStreams.Next);
  m_free(s_scratch);
  s_scratch = nullptr;
  s_scratch_points = 0;
}

// The buffer only grows and its contents are not carried over. A call for more points invalidates
// the pointer from an earlier call, so fetch it anew for each blend.
float* d3_MorphScratch(int32_t points) {
  if (points > s_scratch_points) {
    m_free(s_scratch);
    s_scratch = (float*)m_alloc_debug(24 * (size_t)points, "d3_anim:BlendScratch");
    s_scratch_points = s_scratch ? points : 0;
  }
  return s_scratch;
}

// ---------------------------------------------------------------- slots

static d3_MorphSlot* SlotOf(const d3_ModelSlot* level, int i) { return (d3_MorphSlot*)level->Morph[i]; }

// A paused slot or one of weight zero counts too; what matters is that a stream is assigned.
bool d3_LevelAnimated(const d3_ModelSlot* level) {
  if (!level) return false;
  for (int i = 0; i < 3; i++)
    if (SlotOf(level, i) && SlotOf(level, i)->Stream) return true;
  return false;
}

// At least 1, also for frames outside the stream, so that the divisions by it stay finite.
static float Duration(const tp_veranimstream* s, int f) {
  if (f < 0 || f >= s->FrameCount) return 1.0f;
  return s->Frames[f].Duration > 0 ? (float)s->Frames[f].Duration : 1.0f;
}

// Normals and frame boxes of a stream on the geometry it is played on.
static void PrepareStream(tp_veranimstream* s, const d3_StockObject* so) {
  // A stream holds normals and boxes for one geometry at a time, the one it was last prepared for;
  // the same geometry again costs nothing. Geometry without points or faces leaves the stream as
  // it was.
  if (s->NormalsFor == so || !so->Positions || !so->Indices) return;
  const int32_t np = s->PointCount;
  float* pos = (float*)m_alloc_debug(12 * (size_t)std::max(1, np), "d3_anim:Normals");
  float* nrm = (float*)m_alloc_debug(12 * (size_t)std::max(1, np), "d3_anim:Normals");
  if (!pos || !nrm) {
    m_free(pos);
    m_free(nrm);
    return;
  }
  for (int32_t f = 0; f < s->FrameCount; f++) {
    d3_MorphFrame& fr = s->Frames[f];
    float far = 0;
    for (int32_t i = 0; i < np; i++)
      for (int k = 0; k < 3; k++) {
        float off = fr.Offsets ? fr.Offsets[3 * i + k] * fr.Step[k] + fr.Min[k] : 0.0f;
        pos[3 * i + k] = so->Positions[i][k] + off;
      }
    for (int32_t i = 0; i < np; i++) {
      const float* p = pos + 3 * i;
      far = std::max(far, sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
      for (int k = 0; k < 3; k++) {
        fr.BoxMin[k] = i ? std::min(fr.BoxMin[k], p[k]) : p[k];
        fr.BoxMax[k] = i ? std::max(fr.BoxMax[k], p[k]) : p[k];
      }
    }
    // Negative when the frame reaches beyond the stock object's radius: radius 5 and a farthest
    // point at 6.5 give -1.5.
    fr.RadiusDiff = so->Radius - far;
    memset(nrm, 0, 12 * (size_t)np);
    for (int32_t t = 0; t < so->FaceCount; t++) {
      const uint16_t* ix = so->Indices[t];
      // The faces belong to the stock object and the points to the stream, so an index past the
      // stream's points is skipped.
      if (ix[0] >= np || ix[1] >= np || ix[2] >= np) continue;
      float n[3];
      d3_TriangleNormal(pos + 3 * ix[0], pos + 3 * ix[1], pos + 3 * ix[2], n);
      for (int c = 0; c < 3; c++)
        for (int k = 0; k < 3; k++) nrm[3 * ix[c] + k] += n[k];
    }
    // The bytes from an earlier geometry are reused and overwritten, as their number depends on
    // the stream alone.
    if (!fr.Normals) fr.Normals = (uint8_t*)m_alloc_debug(3 * (size_t)std::max(1, np), "d3_anim:FrameNormals");
    if (fr.Normals)
      for (int32_t i = 0; i < np; i++) {
        d3_VecNormalize(nrm + 3 * i);
        // Maps -1 to 0, 0 to 127 and 1 to 255; the blend undoes it by subtracting 128 and dividing
        // by 127.5.
        for (int k = 0; k < 3; k++) fr.Normals[3 * i + k] = (uint8_t)std::clamp((nrm[3 * i + k] + 1) * 127.5f, 0.0f, 255.0f);
      }
  }
  m_free(pos);
  m_free(nrm);
  // Each frame's box also holds its neighbours' boxes.
  if (s->FrameCount > 1) {
    // Works from a copy, minimum and maximum by turns. Widening in place would pass frame 0's box
    // on to frame 1, then to frame 2, and so through the stream. A blend of two neighbouring
    // frames then lies in the box of either. Without memory each frame keeps its own box.
    float (*lo)[3] = (float(*)[3])m_alloc_debug(24 * (size_t)s->FrameCount, "d3_anim:Boxes");
    if (lo) {
      for (int32_t f = 0; f < s->FrameCount; f++) memcpy(lo[2 * f], s->Frames[f].BoxMin, 12), memcpy(lo[2 * f + 1], s->Frames[f].BoxMax, 12);
      for (int32_t f = 0; f < s->FrameCount; f++)
        for (int32_t g = std::max(0, f - 1); g <= std::min(s->FrameCount - 1, f + 1); g++)
          for (int k = 0; k < 3; k++) {
            s->Frames[f].BoxMin[k] = std::min(s->Frames[f].BoxMin[k], lo[2 * g][k]);
            s->Frames[f].BoxMax[k] = std::max(s->Frames[f].BoxMax[k], lo[2 * g + 1][k]);
          }
      m_free(lo);
    }
  }
  s->NormalsFor = so;
  s->NormalsDone = 1;
}

// The frame after `current`, kept inside the stream: a stream of one frame
// has no second frame to blend towards, whichever way it plays.
static int32_t NextFrame(uint32_t mode, int32_t current, int32_t first, int32_t last, int32_t count) {
  int32_t next = d3_NextObjAnimKey(mode, current, first, last, count);
  return next < 0 ? 0 : next >= count ? count - 1 : next;
}

static void PlaceAttachedChildren(d3_Object* o);

// Attach is filled in the order of the matching children and not by child position: a child
// without a part name or a match takes no entry. 255 marks an unused entry. It has to be run again
// whenever a stream, a child or a part name changes.
static void MapAttachPoints(d3_ModelSlot* level) {
  d3_Object* o = level->Owner;
  for (int i = 0; i < 3; i++) {
    d3_MorphSlot* ms = SlotOf(level, i);
    if (!ms) continue;
    memset(ms->Attach, 255, 4);
    if (!ms->Stream || !o) continue;
    int n = 0;
    for (d3_Object* c = o->Child; c && n < 4; c = c->Next) {
      if (!c->DrawData || !c->DrawData->PartName[0]) continue;
      for (int k = 0; k < ms->Stream->NamedCount; k++)
        if (strncasecmp(c->DrawData->PartName, ms->Stream->NamedNames[k], 63) == 0) {
          ms->Attach[n++] = (uint8_t)k;
          break;
        }
    }
  }
}

// The stream must be in the stock already; nothing is loaded here. It takes the first of the three
// slots without a stream and returns null when all are taken or when the stream's point count
// differs from the level's. Slot memory outlives its animation and is reused, so a returned
// pointer may later describe another one.
d3_MorphSlot* d3_StartMorphAnim(d3_ModelSlot* level, const char* name, uint32_t mode, uint8_t root, uint8_t control) {
  if (!level || !level->Stock) return nullptr;
  tp_veranimstream* s = d3_FindAnimStream(name);
  if (!s || s->PointCount != level->PointCount) return nullptr;
  int free_slot = -1;
  for (int i = 0; i < 3 && free_slot < 0; i++)
    if (!SlotOf(level, i) || !SlotOf(level, i)->Stream) free_slot = i;
  if (free_slot < 0) return nullptr;
  if (!level->Morph[free_slot]) {
    level->Morph[free_slot] = m_alloc_debug(sizeof(d3_MorphSlot), "d3_anim:MorphSlot");
    if (!level->Morph[free_slot]) return nullptr;
  }
  d3_MorphSlot* ms = SlotOf(level, free_slot);
  // No frame may draw or animate the level while its slot is half set up.
  d3_FrameGuard++;
  uint32_t now = d3_AnimNow();
  if (level->Owner) level->Owner->FlickerStart = now;
  memset(ms, 0, sizeof(*ms));
  ms->Stream = s;
  ms->Speed = 1.0f;
  ms->Weight = ms->FadeFrom = ms->FadeTo = 1.0f;
  ms->Mode = mode & ~(uint32_t)D3A_FINISHED;
  // A single pass is also the last one, and the last pass holds at its end instead of wrapping. A
  // count of 0 repeats without limit.
  if ((ms->Mode & D3A_PASSES) == 1) ms->Mode |= D3A_HOLD;
  ms->RootWord = root;
  // The mask drops D3M_ATTARGET and D3M_CARRYING, states that only stepping and d3_StartMorphCarry
  // may set. D3M_RUNNING is the caller's to pass; without it the slot stands still on its first
  // frame.
  ms->Control = (uint8_t)((control & 0xB7) | D3M_FIRSTPASS);
  ms->RootFrame = s->RootExtracted ? 0 : s->First;
  ms->PerUniverse = 100;
  ms->CarryStart = ms->CarryEnd = ms->CarryPoint = -1;
  // Given back by ClearSlot or d3_FreeMorphSlots. While it is held, eviction passes the stream
  // over.
  s->RefCount++;
  s->LastUse = now;
  d3_StockObject* so = (d3_StockObject*)level->Stock;
  PrepareStream(s, so);
  const int32_t F = s->FrameCount;
  if (ms->Mode & D3A_BACKWARDS) {
    ms->Current = F - 1;
    ms->Tick = s->Frames[F - 1].Duration - 1;
    ms->Next = NextFrame(ms->Mode, F - 1, s->First, s->Last, F);
  } else {
    ms->Current = 0;
    ms->Next = F > 1 ? 1 : 0;
    ms->Tick = 0;
  }
  d3_PrepareMorphMesh(so);
  MapAttachPoints(level);
  if (level->Owner) PlaceAttachedChildren(level->Owner);
  // Pairs with the increment above; a return put between the two would leave the guard raised.
  d3_FrameGuard--;
  return ms;
}

bool d3_StartMorphCarry(d3_ModelSlot* level, d3_MorphSlot* ms, d3_Object* carried, const char* point,
                        int32_t start, int32_t end) {
  if (!level || !ms || !carried || !point || !ms->Stream) return false;
  bool in_level = false;
  // The slot must be one of this level's own three, so a pointer from another level is refused.
  for (int i = 0; i < 3; i++) in_level |= SlotOf(level, i) == ms;
  if (!in_level || carried == level->Owner) return false;
  const tp_veranimstream* s = ms->Stream;
  int k = -1;
  for (int i = 0; i < s->NamedCount && i < 4 && k < 0; i++)
    if (strncasecmp(s->NamedNames[i], point, 63) == 0) k = i;
  if (k < 0 || start < 0 || start >= s->FrameCount || end <= start) return false;
  ms->CarryStart = start;
  ms->CarryEnd = end;
  ms->CarryPoint = k;
  // The later steps place the carried object from this position and not from where the last step
  // left it, so errors do not add up.
  memcpy(ms->CarryOffset, carried->Position, sizeof ms->CarryOffset);
  ms->Carried = carried;
  ms->Control |= D3M_CARRYING;
  return true;
}

// Empties the slot but keeps its memory. Stream is cleared before the release because the release
// may free it, and MapAttachPoints runs last so that the slot's entries become 255.
static void ClearSlot(d3_ModelSlot* level, d3_MorphSlot* ms) {
  tp_veranimstream* s = ms->Stream;
  ms->Stream = nullptr;
  ms->Control &= (uint8_t)~D3M_RUNNING;
  if (s) d3_ReleaseAnimStream(s, 0);
  MapAttachPoints(level);
}

// A null name stops every slot of the level. The root motion of the unfinished pass is not applied
// here, unlike at a natural end.
void d3_StopMorphAnim(d3_ModelSlot* level, const char* name) {
  if (!level) return;
  for (int i = 0; i < 3; i++) {
    d3_MorphSlot* ms = SlotOf(level, i);
    if (ms && ms->Stream && (!name || strncasecmp(ms->Stream->Name, name, 63) == 0)) ClearSlot(level, ms);
  }
}

// A null name means all slots. A slot that is not running is not stepped at all, so its fade
// stands still too.
void d3_SetMorphRunning(d3_ModelSlot* level, const char* name, int on) {
  if (!level) return;
  for (int i = 0; i < 3; i++) {
    d3_MorphSlot* ms = SlotOf(level, i);
    if (!ms || !ms->Stream || (name && strncasecmp(ms->Stream->Name, name, 63) != 0)) continue;
    if (on)
      ms->Control |= D3M_RUNNING;
    else
      ms->Control &= (uint8_t)~D3M_RUNNING;
  }
}
void d3_PauseMorphAnim(d3_ModelSlot* level, const char* name) { d3_SetMorphRunning(level, name, 0); }

// Unlike ClearSlot this frees the slots themselves, so pointers from d3_StartMorphAnim end here.
void d3_FreeMorphSlots(d3_Object*, d3_ModelSlot* level) {
  if (!level) return;
  for (int i = 0; i < 3; i++) {
    d3_MorphSlot* ms = SlotOf(level, i);
    if (!ms) continue;
    if (ms->Stream) d3_ReleaseAnimStream(ms->Stream, 0);
    m_free(ms);
    level->Morph[i] = nullptr;
  }
}

void d3_SetMorphAnimFrame(d3_Object* o, d3_MorphSlot* ms, int frame) {
  if (!ms || !ms->Stream) return;
  const tp_veranimstream* s = ms->Stream;
  // Last is only blended towards, so it is not taken as a current frame: with Last 9, the requests
  // 9, 20 and -1 all give 8. With Last 0 the result is -1, and the next line brings it back to 0.
  if (frame >= s->Last || frame < 0) frame = s->Last - 1;
  if (frame < 0) frame = 0;
  ms->Current = frame;
  ms->Tick = frame == s->Last ? s->Frames[frame].Duration - 1 : 0;
  ms->Next = NextFrame(ms->Mode, frame, s->First, s->Last, s->FrameCount);
  if (o) d3_MarkObjectDirty(o, 1);
}

// On equal weights the lower slot wins. Paused slots take part; null means that no slot has a
// stream.
d3_MorphSlot* d3_DominantMorphSlot(d3_ModelSlot* level) {
  d3_MorphSlot* best = nullptr;
  if (!level) return nullptr;
  for (int i = 0; i < 3; i++) {
    d3_MorphSlot* ms = SlotOf(level, i);
    if (ms && ms->Stream && (!best || ms->Weight > best->Weight)) best = ms;
  }
  return best;
}


// Adds to the stock positions, for each slot, its weight times the mix of its current and next
// frame. Slot weights are not brought to a sum of 1, so two slots of weight 1 add their offsets in
// full. Normals are summed from zero and left unnormalised, and without geometry the buffers are
// not touched.
void d3_BlendMorphPoints(const d3_ModelSlot* level, float* out_pos, float* out_normal) {
  const d3_StockObject* so = (const d3_StockObject*)level->Stock;
  const int32_t np = so ? so->PointCount : 0;
  if (!so || !so->Positions) return;
  for (int32_t i = 0; i < np; i++) memcpy(out_pos + 3 * i, so->Positions[i], 12);
  if (out_normal) memset(out_normal, 0, 12 * (size_t)np);
  for (int k = 0; k < 3; k++) {
    const d3_MorphSlot* ms = SlotOf(level, k);
    if (!ms || !ms->Stream || ms->Weight == 0 || ms->Stream->PointCount != np) continue;
    float b, a;
    // The next frame's weight comes out first, then the current frame's.
    d3_MorphBlendWeights(ms, &b, &a);
    const d3_MorphFrame& fa = ms->Stream->Frames[ms->Current];
    const d3_MorphFrame& fb = ms->Stream->Frames[ms->Next];
    const float wa = ms->Weight * a, wb = ms->Weight * b;
    // The constant part of each frame's decoding is added once per axis.
    float base[3], sa[3], sb[3];
    for (int c = 0; c < 3; c++) {
      // Weight x (byte x Step + Min) is split into a constant and a factor per byte. With weight
      // 0.25, Min 4, Step 2 and byte 10: 1 + 0.5 x 10 = 6, the same as 0.25 x 24.
      base[c] = wa * fa.Min[c] + wb * fb.Min[c];
      sa[c] = wa * fa.Step[c];
      sb[c] = wb * fb.Step[c];
    }
    const uint8_t* oa = fa.Offsets;
    const uint8_t* ob = fb.Offsets;
    if (oa && ob)
      for (int32_t i = 0; i < np; i++)
        for (int c = 0; c < 3; c++) out_pos[3 * i + c] += base[c] + sa[c] * oa[3 * i + c] + sb[c] * ob[3 * i + c];
    if (out_normal && fa.Normals && fb.Normals) {
      // 0.007843138 is 1 / 127.5, the scale with which PrepareStream packed the normals.
      const float na = wa * 0.007843138f, nb = wb * 0.007843138f;
      for (int32_t i = 0; i < 3 * np; i++)
        out_normal[i] += (fa.Normals[i] - 128) * na + (fb.Normals[i] - 128) * nb;
    }
  }
}

// ------------------------------------------------------------ per frame

static void RootToWorld(const d3_Object* o, const float d[3], float out[3]) {
  // Directions turn with the object's own rotation (rows 0..2 of its matrix).
  const float* m = o->Matrix;
  for (int k = 0; k < 3; k++) out[k] = d[0] * m[k] + d[1] * m[4 + k] + d[2] * m[8 + k];
}

// For streams whose points still contain the root motion: the object stands still during a pass
// and takes the whole displacement when the pass ends, just as the points fall back. Extracted
// streams have moved the object step by step already and return at once. The position is set
// before the rotation, so that the displacement turns with the rotation the pass was played in.
static void ApplyPassRoot(d3_Object* o, d3_MorphSlot* ms, int end) {
  const tp_veranimstream* s = ms->Stream;
  if (s->RootExtracted) return;
  const d3_MorphFrame& e = s->Frames[end];
  const d3_MorphFrame& r = s->Frames[std::clamp(ms->RootFrame, 0, s->FrameCount - 1)];
  if (ms->RootWord & D3M_ROOTPOS) {
    float d[3] = {e.RootPos[0] - r.RootPos[0], e.RootPos[1] - r.RootPos[1], e.RootPos[2] - r.RootPos[2]}, w[3];
    RootToWorld(o, d, w);
    d3_SetObjectPosition3f(o, o->Position[0] + w[0], o->Position[1] + w[1], o->Position[2] + w[2]);
  }
  if (ms->RootWord & D3M_ROOTROT)
    d3_SetObjectRotation3f(o, o->Rotation[0] + e.RootRot[0] - r.RootRot[0], o->Rotation[1] + e.RootRot[1] - r.RootRot[1],
                           o->Rotation[2] + e.RootRot[2] - r.RootRot[2]);
}

// Root displacement from (e, g) to (b, a) in the stream's frames.
static void RootBetween(const tp_veranimstream* s, int e, int g, int b, int a, float out[3]) {
  // Clamped, so that a step past the last frame adds no motion.
  auto root = [&](int k) { return s->Frames[std::clamp(k, 0, s->FrameCount - 1)].RootPos; };
  out[0] = out[1] = out[2] = 0;
  if (e < b) {
    // The part of frame e still to come: at tick 10 of 30 it is two thirds of the way from e to e
    // + 1. Whole frames follow, then the share of frame b up to tick a.
    float f = 1 - g / Duration(s, e);
    for (int k = 0; k < 3; k++) out[k] += f * (root(e + 1)[k] - root(e)[k]);
    for (int i = e + 1; i < b; i++)
      for (int k = 0; k < 3; k++) out[k] += root(i + 1)[k] - root(i)[k];
  }
  float v = b == e ? (a - g) / Duration(s, b) : a / Duration(s, b);
  for (int k = 0; k < 3; k++) out[k] += v * (root(b + 1)[k] - root(b)[k]);
}

static bool AtTarget(d3_Object* o, d3_MorphSlot* ms) {
  const tp_veranimstream* s = ms->Stream;
  float dur = Duration(s, ms->Current);
  // Stepping asks before it has brought the tick into the frame, so the tick may lie outside; the
  // middle of the frame then stands in for it.
  int t = (ms->Tick >= 0 && ms->Tick < dur) ? ms->Tick : (int)(dur / 2);
  float d[3];
  // With the root still in the points, the object stands where the pass began and the frame's own
  // root gives the distance. Otherwise only the stretch since the last applied root position is
  // missing.
  if (!s->RootExtracted) {
    d3_VecLerp(s->Frames[ms->Current].RootPos, s->Frames[ms->Next].RootPos, t / dur, d);
  } else {
    RootBetween(s, ms->RootFrame, ms->RootTick, ms->Current, t, d);
  }
  float w[3];
  RootToWorld(o, d, w);
  float px = o->Position[0] + o->Offset[0] + w[0], pz = o->Position[2] + o->Offset[2] + w[2];
  // Compares x and z alone; height plays no part. On a hit the tick is fixed at the tested value,
  // so the animation ends where it was measured.
  if (std::fabs(px - ms->StopTarget[0]) < ms->StopTolerance && std::fabs(pz - ms->StopTarget[2]) < ms->StopTolerance) {
    ms->Tick = t;
    ms->Control |= D3M_ATTARGET;
    return true;
  }
  return false;
}

// A count of 0 stands for endless and is left alone. Going from 2 to 1 starts the last pass, which
// gets D3A_HOLD: a count of 3 becomes 2, then 1 with the hold.
static void ConsumePass(d3_MorphSlot* ms) {
  uint32_t n = ms->Mode & D3A_PASSES;
  if (!n) return;
  if (n == 2) ms->Mode |= D3A_HOLD;
  ms->Mode = (ms->Mode & ~(uint32_t)D3A_PASSES) | (n - 1);
}

// One slot's step; true when its animation ended.
static bool StepSlot(d3_Object* o, d3_ModelSlot* level, d3_MorphSlot* ms, uint32_t now, int32_t elapsed) {
  tp_veranimstream* s = ms->Stream;
  const int32_t F = s->FrameCount, first = s->First;
  int32_t end = s->Last;
  // Earlier passes turn round at Last; a holding pass plays on to the stream's final frame.
  if (ms->Mode & D3A_HOLD) {
    end = F - 1;
    if (!s->RootExtracted) ms->RootFrame = 0;
  }
  s->LastUse = now;
  d3_MarkObjectDirty(o, 1);
  bool ended = false;
  // Equal times mean that no fade is under way, which is why both are set to 0 when one is done.
  if (ms->FadeStart != ms->FadeEnd) {
    // The signed difference survives a wrap of the tick counter: with FadeEnd 10 and now 20 ticks
    // before it, at 0xFFFFFFF6, it is -20 and the fade still runs.
    if ((int32_t)(now - ms->FadeEnd) < 0) {
      ms->Weight = ms->FadeFrom + (ms->FadeTo - ms->FadeFrom) * (float)(int32_t)(now - ms->FadeStart) /
                                      (float)(int32_t)(ms->FadeEnd - ms->FadeStart);
    } else {
      ms->Weight = ms->FadeTo;
      ms->FadeStart = ms->FadeEnd = 0;
      // A slot faded out to nothing has ended, wherever its frames are.
      if (ms->FadeTo == 0) ended = true;
    }
  }
  // Only whole ticks move the slot and the rest is saved: 5 ticks at speed 0.5 make 2.5, so 2 are
  // taken and 0.5 waits for the next step. Rounding down keeps the rest between 0 and 1 at
  // negative speeds too.
  float a = ((ms->Control & D3M_RUNNING) ? 1.0f : 0.0f) * ms->Speed * (float)elapsed + ms->Fraction;
  float whole = floorf(a);
  ms->Fraction = a - whole;
  if (ms->Mode & D3A_BACKWARDS)
    ms->Tick -= (int32_t)whole;
  else
    ms->Tick += (int32_t)whole;
  int guard = 0;
  for (;;) {
    // Asked again for each frame passed, so that a long step does not run past the target between
    // two frames.
    if ((ms->Control & D3M_STOPATTARGET) && AtTarget(o, ms)) {
      ended = true;
      break;
    }
    // The limit ends the loop for streams whose frames have no positive duration and so never use
    // up the tick.
    if (ended || ++guard > 100000) break;
    if (!(ms->Mode & D3A_BACKWARDS)) {
      if (ms->Tick < s->Frames[ms->Current].Duration) break;
      // Going forwards, Current stops at end - 1 and end is only blended towards: with end 4,
      // Current runs from 0 to 3.
      if (ms->Current + 1 < end) {
        ms->Tick -= s->Frames[ms->Current].Duration;
        ms->Current++;
      } else if (ms->Mode & D3A_HOLD) {
        ms->Tick = s->Frames[ms->Current].Duration - 1;
        ended = true;
      } else if (ms->Mode & D3A_PINGPONG) {
        // Turns round at the end. Each direction counts as a pass of its own.
        ms->Mode |= D3A_BACKWARDS;
        ms->Current = ms->Next;
        ms->Tick = s->Frames[ms->Current].Duration - 2;
        ms->Control &= (uint8_t)~D3M_FIRSTPASS;
        ConsumePass(ms);
      } else {
        ms->Tick -= s->Frames[ms->Current].Duration;
        // With the root taken out, the rest of the pass is walked before the
        // wrap, so each cycle moves the whole stride.
        if (s->RootExtracted && (ms->RootWord & D3M_ROOTPOS)) {
          float d[3], w[3];
          // Covers the stretch from the last applied root position to the end frame. The root
          // position then restarts at the first frame, so the code after the loop adds only what
          // belongs to the new pass.
          RootBetween(s, ms->RootFrame, ms->RootTick, end, 0, d);
          RootToWorld(o, d, w);
          d3_SetObjectPosition3f(o, o->Position[0] + w[0], o->Position[1] + w[1], o->Position[2] + w[2]);
          ms->RootTick = 0;
        }
        // Does nothing for an extracted stream, so just one of the two ways moves the object.
        ApplyPassRoot(o, ms, end);
        ms->RootFrame = first;
        ms->Current = first;
        ms->Control &= (uint8_t)~D3M_FIRSTPASS;
        ConsumePass(ms);
      }
    } else {
      if (ms->Tick >= 0) break;
      if (first < ms->Next) {
        ms->Current = ms->Next;
        ms->Next = NextFrame(ms->Mode, ms->Current, first, end, F);
        // A frame's duration is the gap to the frame after it, so going backwards uses up the
        // duration of the lower frame, which is Next.
        ms->Tick += s->Frames[ms->Next].Duration;
        continue;
      } else if (ms->Mode & D3A_PINGPONG) {
        ms->Mode &= ~(uint32_t)D3A_BACKWARDS;
        // The ticks overshot below zero are played forwards: -3 becomes 3.
        ms->Tick = -ms->Tick;
        ms->Current = first;
        ms->Control &= (uint8_t)~D3M_FIRSTPASS;
        ConsumePass(ms);
      } else {
        ms->Current = end;
        ms->Tick += s->Frames[end].Duration;
        ms->Control &= (uint8_t)~D3M_FIRSTPASS;
        ConsumePass(ms);
      }
    }
    if (s->Frames[ms->Current].Duration <= 0 && !(ms->Mode & D3A_BACKWARDS)) {
      // Frames without duration cannot hold the tick: stop stepping.
      ms->Tick = 0;
    }
    ms->Next = NextFrame(ms->Mode, ms->Current, first, end, F);
  }
  if (s->RootExtracted) {
    // Reached after an ended step as well, so the final stretch counts. The object moves by the
    // root displacement since the last step, and the new place is remembered even when D3M_ROOTPOS
    // is off.
    int e = ms->RootFrame, g = ms->RootTick, b = ms->Current, t = ms->Tick;
    if (!(b == e && t == g)) {
      if (ms->RootWord & D3M_ROOTPOS) {
        float d[3], w[3];
        RootBetween(s, e, g, b, t, d);
        RootToWorld(o, d, w);
        d3_SetObjectPosition3f(o, o->Position[0] + w[0], o->Position[1] + w[1], o->Position[2] + w[2]);
      }
      ms->RootFrame = b;
      ms->RootTick = t;
    }
  }
  if (ms->Carried && ms->CarryPoint >= 0 && ms->CarryPoint < 4) {
    // The carry ends here and the object stays where the last step put it.
    if (ms->Current >= ms->CarryEnd) {
      ms->Carried = nullptr;
      ms->CarryPoint = -1;
      ms->Control &= (uint8_t)~D3M_CARRYING;
    } else if (ms->Current >= ms->CarryStart) {
      float cur[3], w[3];
      d3_VecLerp(s->Frames[ms->Current].Named[ms->CarryPoint], s->Frames[ms->Next].Named[ms->CarryPoint],
                 ms->Tick / Duration(s, ms->Current), cur);
      // The movement is measured from the start frame, so it is zero there and the carried object
      // does not jump when the carry begins.
      const float* st = s->Frames[std::clamp(ms->CarryStart, 0, F - 1)].Named[ms->CarryPoint];
      float d[3] = {cur[0] - st[0], cur[1] - st[1], cur[2] - st[2]}, v[3];
      // Into the world by the object's rotation, then by the carried
      // object's own.
      RootToWorld(o, d, v);
      RootToWorld(ms->Carried, v, w);
      d3_SetObjectPosition3f(ms->Carried, ms->CarryOffset[0] + w[0], ms->CarryOffset[1] + w[1], ms->CarryOffset[2] + w[2]);
    }
  }
  (void)level;
  return ended;
}

// Steps the running slots of every model level and then places the children, who need the new
// frames and weights.
void d3_AnimateMorphs(d3_Object* o, uint32_t now, int32_t elapsed) {
  if (!o || !o->DrawData) return;
  for (auto& level : o->DrawData->Models)
    for (int i = 0; i < 3; i++) {
      d3_MorphSlot* ms = SlotOf(&level, i);
      if (!ms || !ms->Stream || !(ms->Control & D3M_RUNNING)) continue;
      if (!StepSlot(o, &level, ms, now, elapsed)) continue;
      ms->Control &= (uint8_t)~D3M_RUNNING;
      // A kept animation holds its slot, its stream and its last pose until it is stopped;
      // D3A_FINISHED is the sign that it is done.
      if (ms->Mode & D3A_KEEP) {
        ms->Mode |= D3A_FINISHED;
      } else {
        // Clearing the slot takes away the displacement that the points showed, so the object
        // takes it over first. Next is the frame the blend was heading for. At a stop target this
        // is left out.
        if (!(ms->Control & D3M_ATTARGET)) ApplyPassRoot(o, ms, ms->Current == ms->Next ? ms->Current : ms->Next);
        ClearSlot(&level, ms);
      }
    }
  PlaceAttachedChildren(o);
}

// Children on named points follow the weighted mix of their points over the
// slots; one that no slot moves sits at the stock object's own named point.
static void PlaceAttachedChildren(d3_Object* o) {
  d3_ModelSlot* level = o ? o->Model : nullptr;
  if (!level || !level->Stock) return;
  const d3_StockObject* so = (const d3_StockObject*)level->Stock;
  // Counts the children that were placed, up to four; one that matches no point does not use up a
  // place.
  int child_index = 0;
  for (d3_Object* c = o->Child; c && child_index < 4; c = c->Next) {
    if (!c->DrawData || !c->DrawData->PartName[0]) continue;
    float pos[3] = {0, 0, 0}, m[16] = {}, total = 0;
    for (int i = 0; i < 3; i++) {
      const d3_MorphSlot* ms = SlotOf(level, i);
      if (!ms || !ms->Stream) continue;
      int k = -1;
      for (int n = 0; n < ms->Stream->NamedCount && n < 4; n++)
        if (strncasecmp(c->DrawData->PartName, ms->Stream->NamedNames[n], 63) == 0) k = n;
      if (k < 0) continue;
      float b, a, p[3], r[3], rm[16];
      d3_MorphBlendWeights(ms, &b, &a);
      d3_VecLerp(ms->Stream->Frames[ms->Current].Named[k], ms->Stream->Frames[ms->Next].Named[k], b, p);
      d3_VecLerp(ms->Stream->Frames[ms->Current].Named[k] + 3, ms->Stream->Frames[ms->Next].Named[k] + 3, b, r);
      d3_MatrixFromEuler(r, rm);
      for (int q = 0; q < 3; q++) pos[q] += ms->Weight * p[q];
      // Rotations are mixed as matrices, because angles on either side of a full turn would
      // average to a wrong direction. The angles are read back from the mean afterwards.
      for (int q = 0; q < 16; q++) m[q] += ms->Weight * rm[q];
      total += ms->Weight;
    }
    if (total <= 0) {
      const d3_NamedPoint* np = nullptr;
      for (int n = 0; n < so->NamedCount && n < D3_MAX_NAMED_POINTS && !np; n++)
        if (strncasecmp(c->DrawData->PartName, so->NamedPoints[n].Name, 63) == 0) np = &so->NamedPoints[n];
      if (np) {
        // Set only when different, so a child at rest is not moved again every frame.
        if (!d3_VecEqual(c->Position, np->First, 0.0f)) d3_SetObjectPosition(c, np->First);
        if (!d3_VecEqual(c->Rotation, np->Second, 0.0f)) d3_SetObjectRotation(c, np->Second);
        child_index++;
      }
      continue;
    }
    float angles[3];
    // Dividing by the total makes a weighted mean: weights 0.5 and 0.25 on points at 2 and 5 give
    // (1 + 1.25) / 0.75 = 3.
    for (int q = 0; q < 3; q++) pos[q] /= total;
    for (int q = 0; q < 16; q++) m[q] /= total;
    d3_EulerFromMatrix(m, angles);
    d3_SetObjectPosition(c, pos);
    d3_SetObjectRotation(c, angles);
    child_index++;
  }
}

void d3_BindMorphParts(d3_Object* o) {
  if (!o || !o->DrawData) return;
  // All levels are mapped, but the placing below uses only the object's current one.
  for (d3_ModelSlot& level : o->DrawData->Models) MapAttachPoints(&level);
  PlaceAttachedChildren(o);
}

// A part follows the named point of its parent's stock geometry that it is
// named after; an unknown name leaves it unbound.
int d3_SetPartName(d3_Object* part, const char* name) {
  if (!part || !name) return 0;
  if (part->DrawData) part->DrawData->PartName[0] = 0;
  d3_Object* parent = part->Parent;
  if (!parent || !part->DrawData || !parent->DrawData) return 0;
  const d3_ModelSlot* slot = parent->Model ? parent->Model : &parent->DrawData->Models[0];
  // Stock may be read as a d3_StockObject only while the stock geometry is in use; otherwise no
  // name can be known and the call returns 0.
  const d3_StockObject* so = d3_Geometry == &d3stock_Ops ? static_cast<const d3_StockObject*>(slot->Stock) : nullptr;
  if (!so) return 0;
  bool known = false;
  for (int i = 0; i < so->NamedCount && i < D3_MAX_NAMED_POINTS && !known; i++)
    known = strncasecmp(so->NamedPoints[i].Name, name, 63) == 0;
  if (!known) return 0;
  snprintf(part->DrawData->PartName, sizeof part->DrawData->PartName, "%s", name);
  // The slots of the parent were mapped without this name, so they are mapped again and the part
  // is put in place at once.
  d3_BindMorphParts(parent);
  return 1;
}

// ------------------------------------------------------- blend morphs

tp_veranimstream* CreateMorphAnim(const d3_StockObject* a, const tp_veranimstream* names, int template_frame,
                                  const tp_veranimstream* other, int other_frame, const d3_StockObject* b,
                                  const char* name, int frames) {
  if (!a || !a->Positions || a->PointCount <= 0 || !name) return nullptr;
  const int32_t np = a->PointCount;
  // Points are paired by index, so both geometries need the same count.
  if (b && (b->PointCount != np || !b->Positions)) return nullptr;
  if (!b && (!other || other->PointCount != np || other_frame < 0 || other_frame >= other->FrameCount)) return nullptr;
  tp_veranimstream* s = (tp_veranimstream*)m_alloc_debug(sizeof(tp_veranimstream), "d3_anim:MorphStream");
  if (!s) return nullptr;
  snprintf(s->Name, sizeof(s->Name), "%.63s", name);
  s->PointCount = np;
  s->FrameCount = 2;
  s->First = 0;
  s->Last = 1;
  s->Frames = (d3_MorphFrame*)m_alloc_debug(sizeof(d3_MorphFrame) * 2, "d3_anim:Frames");
  bool ok = s->Frames != nullptr;
  for (int f = 0; ok && f < 2; f++) {
    s->Frames[f].Offsets = (uint8_t*)m_alloc_debug(3 * (size_t)np, "d3_anim:FrameBytes");
    ok = s->Frames[f].Offsets != nullptr;
  }
  if (!ok) {
    d3_FreeAnimStream(s);
    return nullptr;
  }
  // A template frame outside its stream gives no root and no points, though the names are still
  // copied.
  const d3_MorphFrame* tf =
      names && template_frame >= 0 && template_frame < names->FrameCount ? &names->Frames[template_frame] : nullptr;
  if (names) {
    s->NamedCount = names->NamedCount;
    memcpy(s->NamedNames, names->NamedNames, sizeof(s->NamedNames));
  }
  for (int f = 0; f < 2; f++) {
    d3_MorphFrame& fr = s->Frames[f];
    // Three ticks per frame, the same factor the loader applies to file times.
    fr.Duration = frames * 3;
    if (tf) {
      memcpy(fr.RootPos, tf->RootPos, 12);
      memcpy(fr.RootRot, tf->RootRot, 12);
      memcpy(fr.Named, tf->Named, sizeof(fr.Named));
    }
  }
  // Only frame 1 gets offsets. Frame 0 keeps the Min and Step it was allocated with, which must be
  // zero for it to show geometry a unchanged.
  d3_MorphFrame& f1 = s->Frames[1];
  if (b) {
    for (int k = 0; k < 3; k++) {
      float lo = b->Positions[0][k] - a->Positions[0][k], hi = lo;
      for (int32_t i = 1; i < np; i++) {
        float d = b->Positions[i][k] - a->Positions[i][k];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      float range = hi - lo;
      // The same packing as in the loader, applied to the difference b - a on each axis.
      f1.Min[k] = lo;
      f1.Step[k] = range * 0.003921569f;
      for (int32_t i = 0; i < np; i++) {
        float q = range > 0 ? (b->Positions[i][k] - a->Positions[i][k] - lo) * 255.0f / range : 0.0f;
        f1.Offsets[3 * i + k] = (uint8_t)std::clamp(q, 0.0f, 255.0f);
      }
    }
    for (int n = 0; n < s->NamedCount; n++)
      for (int m = 0; m < b->NamedCount; m++)
        if (strncasecmp(s->NamedNames[n], b->NamedPoints[m].Name, 63) == 0) {
          // A name that b lacks keeps the template frame's position and rotation, so that point
          // stays still during the morph.
          memcpy(f1.Named[n], b->NamedPoints[m].First, 12);
          memcpy(f1.Named[n] + 3, b->NamedPoints[m].Second, 12);
        }
  } else {
    const d3_MorphFrame& of = other->Frames[other_frame];
    // The bytes mean nothing without their own Min and Step, so the three are copied together.
    // They are offsets from the geometry the other stream plays on, and fit here when a is that
    // geometry.
    memcpy(f1.Offsets, of.Offsets, 3 * (size_t)np);
    memcpy(f1.Min, of.Min, 12);
    memcpy(f1.Step, of.Step, 12);
    memcpy(f1.RootPos, of.RootPos, 12);
    memcpy(f1.RootRot, of.RootRot, 12);
    memcpy(f1.Named, of.Named, sizeof(f1.Named));
  }
  // Linked only when complete, so a search cannot find it half filled. An older stream of the same
  // name stands earlier in the ring and is found first.
  s->Prev = d3_AnimStreams.Prev;
  s->Next = &d3_AnimStreams;
  d3_AnimStreams.Prev->Next = s;
  d3_AnimStreams.Prev = s;
  return s;
}
