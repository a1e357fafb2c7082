// The coat-of-arms chooser: eight coats of arms, those borne by another
// family's character disabled. The choice goes out as a set patch; the
// chooser waits for its answer (a bounded wait) and closes once the coat is
// the player's alone, telling every machine to recolour the arms.
#include "ob_wappen.h"

#include <cstddef>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_internal.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "main_rounds.h"
#include "pw.h"
#include "sv_box.h"
#include "sv_hover.h"
#include "sv_master.h"
#include "sv_panel.h"

namespace {

constexpr int TXT_TITLE = 133, TXT_OK = 127, SYS_WAPPEN = 13, SYS_BODY = 124, WAIT_STEPS = 600;

PlayerRecord* me() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

void loop() { ob_ChooseWappen(); }

}  // namespace

int ob_WappenTaken(const PlayerRecord* viewer, int32_t wappen) {
  for (int s = 0; s < GM_PLAYERS; s++) {
    const PlayerRecord& q = gm_Players[s];
    if (q.Slot == GM_NO_SLOT || &q == viewer || q.Kind < 5 || q.Kind > 7) continue;
    if (q.Wappen == wappen) return 1;
  }
  return 0;
}

int ob_ChooseWappen() {
  static int open;
  if (open) return -1;   // the loop's own entry on the frame stack
  PlayerRecord* p = me();
  if (!p) return -1;
  const int form = d2_LoadForm(0, 0, "misc\\choosewappen");
  if (form <= 0) {
    err_Message("ob_ChooseWappen(): the form \"misc\\choosewappen\" cannot be loaded");
    return -1;
  }
  open = 1;
  d2_CenterForm(form);
  sv_SetFormMargins(d2_GetFormWindow(form, 0));
  sv_ResetScreen();
  d2_SetForm(form, 1);
  io_Text(TXT_TITLE);
  const int win = d2_GetFormWindow(form, 2);
  int arms[OB_WAPPEN_COUNT];
  const int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < OB_WAPPEN_COUNT; i++) {
    arms[i] = win >= 0 ? d2_AddObject(10 + 48 * i, 120, OB_WAPPEN_FIRST + i, win) : -1;
    if (arms[i] < 0) continue;
    d2_Objects[arms[i]].button = 1;
    d2_Objects[arms[i]].hoverable = 1;
    if (group >= 0) d2_AddRadioButton(group, arms[i]);
  }
  if (group >= 0) d2_SetRadioGroup(group, -1);
  d2_SetForm(form, 3);
  const int first = io_Text("$Z%ia[%s]", TXT_OK);
  const int ok = first >= 0 ? d2_GetWindowObject(form, 3, first) : -1;
  int result = -1;
  const bool nobody = pw_IsHeadless() && (main_RoundDriverOn() || main_NetRoundDriverOn());
  while (MASTER(loop, MF_SET_PANEL)) {
    for (int i = 0; i < OB_WAPPEN_COUNT; i++)
      if (arms[i] >= 0) d2_EnableObject(arms[i], !ob_WappenTaken(p, OB_WAPPEN_FIRST + i));
    if (group >= 0) d2_UpdateRadioGroup(group);
    int chosen = group >= 0 ? d2_RadioGroups[group].selected : -1;
    d2_EnableObject(ok, chosen >= 0 && chosen < OB_WAPPEN_COUNT);
    if (nobody) {
      // The headless rounds have nobody to choose: the player takes the
      // first coat of arms nobody else bears, the way a choice goes.
      chosen = -1;
      for (int i = 0; i < OB_WAPPEN_COUNT && chosen < 0; i++)
        if (!ob_WappenTaken(p, OB_WAPPEN_FIRST + i)) chosen = i;
      if (chosen < 0) {
        err_Message("ob_ChooseWappen(): every coat of arms is borne by another family");
        sv_MasterLeave = 1;
        continue;
      }
    } else if (d2_Clicked != D2_ID_OK || chosen < 0 || chosen >= OB_WAPPEN_COUNT) {
      continue;
    }
    const int32_t wappen = OB_WAPPEN_FIRST + chosen;
    int slot = -1;
    if (cm_BeginFieldPatch(p, p->PlayerID) && !cm_AddFieldSet(4, 1, offsetof(PlayerRecord, Wappen), &wappen))
      slot = cm_RequestSetFields();
    for (int i = 0; slot >= 0 && cm_GetRequestState(slot) == CM_PENDING && i < WAIT_STEPS && !main_QuitProgram; i++)
      sv_NetworkStep();
    if (slot < 0 || cm_GetRequestState(slot) != CM_DONE) {
      err_Message("ob_ChooseWappen(): the coat of arms was not set");
      continue;
    }
    // Two players may have chosen the same at once: the one who finds it
    // taken chooses again.
    if (ob_WappenTaken(p, p->Wappen)) continue;
    uint8_t body[SYS_BODY] = {};
    const int32_t who = p->Slot;
    memcpy(body, &who, 4);
    cm_RequestSysMessage(SYS_WAPPEN, body, SYS_BODY);
    result = chosen;
    sv_MasterLeave = 1;
  }
  if (group >= 0) d2_KillRadioGroup(group);
  d2_CloseForm(form);
  open = 0;
  return result;
}
