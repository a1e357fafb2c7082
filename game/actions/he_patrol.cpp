// The town watch: a patrol through the buildings around a target that pays
// the watch's owner, and a raid on a robbers' or thieves' building that is
// settled by strength, without a fight or in a combat cutscene.
//
// Both are driven by the machine that made them; their draws come from its
// own generator, and the walks and payments go out as commands.
#include "he_patrol.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch_figure.h"
#include "cm.h"
#include "cmb.h"
#include "cut.h"
#include "cut_queue.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"
#include "sv_control.h"

namespace {

// The patrol keeps its type data at these offsets: 0 the target, 4 the start building, 8 to 20 the
// four waypoints, 24 to 36 the four guards' ids, 40 the value that calls for a reaction (-1 for
// none), 44 the index of the next waypoint and 48 a byte counting finished rounds.
enum {
  kGuards = 4, kWaypoints = 4, kTradingPost = 71, kGuardRoom = 326, kKnowledge = 202, kPatrolMinutes = 480,
  kReacting = 1024, kCutCombat = 3, kCutFlags = 162, kPayText = 5760,
};
constexpr float kReach = 950.0f;
const char* const kGestures[3] = {"gestik/kopf_kratzen", "gestik/durch_haar_fahr", "gestik/kinn_kratzen"};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool driving(const Handlung* h) { return he_Drives(h); }
// Counts from the present time, while after() below adds to the time already set in h->Next.
void later(Handlung* h, int minutes, int seconds = 0) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, minutes, seconds);
}
void after(Handlung* h, int minutes) { gm_AddTime(&h->Next, 0, minutes, 0); }
bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }
// A figure that runs an action (a walk, a motion) is still under way.
bool busy(const PlayerRecord* p) {
  // A missing person or figure counts as idle, so it cannot hold up the others in a state that
  // waits for everybody to arrive.
  if (!p) return false;
  char name[24];
  snprintf(name, sizeof name, "sp_%i", p->PlayerID);
  const uint32_t fig = ch_FigureByName(name);
  return fig && ch_GetCurrentActionType(fig) != -1;
}
// Null for an empty place and also for an id that no longer belongs to a person; callers skip
// both.
PlayerRecord* guard(const Handlung* h, int k) {
  const int32_t id = i32(h, 24 + 4 * k);
  return id == -1 ? nullptr : gm_GetPlayerById(id);
}
void drop_guard(Handlung* h, int k) { set_i32(h, 24 + 4 * k, -1); }
ObjektInst* room_of(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}
// The guard is bound to the action, stood up and sent to the building.
void send(Handlung* h, PlayerRecord* p, GebaeudeInst* to, ObjektInst* room, const char* label, int flag) {
  sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
  cm_RequestChrStandUp(p->PlayerID);
  cm_RequestChrGotoBuilding(p->PlayerID, to->GebID, room ? room->ObjID : -1, nullptr, flag, label);
}

// Straight distance in all three axes, with the limit itself included. Without the scene hook or
// either position the answer is false, so such a building does not become a waypoint.
bool in_reach(const GebaeudeInst* a, const GebaeudeInst* b) {
  float pa[3], pb[3];
  if (!gm_Svc.scene_pos || !gm_Svc.scene_pos(a->SceneObj, pa) || !gm_Svc.scene_pos(b->SceneObj, pb)) return false;
  const float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= kReach;
}

// The walk to the next waypoint, or false when they are all done.
bool walk_on(Handlung* h) {
  const int next = i32(h, 44);
  // The waypoints are filled from the front, so the first -1 ends the round.
  if (next > kWaypoints - 1 || i32(h, 8 + 4 * next) == -1) return false;
  set_i32(h, 44, next + 1);
  GebaeudeInst* to = gm_GetGebaeudeById(i32(h, 8 + 4 * next));
  // A waypoint building that has disappeared ends the patrol: state 1 takes the guards home on the
  // next run. True is returned because the state is already chosen and the caller must not start a
  // new round.
  if (!to) {
    later(h, 2);
    h->State = 1;
    return true;
  }
  for (int k = 0; k < kGuards; k++) {
    PlayerRecord* p = guard(h, k);
    if (!p) continue;
    // A guard without a figure cannot walk, so his place is cleared for the rest of the patrol.
    if (!p->Figur) {
      drop_guard(h, k);
      continue;
    }
    send(h, p, to, nullptr, "Streife", 1);
    const int loops = 1 + sim_DriverRandom(2);
    cm_RequestChrPlayAnim(p->PlayerID, kGestures[sim_DriverRandom(3)], loops);
  }
  err_Messagef("GOTO_NEXT: %i", to->GebID);
  later(h, 2);
  he_SendState(h, 2);
  return true;
}

}  // namespace

// ------------------------------------------------------------------ patrol

int he_PatrolWage(int talent2) {
  const int hh = static_cast<int>(talent2 * 0.023809524 + 1);
  int wage = 0;
  const int draws = 3 + sim_DriverRandom(4);
  for (int k = 0; k < draws; k++) wage += 2 * hh + sim_DriverRandom(hh * (hh + 1));
  return wage;
}

// Collects up to eight buildings near the target in table order, shuffles them and keeps four as
// waypoints. If none is in reach, the waypoint fields stay as they came with the action.
void he_AllocStreife(Handlung* h) {
  if (!driving(h)) return;
  h->Start = gm_Now;
  GebaeudeInst* target = gm_GetGebaeudeById(i32(h, 0));
  int32_t found[8];
  int n = 0;
  for (int i = 0; target && lpGebaeudeINST && i < GM_GEB_INST && n < 8; i++) {
    const GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot || !g.SceneObj || g.GebID == i32(h, 0) || g.GebID == i32(h, 4) || g.Prot == kTradingPost) continue;
    if (in_reach(&g, target)) found[n++] = g.GebID;
  }
  if (n) {
    // Each place from the back is swapped with a random one at or before it, so the four kept are
    // not simply the first in the table.
    for (int k = n - 1; k > 0; k--) {
      const int j = sim_DriverRandom(k + 1);
      const int32_t t = found[k];
      found[k] = found[j];
      found[j] = t;
    }
    for (int k = 0; k < kWaypoints; k++) set_i32(h, 8 + 4 * k, k < n ? found[k] : -1);
  }
  err_Messagef("STREIFE_INIT: Target: %i, Way: %i, %i, %i, %i, Start: %i", i32(h, 0), i32(h, 8), i32(h, 12),
               i32(h, 16), i32(h, 20), i32(h, 4));
  later(h, 0, 1);
  set_i32(h, 44, 0);
  h->Data[48] = 0;
  set_i32(h, 40, -1);
  he_SendState(h, 0);
}

// State 0 sends the guards to the target, 2 waits until they have arrived, 3 picks the next
// waypoint or begins a new round, and 1 takes them home and pays. kReacting suspends the round.
void he_RunStreife(Handlung* h) {
  if (h->State == -1 || (h->State == -2 && !driving(h))) {
    he_Free(h);
    return;
  }
  if (!driving(h)) return;
  bool any = false;
  for (int k = 0; k < kGuards; k++) any |= guard(h, k) != nullptr;
  if (!any) {
    after(h, 1);
    he_SendState(h, -1);
    return;
  }
  bool free_at_home = false;
  // On the driving machine -2 does not free the action at once: the guards are still sent home and
  // released, but the owner is not paid.
  if (h->State == -2) {
    free_at_home = true;
    h->State = 1;
  }
  // A value at offset 40 takes precedence over the state the patrol is in, and keeps doing so
  // until the reacting state clears it.
  if (i32(h, 40) != -1 && h->State != kReacting) h->State = kReacting;
  switch (h->State) {
    case 0: {
      GebaeudeInst* target = gm_GetGebaeudeById(i32(h, 0));
      if (!target) {
        after(h, 1);
        he_SendState(h, -1);
        return;
      }
      for (int k = 0; k < kGuards; k++) {
        PlayerRecord* p = guard(h, k);
        if (!p) continue;
        if (!p->Figur) drop_guard(h, k);
        else send(h, p, target, nullptr, "Streife", 1);
      }
      err_Messagef("GOTO_TARGET: %i", target->GebID);
      later(h, 2);
      he_SendState(h, 2);
      return;
    }
    case 2:
      for (int k = 0; k < kGuards; k++)
        if (busy(guard(h, k))) return;
      later(h, 2);
      he_SendState(h, 3);
      return;
    case 3:
      // The eight hours are tested between two walks, so a walk already begun is finished first.
      // The break leads straight to the way home below, in this same run.
      if (gm_TimeDiffMinutes(&h->Start, &gm_Now) > kPatrolMinutes) {
        later(h, 2);
        h->State = 1;
        break;
      }
      if (walk_on(h)) return;
      // All waypoints are done: the index returns to the first, the round is counted and state 0
      // starts again at the target.
      set_i32(h, 44, 0);
      h->Data[48] = static_cast<uint8_t>(h->Data[48] + 1);
      h->State = 0;
      later(h, 2);
      return;
    case kReacting:
      for (int k = 0; k < kGuards; k++)
        if (busy(guard(h, k))) {
          // Offset 40 is still set here, so the next run comes back to kReacting although state 0
          // is sent. This repeats every four minutes until all guards are idle; then the value is
          // cleared and state 3 resumes the round.
          later(h, 4);
          he_SendState(h, 0);
          return;
        }
      set_i32(h, 40, -1);
      later(h, 2);
      he_SendState(h, 3);
      return;
    default: break;
  }
  if (h->State != 1) return;
  // The way home: the guards go to the watch room and are paid.
  GebaeudeInst* home = gm_GetGebaeudeById(i32(h, 4));
  if (!home) {
    after(h, 1);
    he_SendState(h, -1);
    return;
  }
  ObjektInst* room = room_of(home, kGuardRoom);
  int wage = 0;
  bool walked = false;
  for (int k = 0; k < kGuards; k++) {
    PlayerRecord* p = guard(h, k);
    if (!p || !p->Figur) continue;
    // Each guard still having a figure adds his own wage, drawn from his talent; the owner gets
    // the sum.
    wage += he_PatrolWage(p->Talente[2]);
    cm_RequestChrStandUp(p->PlayerID);
    cm_RequestChrGotoBuilding(p->PlayerID, home->GebID, room ? room->ObjID : -1, nullptr, 1, "Streife");
    // Passing null releases the guard from the action, which send() had bound him to.
    sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
    walked = true;
  }
  const PlayerRecord* owner = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  if (free_at_home || !owner) {
    he_Free(h);
    return;
  }
  if (walked) {
    // Converted once, so that the message and the payment name the same amount.
    const int32_t pay = gm_ToTownCurrency(wage, gm_CurrentTown);
    io_TextToBuffer(he_MsgBuffer, (int)kPayText, pay);
    he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, home->GebID, -1, nullptr, nullptr);
    cm_RequestForceMoveWare(owner->PlayerID, -1, gm_CurrentTown, pay);
  }
  err_Messagef("GOTO_START: %i", home->GebID);
  later(h, 2);
  he_SendState(h, -1);
}

// -------------------------------------------------------------------- raid
// Data: +0 the raided building, +4 the start building, +8 the combat's
// request slot, +12 the combat's id; the guards are the participants.

bool he_RaidSucceeds(int defence, int draw, float knowledge) {
  const float f = 1 + 0.01f * static_cast<float>(defence);
  return f * 125 < static_cast<float>(draw) + 100 * knowledge;
}

void he_AllocRazzia(Handlung* h) {
  if (!driving(h)) return;
  later(h, 0, 1);
  he_SendState(h, 0);
}

namespace {

PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }

// Does nothing for a null or computer-played addressee, so callers need not test the raid's owner.
template <class... A>
void tell_quarrel(const PlayerRecord* to, int text, A... a) {
  if (!human(to)) return;
  io_TextToBuffer(he_MsgBuffer, text, a...);
  he_MessageBox(to->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 4, nullptr);
}

// Settles the raid and leaves the next state in h: -1 after a failure, 4 when a combat cutscene
// was requested, 1 when the booty was paid without a fight.
void raid_decide(Handlung* h, GebaeudeInst* raided, GebaeudeInst* base) {
  const int defence = gm_GetGebaeudeSlotValue(raided, 5, true);
  float k = 1.0f;
  // Knowledge helps if the object in the base refers to this very building; otherwise the factor
  // stays 1. A stored value of 50 gives (50 + 100) * 0.01 = 1.5.
  if (ObjektInst* o = room_of(base, kKnowledge); o && gm_GetI32(o->Werte, 0) == raided->GebID)
    k = (o->Werte[55 - 28] + 100) * 0.01f;
  // Factor 5 puts 500 on the raiders' side, enough for any defence below 300 whatever the draw.
  if (gm_Opt.god_mode) k = 5;
  const int r = sim_DriverRandom(75);
  PlayerRecord* owner = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  PlayerRecord* occ = occupant_of(raided);
  const int lang = io_GetLanguage();
  if (!he_RaidSucceeds(defence, r, k)) {
    const int faction = 3464 + cmb_GetFaction(base);
    // The occupant and the building change places with the language, because the arguments must
    // follow the order in which its text uses them.
    if (occ && lang <= 1) tell_quarrel(owner, 3502, faction, (int)occ->Slot, (const void*)raided);
    else if (occ) tell_quarrel(owner, 3502, faction, (const void*)raided, (int)occ->Slot);
    if (human(occ)) {
      io_TextToBuffer(he_MsgBuffer, 6252, (const void*)raided);
      he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 4, base->GebID, -1, nullptr, nullptr);
    }
    h->State = -1;
    return;
  }
  int32_t defenders[6], attackers[6];
  int nd = 0, na = 0;
  // The defenders are the first six persons, in slot order, whose workplace is the raided
  // building; the attackers are up to six participants who still exist.
  const gm_Handle at = gm_GebHandle(raided);
  for (int s = 0; s < GM_PLAYERS && nd < 6; s++)
    if (gm_Players[s].Slot != GM_NO_SLOT && gm_Players[s].Arbeitsplatz == at) defenders[nd++] = gm_Players[s].PlayerID;
  for (int k2 = 0; k2 < HE_PARTICIPANTS && na < 6; k2++)
    if (h->Participants[k2] != -1 && gm_GetPlayerById(h->Participants[k2])) attackers[na++] = h->Participants[k2];
  // A fight needs somebody on both sides. If either is empty, the booty is paid at once.
  if (nd && na) {
    CutsceneEntry e;
    memset(&e, 0, sizeof e);
    e.type = kCutCombat;
    const PlayerRecord* me = he_CurrentPlayer();
    e.master = me ? me->PlayerID : -1;
    e.target = raided->GebID;
    GameTime start = gm_Now;
    gm_AddTime(&start, 0, 30, 0);
    memcpy(e.start, &start, sizeof e.start);
    e.flags = kCutFlags;
    e.count = 2;
    for (int32_t& q : e.participants) q = -1;
    e.participants[0] = owner ? owner->PlayerID : -1;
    e.participants[1] = occ ? occ->PlayerID : -1;
    // The combat's sides after the fixed head of the entry: the defenders,
    // the attackers, three spare ids and the base.
    uint8_t* td = e.type_data;
    const int32_t two = 2, none = -1;
    // Byte offsets in the entry: 0 the number 2, 4 to 67 sixteen defender places, 68 to 131
    // sixteen attacker places, 132 to 143 the spare ids and 144 the base. Places beyond nd and na
    // are filled with -1.
    memcpy(td, &two, 4);
    for (int k2 = 0; k2 < 16; k2++) memcpy(td + 4 + 4 * k2, k2 < nd ? &defenders[k2] : &none, 4);
    for (int k2 = 0; k2 < 16; k2++) memcpy(td + 68 + 4 * k2, k2 < na ? &attackers[k2] : &none, 4);
    for (int k2 = 0; k2 < 3; k2++) memcpy(td + 132 + 4 * k2, &none, 4);
    memcpy(td + 144, &base->GebID, 4);
    // The cutscene's id is not known yet; state 4 asks for it through the request slot kept here.
    set_i32(h, 8, cm_RequestAllocCutscene(&e));
    h->State = 4;
    later(h, 0, 1);
    return;
  }
  const int booty = cmb_PayBooty(raided, base, owner, occ);
  if (human(occ)) {
    io_TextToBuffer(he_MsgBuffer, 6250, (const void*)raided, booty);
    he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 4, raided->GebID, -1, nullptr, nullptr);
  }
  if (occ && lang <= 1) tell_quarrel(owner, 6251, (int)occ->Slot, (const void*)raided, booty);
  else if (occ) tell_quarrel(owner, 6251, (const void*)raided, (int)occ->Slot, booty);
  h->State = 1;
  later(h, 0, 1);
}

}  // namespace

// The usual path is 0 (send out), 2 (wait for arrival), 3 (decide), 4 and 5 (wait for the combat),
// 1 (to the guard room) and -1 (release and free). On the driving machine -2 is turned into state
// 1, so that the guards are sent back before the action is freed.
void he_RunRazzia(Handlung* h) {
  if (h->State == -2) {
    if (!driving(h)) {
      he_Free(h);
      return;
    }
  }
  if (!driving(h)) return;
  bool free_at_end = false;
  if (h->State == -2) {
    free_at_end = true;
    h->State = 1;
  }
  // No step is taken while an earlier request of this action is still unanswered.
  if (h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
  h->PendingRequest = -1;
  GebaeudeInst* raided = gm_GetGebaeudeById(i32(h, 0));
  GebaeudeInst* base = gm_GetGebaeudeById(i32(h, 4));
  switch (h->State) {
    case 0:
      if (!raided || !occupant_of(raided)) {
        after(h, 1);
        he_SendState(h, -1);
        return;
      }
      for (int32_t& id : h->Participants) {
        PlayerRecord* p = id == -1 ? nullptr : gm_GetPlayerById(id);
        if (!p) {
          // An id without a person is cleared for good, so the later states pass over that place.
          id = -1;
          continue;
        }
        send(h, p, raided, nullptr, "Razzia", 0);
      }
      later(h, 2);
      he_SendState(h, 2);
      return;
    case 2: {
      bool any = false;
      for (int32_t id : h->Participants) any |= id != -1 && busy(gm_GetPlayerById(id));
      later(h, 2);
      he_SendState(h, any ? 2 : 3);
      return;
    }
    case 3:
      if (!raided || !base) {
        he_SendState(h, -1);
        return;
      }
      raid_decide(h, raided, base);
      return;
    case 4: {
      const int slot = i32(h, 8);
      // A negative slot means the request was not accepted; it must not be looked up and counts as
      // failed, which stores -1 as the cutscene's id.
      const int st = slot < 0 ? CM_FAILED : cm_GetRequestState(slot);
      if (st == CM_PENDING) return;
      set_i32(h, 12, st == CM_DONE ? cm_GetRequestResult(slot) : -1);
      later(h, 1);
      h->State = 5;
      return;
    }
    case 5:
      // As long as the cutscene can still be found, the raid waits and looks again every five
      // minutes.
      if (cut_FindCutscene(i32(h, 12))) {
        later(h, 5);
        return;
      }
      later(h, 0, 1);
      h->State = 1;
      return;
    case 1: {
      if (!base) {
        after(h, 1);
        he_SendState(h, -1);
        return;
      }
      ObjektInst* room = room_of(base, kGuardRoom);
      for (int32_t id : h->Participants) {
        PlayerRecord* p = id == -1 ? nullptr : gm_GetPlayerById(id);
        // Those who did not survive are not sent home; state -1 below still releases them from the
        // action.
        if (!p || !p->Alive) continue;
        cm_RequestChrStandUp(p->PlayerID);
        cm_RequestChrGotoBuilding(p->PlayerID, base->GebID, room ? room->ObjID : -1, nullptr, 0, "Razzia");
        sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
      }
      const PlayerRecord* owner = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
      if (free_at_end || !owner) {
        he_Free(h);
        return;
      }
      later(h, 2);
      he_SendState(h, -1);
      return;
    }
    case -1: {
      // The last walk leads to the base's main room. If the base is gone, the participants just
      // stand up and are released.
      ObjektInst* main = base ? gm_GetGebaeudeHauptraum(base) : nullptr;
      for (int32_t id : h->Participants) {
        PlayerRecord* p = id == -1 ? nullptr : gm_GetPlayerById(id);
        if (!p) continue;
        cm_RequestChrStandUp(p->PlayerID);
        if (base) cm_RequestChrGotoBuilding(p->PlayerID, base->GebID, main ? main->ObjID : -1, nullptr, 0, "Razzia");
        sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
      }
      he_Free(h);
      return;
    }
    default: he_Free(h); return;
  }
}
