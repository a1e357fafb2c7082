// The feast invitation of a residence's hall. The host chooses the feast's
// kind and, where the residence has its kitchen, the food, then up to four
// guests; giving the feast posts it and one invitation per guest, and the
// hall's own record keeps the guests and the choices (by field patch, so
// that every machine holds them alike). A feast already set for the
// residence shows its summary instead.
#include <cmath>
#include <cstring>

#include "ai_decide.h"
#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he.h"
#include "he_feast.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_briefe.h"
#include "ob_filter.h"
#include "ob_person.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "txt.h"

namespace {

constexpr int
  TXT_DATE = 4997, TXT_GUEST = 4998, TXT_RATING = 4999, TXT_GIVE = 5000, TXT_CANCEL = 5001,
  TXT_KIND_QUESTION = 5006, TXT_KINDS = 5007, TXT_FOOD_QUESTION = 5013, TXT_FOODS = 5014,
  TXT_SUM_DATE = 5020, TXT_SUM_GUEST = 5021, TXT_SUM_KIND = 5022, TXT_SUM_FOOD = 5023, TXT_SUM_RATING = 5024,
  PROT_KITCHEN = 24, CHOICES = 6, FOOD_WITHOUT_KITCHEN = 5;
// The hall's record: the four guests' ids, then the feast's kind and food.
enum { REC_GUESTS = 28, REC_KIND = 44, REC_FOOD = 45 };
// Whom a feast may invite: grown persons in houses and workshops, not
// those already on the list.
constexpr uint32_t GUEST_TYPES = 0x7FDFBB6u;
constexpr const char* GUEST_TITLE = "$ZZum Fest einladen";

GebaeudeInst* s_residence;
ObjektInst* s_room;
void fest_loop() { ob_FestEinladen(s_residence, s_room); }

PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

int open_form(const char* name) {
  const int form = d2_LoadForm(0, 0, name);
  if (form <= 0) {
    err_Messagef("ob_FestEinladen(): the form \"%s\" cannot be loaded", name);
    return 0;
  }
  d2_CenterForm(form);
  const int frame = d2_GetFormWindow(form, 0);
  if (frame >= 0) sv_SetFormMargins(frame);
  return form;
}

void patch_byte(ObjektInst* room, int offset, int value) {
  const uint8_t v = static_cast<uint8_t>(value);
  if (cm_BeginFieldPatch(room, room->ObjID) && cm_AddFieldSet(1, 1, offset, &v) == 0) cm_RequestSetFields();
}

// Six links under the question in window 1; the one clicked (0..5), or -1
// when the host leaves by a right click.
int choose_one(const char* form_name, int question, int first) {
  const int form = open_form(form_name);
  if (form <= 0) return -1;
  d2_SetForm(form, 1);
  io_Text(question);
  const int window = d2_GetFormWindow(form, 1);
  int links[CHOICES];
  for (int k = 0; k < CHOICES; ++k) {
    char label[128];
    io_TextToBuffer(label, first + k);
    // The last choice is drawn as the cancelling kind of link.
    const int at = io_Text(k + 1 < CHOICES ? "$L%ia[%s]$A" : "$L%in[%s]", static_cast<const char*>(label));
    links[k] = at >= 0 && window >= 0 ? d2_GetWindowObject(form, 1, at) : -1;
  }
  int chosen = -1;
  while (MASTER(fest_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    for (int k = 0; k < CHOICES; ++k)
      if (links[k] >= 0 && links[k] == d2_HoverObject) {
        chosen = k;
        sv_MasterLeave = 1;
      }
  }
  d2_CloseForm(form);
  return chosen;
}

bool has_kitchen(GebaeudeInst* residence) {
  return gm_FindFirstObjekt(gm_ListOf(residence), 2, GM_OK_PROT, PROT_KITCHEN, GM_OK_DEEP) != nullptr;
}

Handlung* running_feast(const GebaeudeInst* residence) {
  for (Handlung& h : Handlungen)
    if (h.Typ == HE_FEST && h.State >= 0 && h.Target == residence->GebID) return &h;
  return nullptr;
}

int32_t guest_at(const ObjektInst* room, int k) {
  int32_t id;
  memcpy(&id, room->Werte + (REC_GUESTS - 28) + 4 * k, sizeof id);
  return id;
}

}  // namespace

int ob_FeastRating(PlayerRecord* host, int kind, int food, const int32_t* guests, int32_t* cost) {
  PartyRecord party{};
  party.host = host;
  party.x = kind;
  party.y = food;
  for (int k = 0; k < 4; ++k)
    if (PlayerRecord* g = guests[k] == -1 ? nullptr : gm_GetPlayerById(guests[k])) party.guests[party.count++].person = g;
  if (cost) *cost = 0;
  if (party.count == 0 || ai_RankPartyGuests(&party, 0) != 0) return 0;
  if (cost) *cost = party.cost;
  // The feast's rating is the guests' mean standing, rounded half away
  // from zero.
  int sum = 0;
  for (int k = 0; k < party.count; ++k) sum += party.guests[k].standing;
  return static_cast<int>(std::lround(static_cast<double>(sum) / party.count));
}

int ob_FestEinladenGive(PlayerRecord* host, GebaeudeInst* residence, ObjektInst* room, const int32_t* guests,
                        const GameTime& date) {
  if (!host || !residence || !room) return 0;
  int32_t list[4] = {-1, -1, -1, -1};
  int n = 0;
  for (int k = 0; k < 4; ++k)
    if (guests[k] != -1 && gm_GetPlayerById(guests[k])) list[n++] = guests[k];
  if (n == 0) return 0;
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = HE_FEST;
  r.Owner = host->PlayerID;
  r.Target = residence->GebID;
  r.Flags = 2;
  he_SetI32(r.Daten, 20, 0);
  cm_RequestGroupBegin("fest");
  if (cm_BeginFieldPatch(room, room->ObjID) && cm_AddFieldSet(4, 4, REC_GUESTS, list) == 0) cm_RequestSetFields();
  cm_RequestCreateHE(&r);
  for (int k = 0; k < n; ++k) {
    const PlayerRecord* g = gm_GetPlayerById(list[k]);
    HandlungRequest m;
    memset(&m, 0, sizeof m);
    m.Typ = HE_FEST_MSG;
    m.Owner = list[k];
    m.Target = residence->GebID;
    m.Flags = g && (g->Kind == 6 || g->Kind == 7) ? 9 : 1;
    memcpy(m.Daten, &date, sizeof date);
    he_SetI32(m.Daten, 16, 0);
    cm_RequestCreateHE(&m);
  }
  cm_RequestGroupEnd("fest");
  return n;
}

namespace {

// The guest list: a link per guest removes him, the add link opens the
// chooser, and the feast is given with at least one guest. True when it was.
bool guest_list(PlayerRecord* p, GebaeudeInst* residence, ObjektInst* room, int kind, int food, int32_t* guests,
                const GameTime& date) {
  const int form = open_form("locations\\wohnsitz\\fest");
  if (form <= 0) return false;
  bool redraw = true, given = false;
  int guest_links[4] = {-1, -1, -1, -1}, add = -1, give = -1;
  while (MASTER(fest_loop, MF_SET_PANEL)) {
    if (redraw) {
      redraw = false;
      int n = 0;
      for (int k = 0; k < 4; ++k) n += guests[k] != -1;
      d2_SetForm(form, 1);
      io_Text("$C");
      io_Text(TXT_DATE, static_cast<int>(date.hour));
      for (int k = 0; k < 4; ++k) {
        guest_links[k] = -1;
        const PlayerRecord* g = guests[k] == -1 ? nullptr : gm_GetPlayerById(guests[k]);
        if (!g) continue;
        const int at = io_Text(TXT_GUEST, static_cast<int>(g->Slot));
        guest_links[k] = at >= 0 ? d2_GetWindowObject(form, 1, at) : -1;
      }
      d2_SetForm(form, 2);
      io_Text("$C");
      int32_t cost = 0;
      const int rating = n ? ob_FeastRating(p, kind, food, guests, &cost) : 0;
      const int at = io_Text(TXT_RATING, rating, gm_FromTownCurrency(cost, gm_CurrentTown));
      add = at >= 0 ? d2_GetWindowObject(form, 2, at) : -1;
      if (add >= 0) d2_EnableObject(add, n < 4);
      const int buttons = d2_GetFormWindow(form, 3);
      if (give < 0 && buttons >= 0) {
        const int half = d2_Windows[buttons].width / 2;
        give = d2_OpenButton(8, 8, d2_FindBank("_BUTTON_RED"), txt_Get(TXT_GIVE), buttons);
        const int cancel = d2_OpenButton(half + 8, 8, d2_FindBank("_BUTTON_RED"), txt_Get(TXT_CANCEL), buttons);
        if (cancel >= 0) d2_Objects[cancel].options |= D2_OPT_CANCEL;
      }
      if (give >= 0) d2_EnableObject(give, n > 0);
    }
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == -1 || d2_HoverObject < 0) continue;
    if (give >= 0 && d2_HoverObject == give && !d2_Objects[give].disabled) {
      given = ob_FestEinladenGive(p, residence, room, guests, date) > 0;
      sv_MasterLeave = 1;
      continue;
    }
    for (int k = 0; k < 4; ++k)
      if (guest_links[k] >= 0 && d2_HoverObject == guest_links[k]) {
        guests[k] = -1;
        redraw = true;
      }
    if (add < 0 || d2_HoverObject != add || d2_Objects[add].disabled) continue;
    PersonFilter f{};
    f.Conditions = OB_F_ADULT;
    f.TypeMask = GUEST_TYPES;
    f.OccupantMode = 6;
    f.Options = OB_FO_EXCLUDED_PERSONS;
    for (int k = 0; k < 4; ++k) {
      const PlayerRecord* g = guests[k] == -1 ? nullptr : gm_GetPlayerById(guests[k]);
      f.Excluded[k] = g ? g->Slot : 0xFFFF;
    }
    if (PlayerRecord* q = ob_PersonChooser(&f, reinterpret_cast<intptr_t>(GUEST_TITLE), OB_TAB_NONE, nullptr))
      for (int k = 0; k < 4; ++k)
        if (guests[k] == -1) {
          guests[k] = q->PlayerID;
          break;
        }
    redraw = true;
  }
  d2_CloseForm(form);
  return given;
}

// The feast as it is set: the date, the guests, its kind and food, the
// guests' expected mood.
void show_summary(PlayerRecord* p, bool kitchen, int kind, int food, const int32_t* guests, const GameTime& date) {
  const int form = open_form("locations\\wohnsitz\\fest2");
  if (form <= 0) return;
  kind = kind < CHOICES ? kind : 0;
  food = food < CHOICES ? food : FOOD_WITHOUT_KITCHEN;
  d2_SetForm(form, 1);
  io_Text(TXT_SUM_DATE, static_cast<int>(date.hour));
  for (int k = 0; k < 4; ++k)
    if (const PlayerRecord* g = guests[k] == -1 ? nullptr : gm_GetPlayerById(guests[k]))
      io_Text(TXT_SUM_GUEST, static_cast<int>(g->Slot));
  io_Text(TXT_SUM_KIND, TXT_KINDS + kind);
  if (kitchen) io_Text(TXT_SUM_FOOD, TXT_FOODS + food);
  int32_t cost = 0;
  io_Text(TXT_SUM_RATING, ob_FeastRating(p, kind, food, guests, &cost));
  while (MASTER(fest_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  d2_CloseForm(form);
}

}  // namespace

void ob_FestEinladen(GebaeudeInst* residence, ObjektInst* room) {
  static int open;
  if (open) return;  // the loop's own entry on the frame stack
  PlayerRecord* p = me();
  if (!p || !residence || !room) return;
  s_residence = residence;
  s_room = room;
  open = 1;
  const GameTime date = he_FeastTime(gm_Now);
  const bool kitchen = has_kitchen(residence);
  int kind = room->Werte[REC_KIND - 28], food = room->Werte[REC_FOOD - 28];
  int32_t guests[4] = {-1, -1, -1, -1};
  bool shown = true;
  if (running_feast(residence)) {
    for (int k = 0; k < 4; ++k) guests[k] = guest_at(room, k);
  } else {
    kind = choose_one("locations\\wohnsitz\\fest2", TXT_KIND_QUESTION, TXT_KINDS);
    if (kind >= 0) {
      patch_byte(room, REC_KIND, kind);
      food = FOOD_WITHOUT_KITCHEN;
      if (kitchen) food = choose_one("locations\\wohnsitz\\fest2", TXT_FOOD_QUESTION, TXT_FOODS);
    }
    if (kind >= 0 && food >= 0) patch_byte(room, REC_FOOD, food);
    shown = kind >= 0 && food >= 0 && guest_list(p, residence, room, kind, food, guests, date);
  }
  if (shown) show_summary(p, kitchen, kind, food, guests, date);
  sv_RestoreCamera();
  open = 0;
}
