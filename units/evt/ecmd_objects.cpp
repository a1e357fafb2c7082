// The object and scene commands of the script language: create, find, move,
// turn, rename and remove 3D objects of the current universe, load scenes
// and object groups, morph animations, lights and fog, camera and object
// flights, rain, and particle emitters with their settings.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "d3_anim.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3_weather.h"
#include "d3p.h"
#include "d3t.h"
#include "ecmd.h"
#include "evt.h"
#include "mem.h"
#include "tb.h"
#include "vfs.h"

// Template for new emitters: CreateEmitter refills it with the defaults before it passes it on.
// The SetEmitter commands do not touch it; they change the Params of the one emitter they are
// given.
d3p_Params ecmd_EmitterParams;
// Holds the script's value as SetNoTextures received it, without a range check.
int32_t ecmd_NoTextures;

namespace {

// Radians per degree: 90 * kDeg is about 1.5708. Scripts give angles in degrees, while the
// Rotation fields hold radians.
constexpr float kDeg = 0.017453292f;

int32_t I(void* const* a, int i) { return *static_cast<int32_t*>(a[i]); }
float F(void* const* a, int i) { return *static_cast<float*>(a[i]); }
const char* S(void* const* a, int i) { return *static_cast<char**>(a[i]); }

void Error(const char* text) { evt_ReportError(nullptr, nullptr, text); }

// Scripts hold objects by handle: one handle per live object, so that
// asking twice for the same object does not use up the handle table.
int32_t ObjHandle(d3_Object* o) {
  // Null becomes 0, the value that Obj turns back into null, so a failed creation can be handed on
  // by a script without a special case.
  if (!o) return 0;
  int32_t h = evt_FindHandle(EVT_H_OBJECT, o);
  return h ? h : evt_NewHandle(EVT_H_OBJECT, o);
}

// The object of a handle while its record is still alive; null otherwise.
d3_Object* Obj(int32_t h) {
  // Two tests are needed: the handle table may still hold a pointer whose object the engine has
  // removed by another way than KillObject, and m_IsValidPointer catches that. Callers must look
  // the handle up again at every call and not keep the pointer.
  if (!h) return nullptr;
  auto* o = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, h));
  if (!o || !m_IsValidPointer(o)) return nullptr;
  return o;
}

// The same double test as Obj, with d3p_IsLive as the test for a system that ended while a script
// still held its handle.
ParticleSystem* Emitter(int32_t h) {
  if (!h) return nullptr;
  auto* s = static_cast<ParticleSystem*>(evt_HandlePointer(EVT_H_EMITTER, h));
  return s && d3p_IsLive(s) ? s : nullptr;
}

int32_t EmitterHandle(ParticleSystem* s) {
  if (!s) return 0;
  int32_t h = evt_FindHandle(EVT_H_EMITTER, s);
  return h ? h : evt_NewHandle(EVT_H_EMITTER, s);
}

// Either of the two marks counts as a running flight. StopCameraFlight clears both, which ends the
// wait of the flight commands at their next resumed call.
bool FlightRuns() { return d3t_CameraFlightActive || d3t_CameraFlight; }

// A waiting command: the first call starts the work and waits; each resumed
// call waits on while `still` holds.
bool Resumed(evt_Handler h) { return evt_ResumedCommand && evt_ResumedCommand->Handler == h; }
// The marker has to be set again at each call that should go on waiting. Without a current script
// there is nothing to suspend, and the command just returns.
void WaitIf(evt_Handler h, bool still) {
  if (still && evt_CurScript) evt_CurScript->WaitMarker = h;
}

// ------------------------------------------------------------- objects

int32_t CreateObject(void* const* a) {
  const float p[3] = {F(a, 0), F(a, 1), F(a, 2)}, r[3] = {0, 0, 0};
  d3_Object* o = d3_CreateStockObject(nullptr, p, r, S(a, 3));
  d3_RelightObject(o, 0);
  return ObjHandle(o);
}

int32_t CreateObjectAtDummy(void* const* a) {
  d3_Object* d = Obj(I(a, 1));
  if (!d) return 0;
  float p[3];
  // The dummy's position is converted to world coordinates, as the new object is not placed
  // relative to the dummy; the rotation is the dummy's own field as it stands.
  d3_GetWorldPosition(d, d->Position, p);
  d3_Object* o = d3_CreateStockObject(nullptr, p, d->Rotation, S(a, 0));
  d3_RelightObject(o, 0);
  return ObjHandle(o);
}

int32_t CreateObjectGroupAtDummy(void* const* a) {
  d3_Object* d = Obj(I(a, 1));
  if (!d) return 0;
  // Loaded after the dummy is known to exist, so a dead handle leaves no group behind in the
  // scene. Position and rotation are both taken in world terms here.
  d3_Object* g = d3_LoadObjectGroup(S(a, 0), nullptr, nullptr);
  if (!g) return 0;
  float p[3], r[3];
  d3_GetWorldPosition(d, d->Position, p);
  d3_GetWorldRotation(d, r);
  d3_SetObjectPosition(g, p);
  d3_SetObjectRotation(g, r);
  d3_RelightObject(g, 1);
  return ObjHandle(g);
}

int32_t KillObject(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("ecmd_KillObject: Could not find object to kill...");
    return 1;
  }
  // The handle goes first, while the object still exists, so that no handle is left that points to
  // a removed object.
  evt_FreeHandle(I(a, 0));
  d3_RemoveObject(o);
  return 1;
}

int32_t SetPos(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("ecmd_SetPos: Could not find object to set pos...");
    return 1;
  }
  const float p[3] = {F(a, 1), F(a, 2), F(a, 3)};
  d3_SetObjectPosition(o, p);
  return 1;
}

int32_t SetAngle(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("ecmd_SetAngle: Could not find object to set the angle...");
    return 1;
  }
  // The arguments are floats in degrees, unlike the RotateObject commands, which take whole
  // degrees.
  const float r[3] = {F(a, 1) * kDeg, F(a, 2) * kDeg, F(a, 3) * kDeg};
  d3_SetObjectRotation(o, r);
  o->Flags |= D3F_DIRTY;
  return 1;
}

// Shared body of the four move and rotate commands. Position and rotation both start from the
// object's present values and just one of them is changed, so a move keeps the rotation and the
// other way round. The fifth argument goes to d3t_MoveObject unscaled.
int32_t Move(void* const* a, bool relative, bool rotate, const char* error) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error(error);
    return 1;
  }
  float p[3] = {o->Position[0], o->Position[1], o->Position[2]};
  float r[3] = {o->Rotation[0], o->Rotation[1], o->Rotation[2]};
  float* target = rotate ? r : p;
  const float f = rotate ? kDeg : 1.0f;
  // An absolute command counts from 0, a relative one from the present value. Turning by 90 an
  // axis that stands at 1.0 gives 1.0 + 1.5708 = 2.5708; the absolute form gives 1.5708.
  for (int i = 0; i < 3; i++) target[i] = (relative ? target[i] : 0.0f) + (float)I(a, 1 + i) * f;
  d3t_MoveObject(o, p[0], p[1], p[2], r[0], r[1], r[2], I(a, 4), 0);
  return 1;
}
int32_t MoveObject(void* const* a) { return Move(a, false, false, "ecmd_MoveObject: Could not find object to move..."); }
int32_t RotateObject(void* const* a) {
  return Move(a, false, true, "ecmd_RotateObject: Could not find object to rotate...");
}
int32_t MoveObjectRelative(void* const* a) {
  return Move(a, true, false, "ecmd_MoveObjectRelative: Could not find object to move...");
}
int32_t RotateObjectRelative(void* const* a) {
  return Move(a, true, true, "ecmd_RotateObjectRelative: Could not find object to rotate...");
}

int32_t SetAmbiente(void* const* a) {
  for (int i = 0; i < 3; i++) d3_Ambient[i] = (float)I(a, i);
  // The floor light is refreshed after all three components are stored, so that it is worked out
  // from the whole new ambient colour.
  d3_RefreshFloorLight(1);
  return 1;
}

int32_t LightCalc(void* const* a) {
  // Just the low byte is passed on: 256 acts like 0.
  d3_RefreshFloorLight(I(a, 0) & 255);
  return 1;
}

int32_t ReplaceObject(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("ecmd_ReplaceObject: Could not find object to replace...");
    return 1;
  }
  d3_ReplaceObjectGeometry(o, S(a, 1));
  // The object is lit again after the exchange because the lighting done before belonged to the
  // old geometry.
  d3_RelightObject(o, 0);
  return 1;
}

int32_t LoadScene(void* const* a) {
  // A failure is reported but not returned: the command is registered without a result, so a
  // script cannot test for it.
  if (!d3_LoadScene(S(a, 0), nullptr, nullptr)) Error("ecmd_LoadScene: Could not find scene on disk...");
  return 1;
}

// ------------------------------------------------------ morph animations

// Finds or loads the stream of "name.baf" and starts it on the object's
// model; null when nothing could start.
d3_MorphSlot* StartAnim(d3_Object* o, const char* name, uint8_t first, uint8_t flags) {
  // A missing object, an object without a model and an empty name all end here quietly; callers
  // that want a message must report it themselves.
  if (!o || !o->Model || !name || !*name) return nullptr;
  char file[128], base[128];
  // The suffix is added here, so scripts name the animation without it: "walk" gives "walk.baf".
  // Names may have up to 123 characters; with a longer one the suffix no longer fits into the 128
  // bytes.
  snprintf(file, sizeof file, "%s.baf", name);
  snprintf(base, sizeof base, "%s", file);
  GetFileBaseName(base);
  // The stream is looked up by its base name first, so a second object with the same animation
  // uses the loaded stream and the disk is not read again.
  if (!d3_FindAnimStream(base) && !d3_LoadAnimStream(file, base, 1)) return nullptr;
  // The third argument packs two bytes, first in bits 0 to 7 and flags in bits 8 to 15: first 1
  // with flags 0x10 gives 0x1001, with 0x18 it gives 0x1801.
  return d3_StartMorphAnim(o->Model, base, (uint32_t)first | ((uint32_t)flags << 8), 1, 2);
}

bool MorphPlays(d3_Object* o) {
  // The waiting commands ask this again at every resumed call, and the object may be gone by then.
  // A lost object or model counts as not playing, so the script goes on instead of waiting for
  // ever.
  if (!o || !m_IsValidPointer(o) || !o->Model) return false;
  for (void* m : o->Model->Morph)
    if (m && (static_cast<d3_MorphSlot*>(m)->Control & D3M_RUNNING)) return true;
  return false;
}

int32_t AttachAnim(void* const* a);
int32_t AttachAnim(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  // A resumed call must not reach StartAnim, or the animation would begin anew each time and the
  // wait would not end.
  if (Resumed(AttachAnim)) {
    WaitIf(AttachAnim, MorphPlays(o));
    return 0;
  }
  // Any third argument but 0 selects flags 0x10, and 0 selects 0x18. A start that fails returns
  // without a wait and without a message, unlike AttachAnimLooped.
  if (!StartAnim(o, S(a, 1), 1, I(a, 2) ? 0x10 : 0x18)) return 0;
  WaitIf(AttachAnim, MorphPlays(o));
  return 0;
}

int32_t PreloadAnim(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  // Starting the animation brings its stream into memory, and stopping it at once leaves the
  // object as the caller wants it. StartAnim's success also proves that o and its model are not
  // null.
  if (StartAnim(o, S(a, 1), 1, 0x10)) {
    char base[128];
    // Builds the base name in the same way as StartAnim, as the stop has to name the stream that
    // was started.
    snprintf(base, sizeof base, "%s.baf", S(a, 1));
    GetFileBaseName(base);
    d3_StopMorphAnim(o->Model, base);
  }
  return 0;
}

int32_t AttachAnimLooped(void* const* a);
int32_t AttachAnimLooped(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (Resumed(AttachAnimLooped)) {
    WaitIf(AttachAnimLooped, MorphPlays(o));
    return 0;
  }
  const int32_t loops = I(a, 2);
  // The loop count has to fit into one byte: 256 would become 0. A count of exactly 1 gets the
  // flags 0x10, any other count gets 0.
  if (!StartAnim(o, S(a, 1), (uint8_t)(loops & 255), loops == 1 ? 0x10 : 0)) {
    // Tells a missing animation from the quiet cases: with no object, no model or an empty name
    // nothing is reported.
    if (o && o->Model && S(a, 1)[0]) Error("AttachAnimLooped(): Could not find animation-file...");
    return 0;
  }
  WaitIf(AttachAnimLooped, MorphPlays(o));
  return 0;
}

// Result list of a name search. The objects are gathered first and changed after the walk, so the
// walk does not run over objects that are being altered. Callers keep it static, as 1024 pointers
// take 8 KB on a 64-bit machine; each sets part and count anew before use.
struct NameWalk {
  const char* part;
  d3_Object* found[1024];
  int count;
};

signed char Collect(d3_Object* o, void* arg) {
  auto* w = static_cast<NameWalk*>(arg);
  // A match anywhere in the name counts: "tree" finds "oldtree2", and an empty text finds every
  // object. Matches after the first 1024 are passed over, though the walk runs on.
  if (w->count < 1024 && strstr(o->Name, w->part)) w->found[w->count++] = o;
  return 1;
}

int32_t AttachAnimLoopedToAll(void* const* a) {
  static NameWalk w;
  w.part = S(a, 0);
  w.count = 0;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, Collect, &w);
  const int32_t loops = I(a, 2);
  for (int i = 0; i < w.count; i++) {
    d3_MorphSlot* m = StartAnim(w.found[i], S(a, 1), (uint8_t)(loops & 255), loops == 1 ? 0x10 : 0);
    // More than one frame is required because the remainder is taken by FrameCount - 1, which
    // would be 0 for a single frame.
    if (m && I(a, 3) && m->Stream && m->Stream->FrameCount > 1) {
      // A different start frame for each: a local choice of what this
      // machine shows.
      m->Current = LocalRandomNext() % (m->Stream->FrameCount - 1);
      // The draw stops one short of the last frame so that Next exists too: with 10 frames Current
      // is 0 to 8 and Next 1 to 9.
      m->Next = m->Current + 1;
    }
  }
  return 0;
}

int32_t DetachAnimFromAll(void* const* a) {
  static NameWalk w;
  w.part = S(a, 0);
  w.count = 0;
  // Hidden objects are included here, while AttachAnimLoopedToAll leaves them out; an object
  // hidden after its animation began is thus reached as well.
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, Collect, &w);
  for (int i = 0; i < w.count; i++) d3t_StopAllAnims(w.found[i]);
  return 1;
}

// ------------------------------------------------------------- lookups

int32_t GetObjectHandle(void* const* a) {
  d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_DUMMY, nullptr, S(a, 0));
  if (!o) {
    char t[160];
    // snprintf cuts a long object name to the buffer, so the message may end early but stays
    // terminated.
    snprintf(t, sizeof t, "GetObjectHandle: Could not find object '%s'", S(a, 0));
    Error(t);
    return 0;
  }
  return ObjHandle(o);
}

struct RndWalk {
  const char* text;
  d3_Object* found[32];
  int count;
};

signed char CollectRnd(d3_Object* o, void* arg) {
  auto* w = static_cast<RndWalk*>(arg);
  if (strstr(o->Name, w->text)) {
    w->found[w->count++] = o;
    // Returning 0 ends the walk once the list is full. The pick is then made among the first 32
    // matches in walk order, and later ones cannot be chosen.
    if (w->count == 32) return 0;
  }
  return 1;
}

int32_t PickRandom(RndWalk* w) {
  // With no match the generator is not advanced. Where the shared generator is drawn, the count
  // must be equal on all machines, or the same draw would pick different objects.
  if (!w->count) return 0;
  // A draw of the lockstep generator only inside a command (see rnd).
  return ObjHandle(w->found[RandomNextWhereShared() % w->count]);
}

int32_t GetRndObjectHandle(void* const* a) {
  RndWalk w{S(a, 0), {}, 0};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_DUMMY, CollectRnd, &w);
  return PickRandom(&w);
}

int32_t GetRndSubObjectHandle(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  // A dead parent handle gives 0 without a message, whereas GetSubObjectHandle reports it.
  if (!o) return 0;
  RndWalk w{S(a, 1), {}, 0};
  d3_WalkObjects(d3_CurUniversePtr, o, D3_MASK_MESH | D3_MASK_DUMMY | D3_MASK_SUBTREE, CollectRnd, &w);
  return PickRandom(&w);
}

int32_t GetSubObjectHandle(void* const* a) {
  d3_Object* start = Obj(I(a, 0));
  // A dead start object and a name that is not found below it end in the same message and the
  // result 0.
  d3_Object* o = start ? d3_FindObject(start, D3_MASK_MESH | D3_MASK_DUMMY, nullptr, S(a, 1)) : nullptr;
  if (!o) {
    char t[160];
    snprintf(t, sizeof t, "GetSubObjectHandle: Could not find object '%s'", S(a, 1));
    Error(t);
    return 0;
  }
  return ObjHandle(o);
}

int32_t SetNoTextures(void* const* a) {
  ecmd_NoTextures = I(a, 0);
  return 1;
}

int32_t SetLightSet(void* const* a) {
  d3_SetDayPhase(I(a, 0), 1.0f, 1.0f, 0);
  return 1;
}

int32_t SetFogSet(void* const* a) {
  // The third argument is a percentage: 50 becomes 0.5, and values outside 0 to 100 are held at 0
  // or 1.
  float t = (float)I(a, 2) * 0.01f;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  d3_SetFogPhase(I(a, 0), I(a, 1), t);
  return 1;
}

// -------------------------------------------------------------- flights

int32_t CameraFlight(void* const* a) {
  // The 2 is the number of names that follow and must agree with them. This flight does not wait:
  // the script goes on while the camera moves. A time of 1000 is passed as 58.
  if (!d3t_MoveObjectAlongPath(I(a, 0) / 17, 2, S(a, 1), S(a, 2)))
    Error("CameraFlight(): Could not find one or few dummies");
  return 1;
}

int32_t ZoomOnObject(void* const* a);
int32_t ZoomOnObject(void* const* a) {
  if (Resumed(ZoomOnObject)) {
    WaitIf(ZoomOnObject, FlightRuns());
    return 1;
  }
  d3_Object* o = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_DUMMY | D3_MASK_POINT, nullptr, S(a, 1));
  // An unknown name starts nothing and is not reported. The wait below still holds if a flight
  // from elsewhere is running.
  if (o) d3t_MoveCameraTo(o, I(a, 0) / 17);
  WaitIf(ZoomOnObject, FlightRuns());
  return 1;
}

// Body of the two flights with six names. self must be the very command that calls it: Resumed
// compares it with the resumed handler, and a wrong one would start the flight again at each
// resumed call. The divisor sets the length: 1400 gives 82 with 17 and 100 with 14.
int32_t Flight6(void* const* a, int divisor, bool report, evt_Handler self) {
  if (Resumed(self)) {
    WaitIf(self, FlightRuns());
    return 1;
  }
  // The flight is started on the left of the &&, so it runs whatever report says; report just
  // decides whether a failure is told.
  if (!d3t_MoveObjectAlongPath(I(a, 0) / divisor, 6, S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6)) &&
      report)
    Error("CameraFlight(): Could not find one or few dummies");
  WaitIf(self, FlightRuns());
  return 1;
}
int32_t CameraFlightEnhanced(void* const* a);
int32_t CameraFlightEnhanced(void* const* a) { return Flight6(a, 17, true, CameraFlightEnhanced); }
int32_t NewCameraFlight(void* const* a);
int32_t NewCameraFlight(void* const* a) { return Flight6(a, 14, false, NewCameraFlight); }

int32_t ObjectFlight(void* const* a);
int32_t ObjectFlight(void* const* a) {
  if (Resumed(ObjectFlight)) {
    WaitIf(ObjectFlight, FlightRuns());
    return 1;
  }
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("ObjectFlight(): Could not find object");
    return 1;
  }
  // Names not found leave their entry empty; the flight passes over them.
  d3_Object* dummies[5] = {};
  int found = 0;
  for (int i = 0; i < 5; i++) {
    dummies[i] = d3_FindObject(nullptr, D3_MASK_MESH | D3_MASK_DUMMY, nullptr, S(a, 2 + i));
    if (dummies[i]) found++;
  }
  d3_Object* list[5] = {};
  int n = 0;
  for (d3_Object* d : dummies)
    if (d) list[n++] = d;
  // list holds the found dummies without gaps in the order of the names: if just the first and
  // third exist, it is {first, third} and found is 2. With none found no flight is created.
  if (found) d3t_CreateFlightAnim(o, I(a, 1) / 14, found, list);
  WaitIf(ObjectFlight, FlightRuns());
  return 1;
}

int32_t SetCameraToDummy(void* const* a) {
  d3_Object* d = d3t_FindObjectByName(S(a, 0), 2);
  // d3_Camera is preferred and d3_ActiveCamera used when it is null; StopCameraFlight chooses in
  // the same way, so both act on the same camera.
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  if (!d || !cam) {
    char t[160];
    snprintf(t, sizeof t, "SetCameraToDummy(): Could not find Cameradummy '%s'!", S(a, 0));
    Error(t);
    return 1;
  }
  // For these dummies the camera's position is read from Colour and its rotation from LightParams,
  // not from Position and Rotation.
  d3_SetObjectPosition(cam, d->Colour);
  d3_SetObjectRotation(cam, d->LightParams);
  return 1;
}

int32_t StopCameraFlight(void* const*) {
  d3_Object* cam = d3_Camera ? d3_Camera : d3_ActiveCamera;
  if (cam) d3_FreeObjAnim(cam);
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightActive = 0;
  return 1;
}

// ----------------------------------------------------------------- rain

int32_t CreateRain(void* const* a) {
  // The new rain is made before the old one is removed, so a failure leaves the running rain as it
  // was.
  d3t_RainInfo* r = d3t_CreateRain(I(a, 0));
  if (!r) return 0;
  // The frame draws the rain scripts start; a second one replaces the first.
  if (d3t_ScriptRain) {
    d3t_RainInfo* old = d3t_ScriptRain;
    // The old rain's handle is freed before the rain itself, so a script that still holds the
    // number cannot reach the destroyed record.
    evt_FreeHandle(evt_FindHandle(EVT_H_RAIN, old));
    d3t_DestroyRain(old);
  }
  d3t_ScriptRain = r;
  return evt_NewHandle(EVT_H_RAIN, r);
}

int32_t DeleteRain(void* const* a) {
  auto* r = static_cast<d3t_RainInfo*>(evt_HandlePointer(EVT_H_RAIN, I(a, 0)));
  if (!r) return 0;
  evt_FreeHandle(I(a, 0));
  d3t_DestroyRain(r);
  return 0;
}

// ------------------------------------------------------------ particles

// The blood of "CreateParticle": a fountain that falls and starts again at
// the top. The previous position lies in the first wobble phases, the
// birth tick in the last-update word.
void BloodStart(d3p_Particle* p) {
  const float r1 = (float)LocalRandomNext() / 32767.0f, r2 = (float)LocalRandomNext() / 32767.0f;
  // For r1 and r2 between 0 and 1 the sideways speed is -0.1 to 0.1 and the second component -0.1
  // to -0.3. The third is chosen so that the last two add up to -0.5, which makes it -0.4 to -0.2.
  p->Velocity[0] = r1 * 0.2f - 0.1f;
  p->Velocity[1] = 0.1f - (r2 + 1) * 0.2f;
  p->Velocity[2] = -0.5f - p->Velocity[1];
}

bool BloodUpdate(ParticleSystem* s, uint32_t t) {
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    // The velocity is added once per update and not scaled by time, so the speed on screen follows
    // the rate of updates.
    for (int k = 0; k < 3; k++) p->Drawn[k] = p->Phase[k] + p->Velocity[k];
    // LastTick changes at a rebirth and not at each update, so d is the particle's age: 500 after
    // the birth it is 0.5. Growth and fall therefore get stronger with every update of one life.
    const float d = (float)(int32_t)(t - p->LastTick) * 0.001f;
    p->Size += 2 * d;
    p->Velocity[1] -= d;
    if (p->Drawn[1] < 0) {
      p->Drawn[0] = 0;
      p->Drawn[1] = 100;
      p->Drawn[2] = 0;
      BloodStart(p);
      p->LastTick = t;
      p->Size = s->BaseSize;
    }
    // Keeps the three floats of this position as the start of the next update.
    memcpy(p->Phase, p->Drawn, 12);
    // Transparent up to a height of about 13.3, then rising: 20 gives 10 and the rebirth height
    // 100 gives 130. The clamp comes before the cast, as a float outside the range of uint8_t has
    // no defined conversion.
    const float alpha = p->Drawn[1] * 1.5f - 20;
    p->Colour[3] = (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  }
  return true;
}

int32_t CreateParticle(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) return 0;
  ParticleSystem* s = d3p_Create(100, "blut", 196735, 1.0f, o, BloodUpdate);
  if (!s) return 0;
  const uint32_t now = d3_Now();
  for (int i = 0; i < s->Count; i++) {
    d3p_Particle* p = &s->Particles[i];
    p->Drawn[0] = p->Drawn[2] = 0;
    // Spreads the particles over heights of 0 to 15.84 for 100 of them, so they do not all reach
    // the ground in the same update.
    p->Drawn[1] = 0.16f * (float)i;
    // Phase must be filled before the first update, because BloodUpdate reads it as the previous
    // position.
    memcpy(p->Phase, p->Drawn, 12);
    BloodStart(p);
    p->LastTick = now;
    p->Flags |= D3P_ALIVE;
    const float alpha = p->Drawn[1] * 1.5f - 20;
    p->Colour[3] = (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  }
  return EmitterHandle(s);
}

int32_t KillHandle(void* const* a, const char* error) {
  ParticleSystem* s = Emitter(I(a, 0));
  if (!s) {
    Error(error);
    return 0;
  }
  // The handle is given up before the system is destroyed, as in KillObject. Both kill commands
  // accept any live emitter handle, whichever command made it.
  evt_FreeHandle(I(a, 0));
  d3p_Destroy(s);
  return 0;
}
int32_t KillParticle(void* const* a) { return KillHandle(a, "ecmd_KillParticle: invalid handle..."); }
int32_t KillEmitter(void* const* a) { return KillHandle(a, "KillEmitter: invalid handle..."); }

void DefaultParams(d3p_Params* p, int kind) {
  // Everything not set below starts at 0, among it velocity, acceleration and the amplitudes, so a
  // new emitter shows no such motion until a setter asks for it.
  memset(p, 0, sizeof *p);
  p->Kind = kind;
  p->Size[0] = 10.0f;
  p->Size[1] = 50.0f;
  p->Size[2] = 30.0f;
  p->Direction[1] = 1.0f;
  p->TriggerAmount = 1.0f;
  p->Alpha = 255.0f;
  p->FadeIn = 20;
  p->FullUntil = 160;
  p->Lifetime = 180;
  p->Colour[0] = p->Colour[1] = p->Colour[2] = 255;
  p->EmitterFlags = D3P_INITFILL;
}

int32_t CreateEmitter(void* const* a) {
  const int32_t kind = I(a, 0);
  if (kind < 0 || kind > 2) return 0;
  const int32_t count = I(a, 2);
  // The count is checked before anything is created and reported with its limits; a bad kind just
  // returns 0.
  if (count <= 0 || count > D3P_BUFFER_POINTS) {
    char t[128];
    snprintf(t, sizeof t, "CreateEmitter: %d particles are outside 1 .. %d", count, (int)D3P_BUFFER_POINTS);
    Error(t);
    return 0;
  }
  DefaultParams(&ecmd_EmitterParams, kind);
  // Bits 0 to 7 come from the sixth argument. Bit 17 is always set, and bit 16 is the lowest bit
  // of the seventh: 5 and 1 give 0x30005, 5 and 0 give 0x20005.
  const uint32_t flags = (uint32_t)(I(a, 5) & 255) | ((2u + (uint32_t)(I(a, 6) & 1)) << 16);
  const float zero[3] = {0, 0, 0};
  ParticleSystem* s =
      d3p_CreateEmitter(Obj(I(a, 1)), zero, count, S(a, 4), flags, (float)I(a, 3), &ecmd_EmitterParams);
  // The object may be missing: Obj then gives null, and the emitter is requested without one at
  // the zero position.
  return EmitterHandle(s);
}

// Each setter: the emitter or the command's "invalid handle" error.
#define EMITTER(name)                          \
  ParticleSystem* s = Emitter(I(a, 0));        \
  if (!s) {                                    \
    Error(name ": invalid handle...");         \
    return 0;                                  \
  }                                            \
  d3p_Params& q = s->Params;

// Lets scripts give fractions as whole numbers: 150 with a factor of 0.01 is 1.5.
float V(void* const* a, int i, float f) { return (float)I(a, i) * f; }
// Just the lowest bit counts, so 1 means on but 2 means off.
uint8_t Bit(void* const* a, int i) { return (uint8_t)(I(a, i) & 1); }
void SetBit(uint8_t* field, uint8_t mask, bool on) { *field = (uint8_t)(on ? (*field | mask) : (*field & ~mask)); }

// EMITTER declares s and q and leaves the command when the handle is dead; each setter therefore
// needs the handle as its first argument, and its values start at argument 1.
int32_t SetEmitterAmplitude(void* const* a) {
  EMITTER("SetEmitterAmplitude")
  for (int i = 0; i < 3; i++) q.Amplitude[i] = V(a, 1 + i, 0.01f);
  q.SizeAmplitude = V(a, 4, 0.01f);
  q.AlphaAmplitude = V(a, 5, 0.01f);
  return 0;
}
int32_t SetEmitterPhasespeed(void* const* a) {
  EMITTER("SetEmitterPhasespeed")
  for (int i = 0; i < 3; i++) q.PhaseSpeed[i] = V(a, 1 + i, 0.01f);
  q.SizePhaseSpeed = V(a, 4, 0.01f);
  q.AlphaPhaseSpeed = V(a, 5, 0.01f);
  return 0;
}
// Hundredths: 100 gives 1.0, the length of the default direction.
int32_t SetEmitterDirection(void* const* a) {
  EMITTER("SetEmitterDirection")
  for (int i = 0; i < 3; i++) q.Direction[i] = V(a, 1 + i, 0.01f);
  return 0;
}
int32_t SetEmitterSize(void* const* a) {
  EMITTER("SetEmitterSize")
  for (int i = 0; i < 3; i++) q.Size[i] = V(a, 1 + i, 1.0f);
  return 0;
}
int32_t SetEmitterVelocity(void* const* a) {
  EMITTER("SetEmitterVelocity")
  for (int i = 0; i < 3; i++) q.Velocity[i] = V(a, 1 + i, 0.01f);
  return 0;
}
// Thousandths here, not the hundredths of the velocity commands: 5 gives 0.005.
int32_t SetEmitterAcceleration(void* const* a) {
  EMITTER("SetEmitterAcceleration")
  for (int i = 0; i < 3; i++) q.Acceleration[i] = V(a, 1 + i, 0.001f);
  return 0;
}
int32_t SetEmitterRndVelocity(void* const* a) {
  EMITTER("SetEmitterRndVelocity")
  for (int i = 0; i < 3; i++) q.RndVelocity[i] = V(a, 1 + i, 0.01f);
  return 0;
}
// The first three values are hundredths, while the plane itself is taken in whole units.
int32_t SetEmitterPlane(void* const* a) {
  EMITTER("SetEmitterPlane")
  for (int i = 0; i < 3; i++) q.PlaneBounce[i] = V(a, 1 + i, 0.01f);
  q.Plane = V(a, 4, 1.0f);
  return 0;
}
// The three times are stored unchecked; the defaults 20, 160 and 180 show the rising order they
// are meant to have.
int32_t SetEmitterTimeAndAlpha(void* const* a) {
  EMITTER("SetEmitterTimeAndAlpha")
  q.FadeIn = I(a, 1);
  q.FullUntil = I(a, 2);
  q.Lifetime = I(a, 3);
  q.Alpha = V(a, 4, 1.0f);
  return 0;
}
// The order is turned round: the arguments 1, 2, 3 are stored as Colour {3, 2, 1}. Each value
// keeps its low byte, so 256 becomes 0.
int32_t SetEmitterColor(void* const* a) {
  EMITTER("SetEmitterColor")
  q.Colour[2] = (uint8_t)(I(a, 1) & 255);
  q.Colour[1] = (uint8_t)(I(a, 2) & 255);
  q.Colour[0] = (uint8_t)(I(a, 3) & 255);
  q.ColourRandom = (uint8_t)(I(a, 4) & 255);
  return 0;
}
int32_t SetEmitterFlags(void* const* a) {
  EMITTER("SetEmitterFlags")
  q.TriggerAmount = V(a, 1, 0.01f);
  // The whole byte is written anew, so settings of the single-flag commands are replaced and those
  // commands belong after this one. Arguments 3, 4 and 5 go to bits 5, 6 and 7: 1, 0, 1 add 0xA0.
  q.EmitterFlags = (uint8_t)((I(a, 2) & D3P_TEXMODE) | (Bit(a, 3) << 5) | (Bit(a, 4) << 6) | (Bit(a, 5) << 7));
  // One bit of TriggerFlags is changed and the rest kept, so a trigger already requested by
  // TriggerEmitter is not lost.
  SetBit(&q.TriggerFlags, D3P_TRIGGERONCE, Bit(a, 6));
  return 0;
}
int32_t SetEmitterInitFill(void* const* a) {
  EMITTER("SetEmitterInitFill")
  SetBit(&q.EmitterFlags, D3P_INITFILL, Bit(a, 1));
  return 0;
}
int32_t SetEmitterRebirthFill(void* const* a) {
  EMITTER("SetEmitterRebirthFill")
  SetBit(&q.EmitterFlags, D3P_REBIRTHFILL, Bit(a, 1));
  return 0;
}
// Clears the old mode bits before the new ones go in, and leaves the other flags alone.
int32_t SetEmitterTextureMode(void* const* a) {
  EMITTER("SetEmitterTextureMode")
  q.EmitterFlags = (uint8_t)((q.EmitterFlags & ~D3P_TEXMODE) | (I(a, 1) & D3P_TEXMODE));
  return 0;
}
int32_t SetEmitterIsTrigger(void* const* a) {
  EMITTER("SetEmitterIsTrigger")
  SetBit(&q.EmitterFlags, D3P_ISTRIGGER, Bit(a, 1));
  return 0;
}
int32_t SetEmitterTriggerOnce(void* const* a) {
  EMITTER("SetEmitterTriggerOnce")
  SetBit(&q.TriggerFlags, D3P_TRIGGERONCE, Bit(a, 1));
  return 0;
}
// Writes the same field as the first value of SetEmitterFlags but in whole units: 250 is 250 here
// and 2.5 there.
int32_t SetEmitterMaxTrigger(void* const* a) {
  EMITTER("SetEmitterMaxTrigger")
  q.TriggerAmount = V(a, 1, 1.0f);
  return 0;
}
int32_t TriggerEmitter(void* const* a) {
  EMITTER("TriggerEmitter")
  q.TriggerFlags |= D3P_TRIGGERED;
  return 0;
}
int32_t SetParticlePos(void* const* a) {
  EMITTER("SetParticlePos")
  (void)q;
  // q comes from the macro and is not needed here; the position goes through d3p_SetPosition
  // instead of Params.
  const float p[3] = {V(a, 1, 1.0f), V(a, 2, 1.0f), V(a, 3, 1.0f)};
  d3p_SetPosition(s, p);
  return 0;
}
#undef EMITTER

// ----------------------------------------------------- names and flags

int32_t RenameObject(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) return 0;
  // A name too long for the field is cut and stays terminated. Lookups by name find the object
  // under its new name from here on, while its handle stays valid.
  snprintf(o->Name, sizeof o->Name, "%s", S(a, 1));
  return 1;
}

int32_t SetBlocked(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("SetBlocked: Illegal object...");
    return 0;
  }
  // Flags3 is shared: this command owns bit 2 and SetTransient bits 0 and 1, and each masks out
  // just its own. With Flags3 at 3, blocking gives 7 and unblocking gives 3 again.
  o->Flags3 = (uint8_t)((o->Flags3 & ~4) | ((I(a, 1) & 1) << 2));
  return 1;
}

int32_t SetTransient(void* const* a) {
  d3_Object* o = Obj(I(a, 0));
  if (!o) {
    Error("SetTransient: Illegal object...");
    return 0;
  }
  o->Flags3 = (uint8_t)((o->Flags3 & ~3) | (I(a, 1) & 3));
  return 1;
}

int32_t SelectAllTextureSets(void* const* a) {
  static NameWalk w;
  w.part = S(a, 0);
  w.count = 0;
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, Collect, &w);
  for (int i = 0; i < w.count; i++)
    if (w.found[i]->DrawData && w.found[i]->Model) SelectTextureSet(w.found[i], w.found[i]->Model, I(a, 1) & 255, 1);
  return 0;
}

}  // namespace

int ecmd_ImportObjects() {
  int ok = 1;
  // Short names keep each registration on one line: result type, argument count, argument types.
  // All handlers have the same C++ signature, so the compiler cannot notice a type here that
  // differs from the I, F or S that the handler uses; change both together.
  const int Iv = EVT_INT, Fv = EVT_FLOAT, Sv = EVT_STR, Vv = EVT_VOID;
  ok &= evt_ImportCommand("CreateObject", CreateObject, Iv, 4, Fv, Fv, Fv, Sv);
  ok &= evt_ImportCommand("CreateObjectAtDummy", CreateObjectAtDummy, Iv, 2, Sv, Iv);
  ok &= evt_ImportCommand("CreateObjectGroupAtDummy", CreateObjectGroupAtDummy, Iv, 2, Sv, Iv);
  ok &= evt_ImportCommand("KillObject", KillObject, Vv, 1, Iv);
  ok &= evt_ImportCommand("SetPos", SetPos, Vv, 4, Iv, Fv, Fv, Fv);
  ok &= evt_ImportCommand("SetAngle", SetAngle, Vv, 4, Iv, Fv, Fv, Fv);
  ok &= evt_ImportCommand("MoveObject", MoveObject, Vv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("RotateObject", RotateObject, Vv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("MoveObjectRelative", MoveObjectRelative, Vv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("RotateObjectRelative", RotateObjectRelative, Vv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetAmbiente", SetAmbiente, Vv, 3, Iv, Iv, Iv);
  ok &= evt_ImportCommand("LightCalc", LightCalc, Vv, 1, Iv);
  ok &= evt_ImportCommand("ReplaceObject", ReplaceObject, Iv, 2, Iv, Sv);
  ok &= evt_ImportCommand("LoadScene", LoadScene, Vv, 1, Sv);
  ok &= evt_ImportCommand("AttachAnim", AttachAnim, Iv, 3, Iv, Sv, Iv);
  ok &= evt_ImportCommand("PreloadAnim", PreloadAnim, Iv, 2, Iv, Sv);
  ok &= evt_ImportCommand("AttachAnimLooped", AttachAnimLooped, Iv, 3, Iv, Sv, Iv);
  ok &= evt_ImportCommand("AttachAnimLoopedToAll", AttachAnimLoopedToAll, Iv, 4, Sv, Sv, Iv, Iv);
  ok &= evt_ImportCommand("DetachAnimFromAll", DetachAnimFromAll, Vv, 1, Sv);
  ok &= evt_ImportCommand("GetObjectHandle", GetObjectHandle, Iv, 1, Sv);
  ok &= evt_ImportCommand("GetRndObjectHandle", GetRndObjectHandle, Iv, 1, Sv);
  ok &= evt_ImportCommand("GetRndSubObjectHandle", GetRndSubObjectHandle, Iv, 2, Iv, Sv);
  ok &= evt_ImportCommand("GetSubObjectHandle", GetSubObjectHandle, Iv, 2, Iv, Sv);
  ok &= evt_ImportCommand("SetNoTextures", SetNoTextures, Vv, 1, Iv);
  ok &= evt_ImportCommand("SetLightSet", SetLightSet, Vv, 1, Iv);
  ok &= evt_ImportCommand("SetFogSet", SetFogSet, Vv, 3, Iv, Iv, Iv);
  ok &= evt_ImportCommand("CameraFlight", CameraFlight, Vv, 3, Iv, Sv, Sv);
  ok &= evt_ImportCommand("ZoomOnObject", ZoomOnObject, Vv, 2, Iv, Sv);
  ok &= evt_ImportCommand("CameraFlightEnhanced", CameraFlightEnhanced, Vv, 7, Iv, Sv, Sv, Sv, Sv, Sv, Sv);
  ok &= evt_ImportCommand("NewCameraFlight", NewCameraFlight, Vv, 7, Iv, Sv, Sv, Sv, Sv, Sv, Sv);
  ok &= evt_ImportCommand("ObjectFlight", ObjectFlight, Vv, 7, Iv, Iv, Sv, Sv, Sv, Sv, Sv);
  ok &= evt_ImportCommand("CreateRain", CreateRain, Iv, 1, Iv);
  ok &= evt_ImportCommand("DeleteRain", DeleteRain, Iv, 1, Iv);
  ok &= evt_ImportCommand("CreateParticle", CreateParticle, Vv, 1, Iv);
  ok &= evt_ImportCommand("KillParticle", KillParticle, Vv, 1, Iv);
  ok &= evt_ImportCommand("SetCameraToDummy", SetCameraToDummy, Vv, 1, Sv);
  ok &= evt_ImportCommand("StopCameraFlight", StopCameraFlight, Vv, 0);
  ok &= evt_ImportCommand("RenameObject", RenameObject, Iv, 2, Iv, Sv);
  ok &= evt_ImportCommand("SetBlocked", SetBlocked, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetTransient", SetTransient, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("CreateEmitter", CreateEmitter, Iv, 7, Iv, Iv, Iv, Iv, Sv, Iv, Iv);
  ok &= evt_ImportCommand("KillEmitter", KillEmitter, Iv, 1, Iv);
  ok &= evt_ImportCommand("SetEmitterAmplitude", SetEmitterAmplitude, Iv, 6, Iv, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterPhasespeed", SetEmitterPhasespeed, Iv, 6, Iv, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterDirection", SetEmitterDirection, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterSize", SetEmitterSize, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterVelocity", SetEmitterVelocity, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterAcceleration", SetEmitterAcceleration, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterRndVelocity", SetEmitterRndVelocity, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterPlane", SetEmitterPlane, Iv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterTimeAndAlpha", SetEmitterTimeAndAlpha, Iv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterColor", SetEmitterColor, Iv, 5, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterFlags", SetEmitterFlags, Iv, 7, Iv, Iv, Iv, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterInitFill", SetEmitterInitFill, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterRebirthFill", SetEmitterRebirthFill, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterTextureMode", SetEmitterTextureMode, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterIsTrigger", SetEmitterIsTrigger, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterTriggerOnce", SetEmitterTriggerOnce, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("SetEmitterMaxTrigger", SetEmitterMaxTrigger, Iv, 2, Iv, Iv);
  ok &= evt_ImportCommand("TriggerEmitter", TriggerEmitter, Iv, 1, Iv);
  ok &= evt_ImportCommand("SetParticlePos", SetParticlePos, Iv, 4, Iv, Iv, Iv, Iv);
  ok &= evt_ImportCommand("SelectAllTextureSets", SelectAllTextureSets, Iv, 2, Sv, Iv);
  return ok;
}
