// A loaded game shows the place the player was in when it was saved: the
// room (or object location) recorded with the building, else the building.
// Its scene is loaded now; the town loop enters it on its first pass.
#include "gm.h"
#include "lc_session.h"
#include "lc_universe.h"
#include "sv_hover.h"

int init_EnterSavedPlace(int32_t geb_id, int32_t room_id) {
  GebaeudeInst* g = gm_GetGebaeudeById(geb_id);
  if (!g) return 1;  // the building is gone: the game starts in the town
  ObjektInst* room = room_id != -1 ? gm_GetObjektById(room_id) : nullptr;
  if (room && room->ObjProt) {
    init_LoadObjektScene(room->ObjProt);
    sv_EnterGebaeude(g, room->ObjID, "");
  } else {
    init_LoadGebaeudeScene(g->Prot);
    sv_EnterGebaeude(g, -1, "");
  }
  return 1;
}
