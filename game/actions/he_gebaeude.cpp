// The building business behind the panels' buttons and the computer
// masters' building decisions.
//
// Every change goes out as a command. A sale exists on every machine (the
// driving one holds it, the others a replica): each machine counts its
// checks and draws the next check time from the shared generator in the
// same order, while the buyer draw and the messages happen on the driving
// machine alone, from its own generator. The other types exist on the
// machine of their owner only and post from there.
#include "he_gebaeude.h"

#include <cmath>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "d2_ui.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "sim.h"
#include "tb.h"

namespace {

enum {
  kStatusOffset = 90,
  kInitBetrieb = 110,
  kTypeForest = 11, kTypeQuarry = 12, kTypeMine = 13, kTypeTownHall = 15, kTypeResidence = 2,
  kTypeMoneyHolder = 5, kProtNoNotice = 39,
  kSceneCommand = 4,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
bool replica(const Handlung* h) { return !he_Drives(h); }
bool human(const PlayerRecord* p) { return p && (p->Kind == 6 || p->Kind == 7); }

GebaeudeInst* building(const Handlung* h) { return gm_GetGebaeudeById(i32(h, 0)); }
PlayerRecord* slot_person(uint16_t slot) { return slot == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(slot); }
PlayerRecord* owner_of(const GebaeudeInst* g) { return g ? slot_person(g->Owner) : nullptr; }
PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? slot_person(g->Occupant) : nullptr; }
bool unsellable(const GebaeudeInst* g) {
  const int t = gm_GebTyp(g);
  return t == kTypeForest || t == kTypeQuarry || t == kTypeMine;
}

int set_bits(int32_t geb_id, int set, int clear) { return cm_RequestSetFieldBits(geb_id, kStatusOffset, 2, set, clear); }

// The upgrade marks this machine sent whose command has not run yet: the
// building record changes only when it runs, on every machine at the same
// place of the command order, and until then a second upgrade of the
// building is refused by this list.
struct SentMark {
  int32_t geb = -1;
  int slot = -1;
};
SentMark s_upgrades_sent[32];
int s_upgrades_next;

bool upgrade_on_its_way(int32_t geb) {
  for (const SentMark& m : s_upgrades_sent)
    if (m.slot >= 0 && m.geb == geb && cm_GetRequestState(m.slot) == CM_PENDING) return true;
  return false;
}
// The building's mark is cleared only while the building stands.
void clear_bit(int32_t geb_id, int bit) {
  if (gm_GetGebaeudeById(geb_id)) set_bits(geb_id, 0, bit);
}

void later(Handlung* h, int hours, int minutes, int seconds) {
  h->Next = gm_Now;
  gm_AddTime(&h->Next, hours, minutes, seconds);
}

// The text is formatted into the shared message buffer first.
void quickjump(const PlayerRecord* to, int icon, int32_t geb_id, int32_t room, const char* contact,
               const char* voice) {
  if (!to) return;
  he_MessageBoxQuickjump(to->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + icon, geb_id, room, contact, voice);
}
void box(const PlayerRecord* to, int icon, const char* voice) {
  if (to) he_MessageBox(to->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + icon, voice);
}

int building_name_text(const GebaeudeInst* g, int base) { return base + 14 * g->Prot; }

}  // namespace

// ------------------------------------------------------------------ values

bool he_SaleFindsBuyer(int32_t price, int32_t value, int check, int d) {
  if (check < 2) return false;
  const double divisor = static_cast<double>(value) + 256.0;
  if (divisor <= 0) return false;
  return static_cast<double>(price) / divisor * 50.0 < d;
}

int he_UpgradeHours(int prot, int next_prot) {
  const GebaeudeProt* a = gm_GebProt(prot);
  const GebaeudeProt* b = gm_GebProt(next_prot);
  const int h = a && b ? (b->Bauzeit - a->Bauzeit) * 24 : 0;
  return h > 7 ? h : 24;
}

float he_OfferFactor(GebaeudeInst* g, int owner_slot) {
  PlayerRecord* owner = slot_person(static_cast<uint16_t>(owner_slot));
  if (!g || !owner) return 15.0f;
  const int type = gm_GebTyp(g);
  if (type == kTypeResidence) {
    const GebaeudeInst* home = gm_GetResidence(owner);
    if (home == g) return 5.0f;
    if (home && home->Prot < g->Prot) return 1.2f;
    return 15.0f;
  }
  int held = 0;
  for (GebaeudeInst* b = gm_FindFirstGebaeude(2, GM_GK_OCCUPANT, owner_slot, GM_GK_TYPE, type); b;
       b = gm_FindNextGebaeude())
    ++held;
  if (held > 1) return 1.6f;
  return owner->Kind == 5 || owner->Kind == 6 || owner->Kind == 7 ? 8.0f : 1.6f;
}

// -------------------------------------------------------------------- sale
// Data: +0 building, +4 asking price, +12 checks run.

void he_AllocGebVerkaufen(Handlung* h) {
  later(h, 4 + RandomInt(3), 0, 0);
  GebaeudeInst* g = building(h);
  if (!g || unsellable(g)) {
    he_Free(h);
    return;
  }
  set_i32(h, 12, 0);
  h->PendingRequest = -1;
  if (!he_Drives(h)) return;
  set_bits(g->GebID, HE_GEB_FOR_SALE, 0);
  PlayerRecord* owner = owner_of(g);
  if (!owner) return;
  if ((h->Flags & HE_FLAG_LOCAL) && g->Prot != kProtNoNotice) {
    io_TextToBuffer(he_MsgBuffer, 5136, static_cast<int>(owner->Slot), static_cast<const void*>(g), i32(h, 4));
    for (int s = 0; s < GM_PLAYERS; ++s) {
      const PlayerRecord& p = gm_Players[s];
      if (p.Slot == GM_NO_SLOT || !human(&p) || &p == owner) continue;
      quickjump(&p, 0, g->GebID, -1, "", "_NACHRICHTEN_HS_43");
    }
  }
  // The takings lying in a shop of a computer owner go to him.
  if (gm_GebTyp(g) == kTypeMoneyHolder && !human(owner)) {
    const int32_t money = gm_GetListMoney(gm_ListOf(g));
    if (money > 0) cm_RequestMoveWare(owner->PlayerID, g->GebID, gm_CurrentTown, money);
  }
}

void he_RunGebVerkaufen(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    if (!replica(h)) clear_bit(i32(h, 0), HE_GEB_FOR_SALE);
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  GebaeudeInst* g = building(h);
  if (!g || unsellable(g)) {
    he_Free(h);
    return;
  }
  const int check = i32(h, 12);
  // While the end of a found sale is on its way, no second buyer is drawn;
  // the count and the next check go on alike on every machine.
  const bool pending = h->PendingRequest != -1 && cm_GetRequestState(h->PendingRequest) == CM_PENDING;
  if (check > 1 && (h->Flags & HE_FLAG_LOCAL) && !pending && g->Prot != kProtNoNotice) {
    const int32_t value = gm_GetGebaeudeValue(g, g->Zustand);
    const int32_t price = i32(h, 4);
    if (he_SaleFindsBuyer(price, value, check, sim_DriverRandom(100))) {
      PlayerRecord* seller = slot_person(h->OwnerSlot);
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = kInitBetrieb;
      r.Owner = seller ? seller->PlayerID : -1;
      r.Target = -1;
      r.Start = gm_Now;
      r.Flags = HE_FLAG_PERSONAL;
      for (int32_t& t : r.Teilnehmer) t = -1;
      he_SetI32(r.Daten, 8, g->GebID);
      he_SetI32(r.Daten, 16, price);
      cm_RequestCreateHE(&r);
      h->PendingRequest = he_SendState(h, -1);
      set_bits(g->GebID, 0, HE_GEB_FOR_SALE);
    }
  }
  set_i32(h, 12, check + 1);
  later(h, 4 + RandomInt(3), 0, 0);
}

// -------------------------------------------------------------- renovation
// Data: +0 building, +4 condition points still to renovate, +12 planned end.

void he_AllocGebRenovieren(Handlung* h) {
  GebaeudeInst* g = building(h);
  if (!g) {
    he_Free(h);
    return;
  }
  h->Target = g->GebID;
  set_bits(g->GebID, HE_GEB_RENOVATING, 0);
  h->Extra = gm_Now;
  h->Start = h->Next = gm_Now;
  gm_AddTime(&h->Next, 0, 10, 0);
  GameTime end = h->Next;
  const int32_t points = i32(h, 4) > 0 ? i32(h, 4) : 0;
  gm_AddTime(&end, 0, points * 10, 0);
  memcpy(h->Data + 12, &end, sizeof end);
}

void he_RunGebRenovieren(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    clear_bit(i32(h, 0), HE_GEB_RENOVATING);
    he_Free(h);
    return;
  }
  if (h->State != 0) return;
  GebaeudeInst* g = building(h);
  if (!g) {
    he_Free(h);
    return;
  }
  const int minutes = gm_TimeDiffMinutes(&h->Extra, &gm_Now);
  const int gain = static_cast<int>(std::lround(minutes * 0.1));
  int32_t points = i32(h, 4);
  const int step = gain < points ? gain : points;
  if (step > 0) gm_ChangeGebaeudeZustand(g, step);
  points -= step;
  set_i32(h, 4, points);
  if (points <= 0) {
    PlayerRecord* owner = owner_of(g);
    if (human(owner)) {
      io_TextToBuffer(he_MsgBuffer, 5095, building_name_text(g, 1078));
      quickjump(owner, 11, g->GebID, -1, nullptr, "_NACHRICHTEN_HS_68");
    }
    h->State = -1;
    h->Next = gm_Now;
    return;
  }
  h->Extra = gm_Now;
  later(h, 0, 10, 0);
}

// ----------------------------------------------------------------- upgrade

void he_AllocGebUpgraden(Handlung* h) {
  h->Start = h->Next = gm_Now;
  GebaeudeInst* g = building(h);
  if (!g) {
    he_Free(h);
    return;
  }
  if (gm_Opt.god_mode) gm_AddTime(&h->Next, 0, 30, 0);
  else gm_AddTime(&h->Next, he_UpgradeHours(g->Prot, g->Prot + 1), 0, 0);
  h->Target = g->GebID;
  if ((g->Flags & HE_GEB_UPGRADING) || upgrade_on_its_way(g->GebID)) {
    he_Free(h);
    return;
  }
  // The command marks it on every machine; a second upgrade posted before
  // it runs is refused by the list of marks on their way.
  s_upgrades_sent[s_upgrades_next] = SentMark{g->GebID, set_bits(g->GebID, HE_GEB_UPGRADING, 0)};
  s_upgrades_next = (s_upgrades_next + 1) % 32;
}

void he_RunGebUpgraden(Handlung* h) {
  if (h->State == -1 || h->State == -2) {
    clear_bit(i32(h, 0), HE_GEB_UPGRADING);
    he_Free(h);
    return;
  }
  GebaeudeInst* g = building(h);
  if (h->State != 0 || !g) {
    he_Free(h);
    return;
  }
  PlayerRecord* owner = owner_of(g);
  if (owner && owner->Kind == 6) {
    io_TextToBuffer(he_MsgBuffer, 5123, static_cast<const void*>(g));
    quickjump(owner, 11, g->GebID, -1, nullptr, "_NACHRICHTEN_HS_51");
  }
  if (owner && (owner->Kind == 5 || owner->Kind == 6)) {
    io_TextToBuffer(he_MsgBuffer, 6216, static_cast<int>(owner->Slot), static_cast<int>(owner->Slot),
                    building_name_text(g, 1092));
    for (int s = 0; s < GM_PLAYERS; ++s) {
      const PlayerRecord& p = gm_Players[s];
      if (p.Slot != GM_NO_SLOT && human(&p) && &p != owner) box(&p, 0, "_NACHRICHTEN_HS_52");
    }
  }
  cm_RequestSetGebUpgrade(g->GebID);
  set_bits(g->GebID, 0, HE_GEB_UPGRADING);
  he_Free(h);
}

// -------------------------------------------------------------------- room
// Data: +0 building, +4 object prototype of the room.

void he_AllocGebRaumUpgraden(Handlung* h) {
  h->Start = h->Next = gm_Now;
  if (gm_Opt.god_mode) gm_AddTime(&h->Next, 0, 0, 1);
  else gm_AddTime(&h->Next, 5, 0, 0);
  GebaeudeInst* g = building(h);
  if (!g) {
    he_Free(h);
    return;
  }
  h->Target = g->GebID;
  if (!(g->Flags & HE_GEB_ROOM_BUILDING)) set_bits(g->GebID, HE_GEB_ROOM_BUILDING, 0);
}

void he_RunGebRaumUpgraden(Handlung* h) {
  GebaeudeInst* g = building(h);
  const int prot = i32(h, 4);
  if (h->State == 0 && g) {
    cm_RequestSellObjekt(g->GebID, -1, prot, 1, gm_CurrentTown, 0);
    set_bits(g->GebID, 0, HE_GEB_ROOM_BUILDING);
    h->State = 1;
    return;
  }
  if (h->State == 1 && g) {
    ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, prot, GM_OK_DEEP);
    if (room) {
      if (PlayerRecord* owner = owner_of(g)) {
        io_TextToBuffer(he_MsgBuffer, 6209, static_cast<const void*>(g), 2151 + 2 * prot);
        quickjump(owner, 11, g->GebID, room->ObjID, nullptr, "_NACHRICHTEN_HS_53");
      }
      // An outside site shows its new part in the building's scene.
      if (gm_IsSpecialGebaeudeType(gm_GebTyp(g))) {
        if (ObjektInst* first = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_KIND, 2, GM_OK_DEEP)) {
          uint8_t body[124] = {};
          memcpy(body, &g->GebID, 4);
          memcpy(body + 4, &first->ObjID, 4);
          cm_RequestSysMessage(kSceneCommand, body, static_cast<int>(sizeof body));
        }
      }
    }
    he_Free(h);
    return;
  }
  if (g) clear_bit(g->GebID, HE_GEB_ROOM_BUILDING);
  he_Free(h);
}

// -------------------------------------------------------------- tear down

void he_AllocGebAbreissen(Handlung* h) {
  h->Next = gm_Now;
  if (GebaeudeInst* g = building(h)) set_bits(g->GebID, HE_GEB_TEARING_DOWN, 0);
}

void he_RunGebAbreissen(Handlung* h) {
  GebaeudeInst* g = building(h);
  // A building that is gone leaves nothing to tear down; the action would
  // otherwise hold its pool record for good.
  if (!g || h->State < 0) {
    if (g) clear_bit(g->GebID, HE_GEB_TEARING_DOWN);
    he_Free(h);
    return;
  }
  if (h->State == 0) {
    const gm_Handle at = gm_GebHandle(g);
    for (int s = 0; s < GM_PLAYERS; ++s) {
      PlayerRecord& p = gm_Players[s];
      if (p.Slot == GM_NO_SLOT || p.Arbeitsplatz != at) continue;
      if (p.Figur) cm_RequestStopChrScript(p.PlayerID);
      int32_t geb = -1, room = -1;
      if (!sim_GetWalkTargetGebaeude(&p, &geb, &room) || geb == -1) continue;
      if (room != -1) cm_RequestChrGotoBuilding(p.PlayerID, geb, room, nullptr, 0, "GebAbreissen");
      else cm_RequestChrGotoBuilding(p.PlayerID, geb, -1, nullptr, 1, "GebAbreissen");
    }
    later(h, 0, 5, 0);
    h->State = 1;
    return;
  }
  if (h->State == 1) {
    // The town hall stands for good: its workers leave, it stays.
    if (gm_GebTyp(g) != kTypeTownHall) {
      PlayerRecord* occupant = occupant_of(g);
      const int who = occupant ? static_cast<int>(occupant->Slot) : -1;
      if (io_GetLanguage() == IO_FRENCH)
        io_TextToBuffer(he_MsgBuffer, 6248, static_cast<const void*>(g), who);
      else
        io_TextToBuffer(he_MsgBuffer, 6248, who, static_cast<const void*>(g));
      for (int s = 0; s < GM_PLAYERS; ++s) {
        const PlayerRecord& p = gm_Players[s];
        if (p.Slot != GM_NO_SLOT && human(&p) && &p != occupant) box(&p, 1, "_NACHRICHTEN_HS_67");
      }
      cm_RequestRemoveGebaeude(g->GebID);
    } else {
      clear_bit(g->GebID, HE_GEB_TEARING_DOWN);
    }
    he_Free(h);
  }
}

// ---------------------------------------------------------- purchase offer
// Data: +0 building, +4 price offered, +8 PlayerID of the bidder.

void he_AllocGebKaufangebot(Handlung* h) {
  later(h, 0, 10 + RandomInt(10), 0);
  if (GebaeudeInst* g = building(h)) set_bits(g->GebID, HE_GEB_OFFER, 0);
}

namespace {

void offer_done(Handlung* h) {
  he_EventBarDetach(h);
  he_Free(h);
}

void offer_accept(Handlung* h, GebaeudeInst* g, PlayerRecord* bidder, PlayerRecord* owner) {
  PlayerRecord* occupant = occupant_of(g);
  io_TextToBuffer(he_MsgBuffer, 5125, occupant ? static_cast<int>(occupant->Slot) : -1,
                  static_cast<const void*>(g));
  quickjump(bidder, 0, g->GebID, -1, nullptr, nullptr);
  const bool lived_there = occupant == owner;
  // The change of owner is only taken for a building on sale (so that no
  // stale purchase takes a building off its owner): the accepted offer puts
  // it on sale just before the payment and the change, and both marks go
  // after them, whether the group passed or not.
  set_bits(g->GebID, HE_GEB_FOR_SALE, 0);
  cm_RequestGroupBegin("kaufangebot");
  cm_RequestForceMoveWare(owner->PlayerID, bidder->PlayerID, gm_CurrentTown, i32(h, 4));
  cm_RequestSetGebOwner(g->GebID, bidder->PlayerID, lived_there ? bidder->PlayerID : -1);
  cm_RequestGroupEnd("kaufangebot");
  set_bits(g->GebID, 0, HE_GEB_FOR_SALE | HE_GEB_OFFER);
}

void offer_refuse(GebaeudeInst* g, PlayerRecord* bidder) {
  PlayerRecord* occupant = occupant_of(g);
  io_TextToBuffer(he_MsgBuffer, 5126, occupant ? static_cast<int>(occupant->Slot) : -1,
                  static_cast<const void*>(g));
  box(bidder, 0, nullptr);
  set_bits(g->GebID, 0, HE_GEB_OFFER);
}

}  // namespace

void he_RunGebKaufangebot(Handlung* h) {
  GebaeudeInst* g = building(h);
  if (h->State == -1 || h->State == -2) {
    clear_bit(i32(h, 0), HE_GEB_OFFER);
    offer_done(h);
    return;
  }
  PlayerRecord* bidder = gm_GetPlayerById(i32(h, 8));
  PlayerRecord* owner = owner_of(g);
  if (!g || !bidder || !owner) {
    if (g) clear_bit(g->GebID, HE_GEB_OFFER);
    offer_done(h);
    return;
  }
  if (h->State == 0) {
    if (human(owner)) {
      // An offer the owner cannot be shown is refused rather than left
      // waiting for a click that never comes.
      if (he_EventBarAttach(h, 0, 0, "misc\\EventMessagebox_NULL", he_MessageIcon) != 0 || !h->BarSlot) {
        err_Messagef("he_RunGebKaufangebot(): the offer for building %i cannot be shown", g->GebID);
        offer_refuse(g, bidder);
        offer_done(h);
        return;
      }
      const he_BarSlot* s = he_BarSlotOf(h);
      if (s && s->form >= 0 && d2_SetForm(s->form, 0) >= 0)
        io_Text(5124, static_cast<int>(bidder->Slot), static_cast<const void*>(g), i32(h, 4));
      h->State = 1;
      return;
    }
    if (gm_CompareTime(&gm_Now, &h->Next) <= 0) return;
    const float f = he_OfferFactor(g, owner->Slot);
    const double ask = (1.5 - 0.01 * gm_GetSympathy(bidder->Slot, owner->Slot, 0)) * f *
                       static_cast<double>(gm_GetGebaeudeValue(g, g->Zustand));
    if (ask < static_cast<double>(i32(h, 4))) offer_accept(h, g, bidder, owner);
    else offer_refuse(g, bidder);
    offer_done(h);
    return;
  }
  if (h->State == 1) {
    const he_BarSlot* s = he_BarSlotOf(h);
    const int c = s && he_BoxSvc.clicked_control ? he_BoxSvc.clicked_control(s->form) : -1;
    if (c == HE_MB_TEXT_BUTTON) offer_accept(h, g, bidder, owner);
    else if (c == HE_MB_CANCEL_BUTTON) offer_refuse(g, bidder);
    else return;
    offer_done(h);
  }
}
