// The town map chooser's loop: the icons of the buildings, sites, ambush
// places and figures on the plan, the office-group filter, scrolling, and
// the clicks that choose a target.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3sm.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "ob_landkarte.h"
#include "ob_need_map.h"
#include "sv_hover.h"
#include "tb.h"
#include "tt.h"
#include "ui_frame.h"

// Written by Callback() before the caller's function runs and once more when the chooser ends; the
// next opening clears it.
ob_LandkarteWahl ob_LandkarteChoice;

namespace {

enum : uint32_t { kLoopFlags = 0x677C7 };
enum {
  kActionBit = 32, kTutorialEvent = 13,
  kIconBase = 1082, kSiteIcon = 1268, kAmbushIcon = 1269, kSmallArms = 82,
  kPostProt = 71, kStoreType = 9, kQuietTicks = 75,
  kKeyM = 50, kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205, kKeyStep = 4,
  kFilterY = 432, kAmbushPlaces = 8,
};

// The filter arrays run in parallel and share the button's index, so a new button needs an entry
// in each. Button 3, for example, stands at x 270, is labelled Patricians and selects office group
// 5. Index 0 means no highlight, and its group is not looked up.
constexpr int kFilterX[OB_LK_FILTERS] = {88, 166, 218, 270, 354, 406, 458, 536};
constexpr int kFilterEntry[OB_LK_FILTERS] = {1334, 1338, 1340, 1337, 1335, 1339, 1336, 1341};
constexpr int kFilterGroup[OB_LK_FILTERS] = {0, 6, 4, 5, 1, 2, 3, 7};
// The captions of the filter buttons, one per office group.
const char* const kFilterLabel[OB_LK_FILTERS] = {
    "No highlight", "Church", "Guards", "Patricians", "Council", "Craftsmen", "Merchants", "Guild masters"};
const char* const kAmbushName[kAmbushPlaces] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",  "sp_AUFLAUERLEGEN_WESTEN",
    "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2", "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4"};

// The selected filter button, kept from one opening to the next.
int s_filter = 0;
// The sites a caller handed for the next opening in site mode.
const lc_SiteList* s_given_sites;
int s_given_count;

volatile int g_sink;
// Only a function to hand to ui_Frame.master(); the work of a frame is done in the loop body of
// ob_ChooseOnLandkarte().
void ChooserLoop() { g_sink = 1; }

// One building on the plan. cx and cy are its supermap cell, x and y its plan position in pixels
// before scrolling; icon and arms are object handles, -1 for none.
struct Icon {
  int icon = -1, arms = -1;
  GebaeudeInst* g = nullptr;
  float cx = 0, cy = 0, x = 0, y = 0;
  bool clickable = false;
};

// The state of one opening. place_icon and site_icon start at 0, which Hovering() would take for
// an object, so HandleClick() reads them only in the modes for which PlacePlaces() or PlaceSites()
// has filled them.
struct Chooser {
  int mode = 0;
  const PersonFilter* filter = nullptr;
  intptr_t title = 0;
  ob_LandkarteFn callback = nullptr;
  int form = -1, frame = -1, map = -1;
  int pieces[4] = {-1, -1, -1, -1};
  Icon b[OB_LK_MAX_GEBAEUDE];
  int n = 0;
  int place_icon[kAmbushPlaces] = {};
  d3_Object* place[kAmbushPlaces] = {};
  int site_icon[LC_MAX_SITES] = {};
  d3_Object* site[LC_MAX_SITES] = {};
  int buttons[OB_LK_FILTERS] = {};
  int group = -1, shown_filter = -1;
  int figure[CH_MAX_CHARACTERS];
  uint32_t last_scroll = 0;
  ob_LandkarteWahl choice = {};
};

PlayerRecord* Me() { return he_CurrentPlayer(); }

const PersonFilter* AsFilter(const void* p) { return static_cast<const PersonFilter*>(p); }

// Moves an object of the map window so that its centre is at plan (x, y).
void CentreAt(int o, float x, float y, int map) {
  if (o < 0 || map < 0) return;
  const d2_Window& w = d2_Windows[map];
  // Plan pixels become window pixels by taking off the scroll. With the window at 74, a scroll of
  // 100, x = 300 and an object 32 wide, the left edge is 74 - 100 + 300 - 16 = 258.
  d2_SetObjectPos(w.x - w.scroll_x + (int)std::lround(x) - d2_Objects[o].width / 2,
                  w.y - w.scroll_y + (int)std::lround(y) - d2_Objects[o].height / 2, o);
}

int MakeIcon(int map, int entry, float x, float y, bool clickable) {
  const int o = d2_AddWindowObject(0, 0, entry, map, 0);
  if (o < 0) return -1;
  d2_Object& ob = d2_Objects[o];
  // Icons that cannot be clicked stay hoverable, because Tooltip() finds the building through the
  // hovered object.
  ob.hoverable = 1;
  ob.button = clickable ? 1 : 0;
  if (clickable) ob.options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
  CentreAt(o, x, y, map);
  return o;
}

void SetLabel(int o, const char* text) {
  if (o < 0) return;
  snprintf(d2_Objects[o].help, sizeof d2_Objects[o].help, "%s", text);
}

void MarkIcon(const Icon& e, bool on) {
  if (e.icon < 0) return;
  d2_Object& o = d2_Objects[e.icon];
  o.value = on ? 1 : 0;
  // A clickable icon keeps its highlight option when the mark goes, since MakeIcon() gave it that
  // option for hovering. Only icons that cannot be clicked lose it.
  if (on) o.options |= D2_OPT_HIGHLIGHT;
  else if (!e.clickable) {
    o.options &= ~D2_OPT_HIGHLIGHT;
    o.highlight = 0;
  }
}

const PlayerRecord* Occupant(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

bool IsPlayerKind(const PlayerRecord* p) { return p && p->Kind >= 5 && p->Kind <= 7; }

// A mark on the plan that takes no clicks, so the icon under it does.
int MakeMark(int map, int entry, int x, int y, int scale) {
  const int o = d2_AddWindowObject(x, y, entry, map, 0);
  if (o < 0) return -1;
  if (scale) d2_SetObjectScale(o, scale);
  d2_Objects[o].button = d2_Objects[o].hoverable = 0;
  return o;
}

// The coat of arms of a building's occupant of kinds 5 to 7, beside its
// icon: at half size behind it, so that the icon stays readable.
void MakeArms(Chooser& c, Icon& e) {
  const PlayerRecord* p = Occupant(e.g);
  if (!IsPlayerKind(p) || p->Wappen <= 0) return;
  // Must run before the building's MakeIcon() call, so that the icon comes to lie over the arms.
  // The position is in plan pixels without the scroll, so it also has to come before
  // InitialScroll().
  e.arms = MakeMark(c.map, p->Wappen, (int)e.x - 8, (int)e.y - 8, -2);
}

// The plan position of a 3D object of the town, through its supermap cell.
bool PlanOf(d3_Object* obj, float* cx, float* cy, float* x, float* y) {
  // Goes from the object's world position to a supermap cell and from there to the plan. On
  // failure the outputs stay as they were, which InitialScroll() uses to keep the plan's centre as
  // its default.
  const d3_Supermap* sm = static_cast<const d3_Supermap*>(d3_Universes[0].Supermap);
  if (!obj || !sm) return false;
  float w[3];
  d3_GetWorldPosition(obj, obj->Position, w);
  int col = 0, row = 0;
  if (!d3sm_3D2SuperMap(sm, w, &col, &row, nullptr)) return false;
  *cx = (float)col;
  *cy = (float)row;
  ob_LandkartePosition(*cx, *cy, x, y);
  return true;
}

// True if the player occupies a building whose prototype has type 9. PlaceBuildings() shows the
// trading posts only then.
bool OccupiesStore(const PlayerRecord* me, GebaeudeInst* const* all, int count) {
  if (!me) return false;
  for (int i = 0; i < count; i++) {
    const GebaeudeProt* gp = gm_GebProt(all[i]->Prot);
    if (gp && gp->Typ == kStoreType && all[i]->Occupant == me->Slot) return true;
  }
  return false;
}

void PlaceBuildings(Chooser& c) {
  // The search is finished before anything else is called, because gm_FindNextGebaeude() takes no
  // argument and so keeps its position outside this function.
  GebaeudeInst* all[GM_GEB_INST];
  int count = 0;
  for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_ALL); g && count < GM_GEB_INST; g = gm_FindNextGebaeude())
    all[count++] = g;
  const PlayerRecord* me = Me();
  const bool posts = OccupiesStore(me, all, count);
  const int viewer = me ? me->Slot : -1;
  const int S = d3_Universes[0].SupermapSize > 0 ? d3_Universes[0].SupermapSize : 256;
  for (int i = 0; i < count && c.n < OB_LK_MAX_GEBAEUDE; i++) {
    GebaeudeInst* g = all[i];
    if (g->Prot == 68 || g->Prot == 69 || (g->Flags & 1)) continue;
    if (g->Prot == kPostProt && !posts) continue;
    Icon& e = c.b[c.n];
    // c.n moves on only when a building gets its place, so this entry may still hold values of one
    // that was dropped.
    e = Icon{};
    e.g = g;
    d3_Object* obj = g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
    if (obj && PlanOf(obj, &e.cx, &e.cy, &e.x, &e.y)) {
      // Without a filter no building with a 3D object can be clicked; its icon is shown all the
      // same.
      e.clickable = c.filter && ob_FilterMapBuilding(viewer, c.filter, g);
      c.n++;
      continue;
    }
    if (obj) continue;  // a building off the supermap has no place on the plan
    // Without a 3D object: at the plan's edge in its direction, always
    // clickable. The places are kept on the plan.
    if (!ob_LandkarteOffMap(ob_LandkarteDirection(g), g->Prot, S, &e.x, &e.y)) continue;
    // Keeps the icon's centre 16 pixels inside the plan: on a plan 1024 wide, x = 1030 becomes
    // 1008. On a plan of 32 pixels or less both bounds are 16.
    e.x = std::fmin(std::fmax(e.x, 16.0f), (float)(ob_LandkarteW > 32 ? ob_LandkarteW - 16 : 16));
    e.y = std::fmin(std::fmax(e.y, 16.0f), (float)(ob_LandkarteH > 32 ? ob_LandkarteH - 16 : 16));
    // A row of -1 sorts these entries ahead of row 0 and the rows after it, in keeping with their
    // icons, which are made here before the others.
    e.cy = -1;
    e.clickable = true;
    MakeArms(c, e);
    e.icon = MakeIcon(c.map, kIconBase + g->Prot, e.x, e.y, true);
    char label[256];
    ob_LandkarteLabel(g, label, sizeof label);
    SetLabel(e.icon, label);
    c.n++;
  }
  // The icons further south are drawn over those behind them.
  for (int i = 0; i < c.n; i++)
    for (int j = i + 1; j < c.n; j++)
      if (c.b[j].cy < c.b[i].cy) {
        // Whole entries are exchanged, so handles already made for buildings at the edge stay with
        // their building.
        const Icon t = c.b[i];
        c.b[i] = c.b[j];
        c.b[j] = t;
      }
  for (int i = 0; i < c.n; i++) {
    Icon& e = c.b[i];
    // Buildings at the plan's edge got their icon and label in the first pass.
    if (e.icon >= 0) continue;
    MakeArms(c, e);
    e.icon = MakeIcon(c.map, kIconBase + e.g->Prot, e.x, e.y, e.clickable);
    char label[256] = "";
    if (e.g->Prot == kPostProt) {
      const int town = e.g->Daten[0];
      if (town < LC_TOWNS) snprintf(label, sizeof label, "%s", init_StadtRecords[town].Name);
    } else {
      ob_LandkarteLabel(e.g, label, sizeof label);
    }
    SetLabel(e.icon, label);
  }
}

struct AmbushSearch {
  d3_Object* found[kAmbushPlaces];
};

signed char FindAmbush(d3_Object* o, void* arg) {
  AmbushSearch* s = static_cast<AmbushSearch*>(arg);
  // The first object of each name wins; a later one with the same name is ignored. A name that is
  // not found leaves null, and PlacePlaces() then makes no icon.
  for (int i = 0; i < kAmbushPlaces; i++)
    if (!s->found[i] && !strcmp(o->Name, kAmbushName[i])) s->found[i] = o;
  return 1;
}

void PlacePlaces(Chooser& c) {
  AmbushSearch s{};
  d3_WalkObjects(&d3_Universes[0], nullptr, D3_MASK_ALL, FindAmbush, &s);
  for (int i = 0; i < kAmbushPlaces; i++) {
    c.place[i] = s.found[i];
    c.place_icon[i] = -1;
    float cx, cy, x, y;
    if (s.found[i] && PlanOf(s.found[i], &cx, &cy, &x, &y)) c.place_icon[i] = MakeIcon(c.map, kAmbushIcon, x, y, true);
  }
}

void PlaceSites(Chooser& c) {
  lc_SiteList own{};
  const lc_SiteList* list = s_given_sites;
  int count = s_given_count;
  // Only the object pointers are copied into the chooser, so the local list may go out of scope
  // after this function.
  if (!list) {
    count = lc_CollectBauplaetze(nullptr, &own);
    list = &own;
  }
  for (int i = 0; i < LC_MAX_SITES; i++) {
    c.site[i] = i < count ? list->Sites[i] : nullptr;
    c.site_icon[i] = -1;
    float cx, cy, x, y;
    if (c.site[i] && PlanOf(c.site[i], &cx, &cy, &x, &y)) c.site_icon[i] = MakeIcon(c.map, kSiteIcon, x, y, true);
  }
}

// Centres the view on the building being visited, else on the camera.
void InitialScroll(Chooser& c) {
  GebaeudeInst* g = lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude;
  d3_Object* obj = g && g->SceneObj ? init_SceneObject(g->SceneObj) : nullptr;
  if (!obj) obj = d3_Universes[0].Camera;
  float cx, cy, x = ob_LandkarteW / 2.0f, y = ob_LandkarteH / 2.0f;
  if (obj) PlanOf(obj, &cx, &cy, &x, &y);
  // The drawn position is reset along with the wanted one, so that the first scroll moves the
  // objects by the full distance from 0.
  d2_Windows[c.map].scroll_x = d2_Windows[c.map].drawn_scroll_x = 0;
  d2_Windows[c.map].scroll_y = d2_Windows[c.map].drawn_scroll_y = 0;
  // Half the view is taken off to centre the target, and the setter clamps the rest: x = 700 on a
  // plan 1024 wide scrolls to 444, x = 100 gives -156 and so 0.
  ob_SetLandkarteScroll(c.map, (int)x - OB_LK_VIEW_W / 2, (int)y - OB_LK_VIEW_H / 2);
}

void MakeFilterButtons(Chooser& c) {
  c.group = d2_CreateRadioGroup(0);
  for (int i = 0; i < OB_LK_FILTERS; i++) {
    const int o = d2_AddWindowObject(kFilterX[i], kFilterY, kFilterEntry[i], c.frame, 0);
    c.buttons[i] = o;
    if (o < 0) continue;
    d2_Objects[o].button = 1;
    d2_Objects[o].options |= D2_OPT_HIGHLIGHT | D2_OPT_HOVER;
    SetLabel(o, kFilterLabel[i]);
    if (c.group >= 0) d2_AddRadioButton(c.group, o);
  }
  if (c.group >= 0) d2_SetRadioGroup(c.group, s_filter >= 0 && s_filter < OB_LK_FILTERS ? s_filter : 0);
}

// The buildings of the holders of the selected office group light up.
void ApplyFilter(Chooser& c) {
  const int sel = c.group >= 0 ? d2_GetRadioGroup(c.group) : 0;
  // The icons are touched only when the selection changes. shown_filter starts at -1, so the first
  // frame applies the filter remembered from the last opening.
  if (sel == c.shown_filter) return;
  c.shown_filter = sel;
  PlayerRecord* holders[OB_LK_SEATS];
  // For button 0 the list is empty, so the loop below turns all marks off.
  const int n = sel > 0 && sel < OB_LK_FILTERS ? ob_ListAmtsinhaber(OB_LK_SEATS, kFilterGroup[sel], holders) : 0;
  for (int i = 0; i < c.n; i++) {
    const PlayerRecord* occ = Occupant(c.b[i].g);
    bool on = false;
    for (int k = 0; k < n && occ; k++) on = on || holders[k] == occ;
    MarkIcon(c.b[i], on);
  }
}

void UpdateFigures(Chooser& c) { ob_StepLandkarteFigures(c.map, c.figure); }

// Runs the callback with the form hidden; it reads a place from the choice.
void Callback(Chooser& c, GebaeudeInst* g) {
  // The callback may open another chooser, which overwrites the global choice. This opening keeps
  // its own in c.choice and writes it back when it ends.
  ob_LandkarteChoice = c.choice;
  d2_ShowForm(c.form, 0);
  c.callback(g);
  d2_ShowForm(c.form, 1);
}

bool Hovering(int o) { return o >= 0 && d2_HoverObject == o; }

// One frame's click; true when the chooser is to end.
bool HandleClick(Chooser& c) {
  // Ambush places are tested first, then sites, then buildings. True ends the chooser. With a
  // callback, a click on an ambush place or building runs it and the map stays open; a site or a
  // person ends the chooser even then.
  if (!di_Buttons[DI_LPRESSED] || d2_HoverObject < 0) return false;
  if (c.mode & OB_LK_AMBUSH)
    for (int i = 0; i < kAmbushPlaces; i++)
      if (Hovering(c.place_icon[i])) {
        c.choice = {OB_LK_AMBUSH, nullptr, nullptr, c.place[i]};
        if (!c.callback) return true;
        Callback(c, nullptr);
        return false;
      }
  if (c.mode & OB_LK_SITE)
    for (int i = 0; i < LC_MAX_SITES; i++)
      if (Hovering(c.site_icon[i])) {
        c.choice = {OB_LK_SITE, nullptr, nullptr, c.site[i]};
        return true;
      }
  for (int i = 0; i < c.n; i++) {
    const Icon& e = c.b[i];
    if (!Hovering(e.icon) || !e.clickable) continue;
    if (c.mode & OB_LK_BUILDING) {
      c.choice = {OB_LK_BUILDING, e.g, nullptr, nullptr};
    } else if (c.mode & OB_LK_PERSON) {
      // The map takes no input while the person is being chosen. If no person comes back, the map
      // goes on and the earlier choice stays.
      d2_EnableForm(c.form, 0);
      PlayerRecord* p = ob_ChooseGebaeudePerson(e.g, c.filter, c.title, nullptr);
      d2_EnableForm(c.form, 1);
      if (!p) return false;
      c.choice = {OB_LK_PERSON, e.g, p, nullptr};
      return true;
    } else {
      return false;
    }
    if (!c.callback) return true;
    Callback(c, e.g);
    return false;
  }
  return false;
}

void ScrollKeys(Chooser& c, int* changed) {
  int sx, sy;
  ob_GetLandkarteScroll(c.map, &sx, &sy);
  int dx = 0, dy = 0;
  // One key counts at a time, vertical before horizontal. The step is added to the one
  // ob_ScrollLandkarte() makes for the same keys. changed is only set here, so a drag's result is
  // kept.
  if (di_KeyHeld[kKeyUp]) dy = -kKeyStep;
  else if (di_KeyHeld[kKeyDown]) dy = kKeyStep;
  else if (di_KeyHeld[kKeyLeft]) dx = -kKeyStep;
  else if (di_KeyHeld[kKeyRight]) dx = kKeyStep;
  if ((dx || dy) && ob_SetLandkarteScroll(c.map, sx + dx, sy + dy)) *changed = 1;
}

void Tooltip(Chooser& c) {
  // Shows a person only while the right button is held and the map has been still for 75 ticks.
  // The unsigned difference stays right when the tick counter wraps.
  if (tb_Ticks - c.last_scroll < (uint32_t)kQuietTicks || !di_Buttons[DI_RHELD] || tt_IsShown()) return;
  for (int i = 0; i < c.n; i++) {
    const PlayerRecord* p = Occupant(c.b[i].g);
    if (Hovering(c.b[i].icon) && p && p->Kind < 10) {
      // Ending the drag gives the pointer its old confinement back before the tooltip takes over.
      ob_EndLandkarteDrag();
      tt_ToolTipPersonAt(p);
      return;
    }
  }
}

bool Open(Chooser& c) {
  c.form = d2_LoadForm(0, 0, "Misc\\Landkarte2");
  if (c.form <= 0) {
    err_Message("ob_ChooseOnLandkarte(): the form Misc\\Landkarte2 could not be loaded");
    return false;
  }
  d2_AlignFormScaled(c.form, 3);
  c.frame = d2_GetFormWindow(c.form, 0);
  const int title_window = d2_GetFormWindow(c.form, 1), area = d2_GetFormWindow(c.form, 2);
  if (c.frame < 0 || title_window < 0 || area < 0) {
    err_Message("ob_ChooseOnLandkarte(): the form Misc\\Landkarte2 lacks its windows");
    d2_CloseForm(c.form);
    return false;
  }
  c.map = d2_OpenChildWindow(OB_LK_WINDOW_X, OB_LK_WINDOW_Y, OB_LK_WINDOW_W, OB_LK_WINDOW_H, D2_WIN_BLACK_FILL, c.frame);
  if (c.map < 0) {
    err_Message("ob_ChooseOnLandkarte(): the map window could not be opened");
    d2_CloseForm(c.form);
    return false;
  }
  d2_SetWindowImage(c.map, ob_LandkarteShape);
  // A frame entry in the filter comes before the mode's own set. Among the modes ambush comes
  // first, then person, then building or site with a title.
  int first = c.filter && c.filter->FrameEntry ? c.filter->FrameEntry : 0;
  if (!first)
    first = (c.mode & OB_LK_AMBUSH)                                        ? OB_LK_FRAME_AMBUSH
            : (c.mode & OB_LK_PERSON)                                      ? OB_LK_FRAME_PERSON
            : (c.mode & (OB_LK_BUILDING | OB_LK_SITE)) && c.title ? OB_LK_FRAME_TITLE
                                                                           : OB_LK_FRAME_PLAIN;
  ob_LandkarteRahmen(c.frame, first, c.pieces);
  if (c.title) {
    d2_SetForm(c.form, 1);
    io_Text(c.title);
    d2_WindowToFront(title_window);
  }
  if (c.mode & OB_LK_TITLE_AREA) d2_WindowToFront(area);
  return true;
}

void Close(Chooser& c) {
  for (int& f : c.figure)
    if (f >= 0) d2_KillObject(f), f = -1;
  if (c.group >= 0) {
    // The selection has to be read before its radio group is killed; the next opening starts with
    // it.
    s_filter = d2_GetRadioGroup(c.group);
    d2_KillRadioGroup(c.group);
  }
  // The plan belongs to the session and outlives this window, so it is detached before the form is
  // closed.
  if (c.map >= 0) d2_SetWindowImage(c.map, nullptr);
  d2_CloseForm(c.form);
}

}  // namespace

// The figures of the town: the small coat of arms of the player whose
// building a figure works for (or whose cart it pulls), moved every frame.
void ob_StepLandkarteFigures(int map, int* figure) {
  if (map < 0 || !figure) return;
  // The owner of each figure slot; a person's figure shows only while it is
  // not hidden, which the second pass reads from the figure itself, so the
  // first touches the persons' records only.
  const PlayerRecord* owner[CH_MAX_CHARACTERS] = {};
  bool person[CH_MAX_CHARACTERS] = {};
  for (int s = 0; s < GM_PLAYERS; s++) {
    const PlayerRecord& p = gm_Players[s];
    // Figur and Arbeitsplatz count from 1, with 0 for none: Figur 5 is slot 4 of the owner and
    // figure arrays.
    if (p.Slot == GM_NO_SLOT || !p.Figur || p.Figur > CH_MAX_CHARACTERS) continue;
    const int idx = (int)p.Arbeitsplatz - 1;
    const GebaeudeInst* work = idx >= 0 && idx < GM_GEB_INST && lpGebaeudeINST ? &lpGebaeudeINST[idx] : nullptr;
    const PlayerRecord* o = work && work->Prot ? Occupant(work) : nullptr;
    if (!IsPlayerKind(o)) continue;
    owner[p.Figur - 1] = o;
    person[p.Figur - 1] = true;
  }
  // The walk ends once every used object record was seen.
  if (lpObjekteINST)
    for (int i = 0, seen = 0; i < GM_OBJ_INST && seen < gm_LiveObjekte; i++) {
      const ObjektInst& o = lpObjekteINST[i];
      if (!o.ObjProt) continue;
      ++seen;
      if (!o.Figur || o.Figur > CH_MAX_CHARACTERS || gm_ObjKind(o.ObjProt) != KIND_CART) continue;
      const PlayerRecord* p = gm_GetOwnerPlayer(&o);
      if (!IsPlayerKind(p)) continue;
      owner[o.Figur - 1] = p;
      // Carts are entered after persons and replace them in the same slot. The cleared flag keeps
      // the hidden test below from being applied to them.
      person[o.Figur - 1] = false;
    }
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    const ch_t* f = ch_Characters[i];
    float cx, cy, x, y;
    const bool show = owner[i] && f && f->Slot == i && !(person[i] && (f->Flags & CH_F_HIDDEN)) &&
                      f->Universe == &d3_Universes[0] && f->Mesh && owner[i]->Wappen > kSmallArms &&
                      PlanOf(f->Mesh, &cx, &cy, &x, &y);
    if (!show) {
      if (figure[i] >= 0) d2_KillObject(figure[i]);
      figure[i] = -1;
      continue;
    }
    // The small arms lie 82 bank entries before the large ones: Wappen 100 shows entry 18. The
    // test above rejects values up to 82, so the entry is at least 1.
    const int entry = owner[i]->Wappen - kSmallArms;
    // A new owner or new arms need a new object; otherwise the mark is kept and only moved.
    if (figure[i] >= 0 && d2_Objects[figure[i]].bank_entry != entry) {
      d2_KillObject(figure[i]);
      figure[i] = -1;
    }
    if (figure[i] < 0) figure[i] = MakeMark(map, entry, 0, 0, 0);
    CentreAt(figure[i], x, y, map);
  }
}

void ob_SetLandkarteSites(const lc_SiteList* sites, int count) {
  s_given_sites = sites;
  // The count is limited to the size of the site arrays, and without a list it is 0.
  s_given_count = sites ? (count < 0 ? 0 : count > LC_MAX_SITES ? LC_MAX_SITES : count) : 0;
}

GebaeudeInst* ob_ChooseOnLandkarte(int mode, const void* filter, intptr_t title, ob_LandkarteFn callback, int) {
  ob_LandkarteChoice = {};
  if (!FTIsActionAllowed(kActionBit)) return nullptr;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_ChooseOnLandkarte(): the frame step is not connected");
    return nullptr;
  }
  // The event opened here is closed near the end of the function, also when Open() fails; no
  // return may be added in between.
  FTOnEvent(kTutorialEvent, nullptr, 0, 0);
  d2_SetMouseCursor(0, 0);
  // A callback may open the chooser again: each opening has its own state.
  Chooser c;
  // figure has no default value, and both the figure step and Close() take entries of 0 and above
  // for objects to kill.
  for (int& f : c.figure) f = -1;
  c.mode = mode;
  c.filter = AsFilter(filter);
  c.title = title;
  c.callback = callback;
  if (Open(c)) {
    PlaceBuildings(c);
    if (mode & OB_LK_AMBUSH) PlacePlaces(c);
    if (mode & OB_LK_SITE) PlaceSites(c);
    // The frame lies over the icons at the window's edges.
    for (int p : c.pieces)
      if (p >= 0) d2_ObjectToFront(p);
    if (c.title) d2_WindowToFront(d2_GetFormWindow(c.form, 1));
    if (mode & OB_LK_TITLE_AREA) d2_WindowToFront(d2_GetFormWindow(c.form, 2));
    InitialScroll(c);
    MakeFilterButtons(c);
    // Starts the quiet time, so that no tooltip appears in the first 75 ticks.
    c.last_scroll = tb_Ticks;
    while (ui_Frame.master(ChooserLoop, kLoopFlags)) {
      if (di_Buttons[DI_RCLICK] || di_Key == kKeyM) {
        ui_Frame.leave();
        continue;
      }
      ApplyFilter(c);
      // The single | makes both calls run in each frame; with || a drag that moved the map would
      // skip the edge scroll.
      int changed = ob_DragLandkarte(c.map) | ob_ScrollLandkarte(c.map);
      ScrollKeys(c, &changed);
      if (changed) c.last_scroll = tb_Ticks;
      Tooltip(c);
      UpdateFigures(c);
      if (HandleClick(c)) ui_Frame.leave();
    }
    // A drag may still be under way when the chooser is left, and the pointer would stay confined.
    ob_EndLandkarteDrag();
    Close(c);
  }
  s_given_sites = nullptr;
  s_given_count = 0;
  // With a callback this is the last target clicked, even if the player then left by right click.
  // It is empty when nothing was chosen or Open() failed.
  ob_LandkarteChoice = c.choice;
  if (!lc_CurGebaeude && !lc_CurObjektGebaeude) sv_RestoreCamera();
  // The click or key that ended the chooser must not be read again by the caller.
  di_ClearInput();
  FTOnEvent(kTutorialEvent, ob_LandkarteChoice.building, 1, ob_LandkarteChoice.kind);
  // The choice itself, of the mode's own type (see sv_hover.h).
  switch (ob_LandkarteChoice.kind) {
    case OB_LK_BUILDING: return ob_LandkarteChoice.building;
    // The pointer only travels as a GebaeudeInst here. The caller must cast it back to the type
    // that belongs to its mode, or read ob_LandkarteChoice instead.
    case OB_LK_PERSON: return reinterpret_cast<GebaeudeInst*>(ob_LandkarteChoice.person);
    case OB_LK_AMBUSH:
    case OB_LK_SITE: return reinterpret_cast<GebaeudeInst*>(ob_LandkarteChoice.place);
    default: return nullptr;
  }
}
