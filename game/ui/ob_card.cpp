// The panel helpers: text placers, the amount clamp, the crime header,
// portrait cards and their layouts, the building list and credit boxes.
#include "ob_card.h"

#include <cstdio>
#include <cstring>

#include "d2.h"
#include "d2_ui.h"
#include "gm.h"
#include "gm_records.h"
#include "gm_relations.h"
#include "gm_later.h"
#include "gs.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "ob_need_map.h"
#include "ob_person.h"
#include "sv_panel.h"

namespace {

constexpr int kTitleText = 272, kOfficeText = 525, kTalentText = 4819, kCreditText = 6949, kSliderLen = 64;

int Window() { return d2_CurrentWindow; }

bool IsPlayerKind(int kind) { return kind >= 5 && kind <= 7; }

// A missing bank gives 0, which AddShape takes as nothing to draw, so callers need no check of
// their own.
int NamedEntry(const char* name, int plus) {
  const int b = d2_FindBank(name);
  return b > 0 ? b + plus : 0;
}

// A font given as its letter ('A' the bank's first) or as a bank entry.
int FontOf(int font) { return font >= 'A' && font <= 'Z' ? d2_BankFont + (font - 'A') : font; }

// Returns -1 without drawing for an entry of 0 or below or when no window is current; optional
// symbols rely on this.
int AddShape(int entry, int x, int y) {
  if (entry <= 0 || Window() < 0) return -1;
  return d2_AddObject(x, y, entry, Window());
}
// A shape centred horizontally on cx.
int AddCentred(int entry, int cx, int y) {
  const int o = AddShape(entry, cx, y);
  // The width is known only once the object exists, so it is placed first and then moved left by
  // half: a shape 40 wide at cx 100 ends up starting at 80.
  if (o >= 0) d2_SetObjectPos(d2_Objects[o].x - d2_Objects[o].width / 2, d2_Objects[o].y, o);
  return o;
}

int Text(const char* text, int x, int y, int width, int font) {
  if (Window() < 0) return -1;
  const int o = ShowTxt(x, y, text, Window());
  if (o < 0) return -1;
  d2_SetObjectWidth(o, width);
  d2_SetObjectFont(o, FontOf(font));
  // Keeps the font as the caller gave it, a letter or an entry, not the entry that FontOf found.
  d2_Objects[o].value = font;
  return o;
}

// Live actions of a type, in pool order.
template <class F>
void EachAction(int type, F f) {
  // Same walk as in the letters, but over constant actions: f returns false to stop, and the clamp
  // keeps the inclusive last index inside the pool.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    const Handlung& h = Handlungen[i];
    if (h.Typ == type && h.State >= 0 && !f(h)) return;
  }
}
int32_t DataI32(const Handlung& h, int at) { return he_GetI32(h.Data, at); }

// How from stands towards to, limited to the slider's range of 0 to 100. A missing person or a
// target of kind 7 counts as 0.
int Sympathy(const PlayerRecord* from, const PlayerRecord* to) {
  if (!from || !to) return 0;
  if (to->Kind == 7) return 0;
  const int s = (int)gm_GetSympathy(from->Slot, to->Slot, 1);
  return s < 0 ? 0 : s > 100 ? 100 : s;
}

int Slider(int x, int y, int value, bool enabled) {
  if (Window() < 0) return -1;
  const int s = d2_OpenSlider(x, y, kSliderLen, 0, 100, OB_SHAPE_SLIDER, 'd', Window());
  if (s < 0) return -1;
  d2_SetValue(s, 0, 100, value);
  d2_EnableObject(s, enabled ? 1 : 0);
  return s;
}

// The object's value carries the person's slot, so a click on the frame can be traced back to the
// person.
void MakeClickable(int frame, const PlayerRecord* p) {
  if (frame < 0) return;
  d2_Object& o = d2_Objects[frame];
  o.button = 1;
  o.hoverable = 1;
  o.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  o.value = p ? p->Slot : -1;
}

// Undoes the button, both highlight options and the value, so the frame no longer leads to a
// person.
void Unclickable(int frame) {
  if (frame < 0) return;
  d2_Objects[frame].button = 0;
  d2_Objects[frame].options &= ~(D2_OPT_HIGHLIGHT | D2_OPT_HOVER);
  d2_Objects[frame].value = -1;
}

int FrameEntry() { return NamedEntry("_INFOPANEL_BUTTONS", 9); }

// The size of the card frame, read from its shape.
void FrameSize(int* w, int* h) {
  *w = 56;
  *h = 72;
  // A throwaway object is made just to read its size and is removed again; if it cannot be made,
  // 56 x 72 stays in force.
  const int o = d2_CreateObject(0, 0, FrameEntry());
  if (o < 0) return;
  *w = d2_Objects[o].width;
  *h = d2_Objects[o].height;
  d2_KillObject(o);
}

// The portrait and symbols around a frame at (fx, fy) of size W x H; dy is
// the symbols' offset from the frame's top (the full card's are 3 lower).
void Symbols(PortraitCard* c, int fx, int fy, int W, int H, int dy) {
  // The symbols sit in the frame's corners: faith top left, lover bottom left, evidence top right,
  // state bottom right. For a frame of 56 x 72 the right ones start at fx + 40 and the lower ones
  // at fy + 53.
  const int M = fx + W / 2;
  c->portrait = c->person->Portrait > 0 ? AddCentred(c->person->Portrait, M - 3, fy + 1) : -1;
  if (c->faith) AddShape(c->faith, fx + 3, fy + dy);
  if (c->lover) AddShape(c->lover, fx + 3, fy + H - 19);
  if (c->evidence) AddShape(c->evidence, fx + W - 16, fy + dy);
  if (c->state) AddShape(c->state, fx + W - 16, fy + H - 19);
}

// The titles for the second Sex value follow seven texts later: Stand 3 gives 275, or 282 with Sex
// set.
int TitleText(const PlayerRecord* p) { return kTitleText + p->Stand + (p->Sex ? 7 : 0); }

void NameLines(const PlayerRecord* p, int cx, int y, int font, bool title, int second_text) {
  char line[IO_NAME_SIZE * 2];
  if (title) io_TextToBuffer(line, "%s %1N7", TitleText(p), (int)p->Slot);
  else io_TextToBuffer(line, "%1N7", (int)p->Slot);
  ob_TextCentered(line, cx, y, OB_CARD_W, font);
  if (second_text > 0) io_TextToBuffer(line, "%s", second_text);
  else io_TextToBuffer(line, "%1N5", (int)p->Slot);
  ob_TextCentered(line, cx, y + 14, OB_CARD_W, font);
}

// Arms are drawn only for persons of kinds 5 to 7 who have some.
void Arms(const PlayerRecord* p, int x, int y) {
  if (IsPlayerKind(p->Kind) && p->Wappen > 0) AddShape(p->Wappen, x, y);
}

// One card of an office panel at its grid or seat position.
void LayoutCard(PortraitCard& c, int x, int y, const PersonFilter* filter, const PlayerRecord* viewer,
                int second_text, bool seat) {
  int W, H;
  FrameSize(&W, &H);
  c.x = x;
  c.y = y;
  // The frame is centred in the card's width and starts 35 below its top, which leaves room for
  // the two name lines at y and y + 14.
  const int fx = x + OB_CARD_W / 2 - W / 2, fy = y + 35;
  c.slider = -1;
  c.portrait = -1;
  // A vacant place gets a disabled frame with value -1 and the empty-seat shape, so it cannot be
  // chosen; only a seat also shows the name of its office.
  if (!c.person) {
    c.frame = AddShape(FrameEntry(), fx, fy);
    if (c.frame >= 0) {
      d2_Objects[c.frame].button = 0;
      d2_EnableObject(c.frame, 0);
      d2_Objects[c.frame].value = -1;
    }
    AddCentred(OB_SHAPE_EMPTY_SEAT, fx + W / 2, fy + 1);
    if (seat) {
      char line[128];
      io_TextToBuffer(line, "%s", kOfficeText + c.seat_type);
      ob_TextCentered(line, x + OB_CARD_W / 2, y, OB_CARD_W, 'A');
    }
    return;
  }
  const PlayerRecord* p = c.person;
  c.frame = AddShape(FrameEntry(), fx, fy);
  Symbols(&c, fx, fy, W, H, 3);
  NameLines(p, x + OB_CARD_W / 2, y, 'A', true, second_text);
  const PlayerRecord* me = he_CurrentPlayer();
  // The slider shows what the viewer thinks of the person, so the viewer's own card has none, and
  // neither does one of kind 6.
  if (p != viewer && p->Kind != 6) c.slider = Slider(fx + W / 2 - 35, fy + H + 2, Sympathy(viewer, p), true);
  // The enemy mark appears when the person's target is the viewer; -1 means no target and must not
  // match.
  if (viewer && viewer->Kind == 6 && p->Target != -1 && p->Target == viewer->PlayerID) {
    const int e = NamedEntry("_SPIELERINFOS", OB_SI_ENEMY);
    if (e) AddShape(e, fx + W, fy);
  }
  // Whether a person may be chosen is tested for the current player, who need not be the viewer.
  // Without a filter everyone can be chosen.
  const bool ok = !filter || ob_IsPersonSelectable(me ? me->Slot : -1, p->Slot, filter);
  c.clickable = ok ? 1 : 0;
  if (ok) MakeClickable(c.frame, p);
  else Unclickable(c.frame);
  Arms(p, x - 32 + OB_CARD_W / 2 - W / 2, fy);
}

}  // namespace

void ob_ClearPortraitCard(PortraitCard* c) {
  if (!c) return;
  memset(c, 0, sizeof *c);
  // Object 0 is a real index, so the object fields need -1 rather than the zero left by the
  // memset.
  c->frame = c->slider = c->portrait = -1;
}

// The range runs from minimum to minimum + units x 10000. With minimum 100 and one unit, a wish of
// 50 becomes 100 and one of 20000 becomes 10100. On bad arguments it returns 0 and leaves out
// untouched.
int ob_ClampAmount(int32_t minimum, int32_t wanted, int32_t units, int32_t* out) {
  if (minimum < 1 || units < 1 || !out) return 0;
  int64_t top = (int64_t)minimum + (int64_t)units * 10000;
  int64_t v = wanted < top ? (int64_t)wanted : top;
  if (v < minimum) v = minimum;
  // The top is computed in 64 bits and can lie beyond what out holds, so the result is cut to
  // INT32_MAX before the cast.
  if (v > INT32_MAX) v = INT32_MAX;
  *out = (int32_t)v;
  return 1;
}

int ob_TextCentered(const char* text, int cx, int y, int width, int font) {
  const int w = Window();
  if (w < 0 || !text) return -1;
  // The font must be set before the text is laid out, and d2_DrawText must run before the clear,
  // which takes its height from d2_TextHeight.
  d2_SetFont(FontOf(font));
  if (d2_Windows[w].paintbox) {
    d2_DrawText(0, 0, width, 320, nullptr, text, 8);
    d2_ClearPaintboxRect(cx - width / 2, y, width, d2_TextHeight);
  }
  const int o = Text(text, cx - width / 2, y, width, font);
  if (o >= 0) d2_Objects[o].centred = 1;
  return o;
}

// rx is the right edge: the box starts at rx - width and the text is aligned to its end. A null
// text is shown as an empty one.
int ob_TextRight(const char* text, int rx, int y, int width, int font) {
  const int o = Text(text ? text : "", rx - width, y, width, font);
  if (o >= 0) d2_Objects[o].right_aligned = 1;
  return o;
}

int ob_TextLeft(const char* text, int x, int y, int width, int font) {
  const int o = Text(text ? text : "", x, y, width, font);
  if (o >= 0) d2_Objects[o].centred = d2_Objects[o].right_aligned = 0;
  return o;
}

void ob_DrawCrimeHeader(const CrimeHeader* h) {
  if (!h || h->form == -1) return;
  Gesetz law{};
  // Icons appear only for a known law whose value and severity are both nonzero; they stand 16
  // apart, with at most 16 of them.
  if (gs_GetGesetz(h->law, &law) && law.value && law.severity) {
    d2_SetForm(h->form, h->severity_window);
    const int n = law.severity < 16 ? law.severity : 16;
    for (int i = 0; i < n; i++) AddShape(OB_SHAPE_SEVERITY, 5 + 16 * i, 5);
  }
  // Any talent above 4 leaves the caption and the bar out.
  if (h->talent <= 4) {
    d2_SetForm(h->form, h->talent_window);
    io_Text("$C$Z%s", kTalentText + h->talent);
    d2_SetForm(h->form, h->bar_window);
    sv_DrawValueBar(0, 6, he_CurrentPlayer(), h->talent, OB_SHAPE_TALENT_BAR);
  }
}

// Works out the symbols only and draws nothing, so it must run before a card is drawn. Without a
// person it returns 0 and changes nothing.
int ob_FillPortraitCard(PortraitCard* c) {
  if (!c || !c->person) return 0;
  const PlayerRecord* x = c->person;
  const PlayerRecord* me = he_CurrentPlayer();
  const int base = d2_FindBank("_SPIELERINFOS");
  auto entry = [base](int plus) { return base > 0 ? base + plus : 0; };
  c->faith = entry(x->Faith ? OB_SI_FAITH : OB_SI_NO_FAITH);
  c->lover = c->evidence = 0;
  // The pool is searched only when the sexes differ and the person's flag is set; the action must
  // then name the current player at 0 and this person at 4.
  if (me && x->Sex != me->Sex && (x->Flags456 & 0x800000u)) {
    EachAction(HE_GELIEBTE, [&](const Handlung& h) {
      if (DataI32(h, 0) == me->PlayerID && DataI32(h, 4) == x->PlayerID) c->lover = entry(OB_SI_LOVER);
      return !c->lover;
    });
  }
  // Evidence and spying share one corner, and evidence wins: a running spy action shows only while
  // nothing is held against the person.
  if (me && gs_CountBeweise(x->PlayerID, me->Slot) > 0) {
    c->evidence = entry(OB_SI_EVIDENCE);
  } else if (me) {
    EachAction(HE_SPIONAGE, [&](const Handlung& h) {
      if (h.OwnerSlot == me->Slot && h.Target == x->PlayerID) c->evidence = entry(OB_SI_SPYING);
      return !c->evidence;
    });
  }
  c->state = 0;
  if (me)
    EachAction(HE_ERPRESSUNG, [&](const Handlung& h) {
      if (h.OwnerSlot == me->Slot && (h.Target == x->PlayerID || DataI32(h, 4) == x->PlayerID))
        c->state = entry(OB_SI_BLACKMAIL);
      return !c->state;
    });
  // Blackmail takes the place of the health symbol. Otherwise vitality decides: 99 is bad, 100
  // poor, 350 fair and 650 good.
  if (!c->state) {
    const float v = sim_GetVitality(x);
    c->state = entry(v < 100 ? OB_SI_HEALTH_BAD : v < 350 ? OB_SI_HEALTH_POOR : v < 650 ? OB_SI_HEALTH_FAIR
                                                                                       : OB_SI_HEALTH_GOOD);
  }
  return 1;
}

int ob_DrawPortraitCard(int x, int y, int font, PortraitCard* c, int show_title) {
  if (!c || Window() < 0) return 0;
  int W, H;
  FrameSize(&W, &H);
  const int M = x + W / 2;
  c->frame = AddShape(FrameEntry(), x, y + 28);
  c->slider = c->portrait = -1;
  if (!c->person) {
    AddCentred(OB_SHAPE_EMPTY_SEAT, M, y + 29);
    return 0;
  }
  const PlayerRecord* p = c->person;
  Symbols(c, x, y + 28, W, H, 3);
  // The names go to c->y when the caller has set one, otherwise to the card's top. The frame
  // follows 28 lower and the slider 2 below the frame.
  NameLines(p, M, c->y ? c->y : y, font, show_title && p->Stand, 0);
  // Disabled, so this card only displays the sympathy; the cards made by LayoutCard have an
  // enabled slider.
  if (p->Kind != 6) c->slider = Slider(M - 35, y + H + 30, Sympathy(he_CurrentPlayer(), p), false);
  if (c->clickable) MakeClickable(c->frame, p);
  else Unclickable(c->frame);
  Arms(p, x - 32, y + 28);
  return 0;
}

// The card without names: y is the frame's own top, so everything sits 28 higher than in
// ob_DrawPortraitCard.
int ob_DrawPortraitCardSmall(int x, int y, PortraitCard* c) {
  if (!c || Window() < 0) return 0;
  int W, H;
  FrameSize(&W, &H);
  const int M = x + W / 2;
  c->frame = AddShape(FrameEntry(), x, y);
  c->slider = c->portrait = -1;
  if (!c->person) {
    AddCentred(OB_SHAPE_EMPTY_SEAT, M, y + 1);
    return 0;
  }
  const PlayerRecord* p = c->person;
  Symbols(c, x, y, W, H, 3);
  const PlayerRecord* me = he_CurrentPlayer();
  if (p->Kind != 6) c->slider = Slider(M - 35, y + H + 2, Sympathy(me, p), false);
  if (me && p->Target != -1 && p->Target == me->PlayerID) {
    const int e = NamedEntry("_SPIELERINFOS", OB_SI_ENEMY);
    if (e) AddShape(e, x + W, y);
  }
  if (c->clickable) MakeClickable(c->frame, p);
  else Unclickable(c->frame);
  Arms(p, x - 32, y);
  return 0;
}

int ob_GridPosition(int count, int i, int* x, int* y) {
  if (count < 1 || count > OB_CARDS_MAX || i < 0 || i >= count) return 0;
  // Cards per row and the first row's y, by count.
  static const int kRows[OB_CARDS_MAX + 1][4] = {
      {0}, {1, 0, 0, 128}, {2, 0, 0, 128}, {3, 0, 0, 128}, {2, 2, 0, 64},
      {3, 2, 0, 64}, {3, 3, 0, 64}, {3, 2, 2, 0}, {3, 3, 2, 0}};
  // Steps over whole rows until i falls into one. For card 3 of 5 the first row of three is
  // passed, leaving row 1 with two cards and k = 0, so x is 101 and y is 64 + OB_CARD_H. The check
  // i < count ends the walk, as each line's rows add up to its count.
  int row = 0, first = 0;
  while (i >= first + kRows[count][row]) first += kRows[count][row++];
  const int in_row = kRows[count][row], k = i - first;
  static const int kX[4][3] = {{0}, {202}, {101, 303}, {0, 202, 404}};
  *x = kX[in_row][k];
  *y = kRows[count][3] + row * OB_CARD_H;
  return 1;
}

int ob_SeatPosition(int group, int i, int* x, int* y) {
  static const int kFour[4][2] = {{202, 0}, {202, 128}, {101, 256}, {303, 256}};
  static const int kSix[6][2] = {{202, 0}, {101, 128}, {303, 128}, {0, 256}, {202, 256}, {404, 256}};
  // Groups 1 to 3 have four seats in rows of one, one and two; any other group gets six in rows of
  // one, two and three.
  const bool four = group >= 1 && group <= 3;
  if (i < 0 || i >= (four ? 4 : 6)) return 0;
  *x = four ? kFour[i][0] : kSix[i][0];
  *y = four ? kFour[i][1] : kSix[i][1];
  return 1;
}

void ob_LayoutPortraitGrid(int group, const PersonFilter* filter, int count, PortraitCard* cards,
                           const PlayerRecord* viewer) {
  if (!cards) return;
  for (int i = 0; i < count && i < OB_CARDS_MAX; i++) {
    int x, y;
    // A count above OB_CARDS_MAX is refused here, so no card is placed at all in that case.
    if (!ob_GridPosition(count, i, &x, &y)) return;
    PortraitCard& c = cards[i];
    // In group 7 the second line shows the guild office instead of a name: Zunft 4 reads text 529,
    // or 564 with Sex set.
    const int second = group == 7 && c.person ? kOfficeText + c.person->Zunft + (c.person->Sex ? 35 : 0) : 0;
    LayoutCard(c, x, y, filter, viewer, second, false);
  }
}

void ob_LayoutSeatPyramid(int group, const PersonFilter* filter, int count, PortraitCard* cards,
                          const PlayerRecord* viewer) {
  if (!cards) return;
  for (int i = 0; i < count; i++) {
    int x, y;
    // Stops at the first index without a seat, so a count larger than the group's seats leaves the
    // remaining cards as they were.
    if (!ob_SeatPosition(group, i, &x, &y)) return;
    LayoutCard(cards[i], x, y, filter, viewer, 0, true);
  }
}

// Capacity limits only the list and the clickable icons. All matching buildings are counted and
// returned, and drawn when a window is current.
int ob_DrawBuildingList(const PlayerRecord* p, int capacity, int* list) {
  if (capacity > 0 && list)
    for (int i = 0; i < capacity; i++) list[i] = -1;
  if (!p) return 0;
  // The walk first, then the drawing: the text formatter may search too.
  GebaeudeInst* found[GM_GEB_INST];
  int n = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_OWNER, (int)p->Slot); g && n < GM_GEB_INST;
       g = gm_FindNextGebaeude())
    if (g->Prot < 68 && !(g->Flags & 1)) found[n++] = g;
  // Without a current window nothing is drawn, but the count is still returned.
  const bool draw = Window() >= 0;
  for (int i = 0; i < n && draw; i++) {
    GebaeudeInst* g = found[i];
    const int y = 64 * i;
    const int icon = AddShape(OB_SHAPE_BUILDING + g->Prot, 32, y);
    char line[256];
    io_TextToBuffer(line, "%1G", (const void*)g);
    ShowTxt(128, y, line, Window());
    io_TextToBuffer(line, "%T", gm_GetGebaeudeValue(g, gm_GetGebaeudeCondition(g)));
    ShowTxt(128, y + 27, line, Window());
    // Buildings beyond capacity are shown but cannot be clicked; the others carry their building
    // id as value.
    if (i < capacity && icon >= 0) {
      d2_Object& o = d2_Objects[icon];
      o.button = o.hoverable = 1;
      o.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
      o.value = g->GebID;
      if (list) list[i] = icon;
    }
  }
  return n;
}

int ob_DrawPortraitRow(const PlayerRecord* p, int maximum, ob_CreditSlot* slots, int form, int window) {
  if (!p || maximum < 1 || window < 0) return 0;
  const int limit = maximum < OB_CREDITS_MAX ? maximum : OB_CREDITS_MAX;
  const int box = d2_FindBank("_PERGA_KREDIT");
  (void)form;
  int n = 0;
  // AddShape and io_Text draw into the current window, so it is switched for the walk and put back
  // at the end.
  const int keep = d2_CurrentWindow;
  d2_CurrentWindow = window;
  EachAction(HE_KREDIT, [&](const Handlung& h) {
    if (DataI32(h, 4) != p->PlayerID) return true;
    const int y = 128 * n;
    const int o = box > 0 ? AddShape(box, 0, y) : -1;
    // Used as the width when the box shape is missing, so the credit's text still gets a window,
    // centred the same way.
    int bw = 300;
    if (o >= 0) {
      bw = d2_Objects[o].width;
      d2_SetObjectPos(d2_Windows[window].x + (d2_Windows[window].width - bw) / 2, d2_Objects[o].y, o);
    }
    const int cw = d2_OpenChildWindow((d2_Windows[window].width - bw) / 2, y + 4, bw, 114, D2_WIN_TEXT, window);
    if (cw >= 0) {
      d2_Windows[cw].font = FontOf(69);
      d2_CurrentWindow = cw;
      GebaeudeInst* lender = gm_GetGebaeudeById(DataI32(h, 0) & 0xFFFF);
      io_Text(kCreditText, (const void*)lender, DataI32(h, 8), DataI32(h, 12), DataI32(h, 20));
      d2_CurrentWindow = window;
    }
    // Stores a pointer into the action pool, not a copy, so a slot is good only as long as that
    // credit's action stays in place.
    if (slots) slots[n] = {o, cw, &h};
    // Counting before the test means the walk ends as soon as the limit is filled, so slots is
    // never written past maximum.
    return ++n < limit;
  });
  d2_CurrentWindow = keep;
  return n;
}

// Uses the same occupant mode and type mask as the letters' filter but the family and child
// conditions; the second argument has no effect.
PlayerRecord* ob_ChooseItemTarget(intptr_t title, int) {
  PersonFilter f;
  memset(&f, 0, sizeof f);
  f.Conditions = OB_F_FAMILY | OB_F_CHILD;
  f.OccupantMode = 6;
  f.TypeMask = 0x7FDFBB6;
  return ob_PersonChooser(&f, title, -1, nullptr);
}
