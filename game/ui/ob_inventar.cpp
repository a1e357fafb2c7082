// The inventory window: six slots over the items a person carries, shared
// by the trade panel and the inventory panel of the HUD.
#include <cstdint>

#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "ob_items.h"
#include "txt.h"

namespace {

enum { SLOTS = 6, WIN_W = 205, WIN_H = 196, WIN_FLAGS = D2_WIN_TEXT, TITLE_FLAGS = D2_WIN_TEXT | D2_WIN_CENTRED };
enum { ENTRY_BACKGROUND = 1324, ICON_FIRST = 206, INV_KIND_MONEY = 9, TITLE_FONT = 67 };
// The unit word of the demo texts, as the stock grid's tooltips use it.
enum { TXT_ITEM_NAMES = 2151, TXT_UNITS = 9849 };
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
