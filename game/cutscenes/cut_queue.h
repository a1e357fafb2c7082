// The cutscene queue and the participants' decision records, as the
// command executors reach them.
#pragma once

#include <cstdint>

struct CutsceneEntry;

enum { CUT_QUEUE = 96, CUT_INFOS = 16, CUT_INFO_BYTES = 860, CUT_PARTICIPANTS = 16 };

// Copies a prepared entry into the first free slot under the next cutscene
// id; null when the queue is full.
CutsceneEntry* cut_AllocCutscene(const CutsceneEntry* entry);
// The queue entry of an id, null when there is none.
CutsceneEntry* cut_FindCutscene(int32_t id);
// Non-zero on success (no duplicates, at most 16).
int cut_AddParticipant(int32_t id, int32_t player_id);
int cut_RemoveParticipant(int32_t id, int32_t player_id);
// Clears the entry; non-zero on success.
int cut_FreeCutscene(int32_t id);
// The CutsceneId counter; the executors load it from the command in a
// network game.
int cut_SetCutsceneCounter(int32_t next_id);
// The decision record (860 bytes) of the running cutscene whose participant
// is the person; its index 0..15 in *slot; null when there is none.
uint8_t* cut_FindCutInfo(int32_t player_id, int* slot);
// Cutscene scripts of the menus: start one (its id, 0 when it could not be
// loaded), wait for it on the frame step, and the one-layer sky of a scene.
int cut_RunScript(const char* path);
void cut_WaitScript(int id);
void cut_SetSky(const char* texture);
void cut_RemoveSky();
