// The town simulation's passes of the round transition and the tests of a
// person's money that the round end asks.
#pragma once

#include <cstdint>

#include "sim.h"

// Each returns 1 when done (a query its answer), its failure value else.
int sim_HasCatastropheSettings();
int gm_CheckBankrott(int slot, int with_costs);
