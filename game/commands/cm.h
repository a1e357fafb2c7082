// Command layer: request builders. Every change of shared game state is
// posted as a command and executed in the same order on every machine.
#pragma once

#include <cstdint>

#include "cm_queue.h"
#include "gm_records.h"

struct CutsceneEntry;
struct MarktWare;

#pragma pack(push, 1)
// The request of a timed action (Handlung), the payload of command 28.
struct HandlungRequest {
  uint8_t unused0[4];
  uint8_t Typ;             // 4: HandlungTyp 0..135
  uint8_t unused5[3];
  int32_t Owner;           // 8 PlayerID, -1 none
  int32_t Target;          // 12
  int32_t Params[6];       // 16
  GameTime Start;          // 40
  uint8_t Flags;           // 54: 1 owner's machine only, 2 driven here, 4 replica, 8 every frame, 0x10 round start
  uint8_t unused55;
  int32_t Teilnehmer[8];   // 56 participant PlayerIDs
  uint8_t Daten[160];      // 88 type data
};
#pragma pack(pop)
static_assert(sizeof(HandlungRequest) == 248);
static_assert(offsetof(HandlungRequest, Start) == 40);
static_assert(offsetof(HandlungRequest, Flags) == 54);
static_assert(offsetof(HandlungRequest, Teilnehmer) == 56);
static_assert(offsetof(HandlungRequest, Daten) == 88);
enum { CM_HE_REQUEST = 248, CM_HE_TEXT_MAX = CM_PAYLOAD - CM_HE_REQUEST };

// Request builders return the request slot, -1 when refused.

// Groups: everything posted between begin and end runs all or none.
int cm_RequestGroupBegin(const char* label);
int cm_RequestGroupEnd(const char* label);

// Creation, goods and items. Ids may be the placeholders -2, -3, -4.
// Prototype 0 is refused without posting; the result is the building.
int cm_RequestCreateGebaeude(int prot, int32_t owner_id, const uint8_t* extra48, uint16_t value);
int cm_RequestCreateChr(int playermode, int32_t parent1, int32_t parent2, int age, int32_t home_geb,
                        int beruf, int klasse, int sex);
// Names longer than 15 characters are cut (the fields stay zero-terminated).
int cm_RequestCreatePlayerChr(int32_t parent1, int32_t parent2, int age, int beruf, int32_t wappen,
                              int sex, int faith, const char* first_name, const char* family_name);
int cm_RequestBecomeChr(int32_t old_id, int32_t new_id);
int cm_RequestRemoveById(int32_t id);
int cm_RequestSellObjekt(int32_t dest, int32_t src, int obj_prot, int32_t menge, int currency,
                         int32_t price);
int cm_RequestProduce(int32_t container, int obj_prot, int32_t batches);
int cm_RequestMoveItem(int32_t dest, int32_t src, int32_t obj_id);
int cm_RequestRemoveItemType(int32_t container, int obj_prot);
int cm_RequestRemoveListEntry(int32_t holder, int32_t inner_obj, int32_t obj_id);
// packed_b: low 16 bits value B, bits 16..23 the byte at 30.
int cm_RequestCreateGottesdienstObjekt(int32_t geb_id, int32_t value_a, int32_t packed_b);
int cm_RequestRemoveItem(int32_t obj_id);
int cm_RequestRemoveChrObjekt(int32_t player_id);
int cm_RequestSetSpionageInfo(int32_t geb_id, const uint8_t* report28);
int cm_RequestMoveWare(int32_t dest, int32_t src, int currency, int32_t amount);
int cm_RequestForceMoveWare(int32_t dest, int32_t src, int currency, int32_t amount);

// Persons, crimes and offices. The office, law and corner records are
// copied as they are to offset 16.
int cm_RequestReleaseChr(int32_t player_id, int32_t cause);
int cm_RequestCloseStraftat(int32_t st_id, int32_t force);
int cm_RequestAddBeweis(int32_t st_id, int32_t holder);
int cm_RequestRemoveBeweis(int32_t st_id, int32_t holder, int32_t extra);
int cm_RequestSetStraftatState(int32_t a, int32_t b, int32_t c, int32_t d);
int cm_RequestAmtsbewerbung(const void* rec7);
int cm_RequestSetAmt(const void* rec15);
int cm_RequestSetGesetz(const void* rec9);
int cm_RequestSwapAemter(const void* rec10);
int cm_RequestChangePlayerHe(int32_t player_id, int32_t value, int32_t extra);
int cm_RequestSetBeruf(int32_t player_id, int beruf);
int cm_RequestCreateVisitor(int playermode, int32_t geb_id, int32_t room_obj, int beruf, int klasse,
                            int item_prot, const char* name);
int cm_RequestAddActionPoints(int32_t player_id, int32_t delta);
int cm_RequestAddJailTime(int32_t player_id, int32_t delta, int32_t keep_title);
int cm_RequestAddTalent(int32_t player_id, int32_t index, int32_t delta);

// Buildings and the town.
int cm_RequestSetPlant(int32_t geb_id, int x, int y, int type, int keep_id, int32_t plant_id);
int cm_RequestSetGebUpgrade(int32_t geb_id);
int cm_RequestSimState(const void* state58);
int cm_RequestStartSmoke(int32_t geb_id);
int cm_RequestUpdateTalentDeko(int32_t player_id);
int cm_RequestCreateGeb(int32_t owner_id, int prot, const float pos[3], const float rot[3]);
int cm_RequestDunkleEcke(const void* rec20);
int cm_RequestJoinLeave(const void* rec12);
int cm_RequestCatastrophe(const void* cmd40);

int cm_RequestSetGebOwner(int32_t geb_id, int32_t owner_id, int32_t occupant_id);
int cm_RequestSetWohnung(int32_t player_id, int32_t geb_id);
int cm_RequestRemoveGebaeude(int32_t geb_id);

// Cutscenes, combat, chat and figures. Records are copied to offset 16;
// names are cut so that their fields stay zero-terminated.
int cm_RequestSendCutInfo(int32_t player_id, int32_t cut_id);
int cm_RequestLeaveCutscene(int32_t cut_id, int32_t player_id);
int cm_RequestCombatDamage(int32_t unit, int32_t damage, int32_t state);
int cm_RequestEndCutscene(int32_t cut_id);
int cm_RequestCutsceneReady(const void* rec68);
// Command 95 from the two ids (the builder of the records comes with the cutscenes).
int cm_RequestSetCutMasterIds(int32_t cut_id, int32_t player_id);
int cm_RequestChatMessage(const void* rec128);
int cm_RequestChrWalk(int32_t player_id, int32_t a, int32_t b, int32_t c);
int cm_RequestChrWalkToDummy(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy);
int cm_RequestChrMoveToUniverse(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy);
int cm_RequestChrStandUp(int32_t player_id);
int cm_RequestChrFade(int32_t player_id, int32_t show);
int cm_RequestChrWalkInto(int32_t player_id, int32_t geb_id, int32_t room);
int cm_RequestChrUseGate(int32_t player_id, int32_t geb_id, int32_t room);
int cm_RequestChrPlayAnim(int32_t player_id, const char* motion, int loops);
int cm_RequestChangeChrModel(int32_t player_id, const char* model);
int cm_RequestStopChrScript(int32_t player_id);
int cm_RequestChrWalkEx(const char* figure, int32_t a, int32_t b, const char* follow);

// Field patches: begin, add entries, request. The add calls return 0, or 1
// when the width is not 1, 2 or 4, the field is outside the record or a
// handle, or the entry does not fit the 118 bytes of one patch.
void* cm_BeginFieldPatch(void* record, int32_t id);
int cm_AddFieldDelta(int width, int count, int offset, const void* new_values);
int cm_AddFieldIncrement(int width, int count, int offset, const void* increments);
int cm_AddFieldSet(int width, int count, int offset, const void* values);
int cm_RequestAddFields();
int cm_RequestSetFields();
// Desire deltas of one person (at most 23 per command).
void cm_BeginDesireDeltas(const PlayerRecord* p);
int cm_AddDesireDelta(int index, float delta);
int cm_RequestAddFloats();
int cm_RequestSetFieldBits(int32_t id, int offset, int width, int32_t set_bits, int32_t clear_bits);
int cm_RequestAddFieldFloat(int32_t id, int offset, float value);

// The network game flags of this machine (command 4): 1 it sends the world,
// 4 every player is present, 8 it drives the shared events, 16 it does not.
extern uint32_t cm_NetGameFlags;
// This machine's index among the players (system message 7, from the
// server) and the number of human players (system message 6).
extern int32_t cm_PlayerIndex;
extern int32_t cm_HumanPlayers;

// What the end, save and synchronisation commands ask of the session and
// the frame; the shell fills these when it starts the command layer. A hook
// left null is not built yet: its command reports that and fails.
struct cm_SessionHooks {
  void (*unwind_to_session)();                        // command 31
  void (*pause_clock)(int paused);                    // around system message 3; null: no clock runs
  void (*end_session)();                              // system message 10 with 1
  void (*request_save)(int32_t slot, const char* name);  // system message 15
  void (*add_sync)();                                 // system message 17
};
extern cm_SessionHooks cm_Session;

// The work of one clock step (command 30), in the order it runs; a test or
// a tool may replace entries, cm_ResetClockSteps puts the game's back.
struct cm_ClockSteps {
  void (*run_due)();              // the due actions          (main_update_he)
  void (*update_population)();    // the town simulation      (main_update_sim)
  void (*count_buildings)();
  void (*count_age_buckets)();    // when the minute is a multiple of 6
  void (*update_desires)();       // the computer players     (main_update_ai)
  void (*clear_step_table)();     // always
  void (*evaluate_masters)();     // (main_update_ai)
  void (*ai_tick)();
  void (*update_item_effects)();  // always
  void (*mark_ai_carts)();
};
extern cm_ClockSteps cm_Clock;
void cm_ResetClockSteps();
// The developer switches of the clock step's work (on by default).
extern int main_update_he, main_update_sim, main_update_ai;

// The exclusive lock of system messages 8 and 10 (a PlayerID, -1 free) and
// the network mission of system message 9 (0..5, 255 none) with its start.
extern int32_t cm_LockHolder;
extern int32_t cm_NetMission;
extern int32_t cm_NetMissionStart;
// The pairs of the network save's check (system message 16; -1 free).
enum { CM_NET_SAVE_CHECKS = 8 };
extern int32_t cm_NetSaveChecks[CM_NET_SAVE_CHECKS][2];
// The chat text the chat panel shows (command 75) and the tick of its last line.
enum { CM_CHAT_TEXT = 1024 };
extern char cm_ChatText[CM_CHAT_TEXT];
extern uint32_t cm_ChatTime;

// The clock: the time the clock procedure aims at, posted by cm_RequestSetTime.
extern GameTime cm_ClockTarget;
int cm_RequestSetTimeTo(const GameTime* t);
// Posts command 30 with the time; -1 when it equals the current game time.
int cm_RequestSetTime(const GameTime* t);

// ------------------------------------------------------ actions and time
// Turns each participant 0 into -1 (in the caller's record) and posts
// command 28 with the request as payload; the result is the new action.
int cm_RequestCreateHE(HandlungRequest* req);
// Command 28 with a text behind the request (a message box: one text, or two
// texts each with its zero). text_len counts the bytes of the text; a zero is
// added behind when the last one is not a zero. Refused (-1) for an owner
// that is not a known person, and for a text that does not fit the payload
// (CM_HE_TEXT_MAX bytes with its zero).
int cm_RequestCreateHEText(const HandlungRequest* req, int text_len, const char* text);
// Command 29: the action's id, times, type name and type data with its new
// state; -1 when the action cannot be read.
int cm_RequestSetHE(int new_state, int32_t handlung_id);

// The game speed: level 0..4 and its clock value (1155, 937, 770, 577, 385);
// level 2 at start. Only system message 18 changes them.
extern int32_t cm_GameSpeedLevel;
extern int32_t cm_GameSpeed;
extern const int32_t cm_GameSpeedValues[5];
int cm_GetGameSpeed();
// Post system message 18 only for a change (else -1): levels above 4 and
// negative ones become 4; one level up or down within 0..4.
int cm_RequestGameSpeed(int level);
int cm_RequestFaster();
int cm_RequestSlower();
// System message 19 with the PlayerID of this machine's human player (the
// first person of kind 6; -1 when there is none).
int cm_RequestLeaveGame();
// Set by system message 2 (the server ends the town phase of a network
// game); the session clears it.
extern int32_t cm_RoundOver;

// ------------------------------------------- opinions, crimes, employment
// Command 27; the scale factor and the difficulty come from the computer
// players (-1 when they cannot give them).
int cm_RequestChangeOpinion(int32_t a, int32_t b, int32_t delta, int32_t mode);
// Command 34 from a 45-byte crime record: the current crime id counter at 16,
// state 1 (open) at 53 and a seed of this machine's own draw at 57..59 (the
// byte at 60 stays the record's).
int cm_RequestAddStraftat(const void* rec45);
// Command 61: a worker for the workplace (-1 without the building); the
// worker search of the town simulation names the candidate and its home.
int cm_RequestEmployChr(int32_t workplace_id, int playermode, int klasse, int beruf);

// ----------------------------------------------------------------- markets
// Command 63: the whole entry. Command 64: the differences of the new entry
// to the town's current one (-1 when the town has no entry of the good).
int cm_RequestSetMarketGood(const MarktWare* entry, int town);
int cm_RequestAddMarketGood(const MarktWare* entry, int town);

// ------------------------------------------------ cutscenes and combat
// Command 39 with the entry as payload and a seed of this machine's own draw.
int cm_RequestAllocCutscene(const CutsceneEntry* entry);
// Commands 80 and 81 with the running cutscene's id at 64 (-1 when it cannot
// be told).
int cm_RequestSetCutOrder(int32_t participant, const void* slot44);
int cm_RequestCombatUnitUpdate(int32_t participant, const void* slot44);
// Command 85 with the running cutscene's id, the unit's figure position,
// rotation and hit points when it has a figure, and for action 2 the target's
// hit points (the target named at offset 16 of the record).
int cm_RequestCombatAction(int32_t unit, int action, const void* rec44);
// Command 95 with the entry's id and the participant's PlayerID.
int cm_RequestSetCutMaster(const CutsceneEntry* entry, const PlayerRecord* participant);

// ---------------------------------------------------------------- figures
// Command 53. With no_room 0 and room -1 the room is chosen here: for a
// building with an interior its main room object (prototype 253), else its
// main room; none: the no-room flag and room -1. -1 for a person that
// exists and is not alive.
int cm_RequestChrGotoBuilding(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy,
                              int no_room, const char* callback);
// Command 79: the next two points of a figure's path from its current index
// (fewer at the end), the index and the number of points of the path.
int cm_RequestChrPath(const char* figure, const uint16_t* points, int32_t count, int32_t index);
