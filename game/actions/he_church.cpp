// The daily church service (HE_GOTTESDIENST) and the regulars' table of a
// tavern (HE_STAMMTISCH): the priest preaches at seven against the person
// he chose and collects the donations; the table is announced, meets every
// evening and binds its members to the host.
//
// Both are driven by the machine that created them; the others follow the
// state by command 29. Their draws come from the driving machine's own
// generator and reach the others in the commands.
#include "he_church.h"

#include <cstddef>
#include <cstring>

#include "ai.h"
#include "ai_sermon.h"
#include "cm.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "msg.h"
#include "sim.h"

namespace {

// The sermon numbers are offsets within the whole object, as cm_AddFieldSet takes them. Werte
// starts at 28, so a read through it subtracts 28: SERMON_TARGET 30 is Werte + 2, four bytes long,
// and ends right before SERMON_READY at 34. kSeatsAt is already relative to Werte.
enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, KIND_DEAD = 15,
  PROT_SERMON = 437, PROT_TABLE = 301, PROT_DRINKS = 377, PROT_MEALS = 378,
  SERMON_TOPIC1 = 28, SERMON_TOPIC2 = 29, SERMON_TARGET = 30, SERMON_READY = 34,
  kSeats = 4, kSeatsAt = 0,  // the member ids start the table's values (+28)
  TXT_SERVICE = 5567, TXT_HOST_FEES = 5291, TXT_HOST_JOIN = 5292, TXT_HOST_LEAVE = 5293,
  TXT_HOST_FULL = 5294, TXT_HOST_EMPTY = 5295, TXT_NEW = 5296, TXT_BROKEN = 5297, TXT_FEE = 5298,
  TXT_JOINED = 5299, TXT_LEFT = 5300, TXT_CLEARED = 5301,
  kChurchRevenueAt = 105,
};

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

// Null for a null building as well as for one without an occupant, so callers test the result
// alone.
PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

// A null building gives null, which lets he_RunStammtisch look for the table before it has tested
// the tavern.
ObjektInst* holds(GebaeudeInst* g, int prot) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
}

// Command 29 carries the times and the type data along with the state, so Next and Data have to be
// set before this call. State is not written here; it changes when the command is applied.
void send(Handlung* h, int state) { h->PendingRequest = he_SendState(h, state); }

// The next day's service at seven.
void next_day(Handlung* h) {
  // Counts from Next, not from the clock. A service that ended with Next at 10:00 gets 7:00 of the
  // following day; he_AllocGottesdienst sets Next to now first for the same reason.
  gm_AddTime(&h->Next, 24, 0, 0);
  gm_SetTimeOfDay(&h->Next, 7, 0, 0);
}

// One patch puts the sermon back to unchosen. A failing add returns nonzero and breaks the chain
// before the request, so no partial reset is sent. With ready at 0 a human priest has to choose
// again for the next service.
void clear_sermon(ObjektInst* o) {
  const uint8_t zero = 0, none = 255;
  const int32_t nobody = -1;
  if (cm_BeginFieldPatch(o, o->ObjID) && !cm_AddFieldSet(1, 1, SERMON_READY, &zero) &&
      !cm_AddFieldSet(1, 1, SERMON_TOPIC1, &none) && !cm_AddFieldSet(1, 1, SERMON_TOPIC2, &none) &&
      !cm_AddFieldSet(4, 1, SERMON_TARGET, &nobody))
    cm_RequestSetFields();
}

// The target is read before clear_sermon, whose patch replaces it with -1. Clearing comes before
// the donations are worked out, so the sermon is used up even when sim_GottesdienstSpenden fails
// and neither message nor money follows.
void hold_service(GebaeudeInst* church, PlayerRecord* priest, ObjektInst* sermon) {
  const PlayerRecord* target = gm_GetPlayerById(gm_GetI32(sermon->Werte, SERMON_TARGET - 28));
  if (target) msg_Text7332(priest, target, nullptr);
  clear_sermon(sermon);
  ChurchResult result{};
  result.third_person = -1;
  if (!sim_GottesdienstSpenden(church, &result)) return;
  if (priest->Kind == KIND_LOCAL_HUMAN) {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_SERVICE, result.attendees, result.donations);
    he_MessageBox(priest->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
  }
  if (result.donations > 0) cm_RequestMoveWare(priest->PlayerID, -1, gm_CurrentTown, result.donations);
  // Set, not added: the field holds the takings of this one service, and a service that brought 0
  // writes 0.
  const int32_t donations = result.donations;
  if (cm_BeginFieldPatch(church, church->GebID) && !cm_AddFieldSet(4, 1, kChurchRevenueAt, &donations))
    cm_RequestSetFields();
}

// ---------------------------------------------------------- the table

constexpr int32_t kJoin = 0x6A6F696E, kLeave = 0x6C656176, kClear = 0x636C6572, kExec = 0x65786563,
                  kNew = 0x6E657720;

// The closing time of the next evening: tomorrow at 19..22 o'clock.
void set_closing(Handlung* h) {
  GameTime t = gm_Now;
  gm_AddTime(&t, 24, 0, 0);
  // The draw is 0..3, so a 2 means 21:00. The time takes 14 bytes from +4 and stays clear of the
  // announcement flag at +20.
  gm_SetTimeOfDay(&t, 19 + sim_DriverRandom(4), 0, 0);
  memcpy(h->Data + 4, &t, sizeof t);
}
GameTime closing(const Handlung* h) {
  GameTime t;
  memcpy(&t, h->Data + 4, sizeof t);
  return t;
}

// Packs the members to the front of out, which needs room for kSeats entries. A seat whose id
// finds no player is skipped, so the result can be smaller than seats_taken.
int members(const ObjektInst* table, PlayerRecord** out) {
  int n = 0;
  for (int k = 0; k < kSeats; ++k)
    if (PlayerRecord* p = gm_GetPlayerById(gm_GetI32(table->Werte, kSeatsAt + 4 * k))) out[n++] = p;
  return n;
}

// Counts ids other than -1 without looking the players up; the full and empty tests rest on
// occupied seats, not on persons found.
int seats_taken(const ObjektInst* table) {
  int n = 0;
  for (int k = 0; k < kSeats; ++k) n += gm_GetI32(table->Werte, kSeatsAt + 4 * k) != -1;
  return n;
}

// Sends what stands in he_MsgBuffer, so the text has to be written first. Remote humans are served
// too, because the driving machine speaks for all.
void box(const PlayerRecord* to, const GebaeudeInst* tavern) {
  if (!human(to)) return;
  he_MessageBoxQuickjump(to->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, tavern->GebID, -1, nullptr, nullptr);
}

// Two texts one after the other, cut to the message buffer.
void join_texts(const char* first, const char* second) {
  // The first text may use all but one byte and the second gets what is left, so the terminator
  // still fits. Both sources must lie outside he_MsgBuffer, since memcpy does not allow overlap.
  const size_t a = strnlen(first, HE_MSG_BUFFER - 1);
  memcpy(he_MsgBuffer, first, a);
  const size_t b = strnlen(second, HE_MSG_BUFFER - 1 - a);
  memcpy(he_MsgBuffer + a, second, b);
  he_MsgBuffer[a + b] = 0;
}

bool host_valid(const PlayerRecord* host) {
  return host && host->Alive && host->PlayerID != gm_StadtHerr && host->Kind != KIND_DEAD;
}

}  // namespace

// ============================================================ church

void he_AllocGottesdienst(Handlung* h) {
  if (!he_Drives(h)) return;
  h->Next = gm_Now;
  next_day(h);
  GebaeudeInst* church = gm_GetGebaeudeById(h->Target);
  if (!church) {
    send(h, -1);
    return;
  }
  // The sermon object: choices 255 and 255, no target, not ready.
  if (!holds(church, PROT_SERMON)) cm_RequestCreateGottesdienstObjekt(church->GebID, -1, 0xFFFF);
  h->PendingRequest = -1;
  send(h, 0);
}

// State 0 looks at seven whether a sermon is ready, state 1 follows an hour later and draws one or
// two hours more, state 2 holds the service. From 7:00 this leads over 8:00 to 9:00 or 10:00, then
// back to state 0 for the next day.
void he_RunGottesdienst(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* church = gm_GetGebaeudeById(h->Target);
  if (!church) {
    send(h, -1);
    return;
  }
  PlayerRecord* priest = occupant(church);
  // Without a priest the day is dropped from whichever state was reached, and the action lives on
  // to wait for a new occupant.
  if (!priest) {
    next_day(h);
    send(h, 0);
    return;
  }
  ObjektInst* sermon = holds(church, PROT_SERMON);
  switch (h->State) {
    case 0: {
      // A human priest must have set the ready flag beforehand; a computer priest makes his choice
      // here, at the moment of asking.
      bool ready = false;
      if (human(priest))
        ready = sermon && sermon->Werte[SERMON_READY - 28];
      else
        ready = sermon && ai_ChooseSermonTarget(priest, sermon);
      if (!ready) {
        next_day(h);
        send(h, 0);
        return;
      }
      gm_AddTime(&h->Next, 1, 0, 0);
      send(h, 1);
      return;
    }
    case 1:
      gm_AddTime(&h->Next, 1 + sim_DriverRandom(2), 0, 0);
      send(h, 2);
      return;
    case 2:
      // Hours have passed since state 0, so the object and its flag are tested again. If either is
      // gone the service is skipped and the next day is set as usual.
      if (sermon && sermon->Werte[SERMON_READY - 28]) hold_service(church, priest, sermon);
      next_day(h);
      send(h, 0);
      return;
    default:
      return;
  }
}

// ====================================================== regulars' table

void he_AllocStammtisch(Handlung* h) {
  if (!he_Drives(h)) return;
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 1, 0, 0);
  set_closing(h);
  // 1 at +20 means the table still has to be announced; he_RunStammtisch does that on its first
  // pass with a valid host.
  he_SetI32(h->Data, 20, 1);
  send(h, 0);
}

// Wakes hourly. With a valid host it announces the table once, then waits for the closing time and
// settles the evening. Without one it clears an announced table and waits. After an announcement,
// a settlement or a pass without a host it draws a new closing time for tomorrow.
void he_RunStammtisch(Handlung* h) {
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* tavern = gm_GetGebaeudeById(he_GetI32(h->Data, 0));
  ObjektInst* table = holds(tavern, PROT_TABLE);
  if (!tavern || !table) {
    gm_AddTime(&h->Next, 0, 5, 0);
    send(h, -1);
    return;
  }
  PlayerRecord* host = occupant(tavern);
  if (host_valid(host)) {
    if (he_GetI32(h->Data, 20) == 1) {
      he_StammtischResult(kNew, tavern, table, -1);
      he_SetI32(h->Data, 20, 0);
    } else {
      const GameTime until = closing(h);
      // Positive minutes mean closing is still ahead: at 18:30 with closing at 20:00 the result is
      // 90 and another hour passes. The evening is therefore settled at the first hourly pass at
      // or after closing, not on the minute.
      if (gm_TimeDiffMinutes(&gm_Now, &until) > 0) {
        gm_AddTime(&h->Next, 1, 0, 0);
        send(h, 0);
        return;
      }
      he_StammtischResult(kExec, tavern, table, -1);
    }
  } else if (he_GetI32(h->Data, 20) == 0) {
    // The flag goes back to 1 so that the clearing is asked for once, and a later valid host gets
    // a fresh announcement.
    const int32_t rec[3] = {kClear, -1, tavern->GebID};
    cm_RequestGroupBegin("stammtisch clear HE");
    cm_RequestJoinLeave(rec);
    cm_RequestGroupEnd("stammtisch clear HE");
    he_SetI32(h->Data, 20, 1);
  }
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 1, 0, 0);
  set_closing(h);
  send(h, 0);
}

// Sends the messages, fees and opinion changes of one table event but leaves the seats alone. For
// kJoin and kLeave the seats must still be as they were before the change. Returns -1 for a
// missing party or an unknown code, else 0.
int he_StammtischResult(int32_t code, GebaeudeInst* tavern, ObjektInst* table, int32_t person_id) {
  if (!tavern || !table) return -1;
  PlayerRecord* host = occupant(tavern);
  PlayerRecord* list[kSeats];
  const int n = members(table, list);
  switch (code) {
    case kClear:
      io_TextToBuffer(he_MsgBuffer, (int)TXT_CLEARED, (const void*)tavern);
      for (int i = 0; i < n; ++i) box(list[i], tavern);
      return 0;
    case kExec: {
      if (!host) return -1;
      const float price = gm_GetMarketPriceByProt(gm_CurrentTown, PROT_MEALS) +
                          gm_GetMarketPriceByProt(gm_CurrentTown, PROT_DRINKS);
      // The sum of both prices is cut to a whole number, 20.5 to 20. At a fee of 0 no money moves,
      // yet the opinions still rise.
      const int32_t fee = price > 0 ? (int32_t)price : 0;
      for (int i = 0; i < n; ++i) {
        io_TextToBuffer(he_MsgBuffer, (int)TXT_FEE, fee, (const void*)tavern);
        box(list[i], tavern);
        if (fee > 0) cm_RequestForceMoveWare(host->PlayerID, list[i]->PlayerID, gm_CurrentTown, fee);
        cm_RequestChangeOpinion(host->PlayerID, list[i]->PlayerID, 3, 1);
        cm_RequestChangeOpinion(list[i]->PlayerID, host->PlayerID, 3, 1);
      }
      io_TextToBuffer(he_MsgBuffer, (int)TXT_HOST_FEES, fee * n, (const void*)tavern);
      box(host, tavern);
      // Runs over ordered pairs, since opinions are kept per direction: three members give six
      // requests.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          if (i != j) cm_RequestChangeOpinion(list[i]->PlayerID, list[j]->PlayerID, 3, 1);
      return 0;
    }
    case kJoin: {
      const PlayerRecord* joiner = gm_GetPlayerById(person_id);
      if (!joiner) return -1;
      io_TextToBuffer(he_MsgBuffer, (int)TXT_JOINED, (int)joiner->Slot, (const void*)tavern);
      for (int i = 0; i < n; ++i) box(list[i], tavern);
      if (human(host)) {
        char first[HE_MSG_BUFFER], second[HE_MSG_BUFFER] = "";
        io_TextToBuffer(first, (int)TXT_HOST_JOIN, (int)joiner->Slot, (const void*)tavern);
        // The joiner is not seated yet, so three taken seats mean he fills the fourth.
        if (seats_taken(table) == kSeats - 1) io_TextToBuffer(second, (int)TXT_HOST_FULL, (const void*)tavern);
        join_texts(first, second);
        box(host, tavern);
      }
      return 0;
    }
    case kLeave: {
      const PlayerRecord* leaver = gm_GetPlayerById(person_id);
      if (!leaver) return -1;
      io_TextToBuffer(he_MsgBuffer, (int)TXT_LEFT, (int)leaver->Slot, (const void*)tavern);
      for (int i = 0; i < n; ++i)
        if (list[i] != leaver) box(list[i], tavern);
      if (human(host)) {
        char first[HE_MSG_BUFFER], second[HE_MSG_BUFFER] = "";
        io_TextToBuffer(first, (int)TXT_HOST_LEAVE, (int)leaver->Slot, (const void*)tavern);
        // The leaver still counts here, so one taken seat means the table will be empty.
        if (seats_taken(table) == 1) io_TextToBuffer(second, (int)TXT_HOST_EMPTY, (const void*)tavern);
        join_texts(first, second);
        box(host, tavern);
      }
      // Four seats taken before the departure: a full table is being broken up. The host is passed
      // over because he has just had his own message.
      if (seats_taken(table) == kSeats) {
        io_TextToBuffer(he_MsgBuffer, (int)TXT_BROKEN, (const void*)tavern);
        for (int i = 0; i < n; ++i)
          if (list[i] != host) box(list[i], tavern);
      }
      return 0;
    }
    case kNew:
      io_TextToBuffer(he_MsgBuffer, (int)TXT_NEW, (const void*)tavern);
      for (const PlayerRecord& p : gm_Players)
        if (p.Slot != GM_NO_SLOT && human(&p) && &p != host) box(&p, tavern);
      return 0;
    default:
      return -1;
  }
}
