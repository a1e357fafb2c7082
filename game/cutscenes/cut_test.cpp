// The developers' test scene: a small stage, two decision rounds in which
// nobody decides anything, and five seconds to look at it.
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_types.h"

int cut_MainTest(CutsceneEntry* entry) {
  if (!entry) return 0;
  cut_FadeBlack();
  cut_LoadScene("cutscene_jotu.ed3");
  cut_ChoiceRound(entry, nullptr);
  cut_ChoiceRound(entry, nullptr);
  cut_WaitSeconds(5);
  cut_FadeBlack();
  cut_CloseScene();
  return 1;
}
