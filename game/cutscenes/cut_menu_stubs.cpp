// The menus' cutscene scripts and sky; until the script runner is written
// each reports that it is not built yet and fails.
#include "cut_queue.h"
#include "err.h"

// NOT BUILT YET
int cut_RunScript(const char* path) {
  err_Messagef("cut_RunScript(): not built yet (%s)", path ? path : "");
  return 0;
}
// NOT BUILT YET
void cut_WaitScript(int) { err_Message("cut_WaitScript(): not built yet"); }
// NOT BUILT YET
void cut_SetSky(const char*) { err_Message("cut_SetSky(): not built yet"); }
// NOT BUILT YET
void cut_RemoveSky() { err_Message("cut_RemoveSky(): not built yet"); }
