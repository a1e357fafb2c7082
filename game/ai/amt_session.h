// Offices and computer persons as the session and the round transition use
// them.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int amt_InitAemter();
int amt_CheckSessionAgenda();
int amt_ValidateAemter();
int amt_UpdateZuenfte();
int am_RollNpcTraits();
int amt_ShowOfficeList(int slot);
