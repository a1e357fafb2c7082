// Actions as the frame and the start-up drive them.
#pragma once

#include <cstdint>

void he_ClearGameTable();
void he_EventBarUpdateHover();
// Runs the actions flagged for every frame.
void he_RunFrameList();
int he_EventBarDragging();
