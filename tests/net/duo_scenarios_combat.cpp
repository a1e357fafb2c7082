// Scenarios of a combat played over the network: client 0's player attacks
// a building defended by a computer side; client 1's player takes no part.
// The battle runs on the deciding machine with scripted orders, the other
// applies its commands; both print the fighters and the booty afterwards.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_screen.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "cmb_frame.h"
#include "d2_ui.h"
#include "duo.h"
#include "gm.h"
#include "main_later.h"
#include "os.h"

namespace {

const char* kNames[2] = {"Ulrich", "Barbara"};

// A loop that waits longer than this for the other machine ends, so that
// a stuck battle fails the test instead of hanging it.
uint32_t g_deadline;
int g_stuck;
int frame(uint32_t) {
  for (d2_FadeInfo* f : d2_Fades)
    if (f) f->flags |= D2_FADE_DONE;
  duo_Step();
  os_Sleep(1);
  if (g_deadline && static_cast<int32_t>(os_TimeMs() - g_deadline) > 0) {
    if (!g_stuck++) fprintf(stderr, "stuck: loser %d settled %d\n", cmb_Loser ? cmb_Loser->PlayerID : -1, cmb_Settled);
    return 0;
  }
  return 1;
}
int net_step() {
  duo_Step();
  return 1;
}
// The game's wait before a decision round holds every machine of the
// cutscene until all are there; with both players in the battle the
// scenario's barrier does the same. A machine that takes no part waits for
// nobody.
bool g_both_take_part;
void sync(intptr_t) {
  if (g_both_take_part) duo_Barrier();
}

// The player fights, pages on and plunders.
int answer(int screen) { return screen == 3 ? 2 : 0; }
// The side this machine's player leads in the battle.
const PlayerRecord* g_own_side;
// With a human defender, client 1 (who does not decide the battle) also
// sends a blow of its own making, command 82 that would fell the first
// attacker, and an order for that attacker, who is not his to lead. Both
// must be refused on both machines.
bool g_forge;
int g_forged = -1, g_forged_order = -1;
int s_refused;
// Every own fighter without an order attacks the enemy the tactics choose.
void orders(CutInfo* info) {
  if (g_forge && g_forged == -1 && cmb_Cutscene) {
    const int32_t first = gm_GetI32(cmb_Cutscene, CMB_ATTACKERS);
    g_forged = cm_RequestCombatDamage(first, 1000, CMB_STATE_OUT);
    CombatSlot hold;
    memset(&hold, 0, sizeof hold);
    hold.id = first;
    hold.order = CMB_ORDER_HOLD;
    hold.request = -1;
    g_forged_order = cm_RequestSetCutOrder(cmb_Attacker->PlayerID, &hold);
  }
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || f.side != g_own_side || !cmb_IsUp(&f) || cmb_FindUnit(&f)) continue;
    if (CombatFigure* t = cmb_ChooseTarget(&f)) cmb_OrderAttack(info, &f, t, 0, 0);
  }
}

int32_t created(int slot) { return duo_Wait(slot) == CM_DONE ? cm_GetRequestResult(slot) : -1; }

}  // namespace

// Client 0's player attacks a guard house; its occupant is the computer
// master, or with human_defender client 1's player. Both print the
// fighters, the cash and what is left of the queue afterwards.
void fight(const duo_Context& ctx, bool human_defender) {
  cut_InitTypes();
  cmb_InitTuning();
  cut_Loops = {frame, net_step, sync};
  cmb_ScreenDriver = answer;
  cmb_BattleDriver = orders;
  const int me = ctx.index;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 20 + me, 0, 1342 + me, me, 1, kNames[me], "Welser"));
  int32_t base = -1, target = -1;
  if (me == 0) {
    // The defending master, two defenders and three attackers, armed.
    for (int i = 0; i < 6; ++i) duo_Wait(cm_RequestCreateChr(4, -1, -1, 30 + i, -1, 0, 0, i % 2));
    base = created(cm_RequestCreateGebaeude(11, -1, nullptr, 1));
    target = created(cm_RequestCreateGebaeude(44, -1, nullptr, 1));
  }
  duo_Barrier();
  PlayerRecord* h[2] = {duo_PlayerByName(kNames[0]), duo_PlayerByName(kNames[1])};
  PlayerRecord* c[6];
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 4 && n < 6) c[n++] = &p;
  if (!h[0] || !h[1] || n < 6) return duo_Out("no persons");
  PlayerRecord* defender = human_defender ? h[1] : c[0];
  main_CurPlayer = h[me]->Slot;
  g_own_side = h[me];
  g_forge = human_defender && me == 1;
  g_both_take_part = human_defender;
  g_forged = g_forged_order = -1;
  g_stuck = 0;
  s_refused = 0;
  for (PlayerRecord* p : {h[0], h[1]}) p->v520 = -1;
  for (int i = 0; i < 6; ++i) c[i]->v520 = -1;
  if (me == 0) {
    for (int i = 1; i < 6; ++i) duo_Wait(cm_RequestSellObjekt(c[i]->PlayerID, -1, i < 3 ? 340 : 344, 1, gm_CurrentTown, 0));
    duo_Wait(cm_RequestMoveWare(defender->PlayerID, -1, gm_CurrentTown, 10000));
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = 3;
    e.flags = 0xA2;
    e.master = h[0]->PlayerID;
    e.target = target;
    for (int32_t& p : e.participants) p = -1;
    e.participants[0] = h[0]->PlayerID;
    e.participants[1] = defender->PlayerID;
    e.count = 2;
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    b[CMB_KIND_BITS] = CMB_K_BUILDING;
    for (int i = 0; i < 16; ++i) gm_SetI32(b, CMB_DEFENDERS + 4 * i, -1), gm_SetI32(b, CMB_ATTACKERS + 4 * i, -1);
    for (int i = 0; i < 3; ++i) gm_SetI32(b, CMB_CARTS + 4 * i, -1);
    gm_SetI32(b, CMB_DEFENDERS, c[1]->PlayerID);
    gm_SetI32(b, CMB_DEFENDERS + 4, c[2]->PlayerID);
    for (int i = 0; i < 3; ++i) gm_SetI32(b, CMB_ATTACKERS + 4 * i, c[3 + i]->PlayerID);
    gm_SetI32(b, CMB_BASE, base);
    GameTime start = gm_Now;
    gm_AddTime(&start, 0, -1, 0);
    memcpy(e.start, &start, sizeof start);
    duo_Wait(cm_RequestAllocCutscene(&e));
  }
  duo_Barrier();
  int queued = 0;
  for (const CutsceneEntry& e : cut_Queue) queued += e.id != -1;
  duo_Out("queued %d", queued);
  // The attacker's machine fights it; the other has nobody in it.
  const uint32_t t0 = os_TimeMs();
  g_deadline = t0 + 40000;
  while (os_TimeMs() - t0 < 20000) {
    cut_Dispatch();
    int left = 0;
    for (const CutsceneEntry& e : cut_Queue) left += e.id != -1;
    if (!left) break;
    net_step();
    os_Sleep(1);
  }
  g_deadline = 0;
  duo_Note("loser %d", cmb_Loser ? cmb_Loser->PlayerID : -1);
  if (g_forged != -1 && g_forged_order != -1)
    s_refused = cm_GetRequestState(g_forged) == CM_FAILED && cm_GetRequestState(g_forged_order) == CM_FAILED;
  duo_Note("refused %d stuck %d", s_refused, g_stuck);
  duo_Barrier();
  for (int i = 0; i < 6; ++i)
    duo_Out("fighter %d alive %d modifier %d fought %d", c[i]->PlayerID, c[i]->Alive, c[i]->VitMod,
            reinterpret_cast<const uint8_t*>(c[i])[CMB_FIGHTS_WITHOUT_LOSS]);
  duo_Out("attacker cash %d defender cash %d", gm_GetPlayerCash(h[0]), gm_GetPlayerCash(defender));
  int left = 0;
  for (const CutsceneEntry& e : cut_Queue) left += e.id != -1;
  duo_Out("queue entries %d", left);
}

DUO_SCENARIO(combat_against_computer) { fight(ctx, false); }
DUO_SCENARIO(combat_human_against_human) { fight(ctx, true); }
