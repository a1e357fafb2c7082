// Interface services that the tooltips call and whose own modules come
// later; until then each reports that it is not built yet and fails.
#include "err.h"
#include "ft.h"
#include "ob.h"
#include "sv_game.h"

// NOT BUILT YET
int ob_FillPortraitCard(PortraitCard*) {
  err_Message("ob_FillPortraitCard(): not built yet");
  return 0;
}
// NOT BUILT YET
void ob_DrawPortraitCardSmall(int, int, int, const PortraitCard*) {
  err_Message("ob_DrawPortraitCardSmall(): not built yet");
}
// NOT BUILT YET
void FTStepHandleEvent(const FTEventRecord*) {
  err_Message("FTStepHandleEvent(): not built yet");
}
