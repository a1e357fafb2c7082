// Offices and computer persons as the session and the round transition use
// them.
#pragma once

#include <cstdint>

#include "ai.h"
#include "amt.h"

// Each returns 1 when done (a query its answer), its failure value else.
int amt_CheckSessionAgenda();
int amt_ValidateAemter();
int amt_UpdateZuenfte();
int amt_ShowOfficeList(int slot);
