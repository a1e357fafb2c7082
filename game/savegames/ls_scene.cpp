// The links between the town scene and the buildings around the scene's
// savegame section: swapped for GebIDs while the scene is written, and
// turned back into buildings after a load.
#include <algorithm>
#include <cstdint>

#include "d3.h"
#include "gm.h"
#include "lc_universe.h"
#include "ls_internal.h"

namespace {

const int kTown = 0;

// The building a link points at, or null when it points at anything else.
GebaeudeInst* building_of(const void* link) {
  if (!link || !lpGebaeudeINST) return nullptr;
  const uintptr_t p = reinterpret_cast<uintptr_t>(link);
  const uintptr_t base = reinterpret_cast<uintptr_t>(lpGebaeudeINST);
  if (p < base || p >= base + sizeof(GebaeudeInst) * GM_GEB_INST) return nullptr;
  if ((p - base) % sizeof(GebaeudeInst) != 0) return nullptr;
  GebaeudeInst* g = &lpGebaeudeINST[(p - base) / sizeof(GebaeudeInst)];
  return g->Prot ? g : nullptr;
}

signed char to_id(d3_Object* o, void* arg) {
  auto* kept = static_cast<ls_SceneLinks*>(arg);
  kept->kept.emplace_back(o, o->GameRecord);
  const GebaeudeInst* g = building_of(o->GameRecord);
  o->GameRecord = g ? reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(g->GebID))) : nullptr;
  return 1;
}

// The buildings in use by GebID, for the lookups of the relink.
struct ById {
  std::vector<std::pair<int32_t, GebaeudeInst*>> rows;
  ById() {
    for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
      if (lpGebaeudeINST[i].Prot) rows.emplace_back(int32_t{lpGebaeudeINST[i].GebID}, &lpGebaeudeINST[i]);
    std::sort(rows.begin(), rows.end());
  }
  GebaeudeInst* find(int32_t id) const {
    auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(id, static_cast<GebaeudeInst*>(nullptr)));
    return it != rows.end() && it->first == id ? it->second : nullptr;
  }
};

struct Relink {
  ById ids;
  int linked = 0;
};

signed char relink(d3_Object* o, void* arg) {
  auto* r = static_cast<Relink*>(arg);
  // The word as the scene file held it: a GebID, or anything a damaged or
  // foreign file put there.
  const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o->GameRecord)));
  o->GameRecord = nullptr;
  GebaeudeInst* g = id > 0 ? r->ids.find(id) : nullptr;
  if (!g) return 1;
  o->GameRecord = g;
  const bool body = o->Kind == D3_KIND_MESH || o->Kind == D3_KIND_HIDDEN || o->Kind == D3_KIND_DUMMY;
  if (!body) return 1;  // a point inside the building only names it
  // The scene file keeps the link, not the kind of record the object
  // stands for: the picking of the view reads that from the owner tag.
  o->OwnerTag = LC_TAG_BUILDING + g->Prot;
  if (g->SceneObj && init_SceneObject(g->SceneObj)) return 1;  // the first body object stays its object
  g->SceneObj = init_SceneHandle(o);
  // The handle goes when the object does.
  if (o->DrawData) o->DrawData->Release = init_OnObjectDestroyed;
  if (g->SceneObj) r->linked++;
  return 1;
}

}  // namespace

void ls_LinksToIds(ls_SceneLinks* kept) {
  if (!kept) return;
  kept->kept.clear();
  const int previous = d3_CurrentUniverse();
  d3_SelectUniverse(kTown, 1);
  d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL, to_id, kept);
  d3_SelectUniverse(previous, 1);
}

void ls_RestoreLinks(ls_SceneLinks* kept) {
  if (!kept) return;
  for (auto& [o, link] : kept->kept) o->GameRecord = link;
  kept->kept.clear();
}

int ls_RelinkGebaeudeObjects() {
  // The handles of a scene that is gone name nothing any more.
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) lpGebaeudeINST[i].SceneObj = 0;
  Relink r;
  const int previous = d3_CurrentUniverse();
  d3_SelectUniverse(kTown, 1);
  d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL, relink, &r);
  d3_SelectUniverse(previous, 1);
  return r.linked;
}
