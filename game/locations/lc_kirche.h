// The church's dialogs and the rules they follow.
#pragma once

#include <cstdint>

struct GebaeudeInst;
struct PlayerRecord;

// The name text of a confession (0 or 1) in a round: 5522 + confession
// before round 117, 5524 + confession from it on.
int lc_KonfessionText(int confession, int round);
// The indulgence price the person pays in the church.
int32_t lc_KircheAblassPreisFuer(const PlayerRecord* me, GebaeudeInst* g);
// The opinions a donation of the amount buys (w the summed wealth): of the
// giver for the priest and, a fifth of it, for every other living person
// of the priest's confession. The last request slot.
int lc_KircheSpendeMeinungen(const PlayerRecord* me, const PlayerRecord* priest, int32_t amount, int64_t w);
// The priest and his children take the other confession; the last slot.
int lc_KircheKonvertieren(PlayerRecord* priest);

// Posts a bought indulgence as one group: the price added to the buyer's
// donations, his open crimes closed, the price paid and, when the priest is
// another, the priest's share with his message. The last slot.
int lc_KircheAblassPosten(PlayerRecord* me, GebaeudeInst* g, int32_t price);

void lc_KircheSpende(GebaeudeInst* g);
void lc_KircheAblass(GebaeudeInst* g);
void lc_KircheTaufe(GebaeudeInst* g);
void lc_KircheTop5();
void lc_KircheBeichte(GebaeudeInst* g);
void lc_KirchePredigt(GebaeudeInst* g);
