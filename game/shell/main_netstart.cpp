// What the shell lends to the start of a network game: the status line of
// the network loading form, the player dialogs with their backdrop scene and
// the number of players of the session.
#include <cstdio>

#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3t.h"
#include "err.h"
#include "cm.h"
#include "io.h"
#include "lc_netstart.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "main_rounds.h"
#include "main_session.h"

namespace {

int s_backdrop_universe = -1;
int s_previous_universe = 0;

void copy_name(char* out, const char* in) {
  snprintf(out, INIT_NAME_MAX + 1, "%.*s", (int)INIT_NAME_MAX, in ? in : "");
}

}  // namespace

void main_NetzStatus(int text, int players) {
  if (main_LoadingForm < 0 || !d2_SetForm(main_LoadingForm, 2)) return;
  d2_ClearWindow(d2_CurrentWindow, 0);
  char line[256];
  io_TextToBuffer(line, (TextId)text, players);
  io_Text("$C%s", line);
  d2_ShowScreen();
}

int main_NetChoosePlayer(init_NetPlayer* rec) {
  PlayerStartRecord& r = main_StartRecord;
  // Rounds driven without a display (ORVEK_ROUNDS): nobody can answer the
  // dialogs, so the player is the one the settings name, of the profession
  // BERUF= names.
  if (main_NetRoundDriverOn()) {
    main_ScriptedNetPlayer(rec);
    return 1;
  }
  // The dialog starts from the identity the network start read; its own
  // reading of the settings gives the same names.
  if (!main_ChoosePlayer(198, 0)) return 0;
  if (!main_ChooseProfession((uint32_t)198)) return 0;
  rec->wappen = r.wappen;
  rec->sex = r.sex;
  rec->faith = r.faith;
  rec->beruf = r.beruf;
  copy_name(rec->first_name, r.first_name);
  copy_name(rec->family_name, r.family_name);
  return 1;
}

void main_NetBackdrop(int show) {
  if (show) {
    s_previous_universe = d3_CurUniverse;
    s_backdrop_universe = d3_CountUniverses();
    if (main_LoadingForm >= 0) d2_ShowForm(main_LoadingForm, 0);
    if (s_backdrop_universe < 0) return;  // the dialogs run over the bare screen
    d3_SelectUniverse(s_backdrop_universe);
    if (!main_LoadSceneFile || !main_LoadSceneFile("scenes/*network.ed3"))
      err_Message("main_NetBackdrop(): the backdrop \"scenes/*network.ed3\" could not be loaded");
    return;
  }
  if (s_backdrop_universe >= 0) {
    d3_SelectUniverse(s_backdrop_universe);
    d3_ClearUniverse();
    d3_SelectUniverse(s_previous_universe);
  }
  s_backdrop_universe = -1;
  if (main_LoadingForm >= 0) d2_ShowForm(main_LoadingForm, 1);
  d2_ClearScreen();
  d2_ShowScreen();
}

// The host knows the count it chose; the others learn it from the host's
// system message, and before that count themselves alone.
int main_NetPlayers() {
  if (main_ServerStart.humans) return main_ServerStart.humans;
  if (cm_HumanPlayers > 0) return cm_HumanPlayers;
  return main_PlayerCount;
}
