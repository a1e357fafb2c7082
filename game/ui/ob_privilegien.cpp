// The privileges panel: what the current player may do by his offices,
// titles and circumstances, one line per privilege that the dispatcher
// describes, on a page of his own and a page of the person he blackmails.
// A click hands the privilege to the same dispatcher, whose handler opens
// its dialog or acts.
#include "ob_privilegien.h"

#include <cstddef>
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "main.h"
#include "ob.h"
#include "prv.h"
#include "sv_view.h"
#include "tb.h"
#include "ui_frame.h"

namespace {

// Runs the panel as one loop around the frame step. At intervals each privilege is asked for its
// answer in an asking mode, and a changed answer triggers a redraw, which asks again for the texts
// and ties each usable line's button to its id. A click is traced back from the hovered object to
// that id and dispatched in a using mode. One request record serves all these calls, so its mode
// and victim must be set before each round.
enum : uint32_t { kPanelFlags = 0x657C7, kMessageFlags = 0x677C7 };
constexpr int TXT_OWN_PAGE_BUTTON = 6373, TXT_BLACKMAIL_PAGE_BUTTON = 6372, TXT_OWN_TITLE = 6374,
              TXT_BLACKMAIL_TITLE = 6375, TXT_ABSENT = 6376, CHECK_TICKS = 500, HE_ERPRESSUNG_TYPE = 69;

volatile int g_sink;
void PanelLoop() { g_sink = 1; }

// False when the form or its window is missing, so callers skip their output instead of writing
// into whichever window was set before.
bool To(int f, int n) { return f >= 0 && d2_GetFormWindow(f, n) >= 0 && d2_SetForm(f, n); }

}  // namespace

int (*ob_PrivDispatch)(int id, PlayerRecord* person, PrivRequest* request) = prv_Dispatch;

// Data holds the blackmailer's id at offset 0 and the victim's at 4. A record whose victim is
// unknown or dead is passed over and the search goes on, so null means that no living victim is
// left.
PlayerRecord* ob_FindBlackmailed(const PlayerRecord* p) {
  if (!p) return nullptr;
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, HE_ERPRESSUNG_TYPE); h; h = he_fn_Handlung()) {
    if (he_GetI32(h->Data, 0) != p->PlayerID) continue;
    PlayerRecord* v = gm_GetPlayerById(he_GetI32(h->Data, 4));
    if (v && v->Alive) return v;
  }
  return nullptr;
}

namespace {
enum { KEY_O = 24, KEY_T = 20, DEV_POINTS = 40, DEV_TITLE = 7 };
// The developers' keys of the panel (with GOD_MODE): O puts the player into
// the next seat of the town's offices, T raises the title to the highest and
// gives action points, so that every privilege's dialog can be tried. Both
// go out as commands like any change of the model.
void dev_keys(PlayerRecord* me) {
  if (!main_GodMode || !me) return;
  if (di_Key == KEY_O) {
    // Static, so that each press goes on from the seat reached last; from -1 the first one tried
    // is seat 0.
    static int seat = -1;
    for (int i = 0; i < AMT_SEATS; i++) {
      seat = (seat + 1) % AMT_SEATS;
      const int type = amt_SeatType(seat);
      if (type >= 10 && type <= 27 && type != me->Amt) break;
    }
    amt_RequestOfficeChange(seat, me, 0);
  } else if (di_Key == KEY_T) {
    const uint8_t title = DEV_TITLE;
    const int at = static_cast<int>(offsetof(PlayerRecord, Stand));
    // The patch goes out only if it was begun and the field was added, which a zero result
    // reports; the points are requested either way.
    if (cm_BeginFieldPatch(nullptr, me->PlayerID) && !cm_AddFieldSet(1, 1, at, &title)) cm_RequestSetFields();
    cm_RequestAddActionPoints(me->PlayerID, DEV_POINTS);
  }
}
}  // namespace

void ob_Privilegien(int) {
  PlayerRecord* me = he_CurrentPlayer();
  if (!me) return;
  if (me->Kerker || gm_IsInKerker(me)) {
    char text[512];
    io_TextToBuffer(text, TXT_ABSENT);
    prv_SizeMessage(text, 0, kMessageFlags);
    return;
  }
  if (!FTIsActionAllowed(FT_ACT_PRIVILEGES)) return;
  if (!ui_Frame.master || !ui_Frame.leave) {
    err_Message("ob_Privilegien(): the frame step is not connected");
    return;
  }
  // Paired with the same event carrying 1 at the end; the failed load below has to send that one
  // too.
  FTOnEvent(FT_EVT_PRIVILEGES, nullptr, 0, 0);
  const int f = d2_LoadForm(0, 0, "panel\\privilegien");
  if (f < 0) {
    err_Message("ob_Privilegien(): the form panel\\privilegien could not be loaded");
    FTOnEvent(FT_EVT_PRIVILEGES, nullptr, 1, 0);
    return;
  }
  d2_SetMouseCursor(0, 0);
  d2_CenterForm(f);
  PrivRequest request{};
  int page = OB_PRIV_PAGE_OWN;
  int32_t answers[PRV_COUNT];
  int buttons[PRV_COUNT];
  for (int i = 0; i < PRV_COUNT; i++) {
    answers[i] = 1;
    buttons[i] = -1;
  }
  int page_button = -1;
  PlayerRecord* victim = nullptr;
  bool redraw = true, known = false;
  uint32_t next_check = 0;
  const int list = d2_GetFormWindow(f, 2);
  while (ui_Frame.master(PanelLoop, kPanelFlags)) {
    const uint32_t now = tb_Ticks;
    // The signed difference keeps working when the tick counter wraps: with next_check at
    // 0xFFFFFFFA and now at 5 it is 11, so the check is due. A pending redraw forces the check as
    // well.
    if (redraw || (int32_t)(now - next_check) >= 0) {
      next_check = now + CHECK_TICKS;
      // The search runs only with the flag set or while the last check had a victim.
      PlayerRecord* found = (me->Flags456 & PRV_F_BLACKMAILS) || known ? ob_FindBlackmailed(me) : nullptr;
      // A new or lost victim leads back to the own page, since the lines and buttons drawn so far
      // belong to the old one.
      if (found != victim || (!found && (page == OB_PRIV_PAGE_BLACKMAIL || page_button >= 0))) {
        page = OB_PRIV_PAGE_OWN;
        redraw = true;
      }
      victim = found;
      known = found != nullptr;
      request.victim = victim;
      request.mode = page == OB_PRIV_PAGE_OWN ? PRV_ASK : PRV_ASK_VICTIM;
      for (int id = 0; id < PRV_COUNT; id++) {
        const int a = ob_PrivDispatch(id, me, &request);
        if (a != answers[id]) redraw = true;
        answers[id] = a;
      }
    }
    if (redraw) {
      redraw = false;
      if (list >= 0) {
        d2_ClearWindow(list, 1);
        d2_Windows[list].scroll_y = 0;
      }
      if (page == OB_PRIV_PAGE_BLACKMAIL && !victim) page = OB_PRIV_PAGE_OWN;
      if (To(f, 3)) io_Text("$C");
      page_button = -1;
      if (To(f, 1)) io_Text("$C$Z%s", page == OB_PRIV_PAGE_OWN ? TXT_OWN_TITLE : TXT_BLACKMAIL_TITLE);
      if (victim && To(f, 3)) {
        char label[256];
        io_TextToBuffer(label, page == OB_PRIV_PAGE_OWN ? TXT_OWN_PAGE_BUTTON : TXT_BLACKMAIL_PAGE_BUTTON,
                        (int)victim->Slot);
        const int first = io_Text("$Z%ia[%s]", label);
        page_button = first >= 0 ? d2_GetWindowObject(f, 3, first) : -1;
      }
      request.mode = page == OB_PRIV_PAGE_OWN ? PRV_ASK : PRV_ASK_VICTIM;
      request.victim = victim;
      int lines = 0;
      for (int id = 0; id < PRV_COUNT; id++) {
        buttons[id] = -1;
        // Cleared before each call, so that a handler that writes no text can't show the previous
        // privilege's line.
        memset(request.text, 0, sizeof request.text);
        const int a = ob_PrivDispatch(id, me, &request);
        answers[id] = a;
        const bool usable = a == (page == OB_PRIV_PAGE_OWN ? PRV_OWN : PRV_VIA_VICTIM);
        // A blocked privilege is still listed on the own page, but its button is disabled and its
        // id keeps -1, so a click on it finds nothing.
        const bool held = page == OB_PRIV_PAGE_OWN && a == PRV_BLOCKED;
        if ((!usable && !held) || !To(f, 2)) continue;
        request.text[PRV_TEXT - 1] = 0;
        const int first = io_Text(lines ? "$A%ia[%s]" : "%ia[%s]", request.text);
        const int b = first >= 0 ? d2_GetWindowObject(f, 2, first) : -1;
        if (b >= 0 && held) d2_EnableObject(b, 0);
        buttons[id] = usable ? b : -1;
        lines++;
      }
      const int scroll = d2_GetFormWindow(f, 4);
      if (scroll >= 0) {
        // Emptied at every redraw, so the scroll buttons vanish once the list is short enough.
        d2_ClearWindow(scroll, 1);
        if (lines > OB_PRIV_LINES_WITHOUT_SCROLL && list >= 0)
          d2_CreateTitleButtons(-1, -1, scroll, list, d2_BankMisc);
      }
    }
    if (di_Buttons[DI_RCLICK]) {
      ui_Frame.leave();
      continue;
    }
    dev_keys(me);
    if (d2_Clicked == -1) continue;
    if (page_button >= 0 && d2_HoverObject == page_button && victim) {
      page = page == OB_PRIV_PAGE_OWN ? OB_PRIV_PAGE_BLACKMAIL : OB_PRIV_PAGE_OWN;
      redraw = true;
      continue;
    }
    for (int id = 0; id < PRV_COUNT; id++) {
      if (buttons[id] < 0 || d2_HoverObject != buttons[id]) continue;
      // The panel takes no input while the handler may have its own dialog open.
      d2_EnableForm(f, 0);
      request.mode = page == OB_PRIV_PAGE_OWN ? PRV_USE : PRV_USE_VICTIM;
      request.victim = victim;
      const int a = ob_PrivDispatch(id, me, &request);
      request.mode = page == OB_PRIV_PAGE_OWN ? PRV_ASK : PRV_ASK_VICTIM;
      d2_EnableForm(f, 1);
      if (a & PRV_CHANGED) {
        // Only bits 2 and 8 of the result are kept as the answer; the redraw then asks all
        // privileges anew, as using one may change what others answer.
        answers[id] = a & 0x0A;
        redraw = true;
      }
      break;
    }
  }
  d2_CloseForm(f);
  FTOnEvent(FT_EVT_PRIVILEGES, nullptr, 1, 0);
}
