// Actions and events: timed actions (Handlung), message boxes to players,
// laws and crimes.
#pragma once

#include <cstdint>

// A message box to a person (an action of type 17) with an optional jump to
// a building; text is a text number. Returns the slot of the request, -1 refused.
int he_MessageBox(int32_t player_id, int text_id, int32_t geb_id, const char* box_name);
// Sends a value to an action that this machine drives (no-op for others).
int he_SendValue(int32_t handlung_id, int value);
// Starts a given action now (its start one second later) and sends it.
int he_StartNow(int32_t handlung_id);
// Ends a given action: its start one second later, sent with state -1, so
// that its next run on every machine frees it.
int he_EndNow(int32_t handlung_id);
// The value of a law, -1 when unknown.
int he_GetGesetz(int law);
// Frees every crime whose offender is the person; 0 on success.
int he_ReleaseCrimesOfOffender(int32_t player_id);
// Whether the person is the victim of a crime that is not free.
int he_IsCrimeVictim(int32_t player_id);

// What another module may read of an action (Handlung): its id, type, owner
// and the 160 bytes of type data.
struct he_ActionView {
  int32_t id;            // HandlungId
  uint8_t type;
  uint8_t flags;         // 2: this machine drives the action
  uint16_t owner_slot;
  int32_t owner_id;
  int32_t target;
  const uint8_t* data;   // 160 bytes of type data
};
enum { HE_KREDIT = 35, HE_TALENT_MARKER = 130, HE_TYPE_DATA_SIZE = 160 };
// Walks the live actions of one type in pool order: he_FirstOfType fills the
// view of the first, he_NextOfType of the next one; false at the end. One walk
// state serves the whole table, so walks must not nest.
bool he_FirstOfType(int type, he_ActionView* out);
bool he_NextOfType(he_ActionView* out);
// 1 when no intimidation action binds the intimidator to the victim, 0 when
// one does.
int he_CheckNoFurcht(int32_t actor, int32_t victim);
// 0 when a threat of the actor against the victim runs, else 1.
int he_CheckNoDrohen(int32_t actor, int32_t victim);
// 0 when one of the author's pamphlets is aimed at the victim; else 1 and
// the number of the author's pamphlets in count (when given).
int he_CheckNoPamphlet(int32_t author, int32_t victim, int* count);
// Update the actions that involve a person who dies, is taken over or leaves.
int he_OnCharacterLeaves(int32_t player_id);
int he_OnKreditPartner(int32_t player_id);
int he_CheckOwnersOfPlayer(int32_t player_id);

// What the update of an action (command 29) sends of it: its HandlungId, the
// start, next-run and extra times (GameTime records of 14 bytes), the name of
// its type ("HE_NULL" ...) and its type data. 1 when the action exists.
struct he_ActionSend {
  int32_t id;
  uint8_t times[3][14];
  char type_name[32];
  uint8_t data[HE_TYPE_DATA_SIZE];
};
int he_GetActionSend(int32_t handlung_id, he_ActionSend* out);
// Shows and hides the scaffold of a construction for its current stage;
// the savegame's post-load pass rebuilds a loaded construction with it.
struct Handlung;
int he_CreateBauObjects(Handlung* h);
// The crime id counter (st_id) as it stands; 1 when it could be read.
int gs_GetLastStraftatId(int32_t* out);

// ------------------------------------------- what the action commands call
// Command 28 calls he_Alloc(const HandlungRequest*) of he_pool.h: the new
// action, null when the pool is full, the type unknown or not built.
// A message box action takes the text block (allocated with the tag
// "messagebox", length bytes with their zeros); 1 when it took it, 0 when
// the action is unknown (the caller frees the block then).
int he_AttachText(int32_t handlung_id, char* block, int32_t length);
// Command 29: the three times (14 bytes each), the state and the 160 bytes
// of type data; 1 when the action exists.
int he_SetFromCommand(int32_t handlung_id, const uint8_t* times42, int8_t state, const uint8_t* data160);
// A command 29 that this machine sent has been carried out here: an action
// it drives that waited for it and is due runs on at once (a cart's trip
// takes its next road steps) instead of at the next clock step.
void he_OnOwnStateDone(int32_t handlung_id);
// A command 29 for the action has been posted in request slot `slot` with
// that state and the action's times, and the given type data (null: the
// action's own). The run loops send what a driven run changed after it and
// wait for the last command before the action runs again.
void he_NoteSent(int32_t handlung_id, int new_state, int slot, const uint8_t* data160);
// The HandlungId counter, loaded from the server's field in a network game.
void he_SetIdCounter(int32_t next);
// The clock step: runs the actions that are due at the current game time.
void he_RunDue();

// A message box with a formatted text (and a second text, or null) to a
// human player's person; box flags as the message-box action takes them.
// The request slot, -1 refused.
int he_MessageBoxText(int32_t receiver_id, int32_t sender_id, const char* text, int flags, int picture,
                      const char* second);

// Where a person goes after work: 1 with the building's GebID, the room's
// ObjID (-1 none) and, when asked, the universe; 0 when the person has no
// place to be now.
struct PlayerRecord;
int he_FindWalkTarget(const PlayerRecord* p, int32_t* geb_id, int32_t* room_id, int32_t* universe);
