// The town hall's rooms: the buildings for sale, the treasury, the
// citizenship and the office application.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct PlayerRecord;
struct HandlungRequest;

enum { LC_BUERGERRECHT = 16000 };

// The money of the town hall's treasury (object 277 in it).
int32_t lc_RathausKasse(GebaeudeInst* g);
// Whether a person sits in the council (a town office below the Zunft's).
bool lc_RatsMitglied(const PlayerRecord* p);
// Whether the citizenship is offered to the person: title level 1 with
// bit 0x4000 of his privilege flags.
bool lc_BuergerrechtOffen(const PlayerRecord* p);

// A line of the buildings for sale: the building, its sale action, the
// asking price and the flag word it had when listed.
struct lc_VerkaufZeile {
  GebaeudeInst* building;
  int32_t action;
  int32_t price;
  uint16_t flags;
};
int lc_RathausVerkaufListe(lc_VerkaufZeile* out, int max);
// The title awards of a new citizen: his own and one for every other human
// player's person, hours from now (0: five minutes, as in the tutorial);
// how many were filled.
int lc_BuergerrechtRequests(const PlayerRecord* me, int hours, HandlungRequest* out, int max);
// Posts a bought citizenship as one group: the fee (a checked move into the
// treasury object), the title awards hours from now and the cleared mark.
// The fee's slot, -1 when nothing was posted.
int lc_BuergerrechtPosten(PlayerRecord* me, ObjektInst* treasury, int hours);
// The first four applicants of an office type, in table order.
int lc_Bewerber(int type, PlayerRecord** out);

void lc_RathausGebInfo();
void lc_RathausKasseAnzeigen(GebaeudeInst* g);
void lc_RathausBuergerrecht(GebaeudeInst* g);
void lc_RathausAmtsbewerbung();
int lc_RathausAmtsformular(PlayerRecord* person, int type);
