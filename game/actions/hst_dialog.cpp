// The chronicle at the round start: every machine takes the same seed for
// the replacements' random picks, then the entries due are shown one after
// another on the parchment scroll.
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "err.h"
#include "gm.h"
#include "he_session.h"
#include "hst.h"
#include "io.h"
#include "main.h"
#include "nt.h"
#include "os.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_session.h"

namespace {
enum { SEED_MESSAGE = 5, SYSMSG_BODY = 124, TITLE_TEXT = 3347, CTRL_NEXT = 1210,
       CHRONICLE_FLAGS = 417927 };
static_assert((uint32_t)CHRONICLE_FLAGS == (uint32_t)MF_SET_CHRONICLE);

char s_date[HST_DATE_SIZE];
char s_text[HST_TEXT_SIZE];

int next(bool game, int run_commands) {
  return game ? hst_NextFakeEntry(s_date, sizeof s_date, s_text, sizeof s_text, run_commands)
              : hst_NextRealEntry(s_date, sizeof s_date, s_text, sizeof s_text);
}

void write_window(int form, int n, TextId text, const char* arg) {
  if (!d2_SetForm(form, n)) return;
  if (arg) io_Text(text, arg);
  else io_Text(text);
}

// The scroll with the entry fetched last; the form, or -1 when it could
// not be opened.
int open_scroll() {
  const int form = sv_ShowScroll();
  if (form < 0) {
    err_Message("hst_ShowEntries(): the parchment scroll could not be opened");
    return -1;
  }
  d2_SetMouseCursor(0, 0);
  write_window(form, 2, TITLE_TEXT, nullptr);
  d2_CreateTitleButtons(-1, -1, d2_GetFormWindow(form, 2), d2_GetFormWindow(form, 1), d2_BankMisc);
  write_window(form, 3, io_Literal("$C$Z$[%s$]"), s_date);
  write_window(form, 1, io_Literal("$C%s"), s_text);
  return form;
}

void chronicle_loop() {}

int show_entries(bool game, int run_commands) {
  int r = next(game, run_commands);
  if (r != HST_SHOW) return r;
  if (open_scroll() < 0) return r;
  // The loop is left through the frame step, so that it leaves the loop
  // stack as it found it.
  while (MASTER(chronicle_loop, CHRONICLE_FLAGS)) {
    sv_AnimateScroll();
    bool done = main_QuitProgram != 0;
    if (!done && d2_Clicked == CTRL_NEXT) {
      // Each entry gets a fresh scroll, started unscrolled.
      sv_HideScroll();
      r = next(game, run_commands);
      done = r != HST_SHOW || open_scroll() < 0;
    }
    if (done && sv_MasterLeave == 0) sv_MasterLeave = 1;
  }
  sv_HideScroll();
  return r;
}
}  // namespace

int hst_ShowRealEntries() { return show_entries(false, 0); }
int hst_ShowFakeEntries(int run_commands) { return show_entries(true, run_commands); }

int hst_RoundStart(int run_commands) {
  const bool leading = nt_Socket == -1 || (cm_NetGameFlags & 8) != 0;
  if (leading) {
    uint8_t body[SYSMSG_BODY];
    memset(body, 0, sizeof body);
    const int32_t seed = (int32_t)gm_ClockSeed();
    memcpy(body, &seed, sizeof seed);
    // This machine cannot have seen its own message yet: it waits for it
    // like the others, even when the round screen did not ask to.
    hst_SetSeedWait();
    if (cm_RequestSysMessage(SEED_MESSAGE, body, sizeof body) < 0) {
      if (nt_Failed) return nt_Failed;
      err_Message("hst_RoundStart(): the seed message could not be posted");
      hst_ClearSeedWait();
    }
  }
  // A local game runs its own message within a step or two; one that has
  // not after this many steps never will, and the round goes on unseeded.
  enum { LOCAL_STEPS = 1000 };
  for (int steps = 0; hst_WaitForSeed && !main_QuitProgram; ++steps) {
    if (nt_Failed) return nt_Failed;
    if (nt_Socket == -1 && steps >= LOCAL_STEPS) {
      err_Message("hst_RoundStart(): the seed message was not run");
      hst_ClearSeedWait();
      break;
    }
    sv_NetworkStep();
  }
  if (nt_Failed) return nt_Failed;
  if (hst_Mode == HST_HISTORIC) return hst_ShowRealEntries();
  if (hst_Mode == HST_GAME) return hst_ShowFakeEntries(run_commands);
  return hst_Mode;
}
