// The F12 panel of the building hotkeys: one row per key with the key's
// picture, the building and the room it holds, and the buttons that store
// the place shown now into the chosen row or empty it. The function keys
// keep jumping while it is open.
#include <cstdio>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gm_records.h"
#include "hk.h"
#include "io.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "ui_frame.h"

namespace {

// Runs a modal loop over the shared table hk_Slots, which the panel edits through hk_Assign and
// hk_ClearSlot and never copies. Build draws all rows from that table and has to run again after
// each edit, because the rows are plain window objects. The row chosen in the radio group is the
// slot number that the buttons act on. Every way out after the form is loaded closes it again.
enum { kRowPitch = 56, kBuildingIcons = 1010, kRoomIcons = 206, kRoomName = 2151, kNoRoom = -1 };
enum : uint32_t { kPanelFlags = 0x657C7 };

volatile int g_sink;
// The work of the loop is done in the while body of hk_ShowPanel; this function only gives the
// frame step something to call, and its volatile store cannot be optimised away.
void PanelLoop() { g_sink = 1; }

struct Panel {
  int form = -1, list = -1, buttons_window = -1;
  int group = -1, keys = -1;
  int store = -1, clear = -1;
};

// Fonts follow each other in the bank from letter A, so 'C' gives d2_BankFont + 2.
int Font(char letter) { return d2_BankFont + (letter - 'A'); }

void Text(int x, int y, const char* text, char font, int window) {
  const int o = ShowTxt(x, y, text, window);
  if (o >= 0) d2_SetObjectFont(o, Font(font));
}

// Redraws the whole list. The selection is read before the old group is killed and set again at
// the end, so storing or clearing leaves the same row chosen. Buttons join the new group in slot
// order, which lets the group's index serve as the slot number.
void Build(Panel& p) {
  const int selected = p.group >= 0 ? d2_GetRadioGroup(p.group) : -1;
  if (p.group >= 0) d2_KillRadioGroup(p.group);
  d2_ClearWindow(p.list, 1);
  p.group = d2_CreateRadioGroup(0);
  for (int k = 0; k < HK_SLOTS; k++) {
    // Rows are 56 apart, the same pitch the scroll list is given: slot 2 is drawn at 9 + 112 =
    // 121.
    const int y = 9 + kRowPitch * k;
    const int key = d2_AddWindowObject(16, y - 5, p.keys + k, p.list, 0);
    if (key >= 0) d2_AddRadioButton(p.group, key);
    // The slot holds an id, so the record is looked up on each redraw; an id that finds nothing
    // gives the empty row.
    GebaeudeInst* g = hk_Slots[k].building != -1 ? gm_GetGebaeudeById(hk_Slots[k].building) : nullptr;
    char line[256] = "";
    if (g) {
      d2_AddWindowObject(96, y - 9, kBuildingIcons + g->Prot, p.list, 0);
      io_TextToBufferN(line, sizeof line, io_Literal("%2N8~ %1G"), g->Occupant != GM_NO_SLOT ? (int)g->Occupant : -1,
                       (const void*)g);
      Text(156, y, line, 'C', p.list);
    } else {
      io_TextToBufferN(line, sizeof line, (TextId)HK_TEXT_EMPTY);
      Text(96, y, line, 'B', p.list);
    }
    ObjektInst* room = hk_Slots[k].room != kNoRoom ? gm_GetObjektById(hk_Slots[k].room) : nullptr;
    // The outer room stands for the building as a whole and gets no picture or name of its own.
    if (g && room && room->ObjProt != OBJ_OUTER_ROOM) {
      d2_AddWindowObject(296, y - 9, kRoomIcons + room->ObjProt, p.list, 0);
      char name[96] = "";
      // Room names lie two text numbers apart: prototype 5 reads 2151 + 10 = 2161.
      io_TextToBufferN(name, sizeof name, (TextId)(kRoomName + 2 * room->ObjProt));
      io_TextToBufferN(line, sizeof line, io_Literal("%1s"), name);
      Text(356, y + 9, line, 'C', p.list);
    }
  }
  if (selected >= 0) d2_SetRadioGroup(p.group, selected);
}

// The sign test keeps a button that was never created, handle -1, from matching.
bool Clicked(int button) { return d2_Clicked != -1 && button >= 0 && d2_HoverObject == button; }

}  // namespace

void hk_ShowPanel() {
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("hk_ShowPanel(): the frame step is not connected");
    return;
  }
  Panel p;
  p.keys = d2_FindBank("_F_TASTEN");
  if (p.keys < 0) {
    err_Message("hk_ShowPanel(): the graphics bank has no entry _F_TASTEN");
    return;
  }
  // Done before the first Build, so the list opens without places that are gone or closed to the
  // player.
  hk_Validate();
  p.form = d2_LoadForm(0, 0, "special\\geb_hotkeys");
  if (p.form <= 0) {
    err_Message("hk_ShowPanel(): the form special\\geb_hotkeys could not be loaded");
    return;
  }
  d2_CenterForm(p.form);
  const int frame = d2_GetFormWindow(p.form, 0);
  p.list = d2_GetFormWindow(p.form, 1);
  p.buttons_window = d2_GetFormWindow(p.form, 3);
  // Window 2 is tested though not kept, because the title is written into it below.
  if (frame < 0 || p.list < 0 || p.buttons_window < 0 || d2_GetFormWindow(p.form, 2) < 0) {
    err_Message("hk_ShowPanel(): the form special\\geb_hotkeys lacks its windows");
    d2_CloseForm(p.form);
    return;
  }
  sv_SetFormMargins(frame);
  d2_SetMouseCursor(0, 0);
  d2_SetForm(p.form, 2);
  io_Text((int)HK_TEXT_TITLE);
  int down = -1, up = -1, page = -1;
  sv_CreateScrollList(532, 360, frame, p.list, kRowPitch, &down, &up, &page);
  char store[64] = "", clear[64] = "";
  io_TextToBufferN(store, sizeof store, (TextId)HK_TEXT_STORE);
  io_TextToBufferN(clear, sizeof clear, (TextId)HK_TEXT_CLEAR);
  const char* captions[2] = {store, clear};
  int buttons[2] = {-1, -1};
  sv_CreateButtonRow(p.buttons_window, 0, buttons, 2, captions);
  p.store = buttons[0];
  p.clear = buttons[1];
  Build(p);
  while (ui_Frame.master(PanelLoop, kPanelFlags)) {
    if (di_Buttons[DI_RCLICK] || di_Key == HK_KEY_F12 || di_Key == HK_KEY_ESC) {
      // The loop ends through the frame step's own result, so the cleanup after it stays in one
      // place.
      ui_Frame.leave();
      continue;
    }
    const int row = d2_GetRadioGroup(p.group);
    const bool valid = row >= 0 && row < HK_SLOTS;
    if (valid && Clicked(p.clear)) {
      hk_ClearSlot(row);
      Build(p);
    } else if (valid && Clicked(p.store)) {
      hk_Assign(row);
      Build(p);
    }
    // Set again on each pass, since a store, a clear or the validation inside hk_Jump can change
    // what the chosen row holds.
    if (p.clear >= 0) d2_EnableObject(p.clear, valid && hk_Slots[row].building != -1);
    if (p.store >= 0) d2_EnableObject(p.store, valid);
    hk_Jump();
  }
  if (p.group >= 0) d2_KillRadioGroup(p.group);
  d2_CloseForm(p.form);
}
