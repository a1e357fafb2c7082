// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d3t.h"

#include "err.h"

// NOT BUILT YET
void d3t_Update() {
  static int reported;
  if (!reported++) err_Message("d3t_Update(): not built yet");
}
// NOT BUILT YET
float d3t_GetGroundHeight(const float*) {
  static int reported;
  if (!reported++) err_Message("d3t_GetGroundHeight(): not built yet");
  return 0.0f;
}
