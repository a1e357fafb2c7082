// Paintbox drawing into a window's pixel surface, screen fades over a
// number of ticks, and the item icons carried at the mouse cursor.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d2_internal.h"
#include "d2_widgets.h"
#include "err.h"
#include "mem.h"
#include "tb.h"

// Draws dots and lines into the current window's paintbox, paints timed fades over screen
// rectangles and keeps the slots of items carried at the cursor. Plotting finds its surface
// through d2_CurrentWindow, locks it, uses the shared pen size and unlocks it. A fade holds a
// d2_Fades slot from d2_OpenFade until d2_KillFade, and d2_DrawFades works out its strength from
// elapsed ticks. d2_OpenCursor empties the item slots and makes the cursor surfaces that
// d2_CloseCursor gives back.
d2_FadeInfo* d2_Fades[D2_MAX_FADES];
// Free slots need -1 written out, because a zeroed slot would count as holding entry 0.
d2_CursorItem d2_CursorItems[D2_MAX_CURSOR_ITEMS] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
int d2_PenSize;

// ------------------------------------------------------------ paintbox

static gfx_Surface* Paintbox(const char* fn_none, const char* fn_bad) {
  if (!d2_ValidWindow(d2_CurrentWindow)) {
    // A null fn_bad keeps an invalid window silent; the clearing calls pass a text and so report
    // it.
    if (fn_bad) err_Message(fn_bad);
    return nullptr;
  }
  gfx_Surface* s = d2_Windows[d2_CurrentWindow].paintbox;
  if (!s) err_Message(fn_none);
  return s;
}

static void Put(gfx_Surface* s, int x, int y, int r, int g, int b) { gfx_PlotPixel(x, y, r, g, b, s); }

// The caller holds the surface lock. Pen 0 sets one pixel, pen 1 a plus of 5 and pen 2 a diamond
// of 13. A point too near the edge is dropped whole, not trimmed: with pen 2, x = 1 draws nothing.
static void PlotLocked(gfx_Surface* s, int x, int y, int r, int g, int b) {
  int p = d2_PenSize;
  if (x < p || y < p || x > s->width - p || y > s->height - p) return;
  Put(s, x, y, r, g, b);
  if (p >= 1) {
    Put(s, x - 1, y, r, g, b);
    Put(s, x + 1, y, r, g, b);
    Put(s, x, y - 1, r, g, b);
    Put(s, x, y + 1, r, g, b);
  }
  if (p >= 2) {
    Put(s, x - 2, y, r, g, b);
    Put(s, x + 2, y, r, g, b);
    Put(s, x, y - 2, r, g, b);
    Put(s, x, y + 2, r, g, b);
    Put(s, x - 1, y - 1, r, g, b);
    Put(s, x + 1, y - 1, r, g, b);
    Put(s, x - 1, y + 1, r, g, b);
    Put(s, x + 1, y + 1, r, g, b);
  }
}

void d2_Plot(int x, int y, int r, int g, int b) {
  if (!d2_ValidWindow(d2_CurrentWindow)) return;
  gfx_Surface* s = Paintbox("d2_Plot:Window is not a paintbox!", nullptr);
  if (!s || !gfx_LockSurface(s)) return;
  PlotLocked(s, x, y, r, g, b);
  gfx_UnlockSurface(s);
}

void d2_Line(int x1, int y1, int x2, int y2, int r, int g, int b) {
  if (!d2_ValidWindow(d2_CurrentWindow)) return;
  gfx_Surface* s = Paintbox("d2_Plot:Window is not a paintbox!", nullptr);
  if (!s || !gfx_LockSurface(s)) return;
  if (y1 == y2) {
    // Straight runs stop before the larger coordinate: x from 2 to 5 plots 2, 3 and 4. The sloped
    // branches below plot both ends.
    for (int x = x1 < x2 ? x1 : x2; x < (x1 < x2 ? x2 : x1); x++) PlotLocked(s, x, y1, r, g, b);
  } else if (x1 == x2) {
    for (int y = y1 < y2 ? y1 : y2; y < (y1 < y2 ? y2 : y1); y++) PlotLocked(s, x1, y, r, g, b);
  } else {
    int dx = abs(x2 - x1), dy = abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int x = x1, y = y1;
    if (dx >= dy) {
      // Integer error stepping along the longer axis; e >= 0 means the shorter axis is due a step.
      // From (0,0) to (4,2), e starts at 0 and the points are (0,0), (1,1), (2,1), (3,2), (4,2).
      int e = 2 * dy - dx;
      for (int i = 0; i <= dx; i++) {
        PlotLocked(s, x, y, r, g, b);
        if (e >= 0) {
          y += sy;
          e -= 2 * dx;
        }
        e += 2 * dy;
        x += sx;
      }
    } else {
      int e = 2 * dx - dy;
      for (int i = 0; i <= dy; i++) {
        PlotLocked(s, x, y, r, g, b);
        if (e >= 0) {
          x += sx;
          e -= 2 * dy;
        }
        e += 2 * dx;
        y += sy;
      }
    }
  }
  gfx_UnlockSurface(s);
}

void d2_ClearPaintbox() {
  gfx_Surface* s = Paintbox("d2_ClearPaintbox:Window has no paintbox!", "d2_ClearPaintbox:Invalidate window!");
  if (s) gfx_ClearSurface(s);
}

void d2_ClearPaintboxRect(int x, int y, int width, int rows) {
  gfx_Surface* s = Paintbox("d2_ClearPaintbox:Window has no paintbox!", "d2_ClearPaintbox:Invalidate window!");
  if (s) gfx_ClearRect(x, y, width, rows, s);
}

// ------------------------------------------------------------ fades

d2_FadeInfo* d2_OpenFade(int x, int y, int width, int height, const char* texture, int duration, int flags) {
  int slot = -1;
  for (int i = 0; i < D2_MAX_FADES && slot < 0; i++)
    if (!d2_Fades[i]) slot = i;
  // Null when the table is full; the slot is filled only at the end, so a failed allocation leaves
  // it free.
  if (slot < 0) return nullptr;
  d2_FadeInfo* f = (d2_FadeInfo*)m_alloc_debug(sizeof(d2_FadeInfo), "d2:fadeinfo");
  if (!f) return nullptr;
  f->flags = flags;
  f->x = x;
  f->y = y;
  f->width = width;
  f->height = height;
  f->duration = duration;
  f->start = f->last_drawn = tb_RealTicks;
  f->texture = texture ? shp_LoadNamedTexture(texture, 0) : nullptr;
  d2_Fades[slot] = f;
  return f;
}

void d2_KillFade(d2_FadeInfo* fade) {
  if (!fade) return;
  // Only a pointer found in the table is freed, and clearing its slot through the reference lets
  // callers kill fades while walking d2_Fades.
  for (auto& f : d2_Fades) {
    if (f != fade) continue;
    if (f->texture) shp_FreeNamedTexture(f->texture);
    m_free(f);
    f = nullptr;
    return;
  }
}

void d2_FreeAllFades() {
  for (auto& f : d2_Fades)
    if (f) d2_KillFade(f);
}

// Ends running fades early: self-freeing ones go at once without a last draw, the others stay in
// the table marked done and are still drawn until killed.
void d2_UpdateFades() {
  for (auto& f : d2_Fades) {
    if (!f) continue;
    if (f->flags & D2_FADE_AUTO_FREE) d2_KillFade(f);
    else f->flags |= D2_FADE_DONE;
  }
}

void d2_DrawFades() {
  uint32_t now = tb_RealTicks;
  for (auto& f : d2_Fades) {
    if (!f) continue;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    uint32_t t = now - f->start;
    // One long frame moves a fade by three ticks at most.
    if (now - f->last_drawn > 3) t = f->last_drawn + 3 - f->start;
    // With duration 20 and t = 5 a darkening fade gets 0.25 and a lightening one 0.75. A zero
    // duration gives NaN or infinity here, which the tests below turn into 0 or 1; the negated
    // comparison is what catches NaN.
    float a = (float)t / (float)f->duration;
    if (f->flags & D2_FADE_LIGHTEN) a = 1.0f - a;
    if (!(a > 0)) a = 0;
    if (a >= 1) a = 1;
    d8_Texture* tex = f->texture ? f->texture : d2_Black();
    shp_DrawTextureStretched(f->x, f->y, f->width, f->height, tex, a);
    // Done was set by an earlier draw, so the end state is painted once more before the fade goes.
    // The strips are noted first because they read the fade that is then freed.
    if ((f->flags & D2_FADE_DONE) && (f->flags & D2_FADE_AUTO_FREE)) {
      d2w_NoteFadeStrips(*f, 1);
      d2_KillFade(f);
      continue;
    }
    if (((f->flags & D2_FADE_DARKEN) && a >= 1) || ((f->flags & D2_FADE_LIGHTEN) && a <= 0)) f->flags |= D2_FADE_DONE;
    d2w_NoteFadeStrips(*f, 0);
    f->last_drawn = now;
  }
}

// ------------------------------------------------------------ cursor items

static int ItemSlot(int entry) {
  for (int i = 0; i < D2_MAX_CURSOR_ITEMS; i++)
    if (d2_CursorItems[i].entry == entry) return i;
  for (int i = 0; i < D2_MAX_CURSOR_ITEMS; i++)
    if (d2_CursorItems[i].entry < 0) return i;
  return -1;
}

void d2_AddCursorItem(int entry, int amount) {
  if (!amount || entry < 0) return;
  int s = ItemSlot(entry);
  if (s < 0) return;
  if (d2_CursorItems[s].entry != entry) d2_CursorItems[s] = {entry, 0};
  // Amounts add up and may be negative. A sum of 0, as 3 then -3, keeps the slot and still counts;
  // d2_SetCursorItem with 0 frees it.
  d2_CursorItems[s].amount += amount;
}

void d2_SetCursorItem(int entry, int amount) {
  if (entry < 0) return;
  int s = ItemSlot(entry);
  if (s < 0) return;
  if (!amount) d2_CursorItems[s] = {-1, 0};
  else d2_CursorItems[s] = {entry, amount};
}

void d2_ClearCursorItems() {
  for (auto& c : d2_CursorItems) c = {-1, 0};
}

int d2_CountCursorItems() {
  int n = 0;
  for (auto& c : d2_CursorItems) n += c.entry >= 0;
  return n;
}

// ------------------------------------------------------------ cursor

static gfx_Surface* s_CursorSurfaces[5];

int d2_OpenCursor() {
  d2_CursorShape = 0;
  d2_ClearCursorItems();
  static const int sides[5] = {64, 128, 128, 128, 256};
  for (int i = 0; i < 5; i++) {
    // Surfaces from an earlier open are kept, so a repeated call only resets the shape and items.
    if (s_CursorSurfaces[i]) continue;
    gfx_Surface t = {};
    t.width = t.height = sides[i];
    s_CursorSurfaces[i] = gfx_CreateSurface(&t, GFX_DISPLAY_FORMAT);
    if (!s_CursorSurfaces[i]) {
      d2_CloseCursor();
      return 0;
    }
  }
  return 1;
}

void d2_CloseCursor() {
  for (auto& s : s_CursorSurfaces) {
    if (s) gfx_KillSurface(s);
    s = nullptr;
  }
}
