// The start protocol of a queued cutscene, run on its master's machine.
#pragma once

#include <cstdint>

struct CutsceneEntry;

// 1 the participants are bound; 0 a human participant is busy in another
// cutscene or the binding failed; -1 the master changed.
int cut_CutsceneReady(CutsceneEntry* entry);
// 1 the master stands (or nobody else can be master); 0 a new master was sent.
int cut_CheckMaster(CutsceneEntry* entry);

// Posts the announcement box of a cutscene to one participant (a message
// box bound to the entry, with the quick jump to the entry's target when it
// asks for one); second, when not empty, names a speech sample played with
// it. The request slot, -1 when nothing was posted.
int cut_Announce(int32_t participant, const CutsceneEntry* entry, const char* text, const char* second);
