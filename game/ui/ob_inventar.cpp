// The inventory window: six slots over the items a person carries, shared
// by the trade panel and the inventory panel of the HUD.
#include <cstdint>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob.h"
#include "ob_items.h"
#include "sv_box.h"
#include "txt.h"
#include "ui_frame.h"

namespace {

enum { SLOTS = 6, WIN_W = 205, WIN_H = 196, WIN_FLAGS = D2_WIN_TEXT, TITLE_FLAGS = D2_WIN_TEXT | D2_WIN_CENTRED };
enum { ENTRY_BACKGROUND = 1324, ICON_FIRST = 206, INV_KIND_MONEY = 9, TITLE_FONT = 67 };
// The unit word of the tooltips.
enum { TXT_ITEM_NAMES = 2151, TXT_UNITS = 9850 };
static_assert(TITLE_FLAGS == 0x110);

struct Slot {
  int32_t object;    // the amount picker, -1 free
  int prot;          // what it shows
};

struct Window {
  int32_t window = -1;
  int owner = -1;    // the owner's player slot
  Slot slots[SLOTS];
};
Window s_w;

PlayerRecord* owner() {
  PlayerRecord* p = gm_GetPlayerBySlot(s_w.owner);
  return p;
}

int font_of(int font) { return font >= 'A' && font <= 'Z' ? d2_BankFont + (font - 'A') : font; }

ObjektInst* carried(PlayerRecord* p, int prot) {
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

// The amount range, the tooltip and, for a usable item, whether it is
// running: a running item cannot be picked and its fill shows how much of
// its time has passed.
void show(const Slot& s, const ObjektInst* o) {
  const int quantity = o->Menge > 0 ? o->Menge : 0;
  intptr_t kept = d2_GetValue(s.object);
  if (kept < 0) kept = 0;
  if (kept > quantity) kept = quantity;
  d2_SetValue(s.object, 0, quantity, static_cast<int>(kept));
  char text[256];
  io_TextToBuffer(text, "%s~ %i %s", int(TXT_ITEM_NAMES) + 2 * o->ObjProt, quantity, int(TXT_UNITS));
  d2_SetButtonTxt(s.object, text);
  const UsableItemRow* row = ob_FindItemRow(o->ObjProt, nullptr);
  const bool running = row && gm_GetI32(o->Werte, 33 - 28) != 0;
  d2_EnableObject(s.object, running ? 0 : 1);
  float fill = 0.0f;
  if (running && row->minutes > 0) {
    fill = 1.0f - static_cast<float>(gm_GetI32(o->Werte, 0)) / static_cast<float>(row->minutes);
    fill = fill < 0 ? 0 : fill > 1 ? 1 : fill;
  }
  d2_Objects[s.object].progress = fill;
}

}  // namespace

int ob_OpenInventoryWindow(int parent, int x, int y, int owner_slot, int title) {
  if (s_w.window >= 0) return s_w.window;
  for (Slot& s : s_w.slots) s = {-1, 0};
  s_w.owner = owner_slot;
  s_w.window = parent >= 0 ? d2_OpenChildWindow(x, y, WIN_W, WIN_H, WIN_FLAGS, parent)
                           : d2_OpenWindow(x, y, WIN_W, WIN_H, WIN_FLAGS);
  if (s_w.window < 0) {
    err_Message("ob_OpenInventoryWindow(): no window left");
    return -1;
  }
  d2_AddObject(0, 0, ENTRY_BACKGROUND, s_w.window);
  const int strip = d2_OpenChildWindow(0, 44, WIN_W, 30, TITLE_FLAGS, s_w.window);
  if (strip >= 0) {
    d2_Windows[strip].font = font_of(TITLE_FONT);
    const int keep = d2_CurrentWindow;
    d2_CurrentWindow = strip;
    io_Text(title);
    d2_CurrentWindow = keep;
  }
  return s_w.window;
}

int ob_InventoryWindow() { return s_w.window; }

int ob_InventorySlotObject(int slot) { return slot >= 0 && slot < SLOTS && s_w.window >= 0 ? s_w.slots[slot].object : -1; }
int ob_InventorySlotProt(int slot) { return slot >= 0 && slot < SLOTS && s_w.window >= 0 ? s_w.slots[slot].prot : 0; }

bool ob_UpdateInventoryWindow() {
  if (s_w.window < 0) return false;
  PlayerRecord* p = owner();
  bool carrying = false;
  for (Slot& s : s_w.slots) {
    if (s.object < 0) continue;
    ObjektInst* o = p ? carried(p, s.prot) : nullptr;
    if (!o) {
      d2_SetCursorItem(ICON_FIRST + s.prot, 0);
      d2_KillObject(s.object);
      s = {-1, 0};
      continue;
    }
    show(s, o);
    const intptr_t picked = d2_GetValue(s.object);
    d2_SetCursorItem(ICON_FIRST + s.prot, picked > 0 ? static_cast<int>(picked) : 0);
    carrying = carrying || picked > 0;
  }
  if (!p) return carrying;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(p)); o; o = gm_NextObjekt(o)) {
    if (gm_ObjKind(o->ObjProt) == INV_KIND_MONEY) continue;
    int free_slot = -1;
    bool shown = false;
    for (int j = 0; j < SLOTS; ++j) {
      if (s_w.slots[j].object >= 0 && s_w.slots[j].prot == o->ObjProt) shown = true;
      if (s_w.slots[j].object < 0 && free_slot < 0) free_slot = j;
    }
    // Beyond six kinds the rest stay out of sight.
    if (shown || free_slot < 0) continue;
    Slot& s = s_w.slots[free_slot];
    s.object = d2_OpenInput(21 + 56 * (free_slot % 3), 74 + 54 * (free_slot / 3), ICON_FIRST + o->ObjProt, 0, s_w.window);
    if (s.object < 0) continue;
    s.prot = o->ObjProt;
    show(s, o);
  }
  return carrying;
}

void ob_ResetInventoryAmounts() {
  for (Slot& s : s_w.slots)
    if (s.object >= 0) {
      d2_SetValue(s.object, 0, 0, 0);
      d2_SetCursorItem(ICON_FIRST + s.prot, 0);
    }
}

void ob_CloseInventoryWindow() {
  if (s_w.window < 0) return;
  d2_ClearCursorItems();
  d2_CloseWindow(s_w.window);
  s_w = Window{};
}

// ------------------------------------------------------------ the HUD's panel

namespace {

enum : uint32_t { PANEL_FLAGS = 0x657C7 };
enum { ACTION_INVENTORY = 4096, EVT_INVENTORY = 20, PANEL_W = 344, PANEL_H = 264, MARGIN = 24 };
enum { TXT_PANEL_TITLE = 6943, TXT_NOT_USABLE = 3244, KEY_N = 49, KEY_J = 36 };
const int kGodItems[6] = {341, 375, 362, 368, 347, 346};

void panel_loop() {}

bool clicked(int o) { return o >= 0 && d2_Clicked != -1 && d2_HoverObject == o; }

// The slot under a click, or under the pointer when amounts are dropped.
int clicked_slot(bool carrying) {
  for (int j = 0; j < SLOTS; ++j) {
    const int o = s_w.slots[j].object;
    if (o < 0) continue;
    if (clicked(o)) return j;
    if (carrying && di_Buttons[DI_LCLICK] && d2_HoverObject == o) return j;
  }
  return -1;
}

}  // namespace

void ob_Inventar(int) {
  if (s_w.window >= 0 || !FTIsActionAllowed(ACTION_INVENTORY)) return;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_Inventar(): the frame step is not connected");
    return;
  }
  PlayerRecord* me = main_CurPlayer >= 0 ? gm_GetPlayerBySlot(main_CurPlayer) : nullptr;
  if (!me) return;
  FTOnEvent(EVT_INVENTORY, nullptr, 0, 0);
  const int form = d2_LoadForm(d2_ScreenWidth - PANEL_W, d2_ScreenHeight - PANEL_H, "panel\\inventory_2");
  if (form <= 0) {
    err_Message("ob_Inventar(): the form panel\\inventory_2 could not be loaded");
    FTOnEvent(EVT_INVENTORY, nullptr, 1, 0);
    return;
  }
  const int frame = d2_GetFormWindow(form, 0);
  if (frame >= 0) {
    d2_Window& w = d2_Windows[frame];
    w.margin_left = w.margin_right = w.margin_top = w.margin_bottom = MARGIN;
  }
  d2_SetMouseCursor(0, 0);
  ob_OpenInventoryWindow(frame, MARGIN, MARGIN, me->Slot, TXT_PANEL_TITLE);
  // The slots are there from the first frame on.
  ob_UpdateInventoryWindow();
  while (ui_Frame.master(panel_loop, PANEL_FLAGS)) {
    const bool carrying = ob_UpdateInventoryWindow();
    if (main_GodMode && di_Key == KEY_N)
      for (int prot : kGodItems) cm_RequestSellObjekt(me->PlayerID, -1, prot, 1, gm_CurrentTown, 0);
    if (di_Key == KEY_J && s_w.slots[0].object >= 0)
      cm_RequestSellObjekt(-1, me->PlayerID, s_w.slots[0].prot, 1, gm_CurrentTown, 0);
    const int j = clicked_slot(carrying);
    if (j >= 0) {
      ObjektInst* o = carried(me, s_w.slots[j].prot);
      if (o && ob_FindItemRow(o->ObjProt, nullptr)) {
        d2_ShowForm(form, 0);
        ob_UseObjectPanel(o);
        d2_SetValue(s_w.slots[j].object, 0, o->Menge > 0 ? o->Menge : 0, 0);
        d2_ClearCursorItems();
        d2_ShowForm(form, 1);
      } else if (o) {
        sv_MessageBox(TXT_NOT_USABLE, 0);
      }
    }
    if (di_Buttons[DI_RCLICK]) {
      if (carrying) {
        ob_ResetInventoryAmounts();
        d2_ClearCursorItems();
      } else {
        ui_Frame.leave();
        continue;
      }
    }
  }
  ob_CloseInventoryWindow();
  d2_CloseForm(form);
  FTOnEvent(EVT_INVENTORY, nullptr, 1, 0);
}
