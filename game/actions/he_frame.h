// Actions as the frame and the start-up drive them.
#pragma once

#include <cstdint>

// The per-game action table of 16 KB, cleared once when a game's services
// start. No action keeps state in it yet: the round-start economy works
// from the building table alone.
enum { HE_GAME_TABLE = 16 * 1024 };
extern uint8_t he_GameTable[HE_GAME_TABLE];
void he_ClearGameTable();
void he_EventBarUpdateHover();
// Runs the actions flagged for every frame.
void he_RunFrameList();
int he_EventBarDragging();
