// The figure side of rooms comes with the figure engine; until then each
// entry reports that it is not built yet and fails.
#include "ch_room.h"

#include "err.h"

static int not_built(const char* name, int result) {
  err_Messagef("%s(): not built yet", name);
  return result;
}

// NOT BUILT YET
int ch_ListFigures(int, uint32_t*, int) { return not_built("ch_ListFigures", -1); }
// NOT BUILT YET
int ch_GetFigurePlace(uint32_t, ch_FigurePlace*) { return not_built("ch_GetFigurePlace", 0); }
// NOT BUILT YET
int ch_SetVisible(uint32_t, int) { return not_built("ch_SetVisible", 0); }
// NOT BUILT YET
int ch_SnapToFloor(uint32_t, int) { return not_built("ch_SnapToFloor", 0); }
// NOT BUILT YET
int ch_AttachBehind(uint32_t, uint32_t) { return not_built("ch_AttachBehind", 0); }
// NOT BUILT YET
int ch_ClearCallbacksOfUniverse(int) { return not_built("ch_ClearCallbacksOfUniverse", 0); }
// NOT BUILT YET
int ch_PreloadAnimations(uint32_t, int, const char (*)[48]) { return not_built("ch_PreloadAnimations", 0); }
