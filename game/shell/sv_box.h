// Message boxes: modal dialogs on the frame step that show one formatted
// text and return the player's choice; the wait box; the screen reset
// before full-screen scenes.
#pragma once

#include <cstdint>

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
