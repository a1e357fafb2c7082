// The combat's cutscene callbacks come with the combat scenario; until then
// each reports that it is not built yet and fails, so no combat pretends
// to have been fought.
#include "cmb_cut.h"

#include "err.h"

// NOT BUILT YET
int cmb_CutMain(CutsceneEntry*) {
  err_Message("cmb_CutMain(): not built yet");
  return 0;
}
// NOT BUILT YET
int cmb_CutChoice(CutInfo*, void*) {
  err_Message("cmb_CutChoice(): not built yet");
  return 0;
}
// NOT BUILT YET
int cmb_CutAnnounce(CutsceneEntry*) {
  err_Message("cmb_CutAnnounce(): not built yet");
  return 0;
}
