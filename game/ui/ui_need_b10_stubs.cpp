// The tutorial's developer readout, which the tutorial framework provides;
// until it does, this reports that it is not built yet (once: the overlay
// asks every frame).
#include "err.h"
#include "ft.h"

// NOT BUILT YET
void FTShowDebugInfo() {
  static int reported;
  if (!reported++) err_Message("FTShowDebugInfo(): not built yet");
}
