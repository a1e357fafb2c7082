// The info panel under the crest: one panel for what the player focused,
// chosen again whenever the focus changes and refreshed every frame. The
// panel only reads the model; what its buttons open changes the game
// through those panels' commands.
#include "sv_infopanel.h"
#include "ob_site.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ai_later.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_stadt.h"
#include "lc_upgrade.h"
#include "main_later.h"
#include "ob.h"
#include "ob_handel.h"
#include "ob_need_map.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_control.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_playerbar.h"
#include "sv_view.h"
#include "txt.h"

// Keeps a single panel whose content, handles and title live in sv_InfoPanel, where a form of -1
// means that none is open. sv_InfoPanelStep drives it: it handles button clicks, refreshes what is
// shown, then compares a snapshot of the focus with the last one and lets choose_panel close and
// rebuild on a difference. The sv_Show functions for buildings, objects, carts, persons and the
// standard panel return at once while a form is open, so the first that succeeds wins. Code that
// changes what the panel should show without changing the focus has to set sv_InfoPanelRebuild.
sv_InfoPanelState sv_InfoPanel = {-1, SV_INFO_NONE, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                  {-1, -1, -1, -1}, {0, 0, 0, 0}, {-1, -1, -1, -1}, nullptr, nullptr, nullptr, {}};
sv_InfoFocus sv_InfoLastFocus;
int sv_InfoPanelRebuild = 1;

namespace {

enum {
  PANEL_WIDTH = 104, PANEL_Y = 262,
  WIN_CONTENT = 1, WIN_TITLE = 2, WIN_CARGO = 3, WIN_DEST = 4,
  BUTTON_W = 96, BUTTON_INSET = 3, BUTTON_OPEN_Y = 140, BUTTON_SECOND_Y = 166,
  TXT_BUILDING = 1078, TXT_BUILDING_STEP = 14, TXT_OBJECT = 2151, TXT_TRADING_POST = 2072,
  TXT_STANDARD_FIRST = 6990, TXT_OPEN = 6991, TXT_PLANTATION = 6992, TXT_LOOK = 6993, TXT_ROOM = 6994,
  TXT_PERSONS = 6995,
  BANK_PICTURE = 1010, BANK_ICON = 206, BANK_SLIDER = 1090, BANK_PIPS = 1180, BANK_PROGRESS = 1194,
  BANK_NO_FACE = 1222,
  PROT_PLANTATION = 30, PROT_TRADING_POST = 71, PROT_NO_PANEL = 29, PROT_STAND_FIRST = 146, PROT_STAND_LAST = 151,
  PROT_STORE = 42, PROT_GENERAL_STORE = 278, PROT_CARGO = 477,
  KIND_ROOM = 2, KIND_LOCATION_ROOM = 6, KIND_CART = 29,
  TYPE_LENDER = 5, TYPE_CAMP = 16,
  ACCESS_OWN = 0x10,
  FLAG_BUILT_IN = 0x1, FLAG_RENOVATING = 0x4, FLAG_UPGRADING = 0x40, FLAG_ROOM_UPGRADE = 0x80,
  EVT_PERSONS = 15, EVT_BUY = 18, ACT_PERSONS = 128, ACT_BUY = 1024,
  FILTER_FAMILY = 4,
  ICON_PITCH = 26, ICON_TOP = 56,
  // Action types whose progress the person panel shows.
  T_UEBERFALL = 72, T_STREIFE = 67, T_TASCHENDIEB = 97, T_SCHUTZGELD = 98, T_UMLAND_PATROL = 101, T_HEILEN = 108,
  // The cart's transport: its goal building in the type data.
  CART_ACTION_AT = 36 - 28, TRANSPORT_GOAL = 8,
};
constexpr char kGebaeudeForm[] = "panel\\infopanel_gebaeude";
constexpr char kCartForm[] = "panel\\infopanel_transporter";
constexpr char kPersonForm[] = "panel\\infopanel_personen";
constexpr char kStandardForm[] = "panel\\infopanel_standard";
constexpr char kWorkers[] = "Arbeiter";
constexpr char kTransport[] = "Transport";

sv_InfoPanelState& S() { return sv_InfoPanel; }

// An entry of the graphics bank that holds something (not a gap).
bool has_entry(int entry) {
  // An entry of size 0 still counts when its offset is 0; a gap is one with no size but an offset.
  // Entry 0 is refused, which leaves 0 free to mean no picture.
  return d2_FileObjs && entry > 0 && entry < d2_FileObjCount && (d2_FileObjs[entry].size > 0 || d2_FileObjs[entry].offset == 0);
}

// Returns GM_NO_SLOT when there is no valid current player. A vacant building carries the same
// value as its occupant, so callers rule it out before comparing slots.
uint16_t my_slot() {
  return main_CurPlayer >= 0 && main_CurPlayer < GM_PLAYERS ? static_cast<uint16_t>(main_CurPlayer)
                                                            : static_cast<uint16_t>(GM_NO_SLOT);
}

const char* text(int id) {
  const char* t = txt_Get(id);
  return t ? t : "";
}
// Building names lie 14 texts apart and object names 2 apart: building prototype 3 reads text
// 1120, object prototype 5 reads text 2161.
const char* building_name(const GebaeudeInst* g) { return text(TXT_BUILDING + TXT_BUILDING_STEP * g->Prot); }
const char* object_name(int prot) { return text(TXT_OBJECT + 2 * prot); }
// The building's own name, terminated (the record holds 32 bytes).
void own_name(const GebaeudeInst* g, char (&out)[33]) {
  memcpy(out, g->Name, sizeof g->Name);
  out[sizeof g->Name] = 0;
}

// Takes the handle by reference and leaves it at -1 even if the object was already gone, so
// killing twice does nothing the second time.
void kill(int32_t& h) {
  if (h >= 0 && h < D2_MAX_OBJECTS && d2_Objects[h].in_use) d2_KillObject(h);
  h = -1;
}
bool clicked(int h) { return h >= 0 && d2_Clicked != -1 && d2_ClickedObject == &d2_Objects[h]; }

int window(int n) { return S().form > 0 ? d2_GetFormWindow(S().form, n) : -1; }

int category_of(const GebaeudeInst* g) {
  const GebaeudeProt* gp = gm_GebProt(g->Prot);
  return gp ? gm_GetGebaeudeCategory(gp->Typ) : -1;
}

int32_t access_of(GebaeudeInst* g, ObjektInst* o) { return g ? gm_GetGebaeudeAccessFlags(my_slot(), g, o, nullptr) : 0; }

// An object of the prototype anywhere in the list, rooms and stores within.
bool holds_prot(ObjektInst* first, int prot, int depth) {
  for (ObjektInst* o = first; o; o = gm_NextObjekt(o)) {
    if (o->ObjProt == prot) return true;
    if (depth > 0 && holds_prot(gm_FirstChild(o), prot, depth - 1)) return true;
  }
  return false;
}

bool open_form(const char* name, int kind) {
  // Aligned to the right edge of the screen: at a width of 1024 the panel starts at x 920.
  const int f = d2_LoadForm(d2_ScreenWidth - PANEL_WIDTH, PANEL_Y, name);
  // Handle 0 counts as a failure too. S().form then keeps its -1, so the caller can give up
  // without cleaning anything.
  if (f <= 0) {
    err_Messagef("sv_InfoPanelStep(): cannot open the form %s", name);
    return false;
  }
  S().form = f;
  S().kind = kind;
  // An empty remembered title makes the next set_title write into the new form's window.
  S().title[0] = 0;
  return true;
}

// Writes the title when it changed; the title window holds nothing else.
void set_title(const char* fmt, const char* a = "", const char* b = "", const char* c = "") {
  char buf[sizeof S().title];
  // The layout is part of the remembered key, so the same names in a different layout are written
  // again. Refreshing each frame thus costs a comparison and not a redraw.
  snprintf(buf, sizeof buf, "%s|%s|%s|%s", fmt, a, b, c);
  if (strcmp(buf, S().title) == 0) return;
  snprintf(S().title, sizeof S().title, "%s", buf);
  const int w = window(WIN_TITLE);
  if (w < 0) return;
  d2_ClearWindow(w, 0);
  d2_SetForm(S().form, WIN_TITLE);
  io_Text(fmt, a, b, c);
}

int add_centred(int entry, int y) {
  const int w = window(WIN_CONTENT);
  if (w < 0 || !has_entry(entry)) return -1;
  const int o = d2_AddObject(0, y, entry, w);
  // The width is known just after the object exists, so it is added at x 0 and then moved. A
  // picture 60 wide in a window 104 wide ends up 22 from its left edge.
  if (o >= 0) d2_SetObjectPos(d2_Windows[w].x + (d2_Windows[w].width - d2_Objects[o].width) / 2, d2_Objects[o].y, o);
  return o;
}

// An icon whose right edge stands at the window's centre + dx; wide icons
// (the 46-pixel goods) at half size, so that they fit beside the picture.
int add_right_of_centre(int entry, int dx, int y) {
  const int w = window(WIN_CONTENT);
  if (w < 0 || !has_entry(entry)) return -1;
  const int o = d2_AddObject(0, y, entry, w);
  if (o < 0) return -1;
  if (d2_Objects[o].width > 24) d2_SetObjectScale(o, -2);
  const d2_Window& win = d2_Windows[w];
  // Read after scaling, so the reduced width counts. In a window 104 wide, dx 47 and an icon 24
  // wide give x 75 and a right edge at 99; the next line pulls icons back that would stick out.
  int x = win.width / 2 + dx - d2_Objects[o].width;
  if (x + d2_Objects[o].width > win.width) x = win.width - d2_Objects[o].width;
  d2_SetObjectPos(win.x + x, d2_Objects[o].y, o);
  return o;
}

int add_slider(int x, int y, int length, int lo, int hi, int value) {
  const int w = window(WIN_CONTENT);
  if (w < 0 || !has_entry(BANK_SLIDER)) return -1;
  const int s = d2_OpenSlider(x, y, length, lo, hi, BANK_SLIDER, 'd', w);
  if (s >= 0) d2_SetValue(s, lo, hi, value < lo ? lo : value > hi ? hi : value);
  return s;
}

// Values outside the range are pinned to its ends, so 130 on a slider of 0 to 100 shows 100.
void set_slider(int s, int lo, int hi, int value) {
  if (s >= 0) d2_SetValue(s, lo, hi, value < lo ? lo : value > hi ? hi : value);
}

int occupant_slot(const GebaeudeInst* g) { return g->Occupant; }
// The slot test comes first; without it a vacant building would count as ours whenever there is no
// current player.
bool mine(const GebaeudeInst* g) {
  const uint16_t slot = my_slot();
  return slot != static_cast<uint16_t>(GM_NO_SLOT) && (g->Occupant == slot || g->Owner == slot);
}

// "name vitality%" for the title; the window's layout reads "%%" as the
// percent sign.
std::string vitality_line(const PlayerRecord* p, const char* name) {
  char line[IO_NAME_SIZE + 16];
  // snprintf turns the four percent signs into the two that the window layout needs. The cast
  // drops the fraction, so a ratio of 0.756 reads 75.
  snprintf(line, sizeof line, "%s %i%%%%", name, static_cast<int>(sim_GetVitalityRatio(p) * 100.0f));
  return line;
}

GebaeudeInst* visited() { return lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude; }

// The building panel's title: the occupant on two lines and the building's
// name (its own name below), a trading post with its town.
void building_title(const GebaeudeInst* g) {
  char own[33];
  own_name(g, own);
  if (g->Prot == PROT_TRADING_POST) {
    const char* town = "";
    // The town is found by asking each town for its trading post; if none matches, the second line
    // stays empty.
    for (int t = 0; t < LC_TOWNS; t++)
      if (gm_GetKontorOfTown(t) == g) town = lc_GetTownName(t);
    set_title("$Z%s$A%s", text(TXT_TRADING_POST), town ? town : "");
    return;
  }
  char name[IO_NAME_SIZE] = "";
  if (occupant_slot(g) != GM_NO_SLOT) io_PlayerNameTwoLines(occupant_slot(g), 0, 2, name);
  if (own[0]) set_title("$Z%s$A%s$A>%s<", name, building_name(g), own);
  else set_title("$Z%s$A%s", name, building_name(g));
}

int32_t i32(const uint8_t* p, int at) { return he_GetI32(p, at); }
// Copies the bytes instead of casting the pointer, so the offset within the action's data needs no
// alignment.
GameTime time_at(const uint8_t* p, int at) {
  GameTime t;
  memcpy(&t, p + at, sizeof t);
  return t;
}

// The minutes from start to now over those from start to end, in 0..1.
float fraction(const GameTime& start, const GameTime& end) {
  const int total = gm_TimeDiffMinutes(&start, &end);
  const int done = gm_TimeDiffMinutes(&start, &gm_Now);
  // An empty or reversed span counts as finished, which also keeps the division away from zero.
  // Otherwise 30 of 120 minutes give 0.25.
  if (total <= 0) return 1.0f;
  const float f = (float)done / (float)total;
  return f < 0 ? 0.0f : f > 1 ? 1.0f : f;
}

// Finds the first action of the type that names the building either as its target or as an id at
// data_at; a negative data_at limits the search to the target.
const Handlung* action_on(int type, int32_t geb_id, int data_at) {
  // The last used index is capped to the pool's size, so the loop stays inside Handlungen.
  const int last = Handlungen_LAST < HE_POOL ? Handlungen_LAST : HE_POOL - 1;
  for (int i = 0; i <= last; i++) {
    const Handlung& h = Handlungen[i];
    if (h.Typ != type) continue;
    if (h.Target == geb_id || (data_at >= 0 && i32(h.Data, data_at) == geb_id)) return &h;
  }
  return nullptr;
}

void clear_content() {
  for (int k = 0; k < SV_INFO_CONTENT; k++) {
    kill(S().content[k]);
    kill(S().content_amount[k]);
    S().content_shown[k] = 0;
  }
}

// Shows entry in content slot k (nothing for 0) where it is not shown yet.
void show_content(int k, int entry, int dx, int y) {
  // An icon that could not be added keeps handle -1 and is tried again on the next call. Position
  // is not compared: the same entry with another dx or y stays where it is.
  if (S().content_shown[k] == entry && (entry == 0 || S().content[k] >= 0)) return;
  kill(S().content[k]);
  S().content_shown[k] = entry;
  if (entry > 0) S().content[k] = add_right_of_centre(entry, dx, y);
}

void update_building() {
  GebaeudeInst* g = S().building;
  if (!g || !g->Prot) return;
  // The standard panel also comes through here, but its title has its own layout with the player's
  // name and was written when the panel opened.
  if (S().kind == SV_INFO_BUILDING) building_title(g);
  set_slider(S().slider, 0, 100, gm_GetGebaeudeCondition(g));
  const float p = sv_GebaeudeWorkProgress(g);
  // Negative means that no work is going on, and entry 0 then removes the progress icon. A
  // progress of 0 still shows it.
  if (p < 0) {
    show_content(0, 0, 0, 0);
    return;
  }
  show_content(0, BANK_PROGRESS, 47, 76);
  if (S().content[0] >= 0) d2_Objects[S().content[0]].progress = p;
}

void update_person() {
  PlayerRecord* p = S().person;
  if (!p || p->Slot == GM_NO_SLOT) return;
  char name[IO_NAME_SIZE] = "";
  io_PlayerName(p->Slot, 0, 2, name);
  set_title("$Z%s", vitality_line(p, name).c_str());
  GebaeudeInst* work = gm_GetWorkplace(p);
  const bool works_for_me = work && my_slot() != GM_NO_SLOT && (work->Owner == my_slot() || work->Occupant == my_slot());
  // What a person is doing is shown just for those who work in a building the player owns or
  // occupies, and not while several are selected.
  if (!works_for_me || sv_Hover.selected_count >= 2) return;
  int icons[SV_ACTIVITY_ICONS] = {0, 0, 0};
  const int n = sv_GetActivityText(p, icons);
  // Slots past the n activities get entry 0, which removes icons of activities that have ended.
  // The rows stand at y 56, 82 and 108.
  for (int k = 0; k < SV_ACTIVITY_ICONS; k++) show_content(k, k < n ? icons[k] : 0, 50, ICON_TOP + ICON_PITCH * k);
  if (S().face >= 0) {
    // Both 0 and -1 stand for no action; the face then shows no progress.
    const Handlung* h = p->Handlung != 0 && p->Handlung != -1 ? he_FindById(p->Handlung) : nullptr;
    d2_Objects[S().face].progress = h ? sv_ActionProgress(h) : 0.0f;
  }
}

void update_cart() {
  ObjektInst* cart = S().objekt;
  if (!cart || !cart->ObjProt) return;
  set_slider(S().slider, 0, 100, cart->Zustand);
  const int dest_w = window(WIN_DEST);
  const Handlung* h = nullptr;
  const int32_t action = gm_GetI32(cart->Werte, CART_ACTION_AT);
  if (action) h = he_FindById(action);
  GebaeudeInst* goal = h ? gm_GetGebaeudeById(i32(h->Data, TRANSPORT_GOAL)) : nullptr;
  if (dest_w >= 0) {
    static char last[64];
    char now[64];
    snprintf(now, sizeof now, "%s", goal ? building_name(goal) : "");
    // The remembered name outlives the panel, so a newly opened one could have the same goal and
    // an empty window. Testing the window's text as well gets the name written there too.
    if (strcmp(now, last) != 0 || d2_Windows[dest_w].text == nullptr || !d2_Windows[dest_w].text[0]) {
      snprintf(last, sizeof last, "%s", now);
      d2_ClearWindow(dest_w, 0);
      d2_SetForm(S().form, WIN_DEST);
      if (now[0]) io_Text("$Y$Z%s", now);
    }
  }
  // The cargo: up to four goods of the cart's hold with what is usable.
  ObjektInst* hold = nullptr;
  for (ObjektInst* o = gm_FirstChild(cart); o; o = gm_NextObjekt(o))
    if (o->ObjProt == PROT_CARGO) hold = o;
  const int w = S().scroll;
  int k = 0;
  for (ObjektInst* o = hold ? gm_FirstChild(hold) : nullptr; o && k < SV_INFO_CONTENT; o = gm_NextObjekt(o), k++) {
    // Goods use the icon bank by prototype, so prototype 10 shows entry 216. The columns are 32
    // apart, starting at x 3.
    const int entry = BANK_ICON + o->ObjProt;
    const int x = 3 + 32 * k;
    // Objects are rebuilt when the good in this slot changes; the amount below is written on each
    // refresh, since it can change while the good stays.
    if (S().content_shown[k] != entry && w >= 0) {
      kill(S().content[k]);
      kill(S().content_amount[k]);
      S().content_shown[k] = entry;
      S().content[k] = has_entry(entry) ? d2_AddObject(x, 40, entry, w) : -1;
      if (S().content[k] >= 0) d2_SetObjectScale(S().content[k], -2);
      S().content_amount[k] = ShowTxt(x, 26, "", w);
    }
    if (S().content_amount[k] >= 0) {
      char amount[16];
      snprintf(amount, sizeof amount, "%i", gm_GetUsableAmount(hold, o));
      d2_SetTxt(S().content_amount[k], amount);
    }
  }
  // k carries on from the loop above, so the slots behind the last good are emptied. Without a
  // hold it is still 0 and all slots are cleared.
  for (; k < SV_INFO_CONTENT; k++) {
    kill(S().content[k]);
    kill(S().content_amount[k]);
    S().content_shown[k] = 0;
  }
}

sv_InfoFocus current_focus() {
  sv_InfoFocus f{};
  f.focused = sv_FocusGebaeude;
  f.visited_building = lc_CurGebaeude;
  f.visited_location = lc_CurObjektGebaeude;
  f.room = lc_CurRaum;
  f.objekt = sv_SelectedObjekt;
  f.worker = sv_SelectedWorker;
  f.cart_mode = sv_Hover.cart_mode;
  f.selected = sv_Hover.selected_count;
  return f;
}

// Compares pointers and counts, not contents. A change inside the same building or person does not
// rebuild the panel; it has to come through sv_UpdateInfoPanel.
bool same(const sv_InfoFocus& a, const sv_InfoFocus& b) {
  return a.focused == b.focused && a.visited_building == b.visited_building &&
         a.visited_location == b.visited_location && a.room == b.room && a.objekt == b.objekt &&
         a.worker == b.worker && a.cart_mode == b.cart_mode && a.selected == b.selected;
}

void choose_panel(const sv_InfoFocus& f) {
  // Closing first is required, because the sv_Show calls below do nothing while a form is open.
  // That also lets them stand in order of preference: once a cart or person panel is up, the
  // building and object calls further down have no effect.
  sv_CloseInfoPanel();
  ObjektInst* o = f.objekt;
  if (o && gm_ObjKind(o->ObjProt) == KIND_CART && f.selected == 0) sv_ShowCartInfo(o);
  else if (f.selected > 0) sv_ShowPersonInfo(f.selected < 2 ? f.worker : nullptr);
  else if (!o) sv_ShowStandardInfo();
  // Reached with no form yet when the standard panel declined, for example in a building visited
  // that the player does not occupy; the place or the selected object is then shown.
  GebaeudeInst* place = f.visited_building ? f.visited_building : f.visited_location;
  if (f.focused || place || o) {
    if (o || f.room) sv_ShowObjectInfo(o ? o : f.room);
    else sv_ShowBuildingInfo(f.focused ? f.focused : place);
  }
}

void open_clicked() {
  // These flags are used for the place being visited; for a building merely focused the rights are
  // asked for afresh below.
  const int32_t access = sv_CurAccessFlags;
  if (lc_CurGebaeude) {
    // Without a current room the upgrade is opened for OBJ_OUTER_ROOM, and without the right of
    // ownership the click does nothing.
    if (access & ACCESS_OWN) lc_HandleUpgrade(lc_CurGebaeude, lc_CurRaum ? static_cast<int>(lc_CurRaum->ObjProt) : static_cast<int>(OBJ_OUTER_ROOM));
    return;
  }
  if (lc_CurObjektGebaeude) {
    if (!lc_CurRaum) ob_GebaeudeOptionen(lc_CurObjektGebaeude);
    else if (access & ACCESS_OWN) lc_HandleUpgrade(lc_CurObjektGebaeude, lc_CurRaum->ObjProt);
    return;
  }
  GebaeudeInst* g = sv_FocusGebaeude;
  if (!g) return;
  const int cat = category_of(g);
  // Buildings of categories 3 and 5 open the short options when the player has the right of
  // ownership; all others get the full panel.
  if ((cat == 3 || cat == 5) && (access_of(g, nullptr) & ACCESS_OWN)) ob_GebaeudeOptionenKurz(g);
  else ob_GebaeudeOptionen(g);
}

bool trades(const GebaeudeInst* g) {
  if (!g || g->Prot == PROT_TRADING_POST) return false;
  const int cat = category_of(g);
  return cat == 1 || cat == 2 || cat == 4 || cat == 7 || cat == 8 || gm_GebTyp(g) == TYPE_CAMP;
}

void transport_clicked() {
  GebaeudeInst* g = sv_FocusGebaeude;
  if (!trades(g) || !FTIsActionAllowed(ACT_BUY)) return;
  // Set before the trade panel opens, so that the shared access flags are those of the building
  // traded with.
  sv_CurAccessFlags = access_of(g, nullptr);
  FTOnEvent(EVT_BUY, g, 0, 0);
  ob_Handel(g, 1);
  FTOnEvent(EVT_BUY, g, 1, 0);
  // Puts the focus back on the building the trade began with, whatever happened to it while the
  // panel was open.
  sv_FocusGebaeude = g;
  sv_ResetScreen();
}

void persons_clicked() {
  if (!FTIsActionAllowed(ACT_PERSONS)) return;
  FTOnEvent(EVT_PERSONS, nullptr, 0, 0);
  // The list is for looking: a cleared filter lets everybody through.
  PersonFilter filter;
  memset(&filter, 0, sizeof filter);
  ob_ChoosePerson(&filter, 0, 0, nullptr);
  FTOnEvent(EVT_PERSONS, nullptr, 1, 0);
}

bool allowed() {
  // The panel lives in the HUD's right column, under the crest; the site
  // panel of a free building site stands in its place while it is open.
  return sv_Hud.skin >= 0 && sv_Hud.panels_visible && sv_PlayerBar.form == -1;
}

}  // namespace

// The caption is either a text number from 0 up to IO_TEXT_LIMIT or a string pointer, told apart
// by value alone. The button goes into the current window, so callers select the form's content
// window with d2_SetForm first.
int sv_InfoPanelButton(int x, int y, intptr_t caption) {
  if (d2_CurrentWindow < 0) return -1;
  const char* t = caption >= 0 && caption < IO_TEXT_LIMIT ? text((int)caption) : reinterpret_cast<const char*>(caption);
  const int b = d2_OpenButton(x + BUTTON_INSET, y, d2_FindBank("_BUTTON_RED"), t ? t : "", d2_CurrentWindow);
  if (b >= 0) d2_SetObjectWidth(b, BUTTON_W);
  return b;
}

void sv_ShowBuildingInfo(GebaeudeInst* g) {
  if (S().form != -1 || !g || !g->Prot) return;
  if (!open_form(kGebaeudeForm, SV_INFO_BUILDING)) return;
  S().building = g;
  building_title(g);
  S().picture = add_centred(BANK_PICTURE + g->Prot, 72);
  if (g->Prot != PROT_TRADING_POST && g->Prot != PROT_NO_PANEL)
    S().slider = add_slider(21, 123, 56, 0, 100, gm_GetGebaeudeCondition(g));
  // A building still under construction gets no buttons, and neither do the two prototypes
  // excluded here.
  if (!(g->Flags & FLAG_BUILT_IN) && g->Prot != PROT_TRADING_POST && g->Prot != PROT_NO_PANEL) {
    d2_SetForm(S().form, WIN_CONTENT);
    // The caption depends on rights: owners, occupants and those with the right of ownership read
    // TXT_OPEN, others TXT_LOOK.
    const bool open = mine(g) || (access_of(g, nullptr) & ACCESS_OWN);
    S().open = sv_InfoPanelButton(0, BUTTON_OPEN_Y, open ? TXT_OPEN : TXT_LOOK);
    const int cat = category_of(g);
    const bool trade_cat = cat == 1 || cat == 2 || cat == 4 || cat == 7 || cat == 8 || gm_GebTyp(g) == TYPE_CAMP;
    if (trade_cat && gm_GebTyp(g) != TYPE_LENDER && !lc_CurObjektGebaeude)
      S().transport = sv_InfoPanelButton(0, BUTTON_SECOND_Y, reinterpret_cast<intptr_t>(kTransport));
    if (S().transport >= 0) d2_EnableObject(S().transport, sv_InfoTransportEnabled(sv_FocusGebaeude) ? 1 : 0);
  }
  // Run once at the end so that the work progress is there from the start and not one frame later;
  // it needs the building and the form set above.
  update_building();
}

void sv_ShowObjectInfo(ObjektInst* o) {
  if (S().form != -1 || !o || !o->ObjProt) return;
  // Prototypes 146 to 151 get no panel at all, and the form stays closed.
  if (o->ObjProt >= PROT_STAND_FIRST && o->ObjProt <= PROT_STAND_LAST) return;
  if (!open_form(kGebaeudeForm, SV_INFO_OBJECT)) return;
  S().objekt = o;
  GebaeudeInst* g = gm_GetObjektGebaeude(o);
  // An object that yields no building of its own is shown under the name of the place being
  // visited.
  if (!g) g = visited();
  S().building = g;
  if (g) {
    char own[33];
    own_name(g, own);
    if (own[0]) set_title("$Z%s$A>%s<$A%s", building_name(g), own, object_name(o->ObjProt));
    else set_title("$Z%s$A%s", building_name(g), object_name(o->ObjProt));
  } else {
    set_title("$Z%s", object_name(o->ObjProt));
  }
  S().picture = add_centred(BANK_ICON + o->ObjProt, 72);
  const int kind = gm_ObjKind(o->ObjProt);
  GebaeudeInst* place = visited();
  if ((kind == KIND_ROOM || kind == KIND_LOCATION_ROOM) && place) {
    d2_SetForm(S().form, WIN_CONTENT);
    const PlayerRecord* owner = gm_GetOwnerPlayer(o);
    const bool own_room = owner && owner->Slot == my_slot();
    uint16_t products[64];
    // The list of products is not used, just whether it has entries: a room that yields none gets
    // no open button even when it belongs to the player.
    if ((own_room || (sv_CurAccessFlags & ACCESS_OWN)) && gm_GetSlotProducts(place, o, products) > 0)
      S().open = sv_InfoPanelButton(0, BUTTON_OPEN_Y, TXT_ROOM);
    S().persons = sv_InfoPanelButton(0, BUTTON_SECOND_Y, TXT_PERSONS);
  }
}

void sv_ShowCartInfo(ObjektInst* cart) {
  if (S().form != -1 || !cart || !cart->ObjProt) return;
  if (!open_form(kCartForm, SV_INFO_CART)) return;
  S().objekt = cart;
  char owner[IO_NAME_SIZE] = "";
  if (const PlayerRecord* p = gm_GetOwnerPlayer(cart)) io_PlayerName(p->Slot, 2, 1, owner);
  set_title("$Z%s$A%s", owner, object_name(cart->ObjProt));
  S().picture = add_centred(BANK_ICON + cart->ObjProt, 50);
  S().slider = add_slider(24, 102, 48, 0, 100, cart->Zustand);
  // Must be set before update_cart, which adds goods to this window and skips them while it is -1.
  S().scroll = window(WIN_CARGO);
  update_cart();
}

void sv_ShowStandardInfo() {
  if (S().form != -1) return;
  GebaeudeInst* loc = lc_CurObjektGebaeude;
  // The player's own location gets the building form with the player's name in the title. The
  // plain form further down is for when nothing is visited or focused.
  if (loc && loc->Prot && my_slot() != GM_NO_SLOT && loc->Occupant == my_slot()) {
    if (!open_form(kGebaeudeForm, SV_INFO_STANDARD)) return;
    S().building = loc;
    char name[IO_NAME_SIZE] = "";
    io_PlayerName(my_slot(), 0, 2, name);
    char own[33];
    own_name(loc, own);
    set_title("$Z%s$A%s$A%s", name, building_name(loc), own);
    S().picture = add_centred(BANK_PICTURE + loc->Prot, 72);
    S().slider = add_slider(21, 122, 48, 0, 100, gm_GetGebaeudeCondition(loc));
    d2_SetForm(S().form, WIN_CONTENT);
    S().open = sv_InfoPanelButton(0, BUTTON_OPEN_Y, TXT_OPEN);
    // The handle is also published in ob_BepflanzungButton; sv_CloseInfoPanel resets both, so that
    // no stale handle remains there.
    if (loc->Prot == PROT_PLANTATION) ob_BepflanzungButton = S().plantation = sv_InfoPanelButton(0, BUTTON_SECOND_Y, TXT_PLANTATION);
    else S().persons = sv_InfoPanelButton(0, BUTTON_SECOND_Y, TXT_PERSONS);
    update_building();
    return;
  }
  // Leaves without a form on purpose of order: choose_panel then falls through to the building or
  // object panel.
  if (lc_CurGebaeude || loc || sv_FocusGebaeude) return;
  if (!open_form(kStandardForm, SV_INFO_STANDARD)) return;
  d2_SetForm(S().form, WIN_CONTENT);
  S().open = sv_InfoPanelButton(0, BUTTON_OPEN_Y, TXT_STANDARD_FIRST);
  S().persons = sv_InfoPanelButton(0, BUTTON_SECOND_Y, TXT_PERSONS);
}

void sv_ShowPersonInfo(PlayerRecord* p) {
  if (S().form != -1) return;
  if (!open_form(kPersonForm, SV_INFO_PERSON)) return;
  const int count = sv_Hover.selected_count;
  const int w = window(WIN_CONTENT);
  if (p && count < 2) {
    S().person = p;
    char name[IO_NAME_SIZE] = "";
    io_PlayerName(p->Slot, 0, 2, name);
    set_title("$Z%s", vitality_line(p, name).c_str());
    // Relations run from -127 to 127, so a neutral 0 stands in the middle of the slider.
    S().slider = add_slider(24, 108, 48, -127, 127, gm_GetRelation(my_slot(), p->Slot));
    if (p->Kind >= 5 && p->Kind <= 7 && w >= 0 && has_entry(p->Wappen)) {
      S().arms = d2_AddObject(4, 56, p->Wappen, w);
      if (S().arms >= 0) d2_SetObjectScale(S().arms, -2);
    }
    const int kind = gm_GetArbeiterKind(p->ArbeiterKlasse);
    const int base = d2_FindBank("_INFOPANEL_BUTTONS");
    if (kind >= 10 && kind <= 12 && w >= 0 && base >= 0) {
      d2_SetForm(S().form, WIN_CONTENT);
      d2_AddObject(25, 126, base + 14, w);
      sv_DrawFormStrip(41, 128, p->Talente[2], BANK_PIPS);
      d2_AddObject(25, 140, base + 15, w);
      sv_DrawFormStrip(41, 142, p->Talente[3], BANK_PIPS);
    }
  } else {
    char line[48];
    snprintf(line, sizeof line, "%i %s", count, kWorkers);
    set_title("$Z%s", line);
  }
  // Several persons, no person, or a portrait missing from the bank all end in the same substitute
  // face.
  const int face = p && count < 2 && has_entry(p->Portrait) ? p->Portrait : BANK_NO_FACE;
  S().face = add_centred(face, 56);
  // Comes after the face is added, because it writes the action's progress into that object.
  update_person();
}

void sv_UpdateInfoPanel() {
  if (S().form == -1) return;
  switch (S().kind) {
    case SV_INFO_BUILDING:
    case SV_INFO_STANDARD: update_building(); break;
    case SV_INFO_PERSON: update_person(); break;
    case SV_INFO_CART: update_cart(); break;
    // Object panels end up here: they are filled once when opened and stay as they are until the
    // next rebuild.
    default: break;
  }
}

void sv_CloseInfoPanel() {
  sv_InfoPanelState& s = S();
  // Works with no panel open as well, since handles of -1 are skipped. The contents go before the
  // form, and the slider through its own call instead of kill.
  clear_content();
  if (s.slider >= 0 && s.slider < D2_MAX_OBJECTS && d2_Objects[s.slider].in_use) d2_KillSlider(s.slider);
  s.slider = -1;
  for (int32_t* h : {&s.picture, &s.open, &s.transport, &s.persons, &s.room2, &s.plantation, &s.face, &s.arms}) kill(*h);
  ob_BepflanzungButton = -1;
  if (s.form > 0) d2_CloseForm(s.form);
  s.form = -1;
  s.scroll = -1;
  s.kind = SV_INFO_NONE;
  // The pointers are cleared with the form, so that a later refresh cannot read a building, object
  // or person from the closed panel.
  s.building = nullptr;
  s.objekt = nullptr;
  s.person = nullptr;
  s.title[0] = 0;
}

void sv_ShowInfoPanelForm(int show) {
  const int f = S().form;
  // Called each frame, so the form is touched just when its visibility really changes.
  if (f > 0 && f < D2_MAX_FORMS && d2_Forms[f].in_use && d2_Forms[f].shown != (show ? 1 : 0))
    d2_ShowForm(f, show ? 1 : 0);
}

bool sv_InfoTransportEnabled(GebaeudeInst* focused) {
  // No focused building leaves the button enabled; otherwise a store must exist in the building,
  // up to three levels deep.
  if (!focused) return true;
  ObjektInst* first = gm_ListFirst(gm_ListOf(focused));
  return holds_prot(first, PROT_STORE, 3) || holds_prot(first, PROT_GENERAL_STORE, 3);
}

// Gives -1 when no work is flagged and 0 when a flag is set but its action is not found. The flags
// are tested in a fixed order, so construction hides renovation, and that hides upgrades.
float sv_GebaeudeWorkProgress(const GebaeudeInst* g) {
  if (!g || !g->Prot) return -1.0f;
  if (g->Flags & FLAG_BUILT_IN) {
    const Handlung* h = action_on(HE_GEBAEUDE_BAUEN, g->GebID, 12);
    if (!h) return 0.0f;
    // Before state 4 a fixed 5 percent is shown; after that the stages count, so stage 3 of 12
    // gives 0.25, with at least 1 percent.
    if (h->State < 4) return 0.05f;
    const int32_t stages = i32(h->Data, 24), stage = i32(h->Data, 28);
    float f = stages > 0 ? (float)stage / (float)stages : 0.0f;
    if (f < 0.01f) f = 0.01f;
    return f > 1 ? 1.0f : f;
  }
  if (g->Flags & FLAG_RENOVATING) {
    const Handlung* h = action_on(HE_GEB_RENOVIEREN, g->GebID, 0);
    // A renovation keeps its end time in its data, while both kinds of upgrade end at the action's
    // next due time.
    return h ? fraction(h->Start, time_at(h->Data, 12)) : 0.0f;
  }
  if (g->Flags & FLAG_UPGRADING) {
    const Handlung* h = action_on(HE_GEB_UPGRADEN, g->GebID, 0);
    return h ? fraction(h->Start, h->Next) : 0.0f;
  }
  if (g->Flags & FLAG_ROOM_UPGRADE) {
    const Handlung* h = action_on(HE_GEB_RAUM_UPGRADEN, g->GebID, 0);
    return h ? fraction(h->Start, h->Next) : 0.0f;
  }
  return -1.0f;
}

float sv_ActionProgress(const Handlung* h) {
  if (!h) return 0.0f;
  GameTime start = h->Start, end = h->Start;
  switch (h->Typ) {
    case HE_SPIELER_TRAINIEREN: end = time_at(h->Data, 12); break;
    case HE_GEB_SPIONAGE:
      // Early states show a token 1 percent, so that an action not yet under way still differs
      // from none.
      if (h->State <= 1) return 0.01f;
      end = h->Next;
      break;
    case T_UEBERFALL:
      if (h->State == 0) return 0.01f;
      if (h->State != 1) return 0.0f;
      end = time_at(h->Data, 32);
      break;
    case T_TASCHENDIEB:
      // This type counts from a time in its data and not from the action's start, so both ends of
      // the span are replaced.
      start = end = time_at(h->Data, 24);
      gm_AddTime(&end, 8, 0, 0);
      break;
    case T_SCHUTZGELD:
      if (h->State <= 3) return 0.01f;
      if (h->State != 4) return 0.0f;
      gm_AddTime(&end, 96, 0, 0);
      break;
    case T_UMLAND_PATROL:
      if (h->State <= 1) return 0.01f;
      gm_AddTime(&end, 24, 0, 0);
      break;
    case T_STREIFE: gm_AddTime(&end, 24, 0, 0); break;
    case T_HEILEN: end = time_at(h->Data, 8); break;
    // Returning here matters: start and end are still equal, and fraction would report such an
    // empty span as finished.
    default: return 0.0f;
  }
  return fraction(start, end);
}

void sv_InfoPanelStep() {
  if (!allowed()) return;
  // The site panel of a free building site stands where this panel is.
  const bool site_panel = sv_BauButton != -1;
  // Returns before the focus is compared, so a change made while the site panel is open is noticed
  // once it has closed.
  if (site_panel) {
    sv_ShowInfoPanelForm(0);
    return;
  }
  sv_ShowInfoPanelForm(1);
  // Refreshed ahead of the click test below, which ignores a disabled transport button.
  if (S().transport >= 0) d2_EnableObject(S().transport, sv_InfoTransportEnabled(sv_FocusGebaeude) ? 1 : 0);
  if (sv_MasterFlags & MF_KEYS) {
    if (clicked(S().open)) open_clicked();
    else if (clicked(S().transport) && !d2_Objects[S().transport].disabled) transport_clicked();
    else if (clicked(S().persons)) persons_clicked();
  }
  sv_UpdateInfoPanel();
  // Taken after the clicks were handled, so a focus changed by a panel they opened is picked up in
  // the same pass.
  const sv_InfoFocus f = current_focus();
  if (!sv_InfoPanelRebuild && same(f, sv_InfoLastFocus)) return;
  // Snapshot and flag are settled before the panel is rebuilt, so a rebuild requested during
  // choose_panel survives until the next pass.
  sv_InfoLastFocus = f;
  sv_InfoPanelRebuild = 0;
  choose_panel(f);
}
