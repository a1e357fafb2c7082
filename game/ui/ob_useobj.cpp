// The use-object dialog of the inventory panel, which leads into the use of
// an item, and the notice panel that shows an item's result in the same form.
#include <cstdint>

#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "ob_items.h"
#include "sv_box.h"
#include "sv_master.h"

namespace {

// Shows one form in two roles: as a question before an item is used, and as a plain notice.
// ob_UseObjectPanel only gathers the decision in its loop and calls ob_UseItem after the form is
// closed, because the use may open dialogs and, through ob_NotizPanel, this same form again.
constexpr int TXT_ASK = 3240, TXT_USED_BEFORE = 3241, TXT_THROW_AWAY = 3243, TXT_NAMES = 2151, TXT_DESCRIPTIONS = 2581;
enum : uint32_t { MODE_TUTORIAL = 0x80 };
const char kForm[] = "panel\\useobj";

volatile int g_sink;
void use_loop() { g_sink = 1; }
void notice_loop() { g_sink = 2; }

PlayerRecord* current_player() { return main_CurPlayer >= 0 ? gm_GetPlayerBySlot(main_CurPlayer) : nullptr; }

int open_form(const char* fn) {
  const int form = d2_LoadForm(0, 0, kForm);
  if (form <= 0) {
    err_Messagef("%s(): the form %s could not be loaded", fn, kForm);
    return -1;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  return form;
}

// Throws away, for every slot of the inventory window, the amount picked
// in it.
void throw_away_picked(PlayerRecord* p) {
  // Objects below 0 are slots without a control.
  for (int j = 0; j < 6; ++j) {
    const int o = ob_InventorySlotObject(j);
    if (o < 0) continue;
    const intptr_t picked = d2_GetValue(o);
    if (picked > 0) cm_RequestSellObjekt(-1, p->PlayerID, ob_InventorySlotProt(j), static_cast<int32_t>(picked),
                                         gm_CurrentTown, 0);
  }
  // Must follow the loop, which still reads the picked amounts.
  ob_ResetInventoryAmounts();
  d2_ClearCursorItems();
}

}  // namespace

int ob_UseObjectPanel(ObjektInst* item) {
  if (!item) return 0;
  const int prot = item->ObjProt;
  const UsableItemRow* row = ob_FindItemRow(prot, nullptr);
  if (!row) return 0;
  PlayerRecord* me = current_player();
  if (!me) return 0;
  const int form = open_form("ob_UseObjectPanel");
  if (form < 0) return 0;
  const int name = TXT_NAMES + 2 * prot;
  // This only changes the text; the refusal itself comes from ob_UseItem.
  if (row->effect_bit && (static_cast<uint32_t>(me->UiState2) & row->effect_bit))
    io_Text(TXT_USED_BEFORE, name);
  else
    io_Text(TXT_ASK, name, TXT_DESCRIPTIONS + 2 * prot, name);
  bool use = false;
  while (MASTER(use_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK]) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked == D2_ID_OK) {
      use = true;
      sv_MasterLeave = 1;
      continue;
    }
    // Throwing away is closed off in the tutorial mode. Otherwise the panel is hidden while the
    // question is open and stays up after either answer.
    if (d2_Clicked == D2_ID_CANCEL && !(GameModeFlags & MODE_TUTORIAL)) {
      char ask[512] = "";
      io_TextToBuffer(ask, TXT_THROW_AWAY, name, name);
      d2_ShowForm(form, 0);
      const int yes = sv_QuestionBox(io_Literal(ask), 0);
      d2_ShowForm(form, 1);
      if (yes) throw_away_picked(me);
    }
  }
  d2_CloseForm(form);
  if (!use) return 0;
  // Both targets are -1 because the local player picks them in the handlers' dialogs.
  ItemUse u = {item, -1, -1, 0, 0};
  ob_UseItem(me, &u);
  // Still 0 if ob_UseItem refused before it reached the handler.
  return u.success;
}

void ob_NotizPanel(const char* text) {
  const int form = open_form("ob_NotizPanel");
  if (form < 0) return;
  // The text goes in as an argument, so percent signs in it are not read as a format.
  io_Text("%s", text ? text : "");
  while (MASTER(notice_loop, MF_SET_PANEL))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  d2_CloseForm(form);
}
