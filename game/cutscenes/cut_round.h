// Cutscenes as the session and the round transition use them.
#pragma once

#include <cstdint>

// Each returns 1 when done (a query its answer), its failure value else.
int cut_InitTypes();
int cut_ResetCutInfos();
int cut_RunReadyCutscenes(int slot);
int cut_ExecCutscene(const void* entry276);
