// Helpers shared by the files of the interface engine.
#pragma once

#include "d2.h"
#include "gfx.h"
#include "shp.h"

inline int d2_ValidObject(int o) { return o >= 0 && o < D2_MAX_OBJECTS - 1 && d2_Objects[o].in_use; }
inline int d2_ValidWindow(int w) { return w >= 0 && w < D2_MAX_WINDOWS && d2_Windows[w].in_use; }
inline int d2_ValidEntry(int e) { return d2_FileObjs && e >= 0 && e < d2_FileObjCount; }
inline int d2_ValidForm(int f) { return f > 0 && f < D2_MAX_FORMS && d2_Forms[f].in_use; }

// The shape bank of an entry (loaded on demand), null when none.
shp_ShapeBank* d2_BankOf(int entry);
// A shape of an entry's bank; for a sub-entry its own shape when n < 0.
shp_Shape* d2_EntryShape(int entry, int n);
// Width and height of shape n of an entry (the entry's own size when the
// bank has none); 0 when there is nothing.
int d2_ShapeSize(int entry, int n, int* w, int* h);
// The line height of a font entry.
int d2_FontLineHeight(int font);
// The text block of a text object ("" when none).
const char* d2_ObjectText(int object);
gfx_Surface* d2_ObjectSurface(int object);
// Kills a window's contents and frees its record (a window object's death).
void d2_DestroyWindow(int window);
// Intersects clip rectangles (right and bottom exclusive).
void d2_IntersectClip(int* l, int* t, int* r, int* b, int l2, int t2, int r2, int b2);
// Draws (or queues) the windows of a form with their objects as one page
// showing window coordinates x 0..width - 1, y top..top + height - 1; a
// display that queues quads flushes them afterwards.
void d2_DrawFormPage(int form, int top, int width, int height, gfx_Surface* page);
// A form in use that is a surface form.
int d2_ValidSurfaceForm(int form);
// Each display's part of a surface form: the pages of a form just loaded
// (0 when they cannot be made; the form is then closed), and the binding of
// page 0 (upper) or 1 (lower) to the stock texture of that name ("" binds
// none), called while the form still holds the page's former name.
int d2_CreateFormPages(int form);
void d2_BindFormPage(int form, int page, const char* texture);
// The "BLACK" texture, or a black texture of the engine's own while the
// named one is missing.
d8_Texture* d2_Black();
// Makes the window object of a window; its handle or -1.
int d2_NewWindowObject(int window);
// Glyph metrics of a font shape: the kerning taken off before it and its
// advance width.
int d2_GlyphKerning(const shp_Shape* s);
int d2_GlyphAdvance(const shp_Shape* s);
