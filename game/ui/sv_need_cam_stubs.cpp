// The info panel of the focused thing, which the view input refreshes once
// a frame; until it is written it reports that (once) and fails.
#include "err.h"
#include "sv_view.h"

// NOT BUILT YET
void sv_InfoPanelStep() {
  static int reported;
  if (!reported++) err_Message("sv_InfoPanelStep(): not built yet");
}
