// The cutscene queue and the participants' decision records, as the
// command executors reach them.
#pragma once

#include <cstdint>

struct CutsceneEntry;

enum { CUT_QUEUE = 96, CUT_INFOS = 16, CUT_INFO_BYTES = 860, CUT_PARTICIPANTS = 16 };

// The pending cutscenes; a slot whose id is -1 is free. Every machine holds
// the same entries because only commands change what matters of them.
extern CutsceneEntry cut_Queue[CUT_QUEUE];
// The CutsceneId the next allocation gives. The allocating command loads
// it from the server in a network game and advances it after allocating;
// the savegame keeps it with the globals.
extern int32_t cut_NextId;
// The entry this machine is executing, null outside a cutscene.
extern CutsceneEntry* cut_Current;

// Copies a prepared entry into the first free slot under cut_NextId (which
// the caller advances); null when the queue is full or the entry malformed.
CutsceneEntry* cut_AllocCutscene(const CutsceneEntry* entry);
// The entry of an id that has participants, null when there is none.
CutsceneEntry* cut_FindCutscene(int32_t id);
// The first free slot, null when all are in use.
CutsceneEntry* cut_FindFreeEntry();
// The first entry with participants of that type and target, null none.
CutsceneEntry* cut_FindCutsceneByTarget(int type, int32_t target);
// Among the entries that wait for the round transition, the one with the
// lowest id (compared unsigned); null when none waits.
CutsceneEntry* cut_NextReadyCutscene();
// 1 when the person is among the entry's participants and exists.
int cut_IsParticipant(int32_t player_id, const CutsceneEntry* entry);
// Non-zero on success (no duplicates, at most 16).
int cut_AddParticipant(int32_t id, int32_t player_id);
// Empties the person's place (later places keep theirs); non-zero when
// the entry exists, also when the person was not listed.
int cut_RemoveParticipant(int32_t id, int32_t player_id);
// Clears the entry; non-zero on success.
int cut_FreeCutscene(int32_t id);
// Sets cut_NextId; the executors load it from the command in a network game.
int cut_SetCutsceneCounter(int32_t next_id);
// The decision record (860 bytes) of the running cutscene whose participant
// is the person; its index 0..15 in *slot (when given); null when there is
// none.
uint8_t* cut_FindCutInfo(int32_t player_id, int* slot);
// Cutscene scripts of the menus: start one (its id, 0 when it could not be
// loaded), wait for it on the frame step, and the one-layer sky of a scene.
int cut_RunScript(const char* path);
void cut_WaitScript(int id);
void cut_SetSky(const char* texture);
void cut_RemoveSky();
