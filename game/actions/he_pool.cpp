// The action pool: allocation from a command-28 request, freeing, the one
// filter walk, the run loops and the owner check. Every machine runs the
// same commands and clock steps in the same order, so every machine that
// holds an action holds the same record.
#include "he_pool.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "cm.h"
#include "cut.h"
#include "err.h"
#include "gm.h"
#include "gm_hash.h"
#include "he.h"
#include "he_bar.h"
#include "he_bau.h"
#include "he_frame.h"
#include "he_gfx.h"
#include "mem.h"
#include "nt.h"

Handlung Handlungen[HE_POOL];
int32_t Handlungen_LAST;
int32_t he_Count;
int32_t he_NextId;
Handlung* he_FrameList[HE_FRAME_LIST];
int32_t he_FrameListLast;

namespace {

enum { KIND_LOCAL_HUMAN = 6, KIND_DEAD = 15 };

// The message texts, owned per pool record (the record's Text handle names
// the entry).
char* s_texts[HE_POOL];

// The filter of he_ff_Handlung / he_fn_Handlung.
struct Filter {
  int typ = 255;
  int32_t id = -1;
  int slot = HE_NO_SLOT;
  int32_t target = -1;
  int cursor = -1;  // pool index, -1 none
  bool first = false;
} s_filter;

int first_dflt_player() {
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL_HUMAN) return p.Slot;
  return -1;
}
uint32_t dflt_mode() { return nt_HasServerSocket() ? HE_MODE_NETWORK : HE_MODE_QUICK; }
int dflt_town_phase() { return 1; }

int index_of(const Handlung* h) { return static_cast<int>(h - Handlungen); }

bool in_pool(const Handlung* h) { return h >= Handlungen && h < Handlungen + HE_POOL; }

void lower_last() {
  int i = Handlungen_LAST;
  while (i > 0 && Handlungen[i].Typ == 0) --i;
  Handlungen_LAST = i;
}

void lower_frame_mark() {
  int i = he_FrameListLast;
  while (i > 0 && !he_FrameList[i]) --i;
  he_FrameListLast = i;
}

bool matches(const Handlung& h) {
  if (h.Typ == 0) return false;
  const Filter& f = s_filter;
  bool any_key = false;
  if (f.typ != 255) {
    if (h.Typ != f.typ) return false;
    any_key = true;
  }
  if (f.id != -1) {
    if (h.Id != f.id) return false;
    any_key = true;
  }
  if (f.slot != HE_NO_SLOT) {
    if (h.OwnerSlot != f.slot) return false;
    any_key = true;
  }
  if (f.target != -1) {
    if (h.Target != f.target) return false;
    any_key = true;
  }
  return any_key;
}

// The types that end when their owner is no longer alive.
bool ends_with_owner(int typ) {
  static const uint8_t k_types[] = {22, 24, 25, 26, 45, 46, 47, 53, 54, 55, 56, 65,
                                    69, 70, 71, 74, 75, 94, 95, 96, 105, 106, 111, 126};
  return std::find(std::begin(k_types), std::end(k_types), typ) != std::end(k_types);
}

// What command 29 carries of an action: the three times, the state and the
// type data. In a network game the machine that drives an action changes
// these only through its own command 29, as every other machine does, so
// that every machine holds the same record at every clock step: a run works
// on the record as it likes, then what it changed goes out by command and
// the record goes back to how it stood until the command comes round.
struct Shared {
  GameTime start, next, extra;
  int32_t state;
  uint8_t data[HE_DATA];
};

Shared shared_of(const Handlung& h) {
  Shared s;
  memset(&s, 0, sizeof s);
  s.start = h.Start;
  s.next = h.Next;
  s.extra = h.Extra;
  s.state = h.State;
  memcpy(s.data, h.Data, HE_DATA);
  return s;
}

void put_shared(Handlung* h, const Shared& s) {
  h->Start = s.start;
  h->Next = s.next;
  h->Extra = s.extra;
  h->State = s.state;
  memcpy(h->Data, s.data, HE_DATA);
}

bool same_times_and_data(const Shared& a, const Shared& b) {
  return !memcmp(&a.start, &b.start, sizeof a.start) && !memcmp(&a.next, &b.next, sizeof a.next) &&
         !memcmp(&a.extra, &b.extra, sizeof a.extra) && !memcmp(a.data, b.data, HE_DATA);
}

// The command 29 each driven record last sent and waits for, by pool index
// (valid while the record there keeps that id).
struct Sync {
  int32_t id = 0;
  int slot = -1;
};
Sync s_sync[HE_POOL];

// The run in progress of a driven action: where it began to decide alone
// (he_Drives) and what it sent (he_NoteSent).
struct RunSends {
  int32_t id = 0;  // the action being run, 0 none
  bool as_replica = false;  // its last change is still on its way
  bool driven = false;
  Shared at_decision;  // the record when the run went past its replica test
  int count = 0;
  int last_slot = -1;
  int8_t last_state = 0;
  Shared last;  // what the last send carried
} s_sends;

bool shared_by_command(const Handlung* h) {
  return (h->Flags & HE_FLAG_LOCAL) && !(h->Flags & HE_FLAG_PERSONAL) && nt_HasServerSocket();
}

void run_fn(Handlung* h) {
  he_Fn fn = h->Typ < HE_TYPES ? he_RunTable[h->Typ] : nullptr;
  if (fn) fn(h);
}

// Runs an alloc or run function of an action. What it does before its
// replica test happens alike on every machine; what it does after it only
// here, so that part of its changes goes out by command 29 and the record
// waits for it like every other machine's.
void drive(Handlung* h, he_Fn fn) {
  if (!shared_by_command(h)) {
    fn(h);
    return;
  }
  const int idx = index_of(h);
  Sync& sync = s_sync[idx];
  // Until its last change has come round this machine's record is behind
  // what it decided: a run now goes as far as on a replica and no further.
  const bool waiting = sync.id == h->Id && sync.slot >= 0 && cm_GetRequestState(sync.slot) == CM_PENDING;
  if (!waiting) sync = Sync{};
  const int32_t id = h->Id;
  const RunSends outer = s_sends;
  s_sends = RunSends{};
  s_sends.id = id;
  s_sends.as_replica = waiting;
  fn(h);
  RunSends sends = s_sends;
  s_sends = outer;
  if (!sends.driven || !h->Typ || h->Id != id) return;  // freed (on every machine alike) or replaced
  const Shared after = shared_of(*h);
  int slot = sends.last_slot;
  if (sends.count && slot >= 0 && cm_GetRequestState(slot) != CM_PENDING) return;  // came round within the run
  if (sends.count) {
    // Changes made after the last send would be lost when it comes round;
    // a record put back as it stood (written only to be sent) has none.
    if (!same_times_and_data(after, sends.last) && !same_times_and_data(after, sends.at_decision))
      slot = cm_RequestSetHE(sends.last_state, id);
  } else if (memcmp(&after, &sends.at_decision, sizeof after)) {
    slot = cm_RequestSetHE(after.state, id);
  } else {
    return;
  }
  if (slot < 0) {
    err_Messagef("he_RunDue(): the change of action %i (%s) could not be sent", id, he_TypeName(h->Typ));
    return;
  }
  put_shared(h, sends.at_decision);
  sync = Sync{id, slot};
}

void run(Handlung* h) { drive(h, run_fn); }

}  // namespace

he_Services he_Svc = {first_dflt_player, dflt_mode, dflt_town_phase};

void he_ResetServices() { he_Svc = {first_dflt_player, dflt_mode, dflt_town_phase}; }

PlayerRecord* he_CurrentPlayer() {
  int slot = he_Svc.current_player ? he_Svc.current_player() : -1;
  return gm_GetPlayerBySlot(slot);
}

bool he_IsNetworkGame() { return he_Svc.game_mode && (he_Svc.game_mode() & HE_MODE_NETWORK); }

// ------------------------------------------------------------- records

Handlung* he_Alloc(const HandlungRequest* req) {
  if (!req) return nullptr;
  int typ = req->Typ;
  if (typ >= HE_TYPES || !he_AllocTable[typ] || !he_RunTable[typ]) return nullptr;
  const PlayerRecord* owner = nullptr;
  if (req->Owner != -1) {
    owner = gm_GetPlayerById(req->Owner);
    if (!owner) return nullptr;
  }
  int at = -1;
  if ((req->Flags & HE_FLAG_PERSONAL) && nt_HasServerSocket()) {
    // An action that only some machines hold takes its record from the top,
    // so that the shared actions keep the same places, and so the same run
    // order, on every machine.
    for (int i = HE_POOL - 1; i >= 0 && at < 0; --i)
      if (Handlungen[i].Typ == 0) at = i;
  } else {
    for (int i = 0; i < HE_POOL && at < 0; ++i)
      if (Handlungen[i].Typ == 0) at = i;
  }
  if (at < 0) return nullptr;
  Handlung* h = &Handlungen[at];
  if (req->Flags & HE_FLAG_FRAME) {
    int f = -1;
    for (int i = 0; i < HE_FRAME_LIST; ++i) {
      if (!he_FrameList[i]) {
        f = i;
        break;
      }
    }
    if (f < 0) return nullptr;
    he_FrameList[f] = h;
    if (f > he_FrameListLast) he_FrameListLast = f;
  }
  if (at > Handlungen_LAST) Handlungen_LAST = at;
  memset(h, 0, sizeof *h);
  h->OwnerSlot = owner ? owner->Slot : (uint16_t)HE_NO_SLOT;
  h->OwnerId = owner ? owner->PlayerID : -1;
  // Id 0 is never given: a person's action link reads 0 as none, so a
  // worker put onto the first action of a game would count as idle.
  if (he_NextId < 1) he_NextId = 1;
  h->Id = he_NextId;
  // The counter is part of the shared state: it cannot wrap into ids that
  // are still in use.
  if (he_NextId < INT32_MAX) ++he_NextId;
  h->Typ = static_cast<uint8_t>(typ);
  h->Target = req->Target;
  memcpy(h->Param, reinterpret_cast<const uint8_t*>(req) + 16, HE_PARAM_BYTES);
  h->Start = req->Start;
  h->Flags = req->Flags;
  memcpy(h->Participants, req->Teilnehmer, sizeof h->Participants);
  memcpy(h->Data, req->Daten, HE_DATA);
  h->State = 0;
  h->PendingRequest = -1;
  // Counted before the alloc runs: an alloc that frees the record again
  // must leave the count as it was.
  ++he_Count;
  drive(h, he_AllocTable[typ]);
  // A type whose handlers are missing refused inside its alloc (and freed
  // the record): the request fails.
  if (h->Typ == 0 && he_TypeNotBuilt(typ)) return nullptr;
  return h;
}

void he_Free(Handlung* h) {
  if (!h || !in_pool(h) || h->Typ == 0) return;
  int idx = index_of(h);
  if (s_texts[idx]) {
    m_free(s_texts[idx]);
    s_texts[idx] = nullptr;
  }
  h->Text = 0;
  if (h->BarSlot) he_EventBarDetach(h);
  // An action that lost its frame-list entry is still freed: keeping it
  // would leave a record that no loop runs and nothing frees.
  for (int i = 0; i <= he_FrameListLast && i < HE_FRAME_LIST; ++i) {
    if (he_FrameList[i] == h) {
      he_FrameList[i] = nullptr;
      if (i == he_FrameListLast) lower_frame_mark();
      break;
    }
  }
  if (he_Count > 0) --he_Count;
  memset(h, 0, sizeof *h);
  if (idx == Handlungen_LAST) lower_last();
}

uint8_t he_GameTable[HE_GAME_TABLE];

void he_ClearGameTable() { memset(he_GameTable, 0, sizeof he_GameTable); }

void he_FreeAll() {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ) he_Free(&Handlungen[i]);
  // Whatever a broken list still held goes too.
  for (Handlung*& f : he_FrameList) f = nullptr;
  he_FrameListLast = 0;
  he_BauForgetAll();
}

Handlung* he_FindById(int32_t id) {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i)
    if (Handlungen[i].Typ && Handlungen[i].Id == id) return &Handlungen[i];
  return nullptr;
}

const char* he_GetText(const Handlung* h) {
  if (!h || !in_pool(h) || !h->Text) return nullptr;
  return s_texts[index_of(h)];
}

void he_SetText(Handlung* h, char* buffer, int32_t length) {
  if (!h || !in_pool(h)) {
    m_free(buffer);
    return;
  }
  int idx = index_of(h);
  if (s_texts[idx]) m_free(s_texts[idx]);
  s_texts[idx] = buffer;
  h->Text = buffer ? static_cast<uint32_t>(idx + 1) : 0;
  h->TextLen = buffer ? length : 0;
}

// ------------------------------------------------------------- filter

Handlung* he_ff_Handlung(int count, ...) {
  s_filter = Filter{};
  s_filter.first = true;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) {
    int key = va_arg(ap, int);
    switch (key) {
      case HE_KEY_TYP: s_filter.typ = va_arg(ap, int) & 0xFF; break;
      case HE_KEY_ID: s_filter.id = va_arg(ap, int32_t); break;
      case HE_KEY_OWNERSLOT: s_filter.slot = va_arg(ap, int) & 0xFFFF; break;
      case HE_KEY_TARGET: s_filter.target = va_arg(ap, int32_t); break;
      default: break;  // an unknown key carries no value
    }
  }
  va_end(ap);
  s_filter.cursor = -1;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    if (Handlungen[i].Typ) {
      s_filter.cursor = i;
      break;
    }
  }
  return he_fn_Handlung();
}

Handlung* he_fn_Handlung() {
  int end = Handlungen_LAST;
  if (end < 0 || end >= HE_POOL) {
    err_Message("he_fn_Handlung(): invalid Handlungen_LAST");
    return nullptr;
  }
  Filter& f = s_filter;
  if (f.cursor < 0 || f.cursor > end) return nullptr;
  if (f.first) {
    f.first = false;
  } else {
    if (f.cursor == end) return nullptr;
    ++f.cursor;
  }
  for (; f.cursor <= end; ++f.cursor)
    if (matches(Handlungen[f.cursor])) return &Handlungen[f.cursor];
  f.cursor = -1;
  return nullptr;
}

// ------------------------------------------------------------- runs

void he_CheckOwner(Handlung* h) {
  if (!h || h->OwnerSlot == HE_NO_SLOT) return;
  const PlayerRecord* p = h->OwnerSlot < GM_PLAYERS ? &gm_Players[h->OwnerSlot] : nullptr;
  if (!p || p->PlayerID != h->OwnerId || p->Kind == KIND_DEAD) {
    h->State = -2;
    h->Next = gm_Now;
    return;
  }
  if (p->Alive) return;
  if (ends_with_owner(h->Typ)) {
    h->State = -2;
    h->Next = gm_Now;
  }
}

void he_CheckOwnersOfPlayer(const PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_OWNERSLOT, static_cast<int>(p->Slot)); h; h = he_fn_Handlung())
    he_CheckOwner(h);
}

void he_RunDue() {
  he_CheckGfxInfos();
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    Handlung* h = &Handlungen[i];
    if (!h->Typ || (h->Flags & (HE_FLAG_FRAME | HE_FLAG_ROUNDSTART))) continue;
    he_UpdateGfxInfo(h);
    if (h->Typ && gm_CompareTime(&gm_Now, &h->Next) > 0) {
      he_CheckOwner(h);
      run(h);
    }
  }
}

void he_RunFrameList() {
  for (int i = 0; i <= he_FrameListLast && i < HE_FRAME_LIST; ++i) {
    Handlung* h = he_FrameList[i];
    if (!h || !h->Typ) continue;
    he_CheckOwner(h);
    run(h);
  }
}

void he_RunRoundStart() {
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    Handlung* h = &Handlungen[i];
    if (!h->Typ || !(h->Flags & HE_FLAG_ROUNDSTART)) continue;
    he_CheckOwner(h);
    run(h);
  }
}

void he_NoteSent(int32_t handlung_id, int new_state, int slot, const uint8_t* data160) {
  if (!handlung_id || handlung_id != s_sends.id || slot < 0) return;
  const Handlung* h = he_FindById(handlung_id);
  if (!h) return;
  ++s_sends.count;
  s_sends.last_slot = slot;
  s_sends.last_state = static_cast<int8_t>(new_state);
  s_sends.last = shared_of(*h);
  if (data160) memcpy(s_sends.last.data, data160, HE_DATA);
}

bool he_Drives(const Handlung* h) {
  if (h->Flags & HE_FLAG_REPLICA) return false;
  if (s_sends.id && h->Id == s_sends.id && s_sends.as_replica) return false;
  if (s_sends.id && h->Id == s_sends.id && !s_sends.driven && in_pool(h) && shared_by_command(h)) {
    s_sends.driven = true;
    s_sends.at_decision = shared_of(*h);
  }
  return true;
}

bool he_InDrivenRun(const Handlung* h) { return h && s_sends.id && s_sends.driven && h->Id == s_sends.id; }

void he_RunDriven(Handlung* h) {
  if (h && in_pool(h) && h->Typ) run(h);
}

void he_RunNow(Handlung* h) {
  if (!h) return;
  h->Next = gm_Now;
  if (h->Flags & HE_FLAG_LOCAL) cm_RequestSetHE(-1, h->Id);
}

void he_SetOwner(Handlung* h, uint16_t slot) {
  if (!h) return;
  h->OwnerSlot = slot;
  const PlayerRecord* p = slot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(slot);
  h->OwnerId = p ? p->PlayerID : -1;
}

void he_OnKreditPartner(const PlayerRecord* p) {
  if (!p) return;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, 35); h; h = he_fn_Handlung())
    if ((h->Flags & (HE_FLAG_PERSONAL | HE_FLAG_LOCAL)) && he_GetI32(h->Data, 4) == p->PlayerID) he_RunNow(h);
}

bool he_RunPrologue(Handlung* h) {
  if (h->State < 0) {
    he_Free(h);
    return false;
  }
  if (!he_Drives(h)) return false;
  if (h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING) return false;
  h->PendingRequest = -1;
  return true;
}

int he_SendState(Handlung* h, int new_state) { return h ? cm_RequestSetHE(new_state, h->Id) : -1; }

void he_End(Handlung* h) { he_Free(h); }
void he_Nothing(Handlung*) {}
void he_AllocRunNow(Handlung* h) { h->Next = gm_Now; }
void he_AllocRunAtStart(Handlung* h) { h->Next = h->Start; }
void he_AllocRunSoon(Handlung* h) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 0, 1);
}

bool he_HashedEntry(int index, Handlung* out) {
  enum { kKillPlayer = 114 };
  if (index < 0 || index >= HE_POOL) return false;
  const Handlung& h = Handlungen[index];
  if (!h.Typ || (h.Flags & HE_FLAG_PERSONAL) || h.Typ == kKillPlayer) return false;
  Handlung c = h;
  c.Flags &= static_cast<uint8_t>(~(HE_FLAG_LOCAL | HE_FLAG_REPLICA));
  // The parameter block holds the request's flag byte as this machine's
  // executor left it.
  c.Param[HE_PARAM_FLAGS] &= static_cast<uint8_t>(~(HE_FLAG_LOCAL | HE_FLAG_REPLICA));
  c.BarSlot = c.GfxInfo = c.Text = 0;
  c.PendingRequest = -1;
  // The bard's script id names a script of this machine.
  if (c.Typ == HE_BARDE) he_SetI32(c.Data, 8, 0);
  *out = c;
  return true;
}

// The full death of a person steps on each machine by itself, each with its
// own figure going down, and a replica lets go once the figure lies (at
// once when there is none) while the driving machine goes on to the estate.
// Its record is this machine's; what the death changes in the model (the
// workplace, the estate, the release) comes by command and is hashed there.
uint64_t he_HashPool() {
  enum { kKillPlayer = 114 };
  struct Entry {
    int32_t id;
    int idx;
  };
  Entry list[HE_POOL];
  int n = 0;
  for (int i = 0; i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ && !(h.Flags & HE_FLAG_PERSONAL) && h.Typ != kKillPlayer) list[n++] = Entry{h.Id, i};
  }
  std::sort(list, list + n, [](const Entry& a, const Entry& b) { return a.id < b.id; });
  gm_Hasher m;
  for (int k = 0; k < n; ++k) {
    Handlung c;
    he_HashedEntry(list[k].idx, &c);
    m.add(&c, sizeof c);
    if (const char* t = s_texts[list[k].idx]) m.add(t, static_cast<size_t>(c.TextLen > 0 ? c.TextLen : 0));
  }
  // The id counter is left out: in a network game every command 28 sets it
  // from the server's id first, also where the action is not made.
  return m.h;
}

void he_PersonalRequest(HandlungRequest* req, int type, int32_t owner, const GameTime& start) {
  memset(req, 0, sizeof *req);
  req->Typ = static_cast<uint8_t>(type);
  req->Owner = owner;
  req->Target = -1;
  req->Start = start;
  req->Flags = HE_FLAG_PERSONAL | HE_FLAG_FRAME;
  for (int32_t& t : req->Teilnehmer) t = -1;
}

int he_RequestFamilyScene(uint8_t type, uint8_t flags, const int32_t* persons, int count) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = type;
  e.flags = flags;
  e.master = persons[0];
  e.target = -1;
  GameTime start = gm_Now;
  gm_AddTime(&start, 0, 30, 0);
  memcpy(e.start, &start, sizeof e.start);
  for (int32_t& q : e.participants) q = -1;
  for (int i = 0; i < count; ++i) e.participants[i] = persons[i];
  e.count = static_cast<uint8_t>(count);
  return cm_RequestAllocCutscene(&e);
}
