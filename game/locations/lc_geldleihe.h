// The money lender's house: a visitor takes credits from the lender's
// offers and repays them. The offers are drawn on the visitor's machine;
// the payout, the credit action, the repayment and what the lender keeps
// of its offers all change by command.
#pragma once

#include <cstdint>

#include "gm.h"

struct GebaeudeInst;
struct PlayerRecord;
struct gm_KreditAngebot;

// What the credit overview tells a visitor with that many credits at this
// lender: the text and whether he may take a new one.
struct lc_KreditStand {
  int text;
  bool neu;
};
lc_KreditStand lc_KreditUebersicht(int here);

// The credits of the person at this lender (HandlungIds, at most 9 into
// out); how many.
int lc_KrediteBei(const GebaeudeInst* g, const PlayerRecord* p, int32_t* out);

// Takes offer `index` of the lender's kept offers: the payout, the credit
// and the offer marked taken in one group. The slot of the group's end to
// await; -1 when nothing was posted.
int lc_KreditNehmen(GebaeudeInst* g, PlayerRecord* me, int index, const gm_KreditAngebot& offer);

// Repays the credit action: the amount to the lender (a checked move),
// the family's repaid total and the end of the action in one group. -1 and
// nothing posted when the borrower lacks the money or the action is not his
// credit at this lender.
int lc_KreditZurueckzahlen(GebaeudeInst* g, PlayerRecord* me, int32_t handlung_id);

// The owner's debtors: one row a borrower with his credits here, sorted by
// name; at most 16 rows into out, how many.
struct lc_Schuldner {
  int slot;       // the borrower's person slot
  int credits;    // his credits at this lender
  int32_t sum;    // their principals
};
enum { LC_SCHULDNER_MAX = 16, LC_RATE_MIN = 5, LC_RATE_MAX = 40, LC_FEE_MIN = 3, LC_FEE_MAX = 15 };
int lc_KreditSchuldner(const GebaeudeInst* g, lc_Schuldner* out);

// The owner puts money at the lender's disposal and sets its rate: the
// difference to what the house holds moves from the owner or back (a
// checked move) and the rate goes into the building, in one group. -1 and
// nothing posted for a rate outside 5..40, a negative sum or one beyond
// the owner's cash and the house's money.
int lc_KreditFreigeben(GebaeudeInst* g, PlayerRecord* owner, int32_t money, int32_t rate);

// The exchange fee: percent of the value, at least the value of one unit of
// the currency bought or sold; nothing for the lender's occupant.
int32_t lc_WechselGebuehr(int32_t value, int32_t percent, int32_t unit_value, bool occupant);

// The owner's two fee percents (3..15) by field patch; -1 when refused.
int lc_GebuehrenSetzen(GebaeudeInst* g, int32_t second, int32_t exchange);

// ------------------------------------------------------------ money rows
// One row of a money list: a currency's slider and text line. Rows are
// laid 80 pixels apart, the text 48 below its slider.
struct lc_GeldZeile {
  int coin;        // the currency's object prototype, 0 a free row
  int slider;      // 2D objects, -1 none
  int text;
  int32_t value;   // the slider's value and maximum, in display units
  int32_t maximum;
};
enum { LC_ZEILEN = 16 };
// Builds and refreshes the rows of a money list in the window: every
// currency the list holds takes a row, rows of currencies no longer held
// go; with active set a slider above 0 disables the others and is the
// result, else -1.
int lc_ShowKreditListe(gm_List list, lc_GeldZeile* rows, int window, bool active);
// The rows' bookkeeping without the interface: adds a row for every
// currency the list holds that has none and frees the rows of currencies it
// no longer holds (their objects are left for the caller); true when rows
// came or went. Maxima follow the held amounts.
bool lc_AbgleichKreditListe(gm_List list, lc_GeldZeile* rows);
// Sorts by the currency's name, the town's own first and free rows last.
void lc_SortKreditListe(lc_GeldZeile* rows);
int lc_ZaehleZeilen(const lc_GeldZeile* rows);
// The row whose slider was clicked, or -1.
int lc_GeklickteZeile(const lc_GeldZeile* rows);

// ------------------------------------------------------------ exchange
// The visitor gives `value` credits of one coin to the house and gets the
// same value less the fee in the other: two checked moves in one group. -1
// and nothing posted for the same coin twice, no value, a fee not below
// the value, or when either side lacks its coins.
int lc_Wechseln(GebaeudeInst* g, PlayerRecord* me, int give_coin, int get_coin, int32_t value, int32_t fee);
// Sends the house's money of a coin to a neighbour town: the value (amount
// display units of the coin) leaves the house and the messenger carries it
// less 3 %, at least one unit, in one group. False, nothing posted, when the
// house lacks it, the town is not a neighbour or the messenger's action is
// not built.
bool lc_Geldbote(GebaeudeInst* g, int coin, int32_t amount, int town);
// The messenger's fee on a value: 3 %, at least one unit of the coin.
int32_t lc_GeldboteGebuehr(int32_t value, int32_t unit_value);

// The wealth information: a person chosen, his wealth and cash, and his
// buildings (which 1) or his credits (which 2) listed.
void lc_VermoegensInfo();
void lc_VermoegensListe(const PlayerRecord* p, int which);

// The dialogs.
void lc_Geldwechsel(GebaeudeInst* g);
void lc_WechselVerwaltung(GebaeudeInst* g);
void lc_KreditGeber(GebaeudeInst* g);
void lc_KreditSchuldnerListe(GebaeudeInst* g, int debtor_slot);
void lc_KreditFreigabe(GebaeudeInst* g);
void lc_WechselGebuehren(GebaeudeInst* g);
void lc_KreditAufnehmen(GebaeudeInst* g);
void lc_NeuerKredit(GebaeudeInst* g);
void lc_KreditTilgen(GebaeudeInst* g, int32_t handlung_id);
