// The dirty rectangles of game_ddraw's interface: what each of the two
// flipping buffers had drawn over its background, so that the next frame
// into that buffer restores only those rectangles.
#pragma once

#include <cstdint>

struct gfx_Surface;

enum { D2_DIRTY_MAX = 768 };

struct d2_DirtyRect {
  int32_t x, y, width, height;
};
static_assert(sizeof(d2_DirtyRect) == 16);

// A saved part of the screen under a window ("d2:RedrawInfoVirtual").
struct d2_WindowSave {
  int32_t x, y, window, width, height;
};
static_assert(sizeof(d2_WindowSave) == 20);

extern d2_DirtyRect d2_RedrawInfo[2][D2_DIRTY_MAX];
extern int d2_RedrawCount[2];
extern int d2_RedrawList;            // the list of the buffer being drawn
// Set when a rectangle was dropped from a full list: the next restore of
// that list copies the whole screen outside the exclusion rectangle.
extern int d2_RedrawOverflow[2];
extern d2_WindowSave d2_RedrawVirtual[D2_DIRTY_MAX];
// The area redrawn whole every frame anyway (the 3D view): left, top,
// right, bottom; all 0 when there is none. It is set only for a frame that
// draws that view after its restore: rectangles inside it are not recorded,
// and of those crossing it only the parts outside are restored.
extern int32_t d2_ExcludeRect[4];
extern gfx_Surface* d2_BackgroundSurface;
extern gfx_Surface* d2_FrontSurface;
extern gfx_Surface* d2_PatternSurface;

void d2_AddDirtyRect(int x, int y, int width, int height);
// Copies the current list's rectangles, less their parts inside the
// exclusion rectangle, from the background into the screen surface and
// empties the list.
void d2_RedrawDirtyRects();
// Forgets every rectangle of both lists (activation redraws everything).
void d2_ResetDirtyRects();
// Swaps to the other buffer's list; called at every flip.
void d2_SwapDirtyLists();
void d2_RestoreWindowRects(int window);
// Ends a frame drawn by the frame step: the screen surface unlocked, the
// display flipped and the lists swapped. The new back buffer's rectangles
// are restored by the next frame (d2_RedrawDirtyRects) before its 3D view,
// so until then the buffer still holds a whole frame (the screenshot's).
void d2_PresentFrame();
// Records a rectangle drawn on the screen outside d2_DrawAll's objects
// (status texts, labels): neighbours on one band are merged first.
void d2_NoteDrawn(int x, int y, int width, int height);
void d2_FlushNoted();
