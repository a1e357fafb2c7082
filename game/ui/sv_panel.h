// Small pieces that many in-game panels share: rows of text buttons,
// framed form headers, margins, value pips and talent bars, hiding every
// window object while a scene loads, and the rubber-band selection.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Creates n text buttons (captions, n at most 8) on the window at height y,
// each as wide as the widest caption + 32; spread evenly when they fit, else
// packed 8 apart and centred. n, or the spacing for n < 1.
int sv_CreateButtonRow(int window, int y, int* handles, int n, const char* const* captions);
// Where button k (1..n) of a row of width w stands in a window of width ww.
int sv_ButtonRowX(int ww, int w, int n, int k);
// The border pieces and header icons of a framed panel form.
void sv_DrawFormHeader(int window, int frame, int icon);
// Up (bank 1211 at x, y) and down (1212 at x, y + 42) buttons on the window
// that page the list window by `step`, and the page text between them; 1,
// 0 for a window that does not exist.
int sv_CreateScrollList(int x, int y, int window, int list, int step, int* down, int* up, int* text);
// The fixed margins of a framed form.
void sv_SetFormMargins(int window);
// A value 0..255 as pips of the bank (the half pip is the next entry).
void sv_DrawFormStrip(int x, int y, int value, int bank);
// How a value is drawn: full pips and whether a half pip follows.
void sv_PipCount(int value, int* full, int* half);
// The person's talent against its base: weakened or strengthened parts in
// the next colour pairs of the bank.
void sv_DrawValueBar(int x, int y, const PlayerRecord* p, int talent, int bank);
// 1 hides every shown object of every shown form and remembers them; 0
// shows the remembered ones again.
void sv_HideWindowObjects(int hide);

// The selection rectangle, in screen pixels within the 3D view.
struct sv_SelectionRectState {
  int active;
  int x0, y0, x1, y1;
};
extern sv_SelectionRectState sv_SelectionRect;
void sv_BeginSelectionRect();
void sv_EndSelectionRect();
// The pointer clamped into the 3D view (right and bottom edges excluded).
void sv_ClampToView(int* x, int* y);
