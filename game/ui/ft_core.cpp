// The tutorial's state machine: how the current step takes the reports of
// the game (FTStepHandleEvent) and what each frame does with the step
// (FTUpdate), from showing its texts through waiting, reminding, the
// script panels and the hint to the success and the move to the next step.
#include <cstdio>

#include "d2.h"
#include "d2_ui.h"
#include "d3t.h"
#include "ft.h"
#include "he_bar.h"
#include "io.h"
#include "lc_gebaeude.h"
#include "sv_camera.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"

// While this is 0, FTUpdate still tends the bar entry and the hint but runs no state of the step.
int FTActive;

// A state's number picks its name, so this order has to match the numbering of the states, and
// FTShowDebugInfo has to know the count.
const char* const FTExecStateNames[13] = {
    "FTDisabled", "FTStart", "FTViewing", "FTReviewing", "FTIdle", "FTBeginScript", "FTIdleScript",
    "FTEndScript", "FTRemind", "FTPartialSuccsess", "FTBeginSuccsess", "FTSuccsess", "FTEndSuccsess",
};
const char* const FTAnimStateNames[5] = {
    "FTNoBezierAnim", "FTBezierAnimOff", "FTBezierStartDelay", "FTBezierAnimating", "FTBezierEndDelay",
};

namespace {

enum { REMINDER_SHOWN_TICKS = 568 };

FTState& S() { return FTStateBlock; }
uint32_t Now() { return tb_Ticks; }
// Older than the given number of ticks.
bool Older(uint32_t since, uint32_t ticks) { return Now() - since > ticks; }
void Restart() { S().state_timer = Now(); }
// Moves both states at once, so the change holds from now on; a change of goal_state alone reaches
// exec_state only in a later FTUpdate. The restarted timer gives the new state its full wait.
void Both(int state) {
  S().exec_state = S().goal_state = state;
  Restart();
}

// During a camera flight or a change of place the entry may not open and no state runs.
bool Busy() { return d3t_CameraFlightActive || sv_LocationChangePending; }

he_BarSlot* MainSlot() { return S().main_action ? he_BarSlotOf(S().main_action) : nullptr; }
bool EntrySelected() {
  he_BarSlot* s = MainSlot();
  return s && he_BarSelected == s;
}
void Deselect() {
  if (EntrySelected()) he_EventBarSelect(nullptr);
}

// Closes the loops opened above the view the tutorial runs in and brings
// the camera back to its stored view.
void BackToView() {
  sv_RestoreCamera();
  // With a room depth of 2 and a master depth of 4, two loops are asked to end. Without a room
  // depth the view counts as 1.
  const int view = lc_RaumMasterDepth > 0 ? lc_RaumMasterDepth : 1;
  if (sv_MasterDepth > view) sv_MasterLeave = sv_MasterDepth - view;
}

void HideReminderIfShown() {
  if (S().reminder_shown) FTHideReminder();
}

// The step's success message, once per step.
void DoneMessage() {
  FTState& s = S();
  if (s.done) return;
  const TutorialStep* st = s.step;
  if (st && st->done_text) {
    sv_SetStatusLine(st->done_text);
    FTPlayTutorialSample(st->done_sample);
  }
  s.done = 1;
  FTShowStepTexts();
}

// Prepares the step whose texts were just shown. exec_state waits in FTViewing for the player's
// OK, while goal_state already holds where to go afterwards: FTIdle when something has to be done,
// FTSuccsess when reading is enough.
void StartStep() {
  FTState& s = S();
  TutorialStep* st = s.step;
  s.sub_state = 0;
  s.phase = FT_PHASE_NONE;
  s.exec_state = FTViewing;
  if (st->kind == FT_KIND_ACTION || st->kind == FT_KIND_SCRIPT) {
    s.goal_state = FTIdle;
    s.done = 0;
    if (st->kind == FT_KIND_SCRIPT) s.phase = FT_PHASE_WAIT_GOAL;
  } else {
    s.goal_state = FTSuccsess;
    // With done already set, DoneMessage stays silent for a step that is only read.
    s.done = 1;
  }
  if (st->goal_test) {
    const FTEventRecord r{FT_EVT_STEP_START, nullptr, 0, 0};
    st->goal_test(&r);
    s.exec_state = FTViewing;  // the test may have moved the goal; the texts show first
  }
  s.event_object = nullptr;
  s.anim_state = st->anim_count > 0 ? FTBezierAnimOff : FTNoBezierAnim;
  s.anim_index = 0;
  s.anim_start = 0;
  s.anim_object = -1;
  // The hook gets 0 here and 1 in FTEndSuccsess, so one function can serve both ends of the step.
  if (st->start_end) st->start_end(0);
  // FTConfirmed accepts an OK only while this entry is selected.
  if (he_BarSlot* slot = MainSlot()) he_EventBarSelect(slot);
  d2_SetMouseCursor(0, 0);
}

void Idle() {
  FTState& s = S();
  const TutorialStep* st = s.step;
  // A waiting step needs no act of the player: the idle event sent each frame lets
  // FTStepHandleEvent check whether begin_time has passed.
  if (st->goal_event == FT_EVT_WAIT) {
    FTOnEvent(FT_EVT_IDLE, nullptr, 0, 0);
    return;
  }
  // idle_timer serves both waits. With a delay of 1000, the reminder appears once more than 1000
  // ticks have passed, goes after more than 568 further ticks, and FTHideReminder then restarts
  // the timer for the next round.
  if (st->reminder_delay != (uint32_t)FT_NO_REMINDER && Older(s.idle_timer, st->reminder_delay)) {
    s.idle_timer = Now();
    if (st->reminder_text && !s.reminder_shown) FTShowReminder();
  } else if (s.reminder_shown && Older(s.idle_timer, REMINDER_SHOWN_TICKS)) {
    FTHideReminder();
  }
  if (s.reminder_shown && s.reminder_form >= 0) d2_FormToFront(s.reminder_form);
}

// Runs one script part per OK. The game moves on for the part's duration, then stands paused with
// the button enabled until the player continues.
void IdleScript() {
  FTState& s = S();
  const TutorialStep* st = s.step;
  if (s.part_index >= st->part_count) {
    Both(FTEndScript);
    return;
  }
  const bool may_go_on = Older(s.state_timer, st->parts[s.part_index].duration);
  tb_Paused = may_go_on ? 1 : 0;
  if (s.continue_button >= 0) d2_EnableObject(s.continue_button, may_go_on);
  // FTScriptContinue can also return -4, so only an exact 1 counts as the click.
  if (!may_go_on || FTScriptContinue() != 1) return;
  s.part_index++;
  s.idle_timer = Now();
  if (s.part_index >= st->part_count) {
    Both(FTEndScript);
    return;
  }
  // Without a fresh timer the next part would count as finished at once.
  Restart();
  FTShowScriptPart();
}

void EndScript() {
  FTState& s = S();
  const TutorialStep* st = s.step;
  // Set before the panel closes, so the script action already sees the ended phase and the panels
  // are no longer held shut by it.
  s.phase = FT_PHASE_SCRIPT_ENDED;
  Restart();
  s.event_object = nullptr;
  // An index past the last part makes FTShowScriptPart take its closing branch, also when the step
  // has no parts.
  s.part_index = st->part_count;
  FTShowScriptPart();  // closes the panel; the script action runs once more
  tb_Paused = 0;
  if (st->partial_event) {
    Both(FTPartialSuccsess);
  } else {
    Both(FTBeginSuccsess);
    // Without a success text DoneMessage is skipped altogether, so the entry keeps the step's own
    // texts.
    if (!st->done_text) s.done = 1;
  }
}

}  // namespace

void FTSuspend() { FTActive = 0; }

// Takes one report of the game. For a goal event, phase 0 means that something began or opened and
// any other phase that it ended or closed. A goal_test replaces the built-in rules entirely.
void FTStepHandleEvent(const FTEventRecord* r) {
  FTState& s = S();
  const TutorialStep* st = s.step;
  if (!r || !st) return;
  const bool goal = (int)r->event == st->goal_event;
  if (st->kind == FT_KIND_SCRIPT) {
    // The exec state follows a new goal only in the next frame, so a goal
    // event that begins and ends within one frame (a panel opened and shut
    // before its script could start) is still taken and undoes itself.
    auto open = [](int st) { return st == FTIdle || st == FTPartialSuccsess || st == FTBeginSuccsess; };
    if (!open(s.goal_state) && !open(s.exec_state)) return;
    if (st->goal_test) {
      s.events++;
      st->goal_test(r);
      return;
    }
    if (s.phase == FT_PHASE_WAIT_GOAL) {
      if (goal && r->phase != 0) {
        s.goal_state = FTIdle;
        Restart();
        FTHideAux();
        FTUpdatePointer(2);
        s.events++;
      } else if (goal) {
        s.goal_state = FTBeginScript;
        Restart();
        if (r->object) s.event_object = r->object;
        s.events++;
      }
      if (r->phase != 0) s.exec_state = s.goal_state;
    } else if (s.phase == FT_PHASE_SCRIPT_ENDED) {
      // The hint is up: the partial event completes the step, while closing the goal's panel falls
      // back to FTIdle, from where opening it again brings the hint back.
      if (s.goal_state == FTPartialSuccsess) {
        if (st->partial_event && (int)r->event == st->partial_event) {
          Both(FTBeginSuccsess);
          s.events++;
        } else if (goal && r->phase != 0) {
          Both(FTIdle);
          FTHideAux();
          FTUpdatePointer(2);
          s.events++;
        }
      } else if (s.goal_state == FTBeginSuccsess) {
        // Closing the panel ends the success wait early, without waiting for begin_time.
        if (goal && r->phase != 0) {
          Both(FTSuccsess);
          s.events++;
        }
      } else if (s.goal_state == FTIdle) {
        if (goal && r->phase == 0) {
          Both(FTPartialSuccsess);
          s.events++;
        }
      }
    }
    return;
  }
  // Steps without a script hear nothing in FTPartialSuccsess, so a goal test that passes through
  // that state needs a script step.
  if (s.goal_state != FTIdle && s.goal_state != FTBeginSuccsess) return;
  if (st->goal_test) {
    s.events++;
    st->goal_test(r);
    return;
  }
  if (st->goal_event == FT_EVT_WAIT) {
    if (Older(s.state_timer, st->begin_time)) {
      Both(st->goal_state);
      s.done = 1;
    }
    return;
  }
  if (!goal) return;
  s.events++;
  Both(r->phase != 0 ? FTSuccsess : st->goal_state);
}

// Runs one frame of the tutorial. Any result but 0 makes the tutorial's bar action close the entry
// and end the session, so -4 is also the normal way out after the last step.
int FTUpdate() {
  FTState& s = S();
  if (!FTRunning || !s.step) return -4;
  he_BarSlot* slot = MainSlot();
  if (!slot || slot->form < 0) return -4;
  // 1-3: the entry opened by the player shows the step again; closed, the
  // step goes on where it stood.
  if (EntrySelected() && s.exec_state != FTViewing) {
    if (Busy()) {
      he_EventBarSelect(nullptr);
      return 0;
    }
    d2_SetMouseCursor(0, 0);
    if (s.exec_state != FTReviewing && s.exec_state != FTStart) s.exec_state = FTReviewing;
  }
  // With the entry closed, exec_state catches up with goal_state, which is how a goal set by an
  // event takes effect. FTStart is spared because the new step has not been set up yet.
  if (!EntrySelected() && s.exec_state != FTStart) s.exec_state = s.goal_state;
  // Opening the entry also leaves FTPartialSuccsess, so the hint goes then and is shown afresh on
  // return.
  if (s.aux_shown && s.exec_state != FTPartialSuccsess) {
    FTHideAux();
    FTUpdatePointer(2);
  }
  if (!FTActive) return 0;
  FTUpdateProgress();
  if (Busy()) return 0;
  const TutorialStep* st = s.step;
  switch (s.exec_state) {
    case FTStart:
      if (FTShowStepTexts() != 0) return -4;
      StartStep();
      break;
    case FTViewing:
      if (FTConfirmed()) {
        s.exec_state = s.goal_state;
        // Reading time must not count towards the reminder or a wait, so both timers start at the
        // OK.
        s.idle_timer = s.state_timer = Now();
        s.events = 0;
        Deselect();
      }
      break;
    case FTReviewing:
      if (FTConfirmed()) {
        // Unlike the first viewing, a review leaves the timers alone, so its time counts towards
        // the waits.
        s.exec_state = s.goal_state;
        Deselect();
      }
      break;
    case FTIdle:
      Idle();
      break;
    case FTBeginScript:
      s.idle_timer = Now();
      HideReminderIfShown();
      // From here until EndScript the phase makes the queries of the panels refuse input.
      s.phase = FT_PHASE_SCRIPT;
      if (st->part_count > 0) {
        s.part_index = 0;
        Both(FTIdleScript);
        FTShowScriptPart();
      } else {
        Both(FTEndScript);
      }
      break;
    case FTIdleScript:
      IdleScript();
      break;
    case FTEndScript:
      EndScript();
      break;
    case FTPartialSuccsess:
      HideReminderIfShown();
      if (!s.aux_shown && st->aux_text) {
        FTShowAux();
        FTUpdatePointer(0);
      }
      if (s.aux_shown && s.aux_form >= 0) d2_FormToFront(s.aux_form);
      FTUpdatePointer(1);
      break;
    case FTBeginSuccsess:
      HideReminderIfShown();
      // The message below appears in the first frame of the wait, not at its end.
      if (Older(s.state_timer, st->begin_time)) {
        BackToView();
        Both(FTSuccsess);
      }
      DoneMessage();
      break;
    case FTSuccsess:
      HideReminderIfShown();
      if (Older(s.state_timer, st->success_time)) {
        BackToView();
        Both(FTEndSuccsess);
      }
      DoneMessage();
      break;
    case FTEndSuccsess:
      HideReminderIfShown();
      if (st->start_end) st->start_end(1);
      // The last step has no next; the following FTUpdate then finds no step and returns -4.
      s.step = st->next;
      Both(FTStart);
      sv_SetStatusLine(0);
      break;
    default:
      break;
  }
  return 0;
}

void FTShowDebugInfo() {
  const FTState& s = S();
  if (!FTRunning) {
    io_Text("Tutorial Framework is not running");
    return;
  }
  // A state outside the table prints as a question mark instead of reading past its end.
  auto name = [](const char* const* names, int n, int i) { return i >= 0 && i < n ? names[i] : "?"; };
  io_Text("Cur exec state     : %s$A", name(FTExecStateNames, 13, s.exec_state));
  io_Text("Cur exec goal state: %s$A", name(FTExecStateNames, 13, s.goal_state));
  io_Text("Cur anim           : %i$A", s.anim_index);
  io_Text("Cur anim state     : %s$A", name(FTAnimStateNames, 5, s.anim_state));
  io_Text("Cur anim start time: %i$A", (int)s.anim_start);
  io_Text("Cur anim obj       : %i$A", s.anim_object);
}
