// What a display gives the shared window and widget drawing (d2_widgets.cpp):
// how a shape, a fill, a window's paint box and a surface object reach its
// screen, and, for a display that restores only what was drawn, where the
// drawn rectangles go. game_d3d8 queues textured quads; game_ddraw draws
// into its locked 16-bit surfaces at once.
#pragma once

#include "d2_internal.h"
#include "d2_ui.h"

// The colours shapes are drawn in: as stored, brightened, darkened.
enum { D2W_NORMAL = 200, D2W_BRIGHT = 255, D2W_DIM = 128 };

// Shape n of an entry (-1: the sub-entry's own) at x, y in a colour above;
// a scale below 1 draws it reduced. 0 when the entry has no such shape.
int d2w_DrawEntryShape(int entry, int n, int x, int y, int colour, float scale = 1.0f);
// A rectangle filled with one colour, inside the shape clip.
void d2w_Fill(int x, int y, int w, int h, int r, int g, int b);
// A window's paint box over its background.
void d2w_DrawPaintbox(const d2_Window& w);
// A surface object's picture at its place.
void d2w_DrawSurfaceObject(const d2_Object& o);
// The surface shapes go to while a form page is drawn (null: the screen);
// returns the one before.
gfx_Surface* d2w_SetTarget(gfx_Surface* target);
// A rectangle the frame drew on the screen outside the object walk's own
// record (help texts, the cursor and its items).
void d2w_NoteRect(int x, int y, int w, int h);
// Draws the cursor animation at x, y; 0 when there is none.
int d2w_DrawCursorAnimation(int x, int y);
// The screen strips a fade covered outside the 3D view, for a display that
// restores what was drawn; ending: the fade's last drawing.
void d2w_NoteFadeStrips(const d2_FadeInfo& fade, int ending);
// Frees what the display made for the interface when it closes.
void d2w_CloseDisplay();

// The shared parts of a frame: every visible object in z-order with the
// pending help texts, the value scale of a dragged number field and the
// mouse cursor. A top-level object's rectangle goes to d2w_NoteRect.
void d2w_DrawObjectsAndCursor();
// Resets the font after a frame and counts it.
void d2w_EndFrame();
