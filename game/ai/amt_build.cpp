// The building helpers of the computer players' methods: the repair cost,
// the site near home, the building permission, the construction request
// and the next room or fitting a building lacks. They read the model and
// change it only through the commands they post; every draw comes from the
// computer players' own generator, since they run on the machine that
// drives the person alone.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai.h"
#include "am_buy.h"
#include "cm.h"
#include "d3.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_pool.h"
#include "lc_dialogs.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "lc_universe.h"
#include "prv.h"

namespace {

enum { TYPE_RESIDENCE = 2, KIND_ROOM = 2, KIND_ROOM2 = 6, KIND_SKIP = 33 };

float rand01() { return static_cast<float>(ai_Random(32768)) / 32767.0f; }

// The town universe for the length of a scope; the one before comes back.
struct TownScope {
  int before;
  TownScope() : before(d3_CurUniverse) {
    if (before != 0) d3_SelectUniverse(0);
  }
  ~TownScope() {
    if (before > 0) d3_SelectUniverse(before);
  }
};

bool world_pos_of(uint32_t handle, float out[3]) {
  d3_Object* o = handle ? init_SceneObject(handle) : nullptr;
  if (!o) return false;
  d3_GetWorldPosition(o, o->Position, out);
  return true;
}

bool holds(gm_List list, int prot) {
  return prot > 0 && gm_FindFirstObjekt(list, 2, GM_OK_PROT, prot, GM_OK_DEEP) != nullptr;
}

bool prerequisites_in(gm_List list, const GebaeudeProt& gp, int slot) {
  for (int k = 0; k < 2; ++k) {
    const int pre = gp.Prereq[slot][k] & 0x7FFF;
    if (pre && !holds(list, pre)) return false;
  }
  return true;
}

// Rooms of the building as the room limit counts them.
int count_rooms(GebaeudeInst* g) {
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(g)); o; o = gm_NextObjekt(o))
    n += gm_ObjKind(o->ObjProt) == KIND_ROOM && o->ObjProt != OBJ_OUTER_ROOM;
  return n;
}

// The residence privilege of a prototype 4..7; 0 for other prototypes.
int residence_privilege(int prot) {
  switch (prot) {
    case 4: return 1;
    case 5: return 5;
    case 6: return 9;
    case 7: return 12;
    default: return 0;
  }
}

}  // namespace

int amt_CalcRepairCost(GebaeudeInst* g, int step) {
  if (!g) return 0;
  const int v = static_cast<int>(static_cast<double>(gm_GetGebaeudeValue(g, 100)) * 0.005);
  switch (step) {
    case 10: return v;
    case 30: return 2 * v;
    case 50: return 4 * v;
    default: return 0;
  }
}

d3_Object* amt_FindBuildingSite(PlayerRecord* p, int geb_prot) {
  if (!p) return nullptr;
  TownScope town;
  char kind[LC_BK_NAME];
  if (!lc_GetBKName(geb_prot, kind)) return nullptr;
  static lc_SiteList sites;
  const int n = lc_CollectBauplaetze(kind, &sites);
  if (n <= 0) return nullptr;
  float ref[3];
  bool have_ref = false;
  const GebaeudeInst* home = gm_GetResidence(p);
  if (home && home->SceneObj && init_SceneObject(home->SceneObj) && ai_Random(3) != 0)
    have_ref = world_pos_of(home->SceneObj, ref);
  if (!have_ref) {
    const int t = gm_CurrentTown >= 0 && gm_CurrentTown < GM_MARKET_TOWNS ? gm_CurrentTown : 0;
    const GebaeudeInst* market = gm_MarktplatzOf[t];
    if (market && market->SceneObj) have_ref = world_pos_of(market->SceneObj, ref);
  }
  if (have_ref) {
    d3_Object* best = nullptr;
    float best_score = 0.0f;
    for (int i = 0; i < n && i < LC_MAX_SITES; ++i) {
      d3_Object* s = sites.Sites[i];
      if (!s) continue;
      float at[3];
      d3_GetWorldPosition(s, s->Position, at);
      const float dx = at[0] - ref[0], dy = at[1] - ref[1], dz = at[2] - ref[2];
      const float score = std::sqrt(dx * dx + dy * dy + dz * dz) * (0.75f + 0.5f * rand01());
      if (!best || score < best_score) best = s, best_score = score;
    }
    return best;
  }
  const int start = ai_Random(n);
  for (int k = 0; k < n; ++k) {
    d3_Object* s = sites.Sites[(start + k) % n];
    if (s) return s;
  }
  return nullptr;
}

int amt_CheckBuildingType(PlayerRecord* p, const uint8_t* goal_block, uint8_t* place_block, int with_site) {
  if (!p || !goal_block) return 0;
  const AmParams g = am_GetParams(goal_block);
  if (g.kind != AMK_GEB_PROT) return 0;
  const GebaeudeProt* gp = g.value > 0 && g.value < GM_GEB_PROTS ? gm_GebProt(g.value) : nullptr;
  if (!gp) return 0;
  if (gp->Typ == TYPE_RESIDENCE) {
    const GebaeudeInst* home = gm_GetResidence(p);
    const GebaeudeProt* hp = home ? gm_GebProt(home->Prot) : nullptr;
    if (hp && hp->Typ == TYPE_RESIDENCE && hp->Level >= gp->Level) return 0;
    if (const int priv = residence_privilege(g.value)) {
      PrivRequest r{};
      r.mode = PRV_ASK;
      const int answer = prv_Dispatch(priv, p, &r);
      if (answer != PRV_OWN && answer != PRV_SUPERSEDED) return 0;
    }
  } else if (gm_CheckGebaeudeErlaubnis(g.value, p->Slot) == 0) {
    return 0;
  }
  if (!with_site) return 1;
  if (!place_block) return 0;
  d3_Object* site = amt_FindBuildingSite(p, g.value);
  const uint32_t handle = site ? init_SceneHandle(site) : 0;
  if (!handle) return 0;
  AmParams w{};
  w.kind = AMK_SITE;
  w.value = static_cast<int32_t>(handle);
  w.amount = 1;
  am_PutParams(place_block, w);
  return 1;
}

int amt_ExecGebaeudeBauen(PlayerRecord* p, const uint8_t* goal_block, const uint8_t* place_block) {
  if (!p || !goal_block || !place_block) return 0;
  const AmParams g = am_GetParams(goal_block), w = am_GetParams(place_block);
  if (g.kind != AMK_GEB_PROT || w.kind != AMK_SITE) return 0;
  const GebaeudeProt* gp = g.value > 0 && g.value < GM_GEB_PROTS ? gm_GebProt(g.value) : nullptr;
  if (!gp) return 0;
  // The request names the group; every machine finds that group's file in
  // its own data tree. The plain group first, then its "_A" variant.
  char group[LC_GROUP_NAME_SIZE];
  int len = snprintf(group, sizeof group, "gb_%s", gp->Name);
  if (len <= 0 || len >= static_cast<int>(sizeof group)) return 0;
  for (char* c = group + 3; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  char path[512];
  if (!lc_GebaeudeGroupFile(group, path, sizeof path)) {
    if (len + 2 >= static_cast<int>(sizeof group)) return 0;
    memcpy(group + len, "_A", 3);
    if (!lc_GebaeudeGroupFile(group, path, sizeof path)) {
      group[len] = 0;
      char trace[128];
      snprintf(trace, sizeof trace, "amt_ExecGebaeudeBauen(): Keine Group für %s gefunden", group);
      (void)trace;
      return 0;
    }
  }
  {
    TownScope town;
    // The plan names the site by its scene handle, which a loaded game does
    // not keep: it must still be a free site of the prototype's kind.
    d3_Object* site = init_SceneObject(static_cast<uint32_t>(w.value));
    char kind[LC_BK_NAME];
    if (!site || !lc_GetBKName(g.value, kind) || !lc_IsSiteName(site->Name, kind)) return 0;
    static lc_SiteList free_sites;
    const int n = lc_CollectBauplaetze(kind, &free_sites);
    bool free = false;
    for (int i = 0; i < n && i < LC_MAX_SITES && !free; ++i) free = free_sites.Sites[i] == site;
    if (!free) return 0;
    HandlungRequest req;
    if (!lc_BauRequest(&req, p, g.value, 0, site, group)) return 0;
    req.Flags = HE_FLAG_LOCAL;
    if (cm_RequestCreateHE(&req) < 0) return 0;
  }
  return 1;
}

int amt_FindUpgradeRoom(int* out_prot, int32_t* out_room, GebaeudeInst* g) {
  if (out_prot) *out_prot = 0;
  if (out_room) *out_room = -1;
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp) return 0;
  gm_List container = gm_ListOf(g);
  ObjektInst* room = nullptr;
  const int rooms = count_rooms(g);
  const int slots = gp->UsedSlots < 64 ? gp->UsedSlots : 64;
  for (int i = 0; i < slots; ++i) {
    const int prot = gp->Slots[i] & 0x7FFF;
    if (!prot) continue;
    const int kind = gm_ObjKind(prot);
    if (kind == KIND_SKIP) continue;
    if (kind == KIND_ROOM || kind == KIND_ROOM2) {
      ObjektInst* have = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
      if (have) {
        room = have;
        container = gm_ListOf(have);
        continue;
      }
      if (rooms >= gp->RoomCount) continue;
    }
    // What the building was built with is never bought as an upgrade. A
    // room's store is held by the building itself, so after a load it lies
    // in the building's own list rather than in its room: looked for in the
    // room alone it would seem missing, and a second, empty store bought
    // into the room would hide the real one from every search for it.
    if ((gp->Slots[i] & 0x8000) && holds(gm_ListOf(g), prot)) continue;
    if (holds(container, prot) || !prerequisites_in(container, *gp, i)) continue;
    if (out_prot) *out_prot = prot;
    if (out_room) *out_room = room ? room->ObjID : -1;
    return 1;
  }
  return 0;
}
