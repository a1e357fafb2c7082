// Missions: the fixed mission table, the active missions of the persons,
// the lockstep random picks and the savegame section. The mission mode,
// the seed of the picks and the claimed winner live in the command layer
// (system messages 9, 8 and 10 change them on every machine); this module
// reads and writes them there and keeps no second copy.
#include <cstring>

#include "auf.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "err.h"
#include "gm.h"
#include "ui_fio.h"
#include "vfs.h"

// id, group, text, assignment speech, success speech, target, second value.
#define AUF_ROW(id, g, sa, ss, t, d) {id, g, 5911 + 3 * ((id) - 1), sa, ss, t, d}
// Row ids run from 0 to 49 without 23 and 42, so an id is not an index into the table. Each
// mission owns three consecutive texts: id 1 has 5911 to 5913, id 2 starts at 5914. Row 0 carries
// group 255, which keeps it out of the searches by group 0 to 5.
const AuftragDef auf_Table[AUF_ROWS] = {
    {0, 255, -1, -1, -1, -1, -1},
    AUF_ROW(1, 0, 3, 3, 10000, -1),     AUF_ROW(2, 0, 4, 4, 4, -1),
    AUF_ROW(3, 0, 17, 2, 3, 2880),      AUF_ROW(4, 0, 1, 1, 3, 4),
    AUF_ROW(5, 1, 0, 14, 40000, -1),    AUF_ROW(6, 1, 3, 18, 30000, -1),
    AUF_ROW(7, 1, 19, 19, 6, -1),       AUF_ROW(8, 1, 9, 9, 5, 7200),
    AUF_ROW(9, 1, 16, 16, 2, 6),        AUF_ROW(10, 1, 2, 17, 4, 2880),
    AUF_ROW(11, 1, 12, 12, 3, -1),      AUF_ROW(12, 1, 10, 10, 3, -1),
    AUF_ROW(13, 2, 14, 14, 75000, -1),  AUF_ROW(14, 2, 18, 18, 60000, -1),
    AUF_ROW(15, 2, 5, 5, 13, 5760),     AUF_ROW(16, 2, 6, 6, 14, 5760),
    AUF_ROW(17, 2, 7, 7, 19, 5760),     AUF_ROW(18, 2, 8, 8, 20, 5760),
    AUF_ROW(19, 2, 23, 23, 3, 4),       AUF_ROW(20, 2, 11, 21, 40000, -1),
    AUF_ROW(21, 3, 14, 14, 150000, -1), AUF_ROW(22, 3, 18, 18, 125000, -1),
    AUF_ROW(24, 3, 17, 17, 5, 14400),   AUF_ROW(25, 3, 21, 33, 90000, -1),
    AUF_ROW(26, 3, 22, 34, 70000, -1),  AUF_ROW(27, 3, 35, 35, 80000, -1),
    AUF_ROW(28, 3, 25, 37, 4, -1),      AUF_ROW(29, 3, 29, 29, 4, 6),
    AUF_ROW(30, 4, 27, 27, 250000, -1), AUF_ROW(31, 4, 28, 28, 200000, -1),
    AUF_ROW(32, 4, 18, 18, 175000, -1), AUF_ROW(33, 4, 30, 30, 6, 6),
    AUF_ROW(34, 4, 31, 31, 25, 4320),   AUF_ROW(35, 4, 32, 32, 26, 4320),
    AUF_ROW(36, 4, 33, 33, 150000, -1), AUF_ROW(37, 4, 34, 34, 125000, -1),
    AUF_ROW(38, 4, 36, 36, -1, -1),     AUF_ROW(39, 4, 37, 25, 0, -1),
    AUF_ROW(40, 4, 38, 38, 5, -1),      AUF_ROW(41, 4, 39, 39, 90, -1),
    AUF_ROW(43, 5, 41, 41, 18, -1),     AUF_ROW(44, 5, 42, 42, 3, 8640),
    AUF_ROW(45, 5, 43, 43, 0, -1),      AUF_ROW(46, 5, 44, 44, 500, 1440),
    AUF_ROW(47, 5, 45, 45, 60, 0),      AUF_ROW(48, 5, 47, 46, 0, -1),
    AUF_ROW(49, 5, 46, 47, 0, -1),
};
#undef AUF_ROW

// An entry with id 0 is free, so the zeroed array starts out empty. Clearing an entry leaves a gap
// and does not move the others, so indexes stay valid. In mode 5 entry 0 holds the mission shared
// by the players.
ActiveAuftrag auf_Aktive[AUF_ACTIVE];
int32_t auf_CheatErfuellt;

int auf_GetModus() { return cm_NetMission; }
// An unknown mode is reported and returns 0, with the old mode left in force.
int auf_SetModus(int mode) {
  if (mode != AUF_MODE_NONE && mode != AUF_MODE_WAITING && (mode < 0 || mode > 5)) {
    err_Messagef("auf_SetModus(): mode %i is none of 0..5, 254, 255", mode);
    return 0;
  }
  cm_NetMission = mode;
  return 1;
}
int auf_GetAuftragMode() { return cm_NetMission; }

uint32_t auf_GetSeed() { return static_cast<uint32_t>(cm_NetMissionStart); }
void auf_SetSeed(uint32_t seed) { cm_NetMissionStart = static_cast<int32_t>(seed); }

// Steps the shared seed and returns a number from 0 to n - 1. From seed 1 the new seed is
// 1103527590, its upper half is 16838, and n = 4 gives 2. Machines stay in step only if they make
// the same draws in the same order.
int auf_Random(int n) {
  const uint32_t seed = auf_GetSeed() * 1103515245u + 12345u;
  // The seed is stored before n is checked, so a call with n of 0 or less still uses up a draw.
  auf_SetSeed(seed);
  if (n <= 0) return 0;
  return static_cast<int>(((seed >> 16) % 32767u) % static_cast<uint32_t>(n));
}

// Frees the entries and clears the developer key's flag; the mode and the seed in the command
// layer stay as they are.
int auf_InitAuftraege() {
  memset(auf_Aktive, 0, sizeof auf_Aktive);
  auf_CheatErfuellt = 0;
  return 1;
}

const AuftragDef* auf_GetAuftragDef(int id) {
  // Id 0 would otherwise find the end row, and a free entry would look like a mission.
  if (id <= 0) return nullptr;
  for (const AuftragDef& r : auf_Table)
    if (r.id == id) return &r;
  return nullptr;
}

int auf_CountAuftraegeInGruppe(int group) {
  if (group < 0 || group > 5) return 0;
  int n = 0;
  for (const AuftragDef& r : auf_Table) n += r.group == group;
  return n;
}

// Walks a group in table order: nullptr starts it, and passing back the last row continues it
// until nullptr comes out. The previous row must point into auf_Table, since its index comes from
// pointer subtraction.
const AuftragDef* auf_NextAuftragInGruppe(int group, const AuftragDef* previous) {
  if (group < 0 || group > 5) return nullptr;
  int start = previous ? static_cast<int>(previous - auf_Table) + 1 : 0;
  for (int i = start; i < AUF_ROWS; ++i)
    if (auf_Table[i].group == group) return &auf_Table[i];
  return nullptr;
}

// Counts the group, draws k and walks k + 1 rows into it. In group 0, with ids 1 to 4, k = 2 ends
// on id 3.
int auf_PickAuftrag(int group) {
  int n = auf_CountAuftraegeInGruppe(group);
  // Returns before the draw, so a group without missions leaves the seed untouched.
  if (n == 0) return AUF_NO_MISSION;
  int k = auf_Random(n);
  const AuftragDef* r = nullptr;
  for (int i = 0; i <= k; ++i) r = auf_NextAuftragInGruppe(group, r);
  return r ? static_cast<int>(r->id) : static_cast<int>(AUF_NO_MISSION);
}

// Tests the id as well as the person, because a cleared entry still holds person 0. If a person
// has several entries, the lowest index wins.
int auf_FindAuftragOf(int32_t person_id) {
  for (int i = 0; i < AUF_ACTIVE; ++i)
    if (auf_Aktive[i].id && auf_Aktive[i].person == person_id) return i;
  return -1;
}
int auf_FindActiveAuftrag(int32_t person_id) { return auf_FindAuftragOf(person_id); }
int auf_HasAuftrag(int32_t person_id) { return auf_FindAuftragOf(person_id) >= 0; }

// Returns the entry's index, or -1 on failure. The id is only checked for 1 to 255, not looked up
// in the table, so AUF_NO_MISSION can be entered too.
int auf_AssignAuftragId(int32_t person_id, int mission) {
  if (mission <= 0 || mission > 255) {
    err_Messagef("auf_AssignAuftrag(): no mission %i", mission);
    return -1;
  }
  int index = -1;
  // The shared mission always overwrites entry 0, so the mode must be set before assigning. In the
  // other modes the first free entry is taken, and an entry the person already holds is not
  // replaced; it has to be cleared beforehand.
  if (cm_NetMission == 5) {
    index = 0;
  } else {
    for (int i = 0; i < AUF_ACTIVE && index < 0; ++i)
      if (!auf_Aktive[i].id) index = i;
    if (index < 0) {
      err_Message("auf_AssignAuftrag(): every mission entry is in use");
      return -1;
    }
  }
  ActiveAuftrag& e = auf_Aktive[index];
  e = ActiveAuftrag{};
  e.id = static_cast<uint8_t>(mission);
  e.person = person_id;
  return index;
}

int auf_AssignAuftrag(const PlayerRecord* p, int mission) {
  if (!p) {
    err_Message("auf_AssignAuftrag(): no person");
    return -1;
  }
  return auf_AssignAuftragId(p->PlayerID, mission);
}

// The third argument is ignored. The pick advances the seed even when no entry is free afterwards.
int auf_AssignRandomAuftrag(int32_t person_id, int group, int) {
  return auf_AssignAuftragId(person_id, auf_PickAuftrag(group)) >= 0;
}

// Writes a chosen entry directly, whether or not it is in use. Mission 0 frees it, but a person
// must be passed even then.
int auf_SetAuftrag(const PlayerRecord* p, int index, int32_t mission) {
  if (!p || index < 0 || index >= AUF_ACTIVE || mission < 0 || mission > 255) {
    err_Messagef("auf_SetAuftrag(): entry %i, mission %i", index, (int)mission);
    return -1;
  }
  ActiveAuftrag& e = auf_Aktive[index];
  e = ActiveAuftrag{};
  e.id = static_cast<uint8_t>(mission);
  e.person = mission ? p->PlayerID : 0;
  return index;
}

// Keeps the mission and its holder but restarts its progress, with the present game time as the
// new start.
int auf_ResetAuftragZeit(const PlayerRecord* p) {
  if (!p) return -1;
  int i = auf_FindAuftragOf(p->PlayerID);
  if (i < 0) return -1;
  ActiveAuftrag& e = auf_Aktive[i];
  e.since = gm_Now;
  e.reserved = 0;
  e.events = 0;
  e.done = 0;
  return i;
}

int auf_GetAuftragDone(int index) {
  if (index < 0 || index >= AUF_ACTIVE) return -1;
  return auf_Aktive[index].done;
}
// Returns 1 on success, not the index as the assigning functions do.
int auf_SetAuftragDone(int index, int done) {
  if (index < 0 || index >= AUF_ACTIVE || done < 0 || done > 1) return -1;
  auf_Aktive[index].done = static_cast<uint8_t>(done);
  return 1;
}

// ------------------------------------------------------------ savegame

namespace {
// Staged by the reader, taken over by the commit.
struct StagedAuftraege {
  int32_t modus;
  ActiveAuftrag entries[AUF_ACTIVE];
};
StagedAuftraege s_auf_staged;
// True only while s_auf_staged holds a completely checked section that has not been committed.
bool s_auf_have_staged;

// Writes the low byte first whatever the machine's byte order: 0x1234 in two bytes becomes 34 12.
void put_le(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Packs the fields without the struct's padding into AUF_ENTRY_BYTES, 28 bytes. The offsets are
// the savegame format and must match decode_entry exactly.
void encode_entry(const ActiveAuftrag& e, uint8_t* b) {
  b[0] = e.id;
  put_le(b + 1, static_cast<uint32_t>(e.person), 4);
  put_le(b + 5, static_cast<uint32_t>(e.since.round), 4);
  put_le(b + 9, e.since.hour, 2);
  put_le(b + 11, static_cast<uint32_t>(e.since.minute), 4);
  put_le(b + 15, static_cast<uint32_t>(e.since.second), 4);
  put_le(b + 19, static_cast<uint32_t>(e.reserved), 4);
  put_le(b + 23, static_cast<uint32_t>(e.events), 4);
  b[27] = e.done;
}

void decode_entry(const uint8_t* b, ActiveAuftrag* e) {
  e->id = b[0];
  e->person = static_cast<int32_t>(get_le(b + 1, 4));
  e->since.round = static_cast<int32_t>(get_le(b + 5, 4));
  e->since.hour = static_cast<uint16_t>(get_le(b + 9, 2));
  e->since.minute = static_cast<int32_t>(get_le(b + 11, 4));
  e->since.second = static_cast<int32_t>(get_le(b + 15, 4));
  e->reserved = static_cast<int32_t>(get_le(b + 19, 4));
  e->events = static_cast<int32_t>(get_le(b + 23, 4));
  e->done = b[27];
}

bool valid_mode(int mode) { return (mode >= 0 && mode <= 5) || mode == AUF_MODE_WAITING || mode == AUF_MODE_NONE; }

// A held-since time is all zero (not holding) or a time of the clock.
bool valid_time(const GameTime& t) {
  return t.round >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}
}  // namespace

// The mode takes byte 0 and entry i starts at 1 + 28 * i, so entry 127 ends exactly at byte 3585.
// The seed is not part of the section.
int auf_SaveAuftraege(t_vfs_file* f) {
  if (!f) return 0;
  uint8_t buf[AUF_SECTION_BYTES];
  buf[0] = static_cast<uint8_t>(cm_NetMission);
  for (int i = 0; i < AUF_ACTIVE; ++i) encode_entry(auf_Aktive[i], buf + 1 + i * AUF_ENTRY_BYTES);
  return vfs_fwrite(buf, 1, AUF_SECTION_BYTES, f) == AUF_SECTION_BYTES;
}

// Reads and checks the whole section without touching the live missions; auf_CommitAuftraege takes
// it over later.
int auf_LoadAuftraege(t_vfs_file* f) {
  // Cleared first, so that a failed load cannot leave an earlier section waiting for the commit.
  s_auf_have_staged = false;
  if (!f) return 0;
  uint8_t buf[AUF_SECTION_BYTES];
  if (vfs_fread(buf, 1, AUF_SECTION_BYTES, f) != AUF_SECTION_BYTES) {
    err_Message("auf_LoadAuftraege(): the missions end early");
    return 0;
  }
  StagedAuftraege s{};
  s.modus = buf[0];
  if (!valid_mode(s.modus)) {
    err_Messagef("auf_LoadAuftraege(): mission mode %i is none of 0..5, 254, 255", (int)s.modus);
    return 0;
  }
  for (int i = 0; i < AUF_ACTIVE; ++i) {
    ActiveAuftrag& e = s.entries[i];
    decode_entry(buf + 1 + i * AUF_ENTRY_BYTES, &e);
    // 255 is what a pick from an empty group enters; it never completes.
    if (e.id && e.id != AUF_NO_MISSION && !auf_GetAuftragDef(e.id)) {
      err_Messagef("auf_LoadAuftraege(): entry %i holds mission %i, which does not exist", i, (int)e.id);
      return 0;
    }
    if (e.done > 1) {
      err_Messagef("auf_LoadAuftraege(): entry %i has done flag %i", i, (int)e.done);
      return 0;
    }
    if (!valid_time(e.since)) {
      err_Messagef("auf_LoadAuftraege(): entry %i holds no time of day", i);
      return 0;
    }
  }
  // Reached only when every entry has passed, so a section is staged whole or not at all.
  s_auf_staged = s;
  s_auf_have_staged = true;
  return 1;
}

// Does nothing without a staged section. Mode and entries change together, because mode 5 gives
// entry 0 its shared meaning.
void auf_CommitAuftraege() {
  if (!s_auf_have_staged) return;
  cm_NetMission = s_auf_staged.modus;
  memcpy(auf_Aktive, s_auf_staged.entries, sizeof auf_Aktive);
  s_auf_have_staged = false;
}
