// A credit from a money lender's house (action type 35): the interest at
// every round start and the repayment at the end of its term.
#pragma once

#include <cstdint>

struct Handlung;

// Where a credit keeps its terms in the action's type data.
enum {
  HE_KREDIT_LENDER = 0,    // int32 GebID of the lender's house
  HE_KREDIT_DEBTOR = 4,    // int32 PlayerID of the debtor
  HE_KREDIT_AMOUNT = 8,    // int32 principal
  HE_KREDIT_TERM = 12,     // int32 term in rounds
  HE_KREDIT_LEFT = 16,     // int32 round starts left before the repayment
  HE_KREDIT_RATE = 20,     // int32 interest in percent per round
  HE_KREDIT_DUE = 24,      // GameTime of the repayment
};

void he_AllocKredit(Handlung* h);
void he_RunKredit(Handlung* h);

// The interest of one round: rate percent of the principal.
int32_t he_KreditZins(int32_t principal, int32_t rate);
