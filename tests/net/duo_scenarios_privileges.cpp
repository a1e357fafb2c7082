// A computer master uses his privileges on the machine that drives the
// computers: the medicus, a blackmail and the hatred between two others,
// then a change of a law and a divorce. The chances are drawn there alone; what they came to
// goes out by command, so both machines end with the same points, money,
// opinions, marks and marriages.
#include <cstring>

#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "gm_relations.h"
#include "gs.h"
#include "he_pool.h"
#include "ob_priv.h"
#include "prv.h"

namespace duo_privileges {

int count(int type) {
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ == type;
  return n;
}

PrivRequest use(int32_t target = -1, int32_t target2 = -1) {
  PrivRequest r;
  memset(&r, 0, sizeof r);
  r.mode = PRV_USE;
  r.target = target;
  r.target2 = target2;
  return r;
}

// The first law with a range of numbers: the one the master changes.
int number_law() {
  for (int i = 0; i < GS_GESETZE; i++)
    if (gs_Gesetze[i].kind == 0 && gs_Gesetze[i].max > gs_Gesetze[i].min) return i;
  return -1;
}

void show(const char* when, PlayerRecord* u, PlayerRecord* q, PlayerRecord* t, PlayerRecord* w) {
  duo_Out("%s: points %d cash %d %d %d %d", when, u->APLeft, gm_GetPlayerCash(u), gm_GetPlayerCash(q),
          gm_GetPlayerCash(t), gm_GetPlayerCash(w));
  duo_Out("%s: marks 0x%x vitality %d illnesses 0x%x", when, static_cast<unsigned>(u->Flags456), u->VitMod,
          static_cast<unsigned>(u->Krankheiten));
  duo_Out("%s: blackmails %d opinion of the offender %d", when, count(HE_ERPRESSUNG), gm_GetRelation(q->Slot, u->Slot));
  duo_Out("%s: hatred %d %d", when, gm_GetRelation(q->Slot, t->Slot), gm_GetRelation(t->Slot, q->Slot));
  duo_Out("%s: spouses %d %d", when, u->Spouse, w->Spouse);
  const int law = number_law();
  duo_Out("%s: law %d value %d of %d..%d", when, law, law >= 0 ? gs_Gesetze[law].value : -1,
          law >= 0 ? gs_Gesetze[law].min : -1, law >= 0 ? gs_Gesetze[law].max : -1);
}

void run(const duo_Context& ctx) {
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  gs_ResetGesetze();
  cm_HumanPlayers = ctx.players;
  // Made alike on both machines: the master, the offender he holds no
  // evidence against, a third townsman and the master's wife.
  const uint16_t us = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  const uint16_t qs = gm_CreatePlayer(5, -1, -1, 35, nullptr, 0, 0, 0);
  const uint16_t ts = gm_CreatePlayer(5, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t ws = gm_CreatePlayer(5, -1, -1, 38, nullptr, 0, 0, 1);
  if (us == GM_NO_SLOT || qs == GM_NO_SLOT || ts == GM_NO_SLOT || ws == GM_NO_SLOT) return duo_Out("no persons");
  PlayerRecord *u = &gm_Players[us], *q = &gm_Players[qs], *t = &gm_Players[ts], *w = &gm_Players[ws];
  gm_ExecMoveMoney(u->PlayerID, -1, gm_CurrentTown, 20000, false);
  gm_ExecMoveMoney(q->PlayerID, -1, gm_CurrentTown, 5000, false);
  gm_ExecMoveMoney(t->PlayerID, -1, gm_CurrentTown, 3000, false);
  u->APLeft = 20;
  u->VitMod = -40;
  u->Krankheiten = gm_SetKrankheitLevel(0, 3, 1);
  u->Spouse = w->PlayerID;
  w->Spouse = u->PlayerID;
  duo_Barrier();
  show("before", u, q, t, w);
  duo_Barrier();
  // The machine the server made the driver runs the computers.
  const bool drives = !ctx.network || (cm_NetGameFlags & 8);
  if (drives) {
    PrivRequest r = use();
    duo_Note("medicus %d", ob_PrivMedicus(u, &r));
    r = use(q->PlayerID);
    duo_Note("blackmail %d", ob_PrivErpressung(u, &r));
    r = use(q->PlayerID, t->PlayerID);
    duo_Note("hatred %d", ob_PrivHassErzeugen(u, &r));
    // The law goes to the other end of its range.
    const int law = number_law();
    if (law >= 0) {
      const Gesetz& g = gs_Gesetze[law];
      r = use();
      r.law_number = 1;
      r.param1 = law;
      r.param2 = g.value == g.max ? g.min : g.max;
      duo_Note("law %d", ob_PrivGesetz(u, &r));
    }
  }
  // The divorce's check reads the points the others took: those have run
  // on the driver first.
  for (int i = 0; i < 3; ++i) duo_Barrier();
  if (drives) {
    PrivRequest r = use();
    duo_Note("divorce %d", ob_PrivScheidung(u, &r));
  }
  for (int i = 0; i < 3; ++i) duo_Barrier();
  show("after", u, q, t, w);
}

}  // namespace duo_privileges

DUO_SCENARIO(privileges) { duo_privileges::run(ctx); }
