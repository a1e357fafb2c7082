// A workshop hires: workers one after the other, half an hour apart, and
// masters of the professions its prototype allows. A hire is paid only
// once the new person exists, so a failed employment costs nothing.
//
// The actions exist where their employer plays; their draws come from that
// machine's own generator, and what they change of the shared records goes
// by command.
#include "he_hiring.h"

#include <cctype>
#include <cstddef>
#include <cstring>

#include "cm.h"
#include "gm.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"

namespace {

// Runs workshop hiring and the delivery of upgrades as small state machines whose working values
// lie at fixed offsets in the action's Data. Each of them files a command request, keeps its slot
// in Data and polls it on later runs until it is done or failed; only then do messages, payment
// and placement follow. In the Run functions a break out of the switch frees the action, while a
// return keeps it for another run. Pointers are looked up again on every run, and only ids are
// carried from state to state.
enum {
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, PROT_MAIN_ROOM = 253, kIconStaff = 7, kIconLimit = 13,
  kCounters = 12, kCountersAt = 4, kRoomAt = 52, kSlotAt = 56, kHiredAt = 60,
  kMIndexAt = 0, kMCountAt = 4, kMRoomAt = 8, kMSlotAt = 12, kMHiredAt = 16,
  TXT_NO_MONEY = 5718, TXT_NO_MONEY_MASTER = 5719, TXT_HIRED = 6081, TXT_HIRED_MASTER = 6087,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
// Players on this and on other machines both count; other owners get no hiring messages.
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
PlayerRecord* occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}
PlayerRecord* owner_of(const Handlung* h) { return gm_GetPlayerById(h->OwnerId); }
void after(Handlung* h, int minutes, int seconds) {
  // Counts from the present moment, not from the time at which the action was due.
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, minutes, seconds);
}

int first_counter(const Handlung* h) {
  // The twelve counters fill Data bytes 4 to 51, just below the room at 52. The first one above
  // zero is served next, and -1 means that nobody is left to hire.
  for (int k = 0; k < kCounters; ++k)
    if (i32(h, kCountersAt + 4 * k) > 0) return k;
  return -1;
}

int32_t fee_of(const GebaeudeInst* g, int beruf_index, int worker_index) {
  // Workers are asked for with profession index -1 and masters with worker index -1. Without an
  // occupant, or with a value that is not positive, the fee is 0; fractions are cut off, so 12.9
  // becomes 12.
  PlayerRecord* occ = occupant(g);
  const float f = occ ? gm_GetScaledProtValue(occ, g->Prot, beruf_index, worker_index) : 0.0f;
  return f > 0 ? (int32_t)f : 0;
}

void limit_reached(const Handlung* h, const char* text, int icon) {
  const PlayerRecord* owner = owner_of(h);
  if (human(owner)) he_MessageBox(owner->PlayerID, -1, text, 0, he_MessageIcon + icon, nullptr);
}

// The master's room: 0 the object of the building's main-room prototype,
// -1 the first main room (253), else the object named; -1 when none.
int32_t master_room(GebaeudeInst* g, int32_t room) {
  ObjektInst* o = nullptr;
  if (room == 0) {
    o = gm_GetGebaeudeHauptraum(g);
  } else if (room == -1) {
    o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)PROT_MAIN_ROOM, GM_OK_DEEP);
  } else {
    o = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, room, GM_OK_DEEP);
  }
  return o ? o->ObjID : -1;
}

}  // namespace

void he_AllocEinstellen(Handlung* h) {
  // The first run falls 15 minutes after the action's Start, whatever the time is now.
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 15, 0);
}

void he_RunArbeiterEinstellen(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  switch (h->State) {
    case 0:
      h->State = 1;
      return;
    case 1: {
      if (!g) break;
      // This fee only serves the cash check. Nothing is taken yet, and state 3 works it out again
      // for the payment.
      const int32_t fee = fee_of(g, -1, 1);
      PlayerRecord* occ = occupant(g);
      if (occ && gm_GetPlayerCash(occ) < fee) {
        io_TextToBuffer(he_MsgBuffer, (int)TXT_NO_MONEY, (const void*)g);
        he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, g->GebID,
                               i32(h, kRoomAt), nullptr, nullptr);
        break;
      }
      if (first_counter(h) < 0) break;
      // The answer arrives later, so the slot is stored for state 2 to poll.
      set_i32(h, kSlotAt, cm_RequestEmployChr(g->GebID, 0, h->Data[0], 0));
      after(h, 0, 1);
      h->State = 2;
      return;
    }
    case 2: {
      const int slot = i32(h, kSlotAt);
      // A negative slot means the request was not accepted and is handled like a failed one.
      const int st = slot >= 0 ? cm_GetRequestState(slot) : CM_FAILED;
      if (st == CM_PENDING) return;
      // A finished request whose person cannot be found counts as a failure too.
      PlayerRecord* w = st == CM_DONE ? gm_GetPlayerById(cm_GetRequestResult(slot)) : nullptr;
      if (!w || !g) {
        limit_reached(h, "$2AEinwohnerlimit erreicht!", kIconStaff);
        break;
      }
      set_i32(h, kHiredAt, w->PlayerID);
      // A room of -1 is replaced by the building's main object. It is stored, so the message in
      // state 3 and all later hires of this action use the same room.
      if (i32(h, kRoomAt) == -1) {
        const ObjektInst* main = gm_GetGebaeudeMainObjekt(g);
        set_i32(h, kRoomAt, main ? main->ObjID : -1);
      }
      cm_RequestChrMoveToUniverse(w->PlayerID, g->GebID, i32(h, kRoomAt), "dummy_EINGANG");
      after(h, 0, 1);
      h->State = 3;
      return;
    }
    case 3: {
      PlayerRecord* w = gm_GetPlayerById(i32(h, kHiredAt));
      const int k = first_counter(h);
      if (!g || !w || k < 0) break;
      // A place is used up only now that the person exists. With counters 0, 2, 1 the second one
      // serves two hires and the third one the last.
      set_i32(h, kCountersAt + 4 * k, i32(h, kCountersAt + 4 * k) - 1);
      const int32_t fee = fee_of(g, -1, 1);
      PlayerRecord* owner = owner_of(h);
      if (owner) {
        if (human(owner)) {
          io_TextToBuffer(he_MsgBuffer, (int)TXT_HIRED, fee, (int)w->Slot, (const void*)g);
          he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, g->GebID,
                                 i32(h, kRoomAt), nullptr, "_NACHRICHTEN_HS_00");
        }
        // A fee of 0 sends no command. Without an owner there is neither message nor payment, but
        // the hire stands.
        if (fee > 0) cm_RequestForceMoveWare(w->PlayerID, owner->PlayerID, gm_CurrentTown, fee);
      }
      // The next worker starts over at state 1, so the cash is checked anew. Running out of money
      // there ends the action but keeps those already hired.
      if (first_counter(h) >= 0) {
        after(h, 30 + sim_DriverRandom(10), 0);
        h->State = 1;
        return;
      }
      break;
    }
    case -1:
    case -2:
      break;
    // Any other state leaves the action in place and untouched.
    default:
      return;
  }
  he_Free(h);
}

// Follows the same course as the workers with one state fewer: message, payment and the move into
// the building all happen in state 2, as soon as the request is done. Data holds the index into
// the prototype's profession list at 0 and the number of masters still to hire at 4.
void he_RunMeisterEinstellen(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  switch (h->State) {
    case 0:
      h->State = 1;
      return;
    case 1: {
      if (!g || i32(h, kMCountAt) <= 0) break;
      const int index = i32(h, kMIndexAt);
      const GebaeudeProt* gp = gm_GebProt(g->Prot);
      // The profession comes from the prototype's own list; an index past
      // it hires nobody.
      if (!gp || index < 0 || index >= (int)(sizeof gp->Berufe / sizeof gp->Berufe[0]) || !gp->Berufe[index]) break;
      const int32_t fee = fee_of(g, index, -1);
      PlayerRecord* occ = occupant(g);
      if (occ && gm_GetPlayerCash(occ) < fee) {
        io_TextToBuffer(he_MsgBuffer, (int)TXT_NO_MONEY_MASTER, (const void*)g);
        he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, g->GebID,
                               i32(h, kMRoomAt), nullptr, nullptr);
        break;
      }
      // A master is requested with 1 and his profession, where a worker is requested with 0 and
      // the value from Data[0].
      set_i32(h, kMSlotAt, cm_RequestEmployChr(g->GebID, 1, 0, gp->Berufe[index]));
      h->State = 2;
      return;
    }
    case 2: {
      const int slot = i32(h, kMSlotAt);
      const int st = slot >= 0 ? cm_GetRequestState(slot) : CM_FAILED;
      if (st == CM_PENDING) return;
      PlayerRecord* m = st == CM_DONE ? gm_GetPlayerById(cm_GetRequestResult(slot)) : nullptr;
      // The building may have vanished while the request was pending, so its prototype is looked
      // up again before the profession is read.
      const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
      if (!m || !gp) {
        limit_reached(h, "Einwohnerlimit erreicht!", kIconLimit);
        break;
      }
      set_i32(h, kMHiredAt, m->PlayerID);
      // The index passed the bounds check in state 1 and has not changed since; the list has the
      // same length in every prototype.
      const uint8_t beruf = gp->Berufe[i32(h, kMIndexAt)], klasse = 0;
      // The calls report success differently: beginning the patch must return non-zero, adding a
      // field must return zero. The request is sent only when both fields were added, so the two
      // change together or not at all.
      if (cm_BeginFieldPatch(m, m->PlayerID) && !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, Beruf), &beruf) &&
          !cm_AddFieldSet(1, 1, offsetof(PlayerRecord, ArbeiterKlasse), &klasse))
        cm_RequestSetFields();
      // Lowered before the test below, so a count of 1 hires one master and ends.
      set_i32(h, kMCountAt, i32(h, kMCountAt) - 1);
      const int32_t fee = fee_of(g, i32(h, kMIndexAt), -1);
      const int32_t room = master_room(g, i32(h, kMRoomAt));
      PlayerRecord* owner = owner_of(h);
      if (owner) {
        if (human(owner)) {
          // In language 2 this text takes its values in another order: person, building, fee
          // instead of fee, person, building.
          if (io_GetLanguage() == 2)
            io_TextToBuffer(he_MsgBuffer, (int)TXT_HIRED_MASTER, (int)m->Slot, (const void*)g, fee);
          else
            io_TextToBuffer(he_MsgBuffer, (int)TXT_HIRED_MASTER, fee, (int)m->Slot, (const void*)g);
          he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + kIconStaff, g->GebID, room,
                                 nullptr, "_NACHRICHTEN_HS_03");
        }
        if (fee > 0) cm_RequestForceMoveWare(m->PlayerID, owner->PlayerID, gm_CurrentTown, fee);
      }
      cm_RequestChrMoveToUniverse(m->PlayerID, g->GebID, room, "dummy_EINGANG");
      if (i32(h, kMCountAt) > 0) {
        // The pause is added to the previous due time, unlike the workers' pause, which counts
        // from now.
        gm_AddTime(&h->Next, 0, 10 + sim_DriverRandom(10), 0);
        h->State = 1;
        return;
      }
      break;
    }
    case -1:
    case -2:
      break;
    default:
      return;
  }
  he_Free(h);
}

// ------------------------------------------------------- object upgrade
// A fitting or room upgrade is delivered once its making time is over: the
// object is created in its container by command, its owner hears of it, the
// new object is marked as installed and every machine sets the room up
// again. Every machine that holds the action does these steps.

namespace {

// Data holds the 16-bit object prototype at 0, the id of the receiving container at 4 and the
// request slot at 8.
enum {
  kUProtAt = 0, kUContainerAt = 4, kUSlotAt = 8,
  PROT_REGULARS_TABLE = 301, HE_STAMMTISCH = 42, kInstalledBits = 0xA0, kFlagByte = 19, kSceneCommand = 4,
  TXT_UPGRADE_IN_ROOM = 6209, TXT_UPGRADE_DONE = 6211, TXT_OBJECT_NAMES = 2151,
};

uint16_t upgrade_prot(const Handlung* h) {
  uint16_t p;
  // Copied bytewise because Data is a plain byte buffer with no promise of alignment.
  memcpy(&p, h->Data + kUProtAt, sizeof p);
  return p;
}

// The owner's box: in the room the object went into, or of the building
// alone when it went into the main room or no room of it.
void tell_delivered(GebaeudeInst* g, int32_t container, int prot) {
  PlayerRecord* occ = occupant(g);
  // Every machine that holds the action gets here, so this test lets the box appear only where the
  // occupant plays.
  if (!occ || occ->Kind != KIND_LOCAL_HUMAN) return;
  const ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_ID, container, GM_OK_DEEP);
  // Names take two text numbers per prototype: prototype 301 gives 2151 + 602 = 2753.
  const int name = TXT_OBJECT_NAMES + 2 * prot;
  if (room && room->ObjProt != PROT_MAIN_ROOM) {
    // Appends the prototype's name in capitals, so "bench" would give "ob_BENCH". The rest of the
    // array starts as zeros and the loop leaves the last byte alone, so the result is always
    // terminated. Without a prototype it stays "ob_".
    char contact[HE_MB_CONTACT_SIZE] = "ob_";
    const ObjektProt* op = gm_ObjProt(prot);
    for (size_t i = 3; op && i + 1 < sizeof contact && op->Name[i - 3] && i - 3 < sizeof op->Name; ++i)
      contact[i] = static_cast<char>(toupper(static_cast<unsigned char>(op->Name[i - 3])));
    io_TextToBuffer(he_MsgBuffer, (int)TXT_UPGRADE_IN_ROOM, (const void*)g, name);
    he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, container, contact,
                           "_NACHRICHTEN_HS_53");
  } else {
    io_TextToBuffer(he_MsgBuffer, (int)TXT_UPGRADE_DONE, (const void*)g, name);
    he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                           "_NACHRICHTEN_HS_54");
  }
}

}  // namespace

void he_AllocUpgradeDummy(Handlung* h) {
  h->Next = gm_Now;
  // The prototype's Zeit is the making time in minutes. A missing prototype or a value that is not
  // positive makes the delivery due at once; god mode cuts it to one second.
  const ObjektProt* op = gm_ObjProt(upgrade_prot(h));
  if (gm_Opt.god_mode) gm_AddTime(&h->Next, 0, 0, 1);
  else gm_AddTime(&h->Next, 0, op && op->Zeit > 0 ? op->Zeit : 0, 0);
}

void he_RunUpgradeDummy(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
  const int prot = upgrade_prot(h);
  const int32_t container = i32(h, kUContainerAt);
  switch (h->State) {
    case 0:
      h->State = 1;
      // State 0 has no work of its own here, so the object is requested in the same run.
      [[fallthrough]];
    case 1:
      if (!g) break;
      set_i32(h, kUSlotAt, cm_RequestSellObjekt(container, -1, prot, 1, gm_CurrentTown, 0));
      h->State = 2;
      return;
    case 2: {
      const int slot = i32(h, kUSlotAt);
      const int st = slot >= 0 ? cm_GetRequestState(slot) : CM_FAILED;
      if (st == CM_PENDING) return;
      ObjektInst* made = st == CM_DONE ? gm_GetObjektById(cm_GetRequestResult(slot)) : nullptr;
      // A failed request ends the action without telling the owner.
      if (!made || !g) break;
      // This one prototype also starts an action of type 42 for the building, owned by
      // gm_StadtHerr. The request is zeroed first so that fields not set here hold no stray
      // values.
      if (prot == PROT_REGULARS_TABLE) {
        HandlungRequest r;
        memset(&r, 0, sizeof r);
        r.Typ = HE_STAMMTISCH;
        r.Owner = gm_StadtHerr;
        r.Target = g->GebID;
        r.Start = gm_Now;
        r.Flags = HE_FLAG_LOCAL;
        he_SetI32(r.Daten, 0, g->GebID);
        cm_RequestCreateHE(&r);
      }
      tell_delivered(g, container, prot);
      // The mark goes by command: the object is a shared record.
      cm_RequestSetFieldBits(made->ObjID, kFlagByte, 1, kInstalledBits, 0);
      // The building's id goes into bytes 0 to 3 and the container's into 4 to 7. The remaining
      // bytes are sent as zeros, since the message always has the full 124 bytes.
      uint8_t body[124] = {};
      memcpy(body, &g->GebID, 4);
      memcpy(body + 4, &container, 4);
      cm_RequestSysMessage(kSceneCommand, body, static_cast<int>(sizeof body));
      break;
    }
    // Unlike in the hiring actions, any other state, negative ones included, frees the action.
    default:
      break;
  }
  he_Free(h);
}
