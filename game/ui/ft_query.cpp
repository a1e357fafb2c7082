// Questions and reports that every panel puts to the tutorial. While no
// tutorial runs, everything is allowed and reports go nowhere; while the
// game stands in a script part (the time base paused) or a script of the
// step runs, the panels must stay shut.
#include "ft.h"

#include "tb.h"

FTState FTStateBlock;
int FTRunning;

namespace {
bool ScriptBusy() {
  return FTStateBlock.phase == FT_PHASE_SCRIPT || FTStateBlock.exec_state == FTBeginScript;
}

int MaskAllows(uint32_t bit, uint32_t TutorialStep::*mask) {
  if (!FTRunning) return 1;
  if (ScriptBusy()) return 0;
  const TutorialStep* step = FTStateBlock.step;
  if (!step) return 1;
  if (tb_Paused) return 0;
  return (step->*mask & bit) != 0;
}
}  // namespace

int FTCheckAction(int event, const void* object, int phase, int value) {
  if (!FTRunning) return 1;
  const TutorialStep* step = FTStateBlock.step;
  if (!step || !step->action_check) return 1;
  if (tb_Paused) return 0;
  const FTEventRecord r{(uint32_t)event, object, phase, (uint32_t)value};
  return step->action_check(&r) ? 1 : 0;
}

int FTIsActionAllowed(int action) { return MaskAllows((uint32_t)action, &TutorialStep::action_mask); }

int FTIsContactAllowed(int contact) { return MaskAllows((uint32_t)contact, &TutorialStep::contact_mask); }

int FTIsInputAllowed() { return !FTRunning || !ScriptBusy(); }

int FTIsNotRunning() { return !FTRunning; }

const int32_t* FTOnEvent(int event, const void* object, int phase, int value) {
  if (!FTRunning) return nullptr;
  if (FTStateBlock.step) {
    const FTEventRecord r{(uint32_t)event, object, phase, (uint32_t)value};
    FTStepHandleEvent(&r);
  }
  return &FTStateBlock.exec_state;
}
