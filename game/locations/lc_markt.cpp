// The market place in the town (its stands, notice board and tribune are
// contacts of the town scene) and the counting room's map table with the
// neighbour towns' market information.
#include "lc_markt.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_market.h"
#include "io.h"
#include "lc.h"
#include "lc_gebaeude.h"
#include "lc_later.h"
#include "lc_rooms.h"
#include "lc_stadt.h"
#include "main_menu.h"
#include "ob_briefe.h"
#include "ob_handel.h"
#include "ob_meisterbrief.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "sv_view.h"

namespace {

// ICONS is a base, not one picture: a ware's icon is ICONS plus its prototype number, so prototype
// 10 draws picture 216.
constexpr int STYLE_MARKET = 16, STAND_MODE = 9, PROT_TRADING_POST = 71, PROT_BUY_STORE = 475,
              PROT_SELL_STORE = 476, WORK = 0x200, EVT_STAND = 23, EVT_STAND_LEFT = 24,
              TXT_INFO_TITLE = 5673, TXT_INFO_BUYS = 5674, TXT_INFO_SELLS = 5675, TXT_INFO_TOWN = 5676,
              TXT_TABLE = 5672, PIC_CELL = 1226, PIC_FRAME = 1227, ICONS = 206;

// The last column decides what a click does. A positive value is the prototype number of the stand
// looked up below the market place, and the negative ones stand for the board and the tribune.
// Zero must stay unused, because lc_MarktKlick returns it for no match.
const lc_MarktContact kContacts[LC_MARKT_CONTACTS] = {
    {"ob_MARKTSTAND_TISCHLER_SCHMIEDE", 2443, 146}, {"ob_MARKTSTAND_STEINMETZ_WIRT", 2445, 147},
    {"ob_MARKTSTAND_PARFUM_KRAEUTER", 2447, 148},   {"ob_MARKTSTAND_ROHSTOFFE", 2449, 149},
    {"ob_MARKTSTAND_IMPORTEUR", 2451, 150},         {"ob_MARKTSTAND_KIRCHE", 2453, 151},
    {"ob_SCHWARZES_BRETT", 2455, LC_MARKT_BOARD},    {"ob_TRIBUENE", 137, LC_MARKT_TRIBUNE},
};

// Both bodies are empty because the work of the two dialogs stands in the while loops that hand
// these functions to MASTER.
void table_loop() {}
void info_loop() {}

}  // namespace

const lc_MarktContact* lc_MarktContacts() { return kContacts; }

int lc_MarktKlick(const char* name) {
  if (!name) return 0;
  for (const lc_MarktContact& c : kContacts)
    if (strcmp(name, c.dummy) == 0) return c.what;
  // The board's contact dummy opens it too.
  if (strcmp(name, "contact_ob_SCHWARZES_BRETT") == 0) return LC_MARKT_BOARD;
  return 0;
}

// lc_CurRaum holds the stand while ob_Handel runs and is null again on return. When the market
// place has no object of that number, the panel is skipped but the two closing events are still
// posted.
void lc_OpenMarktstand(GebaeudeInst* markt, int n) {
  if (!markt) return;
  sv_ResetHover();
  lc_CurRaum = gm_FindFirstObjekt(gm_ListOf(markt), 2, GM_OK_PROT, n, GM_OK_DEEP);
  if (ObjektInst* stand = lc_CurRaum) {
    FTOnEvent(EVT_STAND, stand, 0, n);
    // The panel leaves by returning; the stand is left with it.
    while (lc_CurRaum) {
      ob_Handel(markt, STAND_MODE);
      lc_CurRaum = nullptr;
    }
  }
  FTOnEvent(EVT_STAND_LEFT, nullptr, 0, n);
  FTOnEvent(EVT_STAND, lc_CurRaum, 1, n);
  lc_CurRaum = nullptr;
}

// Binds the status texts anew on each call, then looks at the click. A click on
// ob_MARKTSTAND_KIRCHE, for example, gives 151 and opens the stand with that number.
void lc_HandleMarktplatz(GebaeudeInst* markt) {
  if (!markt) return;
  d3_Object* bound[LC_MARKT_CONTACTS];
  for (int i = 0; i < LC_MARKT_CONTACTS; ++i)
    bound[i] = RegisterStatusText(kContacts[i].dummy, kContacts[i].text, STYLE_MARKET);
  d3_Object* clicked = sv_ClickedObject;
  if (!clicked) return;
  int what = lc_MarktKlick(clicked->Name);
  if (!what) return;
  // Only an object the step bound (or the board's own dummy) counts.
  bool mine = strcmp(clicked->Name, "contact_ob_SCHWARZES_BRETT") == 0;
  // The name alone is not enough: the clicked object must be the very one a binding returned.
  // Bindings can be null, when a contact was not bound, and are passed over.
  for (d3_Object* o : bound) mine = mine || (o && o == clicked);
  if (!mine) return;
  // The click is used up before the dialog opens, so the next step does not open it again. The
  // returns above leave a foreign click in place.
  sv_ClickedObject = nullptr;
  if (what == LC_MARKT_BOARD) ob_PamphletBrett();
  else if (what == LC_MARKT_TRIBUNE) ob_Barde();
  else lc_OpenMarktstand(markt, what);
}

// ------------------------------------------------------------ map table

namespace {

bool german() { return io_GetLanguage() == IO_GERMAN; }

}  // namespace

const char* lc_KartentischModel(bool german_language, bool scene_has_german) {
  return german_language && scene_has_german ? "ob_KARTENTISCH_germ" : "ob_KARTENTISCH";
}

// The outer loop walks the store, so the result keeps its order, and the break takes each object
// once even if several market entries match. Two objects of one prototype still give two results.
// A null store or a town outside the market table gives 0.
int lc_StadtinfoWaren(const ObjektInst* store, int town, int32_t* out, int max) {
  int n = 0;
  if (!store || town < 0 || town >= GM_MARKET_TOWNS) return 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(const_cast<ObjektInst*>(store))); o && n < max; o = gm_NextObjekt(o)) {
    for (const MarktWare& w : gm_Markt[town].Goods)
      if (w.ObjProt && w.ObjProt == o->ObjProt && w.ProdTown > 0) {
        out[n++] = o->ObjProt;
        break;
      }
  }
  return n;
}

// Draws one cell with x and y as its top left corner: the icon sits 2 pixels in, and the price,
// formatted for the given town, stands in the frame below it.
void lc_DrawStadtinfoWare(int x, int y, int window, int prot, int town) {
  d2_AddObject(x, y, PIC_CELL, window);
  d2_AddObject(x + 2, y + 2, ICONS + prot, window);
  d2_AddObject(x + 3, y + 53, PIC_FRAME, window);
  char money[64];
  gm_FormatMoney(static_cast<int32_t>(gm_GetMarketPrice(prot, town)), town, money, sizeof money);
  ShowTxt(x + 7, y + 58, money, window);
}

// The partner town is the first number in the post's data. It must be at least 1 and have a name,
// otherwise nothing opens.
void lc_ShowStadtinfo(GebaeudeInst* post) {
  if (!post || post->Prot != PROT_TRADING_POST) return;
  const int town = gm_GetI32(post->Daten, 0);
  if (town < 1 || town >= LC_TOWNS || !init_StadtRecords[town].Name[0]) return;
  if (d3_Object* corner = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_Kartentisch_RECHTS_UNTEN"))
    sv_FlyToObject(corner);
  int form = -1;
  while (MASTER(info_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    // The form is filled once, on the first pass; later passes only wait for the right click or
    // the cancel button.
    if (form >= 0) continue;
    form = lc_OpenForm("Handel\\Handel_Stadtinfo", "lc_ShowStadtinfo");
    if (form < 0) {
      sv_MasterLeave = 1;
      continue;
    }
    d2_SetForm(form, 1);
    io_Text(TXT_INFO_TITLE);
    d2_SetForm(form, 5);
    io_Text(TXT_INFO_TOWN, static_cast<const char*>(init_StadtRecords[town].Name), gm_Markt[town].Population);
    const int stores[2] = {PROT_BUY_STORE, PROT_SELL_STORE};
    const int windows[2] = {3, 4}, titles[2] = {TXT_INFO_BUYS, TXT_INFO_SELLS};
    for (int s = 0; s < 2; ++s) {
      d2_SetForm(form, windows[s]);
      io_Text(titles[s]);
      ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(post), 2, GM_OK_PROT, stores[s], GM_OK_DEEP);
      int32_t goods[16];
      // The limit of 16 matches the array and makes at most four rows of four cells.
      const int n = lc_StadtinfoWaren(store, town, goods, 16);
      const int win = d2_GetFormWindow(form, windows[s]);
      // Four cells to a row: the sixth ware (i = 5) lands in column 1, row 1, at x 74, y 110.
      for (int i = 0; i < n; ++i) lc_DrawStadtinfoWare(14 + 60 * (i % 4), 30 + 80 * (i / 4), win, goods[i], town);
    }
  }
  if (form >= 0) d2_CloseForm(form);
  if (d3_Object* table = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "ob_KARTENTISCH")) sv_FlyToObject(table);
}

// Creates one map point for each named town and owns these points until the end, where they are
// removed again. Town t sits at index t - 1 in both arrays, and a null entry means no point.
void lc_ShowKartentisch() {
  d3_Object* points[LC_TOWNS - 1] = {};
  char names[LC_TOWNS - 1][48] = {};
  sv_ReleaseStatusTexts();
  for (int t = 1; t < LC_TOWNS; ++t) {
    if (!init_StadtRecords[t].Name[0]) continue;
    points[t - 1] = main_CreateStadtPunkt(init_StadtRecords[t].Name);
    if (!points[t - 1]) continue;
    snprintf(names[t - 1], sizeof names[t - 1], "stadt_%s", init_StadtRecords[t].Name);
    // The point takes the name that RegisterStatusText is given below, so the two must stay equal.
    snprintf(points[t - 1]->Name, sizeof points[t - 1]->Name, "%s", names[t - 1]);
  }
  while (MASTER(table_loop, 0x677D7)) {
    sv_ClickedObject = nullptr;
    // The text argument carries the address of the town's name here, where the market contacts
    // pass a text number.
    for (int t = 1; t < LC_TOWNS; ++t)
      if (points[t - 1]) RegisterStatusText(names[t - 1], reinterpret_cast<intptr_t>(init_StadtRecords[t].Name), 0);
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (!di_Buttons[DI_LPRESSED]) continue;
    d3_Object* hover = d3_PickObject(d2_PointerX, d2_PointerY, 96, 0);
    for (int i = 0; i < LC_TOWNS - 1; ++i) {
      if (!points[i] || hover != points[i]) continue;
      // The point leads back to a building: index 2 is town 3, so the trading post whose data
      // starts with 3 is shown. A town without a trading post shows nothing.
      for (int k = 0; lpGebaeudeINST && k < GM_GEB_INST; ++k) {
        GebaeudeInst* g = &lpGebaeudeINST[k];
        if (g->Prot == PROT_TRADING_POST && gm_GetI32(g->Daten, 0) == i + 1) lc_ShowStadtinfo(g);
      }
    }
  }
  sv_ReleaseStatusTexts();
  // The loop variable is a reference, so the array entry itself is cleared.
  for (d3_Object*& p : points)
    if (p) {
      d3_RemoveObject(p);
      p = nullptr;
    }
  sv_ClearStatusTexts();
  sv_RestoreCamera();
}

namespace {

// The table model on show, set only while lc_HandleKartenraum runs its room, so that open_table
// can hide it.
d3_Object* s_table;

void open_transport(GebaeudeInst* g, ObjektInst*) { ob_HandelEinkauf(g); }
void open_store(GebaeudeInst* g, ObjektInst*) { ob_LagerOptionen(g); }
void open_certificate(GebaeudeInst* g, ObjektInst*) { ob_Meisterbrief(g); }
// Hides the table model while the map is open and shows it again afterwards.
void open_table(GebaeudeInst*, ObjektInst*) {
  if (s_table) d3_ShowObject(s_table, 0);
  lc_ShowKartentisch();
  if (s_table) d3_ShowObject(s_table, 1);
}
// Gates all four contacts of the room on the WORK bit of the access rights.
bool works(GebaeudeInst*) { return (lc_Access() & WORK) != 0; }

// Not constant, because the table's dummy name is replaced on each entry to the room. That is done
// by index, so the table must stay the fourth entry.
lc_RoomContact s_contacts[4] = {
    {"contact_TRANSPORT", 7004, 21, works, open_transport},
    {"contact_LAGER", 7000, 14, works, open_store},
    {"ob_MEISTERBRIEF", 2369, 22, works, open_certificate},
    {"ob_KARTENTISCH", TXT_TABLE, 22, works, open_table},
};

void kartenraum_step(GebaeudeInst* g, ObjektInst*) { lc_HandleEinkaufContact(g); }

}  // namespace

void lc_HandleKartenraum(GebaeudeInst* g, ObjektInst* room) {
  if (!g) return;   // the loop's own entry on the frame stack
  d3_Object* germ = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "ob_KARTENTISCH_germ");
  d3_Object* plain = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "ob_KARTENTISCH");
  // In German without the German model in the scene, this falls back to the plain one.
  const char* shown = lc_KartentischModel(german(), germ != nullptr);
  const bool use_germ = strcmp(shown, "ob_KARTENTISCH_germ") == 0;
  if (germ) d3_ShowObject(germ, use_germ);
  if (plain) d3_ShowObject(plain, !use_germ);
  // Contact and model must be set before lc_RunRoom, which works with both.
  s_contacts[3].dummy = shown;
  s_table = use_germ ? germ : plain;
  lc_RunRoom(g, room, lc_HandleKartenraum, s_contacts, 4, kartenraum_step);
  // Cleared so that no pointer to a scene object outlives the room.
  s_table = nullptr;
}
