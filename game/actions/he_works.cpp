// The small works of a workshop: repairing an object over time, enlarging a
// storage step by step, and the timed secret meeting.
//
// These runs test no flags: every machine that holds the action does the
// steps and posts the commands.
#include <algorithm>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_works.h"
#include "io.h"
#include "sim.h"
#include "sv_control.h"

namespace {

// Marks an object under repair, in its byte 19. The start of a repair sets it and refuses an
// object that already carries it; the end and a cancelled run clear it.
enum { kRepairBit = 0x20 };

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }

// Gives -1 both for an action without an owner slot and for a slot that no longer leads to a
// person.
int32_t owner_id(const Handlung* h) {
  const PlayerRecord* p = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  return p ? p->PlayerID : -1;
}

int32_t main_object_id(GebaeudeInst* g) {
  const ObjektInst* o = g ? gm_GetGebaeudeMainObjekt(g) : nullptr;
  return o ? o->ObjID : -1;
}

// The text is taken from he_MsgBuffer, so the caller has to fill that first.
void box(const Handlung* h, int icon, int32_t geb_id, int32_t room, const char* voice) {
  he_MessageBoxQuickjump(owner_id(h), -1, he_MsgBuffer, 0, he_MessageIcon + icon, geb_id, room, nullptr, voice);
}

void clear_repair_bit(int32_t obj_id) {
  if (gm_GetObjektById(obj_id)) cm_RequestSetFieldBits(obj_id, 19, 1, 0, kRepairBit);
}

// The change goes out as an increment, not as a new value. False when the patch cannot be opened
// or the request is turned down.
bool add_byte(ObjektInst* o, int offset) {
  const int8_t one = 1;
  if (!cm_BeginFieldPatch(o, o->ObjID)) return false;
  cm_AddFieldIncrement(1, 1, offset, &one);
  return cm_RequestAddFields() >= 0;
}

}  // namespace

// A building without a resident does not opt out, so its messages are still shown.
bool he_ResidentOptsOut(const GebaeudeInst* g) {
  const PlayerRecord* p = g ? gm_FindPlayerByGebaeude(g) : nullptr;
  return p && (p->MeisterState[0] & 1);
}

ObjektInst* he_FindStore(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_STOCK, GM_OK_DEEP) : nullptr;
}

// ------------------------------------------------------------------ repair
// Data: +0 object, +4 points to repair, +8 condition to reach, +12 game
// minutes per point, +20 planned end, +44 message at the end.

void he_AllocReparatur(Handlung* h) {
  // A missing object, or one already being repaired, frees the action at once, so two repairs
  // never share one mark.
  ObjektInst* o = gm_GetObjektById(i32(h, 0));
  if (!o || (o->b19 & kRepairBit)) {
    he_Free(h);
    return;
  }
  GameTime end = h->Start;
  // Negative inputs count as zero. Five points at 12 minutes each put the planned end 60 minutes
  // after the start.
  gm_AddTime(&end, 0, std::max(0, i32(h, 12)) * std::max(0, i32(h, 4)), 0);
  memcpy(h->Data + 20, &end, sizeof end);
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 0, 1);
  cm_RequestSetFieldBits(o->ObjID, 19, 1, kRepairBit, 0);
  // Extra holds the moment up to which the points have been counted; each run in state 0 moves it
  // on.
  h->Extra = gm_Now;
  // The goal is capped at 100: a condition of 70 with 20 points aims at 90, with 50 points at 100.
  set_i32(h, 8, std::min(100, (int)o->Zustand + std::max(0, i32(h, 4))));
}

void he_RunReparatur(Handlung* h) {
  const int32_t obj = i32(h, 0);
  // A cancelled repair keeps the points gained so far; the mark has to go, or the object could not
  // be repaired again.
  if (h->State < 0) {
    clear_repair_bit(obj);
    he_Free(h);
    return;
  }
  ObjektInst* o = gm_GetObjektById(obj);
  if (!o) {
    he_Free(h);
    return;
  }
  const int32_t target = i32(h, 8);
  if (h->State == 0) {
    // A repair of no time per point is done at its first run.
    const int per = std::max(1, i32(h, 12));
    const int minutes = gm_TimeDiffMinutes(&h->Extra, &gm_Now);
    if (o->Zustand < target) {
      // The points of the time passed, never past the target.
      const int points = std::min(minutes / per, target - (int)o->Zustand);
      if (points > 0) gm_ChangeObjektZustand(obj, points);
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 2 * per, 0);
      if (o->Zustand + points >= target) h->State = 1;
    } else {
      // The condition already stands at the target, so nothing is added and the closing work is
      // left to state 1.
      h->State = 1;
    }
    h->Extra = gm_Now;
    return;
  }
  if (h->State == 1) {
    // The closing message is optional and is chosen by the word at +44.
    if (i32(h, 44)) {
      GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
      // The object's text number goes up by two per prototype: prototype 10 gives 2171.
      io_TextToBuffer(he_MsgBuffer, 6239, 2151 + 2 * (int)o->ObjProt);
      box(h, 3, h->Target, main_object_id(g), "_NACHRICHTEN_HS_55");
    }
    clear_repair_bit(obj);
    // The clamp keeps the value within 0 to 100 before it is narrowed to a byte.
    const uint8_t cond = (uint8_t)std::clamp(target, 0, 100);
    if (cm_BeginFieldPatch(o, obj)) {
      cm_AddFieldDelta(1, 1, 18, &cond);
      cm_RequestAddFields();
    }
    he_Free(h);
  }
}

// ----------------------------------------------------------------- storage
// Type 18: +0 storage, +4 steps on its first slot counter (byte 28), +8 on
// its second (byte 29). Type 19: +0 storage, +4 steps, each one more unit.

void he_AllocLager(Handlung* h) {
  // Both storage works share this start: the first run is due two hours after Start.
  h->Next = h->Start;
  gm_AddTime(&h->Next, 2, 0, 0);
}

namespace {

// The common frame of both storage works; false when the run stops here.
bool storage_prologue(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    he_Free(h);
    return false;
  }
  // The first run builds nothing and just moves the state on; the steps begin with the run after
  // it.
  if (h->State == 0) {
    h->State = 1;
    return false;
  }
  return h->State == 1;
}

// Has to be the last call of a run, as it may free the action. With steps left the next run is due
// in 15 minutes. A building that is gone costs only the message, not the cleanup.
void storage_done(Handlung* h, GebaeudeInst* g, bool steps_left, int text) {
  if (steps_left) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, 15, 0);
    return;
  }
  if (g && !he_ResidentOptsOut(g)) {
    io_TextToBuffer(he_MsgBuffer, text, (const void*)g);
    box(h, 11, g->GebID, main_object_id(g), nullptr);
  }
  he_Free(h);
}

}  // namespace

// Takes one step per run and finishes the first counter before it touches the second. With 2 steps
// at +4 and 1 at +8, three building runs follow each other, and the message comes with the third.
void he_RunLagerslotsBauen(Handlung* h) {
  if (!storage_prologue(h)) return;
  ObjektInst* store = gm_GetObjektById(i32(h, 0));
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  // The limits come from the building's prototype, so the work cannot go on without the building
  // even if the storage is still there.
  if (!store || !gp) {
    err_Messagef("he_RunLagerslotsBauen(): storage %i or building %i is gone", i32(h, 0), h->Target);
    he_Free(h);
    return;
  }
  // A general store measures both counters against the same limit; other stores have one limit for
  // raw goods and one for products.
  const bool general = store->ObjProt == OBJ_GENERAL_STORE;
  const int limit1 = general ? gp->LagerAllgMax : gp->LagerRohMax;
  const int limit2 = general ? gp->LagerAllgMax : gp->LagerProdMax;
  // A step on a counter at its limit is used up all the same.
  if (i32(h, 4) >= 1) {
    set_i32(h, 4, i32(h, 4) - 1);
    if (store->Werte[0] < limit1) add_byte(store, 28);
  } else if (i32(h, 8) >= 1) {
    set_i32(h, 8, i32(h, 8) - 1);
    if (store->Werte[1] < limit2) add_byte(store, 29);
  }
  storage_done(h, g, i32(h, 4) > 0 || i32(h, 8) > 0, 6096);
}

// Unlike the slot work this one tests no limit and can go on without its building: 3 steps add 3
// units, one per run.
void he_RunLagerErweitern(Handlung* h) {
  if (!storage_prologue(h)) return;
  ObjektInst* store = gm_GetObjektById(i32(h, 0));
  if (!store) {
    err_Message("he_RunLagerErweitern():Wrong LagerID...");
    he_Free(h);
    return;
  }
  if (i32(h, 4) >= 1) {
    const int32_t one = 1;
    if (cm_BeginFieldPatch(store, store->ObjID)) {
      // The width of 4 has to match the int32_t passed in, as the increment is read through its
      // address.
      cm_AddFieldIncrement(4, 1, 14, &one);
      cm_RequestAddFields();
    }
    set_i32(h, 4, i32(h, 4) - 1);
  }
  storage_done(h, gm_GetGebaeudeById(h->Target), i32(h, 4) > 0, 6097);
}

// ---------------------------------------------------------- secret meeting
// The meeting itself moves the state from outside; the action only keeps
// time (state 3) and ends at state 9, or when it is told to end.

void he_AllocGeheimTreffen(Handlung* h) { memcpy(&h->Next, h->Data + 8, sizeof h->Next); }

// In state 3 the action comes back every minute. In the other states that do not end it, it leaves
// both state and time alone.
void he_RunGeheimTreffen(Handlung* h) {
  if (h->State == 3) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, 1, 0);
  } else if (h->State == 9 || h->State < 0) {
    he_Free(h);
  }
}

// ----------------------------------------------------------- the way out
// Gatherers (type 20) and catchers (type 21) are the first entries of the
// participants; +0 counts them. 20: +2 the herb, +4 the room they come
// back to, +8 the place they gather at. 21: +2 the animal, +8 the room.

namespace {

// The count is capped at the size of the participants array, so the loops over it stay inside.
int gatherer_count(const Handlung* h) { return std::min<int>(h->Data[0], HE_PARTICIPANTS); }

// Copied bytewise, so the offset need not be aligned for a 16-bit read.
uint16_t u16_at(const Handlung* h, int at) {
  uint16_t v;
  memcpy(&v, h->Data + at, 2);
  return v;
}

// Null when the person no longer exists; the loops skip such entries rather than closing the gap.
PlayerRecord* gatherer(const Handlung* h, int i) { return gm_GetPlayerById(h->Participants[i]); }

bool owner_human(const Handlung* h) {
  const PlayerRecord* p = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  return p && (p->Kind == 6 || p->Kind == 7);
}

// Every gatherer stands up and goes to the building (room -1: its own
// choice), by command.
void send_all(const Handlung* h, int32_t geb_id, int32_t room, const char* label) {
  for (int i = 0; i < gatherer_count(h); ++i) {
    const PlayerRecord* p = gatherer(h, i);
    if (!p) continue;
    cm_RequestChrStandUp(p->PlayerID);
    cm_RequestChrGotoBuilding(p->PlayerID, geb_id, room, nullptr, 0, label);
  }
}

// Persons who are gone do not hold up the others. With nobody left the answer is therefore true,
// which callers have to allow for.
bool all_at_door(const Handlung* h, const GebaeudeInst* g) {
  for (int i = 0; i < gatherer_count(h); ++i)
    if (const PlayerRecord* p = gatherer(h, i); p && !sv_IsChrAtDoor(p, g)) return false;
  return true;
}

void release_all(Handlung* h, bool to_workplace) {
  // The id is kept because taking a person out may end the action, after which h must not be read.
  // Callers that go on afterwards have to look the action up again too.
  const int32_t id = h->Id;
  for (int i = 0; i < gatherer_count(h); ++i) {
    PlayerRecord* p = gatherer(h, i);
    if (!p) continue;
    sv_ChangePlayerHE(to_workplace ? gm_GetWorkplace(p) : nullptr, nullptr, p->Slot, nullptr);
    if (!he_FindById(id)) return;  // leaving ended it
  }
}

// The start hour counts, the end hour does not: with 8 and 20 the work runs from 8:00 to 19:59.
bool working_hour() {
  static const int kStart[4] = {8, 7, 8, 9}, kEnd[4] = {20, 21, 20, 19};
  const int s = std::clamp(gm_GetSeason(&gm_Now), 0, 3);
  return gm_Now.hour >= kStart[s] && gm_Now.hour < kEnd[s];
}

// Counts from the time already in Next, not from now.
void later(Handlung* h, int minutes) { gm_AddTime(&h->Next, 0, minutes, 0); }

}  // namespace

void he_AllocKraeuterSammeln(Handlung* h) {
  int bound = 0;
  if (h->Data[0] > 0) {
    for (int i = 0; i < gatherer_count(h); ++i) {
      PlayerRecord* p = gatherer(h, i);
      // Persons who could not be bound are not counted; if none could, the action is freed below.
      if (p && sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h)) bound++;
    }
  }
  if (!bound) {
    he_Free(h);
    return;
  }
  h->State = 1;
  h->Next = gm_Now;
  later(h, 5);
}

// State 1 sends the group out, 2 waits until it has arrived, 3 sends it back, and 4 waits for the
// return and stores the herbs.
void he_RunKraeuterSammeln(Handlung* h) {
  // Outside working hours the state stands still and the run is put off by five minutes. A
  // cancelled action passes, so that it can end at night as well.
  if (h->State != -1 && h->State != -2 && !working_hour()) {
    later(h, 5);
    return;
  }
  if (h->OwnerSlot == HE_NO_SLOT || h->OwnerId == -1) {
    he_Free(h);
    return;
  }
  const int32_t room = i32(h, 4);
  switch (h->State) {
    case 1: {
      GebaeudeInst* place = gm_FindFirstGebaeude(1, GM_GK_TYPE, 11);
      if (!place) {
        h->State = -1;
        return;
      }
      // The place is remembered, so the arrival test in state 2 looks at the building the group
      // was sent to.
      set_i32(h, 8, place->GebID);
      send_all(h, place->GebID, -1, "Kr\xe4uter");
      h->State = 2;
      return;
    }
    case 2: {
      GebaeudeInst* place = gm_GetGebaeudeById(i32(h, 8));
      if (!place) {
        h->State = -1;
        return;
      }
      if (!all_at_door(h, place)) {
        later(h, 5);
        return;
      }
      // The gathering itself is these ten minutes, counted once all have arrived.
      h->State = 3;
      later(h, 10);
      return;
    }
    case 3: {
      GebaeudeInst* home = gm_GetGebaeudeById(h->Target);
      if (!home) {
        h->State = -1;
        return;
      }
      // Needed because the arrival test is true for an empty group: without it a harvest would be
      // stored with nobody left to carry it.
      bool any = false;
      for (int i = 0; i < gatherer_count(h); ++i) any = any || gatherer(h, i);
      if (!any) {
        he_Free(h);
        return;
      }
      send_all(h, home->GebID, room, "Kr\xe4uter");
      h->State = 4;
      later(h, 5);
      return;
    }
    case 4: {
      GebaeudeInst* home = gm_GetGebaeudeById(h->Target);
      if (!home) {
        he_Free(h);
        return;
      }
      if (!all_at_door(h, home)) {
        later(h, 5);
        return;
      }
      // Taken before the release, which may end the action and make h unusable.
      const int n = gatherer_count(h);
      const int32_t id = h->Id;
      release_all(h, false);
      if (!he_FindById(id)) return;
      const int prot = u16_at(h, 2);
      ObjektInst* store = he_FindStore(home);
      if (prot && store) {
        // One draw serves the whole group: 3 gatherers and a draw of 2 give 3 * 11 = 33.
        float amount = (float)(n * (sim_DriverRandom(6) + 9));
        // A slot value of 45 raises those 33 by half to 49.5, cut to 49 below; in winter that is
        // halved to 24.
        amount *= 1.0f + (float)gm_GetGebaeudeSlotValue(home, 11, true) / 90.0f;
        int32_t a = (int32_t)amount;
        if (gm_GetSeason(&gm_Now) == 3) a /= 2;
        // Limits the harvest to what the store can take; zero leads to the other message and posts
        // no goods.
        const int32_t fits = std::max(0, gm_GetFreeStorage(store, prot, a));
        if (fits > 0) cm_RequestSellObjekt(store->ObjID, -1, prot, fits, gm_CurrentTown, 0);
        if (owner_human(h) && !he_ResidentOptsOut(home)) {
          char second[HE_MSG_BUFFER];
          if (fits > 0) {
            io_TextToBuffer(he_MsgBuffer, 5146, 5141, (const void*)home);
            io_TextToBuffer(second, 5147, fits, 2151 + 2 * prot);
            // The second sentence is built in its own buffer and appended. The bound leaves room
            // for the closing zero, so a text too long is cut.
            strncat(he_MsgBuffer, second, sizeof he_MsgBuffer - strlen(he_MsgBuffer) - 1);
          } else {
            io_TextToBuffer(he_MsgBuffer, 5148, 5141, (const void*)home);
          }
          box(h, 0, home->GebID, room, nullptr);
        }
      }
      he_Free(h);
      return;
    }
    case -1:
    case -2:
      // Whoever is left is sent back and no herbs are stored.
      if (GebaeudeInst* home = gm_GetGebaeudeById(h->Target)) send_all(h, home->GebID, room, "Kr\xe4uter");
      he_Free(h);
      return;
    default: return;
  }
}

void he_AllocGetierFangen(Handlung* h) {
  for (int i = 0; i < gatherer_count(h); ++i)
    if (PlayerRecord* p = gatherer(h, i)) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, h);
  h->Next = h->Start;
  later(h, 1);
}

// State 0 sends the catchers off, state 1 stores the catch, and the negative states release them.
// A finished catch takes the same way out as a cancelled one.
void he_RunGetierFangen(Handlung* h) {
  switch (h->State) {
    case 0: {
      for (int i = 0; i < gatherer_count(h); ++i) {
        const PlayerRecord* p = gatherer(h, i);
        // Each catcher goes to the person's own workplace, while the catch is stored in the
        // action's target building.
        const GebaeudeInst* w = p ? gm_GetWorkplace(p) : nullptr;
        if (!w) continue;
        cm_RequestChrStandUp(p->PlayerID);
        cm_RequestChrGotoBuilding(p->PlayerID, w->GebID, i32(h, 8), nullptr, 0, "Getier");
      }
      h->Next = gm_Now;
      // The catch is timed, not tied to arrival: two hours plus the drawn minutes.
      gm_AddTime(&h->Next, 2, sim_DriverRandom(30), 0);
      h->State = 1;
      return;
    }
    case 1: {
      GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
      if (!g) {
        h->State = -1;
        return;
      }
      // The place the message box leads to, with the main object as a fallback.
      ObjektInst* jump = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 221, GM_OK_DEEP);
      if (!jump) jump = gm_GetGebaeudeMainObjekt(g);
      const int prot = u16_at(h, 2);
      if (ObjektInst* store = he_FindStore(g); store && prot) {
        // The number of catchers plays no part. A draw of 3 with a slot value of 20 gives 8 * 1.2
        // = 9.6, cut to 9.
        const float f = (float)(sim_DriverRandom(5) + 5) * (1.0f + 0.01f * (float)gm_GetGebaeudeSlotValue(g, 11, true));
        const int32_t amount = (int32_t)f;
        if (amount > 0) cm_RequestSellObjekt(store->ObjID, -1, prot, amount, gm_CurrentTown, 0);
        if (owner_human(h) && !he_ResidentOptsOut(g)) {
          char second[HE_MSG_BUFFER];
          io_TextToBuffer(he_MsgBuffer, 5153, 5149, (const void*)g);
          io_TextToBuffer(second, 5154, amount, 2151 + 2 * prot);
          strncat(he_MsgBuffer, second, sizeof he_MsgBuffer - strlen(he_MsgBuffer) - 1);
          box(h, 0, g->GebID, jump ? jump->ObjID : -1, nullptr);
        }
      }
      h->State = -1;
      return;
    }
    case -1:
    case -2:
      release_all(h, true);
      // The release may already have ended the action; Typ is tested so that it is not freed a
      // second time.
      if (h->Typ) he_Free(h);
      return;
    default: return;
  }
}

// ------------------------------------------------------------- training
// +0 the talent, +4 the person, +8 the room (-1 none), +12 the end.

void he_AllocSpielerTrainieren(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 4));
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  // A person bound to another kind of action may still start training; one already in training may
  // not.
  const Handlung* bound = p && p->Handlung ? he_FindById(p->Handlung) : nullptr;
  if (!p || !g || h->Data[0] > 4 || (bound && bound->Typ == HE_SPIELER_TRAINIEREN)) {
    he_Free(h);
    return;
  }
  ObjektInst* room = nullptr;
  if (i32(h, 8) != -1) room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, i32(h, 8), GM_OK_DEEP);
  h->Start = h->Next = gm_Now;
  sv_ChangePlayerHE(g, room, p->Slot, h);
  h->Extra = gm_Now;
  gm_AddTime(&h->Next, 0, 30, 0);
  // The end lies six hours after the first run: a start at 10:00 ends at 16:30. An end in the
  // small hours moves to 11 with its minutes kept, so 1:30 becomes 11:30.
  GameTime end = h->Next;
  gm_AddTime(&end, 6, 0, 0);
  if (end.hour < 6) end.hour = 11;
  memcpy(h->Data + 12, &end, sizeof end);
}

// Full half hours bring 8 points each, raised by the slot value and lowered as the talent grows.
// For 59 minutes, slot value 50 and talent 126: 8 * 1.5 = 12, then 12 / 1.5 = 8. The last line
// keeps the talent from passing 252; at 250 at most 2 are added.
int he_TrainingGain(int minutes, int slot_value, int talent) {
  int gain = (uint8_t)((1.0f + 0.01f * (float)slot_value) * (float)(minutes / 30 * 8));
  gain = (int)((float)gain / ((float)talent / 252.0f + 1.0f));
  return std::min(gain, std::max(0, 252 - talent));
}

void he_RunSpielerTrainieren(Handlung* h) {
  PlayerRecord* p = gm_GetPlayerById(i32(h, 4));
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  // Keeps the index within the five talents even if the data byte is larger.
  const int talent = std::min<int>(h->Data[0], 4);
  switch (h->State) {
    case 0: {
      // A person who is gone or has nothing more to learn goes straight to the closing state.
      if (!p || p->Talente[talent] >= 252) {
        h->State = 1;
        return;
      }
      if (!g) {
        he_Free(h);
        return;
      }
      GameTime end;
      memcpy(&end, h->Data + 12, sizeof end);
      GameTime to = gm_Now;
      // A run after the planned end credits the time up to that end and no further, then lets
      // state 1 close the training.
      if (gm_CompareTime(&gm_Now, &end) > 0) {
        to = end;
        h->State = 1;
      }
      const int minutes = gm_GetWorkMinutes(&h->Extra, &to);
      const int gain = he_TrainingGain(minutes, gm_GetGebaeudeSlotValue(g, 12, true), p->Talente[talent]);
      if (gain > 0 && cm_BeginFieldPatch(p, p->PlayerID)) {
        const int8_t d = (int8_t)gain;
        // The talents are single bytes in a row from offset 128, so talent 2 is changed at 130.
        cm_AddFieldIncrement(1, 1, 128 + talent, &d);
        cm_RequestAddFields();
      }
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 0, 30, 0);
      // The next run counts from here, so no half hour is credited twice.
      h->Extra = gm_Now;
      return;
    }
    case 1: {
      if (p && g && !he_ResidentOptsOut(g)) {
        ObjektInst* room = nullptr;
        const int type = gm_GebTyp(g);
        if (type == 4) room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 96, GM_OK_DEEP);
        else if (type == 19) room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, 325, GM_OK_DEEP);
        // Other building types, and those lacking the sought object, lead the box to the main
        // room.
        if (!room) room = gm_GetGebaeudeHauptraum(g);
        io_TextToBuffer(he_MsgBuffer, 6110, (int)p->Slot, (const void*)g);
        he_MessageBoxQuickjump(owner_id(h), -1, he_MsgBuffer, 0, he_MessageIcon + 7, g->GebID,
                               room ? room->ObjID : -1, "", "_NACHRICHTEN_HS_81");
      }
      // Leaving the training ends it.
      const int32_t id = h->Id;
      if (p) sv_ChangePlayerHE(nullptr, nullptr, p->Slot, nullptr);
      // Looked up by id, as leaving may have freed the action already. If the person was gone
      // nobody left, and it is freed here.
      if (Handlung* still = he_FindById(id)) he_Free(still);
      return;
    }
    case -1:
    case -2:
      he_Free(h);
      return;
    default: return;
  }
}
