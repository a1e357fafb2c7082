// Crimes, evidence and laws, and the action-side services the person and
// tavern commands call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msg.h"

#pragma pack(push, 1)
// One recorded crime; the layout travels in command 34.
struct Straftat {
  int32_t st_id;          // 0; 0 a free slot
  uint8_t time[14];       // 4 GameTime of the deed
  int32_t victim;         // 18 PlayerID
  int32_t offender;       // 22 PlayerID
  uint16_t limitation;    // 26 rounds until it lapses
  uint8_t law;            // 28 law number
  int32_t value;          // 29
  int32_t place;          // 33 GebID, -1 the victim's home or workplace
  int32_t state;          // 37 1 open
  uint8_t seed[3];        // 41
  uint8_t tail;           // 44
};
// One evidence pair: a person holds proof of a crime (-1, -1 free).
struct Beweis {
  int32_t owner;
  int32_t st_id;
};
#pragma pack(pop)
static_assert(sizeof(Straftat) == 45);
static_assert(offsetof(Straftat, victim) == 18);
static_assert(offsetof(Straftat, offender) == 22);
static_assert(offsetof(Straftat, law) == 28);
static_assert(offsetof(Straftat, place) == 33);
static_assert(offsetof(Straftat, state) == 37);
static_assert(offsetof(Straftat, seed) == 41);

enum { GS_STRAFTATEN = 512, GS_BEWEISE = 2048, GS_GESETZE = 26 };

extern Straftat gs_Straftaten[GS_STRAFTATEN];
extern Beweis gs_Beweise[GS_BEWEISE];
extern int32_t gs_StraftatCounter;

// Empties both tables and sets the crime id counter to 0.
void gs_ResetStraftaten();
// Index of the first free crime slot, -1 when all are used.
int gs_FindFreeStraftat();
Straftat* gs_FindStraftat(int32_t st_id);
// The first free pair for (owner, st_id): its index, -2 when the owner
// already holds this crime, -1 when all pairs are used.
int gs_FindBeweisSlot(int32_t owner, int32_t st_id);
// 1 when the pair was stored, 0 when no slot is free or it exists.
int gs_AddBeweis(int32_t st_id, int32_t owner);
// Index of the pair, -1 when there is none.
int gs_FindBeweis(int32_t owner, int32_t st_id);

// Closes a crime: 0 done, 1..3 refused.
int gs_CloseStraftat(int32_t st_id, int32_t force);
// The crime states an action sets; > 0 on success.
int gs_SetStraftatenHE(int32_t a, int32_t b, int32_t c, int32_t d);
// A law setting, the body of command 70 (9 bytes: int32 law at 0, int32
// PlayerID of the setter or -1 at 4, the value at 8); non-zero on success.
int gs_SetGesetz(const void* rec9);
// The outcome of the regulars' table and its messages, for the code
// ('join', 'leav', 'cler', 'exec', 'new '), the tavern, its table object
// and the person joining or leaving (runs on the poster's machine, before
// the member list changes); 0 done, -1 for a missing tavern or table.
struct GebaeudeInst;
struct ObjektInst;
int he_StammtischResult(int32_t code, GebaeudeInst* tavern, ObjektInst* table, int32_t player_id);

// What the round report reads of a line of the actions' round-report table.
struct he_ReportLine {
  int32_t record;      // the line's record link, 0 a free line
  int32_t slot;        // the person the line names (its slot number)
  int32_t has_amount;
  int32_t amount;
  uint8_t time[14];    // GameTime
  const char* text;
};
enum { HE_REPORT_LINES = 256 };
// Line i of the table; false when the table cannot be read.
bool he_GetReportLine(int i, he_ReportLine* out);

// Whether an action of a type builds the prototype for the building (and
// for HE_UPGRADE_DUMMY the room id) now; its progress 0..1 (minutes from its
// start to now over minutes from its start to its end) into *progress.
enum { HE_UPGRADE_DUMMY = 2, HE_OBJEKT_BAUEN = 12 };
bool he_FindBuildInProgress(int type, int32_t geb_id, int32_t room_id, int prot, float* progress);

// ------------------------------------------------------------------ laws
struct PlayerRecord;
// A computer holder's decision on a law: non-zero with a proposed value.
typedef int (*gs_EvalFn)(const PlayerRecord* holder, int law, int32_t* out);
struct Gesetz {
  uint8_t index;
  uint8_t kind;        // 0 number; 1..3 value names 4122, 4131, 4137 + value
  int32_t min, max;
  int32_t severity;    // weight of a breach
  int32_t limitation;  // rounds until a crime against it lapses
  int32_t test;        // breach test 0..7
  int32_t value;
  uint8_t office;      // office type in charge
  uint8_t law_number;  // 1 or 2 of that office
  gs_EvalFn eval;
};
enum { GS_LAW_TEXT = 4154 };
extern Gesetz gs_Gesetze[GS_GESETZE];
// The initial table: every value as the town starts.
void gs_ResetGesetze();
int gs_GetGesetz(int index, Gesetz* out);
// Whether an act of value v breaks the law as it stands.
bool gs_IsBreach(int law, int32_t v);
int gs_RequestSetGesetz(const PlayerRecord* p, int law, int32_t value);
int gs_FindGesetzOfAmt(const PlayerRecord* p, int law_number, Gesetz* out);
int gs_GetGesetzText(char* buffer, size_t size, int law);

// ------------------------------------------------------- crimes, more
enum { GS_LIST = 32 };
void gs_Init();
int gs_CommitStraftat(int law, int32_t value, int32_t offender_id, int32_t victim_id, int32_t place_id);
float gs_GetKirchenSchutz(const PlayerRecord* p);
int gs_GetFreeStraftat();
int gs_FindStraftatIndex(int32_t st_id);
void gs_UpdateStraftaten();
int gs_ClearStraftaten(int32_t offender_id, int n);
int gs_ClearStraftatenList(int32_t offender_id, int count, const int32_t* st_ids);
int gs_CountOpenStraftaten(int32_t offender_id);
int gs_SumSchwere(int32_t offender_id);
int gs_ListStraftatenOfHE(int32_t handlung_id, int out[GS_LIST]);
int gs_ListAccusable(int32_t offenders[GS_LIST], int counts[GS_LIST], int slot);
int gs_ListCases(int32_t offenders[GS_LIST], int open[GS_LIST], int totals[GS_LIST], int slot);
int gs_ListBeweisSlots(int32_t offender_id, int out[GS_LIST], int slot);
int gs_ListBeweisIds(int32_t offender_id, int32_t out[GS_LIST], int slot);
int gs_CountBeweise(int32_t offender_id, int slot);
void gs_SortStraftaten(int count, Straftat* records);
int gs_GetStraftatText(char* buffer, size_t size, const Straftat* s, int form);
// Whether a record holds a crime (ids start at 1; a free record holds -1,
// or 0 in a table that was only zeroed).
inline bool gs_InUse(const Straftat& s) { return s.st_id > 0; }
// What the crimes ask of the session: one network step while the round
// transition waits for its close requests (null: it does not wait).
extern int (*gs_NetworkStep)();

// ------------------------------------------------ punishments and titles
// 0 when the punishment (0..9) can be applied; -1 no person, -3 an unknown
// type, -4 loss of office without an office or a lowered title at 0.
int gs_CheckStrafe(const PlayerRecord* p, int type);
// Carries a punishment out by commands and actions; 0 when all were posted,
// the check's verdict when it cannot be applied, -2 when a request failed.
int gs_StrafeAusfuehren(const PlayerRecord* p, int type);
// The text naming the punishment; 1 when written.
int gs_GetStrafeText(const PlayerRecord* p, int type, char* buffer, size_t size);
// The fine of a crime judged by the judge, with the offender's slot and the
// law broken; 1 when there is a fine to ask, 0 (fine 0) otherwise.
int gs_GetBussgeld(int32_t st_id, const PlayerRecord* judge, int32_t* fine, int* offender_slot, int* law);
// Raises the title of the person (or of every person) whose wealth passed
// the next threshold; the number of persons acted on.
int gs_UpdateTitel(int slot);
int gs_UpdateTitelAll();
