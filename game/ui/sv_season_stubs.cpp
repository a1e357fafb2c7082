// Until the view's season lighting and script waiting are written, each
// reports that it is not built yet.
#include "sv_season.h"

#include "err.h"

// NOT BUILT YET
void sv_WaitScript(int32_t) { err_Message("sv_WaitScript(): not built yet"); }
