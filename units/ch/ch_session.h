// Figures and animals as the session sets them up and clears them.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int anm_Init();
int ch_ResetLocation();
int ch_KillAll();
