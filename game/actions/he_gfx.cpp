// Action icons: a record per icon, made lazily by the due run, dropped when
// its action vanished (the record's action no longer holds the same id).
#include "he_gfx.h"

#include <cmath>
#include <cstring>

#include "d3.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"

GfxInfo he_GfxInfos[HE_GFX_INFOS];
uint8_t he_GfxSwitch = 1;

namespace {

enum { KIND_MESH = 4 };

GfxInfo* record_of(const Handlung* h) {
  if (!h || h->GfxInfo == 0 || h->GfxInfo > HE_GFX_INFOS) return nullptr;
  return &he_GfxInfos[h->GfxInfo - 1];
}

// The icon table of the action types that show one: the icon and where its
// parent comes from.
const char* icon_of(const Handlung* h) {
  switch (h->Typ) {
    case 2: case HE_GEB_RAUM_UPGRADEN: return "he_plus_hammer";
    case HE_PRODUKTION: case HE_PAMPHLET: case HE_BARDE: return "he_ausrufezeichen";
    case HE_PRUEGEL: return "he_schlaege";
    case HE_GEB_VERKAUFEN: return "he_muenze";
    case HE_GEB_RENOVIEREN: return "he_hammer_gold";
    case HE_GEB_UPGRADEN: return "he_saege_hammer_gold";
    case HE_GEB_SPIONAGE: return "he_fernglas";
    default: return nullptr;
  }
}

}  // namespace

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

void he_UpdateGfxInfo(Handlung* h) {
  if (!h || !he_GfxSwitch || record_of(h) || !icon_of(h)) return;
  // The parents are the buildings' scene objects and two named objects of
  // the town scene; resolving a building's scene object belongs to the
  // scene set-up, which is not there yet.
  static int reported;
  if (!reported++) err_Message("he_UpdateGfxInfo(): the scene objects of buildings: not built yet");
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
  if (parent->Kind != KIND_MESH) return nullptr;
  *rec = GfxInfo{h->Id, h, parent, nullptr};
  h->GfxInfo = static_cast<uint32_t>(rec - he_GfxInfos) + 1;
  he_CreateGfxInfoObject(rec, icon, parent);
  return rec;
}

// NOT BUILT YET
int he_CreateGfxInfoObject(GfxInfo*, const char*, d3_Object*) {
  err_Message("he_CreateGfxInfoObject(): the object tools (height range, tint): not built yet");
  return 0;
}

void he_ArrangeGfxInfos(d3_Object* parent) {
  if (!parent) return;
  GfxInfo* ring[HE_GFX_RING];
  int n = 0;
  for (GfxInfo& g : he_GfxInfos)
    if (g.action && g.parent == parent && g.icon && n < HE_GFX_RING) ring[n++] = &g;
  const float origin[3] = {0, 0, 0};
  float centre[3];
  d3_GetWorldPosition(parent, origin, centre);
  for (int j = 0; j < n; ++j) {
    float p[3];
    he_RingPosition(j, n, centre, p);
    d3_SetObjectPosition(ring[j]->icon, p);
  }
}

void he_FreeGfxInfo(GfxInfo* rec) {
  if (!rec) return;
  if (rec->icon) {
    d3_Object* icon = rec->icon;
    rec->icon = nullptr;
    d3_RemoveObject(icon);
    he_ArrangeGfxInfos(rec->parent);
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
