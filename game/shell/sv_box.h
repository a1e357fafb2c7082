// Message boxes: modal dialogs on the frame step that show one formatted
// text and return the player's choice; the wait box; the screen reset
// before full-screen scenes.
#pragma once

#include <cstdint>

struct PlayerRecord;
struct ObjektInst;
struct GebaeudeInst;
struct gm_List;

// Box option bits.
enum {
  SV_BOX_AUTOSIZE = 0x2,     // form "misc\Messagebox_Autosize"
  SV_BOX_TIMEOUT = 0x4,      // closes by itself after 500 ticks
  SV_BOX_FIXED_FLAGS = 0x8,  // the loop runs with the fixed flag word 0x717C6
  SV_BOX_BIG = 0x10,         // form "misc\Messagebox_BIG"
  SV_BOX_VERY_BIG = 0x20,    // form "misc\Messagebox_VERY_BIG"
  SV_BOX_TO_FRONT = 0x40,    // the form is brought to the front every frame
  SV_BOX_COUNTDOWN = 0x80,   // a bar that fills while the box waits
  SV_BOX_NONE_PERGA = 0x100, // form "misc\Messagebox_NONE_PERGA", text in window 1
};
// Ticks after which a box with SV_BOX_TIMEOUT closes (about 7 seconds).
enum { SV_BOX_TIMEOUT_TICKS = 500 };
// Asked of sv_ShowWaitBox: open the box hidden (the synchronisation wait
// shows it only once it has waited long enough).
enum { SV_WAIT_HIDDEN = 0x1 };

// text: a text id or a literal string. 0 for Escape, the cancel button, a
// right click and the time-out, else 1 + the chosen button; 0 at once while
// the same box is open.
int sv_MessageBox(intptr_t text, int flags);
// The same box with a re-entry mark of its own.
int sv_MessageBoxCut(intptr_t text, int flags);
// A box with a title: 1 + the chosen button, 0 for cancel or Escape.
int sv_MessageBoxGreen(intptr_t title, intptr_t text, int flags);
// Yes or no: 1 for a text button, 0 for the cancel button or any other end.
int sv_QuestionBox(intptr_t text, int flags);
// Opens the wait box and draws it with one frame; the form handle. While it
// is open, further calls only show it. sv_CloseWaitBox closes it.
int sv_ShowWaitBox(intptr_t text, int flags);
void sv_CloseWaitBox();
// Before full-screen scenes: cursor, carried items, input, status and info
// lines cleared, the pointer free over the whole screen.
void sv_ResetScreen();
// Gives the interface modules below the shell the frame step, the loop's
// end and the screen reset for their modal screens.
void sv_ConnectInterfaceFrame();

// The checks before an action: each tests its condition and, when it fails,
// tells the player why in a box.
// 1 when the person has at least `needed` action points left (or none are
// needed), else a box naming the points needed and 0.
int sv_CheckActionPoints(const PlayerRecord* person, int needed);
// 1 when the person carries at least `amount` in the town's currency (or
// nothing is asked), else a box naming that currency and 0.
int sv_CheckCash(PlayerRecord* person, int32_t amount, int town);
// The same over the given list; the box names the container it was looked
// for in (a purse or a strongbox) and closes by itself.
int sv_CheckCashIn(const ObjektInst* container, gm_List list, int32_t amount, int town);
// 1, with a box naming the person, when the one who works in the building
// has blocked it for the hour; else 0 and no box.
int sv_CheckGebBlocked(const GebaeudeInst* building);
