// The request to show a building or one of its rooms, and to click a
// contact there once the room is shown. The request is kept in QuickJump;
// the town loop carries it out after the loops above it have ended.
#include <cstdio>
#include <cstring>

#include "d3.h"
#include "gm.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_scene.h"
#include "lc_universe.h"
#include "main_later.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_master.h"

namespace {

enum { TYPE_HIDEOUT = 4, TYPE_JAIL = 6, TRADING_POST = 71, OUTSIDE_VIEW = 253 };

// A jailed person may go only into the town jail or the thieves' hideout
// that holds him.
bool may_enter(const PlayerRecord* me, GebaeudeInst* g) {
  if (!me || me->Kerker == 0) return true;
  int typ = gm_GebTyp(g);
  return typ == TYPE_JAIL || (typ == TYPE_HIDEOUT && gm_GetI32(g->Daten, 0) == me->PlayerID);
}

ObjektInst* room_of(GebaeudeInst* g, int32_t room_id) {
  if (g->Prot == TRADING_POST) return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, OUTSIDE_VIEW);
  if (room_id < 0) return nullptr;
  return gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_ID, (int)room_id);
}

// Loads the room's scene now when its universe is reserved but still
// empty, so that the town loop finds it loaded. The load runs as if the
// room were shown and nothing were pending (its progress bar draws); the
// request and the view are put back afterwards.
void preload(ObjektInst* room) {
  ObjektInst* shown = lc_CurRaum;
  const int skip = sv_SkipDraw;
  QuickJump.Active = 0;
  sv_SkipDraw = 0;
  lc_CurRaum = room;
  const int u = init_GetObjektUniverse(room);
  if (u > 0 && u < D3_UNIVERSES && d3_Universes[u].Reserved) init_LoadObjektScene(room->ObjProt);
  lc_CurRaum = shown;
  sv_SkipDraw = skip;
  QuickJump.Active = 1;
}

}  // namespace

int sv_EnterGebaeude(GebaeudeInst* g, int32_t room_id, const char* contact) {
  if (!g || QuickJump.Active) return 0;
  if (!may_enter(gm_GetPlayerBySlot(main_CurPlayer), g)) return 0;
  ObjektInst* room = room_of(g, room_id);
  QuickJump.Gebaeude = g;
  QuickJump.Raum = room && room->ObjProt ? room : nullptr;
  snprintf(QuickJump.ContactName, sizeof QuickJump.ContactName, "%s", contact ? contact : "");
  QuickJump.Active = 1;
  const bool shown = g == lc_CurGebaeude;
  if (!QuickJump.Raum) {
    // Only the building: nothing to do when it is shown already.
    if (shown && !lc_CurObjektGebaeude) QuickJump.Active = 0;
    else sv_UnwindTo(lc_HandleStadt);
    return 1;
  }
  if (room == lc_CurRaum) {
    // The room is shown: the dialogs above it end and the contact is
    // clicked there.
    if (sv_MasterDepth > lc_RaumMasterDepth) sv_MasterLeave = sv_MasterDepth - lc_RaumMasterDepth;
    else QuickJump.Active = 0;
    return 1;
  }
  g->Hauptraum = room->ObjProt;
  // A site of a special type is shown as a location.
  if ((shown || g == lc_CurObjektGebaeude) && gm_IsSpecialGebaeudeType(gm_GebTyp(g))) {
    // Another part of the site shown: its room loop ends and the site's
    // loop shows the new part.
    sv_MasterLeave = sv_MasterDepth - lc_RaumMasterDepth + (lc_CurRaum ? 1 : 0);
    return 1;
  }
  // The town loop enters the building at that room.
  if (!gm_IsSpecialGebaeudeType(gm_GebTyp(g)) && !gm_IsMarktplatz(gm_GebTyp(g))) preload(room);
  sv_UnwindTo(lc_HandleStadt);
  return 1;
}

int sv_UnwindToTown() {
  // Every loop above the town loop ends (a jailed player's dialogs close);
  // without the town loop on the stack nothing happens.
  for (int level = sv_MasterDepth; level > 0; level--)
    if (sv_MasterStack[level] == lc_HandleStadt) {
      sv_UnwindTo(lc_HandleStadt);
      return 1;
    }
  return 0;
}
