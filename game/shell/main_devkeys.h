// The developer keys and the debug overlay: their switches and pages.
#pragma once

#include <cstdint>

// Switches the developer keys toggle besides those of main_later.h and the
// clock step's (on by default).
extern int main_update_d2, update_script;
// The overlay's page 0..7 and its window (-1 closed).
extern int sv_DebugPage;
extern int sv_DebugWindow;
// The person whose values the overlay pages show besides the current
// player's (-1: the current player).
extern int sv_DebugPerson;
// The network page's packet and kilobyte rates per second, measured over
// the last second of ticks up to now (0 until a second has passed, and
// anew after the counters were reset).
void sv_NetworkPageRates(uint32_t now, double* recv, double* recv_kb, double* sent, double* sent_kb);
// A key of the update switches: toggles its switch and shows the new state
// in the status line; 1 when the key was one of them.
int sv_UpdateSwitchKey(int key);
// The test keys of developer key modes 1 (events and persons) and 2
// (figures, cutscenes and the current player's record); 1 when the key was
// one of the mode's.
int sv_TestKey(int key);
int sv_FigureTestKey(int key);
// Set by the figure test key I: the flag the mission check reads.
extern int sv_TestMissionFlag;
// The page after turning by step (+1 or -1), wrapping within 0..7.
int sv_TurnDebugPage(int page, int step);
// Whether the quick-chat line is shown.
int sv_QuickChatShown();

// The overlay's pages of a computer person's desires (a person slot), the
// played town, the tutorial and a building's economy (null: no building).
struct GebaeudeInst;
extern const char* const sv_DesireNames[14];
void sv_DesiresPage(int slot);
void sv_TownPage();
void sv_TutorialPage();
void sv_EconomyPage(const GebaeudeInst* g);

// The combat the test-combat keys request (cutscene type 3, 30 game minutes
// from now, kind bits 1, 2 or 4), the attacker's building against the
// target; 0 when the two are not two buildings.
struct CutsceneEntry;
struct GebaeudeInst;
int sv_TestCombatEntry(int kind, const GebaeudeInst* attacker, const GebaeudeInst* target, CutsceneEntry* e);

// Key K's attack on a building: a building attack (kind 2) on the target
// from another owner's building. dbg_DebugAttacker picks that building, the
// draw-th (modulo their count) of all that have an owner and not the
// target's; none when there is no such building. dbg_DebugAngriff draws
// from this machine's own generator and requests the combat; 1 when it did.
GebaeudeInst* dbg_DebugAttacker(const GebaeudeInst* target, int draw);
int dbg_DebugAngriff(const GebaeudeInst* target);
