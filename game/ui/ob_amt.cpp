// The office panels: the group panel with its seat pyramid or card grid,
// the office description, the wheel of office groups and the council agenda.
#include "ob_amt.h"

#include <cstring>

#include "amt.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "sv_camera.h"
#include "sv_panel.h"
#include "ui_frame.h"

namespace {

// Runs modal panels: each one checks that the frame step is connected, loads a form, writes into
// its windows, then calls ui_Frame.master until that returns zero and closes the form. A right
// click asks for that end through ui_Frame.leave. The card panel keeps its state in a local Panel,
// which Run hands to Draw again when the viewer changes or a click has been handled. The group
// wheel passes the chosen group to a callback, and ob_AmtListPanel and ob_Tagesordnung both have
// the signature for it.
enum : uint32_t { kDialogFlags = 0x677C7 };
// Text numbers, several of them bases to which an index is added. kAgendaGroup may equal
// kAgendaElection because the wheel's groups start at 1, so group headings begin at 4067.
constexpr int kCategoryText = 3839, kOfficeText = 525, kOfficeTextFemale = 560, kViewingText = 157, kGroupWheelTitle = 159,
  kInfoTitle = 138, kAgendaTitle = 4061, kAgendaNone = 4062, kAgendaChallenges = 4063, kAgendaChallenge = 4064,
  kAgendaElections = 4065, kAgendaElection = 4066, kAgendaGroup = 4066, kDescription = 3990, kHoverUser = 68;

// The category is both the number handed to the panels and the offset of the caption from
// kCategoryText: category 6 reads text 3845.
struct WheelButton {
  int entry, x, y, category;
};
// The eight buttons of the person chooser's wheel; the office-group wheel
// has the six in the middle.
const WheelButton kWheel[OB_WHEEL_BUTTONS] = {
    {1326, 69, 60, 0},   {1330, 239, 12, 6},  {1333, 143, 140, 4}, {1329, 345, 140, 5},
    {1327, 37, 268, 1},  {1332, 239, 268, 2}, {1328, 441, 268, 3}, {1331, 473, 60, 7},
};

// Each loop function below stores a different number here, so the four have different bodies;
// volatile keeps the stores from being dropped.
volatile int g_sink;
void PanelLoop() { g_sink = 1; }
void InfoLoop() { g_sink = 2; }
void WheelLoop() { g_sink = 3; }
void AgendaLoop() { g_sink = 4; }

// The test for o >= 0 matters: an object that could not be made is -1 and must not match a hover
// value of -1.
bool Clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

// Called before a panel loads its form, because without both frame functions its loop could
// neither run nor be left.
bool Ready(const char* fn) {
  if (ui_Frame.master && ui_Frame.leave) return true;
  err_Messagef("%s(): the frame step is not connected", fn);
  return false;
}

// Maps a load result of zero or below to -1, so callers need only test for a negative form.
int OpenForm(const char* name, const char* fn) {
  const int f = d2_LoadForm(0, 0, name);
  if (f <= 0) {
    err_Messagef("%s(): the form %s could not be loaded", fn, name);
    return -1;
  }
  d2_CenterForm(f);
  return f;
}

// Makes window n the current one for the texts that follow; false lets the caller skip the text
// when the form lacks that window.
bool SetWindow(int form, int n) { return d2_GetFormWindow(form, n) >= 0 && d2_SetForm(form, n); }

// Returns the button's object, or -1. The caption is a separate object, and if it fails the button
// is still returned.
int MakeButton(int window, const WheelButton& b, bool caption_above) {
  const int o = d2_AddObject(b.x, b.y, b.entry, window);
  if (o < 0) return -1;
  d2_Object& ob = d2_Objects[o];
  ob.button = ob.hoverable = 1;
  ob.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  ob.value = kHoverUser;
  char text[128];
  io_TextToBuffer(text, "%s", kCategoryText + b.category);
  const int dx = caption_above ? 32 : 64, dy = caption_above ? -10 : 0;
  const int t = ShowTxt(b.x + dx, b.y + dy, text, window);
  if (t >= 0) d2_SetObjectWidth(t, 200);
  return o;
}

// The panel's state while it is open.
struct Panel {
  int category = 0;
  const PersonFilter* filter = nullptr;
  // Headings for window 3; second is shown only when title is zero, and neither in info mode.
  intptr_t title = 0, second = 0;
  ob_PersonCheckFn check = nullptr;
  // Set by ob_AmtListPanel: a click on a card then opens the office description instead of
  // choosing a person.
  bool info = false;
  int form = -1;
  PortraitCard cards[OB_CARDS_MAX];
  int n = 0;
  // The person whose view is shown while the right button is held on their slider; null means the
  // current player's own view.
  const PlayerRecord* viewed = nullptr;
};

// Draws the panel; false when the category has no cards.
bool Draw(Panel& p) {
  const PlayerRecord* me = he_CurrentPlayer();
  if (SetWindow(p.form, 2)) {
    d2_ClearWindow(d2_GetFormWindow(p.form, 2), 1);
    if (p.viewed && p.viewed != me) io_Text(kViewingText, (int)p.viewed->Slot);
    else io_Text("$Z$[%s$]", kCategoryText + p.category);
  }
  if (SetWindow(p.form, 3)) {
    d2_ClearWindow(d2_GetFormWindow(p.form, 3), 1);
    if (!p.info) {
      if (p.title) io_Text("$Z%s", (const void*)p.title);
      else if (p.second) io_Text("$Z%s", (const void*)p.second);
    }
  }
  if (!SetWindow(p.form, 1)) return false;
  d2_ClearWindow(d2_GetFormWindow(p.form, 1), 1);
  // The cards are collected afresh on each draw, so object numbers kept from an earlier draw are
  // no longer valid after this.
  p.n = ob_CollectAmtCards(p.category, p.cards);
  if (!p.n) return false;
  const PlayerRecord* viewer = p.viewed ? p.viewed : me;
  // Info mode drops the filter, since the cards there are for reading and not for choosing.
  const PersonFilter* f = p.info ? nullptr : p.filter;
  if (p.category >= 1 && p.category <= 6) ob_LayoutSeatPyramid(p.category, f, p.n, p.cards, viewer);
  else ob_LayoutPortraitGrid(p.category, f, p.n, p.cards, viewer);
  // In info mode each framed card with a person becomes clickable whatever the layout set; empty
  // seats stay as they were laid out.
  if (p.info)
    for (int i = 0; i < p.n; i++) {
      if (p.cards[i].frame >= 0 && p.cards[i].person) {
        d2_EnableObject(p.cards[i].frame, 1);
        d2_Objects[p.cards[i].frame].button = 1;
        d2_Objects[p.cards[i].frame].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
      }
      if (p.cards[i].slider >= 0) d2_EnableObject(p.cards[i].slider, 1);
    }
  return true;
}

// Returns the chosen person, or null when there are no cards, the form fails, nobody was chosen or
// the panel is in info mode.
PlayerRecord* Run(Panel& p) {
  if (p.category < 0 || p.category > 7) return nullptr;
  {
    // Collects once into a throwaway array so that a category without cards never opens a form.
    PortraitCard probe[OB_CARDS_MAX];
    if (!ob_CollectAmtCards(p.category, probe)) return nullptr;
  }
  p.form = OpenForm("special\\amt2", p.info ? "ob_AmtListPanel" : "ob_AmtPanel");
  if (p.form < 0) return nullptr;
  PlayerRecord* result = nullptr;
  const PlayerRecord* me = he_CurrentPlayer();
  if (!Draw(p)) {
    d2_CloseForm(p.form);
    return nullptr;
  }
  while (ui_Frame.master(p.info ? InfoLoop : PanelLoop, kDialogFlags)) {
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    const bool viewing = p.viewed && p.viewed != me;
    // Holding the right button over a slider redraws the panel from that person's view. The loop
    // stops at the first hit because Draw has just replaced the cards it walks through.
    if (di_Buttons[DI_RHELD] && !viewing) {
      for (int i = 0; i < p.n; i++)
        if (p.cards[i].slider >= 0 && d2_HoverObject == p.cards[i].slider && p.cards[i].person) {
          p.viewed = p.cards[i].person;
          Draw(p);
          break;
        }
    } else if (!di_Buttons[DI_RHELD] && viewing) {
      p.viewed = nullptr;
      Draw(p);
    }
    for (int i = 0; i < p.n; i++) {
      PortraitCard& c = p.cards[i];
      if (!Clicked(c.frame)) continue;
      // An empty seat, or a person without a valid slot, cannot be chosen; the click only resets
      // the view and redraws.
      if (!c.person || c.person->Slot == GM_NO_SLOT) {
        p.viewed = nullptr;
      } else if (p.info) {
        // The form is disabled while the description runs its own frame loop, and enabled again
        // afterwards.
        d2_EnableForm(p.form, 0);
        ob_AmtInfo(c.seat_type, c.person);
        d2_EnableForm(p.form, 1);
      } else if (c.clickable) {
        // The card holds a const pointer, so the record is fetched again by slot to return one the
        // caller may change.
        PlayerRecord* who = gm_GetPlayerBySlot(c.person->Slot);
        if (p.check) {
          d2_EnableForm(p.form, 0);
          // With a check function this code does not leave the panel itself. The latest answer
          // stands: a refusal after an acceptance sets the result back to null.
          result = p.check(who, nullptr) ? who : nullptr;
          d2_EnableForm(p.form, 1);
        } else {
          result = who;
          ui_Frame.leave();
          break;
        }
      }
      Draw(p);
      break;
    }
  }
  d2_CloseForm(p.form);
  return p.info ? nullptr : result;
}

// Fills ch with the challenges and el with the elections of one group. Both buffers need at least
// one byte, because each is first set to an empty string.
void AgendaText(int group, char* ch, int cs, char* el, int es) {
  OfficeSlot seats[6];
  const int n = amt_ListSlotsByGroup(group, 6, seats);
  size_t at = 0;
  // Appends a line whole or not at all, counting the terminator: at 4090 of 4096 a line of 5
  // characters fits and one of 6 is dropped. A shorter line after it may still go in.
  auto put = [](char* buf, int size, size_t& at, const char* s) {
    const size_t len = strlen(s);
    if (at + len + 1 > (size_t)size) return;
    memcpy(buf + at, s, len + 1);
    at += len;
  };
  char line[512];
  ch[0] = el[0] = 0;
  io_TextToBuffer(line, kAgendaChallenges);
  put(ch, cs, at, line);
  bool any = false;
  for (int i = 0; i < n; i++) {
    const PlayerRecord* holder = gm_GetPlayerById(seats[i].holder);
    const PlayerRecord* cand = seats[i].accuser != -1 ? gm_GetPlayerById(seats[i].accuser) : nullptr;
    // A challenge is listed only when the seat is in state AMT_MOVED and both holder and accuser
    // are found.
    if (seats[i].state != AMT_MOVED || !holder || !cand) continue;
    any = true;
    // Office titles come in two tables with the same order: type 3 reads text 528, or 563 when Sex
    // is nonzero.
    const int office = (holder->Sex ? kOfficeTextFemale : kOfficeText) + seats[i].type;
    io_TextToBuffer(line, kAgendaChallenge, (int)cand->Slot, (int)holder->Slot, office);
    put(ch, cs, at, line);
  }
  if (!any) {
    io_TextToBuffer(line, kAgendaNone);
    put(ch, cs, at, line);
  }
  // The offset is shared by both buffers, so it restarts at 0 before the first line of el.
  at = 0;
  io_TextToBuffer(line, kAgendaElections);
  put(el, es, at, line);
  any = false;
  for (int i = 0; i < n; i++) {
    if (seats[i].state != AMT_OPEN) continue;
    any = true;
    // An open seat is announced with the title from kOfficeText, as no holder's Sex is looked at
    // here.
    io_TextToBuffer(line, kAgendaElection, kOfficeText + seats[i].type);
    put(el, es, at, line);
    int shown = 0;
    for (const PlayerRecord& q : gm_Players) {
      // Candidates are the persons whose Amt3 equals the seat's type, in gm_Players order, up to
      // OB_AGENDA_CANDIDATES for each seat.
      if (q.Slot == GM_NO_SLOT || q.Amt3 != seats[i].type || shown >= OB_AGENDA_CANDIDATES) continue;
      io_TextToBuffer(line, "$A$Z%1N2", (int)q.Slot);
      put(el, es, at, line);
      shown++;
    }
    if (!shown) {
      io_TextToBuffer(line, kAgendaNone);
      put(el, es, at, line);
    }
  }
  if (!any) {
    io_TextToBuffer(line, kAgendaNone);
    put(el, es, at, line);
  }
}

}  // namespace

// out needs room for n objects. A missing window 1 fills the entries with -1, which Clicked never
// matches. On the full wheel the first and last buttons carry their captions above.
void ob_MakeWheel(int form, int n, int* out) {
  const int w = d2_GetFormWindow(form, 1);
  if (n == OB_WHEEL_BUTTONS) {
    for (int b = 0; b < n; b++) out[b] = w >= 0 ? MakeButton(w, kWheel[b], b == 0 || b == n - 1) : -1;
    return;
  }
  for (int b = 0; b < n && b < OB_GROUP_WHEEL_BUTTONS; b++) out[b] = w >= 0 ? MakeButton(w, kWheel[b + 1], false) : -1;
}

int ob_WheelCategory(int b) { return b >= 0 && b < OB_WHEEL_BUTTONS ? kWheel[b].category : -1; }
// Uses the same shift by one as ob_MakeWheel, and the two must agree: button 0 is group 6 and
// button 3 is group 1.
int ob_GroupWheelGroup(int b) { return b >= 0 && b < OB_GROUP_WHEEL_BUTTONS ? kWheel[b + 1].category : -1; }

int ob_CollectAmtCards(int category, PortraitCard* cards) {
  if (!cards) return 0;
  int n = 0;
  if (category == 0) {
    for (const PlayerRecord& p : gm_Players) {
      // Category 0 is no office group: it takes persons with a valid slot and a Kind of 5, 6 or 7.
      if (p.Slot == GM_NO_SLOT || p.Kind < 5 || p.Kind > 7) continue;
      ob_ClearPortraitCard(&cards[n]);
      cards[n].person = &p;
      ob_FillPortraitCard(&cards[n]);
      if (++n == OB_CARDS_MAX) break;
    }
    return n;
  }
  OfficeSlot seats[6];
  int m = 0;
  if (category >= 1 && category <= 6) m = amt_ListSlotsByGroup(category, 6, seats);
  else if (category == 7) m = amt_ListOrvekSlots(0, 6, seats);
  else return 0;
  for (int i = 0; i < m; i++) {
    PortraitCard& c = cards[n++];
    ob_ClearPortraitCard(&c);
    c.seat_type = seats[i].type;
    // A seat without a holder keeps its card, with a null person, so it still counts and can be
    // laid out.
    c.person = seats[i].holder != -1 ? gm_GetPlayerById(seats[i].holder) : nullptr;
    ob_FillPortraitCard(&c);
  }
  return n;
}

PlayerRecord* ob_AmtPanel(int category, const PersonFilter* filter, intptr_t title, intptr_t second,
                          ob_PersonCheckFn check) {
  if (!Ready("ob_AmtPanel")) return nullptr;
  Panel p;
  p.category = category;
  p.filter = filter;
  p.title = title;
  p.second = second;
  p.check = check;
  return Run(p);
}

void ob_AmtListPanel(int group) {
  if (!Ready("ob_AmtListPanel")) return;
  Panel p;
  p.category = group;
  p.info = true;
  Run(p);
}

void ob_AmtInfo(int type, const PlayerRecord*) {
  if (!Ready("ob_AmtInfo")) return;
  const int f = OpenForm("special\\amtinfo", "ob_AmtInfo");
  if (f < 0) return;
  if (SetWindow(f, 2)) io_Text("$Z$[ %s $]$A$Z", kOfficeText + type);
  if (SetWindow(f, 1)) {
    // Each office has two consecutive description texts: type 3 reads 3996 and 3997.
    io_Text(kDescription + 2 * type);
    io_Text(kDescription + 1 + 2 * type);
  }
  while (ui_Frame.master(InfoLoop, kDialogFlags))
    if (di_Buttons[DI_RCLICK]) ui_Frame.leave();
  d2_CloseForm(f);
}

// The wheel stays open after function returns, so several groups can be visited until a right
// click. With a null function the buttons do nothing.
void ob_AmtList(void (*function)(int group), intptr_t title) {
  if (!Ready("ob_AmtList")) return;
  const int f = OpenForm("special\\amt1", "ob_AmtList");
  if (f < 0) return;
  if (SetWindow(f, 2)) io_Text("$C$Z%s", (const void*)(title ? title : (intptr_t)kGroupWheelTitle));
  int b[OB_GROUP_WHEEL_BUTTONS];
  ob_MakeWheel(f, OB_GROUP_WHEEL_BUTTONS, b);
  d2_SetMouseCursor(0, 0);
  while (ui_Frame.master(WheelLoop, kDialogFlags)) {
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    for (int i = 0; i < OB_GROUP_WHEEL_BUTTONS; i++)
      if (Clicked(b[i]) && function) {
        d2_EnableForm(f, 0);
        function(ob_GroupWheelGroup(i));
        d2_EnableForm(f, 1);
        break;
      }
  }
  d2_CloseForm(f);
}

void ob_TagesordnungText(int group, char* ch, int cs, char* el, int es) {
  if (!ch || !el || cs < 1 || es < 1) return;
  AgendaText(group, ch, cs, el, es);
}

void ob_Tagesordnung(int group) {
  OfficeSlot seats[6];
  // A group without seats ends here, before a form is opened.
  if (!amt_ListSlotsByGroup(group, 6, seats)) return;
  if (!Ready("ob_Tagesordnung")) return;
  const int f = OpenForm("special\\tagesordnung", "ob_Tagesordnung");
  if (f < 0) return;
  const int w2 = d2_GetFormWindow(f, 2), w3 = d2_GetFormWindow(f, 3);
  const int w4 = d2_GetFormWindow(f, 4), w5 = d2_GetFormWindow(f, 5);
  if (w4 >= 0 && w2 >= 0) sv_CreateScrollList(4, 4, w4, w2, 24, nullptr, nullptr, nullptr);
  if (w5 >= 0 && w3 >= 0) sv_CreateScrollList(4, 4, w5, w3, 24, nullptr, nullptr, nullptr);
  if (SetWindow(f, 1)) io_Text(kAgendaGroup + group);
  // Static, so the 8 KB stay off the stack; each call overwrites the text of the one before.
  static char ch[4096], el[4096];
  AgendaText(group, ch, sizeof ch, el, sizeof el);
  // The lines are already formatted; they go in as plain text.
  if (SetWindow(f, 2)) io_Text("%s", (const char*)ch);
  if (SetWindow(f, 3)) io_Text("%s", (const char*)el);
  while (ui_Frame.master(AgendaLoop, kDialogFlags))
    if (di_Buttons[DI_RCLICK]) ui_Frame.leave();
  d2_CloseForm(f);
}

void ob_AmtListInfo() {
  ob_AmtList(ob_AmtListPanel, kInfoTitle);
  // Runs once the wheel has returned, even if its form could not be opened.
  sv_RestoreCamera();
}

void ob_AmtListTagesordnung() {
  ob_AmtList(ob_Tagesordnung, kAgendaTitle);
  sv_RestoreCamera();
}
