// The entry points of the cutscenes that are not built yet: each reports
// through err_Message that it is not built yet and fails; those the frame
// calls every frame report only once.

#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"

// NOT BUILT YET
void cut_Dispatch() {
  static int reported;
  if (!reported++) err_Message("cut_Dispatch(): not built yet");
}
// NOT BUILT YET
int cut_GetRunningId(int32_t*) {
  err_Message("cut_GetRunningId(): not built yet");
  return 0;
}

// NOT BUILT YET
int cut_RunScript(const char* path) {
  err_Messagef("cut_RunScript(): not built yet (%s)", path ? path : "");
  return 0;
}
// NOT BUILT YET
void cut_WaitScript(int) { err_Message("cut_WaitScript(): not built yet"); }
// NOT BUILT YET
void cut_SetSky(const char*) { err_Message("cut_SetSky(): not built yet"); }
// NOT BUILT YET
void cut_RemoveSky() { err_Message("cut_RemoveSky(): not built yet"); }

// NOT BUILT YET
int cut_RunReadyCutscenes(int) {
  err_Message("cut_RunReadyCutscenes(): not built yet");
  return -1;
}
// NOT BUILT YET
int cut_ExecCutscene(const void*) {
  err_Message("cut_ExecCutscene(): not built yet");
  return 0;
}

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

// NOT BUILT YET
int cut_MainTest(CutsceneEntry*) { return not_built("cut_MainTest"); }
// NOT BUILT YET
int cut_MainSitzung(CutsceneEntry*) { return not_built("cut_MainSitzung"); }
// NOT BUILT YET
int cut_ChoiceSitzung(CutInfo*, void*) { return not_built("cut_ChoiceSitzung"); }
// NOT BUILT YET
int cut_AiSitzung(CutInfo*, void*) { return not_built("cut_AiSitzung"); }
// NOT BUILT YET
int cut_MainProzess(CutsceneEntry*) { return not_built("cut_MainProzess"); }
// NOT BUILT YET
int cut_ChoiceProzess(CutInfo*, void*) { return not_built("cut_ChoiceProzess"); }
// NOT BUILT YET
int cut_AiProzess(CutInfo*, void*) { return not_built("cut_AiProzess"); }
// NOT BUILT YET
int cut_AnnounceProzess(CutsceneEntry*) { return not_built("cut_AnnounceProzess"); }
// NOT BUILT YET
int cut_MainDuell(CutsceneEntry*) { return not_built("cut_MainDuell"); }
// NOT BUILT YET
int cut_ChoiceDuell(CutInfo*, void*) { return not_built("cut_ChoiceDuell"); }
// NOT BUILT YET
int cut_AiDuell(CutInfo*, void*) { return not_built("cut_AiDuell"); }
// NOT BUILT YET
int cut_AnnounceDuell(CutsceneEntry*) { return not_built("cut_AnnounceDuell"); }
// NOT BUILT YET
int cut_MainHinrichtung(CutsceneEntry*) { return not_built("cut_MainHinrichtung"); }
// NOT BUILT YET
int cut_AnnounceHinrichtung(CutsceneEntry*) { return not_built("cut_AnnounceHinrichtung"); }
// NOT BUILT YET
int cut_MainHochzeit(CutsceneEntry*) { return not_built("cut_MainHochzeit"); }
// NOT BUILT YET
int cut_AnnounceHochzeit(CutsceneEntry*) { return not_built("cut_AnnounceHochzeit"); }
// NOT BUILT YET
int cut_MainGeburt(CutsceneEntry*) { return not_built("cut_MainGeburt"); }
// NOT BUILT YET
int cut_AnnounceGeburt(CutsceneEntry*) { return not_built("cut_AnnounceGeburt"); }
// NOT BUILT YET
int cut_MainTod(CutsceneEntry*) { return not_built("cut_MainTod"); }
// NOT BUILT YET
int cut_AnnounceTod(CutsceneEntry*) { return not_built("cut_AnnounceTod"); }
// NOT BUILT YET
int cut_MainPleite(CutsceneEntry*) { return not_built("cut_MainPleite"); }
// NOT BUILT YET
int cut_MainVersteigerung(CutsceneEntry*) { return not_built("cut_MainVersteigerung"); }
// NOT BUILT YET
int cut_ChoiceVersteigerung(CutInfo*, void*) { return not_built("cut_ChoiceVersteigerung"); }
// NOT BUILT YET
int cut_AiVersteigerung(CutInfo*, void*) { return not_built("cut_AiVersteigerung"); }
// NOT BUILT YET
int cut_AnnounceVersteigerung(CutsceneEntry*) { return not_built("cut_AnnounceVersteigerung"); }
// NOT BUILT YET
int cut_MainSalon(CutsceneEntry*) { return not_built("cut_MainSalon"); }
