// What the game tells the player of this machine on its own: the tutorial
// help texts of his profession at fixed times, a series of tips, and the
// camera tour of the automatic test runs.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_HELP_EVENTS = 131, HE_TIPPS = 132, HE_KAMERA_TOUR = 133 };

// One help entry: when it is shown and its text (0 ends the table, -1 a
// label the texts do not know).
struct he_HelpEvent {
  int32_t round;
  int32_t hour;
  int32_t minute;
  int32_t text;
};
static_assert(sizeof(he_HelpEvent) == 16);
enum { HE_HELP_ENTRIES = 128, HE_HELP_LINE = 256, HE_TIPS = 26, HE_TIP_FIRST_TEXT = 7295 };
extern he_HelpEvent he_HelpEvents[HE_HELP_ENTRIES];

// The folder of the game's data files ([General] GamePath); the shell
// sets it at start-up.
extern char he_GamePath[260];
// Whether the program runs with the automatic-test switch; the shell
// points it at its own flag. Null: no.
extern int (*he_AutoTest)();

// Clears the help table and reads "<GamePath>\tutorial\<name>.ini" into it:
// lines "label:round:hour:minute", "//" lines skipped, at most 128 entries.
// The number of entries read; -1 (with a box) when the file cannot be opened.
int he_OpenHelpEvents(const char* name);
// The tip order (indices 0..25 shuffled); shuffled again from the local
// generator, since tips are shown on this machine only.
extern int32_t he_TipOrder[HE_TIPS + 1];
void he_ShuffleTips();

void he_AllocHelpEvents(Handlung* h);
void he_RunHelpEvents(Handlung* h);
void he_AllocTipps(Handlung* h);
void he_RunTipps(Handlung* h);
void he_AllocKameraTour(Handlung* h);
void he_RunKameraTour(Handlung* h);
