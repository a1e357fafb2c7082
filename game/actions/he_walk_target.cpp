// Where a person goes after work, and whether protection money is paid for
// a building: two queries the rooms and the round's end ask of the actions.
#include <cstring>

#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "he_schutzgeld.h"
#include "lc_scene.h"
#include "sim.h"

namespace {

enum {
  KIND_TOWN_PERSON = 13, KIND_PASSER = 14,
  TYPE_HIDEOUT = 4, TYPE_CAMP = 16, TYPE_GUARD = 19,
  PROT_UPGRADE = 44, PROT_UPGRADE_BOARD = 265,
  HE_SCHUTZGELD = 98,
};

// The actions that keep a person away from home and work.
bool away(int type) {
  static const int kAway[] = {20, 24, 26, 60, 63, 64, 68, 72, 73, 97, 98, 100, 101, 117};
  for (int t : kAway)
    if (t == type) return true;
  return false;
}

}  // namespace

int he_FindWalkTarget(const PlayerRecord* p, int32_t* geb_id, int32_t* room_id, int32_t* universe) {
  if (!p || !geb_id || !room_id) return 0;
  *geb_id = -1;
  *room_id = -1;
  if (universe) *universe = -1;
  if (p->Kind == KIND_TOWN_PERSON || p->Kind == KIND_PASSER) return 0;
  GebaeudeInst* work = gm_GetWorkplace(p);
  if (work) {
    const int t = gm_GebTyp(work);
    if (t == TYPE_HIDEOUT || t == TYPE_CAMP || t == TYPE_GUARD) return 0;
    if (away(p->UiState) || p->Kerker) return 0;
  }
  GebaeudeInst* home = gm_GetResidence(p);
  if (!home) {
    int32_t g = -1, o = -1;
    GebaeudeInst* target = sim_GetWalkTargetGebaeude(p, &g, &o);
    if (!target) return 0;
    *geb_id = target->GebID;
    *room_id = o;
    if (universe) {
      ObjektInst* room = o != -1 ? gm_FindFirstObjekt(gm_ListOf(target), 2, GM_OK_ID, o, GM_OK_DEEP) : nullptr;
      *universe = room ? init_GetObjektUniverse(room) : -1;
    }
    return 1;
  }
  if (work && gm_IsSpecialGebaeudeType(gm_GebTyp(work))) {
    // Outside sites keep their people at work, by the upgrade board.
    ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(work), 1, GM_OK_PROT, int(PROT_UPGRADE));
    if (!o) o = gm_FindFirstObjekt(gm_ListOf(work), 1, GM_OK_PROT, int(PROT_UPGRADE_BOARD));
    if (!o) return 0;
    *geb_id = work->GebID;
    *room_id = o->ObjID;
    if (universe) *universe = init_GetGebaeudeUniverse(work);
    return 1;
  }
  ObjektInst* entry = sim_GetEntryObjekt(home);
  *geb_id = home->GebID;
  *room_id = entry ? entry->ObjID : -1;
  if (universe) *universe = entry ? init_GetObjektUniverse(entry) : -1;
  return 1;
}

int he_CheckNoSchutzgeld(const GebaeudeInst* g) {
  if (!g) return 1;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == HE_SCHUTZGELD && he_GetI32(h.Data, 4) == g->GebID && he_GetI32(h.Data, 12) == 1) return 0;
  }
  return 1;
}
