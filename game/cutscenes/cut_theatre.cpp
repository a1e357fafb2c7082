// The developers' stage. The debug menu lists its screens; the theatre
// plays a locally built entry of a cutscene type with the current player,
// alone on this machine (nothing is posted to start it), so a type can be
// looked at without staging its cause.
#include "cut_theatre.h"

#include <cstring>

#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "main_later.h"
#include "sv_master.h"
#include "tb.h"

namespace {

enum { FLAGS_SCREEN = 0x657c7, ROW = 30, LEFT = 24, TOP = 20, KIND_LOCAL = 6, KIND_REMOTE = 7 };

// The theatre's lines: a cutscene type, or -1 for a test start of an
// event, which the event module owns.
struct Line {
  const char* label;
  int type;
};
const Line kLines[] = {
    {"Test", CUT_TEST},        {"Duell", CUT_DUELL},  {"Sturm", -1},
    {"Brand", -1},             {"Pest", -1},          {"Geburt", CUT_GEBURT},
    {"Pacht", CUT_VERSTEIGERUNG}, {"Hinrichtung", CUT_HINRICHTUNG}, {"Pleite", CUT_PLEITE},
    {"Tod", CUT_TOD},          {"Hochzeit", CUT_HOCHZEIT}, {"Prozess", CUT_PROZESS},
    {"Salon", CUT_SALON},
};
constexpr int kLineCount = sizeof kLines / sizeof kLines[0];

const char* kMenu[] = {"Dummies checken...", "Script-Info", "Memory-Info", "Market-Info",
                       "[Theatre]", "[Show potions]", "[Show player]"};
constexpr int kMenuCount = sizeof kMenu / sizeof kMenu[0];
constexpr int kTheatreLine = 4;

void theatre_loop() {}
void menu_loop() {}

bool two_person(int type) { return type == CUT_DUELL || type == CUT_HOCHZEIT; }

// The object clicked in this frame among the buttons, -1 none.
int clicked(const int* buttons, int n) {
  if (d2_Clicked == -1 || !d2_ClickedObject) return -1;
  const int o = static_cast<int>(d2_ClickedObject - d2_Objects);
  for (int i = 0; i < n; ++i)
    if (buttons[i] >= 0 && buttons[i] == o) return i;
  return -1;
}

bool right_click() { return di_Buttons && di_Buttons[DI_RCLICK]; }

// A form with one button a line in its first window; 0 when it is missing.
int open_list(const char* form_name, const char* const* labels, int n, int* buttons) {
  const int form = d2_LoadForm(0, 0, form_name);
  if (form <= 0) return 0;
  d2_CenterForm(form);
  const int window = d2_GetFormWindow(form, 0);
  const int bank = d2_FindBank("_BUTTON_MENU");
  for (int i = 0; i < n; ++i) buttons[i] = d2_OpenButton(LEFT, TOP + ROW * i, bank, labels[i], window);
  d2_ShowForm(form, 1);
  return form;
}

}  // namespace

int cut_TheatreEntry(int type, CutsceneEntry* out) {
  if (!out || type < 0 || type >= CUT_TYPES) return 0;
  const PlayerRecord* me = gm_GetPlayerBySlot(static_cast<uint16_t>(main_CurPlayer));
  if (main_CurPlayer < 0 || !me) return 0;
  memset(out, 0, sizeof *out);
  out->id = -1;
  out->type = static_cast<uint8_t>(type);
  out->master = me->PlayerID;
  out->target = -1;
  for (int32_t& p : out->participants) p = -1;
  out->participants[out->count++] = me->PlayerID;
  if (type == CUT_PROZESS) {
    // The player accused by the next computer master before the town's
    // judges; the court's other places go to the next persons of the town.
    auto next = [&](int kind_lo, int kind_hi) -> int32_t {
      for (const PlayerRecord& p : gm_Players) {
        if (p.Slot == GM_NO_SLOT || !p.Alive || p.Kind < kind_lo || p.Kind > kind_hi) continue;
        bool listed = false;
        for (int i = 0; i < out->count; ++i) listed |= out->participants[i] == p.PlayerID;
        if (!listed) return p.PlayerID;
      }
      return -1;
    };
    const int32_t plaintiff = next(5, 5);
    out->participants[0] = plaintiff;
    out->participants[1] = me->PlayerID;
    out->count = 2;
    for (int k = 2; k < 5; ++k) {
      int32_t id = next(12, 12);
      if (id == -1) id = next(2, 5);
      out->participants[k] = id;
      out->count = static_cast<uint8_t>(k + 1);
    }
    out->count = 5;
    out->flags = CUT_F_CINEMASCOPE;
  } else if (type == CUT_GEBURT || type == CUT_SALON || type == CUT_VERSTEIGERUNG) {
    // A child of the player, or the next persons of the town, take the
    // other places.
    const int wanted = type == CUT_GEBURT ? 2 : type == CUT_SALON ? 3 : 4;
    for (const PlayerRecord& p : gm_Players) {
      if (out->count >= wanted) break;
      if (p.Slot == GM_NO_SLOT || p.PlayerID == me->PlayerID || !p.Alive || p.Kind < 2 || p.Kind > KIND_REMOTE) continue;
      out->participants[out->count++] = p.PlayerID;
    }
    if (type == CUT_GEBURT)
      for (int32_t c : me->Children)
        if (c != -1 && gm_GetPlayerById(c)) out->participants[1] = c;
    if (type == CUT_SALON) {
      const GebaeudeInst* home = gm_GebFromHandle(me->Wohnung);
      out->target = home ? home->GebID : -1;
    }
    if (type == CUT_VERSTEIGERUNG) {
      // The first forest, quarry or mine of the town, from a low price.
      int32_t lease = -1;
      for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST && lease == -1; ++i) {
        const int t = gm_GebTyp(&lpGebaeudeINST[i]);
        if (lpGebaeudeINST[i].Prot && (t == 11 || t == 12 || t == 13)) lease = lpGebaeudeINST[i].GebID;
      }
      const int32_t price = 1024;
      memcpy(out->type_data, &lease, 4);
      memcpy(out->type_data + 4, &price, 4);
    }
  } else if (two_person(type)) {
    for (const PlayerRecord& p : gm_Players) {
      if (p.Slot == GM_NO_SLOT || p.PlayerID == me->PlayerID || !p.Alive) continue;
      if (p.Kind < 2 || p.Kind > KIND_REMOTE) continue;
      out->participants[out->count++] = p.PlayerID;
      break;
    }
  }
  // A look at a ceremony changes nothing in the game: nobody leads it, so
  // no machine posts its effects.
  if (type >= CUT_DUELL) out->master = -1;
  memcpy(out->start, &gm_Now, sizeof gm_Now);
  // Only this machine plays it: a local draw seeds it.
  out->seed = LocalRandomInt(0x7FFF);
  return 1;
}

int cut_PlayTheatre(int type) {
  CutsceneEntry e;
  if (!cut_TheatreEntry(type, &e)) {
    err_Messagef("cut_PlayTheatre(): no current player for cutscene type %i", type);
    return 0;
  }
  return cut_ExecCutscene(&e);
}

int cut_Theatre() {
  const char* labels[kLineCount];
  int buttons[kLineCount];
  for (int i = 0; i < kLineCount; ++i) labels[i] = kLines[i].label;
  const int form = open_list("misc\\theatre", labels, kLineCount, buttons);
  if (!form) return 0;
  while (MASTER(theatre_loop, FLAGS_SCREEN)) {
    if (right_click()) {
      sv_MasterLeave = 1;  // the next frame ends the loop and takes it off the stack
      continue;
    }
    const int i = clicked(buttons, kLineCount);
    if (i < 0) continue;
    if (kLines[i].type < 0) {
      err_Messagef("cut_Theatre(): the test start of the event %s is not built yet", kLines[i].label);
      continue;
    }
    d2_ShowForm(form, 0);
    cut_PlayTheatre(kLines[i].type);
    d2_ShowForm(form, 1);
  }
  d2_CloseForm(form);
  return 1;
}

int dbg_DebugMenu() {
  int buttons[kMenuCount];
  const int form = open_list("misc\\scenechecker", kMenu, kMenuCount, buttons);
  if (!form) return 0;
  while (MASTER(menu_loop, FLAGS_SCREEN)) {
    if (right_click()) {
      sv_MasterLeave = 1;  // the next frame ends the loop and takes it off the stack
      continue;
    }
    const int i = clicked(buttons, kMenuCount);
    if (i < 0) continue;
    if (i != kTheatreLine) {
      err_Messagef("dbg_DebugMenu(): the screen %s is not built yet", kMenu[i]);
      continue;
    }
    d2_ShowForm(form, 0);
    cut_Theatre();
    d2_ShowForm(form, 1);
  }
  d2_CloseForm(form);
  return 1;
}
