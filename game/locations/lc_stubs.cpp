// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "lc.h"

#include "err.h"

int lc_TownPhase;

GebaeudeInst* lc_CurGebaeude;
GebaeudeInst* lc_CurObjektGebaeude;
ObjektInst* lc_CurRaum;

// NOT BUILT YET
int32_t lc_GetWorkValue(const GebaeudeInst*) {
  static int reported;
  if (!reported++) err_Message("lc_GetWorkValue(): not built yet");
  return -1;
}
// NOT BUILT YET
const char* lc_GetTownName(int) {
  static int reported;
  if (!reported++) err_Message("lc_GetTownName(): not built yet");
  return "";
}
