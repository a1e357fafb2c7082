// Scenarios of the watch's trades on two clients: an inspection driven by
// the first client fines a worn business of the second client's player
// once, and the box telling him stands only on his machine.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "he_thief.h"

namespace {

enum { INSPECTION = 100, BUSINESS_TYPE = 8, WORN = 50, CASH = 100000 };

GebaeudeInst* building_of(uint16_t slot) {
  int prots[GM_GEB_PROTS];
  GebaeudeInst* g = gm_GetGebaeudeProtsOfType(BUSINESS_TYPE, prots) > 0 ? gm_CreateGebaeude(prots[0], slot) : nullptr;
  if (g) gm_SetGebaeudeOwner(g, slot, slot);
  return g;
}

}  // namespace

DUO_SCENARIO(inspection) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  // The same persons and buildings on both machines, made by hand in the
  // same order; the occupant is the second client's player.
  const uint16_t lord = gm_CreatePlayer(4, -1, -1, 50, nullptr, 0, 0, 0);
  const uint16_t inspector = gm_CreatePlayer(1, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t occ = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  if (lord == GM_NO_SLOT || inspector == GM_NO_SLOT || occ == GM_NO_SLOT) return duo_Out("no persons");
  // Made alike, then the human of the second machine: 7 on the first.
  if (ctx.index == 0) gm_Players[occ].Kind = 7;
  gm_StadtHerr = gm_Players[lord].PlayerID;
  GebaeudeInst* business = building_of(occ);
  GebaeudeInst* office = building_of(lord);
  if (!business || !office) return duo_Out("no building");
  business->Zustand = WORN;
  gm_ExecMoveMoney(gm_Players[occ].PlayerID, -1, gm_CurrentTown, CASH, false);
  const int32_t lord_before = gm_GetPlayerCash(&gm_Players[lord]);
  const int32_t expected = he_InspectionFine(gm_GetGebaeudeValue(business, 100), WORN, false);
  duo_Out("expected fine positive %d", expected > 0 ? 1 : 0);
  duo_Barrier();
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = INSPECTION;
    r.Owner = gm_Players[lord].PlayerID;
    r.Target = business->GebID;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL;
    for (int32_t& t : r.Teilnehmer) t = -1;
    memcpy(r.Daten, &gm_Players[inspector].PlayerID, 4);
    memcpy(r.Daten + 4, &business->GebID, 4);
    memcpy(r.Daten + 8, &office->GebID, 4);
    const int32_t room = -1;
    memcpy(r.Daten + 12, &room, 4);
    duo_Note("inspection %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  for (int k = 0; k < 4; k++) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 0, 20, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    duo_Barrier();
  }
  int left = 0;
  for (const Handlung& h : Handlungen) left += h.Typ == INSPECTION;
  duo_Out("inspections left %d", left);
  const int32_t paid = CASH - gm_GetPlayerCash(&gm_Players[occ]);
  const int32_t got = gm_GetPlayerCash(&gm_Players[lord]) - lord_before;
  duo_Out("paid the expected fine %d received %d", paid == expected ? 1 : 0, got == expected ? 1 : 0);
  duo_Out("paid %d", paid);
  int boxes = 0;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); h; h = he_fn_Handlung()) boxes++;
  duo_Note("boxes %d", boxes);
}
