// The equipment panel: the building's storage as a slot grid above, one
// row per fighter in the room below. Amounts picked in the grid go to the
// clicked fighter (a weapon and an item at a time); amounts picked in the
// rows go back to the storage on a click of the row area. The goods move by
// commands, and the panel waits for their batch before it draws the new
// weapons.
#include "ob_equipment.h"

#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc_dialogs.h"
#include "main.h"
#include "ob_items.h"
#include "ob_site.h"
#include "sim.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_view.h"

ob_EquipmentRow ob_EquipmentRows[OB_EQUIP_ROWS];

namespace {

constexpr int TXT_TITLE = 5619, TXT_NO_WEAPON = 5621, TXT_NO_STORAGE = 5622, TXT_ARMED = 5623,
              TXT_CANNOT_USE = 5624, TXT_ROW = 4807, TXT_TALENT_3 = 4808, TXT_TALENT_2 = 4809,
              STRIP_BANK = 1180, ICON_FIRST = 206, KIND_WEAPON = 12, KIND_STORE_GRID = 17,
              KIND_STORE = 5, ROW_PITCH = 120, WAIT_STEPS = 3000, BOX_SELF_CLOSING = 4;
constexpr uint32_t FLAGS_RUNNING = 0x10000, FLAGS_IN_RUN = 0x7D6C6, FLAGS_PANEL = 0x677C7;
const char kForm[] = "locations\\diebesorvek\\diebesorvek_equipment";

bool in_room(const PlayerRecord* p) {
  for (const PlayerRecord* q : sv_CommandList)
    if (q == p) return p != nullptr;
  return false;
}

void kill(int32_t* o) {
  if (*o >= 0) d2_KillObject(*o);
  *o = -1;
}

void empty_row(ob_EquipmentRow& r) {
  for (ob_EquipmentSlot& s : r.slots) {
    kill(&s.picker);
    s.prot = 0;
  }
  kill(&r.frame);
  kill(&r.portrait);
  if (r.window >= 0) d2_CloseWindow(r.window);
  r.window = -1;
  r.person = nullptr;
  r.shown_vitality = -1;
}

int carried(PlayerRecord* p, int prot) {
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) n += o->Menge;
  return n;
}

bool shown(const ob_EquipmentRow& r, int prot) {
  for (const ob_EquipmentSlot& s : r.slots)
    if (s.prot == prot) return true;
  return false;
}

// Waits, bounded, until the batch's commands have come back.
void await_batch(const char* who) {
  int i = 0;
  for (; cm_CheckBatch() == 0 && i < WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
  if (i == WAIT_STEPS) err_Messagef("%s: the goods' commands did not come back in time", who);
}

void attach_all() {
  for (ob_EquipmentRow& r : ob_EquipmentRows)
    if (r.person) cmb_AttachWeaponModel(r.person);
}

void refused(int text, bool self_closing) { sv_MessageBox(text, self_closing ? BOX_SELF_CLOSING : 0); }

// The first cell of the grid with a picked amount whose good is (or is
// not) a weapon; null none.
lc_SlotCell* first_picked(bool weapon) {
  for (lc_SlotCell& c : lc_ListViews.cells)
    if (c.prot > 0 && c.entered > 0 && (gm_ObjKind(c.prot) == KIND_WEAPON) == weapon) return &c;
  return nullptr;
}

// Hands a fighter one unit of the picked weapon and one of the picked item.
void hand_out(PlayerRecord* fighter, ObjektInst* storage) {
  bool moved = false;
  cm_BeginBatch();
  for (const bool weapon : {true, false}) {
    lc_SlotCell* c = first_picked(weapon);
    if (!c) continue;
    const int why = ob_EquipRefusal(fighter, c->prot, weapon);
    if (why) {
      refused(why, weapon && why != TXT_NO_WEAPON);
      continue;
    }
    cm_RequestSellObjekt(fighter->PlayerID, storage->ObjID, c->prot, 1, gm_CurrentTown, 0);
    c->entered--;
    if (c->button >= 0) d2_SetValue(c->button, 0, c->amount > 0 ? c->amount : 0, c->entered);
    moved = true;
  }
  cm_EndBatch();
  if (!moved) return;
  await_batch("ob_ThiefEquipment()");
  cmb_AttachWeaponModel(fighter);
}

// Takes one unit of every picked row slot back into the storage.
void take_back(ObjektInst* storage) {
  cm_BeginBatch();
  for (ob_EquipmentRow& r : ob_EquipmentRows) {
    if (!r.person) continue;
    for (ob_EquipmentSlot& s : r.slots) {
      if (s.picker < 0 || !s.prot || d2_GetValue(s.picker) <= 0) continue;
      cm_RequestSellObjekt(storage->ObjID, r.person->PlayerID, s.prot, 1, gm_CurrentTown, 0);
      const intptr_t left = d2_GetValue(s.picker) - 1;
      d2_SetValue(s.picker, 0, carried(r.person, s.prot), left);
    }
  }
  cm_EndBatch();
  await_batch("ob_ThiefEquipment()");
  attach_all();
}

void reset_picks() {
  d2_ClearCursorItems();
  for (lc_SlotCell& c : lc_ListViews.cells) {
    c.entered = 0;
    if (c.button >= 0) d2_SetValue(c.button, 0, c.amount > 0 ? c.amount : 0, 0);
  }
  for (ob_EquipmentRow& r : ob_EquipmentRows)
    for (ob_EquipmentSlot& s : r.slots)
      if (s.picker >= 0) d2_SetValue(s.picker, 0, s.prot ? carried(r.person, s.prot) : 0, 0);
}

bool in_window(int w) {
  const d2_Window& win = d2_Windows[w];
  return di_CursorX >= win.x && di_CursorX < win.x + win.width && di_CursorY >= win.y && di_CursorY < win.y + win.height;
}

bool on_picker(int object) {
  if (object < 0) return false;
  for (const ob_EquipmentRow& r : ob_EquipmentRows)
    for (const ob_EquipmentSlot& s : r.slots)
      if (s.picker >= 0 && s.picker == object) return true;
  return false;
}

void loop() { ob_ThiefEquipment(nullptr); }

}  // namespace

bool ob_IsFighter(const PlayerRecord* p) {
  if (!p) return false;
  const int kind = gm_GetArbeiterKind(p->ArbeiterKlasse);
  return kind >= 10 && kind <= 12;
}

ObjektInst* ob_EquipmentStorage(GebaeudeInst* g) {
  if (!g) return nullptr;
  ObjektInst* s = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, static_cast<int>(OBJ_STOCK));
  return s ? s : gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, static_cast<int>(OBJ_GENERAL_STORE));
}

int ob_EquipRefusal(const PlayerRecord* fighter, int prot, bool weapon) {
  if (!fighter || !cmb_GetWeapon(prot)) return TXT_NO_WEAPON;
  // The carried weapon query answers the fists for a person without one,
  // and an empty gun as the fists too: any weapon carried counts here, so
  // nobody is handed a second beside an empty pistol. Combat items (bombs,
  // pots, poison) are no weapon.
  if (weapon) {
    PlayerRecord* f = const_cast<PlayerRecord*>(fighter);
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(f)); o; o = gm_NextObjekt(o))
      if (o->Menge > 0 && gm_ObjKind(o->ObjProt) == KIND_WEAPON && cmb_GetWeapon(o->ObjProt)) return TXT_ARMED;
  }
  if (!ob_CanUseItem(fighter, prot)) return TXT_CANNOT_USE;
  return 0;
}

void ob_ResetEquipmentRows() {
  for (ob_EquipmentRow& r : ob_EquipmentRows) {
    r.person = nullptr;
    r.frame = r.portrait = r.window = -1;
    r.shown_vitality = -1;
    for (ob_EquipmentSlot& s : r.slots) s = {-1, 0};
  }
}

bool ob_RefreshEquipmentRows(int, int window) {
  // Rows of persons who left the room go.
  for (ob_EquipmentRow& r : ob_EquipmentRows)
    if (r.person && (!in_room(r.person) || r.person->Slot == GM_NO_SLOT)) empty_row(r);
  // New fighters take the first free rows.
  for (PlayerRecord* p : sv_CommandList) {
    if (!p || !ob_IsFighter(p)) continue;
    bool has_row = false;
    for (const ob_EquipmentRow& r : ob_EquipmentRows) has_row |= r.person == p;
    if (has_row) continue;
    for (int i = 0; i < OB_EQUIP_ROWS; ++i) {
      ob_EquipmentRow& r = ob_EquipmentRows[i];
      if (r.person) continue;
      r.person = p;
      const int y = ROW_PITCH * i;
      const int frame = d2_FindBank("_METALL_PRODUKTION");
      r.frame = frame > 0 ? d2_AddObject(0, y, frame, window) : -1;
      if (r.frame >= 0) {
        d2_Objects[r.frame].button = 1;
        d2_Objects[r.frame].hoverable = 1;
      }
      r.portrait = p->Portrait > 0 ? d2_AddObject(16, y + 5, p->Portrait, window) : -1;
      r.window = d2_OpenChildWindow(64, y, 180, 80, 16, window);
      if (r.window >= 0) {
        d2_Windows[r.window].font = 67;
        d2_CurrentWindow = r.window;
        io_Text(TXT_ROW, int(p->Slot), static_cast<int>(p->Talente[3]));
      }
      r.shown_vitality = -1;
      break;
    }
  }
  bool picked = false;
  for (int i = 0; i < OB_EQUIP_ROWS; ++i) {
    ob_EquipmentRow& r = ob_EquipmentRows[i];
    if (!r.person) continue;
    // Slots of goods the person no longer carries go.
    for (ob_EquipmentSlot& s : r.slots)
      if (s.prot && carried(r.person, s.prot) <= 0) {
        kill(&s.picker);
        s.prot = 0;
      }
    // The texts and strips are written again only when the vitality shown
    // changes.
    const int vitality = static_cast<int>(100.0f * sim_GetVitalityRatio(r.person));
    if (r.window >= 0 && vitality != r.shown_vitality) {
      d2_ClearWindow(r.window, 0);
      d2_CurrentWindow = r.window;
      io_Text("$C%1N2 %i%%$N", int(r.person->Slot), vitality);
      io_Text(TXT_TALENT_3);
      io_Text("$N");
      sv_DrawFormStrip(80, 22, r.person->Talente[3], STRIP_BANK);
      io_Text(TXT_TALENT_2);
      sv_DrawFormStrip(80, 37, r.person->Talente[2], STRIP_BANK);
      r.shown_vitality = vitality;
    }
    // Every carried good but money takes the first free slot.
    for (ObjektInst* o = gm_ListFirst(gm_ListOf(r.person)); o; o = gm_NextObjekt(o)) {
      if (!o->ObjProt || gm_ObjKind(o->ObjProt) == KIND_MONEY || shown(r, o->ObjProt)) continue;
      for (int k = 0; k < OB_EQUIP_SLOTS; ++k) {
        ob_EquipmentSlot& s = r.slots[k];
        if (s.prot) continue;
        s.prot = o->ObjProt;
        s.picker = d2_OpenInput(80 + 54 * k, 40 + ROW_PITCH * i, ICON_FIRST + o->ObjProt, 10, window);
        break;
      }
    }
    for (ob_EquipmentSlot& s : r.slots) {
      if (s.picker < 0 || !s.prot) continue;
      const int top = carried(r.person, s.prot);
      intptr_t v = d2_GetValue(s.picker);
      if (v < 0) v = 0;
      if (v > top) v = top;
      d2_SetValue(s.picker, 0, top, v);
      if (v > 0) {
        d2_AddCursorItem(ICON_FIRST + s.prot, static_cast<int>(v));
        picked = true;
      }
    }
  }
  return picked;
}

void ob_ThiefEquipment(GebaeudeInst* g) {
  if (!g) return;  // the loop's own entry on the frame stack
  if (sv_CheckGebBlocked(g)) return;
  ObjektInst* storage = ob_EquipmentStorage(g);
  if (!storage) {
    sv_MessageBox(TXT_NO_STORAGE, 0);
    return;
  }
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("ob_ThiefEquipment(): the form %s cannot be loaded", kForm);
    return;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 3);
  io_Text(TXT_TITLE);
  ob_ResetEquipmentRows();
  init_ResetHandelListen();
  const int w0 = d2_GetFormWindow(form, 0), w2 = d2_GetFormWindow(form, 2);
  sv_DrawFormHeader(w0, d2_FindBank("_RAHMEN_WAFFEN"), 0);
  int counter = -1;
  if (w0 >= 0 && w2 >= 0 && sv_CreateScrollList(624, 348, w0, w2, ROW_PITCH, nullptr, nullptr, &counter))
    d2_Windows[w2].page_text = -1;
  if (counter >= 0) d2_SetObjectFont(counter, 67);
  const bool grid3 = storage->ObjProt == OBJ_GENERAL_STORE || gm_ObjKind(storage->ObjProt) == KIND_STORE_GRID;
  int rows_shown = -1;
  while (MASTER(loop, (sv_MasterFlags & FLAGS_RUNNING) ? FLAGS_IN_RUN : FLAGS_PANEL)) {
    d2_ClearCursorItems();
    int wares = 0;
    if (grid3) {
      wares = lc_InitSlotRaster3(g, storage);
      lc_DrawSlotRaster3(form, 1, 1, g);
    } else if (gm_ObjKind(storage->ObjProt) == KIND_STORE) {
      wares = lc_InitSlotRaster(g, storage);
      lc_DrawSlotRaster(form, 1, 1, g);
    }
    for (const lc_SlotCell& c : lc_ListViews.cells)
      if (c.prot > 0 && c.entered > 0) d2_AddCursorItem(ICON_FIRST + c.prot, c.entered);
    const bool row_picks = ob_RefreshEquipmentRows(form, w2);
    int rows = 0;
    for (const ob_EquipmentRow& r : ob_EquipmentRows) rows += r.person != nullptr;
    if (counter >= 0 && rows != rows_shown) {
      char t[16];
      io_TextToBuffer(t, "%i", rows);
      d2_SetTxt(counter, t);
      rows_shown = rows;
    }
    if (di_Buttons[DI_RCLICK]) {
      if (d2_CountCursorItems() > 0) reset_picks();
      else sv_MasterLeave = 1;
      continue;
    }
    // The take-back answers a left press anywhere on the rows' area, most of
    // which is no control; a click on a slot's picker only picks.
    const bool area_click = di_Buttons[DI_LPRESSED] && !on_picker(d2_HoverObject);
    if (d2_Clicked == -1 && !area_click) continue;
    PlayerRecord* clicked = nullptr;
    for (const ob_EquipmentRow& r : ob_EquipmentRows)
      if (r.person && r.frame >= 0 && r.frame == d2_HoverObject) clicked = r.person;
    if (clicked && wares && d2_Clicked != -1) {
      hand_out(clicked, storage);
    } else if (row_picks && area_click && w2 >= 0 && in_window(w2)) {
      take_back(storage);
    }
  }
  d2_ClearCursorItems();
  d2_CloseForm(form);
  ob_ResetEquipmentRows();
  init_ResetHandelListen();
  sv_RestoreCamera();
}
