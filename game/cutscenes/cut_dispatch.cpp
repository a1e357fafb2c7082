// Starting queued cutscenes: the master's machine readies an entry from an
// hour before its start (drops the participants who are gone or busy,
// re-elects the master, binds the rest and announces), and once the start
// has passed each machine plays the entry or drops it on its own.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "nt.h"
#include "sv_view.h"

namespace {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, LATE_HOUR = 22, NIGHT_SKIP_HOURS = 9, NET_LEADS = 8 };

bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

int wait_request(int slot) {
  if (slot < 0) return -1;
  int st;
  while ((st = cm_GetRequestState(slot)) == CM_PENDING) {
    if (nt_Failed) return CM_FAILED;
    cut_Loops.net_step();
  }
  return st;
}

GameTime start_of(const CutsceneEntry& e) {
  GameTime t;
  memcpy(&t, e.start, sizeof t);
  return t;
}

// A postponed start; an evening that reaches 22 o'clock moves on to the
// next morning.
void postpone(CutsceneEntry& e, int minutes) {
  GameTime t = start_of(e);
  gm_AddTime(&t, 0, minutes, 0);
  if (t.hour >= LATE_HOUR) gm_AddTime(&t, NIGHT_SKIP_HOURS, 0, 0);
  memcpy(e.start, &t, sizeof t);
}

bool later(const GameTime& a, const GameTime& b) { return gm_CompareTime(&a, &b) > 0; }

bool bound_elsewhere(const PlayerRecord* p, int32_t id) { return p->v520 != -1 && p->v520 != id; }

}  // namespace

int cut_CheckMaster(CutsceneEntry* e) {
  if (!e) return 1;
  if (cut_IsParticipant(e->master, e)) return 1;
  char trace[96];
  snprintf(trace, sizeof trace, "cut_CheckMaster(): invalid master for id %i", e->id);
  (void)trace;
  // The first human participant, else the last one listed; all 16 places
  // are looked at, whatever the count says.
  const PlayerRecord* candidate = nullptr;
  for (int i = 0; i < CUT_PARTICIPANTS; ++i) {
    if (e->participants[i] == -1) continue;
    candidate = gm_GetPlayerById(e->participants[i]);
    if (is_human(candidate)) break;
  }
  if (!candidate || candidate->PlayerID == e->master) return 1;
  snprintf(trace, sizeof trace, "cut_CheckMaster(): new master for id %i => %i", e->id, candidate->PlayerID);
  wait_request(cm_RequestSetCutMaster(e, candidate));
  return 0;
}

int cut_CutsceneReady(CutsceneEntry* e) {
  if (!e) return 0;
  const int n = e->count < CUT_PARTICIPANTS ? e->count : (int)CUT_PARTICIPANTS;
  if (e->flags & CUT_F_BOUND) {
    for (int i = 0; i < n; ++i) {
      const PlayerRecord* p = e->participants[i] == -1 ? nullptr : gm_GetPlayerById(e->participants[i]);
      if (p && is_human(p) && bound_elsewhere(p, e->id)) return 0;
    }
  } else {
    int last = -1;
    for (int i = 0; i < n; ++i) {
      const int32_t id = e->participants[i];
      if (id == -1) continue;
      const PlayerRecord* p = gm_GetPlayerById(id);
      if (!p || (is_human(p) && bound_elsewhere(p, e->id))) last = cm_RequestLeaveCutscene(e->id, id);
    }
    if (last >= 0) wait_request(last);
  }
  if (!cut_CheckMaster(e)) return -1;
  uint8_t rec[68];
  memcpy(rec, &e->id, 4);
  memcpy(rec + 4, e->participants, sizeof e->participants);
  cm_RequestGroupBegin("cut_CutsceneReady");
  const int slot = cm_RequestCutsceneReady(rec);
  cm_RequestGroupEnd("cut_CutsceneReady");
  // Only a binding that was carried out readies the entry; a slot that
  // could not be posted (-1) fails as a refused one does.
  return wait_request(slot) == CM_DONE ? 1 : 0;
}

void cut_Dispatch() {
  const int32_t me = cut_LocalCharacter();
  const bool leads = !cut_IsNetworkGame() || (cm_NetGameFlags & NET_LEADS);
  const GameTime now = gm_Now;
  for (CutsceneEntry& e : cut_Queue) {
    if (e.count == 0 || e.id == -1 || (e.flags & (CUT_F_ROUND_END | CUT_F_STARTED))) continue;
    GameTime early = start_of(e);
    gm_AddTime(&early, -1, 0, 0);
    if (e.master == -1 && leads) e.master = me;
    const cut_AnnounceFn announce = cut_TypeTable[e.type].announce;
    if (me != -1 && e.master == me && !e.readied && later(now, early)) {
      const int r = cut_CutsceneReady(&e);
      if (r != 1) {
        // Only this machine's copy moves; it retries in a later frame.
        if (e.id != -1) postpone(e, r == -1 ? 5 : 30);
        continue;
      }
      e.readied = 1;
      if (announce && !announce(&e)) {
        cm_RequestEndCutscene(e.id);
        continue;
      }
    }
    if (e.id == -1 || e.count == 0) continue;
    const bool due = later(now, start_of(e));
    if (!announce && due) e.run = 1;
    if (due && !e.run) {
      if (cut_IsParticipant(me, &e) && (e.flags & CUT_F_BOUND)) {
        const PlayerRecord* p = gm_GetPlayerById(me);
        if (p && p->v520 == e.id) e.run = 1;
      } else if (me != -1 && e.master == me && (e.flags & CUT_F_NO_DISPLAY)) {
        e.run = 1;
      } else {
        // This machine takes no part.
        cut_FreeCutscene(e.id);
        continue;
      }
    }
    if (e.run) {
      sv_LocationChangePending = 0;
      const int32_t id = e.id;
      cut_ExecCutscene(&e);
      cut_FreeCutscene(id);
    }
  }
}

int cut_RunReadyCutscenes(int player) {
  PlayerRecord* p = player >= 0 && player < GM_PLAYERS && gm_Players[player].Slot != GM_NO_SLOT
                        ? &gm_Players[player] : nullptr;
  int played = 0;
  // Each pass frees the entry it took, so the loop ends with the queue.
  for (CutsceneEntry* e = cut_NextReadyCutscene(); e; e = cut_NextReadyCutscene()) {
    const int32_t id = e->id;
    if (p && cut_IsParticipant(p->PlayerID, e)) {
      p->v520 = id;
      cut_ExecCutscene(e);
      p->v520 = -1;
      played = 1;
    }
    cut_FreeCutscene(id);
  }
  return played;
}

int cut_Announce(int32_t participant, const CutsceneEntry* e, const char* text, const char* second) {
  if (!e) {
    err_Message("cut_Announce(): no cutscene");
    return -1;
  }
  HandlungRequest req;
  memset(&req, 0, sizeof req);
  req.Typ = HE_MESSAGEBOX;
  req.Owner = participant;
  req.Target = -1;
  req.Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
  // The room the quick jump leads to: an outside site's outer view, else
  // the building's main room.
  int32_t room = -1;
  GebaeudeInst* g = e->target != -1 ? gm_GetGebaeudeById(e->target) : nullptr;
  if (g)
    if (const ObjektInst* o = gm_GetGebaeudeHauptraum(g)) room = o->ObjID;
  uint8_t flags = HE_MB_CUT | HE_MB_SELECT;
  if (e->target != -1 && (e->flags & CUT_F_QUICK_JUMP)) flags |= HE_MB_QUICKJUMP;
  gm_SetI32(req.Daten, HE_MB_ICON, he_MessageIcon);
  gm_SetI32(req.Daten, HE_MB_GEB, e->target);
  gm_SetI32(req.Daten, HE_MB_ROOM, room);
  gm_SetI32(req.Daten, HE_MB_CUTSCENE, e->id);
  // The text and, after its zero, the sample's name; the length counts both.
  char payload[CM_HE_TEXT_MAX];
  const int n = snprintf(payload, sizeof payload, "%s", text ? text : "");
  if (n < 0 || n >= static_cast<int>(sizeof payload)) {
    err_Message("cut_Announce(): the text does not fit a command");
    return -1;
  }
  int len = n + 1;
  if (second && second[0]) {
    const int m = static_cast<int>(strlen(second));
    if (len + m + 1 > static_cast<int>(sizeof payload)) {
      err_Message("cut_Announce(): the text and the sample's name do not fit a command");
      return -1;
    }
    memcpy(payload + len, second, static_cast<size_t>(m) + 1);
    len += m + 1;
    flags |= HE_MB_SECOND_TEXT;
  }
  req.Daten[HE_MB_FLAGS] = flags;
  return cm_RequestCreateHEText(&req, len, payload);
}
