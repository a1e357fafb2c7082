// The tutorial's view of game events.
#pragma once

// Reports a game event to the running tutorial step (phase 0 begin, 1 end);
// nothing happens when no tutorial runs.
void FTOnEvent(int event, const void* object, int phase, int value);
// The tutorial's chapter choice: non-zero when chapters were chosen; the
// tutorial's fixed choices into the player's start record.
int FTChooseMission();
void FTSetStartDefaults();
