// Relations between persons: the opinion matrices and how command 27 changes
// them, the sympathy computed from them, the church donation ranking, the
// round report of a person and the upgrade tree of a building room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gm_records.h"

struct GebaeudeInst;
struct ObjektInst;

enum { GM_OPINION_MIN = -127, GM_OPINION_MAX = 127 };
// Command 27's modes.
enum {
  GM_OPINION_ADD = 0, GM_OPINION_REMEMBER = 1, GM_OPINION_FORGET = 2, GM_OPINION_SCALE_MEMORY = 3,
  GM_OPINION_DECAY = 4,
};

// A's opinion of B by slot; 127 for a person about himself, 0 for a slot
// outside the table.
int gm_GetRelation(int a, int b);
// Sympathy 0..100 of the person in slot a towards the one in slot b; 100 for
// a = b; 0 for a slot outside the table.
float gm_GetSympathy(int a, int b, int with_office);
// The mean sympathy (without office) of a towards the persons named, / 100;
// 0.5 when none of them is a person.
float gm_GetAverageSympathy(int a, int n, const int32_t* ids);
// Posts one command 27 (mode 1) per office holder: the opinion of the person
// in the slot about each of them changes by the amount. The number posted.
int gm_ChangeOpinionOfOfficials(int slot, int32_t amount);
// Whether a bribe of the amount against the price succeeds (draws once).
bool gm_CheckBestechung(int a, int b, int32_t amount, int32_t price);
// The place the person would take in the donation ranking after giving the
// amount more; 0 for a slot outside the table.
int gm_GetSpendenRang(int slot, int32_t amount);
// The five highest donors (slot 0xFFFF and sum 0 for empty places).
void gm_GetTopSpender(uint16_t out_slots[5], int32_t out_sums[5]);

// The model side of command 27: 0 done, 1 refused (a person is missing).
// The ids are PlayerIDs already resolved; level is the difficulty level.
int gm_ExecChangeOpinion(int32_t a_id, int32_t b_id, int32_t delta, int32_t mode, float scale,
                         int32_t level);
// Every living person's opinion of the person (by slot) changes by the
// amount: one opinion command per other living person.
void gm_ChangeOpinionOfAll(int slot, int32_t amount);
// The decay of every pair of different persons in use at a difficulty level.
void gm_DecayOpinions(int32_t level);

#pragma pack(push, 1)
// The round report of a person. Lines name the actions' round-report table:
// its line index + 1 (0 none), for the line and for its text.
struct gm_ReportBonus {
  uint8_t code;
  int32_t points;
};
struct gm_ReportLine {
  int32_t record;
  int32_t line;
  int32_t text;
  int32_t amount;
  GameTime time;
};
struct gm_RoundReport {
  int32_t bonus;
  gm_ReportBonus entries[9];
  int32_t total;
  gm_ReportLine lines[16];
  int32_t money;
  int32_t count;
  uint8_t end;
};
#pragma pack(pop)
static_assert(sizeof(gm_ReportLine) == 30);
static_assert(sizeof(gm_RoundReport) == 4 + 45 + 4 + 16 * 30 + 4 + 4 + 1);
static_assert(offsetof(gm_RoundReport, lines) == 53);
enum { GM_REPORT_LINES = 16, GM_MASTER_BONUS = 14 };
// Fills the round report of the person in the slot; 0.
int gm_CollectRoundReport(int slot, gm_RoundReport* out);

// One node of the upgrade tree: an upgradeable slot of a room (a table of
// this machine's dialog, never stored or sent).
struct gm_TechNode {
  int32_t prot;
  int32_t pre1, pre2;
  uint16_t depth;      // 0xFFFF until computed
  int32_t x, y;
  int32_t objects[5];  // box, frame, icon, progress icon, progress bar; -1 none
  uint8_t shown;       // 255 none yet
};
enum {
  GM_TECH_NODES = 64,
  GM_TECH_LOCKED = 0, GM_TECH_INSTALLED = 1, GM_TECH_AVAILABLE = 2, GM_TECH_BUILDING = 3,
};
extern gm_TechNode gm_TechNodes[GM_TECH_NODES];
extern int gm_TechNodeCount;
extern int gm_TechRows;
// Lays the nodes of a room's upgradeable slots out in an area of w x h:
// their count (0 when the room has none).
int gm_LayoutTechTree(GebaeudeInst* g, const ObjektInst* room, int w, int h);
// The state each node should show now (GM_TECH_*), into states[i] for node
// i; progress 0..1 of nodes being built into progress (may be null).
void gm_GetTechTreeStates(GebaeudeInst* g, const ObjektInst* room, uint8_t* states, float* progress);
// The dialog: open the form for a room (the form's handle or -1 when the
// room has no upgradeable slot), refresh it, close it.
int gm_OpenTechTree(const char* form, GebaeudeInst* g, const ObjektInst* room);
void gm_UpdateTechTree(GebaeudeInst* g, const ObjektInst* room);
void gm_CloseTechTree();

// The displayed name of a person (the text formatter's name text); the shell
// points it at the interface. Without it the first and family name are used.
typedef void (*gm_PlayerNameFn)(const PlayerRecord* p, char* out, int out_size);
extern gm_PlayerNameFn gm_PlayerNameSource;
// Sorts the person ids by their displayed names, comparing bytes, ascending
// (equal names keep their order); nothing when keep is set or n is below 2.
void gm_SortPlayersByName(int n, int32_t* ids, int keep);
