// The location state the other modules read: the town-phase flag and the
// building, object location and room being shown.
#include "lc.h"

int lc_TownPhase;

GebaeudeInst* lc_CurGebaeude;
GebaeudeInst* lc_CurObjektGebaeude;
ObjektInst* lc_CurRaum;

