// The town hall: its hall lists the buildings for sale, the council's
// agenda and the offices; the chancellery holds the law books, the office
// application and the citizenship; the treasury room shows the town's
// money to a council member.
#include <cstring>

#include "am.h"
#include "amt.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2_ui.h"
#include "err.h"
#include "di.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "lc.h"
#include "lc_later.h"
#include "lc_rathaus.h"
#include "lc_rooms.h"
#include "main.h"
#include "main_later.h"
#include "ob_amt.h"
#include "ob_card.h"
#include "ob_gebaeude.h"
#include "ob_gesetzbuch.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "tb.h"

namespace {

// Runs the rooms of the town hall. Each lc_HandleRathaus function gives lc_RunRoom a table whose
// rows pair a permission test with the panel to open. The list and office panels loop on MASTER
// until sv_MasterLeave is set, match d2_HoverObject against the lines they drew, and redraw when
// the game records behind them change. Changes go out as requests: citizenship as one group, an
// application as a single request that the form watches until it ends.
enum {
  PROT_TREASURY = 277, HE_GEB_VERKAUF = 27, FOR_SALE = 0x2,
  CITIZEN_BIT = 0x4000, KIND_LOCAL = 6, KIND_REMOTE = 7,
  EVT_CITIZENSHIP = 46, EVT_APPLICATION = 47,
  MAX_LINES = 32, APPLICANTS = 4,
};

// These bodies are empty because the panels do their work inside their own while loops; MASTER and
// lc_AskForm are merely handed a function to call.
void dialog_loop() {}
void list_loop() {}
void form_loop() {}
void sale_loop() {}

// The search goes into nested objects as well, and the result is null for a null building.
ObjektInst* treasury_in(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_TREASURY), GM_OK_DEEP) : nullptr;
}

}  // namespace

// A hall without a treasury gives 0, the same as an empty one; callers that need the object itself
// use treasury_in.
int32_t lc_RathausKasse(GebaeudeInst* g) {
  ObjektInst* t = treasury_in(g);
  return t ? gm_GetListMoney(gm_ListOf(t)) : 0;
}

// Both ends are excluded: 0 means no office, and AMT_COUNCIL itself no longer counts.
bool lc_RatsMitglied(const PlayerRecord* p) { return p && p->Amt > 0 && p->Amt < AMT_COUNCIL; }

// Needs the mark and a Stand of exactly 1. lc_BuergerrechtPosten clears the mark together with the
// payment, so the contact closes once that has gone through and citizenship is not bought twice.
bool lc_BuergerrechtOffen(const PlayerRecord* p) { return p && (p->Flags456 & CITIZEN_BIT) && p->Stand == 1; }

// ------------------------------------------------------------ buildings for sale

int lc_RathausVerkaufListe(lc_VerkaufZeile* out, int max) {
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && n < max; ++i) {
    GebaeudeInst* b = &lpGebaeudeINST[i];
    if (!b->Prot || !(b->Flags & FOR_SALE)) continue;
    for (int k = 0; k <= Handlungen_LAST && k < HE_POOL; ++k) {
      Handlung& h = Handlungen[k];
      if (h.Typ != HE_GEB_VERKAUF || he_GetI32(h.Data, 0) != b->GebID) continue;
      // The flags are stored as they are now; lc_RathausGebInfo compares them later to notice a
      // change.
      out[n++] = {b, h.Id, he_GetI32(h.Data, 4), b->Flags};
      break;
    }
  }
  return n;
}

void lc_RathausGebInfo() {
  PlayerRecord* me = lc_Me();
  const int form = lc_OpenForm("locations\\Rathaus\\Rathaus_Geb_Info", "lc_RathausGebInfo");
  if (form < 0 || !me) return;
  d2_SetForm(form, 1);
  io_Text(5138);
  lc_VerkaufZeile lines[MAX_LINES];
  int n = 0;
  // Line i of window 2 must belong to lines[i], because a click is resolved by that index. The
  // list and the window are therefore always renewed together, one text for each entry.
  auto rebuild = [&] {
    n = lc_RathausVerkaufListe(lines, MAX_LINES);
    d2_SetForm(form, 2);
    io_Text("$C");
    for (int i = 0; i < n; ++i) {
      GebaeudeInst* b = lines[i].building;
      const int holder = b->Occupant != GM_NO_SLOT ? b->Occupant : -1;
      // The building type picks its name text by offset: type 28 gives text 1038. Holder and
      // building change places in French.
      if (io_GetLanguage() == IO_FRENCH) io_Text(5137, 1010 + gm_GebTyp(b), b, holder, lines[i].price);
      else io_Text(5137, 1010 + gm_GebTyp(b), holder, b, lines[i].price);
    }
  };
  rebuild();
  while (MASTER(sale_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    bool changed = false;
    // Any change of a listed building's flags triggers a rebuild, not just the end of its sale. It
    // happens before the click is looked at, so a click is matched against the fresh entries.
    for (int i = 0; i < n && !changed; ++i) changed = lines[i].building->Flags != lines[i].flags;
    if (changed) rebuild();
    if (d2_Clicked == -1) continue;
    for (int i = 0; i < n; ++i) {
      if (d2_HoverObject < 0 || d2_HoverObject != d2_GetWindowObject(form, 2, i)) continue;
      GebaeudeInst* b = lines[i].building;
      // A click on the player's own building only ends the search; the panel stays open.
      if (b->Occupant == me->Slot) break;
      // The purchase itself is made in the building.
      if (sv_CheckCash(me, lines[i].price, gm_CurrentTown)) sv_EnterGebaeude(b, -1, "");
      break;
    }
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}

// ------------------------------------------------------------ treasury

void lc_RathausKasseAnzeigen(GebaeudeInst* g) {
  const int form = lc_OpenForm("locations\\zunfthaus\\orveknkasse", "lc_RathausKasseAnzeigen");
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(5671, lc_RathausKasse(g));
  while (MASTER(dialog_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  d2_CloseForm(form);
  sv_RestoreCamera();
}

// ------------------------------------------------------------ citizenship

int lc_BuergerrechtRequests(const PlayerRecord* me, int hours, HandlungRequest* out, int max) {
  int n = 0;
  auto award = [&](const PlayerRecord* owner) {
    if (n >= max) return;
    HandlungRequest& r = out[n++];
    lc_Request(&r, HE_TITEL_VERGABE, owner->PlayerID, -1, 9);
    // A value of 0 does not start the award at once; a short delay of 5 in the smaller unit is
    // added instead, which is the tutorial's case.
    if (hours > 0) gm_AddTime(&r.Start, hours, 0, 0);
    else gm_AddTime(&r.Start, 0, 5, 0);
    he_SetI32(r.Daten, 0, 2);
    he_SetI32(r.Daten, 4, me->PlayerID);
  };
  award(me);
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && &p != me && (p.Kind == KIND_LOCAL || p.Kind == KIND_REMOTE)) award(&p);
  return n;
}

// Returns the slot of the fee request, or -1 without a player or treasury, in which case nothing
// is posted. At most eight awards go into the group.
int lc_BuergerrechtPosten(PlayerRecord* me, ObjektInst* treasury, int hours) {
  if (!me || !treasury) return -1;
  HandlungRequest awards[8];
  const int n = lc_BuergerrechtRequests(me, hours, awards, 8);
  // The awards, the fee and the cleared mark are one decision; the fee is
  // a checked move, so a player who spent it meanwhile gets nothing.
  cm_RequestGroupBegin("buergerrecht");
  const int fee = cm_RequestMoveWare(treasury->ObjID, me->PlayerID, gm_CurrentTown, LC_BUERGERRECHT);
  for (int i = 0; i < n; ++i) cm_RequestCreateHE(&awards[i]);
  // The two masks are the bits to set and the bits to clear: nothing is set, and only the
  // citizenship mark is removed.
  cm_RequestSetFieldBits(me->PlayerID, offsetof(PlayerRecord, Flags456), 4, 0, CITIZEN_BIT);
  cm_RequestGroupEnd("buergerrecht");
  return fee;
}

void lc_RathausBuergerrecht(GebaeudeInst* g) {
  PlayerRecord* me = lc_Me();
  if (!me) return;
  // Nothing is sold while nobody can award the title it buys.
  if (ob_ActionNotBuilt(HE_TITEL_VERGABE, "lc_RathausBuergerrecht")) {
    sv_RestoreCamera();
    return;
  }
  // Exactly the fee is enough: the refusal starts at one below it.
  if (gm_GetPlayerCash(me) <= LC_BUERGERRECHT - 1) {
    sv_MessageBox(5656, 1);
    sv_RestoreCamera();
    return;
  }
  const int form = lc_OpenForm("Locations\\Rathaus\\Buergerrecht", "lc_RathausBuergerrecht");
  if (form < 0) return;
  d2_SetForm(form, 1);
  const char* town = lc_GetTownName(gm_CurrentTown);
  io_Text(5654, int(me->Slot), int(LC_BUERGERRECHT), town ? town : "");
  if (lc_AskForm(form, dialog_loop) != 1) return;
  // The money is tested again because the game goes on while the dialog is open, and the cash seen
  // before it may be gone.
  if (!sv_CheckCash(me, LC_BUERGERRECHT, gm_CurrentTown)) return;
  ObjektInst* treasury = treasury_in(g);
  // A hall without its own treasury object, or a null building, falls back to the treasury from
  // gm_GetTreasury, so the fee still has somewhere to go.
  if (!treasury) treasury = gm_GetTreasury(1);
  if (!treasury) {
    err_Message("lc_RathausBuergerrecht(): the town hall holds no treasury");
    return;
  }
  // The draw is this machine's; the time travels in the requests.
  const int hours = (GameModeFlags & MAIN_MODE_TUTORIAL) ? 0 : 1 + LocalRandomInt(3);
  FTOnEvent(EVT_CITIZENSHIP, g, 0, 0);
  lc_BuergerrechtPosten(me, treasury, hours);
  sv_MessageBox(5655, 1);
  FTOnEvent(EVT_CITIZENSHIP, g, 1, 0);
}

// ------------------------------------------------------------ office application

int lc_Bewerber(int type, PlayerRecord** out) {
  int n = 0;
  for (PlayerRecord& p : gm_Players) {
    if (n >= APPLICANTS) break;
    if (p.Slot != GM_NO_SLOT && p.Amt3 == type && type) out[n++] = &p;
  }
  return n;
}

// Returns 1 only when the application was carried out while the form was open; a cancelled form,
// an unknown office or a failed request gives 0.
int lc_RathausAmtsformular(PlayerRecord* person, int type) {
  OfficeSlot seat{};
  if (!person || !amt_GetSlotByType(type, &seat)) return 0;
  const int form = lc_OpenForm("locations\\rathaus\\amtsbewerbung2", "lc_RathausAmtsformular");
  if (form < 0) return 0;
  PlayerRecord* applicants[APPLICANTS] = {};
  // A count is never negative, so the starting value of -1 forces the first drawing of the form.
  int shown = -1, first = -1;
  PortraitCard cards[APPLICANTS];
  auto redraw = [&](int n) {
    d2_SetForm(form, 1);
    io_Text("$C");
    // The returned index is the anchor for the clicks below: first is the application, first + 1
    // and first + 2 are the office panels. The texts that follow must keep their order.
    first = io_Text(5663, 525 + type);
    // Applying is possible with fewer than four applicants and only while the person has no
    // application yet.
    const bool can_apply = n < APPLICANTS && person->Amt3 == 0;
    io_Text(5664);
    io_Text(5665);
    io_Text(5666);
    if (first >= 0) d2_EnableObject(d2_GetWindowObject(form, 1, first), can_apply ? 1 : 0);
    d2_SetForm(form, 2);
    io_Text("$C");
    io_Text(n ? 5667 : 5668);
    for (int i = 0; i < n; ++i) {
      ob_ClearPortraitCard(&cards[i]);
      cards[i].person = applicants[i];
      ob_FillPortraitCard(&cards[i]);
      // Two cards to a row: card 1 is drawn at 220, 40, card 2 at 10, 170 and card 3 at 220, 170.
      ob_DrawPortraitCard(10 + 210 * (i % 2), 40 + 130 * (i / 2), 0, &cards[i], 1);
    }
    shown = n;
  };
  int result = 0, pending = -1;
  while (MASTER(form_loop, MF_SET_PANEL)) {
    const int n = lc_Bewerber(type, applicants);
    if (n != shown) redraw(n);
    // The request is polled once each round. Success closes the form; a failure only clears
    // pending, so the player can try again.
    if (pending >= 0 && cm_GetRequestState(pending) != CM_PENDING) {
      result = cm_GetRequestState(pending) == CM_DONE ? 1 : 0;
      pending = -1;
      if (result) sv_MasterLeave = 1;
    }
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || first < 0 || d2_HoverObject < 0) continue;
    if (d2_HoverObject == d2_GetWindowObject(form, 1, first)) {
      // Tested again at the click, as the control shows the state of the last redraw. The test of
      // pending keeps a second click from sending another application while the first is under
      // way.
      if (n >= APPLICANTS || person->Amt3 != 0 || pending >= 0) continue;
      FTOnEvent(EVT_APPLICATION, nullptr, 0, type);
      pending = amt_Amtsbewerbung(person, type);
      // A refused or lost request ends the wait at once.
      if (pending < 0) pending = -1;
    } else if (d2_HoverObject == d2_GetWindowObject(form, 1, first + 1)) {
      ob_AmtPanel(amt_GetOfficeGroup(type), nullptr, 0, 0, nullptr);
    } else if (d2_HoverObject == d2_GetWindowObject(form, 1, first + 2)) {
      ob_AmtInfo(type, nullptr);
    }
  }
  d2_CloseForm(form);
  if (result) FTOnEvent(EVT_APPLICATION, nullptr, 1, type);
  return result;
}

void lc_RathausAmtsbewerbung() {
  PlayerRecord* me = lc_Me();
  if (!me) return;
  if (me->Stand < 2) {
    sv_MessageBox(5659, 1);
    return;
  }
  // A person who has already applied goes straight to the form of that office and cannot pick a
  // second one from the list.
  if (me->Amt3) {
    lc_RathausAmtsformular(me, me->Amt3);
    return;
  }
  amt_OpenOffice offices[MAX_LINES];
  int full = 0;
  int n = amt_ListOpenOfficesCount(me, 6, offices, &full);
  if (n <= 0) {
    // With no office to offer, full decides which of the two texts explains it.
    sv_MessageBox(full ? 5662 : 5658, 1);
    return;
  }
  const int form = lc_OpenForm("locations\\rathaus\\amtsbewerbung", "lc_RathausAmtsbewerbung");
  if (form < 0) return;
  auto rebuild = [&] {
    d2_SetForm(form, 1);
    io_Text("$C");
    io_Text(5657);
    d2_SetForm(form, 2);
    io_Text("$C");
    for (int i = 0; i < n; ++i) io_Text(5660, 525 + offices[i].type);
  };
  rebuild();
  while (MASTER(list_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    amt_OpenOffice now[MAX_LINES];
    const int m = amt_ListOpenOffices(me, 6, now);
    // Only a changed number of offices redraws the list; a negative result is ignored and the old
    // list stays.
    if (m != n && m >= 0) {
      n = m;
      memcpy(offices, now, sizeof offices);
      rebuild();
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (d2_HoverObject != d2_GetWindowObject(form, 2, i)) continue;
      // A successful application closes the list as well; after a cancelled or failed one the
      // player is back in it.
      if (lc_RathausAmtsformular(me, offices[i].type) == 1) {
        sv_MessageBox(5669, 1);
        sv_MasterLeave = 1;
      }
      break;
    }
  }
  d2_CloseForm(form);
}

// ------------------------------------------------------------ rooms

namespace {

bool allowed(int bit) { return FTIsContactAllowed(bit) != 0; }

// The row count is passed by hand in lc_HandleRathausHalle, so a row added here needs the 3 there
// raised too.
const lc_RoomContact kHall[] = {
    {"contact_GEB_KAUFEN", 7088, 16, [](GebaeudeInst*) { return allowed(512); },
     [](GebaeudeInst*, ObjektInst*) { lc_RathausGebInfo(); }},
    {"contact_TAGESORDNUNG", 7092, 22, [](GebaeudeInst*) { return allowed(1024); },
     [](GebaeudeInst*, ObjektInst*) { ob_AmtListTagesordnung(); }},
    {"contact_AMT_INFO", 138, 22, [](GebaeudeInst*) { return allowed(2048); },
     [](GebaeudeInst*, ObjektInst*) { ob_AmtListInfo(); }},
};
// The three law books share one permission bit and differ in the number given to ob_Gesetzbuch.
// Citizenship also needs the player's own mark and Stand, asked each time the test runs.
// lc_HandleRathausKanzlei passes the count of 5.
const lc_RoomContact kChancellery[] = {
    {"ob_GESETZBUCH_STEUERN", 4145, 12, [](GebaeudeInst*) { return allowed(4096); },
     [](GebaeudeInst*, ObjektInst*) { ob_Gesetzbuch(274); }},
    {"ob_GESETZBUCH_STRAFRECHT", 4146, 12, [](GebaeudeInst*) { return allowed(4096); },
     [](GebaeudeInst*, ObjektInst*) { ob_Gesetzbuch(273); }},
    {"ob_GESETZBUCH_VERFASSUNG", 4144, 12, [](GebaeudeInst*) { return allowed(4096); },
     [](GebaeudeInst*, ObjektInst*) { ob_Gesetzbuch(275); }},
    {"contact_BUERGERRECHT", 7086, 22, [](GebaeudeInst*) { return allowed(8192) && lc_BuergerrechtOffen(lc_Me()); },
     [](GebaeudeInst* g, ObjektInst*) { lc_RathausBuergerrecht(g); }},
    {"contact_BEWERBEN", 7084, 22, [](GebaeudeInst*) { return allowed(32768); },
     [](GebaeudeInst*, ObjektInst*) { lc_RathausAmtsbewerbung(); }},
};
// Opened by the player's office and not by a permission bit, so losing the council seat closes it.
const lc_RoomContact kTreasury[] = {
    {"ob_STADTKASSE", 5670, 22, [](GebaeudeInst*) { return lc_RatsMitglied(lc_Me()); },
     [](GebaeudeInst* g, ObjektInst*) { lc_RathausKasseAnzeigen(g); }},
};

// The developers' keys of the hall: the town statistics and the taxes.
void hall_keys(GebaeudeInst*, ObjektInst*) {
  if (!main_GodMode) return;
  if (di_Key == 0x2F) sim_StatisticsPanel();
  else if (di_Key == 0x14) sim_TaxHistoryPanel();
}

}  // namespace

// The handler passes itself to lc_RunRoom as well, so it can be entered again with a null building
// and must return at once then. Only this room adds a key handler.
void lc_HandleRathausHalle(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  lc_RunRoom(g, room, lc_HandleRathausHalle, kHall, 3, hall_keys);
}
void lc_HandleRathausKanzlei(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleRathausKanzlei, kChancellery, 5);
}
void lc_HandleRathausKasse(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  lc_RunRoom(g, room, lc_HandleRathausKasse, kTreasury, 1);
}
