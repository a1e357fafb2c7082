// A duel between the two clients' players: both play the same queued
// entry, their time bars run out (each duellist duels fairly and fires in
// every exchange), the shots are drawn alike on both machines and only the
// master's machine posts the hits and the aftermath. Each prints both
// duellists' vitality afterwards.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d2_ui.h"
#include "duo.h"
#include "duo_cut_loops.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_relations.h"
#include "main_later.h"
#include "os.h"
#include "sim.h"
#include "tb.h"

namespace duo_duel {

const char* kNames[2] = {"Ulrich", "Gerold"};

}  // namespace duo_duel

DUO_SCENARIO(duel_two_humans) {
  using namespace duo_duel;
  cut_InitTypes();
  cut_Loops = {duo_cut::fast_frame, duo_cut::net_step, duo_cut::barrier_sync};
  const int me = ctx.index;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 30 + me, 0, 1342 + me, me, 1, kNames[me], "Ehinger"));
  duo_Barrier();
  PlayerRecord* h[2] = {duo_PlayerByName(kNames[0]), duo_PlayerByName(kNames[1])};
  if (!h[0] || !h[1]) return duo_Out("no persons");
  main_CurPlayer = h[me]->Slot;
  for (PlayerRecord* p : h) p->v520 = -1;
  duo_Out("before %d %d", (int)(sim_GetVitality(h[0]) * 100), (int)(sim_GetVitality(h[1]) * 100));
  const int ab0 = gm_GetRelation(h[0]->Slot, h[1]->Slot), ba0 = gm_GetRelation(h[1]->Slot, h[0]->Slot);
  duo_Barrier();
  const bool drives = !ctx.network || (cm_NetGameFlags & 8);
  if (drives) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = CUT_DUELL;
    e.master = gm_Players[main_CurPlayer].PlayerID;
    e.target = -1;
    for (int32_t& p : e.participants) p = -1;
    e.participants[e.count++] = h[0]->PlayerID;
    e.participants[e.count++] = h[1]->PlayerID;
    e.type_data[0] = 2;
    memcpy(e.start, &gm_Now, sizeof gm_Now);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  int played = 0;
  if (!duo_cut::play_last_queued(&played)) return duo_Out("no entry");
  duo_Note("played %d", played);
  duo_Barrier();
  duo_Barrier();
  duo_Out("after %d %d", (int)(sim_GetVitality(h[0]) * 100), (int)(sim_GetVitality(h[1]) * 100));
  for (PlayerRecord* p : h) duo_Out("person %d vitality modifier %d", p->PlayerID, p->VitMod);
  duo_Out("opinions rose %d %d", gm_GetRelation(h[0]->Slot, h[1]->Slot) - ab0, gm_GetRelation(h[1]->Slot, h[0]->Slot) - ba0);
  cut_ResetLoopHooks();
}
