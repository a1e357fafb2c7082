// The build dialog: the building prototypes of one category that the
// player may own, with their prices; a click on one checks the money,
// hands over to the placement and, on a confirmed site, sends the
// construction to every machine as one action request.
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc_dialogs.h"
#include "lc_later.h"
#include "lc_placement.h"
#include "lc_sites.h"
#include "main.h"
#include "main_later.h"
#include "sv_box.h"
#include "sv_master.h"

// Lets the player pick a prototype and carries the choice through money check, placement and
// request, all inside the loop of lc_BauDialog. The list is drawn from the entries of lc_BauListe,
// and a click is matched back to its entry by object handle. A failure on the way returns to the
// open dialog; only a request that reaches CM_DONE closes it by itself. The chosen category
// outlives the dialog, so it is checked again at each opening.
const int lc_BauKategorien[LC_BAU_CATEGORIES] = {1, 3, 4, 6, 7, 8};

namespace {

enum {
  CAT_TOWN = 3, CAT_GUARD = 7, TYPE_TOWN_HALL = 15, TYPE_TAVERN = 6,
  ALLOWED = 1, ALLOWED_RELATED = 2,
  ACTION_BUILD = 64, EVT_DIALOG = 14,
  TXT_TITLE = 5127, TXT_CATEGORY_FIRST = 2086, TXT_PROT_NAME_FIRST = 1078, TXT_PROT_NAME_STEP = 14,
  ICON_PROT_FIRST = 1010, ICON_PROT_LAST = 1082, ICON_RELATED = 1190,
  WIN_TITLE = 1, WIN_CATEGORIES = 2, WIN_LIST = 3,
  KEY_ESCAPE = 0x01,
};
const char kForm[] = "BAUEN\\GEB_BAUEN";

// Null when the index lies outside the player table or its record is unused, so callers need only
// one test.
PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

int s_category = 1;   // kept for the next opening

// Runs frames until the request leaves the pending state. If the frame step ends the loop first,
// the result can still be CM_PENDING, so callers compare with CM_DONE rather than with CM_FAILED.
// A negative slot counts as failed at once.
int await(int slot) {
  if (slot < 0) return CM_FAILED;
  while (cm_GetRequestState(slot) == CM_PENDING && MASTER(nullptr, MF_SET_ROUND_LOOP)) {
  }
  return cm_GetRequestState(slot);
}

// Hands the dialog itself to the frame step; the running flag in lc_BauDialog makes that nested
// call return at once.
void bau_loop() { lc_BauDialog(); }

// icons, prices and entries run in parallel: index n means the same prototype in all three, and
// only the first count places are in use. highlighted is such an index, or -1. shown_category
// trails s_category, and a difference between them triggers the rebuild.
struct Dialog {
  int form = 0;
  int cat_buttons[LC_BAU_CATEGORIES];
  int icons[LC_BAU_ENTRIES];
  int prices[LC_BAU_ENTRIES];
  lc_BauEintrag entries[LC_BAU_ENTRIES];
  int count = 0;
  int shown_category = -1;
  int highlighted = -1;
};

// Relies on the old count to find the objects, so it has to run before count is overwritten. A
// handle of -1 marks an object that was never made.
void clear_list(Dialog& d) {
  for (int i = 0; i < d.count; ++i) {
    if (d.icons[i] >= 0) d2_KillObject(d.icons[i]);
    if (d.prices[i] >= 0) d2_KillObject(d.prices[i]);
    d.icons[i] = d.prices[i] = -1;
  }
  d.count = 0;
  d.highlighted = -1;
}

void build_list(Dialog& d, const PlayerRecord* me, int window) {
  clear_list(d);
  d.count = lc_BauListe(me, s_category, d.entries);
  for (int n = 0; n < d.count; ++n) {
    const lc_BauEintrag& e = d.entries[n];
    // Three columns, filled row by row: entry 4 goes to column 1, row 1, at x = 48 + 70 = 118 and
    // y = 15 + 90 = 105.
    const int x = 48 + 70 * (n % 3), y = 15 + 90 * (n / 3);
    d.icons[n] = d2_AddObject(x, y, e.greyed ? ICON_RELATED : ICON_PROT_FIRST + e.prot, window);
    d.prices[n] = -1;
    // A greyed entry gets neither name nor price; its price handle stays -1, which clear_list
    // skips.
    if (e.greyed) {
      if (d.icons[n] >= 0) d2_Objects[d.icons[n]].dark = 1;
      continue;
    }
    char name[128], money[64], line[256];
    // Prototype names are 14 text numbers apart: prototype 5 reads 1078 + 70 = 1148.
    io_TextToBuffer(name, TXT_PROT_NAME_FIRST + TXT_PROT_NAME_STEP * e.prot);
    if (d.icons[n] >= 0) snprintf(d2_Objects[d.icons[n]].help, sizeof d2_Objects[d.icons[n]].help, "%s", name);
    gm_FormatMoney(e.price, gm_CurrentTown, money, sizeof money);
    snprintf(line, sizeof line, "%s", money);
    d.prices[n] = ShowTxt(2 + 70 * (n % 3), 63 + 90 * (n / 3), line, window);
    if (d.prices[n] >= 0) {
      // The caption is wider than the 70 of a column, so it is centred in its width and reaches
      // into the neighbouring columns.
      d2_SetObjectWidth(d.prices[n], 140);
      d2_Objects[d.prices[n]].centred = 1;
    }
  }
}

void highlight_category(Dialog& d) {
  for (int i = 0; i < LC_BAU_CATEGORIES; ++i)
    if (d.cat_buttons[i] >= 0) d2_Objects[d.cat_buttons[i]].highlight = lc_BauKategorien[i] == s_category;
}

}  // namespace

// Town buildings need office 10 or 15, guard buildings a profession from 52 to 57; the other
// categories are open to any player. The dialog asks this for the buttons, for each click and for
// the remembered category, so the rule lives here alone.
bool lc_BauKategorieFrei(const PlayerRecord* p, int category) {
  if (!p) return false;
  if (category == CAT_TOWN) return p->Amt == 10 || p->Amt == 15;
  if (category == CAT_GUARD) return p->Beruf >= 52 && p->Beruf <= 57;
  return true;
}

// Walks the prototypes from 1 in ascending order and stops when out is full, so later ones are
// dropped rather than written past its end. Related prototypes are listed greyed with price 0, and
// any other permission result leaves the prototype out. Returns the number of entries written.
int lc_BauListe(const PlayerRecord* p, int category, lc_BauEintrag out[LC_BAU_ENTRIES]) {
  if (!p) return 0;
  int n = 0;
  for (int prot = 1; prot < GM_GEB_PROTS && n < LC_BAU_ENTRIES; ++prot) {
    const GebaeudeProt* gp = gm_GebProt(prot);
    if (!gp || !gp->Name[0] || gm_GetGebaeudeCategory(gp->Typ) != category) continue;
    const int allowed = gm_CheckGebaeudeErlaubnis(prot, p->Slot);
    if (allowed == ALLOWED) {
      if (gp->Typ == TYPE_TOWN_HALL || gp->Typ == TYPE_TAVERN) continue;
      out[n++] = lc_BauEintrag{prot, 0, gm_GetWeightedGebaeudeValue(p, prot)};
    } else if (allowed == ALLOWED_RELATED) {
      out[n++] = lc_BauEintrag{prot, 1, 0};
    }
  }
  return n;
}

// Fills a local request and copies it to out only when everything succeeded, so on a result of 0
// the caller's record is unchanged.
int lc_BauRequest(HandlungRequest* out, const PlayerRecord* p, int prot, int category, d3_Object* site,
                  const char* group) {
  if (!out || !p || !site) return 0;
  HandlungRequest req{};
  req.Typ = HE_GEBAEUDE_BAUEN;
  req.Owner = p->PlayerID;
  req.Target = p->PlayerID;
  req.Start = gm_Now;
  req.Flags = HE_FLAG_LOCAL;
  // The construction reads its payer, prototype and price from the first
  // words of the type data, the site, heading and group further on.
  const int32_t payer = category == CAT_TOWN ? gm_StadtHerr : p->PlayerID;
  // Worked out anew from player and prototype, by the same function that priced the list entry.
  const int32_t price = gm_GetWeightedGebaeudeValue(p, prot);
  const int32_t prot32 = prot;
  // Payer, prototype and price are 32-bit values at offsets 0, 4 and 8; the order and widths are
  // what the construction reads, so they cannot be changed on this side alone.
  memcpy(req.Daten + 0, &payer, 4);
  memcpy(req.Daten + 4, &prot32, 4);
  memcpy(req.Daten + 8, &price, 4);
  if (!lc_SetBauRequestSite(&req, site, group)) return 0;
  *out = req;
  return 1;
}

// Town buildings are checked against the treasury, the others against the player's own money.
// lc_BauRequest splits the payer by the same category, so the two have to change together.
bool lc_BauGeldPruefen(PlayerRecord* p, int category, int32_t price) {
  if (!p) return false;
  if (category == CAT_TOWN) {
    ObjektInst* treasury = gm_GetTreasury(1);
    if (!treasury) {
      sv_MessageBox(io_Literal("The town has no treasury."), 1);
      return false;
    }
    return sv_CheckCashIn(treasury, gm_ListOf(treasury), price, gm_CurrentTown) != 0;
  }
  return sv_CheckCash(p, price, gm_CurrentTown) != 0;
}

void lc_BauDialog() {
  static bool running;
  if (running) return;   // the loop's own entry on the frame stack
  PlayerRecord* me = current_player();
  if (!me) return;
  // Tested before the opening event is sent, so a refusal leaves no opening without its closing
  // event.
  if (!FTIsActionAllowed(ACTION_BUILD)) return;
  FTOnEvent(EVT_DIALOG, nullptr, 0, 0);
  static Dialog d;
  d = Dialog{};
  // Dialog{} leaves the arrays at 0, which the code treats as a usable handle; -1 marks them as
  // empty.
  for (int& h : d.icons) h = -1;
  for (int& h : d.prices) h = -1;
  d.form = d2_LoadForm(0, 0, kForm);
  if (d.form <= 0) {
    err_Messagef("lc_BauDialog(): cannot open the form %s", kForm);
    // The tutorial was told of the opening with 0, so the failed opening also has to report the
    // close with 1.
    FTOnEvent(EVT_DIALOG, nullptr, 1, 0);
    return;
  }
  running = true;
  d2_CenterForm(d.form);
  d2_SetForm(d.form, WIN_TITLE);
  io_Text(static_cast<int>(TXT_TITLE));
  const int cats = d2_GetFormWindow(d.form, WIN_CATEGORIES);
  const int list = d2_GetFormWindow(d.form, WIN_LIST);
  for (int n = 0; n < LC_BAU_CATEGORIES; ++n) {
    const int cat = lc_BauKategorien[n];
    char caption[128];
    io_TextToBuffer(caption, TXT_CATEGORY_FIRST + cat);
    // Text buttons, wider than the category pictures they stand for.
    d.cat_buttons[n] = cats >= 0 ? d2_OpenButton(8 + 90 * (n % 2), 15 + 90 * (n / 2), d2_FindBank("_BUTTON_RED"),
                                                 caption, cats)
                                 : -1;
    if (d.cat_buttons[n] >= 0) {
      d2_SetObjectWidth(d.cat_buttons[n], 84);
      if (!lc_BauKategorieFrei(me, cat)) {
        d2_Objects[d.cat_buttons[n]].dark = 1;
        d2_EnableObject(d.cat_buttons[n], 0);
      }
    }
  }
  // The player may have lost the office or profession since the last opening; category 1 is open
  // to everyone.
  if (!lc_BauKategorieFrei(me, s_category)) s_category = 1;
  highlight_category(d);
  if (list >= 0) {
    build_list(d, me, list);
    d.shown_category = s_category;
  }

  while (MASTER(bau_loop, MF_SET_PANEL_NOKEYS)) {
    if (di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != -1 && d2_HoverObject >= 0) {
      for (int n = 0; n < LC_BAU_CATEGORIES; ++n) {
        // A closed category is refused here as well, not only by its disabled button.
        if (d.cat_buttons[n] != d2_HoverObject || !lc_BauKategorieFrei(me, lc_BauKategorien[n])) continue;
        s_category = lc_BauKategorien[n];
        highlight_category(d);
      }
    }
    if (d.shown_category != s_category && list >= 0) {
      build_list(d, me, list);
      d.shown_category = s_category;
    }
    // Prototype pictures span 1010 to 1082. The picture for related prototypes, 1190, lies
    // outside, so a click on a greyed entry ends here.
    const bool icon_click = d2_Clicked >= ICON_PROT_FIRST && d2_Clicked <= ICON_PROT_LAST && d2_HoverObject >= 0;
    if (!icon_click) continue;
    int chosen = -1;
    // The entry is found by the object under the mouse, since the entry index is needed for its
    // price and highlight.
    for (int n = 0; n < d.count; ++n)
      if (d.icons[n] == d2_HoverObject && !d.entries[n].greyed) chosen = n;
    if (chosen < 0) continue;
    if (d.highlighted >= 0 && d.icons[d.highlighted] >= 0) d2_Objects[d.icons[d.highlighted]].highlight = 0;
    d.highlighted = chosen;
    d2_Objects[d.icons[chosen]].highlight = 1;
    const lc_BauEintrag e = d.entries[chosen];
    if (!lc_BauGeldPruefen(me, s_category, e.price)) continue;
    // Hidden rather than closed while the site is chosen, so list and selection survive; each
    // failure below has to show the form again before it continues.
    d2_ShowForm(d.form, 0);
    char group[LC_GROUP_NAME_SIZE] = {};
    d3_Object* site = lc_GebaeudeAusrichten(e.prot, group, sizeof group);
    if (!site) {
      d2_ShowForm(d.form, 1);
      continue;
    }
    HandlungRequest req;
    if (!lc_BauRequest(&req, me, e.prot, s_category, site, group)) {
      d2_ShowForm(d.form, 1);
      continue;
    }
    // Posted and waited for: a refused construction is said, not lost.
    const int slot = cm_RequestCreateHE(&req);
    // Anything but CM_DONE counts as a refusal, including a wait that was cut short while pending.
    if (await(slot) != CM_DONE) {
      char name[128];
      io_TextToBuffer(name, TXT_PROT_NAME_FIRST + TXT_PROT_NAME_STEP * e.prot);
      err_Messagef("lc_BauDialog(): the construction of %s was refused", name);
      sv_MessageBox(io_Literal("The construction could not be started."), 1);
      d2_ShowForm(d.form, 1);
      continue;
    }
    // Only success leaves the loop from here, with the form still hidden until it is closed below.
    sv_MasterLeave = 1;
  }
  // The list objects go before the form that holds their window. Clearing running is what allows
  // the dialog to open again, so every exit after it was set has to pass through here.
  clear_list(d);
  d2_CloseForm(d.form);
  d.form = 0;
  running = false;
  FTOnEvent(EVT_DIALOG, nullptr, 1, 0);
}
