// A trial on two clients: the first player judges, the second stands
// accused of three crimes by a computer master, two computers assess and a
// third tortures. Both clients play the same queued entry; the humans' time
// bars run out (their defaults stand), the computers decide on the master's
// machine, and the torture is drawn alike on both. Each prints the outcome.
#include <cstdio>
#include <cstring>

#include "ai_decide.h"
#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d2_ui.h"
#include "duo.h"
#include "duo_cut_loops.h"
#include "gm.h"
#include "gs.h"
#include "main_later.h"
#include "os.h"
#include "tb.h"

namespace duo_trial {

const char* kNames[2] = {"Konrad", "Agnes"};

}  // namespace duo_trial

DUO_SCENARIO(trial_session) {
  using namespace duo_trial;
  cut_InitTypes();
  cut_Loops = {duo_cut::fast_frame, duo_cut::net_step, duo_cut::barrier_sync};
  const int me = ctx.index;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 30 + me, 0, 1342 + me, me, 1, kNames[me], "Fugger"));
  if (me == 0) {
    duo_Wait(cm_RequestCreateChr(5, -1, -1, 40, -1, 0, 0, 0));
    for (int i = 0; i < 3; ++i) duo_Wait(cm_RequestCreateChr(3, -1, -1, 30 + i, -1, 0, 0, 0));
  }
  duo_Barrier();
  PlayerRecord* h[2] = {duo_PlayerByName(kNames[0]), duo_PlayerByName(kNames[1])};
  PlayerRecord* master = nullptr;
  PlayerRecord* c[3] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    if (p.Kind == 5 && !master) master = &p;
    if (p.Kind == 3 && n < 3) c[n++] = &p;
  }
  if (!h[0] || !h[1] || !master || n < 3) return duo_Out("no persons");
  main_CurPlayer = h[me]->Slot;
  gs_ResetGesetze();
  memset(gs_Straftaten, 0, sizeof gs_Straftaten);
  constexpr int32_t kAction = 4242;
  for (int i = 0; i < 3; ++i) {
    Straftat& s = gs_Straftaten[i];
    s.st_id = 900 + i;
    s.offender = h[1]->PlayerID;
    s.victim = master->PlayerID;
    s.law = static_cast<uint8_t>(2 + (i == 2));
    s.place = -1;
    s.state = kAction;
    s.limitation = 10;
  }
  for (PlayerRecord* p : {h[0], h[1], master, c[0], c[1], c[2]}) p->v520 = -1;
  duo_Barrier();
  const bool drives = !ctx.network || (cm_NetGameFlags & 8);
  if (drives) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = CUT_PROZESS;
    e.master = gm_Players[main_CurPlayer].PlayerID;
    e.target = -1;
    e.flags = CUT_F_CINEMASCOPE;
    for (int32_t& p : e.participants) p = -1;
    for (PlayerRecord* p : {master, h[1], h[0], c[0], c[1], c[2]}) e.participants[e.count++] = p->PlayerID;
    memcpy(e.type_data, &kAction, sizeof kAction);
    memcpy(e.start, &gm_Now, sizeof gm_Now);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  int played = 0;
  if (!duo_cut::play_last_queued(&played)) return duo_Out("no entry");
  duo_Note("played %d", played);
  duo_Barrier();
  duo_Barrier();
  int open = 0;
  for (const Straftat& s : gs_Straftaten) open += gs_InUse(s) && s.state == kAction;
  duo_Out("crimes still before the court %d", open);
  for (PlayerRecord* p : {h[0], h[1], master, c[0], c[1], c[2]})
    duo_Out("person %d cash %d vitality modifier %d jail %d", p->PlayerID, gm_GetPlayerCash(p), p->VitMod, p->Kerker);
  memset(gs_Straftaten, 0, sizeof gs_Straftaten);
  cut_ResetLoopHooks();
}
