// The trade panels that rooms and contacts open, and the carts they handle.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;

// Trade modes (the mode of ob_Handel).
enum { OB_HANDEL_EINKAUF = 1, OB_HANDEL_VERKAUF = 2, OB_HANDEL_FERNEINKAUF = 4 };

// The trade panel in buy mode for a building's goods.
void ob_HandelEinkauf(GebaeudeInst* g);
// The trade panel at a trading post: selling to its town, buying from afar.
void ob_HandelVerkauf(GebaeudeInst* g);
void ob_HandelFerneinkauf(GebaeudeInst* g);
// The trade panel in a mode (1 buy at a building of the town, 2 sell at a
// trading post, 4 buy from afar at a trading post) for a building.
void ob_Handel(GebaeudeInst* g, int mode);
// The storage options of a building's contents: 0 without storage, 1 for a
// blocked building.
int ob_LagerOptionen(GebaeudeInst* g);
// The choice of a new storage slot: 1 the first kind (or the only kind of a
// general store), 2 the second kind, 0 cancelled. a and b count the slots of
// each kind with those ordered.
int ob_LagerNeuerSlot(ObjektInst* storage, GebaeudeInst* g, int a, int b);
// A storage slot and a storage level step cost this much.
enum { OB_LAGER_SLOT_PRICE = 8000, OB_LAGER_LEVEL_PRICE = 12800 };
// The master's certificate of a workshop.
void ob_Meisterbrief(GebaeudeInst* g);

// Moves the amounts chosen in the trade panel's stock lists into the target
// container (by id) or, with a person, into the person's inventory, paying
// the prices when priced; waits for the batch. 0 when the target cannot be
// found (nothing sent), else 1.
int ob_TransportFromLager(int32_t target_id, ObjektInst* stock, GebaeudeInst* g, int priced, PlayerRecord* person,
                          float factor, int town, int mode);
// The value of the chosen stock amounts at buying prices, stored negated in
// sv_GeldVorschau and returned negated.
int32_t ob_GetHandelVorschau(GebaeudeInst* g, float factor, int mode);

// ------------------------------------------------------------ prices
// The trade town of a mode: the current town in mode 1, the trading post's
// town in modes 2 and 4 (the current town when the post names none valid).
int ob_HandelTown(const GebaeudeInst* g, int mode);
// The unit price of taking a ware out of a building's stock (buying) and of
// putting it in (selling), before the bargain factor.
float ob_HandelBuyPrice(const GebaeudeInst* g, int ware, int mode);
float ob_HandelSellPrice(const GebaeudeInst* g, int ware, int mode);
// Whether the bargain factor is too small to matter: |total x f - total| (or
// total / f against total) below one coin of the town.
bool ob_BargainBelowCoin(float with_factor, float without, int town);

// ------------------------------------------------------------ carts
enum { OB_KARREN_MAX = 3, OB_KARREN_ZEILEN = 16, OB_KARREN_SELL_MAX = 32 };
// The cart fields the panels use (inside the cart's object values).
enum {
  OB_KARREN_HOME = 0,        // Werte: int32 GebID of the home building
  OB_KARREN_STATE = 4,       // Werte: bit 0 busy (a computer player leads it)
  OB_KARREN_ESCORT = 12,     // Werte: escort level 0..2 (object offset 40)
  OB_KARREN_NOTE_BIT = 0x20, // b19: shown with the note of text 219
};
// The x offsets of a cart's goods icons from its picture, by prototype
// (308 one slot, 309 two, 310 three); the number of slots (0 for another).
int ob_KarrenIconOffsets(int cart_prot, int out[3]);
// Repair of carts at the given conditions: the price (the running sum,
// truncated after each cart, of value x 0.008 x (100 - condition)) and the
// minutes it takes (4 x the largest damage).
int32_t ob_KarrenRepairPrice(const int* prots, const int* conditions, int n);
int ob_KarrenRepairMinutes(const int* conditions, int n);
// The sale value of carts: 0.4 x the sum of their values at their conditions,
// each truncated.
int32_t ob_KarrenSaleValue(const int* prots, const int* conditions, int n);

// The new-cart dialog of a building.
void ob_NeuerKarren(GebaeudeInst* g);
// Sells up to 32 carts after a confirmation (the first argument is unused).
void ob_KarrenVerkaufen(GebaeudeInst* unused, int n, ObjektInst* const* carts);
// Sends one cart of the person in `slot` from source to destination; the
// escort price paid (0 without escort or when refused).
int32_t ob_SendKarrenBefehl(int slot, ObjektInst* cart, GebaeudeInst* source, GebaeudeInst* destination);
// Ends the cart's running transport on every machine.
void ob_CancelKarrenHandlung(ObjektInst* cart);
// Ends the message boxes (actions of type 17) aimed at a cart, on every
// machine.
void ob_EndKarrenMessages(const ObjektInst* cart);
