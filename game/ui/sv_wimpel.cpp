// The decorations of the families' buildings in the town: pennants in the
// occupant's coat of arms at the flag markers of the building's model, the
// same arms on the family's carts, and the chimney smoke of a workshop in
// which somebody produces during working hours.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "ch.h"
#include "ch_game.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3t.h"
#include "err.h"
#include "evt.h"
#include "gm.h"
#include "he_pool.h"
#include "lc_universe.h"
#include "sv_control.h"
#include "sv_game.h"

namespace {

enum {
  ARMS_PENNANT_BASE = 1342,
  MAX_PENNANTS = 32, TYPE_CHURCH = 7, KIND_VISITOR = 10,
};
constexpr char kPennant[] = "sp_WIMPEL";
constexpr char kFlagMarker[] = "dummy_FAHNE";
constexpr char kSmokeMarker[] = "dummy_RAUCH_0";
constexpr char kPennantAnim[] = "sonstiges\\sp_WIMPEL.baf";
constexpr char kSmokeScript[] = "effekte\\Schornstein_dunkel.esc";

bool shows_arms(const PlayerRecord* p) { return p && p->Kind >= 5 && p->Kind <= 7; }

// Selects a universe for the scope and the one that was current after it.
class InUniverse {
 public:
  explicit InUniverse(int u) : saved_(d3_CurUniverse) {
    if (saved_ != u) d3_SelectUniverse(u, 1);
  }
  ~InUniverse() {
    if (d3_CurUniverse != saved_ && saved_ >= 0) d3_SelectUniverse(saved_, 1);
  }
  InUniverse(const InUniverse&) = delete;
  InUniverse& operator=(const InUniverse&) = delete;

 private:
  int saved_;
};

d3_Object* scene_of(const GebaeudeInst* g) { return g && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr; }

// Gives every model slot of an object the texture set; an arms entry that
// the model has no set for keeps the texture it has.
void texture_set(d3_Object* o, int set) {
  if (!o || !o->DrawData || set < 0) return;
  for (d3_ModelSlot& s : o->DrawData->Models)
    if (s.Stock) SelectTextureSet(o, &s, set, 1);
}

struct FlagWalk {
  d3_Object* building;
  int set;
  int added;
  d3_Object* markers[MAX_PENNANTS];
  int count;
};

// Pennants are made after the walk: creating objects inside the tree that
// is being walked would walk them too.
signed char collect_flag_markers(d3_Object* o, void* arg) {
  FlagWalk& w = *static_cast<FlagWalk*>(arg);
  if (o->Kind == D3_KIND_DUMMY && strcasecmp(o->Name, kFlagMarker) == 0 && w.count < MAX_PENNANTS)
    w.markers[w.count++] = o;
  return 1;
}

struct Collected {
  d3_Object* objects[MAX_PENNANTS];
  int count;
};

signed char collect_pennants(d3_Object* o, void* arg) {
  Collected& c = *static_cast<Collected*>(arg);
  if (strstr(o->Name, kPennant) && c.count < MAX_PENNANTS) c.objects[c.count++] = o;
  return c.count < MAX_PENNANTS ? 1 : 0;
}

signed char recolor(d3_Object* o, void* arg) {
  if (strcmp(o->Name, kPennant) == 0) texture_set(o, *static_cast<int*>(arg));
  return 1;
}

}  // namespace

// The walker callbacks by their names.
signed char sv_WimpelAtFahneCallback(d3_Object* o, void* arg) { return collect_flag_markers(o, arg); }
signed char sv_RecolorWimpelCallback(d3_Object* o, void* arg) { return recolor(o, arg); }
signed char sv_CollectWimpelCallback(d3_Object* o, void* arg) { return collect_pennants(o, arg); }

int sv_AddWimpel(int32_t geb_id, int32_t player_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  d3_Object* building = scene_of(g);
  if (!building) return 0;
  const PlayerRecord* p = player_id != -1 ? gm_GetPlayerById(player_id) : gm_GetPlayerBySlot(g->Occupant);
  if (!shows_arms(p)) return 0;
  InUniverse town(0);
  FlagWalk w{};
  w.building = building;
  w.set = p->Wappen - ARMS_PENNANT_BASE;
  d3_WalkObjects(building->Universe, building, D3_MASK_DUMMY | D3_MASK_SUBTREE, sv_WimpelAtFahneCallback, &w);
  const float turned[3] = {0, static_cast<float>(M_PI), 0};
  float identity[16];
  d3_MatrixIdentity(identity);
  for (int i = 0; i < w.count; ++i) {
    float at[3], local[3], angles[3];
    d3_GetWorldPosition(w.markers[i], w.markers[i]->Position, at);
    d3_Object* o = d3_CreateStockObject(building, nullptr, turned, kPennant);
    if (!o) {
      err_Messagef("sv_AddWimpel(): no model '%s' for the pennants of building %i", kPennant, geb_id);
      return w.added;
    }
    d3_WorldToLocal(o, at, identity, local, angles);
    d3_SetObjectPosition(o, local);
    texture_set(o, w.set);
    // A decoration: made again from the building after a load, never picked.
    o->Flags &= static_cast<uint8_t>(~D3F_PERSISTENT);
    o->PickMask = 0;
    d3t_PlayObjectAnim(o, kPennantAnim, 0);
    ++w.added;
  }
  return w.added;
}

int sv_RemoveWimpel(int32_t geb_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  d3_Object* building = scene_of(g);
  if (!building) return 0;
  Collected c{};
  d3_WalkObjects(building->Universe, building, D3_MASK_MESH | D3_MASK_SUBTREE, sv_CollectWimpelCallback, &c);
  for (int i = 0; i < c.count; ++i) {
    if (c.objects[i] == building) continue;
    if (d3_SceneQuadtree) d3_RemoveFromQuadtree(c.objects[i], d3_SceneQuadtree);
    d3_RemoveObject(c.objects[i]);
  }
  return c.count;
}

int sv_RefreshAllWimpel() {
  InUniverse town(0);
  static GebaeudeInst* list[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g && n < GM_GEB_INST; g = gm_FindNextGebaeude())
    list[n++] = g;
  int refreshed = 0;
  for (int i = 0; i < n; ++i) {
    GebaeudeInst* g = list[i];
    const PlayerRecord* p = gm_GetPlayerBySlot(g->Occupant);
    if (!shows_arms(p) || p->PlayerID == gm_StadtHerr || (g->Flags & 1)) continue;
    sv_RemoveWimpel(g->GebID);
    sv_AddWimpel(g->GebID, p->PlayerID);
    ++refreshed;
  }
  return refreshed;
}

int sv_UpdateWappenColors(int32_t player_id) {
  PlayerRecord* p = gm_GetPlayerById(player_id);
  if (!p) return 0;
  InUniverse town(0);
  int set = p->Wappen - ARMS_PENNANT_BASE;
  static GebaeudeInst* list[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OCCUPANT, static_cast<int>(p->Slot)); g && n < GM_GEB_INST;
       g = gm_FindNextGebaeude())
    list[n++] = g;
  for (int i = 0; i < n; ++i)
    if (d3_Object* building = scene_of(list[i]))
      d3_WalkObjects(building->Universe, building, D3_MASK_MESH | D3_MASK_DUMMY | D3_MASK_SUBTREE,
                     sv_RecolorWimpelCallback, &set);
  if (const int cart_set = gm_CartTextureSet(p))
    for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
      const ObjektInst& o = lpObjekteINST[i];
      if (!o.ObjProt || gm_ObjKind(o.ObjProt) != KIND_CART || o.OwnerID != p->PlayerID || !o.Figur) continue;
      ch_t* f = ch_FromHandle(o.Figur);
      if (!f) continue;
      InUniverse there(f->Universe ? d3_GetUniverseIndex(f->Universe) : 0);
      ch_SetCartTexture(o.Figur, cart_set);
    }
  return 1;
}

int sv_UpdateSchornsteinRauch(GebaeudeInst* g) {
  if (!g || gm_GebTyp(g) == TYPE_CHURCH || !g->SceneObj) return 0;
  const gm_Handle here = gm_GebHandle(g);
  const PlayerRecord* producer = nullptr;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Alive && p.Kind != KIND_VISITOR && p.Arbeitsplatz == here &&
        p.UiState == HE_PRODUKTION) {
      producer = &p;
      break;
    }
  bool stopping = !producer;
  if (producer) {
    const Handlung* h = producer->Handlung ? he_FindById(producer->Handlung) : nullptr;
    uint16_t stop = 0;
    if (h) memcpy(&stop, h->Data + 28, sizeof stop);
    stopping = stop != 0;
  }
  if (stopping) {
    if (g->Rauch != -1)
      if (evt_t* s = evt_GetScript(g->Rauch)) evt_StopScript(s);
    g->Rauch = -1;
    return 0;
  }
  if (g->Rauch != -1 || !sv_IsWorkingHour(&gm_Now)) return g->Rauch != -1;
  InUniverse town(0);
  d3_Object* building = scene_of(g);
  d3_Object* marker = building ? d3_FindObjectNoCase(building, D3_MASK_ALL | D3_MASK_SUBTREE, nullptr, kSmokeMarker)
                               : nullptr;
  if (!marker) return 0;
  float at[3];
  d3_GetWorldPosition(marker, marker->Position, at);
  evt_t* script = evt_LoadScriptFile(kSmokeScript);
  if (!script) {
    err_Messagef("sv_UpdateSchornsteinRauch(): cannot load '%s'", kSmokeScript);
    return 0;
  }
  if (!evt_RunScript(script, {static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1]), static_cast<int32_t>(at[2])}))
    return 0;
  // Its first statements run at the next script step, which may come while
  // a room is shown: it makes its smoke in the town all the same.
  script->UniverseBound = 1;
  g->Rauch = script->Id;
  return 1;
}
