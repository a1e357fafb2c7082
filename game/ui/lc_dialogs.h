// The work dialogs of buildings: the slot grid that shows a store, the
// production dialog that puts selected persons on a product, the
// collecting searches and the build dialog's pieces.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct Handlung;
struct HandlungRequest;

// ------------------------------------------------------------ slot grid

enum { LC_MAIN_BARS = 4, LC_SECOND_BARS = 2, LC_MAIN_CELLS = 16, LC_SECOND_CELLS = 8 };

struct lc_SlotBar {
  int32_t obj;      // interface handle, -1 none
  int32_t x, y;
  int32_t slots;    // 2..4; below 2 the bar is hidden
  int32_t shown;    // the slot count the bar's picture was made for
};
struct lc_SlotCell {
  int32_t prot;     // object prototype, 0 empty
  int32_t x, y;
  int32_t button, mark, sale, buy, slider, window;   // interface handles, -1 none
  int32_t reserve, amount, capacity;
  int32_t entered;  // the amount entered in an amount input
  // What the cell's texts show now: they are made again only on a change.
  int32_t shown_amount, shown_sale, shown_buy;
};
struct lc_ListViewsT {
  lc_SlotBar bars[LC_MAIN_BARS + LC_SECOND_BARS];   // main group first
  lc_SlotCell cells[LC_MAIN_CELLS + LC_SECOND_CELLS];
  int32_t store_prot;   // the prototype of the store last filled in
};
extern lc_ListViewsT lc_ListViews;

// The slots of each bar of the main group for a slot count; counts above
// 16 take the row of 16. The number of bars written (0..4).
int lc_SlotRows(int slots, int out[LC_MAIN_BARS]);
// The two bars of the second group for its slot count (0 hidden); counts
// above 8 take the row of 8.
void lc_SecondSlotRows(int slots, int out[LC_SECOND_BARS]);
// Empties the row table of the list dialogs and the slot tables (their
// interface objects must be gone with their form).
void init_ResetHandelListen();
// Fills the cell tables from the store; takes the reserve clicks. Non-zero
// when an amount input holds an entered amount.
int lc_InitSlotRaster(GebaeudeInst* g, ObjektInst* store);
// The trade panel's grid: the main group only (bars by the full row
// pattern), a cell for every good of the store, with the amounts and
// capacities of the building's own store (0 for goods it does not hold);
// cells of goods gone from the store stay until the tables are reset.
int lc_InitSlotRaster2(GebaeudeInst* g, ObjektInst* store);
// The trade, storage and equipment panels' grid: as the trade panel's, but
// a market store (prototypes 475, 476) shows only goods the town's market
// lists as produced in the town, and cells of goods gone are emptied.
int lc_InitSlotRaster3(GebaeudeInst* g, ObjektInst* store);
// Creates, places and refreshes the bars and cells in the form's window
// (the production dialogs' spacing, sale prices).
void lc_DrawSlotRaster(int form, int window, int input_mode, GebaeudeInst* g);
// The same with the trade panel's spacing and both prices.
void lc_DrawSlotRaster2(int form, int window, int input_mode, GebaeudeInst* g);
// The same with the wider spacing; a market's purchase store shows the
// purchase price, its sale store the sale price, any other store both.
void lc_DrawSlotRaster3(int form, int window, int input_mode, GebaeudeInst* g);
// One cell (price flags: bit 0 purchase price, bit 1 sale price).
void lc_DrawSlot(int form, int window, int cell, int input_mode, int price_flags, GebaeudeInst* g);
// The prices a cell shows for a good in a building: the sale price and the
// purchase price in credits.
float lc_SlotSalePrice(const GebaeudeInst* g, int prot);
float lc_SlotPurchasePrice(const GebaeudeInst* g, int prot);
// Sends the next reserve level of a good in a store (0..4 round) as a
// field patch of its 4 bytes; the request slot or -1.
int lc_CycleReserve(ObjektInst* good);

// ------------------------------------------------------------ production

enum { LC_PRODUKT_ZEILEN = 16 };
struct lc_ProduktZeile {
  int32_t product;
  int32_t raw[4];
  int32_t raw_count[4];
  int32_t x, y;
  int32_t selected_raw;
  int32_t window, button, status, raw_button[4], caption;
  int32_t producible;
  int32_t stock;
  // What the caption shows now (workers, chosen raw material, its stock and
  // shortfall; -1 nothing yet): it is written again only on a change.
  int32_t shown[4];
};
extern lc_ProduktZeile lc_ProduktZeilen[LC_PRODUKT_ZEILEN];
extern int lc_GewaehlterRohstoff;

// The rows of the workshop production dialog: the knowledge object's
// children of quantity above 1, each prototype once, at most 16, with
// their raw materials, what the store allows and the stock. The count.
int lc_FillProduktZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge);
// How many units the store allows of a product (the smallest stock / count
// over its raw materials, times the units per batch; a product without raw
// materials the largest int).
int lc_Producible(ObjektInst* store, int product);
// Why a product cannot start now: 0 it can, else the text shown (187 or
// 188 no room for a batch, 189 raw materials missing).
int lc_ProduktionBlocked(ObjektInst* store, int product);
// The request that creates the production of a product in a building.
HandlungRequest lc_ProduktionRequest(GebaeudeInst* g, ObjektInst* store, int product);
// The building's production action for the product, null none.
Handlung* lc_FindProduktion(const GebaeudeInst* g, int product);
// The row click of the production dialog for a row's product: with nobody
// selected, selects who works on it (0); else starts it (creating the
// action when needed) and moves the selected persons onto it (1); -1 when
// refused with a message.
int lc_ProduktClick(GebaeudeInst* g, ObjektInst* store, int product);
// Whether someone of the room's persons is selected.
bool lc_AnyoneSelected();

// The header picture of the production form: the workshop dialog's by its
// building type (4, 16, 19 / 8, 14 / 6 / 11, 12, 13, 22), the default for
// other types and for the other three dialogs.
enum { LC_HEADER_DEFAULT = 0, LC_HEADER_A, LC_HEADER_B, LC_HEADER_C, LC_HEADER_D, LC_HEADERS };
int lc_ProduktionHeader(int mode, int building_type);
// The bank entry's name of a header picture.
const char* lc_ProduktionHeaderBank(int header);
// The first row the workshop's production dialog showed when this machine
// last closed it (0 at first); kept here, not in the shared record.
int lc_WerkScrollRow(int32_t geb_id);
void lc_SetWerkScrollRow(int32_t geb_id, int row);
void lc_ForgetWerkScrollRows();

// The four dialogs of the rows: a workshop's production, a site's mining,
// a site's production and its deposit searches.
enum { LC_ZEILEN_WERK = 0, LC_ZEILEN_ABBAU = 1, LC_ZEILEN_ORT = 2, LC_ZEILEN_SUCHE = 3 };
// The rows of a site's production: its candidate products (not raw
// materials) whose every raw material the knowledge object holds
// (building prototype 30 in any quantity, others with quantity 2). The count.
int lc_FillOrtZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge);
// The rows of a site's mining: the known raw materials (kind 23, quantity
// above 1), what is left of each in the ground as producible. The count.
int lc_FillAbbauZeilen(GebaeudeInst* g, ObjektInst* store, ObjektInst* knowledge, ObjektInst* deposit);
// The rows of the search: row 0 the search for new deposits (product 0),
// then the known raw materials, up to row 15. The count.
int lc_FillSucheZeilen(ObjektInst* knowledge);
// The action type a row of a dialog starts (4 production, 3 mining, 8 the
// search of a known deposit, 9 the search for new ones).
int lc_ZeilenTyp(int mode, int product);
// The request that creates a row's action in a building.
HandlungRequest lc_ZeilenRequest(GebaeudeInst* g, int mode, int product, ObjektInst* store, ObjektInst* knowledge,
                                 ObjektInst* deposit);
// The building's action of a type for a product (any for type 9), null none.
Handlung* lc_FindZeilenAction(const GebaeudeInst* g, int type, int product);
// The drawing of one pass looks the building's work up in an index made
// once for it (the pool holds a thousand actions, the dialog asks for a
// few dozen): made anew by each drawing call.
void lc_IndexWork(const GebaeudeInst* g);
// The building's production of a product, else its mining, from the index.
const Handlung* lc_IndexedWork(int product);
// The indexed action of a type for a product (any for type 9).
const Handlung* lc_IndexedAction(int type, int product);
// The row click of any of the four dialogs: with nobody selected, selects
// who does the row's work here (0); else finds or creates the action and
// moves the selected persons onto it by command (1); -1 when refused
// (a message says why). Without an action the selected leave their work,
// in the searches they stay selected.
int lc_ZeilenClick(GebaeudeInst* g, int mode, int product, ObjektInst* store, ObjektInst* knowledge,
                   ObjektInst* deposit);
// A click on raw material k of a row in the site's production: chooses
// it for the caption, or clears the choice when it was chosen.
void lc_RohstoffClick(int row, int k);
// Workers on an action (parameters 0 and 1) and the share of its current
// unit done (0 without workers).
int lc_ZeilenWorkers(const Handlung* h);
float lc_ZeilenProgress(const Handlung* h);
// Builds and refreshes the rows in the list window (mode 0 workshop,
// 1 mining, 2 site production) and the search rows.
void lc_DrawProduktZeilen(GebaeudeInst* g, int list, int count, int mode);
void lc_DrawSucheZeilen(GebaeudeInst* g, int list, int count);

// The dialogs.
void lc_HandleProduktion(GebaeudeInst* g);
void lc_HandleOrtProduktion(GebaeudeInst* g);
void lc_HandleVorkommenSuche(GebaeudeInst* g);
void lc_HandleAbbau(GebaeudeInst* g);

// ------------------------------------------------------------ collecting

enum { LC_MAX_COLLECTORS = 6 };
// The goods a collecting search offers in a building (the count, out
// holds up to 3): herbs two or three by the building, animals three.
int lc_SammelGueter(const GebaeudeInst* g, int action_type, int out[3]);
// The request that sends the selected persons (the first six in person
// order) out for a good; participants counted into *count (0: nothing to
// send).
HandlungRequest lc_SammelRequest(GebaeudeInst* g, ObjektInst* room, int action_type, int good, int* count);
// Persons already out for a good: the participants of the building's
// actions of the type for that good.
int lc_CountSammler(const GebaeudeInst* g, int action_type, int good);
void lc_HandleKraeuterSuche(GebaeudeInst* g, ObjektInst* room);
void lc_HandleTierSuche(GebaeudeInst* g, ObjektInst* room);

// ------------------------------------------------------------ building

enum { LC_BAU_CATEGORIES = 6, LC_BAU_ENTRIES = 72 };
// The categories the dialog offers, in order.
extern const int lc_BauKategorien[LC_BAU_CATEGORIES];
// Whether the player may choose a category (3: byte 358 holds 10 or 15;
// 7: a profession code in 52..57).
bool lc_BauKategorieFrei(const PlayerRecord* p, int category);
struct lc_BauEintrag {
  int32_t prot;
  int32_t greyed;   // allowed only through a related prototype
  int32_t price;
};
// The prototypes of a category the player may own, in index order; the count.
int lc_BauListe(const PlayerRecord* p, int category, lc_BauEintrag out[LC_BAU_ENTRIES]);
// The construction request of a prototype on a site: the type data as the
// construction reads it (payer, prototype, price, site, heading, group).
// 0 when the site or group is refused.
int lc_BauRequest(HandlungRequest* out, const PlayerRecord* p, int prot, int category, struct d3_Object* site,
                  const char* group);
// Whether the payer of a category holds the price (each check shows its
// own message when not).
bool lc_BauGeldPruefen(PlayerRecord* p, int category, int32_t price);
