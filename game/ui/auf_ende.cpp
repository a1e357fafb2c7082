// The end of a reached mission: the success sequence with the narrator and
// the mission's own speech, then how the game goes on: the next mission,
// free play or the end of the game. The claimed winner answers with system
// message 10, which clears the claim on every machine; the other players
// wait for that answer.
#include <cstdio>
#include <cstring>

#include "auf.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "cm.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "main.h"
#include "main_later.h"
#include "main_session.h"
#include "os.h"
#include "sb.h"
#include "snd.h"
#include "sv_master.h"
#include "sv_panel.h"
#include "sv_view.h"
#include "tb.h"
#include "txt.h"

namespace {

enum {
  TX_FREE_PLAY = 5853, TX_WON = 6058, TX_WON_SHARED = 6059, TX_BUTTON = 6060, TX_OTHER_WON = 6061,
  TX_NEXT = 6062, TX_GO_ON = 6063, TX_END = 6064, TX_NARRATOR = 6065, TX_SUCCESS = 6068, TX_HOW_ON = 6069,
  TX_OK = 6328,
  MSG_MODE = 9, MSG_ANSWER = 10, MSG_BODY = 124, REQ_PENDING = 0, REQ_DONE = 1,
  WAIT_STEPS = 8000, SILENT_STEP_TICKS = 250, ROW_STEP = 34, BUTTONS_Y = 96,
  FLAG_DIALOG = MF_DRAW, FLAG_SUCCESS = MF_VIEW_INPUT,
};

// Each modal loop is known by its function's address: the bodies differ,
// so that no two loops are folded into one function by the optimiser.
volatile int loop_mark;
void success_loop() { loop_mark = 1; }
void choice_loop() { loop_mark = 2; }
void wait_loop() { loop_mark = 3; }
void further_loop() { loop_mark = 4; }

int clicked_object() {
  return d2_Clicked != -1 && d2_ClickedObject ? static_cast<int>(d2_ClickedObject - d2_Objects) : -1;
}

bool network_game() { return (GameModeFlags & MAIN_MODE_NETWORK) != 0; }

const PlayerRecord* current_player() {
  if (main_CurPlayer < 0 || main_CurPlayer >= GM_PLAYERS) return nullptr;
  const PlayerRecord* p = &gm_Players[main_CurPlayer];
  return p->Slot == GM_NO_SLOT ? nullptr : p;
}

void stop_voice(sb_Voice*& v, int fade) {
  if (v && sb_SamplePlaying(v)) sb_StopSample(v, fade);
  v = nullptr;
}

// Posts a system message and runs network steps until it has run; 1 when
// it was done, 0 when refused or not run in time (reported).
int post_and_wait(int subtype, const uint8_t* body, const char* what) {
  const int r = cm_RequestSysMessage(subtype, body, MSG_BODY);
  if (r < 0) {
    err_Messagef("auf_HandleAuftragEnde(): %s could not be posted", what);
    return 0;
  }
  int i = 0;
  for (; cm_GetRequestState(r) == REQ_PENDING && i < WAIT_STEPS && !main_QuitProgram; ++i) sv_NetworkStep();
  if (cm_GetRequestState(r) == REQ_PENDING) {
    err_Messagef("auf_HandleAuftragEnde(): %s was not executed in time", what);
    return 0;
  }
  return cm_GetRequestState(r) == REQ_DONE;
}

// System message 10: the winner's answer, which ends the claim.
int post_answer(int32_t person, int32_t end, int32_t next) {
  uint8_t body[MSG_BODY] = {};
  memcpy(body, &person, 4);
  memcpy(body + 16, &end, 4);
  memcpy(body + 32, &next, 4);
  return post_and_wait(MSG_ANSWER, body, "the answer to the win");
}

// The mission mode changes on every machine of a network game by system
// message 9, which keeps the shared seed.
void set_mode(int mode) {
  if (!network_game()) {
    auf_SetModus(mode);
    return;
  }
  uint8_t body[MSG_BODY] = {};
  body[0] = static_cast<uint8_t>(mode);
  const uint32_t seed = auf_GetSeed();
  memcpy(body + 4, &seed, 4);
  post_and_wait(MSG_MODE, body, "the mission mode");
}

void spiel_beenden() {
  main_EndSession = 1;
  sv_UnwindTo(reinterpret_cast<sv_LoopFn>(main_RunGame));
}

// "special\mission" with a text in window 1: OK in the row of window 2, or
// the buttons given stacked below the text. The form, -1 when it cannot be
// loaded.
int open_mission_form(const char* fn, int* buttons, int n, const char* const* captions) {
  const int form = d2_LoadForm(0, 0, "special\\mission");
  if (form <= 0) {
    err_Messagef("%s(): the form \"special\\mission\" could not be loaded", fn);
    return -1;
  }
  d2_CenterForm(form);
  if (n <= 0 || !buttons) return form;
  const int text = d2_GetFormWindow(form, 1);
  for (int i = 0; i < n && text >= 0; ++i) {
    char label[160];
    io_TextToBufferN(label, sizeof label, TX_BUTTON, captions[i]);
    buttons[i] = d2_OpenButton(16, BUTTONS_Y + ROW_STEP * i, d2_FindBank("_BUTTON_MENU"), label, text);
    if (buttons[i] >= 0) d2_SetObjectWidth(buttons[i], d2_Windows[text].width - 32);
  }
  return form;
}

void set_text(int form, int window) {
  d2_ClearWindow(d2_GetFormWindow(form, window), 0);
  d2_SetForm(form, window);
}

// One step of the success sequence: until the voice ends, or without a
// voice for the ticks given (0: until the click), or until OK is clicked.
void success_step(sb_Voice* voice, int silent_ticks, int ok, uint32_t flags) {
  const uint32_t start = static_cast<uint32_t>(tb_Ticks);
  while (MASTER(success_loop, flags)) {
    const int o = clicked_object();
    if ((o >= 0 && o == ok) || di_Buttons[DI_RCLICK]) {
      stop_voice(voice, 1);
      sv_MasterLeave = 1;
    } else if (voice ? !sb_SamplePlaying(voice)
                     : silent_ticks > 0 && static_cast<uint32_t>(tb_Ticks) - start >= static_cast<uint32_t>(silent_ticks)) {
      sv_MasterLeave = 1;
    }
  }
}

// A choice among labelled buttons on "special\mission" below a text; the
// index chosen (never cancelled). The offers end with "go on" and "end".
int mission_choice(const char* fn, int text, int slot_a, int slot_b, const int* captions, int n, uint32_t flags) {
  int buttons[3] = {-1, -1, -1};
  const char* labels[3];
  for (int i = 0; i < n; ++i) labels[i] = txt_Get(captions[i]);
  const int form = open_mission_form(fn, buttons, n, labels);
  // Without its form the game goes on without missions (the one but last
  // offer); the failure is reported.
  if (form < 0) return n - 2;
  d2_SetForm(form, 1);
  io_Text(text, slot_a, slot_b);
  int result = -1;
  while (MASTER(choice_loop, flags)) {
    const int o = clicked_object();
    for (int i = 0; i < n && o >= 0 && result < 0; ++i)
      if (buttons[i] == o) {
        result = i;
        sv_MasterLeave = 1;
      }
  }
  d2_CloseForm(form);
  // A loop that was unwound from outside chose the last offer, the end.
  return result < 0 ? n - 1 : result;
}

// Shows a text until the claim of the win is answered.
void wait_for_answer(int text, int slot_a, int slot_b, uint32_t flags) {
  const int form = open_mission_form("auf_HandleAuftragEnde", nullptr, 0, nullptr);
  if (form >= 0) {
    d2_SetForm(form, 1);
    io_Text(text, slot_a, slot_b);
  }
  while (cm_LockHolder != -1 && !main_QuitProgram && MASTER(wait_loop, flags)) {
    if (cm_LockHolder == -1) sv_MasterLeave = 1;
  }
  if (form >= 0) d2_CloseForm(form);
}

int slot_of(int32_t person) {
  const PlayerRecord* p = gm_GetPlayerById(person);
  return p ? p->Slot : -1;
}

// Takes the person's entry out of the table; its row and the group that
// follows (0 when there was none).
const AuftragDef* take_entry(int index, int* next_group) {
  *next_group = 0;
  if (index < 0 || index >= AUF_ACTIVE) return nullptr;
  const AuftragDef* row = auf_GetAuftragDef(auf_Aktive[index].id);
  if (row) *next_group = row->group + 1;
  auf_Aktive[index] = ActiveAuftrag{};
  return row;
}

void ende_einzelspieler(int32_t winner, uint32_t flags) {
  int g = 0;
  const AuftragDef* row = take_entry(auf_FindAuftragOf(winner), &g);
  if (row) auf_ShowErfolg(row, flags | FLAG_SUCCESS);
  main_PlayOutro();
  const int r = auf_ChooseHistorieWeiter(g, flags | FLAG_DIALOG);
  if (r == 0) {
    post_answer(winner, 0, 0);
  } else if (r == AUF_NO_MISSION) {
    post_answer(winner, 1, 0);
    spiel_beenden();
  } else {
    auf_AssignAuftragId(winner, r);
    post_answer(winner, 0, 0);
  }
}

void ende_gewinner(int32_t winner, bool shared, uint32_t flags) {
  int g = 0;
  const AuftragDef* row = take_entry(shared ? 0 : auf_FindAuftragOf(winner), &g);
  if (row) auf_ShowErfolg(row, flags | FLAG_SUCCESS);
  // A next mission follows one of the groups 0 to 2, or the shared group.
  const bool next = shared || g <= 3;
  const int offers_all[3] = {TX_NEXT, TX_GO_ON, TX_END};
  const int* offers = next ? offers_all : offers_all + 1;
  const int n = next ? 3 : 2;
  const int pick = mission_choice("auf_HandleAuftragEnde", shared ? TX_WON_SHARED : TX_WON, slot_of(winner),
                                  slot_of(winner), offers, n, flags | FLAG_DIALOG);
  const int chosen = offers[pick];
  if (chosen == TX_NEXT) {
    if (shared) {
      // Entry 0 takes the next shared mission on every machine by the answer.
      // Only this machine draws it, so the shared seed is left as it was.
      const uint32_t shared_seed = auf_GetSeed();
      auf_SetSeed(shared_seed ^ gm_ClockSeed());
      const int id = auf_PickAuftrag(5);
      auf_SetSeed(shared_seed);
      post_answer(winner, 0, id == AUF_NO_MISSION ? 0 : id);
      if (auf_Aktive[0].id) auf_ShowAuftrag(auf_Aktive[0].id, flags | FLAG_DIALOG);
    } else {
      auf_AssignRandomAuftrag(winner, g, 1);
      post_answer(winner, 0, 0);
      const int i = auf_FindAuftragOf(winner);
      if (i >= 0) auf_ShowAuftrag(auf_Aktive[i].id, flags | FLAG_DIALOG);
    }
  } else if (chosen == TX_GO_ON) {
    set_mode(AUF_MODE_NONE);
    post_answer(winner, 0, 0);
  } else {
    set_mode(AUF_MODE_NONE);
    post_answer(winner, 1, 0);
    spiel_beenden();
  }
}

void ende_anderer(int32_t winner, bool shared, uint32_t flags) {
  const PlayerRecord* me = current_player();
  const int my_slot = me ? me->Slot : -1;
  if (shared) {
    const AuftragDef* row = auf_GetAuftragDef(auf_Aktive[0].id);
    if (row) auf_ShowErfolg(row, flags | FLAG_SUCCESS);
    wait_for_answer(TX_WON_SHARED, my_slot, my_slot, flags | FLAG_DIALOG);
  } else {
    wait_for_answer(TX_OTHER_WON, slot_of(winner), slot_of(winner), flags | FLAG_DIALOG);
  }
  if (main_EndSession) {
    spiel_beenden();
    return;
  }
  if (!shared) return;
  if (auf_GetModus() == 5 && auf_Aktive[0].id) auf_ShowAuftrag(auf_Aktive[0].id, flags | FLAG_DIALOG);
  else auf_ShowKeineAuftraege(flags | FLAG_DIALOG);
}

}  // namespace

void auf_ShowErfolg(const AuftragDef* row, uint32_t flags) {
  if (!row) return;
  flags |= FLAG_DIALOG;
  snd_FlushQueue();
  int ok = -1;
  const char* caption = txt_Get(TX_OK);
  const int form = open_mission_form("auf_ShowErfolg", nullptr, 0, nullptr);
  if (form < 0) return;
  const int row_window = d2_GetFormWindow(form, 2);
  if (row_window >= 0) sv_CreateButtonRow(row_window, 0, &ok, 1, &caption);
  // The narrator in three steps, each for as long as its line speaks.
  for (int step = 0; step < 3 && !main_QuitProgram; ++step) {
    set_text(form, 1);
    io_Text(TX_NARRATOR + step);
    sb_Voice* voice = sb_IsOpen() ? snd_PlayVoice(SND_SPK_NONE, nullptr, "AUFTRAEGE_ALLGEMEIN", step) : nullptr;
    success_step(voice, SILENT_STEP_TICKS, ok, flags);
  }
  // Then the mission's own success text and speech; without a voice the
  // text stays until the click.
  set_text(form, 1);
  io_Text("$C%s$N%s", txt_Get(TX_SUCCESS), txt_Get(row->text + 2));
  char speech[40];
  snprintf(speech, sizeof speech, "_AUFTRAEGE_ERFOLG_HS_%.2d", static_cast<int>(row->speech_success));
  sb_Voice* voice = snd_PlayVoice(SND_SPK_PLAIN, nullptr, speech, -1);
  if (!main_QuitProgram) success_step(voice, 0, ok, flags);
  d2_CloseForm(form);
}

int auf_ChooseHistorieWeiter(int g, uint32_t flags) {
  const int form = d2_LoadForm(0, 0, "Menu\\CHOOSEHISTORY");
  if (form <= 0) {
    err_Message("auf_ChooseHistorieWeiter(): the form \"Menu\\CHOOSEHISTORY\" could not be loaded");
    auf_SetModus(AUF_MODE_NONE);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  io_Text(static_cast<int>(TX_HOW_ON));
  const int w = d2_GetFormWindow(form, 1);
  // Free play, the groups 0 to 4, the end of the game.
  enum { COUNT = 7, END = 6 };
  int buttons[COUNT] = {-1, -1, -1, -1, -1, -1, -1};
  const int radio = d2_CreateRadioGroup(0);
  int preselect = 0;
  for (int i = 0; i < COUNT && w >= 0; ++i) {
    const int text = i == END ? static_cast<int>(TX_END) : TX_FREE_PLAY + i;
    buttons[i] = d2_OpenButton(16, 8 + ROW_STEP * i, d2_FindBank("_BUTTON_MENU"), txt_Get(text), w);
    if (buttons[i] < 0) continue;
    d2_SetObjectWidth(buttons[i], d2_Windows[w].width - 32);
    // The groups below the one that follows are done.
    const int group = i - 1;
    if (i >= 1 && i <= 5 && group < g) d2_EnableObject(buttons[i], 0);
    else if (i >= 1 && i <= 5 && !preselect) preselect = i;
    if (radio >= 0) d2_AddRadioButton(radio, buttons[i]);
  }
  if (radio >= 0) d2_SetRadioGroup(radio, preselect);
  int result = -1;
  while (MASTER(further_loop, flags)) {
    if (radio >= 0) d2_UpdateRadioGroup(radio);
    const int o = clicked_object();
    int which = -1;
    for (int i = 0; i < COUNT && o >= 0; ++i)
      if (buttons[i] == o && !d2_Objects[o].disabled) which = i;
    if (which < 0 || result >= 0) continue;
    if (which == 0 || which == END) {
      auf_SetModus(AUF_MODE_NONE);
      result = which == 0 ? 0 : static_cast<int>(AUF_NO_MISSION);
      sv_MasterLeave = 1;
      continue;
    }
    auf_SetModus(which - 1);
    d2_ShowForm(form, 0);
    const int id = auf_ChooseAuftrag(which - 1);
    d2_ShowForm(form, 1);
    if (id != AUF_NO_MISSION) {
      result = id;
      sv_MasterLeave = 1;
    }
  }
  if (radio >= 0) d2_KillRadioGroup(radio);
  d2_CloseForm(form);
  // A loop unwound from outside (the program ends) goes on in free play.
  if (result < 0) {
    auf_SetModus(AUF_MODE_NONE);
    result = 0;
  }
  return result;
}

void auf_ShowKeineAuftraege(uint32_t flags) {
  int ok = -1;
  const char* caption = txt_Get(TX_OK);
  const int form = open_mission_form("auf_ShowKeineAuftraege", nullptr, 0, nullptr);
  if (form < 0) return;
  d2_SetForm(form, 1);
  io_Text(static_cast<int>(TX_GO_ON));
  const int row_window = d2_GetFormWindow(form, 2);
  if (row_window >= 0) sv_CreateButtonRow(row_window, 0, &ok, 1, &caption);
  while (MASTER(wait_loop, flags)) {
    const int o = clicked_object();
    if (di_Buttons[DI_RCLICK] || (o >= 0 && o == ok)) sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
}

void auf_HandleAuftragEnde(uint32_t flags) {
  const int32_t winner = cm_LockHolder;
  if (winner == -1) return;
  // The game clock stands and the view does not pan while the end runs.
  flags &= ~static_cast<uint32_t>(MF_GAMETIME | MF_PAN_ARROWS);
  if (!network_game()) {
    ende_einzelspieler(winner, flags);
    return;
  }
  const PlayerRecord* me = current_player();
  const bool shared = auf_GetModus() == 5;
  if (me && me->PlayerID == winner) ende_gewinner(winner, shared, flags);
  else ende_anderer(winner, shared, flags);
}
