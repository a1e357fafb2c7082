// The start protocol of a queued cutscene, run on its master's machine.
#pragma once

struct CutsceneEntry;

// 1 the participants are bound; 0 a human participant is busy in another
// cutscene or the binding failed; -1 the master changed.
int cut_CutsceneReady(CutsceneEntry* entry);
// 1 the master stands (or nobody else can be master); 0 a new master was sent.
int cut_CheckMaster(CutsceneEntry* entry);
