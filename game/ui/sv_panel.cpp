// Panel helpers. They work on the current window of the 2D engine, as the
// panels that call them do.
#include "sv_panel.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "d2.h"
#include "d3_render.h"
#include "gm.h"
#include "main_device.h"
#include "sv_view.h"

// Adds the recurring pieces of panels to 2D engine windows as objects, and keeps two states
// between calls: the objects hidden by sv_HideWindowObjects and the selection rectangle.
// sv_DrawValueBar layers calls of sv_DrawFormStrip, which gets its pip numbers from sv_PipCount.
// Strips go to d2_CurrentWindow, so the caller has to set that first; the row, header, list and
// margin functions take a window index and do nothing when it is out of range. The rectangle
// starts at the clamped pointer, and sv_SelectionRect.active and sv_SelectionRectOpen change
// together here.
sv_SelectionRectState sv_SelectionRect;

namespace {

enum { kButtonStyle = 174, kButtonOption = 66, kButtonPad = 32, kPackGap = 8 };
enum { kPipGap = 2, kPipStep = 21 };
enum { kIconBlank = 1221, kIconNowhere = 1039, kBuildingIcons = 1010, kScrollUp = 1211, kScrollDown = 1212 };

// Hidden by the last sv_HideWindowObjects(1).
int s_hidden[D2_MAX_OBJECTS];
int s_hidden_count;

// 0 without a loaded table or for a bank outside it; the pips of a strip then stand only kPipGap
// apart.
int EntryWidth(int bank) {
  if (!d2_FileObjs || bank < 0 || bank >= d2_FileObjCount) return 0;
  return d2_FileObjs[bank].width;
}

void Piece(int x, int y, int bank, int window) {
  if (bank >= 0) d2_AddObject(x, y, bank, window);
}

// Right and bottom are one past the last pixel, which is why sv_ClampToView stops at r - 1 and b -
// 1. Without a viewport the whole screen counts as the view.
void View(int* l, int* t, int* r, int* b) {
  int x, y, w, h;
  if (!d3_GetViewport(&x, &y, &w, &h)) {
    x = y = 0;
    w = d2_ScreenWidth;
    h = d2_ScreenHeight;
  }
  *l = x;
  *t = y;
  *r = x + w;
  *b = y + h;
}

}  // namespace

int sv_ButtonRowX(int ww, int w, int n, int k) {
  // With ww 600, w 120 and n 3 the spread is 150, so button 1 is centred on 150 and starts at 90.
  // With ww 400 the spread of 100 is too narrow: the packed row is 376 wide and starts at 12,
  // button 2 at 140.
  const int spread = ww / (n + 1);
  if (spread >= w) return k * spread - w / 2;
  const int total = n * w + (n - 1) * kPackGap;
  return (ww - total) / 2 + (k - 1) * (w + kPackGap);
}

int sv_CreateButtonRow(int window, int y, int* handles, int n, const char* const* captions) {
  if (window < 0 || window >= D2_MAX_WINDOWS) return 0;
  const d2_Window& win = d2_Windows[window];
  // n = -1 would divide by zero, so it divides by 1 instead; n = 0 gives the full window width.
  if (n < 1) return win.width / (n + 1 == 0 ? 1 : n + 1);
  if (n > 8) n = 8;
  int w = 0;
  for (int i = 0; i < n; i++) {
    const int tw = d2_GetTextWidth(captions[i] ? captions[i] : "", win.font);
    if (tw > w) w = tw;
  }
  w += kButtonPad;
  for (int k = 1; k <= n; k++) {
    const int h = d2_OpenButton(sv_ButtonRowX(win.width, w, n, k), y, kButtonStyle, captions[k - 1], window);
    if (handles) handles[k - 1] = h;
    // A button that failed to open keeps its negative handle in the caller's array, and its place
    // in the row stays empty.
    if (h < 0) continue;
    d2_Objects[h].options = kButtonOption;
    d2_SetObjectWidth(h, w);
  }
  return n;
}

void sv_DrawFormHeader(int window, int frame, int icon) {
  if (window < 0 || window >= D2_MAX_WINDOWS) return;
  // The lookup result alone is not enough: a negative frame could equal the result for a bank that
  // is not found.
  const bool lender = d2_FindBank("_RAHMEN_GELDLEIHE") == frame && frame >= 0;
  if (lender) {
    Piece(0, 0, frame, window);
    Piece(0, 67, frame + 2, window);
    Piece(503, 67, frame + 3, window);
    Piece(0, 424, frame + 1, window);
  } else {
    Piece(0, 0, frame, window);
    Piece(0, 400, frame + 1, window);
    Piece(0, 77, frame + 2, window);
    Piece(583, 77, frame + 3, window);
  }
  const GebaeudeInst* g = sv_CurGebaeude >= 0 ? gm_GetGebaeudeById(sv_CurGebaeude) : nullptr;
  const int visited = g ? kBuildingIcons + g->Prot : -1;
  Piece(599, 9, kIconBlank, window);
  // A nonzero icon wins, then the current building's own icon (1010 + Prot), then the blank one.
  Piece(11, 9, icon ? icon : (visited >= 0 ? visited : kIconBlank), window);
  if (lender) {
    Piece(599, 9, kIconBlank, window);
    Piece(491, 9, visited >= 0 ? visited : kIconNowhere, window);
  } else {
    Piece(599, 9, visited >= 0 ? visited : kIconNowhere, window);
  }
  d2_Window& w = d2_Windows[window];
  w.margin_left = w.margin_right = w.margin_top = w.margin_bottom = 24;
}

int sv_CreateScrollList(int x, int y, int window, int list, int step, int* down, int* up, int* text) {
  if (window < 0 || window >= D2_MAX_WINDOWS || !d2_Windows[window].in_use || list < 0 || list >= D2_MAX_WINDOWS ||
      !d2_Windows[list].in_use)
    return 0;
  const int u = d2_AddObject(x, y, kScrollUp, window);
  const int d = d2_AddObject(x, y + 42, kScrollDown, window);
  for (int o : {u, d}) {
    if (o < 0) continue;
    d2_Objects[o].options = D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
    // Ties the arrow to the list window it scrolls; the list gets the arrow handles in return
    // below, so both sides know each other.
    d2_Objects[o].scroll_target = list;
    d2_Objects[o].button = 1;
  }
  const int t = ShowTxt(x - 19, y + 25, "", window);
  if (t >= 0) d2_SetObjectFont(t, d2_BankFont + ('C' - 'A'));
  d2_Window& l = d2_Windows[list];
  l.page_prev = u;
  l.page_next = d;
  l.page_text = t;
  l.scroll_y = 0;
  l.scroll_step = step;
  if (down) *down = d;
  if (up) *up = u;
  if (text) *text = t;
  return 1;
}

void sv_SetFormMargins(int window) {
  if (window < 0 || window >= D2_MAX_WINDOWS) return;
  d2_Window& w = d2_Windows[window];
  w.margin_left = 24;
  w.margin_top = 24;
  w.margin_right = 27;
  w.margin_bottom = 11;
}

void sv_PipCount(int value, int* full, int* half) {
  if (value < 0) value = 0;
  // 100 / 21 gives 4 steps, so two full pips; 63 gives 3, one full and a half. Values below 21
  // show nothing, and 255 gives 12 steps, six full pips.
  const int steps = value / kPipStep;
  *full = steps / 2;
  *half = steps & 1;
}

void sv_DrawFormStrip(int x, int y, int value, int bank) {
  int full, half;
  sv_PipCount(value, &full, &half);
  const int step = EntryWidth(bank) + kPipGap;
  for (int i = 0; i < full; i++) Piece(x + i * step, y, bank, d2_CurrentWindow);
  if (half) Piece(x + full * step, y, bank + 1, d2_CurrentWindow);
}

void sv_DrawValueBar(int x, int y, const PlayerRecord* p, int talent, int bank) {
  if (!p || talent < 0 || talent >= 5) return;
  const int cur = gm_GetTalentScaled(p, talent);
  const int base = p->Talente[talent];
  const int top = cur > base ? cur : base;
  // A difference of up to one percent of the larger value counts as none: base 150 and current 149
  // differ by 1, within 1.5, and draw as one plain strip.
  if (top == 0 || std::abs(cur - base) <= 0.01 * top) {
    sv_DrawFormStrip(x, y, base, bank);
  } else if (cur < base) {
    // The longer strip goes first and the shorter covers its left part, so only the difference
    // keeps the other colour. The order must stay.
    sv_DrawFormStrip(x, y, base, bank + 2);
    sv_DrawFormStrip(x, y, cur, bank);
  } else {
    sv_DrawFormStrip(x, y, cur, bank + 4);
    sv_DrawFormStrip(x, y, base, bank);
  }
}

// Each object's own flag is set: showing a window object through the engine
// would show its children too, also those that were hidden before.
void sv_HideWindowObjects(int hide) {
  if (!hide) {
    for (int i = 0; i < s_hidden_count; i++)
      if (d2_Objects[s_hidden[i]].in_use) d2_Objects[s_hidden[i]].hidden = 0;
    return;
  }
  // Each hide starts a new list, so a second hide before the show would forget the objects of the
  // first.
  s_hidden_count = 0;
  for (int f = 1; f < D2_MAX_FORMS; f++) {
    const d2_Form& form = d2_Forms[f];
    if (!form.in_use || !form.shown) continue;
    for (int o = 0; o < D2_MAX_OBJECTS - 1; o++) {
      const d2_Object& obj = d2_Objects[o];
      // Objects that were hidden already are left out of the list, so the later show does not
      // bring them up. An object belongs to one form and is listed at most once, which keeps
      // s_hidden within its size.
      if (!obj.in_use || obj.form != f || obj.hidden) continue;
      d2_Objects[o].hidden = 1;
      s_hidden[s_hidden_count++] = o;
    }
  }
}

void sv_ClampToView(int* x, int* y) {
  int l, t, r, b;
  View(&l, &t, &r, &b);
  *x = *x < l ? l : *x > r - 1 ? r - 1 : *x;
  *y = *y < t ? t : *y > b - 1 ? b - 1 : *y;
}

void sv_BeginSelectionRect() {
  int x = d2_PointerX, y = d2_PointerY;
  sv_ClampToView(&x, &y);
  // Both corners start at the same point; whoever tracks the drag has to move x1 and y1.
  sv_SelectionRect = {1, x, y, x, y};
  sv_SelectionRectOpen = 1;
}

void sv_EndSelectionRect() {
  sv_SelectionRect.active = 0;
  sv_SelectionRectOpen = 0;
}

void sv_DrawSelectionRect() {
  const sv_SelectionRectState& s = sv_SelectionRect;
  if (!s.active) return;
  const uint32_t white = 0xFFFFFFFFu;
  // game_ddraw draws each line into its screen at once, without a batch.
  if (!main_DDrawProgram) dd_BeginLines();
  dd_Line(s.x0, s.y0, s.x1, s.y0, white);
  dd_Line(s.x1, s.y0, s.x1, s.y1 + 1, white);
  dd_Line(s.x1, s.y1, s.x0, s.y1, white);
  dd_Line(s.x0, s.y1, s.x0, s.y0, white);
  if (!main_DDrawProgram) dd_EndLines();
}
