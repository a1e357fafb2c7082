// Cutscenes: the queue, dispatch and timer.
#pragma once

#include <cstdint>

// Type of the queued cutscene the person takes part in, -1 none.
int cut_FindCutsceneType(int32_t player_id);
// Starts the cutscenes that are due.
void cut_Dispatch();
int cut_TimerRuns();
void cut_DrawTimer();
