// Small helpers the actions of thieves, robbers, spies and guards share:
// their type data, times, persons, walks, boxes and the standard way a run
// on the driving machine changes its state for every machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ch_figure.h"
#include "cm.h"
#include "cm_queue.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sv_control.h"

namespace he_trade {

inline int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
inline void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
inline GameTime time_at(const Handlung* h, int at) {
  GameTime t;
  memcpy(&t, h->Data + at, sizeof t);
  return t;
}
inline void set_time(Handlung* h, int at, const GameTime& t) { memcpy(h->Data + at, &t, sizeof t); }
inline bool passed(const GameTime& t) { return gm_CompareTime(&gm_Now, &t) >= 0; }
inline bool replica(const Handlung* h) { return h->Flags & HE_FLAG_REPLICA; }

// Next = now + the time.
inline void later(Handlung* h, int minutes, int seconds = 0) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, minutes, seconds);
}
inline void after(Handlung* h, int minutes) { gm_AddTime(&h->Next, 0, minutes, 0); }
// The new state goes to every machine; this one waits until it is back.
inline void send(Handlung* h, int state) { h->PendingRequest = he_SendState(h, state); }
inline void finish(Handlung* h) { send(h, -1); }

inline bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }
inline PlayerRecord* person(int32_t id) { return id == -1 ? nullptr : gm_GetPlayerById(id); }
inline PlayerRecord* person_at(const Handlung* h, int at) { return person(i32(h, at)); }
inline PlayerRecord* participant(const Handlung* h, int k) { return person(h->Participants[k]); }
inline GebaeudeInst* building_at(const Handlung* h, int at) {
  const int32_t id = i32(h, at);
  return id == -1 ? nullptr : gm_GetGebaeudeById(id);
}
inline PlayerRecord* occupant(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }
inline int slot(const PlayerRecord* p) { return p ? p->Slot : 0xFFFF; }
inline int32_t id_of(const PlayerRecord* p) { return p ? p->PlayerID : -1; }

// Whether the figure of the person runs an action (a walk, a motion).
inline bool busy(const PlayerRecord* p) { return p && p->Figur && ch_GetCurrentActionType(p->Figur) != -1; }

// Stand up and walk to a building (and room); bound to the action first
// when asked.
inline void walk(Handlung* h, PlayerRecord* p, const GebaeudeInst* to, int32_t room, int flag, const char* label,
                 bool bind) {
  if (!p || !to) return;
  if (bind) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
  cm_RequestChrStandUp(p->PlayerID);
  cm_RequestChrGotoBuilding(p->PlayerID, to->GebID, room, nullptr, flag, label);
}
// Back to a building's main room and out of the action's hands.
inline void walk_home_release(Handlung* h, PlayerRecord* p, GebaeudeInst* home, const char* label) {
  if (!p) return;
  cm_RequestChrStandUp(p->PlayerID);
  ObjektInst* room = home ? gm_GetGebaeudeHauptraum(home) : nullptr;
  cm_RequestChrGotoBuilding(p->PlayerID, home ? home->GebID : -1, room ? room->ObjID : -1, nullptr, 1, label);
  sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
  (void)h;
}

// A box with a formatted text to a human player (flag 1 the big form).
template <class... A>
void tell(const PlayerRecord* to, int flags, int icon, const char* voice, int text, A... a) {
  if (!human(to)) return;
  io_TextToBuffer(he_MsgBuffer, text, a...);
  he_MessageBox(to->PlayerID, -1, he_MsgBuffer, flags, he_MessageIcon + icon, voice);
}
// The same with a quick jump to a building (and room).
template <class... A>
void tell_jump(const PlayerRecord* to, int flags, int icon, const char* voice, const GebaeudeInst* g, int32_t room,
               int text, A... a) {
  if (!human(to)) return;
  io_TextToBuffer(he_MsgBuffer, text, a...);
  he_MessageBoxQuickjump(to->PlayerID, -1, he_MsgBuffer, flags, he_MessageIcon + icon, g ? g->GebID : -1, room,
                         nullptr, voice);
}
// A second language order for French (language index 2).
inline bool french() { return io_GetLanguageIndex() == 2; }

// The request slot is done (or failed): true when it is no longer pending.
inline bool request_done(int32_t slot) { return slot < 0 || cm_GetRequestState(slot) != CM_PENDING; }
inline int32_t request_result(int32_t slot) {
  return slot >= 0 && cm_GetRequestState(slot) == CM_DONE ? cm_GetRequestResult(slot) : -1;
}

// Running totals are changed by field patch, so every machine adds alike.
enum { FAMILY_LOOT = 20, FAMILY_HIRED = 40, GEB_TAKINGS = 77, GEB_FINES = 101, GEB_LOOT = 105 };
inline void add_building(GebaeudeInst* g, int offset, int32_t amount) {
  if (g && amount && cm_BeginFieldPatch(g, g->GebID) && !cm_AddFieldIncrement(4, 1, offset, &amount))
    cm_RequestAddFields();
}
inline void add_family(PlayerRecord* p, int offset, int32_t amount) {
  Dynastie* d = p ? gm_GetDynasty(p) : nullptr;
  if (d && amount && cm_BeginFieldPatch(d, gm_FamilyPatchId(d)) && !cm_AddFieldIncrement(4, 1, offset, &amount))
    cm_RequestAddFields();
}
inline int32_t clamp_money(int64_t v) { return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

}  // namespace he_trade
