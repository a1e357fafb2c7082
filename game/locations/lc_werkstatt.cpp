// The working rooms of the craft buildings: each binds its status texts
// to the room's contact dummies (by the rights the player has here) and
// opens the production dialog, the storage options, the trade panel, the
// personnel book, the master's certificate or a collecting search when its
// contact is clicked. Visitors see only the purchase contact.
#include <cstring>

#include "buch.h"
#include "d3.h"
#include "ft.h"
#include "gm.h"
#include "lc.h"
#include "lc_dialogs.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "main_later.h"
#include "ob_handel.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_playerbar.h"

namespace {

// WORK and MANAGE are bits of sv_CurAccessFlags. The C_ values index the objects array in run_room
// and therefore must run from 0 without gaps; C_NONE stays last, as it is both that array's size
// and the filler for unused click places.
enum {
  WORK = 0x200, MANAGE = 0x400,
  C_PRODUCTION = 0, C_STORAGE, C_TRANSPORT, C_BOOK, C_CERTIFICATE, C_COLLECT, C_NONE,
};

// What a row registers: dummy, status text and style, and in what the C_ value that decides the
// right needed and the dialog opened.
struct Contact {
  const char* dummy;
  int text;
  int style;
  int what;
};

// The room's contacts in the order they are registered; the click order
// is the room's own.
struct Room {
  int type;
  lc_RaumHandler handler;
  // Rooms with five contacts leave the sixth zeroed. Its what is then 0, the same as C_PRODUCTION,
  // so an unused row is known by its null dummy and not by what.
  Contact contacts[6];
  int click_order[6];
  // With both flags false the purchase contact comes between registering and the click check. They
  // are not meant to be true together: the contact would then be handled twice a frame.
  bool purchase_first;   // the purchase contact before the contacts are registered
  bool purchase_last;    // after the click checks
};

const Contact kStorage = {"contact_LAGER", 7000, 14, C_STORAGE};
const Contact kTransport = {"contact_TRANSPORT", 7004, 21, C_TRANSPORT};
const Contact kBook = {"ob_PERSONALBUCH", 2251, 12, C_BOOK};
const Contact kCollect = {"contact_SAMMELN", 5141, 22, C_COLLECT};
Contact certificate(int style) { return {"ob_MEISTERBRIEF", 2369, style, C_CERTIFICATE}; }
Contact production(const char* dummy, int text) { return {dummy, text, 19, C_PRODUCTION}; }

// The handler in a row must be the function that asks for that row's type, because run_room passes
// it to MASTER as the loop's identity. A contact missing from click_order would show its text but
// never open.
const Room kRooms[] = {
    {116, lc_HandleSchmiede,
     {kStorage, production("contact_PRODUKTION_SCHMIEDEN", 7094), kTransport, kBook, certificate(22)},
     {C_STORAGE, C_PRODUCTION, C_TRANSPORT, C_BOOK, C_CERTIFICATE, C_NONE}, false, true},
    {133, lc_HandleTischlerei,
     {production("contact_PRODUKTION_TISCHLER", 7098), kStorage, kTransport, certificate(12), kBook},
     {C_PRODUCTION, C_TRANSPORT, C_BOOK, C_STORAGE, C_CERTIFICATE, C_NONE}, false, false},
    {155, lc_HandleSteinmetz,
     {production("contact_PRODUKTION_STEINMETZ", 7096), certificate(22), kStorage, kTransport, kBook},
     {C_PRODUCTION, C_TRANSPORT, C_BOOK, C_STORAGE, C_CERTIFICATE, C_NONE}, true, false},
    {280, lc_HandleParfumerie,
     {kCollect, production("contact_PRODUKTION_PARFUMERIE", 7066), kStorage, kTransport, certificate(22), kBook},
     {C_PRODUCTION, C_TRANSPORT, C_BOOK, C_STORAGE, C_COLLECT, C_CERTIFICATE}, false, false},
    {207, lc_HandleMischerei,
     {kCollect, production("contact_PRODUKTION_MISCHEN", 7064), certificate(22), kBook, kStorage, kTransport},
     {C_PRODUCTION, C_TRANSPORT, C_BOOK, C_STORAGE, C_COLLECT, C_CERTIFICATE}, false, false},
    {302, lc_HandleBrauerei,
     {production("contact_PRODUKTION_BRAUEN", 7104), certificate(22), kBook, kTransport, kStorage},
     {C_BOOK, C_STORAGE, C_CERTIFICATE, C_PRODUCTION, C_TRANSPORT, C_NONE}, false, false},
};

// The tutorial's contact bits of the forge.
int tutorial_bit(int what) {
  switch (what) {
    case C_PRODUCTION: return 32;
    case C_STORAGE: return 16;
    case C_TRANSPORT: return 256;
    case C_BOOK: return 64;
    case C_CERTIFICATE: return 128;
    // The collecting search has no bit here; the forge, the one room that asks, has no such
    // contact.
    default: return 0;
  }
}

// Takes the C_ value of the clicked contact. Each dialog runs to its end before this returns, so
// the room's loop stands still meanwhile.
void open_contact(int what, GebaeudeInst* g, ObjektInst* room) {
  switch (what) {
    case C_PRODUCTION: lc_HandleProduktion(g); break;
    case C_STORAGE: ob_LagerOptionen(g); break;
    case C_TRANSPORT: ob_HandelEinkauf(g); break;
    case C_BOOK: buch_Personalbuch(g, "ob_PERSONALBUCH"); break;
    case C_CERTIFICATE: ob_Meisterbrief(g); break;
    case C_COLLECT: lc_HandleKraeuterSuche(g, room); break;
    default: break;
  }
}

// The player's own workplace: its workers are listed in the player bar.
bool own_workplace(const GebaeudeInst* g) {
  // The GM_NO_SLOT test comes first because a player record can carry that value as well; an empty
  // building would otherwise match it. The range of main_CurPlayer is tested before it is used as
  // an index.
  return g && g->Occupant != GM_NO_SLOT && main_CurPlayer >= 0 && main_CurPlayer < GM_PLAYERS &&
         g->Occupant == gm_Players[main_CurPlayer].Slot;
}

// One loop for the six craft rooms. Contacts are registered anew each frame, so a change in rights
// or in the tutorial shows at once. The table row decides where in the frame the purchase contact
// is handled.
void run_room(const Room& r, GebaeudeInst* g, ObjektInst* room) {
  sv_ReleaseStatusTexts();
  const bool forge = r.type == 116;
  const bool own = own_workplace(g);
  if (own) sv_ShowPlayerBar(g, 0);
  while (MASTER(reinterpret_cast<sv_LoopFn>(r.handler), MF_SET_TOWN)) {
    if (r.purchase_first) lc_HandleEinkaufContact(g);
    // Entries stay null for contacts the player may not use, and the click check skips them.
    d3_Object* objects[C_NONE] = {};
    for (const Contact& c : r.contacts) {
      if (!c.dummy) continue;
      // Producing and collecting need the work right; storage, trade, book and certificate need
      // the managing right. A player with WORK alone sees just the first group.
      const int bit = c.what == C_PRODUCTION || c.what == C_COLLECT ? WORK : MANAGE;
      if (!(sv_CurAccessFlags & bit)) continue;
      if (forge && !FTIsContactAllowed(tutorial_bit(c.what))) continue;
      objects[c.what] = RegisterStatusText(c.dummy, c.text, c.style);
    }
    if (!r.purchase_first && !r.purchase_last) lc_HandleEinkaufContact(g);
    if (sv_ClickedObject) {
      for (int what : r.click_order) {
        // The null test matters as much as the comparison: it separates a contact that was not
        // registered from the object clicked.
        if (what == C_NONE || !objects[what] || objects[what] != sv_ClickedObject) continue;
        // The click is used up before the dialog starts, so that it is not still standing when the
        // purchase contact is handled later in the frame.
        sv_ClickedObject = nullptr;
        open_contact(what, g, room);
        // A dialog that showed the bar closed it with its own.
        if (own) sv_ShowPlayerBar(g, 0);
        break;
      }
    }
    if (r.purchase_last) lc_HandleEinkaufContact(g);
  }
  if (own) sv_HidePlayerBar();
  if (forge) sv_ReleaseStatusTexts();
}

const Room& room_of(int type) {
  for (const Room& r : kRooms)
    if (r.type == type) return r;
  // An unknown type falls back to the first row, the forge. The handlers below pass only types
  // found in the table.
  return kRooms[0];
}

}  // namespace

void lc_HandleSchmiede(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  run_room(room_of(116), g, room);
}
void lc_HandleTischlerei(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run_room(room_of(133), g, room);
}
void lc_HandleSteinmetz(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run_room(room_of(155), g, room);
}
void lc_HandleParfumerie(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run_room(room_of(280), g, room);
}
void lc_HandleMischerei(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run_room(room_of(207), g, room);
}
void lc_HandleBrauerei(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run_room(room_of(302), g, room);
}

void lc_HandleTeiche(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  sv_ReleaseStatusTexts();
  const bool own = own_workplace(g);
  if (own) sv_ShowPlayerBar(g, 0);
  while (MASTER(reinterpret_cast<sv_LoopFn>(lc_HandleTeiche), MF_SET_TOWN)) {
    // Without the work right the frames go on, but nothing is registered and the pond cannot be
    // clicked.
    if (!(sv_CurAccessFlags & WORK)) continue;
    // The glass and the terrarium only get their texts; their objects are not kept, so a click on
    // them does nothing here.
    RegisterStatusText("ob_FLIEGENGLAS", 2597, 22);
    RegisterStatusText("ob_TERRARIUM", 2605, 22);
    d3_Object* pond = RegisterStatusText("ob_TEICH", 2595, 22);
    // pond is tested first because a dummy that was not registered and a frame without a click are
    // both null and would compare equal.
    if (pond && sv_ClickedObject == pond) {
      sv_ClickedObject = nullptr;
      lc_HandleTierSuche(g, room);
      // The search may have closed the bar, so it is opened again for the player's own building.
      if (own) sv_ShowPlayerBar(g, 0);
    }
  }
  if (own) sv_HidePlayerBar();
}

// A room without contacts: the loop only keeps frames running until MASTER ends it.
void lc_HandleRaumLeer(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  (void)room;
  sv_ReleaseStatusTexts();
  while (MASTER(reinterpret_cast<sv_LoopFn>(lc_HandleRaumLeer), MF_SET_TOWN)) {
  }
}
