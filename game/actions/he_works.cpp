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

namespace {

enum { kRepairBit = 0x20 };

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }

int32_t owner_id(const Handlung* h) {
  const PlayerRecord* p = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  return p ? p->PlayerID : -1;
}

int32_t main_object_id(GebaeudeInst* g) {
  const ObjektInst* o = g ? gm_GetGebaeudeMainObjekt(g) : nullptr;
  return o ? o->ObjID : -1;
}

void box(const Handlung* h, int icon, int32_t geb_id, int32_t room, const char* voice) {
  he_MessageBoxQuickjump(owner_id(h), -1, he_MsgBuffer, 0, he_MessageIcon + icon, geb_id, room, nullptr, voice);
}

void clear_repair_bit(int32_t obj_id) {
  if (gm_GetObjektById(obj_id)) cm_RequestSetFieldBits(obj_id, 19, 1, 0, kRepairBit);
}

bool add_byte(ObjektInst* o, int offset) {
  const int8_t one = 1;
  if (!cm_BeginFieldPatch(o, o->ObjID)) return false;
  cm_AddFieldIncrement(1, 1, offset, &one);
  return cm_RequestAddFields() >= 0;
}

}  // namespace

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
  ObjektInst* o = gm_GetObjektById(i32(h, 0));
  if (!o || (o->b19 & kRepairBit)) {
    he_Free(h);
    return;
  }
  GameTime end = h->Start;
  gm_AddTime(&end, 0, std::max(0, i32(h, 12)) * std::max(0, i32(h, 4)), 0);
  memcpy(h->Data + 20, &end, sizeof end);
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 0, 1);
  cm_RequestSetFieldBits(o->ObjID, 19, 1, kRepairBit, 0);
  h->Extra = gm_Now;
  set_i32(h, 8, std::min(100, (int)o->Zustand + std::max(0, i32(h, 4))));
}

void he_RunReparatur(Handlung* h) {
  const int32_t obj = i32(h, 0);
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
      h->State = 1;
    }
    h->Extra = gm_Now;
    return;
  }
  if (h->State == 1) {
    if (i32(h, 44)) {
      GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
      io_TextToBuffer(he_MsgBuffer, 6239, 2151 + 2 * (int)o->ObjProt);
      box(h, 3, h->Target, main_object_id(g), "_NACHRICHTEN_HS_55");
    }
    clear_repair_bit(obj);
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
  if (h->State == 0) {
    h->State = 1;
    return false;
  }
  return h->State == 1;
}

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

void he_RunLagerslotsBauen(Handlung* h) {
  if (!storage_prologue(h)) return;
  ObjektInst* store = gm_GetObjektById(i32(h, 0));
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!store || !gp) {
    err_Messagef("he_RunLagerslotsBauen(): storage %i or building %i is gone", i32(h, 0), h->Target);
    he_Free(h);
    return;
  }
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

void he_RunGeheimTreffen(Handlung* h) {
  if (h->State == 3) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, 1, 0);
  } else if (h->State == 9 || h->State < 0) {
    he_Free(h);
  }
}
