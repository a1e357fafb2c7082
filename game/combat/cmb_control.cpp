// The player's hand in a battle: the time bar, the panels of his fighters,
// the frames with health bars over the chosen ones, the cursor that tells
// what a click would order, choosing fighters by click, and the orders a
// click gives. Everything here is this machine's own; only the orders go
// out, as commands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_control.h"
#include "cmb_frame.h"
#include "cmb_screen.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "d3t.h"
#include "di.h"
#include "gm.h"
#include "io.h"
#include "sv_camera.h"
#include "shp.h"
#include "sv_labels.h"
#include "sv_panel.h"
#include "sv_room.h"
#include "sv_view.h"

namespace {

enum { KEY_RSHIFT = 54, TEXT_NO_CELL = 3615, PANEL_W = 128, PANEL_H = 75, PANEL_COUNT = 6, BARS = 32 };
enum { SHAPE_ESCAPE = 28, SHAPE_CONQUER = 27, SHAPE_WARE = 14, SHAPE_MANY = 35 };
enum { ARROWS_BANK = 1233 };
// The bars lie flat and only show a value: the player cannot drag them.
enum { BAR_FLAGS = D2_SL_HORIZONTAL | D2_SL_PASSIVE };

// One own fighter's panel along the bottom of the screen: a plate behind
// his portrait (a button that chooses him) and his weapon's icon, his name
// and health, the shots left of a weapon that fires, his fighting talent.
struct Panel {
  int window = -1, plate = -1, portrait = -1, name = -1, icon = -1, shots = -1;
  int weapon = -1;  // the prototype the icon shows, -1 none
  int32_t fighter = -1;
};
Panel s_panels[PANEL_COUNT];
int s_bars[BARS];
bool s_bars_ready = false;
int s_timebar = -1;
d3_Object* s_hovered = nullptr;
d3_Object* s_clicked = nullptr;
int s_hover_cell[2] = {-1, -1};

bool own(const CombatFigure* f) { return f && f->rec.Slot != GM_NO_SLOT && cmb_IsOwnUnit(&f->rec) != 0; }

bool shift_held() { return di_KeyHeld[KEY_RSHIFT] != 0; }

bool left_click() { return di_Frame.buttons[DI_LCLICK] != 0; }
bool right_click() { return di_Frame.buttons[DI_RCLICK] != 0; }

// The fighter a scene object belongs to: its figure's mesh or a part of it.
CombatFigure* fighter_of(const d3_Object* o) {
  for (; o; o = o->Parent)
    for (CombatFigure& f : cmb_Figures)
      if (f.rec.Slot != GM_NO_SLOT && f.figure && f.figure->Mesh == o) return &f;
  return nullptr;
}

// The flag or goods a picked object stands for, by the names the field
// gave them.
const CombatFlag* flag_of(const d3_Object* o) {
  for (int i = 0; o && i < cmb_FlagCount; ++i)
    if (cmb_Flags[i].object == o) return &cmb_Flags[i];
  return nullptr;
}

const CombatWare* ware_of(const d3_Object* o) {
  for (int i = 0; o && i < cmb_WareCount; ++i)
    if (cmb_Wares[i].object == o) return &cmb_Wares[i];
  return nullptr;
}

int weapon_cursor(int prot) {
  switch (prot) {
    case 340: return 26;
    case 342: return 35;
    case 344: return 31;
    case 350: return 33;
    case 352: return 24;
    case 366: return 30;
    case 372: return 25;
    case 374: return 37;
    default: return 35;
  }
}

bool pointer_in_screen() {
  return d2_PointerX >= 0 && d2_PointerY >= 0 && d2_PointerX < d2_ScreenWidth && d2_PointerY < d2_ScreenHeight;
}

int selected_own(const CombatFigure** last) {
  int n = 0;
  for (const CombatFigure& f : cmb_Figures)
    if (f.selected && own(&f)) {
      ++n;
      if (last) *last = &f;
    }
  return n;
}

}  // namespace

// --------------------------------------------------------------- panels

void cmb_FighterLine(const CombatFigure* f, char* out, size_t size) {
  char name[64];
  io_TextToBuffer(name, "%1N1", static_cast<int>(f->rec.Slot));
  // The percent sign is left out: the text engine reads a bare one in a
  // line as the start of a code and loses what follows.
  snprintf(out, size, "%s %i", name, cmb_HealthPercent(f));
}

int cmb_PortraitEntry(const PlayerRecord* p) {
  // A portrait the interface bank does not hold, or an entry too large for
  // a face, shows the face of nobody.
  if (p && p->Portrait > 0 && d2_FileObjs && p->Portrait < d2_FileObjCount &&
      (d2_FileObjs[p->Portrait].type == D2_TYPE_PICTURE || d2_FileObjs[p->Portrait].type == D2_TYPE_CLICK_ICONS) &&
      d2_FileObjs[p->Portrait].width <= 64 && d2_FileObjs[p->Portrait].height <= 80)
    return p->Portrait;
  return d2_FindBank("_FACE_NONE");
}

int cmb_WeaponIcon(const PlayerRecord* p) {
  const WeaponRow* w = p ? cmb_GetAnyWeapon(p) : nullptr;
  return w && w != cmb_FallbackWeapon() ? w->prototype : -1;
}

namespace {

// The weapon icon of a panel or side panel: the object icon at half size.
int weapon_icon(int x, int y, int prot, int window) {
  return prot < 0 ? -1 : d2_AddWindowObject(x, y, CMB_ICONS + prot, window, -2);
}

void panel_weapon(Panel& p, const CombatFigure* f) {
  const int prot = cmb_WeaponIcon(&f->rec);
  if (prot == p.weapon) return;
  if (p.icon >= 0) d2_KillObject(p.icon);
  p.weapon = prot;
  p.icon = weapon_icon(84, 15, prot, p.window);
}

}  // namespace

void cmb_BuildPanels() {
  cmb_ClosePanels();
  if (cut_NoDisplay) return;
  int k = 0;
  // A little above the bottom edge, so that the talent pips show whole.
  const int top = d2_ScreenHeight - PANEL_H - 6;
  const int plate = d2_FindBank("_KAMPF_PLATTE");
  for (int i = 0; i < SV_ROOM_CHARACTERS && sv_CommandList[i] && k < PANEL_COUNT; ++i) {
    CombatFigure* f = cmb_FigureById(sv_CommandList[i]->PlayerID);
    if (!own(f)) continue;
    Panel& p = s_panels[k];
    p.fighter = f->rec.PlayerID;
    p.window = d2_OpenWindow(PANEL_W * k, top, PANEL_W, PANEL_H, 0x10);
    if (p.window < 0) break;
    if (plate > 0) p.plate = d2_AddObject(24, 15, plate, p.window);
    p.portrait = d2_AddObject(40, 17, cmb_PortraitEntry(&f->rec), p.window);
    if (p.portrait >= 0) {
      d2_Objects[p.portrait].button = 1;
      d2_Objects[p.portrait].hoverable = 1;
    }
    panel_weapon(p, f);
    p.name = ShowTxt(0, 0, "", p.window);
    p.shots = ShowTxt(84, 38, "", p.window);
    // The small font: a long name with its health fits the panel.
    if (d2_BankFont >= 0)
      for (int t : {p.name, p.shots})
        if (t >= 0) d2_SetObjectFont(t, d2_BankFont + 1);
    const int cur = d2_CurrentWindow;
    d2_CurrentWindow = p.window;
    sv_DrawFormStrip(36, 65, gm_GetTalentScaled(&f->rec, CMB_TALENT_FIGHT), CMB_TALENT_STRIP);
    d2_CurrentWindow = cur;
    ++k;
  }
}

void cmb_UpdatePanels() {
  // A click on a portrait chooses its fighter or lets him go again.
  const int hovered = d2_HoverObject;
  d2_ClearCursorItems();
  for (Panel& p : s_panels) {
    if (p.window < 0) continue;
    CombatFigure* f = cmb_FigureById(p.fighter);
    if (!f || f->escaped) {
      // A fighter who left the field leaves an empty panel.
      for (int o : {p.plate, p.portrait, p.icon})
        if (o >= 0) d2_ShowObject(o, 0);
      d2_SetTxt(p.name, "");
      d2_SetTxt(p.shots, "");
      continue;
    }
    if (left_click() && hovered >= 0 && hovered == p.portrait) f->selected = !f->selected;
    if (f->selected) d2_AddCursorItem(cmb_PortraitEntry(&f->rec), 0);
    char line[96];
    cmb_FighterLine(f, line, sizeof line);
    if (f->selected) {
      char marked[100];
      snprintf(marked, sizeof marked, "> %s", line);
      d2_SetTxt(p.name, marked);
    } else {
      d2_SetTxt(p.name, line);
    }
    panel_weapon(p, f);
    const WeaponRow* w = cmb_GetCarriedWeapon(&f->rec);
    const ObjektInst* item = cmb_GetCarriedWeaponItem(&f->rec);
    if (w->kind == CMB_KIND_SHOTS && item) {
      snprintf(line, sizeof line, "%i", gm_GetI32(item, CMB_SHOTS));
      d2_SetTxt(p.shots, line);
    } else {
      d2_SetTxt(p.shots, "");
    }
  }
}

void cmb_ClosePanels() {
  for (Panel& p : s_panels) {
    if (p.window >= 0) d2_CloseWindow(p.window);
    p = Panel{};
  }
}

int cmb_PanelCount() {
  int n = 0;
  for (const Panel& p : s_panels) n += p.window >= 0;
  return n;
}

// --------------------------------------------------------------- health bars

void cmb_CloseHealthBars() {
  if (!s_bars_ready) {
    for (int& b : s_bars) b = -1;
    s_bars_ready = true;
  }
  for (int& b : s_bars) {
    if (b >= 0) d2_CloseWindow(b);
    b = -1;
  }
}

int cmb_AddHealthBar(CutInfo* info, CombatFigure* f) {
  int32_t r[4];
  if (!f || !f->figure || !f->figure->Mesh || !d3_GetObjectScreenRect(f->figure->Mesh, r)) return 0;
  if (info) cmb_GetUnitSlot(info, f);
  for (int& b : s_bars) {
    if (b >= 0) continue;
    const int w = std::max(r[2] - r[0] + 32, 110);
    b = d2_OpenWindow(r[0] - 16, r[1] - 16, w, r[3] - r[1] + 32, 0x10);
    if (b < 0) return 0;
    // The frame's two upper corners, the fighting talent and the health.
    const int left = d2_FindBank("_KAMPF_ECKE_LINKS"), right = d2_FindBank("_KAMPF_ECKE_RECHTS");
    if (left > 0) d2_AddObject(0, 0, left, b);
    if (right > 0) d2_AddObject(w - 24, 0, right, b);
    const int cur = d2_CurrentWindow;
    d2_CurrentWindow = b;
    sv_DrawFormStrip(4, 4, gm_GetTalentScaled(&f->rec, CMB_TALENT_FIGHT), CMB_TALENT_STRIP);
    d2_CurrentWindow = cur;
    const int bar = d2_OpenSlider(0, 14, 64, 0, 100, d2_FindBank("_SLIDER"), BAR_FLAGS, b);
    if (bar >= 0) d2_SetValue(bar, 0, 100, cmb_HealthPercent(f));
    return 1;
  }
  return 0;
}

int cmb_HealthBarCount() {
  if (!s_bars_ready) return 0;
  int n = 0;
  for (int b : s_bars) n += b >= 0;
  return n;
}

void cmb_UpdateHealthBars(CutInfo* info) {
  cmb_CloseHealthBars();
  if (cut_NoDisplay) return;
  for (CombatFigure& f : cmb_Figures)
    if (f.rec.Slot != GM_NO_SLOT && f.selected && cmb_IsUp(&f)) cmb_AddHealthBar(info, &f);
}

// --------------------------------------------------------------- time bar

void cmb_OpenTimeBar(int window) {
  s_timebar = d2_OpenSlider((d2_ScreenWidth - 400) / 2, 55, 400, 0, cut_DecisionLimit, d2_FindBank("_SLIDER"),
                            BAR_FLAGS, window);
}

void cmb_UpdateTimeBar() {
  if (s_timebar < 0) return;
  const int left = std::clamp(cut_DecisionDeadline.load() - cut_DecisionClock.load() + 1, 0, cut_DecisionLimit);
  d2_SetValue(s_timebar, 0, cut_DecisionLimit, left);
}

void cmb_CloseTimeBar() { s_timebar = -1; }

// --------------------------------------------------------------- pointer

void cmb_UpdateHover() {
  s_hovered = nullptr;
  s_hover_cell[0] = s_hover_cell[1] = -1;
  d2_CursorShape = 0;
  if (cut_NoDisplay || !pointer_in_screen() || d2_HoverObject != -1 || !d3_CurUniversePtr) return;
  d3_Object* o = d3_PickObject(d2_PointerX, d2_PointerY, D3_MASK_MESH, 0);
  const CombatFigure* last = nullptr;
  const int n = shift_held() ? 0 : selected_own(&last);
  if (!o) {
    if (n && cmb_Map) d3sm_PickCell(cmb_Map, d2_PointerX, d2_PointerY, &s_hover_cell[0], &s_hover_cell[1]);
    return;
  }
  s_hovered = o;
  if (!n) return;
  const int weapon = weapon_cursor(cmb_GetCarriedWeapon(&last->rec)->prototype);
  const CombatFlag* flag = flag_of(o);
  if (flag && !flag->conquer) d2_CursorShape = SHAPE_ESCAPE;
  else if (flag) d2_CursorShape = SHAPE_CONQUER;
  else if (ware_of(o)) d2_CursorShape = SHAPE_WARE;
  else if (const CombatFigure* f = fighter_of(o)) d2_CursorShape = own(f) && !shift_held() ? 0 : n == 1 ? weapon : SHAPE_MANY;
}

void cmb_PickUnderMouse() {
  s_clicked = nullptr;
  if (!left_click() || d2_HoverObject != -1) return;
  CombatFigure* picked = fighter_of(s_hovered);
  const CombatFigure* first = nullptr;
  for (const CombatFigure& f : cmb_Figures)
    if (f.selected && own(&f) && f.figure && cmb_IsUp(&f)) {
      first = &f;
      break;
    }
  if (picked && own(picked) && !shift_held() && !(first && cmb_IsEnemy(first, picked))) {
    for (CombatFigure& f : cmb_Figures) f.selected = 0;
    picked->selected = 1;
    s_clicked = nullptr;
    return;
  }
  s_clicked = s_hovered;
}

int cmb_OrderByClick(CutInfo* info, CombatFigure* f) {
  if (!info || !f || !left_click()) return 0;
  if (!s_clicked) {
    int x = -1, y = -1;
    if (!cmb_Map || !d3sm_PickCell(cmb_Map, d2_PointerX, d2_PointerY, &x, &y)) {
      char line[160];
      io_TextToBuffer(line, static_cast<int>(TEXT_NO_CELL));
      sv_SetStatusLinePlain(line);
      return 0;
    }
    return cmb_OrderGo(info, f, x, y) >= 0;
  }
  if (CombatFigure* t = fighter_of(s_clicked)) {
    if (t == f || (!cmb_IsEnemy(f, t) && !shift_held())) return 0;
    return cmb_OrderAttack(info, f, t, 0, 0) >= 0;
  }
  if (const CombatFlag* flag = flag_of(s_clicked))
    return flag->conquer ? cmb_OrderConquer(info, f, flag) : cmb_OrderEscape(info, f, flag) >= 0;
  if (const CombatWare* w = ware_of(s_clicked)) return cmb_OrderCarryWare(info, f, w) >= 0;
  return 0;
}

void cmb_ClearSelection() {
  for (CombatFigure& f : cmb_Figures) {
    f.selected = 0;
    if (!cut_NoDisplay && f.figure && f.figure->Mesh) d3_HighlightObject(f.figure->Mesh, 0);
  }
  d2_ClearCursorItems();
  cmb_CloseHealthBars();
}

void cmb_HandleSelection(CutInfo* info) {
  if (right_click()) {
    if (sv_SelectionRectOpen) sv_EndSelectionRect();
    cmb_ClearSelection();
    return;
  }
  // The rubber band: a left drag opens it over free ground, letting go ends
  // it; the frame it ends in gives no order, the release is no click.
  const bool dragging = di_Frame.buttons[DI_LDRAG] != 0;
  bool ended = false;
  if (sv_SelectionRectOpen && !dragging && !di_Frame.buttons[DI_LHELD]) {
    sv_EndSelectionRect();
    ended = true;
  }
  if ((dragging || ended) && !di_Frame.buttons[DI_RHELD]) {
    if (!ended && !sv_SelectionRectOpen && d2_PointerWindow == -1 && d2_HoverObject == -1) {
      cmb_ClearSelection();
      sv_BeginSelectionRect();
    }
  } else if (left_click() && s_clicked != nullptr) {
    for (CombatFigure& f : cmb_Figures)
      if (f.selected && own(&f) && f.figure && cmb_IsUp(&f) && cmb_OrderByClick(info, &f)) f.selected = 0;
  } else if (left_click() && !s_clicked && !fighter_of(s_hovered) && d2_HoverObject == -1) {
    // A click on open ground sends the chosen men there.
    for (CombatFigure& f : cmb_Figures)
      if (f.selected && own(&f) && f.figure && cmb_IsUp(&f) && cmb_OrderByClick(info, &f)) f.selected = 0;
  }
  if (cut_NoDisplay) return;
  for (CombatFigure& f : cmb_Figures)
    if (f.rec.Slot != GM_NO_SLOT && f.figure && f.figure->Mesh) d3_HighlightObject(f.figure->Mesh, f.selected);
}

// --------------------------------------------------------------- camera arrows

void cmb_UpdateCamera() {
  if (cut_NoDisplay || !d3_ActiveCamera) return;
  const int w = d2_ScreenWidth, h = d2_ScreenHeight;
  const float scale = w / 800.0f;
  if (!d2_FileObjs || ARROWS_BANK >= d2_FileObjCount || d2_FileObjs[ARROWS_BANK].type >= 16 || !d2_ScreenSurface) return;
  shp_ShapeBank* bank = static_cast<shp_ShapeBank*>(d2_GetBank(ARROWS_BANK));
  if (!bank || bank->count == 0) return;
  // Each edge's arrow: 0 none, 1 the camera can go that way, 2 it is there.
  auto arrows = [&](int pan, int* lo, int* hi) {
    *lo = *hi = 0;
    if (pan < 0) *hi = 2;
    else if (pan > 0) *lo = 2;
    else *lo = *hi = 1;
  };
  int left, right, top, bottom;
  arrows(sv_RoomPan[0], &left, &right);
  arrows(sv_RoomPan[1], &top, &bottom);
  auto draw = [&](int state, int x, int y, int on, int off) {
    if (state) shp_ShowShapeFromBank(x, y, d2_ScreenSurface, bank, (state == 1 ? on : off) % bank->count);
  };
  draw(bottom, w / 2 - 20, static_cast<int>(scale * 525 - 30), 1, 0);
  draw(left, 8, h / 2 + 20, 3, 2);
  draw(right, w - 40, h / 2 + 20, 5, 4);
  draw(top, w / 2 - 20, static_cast<int>(scale * 75), 7, 6);
}

void cmb_CollectFigures() {
  for (PlayerRecord*& p : sv_CommandList) p = nullptr;
  int n = 0;
  for (CombatFigure& f : cmb_Figures) {
    if (n >= SV_ROOM_CHARACTERS - 1) break;
    if (f.rec.Slot == GM_NO_SLOT || !f.figure || f.figure->Universe != d3_CurUniversePtr) continue;
    sv_CommandList[n++] = &f.rec;
  }
}
