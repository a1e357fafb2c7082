// The entry points of combat, which is not built yet: each reports through
// err_Message that it is not built yet and fails.

#include "cmb.h"
#include "cmb_cut.h"
#include "cmb_frame.h"
#include "cmb_units.h"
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

// NOT BUILT YET
int cmb_InitTuning() {
  err_Message("cmb_InitTuning(): not built yet");
  return 0;
}
// NOT BUILT YET
void cmb_UpdateCamera() {
  static int reported;
  if (!reported++) err_Message("cmb_UpdateCamera(): not built yet");
}

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
int cmb_ExecCheer(const void*) { return not_built("cmb_ExecCheer"); }
// NOT BUILT YET
int cmb_ExecConquer(const void*) { return not_built("cmb_ExecConquer"); }
// NOT BUILT YET
int cmb_ExecPickUpWare(const void*) { return not_built("cmb_ExecPickUpWare"); }
// NOT BUILT YET
int cmb_ExecDropWare(const void*) { return not_built("cmb_ExecDropWare"); }
// NOT BUILT YET
int cmb_ExecStopUnit(const void*) { return not_built("cmb_ExecStopUnit"); }
// NOT BUILT YET
int cmb_ExecFlagMessage(const void*) { return not_built("cmb_ExecFlagMessage"); }
