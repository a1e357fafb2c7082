// The mission dialogs of a new game: the choice of a group, of a mission
// of the group and its description to confirm; and the description of
// every mission a person holds.
#include <cstdio>

#include "auf.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "sb.h"
#include "snd.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "txt.h"

namespace {

// The TX_ values are text numbers. MAX_GROUP_ROWS bounds the arrays in auf_ChooseAuftrag(), and
// ROW_STEP is the distance between button rows: row 3 lies at 8 + 34 * 3 = 110.
enum {
  TX_GROUP_QUESTION = 5851, TX_FREE_PLAY = 5853, TX_SHARED_GROUP = 5859, TX_MISSION_QUESTION = 5860,
  TX_OK = 6328, TX_CANCEL = 6329, KEY_ESCAPE = 1, MAX_GROUP_ROWS = 16, ROW_STEP = 34,
};

// Each modal loop is known by its function's address: the bodies differ,
// so that no two loops are folded into one function by the optimiser.
volatile int loop_mark;
void history_loop() { loop_mark = 1; }
void mission_loop() { loop_mark = 2; }
void detail_loop() { loop_mark = 3; }

// Turns the clicked object's pointer into its index in d2_Objects, the form in which button
// handles are kept. Buttons that could not be opened are -1 too, so callers must test for o >= 0
// before they compare.
int clicked_object() {
  return d2_Clicked != -1 && d2_ClickedObject ? static_cast<int>(d2_ClickedObject - d2_Objects) : -1;
}
bool leaving() { return di_Buttons[DI_RCLICK] || di_Key == KEY_ESCAPE || d2_Clicked == D2_ID_CANCEL; }

int button(int y, const char* text, int window) {
  const int b = d2_OpenButton(16, y, d2_FindBank("_BUTTON_MENU"), text ? text : "", window);
  // Leaves a margin of 16 on both sides: a window 300 wide gets a button of 268.
  if (b >= 0) d2_SetObjectWidth(b, d2_Windows[window].width - 32);
  return b;
}

// "special\mission" with the mission's texts in window 1: the description
// and, when asked, the OK and cancel buttons. 1 for OK, 0 else.
int show_mission(int id, uint32_t flags, bool ask) {
  const AuftragDef* def = auf_GetAuftragDef(id);
  if (!def) {
    err_Messagef("auf_ShowAuftragDetail(): no mission %i", id);
    return 0;
  }
  const int form = d2_LoadForm(0, 0, "special\\mission");
  if (form <= 0) {
    err_Message("auf_ShowAuftragDetail(): the form \"special\\mission\" could not be loaded");
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  // A mission's texts follow one another: def->text is the caption used in the list, the next one
  // the description. Passing it through "%s" keeps percent signs in the text from being read as
  // formats.
  io_Text("%s", txt_Get(def->text + 1));
  // OK, and cancel when the player is asked, as buttons below the text.
  int buttons[2] = {-1, -1};
  const char* captions[2] = {txt_Get(TX_OK), txt_Get(TX_CANCEL)};
  const int row = d2_GetFormWindow(form, 2);
  // Without a question only the OK button is made and buttons[1] stays -1, which the click test
  // below never matches.
  if (row >= 0) sv_CreateButtonRow(row, 0, buttons, ask ? 2 : 1, captions);
  // The mission is read out as it is shown.
  char speech[40];
  // The number is padded to two digits, so 7 becomes "07" at the end of the name.
  snprintf(speech, sizeof speech, "_AUFTRAEGE_VERGABE_HS_%.2d", static_cast<int>(def->speech_assign));
  sb_Voice* voice = snd_PlayVoice(SND_SPK_PLAIN, nullptr, speech, -1);
  int result = 0;
  while (MASTER(detail_loop, flags)) {
    const int o = clicked_object();
    if (leaving() || (o >= 0 && o == buttons[1])) {
      // Only a request to end: the loop is left when MASTER is evaluated again, so the clean-up
      // below runs on every way out.
      sv_MasterLeave = 1;
    } else if (o >= 0 && o == buttons[0]) {
      result = 1;
      sv_MasterLeave = 1;
    }
  }
  // The speech may have ended by itself, so it is stopped only while it still plays.
  if (voice && sb_SamplePlaying(voice)) sb_StopSample(voice, 25);
  d2_CloseForm(form);
  return result;
}

}  // namespace

void auf_ShowAuftrag(int id, uint32_t flags) { show_mission(id, flags, false); }

int auf_ShowAuftragDetail(int id, uint32_t flags) { return show_mission(id, flags, true); }

// Lists the missions of the group and returns the one confirmed in its description. Declining a
// description leads back to the list; leaving the list returns AUF_NO_MISSION.
int auf_ChooseAuftrag(int group) {
  const int form = d2_LoadForm(0, 0, "special\\CHOOSE_MISSION");
  if (form <= 0) {
    err_Message("auf_ChooseAuftrag(): the form \"special\\CHOOSE_MISSION\" could not be loaded");
    return AUF_NO_MISSION;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text(static_cast<int>(TX_MISSION_QUESTION));
  const int list = d2_GetFormWindow(form, 2);
  int rows[MAX_GROUP_ROWS], buttons[MAX_GROUP_ROWS], n = 0;
  const int group_radio = d2_CreateRadioGroup(0);
  // Missions beyond the sixteenth are not listed. Without a list window there are no rows, and the
  // dialog can only be left.
  for (const AuftragDef* r = auf_NextAuftragInGruppe(group, nullptr); r && n < MAX_GROUP_ROWS && list >= 0;
       r = auf_NextAuftragInGruppe(group, r)) {
    rows[n] = r->id;
    buttons[n] = button(8 + ROW_STEP * n, txt_Get(r->text), list);
    if (buttons[n] >= 0 && group_radio >= 0) d2_AddRadioButton(group_radio, buttons[n]);
    // The row counts even when its button failed, so that rows[i] and buttons[i] keep belonging
    // together.
    ++n;
  }
  const uint32_t flags = sv_MasterFlags;
  int result = AUF_NO_MISSION;
  while (MASTER(mission_loop, flags)) {
    if (group_radio >= 0) d2_UpdateRadioGroup(group_radio);
    if (leaving()) {
      sv_MasterLeave = 1;
      // Skips the click handling, so that a click which leaves the dialog does not also pick a
      // mission.
      continue;
    }
    const int o = clicked_object();
    for (int i = 0; i < n && o >= 0; ++i) {
      if (buttons[i] != o) continue;
      // The list is hidden while the description runs its own modal loop and comes back whatever
      // the answer was.
      d2_ShowForm(form, 0);
      const int confirmed = auf_ShowAuftragDetail(rows[i], flags);
      d2_ShowForm(form, 1);
      if (confirmed) {
        result = rows[i];
        sv_MasterLeave = 1;
      }
    }
  }
  if (group_radio >= 0) d2_KillRadioGroup(group_radio);
  d2_CloseForm(form);
  return result;
}

// The outer step of the choice: a group picked here opens auf_ChooseAuftrag(), and this dialog
// stays until a mission is confirmed, free play is picked or the player backs out.
int auf_ChooseHistorie() {
  const int form = d2_LoadForm(0, 0, "Menu\\CHOOSEHISTORY");
  if (form <= 0) {
    err_Message("auf_ChooseHistorie(): the form \"Menu\\CHOOSEHISTORY\" could not be loaded");
    return AUF_NO_MISSION;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(static_cast<int>(TX_GROUP_QUESTION));
  const int w = d2_GetFormWindow(form, 1);
  // Free play, the five groups, and the shared group of a game of several
  // players.
  const int count = cm_HumanPlayers >= 2 ? 7 : 6;
  int buttons[7] = {-1, -1, -1, -1, -1, -1, -1};
  const int group = d2_CreateRadioGroup(0);
  for (int i = 0; i < count && w >= 0; ++i) {
    buttons[i] = button(8 + ROW_STEP * i, txt_Get(i < 6 ? TX_FREE_PLAY + i : TX_SHARED_GROUP), w);
    // The button of the shared group stays outside the radio group, which holds only the first
    // six.
    if (i < 6 && buttons[i] >= 0 && group >= 0) d2_AddRadioButton(group, buttons[i]);
  }
  if (group >= 0) d2_SetRadioGroup(group, 0);
  const uint32_t flags = sv_MasterFlags;
  int result = AUF_NO_MISSION;
  while (MASTER(history_loop, flags)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (leaving()) {
      sv_MasterLeave = 1;
      continue;
    }
    const int o = clicked_object();
    int which = -1;
    for (int i = 0; i < count && o >= 0; ++i)
      if (buttons[i] == o) which = i;
    // Most passes bring no click on a row; without this test -1 would go on to be taken for a
    // group.
    if (which < 0) continue;
    if (which == 0) {
      // Free play needs no second dialog: it clears the mode and returns 0, which differs from the
      // AUF_NO_MISSION of backing out.
      auf_SetModus(AUF_MODE_NONE);
      result = 0;
      sv_MasterLeave = 1;
      continue;
    }
    // Rows 1 to 5 become modes 0 to 4 and the shared group mode 5. The mode has to be set before
    // auf_ChooseAuftrag(), which takes its group from auf_GetModus().
    auf_SetModus(which == 6 ? 5 : which - 1);
    d2_ShowForm(form, 0);
    const int id = auf_ChooseAuftrag(auf_GetModus());
    d2_ShowForm(form, 1);
    // Backing out of the mission list keeps this dialog open for another group.
    if (id != AUF_NO_MISSION) {
      result = id;
      sv_MasterLeave = 1;
    }
  }
  if (group >= 0) d2_KillRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

// Shows the person's missions one after the other, each in its own modal loop, and returns their
// number. Entries with id 0 are unused.
int auf_ShowAuftraege(int32_t person_id) {
  const uint32_t flags = sv_MasterFlags | 0x80;
  int shown = 0;
  for (int i = 0; i < AUF_ACTIVE; ++i) {
    const ActiveAuftrag& a = auf_Aktive[i];
    if (!a.id || a.person != person_id) continue;
    show_mission(a.id, flags, false);
    ++shown;
  }
  return shown;
}
