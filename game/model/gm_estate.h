// Estates, bankruptcy and the families' scores. They run on the machine that
// drives the death, the bankruptcy or the evaluation and send every change
// as a command.
#pragma once

#include <cstdint>

#include "sim.h"

struct PlayerRecord;
struct GebaeudeInst;

// The town's owner offers a building for sale at its value in its
// condition (the sale action, posted); the request slot or -1.
int gm_OfferGebaeudeForSale(GebaeudeInst* g);

// The dead person's buildings and money pass to the heir (or to the town's
// owner); the number of buildings that changed hands.
int gm_ExecErbschaft(PlayerRecord* dead, PlayerRecord* heir);
// The bankruptcy: all but the most valuable workshop, the residence and the
// other buildings are lost; text (when given) lists what was kept and lost.
// With full reset the person starts anew. The number of lost buildings.
int gm_ExecBankrott(PlayerRecord* p, char* text, int text_size, bool full);
// Whether a payment of the amount (negative for a debt) bankrupts the person.
bool gm_CheckBankrott(PlayerRecord* p, int32_t amount);
// The score records of the family heads (kinds 5 to 7), at most 8.
int gm_CalcPlayerScores(int* count, ScoreRecord out[8]);
