// Feasts. The host's machine drives the feast: it sends out one invitation
// per guest and, on the evening after, lets the guests judge it, changes
// the host's standing with them and charges the host, all by command.
//
// An invitation lives where its guest plays: a human guest answers it in
// the event bar, a computer guest decides after two hours from that
// machine's own generator. A refusal takes the guest off the list by
// command, so every machine holds the same list when the feast comes.
#include "he_feast.h"

#include <cstring>

#include "ai_decide.h"
#include "cm.h"
#include "d2_ui.h"
#include "gm.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"
#include "snd.h"

namespace {

enum {
  kGuestsAt = 0, kFoodAt = 16, kDrinkAt = 17, kInviteAt = 20,
  kMsgTimeAt = 0, kMsgModeAt = 16, kMsgFeastAt = 20,
  kTableGuestsAt = 0, kTableFoodAt = 16, kTableDrinkAt = 17,  // in the table's Werte (record +28)
  kGuests = 4, kFeastHour = 20,
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7,
  TXT_TABLE_INVITATION = 5004, TXT_INVITATION = 5005, TXT_ACCEPTS = 5025, TXT_DECLINES = 5026,
  TXT_GUEST_COUNT = 5027, TXT_GUEST_VERDICT = 5028, TXT_VERDICTS = 5035,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool driving(const Handlung* h) { return he_Drives(h); }
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
PlayerRecord* living(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
int32_t table_i32(const ObjektInst* t, int at) { return he_GetI32(t->Werte, at); }

// The feast table of a building, null when it has none.
ObjektInst* table_of(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, HE_FEAST_TABLE, GM_OK_DEEP) : nullptr;
}

template <class... A>
void append(int text, A... a) {
  const size_t n = strlen(he_MsgBuffer);
  io_TextToBufferN(he_MsgBuffer + n, sizeof he_MsgBuffer - n, static_cast<TextId>(text), a...);
}

// What a feast is held with: the guests and the levels, taken from the
// feast table where the building has one.
struct Guests {
  int32_t id[kGuests];
  int food, drink;
};
Guests guests_of(const Handlung* feast, const ObjektInst* table) {
  Guests g{};
  for (int k = 0; k < kGuests; ++k)
    g.id[k] = table ? table_i32(table, kTableGuestsAt + 4 * k) : i32(feast, kGuestsAt + 4 * k);
  g.food = table ? table->Werte[kTableFoodAt] : feast->Data[kFoodAt];
  g.drink = table ? table->Werte[kTableDrinkAt] : feast->Data[kDrinkAt];
  return g;
}

// The feast an invitation belongs to and its host: the feast action (mode
// 1) or the feast table of the building in Target (mode 0). False when the
// feast or its host is gone.
struct Invited {
  Handlung* feast = nullptr;
  ObjektInst* table = nullptr;
  PlayerRecord* host = nullptr;
};
bool find_feast(const Handlung* h, Invited* out) {
  if (i32(h, kMsgModeAt) == 1) {
    out->feast = he_FindById(i32(h, kMsgFeastAt));
    if (!out->feast || out->feast->Typ != HE_FEST || out->feast->State < 0) return false;
    out->host = living(out->feast->OwnerId);
  } else {
    GebaeudeInst* g = gm_GetGebaeudeById(h->Target);
    out->table = table_of(g);
    if (!out->table || g->Occupant == GM_NO_SLOT) return false;
    out->host = gm_GetPlayerBySlot(g->Occupant);
  }
  return out->host != nullptr;
}

// The guest's place on the feast's list, -1 when he is not on it.
int place_of(const Invited& f, int32_t guest) {
  for (int k = 0; k < kGuests; ++k) {
    const int32_t id = f.feast ? i32(f.feast, kGuestsAt + 4 * k) : table_i32(f.table, kTableGuestsAt + 4 * k);
    if (id == guest) return k;
  }
  return -1;
}

// An answer: the host hears of it while the guest is still on the list; a
// refusal takes him off it on every machine.
void answer(const Invited& f, const PlayerRecord* guest, bool accepts) {
  const int k = place_of(f, guest->PlayerID);
  if (k < 0) return;
  if (!accepts) {
    const int32_t none = -1;
    if (f.feast) {
      set_i32(f.feast, kGuestsAt + 4 * k, -1);
      he_SendState(f.feast, 0);
    } else if (cm_BeginFieldPatch(f.table, f.table->ObjID)) {
      const int at = static_cast<int>(offsetof(ObjektInst, Werte)) + kTableGuestsAt + 4 * k;
      if (!cm_AddFieldSet(4, 1, at, &none)) cm_RequestSetFields();
    }
  }
  if (!human(f.host)) return;
  io_TextToBuffer(he_MsgBuffer, static_cast<int>(accepts ? TXT_ACCEPTS : TXT_DECLINES), static_cast<int>(guest->Slot));
  he_MessageBox(f.host->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, nullptr);
}

int clicked(const Handlung* h) {
  const he_BarSlot* s = he_BarSlotOf(h);
  return s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
}
void free_detached(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}

}  // namespace

GameTime he_FeastTime(const GameTime& now) {
  GameTime t = now;
  gm_AddTime(&t, 24, 0, 0);
  gm_SetTimeOfDay(&t, kFeastHour, 0, 0);
  return t;
}

void he_AllocFest(Handlung* h) {
  h->State = 0;
  if (!driving(h)) return;
  h->Next = he_FeastTime(gm_Now);
  if (i32(h, kInviteAt) == 1) {
    for (int k = 0; k < kGuests; ++k) {
      const PlayerRecord* guest = living(i32(h, kGuestsAt + 4 * k));
      if (!guest) continue;
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_FEST_MSG;
      r.Owner = guest->PlayerID;
      r.Target = -1;
      r.Start = h->Next;
      r.Flags = human(guest) ? HE_FLAG_FRAME | HE_FLAG_PERSONAL : HE_FLAG_PERSONAL;
      memcpy(r.Daten + kMsgTimeAt, &h->Next, sizeof h->Next);
      he_SetI32(r.Daten, kMsgModeAt, 1);
      he_SetI32(r.Daten, kMsgFeastAt, h->Id);
      cm_RequestCreateHE(&r);
    }
  }
  he_SendState(h, 0);
}

void he_RunFest(Handlung* h) {
  // Until its end has come back as a command the feast would be held again
  // in the next step, paid twice and judged twice: the prologue waits for it.
  if (!he_RunPrologue(h)) return;
  if (h->State == 0) {
    GebaeudeInst* g = h->Target == -1 ? nullptr : gm_GetGebaeudeById(h->Target);
    ObjektInst* table = table_of(g);
    PlayerRecord* host = living(h->OwnerId);
    // A feast in a building is held at its feast table; without one, or
    // without its host, nothing takes place.
    if (host && (h->Target == -1 || table)) {
      const Guests list = guests_of(h, table);
      PartyRecord party{};
      party.host = host;
      party.x = list.food;
      party.y = list.drink;
      for (int32_t id : list.id) {
        PlayerRecord* p = living(id);
        if (p && party.count < kGuests) party.guests[party.count++].person = p;
      }
      if (ai_RankPartyGuests(&party, 1) == 0 && human(host)) {
        he_MsgBuffer[0] = 0;
        append(TXT_GUEST_COUNT, static_cast<int>(party.count));
        for (int k = 0; k < party.count; ++k)
          append(TXT_GUEST_VERDICT, static_cast<int>(party.guests[k].person->Slot),
                 he_FeastVerdictText(party.guests[k].standing, sim_DriverRandom(3)));
        he_MessageBox(host->PlayerID, -1, he_MsgBuffer, HE_MB_HISTORY, he_MessageIcon, nullptr);
      }
    }
  }
  h->Next = gm_Now;
  h->PendingRequest = he_SendState(h, -1);
}

int he_FeastVerdictText(int standing, int pick) {
  standing = standing < -2 ? -2 : standing > 2 ? 2 : standing;
  pick = pick < 0 ? 0 : pick > 2 ? 2 : pick;
  return TXT_VERDICTS + 3 * standing + pick;
}

void he_AllocFestMsg(Handlung* h) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, 2, 0, 0);
  h->State = 0;
}

void he_RunFestMsg(Handlung* h) {
  if (h->State < 0) {
    free_detached(h);
    return;
  }
  Invited f;
  PlayerRecord* guest = living(h->OwnerId);
  if (!guest || !find_feast(h, &f)) {
    free_detached(h);
    return;
  }
  if (!human(guest)) h->State = 2;
  switch (h->State) {
    case 0: {
      if (he_EventBarAttach(h, 0, 0, "Berufe\\Messagebox_Meisterpruefung", he_MessageIcon) != 0 || !h->BarSlot) {
        he_Free(h);
        return;
      }
      const he_BarSlot* s = he_BarSlotOf(h);
      GameTime at;
      memcpy(&at, h->Data + kMsgTimeAt, sizeof at);
      const int text = i32(h, kMsgModeAt) == 1 ? TXT_INVITATION : TXT_TABLE_INVITATION;
      if (s && s->form >= 0 && d2_SetForm(s->form, 0) >= 0)
        io_Text(static_cast<int>(text), static_cast<int>(f.host->Slot), static_cast<int>(guest->Slot), static_cast<int>(at.hour));
      h->Next = gm_Now;
      gm_AddTime(&h->Next, 24, 0, 0);
      snd_QueueVoiceHandle(SND_SPK_PLAIN, nullptr, "_NACHRICHTEN_HS_28", 0, 0);
      h->State = 1;
      return;
    }
    case 1: {
      // Unanswered for a day, the guest's machine answers for him.
      if (gm_CompareTime(&gm_Now, &h->Next) > 0) {
        he_EventBarDetach(h);
        h->State = 2;
        return;
      }
      const int c = clicked(h);
      if (c != HE_MB_TEXT_BUTTON && c != HE_MB_CANCEL_BUTTON) return;
      answer(f, guest, c == HE_MB_TEXT_BUTTON);
      free_detached(h);
      return;
    }
    case 2:
      answer(f, guest, ai_AcceptInvitation(f.host, guest) == 1);
      free_detached(h);
      return;
    default:
      free_detached(h);
      return;
  }
}
