// Cutscenes as the session and the round transition use them.
#pragma once

#include <cstdint>

struct CutsceneEntry;

// Each returns 1 when done (a query its answer), its failure value else.
// Empties the queue and fills the type table; the session's set-up.
int cut_InitTypes();
// Resets the 16 decision records for the entry's participants; without an
// entry every record holds nobody.
int cut_ResetCutInfos(const CutsceneEntry* entry = nullptr);
int cut_RunReadyCutscenes(int slot);
// Plays one entry on this machine, shown or hidden; the callback's result.
int cut_ExecCutscene(CutsceneEntry* entry);
