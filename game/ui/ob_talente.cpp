// The talent training dialog and the criminal commissions. Training costs
// action points, which go out with the training's request in one group;
// the commissions only test that the player holds the price and write it
// into the request, from which the action charges it.
#include "ob_talente.h"

#include <cstdio>
#include <cstring>

#include "ai.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he.h"
#include "he_pool.h"
#include "he_schutzgeld.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "ob_card.h"
#include "ob_gebaeude.h"
#include "ob_parchment.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_panel.h"

namespace {

// Lets the local player train a talent or order sabotage, spying or a beating. Each dialog finds
// the player through me(), scans the running actions in Handlungen for one that stands in the way,
// works out a price and asks for consent. Only then does it fill a HandlungRequest and send it
// between cm_RequestGroupBegin and cm_RequestGroupEnd. The byte offsets written by the request
// builders are the ones the scans read back, so the two sides must change together. The price and
// request functions open no dialog and can be called on their own.
constexpr int HE_TALENT_SPIELER = 96, HE_SABOTAGE = 25, HE_SPIONAGE_T = 24, HE_PRUEGEL_T = 26, HE_DROHEN_T = 46;
constexpr int TXT_TALENT = 4819, TXT_TALENT_INFO = 4831, TXT_TRAIN_TITLE = 4811, TXT_OFFER_PRIV = 4812,
              TXT_OFFER = 4813, TXT_AT_TOP = 4814, TXT_ALREADY = 4815, TXT_NO_POINTS = 4816, TXT_OFFICE_M = 525,
              TXT_SPY_REPEAT = 4889, TXT_SPY_LIMIT = 4888, TXT_SPY_OFFER = 4886, TXT_SPY_DONE = 4887,
              TXT_PRICE = 4909, TXT_SAB_OFFER = 4892, TXT_SAB_DONE = 4893, TXT_SAB_AGAIN = 4894,
              TXT_SAB_FEAR = 4895, TXT_SAB_THREAT = 4896, TXT_SAB_PROTECTED = 4897, TXT_BEAT_OFFER = 4900,
              TXT_BEAT_DONE = 4901, TXT_BEAT_AGAIN = 4902, TXT_BEAT_FEAR = 4903, TXT_BEAT_THREAT = 4904,
              TXT_BUILDING_TYPE = 1078;
constexpr int EVT_TRAINING = 44, ICON_STRIP = 1162, PRIV_HALF_PRICE = 27, LAW_SABOTAGE = 23, LAW_BEATING = 20;
// The first icon of each talent's set; the sets lie six apart, one icon for each level 0 to 5.
constexpr int kIcons[OB_TALENTS] = {589, 595, 601, 607, 613};
// The first entry is out of reach: ob_TalentPrivilege returns -1 for talent 0.
constexpr int kPrivileges[OB_TALENTS] = {46, 26, 23, 24, 25};

// Null when the index lies outside gm_Players or the record's slot is unused; the dialogs then end
// without a message.
PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

// Calls f for each action of the type whose State is not negative, until f returns false.
// Handlungen_LAST is itself a valid index, hence the <=, and it is capped so that the scan stays
// inside the pool.
template <class F>
void each_action(int type, F&& f) {
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    Handlung& h = Handlungen[i];
    if (h.Typ == type && h.State >= 0 && !f(h)) return;
  }
}

// The talent the player trains now, -1 for none.
int training_talent(const PlayerRecord* p) {
  int t = -1;
  each_action(HE_TALENT_SPIELER, [&](const Handlung& h) {
    // Byte 2 is where ob_TalentRequest stores the talent. The scan stops at the player's first
    // training.
    if (h.OwnerId == p->PlayerID) t = h.Data[2];
    return t < 0;
  });
  return t;
}

bool holds(const PlayerRecord* p, int privilege) {
  // The range test turns the -1 of a talent without a privilege into a plain no before
  // ai_HasPrivileg is asked.
  return privilege >= 0 && privilege < 46 && ai_HasPrivileg(p, privilege);
}

// The prices are charged in the current town's coins.
int32_t coins(int32_t credits) { return gm_FromTownCurrency(credits, gm_CurrentTown); }

// For texts with a single argument; the result is that of sv_MessageBox, which ob_Spionage
// compares with 1.
int box(int text, int flags, int a) { char b[1024]; io_TextToBuffer(b, text, a); return sv_MessageBox(reinterpret_cast<intptr_t>(b), flags); }

void talente_loop() { ob_Talente(nullptr, nullptr, 0); }
// All three commissions hand this loop to their parchment. Called this way, ob_Sabotage returns at
// once because there is no building.
void parchment_loop() { ob_Sabotage(nullptr, nullptr); }

// Shows the parchment with the offer and the crime header; 1 when its
// confirming link was clicked.
int parchment(const char* form_name, int window, const char* offer, int talent, int law, const char* who) {
  const ObParchment p{form_name, window, offer, talent, law, parchment_loop, who, 0, 0, nullptr};
  return ob_ShowParchment(&p);
}

HandlungRequest blank(int type, int32_t owner, int32_t target, int flags) {
  HandlungRequest r;
  // Clearing the whole request first means that the Daten bytes a builder does not set go out as
  // zero and not as stack contents.
  memset(&r, 0, sizeof r);
  r.Typ = static_cast<uint8_t>(type);
  r.Owner = owner;
  r.Target = target;
  r.Flags = static_cast<uint8_t>(flags);
  return r;
}

}  // namespace

// ------------------------------------------------------------- rules
int ob_TalentPrivilege(int talent) {
  if (talent < 1 || talent >= OB_TALENTS) return -1;
  return kPrivileges[talent];
}

// The steps lie 42 apart, like the icon levels in ob_Talente. A value of 130 costs 5 points, or 4
// with the privilege; below 42 the privilege makes the training free. Talent 0 has no privilege
// and so gets no reduction.
int ob_TalentCost(int value, int talent, int privilege_held) {
  int cost = value < 42 ? 1 : value < 84 ? 2 : value < 126 ? 3 : value < 168 ? 5 : value < 210 ? 7 : 10;
  if (privilege_held && ob_TalentPrivilege(talent) >= 0) cost--;
  return cost;
}

int32_t ob_SabotagePrice(int32_t wealth, int32_t building_value, int halved) {
  // The sum is cut to whole credits before it is halved, and halving cuts again: a wealth of 10050
  // and a building worth 4010 give 201 + 200.5, so 401, or 200 when halved.
  const int32_t price = static_cast<int32_t>(0.02 * wealth + 0.05 * building_value);
  return halved ? price / 2 : price;
}

int32_t ob_SpionagePrice(int32_t wealth, int32_t victim_wealth) {
  // Half a percent of each fortune: 10100 and 6000 give 50.5 + 30, cut to 80. No privilege lowers
  // this price.
  return static_cast<int32_t>(0.005 * wealth + 0.005 * victim_wealth);
}

int32_t ob_BeatUpPrice(int32_t wealth, int halved) {
  // Depends on the payer's wealth alone: 20100 gives 170.85, cut to 170, or 85 when halved.
  const int32_t price = static_cast<int32_t>(0.0085 * wealth);
  return halved ? price / 2 : price;
}

// Returns how many spying actions the player has running. If watching is given, it receives the Id
// of the one aimed at victim_id, or -1. The scan does not stop at a match because the count needs
// them all.
int ob_CountSpionage(const PlayerRecord* p, int32_t victim_id, int32_t* watching) {
  int n = 0;
  if (watching) *watching = -1;
  each_action(HE_SPIONAGE_T, [&](const Handlung& h) {
    if (h.OwnerId != p->PlayerID) return true;
    n++;
    if (watching && he_GetI32(h.Data, 24) == victim_id) *watching = h.Id;
    return true;
  });
  return n;
}

void ob_TalentRequest(const PlayerRecord* p, int talent, HandlungRequest* r) {
  *r = blank(HE_TALENT_SPIELER, p->PlayerID, p->PlayerID, 1);
  r->Daten[2] = static_cast<uint8_t>(talent);
}

// The building stored at offset 0 is what ob_Sabotage compares to find a repeated order. target
// must not be null; here may be, and the request's Target is then -1.
void ob_SabotageRequest(const PlayerRecord* p, const GebaeudeInst* here, const GebaeudeInst* target, int32_t price,
                        HandlungRequest* r) {
  *r = blank(HE_SABOTAGE, p->PlayerID, here ? here->GebID : -1, 1);
  he_SetI32(r->Daten, 0, target->GebID);
  he_SetI32(r->Daten, 36, price);
}

// The home building goes in at offset 0, or -1 for a player without one. Offset 24 holds the
// victim and is read back by ob_CountSpionage.
void ob_SpionageRequest(const PlayerRecord* p, const PlayerRecord* victim, int32_t price, HandlungRequest* r) {
  *r = blank(HE_SPIONAGE_T, p->PlayerID, -1, 2);
  const GebaeudeInst* home = gm_GebFromHandle(p->Wohnung);
  he_SetI32(r->Daten, 0, home ? home->GebID : -1);
  he_SetI32(r->Daten, 24, victim->PlayerID);
  he_SetI32(r->Daten, 56, price);
}

// The victim at offset 8 is the one ob_BeatUp looks for in running actions; building is passed on
// as given.
void ob_BeatUpRequest(const PlayerRecord* p, const GebaeudeInst* here, const PlayerRecord* victim, int32_t building,
                      int32_t price, HandlungRequest* r) {
  *r = blank(HE_PRUEGEL_T, p->PlayerID, here ? here->GebID : -1, 1);
  he_SetI32(r->Daten, 0, building);
  he_SetI32(r->Daten, 8, victim->PlayerID);
  he_SetI32(r->Daten, 44, price);
}

// ------------------------------------------------------------- dialogs
void ob_Talente(PlayerRecord* room_person, void* room, int talent) {
  (void)room_person;
  (void)room;
  if (talent < 0 || talent >= OB_TALENTS) return;
  PlayerRecord* p = me();
  if (!p) return;
  const int form = d2_LoadForm(0, 0, "Special\\Talente");
  if (form <= 0) {
    err_Message("ob_Talente(): the form \"Special\\Talente\" cannot be loaded");
    return;
  }
  d2_CenterForm(form);
  sv_SetFormMargins(d2_GetFormWindow(form, 0));
  d2_SetForm(form, 1);
  io_Text(TXT_TRAIN_TITLE, TXT_TALENT + talent, TXT_TALENT_INFO + talent);
  const int value = p->Talente[talent];
  const int w2 = d2_GetFormWindow(form, 2);
  if (w2 >= 0) {
    const int W = d2_Windows[w2].width;
    // 200 / 42 gives level 4; from 210 on the level stays at 5, the last icon of the set.
    const int level = value / 42 < 5 ? value / 42 : 5;
    d2_AddObject(W / 2 - 24, 4, kIcons[talent] + level, w2);
    d2_SetForm(form, 2);
    sv_DrawFormStrip(W / 2 - 35, 60, value, ICON_STRIP);
  }
  const bool priv = holds(p, ob_TalentPrivilege(talent));
  // Worked out once, so the points named in the offer are the points taken on confirming.
  const int cost = ob_TalentCost(value, talent, priv);
  const int lang = io_GetLanguage();
  d2_SetForm(form, 3);
  bool offer = false;
  // The order decides which reason is shown: a running training comes before the top value, and
  // that before missing points.
  const int running = training_talent(p);
  if (running >= 0) {
    io_Text(TXT_ALREADY, TXT_TALENT + running, TXT_TALENT + talent);
  } else if (value >= OB_TALENT_MAX) {
    io_Text(TXT_AT_TOP);
  } else if (p->APLeft < cost) {
    io_Text(TXT_NO_POINTS, cost, TXT_TALENT + talent);
  } else {
    offer = true;
    // German puts the cost before the talent's name; the other languages
    // after it (those the texts leave open take the English order).
    if (priv) {
      // The office names form two blocks 35 apart, chosen by Sex: office 3 is text 528 or 563.
      const int office = TXT_OFFICE_M + p->Amt + (p->Sex ? 35 : 0);
      if (lang == 0) io_Text(TXT_OFFER_PRIV, office, cost, TXT_TALENT + talent);
      else io_Text(TXT_OFFER_PRIV, office, TXT_TALENT + talent, cost);
    } else {
      if (lang == 0) io_Text(TXT_OFFER, cost, TXT_TALENT + talent);
      else io_Text(TXT_OFFER, TXT_TALENT + talent, cost);
    }
  }
  while (MASTER(talente_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK || !offer) continue;
    // Set before the request is built, so the dialog closes after this click whether or not the
    // action can be sent.
    sv_MasterLeave = 1;
    if (ob_ActionNotBuilt(HE_TALENT_SPIELER, "ob_Talente")) continue;
    HandlungRequest r;
    ob_TalentRequest(p, talent, &r);
    cm_RequestGroupBegin("talent");
    cm_RequestAddActionPoints(p->PlayerID, -cost);
    cm_RequestCreateHE(&r);
    cm_RequestGroupEnd("talent");
    FTOnEvent(EVT_TRAINING, nullptr, talent, 0);
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}

// Returns 1 only when the order was sent. The victim argument is ignored; the person warned about
// and checked is the building's occupant, and an empty building ends the call.
int ob_Sabotage(PlayerRecord* victim, GebaeudeInst* building) {
  (void)victim;
  PlayerRecord* p = me();
  if (!p || !building) return 0;
  PlayerRecord* occupant = gm_GetPlayerBySlot(building->Occupant);
  if (!occupant) return 0;
  const int32_t price = ob_SabotagePrice(gm_GetPlayerWealth(p->Slot), gm_GetGebaeudeValue(building, 100),
                                         holds(p, PRIV_HALF_PRICE));
  // Tests the cash before the other refusals. Nothing is deducted here; the price travels in the
  // request.
  if (!sv_CheckCash(p, coins(price), gm_CurrentTown)) return 0;
  bool again = false;
  each_action(HE_SABOTAGE, [&](const Handlung& h) {
    if (h.OwnerId == p->PlayerID && he_GetI32(h.Data, 0) == building->GebID) again = true;
    return !again;
  });
  const int lang = io_GetLanguage();
  char name[256], type_text[256];
  io_PlayerName(occupant->Slot, 0, 7, name);
  // The building texts lie 14 apart for each step of Prot: 2 gives 1078 + 28 = 1106.
  io_TextToBuffer(type_text, TXT_BUILDING_TYPE + 14 * building->Prot);
  char b[1024];
  if (again) {
    // Language 2 names the building before its occupant, the others the occupant first; the
    // argument order must follow the text, here and in the offer.
    if (lang == 2) io_TextToBuffer(b, TXT_SAB_AGAIN, type_text, name);
    else io_TextToBuffer(b, TXT_SAB_AGAIN, name, type_text);
    sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
    return 0;
  }
  // A zero from any of these three checks refuses the order with its own message: the first two
  // weigh occupant against player, the third looks at the building.
  if (!he_CheckNoFurcht(occupant->PlayerID, p->PlayerID)) {
    io_TextToBuffer(b, TXT_SAB_FEAR, name, type_text);
    sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
    return 0;
  }
  if (!he_CheckNoDrohen(occupant->PlayerID, p->PlayerID)) {
    box(TXT_SAB_THREAT, 0, occupant->Slot);
    return 0;
  }
  if (he_CheckNoSchutzgeld(building) == 0) {
    io_TextToBuffer(b, TXT_SAB_PROTECTED, type_text);
    sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
    return 0;
  }
  if (lang == 2) io_TextToBuffer(b, TXT_SAB_OFFER, TXT_PRICE, coins(price), type_text, name);
  else io_TextToBuffer(b, TXT_SAB_OFFER, TXT_PRICE, coins(price), name, type_text);
  if (!parchment("misc\\perga_rolle", 1, b, 2, LAW_SABOTAGE, "ob_Sabotage()")) return 0;
  if (ob_ActionNotBuilt(HE_SABOTAGE, "ob_Sabotage")) return 0;
  HandlungRequest r;
  // lc_CurGebaeude, the building the player is in, becomes the request's Target; the building to
  // be damaged goes into the data.
  ob_SabotageRequest(p, lc_CurGebaeude, building, price, &r);
  cm_RequestGroupBegin("sabotage");
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("sabotage");
  io_TextToBuffer(b, TXT_SAB_DONE, name, type_text);
  sv_MessageBox(reinterpret_cast<intptr_t>(b), 0);
  return 1;
}

bool ob_Spionage(PlayerRecord* person) {
  PlayerRecord* p = me();
  if (!p || !person) return false;
  int32_t watching;
  const int n = ob_CountSpionage(p, person->PlayerID, &watching);
  // Tested before the limit, so a watch that already runs can be renewed even when the player has
  // no free commission left. The result is false in any case, as no new order is made.
  if (watching >= 0) {
    if (box(TXT_SPY_REPEAT, 0, person->Slot) == 1) {
      // Looked up again by Id after the message box, and the null test covers an action that is
      // gone by then.
      Handlung* h = he_FindById(watching);
      if (h) {
        // The new time must be in the record before cm_RequestSetHE is called for it.
        h->Next = gm_Now;
        h->PendingRequest = cm_RequestSetHE(-1, h->Id);
      }
    }
    return false;
  }
  if (n >= OB_SPIONAGE_MAX) {
    box(TXT_SPY_LIMIT, 4, OB_SPIONAGE_MAX);
    return false;
  }
  const int32_t price = ob_SpionagePrice(gm_GetPlayerWealth(p->Slot), gm_GetPlayerWealth(person->Slot));
  if (!sv_CheckCash(p, coins(price), gm_CurrentTown)) return false;
  char b[1024];
  io_TextToBuffer(b, TXT_SPY_OFFER, TXT_PRICE, coins(price), int(person->Slot));
  if (!parchment("special\\spionage", 2, b, 0, -1, "ob_Spionage()")) return false;
  if (ob_ActionNotBuilt(HE_SPIONAGE_T, "ob_Spionage")) return false;
  HandlungRequest r;
  ob_SpionageRequest(p, person, price, &r);
  cm_RequestGroupBegin("spionage");
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("spionage");
  box(TXT_SPY_DONE, 0, person->Slot);
  return true;
}

// Returns true only when the order was sent. Here a repeated order is refused before the cash is
// tested, so the player hears of it even when short of money.
bool ob_BeatUp(PlayerRecord* person) {
  PlayerRecord* p = me();
  if (!p || !person) return false;
  const int32_t price = ob_BeatUpPrice(gm_GetPlayerWealth(p->Slot), holds(p, PRIV_HALF_PRICE));
  bool again = false;
  each_action(HE_PRUEGEL_T, [&](const Handlung& h) {
    if (h.OwnerId == p->PlayerID && he_GetI32(h.Data, 8) == person->PlayerID) again = true;
    return !again;
  });
  if (again) {
    box(TXT_BEAT_AGAIN, 4, person->Slot);
    return false;
  }
  if (!sv_CheckCash(p, coins(price), gm_CurrentTown)) return false;
  if (!he_CheckNoFurcht(person->PlayerID, p->PlayerID)) {
    box(TXT_BEAT_FEAR, 0, person->Slot);
    return false;
  }
  if (!he_CheckNoDrohen(person->PlayerID, p->PlayerID)) {
    box(TXT_BEAT_THREAT, 0, person->Slot);
    return false;
  }
  char b[1024];
  io_TextToBuffer(b, TXT_BEAT_OFFER, TXT_PRICE, coins(price), int(person->Slot));
  if (!parchment("misc\\perga_rolle", 1, b, 3, LAW_BEATING, "ob_BeatUp()")) return false;
  if (ob_ActionNotBuilt(HE_PRUEGEL_T, "ob_BeatUp")) return false;
  HandlungRequest r;
  // The building is picked at random only now, after the player has agreed, so a declined offer
  // makes no draw.
  ob_BeatUpRequest(p, lc_CurGebaeude, person, sim_PickRandomBuilding(person), price, &r);
  cm_RequestGroupBegin("beatup");
  cm_RequestCreateHE(&r);
  cm_RequestGroupEnd("beatup");
  box(TXT_BEAT_DONE, 0, person->Slot);
  return true;
}
