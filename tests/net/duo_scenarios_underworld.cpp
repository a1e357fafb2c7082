// Scenarios of the watch's trades on two clients: an inspection driven by
// the first client fines a worn business of the second client's player
// once, and the box telling him stands only on his machine; a burglary
// the second client's patrol sees makes one crime, one piece of evidence
// and one fine.
#include <cstring>

#include "cm.h"
#include "cm_he.h"
#include "duo.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "he_streife.h"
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

namespace {

enum { BURGLARY = 63, PATROL = 67, PATROL_ID = 900, DEED_OBJ = 77, MASTER_CASH = 5000 };

// No figures stand in a headless client: the one guard of the patrol stands
// 100 units from the house, which lies at the scene's origin.
int32_t s_guard = -1;
bool guard_pos(const PlayerRecord* p, float out[3]) {
  if (!p || p->PlayerID != s_guard) return false;
  out[0] = 100.0f;
  out[1] = out[2] = 0.0f;
  return true;
}
bool house_pos(uint32_t obj, float out[3]) {
  if (obj != DEED_OBJ) return false;
  out[0] = out[1] = out[2] = 0.0f;
  return true;
}

GebaeudeInst* building_of_type(int type, uint16_t slot) {
  int prots[GM_GEB_PROTS];
  GebaeudeInst* g = gm_GetGebaeudeProtsOfType(type, prots) > 0 ? gm_CreateGebaeude(prots[0], slot) : nullptr;
  if (g) gm_SetGebaeudeOwner(g, slot, slot);
  return g;
}

// The patrol of the guard house, on both machines alike and driven by
// neither: the burglary's driver tells it over, and the scenario makes its
// arrest by a state command as its driver would.
Handlung* put_patrol(int32_t owner, int32_t watch, int32_t guard) {
  for (int i = 1; i < HE_POOL; ++i) {
    Handlung& h = Handlungen[i];
    if (h.Typ) continue;
    memset(&h, 0, sizeof h);
    h.Typ = PATROL;
    h.Id = PATROL_ID;
    h.Flags = HE_FLAG_REPLICA;
    h.OwnerId = owner;
    h.OwnerSlot = gm_GetPlayerById(owner)->Slot;
    h.PendingRequest = -1;
    for (int32_t& p : h.Participants) p = -1;
    for (int at = 24; at <= 36; at += 4) he_SetI32(h.Data, at, -1);
    he_SetI32(h.Data, 4, watch);
    he_SetI32(h.Data, 24, guard);
    he_SetI32(h.Data, 40, -1);
    h.Next = {99, 0, 0, 0};
    if (i > Handlungen_LAST) Handlungen_LAST = i;
    ++he_Count;
    return &h;
  }
  return nullptr;
}

}  // namespace

// A burglary driven by the first client is seen by the patrol of the
// second client's guard house: one crime, one piece of evidence for the
// captain, one fine paid by the thieves' master, on both machines.
DUO_SCENARIO(burglary) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  he_FigurePos = guard_pos;
  gm_Svc.scene_pos = house_pos;
  const uint16_t master = gm_CreatePlayer(6, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t victim = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t captain = gm_CreatePlayer(6, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t thief = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
  const uint16_t guard = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
  for (uint16_t s : {master, victim, captain, thief, guard})
    if (s == GM_NO_SLOT) return duo_Out("no persons");
  // The master plays on the first machine, the captain on the second.
  gm_Players[ctx.index == 0 ? captain : master].Kind = 7;
  s_guard = gm_Players[guard].PlayerID;
  GebaeudeInst* hideout = building_of_type(4, master);
  GebaeudeInst* house = building_of_type(8, victim);
  GebaeudeInst* watch = building_of_type(19, captain);
  if (!hideout || !house || !watch) return duo_Out("no building");
  house->SceneObj = DEED_OBJ;
  gm_ExecMoveMoney(gm_Players[master].PlayerID, -1, gm_CurrentTown, MASTER_CASH, false);
  Handlung* patrol = put_patrol(gm_Players[captain].PlayerID, watch->GebID, s_guard);
  if (!patrol) return duo_Out("no patrol");
  const int32_t master_before = gm_GetPlayerCash(&gm_Players[master]);
  const int32_t captain_before = gm_GetPlayerCash(&gm_Players[captain]);
  const int32_t fines_before = gm_GetI32(watch->Daten, 0);
  duo_Barrier();
  if (ctx.index == 0) {
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = BURGLARY;
    r.Owner = gm_Players[master].PlayerID;
    r.Target = -1;
    r.Start = gm_Now;
    r.Flags = HE_FLAG_LOCAL;
    for (int32_t& t : r.Teilnehmer) t = -1;
    r.Teilnehmer[0] = gm_Players[thief].PlayerID;
    he_SetI32(r.Daten, 0, house->GebID);
    he_SetI32(r.Daten, 4, hideout->GebID);
    const int made = duo_Wait(cm_RequestCreateHE(&r));
    duo_Note("burglary %d", made == CM_DONE ? 1 : 0);
    Handlung* b = nullptr;
    for (Handlung& h : Handlungen)
      if (h.Typ == BURGLARY) b = &h;
    const int32_t id = b ? b->Id : -1;
    bool arrested = false;
    for (int k = 0; k < 200 && (b = he_FindById(id)) != nullptr; ++k) {
      // On to the burglary's next step, never back.
      GameTime t = gm_CompareTime(&b->Next, &gm_Now) > 0 ? b->Next : gm_Now;
      gm_AddTime(&t, 0, 0, 1);
      duo_Wait(cm_RequestSetTime(&t));
      // The patrol makes its arrest a while after it came over.
      b = he_FindById(id);
      if (!arrested && b && b->State == 4 && he_GetI32(patrol->Data, 40) == id) {
        uint8_t data[HE_TYPE_DATA_SIZE];
        memcpy(data, patrol->Data, sizeof data);
        he_SetI32(data, 40, -1);
        duo_Wait(cm_RequestSetHEData(patrol->State, PATROL_ID, data));
        arrested = true;
      }
    }
    duo_Note("ended %d arrested %d", he_FindById(id) ? 0 : 1, arrested ? 1 : 0);
  }
  duo_Barrier();
  int crimes = 0, evidence = 0;
  int32_t st = -1;
  for (const Straftat& s : gs_Straftaten)
    if (gs_InUse(s) && s.law == 22) {
      ++crimes;
      st = s.st_id;
      const int32_t offender = s.offender, hurt = s.victim, place = s.place;
      duo_Out("crime by the master %d against the victim %d at the house %d", offender == gm_Players[master].PlayerID,
              hurt == gm_Players[victim].PlayerID, place == house->GebID);
    }
  for (const Beweis& b : gs_Beweise) {
    const int32_t owner = b.owner, of = b.st_id;
    evidence += st > 0 && of == st && owner == gm_Players[captain].PlayerID;
  }
  const int32_t fine = gm_GetPlayerCash(&gm_Players[captain]) - captain_before;
  const int32_t paid = master_before - gm_GetPlayerCash(&gm_Players[master]);
  const int32_t low = gm_ToTownCurrency(550, gm_CurrentTown), high = gm_ToTownCurrency(749, gm_CurrentTown);
  duo_Out("crimes %d evidence %d", crimes, evidence);
  duo_Out("fine in range %d paid by the master %d counted by the house %d", fine >= low && fine <= high,
          paid == fine, gm_GetI32(watch->Daten, 0) - fines_before == fine);
  duo_Out("fine %d", fine);
  int burglaries = 0;
  for (const Handlung& h : Handlungen) burglaries += h.Typ == BURGLARY;
  duo_Out("burglaries left %d", burglaries);
}
