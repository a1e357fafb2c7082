// Scenarios of the random events and deaths: an event of the first
// client's person runs on that machine alone and sends its effects as
// commands; a death driven by the first client passes the estate to the
// heir on both.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "randev.h"

DUO_SCENARIO(events) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  // The same persons and building on both machines, made by hand in the
  // same order; the first client's player is kind 6 there and 7 on the other.
  const uint16_t me = gm_CreatePlayer(ctx.index == 0 ? 6 : 7, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t town = gm_CreatePlayer(4, -1, -1, 50, nullptr, 0, 0, 0);
  const uint16_t dying = gm_CreatePlayer(1, -1, -1, 60, nullptr, 0, 0, 0);
  const uint16_t child = gm_CreatePlayer(2, -1, -1, 20, nullptr, 0, 0, 0);
  if (me == GM_NO_SLOT || town == GM_NO_SLOT || dying == GM_NO_SLOT || child == GM_NO_SLOT)
    return duo_Out("no persons");
  gm_StadtHerr = gm_Players[town].PlayerID;
  gm_Players[dying].Children[0] = gm_Players[child].PlayerID;
  gm_Players[child].Father = gm_Players[dying].PlayerID;
  int prots[GM_GEB_PROTS];
  GebaeudeInst* g = gm_GetGebaeudeProtsOfType(8, prots) > 0 ? gm_CreateGebaeude(prots[0], dying) : nullptr;
  if (!g) return duo_Out("no building");
  gm_SetGebaeudeOwner(g, dying, dying);
  gm_ExecMoveMoney(gm_Players[me].PlayerID, -1, gm_CurrentTown, 100000, false);
  gm_Now.round = 9;
  duo_Barrier();
  if (ctx.index == 0) {
    // A windfall for the first client's player, and the death.
    uint8_t data[HE_DATA] = {};
    memcpy(data, &gm_Players[me].PlayerID, 4);
    duo_Note("event %d", randev_Dispatch(data));
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = 114;
    r.Owner = -1;
    r.Target = -1;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL;
    for (int32_t& t : r.Teilnehmer) t = -1;
    memcpy(r.Daten, &gm_Players[dying].PlayerID, 4);
    duo_Note("death %d", duo_Wait(cm_RequestCreateHE(&r)));
  }
  duo_Barrier();
  for (int k = 0; k < 6; k++) {
    if (ctx.index == 0) {
      GameTime t = gm_Now;
      gm_AddTime(&t, 1, 0, 0);
      duo_Wait(cm_RequestSetTime(&t));
    }
    duo_Barrier();
  }
  int boxes = 0;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_MESSAGEBOX); h; h = he_fn_Handlung()) boxes++;
  duo_Note("boxes %d", boxes);
  int deaths = 0;
  for (const Handlung& h : Handlungen) deaths += h.Typ == 114;
  duo_Out("deaths left %d", deaths);
  duo_Out("cash %d", gm_GetPlayerCash(&gm_Players[me]));
  duo_Out("building owner %d dying kind %d", g->Owner == child ? 1 : 0, gm_Players[dying].Kind);
}
