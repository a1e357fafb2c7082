// A combat as a cutscene type: the callbacks of its row in the cutscene
// type table.
#pragma once

struct CutsceneEntry;
struct CutInfo;

// Plays the combat; 1 when it ran, 0 when it failed.
int cmb_CutMain(CutsceneEntry* entry);
// The local player's side in a decision round.
int cmb_CutChoice(CutInfo* info, void* arg);
// 0 drops the combat before it starts.
int cmb_CutAnnounce(CutsceneEntry* entry);
