// The council session on two clients: both players sit in the town
// council with three computer members; a computer moves to depose the
// first player and the second player has applied for the open seat. The
// round master's client posts the session entry, both clients play it at
// the round transition, the humans' time bars run out (their default
// votes stand) and only the master's machine, the driving one, posts the
// results. Each
// client prints the seats and opinions afterwards; both must agree.
#include <cstdio>
#include <cstring>

#include "amt.h"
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

namespace duo_council {

const char* kNames[2] = {"Konrad", "Agnes"};

// A frame: the command step; the fades end and the ticks run fast, so the
// session's waits and the players' time bars pass in a few frames.
int frame(uint32_t) {
  for (d2_FadeInfo* f : d2_Fades)
    if (f) f->flags |= D2_FADE_DONE;
  tb_Ticks = tb_Ticks + 60;
  duo_Step();
  os_Sleep(1);
  return 1;
}

void seat(int k, PlayerRecord* p) {
  amt_Slots[k].holder = p->PlayerID;
  amt_Slots[k].state = AMT_HELD;
  p->Amt = p->Amt2 = amt_Slots[k].type;
  p->Talente[4] = 100;
}

}  // namespace duo_council

DUO_SCENARIO(council_session) {
  using namespace duo_council;
  cut_InitTypes();
  cut_Loops = {frame, duo_cut::net_step, duo_cut::barrier_sync};
  const int me = ctx.index;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 30 + me, 0, 1342 + me, me, 1, kNames[me], "Fugger"));
  if (me == 0)
    for (int i = 0; i < 4; ++i) duo_Wait(cm_RequestCreateChr(3, -1, -1, 30 + i, -1, 0, 0, 0));
  duo_Barrier();
  PlayerRecord* h[2] = {duo_PlayerByName(kNames[0]), duo_PlayerByName(kNames[1])};
  PlayerRecord* c[4] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 3 && n < 4) c[n++] = &p;
  if (!h[0] || !h[1] || n < 4 || (ctx.players == 2 && (h[0]->Kind == h[1]->Kind)))
    return duo_Out("no persons");
  main_CurPlayer = (ctx.players == 1 ? h[0] : h[me])->Slot;
  // The council of group 4 (seats 12..17), made alike on both machines.
  amt_InitAemter();
  for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
  gs_ResetGesetze();
  for (PlayerRecord* p : {h[0], h[1], c[0], c[1], c[2], c[3]}) {
    p->v520 = -1;
    p->Faith = 0;
    p->Krankheiten = 0;
    p->Stand = 4;
  }
  seat(17, h[0]);
  seat(16, c[0]);
  seat(15, c[1]);
  seat(14, c[2]);
  // The members like the accuser better than the holder.
  for (PlayerRecord* v : {c[1], c[2], h[1]}) {
    gm_Opinion[c[0]->Slot][v->Slot] = 70;
    gm_Opinion[h[0]->Slot][v->Slot] = -70;
  }
  amt_Slots[17].state = AMT_MOVED;
  amt_Slots[17].accuser = c[0]->PlayerID;
  // Seat 13 is open; the second player and a computer apply.
  amt_Slots[13].state = AMT_OPEN;
  amt_Slots[13].applicants = 2;
  h[1]->Amt3 = c[3]->Amt3 = amt_Slots[13].type;
  duo_Barrier();
  // The machine the server made the driver leads the round end: it posts
  // the session with its player as the master, as the round end does, and
  // its seat commands pass on every machine.
  const bool drives = !ctx.network || (cm_NetGameFlags & 8);
  if (drives) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = CUT_SITZUNG;
    e.master = gm_Players[main_CurPlayer].PlayerID;
    e.target = -1;
    e.flags = CUT_F_ROUND_END | CUT_F_CINEMASCOPE | CUT_F_QUIET;
    for (int32_t& p : e.participants) p = -1;
    e.participants[e.count++] = h[0]->PlayerID;
    if (ctx.players == 2) e.participants[e.count++] = h[1]->PlayerID;
    memcpy(e.start, &gm_Now, sizeof gm_Now);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  const int played = cut_RunReadyCutscenes(main_CurPlayer);
  duo_Note("played %d", played);
  duo_Barrier();
  for (int k = 12; k <= 17; ++k) {
    const OfficeSlot& s = amt_Slots[k];
    duo_Out("seat %d holder %d state %d accuser %d", k, s.holder, s.state, s.accuser);
  }
  for (PlayerRecord* v : {c[0], c[1], c[2], h[1]})
    duo_Out("opinion of %d for %d: %d", v->PlayerID, h[0]->PlayerID, gm_Opinion[v->Slot][h[0]->Slot]);
  for (PlayerRecord* p : {h[0], h[1], c[3]}) duo_Out("person %d office %d applied %d", p->PlayerID, p->Amt, p->Amt3);
  int used = 0;
  for (const CutsceneEntry& q : cut_Queue) used += q.id != -1;
  duo_Out("queue entries %d", used);
  cut_ResetLoopHooks();
}
