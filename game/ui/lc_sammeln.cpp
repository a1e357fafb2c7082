// The collecting searches: up to six persons selected in the room go out
// together to collect herbs or to catch animals, as one timed action of
// the building; the dialog shows who is out for each good and the store
// the catch goes to.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc_dialogs.h"
#include "main.h"
#include "main_later.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_playerbar.h"
#include "sv_view.h"

namespace {

// Drives one dialog loop for both searches, told apart by a Search record of action type and text
// numbers. Each round refreshes the slot grid from the store, labels the buttons from the actions
// in Handlungen, and turns a click into a request built from sv_CharacterSelection.
// lc_SammelRequest writes the person count and the good into the action's data, and
// lc_CountSammler reads them back there, so both must keep the same byte layout.
enum {
  HE_KRAEUTER_SAMMELN = 20, HE_GETIER_FANGEN = 21, TYPE_BAKERY = 8,
  TXT_NAME_FIRST = 2151, TXT_NOBODY = 5145,
  ICON_FIRST = 206, WIN_GRID = 1, WIN_LIST = 2, WIN_TITLE = 3, BUTTON_PITCH = 80, BUTTON_TOP = 25,
};
const char kForm[] = "HANDEL\\HANDEL_SUCHEN";

// one and several are text numbers for the button label, used with one person out and with more;
// both are given the count, then the good's name.
struct Search {
  int type, title, one, several;
};
const Search kHerbs = {HE_KRAEUTER_SAMMELN, 5142, 5143, 5144};
const Search kAnimals = {HE_GETIER_FANGEN, 5150, 5151, 5152};

// Keeps MASTER running while the request is pending. If MASTER ends first, the result can still be
// CM_PENDING, so callers must test for CM_DONE.
int await(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
  }
  return cm_GetRequestState(slot);
}

PlayerRecord* occupant_of(const GebaeudeInst* g) { return g ? gm_GetPlayerBySlot(g->Occupant) : nullptr; }

// With a null building the handler returns at once, so a call through these cannot open the dialog
// again.
void herbs_loop() { lc_HandleKraeuterSuche(nullptr, nullptr); }
void animals_loop() { lc_HandleTierSuche(nullptr, nullptr); }

void run(GebaeudeInst* g, ObjektInst* room, const Search& s, void (*loop)()) {
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, static_cast<int>(OBJ_STOCK), GM_OK_DEEP);
  if (sv_CheckGebBlocked(g)) return;
  int goods[3];
  const int n = lc_SammelGueter(g, s.type, goods);
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("lc_HandleKraeuterSuche(): cannot open the form %s", kForm);
    return;
  }
  d2_CenterForm(form);
  d2_SetForm(form, WIN_TITLE);
  io_Text(s.title);
  sv_ShowPlayerBar(g, 0);
  // Only forgets the object handles and kills nothing, so it comes before the grid's first draw
  // and again after the form is closed.
  init_ResetHandelListen();
  const int list = d2_GetFormWindow(form, WIN_LIST);
  int buttons[3] = {-1, -1, -1};
  for (int i = 0; i < n && list >= 0; ++i) {
    // Centres a button 256 wide: a window of 400 gives x = 72, leaving 72 on the right.
    const int x = d2_Windows[list].width / 2 - 128;
    buttons[i] = d2_OpenButton(x, BUTTON_TOP + BUTTON_PITCH * i, ICON_FIRST + goods[i], "", list);
    if (buttons[i] >= 0) d2_SetObjectWidth(buttons[i], 256);
  }
  while (MASTER(loop, MF_SET_PANEL)) {
    // Must come before the drawing, which takes its goods and bars from here; a null store simply
    // empties the grid.
    lc_InitSlotRaster(g, store);
    lc_DrawSlotRaster(form, WIN_GRID, 0, g);
    for (int i = 0; i < n; ++i) {
      if (buttons[i] < 0) continue;
      const int out = lc_CountSammler(g, s.type, goods[i]);
      const int name = TXT_NAME_FIRST + 2 * goods[i];
      char label[256];
      if (out == 0) io_TextToBuffer(label, "%s", name);
      else if (out == 1) io_TextToBuffer(label, s.one, 1, name);
      else io_TextToBuffer(label, s.several, out, name);
      d2_SetButtonTxt(buttons[i], label);
    }
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (buttons[i] != d2_HoverObject) continue;
      int count = 0;
      HandlungRequest req = lc_SammelRequest(g, room, s.type, goods[i], &count);
      if (!count) {
        sv_MessageBox(TXT_NOBODY, SV_BOX_TIMEOUT);
        break;
      }
      // An action without its handlers would send the persons nowhere.
      if (he_TypeNotBuilt(s.type)) {
        err_Messagef("lc_HandleKraeuterSuche(): the action type %i is not built yet", s.type);
        break;
      }
      snd_WorkerCommandComment();
      sv_ResetHover();
      if (await(cm_RequestCreateHE(&req)) != CM_DONE)
        err_Messagef("lc_HandleKraeuterSuche(): the search for %i was refused", goods[i]);
      break;
    }
  }
  sv_ResetHover();
  sv_HidePlayerBar();
  d2_CloseForm(form);
  init_ResetHandelListen();
}

}  // namespace

// out[2] is filled even when 2 is returned, so callers must go by the count. For herbs, a level 1
// building gets 452 and 453, level 2 adds 454, and a bakery stays at two.
int lc_SammelGueter(const GebaeudeInst* g, int action_type, int out[3]) {
  if (action_type == HE_GETIER_FANGEN) {
    out[0] = 449, out[1] = 450, out[2] = 451;
    return 3;
  }
  out[0] = 452, out[1] = 453, out[2] = 454;
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return !gp || gp->Typ == TYPE_BAKERY || gp->Level < 2 ? 2 : 3;
}

// Adds up persons, not actions: searches of 3 and 2 for the same good give 5.
int lc_CountSammler(const GebaeudeInst* g, int action_type, int good) {
  if (!g) return 0;
  int n = 0;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != action_type || h.Target != g->GebID) continue;
    uint16_t p;
    memcpy(&p, h.Data + 2, 2);
    if (p == good) n += h.Data[0];
  }
  return n;
}

// With nobody selected the request is still filled in, so the caller must check count before
// sending it.
HandlungRequest lc_SammelRequest(GebaeudeInst* g, ObjektInst* room, int action_type, int good, int* count) {
  HandlungRequest req{};
  int n = 0;
  memset(req.Teilnehmer, 0xFF, sizeof req.Teilnehmer);
  // The first six selected, in person order.
  for (const PlayerRecord& p : gm_Players) {
    if (n >= LC_MAX_COLLECTORS) break;
    // The range tests stand before the lookup because Slot indexes sv_CharacterSelection.
    if (p.Slot == GM_NO_SLOT || p.Slot >= GM_PLAYERS || !sv_CharacterSelection[p.Slot]) continue;
    req.Teilnehmer[n++] = p.PlayerID;
  }
  if (count) *count = n;
  const PlayerRecord* occupant = occupant_of(g);
  req.Typ = static_cast<uint8_t>(action_type);
  req.Owner = occupant ? occupant->PlayerID : -1;
  req.Target = g ? g->GebID : -1;
  req.Start = gm_Now;
  req.Flags = 1;
  // Layout: byte 0 the count, bytes 2 and 3 the good in host order (452 is C4 01 on a
  // little-endian machine), bytes 4 to 7 the room's ObjID or -1.
  req.Daten[0] = static_cast<uint8_t>(n);
  const uint16_t p16 = static_cast<uint16_t>(good);
  memcpy(req.Daten + 2, &p16, 2);
  const int32_t room_id = room ? room->ObjID : -1;
  memcpy(req.Daten + 4, &room_id, 4);
  return req;
}

void lc_HandleKraeuterSuche(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  run(g, room, kHerbs, herbs_loop);
}

void lc_HandleTierSuche(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;
  run(g, room, kAnimals, animals_loop);
}
