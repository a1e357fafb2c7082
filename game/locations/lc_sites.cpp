// Building sites of the town: which prototypes go on which kind, which
// sites are free, their vegetation, and where a building stands.
#include "lc_sites.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "d3.h"
#include "d3t.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "d3_scene.h"
#include "lc_paths.h"
#include "lc_room.h"
#include "lc_scene.h"
#include "lc_townprep.h"
#include "lc_universe.h"
#include "sv_control.h"
#include "vfs.h"

// Links buildings to the site markers of the town scene by position alone: a site is taken when a
// building's origin lies near it, its parent or one of its child markers. Walk callbacks filter
// the markers by name and feed the free-site list, the vegetation switch and the search for a
// building's own site. A building's group has to be loaded and in place before its plot is
// cleared, because clearing finds the marker from the scene object's position. Functions that
// change or look up a building's scene object switch to the town universe through a guard, while
// collecting and updating sites walk whichever universe is current.
const BKTabelleRow BKTabelle[LC_BK_ROWS] = {
    {"bk_BRUNNEN", {8, 9, 10}},
    {"bk_GEFAENGNIS", {17, 18, 19}},
    {"bk_HANDWERK", {11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28}},
    {"bk_HANDWERK", {41, 42, 43, 47, 48, 49, 50, 51, 52, 33, 34, 35}},
    {"bk_KIRCHE_KL", {20}},
    {"bk_KIRCHE_GR", {22, 21}},
    {"bk_RATHAUS", {36, 37, 38}},
    {"bk_STADTWACHE", {44, 45, 46}},
    {"bk_WIRTSHAUS_GR", {53, 54, 55}},
    {"bk_WOHNSITZ_KL", {4, 5, 1, 2, 3}},
    {"bk_WOHNSITZ_GR", {6, 7}},
    {"bk_ZUNFTHAUS", {56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67}},
};

namespace {

// Selects the town universe for the life of the guard and the one current
// before again at its end.
struct TownUniverse {
  // A negative value is not selected again at the end, so universe 0 then stays current.
  int prev;
  TownUniverse() : prev(d3_CurUniverse) {
    if (prev != 0) d3_SelectUniverse(0);
  }
  ~TownUniverse() {
    if (prev != 0 && prev >= 0) d3_SelectUniverse(prev);
  }
};

void world_pos(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }

bool begins_nocase(const char* s, const char* prefix) {
  return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

// A child marker of a site: "bk_" or "!bk_" in exactly this case.
bool is_child_marker(const d3_Object* o) {
  return strncmp(o->Name, "bk_", 3) == 0 || strncmp(o->Name, "!bk_", 4) == 0;
}

bool is_site_kind(int kind) { return kind == D3_KIND_DUMMY || kind == D3_KIND_HIDDEN; }

// The 3D object of every building in use that has one.
template <typename Fn>
bool any_building(Fn near) {
  // Passes each building's world position to the predicate and stops at the first match; entries
  // without a prototype, a scene handle or a live object are passed over.
  if (!lpGebaeudeINST) return false;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || !g.SceneObj) continue;
    d3_Object* o = init_SceneObject(g.SceneObj);
    if (!o) continue;
    float p[3];
    world_pos(o, p);
    if (near(p)) return true;
  }
  return false;
}

bool building_near(const float at[3]) {
  return any_building([&](const float p[3]) { return lc_IsNear(p, at); });
}

bool building_near_object(const d3_Object* o) {
  float p[3];
  world_pos(o, p);
  return building_near(p);
}

bool building_near_markers(const d3_Object* site) {
  // Looks at direct children only; markers nested deeper do not make the site taken.
  for (const d3_Object* c = site->Child; c; c = c->Next)
    if (is_child_marker(c) && building_near_object(c)) return true;
  return false;
}

struct CollectArg {
  const char* kind;
  lc_SiteList* out;
  int count;
};

signed char collect_cb(d3_Object* o, void* a) {
  auto* arg = static_cast<CollectArg*>(a);
  if (!is_site_kind(o->Kind) || !lc_IsSiteName(o->Name, arg->kind)) return 1;
  // A full list ends the collection with 0, before another entry could be written past the array.
  if (arg->count >= LC_MAX_SITES) return 0;
  bool taken = building_near_object(o) || (o->Parent && building_near_object(o->Parent)) ||
               building_near_markers(o);
  // A taken site still uses up an index, so readers of the list must test each entry for null.
  arg->out->Sites[arg->count++] = taken ? nullptr : o;
  return 1;
}

// Depth first, parent before its children; n is shared by all levels of the recursion, so max
// limits the whole subtree and not each level.
void collect_vegetation(d3_Object* o, d3_Object** out, int max, int* n) {
  for (d3_Object* c = o->Child; c && *n < max; c = c->Next) {
    if (strstr(c->Name, "vg_")) out[(*n)++] = c;
    collect_vegetation(c, out, max, n);
  }
}

void show_vegetation(d3_Object* site, bool show) {
  d3_Object* veg[LC_MAX_VEGETATION];
  int n = lc_CollectVegetation(site, veg, LC_MAX_VEGETATION);
  int details = init_Opt.details;
  int shown = 0;
  for (int i = 0; i < n; ++i) {
    // Objects under a parent of group 1 keep their present state and do not use up the detail
    // allowance.
    if (veg[i]->Parent && veg[i]->Parent->Group == 1) continue;
    // Detail 0 shows nothing, 1 only the first eligible object, 2 and more all of them. With five
    // plants and detail 1, one is shown and four are hidden.
    bool on = show && (details >= 2 || shown < details);
    if (on) ++shown;
    d3_ShowObject(veg[i], on ? 1 : 0);
  }
}

struct UpdateArg {
  int unused;
};

signed char update_cb(d3_Object* o, void*) {
  if (!is_site_kind(o->Kind) || !lc_IsSiteName(o->Name, "bk_")) return 1;
  // A site with a building on it or beside its parent keeps its ground bare.
  bool taken = building_near_markers(o) || building_near_object(o) ||
               (o->Parent && building_near_object(o->Parent));
  show_vegetation(o, !taken);
  return 1;
}

struct FindSiteArg {
  const float* at;
  const char* kind;
  d3_Object* found;
};

signed char find_site_cb(d3_Object* o, void* a) {
  auto* arg = static_cast<FindSiteArg*>(a);
  if (!is_site_kind(o->Kind) || !lc_IsSiteName(o->Name, arg->kind)) return 1;
  float p[3];
  world_pos(o, p);
  // The first marker in walk order within reach wins, even if a later one is closer.
  if (!lc_IsNear(p, arg->at)) return 1;
  arg->found = o;
  return 0;
}

}  // namespace

// Compares a box, height included: (0,0,0) and (100,0,100) are near although they lie about 141
// apart.
bool lc_IsNear(const float a[3], const float b[3]) {
  return fabsf(a[0] - b[0]) <= LC_SITE_NEAR && fabsf(a[1] - b[1]) <= LC_SITE_NEAR &&
         fabsf(a[2] - b[2]) <= LC_SITE_NEAR;
}

bool lc_IsSiteName(const char* name, const char* kind) {
  if (!name || !kind || !kind[0]) return false;
  // The test of name[0] keeps name + 1 inside the string when the name is empty.
  return begins_nocase(name, kind) || (name[0] && begins_nocase(name + 1, kind));
}

// Rows may share a name because one holds only twelve prototypes: 13 is found in the third row and
// 33 in the fourth, both giving bk_HANDWERK.
int lc_GetBKName(int prot, char* out) {
  if (out) out[0] = 0;
  if (prot <= 0 || !out) return 0;
  for (const BKTabelleRow& row : BKTabelle)
    for (int32_t p : row.Prots)
      if (p == prot) {
        snprintf(out, LC_BK_NAME, "%s", row.Name);
        return 1;
      }
  return 0;
}

int lc_CollectBauplaetze(const char* kind, lc_SiteList* out) {
  if (!out) return 0;
  CollectArg arg{kind && kind[0] ? kind : "bk_", out, 0};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN, collect_cb, &arg);
  return arg.count;
}

void lc_UpdateBauplaetze() {
  UpdateArg arg{0};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN, update_cb, &arg);
}

int lc_CollectVegetation(d3_Object* site, d3_Object** out, int max) {
  int n = 0;
  if (site && out && max > 0) collect_vegetation(site, out, max, &n);
  return n;
}

int lc_GetGebaeudeBauplatz(lc_BauplatzInfo* out, const GebaeudeInst* g) {
  if (!out || !g) return 0;
  memset(out, 0, sizeof *out);
  TownUniverse town;
  d3_Object* o = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  char kind[LC_BK_NAME];
  // The kind only proves that the prototype belongs on a site; the search below accepts a marker
  // of any kind.
  if (!o || !lc_GetBKName(g->Prot, kind)) return 0;
  float at[3];
  world_pos(o, at);
  FindSiteArg arg{at, "bk_", nullptr};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_DUMMY | D3_MASK_HIDDEN, find_site_cb, &arg);
  if (!arg.found) return 0;
  // Skips the mark character, so "!bk_RATHAUS" is reported as "bk_RATHAUS".
  const char* from = strncasecmp(arg.found->Name, "bk_", 3) == 0 ? arg.found->Name : arg.found->Name + 1;
  snprintf(out->Name, sizeof out->Name, "%s", from);
  memcpy(out->Position, at, sizeof at);
  out->Site = arg.found;
  return 1;
}

void lc_SetGebaeudePosition(const float pos[3], d3_Object* object) {
  if (!pos || !object) return;
  TownUniverse town;
  if (!object->Parent) {
    d3_SetObjectPosition(object, pos);
    return;
  }
  // A child's position is relative to its parent, so the world matrix is taken first and handed
  // back with the new position to keep the orientation.
  float rot[16];
  d3_BuildWorldMatrix(object, nullptr, 1, rot);
  d3_SetObjectWorldTransform(object, pos, rot);
}

void lc_GetGebaeudeGroesse(float rot[3], d3_Object* site) {
  if (!rot) return;
  rot[0] = rot[1] = rot[2] = 0.0f;
  if (!site) return;
  TownUniverse town;
  const float axis[3] = {0.0f, 0.0f, 1.0f};
  float own[3];
  d3_RotateToWorld(site, axis, own);
  // Flattens the turned z axis to the ground plane; an object whose axis points straight up or
  // down has no heading and keeps the zero rotation.
  own[1] = 0.0f;
  if (own[0] == 0.0f && own[2] == 0.0f) return;
  rot[1] = d3_AngleBetween(axis, own);
}

d3_Object* lc_FindNearestBauplatz(const float pos[3], const lc_SiteList* list, int count) {
  if (!pos || !list) return nullptr;
  if (count > LC_MAX_SITES) count = LC_MAX_SITES;
  d3_Object* best = nullptr;
  // Squared distances avoid a root: a site 30 away gives 900 and beats one at 50 with 2500, while
  // one at exactly 100 gives 10000 and is refused.
  float best_d = LC_SITE_NEAR * LC_SITE_NEAR;
  for (int i = 0; i < count; ++i) {
    d3_Object* s = list->Sites[i];
    if (!s) continue;
    float p[3];
    world_pos(s, p);
    float dx = p[0] - pos[0], dz = p[2] - pos[2], d = dx * dx + dz * dz;
    if (d < best_d) {
      best_d = d;
      best = s;
    }
  }
  return best;
}

void lc_SetGebaeudeHoehe(d3_Object* object, const float pos[3]) {
  if (!object || !pos) return;
  d3_SetObjectPosition(object, pos);
  d3t_PlaceOnGround(object, 1, 0);
  float now[3];
  world_pos(object, now);
  // Ground may only raise the object: asked for height 50, it stays at 70 on ground of 70 but
  // returns to 50 over ground of 30.
  if (now[1] < pos[1]) d3_SetObjectPosition(object, pos);
}

int lc_ClearBauplatz(GebaeudeInst* g) {
  if (!g) return 0;
  char kind[LC_BK_NAME];
  lc_GetBKName(g->Prot, kind);
  char trace[96];
  snprintf(trace, sizeof trace, "cm_ExCreateGeb(): bauplatze name:%s", kind);
  (void)trace;
  lc_BauplatzInfo site;
  if (!lc_GetGebaeudeBauplatz(&site, g)) {
    err_Message("cm_ExCreateGeb(): could not lc_GetGebaeudeBauplatz()...");
    return 0;
  }
  // The lookup above has already restored the caller's universe, so the town is selected anew for
  // the removals and paths.
  TownUniverse town;
  // What grew on the plot makes way for the building.
  d3_Object* found[LC_MAX_VEGETATION];
  int n = lc_CollectVegetation(site.Site, found, LC_MAX_VEGETATION);
  for (int i = 0; i < n; ++i) {
    if (d3_SceneQuadtree) d3_RemoveFromQuadtree(found[i], d3_SceneQuadtree);
    d3_RemoveObject(found[i]);
  }
  d3_Object* o = init_SceneObject(g->SceneObj);
  if (o && kind[0]) rd_RegisterBKSize(kind, o);
  if (o) rd_InitPaths(o, g->Prot);
  return 1;
}

// ------------------------------------------------------------ removal

int init_RemoveGebaeudeScene(GebaeudeInst* g) {
  if (!g) return 0;
  // The building's own effect script (its chimney smoke) ends with it.
  if (g->Rauch != -1) {
    if (evt_t* s = evt_GetScript(g->Rauch)) evt_StopScript(s);
    g->Rauch = -1;
  }
  d3_Object* o = init_SceneObject(g->SceneObj);
  // The handle is cleared even when no object answers to it; the result is then 0 although the
  // smoke has been stopped.
  g->SceneObj = 0;
  if (!o) return 0;
  TownUniverse town;
  // The quadtree and the handle table must let go of the object while its pointer is still valid,
  // so disposal comes last.
  if (d3_SceneQuadtree) d3_RemoveFromQuadtree(o, d3_SceneQuadtree);
  init_ForgetSceneHandle(o);
  d3_RemoveObject(o);
  return 1;
}

// ------------------------------------------------------------ loading

namespace {

signed char season_set(d3_Object* o, void*) {
  // Only the first four models of a mesh receive the season's texture set.
  if (o->Kind == D3_KIND_MESH && o->DrawData)
    for (int i = 0; i < o->DrawData->ModelCount && i < 4; ++i)
      SelectTextureSet(o, &o->DrawData->Models[i], init_Scene.season_set, 1);
  return 1;
}

}  // namespace

int init_LoadGebaeudeGroup(GebaeudeInst* g, const char names[LC_GROUP_NAMES][LC_GROUP_NAME], const float pos[3],
                           const float rot[3], int replace) {
  if (!g || !names) return -1;
  const char* path = nullptr;
  // Candidates are tried in order and empty names skipped, so the preferred file belongs first.
  for (int i = 0; i < LC_GROUP_NAMES && !path; ++i)
    if (names[i][0] && vfs_FileExists(names[i])) path = names[i];
  if (!path) return 0;
  TownUniverse town;
  d3_Object* old = init_SceneObject(g->SceneObj);
  // Without a place given the new object stands where the old one stood.
  float at[3] = {0, 0, 0}, turn[3] = {0, 0, 0};
  if (pos) memcpy(at, pos, sizeof at);
  else if (old) world_pos(old, at);
  if (rot) memcpy(turn, rot, sizeof turn);
  else if (old) memcpy(turn, old->Rotation, sizeof turn);
  // Loading comes before the old object is touched: if it fails, the building keeps its present
  // scene object.
  d3_Object* o = d3_LoadObjectGroup(path, nullptr, nullptr);
  if (!o) return -1;
  d3_SetObjectRotation(o, turn);
  lc_SetGebaeudeHoehe(o, at);
  // The old position and rotation were copied above, since they cannot be read after this
  // disposal.
  if (replace && old) {
    g->SceneObj = 0;
    if (d3_SceneQuadtree) d3_RemoveFromQuadtree(old, d3_SceneQuadtree);
    init_ForgetSceneHandle(old);
    d3_RemoveObject(old);
  }
  init_NameSceneObject(o, g, 2);
  if (replace) {
    d3_WalkObjects(nullptr, o, D3_MASK_MESH | D3_MASK_SUBTREE, season_set, nullptr);
    init_AttachFackelLichter(o);
    // The old smoke script is stopped and its id reset before the smoke is updated for the new
    // model.
    if (g->Rauch != -1) {
      if (evt_t* s = evt_GetScript(g->Rauch)) evt_StopScript(s);
      g->Rauch = -1;
    }
    sv_UpdateSchornsteinRauch(g);
  }
  // The software display lights the new models once, at their place.
  d3_InflateObjectTree(o);
  d3_RelightObject(o, 1);
  return 1;
}
