// The plague: four plague figures leave the plague house and visit one
// workshop after another, infecting its staff, until their visits are done
// and they go home. The machine that made the plague drives it; its draws
// come from that machine's generator and its changes go out as commands.
#include "he_pest.h"

#include <cstring>

#include "am.h"
#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "he_sim.h"
#include "io.h"
#include "msg.h"
#include "sim.h"
#include "sv_control.h"

namespace {

// The first six are byte offsets into Data. The four words from 16 to 31 hold one plague figure
// each, first as a request slot and from state 0 on as a person's id, with -1 for none.
enum {
  kVisitsAt = 0, kWalkAt = 4, kStrideAt = 8, kFiguresAt = 16, kTargetAt = 32, kHomeAt = 36,
  kFigures = 4, kStaff = 16, kPlagueHouse = 7, kStartState = 5, kKindWorker = 0, kKindMaster = 1,
  kVisitorMode = 14, kVisitorBeruf = 18, kReaper = 120, kReaperFlags = 9,
};
// One bit for each building type that may be visited: bits 4, 8, 14 and 18 to 22 are set. The
// plague house, type 7, is not among them.
constexpr uint32_t kVisitable = 0x7C4110;

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
// Counts from the time already in Next, not from now, so two calls in one run add up: 5 and 5 make
// 10 minutes.
void after(Handlung* h, int minutes) { gm_AddTime(&h->Next, 0, minutes, 0); }
bool human(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && (p.Kind == 6 || p.Kind == 7); }

PlayerRecord* figure(const Handlung* h, int k) {
  const int32_t id = i32(h, kFiguresAt + 4 * k);
  return id == -1 ? nullptr : gm_GetPlayerById(id);
}

// Every plague figure walks to the building; whether any did. A person
// whose figure is gone cannot walk and is not waited for.
bool send_all(Handlung* h, const GebaeudeInst* to) {
  bool any = false;
  for (int k = 0; k < kFigures; ++k) {
    PlayerRecord* p = figure(h, k);
    if (!p || !p->Figur) continue;
    cm_RequestChrStandUp(p->PlayerID);
    cm_RequestChrGotoBuilding(p->PlayerID, to->GebID, -1, nullptr, 1, "Pest");
    any = true;
  }
  return any;
}

bool all_at_door(const Handlung* h, const GebaeudeInst* g) {
  for (int k = 0; k < kFigures; ++k) {
    const PlayerRecord* p = figure(h, k);
    // Missing figures count as arrived. With none left the result is true, and the plague goes on
    // without them.
    if (p && p->Figur && !sv_IsChrAtDoor(p, g)) return false;
  }
  return true;
}

void release_all(Handlung* h) {
  for (int k = 0; k < kFigures; ++k)
    if (PlayerRecord* p = figure(h, k)) {
      cm_RequestChrStandUp(p->PlayerID);
      cm_RequestReleaseChr(p->PlayerID, 1);
    }
}

void end(Handlung* h) {
  // The figures are released by the run that finds the negative state, not here.
  after(h, 1);
  he_SendState(h, -1);
}

void start(Handlung* h) {
  h->Next = gm_Now;
  GebaeudeInst* home = nullptr;
  // The search begins at a random building and wraps round the table, so with several plague
  // houses the choice varies.
  const int b = sim_DriverRandom(GM_GEB_INST);
  for (int k = 0; lpGebaeudeINST && k < GM_GEB_INST && !home; ++k) {
    GebaeudeInst* g = &lpGebaeudeINST[(b + k) % GM_GEB_INST];
    if (g->Prot && gm_GebTyp(g) == kPlagueHouse) home = g;
  }
  if (!home) {
    err_Message("he_EvtPestStart(): the town has no plague house");
    end(h);
    return;
  }
  set_i32(h, kWalkAt, sim_DriverRandom(GM_GEB_INST));
  set_i32(h, kStrideAt, am_BuildingStride(sim_DriverRandom(16)));
  // The grim reaper flies for every human player while the plague lasts.
  if (!he_TypeNotBuilt(kReaper))
    for (const PlayerRecord& p : gm_Players) {
      if (!human(p)) continue;
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = kReaper;
      r.Owner = p.PlayerID;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = kReaperFlags;
      for (int32_t& t : r.Teilnehmer) t = -1;
      gm_SetI32(r.Daten, 0, home->GebID);
      gm_SetI32(r.Daten, 4, home->GebID);
      gm_SetI32(r.Daten, 8, -1);
      gm_SetI32(r.Daten, 12, i32(h, kWalkAt));
      gm_SetI32(r.Daten, 16, i32(h, kStrideAt));
      // Walk, stride and visits are handed over as they stand before the first visit changes them.
      gm_SetI32(r.Daten, 20, i32(h, kVisitsAt));
      cm_RequestCreateHE(&r);
    }
  // The creation requests are not answered yet, so their slots are stored; state 0 exchanges them
  // for ids a minute later.
  for (int k = 0; k < kFigures; ++k)
    set_i32(h, kFiguresAt + 4 * k,
            cm_RequestCreateVisitor(kVisitorMode, home->GebID, -1, kVisitorBeruf, 0, 0, "PEST"));
  set_i32(h, kHomeAt, home->GebID);
  after(h, 1);
  he_SendState(h, 0);
  msg_PestAusbruch();
}

// The visit: the staff of the workshop catch the plague.
void visit(Handlung* h, GebaeudeInst* target) {
  PlayerRecord* occupant = gm_GetPlayerBySlot(target->Occupant);
  if (!occupant) return;
  PlayerRecord* workers[kStaff];
  int w = 0;
  PlayerRecord* master = nullptr;
  for (int s = 0; s < GM_PLAYERS && w < kStaff; ++s) {
    PlayerRecord& p = gm_Players[s];
    if (p.Slot == GM_NO_SLOT || gm_GebFromHandle(p.Arbeitsplatz) != target) continue;
    if (p.Kind == kKindWorker) workers[w++] = &p;
    else if (p.Kind == kKindMaster && !master) master = &p;
  }
  // A workshop without workers is spared altogether, its master and occupant included, yet the
  // caller still counts the visit.
  if (w == 0) return;
  float vitality[kStaff + 1];
  // 1000 marks a person not infected in this visit. The last element belongs to the master.
  for (float& v : vitality) v = 1000.0f;
  // The driving machine's own draw: the shared generator stays as the
  // other machines hold it.
  const float d = sim_DriverFloat();
  // Squaring the draw favours small outbreaks: with 10 workers a draw of 0.5 gives 0.25 and so 2
  // victims. They are the first ones in table order.
  const int n = he_PestVictims(w, d * d);
  for (int k = 0; k < n; ++k) vitality[k] = gm_InfectPest(workers[k]);
  bool master_ill = false;
  if (master && sim_DriverRandom(8) == 0) {
    vitality[kStaff] = gm_InfectPest(master);
    master_ill = true;
  }
  // The occupant's own infection, 1 draw in 256, does not bring about the message below.
  if (sim_DriverRandom(256) == 0) gm_InfectPest(occupant);
  if (n > 0 || master_ill) msg_PestNachricht(occupant, target->GebID);
  for (int k = 0; k < w; ++k)
    if (vitality[k] < 1000.0f) he_UnfallResultText(h, workers[k], occupant, target, 1, vitality[k]);
  if (master_ill && vitality[kStaff] < 1000.0f)
    he_UnfallResultText(h, master, occupant, target, 1, vitality[kStaff]);
}

}  // namespace

int he_PestVictims(int workers, float m) {
  if (workers <= 0) return 0;
  if (m > 0.8f) m = 1.0f;
  const int n = static_cast<int>(m * static_cast<float>(workers));
  return n < 1 ? 1 : n;
}

// Steps through the building table by the stride, at most once per table entry, so it ends for any
// stride. On success walk is left one step past the building found, ready for the next call; on
// failure it is unchanged.
GebaeudeInst* he_NextVisitable(int32_t* walk, int32_t stride) {
  // Adding the size before the second remainder brings negative values into the table's range: -1
  // becomes the last index.
  const int32_t step = ((stride % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST;
  int32_t at = ((*walk % GM_GEB_INST) + GM_GEB_INST) % GM_GEB_INST;
  for (int k = 0; lpGebaeudeINST && k < GM_GEB_INST; ++k, at = (at + step) % GM_GEB_INST) {
    GebaeudeInst* g = &lpGebaeudeINST[at];
    if (!g->Prot || g->Occupant == GM_NO_SLOT) continue;
    const int t = gm_GebTyp(g);
    // The range check comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    if (t < 0 || t > 31 || !(kVisitable >> t & 1)) continue;
    *walk = (at + step) % GM_GEB_INST;
    return g;
  }
  return nullptr;
}

void he_AllocEvtPest(Handlung* h) {
  if (!he_Drives(h)) return;
  for (Handlung* o = he_ff_Handlung(1, HE_KEY_TYP, HE_EVT_PEST); o; o = he_fn_Handlung())
    if (o != h) {
      err_Message("he_AllocEvtPest(): a plague is raging already");
      h->Next = gm_Now;
      he_Free(h);
      return;
    }
  h->State = kStartState;
  h->Next = h->Start;
  h->PendingRequest = -1;
  he_SendState(h, kStartState);
}

void he_EvtPestStart(Handlung* h) { start(h); }

// The states run 5, 0, 1, 2, then back to 1 while visits remain, else to 3 and the end. State 1
// picks a target, 2 waits at its door and infects, 3 waits for the return home.
void he_RunEvtPest(Handlung* h) {
  // This must precede the prologue, as nothing more runs once that returns false. Replicas skip
  // it, so the release commands are not sent twice.
  if (h->State < 0 && !(h->Flags & HE_FLAG_REPLICA)) release_all(h);
  if (!he_RunPrologue(h)) return;
  switch (h->State) {
    case kStartState: start(h); return;
    case 0:
      for (int k = 0; k < kFigures; ++k) {
        const int slot = i32(h, kFiguresAt + 4 * k);
        // A request not done by now is given up: its figure becomes -1 and is passed over from
        // then on.
        const bool made = slot >= 0 && cm_GetRequestState(slot) == CM_DONE;
        set_i32(h, kFiguresAt + 4 * k, made ? cm_GetRequestResult(slot) : -1);
      }
      after(h, 1);
      he_SendState(h, 1);
      return;
    case 1: {
      int32_t walk = i32(h, kWalkAt);
      GebaeudeInst* target = he_NextVisitable(&walk, i32(h, kStrideAt));
      if (!target) {
        end(h);
        return;
      }
      set_i32(h, kWalkAt, walk);
      char line[160];
      io_TextToBuffer(line, "EvtPest: next target = %G", (const void*)target);
      err_Message(line);
      set_i32(h, kTargetAt, target->GebID);
      // With nobody walking, a fixed 20 minutes takes the place of the walk.
      after(h, send_all(h, target) ? 5 : 20);
      he_SendState(h, 2);
      return;
    }
    case 2: {
      after(h, 5);
      GebaeudeInst* target = gm_GetGebaeudeById(i32(h, kTargetAt));
      if (!target) {
        end(h);
        return;
      }
      if (!all_at_door(h, target)) {
        after(h, 5);
        he_SendState(h, 2);
        return;
      }
      visit(h, target);
      // A count of 3 gives three visits; 1 or 0 still gives one, as the count is tested only after
      // the visit.
      set_i32(h, kVisitsAt, i32(h, kVisitsAt) - 1);
      if (i32(h, kVisitsAt) > 0) {
        he_SendState(h, 1);
        return;
      }
      GebaeudeInst* home = gm_GetGebaeudeById(i32(h, kHomeAt));
      if (!home) {
        end(h);
        return;
      }
      after(h, send_all(h, home) ? 1 : 10);
      he_SendState(h, 3);
      return;
    }
    case 3: {
      after(h, 5);
      GebaeudeInst* home = gm_GetGebaeudeById(i32(h, kHomeAt));
      // If the plague house is gone there is no door to wait at, and the plague ends at once.
      if (home && !all_at_door(h, home)) {
        after(h, 5);
        he_SendState(h, 3);
        return;
      }
      end(h);
      return;
    }
    default: return;
  }
}
