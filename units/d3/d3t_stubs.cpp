// Until this module is written, each entry reports that it is not built yet
// and fails; those the frame calls every frame report only once.
#include "d3t.h"

#include "err.h"

// NOT BUILT YET
int d3t_Init() {
  err_Message("d3t_Init(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3t_Shutdown() {
  err_Message("d3t_Shutdown(): not built yet");
}
// NOT BUILT YET
int d3t_CutsceneRain() {
  static int reported;
  if (!reported++) err_Message("d3t_CutsceneRain(): not built yet");
  return 0;
}
// NOT BUILT YET
void d3t_DrawRain() {
  static int reported;
  if (!reported++) err_Message("d3t_DrawRain(): not built yet");
}
