// Scene files and object records. A record is read into objects that stay
// outside the universe until the whole file (or group) has been read, so a
// damaged file creates nothing and leaves the universe as it was; the
// objects are linked (or put under their parent) only at the end.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bio.h"
#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "d3_stock.h"
#include "d3e.h"
#include "d3ts.h"
#include "err.h"
#include "mem.h"
#include "os.h"
#include "vfs.h"

namespace {

// Given to the object ReadTree() makes for a record whose stored byte is 0, so that its children
// have a parent to hang on.
const char kPlaceholderName[] = "STRANGEFUCK";

// Compares the upper halves only: 0x3A6C00BB >> 16 is 0x3A6C and passes whatever the version in
// the lower half.
bool Stamped(uint32_t v) { return (v >> 16) == (D3_SCENE_STAMP >> 16); }

// ------------------------------------------------------------ field reads

struct Reader {
  Reader(t_vfs_file* file, uint32_t version, int up, const char* name) : f(file), v(version), upload(up), fn(name) {}
  t_vfs_file* f;
  uint32_t v;
  int upload;
  const char* fn;
  bool bad = false;
  int records = 0;
  // Owns the parentless objects until Commit() links them or DropAll() frees them; objects read
  // below them are attached to their parents instead.
  std::vector<d3_Object*> tops;   // records read at the top level, in order

  bool Fail(const char* what) {
    if (!bad) err_Messagef("%s(): damaged file: %s", fn, what);
    bad = true;
    return false;
  }
  bool Byte(uint8_t* out) { return bad ? false : (bio_rd_byte(f, out) == 1 || Fail("ends early")); }
  bool Int(int32_t* out) { return bad ? false : (bio_rd_int(f, out) == 4 || Fail("ends early")); }
  // The four bytes are stored as they are, so the float goes through the integer read and counts
  // as complete at 4 bytes.
  bool Float(float* out) { return bad ? false : (bio_rd_int(f, out) == 4 || Fail("ends early")); }
  bool Vec(float out[3]) { return Float(&out[0]) && Float(&out[1]) && Float(&out[2]); }
  // Keeps at most cap - 1 characters and drops the rest of a longer string.
  bool Str(char* out, int cap) {
    if (bad) return false;
    int n = 0;
    for (int i = 0;; i++) {
      int c = vfs_fgetc(f);
      if (c < 0) return Fail("a string ends early");
      if (c == 0) break;
      // The end may stand at index 65536 at the latest; without this bound a damaged file would be
      // scanned to its end for one string.
      if (i >= D3_SCENE_MAX_STRING) return Fail("a string has no end");
      // Characters past the cap are still consumed, which leaves the file at the next field. With
      // cap 64, 63 characters are kept and the zero takes the last place.
      if (n < cap - 1) out[n++] = (char)c;
    }
    out[n] = 0;
    return true;
  }
};

// Truncates to cap - 1 bytes and ends the string; cap must be at least 1. Bytes of dst after the
// zero keep their old values.
void CopyName(char* dst, const char* src, size_t cap) {
  size_t n = strnlen(src, cap - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

// Maps the kind numbers of files before 0x3A6C00A6. Old 3 and 4 both become meshes, 5 to 8 keep
// their number, and an unknown number gives a dummy, where newer files are refused for it.
int TranslateOldKind(int32_t k) {
  switch (k) {
    case 0: return D3_KIND_POINT;
    case 1: return D3_KIND_HIDDEN;
    case 2: return D3_KIND_CAMERA;
    case 3:
    case 4: return D3_KIND_MESH;
    case 5: case 6: case 7: case 8: return k;
    default: return D3_KIND_DUMMY;
  }
}

// One day phase of a light as stored. The phases are collected here first because the number in
// the file can be smaller than the number the light holds.
struct LightKeyIn {
  float range, intensity, range2, colour[3], position[3], rotation[3], spare;
  int32_t spare_int;
};

// The body of a stored record: fills the new object, or leaves *out null
// with r.bad set.
void ReadBody(Reader& r, d3_Object** out) {
  *out = nullptr;
  const uint32_t v = r.v;
  char name[64];
  int32_t game_record = 0, group = 0, kind = 0;
  uint8_t hidden = 0;
  if (!r.Str(name, sizeof name)) return;
  // Fields have no tags, so the version tests must follow the file's order exactly; one wrong gate
  // shifts every read after it. A skipped field keeps its initial value, here 0.
  if (v >= 0x3A6C00B2 && !r.Int(&game_record)) return;
  if (v >= 0x3A6C00AB && !r.Int(&group)) return;
  if (!r.Int(&kind)) return;
  if (v >= 0x3A6C00A6) {
    if (!r.Byte(&hidden)) return;
    if (kind < 0 || kind > 8) {
      err_Messagef("%s(): Unkown Object-Type in rd_object()! (%d)", r.fn, (int)kind);
      r.Fail("object kind outside 0..8");
      return;
    }
  } else {
    kind = TranslateOldKind(kind);
  }
  const char* spawn_name = name;
  // The leading '!' belongs to hidden objects: a visible one loses it here, and a hidden one
  // without it gets it at the end of this function.
  if (v >= 0x3A6C00A6 && !hidden && name[0] == '!') spawn_name = name + 1;
  d3_Object* o = SpawnObject(kind, spawn_name);
  if (!o) {
    r.Fail("out of memory");
    return;
  }
  *out = o;
  o->GameRecord = reinterpret_cast<void*>((uintptr_t)(uint32_t)game_record);
  o->Group = group;

  float position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0};
  // The layout of the rest follows the kind of the spawned object, and the blocks below test this
  // value, not the number read.
  const int k = o->Kind;
  if (k == D3_KIND_POINT) {
    // Files before 0x3A6C00A0 have no such byte, and their point objects get the flag through this
    // default of 1.
    uint8_t second = 1;
    if (v >= 0x3A6C00A0 && !r.Byte(&second)) return;
    if (!r.Float(&o->Radius) || !r.Vec(position) || !r.Vec(o->Colour) || !r.Vec(o->LightParams)) return;
    if (second) o->Flags |= D3F_SECONDTRANSFORM;
  }
  if (k == D3_KIND_HIDDEN || k == D3_KIND_MESH) {
    uint8_t absolute = 0, reserved = 0, shadow = 0, transient = 0, blocked = 0, bit3 = 0, bit4 = 0;
    int32_t reserved_word = 0, count = 0;
    if (!r.Byte(&absolute) || !r.Byte(&reserved)) return;
    if (v >= 0x3A6C000D && !r.Byte(&shadow)) return;
    if (v >= 0x3A6C00A6) {
      if (!r.Byte(&transient) || !r.Byte(&blocked)) return;
      if (v >= 0x3A6C00B4 && !r.Byte(&bit3)) return;
      if (v >= 0x3A6C00B9 && !r.Byte(&bit4)) return;
    }
    if (!r.Int(&reserved_word) || !r.Int(&count)) return;
    // The old layout below uses count as an index into Models, where slot 3 is taken by the shadow
    // geometry, so at most slots 0 to 2 may be filled from it.
    if (count < 0 || count > 3) {
      r.Fail("geometry count outside 0..3");
      return;
    }
    if (absolute) o->Flags |= D3F_ABSOLUTE;
    if (shadow) o->Flags2 |= D3F2_CASTSSHADOW;
    uint8_t f3 = (uint8_t)(transient & 3);
    // Up to version 0x3A6C00B8 bit 0 implied bit 1: a stored 1 becomes 3, while a stored 2 stays
    // 2. Later files store both bits as they are.
    if (v <= 0x3A6C00B8 && (f3 & 1)) f3 |= 2;
    if (blocked) f3 |= 4;
    if (bit3) f3 |= 8;
    if (bit4) f3 |= 16;
    // Replaces the five stored bits and keeps the upper three: with Flags3 = 0xE1 and f3 = 0x06
    // the result is 0xE6.
    o->Flags3 = (uint8_t)((o->Flags3 & ~0x1F) | f3);
    if (v >= 0x3A6C00A4) {
      // One base name stands for all levels and follows only when count is above 0; reading it for
      // count 0 would swallow the next fields.
      if (count > 0) {
        char stock[64];
        if (!r.Str(stock, sizeof stock)) return;
        // Missing geometry is no error: the object stays without it.
        if (stock[0] && d3_PreloadStockObject(stock, stock)) d3_AttachStockLods(o, nullptr, stock);
      }
    } else {
      // The old layout names each level separately, so the draw data must exist before the loop
      // can pass the address of a single slot.
      AddObjectDrawData(o);
      char first[64] = "";
      for (int i = 0; i < count; i++) {
        char stock[64];
        if (!r.Str(stock, sizeof stock)) return;
        if (i == 0) memcpy(first, stock, sizeof first);
        if (stock[0] && o->DrawData && d3_PreloadStockObject(stock, stock))
          d3_AttachStockLods(o, &o->DrawData->Models[i], stock);
      }
      char shadow_name[64] = "";
      if (v >= 0x3A6C00A3) {
        uint8_t has = 0;
        if (!r.Byte(&has)) return;
        if (has && !r.Str(shadow_name, sizeof shadow_name)) return;
      } else if (first[0]) {
        // Before 0x3A6C00A3 the shadow geometry had no name of its own and is looked up as the
        // first level's name plus "_s". 61 characters, the two of the ending and the zero fill the
        // 64 bytes.
        snprintf(shadow_name, sizeof shadow_name, "%.61s_s", first);
      }
      if (shadow_name[0] && o->DrawData && d3_PreloadStockObject(shadow_name, shadow_name))
        d3_AttachStockLods(o, &o->DrawData->Models[3], shadow_name);
    }
  }
  if (k == D3_KIND_HIDDEN || k == D3_KIND_MESH || k == D3_KIND_DUMMY || k == D3_KIND_CAMERA) {
    uint8_t second = 0;
    if (!r.Vec(position) || !r.Vec(rotation) || !r.Byte(&second)) return;
    // Objects that are no lights keep a second position in Colour and a second rotation in
    // LightParams; d3_LoadScene() moves the scene's camera there.
    if (second) {
      o->Flags |= D3F_SECONDTRANSFORM;
      if (!r.Vec(o->Colour) || !r.Vec(o->LightParams)) return;
    }
    if (v >= 0x3A6C00AF)
      for (auto& pair : o->Keys)
        if (!r.Vec(pair[0]) || !r.Vec(pair[1])) return;
  }
  if (k >= D3_KIND_LIGHT) {
    d3_LightInfo* li = o->LightInfo;
    const int keys = d3_DayPhaseCount(v);
    // Zeroed, so values an older version does not store, such as the rotation before 0x3A6C00A8,
    // reach the keys as 0.
    LightKeyIn in[D3_DAYPHASES] = {};
    uint8_t reserved = 0;
    if (!r.Byte(&reserved)) return;
    if (v >= 0x3A6C00A8) {
      uint8_t off = 0;
      if (v >= 0x3A6C00A9 && !r.Byte(&off)) return;
      if (off) o->Flags2 |= D3F2_LIGHTOFF;
      if (!r.Float(&o->LightParams[0]) || !r.Float(&o->LightParams[1]) || !r.Float(&o->LightParams[2])) return;
      if (!r.Vec(o->Colour) || !r.Vec(position) || !r.Vec(rotation)) return;
      if (v >= 0x3A6C00AC && (!r.Float(&li->FlickerDepth) || !r.Int(&li->FlickerPeriod))) return;
      for (int i = 0; i < keys; i++) {
        LightKeyIn& q = in[i];
        if (!r.Float(&q.range) || !r.Float(&q.intensity) || !r.Float(&q.range2) || !r.Vec(q.colour) ||
            !r.Vec(q.position) || !r.Vec(q.rotation))
          return;
        if (v >= 0x3A6C00AC && (!r.Float(&q.spare) || !r.Int(&q.spare_int))) return;
      }
    } else {
      // Version 0x3A6C000B, the oldest accepted, has no third parameter and keeps this 1.0.
      o->LightParams[2] = 1.0f;
      if (!r.Float(&o->LightParams[0]) || !r.Float(&o->LightParams[1])) return;
      if (v >= 0x3A6C000C && !r.Float(&o->LightParams[2])) return;
      if (!r.Vec(o->Colour) || !r.Vec(position)) return;
      for (int i = 0; i < keys; i++) {
        LightKeyIn& q = in[i];
        if (!r.Float(&q.range) || !r.Float(&q.intensity) || !r.Float(&q.range2) || !r.Vec(q.colour) ||
            !r.Vec(q.position))
          return;
      }
    }
    const bool stored_keys = v >= 0x3A6C00A1;
    for (int i = 0; i < D3_DAYPHASES; i++) {
      d3_LightKey& key = li->Keys[i];
      // Without stored phases each key repeats the light's own colour, position and parameters, so
      // the light is the same in every phase.
      if (!stored_keys || keys == 0) {
        memcpy(key.Position, position, sizeof key.Position);
        memcpy(key.Colour, o->Colour, sizeof key.Colour);
        key.Range = o->LightParams[0];
        key.Intensity = o->LightParams[1];
        key.Range2 = o->LightParams[2];
        memset(key.Rotation, 0, sizeof key.Rotation);
        continue;
      }
      // Keys past the stored ones repeat the last stored key (not its
      // rotation nor its last two words).
      const LightKeyIn& q = in[i < keys ? i : keys - 1];
      // With 4 stored keys (versions 0x3A6C00A1 to 0x3A6C00A4) phases 0 to 3 take their own and
      // phase 4 onwards takes key 3.
      memcpy(key.Position, q.position, sizeof key.Position);
      memcpy(key.Colour, q.colour, sizeof key.Colour);
      key.Range = q.range;
      key.Intensity = q.intensity;
      key.Range2 = q.range2;
      if (i < keys) {
        memcpy(key.Rotation, q.rotation, sizeof key.Rotation);
        if (v >= 0x3A6C00AC) {
          key.Spare = q.spare;
          key.SpareInt = q.spare_int;
        }
      }
    }
  }
  // All kinds arrive here; one that stores no rotation, such as a point, is set to the zero
  // rotation from the start.
  d3_SetObjectRotation(o, rotation);
  d3_SetObjectPosition(o, position);
  // Marks the object as one the writer stores; WriteTree() writes no body for an object without
  // this flag.
  o->Flags |= D3F_PERSISTENT;
  // Hiding comes last, after the fields of the real kind were read, because a hidden object is
  // stored under the kind it had before.
  if (hidden) {
    d3_ShowObject(o, 0);
    if (o->Name[0] != '!') {
      char n[64];
      // 62 characters of the name, the '!' and the zero make exactly 64 bytes; a longer name loses
      // its end.
      snprintf(n, sizeof n, "!%.62s", o->Name);
      memcpy(o->Name, n, sizeof n);
    }
  }
}

// Covers the three level slots; slot 3, the shadow geometry, is left out. Only readers with upload
// set call it: a scene passes 0 and uploads everything at the end of d3_LoadScene().
void UploadModelTextures(d3_Object* o) {
  if (!o->DrawData) return;
  for (int i = 0; i < 3; i++) {
    d3_ModelSlot& s = o->DrawData->Models[i];
    if (!s.Stock || !s.Textures) continue;
    for (int m = 0; m < s.MaterialCount; m++)
      if (s.Textures[m]) d3ts_Upload(static_cast<d3_Texture*>(s.Textures[m]));
  }
}

// One record in progress on ReadTree()'s own stack. State 0 means the record is still to be read,
// 1 that its child subtree is done and the sibling byte comes next, 2 that the siblings are done
// and the events remain.
struct Frame {
  d3_Object* parent;   // null at the top level
  int depth;
  int state;
  d3_Object* obj;
  bool placeholder;
  d3_Object* sibling;
};

// Puts a new object under its parent (in order) or among the top-level ones.
void Place(Reader& r, Frame& f) {
  if (f.parent)
    d3_AttachObject(f.parent, f.obj);
  else
    r.tops.push_back(f.obj);
}

// Takes an object out again before it is disposed, so neither the parent's list nor r.tops keeps a
// pointer to it. The search runs from the end, where the latest objects are.
void Unplace(Reader& r, Frame& f) {
  if (f.parent) {
    d3_UnlinkObject(f.obj);
  } else {
    for (size_t i = r.tops.size(); i-- > 0;)
      if (r.tops[i] == f.obj) {
        r.tops.erase(r.tops.begin() + (long)i);
        break;
      }
  }
}

// Reads one record with its subtrees, iteratively (a long chain of siblings
// must not exhaust the stack). The result is the object or null; new
// top-level objects are in r.tops.
d3_Object* ReadTree(Reader& r) {
  std::vector<Frame> stack;
  stack.push_back(Frame{nullptr, 0, 0, nullptr, false, nullptr});
  d3_Object* done = nullptr;
  while (!stack.empty() && !r.bad) {
    Frame& f = stack.back();
    if (f.state == 0) {
      // The count lives in the reader and so covers all trees of the file, not just this one.
      if (++r.records > D3_SCENE_MAX_OBJECTS) {
        r.Fail("too many object records");
        break;
      }
      uint8_t stored = 0;
      if (!r.Byte(&stored)) break;
      if (stored) {
        ReadBody(r, &f.obj);
        // Placed even when the body failed halfway: only objects reachable from r.tops are freed
        // by DropAll(). It must also happen before the children are read, since they attach to
        // this object.
        if (f.obj) Place(r, f);
        if (r.bad) break;
      } else {
        f.placeholder = true;
        f.obj = SpawnObject(D3_KIND_HIDDEN, kPlaceholderName);
        if (!f.obj) {
          r.Fail("out of memory");
          break;
        }
        f.obj->SavedKind = D3_KIND_DUMMY;
        Place(r, f);
        // Keeps the placeholder from being saved as a real object: the writer then stores a 0 byte
        // for it, as it was read.
        f.obj->Flags &= (uint8_t)~D3F_PERSISTENT;
      }
      uint8_t child = 0;
      if (!r.Byte(&child)) break;
      // Set before the push, because growing the vector can move the frames and leave f dangling;
      // for the same reason the loop starts over right after it.
      f.state = 1;
      if (child) {
        // Top-level records have depth 0, so depth 64 is the last one allowed. Siblings share the
        // depth of their frame and do not count towards it.
        if (f.depth + 1 > D3_SCENE_MAX_DEPTH) {
          r.Fail("objects nested too deep");
          break;
        }
        stack.push_back(Frame{f.obj, f.depth + 1, 0, nullptr, false, nullptr});
      }
      continue;
    }
    if (f.state == 1) {
      uint8_t sibling = 0;
      if (!r.Byte(&sibling)) break;
      f.state = 2;
      // A sibling gets the same parent and depth as this record, and its frame is finished before
      // this one goes on to its events.
      if (sibling) stack.push_back(Frame{f.parent, f.depth, 0, nullptr, false, nullptr});
      continue;
    }
    // The subtrees are read: placeholders without any are dropped; then the
    // events of the record.
    d3_Object* result = f.obj;
    // The test is on what remained: if the sibling was itself a dropped placeholder, f.sibling is
    // null and this one goes too. A run of empty placeholders thus disappears from its end
    // backwards.
    if (f.placeholder && !f.obj->Child && !f.sibling) {
      Unplace(r, f);
      d3_DisposeObject(f.obj);
      result = nullptr;
    }
    // Called with null for a dropped placeholder as well, because its event list stands in the
    // file all the same and the next record begins after it.
    if (r.v >= 0x3A6C00A7 && !d3e_ReadObjectEvents(r.f, result)) {
      r.Fail("damaged event list");
      break;
    }
    if (result) {
      result->PickMask = (result->Kind == D3_KIND_POINT || result->Group == 2 || result->Group == 3 ||
                          result->Group == 4)
                             ? 0xFFFFFFFFu
                             : 0;
      if (r.upload) UploadModelTextures(result);
    }
    stack.pop_back();
    // The last frame to leave is the first record, so its object is the result. A finished sibling
    // is reported to the frame waiting in state 2; a finished child finds state 1 and needs no
    // report, being attached already.
    if (stack.empty())
      done = result;
    else if (stack.back().state == 2)
      stack.back().sibling = result;
  }
  return r.bad ? nullptr : done;
}

// Frees every object the reader made (a damaged file).
void DropAll(Reader& r) {
  for (d3_Object* o : r.tops) {
    o->Next = nullptr;
    d3_DisposeObject(o);
  }
  r.tops.clear();
}

// Links the top-level objects into the current universe (roots), or adds
// them under the given parent. A point object cannot be a root of the
// universe's list, so one read at the top level without a parent is freed
// rather than left unreachable.
void Commit(Reader& r, d3_Object* parent) {
  for (d3_Object* o : r.tops) {
    // Old links are cleared before the object enters another list.
    o->Next = o->Prev = nullptr;
    if (parent) {
      d3_AttachObject(parent, o);
    } else if (o->Kind == D3_KIND_POINT) {
      d3_DisposeObject(o);
    } else {
      d3_LinkObject(o);
    }
  }
  r.tops.clear();
}

}  // namespace

// Tests run from the newest version down: 0x3A6C00BB gives 7, 0x3A6C00B9 gives 6, 0x3A6C00A4 gives
// 4 and 0x3A6C00A0 gives 0.
int d3_DayPhaseCount(uint32_t v) {
  if (v >= 0x3A6C00BA) return 7;
  if (v >= 0x3A6C00A5) return 6;
  if (v < 0x3A6C00A1) return 0;
  return 4;
}

d3_Object* rd_object(t_vfs_file* file, d3_Object* parent, uint32_t version, int upload) {
  // Nothing is consumed in this case; the file stays at its position.
  if (!file || version < D3_SCENE_OLDEST) return nullptr;
  Reader r(file, version, upload, "rd_object");
  d3_Object* o = ReadTree(r);
  if (r.bad) {
    DropAll(r);
    return nullptr;
  }
  Commit(r, parent);
  return o;
}

// ------------------------------------------------------------ scene read

namespace {

// Scene events as event number and text, in step by index. They wait here because they may only be
// registered once the whole file has proved readable.
struct ScenePairs {
  int count = 0;
  int id[D3E_SLOTS] = {};
  char text[D3E_SLOTS][D3E_TEXT] = {};
};

// The scene's event list, kept until the scene is taken over.
bool ReadScenePairs(Reader& r, ScenePairs* out) {
  int32_t count = 0;
  if (!r.Int(&count)) return false;
  // Each pair takes at least the two end bytes of its strings, so 10 events cannot fit in 19
  // bytes. A negative remainder skips the test, and the 64-bit product cannot overflow.
  int64_t left = vfs_Remaining(r.f);
  if (count < 0 || (left >= 0 && (int64_t)count * 2 > left)) return r.Fail("event count");
  for (int32_t i = 0; i < count; i++) {
    char name[D3E_NAME], text[D3E_TEXT];
    if (!r.Str(name, sizeof name) || !r.Str(text, sizeof text)) return false;
    int id = d3e_GetEventId(name);
    // An event name this program does not know is skipped, after both strings were read to stay in
    // step.
    if (id == D3E_NONE) continue;
    int slot = -1;
    // A name that comes twice keeps one slot, and the later text wins.
    for (int k = 0; k < out->count; k++)
      if (out->id[k] == id) slot = k;
    if (slot < 0) slot = out->count++;
    out->id[slot] = id;
    memcpy(out->text[slot], text, sizeof text);
  }
  return true;
}

// The scene's settings, held apart from the globals so that a file which fails later has changed
// none of them.
struct SceneHead {
  char camera[64] = "";
  float ambient[3] = {0, 0, 0}, second[3] = {0, 0, 0};
  bool has_fog = false;
  int32_t supermap = 0;
  uint32_t clear = 0;
  float fog_start = 0, fog_end = 0;
  d3_DayPhase phases[D3_DAYPHASES];
};

bool ReadHead(Reader& r, SceneHead& h) {
  const uint32_t v = r.v;
  int32_t reserved = 0;
  if (!r.Str(h.camera, sizeof h.camera) || !r.Int(&reserved) || !r.Vec(h.ambient)) return false;
  if (v >= 0x3A6C00B5 && !r.Vec(h.second)) return false;
  // Older files carry no fog block; has_fog stays false, and d3_LoadScene() then leaves the fog
  // range and the supermap size alone.
  if (v >= 0x3A6C00B3) {
    h.has_fog = true;
    int32_t size = 0, clear = 0;
    if (v >= 0x3A6C00B7 && !r.Int(&size)) return false;
    if (!r.Int(&clear) || !r.Float(&h.fog_start) || !r.Float(&h.fog_end)) return false;
    // The supermap's neighbours wrap with size - 1: a power of two (0: the default).
    if (size < 0 || size > 1024 || (size & (size - 1))) return r.Fail("supermap size is no power of two");
    // The test above works because a power of two shares no bit with the number below it: 128 &
    // 127 is 0, 96 & 95 is 64.
    h.supermap = size;
    h.clear = (uint32_t)clear;
  }
  // Phases the file does not store take the ambient colour; their fog presets stay.
  memcpy(h.phases, d3_DayPhases, sizeof h.phases);
  for (auto& p : h.phases) {
    memcpy(p.Ambient, h.ambient, sizeof p.Ambient);
    memset(p.SecondColour, 0, sizeof p.SecondColour);
  }
  if (v >= 0x3A6C00A2) {
    // A version with 4 phases overwrites entries 0 to 3; the others keep the ambient colour set
    // above.
    const int n = d3_DayPhaseCount(v);
    for (int i = 0; i < n; i++) {
      d3_DayPhase& p = h.phases[i];
      if (!r.Vec(p.Ambient)) return false;
      if (v >= 0x3A6C00B3) {
        if (v >= 0x3A6C00B5 && !r.Vec(p.SecondColour)) return false;
        for (auto& fog : p.Fog) {
          // The file's byte order is blue, green, red, unused; WriteScene() must write the same
          // order.
          uint8_t b[4];
          for (uint8_t& x : b)
            if (!r.Byte(&x)) return false;
          fog.Blue = b[0], fog.Green = b[1], fog.Red = b[2], fog.Unused = b[3];
          if (!r.Float(&fog.Start) || !r.Float(&fog.End)) return false;
        }
      }
    }
  }
  return true;
}

int s_loading;   // nesting of scene loads (the frame guard is raised meanwhile)

}  // namespace

bool d3_LoadScene(const char* path, t_vfs_file* file, d3_ProgressFn progress) {
  t_vfs_file* own = nullptr;
  if (!file) {
    if (!path) return false;
    own = file = vfs_Tfopen(path, "rb", vfs_root);
    if (!file) return false;
  }
  uint32_t v = 0;
  // The last test refuses a stamp whose lower half is 0. A file opened here is closed on failure,
  // the caller's own file is left open.
  if (bio_rd_int(file, &v) != 4 || !Stamped(v) || v < 0x3A6C0001u) {
    if (own) vfs_fclose(own);
    return false;
  }
  // Raised until the load ends; every return below has to lower both counters again.
  d3_FrameGuard++;
  s_loading++;
  Reader r(file, v, 0, "d3_LoadScene");
  SceneHead head;
  ScenePairs pairs;
  void* floor = nullptr;
  bool too_old = v < D3_SCENE_OLDEST;
  if (too_old) {
    err_Message("Scene too old... Sorry!");
  } else if (ReadHead(r, head)) {
    int32_t roots = 0;
    // A record takes at least one byte, so a root count above the bytes left is damage and is
    // refused before any object is made.
    int64_t left = vfs_Remaining(file);
    if (r.Int(&roots) && (roots < 0 || roots > D3_SCENE_MAX_OBJECTS || (left >= 0 && roots > left)))
      r.Fail("root object count");
    for (int32_t i = 0; i < roots && !r.bad; i++) {
      ReadTree(r);
      if (progress && !r.bad) progress(0, i, roots);
    }
    uint8_t has_floor = 0;
    if (r.Byte(&has_floor) && has_floor) {
      // A floor that was read whole but cannot be made leaves the scene
      // without a floor; only a broken block (the file out of step) fails.
      int broken = 0;
      floor = d3_ReadFloor(file, v, &broken);
      if (broken) r.Fail("the floor block could not be read");
    }
    if (!r.bad && v >= 0x3A6C00A7) ReadScenePairs(r, &pairs);
  }
  if (own) vfs_fclose(own);
  if (r.bad) {
    DropAll(r);
    // The floor is not yet in d3_CurFloor at this point, so nobody else would free it.
    if (floor) d3fl_Destroy(floor);
    s_loading--;
    d3_FrameGuard--;
    return false;
  }

  // Everything is read: the scene is taken over by the current universe.
  d3_Universe* u = d3_CurUniversePtr;
  if (!too_old) {
    memcpy(d3_Ambient, head.ambient, sizeof d3_Ambient);
    memcpy(d3_SecondColour, head.second, sizeof d3_SecondColour);
    if (head.has_fog) {
      u->SupermapSize = head.supermap;
      d3_SetFogRange(head.fog_start, head.fog_end, head.clear);
    }
    memcpy(d3_DayPhases, head.phases, sizeof d3_DayPhases);
    if (d3_Camera) {
      d3_Object* old = d3_Camera;
      // Cleared first, so that the global does not point at the camera while it is being freed.
      d3_Camera = nullptr;
      d3_DisposeObject(old);
    }
    // From here the universe owns the objects and r.tops is empty. It has to come before the
    // camera search, which looks through the universe's list.
    Commit(r, nullptr);
    if (floor) {
      if (d3_CurFloor) d3fl_Destroy(d3_CurFloor);
      d3_CurFloor = floor;
    }
    d3_StoreWorkingLists();
    // The list ends at null or at the d3_ListTail sentinel. The first root camera whose name
    // matches, ignoring case, becomes the view; without a match d3_Camera stays null.
    for (d3_Object* o = u->FirstObject; o && o != &d3_ListTail; o = o->Next)
      if ((o->Flags & D3F_ISROOT) && o->Kind == D3_KIND_CAMERA && strcasecmp(o->Name, head.camera) == 0) {
        d3_Camera = o;
        if (o->Flags & D3F_SECONDTRANSFORM) {
          // Copied out before the setters run, as the source arrays are part of the object being
          // changed.
          float p[3], rot[3];
          memcpy(p, o->Colour, sizeof p);
          memcpy(rot, o->LightParams, sizeof rot);
          d3_SetObjectPosition(o, p);
          d3_SetObjectRotation(o, rot);
        }
        d3_SetViewCamera(o);
        break;
      }
    for (int k = 0; k < pairs.count; k++)
      RegisterSceneEvent(u, pairs.id[k], d3e_Resolver(u, pairs.id[k], pairs.text[k]), pairs.text[k]);
  }
  if (v < 0x3A6C00B1 && d3_CurFloor) {
    // Older scenes lit the floor with their first "p" light; its copy keeps
    // that light off the floor's own lighting.
    for (d3_Object* o = u->FirstObject; o && o != &d3_ListTail; o = o->Next)
      if ((o->Flags & D3F_ISROOT) && o->Kind == D3_KIND_PLIGHT) {
        d3_Object* c = CloneObject(o);
        if (c) {
          c->Flags2 |= D3F2_LIGHTOFF;
          char n[64];
          // 58 characters of the name, the five of "boden" and the zero make 64 bytes.
          snprintf(n, sizeof n, "%.58sboden", c->Name);
          memcpy(c->Name, n, sizeof n);
          d3_LinkObject(c);
        }
        break;
      }
  }
  d3_SceneLoadedSupermap();
  // A size of 0, whether from the file or never set, means the default: 128 with a floor, 64
  // without.
  if (u->SupermapSize == 0) u->SupermapSize = d3_CurFloor ? 128 : 64;
  if (d3_CurFloor) u->Floor = d3_CurFloor;
  if (d3ts_Table) d3ts_UploadAll(progress);
  s_loading--;
  d3_FrameGuard--;
  // A scene read from an open file without a path leaves the old scene name in place.
  if (path) CopyName(u->SceneName, path, sizeof u->SceneName);
  u->InUse = 1;
  d3_DeviceFlags = 0;
  u->DeviceFlags = 0;
  return true;
}

// ------------------------------------------------------------ writing

namespace {

// The counterpart of Reader: once a write has come up short, ok stays false and the rest do
// nothing, so callers test it once at the end. An empty string still has its end byte to write,
// hence the test for more than 0.
struct Writer {
  t_vfs_file* f;
  bool ok = true;
  void Byte(int b) { ok = ok && bio_wr_byte(f, b) == 1; }
  void Int(int32_t x) { ok = ok && bio_wr_int(f, x) == 4; }
  void Float(float x) { ok = ok && bio_wr_int(f, x) == 4; }
  void Vec(const float x[3]) { Float(x[0]), Float(x[1]), Float(x[2]); }
  void Str(const char* s) { ok = ok && bio_wr_string(f, s) > 0; }
};

// The stock name without a level ending ("_" and one digit).
void StockBaseName(const char* name, char out[64]) {
  CopyName(out, name, 64);
  char* u = strrchr(out, '_');
  if (u && u[1] >= '0' && u[1] <= '9' && u[2] == 0) *u = 0;
}

// Null for a slot without geometry or when another geometry provider is active; the cast is valid
// only for objects of the stock provider.
const d3_StockObject* SlotStock(const d3_Object* o, int i) {
  // Only geometry of the stock objects has a name to store.
  if (!o->DrawData || d3_Geometry != &d3stock_Ops) return nullptr;
  return static_cast<const d3_StockObject*>(o->DrawData->Models[i].Stock);
}

// Writes the fields in exactly the order ReadBody() expects for D3_SCENE_VERSION; a change here
// needs a new version and a gate there.
void WriteBody(Writer& w, d3_Object* o) {
  const bool hidden = o->Kind == D3_KIND_HIDDEN;
  // A hidden object is stored as what it was before hiding, plus the hidden byte, so the reader
  // can spawn the real kind and hide it again.
  const int kind = hidden ? o->SavedKind : o->Kind;
  w.Str(hidden && o->Name[0] == '!' ? o->Name + 1 : o->Name);
  // Only the low 32 bits of the pointer-sized value are kept; the reader widens them back without
  // a sign.
  w.Int((int32_t)(uint32_t)(uintptr_t)o->GameRecord);
  w.Int(o->Group);
  w.Int(kind);
  w.Byte(hidden ? 1 : 0);
  if (kind < 0 || kind > 8) {
    err_Message("Unknown Object-Type in wr_object()!");
    return;
  }
  if (kind == D3_KIND_POINT) {
    w.Byte((o->Flags & D3F_SECONDTRANSFORM) ? 1 : 0);
    w.Float(o->Radius);
    w.Vec(o->Position);
    w.Vec(o->Colour);
    w.Vec(o->LightParams);
    return;
  }
  if (kind == D3_KIND_HIDDEN || kind == D3_KIND_MESH) {
    w.Byte((o->Flags & D3F_ABSOLUTE) ? 1 : 0);
    w.Byte(1);
    w.Byte((o->Flags2 & D3F2_CASTSSHADOW) ? 1 : 0);
    // Flags3 goes out in pieces: 0x0F is written as 3, 1, 1, 0.
    w.Byte(o->Flags3 & 3);
    w.Byte((o->Flags3 >> 2) & 1);
    w.Byte((o->Flags3 >> 3) & 1);
    w.Byte((o->Flags3 >> 4) & 1);
    w.Int(0);
    const d3_StockObject* so = SlotStock(o, 0);
    int count = so ? o->DrawData->ModelCount : 0;
    // The reader treats a count above 3 as damage.
    if (count > 3) count = 3;
    w.Int(count);
    if (count > 0) {
      char base[64];
      StockBaseName(so->Name, base);
      w.Str(base);
    }
  }
  if (kind <= D3_KIND_MESH) {
    w.Vec(o->Position);
    w.Vec(o->Rotation);
    const bool second = (o->Flags & D3F_SECONDTRANSFORM) != 0;
    w.Byte(second ? 1 : 0);
    if (second) {
      w.Vec(o->Colour);
      w.Vec(o->LightParams);
    }
    for (const auto& pair : o->Keys) w.Vec(pair[0]), w.Vec(pair[1]);
    return;
  }
  const d3_LightInfo* li = o->LightInfo;
  w.Byte(1);
  w.Byte((o->Flags2 & D3F2_LIGHTOFF) ? 1 : 0);
  w.Float(o->LightParams[0]);
  w.Float(o->LightParams[1]);
  w.Float(o->LightParams[2]);
  w.Vec(o->Colour);
  w.Vec(o->Position);
  w.Vec(o->Rotation);
  w.Float(li ? li->FlickerDepth : 0.3f);
  w.Int(li ? li->FlickerPeriod : 15);
  // The reader expects as many keys as d3_DayPhaseCount() gives for the written version, so
  // D3_DAYPHASES and that number must agree. A light without LightInfo writes zeroed keys.
  for (int i = 0; i < D3_DAYPHASES; i++) {
    d3_LightKey k{};
    if (li) k = li->Keys[i];
    w.Float(k.Range);
    w.Float(k.Intensity);
    w.Float(k.Range2);
    w.Vec(k.Colour);
    w.Vec(k.Position);
    w.Vec(k.Rotation);
    w.Float(k.Spare);
    w.Int(k.SpareInt);
  }
}

// Mirrors ReadTree(): stored byte, body, child byte and subtree, sibling byte and subtree, then
// the events. The events come last here because the reader takes them when both subtrees are done.
void WriteTree(Writer& w, d3_Object* o) {
  const bool stored = (o->Flags & D3F_PERSISTENT) != 0;
  w.Byte(stored ? 1 : 0);
  if (stored) WriteBody(w, o);
  // Leading children that are not persistent are passed over, so the child byte is 1 only if a
  // persistent one follows.
  d3_Object* child = o->Child;
  while (child && !(child->Flags & D3F_PERSISTENT)) child = child->Next;
  d3_Object* sibling = o->Next;
  while (sibling && sibling != &d3_ListTail && !(sibling->Flags & D3F_ISROOT) && !(sibling->Flags & D3F_PERSISTENT))
    sibling = sibling->Next;
  // A root or the list's sentinel is no sibling: both mean the chain has ended.
  if (sibling == &d3_ListTail || (sibling && (sibling->Flags & D3F_ISROOT))) sibling = nullptr;
  w.Byte(child ? 1 : 0);
  if (child && w.ok) WriteTree(w, child);
  w.Byte(sibling ? 1 : 0);
  if (sibling && w.ok) WriteTree(w, sibling);
  w.ok = w.ok && d3e_WriteEvents(w.f, static_cast<const d3e_EventTable*>(o->Events));
}

bool WriteScene(t_vfs_file* file) {
  Writer w{file};
  d3_Universe* u = d3_CurUniversePtr;
  // Brings the universe's lists up to date before they are walked from u->FirstObject below.
  d3_StoreWorkingLists();
  w.Int((int32_t)D3_SCENE_VERSION);
  w.Str(d3_Camera ? d3_Camera->Name : "");
  w.Int(0);
  w.Vec(d3_Ambient);
  w.Vec(d3_SecondColour);
  w.Int(u->SupermapSize);
  w.Int((int32_t)d3_ClearColour);
  w.Float(d3_FogStart);
  w.Float(d3_FogEnd);
  for (const d3_DayPhase& p : d3_DayPhases) {
    w.Vec(p.Ambient);
    w.Vec(p.SecondColour);
    for (const d3_FogPreset& fog : p.Fog) {
      w.Byte(fog.Blue), w.Byte(fog.Green), w.Byte(fog.Red), w.Byte(fog.Unused);
      w.Float(fog.Start), w.Float(fog.End);
    }
  }
  std::vector<d3_Object*> roots;
  for (d3_Object* o = u->FirstObject; o && o != &d3_ListTail; o = o->Next)
    if (o->Flags & D3F_ISROOT) roots.push_back(o);
  // Counts every root, persistent or not. One that is not is written as a placeholder record, so
  // this number matches the trees that follow.
  w.Int((int32_t)roots.size());
  for (d3_Object* o : roots)
    if (w.ok) {
      // A root is written alone: its siblings are the universe's next roots.
      d3_Object* next = o->Next;
      // The link is cut only for the call and put back at once, since the loop over the universe's
      // list depends on it.
      o->Next = nullptr;
      WriteTree(w, o);
      o->Next = next;
    }
  w.Byte(d3_CurFloor ? 1 : 0);
  if (d3_CurFloor && w.ok) w.ok = d3_WriteFloor(file, d3_CurFloor) != 0;
  w.ok = w.ok && d3e_WriteEvents(file, static_cast<const d3e_EventTable*>(u->Events));
  return w.ok;
}

}  // namespace

int wr_object(t_vfs_file* file, d3_Object* object) {
  if (!file || !object) return 0;
  Writer w{file};
  // Unlike the roots of a scene, the object keeps its Next here, so the siblings after it are
  // written too.
  WriteTree(w, object);
  return w.ok ? 1 : 0;
}

int d3_SaveScene(const char* path, t_vfs_file* file) {
  if (file) {
    if (WriteScene(file)) return 1;
    err_Message("d3_SaveScene(): the scene could not be written");
    return 0;
  }
  if (!path || !*path || !vfs_root) return 0;
  // Written beside the target and renamed over it, so a failed write keeps
  // the previous scene file.
  char tmp[VFS_PATH_SIZE];
  // A name too long for the buffer is refused, as a shortened one could hit a different file.
  if (snprintf(tmp, sizeof tmp, "%s.part", path) >= (int)sizeof tmp) return 0;
  t_vfs_file* f = vfs_Tfopen(tmp, "wbn", vfs_root);
  if (!f) {
    err_Messagef("d3_SaveScene(): cannot create \"%s\"", tmp);
    return 0;
  }
  bool ok = WriteScene(f);
  // Closed before the rename or removal, which work on the real path and need the complete file on
  // disk.
  vfs_fclose(f);
  char tmp_real[VFS_PATH_SIZE * 2], real[VFS_PATH_SIZE * 2];
  if (!vfs_GetPath(tmp, vfs_root, nullptr, tmp_real, sizeof tmp_real)) return 0;
  if (!ok) {
    os_RemoveFile(tmp_real);
    err_Messagef("d3_SaveScene(): \"%s\" was not written", path);
    return 0;
  }
  bool created = false;
  if (!vfs_FileExists(path)) {
    t_vfs_file* e = vfs_Tfopen(path, "wbn", vfs_root);
    if (e) vfs_fclose(e);
    // Remembered so that a failed rename can remove the empty file made here and leaves no trace
    // of a scene that was never saved.
    created = e != nullptr;
  }
  bool have_real = vfs_GetPath(path, vfs_root, nullptr, real, sizeof real) != nullptr;
  if (!have_real || !os_RenameFile(tmp_real, real)) {
    os_RemoveFile(tmp_real);
    if (created && have_real) os_RemoveFile(real);
    err_Messagef("d3_SaveScene(): \"%s\" could not be replaced", path);
    return 0;
  }
  return 1;
}

// ------------------------------------------------------------ groups

d3_Object* d3_LoadObjectGroup(const char* path, t_vfs_file* file, d3_Object* parent) {
  t_vfs_file* own = nullptr;
  if (!file) {
    if (!path) return nullptr;
    own = file = vfs_Tfopen(path, "rb", vfs_root);
    if (!file) return nullptr;
  }
  uint32_t v = 0;
  if (bio_rd_int(file, &v) != 4 || !Stamped(v)) {
    if (own) vfs_fclose(own);
    return nullptr;
  }
  // A group sets upload, so each object's textures are uploaded as it is read; no pass over all
  // textures follows as it does for a scene.
  Reader r(file, v, 1, "d3_LoadObjectGroup");
  d3_Object* head = nullptr;
  if (v >= D3_SCENE_OLDEST) {
    // Groups before 0x3A6C00AE store no count and hold a single tree.
    int32_t count = 1;
    if (v >= 0x3A6C00AE) {
      int64_t left = vfs_Remaining(file);
      if (r.Int(&count) && (count < 0 || count > D3_SCENE_MAX_OBJECTS || (left >= 0 && count > left)))
        r.Fail("record count");
    }
    for (int32_t i = 0; i < count && !r.bad; i++) {
      d3_Object* o = ReadTree(r);
      // Skips trees that came out as null, such as a dropped placeholder, so the result is the
      // first object that was kept.
      if (!head) head = o;
    }
  }
  if (own) vfs_fclose(own);
  if (r.bad) {
    DropAll(r);
    return nullptr;
  }
  Commit(r, parent);
  return head;
}
