// The tutorial's screens: its entry in the event bar with the step's texts
// and OK button, the reminder and the hint, the script panels at the screen
// edges, the progress bar of the success wait and the pointer that moves
// along a curve to what the player should use.
#include <cmath>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "ft.h"
#include "he_bar.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "ob_card.h"
#include "sb.h"
#include "snd.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"

namespace {

// PROGRESS_LENGTH is both the slider's length and its highest value, so FTProgressValue counts
// from 0 to 400.
constexpr int TXT_OK = 125, TXT_SUCCESS_1 = 7540, TXT_SUCCESS_2 = 7541, POINTER_ENTRY = 20, KEY_ENTER = 28,
              PROGRESS_LENGTH = 400;
// Indexed by a script part's position, 0 to 3; FTShowScriptPart checks that range before it reads
// here.
const char* const kPartForms[4] = {"tutorial\\left_form", "tutorial\\right_form", "tutorial\\top_form",
                                   "tutorial\\bottom_form"};

FTState& S() { return FTStateBlock; }
uint32_t Now() { return tb_Ticks; }

int MainForm() {
  he_BarSlot* slot = S().main_action ? he_BarSlotOf(S().main_action) : nullptr;
  return slot ? slot->form : -1;
}
// Selects a form's window for the text that follows and answers false if the form or window is
// missing, so callers write only after a true.
bool To(int form, int window) { return form >= 0 && d2_GetFormWindow(form, window) >= 0 && d2_SetForm(form, window); }

// There is one voice for the whole tutorial. The handle is dropped even when the sample has
// already ended, so it is not asked about again.
void StopVoice() {
  FTState& s = S();
  if (s.voice && sb_SamplePlaying(s.voice)) sb_StopSample(s.voice, 0);
  s.voice = nullptr;
}

// The text of a hint form, and whether it shows.
void ShowHint(int form, int text, const char* sample, int32_t* shown) {
  // Without a form or text the shown flag stays as it was.
  if (form < 0 || !text) return;
  if (To(form, 0)) {
    io_Text("$C");
    io_Text(text);
  }
  d2_ShowForm(form, 1);
  d2_FormToFront(form);
  *shown = 1;
  FTPlayTutorialSample(sample);
}
// The flag is cleared even without a form, so the state machine does not go on believing that a
// hint is up.
void HideHint(int form, int32_t* shown) {
  if (form >= 0) {
    if (To(form, 0)) io_Text("$C");
    d2_ShowForm(form, 0);
  }
  *shown = 0;
}

// Gives null for a missing or out-of-range curve, which FTUpdatePointer turns into removing the
// pointer.
const FTPointerAnim* CurrentAnim() {
  const TutorialStep* st = S().step;
  if (!st || !st->anims || st->anim_count <= 0) return nullptr;
  const int i = S().anim_index;
  return i >= 0 && i < st->anim_count ? &st->anims[i] : nullptr;
}
void PlacePointer(FTPoint p) {
  if (S().anim_object >= 0) d2_SetObjectPos((int)p.x, (int)p.y, S().anim_object);
}

}  // namespace

// A step or part without a sample leaves the running voice alone; only a new one cuts it off.
void FTPlayTutorialSample(const char* name) {
  if (!name || !name[0]) return;
  StopVoice();
  S().voice = snd_PlayVoice(SND_SPK_PLAIN, nullptr, name, -1);
}

// Has to come before FTOpenMainForm, which attaches the entry to the action stored here. On -4 the
// caller frees the action.
int FTBindMainHE(Handlung* action) {
  if (!FTRunning || !action) return -4;
  S().main_action = action;
  S().ok_button = -1;
  return 0;
}

void FTUnbindMainHE() {
  S().main_action = nullptr;
  S().ok_button = -1;
}

// Refuses with -4 when no action is bound or the entry is already open, and gives -1 when the bar
// or the form fails. Either result sends the tutorial's action to its ending state.
int FTOpenMainForm() {
  FTState& s = S();
  if (!s.main_action || MainForm() >= 0) return -4;
  if (he_EventBarAttach(s.main_action, 0, 0, "tutorial\\main", he_MessageIcon) != 0) return -1;
  const int f = MainForm();
  if (f < 0) return -1;
  d2_AlignFormScaled(f, 3);
  d2_CenterForm(f);
  const int frame = d2_GetFormWindow(f, 0);
  if (frame >= 0) sv_SetFormMargins(frame);
  s.ok_button = -1;
  if (To(f, 3)) {
    const int first = io_Text("$Z%ia[%s]", TXT_OK);
    // The text output gives the button's place within the window; the object number is needed
    // because FTConfirmed compares it with the object under the mouse.
    s.ok_button = first >= 0 ? d2_GetWindowObject(f, 3, first) : -1;
  }
  return 0;
}

int FTCloseMainForm() {
  FTState& s = S();
  if (!s.main_action || MainForm() < 0) return -4;
  he_EventBarDetach(s.main_action);
  s.ok_button = -1;
  return 0;
}

int FTClearMainTexts() {
  const int f = MainForm();
  if (f < 0) return -4;
  if (To(f, 1)) io_Text("$C");
  if (To(f, 2)) io_Text("$C");
  return 0;
}

// Fills the entry with the step's texts, or with the common success texts once an action or script
// step has reached success. It goes by goal_state, as exec_state may be in a review.
int FTShowStepTexts() {
  const TutorialStep* st = S().step;
  const int f = MainForm();
  if (!st || f < 0) return -4;
  FTClearMainTexts();
  if ((st->kind == FT_KIND_ACTION || st->kind == FT_KIND_SCRIPT) &&
      (S().goal_state == FTBeginSuccsess || S().goal_state == FTSuccsess)) {
    if (To(f, 1)) io_Text(TXT_SUCCESS_1);
    if (To(f, 2)) io_Text(TXT_SUCCESS_2);
    return 0;
  }
  if (To(f, 1)) io_Text(st->main_text);
  // The two texts are neighbours: a main_text of 500 also shows 501, so they must be numbered in a
  // row.
  if (To(f, 2)) io_Text(st->main_text + 1);
  FTPlayTutorialSample(st->main_sample);
  return 0;
}

int FTConfirmed() {
  he_BarSlot* slot = S().main_action ? he_BarSlotOf(S().main_action) : nullptr;
  if (!slot || he_BarSelected != slot || !slot->action || slot->action->Typ != HE_TUTORIAL_MAIN) return 0;
  bool yes;
  // Enter counts only in a frame without a click; with a click, the mouse has to be over the OK
  // button.
  if (d2_Clicked == -1) yes = di_Key == KEY_ENTER;
  else yes = S().ok_button >= 0 && d2_HoverObject == S().ok_button;
  if (yes) StopVoice();
  return yes;
}

void FTShowReminder() {
  const TutorialStep* st = S().step;
  if (!st || !st->reminder_text) return;
  sv_SetStatusLine(0);
  ShowHint(S().reminder_form, st->reminder_text, st->reminder_sample, &S().reminder_shown);
}

void FTHideReminder() {
  HideHint(S().reminder_form, &S().reminder_shown);
  // The pause before the next reminder counts from its disappearance.
  S().idle_timer = Now();
}

void FTShowAux() {
  const TutorialStep* st = S().step;
  if (!st || !st->aux_text) return;
  ShowHint(S().aux_form, st->aux_text, st->aux_sample, &S().aux_shown);
}

void FTHideAux() {
  HideHint(S().aux_form, &S().aux_shown);
  // Cuts off whatever voice is playing, whereas hiding the reminder lets its voice finish.
  StopVoice();
}

// Shows the part at part_index, or closes the panel when the index is past the last one. In both
// cases the step's script action runs, and it can tell the calls apart by part_index.
int FTShowScriptPart() {
  FTState& s = S();
  const TutorialStep* st = s.step;
  if (!st) return -4;
  if (s.part_index >= st->part_count) {
    if (st->script_action) st->script_action();
    if (s.part_form >= 0) d2_CloseForm(s.part_form);
    s.part_form = s.continue_button = -1;
    s.part_position = FT_POS_NONE;
    return 0;
  }
  const FTScriptPart& part = st->parts[s.part_index];
  if (part.position < 0 || part.position > 3) return -4;
  // Two parts in a row at the same edge share one panel; only its texts are replaced.
  if (s.part_form >= 0 && s.part_position == part.position) {
    if (To(s.part_form, 1)) io_Text("$C");
    if (To(s.part_form, 2)) io_Text("$C");
  } else {
    if (s.part_form >= 0) d2_CloseForm(s.part_form);
    s.part_form = d2_LoadForm(0, 0, kPartForms[part.position]);
    if (s.part_form < 0) {
      s.part_form = -1;
      s.part_position = FT_POS_NONE;
      return -4;
    }
    d2_AlignFormScaled(s.part_form, 3);
    s.part_position = part.position;
  }
  // The old button went with the old text or form, so its number must not be matched against a
  // click any more.
  s.continue_button = -1;
  if (To(s.part_form, 1)) io_Text(part.text);
  if (To(s.part_form, 2)) {
    const int first = io_Text("$Z%ia[%s]", TXT_OK);
    s.continue_button = first >= 0 ? d2_GetWindowObject(s.part_form, 2, first) : -1;
  }
  FTPlayTutorialSample(part.sample);
  if (st->script_action) st->script_action();
  return 0;
}

// Gives 1 for a click on the button, 0 otherwise and -4 without a tutorial, so callers must
// compare with 1 and not test for nonzero.
int FTScriptContinue() {
  if (!FTRunning) return -4;
  return d2_Clicked != -1 && S().continue_button >= 0 && d2_HoverObject == S().continue_button;
}

void FTOpenProgress() {
  FTState& s = S();
  // FTUpdateProgress calls this every frame of the wait, so an open bar is left as it is.
  if (s.progress_form >= 0) return;
  s.progress_form = d2_LoadForm(0, 0, "tutorial\\progress");
  if (s.progress_form < 0) {
    s.progress_form = -1;
    return;
  }
  d2_AlignFormScaled(s.progress_form, 3);
  const int w = d2_GetFormWindow(s.progress_form, 0);
  // Centred in the window: at a width of 800 the slider starts at 800 / 2 - 200 = 200.
  s.progress_slider =
      w >= 0 ? d2_OpenSlider(d2_Windows[w].width / 2 - PROGRESS_LENGTH / 2, 5, PROGRESS_LENGTH, 0, PROGRESS_LENGTH,
                             OB_SHAPE_SLIDER, 'd', w)
             : -1;
  // The slider only displays the remaining time, so the player may not move it.
  if (s.progress_slider >= 0) d2_EnableObject(s.progress_slider, 0);
}

void FTCloseProgress() {
  FTState& s = S();
  if (s.progress_form >= 0) d2_CloseForm(s.progress_form);
  s.progress_form = s.progress_slider = -1;
}

// The bar runs down from 400 to 0: with a begin_time of 1000 and 250 ticks elapsed, 0.75 * 400
// gives 300.
int FTProgressValue(uint32_t begin_time, uint32_t elapsed) {
  if (begin_time == 0) return 0;
  // Both values are unsigned, so a late frame would otherwise wrap the difference to a huge
  // number.
  if (elapsed > begin_time) elapsed = begin_time;
  return (int)((float)(begin_time - elapsed) / (float)begin_time * PROGRESS_LENGTH);
}

void FTUpdateProgress() {
  FTState& s = S();
  // The bar lives only in FTBeginSuccsess; a review closes it, and it comes back with the time
  // that passed meanwhile already taken off.
  if (s.exec_state != FTBeginSuccsess || !s.step) {
    if (s.progress_form >= 0) FTCloseProgress();
    return;
  }
  FTOpenProgress();
  if (s.progress_slider >= 0)
    d2_SetValue(s.progress_slider, 0, PROGRESS_LENGTH, FTProgressValue(s.step->begin_time, Now() - s.state_timer));
}

// Cubic curve from p0 to p3, bent by p1 and p2. At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8,
// so x values of 0, 0, 100 and 100 give 50. The result is cut to whole numbers, and t is held
// between 0 and 1.
FTPoint FTBezierPoint(FTPoint p0, FTPoint p1, FTPoint p2, FTPoint p3, float t, FTPoint* out) {
  if (!(t >= 0.0f)) t = 0.0f;  // also a t that is not a number
  if (t > 1.0f) t = 1.0f;
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
  FTPoint r{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
  r.x = std::trunc(r.x);
  r.y = std::trunc(r.y);
  if (out) *out = r;
  return r;
}

// Mode 0 puts the pointer at the start of its curve, 1 moves it on by one frame and 2 removes it.
// The movement is a loop of start delay, travel and end delay, with anim_start marking the
// beginning of the current stretch.
void FTUpdatePointer(int mode) {
  FTState& s = S();
  const TutorialStep* st = s.step;
  if (!FTRunning || !st || st->anim_count <= 0 || !st->anims) return;
  const uint32_t now = Now();
  if (st->chooser) {
    const int i = st->chooser(mode);
    // A negative choice overrides the mode and removes the pointer; an index beyond the step's
    // curves is ignored and the current one stays.
    if (i < 0) mode = 2;
    else if (i < st->anim_count && i != s.anim_index) {
      s.anim_index = i;
      s.anim_state = FTBezierStartDelay;
      s.anim_start = now;
    }
  }
  if (s.anim_object >= 0) {
    d2_ObjectToFront(s.anim_object);
    // The pointer belongs to the loop depth at which it was placed and hides while another panel
    // lies above.
    d2_ShowObject(s.anim_object, sv_MasterDepth == s.anim_depth);
  }
  const FTPointerAnim* a = CurrentAnim();
  if (!a) mode = 2;
  switch (mode) {
    case 0:
      s.anim_depth = sv_MasterDepth;
      s.anim_start = now;
      s.anim_state = FTBezierStartDelay;
      if (s.anim_object < 0) {
        s.anim_object = d2_CreateObject((int)a->p[0].x, (int)a->p[0].y, POINTER_ENTRY);
        if (s.anim_object < 0) s.anim_object = -1;
      }
      PlacePointer(a->p[0]);
      break;
    case 1:
      if (s.anim_state == FTBezierStartDelay) {
        if (now - s.anim_start >= a->start_delay) {
          s.anim_state = FTBezierAnimating;
          s.anim_start = now;
        }
      } else if (s.anim_state == FTBezierAnimating) {
        const uint32_t elapsed = now - s.anim_start;
        // A duration of 0 goes straight to the end point, so the division below never sees it.
        if (elapsed < a->duration) {
          PlacePointer(FTBezierPoint(a->p[0], a->p[1], a->p[2], a->p[3], (float)elapsed / (float)a->duration, nullptr));
        } else {
          PlacePointer(a->p[3]);
          s.anim_state = FTBezierEndDelay;
          s.anim_start = now;
        }
      } else if (s.anim_state == FTBezierEndDelay && now - s.anim_start >= a->end_delay) {
        s.anim_state = FTBezierStartDelay;
        s.anim_start = now;
        PlacePointer(a->p[0]);
      }
      break;
    default:
      // A mode other than 0 or 1 ends here, as does a missing curve, so the code above may rely on
      // a.
      if (s.anim_object >= 0) d2_KillObject(s.anim_object);
      s.anim_object = -1;
      s.anim_state = FTBezierAnimOff;
      break;
  }
}
