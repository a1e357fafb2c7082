// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "shp.h"

#include "err.h"

// NOT BUILT YET
void shp_FlushQuads() {
  static int reported;
  if (!reported++) err_Message("shp_FlushQuads(): not built yet");
}
// NOT BUILT YET
void shp_EndQuads() {
  static int reported;
  if (!reported++) err_Message("shp_EndQuads(): not built yet");
}
