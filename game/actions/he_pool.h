// The pool of timed actions (Handlung): 1024 records of 136 types, the type
// registry, the one filter walk of the whole program and the three run
// loops (due from the clock command, every frame, at the round start).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_records.h"

struct HandlungRequest;

enum {
  HE_POOL = 1024,
  HE_TYPES = 136,
  HE_FRAME_LIST = 256,
  HE_NAMED_TYPES = 115,
  HE_PARTICIPANTS = 8,
  HE_DATA = 160,
  HE_PARAM_BYTES = 48,
  HE_PARAM_FLAGS = 38,  // the request's flags inside Param (request byte 54)
  HE_NO_SLOT = 0xFFFF,
};

enum : uint8_t {
  HE_FLAG_PERSONAL = 1,
  HE_FLAG_LOCAL = 2,
  HE_FLAG_REPLICA = 4,
  HE_FLAG_FRAME = 8,
  HE_FLAG_ROUNDSTART = 0x10,
};

// Types the pool itself and the modules built here name.
enum {
  HE_NULL = 0, HE_HISTORIE = 1, HE_ABBAU = 3, HE_PRODUKTION = 4, HE_PRODUKTION_FERTIG_MSG = 5,
  HE_VORKOMMEN_SUCHEN = 8, HE_NEUE_VORKOMMEN_SUCHEN = 9, HE_GEBAEUDE_BAUEN = 13,
  HE_MAUER_BAUEN = 14, HE_TRANSPORT = 15, HE_MESSAGEBOX = 17, HE_SPIELER_TRAINIEREN = 22, HE_SPIONAGE = 24,
  HE_PRUEGEL = 26, HE_GEB_VERKAUFEN = 27, HE_GEB_RENOVIEREN = 28, HE_GEB_VERMIETEN_DUMMY = 29,
  HE_GEB_UPGRADEN = 30, HE_GEB_RAUM_UPGRADEN = 31, HE_SITZUNG = 34, HE_STAMMTISCH_MSG = 41,
  HE_PROZESS = 44, HE_DROHEN_MSG = 45, HE_BUCH_SCHREIBEN = 48, HE_PAMPHLET = 53,
  HE_MEISTER_BESTANDEN = 38, HE_MARKT_SUPERVISOR = 59, HE_GEB_SPIONAGE = 64, HE_RANDOM_EVENT = 66, HE_MISSION_DONE_MSG = 77, HE_BARDE = 107,
  HE_TITEL_VERGABE = 105, HE_LEER = 123, HE_TUTORIAL_MAIN = 135,
  HE_WERBUNG = 65, HE_ERPRESSUNG = 69, HE_BELEIDIGUNG = 71, HE_GELIEBTE = 111, HE_FURCHT_EINFLOESSEN = 75,
};

#pragma pack(push, 1)
// One pool record. The fields that stand for pointers are 32-bit handles:
// BarSlot the event-bar slot + 1, Text the pool index + 1 of the record
// whose text buffer it owns, GfxInfo the icon record + 1; 0 = none.
struct Handlung {
  uint8_t Typ;                      // 0: HandlungTyp, 0 = free
  int32_t Id;                       // 1: HandlungId
  uint16_t OwnerSlot;               // 5: 0xFFFF none
  int32_t OwnerId;                  // 7: PlayerID, -1 none
  int32_t Target;                   // 11
  uint8_t Param[HE_PARAM_BYTES];    // 15: request bytes 16..63; six int32 first
  GameTime Start;                   // 63
  GameTime Next;                    // 77
  GameTime Extra;                   // 91
  int32_t State;                    // 105
  uint32_t BarSlot;                 // 109
  uint8_t Flags;                    // 113
  uint32_t Text;                    // 114
  int32_t TextLen;                  // 118
  int32_t PendingRequest;           // 122: -1 none
  uint32_t GfxInfo;                 // 126
  int32_t Participants[HE_PARTICIPANTS];  // 130
  uint8_t Data[HE_DATA];            // 162
};
#pragma pack(pop)
static_assert(sizeof(Handlung) == 322);
static_assert(offsetof(Handlung, Id) == 1);
static_assert(offsetof(Handlung, Param) == 15);
static_assert(offsetof(Handlung, Start) == 63);
static_assert(offsetof(Handlung, State) == 105);
static_assert(offsetof(Handlung, Flags) == 113);
static_assert(offsetof(Handlung, Participants) == 130);
static_assert(offsetof(Handlung, Data) == 162);

typedef void (*he_Fn)(Handlung* h);

// ------------------------------------------------------------- the pool
extern Handlung Handlungen[HE_POOL];
extern int32_t Handlungen_LAST;   // highest index in use, 0 when empty
extern int32_t he_Count;          // records in use
extern int32_t he_NextId;         // next HandlungId
extern Handlung* he_FrameList[HE_FRAME_LIST];
extern int32_t he_FrameListLast;  // highest entry in use, 0 when empty
extern he_Fn he_AllocTable[HE_TYPES];
extern he_Fn he_RunTable[HE_TYPES];
extern const char* const he_TypNamen[HE_NAMED_TYPES];

// What the actions ask of the session: the current player (person slot,
// -1 none), the game mode word and the town-phase flag. The shell points
// them at its own state; by default the current player is the first person
// of kind 6, the mode is network while a server socket is open, and the
// town phase runs.
struct he_Services {
  int (*current_player)();
  uint32_t (*game_mode)();
  int (*town_phase)();
};
extern he_Services he_Svc;
void he_ResetServices();
enum : uint32_t { HE_MODE_NETWORK = 4, HE_MODE_QUICK = 8, HE_MODE_TUTORIAL = 128 };
PlayerRecord* he_CurrentPlayer();
bool he_IsNetworkGame();

// ------------------------------------------------------------- registry
int he_Init();
int he_RegisterType(int type, he_Fn alloc, he_Fn run);
int he_RegisterHandlersB();
int he_RegisterHandlersC();
int he_RegisterHandlersD();
int he_Done();
// The name of a type for log lines ("HE_NULL" ...; types without a name in
// the table give "").
const char* he_TypeName(int type);
// True when the type's handlers are still missing (they report so and end).
bool he_TypeNotBuilt(int type);

// ------------------------------------------------------------- records
Handlung* he_Alloc(const HandlungRequest* req);
void he_Free(Handlung* h);
void he_FreeAll();
Handlung* he_FindById(int32_t id);
// The message text of an action (null when none) and its owning buffer.
const char* he_GetText(const Handlung* h);
// Hands a text buffer (from m_alloc under "messagebox") to the action.
void he_SetText(Handlung* h, char* buffer, int32_t length);

// Filter keys of he_ff_Handlung.
enum { HE_KEY_TYP = 0, HE_KEY_ID = 1, HE_KEY_OWNERSLOT = 2, HE_KEY_TARGET = 3 };
Handlung* he_ff_Handlung(int count, ...);
Handlung* he_fn_Handlung();

// ------------------------------------------------------------- runs
void he_RunDue();
// Runs one action's handler as the run loops do: a driven action of a
// network game sends what the run changed and waits for it.
void he_RunDriven(Handlung* h);
// True where this machine drives the action (not a replica). A run of a
// driven action asks it where a replica stops or goes another way: from
// there on the run decides alone, and what it changes of the record goes
// to every machine by command 29.
bool he_Drives(const Handlung* h);
// Inside the part of a run of this action that only this machine does (past
// he_Drives), for an action whose changes go by command.
bool he_InDrivenRun(const Handlung* h);
void he_RunFrameList();
void he_RunRoundStart();
void he_CheckOwner(Handlung* h);
void he_CheckOwnersOfPlayer(const PlayerRecord* p);
void he_RunNow(Handlung* h);
void he_SetOwner(Handlung* h, uint16_t slot);
void he_OnKreditPartner(const PlayerRecord* p);

// The standard start of a driven run: true when the handler goes on. Frees
// the action at a negative state (detaching its bar button first).
bool he_RunPrologue(Handlung* h);
// Sends the action's state, times and data with command 29; the slot or -1.
int he_SendState(Handlung* h, int new_state);

// The generic functions of the registry.
void he_End(Handlung* h);
void he_Nothing(Handlung* h);
void he_AllocRunNow(Handlung* h);
void he_AllocRunAtStart(Handlung* h);
void he_AllocRunSoon(Handlung* h);

// A hash of what every machine shares of the pool: personal actions (which
// exist only where their owner plays) and the fields local to a machine
// (bar slot, icon, pending request, the driving bits) are left out.
uint64_t he_HashPool();
// One entry of the pool as the hash takes it (this machine's own fields
// cleared); false for an entry the hash leaves out.
bool he_HashedEntry(int index, Handlung* out);

// Little helpers over the type data.
inline int32_t he_GetI32(const uint8_t* p, int offset) {
  int32_t v;
  __builtin_memcpy(&v, p + offset, 4);
  return v;
}
inline void he_SetI32(uint8_t* p, int offset, int32_t v) { __builtin_memcpy(p + offset, &v, 4); }

// Fills the common head of a personal frame action for its owner: no target,
// no participants, the data zero for the caller to fill.
void he_PersonalRequest(HandlungRequest* req, int type, int32_t owner, const GameTime& start);
// Requests the cutscene of a family event (a death, a birth) half an hour
// from now: the first person is its master, there is no target. Returns
// what cm_RequestAllocCutscene returns.
int he_RequestFamilyScene(uint8_t type, uint8_t flags, const int32_t* persons, int count);
