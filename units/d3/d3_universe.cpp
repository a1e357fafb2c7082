// The 64 universes: the working state of the current one, selecting,
// clearing, deleting, moving roots between universes, the camera
// "MegaCam", and the day phases and fog presets with their interpolation.
#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_internal.h"
#include "d3_render.h"
#include "d3e.h"
#include "d3fl.h"
#include "d3p.h"
#include "d3sky.h"
#include "d3sm.h"
#include "mem.h"

// Holds one universe unpacked in globals while the rest wait packed in the array. Selecting
// another copies the globals into the old entry, loads the new entry over them and restores its
// camera, so the current entry's own fields can be stale until d3_StoreWorkingLists or a switch
// writes them back. Root objects of the current universe hang between two shared sentinels, which
// the end objects of waiting lists also point to. Deleting a waiting universe works by visiting
// it, because the teardown works on the globals. The later functions blend day phases and fog
// presets, mostly into those same globals.
d3_Universe d3_Universes[D3_UNIVERSES];
int d3_CurUniverse;
d3_Universe* d3_CurUniversePtr = &d3_Universes[0];
d3_Object* d3_ActiveCamera;
d3_Object d3_ListHead, d3_ListTail;
void* d3_FirstParticles;
void* d3_LastParticles;
void* d3_CurFloor;
void* d3_CurSky;
d3_Object* d3_Camera;
float d3_Ambient[3];
float d3_SecondColour[3];
uint32_t d3_ClearColour;
float d3_FogStart, d3_FogEnd;
d3_FogPreset d3_FogPresets[D3_FOGPRESETS];
d3_DayPhase d3_DayPhases[D3_DAYPHASES];
int32_t d3_ReservedWords[2];
int32_t d3_DeviceFlags;
// Scales both fog distances in d3_SetFogPhase; 1 leaves the presets' distances as they are.
float d3_FogFactor = 1.0f;
// Raised by a selection that is not quick, even of the universe already current; a reset lowers
// it.
int d3_UniverseChanged;

namespace {

const char kCameraName[] = "MegaCam";

// Joins the two sentinels to each other, which is the empty list. The memset wipes the links, so
// any objects still listed must be disposed of first.
void InitMarkers() {
  memset(&d3_ListHead, 0, sizeof(d3_ListHead));
  memset(&d3_ListTail, 0, sizeof(d3_ListTail));
  strcpy(d3_ListHead.Name, "head");
  strcpy(d3_ListTail.Name, "tail");
  d3_ListHead.Flags = d3_ListTail.Flags = D3F_ISROOT | D3F_LINKED;
  d3_ListHead.Kind = d3_ListTail.Kind = -1;
  d3_ListHead.Next = &d3_ListTail;
  d3_ListTail.Prev = &d3_ListHead;
}

// The comma expression runs InitMarkers during static initialisation. The sentinels are defined
// earlier in the same file, so they are already constructed by then.
const int s_markers_ready = (InitMarkers(), 1);

// A null Next also counts as empty: that is the zeroed state before InitMarkers has run.
bool ListEmpty() { return d3_ListHead.Next == &d3_ListTail || !d3_ListHead.Next; }

// The lists go through d3_StoreWorkingLists, which writes to d3_CurUniversePtr and not to u, so u
// must be the current universe.
void SaveWorking(d3_Universe* u) {
  d3_StoreWorkingLists();
  u->Floor = d3_CurFloor;
  u->Sky = d3_CurSky;
  u->DeviceFlags = d3_DeviceFlags;
  memcpy(u->Ambient, d3_Ambient, sizeof(u->Ambient));
  memcpy(u->SecondColour, d3_SecondColour, sizeof(u->SecondColour));
  memcpy(u->DayPhases, d3_DayPhases, sizeof(u->DayPhases));
  u->ClearColour = d3_ClearColour;
  u->FogStart = d3_FogStart;
  u->FogEnd = d3_FogEnd;
  memcpy(u->FogPresets, d3_FogPresets, sizeof(u->FogPresets));
  memcpy(u->ReservedWords, d3_ReservedWords, sizeof(u->ReservedWords));
  u->Camera = d3_Camera;
  // The camera's pose is kept beside the pointer so that d3_SelectUniverse can put it back on
  // return. Without a camera the entry keeps its earlier pose.
  if (d3_Camera) {
    memcpy(u->CameraPosition, d3_Camera->Position, sizeof(u->CameraPosition));
    memcpy(u->CameraRotation, d3_Camera->Rotation, sizeof(u->CameraRotation));
  }
}

// Hooks a stored list back between the sentinels. Both directions are set, because the sentinels
// still point at the list that was current before. An entry lacking either end loads as empty.
void LoadLists(const d3_Universe* u) {
  if (u->FirstObject && u->LastObject) {
    d3_ListHead.Next = u->FirstObject;
    d3_ListTail.Prev = u->LastObject;
    u->FirstObject->Prev = &d3_ListHead;
    u->LastObject->Next = &d3_ListTail;
  } else {
    d3_ListHead.Next = &d3_ListTail;
    d3_ListTail.Prev = &d3_ListHead;
  }
  d3_FirstParticles = u->FirstParticles;
  d3_LastParticles = u->LastParticles;
}

// The camera is not loaded here; callers set d3_Camera themselves afterwards.
void LoadWorking(const d3_Universe* u) {
  LoadLists(u);
  d3_CurFloor = u->Floor;
  d3_CurSky = u->Sky;
  d3_DeviceFlags = u->DeviceFlags;
  memcpy(d3_Ambient, u->Ambient, sizeof(d3_Ambient));
  memcpy(d3_SecondColour, u->SecondColour, sizeof(d3_SecondColour));
  memcpy(d3_FogPresets, u->FogPresets, sizeof(d3_FogPresets));
  memcpy(d3_DayPhases, u->DayPhases, sizeof(d3_DayPhases));
  memcpy(d3_ReservedWords, u->ReservedWords, sizeof(d3_ReservedWords));
  d3_ClearColour = u->ClearColour;
  d3_FogStart = u->FogStart;
  d3_FogEnd = u->FogEnd;
}

// t is not clamped: 0 gives a, 1 gives b, and 200 to 100 at 0.25 gives 175.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Reads the head afresh on each turn instead of holding a next pointer, so a disposal may change
// the list freely. The loop ends only if d3_DisposeObject takes the object off the list.
void DisposeWorkingRoots() {
  while (!ListEmpty()) d3_DisposeObject(d3_ListHead.Next);
}

}  // namespace

// Makes u current for the guard's lifetime. A null pointer, the current universe or a pointer
// outside the array causes no switch and leaves previous untouched, which the destructor relies on
// when it tests for a non-negative index.
d3_VisitGuard::d3_VisitGuard(const d3_Universe* u) {
  if (!u || u == d3_CurUniversePtr) return;
  int index = (int)(u - d3_Universes);
  if (index < 0 || index >= D3_UNIVERSES) return;
  previous = d3_CurUniverse;
  d3_SelectUniverse(index, 1);
}

d3_VisitGuard::~d3_VisitGuard() {
  if (previous >= 0) d3_SelectUniverse(previous, 1);
}

// Must run before anything reads the current entry's FirstObject, LastObject or particle ends,
// since linking works on the sentinels. An empty list is stored as nulls, so the sentinels are not
// recorded as ends.
void d3_StoreWorkingLists() {
  d3_Universe* u = d3_CurUniversePtr;
  if (ListEmpty()) {
    u->FirstObject = u->LastObject = nullptr;
  } else {
    u->FirstObject = d3_ListHead.Next;
    u->LastObject = d3_ListTail.Prev;
  }
  u->FirstParticles = d3_FirstParticles;
  // Without a first system the last pointer may be left over, so null is stored instead.
  u->LastParticles = d3_FirstParticles ? d3_LastParticles : nullptr;
}

// Empties the waiting universes first, while switching to them and back still works, then the
// current one, and zeroes the array last because the entries hold the pointers to be freed.
void d3_ResetUniverses() {
  (void)s_markers_ready;
  for (int i = 0; i < D3_UNIVERSES; i++) {
    // d3_DeleteUniverse would give the current universe a new camera, so this one is taken down
    // separately after the loop.
    if (i == d3_CurUniverse) continue;
    d3_Universe& u = d3_Universes[i];
    if (u.FirstObject) {
      d3_DeleteUniverse(i);
    } else {
      // A universe without objects may still own these. Its particle
      // systems are destroyed from inside it (with particles left, the
      // visit makes no camera).
      if (u.FirstParticles) {
        const int previous = d3_CurUniverse;
        d3_SelectUniverse(i, 1);
        d3p_DestroyAll();
        // Cleared before switching back, because that switch saves these globals into entry i.
        d3_FirstParticles = d3_LastParticles = nullptr;
        d3_SelectUniverse(previous, 1);
      }
      if (u.Floor) d3fl_FreeFloor(static_cast<d3_Floor*>(u.Floor));
      if (u.Sky) d3sky_Destroy(u.Sky);
      u.Floor = u.Sky = nullptr;
    }
  }
  DisposeWorkingRoots();
  // The current universe's floor, sky and particle systems are destroyed
  // with it, as a cleared universe's are.
  if (d3_FirstParticles) d3p_DestroyAll();
  if (d3_CurFloor) d3fl_Destroy(d3_CurFloor);
  if (d3_CurSky) d3sky_Destroy(d3_CurSky);
  d3_CurFloor = nullptr;
  // The tables must go before the memset, which wipes the pointers to them.
  for (auto& u : d3_Universes) d3e_FreeTable(reinterpret_cast<d3e_EventTable**>(&u.Events));
  memset(d3_Universes, 0, sizeof(d3_Universes));
  d3sm_Destroy(d3sm_ShadowMap);
  d3sm_ShadowMap = nullptr;
  InitMarkers();
  d3_CurUniverse = 0;
  d3_CurUniversePtr = &d3_Universes[0];
  d3_ActiveCamera = d3_Camera = nullptr;
  d3_FirstParticles = d3_LastParticles = d3_CurFloor = d3_CurSky = nullptr;
  memset(d3_Ambient, 0, sizeof(d3_Ambient));
  memset(d3_SecondColour, 0, sizeof(d3_SecondColour));
  d3_ClearColour = 0;
  d3_FogStart = d3_FogEnd = 0;
  memset(d3_FogPresets, 0, sizeof(d3_FogPresets));
  memset(d3_DayPhases, 0, sizeof(d3_DayPhases));
  d3_ReservedWords[0] = d3_ReservedWords[1] = 0;
  d3_DeviceFlags = 0;
  d3_FogFactor = 1.0f;
  d3_UniverseChanged = 0;
}

// Returns 0 for an index out of range and 1 otherwise. A quick selection swaps the state and
// camera but leaves out the object map, the fog range and the change flag, which suits brief
// visits such as d3_VisitGuard's.
int d3_SelectUniverse(int index, int quick) {
  if (index < 0 || index >= D3_UNIVERSES) return 0;
  if (index == d3_CurUniverse) {
    if (!quick) d3_UniverseChanged = 1;
    return 1;
  }
  // Has to come before the load overwrites the globals and before d3_CurUniversePtr moves, as the
  // lists are saved through that pointer.
  SaveWorking(d3_CurUniversePtr);
  d3_Universe* target = &d3_Universes[index];
  // The target is not current yet, so d3_CreateCamera fills just the entry, and LoadWorking then
  // picks up the new camera and defaults.
  if (!target->FirstObject) d3_CreateCamera(target);
  LoadWorking(target);
  // The old view camera belongs to the universe being left. If the target has no camera, this
  // stays null.
  d3_ActiveCamera = nullptr;
  d3_CurUniverse = index;
  d3_CurUniversePtr = target;
  d3_Camera = target->Camera;
  if (d3_Camera) {
    float p[3], r[3];
    memcpy(p, target->CameraPosition, sizeof(p));
    memcpy(r, target->CameraRotation, sizeof(r));
    d3_SetObjectPosition(d3_Camera, p);
    d3_SetObjectRotation(d3_Camera, r);
    d3_SetViewCamera(d3_Camera);
  }
  if (!quick) {
    if (!d3_CurFloor) d3sm_UpdateObjectMap();
    d3_SetFogRange(d3_FogStart, d3_FogEnd, d3_ClearColour);
    d3_UniverseChanged = 1;
  }
  return 1;
}

// Gives an empty universe its camera and default settings, and returns 0 if it still has objects
// or particles. The current universe's lists are stored first so that this test sees them as they
// are.
int d3_CreateCamera(d3_Universe* u) {
  if (!u) return 0;
  if (u == d3_CurUniversePtr) d3_StoreWorkingLists();
  if (u->FirstObject || u->FirstParticles) return 0;
  d3_Object* cam = SpawnObject(D3_KIND_CAMERA, kCameraName);
  if (!cam) return 0;
  cam->Universe = u;
  const float pos[3] = {0, 0, -256}, rot[3] = {0, 0, 0};
  memcpy(u->CameraPosition, pos, sizeof(pos));
  memcpy(u->CameraRotation, rot, sizeof(rot));
  d3_SetObjectPosition(cam, pos);
  d3_SetObjectRotation(cam, rot);
  u->Camera = cam;
  cam->Flags |= D3F_ISROOT | D3F_LINKED;
  // Linked by hand into the entry, since u need not be current. The sentinels do not point back at
  // the camera until LoadLists runs.
  cam->Prev = &d3_ListHead;
  cam->Next = &d3_ListTail;
  u->FirstObject = u->LastObject = cam;
  const float amb[3] = {200, 200, 200};
  memcpy(u->Ambient, amb, sizeof(amb));
  u->FirstParticles = u->LastParticles = nullptr;
  u->DeviceFlags = 0;
  u->Floor = u->Supermap = u->Sky = nullptr;
  memset(u->SecondColour, 0, sizeof(u->SecondColour));
  u->ClearColour = 0;
  u->FogStart = u->FogEnd = 0;
  // Needs the clear colour and fog range set above, as each preset copies them.
  for (auto& f : u->FogPresets) {
    f = d3_FogPreset{};
    f.Blue = (uint8_t)(u->ClearColour & 0xFF);
    f.Green = (uint8_t)((u->ClearColour >> 8) & 0xFF);
    f.Red = (uint8_t)((u->ClearColour >> 16) & 0xFF);
    f.Start = u->FogStart;
    f.End = u->FogEnd;
  }
  // With all phases equal, d3_SetDayPhase gives an ambient of 200 at brightness 1 for any phase
  // and fraction, until the phases are edited.
  for (auto& d : u->DayPhases) {
    memcpy(d.Ambient, u->Ambient, sizeof(d.Ambient));
    memcpy(d.SecondColour, u->SecondColour, sizeof(d.SecondColour));
    memcpy(d.Fog, u->FogPresets, sizeof(d.Fog));
  }
  u->ReservedWords[0] = 4;
  u->ReservedWords[1] = 15;
  // For the current universe the entry is now newer than the globals, so it is loaded at once;
  // otherwise the next switch would save the old globals over it.
  if (u == d3_CurUniversePtr) {
    LoadWorking(u);
    d3_Camera = cam;
    if (!d3_ActiveCamera) d3_SetViewCamera(cam);
  }
  return 1;
}

// Counterpart of d3_CreateCamera for the working list: it links the camera directly and touches no
// colours or fog.
int d3_CreateDefaultCameras() {
  d3_Object* cam = SpawnObject(D3_KIND_CAMERA, kCameraName);
  if (!cam) return 0;
  d3_SetObjectPosition3f(cam, 0, 0, -256);
  d3_SetObjectRotation3f(cam, 0, 0, 0);
  d3_Camera = cam;
  d3_LinkObject(cam);
  return 1;
}

// Empties the current universe in place and leaves it usable, with a new camera and default
// lighting in the globals.
void d3_ClearUniverse() {
  DisposeWorkingRoots();
  if (d3_FirstParticles) d3p_DestroyAll();
  d3_FirstParticles = d3_LastParticles = nullptr;
  if (d3_CurFloor) d3fl_Destroy(d3_CurFloor);
  d3_CurFloor = nullptr;
  if (d3_CurSky) d3sky_Destroy(d3_CurSky);
  d3_CurSky = nullptr;
  d3e_FreeTable(reinterpret_cast<d3e_EventTable**>(&d3_CurUniversePtr->Events));
  d3_ListHead.Next = &d3_ListTail;
  d3_ListTail.Prev = &d3_ListHead;
  // The old camera was disposed of with the roots; if no new one can be spawned, this stays null.
  d3_Camera = nullptr;
  for (float& a : d3_Ambient) a = 200;
  memset(d3_SecondColour, 0, sizeof(d3_SecondColour));
  for (auto& f : d3_FogPresets) f = d3_FogPreset{};
  for (auto& d : d3_DayPhases) {
    memcpy(d.Ambient, d3_Ambient, sizeof(d.Ambient));
    memcpy(d.SecondColour, d3_SecondColour, sizeof(d.SecondColour));
    memcpy(d.Fog, d3_FogPresets, sizeof(d.Fog));
  }
  d3_CreateDefaultCameras();
  d3_DeviceFlags = 0;
  d3_ReservedWords[0] = 4;
  d3_ReservedWords[1] = 15;
  d3_Universe* u = d3_CurUniversePtr;
  // The new camera is in the working list only; the next d3_StoreWorkingLists writes it into these
  // fields.
  u->FirstObject = u->LastObject = nullptr;
  u->InUse = u->Reserved = 0;
  u->SceneName[0] = 0;
}

// The current universe is cleared and keeps a fresh camera. Another one is left without objects,
// so its next selection creates a camera. One without objects returns 1 at once, untouched.
int d3_DeleteUniverse(int index) {
  if (index < 0 || index >= D3_UNIVERSES) return 0;
  if (index == d3_CurUniverse) {
    d3_ClearUniverse();
    return 1;
  }
  d3_Universe* u = &d3_Universes[index];
  if (!u->FirstObject) return 1;
  int previous = d3_CurUniverse;
  d3_SelectUniverse(index, 1);
  DisposeWorkingRoots();
  if (d3_FirstParticles) d3p_DestroyAll();
  d3_FirstParticles = d3_LastParticles = nullptr;
  if (d3_CurFloor) d3fl_Destroy(d3_CurFloor);
  d3_CurFloor = nullptr;
  if (d3_CurSky) d3sky_Destroy(d3_CurSky);
  d3_CurSky = nullptr;
  d3e_FreeTable(reinterpret_cast<d3e_EventTable**>(&u->Events));
  d3_DeviceFlags = 0;
  // The switch back saves the globals, and SaveWorking would otherwise read the pose of a disposed
  // camera.
  d3_Camera = nullptr;
  d3_SelectUniverse(previous, 1);
  return 1;
}

// Takes a root with its tree out of one list and appends it to the other. Returns 0 for null
// arguments, for a child object or if o is not in from's list, and 1 without any work if both
// universes are the same.
int d3_MoveObjectToUniverse(d3_Object* o, d3_Universe* from, d3_Universe* to) {
  if (!o || !from || !to || o->Parent) return 0;
  if (from == to) return 1;
  if (from == d3_CurUniversePtr) d3_StoreWorkingLists();
  bool found = false;
  // The last object's Next leads to a sentinel and not to null, so the walk stops at LastObject.
  for (d3_Object* r = from->FirstObject; r && r != &d3_ListTail; r = r == from->LastObject ? nullptr : r->Next)
    if (r == o) {
      found = true;
      break;
    }
  if (!found) return 0;
  // The ends are corrected while o's links are still intact. Moving A out of A, B, C makes B the
  // first object, and B then takes over A's link to the head sentinel.
  if (from->FirstObject == o && from->LastObject == o) {
    from->FirstObject = from->LastObject = nullptr;
  } else if (from->FirstObject == o) {
    from->FirstObject = o->Next;
  } else if (from->LastObject == o) {
    from->LastObject = o->Prev;
  }
  // The ends of a universe's list lead to the working sentinels, which
  // belong to the current universe: only real neighbours are relinked here,
  // the current lists are reloaded below.
  if (o->Prev && o->Prev != &d3_ListHead) o->Prev->Next = o->Next;
  if (o->Next && o->Next != &d3_ListTail) o->Next->Prev = o->Prev;
  if (from == d3_CurUniversePtr) LoadLists(from);
  // No camera pointer of the old universe may go on naming an object that has left it.
  if (o == d3_ActiveCamera) d3_ActiveCamera = nullptr;
  if (from->Camera == o) from->Camera = nullptr;
  if (d3_Camera == o && from == d3_CurUniversePtr) d3_Camera = nullptr;
  struct Set {
    static signed char Cb(d3_Object* x, void* a) {
      x->Universe = static_cast<d3_Universe*>(a);
      return 1;
    }
  };
  o->Next = nullptr;
  d3_WalkObjects(from, o, 1023, Set::Cb, to);
  if (from->FirstParticles) d3p_DestroyOwnedBy(o);
  // Either step makes to->LastObject valid before the append: the current universe's lists are
  // stored, and an empty waiting one gets its camera first, with o placed behind it.
  if (to == d3_CurUniversePtr)
    d3_StoreWorkingLists();
  else if (!to->FirstObject)
    d3_CreateCamera(to);
  if (to->LastObject) {
    to->LastObject->Next = o;
    o->Prev = to->LastObject;
  } else {
    to->FirstObject = o;
    o->Prev = &d3_ListHead;
  }
  o->Next = &d3_ListTail;
  to->LastObject = o;
  o->Flags |= D3F_ISROOT | D3F_LINKED;
  // Points the tail sentinel at o; without this the next store would lose the appended object.
  if (to == d3_CurUniversePtr) LoadLists(to);
  return 1;
}

// Sets a light from its seven keys, blending key p towards the next by f. The negated range test
// also rejects NaN. Returns 0, with the light unchanged, for bad arguments, a kind below 5 or
// missing light data.
int d3_ApplyLightPhase(d3_Object* light, int p, float f) {
  if (!light || p < 0 || p >= 7 || !(f >= 0.0f && f <= 1.0f) || light->Kind < 5 || !light->LightInfo) return 0;
  d3_LightInfo* li = light->LightInfo;
  float t = f + li->PhaseOffset;
  // The light's own offset can carry it into a neighbouring phase. Phase 6 at 0.75 with offset 0.5
  // gives 1.25, which becomes phase 0 at 0.25.
  if (t > 1.0f) {
    p = (p + 1) % 7;
    t -= 1.0f;
  } else if (t < -1.0f) {
    p = (p + 6) % 7;
    t += 1.0f;
  }
  int q = (p + 1) % 7, o = (p + 6) % 7;
  bool all = light->Kind == D3_KIND_SHADOWLIGHT;
  // A key of zero intensity counts as off, except on a shadow light, whose keys all count as on.
  auto on = [&](int k) { return all || li->Keys[k].Intensity != 0.0f; };
  const d3_LightKey &kp = li->Keys[p], &kq = li->Keys[q];
  float intensity;
  // Intensity fades only if the previous, current and next keys are all on; otherwise it jumps
  // halfway. From 0 to 100 it is 0 at 0.4 and 100 at 0.5. Range, colour and pose blend in either
  // case.
  if (on(o) && on(p) && on(q))
    intensity = kp.Intensity + t * (kq.Intensity - kp.Intensity);
  else if (t < 0.5f)
    intensity = on(p) ? kp.Intensity : 0.0f;
  else
    intensity = on(q) ? kq.Intensity : 0.0f;
  light->LightParams[0] = Lerp(kp.Range, kq.Range, t);
  light->LightParams[1] = intensity;
  light->LightParams[2] = Lerp(kp.Range2, kq.Range2, t);
  float pos[3], rot[3];
  for (int i = 0; i < 3; i++) {
    light->Colour[i] = Lerp(kp.Colour[i], kq.Colour[i], t);
    pos[i] = Lerp(kp.Position[i], kq.Position[i], t);
    rot[i] = Lerp(kp.Rotation[i], kq.Rotation[i], t);
  }
  d3_SetObjectPosition(light, pos);
  d3_SetObjectRotation(light, rot);
  return 1;
}

namespace {
struct PhaseArg {
  int phase;
  float fraction, brightness;
};
signed char PhaseCb(d3_Object* o, void* a) {
  const PhaseArg* pa = static_cast<PhaseArg*>(a);
  d3_ApplyLightPhase(o, pa->phase, pa->fraction);
  // For a light that d3_ApplyLightPhase accepts, the intensity has just been rewritten from its
  // keys, so brightness does not build up over repeated calls.
  if (pa->brightness != 1.0f && o->Kind == D3_KIND_PLIGHT) o->LightParams[1] *= pa->brightness;
  return 1;
}
}  // namespace

// Blends phase p towards the next by f for lights, ambient, second colour, fog presets and sky.
// Brightness scales the ambient and the D3_KIND_PLIGHT intensities, not the second colour. The fog
// presets are merely updated here; d3_SetFogPhase puts them into effect.
int d3_SetDayPhase(int p, float f, float brightness, int refresh) {
  if (p < 0 || p >= 7 || !(f >= 0.0f && f <= 1.0f)) return 0;
  // Moves a full fraction on to the next phase for the lights: phase 2 at 1.0 becomes phase 3 at
  // 0. The blends below keep p and f, which give the same end values.
  float pf = (float)p + f;
  float whole = floorf(pf);
  // The end of phase 6 is the start of phase 0.
  PhaseArg a{(int)whole % 7, pf - whole, brightness};
  d3_WalkObjects(d3_CurUniversePtr, nullptr,
                 D3_MASK_LIGHT | D3_MASK_FLICKER | D3_MASK_PLIGHT | D3_MASK_SHADOWLIGHT, PhaseCb, &a);
  int q = (p + 1) % 7;
  const d3_DayPhase &dp = d3_DayPhases[p], &dq = d3_DayPhases[q];
  for (int i = 0; i < 3; i++) {
    d3_Ambient[i] = Lerp(dp.Ambient[i], dq.Ambient[i], f) * brightness;
    d3_SecondColour[i] = Lerp(dp.SecondColour[i], dq.SecondColour[i], f);
  }
  for (int i = 0; i < D3_FOGPRESETS; i++) {
    const d3_FogPreset &x = dp.Fog[i], &y = dq.Fog[i];
    d3_FogPreset& w = d3_FogPresets[i];
    // The cast drops the fraction: 10 and 13 at 0.5 give 11.
    w.Blue = (uint8_t)(int)((1 - f) * x.Blue + f * y.Blue);
    w.Green = (uint8_t)(int)((1 - f) * x.Green + f * y.Green);
    w.Red = (uint8_t)(int)((1 - f) * x.Red + f * y.Red);
    w.Start = (1 - f) * x.Start + f * y.Start;
    w.End = (1 - f) * x.End + f * y.End;
  }
  // Also without a floor: the software display's meshes keep their lighting
  // until the light stamp rises.
  d3_RefreshFloorLight(refresh);
  if (d3_CurSky) d3sky_SetPhaseColour(p, q, f);
  return 1;
}

// Here a and b are indices of fog presets, not of day phases. The presets stay unchanged; starts
// of 100 and 200 at 0.25 with a fog factor of 2 send a start of 250 to d3_SetFogRange.
int d3_SetFogPhase(int a, int b, float f) {
  if (a < 0 || b < 0 || a >= D3_FOGPRESETS || b >= D3_FOGPRESETS || !(f >= 0.0f && f <= 1.0f)) return 0;
  const d3_FogPreset &x = d3_FogPresets[a], &y = d3_FogPresets[b];
  float start = Lerp(x.Start, y.Start, f) * d3_FogFactor;
  float end = Lerp(x.End, y.End, f) * d3_FogFactor;
  uint32_t r = (uint32_t)(int)Lerp(x.Red, y.Red, f) & 0xFF;
  uint32_t g = (uint32_t)(int)Lerp(x.Green, y.Green, f) & 0xFF;
  uint32_t bl = (uint32_t)(int)Lerp(x.Blue, y.Blue, f) & 0xFF;
  // The colour is packed as 0xRRGGBB, the layout d3_CreateCamera unpacks from the clear colour.
  d3_SetFogRange(start, end, (r << 16) | (g << 8) | bl);
  return 1;
}


int d3_CurrentUniverse() { return d3_CurUniverse; }

int d3_HasFloor() { return d3_CurFloor != nullptr; }

// Returns 0 and leaves out unwritten when no view camera is set, as after selecting a universe
// without one.
int d3_GetActiveCameraPos(float out[3]) {
  if (!d3_ActiveCamera || !out) return 0;
  d3_GetWorldPosition(d3_ActiveCamera, d3_ActiveCamera->Position, out);
  return 1;
}

// Around a switch of universe: the floor's buffers of both displays go and
// come back under the floor's shared names.
int d3_ReleaseDeviceObjects(int flags) {
  if (d3_CurFloor) d3fl_ReleaseBuffers();
  d3_DeviceFlags = flags;
  return 1;
}

int d3_RestoreDeviceObjects(int flags) {
  if (d3_CurFloor) d3fl_RestoreBuffers();
  // Inverts the two low bits: flags 3 gives 0, 1 gives 2 and 0 gives 3. The object map below is
  // thus updated only when both bits were set and there is no floor.
  d3_DeviceFlags = ~flags & 3;
  if (d3_DeviceFlags == 0 && !d3_CurFloor) d3sm_UpdateObjectMap();
  return 1;
}
