// The mission module's tables and helpers, shared by its units and tests.
#pragma once

#include <cstdint>

#include "gm_records.h"

enum {
  AUF_ROWS = 48,
  AUF_ACTIVE = 128,
  AUF_ENTRY_BYTES = 28,
  AUF_SECTION_BYTES = 1 + AUF_ACTIVE * AUF_ENTRY_BYTES,
  AUF_MODE_WAITING = 254,
  AUF_MODE_NONE = 255,
  AUF_NO_MISSION = 255,
};
static_assert(AUF_SECTION_BYTES == 3585);

// One row of the mission table; row 0 ends it and is no mission.
struct AuftragDef {
  uint8_t id;
  uint8_t group;
  int32_t text;        // title; +1 description, +2 success text
  int32_t speech_assign;
  int32_t speech_success;
  int32_t target;
  int32_t second;      // a duration in game minutes or a threshold; -1 none
};
extern const AuftragDef auf_Table[AUF_ROWS];

// One mission held by a person; id 0 marks a free entry.
struct ActiveAuftrag {
  uint8_t id;
  int32_t person;
  GameTime since;      // all zero while the condition does not hold
  int32_t reserved;
  int32_t events;
  uint8_t done;
};
extern ActiveAuftrag auf_Aktive[AUF_ACTIVE];
// The missions of a group to choose from: the chosen id, 255 when cancelled.
int auf_ChooseAuftrag(int group);
// A mission's description with OK and cancel: 1 for OK.
int auf_ShowAuftragDetail(int id, uint32_t flags);
// A held mission's description with its assignment speech, closed by OK or
// a right click.
void auf_ShowAuftrag(int id, uint32_t flags);
// The success sequence of a reached mission.
void auf_ShowErfolg(const AuftragDef* row, uint32_t flags);
// How the game goes on after a mission in single play, g being the group
// after it: 0 free play, 255 the end of the game, else the next mission.
int auf_ChooseHistorieWeiter(int g, uint32_t flags);
// "No more missions", closed by OK or a right click.
void auf_ShowKeineAuftraege(uint32_t flags);
// A developer key's one-shot "the mission is reached".
extern int32_t auf_CheatErfuellt;

uint32_t auf_GetSeed();
void auf_SetSeed(uint32_t seed);
int auf_Random(int n);
const AuftragDef* auf_GetAuftragDef(int id);
int auf_CountAuftraegeInGruppe(int group);
const AuftragDef* auf_NextAuftragInGruppe(int group, const AuftragDef* previous);
int auf_PickAuftrag(int group);
int auf_FindAuftragOf(int32_t person_id);
int auf_HasAuftrag(int32_t person_id);
int auf_AssignAuftragId(int32_t person_id, int mission);

// The held-for test: 1 once the condition has held for the minutes (-1 at
// once); a false condition clears the held-since time.
int auf_CheckDauer(int index, bool condition, int minutes);
struct auf_Anteil {
  int total, held;
  float share;
};
auf_Anteil auf_GebaeudeAnteil(const PlayerRecord* p, int type);
auf_Anteil auf_GebaeudeAnteilMenschen(int type);
