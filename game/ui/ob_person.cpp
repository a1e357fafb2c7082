// The person choosers: the category wheel, the relations chooser with its
// eight tabs of relatives, friends, enemies, lovers, trial, insults,
// candidacy and elections, and the persons of one building.
#include "ob_person.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "amt.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "io.h"
#include "ob_amt.h"
#include "sv_panel.h"
#include "tb.h"
#include "ui_frame.h"

int ob_ChooserLastTab = 0;

namespace {

enum : uint32_t { kDialogFlags = 0x677C7 };
constexpr int kTitleDefault = 158, kWheelText = 4771, kTabText = 4772, kTabTitle = 4780, kFamilyCaption = 4781,
  kTrialText = 4794, kTrialCaption = 4795, kInsultCaption = 4801, kCandidacyTitle = 4803,
  kCandidacyCaption = 4804, kOfficeText = 525, kCategoryText = 3839, kHoverUser = 68, kTabButtons = 174,
  kTabWidth = 185, kCardStep = 112, kCardX = 75, kCaptionX = 330, kCaptionW = 200,
  kPersonFrame = 10, kPersonStep = 90;
// The two zeros belong to the trial and candidacy tabs, whose headings DrawTab builds itself from
// persons or the office.
const int kTitles[OB_TABS] = {4780, 4791, 4792, 4793, 0, 4800, 0, 4806};

// The loop functions below draw nothing. Their stores differ, so the three stay separate functions
// even where a linker folds identical bodies.
volatile int g_sink;
void WheelLoop() { g_sink = 1; }
void ChooserLoop() { g_sink = 2; }
void BuildingLoop() { g_sink = 3; }

bool Valid(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
// -1 stands for no person in links and action data, so it is caught before the lookup.
const PlayerRecord* ById(int32_t id) { return id == -1 ? nullptr : gm_GetPlayerById(id); }
int32_t DataI32(const Handlung& h, int at) { return he_GetI32(h.Data, at); }
template <class F>
void EachAction(int type, F f) {
  // Visits the live entries of one type in pool order, up to and including Handlungen_LAST, and
  // stops as soon as f returns false.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++)
    if (Handlungen[i].Typ == type && Handlungen[i].State >= 0 && !f(Handlungen[i])) return;
}
int Me() {
  const PlayerRecord* p = he_CurrentPlayer();
  return p ? p->Slot : -1;
}
float Sym(const PlayerRecord* a, const PlayerRecord* b) { return gm_GetSympathy(a->Slot, b->Slot, 1); }

// Adds a card; false when the limit is reached (count mode never stops).
struct Collector {
  const PlayerRecord* viewer;
  int limit;
  PortraitCard* cards;
  const PersonFilter* filter;
  int n = 0;
  bool Add(const PlayerRecord* p, int sort, int extra = 0) {
    if (!limit) {
      n++;
      return true;
    }
    // Reached when a caller goes on after the last place was filled; the person is dropped.
    if (n >= limit || !cards) return false;
    PortraitCard& c = cards[n++];
    ob_ClearPortraitCard(&c);
    c.person = p;
    c.sort = sort;
    c.extra = extra;
    ob_FillPortraitCard(&c);
    c.clickable = ob_IsPersonSelectable(viewer->Slot, p->Slot, filter);
    // False here means that this card was stored and took the last place, not that it was refused.
    return n < limit;
  }
};

// The code passed as sort picks the caption in DrawTab: 0 father, 1 mother, 2 and 3 same
// generation, 4 and 5 spouse, 6 and 7 child, 8 and 9 courted partner, the odd one of a pair when
// Sex is set. A child with Sex set gets 7 and so caption 4788. Cards keep the order of gm_Players.
int CollectFamily(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  Collector c{v, limit, cards, f};
  for (const PlayerRecord& p : gm_Players) {
    if (!Valid(p) || p.Kind >= 10 || &p == v) continue;
    int code = -1;
    // The spouse is tested first, so one of the same Family and Generation is not shown as a
    // sibling. The tests against -1 keep an empty link from matching a person without an id.
    if (v->Spouse != -1 && p.PlayerID == v->Spouse) code = 4 + (p.Sex ? 1 : 0);
    else if (v->Father != -1 && p.PlayerID == v->Father) code = 0;
    else if (v->Mother != -1 && p.PlayerID == v->Mother) code = 1;
    else if (std::find(std::begin(v->Children), std::end(v->Children), p.PlayerID) != std::end(v->Children) &&
             p.PlayerID != -1)
      code = 6 + (p.Sex ? 1 : 0);
    else if (p.Family == v->Family && p.Generation == v->Generation) code = 2 + (p.Sex ? 1 : 0);
    if (code < 0) continue;
    if (!c.Add(&p, code) && limit) return c.n;
  }
  bool courting = false;
  const PlayerRecord* partner = nullptr;
  // Only the first live courtship of the viewer is looked at; returning false ends the scan.
  EachAction(HE_WERBUNG, [&](const Handlung& h) {
    if (DataI32(h, 0) != v->PlayerID) return true;
    courting = true;
    partner = ById(DataI32(h, 4));
    return false;
  });
  if (!limit) return c.n + (courting ? 1 : 0);
  // The partner comes after the relatives, and not at all when he is the spouse, who already has a
  // card.
  if (partner && partner->PlayerID != v->Spouse && c.n < limit) c.Add(partner, 8 + (partner->Sex ? 1 : 0));
  return c.n;
}

// Friends and enemies: the best by sympathy, the enemy link counting as 0.
int CollectBySympathy(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f, bool friends) {
  struct Pick {
    const PlayerRecord* p;
    float s;
  };
  // One slot for each player, so the list cannot overflow. The array is shared by all calls and
  // holds good only until the next one.
  static Pick picks[GM_PLAYERS];
  int n = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (!Valid(p) || p.Kind < 2 || p.Kind > 7 || &p == v) continue;
    // A person whose Target is the viewer gets 0 and is barred from the friends, whatever the
    // sympathy says. Otherwise 75 and above makes a friend and 33 and below an enemy; 50 is in
    // neither list.
    const bool enemy = p.Target != -1 && p.Target == v->PlayerID;
    const float s = enemy ? 0.0f : Sym(v, &p);
    if (friends ? (s >= 75.0f && !enemy) : (s <= 33.0f)) picks[n++] = {&p, s};
  }
  if (!limit) return n;
  // Friends run from the highest value down, enemies from the lowest up. Equal values keep the
  // table's order, so a refresh does not shuffle them.
  std::stable_sort(picks, picks + n, [friends](const Pick& a, const Pick& b) { return friends ? a.s > b.s : a.s < b.s; });
  Collector c{v, limit, cards, f};
  for (int i = 0; i < n; i++)
    if (!c.Add(picks[i].p, (int)picks[i].s)) break;
  return c.n;
}
int CollectFriends(const PlayerRecord* v, int l, PortraitCard* c, const PersonFilter* f) {
  return CollectBySympathy(v, l, c, f, true);
}
int CollectEnemies(const PlayerRecord* v, int l, PortraitCard* c, const PersonFilter* f) {
  return CollectBySympathy(v, l, c, f, false);
}

// Looks at no more than four of the viewer's entries. An entry whose person cannot be found still
// uses up one of the four.
int CollectLovers(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  Collector c{v, limit, cards, f};
  int seen = 0;
  EachAction(HE_GELIEBTE, [&](const Handlung& h) {
    if (DataI32(h, 0) != v->PlayerID) return true;
    if (const PlayerRecord* p = ById(DataI32(h, 4)))
      if (!c.Add(p, 0) && limit) return false;
    return ++seen < 4;
  });
  return c.n;
}

// The trial's six persons: accused, accuser, judge, two assessors, a
// further participant.
const int kTrialRoles[6] = {0, 1, 2, 3, 3, 4};
// The first five ids must all lead to existing persons before any of them counts as taking part.
// The sixth, at byte 20, counts by itself.
bool TakesPart(const Handlung& h, int32_t id) {
  bool five = true, in = false;
  for (int k = 0; k < 5; k++) {
    const int32_t p = DataI32(h, 4 * k);
    five = five && ById(p);
    in = in || p == id;
  }
  return (five && in) || DataI32(h, 20) == id;
}
const Handlung* NextTrial(const PlayerRecord* v) {
  const Handlung* best = nullptr;
  int best_d = 0;
  EachAction(HE_PROZESS, [&](const Handlung& h) {
    if (!TakesPart(h, v->PlayerID)) return true;
    GameTime t;
    // The time starts at an odd offset in the data, so it is copied out instead of being read
    // through a cast pointer.
    memcpy(&t, h.Data + 25, sizeof t);
    const int d = t.round - gm_Now.round;
    // Trials more than 200 rounds ahead are left out. The smallest distance wins, and of two equal
    // ones the later in the pool.
    if (d <= 200 && (!best || d <= best_d)) best = &h, best_d = d;
    return true;
  });
  return best;
}
// The count adds up five or six persons for each of the viewer's trials, while the list shows one
// trial only. The count therefore tells whether the tab has anything, not how many cards will
// come.
int CollectTrial(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  if (!limit) {
    int n = 0;
    EachAction(HE_PROZESS, [&](const Handlung& h) {
      if (TakesPart(h, v->PlayerID)) n += DataI32(h, 20) != -1 && ById(DataI32(h, 20)) ? 6 : 5;
      return true;
    });
    return n;
  }
  const Handlung* h = NextTrial(v);
  if (!h) return 0;
  Collector c{v, limit, cards, f};
  // The cards follow the order of the ids, which DrawTab relies on when it names the first two
  // persons in its heading. Ids without a person leave no gap.
  for (int k = 0; k < 6; k++)
    if (const PlayerRecord* p = ById(DataI32(*h, 4 * k)))
      if (!c.Add(p, kTrialRoles[k])) break;
  return c.n;
}

// With bit 10 of Flags456 set, the other party of the first insult that involves the viewer comes
// first, with sort 0. The targets of his espionage follow with sort 1, unless the cards are
// already full.
int CollectInsults(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  Collector c{v, limit, cards, f};
  bool full = false;
  if (v->Flags456 & (1u << 10))
    EachAction(HE_BELEIDIGUNG, [&](const Handlung& h) {
      const int32_t a = DataI32(h, 0), b = DataI32(h, 4);
      if (a != v->PlayerID && b != v->PlayerID) return true;
      if (const PlayerRecord* p = ById(a == v->PlayerID ? b : a)) full = !c.Add(p, 0) && limit;
      return false;
    });
  if (full) return c.n;
  EachAction(HE_SPIONAGE, [&](const Handlung& h) {
    if (h.OwnerSlot != v->Slot) return true;
    if (const PlayerRecord* p = ById(h.Target))
      if (!c.Add(p, 1) && limit) return false;
    return true;
  });
  return c.n;
}

// Up to six persons from amt_ListActableColleagues come first with sort 0, then up to three others
// with the same Amt3 with sort 1. Without an Amt3 of his own the viewer has an empty tab.
int CollectCandidacy(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  if (!v->Amt3) return 0;
  Collector c{v, limit, cards, f};
  PlayerRecord* deciders[6];
  const int n = amt_ListActableColleagues(v->Amt3, 6, deciders);
  for (int i = 0; i < n; i++)
    if (deciders[i] && !c.Add(deciders[i], 0, v->Amt3) && limit) return c.n;
  int others = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (!Valid(p) || &p == v || p.Amt3 != v->Amt3 || others >= 3) continue;
    others++;
    if (!c.Add(&p, 1, v->Amt3) && limit) break;
  }
  return c.n;
}

// Goes office by office, so that all persons for one office are neighbours. DrawTab needs this, as
// it writes a heading whenever extra changes.
int CollectElections(const PlayerRecord* v, int limit, PortraitCard* cards, const PersonFilter* f) {
  if (!v->Amt) return 0;
  uint8_t types[4];
  const int n = amt_ListLowerOffices(v, 4, types);
  Collector c{v, limit, cards, f};
  for (int i = 0; i < n; i++)
    for (const PlayerRecord& p : gm_Players) {
      if (!Valid(p) || p.Amt3 != types[i] || !types[i]) continue;
      if (!c.Add(&p, 0, types[i]) && limit) return c.n;
    }
  return c.n;
}

// The list of a tab, drawn into the form's list window.
int DrawTab(int tab, int form, int list, int scroll, int count, PortraitCard* cards) {
  if (count <= 0) return 0;
  const int w = d2_GetFormWindow(form, list);
  if (w < 0) return 0;
  // Taken before the window is cleared and put back at the end when the position is to be kept.
  const int keep_scroll = d2_Windows[w].scroll_y;
  d2_ClearWindow(w, 1);
  d2_SetForm(form, list);
  const PlayerRecord* v = he_CurrentPlayer();
  char line[IO_NAME_SIZE * 3];
  const int ww = d2_Windows[w].width;
  int y = 40;
  if (tab == 4) {
    io_TextToBuffer(line, "%1N3", cards[0].person->Slot);
    ob_TextCentered(line, ww / 2, 8, ww, 'C');
    io_TextToBuffer(line, "%s", kTrialText);
    ob_TextCentered(line, ww / 2, 32, ww, 'C');
    if (count > 1) {
      io_TextToBuffer(line, "%1N3", cards[1].person->Slot);
      ob_TextCentered(line, ww / 2, 56, ww, 'C');
    }
    y = 56 + 82;
  } else if (tab == 6) {
    io_TextToBuffer(line, kCandidacyTitle, kOfficeText + (v ? v->Amt3 : 0));
    ob_TextCentered(line, ww / 2, 8, ww, 'C');
  } else {
    io_TextToBuffer(line, "%s", kTitles[tab]);
    ob_TextCentered(line, ww / 2, 8, ww, 'C');
  }
  int heading = -1;
  for (int i = 0; i < count; i++) {
    PortraitCard& c = cards[i];
    // extra is never negative for this tab, so the first card gets a heading too. Each heading
    // pushes the cards below it down by 25.
    if (tab == 7 && c.extra != heading) {
      heading = c.extra;
      io_TextToBuffer(line, "%s", kOfficeText + c.extra);
      ob_TextCentered(line, ww / 2, y, ww, 'C');
      y += 25;
    }
    const bool centred = tab >= 1 && tab <= 3;
    // Tabs 1 to 3 have no captions, so their cards stand in the middle: a window 500 wide gives x
    // = 222. The others stay left to make room for the caption.
    const int x = centred ? (ww - 56) / 2 : kCardX;
    c.x = x;
    c.y = y;
    ob_DrawPortraitCard(x, y, 'A', &c, 1);
    if (c.slider >= 0) d2_EnableObject(c.slider, 1);
    int caption = 0;
    if (tab == 0) caption = kFamilyCaption + c.sort;
    else if (tab == 4) caption = kTrialCaption + c.sort;
    else if (tab == 5) caption = kInsultCaption + c.sort;
    else if (tab == 6) caption = kCandidacyCaption + c.sort;
    if (caption) {
      io_TextToBuffer(line, "%s", caption);
      ob_TextRight(line, kCaptionX, y + 30, kCaptionW, 'C');
    }
    y += kCardStep;
  }
  d2_Windows[w].scroll_step = kCardStep;
  if (scroll >= 0) {
    d2_Windows[w].scroll_y = d2_Windows[w].drawn_scroll_y = 0;
    const int sw = d2_GetFormWindow(form, scroll);
    if (sw >= 0) {
      d2_ClearWindow(sw, 1);
      sv_CreateScrollList(4, 4, sw, w, kCardStep, nullptr, nullptr, nullptr);
    }
  } else {
    // Both values are set alike, since ob_PersonChooser takes a difference between them as
    // scrolling in progress and would put off its refresh.
    d2_Windows[w].scroll_y = d2_Windows[w].drawn_scroll_y = keep_scroll;
  }
  d2_Windows[w].scroll_step = kCardStep;
  return 1;
}

// These wrappers fix the tab number, so that each row of ob_ChooserTabs can hold a plain function
// pointer of one common signature.
int Draw0(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(0, f, l, s, n, c); }
int Draw1(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(1, f, l, s, n, c); }
int Draw2(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(2, f, l, s, n, c); }
int Draw3(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(3, f, l, s, n, c); }
int Draw4(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(4, f, l, s, n, c); }
int Draw5(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(5, f, l, s, n, c); }
int Draw6(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(6, f, l, s, n, c); }
int Draw7(int f, int l, int s, int n, PortraitCard* c) { return DrawTab(7, f, l, s, n, c); }

// d2_Clicked only tells that something was clicked; which object it was comes from the hover
// object. A handle of -1 is never clicked.
bool Clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

// A card's slider shows the viewed person's sympathy for the card's person.
void SetSliders(const PlayerRecord* viewed, PortraitCard* cards, int n) {
  for (int i = 0; i < n; i++) {
    const PortraitCard& c = cards[i];
    if (c.slider < 0 || !c.person || c.person->Slot == GM_NO_SLOT) continue;
    // Between two persons of Kind 6 or 7 the slider stays at 0 and no sympathy is looked up.
    const bool humans = (viewed->Kind == 6 || viewed->Kind == 7) && (c.person->Kind == 6 || c.person->Kind == 7);
    const int s = humans ? 0 : (int)gm_GetSympathy(viewed->Slot, c.person->Slot, 1);
    d2_SetValue(c.slider, 0, 100, s < 0 ? 0 : s > 100 ? 100 : s);
  }
}

void CountAll(const PlayerRecord* v) {
  for (ChooserTab& t : ob_ChooserTabs) t.count = t.collect(v, 0, nullptr, nullptr);
}

// A given title wins over the fallback; with neither, or without the window, nothing is written.
void Title(int form, int window, intptr_t title, int fallback) {
  if (d2_GetFormWindow(form, window) < 0) return;
  d2_SetForm(form, window);
  if (title) io_Text("$C$Z%s", (const void*)title);
  else if (fallback) io_Text("$C$Z%s", fallback);
}

}  // namespace

// A row's place must equal its first number, because that number becomes the index of the current
// tab. kTitles and the button captions from kTabText on follow the same order.
ChooserTab ob_ChooserTabs[OB_TABS] = {
    {0, 0, -1, CollectFamily, Draw0},    {1, 0, -1, CollectFriends, Draw1},
    {2, 0, -1, CollectEnemies, Draw2},   {3, 0, -1, CollectLovers, Draw3},
    {4, 0, -1, CollectTrial, Draw4},     {5, 0, -1, CollectInsults, Draw5},
    {6, 0, -1, CollectCandidacy, Draw6}, {7, 0, -1, CollectElections, Draw7},
};

int ob_CountTab(int tab, const PlayerRecord* viewer) {
  if (tab < 0 || tab >= OB_TABS || !viewer) return 0;
  return ob_ChooserTabs[tab].collect(viewer, 0, nullptr, nullptr);
}

// Counts all tabs, picks one that has persons, then redraws from time to time while it runs.
// Without check the first pick closes it. With check it stays open until the right click and
// returns the last pick if that was accepted, else null.
PlayerRecord* ob_PersonChooser(const PersonFilter* filter, intptr_t title, int first_tab, ob_PersonCheckFn check) {
  PlayerRecord* me = he_CurrentPlayer();
  if (!me || !ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_PersonChooser(): no current player or frame step");
    return nullptr;
  }
  uint32_t refresh = tb_Ticks + OB_REFRESH_TICKS;
  for (ChooserTab& t : ob_ChooserTabs) t.count = 0, t.button = -1;
  // A reference to the global, so the tab in use is remembered for the next call; a first_tab out
  // of range, such as -1, reopens it.
  int& cur = ob_ChooserLastTab;
  if (first_tab >= 0 && first_tab < OB_TABS) cur = first_tab;
  if (cur < 0 || cur > 7) cur = 0;
  // Keeps the current tab while it has anyone, else takes the first tab that does, else none. Run
  // on opening and at each refresh, as lists can run empty meanwhile.
  auto pick = [&] {
    CountAll(me);
    if (cur >= OB_TABS || ob_ChooserTabs[cur].count == 0) {
      cur = OB_TAB_NONE;
      for (int t = 0; t < OB_TABS && cur == OB_TAB_NONE; t++)
        if (ob_ChooserTabs[t].count) cur = t;
    }
  };
  pick();
  const int form = d2_LoadForm(0, 0, "special\\amt3");
  if (form <= 0) {
    err_Message("ob_PersonChooser(): the form special\\amt3 could not be loaded");
    return nullptr;
  }
  d2_CenterForm(form);
  Title(form, 1, title, 0);
  const int tabs = d2_GetFormWindow(form, 4), list = d2_GetFormWindow(form, 2);
  if (tabs >= 0) {
    const int e = d2_Windows[tabs].height - 263;
    int y = 0;
    for (int t = 0; t < OB_TABS; t++) {
      char caption[128];
      io_TextToBuffer(caption, "%s", kTabText + t);
      const int b = d2_OpenButton(0, y, kTabButtons, caption, tabs);
      ob_ChooserTabs[t].button = b;
      if (b >= 0) {
        d2_SetObjectWidth(b, kTabWidth);
        d2_SetObjectPos(d2_Windows[tabs].x + (d2_Windows[tabs].width - kTabWidth) / 2, d2_Objects[b].y, b);
      }
      // Spare height is shared among the seven gaps, the remainder going one by one to the first.
      // A window 283 high leaves 20: six steps of 36 and one of 35.
      y += (e > 0 ? e / 7 : 0) + 33 + (e > 0 && t < e % 7 ? 1 : 0);
    }
  }
  PortraitCard cards[OB_TAB_CARDS];
  int count = 0;
  // Collects the current tab and draws it; scroll -1 keeps the list's
  // scroll position, else it starts at the top.
  auto show = [&](int scroll) {
    if (cur == OB_TAB_NONE) {
      if (list >= 0) d2_ClearWindow(list, 1);
      count = 0;
      return;
    }
    const int before = count;
    count = ob_ChooserTabs[cur].collect(me, OB_TAB_CARDS, cards, filter);
    // A list of a different length starts at the top, as the old position may no longer fit.
    // Setting count to -1 before the call forces this for a new tab.
    if (scroll < 0 && count != before) scroll = 3;
    if (count < 0) count = 0;
    if (!ob_ChooserTabs[cur].draw(form, 2, scroll, count, cards) && list >= 0) d2_ClearWindow(list, 1);
  };
  auto buttons = [&] {
    for (const ChooserTab& t : ob_ChooserTabs) {
      if (t.button < 0) continue;
      d2_EnableObject(t.button, t.count ? 1 : 0);
      d2_Objects[t.button].value = t.tab == cur ? 1 : 0;
    }
  };
  show(3);
  buttons();
  PlayerRecord* result = nullptr;
  const PlayerRecord* viewed = me;
  bool do_refresh = false;
  while (ui_Frame.master(ChooserLoop, kDialogFlags)) {
    if (do_refresh) {
      do_refresh = false;
      const int shown = cur;
      pick();
      buttons();
      if (cur != shown) count = -1;  // another tab: its list starts at the top
      show(-1);
      // Must follow show, which collects and draws the cards anew.
      SetSliders(viewed, cards, count);
    }
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    // Holding the right button on a card's slider turns all sliders to that person's view, and
    // releasing it brings back the player's own. The test on viewed keeps the view from jumping on
    // while the button stays down.
    if (di_Buttons[DI_RHELD] && viewed == me) {
      for (int i = 0; i < count; i++)
        if (cards[i].slider >= 0 && d2_HoverObject == cards[i].slider && cards[i].person) {
          viewed = cards[i].person;
          SetSliders(viewed, cards, count);
        }
    } else if (!di_Buttons[DI_RHELD] && viewed != me) {
      viewed = me;
      SetSliders(viewed, cards, count);
    }
    bool clicked = false;
    for (ChooserTab& t : ob_ChooserTabs)
      if (Clicked(t.button)) {
        clicked = true;
        // Counted again because the stored count can be as old as the last refresh. If the tab has
        // become empty, the current one stays and the button is disabled.
        t.count = t.collect(me, 0, nullptr, nullptr);
        if (t.count) {
          cur = t.tab;
          count = -1;
          show(3);
          SetSliders(viewed, cards, count);
        }
        buttons();
      }
    // A tab click has already replaced the cards, so the same click must not go on to pick one of
    // the new ones.
    for (int i = 0; i < count && !clicked; i++) {
      if (!Clicked(cards[i].frame) || !cards[i].clickable || !cards[i].person) continue;
      clicked = true;
      PlayerRecord* p = gm_GetPlayerBySlot(cards[i].person->Slot);
      if (check) {
        d2_EnableForm(form, 0);
        // A refused person also clears an earlier accepted one. The form is disabled while check
        // runs.
        result = check(p, nullptr) ? p : nullptr;
        d2_EnableForm(form, 1);
      } else {
        result = p;
        ui_Frame.leave();
      }
    }
    const bool scrolling = list >= 0 && d2_Windows[list].drawn_scroll_y != d2_Windows[list].scroll_y;
    // A redraw would replace the cards under a click or a moving list, so it waits. The signed
    // difference survives the tick counter's wrap: with refresh at 5 and ticks at 0xFFFFFFFF it is
    // -6, not yet due.
    if (!clicked && !scrolling && (int32_t)(tb_Ticks - refresh) >= 0) {
      do_refresh = true;
      refresh = tb_Ticks + OB_REFRESH_TICKS;
    }
  }
  d2_CloseForm(form);
  return result;
}

// Each wheel button leads to ob_AmtPanel and the text's link to ob_PersonChooser, both with the
// same filter, title and check.
PlayerRecord* ob_ChoosePerson(const PersonFilter* filter, intptr_t title, int, ob_PersonCheckFn check) {
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_ChoosePerson(): the frame step is not connected");
    return nullptr;
  }
  const int form = d2_LoadForm(0, 0, "special\\amt1");
  if (form <= 0) {
    err_Message("ob_ChoosePerson(): the form special\\amt1 could not be loaded");
    return nullptr;
  }
  d2_CenterForm(form);
  Title(form, 2, title, kTitleDefault);
  if (d2_GetFormWindow(form, 3) >= 0) {
    d2_SetForm(form, 3);
    io_Text(kWheelText);
  }
  int buttons[OB_WHEEL_BUTTONS];
  ob_MakeWheel(form, OB_WHEEL_BUTTONS, buttons);
  d2_SetMouseCursor(0, 0);
  d2_Clicked = -1;
  PlayerRecord* result = nullptr;
  const int relwin = d2_GetFormWindow(form, 3);
  while (ui_Frame.master(WheelLoop, kDialogFlags)) {
    // Cleared each frame, so a result lasts only if the wheel closes in the frame that brought it.
    // A wheel kept open by check or OB_FO_STAY_OPEN returns null when left by the right click.
    result = nullptr;
    const int zunft = buttons[OB_WHEEL_BUTTONS - 1];
    if (zunft >= 0) {
      // Asked each frame, so the last button follows changes while the wheel is open. Taking away
      // its button flag also makes the click test below skip it.
      const bool held = amt_HasOrvekMasters() != 0;
      d2_Object& o = d2_Objects[zunft];
      o.button = held ? 1 : 0;
      if (held) o.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
      else o.options &= ~(D2_OPT_HIGHLIGHT | D2_OPT_HOVER), o.highlight = 0;
    }
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    // The text's link, the first button of its window.
    int relations = -1;
    if (relwin >= 0)
      for (int i = 0; i < d2_Windows[relwin].object_count && relations < 0; i++) {
        const int o = d2_Windows[relwin].objects[i];
        if (o >= 0 && d2_Objects[o].in_use && d2_Objects[o].kind == D2_KIND_BUTTON) relations = o;
      }
    bool ran = false;
    for (int b = 0; b < OB_WHEEL_BUTTONS && !ran; b++) {
      if (!Clicked(buttons[b]) || !d2_Objects[buttons[b]].button) continue;
      ran = true;
      d2_EnableForm(form, 0);
      result = ob_AmtPanel(ob_WheelCategory(b), filter, title, 0, check);
      d2_EnableForm(form, 1);
    }
    if (!ran && Clicked(relations)) {
      ran = true;
      d2_EnableForm(form, 0);
      result = ob_PersonChooser(filter, title, -1, check);
      d2_EnableForm(form, 1);
    }
    if (result && !check && !(filter && (filter->Options & OB_FO_STAY_OPEN))) ui_Frame.leave();
  }
  d2_CloseForm(form);
  return result;
}

// out must have room for OB_BUILDING_PERSONS. The owner comes first, then the occupant, then
// residents or workers in table order. Null, repeated and surplus persons are dropped, so an owner
// who also works there appears once.
int ob_CollectGebaeudePersonen(const GebaeudeInst* g, PlayerRecord** out) {
  if (!g || !out || !lpGebaeudeINST) return 0;
  int n = 0;
  auto add = [&](PlayerRecord* p) {
    if (!p || n >= OB_BUILDING_PERSONS) return;
    for (int i = 0; i < n; i++)
      if (out[i] == p) return;
    out[n++] = p;
  };
  if (g->Owner != GM_NO_SLOT) add(gm_GetPlayerBySlot(g->Owner));
  if (g->Occupant != GM_NO_SLOT) add(gm_GetPlayerBySlot(g->Occupant));
  const int t = gm_GebTyp(g);
  // Handles count from 1: the third building, at index 2, has handle 3. g must therefore point
  // into the lpGebaeudeINST array.
  const gm_Handle h = (gm_Handle)(g - lpGebaeudeINST) + 1;
  const bool home = t == 1 || t == 2;
  const bool work = (t >= 4 && t <= 9) || (t >= 11 && t <= 14) || t == 16 || (t >= 18 && t <= 22);
  for (PlayerRecord& p : gm_Players) {
    if (!Valid(p)) continue;
    if ((home && p.Wohnung == h) || (work && p.Arbeitsplatz == h)) add(&p);
  }
  return n;
}

// Gives null without opening anything when gm_GetTownGebaeudeKind reports a kind for the building.
PlayerRecord* ob_ChooseGebaeudePerson(GebaeudeInst* g, const PersonFilter* filter, intptr_t title, ob_PersonCheckFn check) {
  if (!g || gm_GetTownGebaeudeKind(g, nullptr)) return nullptr;
  return ob_GebaeudePersonen(g, filter, title, check);
}

PlayerRecord* ob_GebaeudePersonen(GebaeudeInst* g, const PersonFilter* filter, intptr_t title, ob_PersonCheckFn check) {
  if (!g) return nullptr;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_GebaeudePersonen(): the frame step is not connected");
    return nullptr;
  }
  PlayerRecord* persons[OB_BUILDING_PERSONS];
  // Collected once for the whole dialog; redraw only judges these persons anew against the filter.
  const int n = ob_CollectGebaeudePersonen(g, persons);
  const int form = d2_LoadForm(0, 0, "Gesetze\\Auswahl2");
  if (form <= 0) {
    err_Message("ob_GebaeudePersonen(): the form Gesetze\\Auswahl2 could not be loaded");
    return nullptr;
  }
  d2_CenterForm(form);
  if (title) Title(form, 1, title, 0);
  const int list = d2_GetFormWindow(form, 2), frame = d2_GetFormWindow(form, 0);
  if (n > 2 && frame >= 0 && list >= 0)
    sv_CreateScrollList(d2_Windows[frame].width - 40, 40, frame, list, kPersonStep, nullptr, nullptr, nullptr);
  int frames[OB_BUILDING_PERSONS];
  int group = -1;
  const int me = Me();
  // Builds a new radio group and new objects each time. Frames start at -1, so a person who is
  // left out or disabled cannot be clicked.
  auto redraw = [&] {
    if (group >= 0) d2_KillRadioGroup(group);
    group = d2_CreateRadioGroup(0);
    for (int& f : frames) f = -1;
    if (list < 0) return;
    d2_ClearWindow(list, 1);
    d2_SetForm(form, 2);
    const int entry = d2_FindBank("_INFOPANEL_BUTTONS");
    int y = 30;
    for (int i = 0; i < n; i++) {
      const PlayerRecord* p = persons[i];
      const bool ok = !filter || filter->Conditions == 0 || ob_IsPersonSelectable(me, p->Slot, filter);
      // Persons who fail the filter are skipped, or with ShowAll drawn but disabled.
      if (!ok && !(filter && filter->ShowAll)) continue;
      const int o = entry > 0 ? d2_AddObject(150, y, entry + kPersonFrame, list) : -1;
      // Used for placing the name and slider when the frame picture is missing.
      int fw = 56, fh = 72;
      if (o >= 0) fw = d2_Objects[o].width, fh = d2_Objects[o].height;
      if (p->Portrait > 0) d2_AddObject(152, y + 1, p->Portrait, list);
      char name[IO_NAME_SIZE];
      io_TextToBuffer(name, "%1N3", (int)p->Slot);
      ob_TextCentered(name, 150 + fw / 2, y + fh - 70, 160, 'C');
      const int s = d2_OpenSlider(150 + fw / 2 - 32, y + fh + 4, 64, 0, 100, OB_SHAPE_SLIDER, 'd', list);
      if (s >= 0) {
        const int v = me >= 0 ? (int)gm_GetSympathy(me, p->Slot, 1) : 0;
        d2_SetValue(s, 0, 100, v < 0 ? 0 : v > 100 ? 100 : v);
        d2_EnableObject(s, 0);
      }
      if (o >= 0) {
        if (ok) {
          d2_Objects[o].button = d2_Objects[o].hoverable = 1;
          d2_Objects[o].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
          d2_Objects[o].value = p->Slot;
          if (group >= 0) d2_AddRadioButton(group, o);
          frames[i] = o;
        } else {
          d2_EnableObject(o, 0);
        }
      }
      y += kPersonStep;
    }
  };
  redraw();
  PlayerRecord* result = nullptr;
  while (ui_Frame.master(BuildingLoop, kDialogFlags)) {
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    for (int i = 0; i < n; i++) {
      if (!Clicked(frames[i])) continue;
      result = persons[i];
      if (check) {
        // The answer of check is not used here: the clicked person stays the result and the dialog
        // stays open. The list is redrawn because check may have changed who passes the filter.
        check(result, g);
        redraw();
      } else {
        ui_Frame.leave();
      }
      break;
    }
  }
  if (group >= 0) d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}
