// Message boxes: a form of the "misc" folder filled with one formatted text,
// centred, run as a modal loop on the frame step until a button, Escape or a
// right click ends it. The pointer and the keys move a selection among the
// buttons of the box's text window.
#include "sv_box.h"

#include "d2.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main_rounds.h"
#include "main_session.h"
#include "pw.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"
#include "ui_frame.h"

namespace {

enum { BOX_PLAIN, BOX_CUT, BOX_GREEN, BOX_QUESTION, BOX_KINDS };
// One flag per kind: a second box of the same kind returns 0 at once, while a different kind may
// open on top.
uint8_t s_Open[BOX_KINDS];
enum : uint32_t { LOOP_FLAGS_FIXED = 0x717C6, LOOP_FLAGS_CLEARED = 0x38 };

// Each box is a loop of its own on the loop stack.
volatile int g_sink;
// Each body stores a different number in a volatile, so the four stay distinct functions with
// addresses of their own. kLoops lists them in the order of the BOX_ kinds.
void loop_plain() { g_sink = 1; }
void loop_cut() { g_sink = 2; }
void loop_green() { g_sink = 3; }
void loop_question() { g_sink = 4; }
const sv_LoopFn kLoops[BOX_KINDS] = {loop_plain, loop_cut, loop_green, loop_question};

// The mask drops the flags a caller does not support, and the first match wins: AUTOSIZE with BIG
// loads the autosize form.
const char* FormName(int flags, int known) {
  flags &= known;
  if (flags & SV_BOX_AUTOSIZE) return "misc\\Messagebox_Autosize";
  if (flags & SV_BOX_BIG) return "misc\\Messagebox_BIG";
  if (flags & SV_BOX_VERY_BIG) return "misc\\Messagebox_VERY_BIG";
  if (flags & SV_BOX_NONE_PERGA) return "misc\\Messagebox_NONE_PERGA";
  return "misc\\Messagebox";
}

uint32_t LoopFlags(int flags) {
  return (flags & SV_BOX_FIXED_FLAGS) ? LOOP_FLAGS_FIXED : (sv_MasterFlags & ~LOOP_FLAGS_CLEARED);
}

// Every object of the text window but its child windows, one radio group.
int ChoiceGroup(int window) {
  // An unusable window still yields the new group, only empty; Run kills it like a filled one.
  int g = d2_CreateRadioGroup(0);
  if (g < 0 || window < 0 || window >= D2_MAX_WINDOWS || !d2_Windows[window].in_use) return g;
  const d2_Window& w = d2_Windows[window];
  for (int i = 0; i < w.object_count; i++) {
    int o = w.objects[i];
    if (o >= 0 && o < D2_MAX_OBJECTS && d2_Objects[o].in_use && d2_Objects[o].kind != D2_KIND_WINDOW)
      d2_AddRadioButton(g, o);
  }
  // The first button starts selected, so confirming without moving answers 1.
  d2_SetRadioGroup(g, 0);
  return g;
}

// A form of 0, or -1 in the other handles, means it was not made; Pass and Run test for that
// before each use.
struct Box {
  int kind;
  int flags;
  int form = 0;
  int text_window = -1;
  int group = -1;
  int slider = -1;
  int32_t start = 0;
};

// The slider only shows the time. Without SV_BOX_TIMEOUT it fills up and the box stays open.
void OpenCountdown(Box& b, int y_from_bottom) {
  if (!(b.flags & SV_BOX_COUNTDOWN) || b.text_window < 0) return;
  const d2_Window& w = d2_Windows[b.text_window];
  b.slider = d2_OpenSlider(28, w.height - y_from_bottom, w.width - 64, 0, SV_BOX_TIMEOUT_TICKS, 114, 0x42, b.text_window);
}

// One pass of a box's loop after its frame: 1 while it goes on.
int Pass(Box& b, int* result) {
  if (b.group >= 0) d2_UpdateRadioGroup(b.group);
  if (b.flags & SV_BOX_TO_FRONT) d2_FormToFront(b.form);
  // Plain and cut boxes take a click only when the pointer is over their own text window; green
  // and question boxes take it anywhere.
  int over = d2_PointerWindow == b.text_window && b.text_window >= 0;
  int end = 0;
  int selected = b.group >= 0 ? d2_GetRadioGroup(b.group) : -1;
  switch (b.kind) {
    case BOX_PLAIN:
    case BOX_CUT:
      if (d2_Clicked == D2_ID_OK && over) {
        *result = selected + 1;
        end = 1;
      } else if (d2_Clicked == D2_ID_CANCEL && over) {
        *result = 0;
        end = 1;
      } else if (di_Key == 1) {
        *result = 0;
        end = 1;
      }
      break;
    case BOX_GREEN:
      if (d2_Clicked == D2_ID_OK) {
        *result = selected + 1;
        end = 1;
      } else if (d2_Clicked == D2_ID_CANCEL || di_Key == 1) {
        *result = 0;
        end = 1;
      }
      break;
    case BOX_QUESTION:
      // A question answers only 1 or 0, whatever is selected, and does not react to the Escape key
      // here.
      if (d2_Clicked == D2_ID_OK) {
        *result = 1;
        end = 1;
      } else if (d2_Clicked == D2_ID_CANCEL) {
        *result = 0;
        end = 1;
      }
      break;
  }
  // The result is left alone: it is still Run's 0, a cancel, unless a button set it in this same
  // pass.
  if (di_Buttons[DI_RCLICK]) end = 1;
  // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 makes 32
  // ticks.
  int32_t waited = (int32_t)(tb_Ticks - (uint32_t)b.start);
  if (b.slider >= 0) d2_SetValue(b.slider, 0, SV_BOX_TIMEOUT_TICKS, waited < 0 ? 0 : waited > SV_BOX_TIMEOUT_TICKS ? SV_BOX_TIMEOUT_TICKS : waited);
  // A timeout also leaves the result at 0, so callers cannot tell it from a cancel.
  if ((b.flags & SV_BOX_TIMEOUT) && waited > SV_BOX_TIMEOUT_TICKS) end = 1;
  return !end;
}

int Run(Box& b) {
  int result = 0;
  uint32_t loop_flags = LoopFlags(b.flags);
  s_Open[b.kind] = 1;
  // The headless rounds play the days on without anybody to answer a box
  // (a bankruptcy, an event's question): it closes at once, as cancelled.
  const bool nobody = pw_IsHeadless() && (main_RoundDriverOn() || main_NetRoundDriverOn());
  // The loop ends only when MASTER returns 0. A finished pass therefore asks for one level to be
  // left and calls MASTER again; a leave already pending is not overwritten, since it may reach
  // further.
  while (!nobody && MASTER(kLoops[b.kind], loop_flags)) {
    if (!Pass(b, &result) && sv_MasterLeave == 0) sv_MasterLeave = 1;
  }
  s_Open[b.kind] = 0;
  if (b.group >= 0) d2_KillRadioGroup(b.group);
  if (b.form > 0) d2_CloseForm(b.form);
  return result;
}

int PlainBox(int kind, intptr_t text, int flags) {
  Box b{kind, flags};
  b.start = (int32_t)tb_Ticks;
  // Tested before anything is loaded, so there is nothing to close on this way out.
  if (s_Open[kind]) return 0;
  int form = d2_LoadForm(0, 0, FormName(flags, SV_BOX_AUTOSIZE | SV_BOX_BIG | SV_BOX_VERY_BIG | SV_BOX_NONE_PERGA));
  // Without a form the box still runs: the text goes to whatever window is current.
  b.form = form > 0 ? form : 0;
  // Must agree with FormName: the NONE_PERGA form is loaded only when no size flag is set, and its
  // text belongs in window 1 instead of 0.
  int n = (flags & SV_BOX_NONE_PERGA) && !(flags & (SV_BOX_AUTOSIZE | SV_BOX_BIG | SV_BOX_VERY_BIG)) ? 1 : 0;
  if (b.form) d2_SetForm(b.form, n);
  io_Text(text);
  // Noted before d2_SetForm below selects window 0 again; the choice group, the countdown and Pass
  // all rely on this window.
  b.text_window = d2_CurrentWindow;
  if (b.form) d2_CenterForm(b.form);
  // The group takes the objects that exist at this moment, so it has to follow the text.
  b.group = ChoiceGroup(b.text_window);
  if (b.form) d2_SetForm(b.form, 0);
  OpenCountdown(b, 24);
  return Run(b);
}

int s_WaitForm;

}  // namespace

int sv_MessageBox(intptr_t text, int flags) { return PlainBox(BOX_PLAIN, text, flags); }
// Behaves like the plain box, but as a kind of its own it can open while a plain one is up.
int sv_MessageBoxCut(intptr_t text, int flags) { return PlainBox(BOX_CUT, text, flags); }

int sv_MessageBoxGreen(intptr_t title, intptr_t text, int flags) {
  Box b{BOX_GREEN, flags};
  b.start = (int32_t)tb_Ticks;
  if (s_Open[BOX_GREEN]) return 0;
  int form = d2_LoadForm(0, 0, "misc\\MessageBoxGreen");
  b.form = form > 0 ? form : 0;
  if (b.form) {
    // This form uses three windows: 0 gets the margins, 1 the title, if there is one, and 2 the
    // text with the choices.
    sv_SetFormMargins(d2_GetFormWindow(b.form, 0));
    if (title) {
      d2_SetForm(b.form, 1);
      io_Text(title);
    }
    d2_SetForm(b.form, 2);
  }
  io_Text(text);
  b.text_window = d2_CurrentWindow;
  if (b.form) d2_CenterForm(b.form);
  b.group = ChoiceGroup(b.text_window);
  if (b.form) d2_SetForm(b.form, 0);
  OpenCountdown(b, 24);
  return Run(b);
}

int sv_QuestionBox(intptr_t text, int flags) {
  Box b{BOX_QUESTION, flags & ~SV_BOX_NONE_PERGA};
  b.start = (int32_t)tb_Ticks;
  if (s_Open[BOX_QUESTION]) return 0;
  int form = d2_LoadForm(0, 0, FormName(flags, SV_BOX_AUTOSIZE | SV_BOX_BIG | SV_BOX_VERY_BIG));
  b.form = form > 0 ? form : 0;
  if (b.form) d2_SetForm(b.form, 0);
  io_Text(text);
  b.text_window = d2_CurrentWindow;
  if (b.form) d2_CenterForm(b.form);
  b.group = ChoiceGroup(b.text_window);
  if (b.form) d2_SetForm(b.form, 0);
  OpenCountdown(b, 32);
  return Run(b);
}

// Not modal: it returns the form number, or 0 when loading failed, and the form stays until
// sv_CloseWaitBox.
int sv_ShowWaitBox(intptr_t text, int flags) {
  // A wait box still open is reused with its old text; the new text is ignored. The in_use test
  // catches a form that was closed elsewhere.
  if (s_WaitForm > 0 && s_WaitForm < D2_MAX_FORMS && d2_Forms[s_WaitForm].in_use) {
    if (!(flags & SV_WAIT_HIDDEN)) d2_ShowForm(s_WaitForm, 1);
    return s_WaitForm;
  }
  s_WaitForm = 0;
  int form = d2_LoadForm(0, 0, FormName(flags, SV_BOX_BIG | SV_BOX_VERY_BIG));
  if (form <= 0) return 0;
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(text);
  if (flags & SV_WAIT_HIDDEN) d2_ShowForm(form, 0);
  s_WaitForm = form;
  // Runs a single frame without a loop of its own, so the box gets on screen before the caller
  // goes on working.
  MASTER(nullptr, sv_MasterFlags);
  return form;
}

void sv_CloseWaitBox() {
  if (s_WaitForm > 0) d2_CloseForm(s_WaitForm);
  // Forgetting the number makes a second call do nothing.
  s_WaitForm = 0;
}

void sv_ResetScreen() {
  d2_SetMouseCursor(0, 0);
  d2_ClearCursorItems();
  di_ClearInput();
  sv_SetStatusLine((intptr_t) "");
  d2_SetInfoText("");
  di_SetCursorArea(0, 0, d2_ScreenWidth - 8, d2_ScreenHeight);
  di_PointerFollow = 1;
}

void sv_ConnectInterfaceFrame() {
  ui_Frame.master = MASTER;
  ui_Frame.leave = [] {
    if (sv_MasterLeave == 0) sv_MasterLeave = 1;
  };
  ui_Frame.reset_screen = sv_ResetScreen;
  ui_Frame.flags = [] { return sv_MasterFlags; };
  ui_Frame.screenshot_path = main_NextScreenshotPath;
}

namespace {

enum {
  TEXT_NO_ACTION_POINTS = 116,
  TEXT_NO_CASH = 117,
  TEXT_NO_CASH_IN_HALL_TREASURY = 118,
  TEXT_NO_CASH_IN_TREASURY = 119,
  TEXT_BUILDING_BLOCKED = 120,
};

// The texts carry arguments, and a box formats its text without any: the
// text is expanded here first and the box shows the result.
template <class... A>
int ShowFormatted(int flags, int text, A... a) {
  // The buffer lives on this stack frame, which is enough because the box is modal and returns
  // only once it is closed.
  char buf[IO_BUFFER];
  io_TextToBuffer(buf, text, a...);
  return sv_MessageBox(io_Literal(buf), flags);
}

}  // namespace

// Needing 0 passes even without a person; otherwise a missing person fails like one with too few
// points. Having exactly enough passes.
int sv_CheckActionPoints(const PlayerRecord* person, int needed) {
  if (needed == 0) return 1;
  if (person && person->APLeft >= needed) return 1;
  ShowFormatted(0, TEXT_NO_ACTION_POINTS, needed);
  return 0;
}

int sv_CheckCash(PlayerRecord* person, int32_t amount, int town) {
  if (amount == 0) return 1;
  if (person && gm_GetListCurrency(gm_ListOf(person), town) >= amount) return 1;
  ShowFormatted(0, TEXT_NO_CASH, town);
  return 0;
}

int sv_CheckCashIn(const ObjektInst* container, gm_List list, int32_t amount, int town) {
  if (amount == 0) return 1;
  // A list without a head counts as holding nothing. The container only chooses the wording of the
  // refusal.
  if (list.head && gm_GetListCurrency(list, town) >= amount) return 1;
  int text = TEXT_NO_CASH;
  if (container && container->ObjProt == OBJ_HALL_TREASURY) text = TEXT_NO_CASH_IN_HALL_TREASURY;
  else if (container && container->ObjProt == OBJ_TREASURY) text = TEXT_NO_CASH_IN_TREASURY;
  ShowFormatted(SV_BOX_TIMEOUT, text, town);
  return 0;
}

// The answer is the reverse of the checks above: 1 means blocked, with the message already shown,
// and 0 means free to go on.
int sv_CheckGebBlocked(const GebaeudeInst* building) {
  if (!building) return 0;
  const PlayerRecord* p = gm_FindPlayerByGebaeude(building);
  // Bit 0 of a master's hour flags: he keeps the building to himself this hour.
  if (!p || !(p->MeisterState[0] & 1)) return 0;
  ShowFormatted(SV_BOX_NONE_PERGA, TEXT_BUILDING_BLOCKED, (int)p->Slot);
  return 1;
}
