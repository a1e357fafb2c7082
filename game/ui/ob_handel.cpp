// The trade panel: a building's goods stock as a slot grid beside the
// player's carts that stand there. The player moves goods between the stock
// and the carts, pays or is paid the prices, sends carts on transports to
// another building, buys, repairs and sells carts, and throws goods away.
// Every change goes out as a command; the panel keeps only what it shows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "tb.h"
#include "ft.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_stadt.h"
#include "lc_dialogs.h"
#include "lc_gebaeude.h"
#include "main.h"
#include "main_later.h"
#include "ob_filter.h"
#include "ob_handel.h"
#include "ob_items.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "ob_landkarte.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "txt.h"

namespace {

// The panel keeps its state in s_p, and each frame reads the stock and the carts again, redraws
// them and then acts on clicks. Amounts entered in stock cells are carried at the cursor and move
// when a cart picture is clicked; amounts entered on cart icons move when the stock window is
// clicked. Refreshing must come before click handling, since it decides whether stock or cart
// goods are chosen and which rows still hold a cart. Goods, repairs and escort changes are sent as
// commands, so what the panel shows changes once the game data does.
enum {
  TXT_OWN = 201, TXT_FOREIGN = 202, TXT_SEND_TITLE = 203, TXT_REMOTE = 204, TXT_SELL = 205,
  TXT_BTN_SEND = 206, TXT_BTN_REPAIR = 207, TXT_BTN_NEW = 208, TXT_BTN_SELL = 209, TXT_THROW_QUESTION = 210,
  TXT_REPAIR_CONFIRM = 218, TXT_CART_NOTE = 219, TXT_BUSY = 220, TXT_ESCORT_PAID = 224, TXT_ESCORT = 225,
  TXT_POST_BIG_ONLY = 230, TXT_FILTER_REFUSES = 232, TXT_BARGAIN_BUY = 233, TXT_BARGAIN_SELL = 234,
  TXT_CLOSED = 235, TXT_NOT_YOURS = 236, TXT_NOT_BUILT = 237, TXT_CART_NAMES = 2767, TXT_OBJ_NAME = 2151,
  TXT_UNITS = 9849, TXT_INVENTORY = 6944,
  WIN_FRAME = 0, WIN_STOCK = 1, WIN_CARTS = 2, WIN_TITLE = 3, WIN_BUTTONS = 4,
  BTN_SEND = 0, BTN_REPAIR = 1, BTN_NEW = 2, BTN_SELL = 3, BUTTONS = 4,
  ICON_FIRST = 206, ENTRY_THROW = 1228, ENTRY_INVENTORY = 1229,
  TYPE_MARKET = 10, PROT_POST = 71, PROT_CART_HOME = 68, PROT_FILTER = 255,
  KIND_STOCK = 5, KIND_STORE = 17, HE_TRANSPORT = 15, HE_REPARATUR = 16,
  ACCESS_TRADE = 0x200, BOX_CONFIRM = 257, MODE_TUTORIAL = 0x80,
  EVT_PANEL = 35, EVT_BUY_CART = 37, EVT_SELL_STOCK = 38, EVT_BUY_PERSON = 42,
  SEND_FILTER_CONDITIONS = 1024, ROW_GAP = 22, NET_WAIT_STEPS = 3000,
  SLIDER_SHOW = D2_SL_HORIZONTAL | D2_SL_PASSIVE,   // a bar that only shows
};
const uint32_t kSendTypeMask = 0x507D7FB0u;
const char kForm[] = "Handel\\Handel_Transport";

// One place in the cart list. Carts are kept by ID and looked up again on use, as a cart can
// vanish between frames. The drawing handles are -1 when absent, and the shown_ fields remember
// the last drawn state so that texts are rebuilt only on a change.
struct KarrenZeile {
  int32_t cart;            // ObjID, -1 empty
  int32_t transport;       // HandlungId of its running transport, -1 none
  bool selected;
  int32_t picture, caption, bar, escort, escort_text;
  int32_t icon[3], slider[3], icon_ware[3];
  int32_t shown_level, shown_value, shown_note;
};

// State of the one open panel. The flags own, foreign, priced and market decide which moves are
// allowed and whether they cost money; stock_chosen and cart_chosen are worked out anew in each
// refresh.
struct Panel {
  GebaeudeInst* g;
  int mode, town, form;
  ObjektInst* stock;
  ObjektInst* filter;
  bool own, foreign, priced, market;
  float factor;
  int32_t buttons[BUTTONS];
  int32_t inv_switch, throw_button;
  bool inventory_on;
  int32_t inventory;       // the inventory window's handle, -1 none
  int list, pitch, cart_base, escort_base;
  KarrenZeile rows[OB_KARREN_ZEILEN];
  bool stock_chosen, cart_chosen;
};
Panel s_p;

PlayerRecord* current_player() {
  // Null both for an index outside the player table and for a record whose slot is unused, so
  // callers need only one test.
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

void kill(int32_t& h) {
  // The handle is tested against the table and the in_use mark before the kill, and is set to -1
  // afterwards, so killing the same handle twice does nothing.
  if (h >= 0 && h < D2_MAX_OBJECTS && d2_Objects[h].in_use) d2_KillObject(h);
  h = -1;
}

void clear_row(KarrenZeile& r) {
  kill(r.picture);
  kill(r.caption);
  kill(r.bar);
  kill(r.escort);
  kill(r.escort_text);
  for (int i = 0; i < 3; ++i) {
    kill(r.icon[i]);
    kill(r.slider[i]);
    r.icon_ware[i] = 0;
  }
  r.cart = r.transport = -1;
  r.selected = false;
  r.shown_level = r.shown_value = r.shown_note = -1;
}

void reset_rows() {
  // The handles must become -1 before clear_row runs. A zeroed Panel holds handle 0 everywhere,
  // which kill would take for a real object and remove if it were in use.
  for (KarrenZeile& r : s_p.rows) {
    r.picture = r.caption = r.bar = r.escort = r.escort_text = -1;
    for (int i = 0; i < 3; ++i) r.icon[i] = r.slider[i] = -1;
    clear_row(r);
  }
}

// A cart counts as busy when bit 0 of its state byte or its note bit is set. Busy carts are drawn
// dark, lose their selection and refuse goods and escort changes.
bool cart_busy(const ObjektInst* c) { return c && ((c->Werte[OB_KARREN_STATE] & 1) || (c->b19 & OB_KARREN_NOTE_BIT)); }

ObjektInst* hold_of(ObjektInst* cart) {
  // The goods lie in a cargo object inside the cart, not in the cart itself, so moves name the
  // hold's ID. Null when there is no cart or no cargo object in it.
  return cart ? gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, static_cast<int>(OBJ_CARGO)) : nullptr;
}

// The player's running transport of a cart (its HandlungId), -1 none.
int32_t running_transport(const PlayerRecord* p, int32_t cart_id) {
  if (!p) return -1;
  he_ActionView v;
  // Walks the transport actions and matches both the owner and the cart ID, which is the first
  // 32-bit value of the action's data. Actions without data are passed over.
  for (bool ok = he_FirstOfType(HE_TRANSPORT, &v); ok; ok = he_NextOfType(&v))
    if (v.owner_id == p->PlayerID && v.data && he_GetI32(v.data, 0) == cart_id) return v.id;
  return -1;
}

// Where the carts stand: the building, for a market place the first
// building of prototype 68.
GebaeudeInst* cart_place(GebaeudeInst* g) {
  // This may be null when no such building exists; update_rows then clears its rows and lists
  // nothing.
  if (gm_IsMarktplatz(gm_GebTyp(g))) return gm_FindFirstGebaeude(1, GM_GK_PROT, static_cast<int>(PROT_CART_HOME));
  return g;
}

bool in_window(int window) {
  // The form must be open, and a window whose object is hidden is never hit, so a drop cannot land
  // in it. The right and lower edges lie outside: x 10 with width 100 covers 10 to 109.
  const int w = s_p.form > 0 ? d2_GetFormWindow(s_p.form, window) : -1;
  if (w < 0) return false;
  const d2_Window& x = d2_Windows[w];
  if (x.object >= 0 && d2_Objects[x.object].hidden) return false;
  return di_CursorX >= x.x && di_CursorX < x.x + x.width && di_CursorY >= x.y && di_CursorY < x.y + x.height;
}

bool clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

bool filter_allows(int ware) {
  if (!s_p.filter) return true;
  // The filter's own list names the wares it lets in: a ware is accepted when an object of its
  // prototype is found there. Without a filter everything is accepted.
  return gm_FindFirstObjekt(gm_ListOf(s_p.filter), 1, GM_OK_PROT, ware) != nullptr;
}

void status_text(const char* text) { sv_SetStatusLine(io_Literal(text)); }

void bargain_sound() {
  if (d2_ClickSound) d2_ClickSound("RollenKurz_s_01");
}

// The cells of both stock lists, the 8-row list (the second group) first.
template <class Fn>
void each_cell(Fn fn) {
  for (int i = LC_MAIN_CELLS; i < LC_MAIN_CELLS + LC_SECOND_CELLS; ++i) fn(lc_ListViews.cells[i]);
  for (int i = 0; i < LC_MAIN_CELLS; ++i) fn(lc_ListViews.cells[i]);
}

void reset_cell_amount(lc_SlotCell& c) {
  // Both the cell's own count and the input object's value go back to 0, as the two are kept
  // separately. The input's upper limit is set to the stock amount again, with a negative amount
  // taken as 0.
  c.entered = 0;
  if (c.button >= 0) d2_SetValue(c.button, 0, c.amount > 0 ? c.amount : 0, 0);
}

void reset_stock_amounts() { each_cell([](lc_SlotCell& c) { reset_cell_amount(c); }); }

void reset_cart_amounts() {
  for (KarrenZeile& r : s_p.rows)
    for (int i = 0; i < 3; ++i)
      if (r.icon[i] >= 0) d2_SetValue(r.icon[i], 0, 0, 0);
}

int32_t icon_amount(int icon) {
  if (icon < 0) return 0;
  // A missing icon and a negative input value both count as nothing chosen, so callers can test
  // for more than 0.
  const intptr_t v = d2_GetValue(icon);
  return v > 0 ? static_cast<int32_t>(v) : 0;
}

// The bargain factor of one transaction: the player's, one time in four.
// The draw is this machine's own: a panel's chance never moves the shared
// generator.
float chance_factor() { return LocalRandomFloat() < 0.25f ? s_p.factor : 1.0f; }

}  // namespace

// ------------------------------------------------------------ prices

int ob_HandelTown(const GebaeudeInst* g, int mode) {
  // Only the two remote modes look at the building, and only one of prototype 71 carries a town
  // number at the start of its data. A number outside the town table falls back to the current
  // town.
  if ((mode == OB_HANDEL_VERKAUF || mode == OB_HANDEL_FERNEINKAUF) && g && g->Prot == PROT_POST) {
    const int32_t t = gm_GetI32(g->Daten, 0);
    if (t >= 0 && t < GM_TOWNS) return t;
  }
  return gm_CurrentTown;
}

// Price of one unit for the player as buyer. Remote modes use the bare market price, a market
// place adds a tenth and other buildings apply their own price factor. With a market price of 200
// a market place asks 220, and a building with factor 1.5 asks 300.
float ob_HandelBuyPrice(const GebaeudeInst* g, int ware, int mode) {
  const int town = ob_HandelTown(g, mode);
  if (mode == OB_HANDEL_VERKAUF || mode == OB_HANDEL_FERNEINKAUF) return gm_GetMarketPrice(ware, town);
  if (g && gm_GebTyp(g) == TYPE_MARKET) return 1.1f * gm_GetMarketPrice(ware, town);
  return gm_GetMarketPrice(ware, town) * (g ? g->Preisfaktor : 1.0f);
}

// The counterpart for the player as seller. It differs from the buying price only at a market
// place, which pays a tenth less: 180 for a market price of 200, against 220 when buying there.
float ob_HandelSellPrice(const GebaeudeInst* g, int ware, int mode) {
  const int town = ob_HandelTown(g, mode);
  if (mode == OB_HANDEL_VERKAUF || mode == OB_HANDEL_FERNEINKAUF) return gm_GetMarketPrice(ware, town);
  if (g && gm_GebTyp(g) == TYPE_MARKET) return 0.9f * gm_GetMarketPrice(ware, town);
  return gm_GetMarketPrice(ware, town) * (g ? g->Preisfaktor : 1.0f);
}

bool ob_BargainBelowCoin(float with_factor, float without, int town) {
  // The cast cuts off the fraction before the comparison, so totals of 110.75 and 110 give a gain
  // of 0. The sign does not matter, which lets buying and selling share the test.
  const int32_t gain = static_cast<int32_t>(std::fabs(with_factor - without));
  return gain < gm_ToTownCurrency(1, town);
}

// ------------------------------------------------------------ moves

int ob_TransportFromLager(int32_t target_id, ObjektInst* stock, GebaeudeInst* g, int priced, PlayerRecord* person,
                          float f, int town, int mode) {
  ObjektInst* target = nullptr;
  if (!person) {
    target = gm_GetObjektById(target_id);
    if (!target) {
      err_Messagef("ob_TransportFromLager(): Could not find lager by id %i", target_id);
      return 0;
    }
  }
  if (!stock) return 1;
  PlayerRecord* payer = current_player();
  // The factor is a divisor further down, so zero and negative values are replaced by 1.
  if (f <= 0) f = 1;
  // All wares go into one batch, so that the wait below covers them together. The returns inside
  // the lambda only skip a cell; none of them leaves the function between the begin and the end of
  // the batch.
  cm_BeginBatch();
  each_cell([&](lc_SlotCell& c) {
    if (!c.prot || c.button < 0 || c.entered <= 0) return;
    // The entered amount is cut to what the person can carry or the store can hold. A ware with no
    // room is skipped and keeps its entered amount.
    int amount = person ? gm_GetCarryLimit(person, c.prot, c.entered) : gm_GetFreeStorageEx(target, c.prot, c.entered);
    if (amount <= 0 || c.amount < 0) return;
    const float s = priced ? ob_HandelBuyPrice(g, c.prot, mode) : 0.0f;
    const float t = static_cast<float>(amount) * s;
    // The cash is tested against the bargained total: 10 units at 50 with a factor of 1.25 need
    // 400, not 500. A ware that fails the test is skipped and the others still get their turn.
    if (!sv_CheckCash(payer, static_cast<int32_t>(t / f), town)) return;
    // f is captured by reference, so once a gain is too small to count, the remaining cells are
    // also handled at the plain price.
    if (f != 1.0f && ob_BargainBelowCoin(t / f, t, town)) f = 1.0f;
    if (mode == OB_HANDEL_EINKAUF) {
      const int event = person ? EVT_BUY_PERSON : EVT_BUY_CART;
      // The action check can refuse a ware. It has to pass before the event is reported and the
      // command sent, so a refused ware leaves no trace.
      if (!FTCheckAction(event, g, c.prot, 0)) return;
      FTOnEvent(event, g, c.prot, 0);
    }
    // The command takes the price of one unit, cut to a whole number, unlike the cash test, which
    // uses the total. Without priced it is 0 and the goods only change place.
    cm_RequestSellObjekt(person ? person->PlayerID : target_id, stock->ObjID, c.prot, amount, town,
                         static_cast<int32_t>(s / f));
    if (s != 0 && f != 1.0f) {
      char text[256];
      io_TextToBuffer(text, static_cast<int>(TXT_BARGAIN_BUY), static_cast<int32_t>(t * f - t));
      status_text(text);
      bargain_sound();
    }
    // Only what was sent is taken off: with 20 entered and room for 12, 8 stay entered and remain
    // at the cursor.
    c.entered -= amount;
    if (c.button >= 0) d2_SetValue(c.button, 0, c.amount > 0 ? c.amount : 0, c.entered);
  });
  cm_EndBatch();
  // A bounded wait: a batch that never settles is a failure with a message.
  int i = 0;
  // Network steps are run here so that the batch can settle while the panel waits. The loop also
  // ends when the program quits, which is not reported as a timeout.
  for (; cm_CheckBatch() == 0 && i < NET_WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
  if (i == NET_WAIT_STEPS) err_Message("ob_TransportFromLager(): the goods' commands did not come back in time");
  return 1;
}

// Sets the shared money preview to the cost of the entered amounts as a negative number: 5 units
// at 40 give -200. The factor argument is ignored, since whether a bargain happens is drawn only
// at the move. Summing in double cuts the fraction once, at the end.
int32_t ob_GetHandelVorschau(GebaeudeInst* g, float, int mode) {
  double sum = 0;
  each_cell([&](lc_SlotCell& c) {
    if (!c.prot || c.entered <= 0) return;
    sum += static_cast<double>(c.entered) * ob_HandelBuyPrice(g, c.prot, mode);
  });
  sv_GeldVorschau = -static_cast<int32_t>(sum);
  return sv_GeldVorschau;
}

// ------------------------------------------------------------ the panel

namespace {

void handel_loop() { ob_Handel(nullptr, 0); }

ObjektInst* find_deep(gm_List l, int key, int value) { return gm_FindFirstObjekt(l, 2, key, value, GM_OK_DEEP); }

void find_stock(GebaeudeInst* g, int mode) {
  // With a current room its own objects are searched first, then the whole building is. The remote
  // modes leave early with just their post store, so they have no filter and accept every ware.
  // The stock may end up null, and the moves test for that.
  ObjektInst* room = lc_CurRaum;
  s_p.stock = s_p.filter = nullptr;
  gm_List where = room ? gm_ListOf(room) : gm_ListOf(g);
  if (mode == OB_HANDEL_VERKAUF || mode == OB_HANDEL_FERNEINKAUF) {
    s_p.stock = find_deep(where, GM_OK_PROT, mode == OB_HANDEL_VERKAUF ? OBJ_POST_STORE1 : OBJ_POST_STORE2);
    return;
  }
  if (room) {
    s_p.stock = find_deep(gm_ListOf(room), GM_OK_KIND, KIND_STOCK);
    if (!s_p.stock) s_p.stock = gm_FindFirstObjekt(gm_ListOf(room), 1, GM_OK_KIND, static_cast<int>(KIND_STORE));
    s_p.filter = find_deep(gm_ListOf(room), GM_OK_PROT, PROT_FILTER);
  }
  if (!s_p.stock) s_p.stock = find_deep(gm_ListOf(g), GM_OK_PROT, OBJ_STOCK);
  if (!s_p.stock) s_p.stock = find_deep(gm_ListOf(g), GM_OK_PROT, OBJ_GENERAL_STORE);
}

// Sets the role flags from ownership and access. The opening call goes by mode and owner alone, so
// the title can be chosen; the call in each frame also asks for trade access or opening hours,
// because a building can close while the panel is open.
void raise_roles(bool opening) {
  GebaeudeInst* g = s_p.g;
  PlayerRecord* p = current_player();
  const bool mine = p && g->Occupant == p->Slot;
  const bool market = gm_GebTyp(g) == TYPE_MARKET;
  if (opening) {
    if (s_p.mode == OB_HANDEL_VERKAUF) s_p.priced = true;
    if (s_p.mode == OB_HANDEL_FERNEINKAUF) s_p.foreign = true;
    if (s_p.mode == OB_HANDEL_EINKAUF) {
      if (mine) s_p.own = true;
      else {
        s_p.foreign = true;
        if (market) s_p.priced = s_p.market = true;
      }
    }
    return;
  }
  const int32_t access = p ? gm_GetGebaeudeAccessFlags(p->Slot, g, nullptr, p) : 0;
  if ((access & ACCESS_TRADE) || lc_IsGeoeffnet(g, nullptr, nullptr)) {
    if (mine) s_p.own = true;
    else {
      s_p.foreign = true;
      if (market) s_p.priced = s_p.market = true;
    }
  } else if (mine) {
    s_p.own = true;
  } else {
    // A foreign building that is closed and gives no trade access takes no goods in either
    // direction. The market flag is left alone, so the stock grid keeps its form.
    s_p.priced = s_p.foreign = s_p.own = false;
  }
}

void make_row(KarrenZeile& r, int j, ObjektInst* cart) {
  r.cart = cart->ObjID;
  const int y = j * s_p.pitch;
  // Cart pictures follow the order of the cart prototypes, starting with the small cart, so the
  // prototype's distance from OBJ_CART_SMALL is the picture's offset in the bank.
  if (s_p.cart_base >= 0) r.picture = d2_AddObject(16, y + 22, s_p.cart_base + cart->ObjProt - OBJ_CART_SMALL, s_p.list);
  if (r.picture >= 0) {
    // The picture is what the player clicks to choose the cart: the pointer
    // finds it and reports its click.
    d2_Object& pic = d2_Objects[r.picture];
    pic.options |= D2_OPT_HOVER;
    pic.button = pic.hoverable = 1;
  }
  // The caption stands above the picture (the picture fills the place
  // below it), the escort text beside the condition bar.
  r.caption = ShowTxt(16, y + 4, "", s_p.list);
  r.bar = d2_OpenSlider(75, y + 89, 80, 0, 100, d2_FindBank("_SLIDER"), SLIDER_SHOW, s_p.list);
  if (s_p.escort_base >= 0) r.escort = d2_AddObject(24, y + 84, s_p.escort_base, s_p.list);
  r.escort_text = ShowTxt(60, y + 100, "", s_p.list);
  // A message box still open about this cart is done with now.
  ob_EndKarrenMessages(cart);
}

// Step 3: drops the carts gone or under way, lists the player's new ones.
void update_rows() {
  PlayerRecord* p = current_player();
  GebaeudeInst* place = cart_place(s_p.g);
  // Stale rows are cleared before new carts are looked for, so a freed row can be filled in the
  // same frame. A row is given up when its cart is gone, elsewhere, no longer the player's, on a
  // transport or, at a market, not at its destination.
  for (KarrenZeile& r : s_p.rows) {
    if (r.cart < 0) continue;
    ObjektInst* c = gm_GetObjektById(r.cart);
    const bool here = c && place && gm_GetObjektGebaeude(c) == place && p && c->OwnerID == p->PlayerID;
    if (!here || running_transport(p, r.cart) >= 0 || (s_p.market && !ob_IsKarrenAmZiel(s_p.g, c))) clear_row(r);
  }
  if (!place || !p) return;
  int visited = 0;
  for (ObjektInst* c = gm_ListFirst(gm_ListOf(place)); c && visited < OB_KARREN_ZEILEN; c = gm_NextObjekt(c)) {
    if (gm_ObjKind(c->ObjProt) != KIND_CART || c->OwnerID != p->PlayerID) continue;
    ++visited;
    if (s_p.market && !ob_IsKarrenAmZiel(s_p.g, c)) continue;
    // One pass finds both whether the cart already has a row and the first empty row. A listed
    // cart keeps its place, so rows do not jump when others leave.
    bool listed = false;
    int free_row = -1;
    for (int j = 0; j < OB_KARREN_ZEILEN; ++j) {
      if (s_p.rows[j].cart == c->ObjID) listed = true;
      if (s_p.rows[j].cart < 0 && free_row < 0) free_row = j;
    }
    if (listed || free_row < 0 || running_transport(p, c->ObjID) >= 0) continue;
    make_row(s_p.rows[free_row], free_row, c);
  }
}

// Steps 4 and 5: each row's state, escort, condition and goods.
void draw_rows() {
  s_p.cart_chosen = false;
  char text[256];
  for (int j = 0; j < OB_KARREN_ZEILEN; ++j) {
    KarrenZeile& r = s_p.rows[j];
    if (r.cart < 0) continue;
    ObjektInst* c = gm_GetObjektById(r.cart);
    if (!c) continue;
    const int y = j * s_p.pitch;
    gm_CargoSummary s;
    gm_GetCargoSummary(c, &s);
    const int note = (c->b19 & OB_KARREN_NOTE_BIT) ? 1 : 0;
    if (r.caption >= 0 && note != r.shown_note) {
      if (note) io_TextToBuffer(text, "%s$N%s", static_cast<int>(TXT_OBJ_NAME) + 2 * c->ObjProt,
                                static_cast<int>(TXT_CART_NOTE));
      else io_TextToBuffer(text, "%s", static_cast<int>(TXT_OBJ_NAME) + 2 * c->ObjProt);
      d2_SetTxt(r.caption, text);
      r.shown_note = note;
    }
    // A cart that becomes busy is deselected here, before update_buttons counts the selection, so
    // the buttons do not act on it.
    if (cart_busy(c)) r.selected = false;
    if (r.picture >= 0) {
      d2_Objects[r.picture].dark = cart_busy(c) ? 1 : 0;
      d2_Objects[r.picture].highlight = r.selected ? 1 : 0;
    }
    if (r.bar >= 0) d2_SetValue(r.bar, 0, 100, static_cast<int>(c->Zustand));
    // The remainder keeps the level within 0 to 2, which picks both the escort picture and its
    // text.
    const int level = c->Werte[OB_KARREN_ESCORT] % 3;
    const int32_t price = gm_GetEskorteKosten(static_cast<int32_t>(s.value), level);
    if (r.escort >= 0 && level != r.shown_level) d2_SetObjectBank(r.escort, s_p.escort_base + level);
    if (r.escort_text >= 0 && (level != r.shown_level || price != r.shown_value)) {
      io_TextToBuffer(text, static_cast<int>(TXT_ESCORT) + level, price);
      d2_SetTxt(r.escort_text, text);
    }
    // These are stored only after both comparisons above; storing the level earlier would keep the
    // text from following a new level.
    r.shown_level = level;
    r.shown_value = price;
    if (clicked(r.escort)) {
      if (cart_busy(c)) {
        sv_SetStatusLine(TXT_BUSY);
      } else {
        // Each click moves one level on and wraps around: 0, 1, 2, then 0 again. The change is
        // sent as a one-byte patch, so the picture follows only when the cart's data has changed.
        const uint8_t next = static_cast<uint8_t>((level + 1) % 3);
        if (cm_BeginFieldPatch(c, c->ObjID) &&
            !cm_AddFieldSet(1, 1, static_cast<int>(offsetof(ObjektInst, Werte)) + OB_KARREN_ESCORT, &next))
          cm_RequestSetFields();
      }
    }
    // The goods icons: one per ware of the hold, in the cart's slot places.
    int offs[3];
    const int slots = ob_KarrenIconOffsets(c->ObjProt, offs);
    for (int i = 0; i < 3; ++i) {
      // Ware 0 marks an empty place. An icon is removed when its place holds another ware than
      // before, which also drops the amount entered on it, so that amount cannot pass to the new
      // ware.
      const int ware = i < s.count && i < slots ? s.prot[i] : 0;
      if (r.icon_ware[i] != ware) {
        kill(r.icon[i]);
        kill(r.slider[i]);
        r.icon_ware[i] = 0;
      }
      if (!ware) continue;
      const int x = 16 + offs[i];
      if (r.icon[i] < 0) {
        r.icon[i] = d2_OpenInput(x, y + 30, ICON_FIRST + ware, 0, s_p.list);
        // The bar needs a range of at least 1, so a capacity of 0 is replaced.
        r.slider[i] = d2_OpenSlider(x - 8, y + 25, 47, 0, s.capacity[i] > 0 ? s.capacity[i] : 1,
                                    d2_FindBank("_SLIDER"), SLIDER_SHOW, s_p.list);
        r.icon_ware[i] = ware;
      }
      if (r.icon[i] < 0) continue;
      // The limit is renewed before the value is read, because the hold may have changed since the
      // last frame.
      d2_SetInputMax(r.icon[i], s.menge[i]);
      // Cart icons are locked while stock amounts are chosen, so goods are carried in one
      // direction at a time.
      d2_EnableObject(r.icon[i], s_p.stock_chosen ? 0 : 1);
      const int32_t chosen = icon_amount(r.icon[i]);
      // The bar and the caption show what would remain: 20 in the hold with 5 chosen reads 15.
      const int32_t stays = s.menge[i] - chosen;
      if (r.slider[i] >= 0) d2_SetValue(r.slider[i], 0, s.capacity[i] > 0 ? s.capacity[i] : 1, stays);
      // The unit word follows the amount when the text table has one.
      const char* units = txt_Get(TXT_UNITS);
      if (units && units[0])
        io_TextToBuffer(text, "%s~ %i %s", static_cast<int>(TXT_OBJ_NAME) + 2 * ware, stays, static_cast<int>(TXT_UNITS));
      else
        io_TextToBuffer(text, "%s~ %i", static_cast<int>(TXT_OBJ_NAME) + 2 * ware, stays);
      d2_SetButtonTxt(r.icon[i], text);
      if (chosen > 0) s_p.cart_chosen = true;
    }
  }
}

// Fills out with the selected carts that still exist and returns their number, never more than
// max. The pointers are looked up anew at each call.
int selected_carts(ObjektInst** out, int max) {
  int n = 0;
  for (KarrenZeile& r : s_p.rows) {
    if (r.cart < 0 || !r.selected || n >= max) continue;
    if (ObjektInst* c = gm_GetObjektById(r.cart)) out[n++] = c;
  }
  return n;
}

void update_buttons() {
  ObjektInst* sel[OB_KARREN_ZEILEN];
  const int n = selected_carts(sel, OB_KARREN_ZEILEN);
  bool damaged = false;
  for (int i = 0; i < n; ++i) damaged = damaged || sel[i]->Zustand < 100;
  auto enable = [](int b, bool on) {
    // A button may be missing: outside the ordinary trading mode only the send button is created
    // and the other handles stay -1.
    if (s_p.buttons[b] >= 0) d2_EnableObject(s_p.buttons[b], on ? 1 : 0);
  };
  enable(BTN_SEND, n > 0);
  enable(BTN_SELL, n > 0);
  enable(BTN_REPAIR, n > 0 && damaged);
  const bool mine = s_p.own;
  for (int b : {BTN_REPAIR, BTN_NEW, BTN_SELL})
    if (s_p.buttons[b] >= 0) d2_ShowObject(s_p.buttons[b], mine ? 1 : 0);
  // The throw-away button: for cart goods without chosen stock amounts, or
  // for chosen stock amounts outside the market place in one's own building.
  const bool throw_ok = s_p.cart_chosen ? !s_p.stock_chosen : (s_p.stock_chosen && !s_p.market && mine);
  if (s_p.throw_button >= 0) d2_ShowObject(s_p.throw_button, throw_ok ? 1 : 0);
  if (!s_p.stock_chosen && !s_p.cart_chosen) d2_ClearCursorItems();
  // The goods at the cursor are rebuilt from the icons in each frame, so they follow every change
  // of the entered amounts.
  if (s_p.cart_chosen) {
    d2_ClearCursorItems();
    for (KarrenZeile& r : s_p.rows)
      for (int i = 0; i < 3; ++i)
        if (r.icon[i] >= 0 && icon_amount(r.icon[i]) > 0) d2_AddCursorItem(ICON_FIRST + r.icon_ware[i], icon_amount(r.icon[i]));
  }
}

// Step 11: chosen cart goods dropped into the stock window.
void drop_cart_goods_into_stock() {
  // Goods can be put into a stock in one's own building, or sold where the place buys. A foreign
  // building that is neither takes nothing from the carts.
  if (!(s_p.priced || s_p.own) || !s_p.stock) return;
  // One draw for the whole drop, so all wares of all carts share the same bargain.
  float f = chance_factor();
  for (KarrenZeile& r : s_p.rows) {
    ObjektInst* c = r.cart >= 0 ? gm_GetObjektById(r.cart) : nullptr;
    if (!c || cart_busy(c)) continue;
    ObjektInst* hold = hold_of(c);
    if (!hold) continue;
    for (int i = 0; i < 3; ++i) {
      const int32_t a = icon_amount(r.icon[i]);
      if (a <= 0) continue;
      const int ware = r.icon_ware[i];
      const float n = s_p.priced ? ob_HandelSellPrice(s_p.g, ware, s_p.mode) : 0.0f;
      char text[256];
      if (!filter_allows(ware)) {
        io_TextToBuffer(text, static_cast<int>(TXT_FILTER_REFUSES), static_cast<int>(TXT_OBJ_NAME) + 2 * ware);
        sv_MessageBox(io_Literal(text), 0);
        continue;
      }
      // The sale is cut to the free room. With 10 chosen, room for 6, a price of 80 and a factor
      // of 1.25, 6 units go at 100 each and the message names a gain of 120.
      const int p = gm_GetFreeStorage(s_p.stock, ware, a);
      if (f != 1.0f && ob_BargainBelowCoin(p * n * f, p * n, s_p.town)) f = 1.0f;
      if (s_p.mode == OB_HANDEL_EINKAUF) {
        if (!FTCheckAction(EVT_SELL_STOCK, s_p.g, ware, 0)) continue;
        FTOnEvent(EVT_SELL_STOCK, s_p.g, ware, 0);
      }
      if (p >= 1) {
        cm_RequestSellObjekt(s_p.stock->ObjID, hold->ObjID, ware, p, s_p.town, static_cast<int32_t>(n * f));
        // The whole entry is cleared, including the part that did not fit; those goods simply stay
        // in the cart.
        d2_SetValue(r.icon[i], 0, 0, 0);
        if (f != 1.0f) {
          io_TextToBuffer(text, static_cast<int>(TXT_BARGAIN_SELL), static_cast<int32_t>(p * n * f - p * n));
          status_text(text);
          bargain_sound();
        }
      }
    }
  }
  // The cursor, the stock entries and the input are cleared together, so the press that dropped
  // the goods is used up and no carried amount is left.
  d2_ClearCursorItems();
  reset_stock_amounts();
  di_ClearInput();
}

// Discards the chosen goods after a question. The receiver -1 with price 0 sends them to nobody
// for nothing. Stock amounts and cart amounts are separate branches, so one call never throws away
// both.
void throw_away() {
  if (!sv_QuestionBox(TXT_THROW_QUESTION, BOX_CONFIRM)) return;
  if (s_p.stock_chosen && !s_p.priced && s_p.stock) {
    each_cell([](lc_SlotCell& c) {
      if (!c.prot) return;
      const intptr_t v = c.button >= 0 ? d2_GetValue(c.button) : 0;
      if (v < 0) cm_RequestRemoveItemType(s_p.stock->ObjID, c.prot);
      else if (c.entered > 0) cm_RequestSellObjekt(-1, s_p.stock->ObjID, c.prot, c.entered, s_p.town, 0);
      reset_cell_amount(c);
    });
  } else if (!s_p.stock_chosen && s_p.cart_chosen) {
    for (KarrenZeile& r : s_p.rows) {
      ObjektInst* hold = r.cart >= 0 ? hold_of(gm_GetObjektById(r.cart)) : nullptr;
      if (!hold) continue;
      for (int i = 0; i < 3; ++i) {
        const int32_t a = icon_amount(r.icon[i]);
        if (a > 0) cm_RequestSellObjekt(-1, hold->ObjID, r.icon_ware[i], a, s_p.town, 0);
        if (r.icon[i] >= 0) d2_SetValue(r.icon[i], 0, 0, 0);
      }
    }
  }
}

void send_carts() {
  PlayerRecord* p = current_player();
  ObjektInst* sel[OB_KARREN_ZEILEN];
  const int n = selected_carts(sel, OB_KARREN_ZEILEN);
  if (!p || n == 0) return;
  // The form is hidden while the map is open and has to be shown again on every way out below this
  // point, including when no destination was chosen.
  d2_ShowForm(s_p.form, 0);
  PersonFilter filter{};
  filter.Conditions = SEND_FILTER_CONDITIONS;
  filter.TypeMask = kSendTypeMask;
  filter.OccupantMode = 0;
  char title[256];
  io_TextToBuffer(title, static_cast<int>(TXT_SEND_TITLE), n, static_cast<int>(TXT_CART_NAMES));
  GebaeudeInst* dest = ob_ChooseOnLandkarte(OB_LK_BUILDING | OB_LK_TITLE_AREA, &filter, io_Literal(title), nullptr, 0);
  // Choosing the building where the carts already stand counts as no choice.
  if (dest && dest != s_p.g) {
    int32_t paid = 0;
    for (int i = 0; i < n; ++i) {
      // This is tested for each cart, so in a mixed selection the big carts still leave.
      if (dest->Prot == PROT_POST && sel[i]->ObjProt != OBJ_CART_BIG) {
        sv_MessageBox(TXT_POST_BIG_ONLY, 0);
        continue;
      }
      snd_WorkerCommandComment();
      // The cart's current action is cancelled before the new order is sent. The order's results
      // are summed, and the status line reports the total as escort money when it is at least 1.
      ob_CancelKarrenHandlung(sel[i]);
      paid += ob_SendKarrenBefehl(p->Slot, sel[i], s_p.g, dest);
    }
    if (paid >= 1) {
      char text[256];
      io_TextToBuffer(text, static_cast<int>(TXT_ESCORT_PAID), paid);
      status_text(text);
    }
  }
  d2_ShowForm(s_p.form, 1);
}

void repair_carts() {
  PlayerRecord* p = current_player();
  ObjektInst* sel[OB_KARREN_ZEILEN];
  const int n = selected_carts(sel, OB_KARREN_ZEILEN);
  if (!p || n == 0) return;
  // Nothing is charged for a repair nobody carries out yet.
  if (he_TypeNotBuilt(HE_REPARATUR)) {
    err_Message("ob_Handel(): the repair of carts is not built yet");
    sv_MessageBox(TXT_NOT_BUILT, 0);
    return;
  }
  int prots[OB_KARREN_ZEILEN], cond[OB_KARREN_ZEILEN];
  // Types and conditions are copied into plain arrays because the price and time helpers work on
  // numbers, not on cart objects.
  for (int i = 0; i < n; ++i) prots[i] = sel[i]->ObjProt, cond[i] = sel[i]->Zustand;
  const int32_t price = ob_KarrenRepairPrice(prots, cond, n);
  // The end date is worked out only for the question, by adding the repair minutes to the current
  // time.
  GameTime end = gm_Now;
  gm_AddTime(&end, 0, ob_KarrenRepairMinutes(cond, n), 0);
  GameDate d;
  gm_GetDate(&end, &d);
  char text[512];
  io_TextToBuffer(text, static_cast<int>(TXT_REPAIR_CONFIRM), price, n, static_cast<int>(d.day), static_cast<int>(d.month),
                  static_cast<int>(d.year));
  if (!sv_QuestionBox(io_Literal(text), BOX_CONFIRM)) return;
  // The cash is tested after the player has agreed and before the group is opened, so a refusal
  // posts nothing.
  if (!sv_CheckCash(p, price, s_p.town)) return;
  // The payment and the repair actions, one for each cart, belong to one group; splitting it could
  // separate the money from the work it pays for.
  cm_RequestGroupBegin("reparatur");
  cm_RequestMoveWare(-1, p->PlayerID, s_p.town, price);
  for (int i = 0; i < n; ++i) {
    HandlungRequest r{};
    r.Typ = HE_REPARATUR;
    r.Owner = p->PlayerID;
    r.Target = s_p.g->GebID;
    r.Start = gm_Now;
    gm_AddTime(&r.Start, 0, 0, 10);
    r.Flags = 1;
    he_SetI32(r.Daten, 0, sel[i]->ObjID);
    // The points to mend are stored next to the cart's ID: a condition of 70 gives 30.
    he_SetI32(r.Daten, 4, 100 - sel[i]->Zustand);
    he_SetI32(r.Daten, 12, 4);
    he_SetI32(r.Daten, 44, 1);
    cm_RequestCreateHE(&r);
  }
  cm_RequestGroupEnd("reparatur");
}

// Steps 9 to 11: the clicks on carts and the drops into the windows.
void handle_clicks() {
  PlayerRecord* p = current_player();
  const bool left = di_Buttons[DI_LPRESSED] != 0;
  bool done = false;
  if (!s_p.cart_chosen && d2_Clicked != -1 && d2_HoverObject >= 0) {
    for (KarrenZeile& r : s_p.rows) {
      if (r.cart < 0 || r.picture != d2_HoverObject) continue;
      ObjektInst* c = gm_GetObjektById(r.cart);
      // Set even when the cart turns out to be gone or busy, so that the same press is not also
      // tried as a drop.
      done = true;
      if (!c) break;
      if (cart_busy(c)) {
        sv_SetStatusLine(TXT_BUSY);
        break;
      }
      if (s_p.stock_chosen) {
        r.selected = true;
        if (s_p.foreign || s_p.own) {
          ObjektInst* hold = hold_of(c);
          if (hold)
            ob_TransportFromLager(hold->ObjID, s_p.stock, s_p.g, s_p.foreign ? 1 : 0, nullptr, chance_factor(), s_p.town,
                                  s_p.mode);
        } else {
          char text[256];
          io_TextToBuffer(text, static_cast<int>(TXT_CLOSED), static_cast<const void*>(s_p.g));
          status_text(text);
        }
      } else {
        r.selected = !r.selected;
      }
      break;
    }
  }
  if (!done && left && s_p.cart_chosen && in_window(WIN_STOCK)) drop_cart_goods_into_stock();
  (void)p;
}

// Steps 2 to 7 of a frame: the stock grid, the cart rows, the buttons and
// the goods carried at the cursor; also drawn once before the first frame.
void refresh(GebaeudeInst* g) {
  // The stock grid.
  if (s_p.market) {
    s_p.stock_chosen = lc_InitSlotRaster2(g, s_p.stock) != 0;
    lc_DrawSlotRaster2(s_p.form, WIN_STOCK, 1, g);
  } else if (s_p.stock && gm_ObjKind(s_p.stock->ObjProt) == KIND_STORE) {
    s_p.stock_chosen = lc_InitSlotRaster3(g, s_p.stock) != 0;
    lc_DrawSlotRaster3(s_p.form, WIN_STOCK, 1, g);
  } else {
    s_p.stock_chosen = lc_InitSlotRaster(g, s_p.stock) != 0;
    lc_DrawSlotRaster(s_p.form, WIN_STOCK, 1, g);
  }
  update_rows();
  draw_rows();
  update_buttons();
  // This runs after update_buttons, so the stock amounts decide what hangs at the cursor when
  // stock goods are chosen.
  if (s_p.stock_chosen) {
    d2_ClearCursorItems();
    each_cell([](lc_SlotCell& c) {
      if (c.prot && c.entered > 0) d2_AddCursorItem(ICON_FIRST + c.prot, c.entered);
    });
  }
}

}  // namespace

void ob_HandelEinkauf(GebaeudeInst* g) { ob_Handel(g, OB_HANDEL_EINKAUF); }
void ob_HandelVerkauf(GebaeudeInst* g) { ob_Handel(g, OB_HANDEL_VERKAUF); }
void ob_HandelFerneinkauf(GebaeudeInst* g) { ob_Handel(g, OB_HANDEL_FERNEINKAUF); }

void ob_Handel(GebaeudeInst* g, int mode) {
  if (!g) return;   // the loop's own entry on the frame stack
  PlayerRecord* me = current_player();
  if (!me) return;
  // A market stand trades as a building of the town, by the market's rules.
  if (mode != OB_HANDEL_VERKAUF && mode != OB_HANDEL_FERNEINKAUF) mode = OB_HANDEL_EINKAUF;
  // The state of an earlier panel is wiped. Handles are then set to -1 by hand, since 0 from the
  // wipe would pass as a valid object.
  s_p = Panel{};
  s_p.g = g;
  s_p.mode = mode;
  s_p.town = ob_HandelTown(g, mode);
  s_p.inventory = -1;
  s_p.inv_switch = s_p.throw_button = -1;
  for (int32_t& b : s_p.buttons) b = -1;
  find_stock(g, mode);
  reset_rows();
  FTOnEvent(EVT_PANEL, g, 0, 0);
  s_p.form = d2_LoadForm(0, 0, kForm);
  if (s_p.form <= 0) {
    err_Messagef("ob_Handel(): cannot open the form %s", kForm);
    // The event sent above announced the panel, so this failed exit has to announce its end as
    // well.
    FTOnEvent(EVT_PANEL, nullptr, 1, 0);
    return;
  }
  d2_CenterForm(s_p.form);
  const int buttons_window = d2_GetFormWindow(s_p.form, WIN_BUTTONS);
  if (buttons_window >= 0) {
    const char* captions[BUTTONS];
    for (int b = 0; b < BUTTONS; ++b) captions[b] = txt_Get(TXT_BTN_SEND + b);
    sv_CreateButtonRow(buttons_window, 6, s_p.buttons, mode == OB_HANDEL_EINKAUF ? BUTTONS : 1, captions);
  }
  raise_roles(true);
  const bool at_market = gm_GebTyp(g) == TYPE_MARKET;
  s_p.market = s_p.market || at_market;
  // The bargain factor from the player's talent applies in the remote modes and at the market;
  // elsewhere it is 1, so chance_factor changes nothing.
  s_p.factor = (mode != OB_HANDEL_EINKAUF || at_market) ? gm_GetTalentPriceFactor(me->Slot) : 1.0f;
  const int frame = d2_GetFormWindow(s_p.form, WIN_FRAME);
  if (frame >= 0) {
    const int header = d2_FindBank(lc_ProduktionHeaderBank(lc_ProduktionHeader(LC_ZEILEN_WERK, gm_GebTyp(g))));
    if (header >= 0) d2_AddObject(14, 8, header, frame);
  }
  s_p.list = d2_GetFormWindow(s_p.form, WIN_CARTS);
  s_p.cart_base = d2_FindBank("_KARREN_BILDER");
  s_p.escort_base = d2_FindBank("_ESKORTE");
  // The rows' pitch follows the cart picture's height.
  int picture_h = 90;
  if (s_p.cart_base >= 0 && s_p.list >= 0) {
    // A cart picture is placed for a moment just to read its height. At the default of 90 the
    // pitch is 112, so the third row starts at 224.
    int32_t probe = d2_AddObject(0, 0, s_p.cart_base, s_p.list);
    if (probe >= 0) picture_h = d2_Objects[probe].height;
    kill(probe);
  }
  s_p.pitch = picture_h + ROW_GAP;
  if (frame >= 0 && s_p.list >= 0) sv_CreateScrollList(d2_Windows[s_p.list].x - d2_Windows[frame].x + d2_Windows[s_p.list].width + 4,
                                                       d2_Windows[s_p.list].y - d2_Windows[frame].y, frame, s_p.list,
                                                       s_p.pitch, nullptr, nullptr, nullptr);
  d2_SetForm(s_p.form, WIN_TITLE);
  if (mode == OB_HANDEL_VERKAUF || mode == OB_HANDEL_FERNEINKAUF)
    io_Text(static_cast<int>(mode == OB_HANDEL_VERKAUF ? TXT_SELL : TXT_REMOTE), init_StadtRecords[s_p.town].Name);
  else if (lc_CurRaum && !lc_CurGebaeude)
    io_Text(static_cast<int>(TXT_OBJ_NAME) + 2 * lc_CurRaum->ObjProt);
  else
    io_Text(static_cast<int>(s_p.own ? TXT_OWN : TXT_FOREIGN));
  init_ResetHandelListen();
  d2_SetMouseCursor(0, 0);
  s_p.inventory = ob_OpenInventoryWindow(-1, 370, 100, me->Slot, TXT_INVENTORY);
  // The inventory shows in place of the cart list once its switch is on.
  if (s_p.inventory >= 0 && d2_Windows[s_p.inventory].object >= 0) d2_ShowObject(d2_Windows[s_p.inventory].object, 0);
  if (frame >= 0) {
    const d2_Window& fw = d2_Windows[frame];
    // The positions are meant for the screen, so the frame's own position is subtracted. This
    // works only after the form has been centred.
    s_p.inv_switch = d2_AddObject(609 - fw.x, 210 - fw.y, ENTRY_INVENTORY, frame);
    s_p.throw_button = d2_AddObject(609 - fw.x, 260 - fw.y, ENTRY_THROW, frame);
    // Both are pictures the player clicks: the pointer finds them and
    // reports their clicks.
    for (int o : {s_p.inv_switch, s_p.throw_button})
      if (o >= 0) {
        d2_Objects[o].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
        d2_Objects[o].button = d2_Objects[o].hoverable = 1;
      }
  }
  sv_ResetScreen();

  // Drawn once before the loop, so the first frame already shows the stock and the carts.
  refresh(g);
  while (MASTER(handel_loop, MF_SET_PANEL)) {
    raise_roles(false);
    refresh(g);
    // The inventory switch swaps the cart list and the inventory.
    if (clicked(s_p.inv_switch)) s_p.inventory_on = !s_p.inventory_on && s_p.inventory >= 0;
    // The two windows are shown in turn: the inventory flag that hides the cart list is the one
    // that shows the inventory.
    if (s_p.list >= 0 && d2_Windows[s_p.list].object >= 0) d2_ShowObject(d2_Windows[s_p.list].object, s_p.inventory_on ? 0 : 1);
    if (s_p.inventory >= 0) {
      if (d2_Windows[s_p.inventory].object >= 0) d2_ShowObject(d2_Windows[s_p.inventory].object, s_p.inventory_on ? 1 : 0);
      if (s_p.inventory_on) ob_UpdateInventoryWindow();
    }
    if (di_Buttons[DI_RCLICK]) {
      // A right click undoes one thing at a time: first the carried goods, then the inventory
      // view, and only then the panel itself, if input is allowed at that moment.
      if (d2_CountCursorItems() > 0) {
        reset_cart_amounts();
        reset_stock_amounts();
        d2_ClearCursorItems();
      } else if (s_p.inventory_on) {
        s_p.inventory_on = false;
      } else if (FTIsInputAllowed()) {
        sv_MasterLeave = 1;
        sv_RestoreCamera();
        // The leaving frame ends here, so its clicks are not acted on.
        continue;
      }
    }
    handle_clicks();
    // In the tutorial, repairing, buying and selling carts are switched off; sending carts and
    // throwing goods away remain.
    const bool tutorial = (GameModeFlags & MODE_TUTORIAL) != 0;
    if (clicked(s_p.buttons[BTN_SEND])) send_carts();
    else if (!tutorial && s_p.own && clicked(s_p.buttons[BTN_REPAIR])) repair_carts();
    else if (!tutorial && s_p.own && clicked(s_p.buttons[BTN_NEW])) {
      d2_ShowForm(s_p.form, 0);
      ob_NeuerKarren(g);
      d2_ShowForm(s_p.form, 1);
      init_ResetHandelListen();
    } else if (!tutorial && s_p.own && clicked(s_p.buttons[BTN_SELL])) {
      ObjektInst* sel[OB_KARREN_ZEILEN];
      const int n = selected_carts(sel, OB_KARREN_ZEILEN);
      ob_KarrenVerkaufen(nullptr, n, sel);
    } else if (clicked(s_p.throw_button) && s_p.throw_button >= 0 && !d2_Objects[s_p.throw_button].hidden) {
      throw_away();
    }
    // The preview shows a cost only while goods are chosen in a foreign building. It is reset in
    // all other frames, as it is shared and would otherwise keep an old sum.
    if (s_p.foreign && s_p.stock_chosen) ob_GetHandelVorschau(g, s_p.factor, s_p.mode);
    else sv_GeldVorschau = 0;
  }
  if (s_p.inventory >= 0) ob_CloseInventoryWindow();
  d2_ClearCursorItems();
  // The rows' objects are removed while their form still exists, and then the form is closed.
  for (KarrenZeile& r : s_p.rows) clear_row(r);
  d2_CloseForm(s_p.form);
  init_ResetHandelListen();
  sv_GeldVorschau = 0;
  // A form of 0 makes in_window answer false from here on.
  s_p.form = 0;
  FTOnEvent(EVT_PANEL, nullptr, 1, 0);
}
