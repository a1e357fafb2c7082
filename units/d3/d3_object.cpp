// 3D objects and the object tree: spawning, linking, disposal, cloning,
// the transform setters with their dirty marks, walks by kind mask, lookups
// by name, showing and hiding, and re-parenting that keeps the world
// transform.
#include <strings.h>

#include <cstring>

#include "d3.h"
#include "d3_internal.h"
#include "d3e.h"
#include "d3snd.h"
#include "err.h"
#include "mem.h"

namespace {

// Keeps the scene's objects in two sorts of chain: roots share one doubly linked list between
// sentinels, while children hang from their parent's Child and end at a null Next. Spawning and
// cloning return a loose object, attaching puts it in a chain, and disposal takes it down with its
// subtree. The setters store local values and mark derived results stale, for descendants too,
// instead of rebuilding them. Walks choose objects by the kind bits in this table, so hiding,
// which swaps Kind, changes what a walk sees without moving the object.
const uint32_t kKindMask[9] = {0x20, 0x80, 0x100, 0x01, 0x40, 0x02, 0x04, 0x08, 0x10};

// Keeps at most 63 characters and adds the terminator, so dst needs room for 64 bytes. A null src
// gives an empty name.
void CopyName(char* dst, const char* src) {
  if (!src) src = "";
  size_t n = strnlen(src, 63);
  memcpy(dst, src, n);
  dst[n] = 0;
}

// Drops a single leading '!', so that "!box" and "box" compare equal in lookups.
const char* BareName(const char* name) { return name[0] == '!' ? name + 1 : name; }

void ResetLightInfo(d3_LightInfo* li) {
  li->FlickerPeriod = 15;
  li->FlickerDepth = 0.3f;
  li->PhaseOffset = 0.0f;
  for (auto& k : li->Keys) {
    k.Spare = 0.3f;
    k.SpareInt = 15;
  }
}

bool HasShadowData(const d3_Object* o) {
  if (!o->DrawData) return false;
  for (const auto& s : o->DrawData->Shadows)
    if (s.Data) return true;
  return false;
}

signed char ResetShadowCache(d3_Object* o, void*) {
  if (o->DrawData)
    for (auto& s : o->DrawData->Shadows) s.CacheValid = 0;
  return 1;
}

// Shadow caches of the hidden and mesh objects from the object onwards in
// its chain, with their subtrees.
void ResetShadowCaches(d3_Object* o) {
  d3_WalkObjects(o->Universe, o, D3_MASK_HIDDEN | D3_MASK_MESH, ResetShadowCache, nullptr);
}

struct DirtyArg {
  int with_matrices;
};
signed char MarkDirty(d3_Object* o, void* a) {
  o->Flags |= D3F_DIRTY;
  // The world matrix does not depend on the viewer, so it stays valid when only the camera has
  // changed; the camera-relative result is dropped either way.
  if (static_cast<DirtyArg*>(a)->with_matrices) o->Flags3 &= (uint8_t)~D3F3_WORLDVALID;
  o->Flags3 &= (uint8_t)~D3F3_CAMERAVALID;
  return 1;
}

// Walks the start object and the members that follow it in its chain (a
// chain ends at a null Next or at a root).
bool WalkChain(d3_Object* start, uint32_t mask, d3_WalkFn fn, void* arg) {
  for (d3_Object* m = start; m; m = m->Next) {
    // Roots are neighbours through Next, so without this stop the walk of one root would run on
    // into the next root's tree. The start may itself be a root.
    if (m != start && (m->Flags & D3F_ISROOT)) break;
    d3_Object* child = m->Child;
    d3_Object* next = m->Next;
    bool skip = false;
    // An object outside the mask gets no callback, but its children are still walked.
    if (d3_KindMask(m->Kind) & mask) {
      signed char r = fn(m, arg);
      // A 0 ends the whole walk through all levels of recursion, a negative value leaves out this
      // object's children, and a positive one goes on.
      if (r == 0) return false;
      if (r < 0) skip = true;
      // Read again because the callback may have changed the links.
      child = m->Child;
      next = m->Next;
    }
    // The subtree bit holds for the top level only. If it were passed down, the walk would stop
    // after the first child and miss its siblings.
    if (!skip && child && !WalkChain(child, mask & ~(uint32_t)D3_MASK_SUBTREE, fn, arg)) return false;
    if (mask & D3_MASK_SUBTREE) break;
    if (next != m->Next) next = m->Next;
  }
  return true;
}

struct FindArg {
  d3_Object* object;
  const char* name;
  bool nocase;
  d3_Object* found;
};
signed char FindCb(d3_Object* o, void* a) {
  FindArg* f = static_cast<FindArg*>(a);
  const char* n = BareName(o->Name);
  bool name_ok = !f->name || (f->nocase ? strcasecmp(n, f->name) == 0 : strcmp(n, f->name) == 0);
  bool obj_ok = !f->object || f->object == o;
  if (name_ok && obj_ok) {
    f->found = o;
    return 0;
  }
  return 1;
}

// An object and a name given together must both match the same object; with neither the result is
// null rather than the first object met. The walk visits parents before children and stops at the
// first match.
d3_Object* Find(d3_Object* start, uint32_t mask, d3_Object* object, const char* name, bool nocase) {
  if (!object && !name) return nullptr;
  FindArg f{object, name ? BareName(name) : nullptr, nocase, nullptr};
  if (start) {
    // Only the start object and its subtree are searched.
    d3_Object* next = start->Next;
    start->Next = nullptr;
    WalkChain(start, mask | D3_MASK_SUBTREE, FindCb, &f);
    start->Next = next;
  } else {
    d3_WalkObjects(d3_CurUniversePtr, nullptr, mask, FindCb, &f);
  }
  return f.found;
}

void ReleaseLightAndShadows(d3_Object* o) {
  if (o->Kind == D3_KIND_SHADOWLIGHT) {
    // Only the shadow module fills the slots that refer to a shadow light.
    struct Any {
      static signed char Cb(d3_Object* m, void* a) {
        if (HasShadowData(m)) *static_cast<bool*>(a) = true;
        return 1;
      }
    };
    bool any = false;
    // The whole universe is searched first, and the shadow module is called only if some object
    // holds shadow data.
    d3_WalkObjects(o->Universe, nullptr, D3_MASK_HIDDEN | D3_MASK_MESH, Any::Cb, &any);
    if (any) d3s_RemoveShadowLight(o);
  }
  if ((o->Flags2 & D3F2_CASTSSHADOW) && HasShadowData(o)) d3s_RemoveObjectShadows(o);
}

// The order matters: the release hook runs while the draw data still exists, the list is repaired
// before the memory goes, and the children are freed before their parent.
void DisposeOne(d3_Object* o) {
  d3_VisitGuard guard(o->Universe);
  if (o->DrawData && o->DrawData->Release) o->DrawData->Release(o);
  d3e_FreeTable(reinterpret_cast<d3e_EventTable**>(&o->Events));
  // The real kind must be back before ReleaseLightAndShadows, which would not recognise a hidden
  // shadow light.
  if (o->Kind == D3_KIND_HIDDEN) o->Kind = o->SavedKind;
  if (d3_FirstParticles) d3p_DestroyOwnedBy(o);
  if (o->ObjAnim) d3_FreeObjAnim(o);
  // Whether the object is in the universe's list is told by its flag alone:
  // a hidden root keeps the kind it had before it was hidden (a point among
  // them), and the unlink by kind passes over points.
  if (o->Flags & D3F_LINKED) {
    d3_UnlinkObject(o);
    if (o == d3_ActiveCamera) d3_ActiveCamera = nullptr;
  }
  ReleaseLightAndShadows(o);
  m_free(o->LightInfo);
  o->LightInfo = nullptr;
  // Children, then the rest of a child chain.
  if (o->Child) {
    d3_Object* c = o->Child;
    // One call is enough for all children, since d3_DisposeObject follows the sibling chain
    // itself. Recursion is therefore as deep as the tree, not as long as the chain.
    o->Child = nullptr;
    d3_DisposeObject(c);
  }
  if (o->Sound) d3snd_FreeSlot(static_cast<d3snd_Slot*>(o->Sound));
  d3_FreeDrawData(o);
  m_free(o);
}

}  // namespace

uint32_t d3_KindMask(int kind) { return kind >= 0 && kind <= 8 ? kKindMask[kind] : 0; }

// Clears pointers without freeing what they refer to and without telling list neighbours, so the
// object must be unlinked and hold nothing of its own there. Name, draw data and the light block
// itself are kept.
void d3_ResetObject(d3_Object* o) {
  if (!o) return;
  memset(o->Keys, 0, sizeof(o->Keys));
  o->Flags = (uint8_t)((o->Flags & D3F_WASDIRTY) | 0x95);
  o->Flags2 &= 0x78;
  o->Flags3 &= 0xF0;
  o->Flags4 &= (uint8_t)~0x0C;
  o->Next = o->Prev = o->Parent = o->Child = nullptr;
  o->Sound = o->ObjAnim = o->Events = nullptr;
  o->Kind = D3_KIND_HIDDEN;
  o->Group = 0;
  o->PickMask = 0;
  o->FlickerStart = 0;
  o->Reserved0 = 0;
  if (o->LightInfo) ResetLightInfo(o->LightInfo);
  memset(o->RotationPivot, 0, sizeof(o->RotationPivot));
  memset(o->Offset, 0, sizeof(o->Offset));
  // These setters walk from the object through Next and Child, so the links have to be cleared
  // before this point. The rotation call also builds the object's matrix.
  d3_SetObjectRotation3f(o, 0, 0, 0);
  d3_SetObjectPosition3f(o, 0, 0, 0);
}

// Returns a loose object that the caller still has to attach, or null when memory runs out. Kinds
// above 4 are lights and get a light block as well.
d3_Object* SpawnObject(int kind, const char* name) {
  d3_Object* o = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "d3:SpawnObject"));
  if (!o) {
    err_Message("SpawnObject(): out of memory");
    return nullptr;
  }
  if (kind > 4) {
    o->LightInfo = static_cast<d3_LightInfo*>(m_alloc_debug(sizeof(d3_LightInfo), "d3:SpawnObject(lightinfo)"));
    if (!o->LightInfo) {
      m_free(o);
      err_Message("SpawnObject(): out of memory");
      return nullptr;
    }
    o->LightInfo->FlickerFactor = 1.0f;
  }
  o->Universe = d3_CurUniversePtr;
  d3_ResetObject(o);
  if (kind < 5) {
    o->Kind = kind;
  } else {
    // For lights the first letter of the name decides the kind, not the number passed: kind 5 with
    // the name "spot" becomes a shadow light, and a letter other than p, r or s gives a plain
    // light.
    char c = name ? name[0] : 0;
    o->Kind = c == 'p' ? D3_KIND_PLIGHT : c == 'r' ? D3_KIND_FLICKER : c == 's' ? D3_KIND_SHADOWLIGHT : D3_KIND_LIGHT;
  }
  if (o->Kind == D3_KIND_FLICKER) o->LightInfo->FlickerTick = 0;
  if (o->Kind == D3_KIND_SHADOWLIGHT) o->Flags2 |= D3F2_CASTSSHADOW;
  o->SavedKind = o->Kind;
  CopyName(o->Name, name);
  o->Universe = d3_CurUniversePtr;
  return o;
}

void d3_LinkObject(d3_Object* o) {
  if (!o) return;
  // The first camera linked while none is active becomes the view camera.
  if (o->Kind == D3_KIND_CAMERA && !d3_ActiveCamera) {
    d3_SetViewCamera(o);
    // A spawned camera had its matrix built while its kind was still hidden; setting the same
    // rotation again builds the camera form with negated angles.
    d3_SetObjectRotation(o, o->Rotation);
  }
  if (o->Kind != D3_KIND_POINT) {
    // The tail sentinel's Prev is the last entry, so appending needs no search and the list keeps
    // the order of linking.
    d3_Object* last = d3_ListTail.Prev;
    o->Prev = last;
    o->Next = &d3_ListTail;
    last->Next = o;
    d3_ListTail.Prev = o;
    o->Parent = nullptr;
    o->Flags |= D3F_ISROOT | D3F_LINKED;
  }
  o->Universe = d3_CurUniversePtr;
}

// Puts the object last among the parent's children, or among the roots if parent is null. Its old
// Next and Prev are overwritten, so it must be unlinked first, as d3_SetParent does.
void d3_AttachObject(d3_Object* parent, d3_Object* o) {
  if (!o) return;
  if (!parent) {
    o->Flags |= D3F_ISROOT;
    d3_LinkObject(o);
    return;
  }
  o->Flags &= (uint8_t)~D3F_ISROOT;
  o->Parent = parent;
  o->Next = nullptr;
  if (!parent->Child) {
    parent->Child = o;
    o->Prev = nullptr;
  } else {
    d3_Object* m = parent->Child;
    while (m->Next) m = m->Next;
    m->Next = o;
    o->Prev = m;
  }
  o->Universe = parent->Universe;
}

// A root's sibling is a new root; otherwise the object goes to the end of the parent's children,
// not directly behind member.
void d3_AppendSibling(d3_Object* member, d3_Object* o) {
  if (!member || !o) return;
  if (!member->Parent) {
    o->Flags |= D3F_ISROOT;
    d3_LinkObject(o);
    return;
  }
  d3_AttachObject(member->Parent, o);
}

// Works for roots and children alike. The object keeps its own children, so the whole subtree
// leaves with it, and a second call on a loose object changes nothing.
void d3_UnlinkObject(d3_Object* o) {
  if (!o) return;
  d3_VisitGuard guard((o->Flags & D3F_LINKED) ? o->Universe : nullptr);
  if (o->Parent && o->Parent->Child == o) o->Parent->Child = o->Next;
  if (o->Prev) o->Prev->Next = o->Next;
  if (o->Next) o->Next->Prev = o->Prev;
  o->Parent = o->Next = o->Prev = nullptr;
  o->Flags &= (uint8_t)~D3F_LINKED;
}

// Unlike d3_UnlinkObject this leaves Parent alone, passes over kinds outside 1 to 8, and also
// gives up the active camera if the object was it.
void d3_UnlinkFromUniverse(d3_Object* o) {
  if (!o || o->Kind < 1 || o->Kind > 8) return;
  if (o->Flags & D3F_LINKED) {
    d3_VisitGuard guard(o->Universe);
    if (o->Prev) o->Prev->Next = o->Next;
    if (o->Next) o->Next->Prev = o->Prev;
    o->Next = o->Prev = nullptr;
  }
  if (o == d3_ActiveCamera) d3_ActiveCamera = nullptr;
  o->Flags &= (uint8_t)~D3F_LINKED;
}

void d3_DisposeObject(d3_Object* o) {
  // The rest of a child chain goes with the object (iteratively, so a long
  // chain cannot exhaust the stack).
  while (o) {
    // Both values are taken before DisposeOne frees the object. The tail sentinel or another root
    // ends the chain, so disposing of one root spares the following ones.
    d3_Object* next = o->Next;
    bool more = next && next != &d3_ListTail && !(next->Flags & D3F_ISROOT);
    DisposeOne(o);
    o = more ? next : nullptr;
  }
}

// Unlinking first clears Next, which confines the disposal to this object and its subtree;
// d3_DisposeObject alone on a child would take the later siblings too.
int d3_RemoveObject(d3_Object* o) {
  if (!o) return 0;
  d3_UnlinkObject(o);
  d3_DisposeObject(o);
  return 1;
}

// Copies one object without its children, parent, sound, events or animation. The result is loose,
// belongs to the current universe and shares the source's stock geometry if that has a model.
d3_Object* CloneObject(const d3_Object* src) {
  if (!src) return nullptr;
  d3_Object* o = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "d3:CloneObject"));
  if (!o) {
    err_Message("CloneObject(): out of memory");
    return nullptr;
  }
  // A hidden light is recognised by SavedKind, so its copy still has a light block when it is
  // shown again.
  if (src->Kind >= 5 || (src->Kind == D3_KIND_HIDDEN && src->SavedKind >= 5) || src->LightInfo) {
    o->LightInfo = static_cast<d3_LightInfo*>(m_alloc_debug(sizeof(d3_LightInfo), "d3:CloneObject(lightinfo)"));
    if (!o->LightInfo) {
      m_free(o);
      err_Message("CloneObject(): out of memory");
      return nullptr;
    }
    o->LightInfo->FlickerFactor = 1.0f;
  }
  o->Universe = d3_CurUniversePtr;
  d3_ResetObject(o);
  char name[80];
  // "lamp" becomes "lamp_". The limit of 62 characters leaves room for the underscore within the
  // 63 that CopyName keeps.
  snprintf(name, sizeof(name), "%.62s_", src->Name);
  CopyName(o->Name, name);
  memcpy(o->Position, src->Position, sizeof(o->Position));
  o->FlickerNext = src->FlickerNext;
  memcpy(o->Colour, src->Colour, sizeof(o->Colour));
  o->Radius = src->Radius;
  memcpy(o->RotationPivot, src->RotationPivot, sizeof(o->RotationPivot));
  memcpy(o->Offset, src->Offset, sizeof(o->Offset));
  memcpy(o->Rotation, src->Rotation, sizeof(o->Rotation));
  memcpy(o->LightParams, src->LightParams, sizeof(o->LightParams));
  if (o->LightInfo && src->LightInfo) memcpy(o->LightInfo->Keys, src->LightInfo->Keys, sizeof(o->LightInfo->Keys));
  memcpy(o->Keys, src->Keys, sizeof(o->Keys));
  o->Flags = src->Flags;
  o->Flags2 = src->Flags2;
  o->Flags3 = src->Flags3;
  o->Flags4 = src->Flags4;
  o->Kind = src->Kind;
  o->SavedKind = src->SavedKind;
  o->Group = src->Group;
  o->PickMask = src->PickMask;
  if (src->DrawData) {
    AddObjectDrawData(o);
    if (o->DrawData) {
      o->DrawData->LightFactor = src->DrawData->LightFactor;
      o->DrawData->LightWord = src->DrawData->LightWord;
      if (src->DrawData->ModelCount > 0) d3_AttachSameStock(o, src);
    }
  }
  // The copied flags would claim a place in the root list that the copy does not have, and
  // DisposeOne relies on the linked flag to decide whether to unlink.
  o->Flags &= (uint8_t)~(D3F_ISROOT | D3F_LINKED);
  o->Flags |= D3F_DIRTY;
  o->Flags2 &= (uint8_t)~D3F2_NEVERCULL;
  float p[3], r[3];
  memcpy(p, o->Position, sizeof(p));
  memcpy(r, o->Rotation, sizeof(r));
  // Run after Kind has been copied, so that the matrix is built in the form for that kind, negated
  // for a camera.
  d3_SetObjectPosition(o, p);
  d3_SetObjectRotation(o, r);
  return o;
}

// Strips the object of its shadows and models but leaves it in its chain. A hidden object is shown
// first, because the shadow cleanup goes by the real kind.
void d3_ReleaseObjectData(d3_Object* o) {
  if (!o) return;
  if (o->Kind == D3_KIND_HIDDEN) d3_ShowObject(o, 1);
  ReleaseLightAndShadows(o);
  d3_FreeDrawData(o);
}

void AddObjectDrawData(d3_Object* o) {
  if (!o || o->DrawData) return;
  o->DrawData = static_cast<d3_DrawData*>(m_alloc_debug(sizeof(d3_DrawData), "d3:AddObjectDrawData"));
  if (!o->DrawData) {
    err_Message("AddObjectDrawData(): out of memory");
    return;
  }
  o->DrawData->FrustumStamp = -1;
  o->DrawData->LightFactor = 1.0f;
  // While this bit is set, d3_GetObjectScreenRect reports no rectangle for the object.
  o->DrawData->Visibility = 0x40;
}

void d3_FreeDrawData(d3_Object* o) {
  if (!o || !o->DrawData) return;
  for (auto& slot : o->DrawData->Models)
    if (slot.Stock || slot.Textures || slot.DrawTextures) d3_ReleaseModelSlot(o, &slot);
  m_free(o->DrawData->MirrorPoints);
  m_free(o->DrawData->MirrorPolys);
  m_free(o->DrawData);
  o->DrawData = nullptr;
  // Model is cleared together with the draw data, so code that tests only Model, such as
  // d3_GetObjectBounds, sees that nothing is attached.
  o->Model = nullptr;
}

// ------------------------------------------------------------ transforms

void d3_MarkObjectDirty(d3_Object* o, int with_matrices) {
  if (!o) return;
  DirtyArg a{with_matrices};
  WalkChain(o, D3_MASK_ALL, MarkDirty, &a);
}

void d3_MarkAllDirty(int with_matrices) {
  DirtyArg a{with_matrices};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_ALL, MarkDirty, &a);
  if (d3_CurSky) d3sky_Reset();
  if (d3_CurFloor) d3fl_MarkChanged();
}

void d3_SetObjectPosition(d3_Object* o, const float p[3]) {
  if (!o || !p) return;
  float v[3] = {p[0], p[1], p[2]};
  // Every camera-relative result depends on where the active camera stands, so moving it makes the
  // whole universe stale, not just its own subtree.
  if (o == d3_ActiveCamera)
    d3_MarkAllDirty(1);
  else
    d3_MarkObjectDirty(o, 1);
  ResetShadowCaches(o);
  memcpy(o->Position, v, sizeof(v));
}

void d3_SetObjectPosition3f(d3_Object* o, float x, float y, float z) {
  float p[3] = {x, y, z};
  d3_SetObjectPosition(o, p);
}

void d3_SetObjectOffset(d3_Object* o, const float off[3]) {
  if (!o || !off) return;
  float v[3] = {off[0], off[1], off[2]};
  d3_MarkObjectDirty(o, 1);
  ResetShadowCaches(o);
  memcpy(o->Offset, v, sizeof(v));
}

void d3_SetObjectRotation(d3_Object* o, const float r[3]) {
  if (!o || !r) return;
  // The caller may pass the object's own array, as d3_LinkObject does; the local copy keeps memcpy
  // from copying a block onto itself.
  float v[3] = {r[0], r[1], r[2]};
  d3_MarkObjectDirty(o, 1);
  memcpy(o->Rotation, v, sizeof(v));
  if (o->Kind == D3_KIND_CAMERA) {
    if (o == d3_ActiveCamera) d3_MarkAllDirty(0);
    // A camera's matrix turns the world the opposite way: a rotation of (0, 0.5, 0) is stored as
    // given, but the matrix is built from (0, -0.5, 0).
    float neg[3] = {-v[0], -v[1], -v[2]};
    d3_MatrixFromEuler(neg, o->Matrix);
    return;
  }
  d3_MatrixFromEuler(v, o->Matrix);
  ResetShadowCaches(o);
}

void d3_SetObjectRotation3f(d3_Object* o, float x, float y, float z) {
  float r[3] = {x, y, z};
  d3_SetObjectRotation(o, r);
}

void d3_SetViewCamera(d3_Object* camera) {
  if (!camera || camera->Kind != D3_KIND_CAMERA || camera == d3_ActiveCamera) return;
  d3_ActiveCamera = camera;
  // Switching cameras moves no object, so world matrices stay valid and only camera-relative
  // results are dropped.
  d3_MarkAllDirty(0);
}

// Converts for the place the object has in the tree now, so when the parent changes, this comes
// after attaching.
void d3_SetObjectWorldTransform(d3_Object* o, const float position[3], const float rotation[16]) {
  if (!o) return;
  float p[3], a[3];
  d3_WorldToLocal(o, position, rotation, p, a);
  d3_SetObjectPosition(o, p);
  d3_SetObjectRotation(o, a);
}

int d3_SetParent(d3_Object* o, d3_Object* parent) {
  if (!o || o == parent) return 0;
  if (parent && o->Parent == parent) return 1;
  // Climbs from the new parent to its root. Meeting o on the way means the parent lies in o's own
  // subtree, and linking would close a loop.
  for (d3_Object* p = parent; p; p = p->Parent)
    if (p == o) return 0;
  float key_pos[7][3], key_rot[7][16];
  d3_LightInfo* li = o->Kind >= 5 || o->SavedKind >= 5 ? o->LightInfo : nullptr;
  if (li) {
    float saved[16];
    memcpy(saved, o->Matrix, sizeof(saved));
    for (int k = 0; k < 7; k++) {
      // The world matrix is built from o->Matrix, so each key's rotation is put there in turn and
      // the object's own matrix is restored after the loop.
      d3_MatrixFromEuler(li->Keys[k].Rotation, o->Matrix);
      d3_GetWorldPosition(o, li->Keys[k].Position, key_pos[k]);
      d3_BuildWorldMatrix(o, nullptr, 1, key_rot[k]);
    }
    memcpy(o->Matrix, saved, sizeof(saved));
  }
  // The world transform must be taken while the old parent is still linked; afterwards it is
  // converted back into the new parent's space.
  float wp[3], wr[16];
  d3_GetWorldPosition(o, o->Position, wp);
  d3_BuildWorldMatrix(o, nullptr, 1, wr);
  d3_UnlinkObject(o);
  d3_AttachObject(parent, o);
  d3_SetObjectWorldTransform(o, wp, wr);
  if (li)
    for (int k = 0; k < 7; k++) d3_WorldToLocal(o, key_pos[k], key_rot[k], li->Keys[k].Position, li->Keys[k].Rotation);
  return 1;
}

// ---------------------------------------------------------------- walks

int d3_WalkObjects(d3_Universe* u, d3_Object* start, uint32_t mask, d3_WalkFn fn, void* arg) {
  if (!mask || !fn) return 0;
  if (start) return WalkChain(start, mask, fn, arg);
  if (!u) u = d3_CurUniversePtr;
  if (u == d3_CurUniversePtr) d3_StoreWorkingLists();
  for (d3_Object* r = u->FirstObject; r && r != &d3_ListTail && r != &d3_ListHead;) {
    // Fetched before the walk, so a callback that unlinks this root does not cut the round short.
    d3_Object* next = r == u->LastObject ? nullptr : r->Next;
    if (!WalkChain(r, mask, fn, arg)) return 0;
    r = next;
  }
  return 1;
}

namespace {
// Carries a visitor without a result through the walk's argument pointer and returns 1, so that
// the visitor cannot end the walk.
signed char VisitCb(d3_Object* o, void* a) {
  reinterpret_cast<d3_VisitFn>(a)(o);
  return 1;
}
}  // namespace

int d3_VisitObjects(d3_Universe* u, d3_Object* start, uint32_t mask, d3_VisitFn fn) {
  if (!fn) return 0;
  return d3_WalkObjects(u, start, mask, VisitCb, reinterpret_cast<void*>(fn));
}

d3_Object* d3_FindObject(d3_Object* start, uint32_t mask, d3_Object* object, const char* name) {
  return Find(start, mask, object, name, false);
}

d3_Object* d3_FindObjectNoCase(d3_Object* start, uint32_t mask, d3_Object* object, const char* name) {
  return Find(start, mask, object, name, true);
}

// For a root this is the next root, for a child the next sibling. The tail sentinel is turned into
// null and does not reach the caller.
d3_Object* d3_NextInChain(d3_Object* o) {
  if (!o) return nullptr;
  d3_Object* n = o->Next;
  if (o->Flags & D3F_ISROOT)
    while (n && n != &d3_ListTail && !(n->Flags & D3F_ISROOT)) n = n->Next;
  return n == &d3_ListTail ? nullptr : n;
}

// A point is measured by its own position and radius; other kinds need a model with stock
// geometry, otherwise 0 is returned and the outputs stay untouched.
int d3_GetObjectBounds(d3_Object* o, d3_Object* camera, float centre[3], float* radius) {
  if (!o || (!centre && !radius)) return 0;
  if (o->Kind == D3_KIND_POINT) {
    if (centre) d3_GetViewPosition(o, camera, o->Position, centre);
    if (radius) *radius = o->Radius;
    return 1;
  }
  if (!o->Model || !o->Model->Stock) return 0;
  return d3_GetModelBounds(o, camera, centre, radius);
}

// ------------------------------------------------------------ appearance

int d3_ShowObject(d3_Object* o, int show) {
  if (!o) return 0;
  if (!show) {
    // Hiding twice must not store the hidden kind in SavedKind, or showing could no longer bring
    // the real one back.
    if (o->Kind != D3_KIND_HIDDEN) {
      o->SavedKind = o->Kind;
      o->Kind = D3_KIND_HIDDEN;
    }
    return 1;
  }
  if (o->Kind == D3_KIND_HIDDEN) {
    // The length of the old name includes the '!', so it equals the rest plus its terminator: for
    // "!box" the 4 bytes moved are "box" and the zero.
    if (o->Name[0] == '!') memmove(o->Name, o->Name + 1, strlen(o->Name));
    if ((o->SavedKind == D3_KIND_LIGHT || o->SavedKind == D3_KIND_FLICKER) && d3_CurFloor) d3_RefreshFloorLight(1);
    o->Kind = o->SavedKind;
  }
  return 1;
}

namespace {
struct ShowArg {
  int show;
};
signed char ShowCb(d3_Object* o, void* a) {
  int show = static_cast<ShowArg*>(a)->show;
  if (!show) {
    if (o->Kind != D3_KIND_HIDDEN) {
      o->SavedKind = o->Kind;
      o->Kind = D3_KIND_HIDDEN;
    }
  } else if (o->Kind == D3_KIND_HIDDEN) {
    if (o->Name[0] == '!') memmove(o->Name, o->Name + 1, strlen(o->Name));
    if (o->SavedKind == D3_KIND_LIGHT && d3_CurFloor) d3_RefreshFloorLight(1);
    o->Kind = o->SavedKind;
  }
  return 1;
}
}  // namespace

int d3_ShowObjectTree(d3_Object* o, int show) {
  if (!o) return 0;
  ShowArg a{show};
  // The mask 1023 contains all nine kind bits (0x1FF), so hidden objects are reached as well,
  // which showing them requires.
  WalkChain(o, 1023, ShowCb, &a);
  return 1;
}
