// The developers' stage: the debug menu of the HOTKEYS switch and its
// theatre, which plays any cutscene type here with the current player.
#pragma once

struct CutsceneEntry;

// The local entry the theatre plays for a type: the current player (and
// for two-person types the next person) at the current time; 0 when there
// is nobody to play it with.
int cut_TheatreEntry(int type, CutsceneEntry* out);
// Plays the type's local entry; the main callback's result.
int cut_PlayTheatre(int type);
// The theatre's screen and the debug menu that opens it; 1 when shown.
int cut_Theatre();
int dbg_DebugMenu();
