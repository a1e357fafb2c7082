// The object tools of game code, scripts and figures: moves and camera
// flights built as keyframe animations, animations by name, name lookups,
// heights, boxes and footprints, placing on the ground, and tints.
#include "d3t.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d3.h"
#include "d3_anim.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3_weather.h"
#include "d3fl.h"
#include "d3sm.h"
#include "err.h"
#include "mem.h"
#include "vfs.h"

// Builds moves and camera flights as keyframe animations whose keys are offsets from the object's
// present state, and measures objects by carrying model boxes and points into world space. A
// started camera flight is kept in d3t_CameraFlight with an active flag that blocks another one,
// and d3t_Update drops it once the animation is finished or gone. Animations by name try a morph
// stream first and then an object animation. d3t_PlaceOnGround joins the measuring functions:
// height range, footprint, floor and neighbouring meshes, then a vertical shift. Return values
// differ: moves give 1 for success, most measuring functions give 0.
d3_ObjAnim* d3t_CameraFlight = nullptr;
uint8_t d3t_CameraFlightActive = 0;
// Position in the first three values, rotation in the last three. d3t_MoveObject fills it for a
// camera; a flight along a path leaves it unchanged.
float d3t_CameraTarget[6] = {};

namespace {

// One key is always the starting state, so a flight can have at most 63 targets.
enum { kMaxKeys = 64 };
// Flag of the moves: turn the short way.
constexpr uint32_t kShortWay = 8;
constexpr uint32_t kMoveMode = D3A_SPLINE | D3A_HOLD;
// Camera flights carry D3A_KEEP, and d3t_Update watches for D3A_FINISHED and frees them itself.
constexpr uint32_t kFlightMode = D3A_SPLINE | D3A_KEEP | D3A_HOLD;

bool IsCamera(const d3_Object* o) { return o && (o == d3_ActiveCamera || o == d3_Camera); }

d3_Object* CurrentCamera() { return d3_ActiveCamera ? d3_ActiveCamera : d3_Camera; }

void WorldPos(d3_Object* o, float out[3]) {
  const float zero[3] = {0, 0, 0};
  d3_ObjectPointToWorld(o, zero, out);
}

// The 8 world corners of the object's current model box.
bool WorldBox(d3_Object* o, float out[8][3]) {
  float box[8][3];
  // Without a model, draw data or a geometry backend the output is left untouched, so callers must
  // check the result before reading it.
  if (!o || !o->Model || !o->DrawData || !d3_Geometry || !d3_Geometry->Box || !d3_Geometry->Box(o->Model, box))
    return false;
  // The matrix is read directly below, so it has to be brought up to date first.
  d3_ValidateWorldMatrix(o);
  for (int k = 0; k < 8; k++) d3_TransformPoint(box[k], o->DrawData->WorldMatrix, out[k]);
  return true;
}

void StartCameraFlight(d3_ObjAnim* a) {
  // Pointer and flag are set together here; a null animation ends the flight.
  d3t_CameraFlight = a;
  d3t_CameraFlightActive = a ? 1 : 0;
}

// The flight keys: key 0 the object's present state, then one key per
// target reached after an equal share of the duration.
d3_ObjAnim* FlightFromDeltas(d3_Object* o, int32_t duration, int count, const float (*pos)[3],
                             const float (*rot)[3]) {
  if (count < 1 || count >= kMaxKeys) return nullptr;
  d3_ObjAnimKey keys[kMaxKeys];
  memset(keys, 0, sizeof keys);
  // Whole division drops the remainder: 1000 over 3 targets gives steps of 333 and 999 in all.
  const int32_t step = duration / count;
  for (int i = 0; i < count; i++) {
    keys[i].Duration = step;
    // Each offset is measured from the starting state, not from the key before it. The last key
    // keeps a duration of 0.
    memcpy(keys[i + 1].Pos, pos[i], sizeof keys[i + 1].Pos);
    memcpy(keys[i + 1].Rot, rot[i], sizeof keys[i + 1].Rot);
  }
  return CreateObjAnim(o, kFlightMode, 0, D3K_RUNNING, count + 1, keys);
}

// The stock name of an animation: its file name without folder and extension.
void BaseName(const char* name, char* out, size_t size) {
  char tmp[VFS_PATH_SIZE];
  snprintf(tmp, sizeof tmp, "%s", name);
  snprintf(out, size, "%s", GetFileBaseName(tmp));
}

uint32_t AnimMode(uint32_t mode, uint32_t flags) {
  // The order matters: bit 1 is tested after bit 2, so flags of 3 end without D3A_HOLD. The
  // remaining bits only add to the mode.
  if (flags & 2) mode |= D3A_HOLD;
  if (flags & 1) mode &= ~(uint32_t)D3A_HOLD;
  if (flags & 4) mode |= D3A_BACKWARDS;
  if (flags & 0x10) mode |= D3A_KEEP;
  if (flags & 0x20) mode |= D3A_EASE;
  return mode;
}

// Running minimum and maximum of a walk. The caller must start lo very high and hi very low; any
// stays false until an object with a box is met.
struct BoxArg {
  float lo[3], hi[3];
  bool any;
};
signed char BoxCb(d3_Object* o, void* arg) {
  BoxArg* b = static_cast<BoxArg*>(arg);
  float c[8][3];
  if (!WorldBox(o, c)) return 1;
  for (auto& p : c)
    for (int k = 0; k < 3; k++) b->lo[k] = std::min(b->lo[k], p[k]), b->hi[k] = std::max(b->hi[k], p[k]);
  b->any = true;
  return 1;
}

struct ContactArg {
  // The caller's box gives the area in X and Z, and its Lowest and Highest are widened in place.
  d3t_GroundBox* box;
  bool mesh;
};
signed char ContactCb(d3_Object* o, void* arg) {
  ContactArg* a = static_cast<ContactArg*>(arg);
  float c[8][3];
  if (o->Kind != D3_KIND_MESH || !WorldBox(o, c)) return 1;
  // Set before the overlap test, so it says that a mesh with a box was met, not that it lies
  // within the area.
  a->mesh = true;
  d3t_GroundBox* b = a->box;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (auto& p : c)
    for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  // Comparing the boxes first avoids transforming all points of a mesh that lies elsewhere.
  if (hi[0] < b->MinX || lo[0] > b->MaxX || hi[2] < b->MinZ || lo[2] > b->MaxZ) return 1;
  const float (*pts)[3] = nullptr;
  const d3_PickFace* faces = nullptr;
  int np = 0, nf = 0;
  if (!d3_Geometry->Faces || !d3_Geometry->Faces(o->Model, &pts, &np, &faces, &nf) || np <= 0 || nf <= 0) return 1;
  // Faces share points, so each point is transformed once into a scratch array, which is freed
  // after the face loop.
  auto* w = static_cast<float(*)[3]>(m_alloc_debug(sizeof(float) * 3 * (size_t)np, "!d3t:Vertices"));
  if (!w) return 1;
  for (int i = 0; i < np; i++) d3_TransformPoint(pts[i], o->DrawData->WorldMatrix, w[i]);
  for (int f = 0; f < nf; f++) {
    float tlo[3] = {1e30f, 1e30f, 1e30f}, thi[3] = {-1e30f, -1e30f, -1e30f};
    bool ok = true;
    for (int k = 0; k < 3 && ok; k++) {
      const int p = faces[f].Point[k];
      if (p < 0 || p >= np) {
        ok = false;
        break;
      }
      for (int j = 0; j < 3; j++) tlo[j] = std::min(tlo[j], w[p][j]), thi[j] = std::max(thi[j], w[p][j]);
    }
    // The test uses the face's bounding rectangle, and a face that passes counts with its full
    // height. A slope from 0 to 10 that only touches the area's edge still adds both 0 and 10.
    // Faces with a point index out of range are skipped.
    if (!ok || thi[0] < b->MinX || tlo[0] > b->MaxX || thi[2] < b->MinZ || tlo[2] > b->MaxZ) continue;
    b->Lowest = std::min(b->Lowest, tlo[1]);
    b->Highest = std::max(b->Highest, thi[1]);
  }
  m_free(w);
  return 1;
}

bool InTriangle(const float p[2], const float a[2], const float b[2], const float c[2]) {
  auto side = [](const float* u, const float* v, const float* w) {
    return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0]);
  };
  // The signs tell on which side of each edge the point lies, so either winding works and a point
  // on an edge counts as inside. For (0,0), (4,0), (0,4) the point (1,1) gives 4, 8, 4 and is
  // inside; (3,3) gives 12, -8, 12 and is outside.
  const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

}  // namespace

// ------------------------------------------------------------------ moves

int d3t_MoveObject(d3_Object* o, float x, float y, float z, float rx, float ry, float rz, int32_t duration,
                   uint32_t flags) {
  if (!o) {
    err_Message("d3t_MoveObject(): no object");
    return 0;
  }
  const bool camera = IsCamera(o);
  // A camera already in flight is not redirected; the call returns 0 without a message.
  if (camera && d3t_CameraFlightActive) return 0;
  float cur_rot[3] = {o->Rotation[0], o->Rotation[1], o->Rotation[2]};
  float target_rot[3] = {rx, ry, rz};
  if (flags & kShortWay) {
    float a[3], b[3];
    d3_UnwrapAngles(cur_rot, target_rot, a, b);
    memcpy(cur_rot, a, sizeof cur_rot);
    memcpy(target_rot, b, sizeof target_rot);
    // The keys hold offsets from the object's rotation, so the object must first take the
    // unwrapped start angles. Otherwise start plus offset would miss the unwrapped target.
    d3_SetObjectRotation(o, cur_rot);
  }
  d3_ObjAnimKey keys[2];
  memset(keys, 0, sizeof keys);
  // Key 0 stays at zero offset and carries the duration. Moving from x 5 to x 12 puts 7 into key
  // 1.
  keys[0].Duration = duration;
  const float target_pos[3] = {x, y, z};
  for (int k = 0; k < 3; k++) {
    keys[1].Pos[k] = target_pos[k] - o->Position[k];
    keys[1].Rot[k] = target_rot[k] - cur_rot[k];
  }
  const uint32_t mode = camera ? kMoveMode | D3A_KEEP : kMoveMode;
  d3_ObjAnim* a = CreateObjAnim(o, mode, 0, D3K_RUNNING, 2, keys);
  if (!a) {
    err_Messagef("d3t_MoveObject(): \"%s\" cannot be moved (no mesh or camera)", o->Name);
    return 0;
  }
  if (camera) {
    memcpy(d3t_CameraTarget, target_pos, sizeof(float) * 3);
    memcpy(d3t_CameraTarget + 3, target_rot, sizeof(float) * 3);
    StartCameraFlight(a);
  }
  return 1;
}

int d3t_MoveObjectTo(d3_Object* o, const float pos[3], const float rot[3], int32_t duration, uint32_t flags) {
  if (!pos || !rot) {
    err_Message("d3t_MoveObjectTo(): no target");
    return 0;
  }
  return d3t_MoveObject(o, pos[0], pos[1], pos[2], rot[0], rot[1], rot[2], duration, flags);
}

int d3t_MoveCameraTo(d3_Object* o, int32_t duration) {
  d3_Object* cam = CurrentCamera();
  if (!o || !cam) {
    err_Message("d3t_MoveCameraTo(): no object or no camera");
    return 0;
  }
  // The object's own Position and Rotation are the target, and the camera always turns the short
  // way.
  return d3t_MoveObjectTo(cam, o->Position, o->Rotation, duration, kShortWay);
}

int d3t_MoveObjectAlongPath(int32_t duration, int count, const char* name, ...) {
  d3_Object* cam = CurrentCamera();
  if (d3t_CameraFlightActive || !cam || count < 1 || count >= kMaxKeys) return 0;
  d3_Object* found[kMaxKeys];
  int n = 0;
  va_list ap;
  va_start(ap, name);
  const char* s = name;
  bool missing = false;
  for (int i = 0; i < count; i++) {
    // The count includes the named parameter, so count - 1 further strings must follow. An empty
    // or null string is skipped but still uses up its place.
    if (i > 0) s = va_arg(ap, const char*);
    if (!s || !*s) continue;
    d3_Object* o = d3_FindObject(nullptr, D3_MASK_POINT | D3_MASK_MESH | D3_MASK_DUMMY, nullptr, s);
    if (!o) {
      missing = true;
      continue;
    }
    found[n++] = o;
  }
  va_end(ap);
  // One unknown name cancels the whole flight, and the camera stays untouched.
  if (missing || n == 0) return 0;
  float pos[kMaxKeys][3] = {}, rot[kMaxKeys][3] = {};
  for (int i = 0; i < n; i++) {
    const d3_Object* o = found[i];
    // An object without a second transform keeps zero offsets, so its key is the camera's starting
    // state.
    if (!(o->Flags & D3F_SECONDTRANSFORM)) continue;
    for (int k = 0; k < 3; k++) {
      // With D3F_SECONDTRANSFORM set, Colour is read as a position and LightParams as a rotation.
      pos[i][k] = o->Colour[k] - cam->Position[k];
      rot[i][k] = o->LightParams[k] - cam->Rotation[k];
    }
  }
  d3_ObjAnim* a = FlightFromDeltas(cam, duration, n, pos, rot);
  if (!a) return 0;
  StartCameraFlight(a);
  return 1;
}

d3_ObjAnim* d3t_CreateFlightAnim(d3_Object* o, int32_t duration, int count, d3_Object** objects) {
  if (!o || !objects || count < 1) return nullptr;
  float pos[kMaxKeys][3] = {}, rot[kMaxKeys][3] = {};
  int n = 0;
  // Null entries are skipped, and targets beyond the 63 that fit are ignored.
  for (int i = 0; i < count && n < kMaxKeys - 1; i++) {
    if (!objects[i]) continue;
    float w[3];
    WorldPos(objects[i], w);
    for (int k = 0; k < 3; k++) {
      pos[n][k] = w[k] - o->Position[k];
      // Every key turns the object to rotation zero, whatever the rotation of the target. The
      // animation is returned without being recorded as a camera flight.
      rot[n][k] = 0 - o->Rotation[k];
    }
    n++;
  }
  return n ? FlightFromDeltas(o, duration, n, pos, rot) : nullptr;
}

d3_Object* d3t_FindObjectByName(const char* name, uint32_t flags) {
  if (!name) return nullptr;
  uint32_t mask = D3_MASK_POINT | D3_MASK_MESH;
  // Hidden objects and dummies are searched only when bit 2 is set.
  if (flags & 2) mask |= D3_MASK_HIDDEN | D3_MASK_DUMMY;
  return d3_FindObjectNoCase(nullptr, mask, nullptr, name);
}

// ------------------------------------------------------------- animations

int d3t_PlayObjectAnim(d3_Object* o, const char* name, uint32_t flags) {
  if (!o || !name || !*name) return 0;
  char base[64];
  BaseName(name, base, sizeof base);
  if (o->Model && o->Model->Stock) {
    // The stream is loaded from file only when none is known under its base name.
    if (!d3_FindAnimStream(base)) {
      // The stream's file: the name as given, with ".baf" when it has no extension.
      char file[VFS_PATH_SIZE];
      const char* dot = strrchr(name, '.');
      const char* slash = strrchr(name, '\\');
      if (!slash) slash = strrchr(name, '/');
      // A dot counts as an extension only after the last slash: "figs.v2/walk" becomes
      // "figs.v2/walk.baf", while "walk.baf" stays as it is.
      snprintf(file, sizeof file, "%s%s", name, dot && (!slash || dot > slash) ? "" : ".baf");
      d3_LoadAnimStream(file, base, 0);
    }
    // The stream is looked up again because loading may have failed. If it is missing or does not
    // start, the object animation below is tried.
    if (d3_FindAnimStream(base) && d3_StartMorphAnim(o->Model, base, AnimMode(0, flags), 0, D3M_RUNNING)) return 1;
  }
  d3_ObjAnim* a = d3_LoadObjectAnim(base, o, 1);
  if (!a) return 0;
  // The flags change the mode the animation came with, whereas a morph animation starts from mode
  // 0.
  a->Mode = AnimMode(a->Mode, flags);
  return 1;
}

int d3t_StopObjectAnim(d3_Object* o, const char* name) {
  if (!o || !name) return 1;
  if (o->DrawData)
    for (d3_ModelSlot& s : o->DrawData->Models)
      if (s.Stock) d3_StopMorphAnim(&s, name);
  d3_MarkObjectDirty(o, 1);
  return 1;
}

int d3t_StopAllAnims(d3_Object* o) {
  if (!o) return 1;
  if (o->DrawData)
    for (d3_ModelSlot& s : o->DrawData->Models)
      if (s.Stock) d3_StopMorphAnim(&s, nullptr);
  d3_MarkObjectDirty(o, 1);
  return 1;
}

// -------------------------------------------------------------- universes

int d3_CountUniverses() {
  // The result is the index of the first universe neither in use nor reserved, or -1 when there is
  // none; it is not a total.
  for (int i = 0; i < D3_UNIVERSES; i++)
    if (!d3_Universes[i].InUse && !d3_Universes[i].Reserved) return i;
  return -1;
}

int d3_GetUniverseIndex(const d3_Universe* u) {
  if (!u) return -1;
  // Compares addresses, so only a pointer to an element of d3_Universes gets an index.
  for (int i = 0; i < D3_UNIVERSES; i++)
    if (u == &d3_Universes[i]) return i;
  return -1;
}

int d3_CameraFlight() { return d3t_CameraFlight != nullptr; }

void d3t_Update() {
  if (d3t_CameraFlight) {
    // The flight belongs to a camera's keyframe slot; one that some other
    // code freed or replaced is no flight any more.
    d3_Object* owner = nullptr;
    // Ownership is checked before the flight is read, since the pointer may refer to an animation
    // that has already been freed.
    for (d3_Object* c : {d3_ActiveCamera, d3_Camera})
      if (c && c->ObjAnim == d3t_CameraFlight) owner = c;
    if (!owner) {
      StartCameraFlight(nullptr);
    } else if (d3t_CameraFlight->Mode & D3A_FINISHED) {
      d3_FreeObjAnim(owner);
      StartCameraFlight(nullptr);
    } else {
      // The flag is raised again on each update while the flight lasts, so clearing the flag alone
      // does not end it.
      d3t_CameraFlightActive = 1;
    }
  }
  if (d3t_Sunbeams && d3t_Sunbeams->Universe == d3_CurUniversePtr) d3t_UpdateSunbeams(d3t_Sunbeams);
}

// ------------------------------------------------------ heights and boxes

int d3t_GetObjectHeightRange(d3_Object* o, float* lowest, float* highest) {
  // Both outputs are zeroed before the checks, so they are defined even when 1 is returned for
  // failure.
  if (lowest) *lowest = 0;
  if (highest) *highest = 0;
  if (!o || o->Kind != D3_KIND_MESH) return 1;
  float c[8][3];
  if (!WorldBox(o, c)) return 1;
  float lo = c[0][1], hi = c[0][1];
  for (auto& p : c) lo = std::min(lo, p[1]), hi = std::max(hi, p[1]);
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
  return 0;
}

int d3t_GetFootprint(d3_Object* o, float height, float c1[3], float c2[3], float c3[3], float c4[3]) {
  if (!o || o->Kind != D3_KIND_MESH || !o->Model || !o->DrawData || !d3_Geometry || !d3_Geometry->Faces) return 1;
  const float (*pts)[3] = nullptr;
  const d3_PickFace* faces = nullptr;
  int np = 0, nf = 0;
  if (!d3_Geometry->Faces(o->Model, &pts, &np, &faces, &nf) || np <= 0) return 1;
  d3_ValidateWorldMatrix(o);
  const float* m = o->DrawData->WorldMatrix;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (int i = 0; i < np; i++) {
    float w[3];
    d3_TransformPoint(pts[i], m, w);
    // Points are chosen by their world height, but the extents are taken in model space. The
    // rectangle therefore turns with the object instead of lying along the world axes.
    if (w[1] > height) continue;
    for (int k = 0; k < 3; k++) {
      lo[k] = any ? std::min(lo[k], pts[i][k]) : pts[i][k];
      hi[k] = any ? std::max(hi[k], pts[i][k]) : pts[i][k];
    }
    any = true;
  }
  if (!any) return 1;
  // The corners run around the rectangle, the order in which d3t_FloorQuadRange splits its quad
  // into triangles.
  const float corner[4][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]}, {lo[0], lo[1], hi[2]}};
  float* out[4] = {c1, c2, c3, c4};
  for (int i = 0; i < 4; i++)
    if (out[i]) d3_TransformPoint(corner[i], m, out[i]);
  return 0;
}

int d3t_GetObjectCenter(d3_Object* o, d3_Object*, float centre[3], float* radius) {
  float c[8][3];
  if (!o || !o->Model || !centre || !radius || !WorldBox(o, c)) return 0;
  centre[0] = centre[1] = centre[2] = 0;
  // The centre is the mean of the eight corners, and the radius reaches the farthest of them.
  // Unlike the height range, success is 1 here.
  for (auto& p : c)
    for (int k = 0; k < 3; k++) centre[k] += p[k] / 8;
  float r = 0;
  for (auto& p : c) {
    const float dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
    r = std::max(r, sqrtf(dx * dx + dy * dy + dz * dz));
  }
  *radius = r;
  return 1;
}

void d3t_GetObjectBox(float mn[3], float mx[3], d3_Object* o) {
  if (!mn || !mx) return;
  BoxArg b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}, false};
  // The walk covers the object and everything below it, so children widen the box.
  if (o) d3_WalkObjects(o->Universe ? o->Universe : d3_CurUniversePtr, o, D3_MASK_ALL | D3_MASK_SUBTREE, BoxCb, &b);
  if (!b.any) {
    // Nothing below the object has a model: the box shrinks to its position.
    float p[3] = {0, 0, 0};
    if (o) WorldPos(o, p);
    memcpy(mn, p, sizeof p);
    memcpy(mx, p, sizeof p);
    return;
  }
  memcpy(mn, b.lo, sizeof b.lo);
  memcpy(mx, b.hi, sizeof b.hi);
}

float d3t_GetGroundHeight(const float pos[3]) {
  const d3_Supermap* map = d3_CurUniversePtr ? static_cast<const d3_Supermap*>(d3_CurUniversePtr->Supermap) : nullptr;
  if (!pos || !map || !map->Heights || map->Size <= 0) return 0.0f;
  int c = 0, r = 0;
  float here = 0;
  if (!d3sm_3D2SuperMap(map, pos, &c, &r, &here)) return 0.0f;
  const int n = map->Size;
  float sum = 0;
  // Averages 8 by 8 samples, from four before the cell to three after it in each direction.
  for (int dr = -4; dr < 4; dr++)
    for (int dc = -4; dc < 4; dc++) {
      const int cc = c + dc, rr = r + dr;
      // The outer ring and beyond the grid hold no height of their own.
      if (cc <= 0 || rr <= 0 || cc >= n - 1 || rr >= n - 1)
        sum += here;
      else
        sum += (float)map->Heights[rr * n + cc] * map->Unit + map->Origin[1];
    }
  return sum / 64.0f;
}

int d3t_FloorQuadRange(const d3_Floor* f, float* lowest, float* highest, const float c1[3], const float c2[3],
                       const float c3[3], const float c4[3]) {
  if (!f || !f->Heights || f->Size <= 0 || !c1 || !c2 || !c3 || !c4 || f->ColumnStep[0] == 0 || f->RowStep[2] == 0)
    return 1;
  const int n = f->Size;
  const float* in[4] = {c1, c2, c3, c4};
  float g[4][2];
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (int i = 0; i < 4; i++) {
    // World to grid coordinates: x 25 with origin 5 and column step 10 gives column 2. The zero
    // steps refused above would divide by zero here.
    g[i][0] = (in[i][0] - f->Origin[0]) / f->ColumnStep[0];
    g[i][1] = (in[i][2] - f->Origin[2]) / f->RowStep[2];
    for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], g[i][k]), hi[k] = std::max(hi[k], g[i][k]);
  }
  // The range is clamped to the grid. A quad wholly outside leaves the start past the end and
  // returns 1.
  const int x0 = std::max(0, (int)floorf(lo[0])), x1 = std::min(n - 1, (int)ceilf(hi[0]));
  const int z0 = std::max(0, (int)floorf(lo[1])), z1 = std::min(n - 1, (int)ceilf(hi[1]));
  if (x0 > x1 || z0 > z1) return 1;
  // These start values suit raw heights from 0 to 255; hmax still at -1 afterwards means that no
  // sample was taken.
  int hmin = 256, hmax = -1;
  auto take = [&](int x, int z) {
    const int h = f->Heights[z * n + x];
    hmin = std::min(hmin, h), hmax = std::max(hmax, h);
  };
  for (int z = z0; z <= z1; z++)
    for (int x = x0; x <= x1; x++) {
      const float p[2] = {(float)x, (float)z};
      if (InTriangle(p, g[0], g[1], g[2]) || InTriangle(p, g[0], g[2], g[3])) take(x, z);
    }
  // A quad smaller than a grid quad covers no sample: the points of the
  // grid quads its corners lie in stand for it.
  for (auto& q : g) {
    // This step is done for large quads as well: a corner at column 2.5 adds columns 2 and 3.
    const int x = (int)floorf(q[0]), z = (int)floorf(q[1]);
    for (int dz = 0; dz < 2; dz++)
      for (int dx = 0; dx < 2; dx++)
        if (x + dx >= 0 && x + dx < n && z + dz >= 0 && z + dz < n) take(x + dx, z + dz);
  }
  if (hmax < 0) return 1;
  if (lowest) *lowest = (float)hmin * f->HeightStep[1] + f->Origin[1];
  if (highest) *highest = (float)hmax * f->HeightStep[1] + f->Origin[1];
  return 0;
}

int d3t_FindGroundContacts(d3t_GroundBox* box, d3_Object* o) {
  if (!box || !o || !d3_Geometry) return 1;
  // Lowest and Highest are only ever widened, so the caller must give them starting values. The
  // result is 0 as soon as a mesh with a box was met.
  ContactArg a{box, false};
  d3_WalkObjects(o->Universe ? o->Universe : d3_CurUniversePtr, o, D3_MASK_MESH | D3_MASK_SUBTREE, ContactCb, &a);
  return a.mesh ? 0 : 1;
}

int d3t_PlaceOnGround(d3_Object* o, int keep_without_floor, int on_highest) {
  if (!o) return 1;
  d3_Object* parent = o->Parent;
  if (parent) {
    // Detaching lets Position be used as a world position below. Of the rotation only the turn
    // about Y is kept, so the object stands upright.
    d3_SetParent(o, nullptr);
    d3_SetObjectRotation3f(o, 0, o->Rotation[1], 0);
  }
  // Every exit from here on must go through this, or the object would stay cut off from its
  // parent.
  auto done = [&](int result) {
    if (parent) d3_SetParent(o, parent);
    return result;
  };
  if (!o->Model) return done(1);
  float h0 = 0, h1 = 0;
  if (d3t_GetObjectHeightRange(o, &h0, &h1)) return done(1);
  float c[4][3];
  // Only points in the lowest tenth form the footprint: heights from 2 to 12 use those up to 3.
  // Wide upper parts thus do not count as standing area.
  if (d3t_GetFootprint(o, h0 + (h1 - h0) * 0.1f, c[0], c[1], c[2], c[3])) return done(1);
  const d3_Floor* floor = static_cast<const d3_Floor*>(d3_CurFloor);
  // Starting with lo above hi lets the minimum and maximum work without a floor, and the later
  // comparison shows when nothing was found.
  float lo = 1e35f, hi = -1e35f;
  if (floor) {
    if (d3t_FloorQuadRange(floor, &lo, &hi, c[0], c[1], c[2], c[3])) return done(1);
  } else if (keep_without_floor) {
    return done(1);
  }
  if (!keep_without_floor) {
    // The footprint may be turned, so its bounding rectangle in X and Z is what the neighbours are
    // tested against. The floor's range is the starting point.
    d3t_GroundBox box{c[0][0], c[0][0], c[0][2], c[0][2], lo, hi};
    for (auto& p : c) {
      box.MinX = std::min(box.MinX, p[0]), box.MaxX = std::max(box.MaxX, p[0]);
      box.MinZ = std::min(box.MinZ, p[2]), box.MaxZ = std::max(box.MaxZ, p[2]);
    }
    bool any_mesh = false;
    // The other objects of its chain: for a root every other root of its universe.
    d3_Object* first = nullptr;
    if (parent) {
      first = parent->Child;
    } else {
      d3_Universe* u = o->Universe ? o->Universe : d3_CurUniversePtr;
      // The current universe keeps its chain in the global list head; others start from their own
      // FirstObject.
      first = u == d3_CurUniversePtr ? d3_ListHead.Next : u->FirstObject;
    }
    // A chain ends at null or at the list tail, and for a child also at an entry marked
    // D3F_ISROOT.
    for (d3_Object* s = first; s && s != &d3_ListTail && !(parent && (s->Flags & D3F_ISROOT)); s = s->Next)
      if (s != o && !d3t_FindGroundContacts(&box, s)) any_mesh = true;
    if (!any_mesh && !floor) return done(1);
    lo = box.Lowest, hi = box.Highest;
  }
  if (lo > hi) return done(1);
  const float ground = on_highest ? hi : lo;
  // The object is shifted by the gap between its lowest point and the ground: with h0 2, ground 5
  // and Y 4 the new Y is 7.
  d3_SetObjectPosition3f(o, o->Position[0], ground - h0 + o->Position[1], o->Position[2]);
  d3_MarkObjectDirty(o, 1);
  return done(0);
}

// The tints are each display's own: d3_tools_d8.cpp, d3_tools_dx6.cpp.
