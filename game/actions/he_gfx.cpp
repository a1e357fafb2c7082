// Action icons: a record per icon, made lazily by the due run, dropped when
// its action vanished (the record's action no longer holds the same id).
// The icons live in the town universe; every function that touches them
// selects it for its work and gives the previous universe back.
#include "he_gfx.h"

#include <cmath>
#include <cstring>

#include "d3.h"
#include "d3_anim.h"
#include "d3t.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"

GfxInfo he_GfxInfos[HE_GFX_INFOS];
uint8_t he_GfxSwitch = 1;

namespace {

constexpr int TOWN = 0;
constexpr uint32_t MASK_SCENE = D3_MASK_MESH | D3_MASK_HIDDEN | D3_MASK_DUMMY, BARD_TODAY = 0x20000,
                   TRANSLUCENT_128 = 0x10080;
enum { SHORTAGE = 28, WORKSHOP = 16, PAMPHLET_TARGET = 16, BEATEN_AT = 36, BUILDING = 0, BARD_WAITS = 2 };

// The town universe for the span of one piece of work.
struct InTown {
  int previous = d3_CurrentUniverse();
  InTown() { d3_SelectUniverse(TOWN, 1); }
  ~InTown() { d3_SelectUniverse(previous, 1); }
};

GfxInfo* record_of(const Handlung* h) {
  if (!h || h->GfxInfo == 0 || h->GfxInfo > HE_GFX_INFOS) return nullptr;
  return &he_GfxInfos[h->GfxInfo - 1];
}

bool is_current_player(int32_t person_id) {
  const PlayerRecord* me = he_CurrentPlayer();
  return me && person_id != -1 && me->PlayerID == person_id;
}

struct FindBuilding {
  const GebaeudeInst* g;
  d3_Object* found;
};
signed char find_building(d3_Object* o, void* arg) {
  FindBuilding* f = static_cast<FindBuilding*>(arg);
  uintptr_t link = reinterpret_cast<uintptr_t>(o->GameRecord);
  // Linked to the record by the town's set-up, or still holding the GebID
  // that a scene stores for its buildings' objects (named "gb_...").
  bool linked = link == reinterpret_cast<uintptr_t>(f->g);
  bool stored = link == static_cast<uint32_t>(f->g->GebID) && strncmp(o->Name, "gb_", 3) == 0;
  if (link && (linked || stored)) {
    f->found = o;
    return 0;
  }
  return 1;
}

d3_Object* building_object(int32_t geb_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  return g ? he_GebaeudeSceneObject(g) : nullptr;
}

// The top of an object's box in world height; false when it has none.
bool top_of(d3_Object* o, float* top, float* height) {
  float lo = 0, hi = 0;
  if (d3t_GetObjectHeightRange(o, &lo, &hi) != 0) return false;
  if (top) *top = hi;
  if (height) *height = hi - lo;
  return true;
}

}  // namespace

d3_Object* he_GebaeudeSceneObject(const GebaeudeInst* g) {
  if (!g || g->GebID <= 0) return nullptr;
  InTown town;
  FindBuilding f{g, nullptr};
  d3_WalkObjects(d3_CurUniversePtr, nullptr, D3_MASK_MESH, find_building, &f);
  return f.found;
}

void he_ClearGfxInfos() {
  for (GfxInfo& g : he_GfxInfos) g = GfxInfo{-1, nullptr, nullptr, nullptr};
}

void he_RingPosition(int j, int n, const float centre[3], float out[3]) {
  float r = n == 1 ? 0.0f : 100.0f;
  float a = n > 0 ? 2.0f * static_cast<float>(M_PI) * static_cast<float>(j) / static_cast<float>(n) : 0.0f;
  out[0] = centre[0] + r * std::sin(a);
  out[1] = centre[1];
  out[2] = centre[2] + r * std::cos(a);
}

bool he_GfxInfoOf(const Handlung* h, const char** icon, d3_Object** parent) {
  const char* name = nullptr;
  d3_Object* p = nullptr;
  switch (h->Typ) {
    case HE_UPGRADE_DUMMY:
      name = "he_plus_hammer";
      p = building_object(h->Target);
      break;
    case HE_PRODUKTION:
      if (!is_current_player(h->OwnerId) || !h->Data[SHORTAGE]) return false;
      name = "he_ausrufezeichen";
      p = building_object(he_GetI32(h->Data, WORKSHOP));
      break;
    case HE_PRUEGEL:
      name = "he_schlaege";
      p = building_object(he_GetI32(h->Data, BEATEN_AT));
      break;
    case HE_GEB_VERKAUFEN: name = "he_muenze"; break;
    case HE_GEB_RENOVIEREN: name = "he_hammer_gold"; break;
    case HE_GEB_UPGRADEN: name = "he_saege_hammer_gold"; break;
    case HE_GEB_RAUM_UPGRADEN: name = "he_plus_hammer"; break;
    case HE_GEB_SPIONAGE:
      if (!is_current_player(h->OwnerId)) return false;
      name = "he_fernglas";
      break;
    case HE_PAMPHLET:
      if (!is_current_player(he_GetI32(h->Data, PAMPHLET_TARGET)) || d3_CurrentUniverse() != TOWN) return false;
      name = "he_ausrufezeichen";
      p = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "ob_SCHWARZES_BRETT");
      break;
    case HE_BARDE: {
      const PlayerRecord* me = he_CurrentPlayer();
      if (h->State != BARD_WAITS || d3_CurrentUniverse() != TOWN || !me || (me->Flags456 & BARD_TODAY)) return false;
      name = "he_ausrufezeichen";
      p = d3_FindObject(nullptr, D3_MASK_MESH, nullptr, "ob_TRIBUENE");
      break;
    }
    default: return false;
  }
  // The building's types name it at +0 of their data.
  if (!p && (h->Typ == HE_GEB_VERKAUFEN || h->Typ == HE_GEB_RENOVIEREN || h->Typ == HE_GEB_UPGRADEN ||
             h->Typ == HE_GEB_RAUM_UPGRADEN || h->Typ == HE_GEB_SPIONAGE))
    p = building_object(he_GetI32(h->Data, BUILDING));
  if (!p) return false;
  *icon = name;
  *parent = p;
  return true;
}

void he_UpdateGfxInfo(Handlung* h) {
  if (!h || !he_GfxSwitch || record_of(h)) return;
  const char* icon = nullptr;
  d3_Object* parent = nullptr;
  if (he_GfxInfoOf(h, &icon, &parent)) he_CreateGfxInfo(h, icon, parent);
}

GfxInfo* he_CreateGfxInfo(Handlung* h, const char* icon, d3_Object* parent) {
  if (!h || !parent) return nullptr;
  GfxInfo* rec = nullptr;
  for (GfxInfo& g : he_GfxInfos) {
    if (!g.action) {
      rec = &g;
      break;
    }
  }
  if (!rec) return nullptr;
  InTown town;
  if (!d3_FindObject(nullptr, D3_MASK_MESH, parent, nullptr)) {
    err_Messagef("he_CreateGfxInfo(): invalid parent :%s", parent->Name);
    return nullptr;
  }
  *rec = GfxInfo{h->Id, h, parent, nullptr};
  h->GfxInfo = static_cast<uint32_t>(rec - he_GfxInfos) + 1;
  // Without its icon object the record stays, so that the action does not
  // ask again every due run; it goes with its action.
  he_CreateGfxInfoObject(rec, icon, parent);
  return rec;
}

int he_CreateGfxInfoObject(GfxInfo* rec, const char* icon, d3_Object* parent) {
  if (!rec || !icon || !parent) return 0;
  InTown town;
  const float rotation[3] = {0, 0, 0};
  float pos[3];
  d3_GetWorldPosition(parent, parent->Position, pos);
  float top;
  if (top_of(parent, &top, nullptr)) pos[1] = top;
  d3_Object* o = d3_CreateStockObject(nullptr, pos, rotation, icon);
  if (!o) return 0;
  // Icons are never saved with the scene and take no part in its shadows.
  o->Flags &= static_cast<uint8_t>(~D3F_PERSISTENT);
  o->Flags4 &= static_cast<uint8_t>(~1u);
  o->Flags3 |= 3;
  if (o->DrawData) d3_SetObjectTextureVariant(o, &o->DrawData->Models[0], TRANSLUCENT_128);
  d3_SetObjectTint(o, 192, 160, 128);
  d3_ObjAnimKey keys[2];
  memset(keys, 0, sizeof keys);
  keys[0].Duration = 2240;
  keys[1].Rot[1] = 64.0f * static_cast<float>(M_PI);
  CreateObjAnim(o, 0, 0, D3K_RUNNING, 2, keys);
  rec->icon = o;
  he_ArrangeGfxInfos(parent);
  return 1;
}

void he_ArrangeGfxInfos(d3_Object* parent) {
  if (!parent) return;
  GfxInfo* ring[HE_GFX_RING];
  int n = 0;
  for (GfxInfo& g : he_GfxInfos)
    if (g.action && g.parent == parent && g.icon && n < HE_GFX_RING) ring[n++] = &g;
  if (!n) return;
  InTown town;
  float centre[3];
  d3_GetWorldPosition(parent, parent->Position, centre);
  float top;
  if (top_of(parent, &top, nullptr)) centre[1] = top;
  for (int j = 0; j < n; ++j) {
    float p[3], height;
    he_RingPosition(j, n, centre, p);
    if (top_of(ring[j]->icon, nullptr, &height)) p[1] += height / 2;
    d3_SetObjectPosition(ring[j]->icon, p);
  }
}

void he_FreeGfxInfo(GfxInfo* rec) {
  if (!rec) return;
  if (rec->icon) {
    InTown town;
    d3_Object* icon = rec->icon;
    rec->icon = nullptr;
    // A parent that left the scene is only compared, never touched.
    if (d3_FindObject(nullptr, MASK_SCENE, rec->parent, nullptr)) he_ArrangeGfxInfos(rec->parent);
    d3_RemoveObject(icon);
  }
  *rec = GfxInfo{-1, nullptr, nullptr, nullptr};
}

void he_CheckGfxInfos() {
  for (GfxInfo& g : he_GfxInfos) {
    if (!g.action) continue;
    if (!he_GfxSwitch || g.action->Id != g.id || g.action->Typ == 0) {
      if (g.action->Id == g.id && g.action->Typ) g.action->GfxInfo = 0;
      he_FreeGfxInfo(&g);
    }
  }
}

void he_FreeGfxInfosOfObject(d3_Object* object) {
  for (GfxInfo& g : he_GfxInfos)
    if (g.action && g.parent == object) {
      if (g.action->Id == g.id) g.action->GfxInfo = 0;
      he_FreeGfxInfo(&g);
    }
}
