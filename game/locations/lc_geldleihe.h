// The money lender's house: a visitor takes credits from the lender's
// offers and repays them. The offers are drawn on the visitor's machine;
// the payout, the credit action, the repayment and what the lender keeps
// of its offers all change by command.
#pragma once

#include <cstdint>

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

// The dialogs.
void lc_KreditAufnehmen(GebaeudeInst* g);
void lc_NeuerKredit(GebaeudeInst* g);
void lc_KreditTilgen(GebaeudeInst* g, int32_t handlung_id);
