// The entry points of the cutscenes that are not built yet: each reports
// through err_Message that it is not built yet and fails.

#include "cut.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "err.h"

static int not_built(const char* name) {
  err_Messagef("%s(): not built yet", name);
  return 0;
}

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
