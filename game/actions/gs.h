// Crimes, evidence and laws, and the action-side services the person and
// tavern commands call.
#pragma once

#include <cstddef>
#include <cstdint>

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
// A law setting (9 bytes: law number at 0); non-zero on success.
int gs_SetGesetz(const void* rec9);
// News of a crime to the owner of a spying action (poster's machine only).
int msg_StraftatNachricht(int32_t owner_id, int32_t st_id);
// The news 7327 of a sold dark-corner information to the tavern's occupant.
int msg_Text7327(int32_t occupant_id, int32_t value);
// The outcome of the regulars' table (runs on the poster's machine).
int he_StammtischResult(int32_t code, int32_t player_id, int32_t geb_id);

// What the round report reads of a line of the actions' round-report table.
struct he_ReportLine {
  int32_t record;      // the line's record link, 0 a free line
  int32_t slot;        // the person's slot number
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

// One law record: its minimum, maximum, severity, limitation and current
// value; non-zero when the index names a law.
struct gs_Gesetz {
  int32_t minimum, maximum, severity, limitation, value;
};
int gs_GetGesetz(int index, gs_Gesetz* out);
// Checks a crime against its law and requests it; the crime id or -1.
int gs_CommitStraftat(int law, int flag, int32_t offender, int32_t victim, int32_t place);
