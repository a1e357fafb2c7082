// The movie player.
#pragma once

#include <cstdint>

// Ends the player (at shutdown).
void mov_Close();
