// The town scene made ready after a start or a load.
#include "lc_townprep.h"

#include <cstring>

#include "d3.h"
#include "d3_scene.h"
#include "d3fl.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "lc_session.h"
#include "lc_sites.h"
#include "lc_universe.h"
#include "sv_control.h"

namespace {

// Brings a freshly started or loaded town scene into its playable state. init_PrepareStadtScene
// walks the building records, then the scene itself, and finishes with torches, building sites and
// the supermap, since each later step works on the objects the earlier ones leave behind.
// init_RefreshSceneObjects marks the meshes and makes the picking quadtree. Both rely on the
// current universe and floor of the scene engine.
enum { QUAD_MIN_OBJECTS = 8, QUAD_DEPTH = 7 };
// The supermap layer bits of a building object: layer 1.
constexpr uint8_t kLayerSet = 0x01, kLayerClear = 0x02;

bool is_torch(const d3_Object* o) {
  return (o->Kind == D3_KIND_MESH || o->Kind == D3_KIND_HIDDEN) && strstr(o->Name, "ub_FACKEL_");
}
bool is_gate(const d3_Object* o) { return strstr(o->Name, "_TOR_") != nullptr; }

struct TorchList {
  d3_Object* found[INIT_TORCHES];
  int n;
};
signed char collect_torch(d3_Object* o, void* arg) {
  auto* list = static_cast<TorchList*>(arg);
  if (!is_torch(o)) return 1;
  if (list->n >= INIT_TORCHES) return 0;
  list->found[list->n++] = o;
  // A torch's own children are its lights, not further torches.
  return -1;
}

void flag_building_object(d3_Object* o) {
  if (!o || is_gate(o)) return;
  // Sets bit 0 and clears bit 1, leaving the other layers alone: 0x06 becomes 0x05.
  o->Flags3 = static_cast<uint8_t>((o->Flags3 | kLayerSet) & ~kLayerClear);
}

signed char flag_gb_mesh(d3_Object* o, void*) {
  if (o->Kind == D3_KIND_MESH && !strncmp(o->Name, "gb_", 3)) flag_building_object(o);
  return 1;
}

signed char attach_cb(d3_Object* o, void*) {
  if (o->Kind != D3_KIND_MESH && o->Kind != D3_KIND_HIDDEN) return 1;
  init_AttachFackelLichter(o);
  // Its subtree is done; the torches in it are gone.
  return -1;
}

signed char mark_static(d3_Object* o, void*) {
  if (o->Kind == D3_KIND_MESH && (o->Group == 0 || o->Group == 1 || o->Group == 3 || o->Group == 4))
    o->Flags4 |= D3F4_QUADTREE;
  return 1;
}

void rebuild_quadtree() {
  if (d3_SceneQuadtree) d3_FreeQuadtree(d3_SceneQuadtree);
  d3_SceneQuadtree = d3_BuildQuadtree(nullptr, D3_MASK_MESH, QUAD_MIN_OBJECTS, QUAD_DEPTH);
}

}  // namespace

int init_AttachFackelLichter(d3_Object* object) {
  if (!object) return 0;
  // Torches are gathered first and removed afterwards, so this walk never steps through a subtree
  // that is being taken apart.
  TorchList list{};
  d3_WalkObjects(nullptr, object, D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_SUBTREE, collect_torch, &list);
  for (int i = 0; i < list.n; ++i) {
    d3_Object* torch = list.found[i];
    // A torch that is the object itself hands its lights to its parent.
    d3_Object* keeper = torch == object ? object->Parent : object;
    for (d3_Object* c = torch->Child; c && c->Parent == torch;) {
      // The sibling is read before d3_SetParent, which moves c out of the torch's child chain and
      // would lose the way onward.
      d3_Object* next = c->Next;
      if (c->Kind > D3_KIND_MESH && strstr(c->Name, "rLicht")) d3_SetParent(c, keeper);
      c = next;
    }
    d3_RemoveObject(torch);
  }
  return list.n;
}

void init_AttachAlleFackeln() {
  d3_WalkObjects(nullptr, nullptr, D3_MASK_MESH | D3_MASK_HIDDEN, attach_cb, nullptr);
  // Only an existing quadtree is remade, so it holds no removed torch; the first one comes from
  // init_RefreshSceneObjects.
  if (d3_SceneQuadtree) rebuild_quadtree();
  if (d3_CurFloor) d3fl_CalcLighting(static_cast<d3_Floor*>(d3_CurFloor));
}

int init_PrepareStadtScene() {
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    // A record with Prot 0, or a handle whose object was destroyed, gives null and is passed over.
    d3_Object* o = g->Prot && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
    if (!o) continue;
    flag_building_object(o);
    sv_UpdateSchornsteinRauch(g);
  }
  d3_WalkObjects(nullptr, nullptr, D3_MASK_MESH, flag_gb_mesh, nullptr);
  init_AttachAlleFackeln();
  lc_UpdateBauplaetze();
  if (d3_CurUniversePtr && d3_CurUniversePtr->Supermap && d3_CurFloor)
    d3sm_Build(static_cast<d3_Supermap*>(d3_CurUniversePtr->Supermap), d3_CurFloor);
  return 1;
}

int init_RefreshSceneObjects() {
  d3_WalkObjects(nullptr, nullptr, D3_MASK_MESH, mark_static, nullptr);
  rebuild_quadtree();
  return 1;
}
